// Device contexts: creation, state, mapping, SaveDC/RestoreDC and the device's answers.
#include <cstdlib>

#include "gdi_internal.h"
#include "win/file.h"

namespace win::gdi {

namespace {

// The display every compatible context stands for.
constexpr int kDisplayWidth = 1920;
constexpr int kDisplayHeight = 1080;
// Used both for LOGPIXELSX/Y and to turn the pixel size into millimetres in GetDeviceCaps.
constexpr int kDpi = 96;

// A default-constructed surface, returned for contexts that have nothing to draw on.
const Surface kNoSurface{};

// Division rounding toward negative infinity. C++ division truncates toward zero, so a nonzero
// remainder with operands of opposite sign steps the quotient down: -7 / 2 gives -4, not -3.
std::int64_t floor_div(std::int64_t n, std::int64_t d)
{
    std::int64_t q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0))) --q;
    return q;
}

// Saturates a 64-bit intermediate to the 32-bit LONG range instead of letting it wrap.
LONG clamp_long(std::int64_t v)
{
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<LONG>(v);
}

// Every new context gets the default objects and attributes before it receives a handle.
HDC new_dc(DCKind kind)
{
    auto dc = std::make_shared<DC>(kind);
    select_defaults(dc->state);
    return static_cast<HDC>(insert(dc));
}

}  // namespace

// A memory context draws on whichever bitmap is selected, or on nothing while none is. A surface
// context draws on the caller's buffer. Display and metafile contexts draw on nothing.
const Surface& DC::surface() const
{
    switch (dcKind) {
    case DCKind::Memory: return state.bitmap ? state.bitmap->surface : kNoSurface;
    case DCKind::Surface: return ownSurface;
    default: return kNoSurface;
    }
}

void DC::record(MetaFunction function, std::vector<LONG> params, std::u16string text, std::vector<BYTE> data)
{
    records.push_back(MetaRecord{function, std::move(params), std::move(text), std::move(data)});
}

// Looks up a live context. On a bad handle it sets ERROR_INVALID_HANDLE and returns null, leaving
// the caller to choose its own failure value.
std::shared_ptr<DC> dc_or_fail(HDC hdc)
{
    std::shared_ptr<DC> dc = lookup_dc(hdc);
    if (!dc) SetLastError(ERROR_INVALID_HANDLE);
    return dc;
}

// Computes n / d rounded to nearest, with halves toward positive infinity, as floor((2n + d) /
// 2d). So 5 / 2 gives floor(12 / 4) = 3, and -5 / 2 gives floor(-8 / 4) = -2. A negative divisor
// is first moved into the numerator's sign.
LONG round_div(std::int64_t n, std::int64_t d)
{
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return clamp_long(floor_div(2 * n + d, 2 * d));
}

// Logical to device: offset from the window origin, scale by viewport over window extent with
// rounding, then add the viewport origin. With window origin 0, window extent 3, viewport extent 2
// and viewport origin 10, x = 4 gives round_div(8, 3) = 3, so 13.
LONG lp_to_dp_x(const DCState& s, LONG x)
{
    const std::int64_t rel = std::int64_t{x} - s.windowOrg.x;
    return clamp_long(std::int64_t{round_div(rel * s.viewportExt.cx, s.windowExt.cx)} + s.viewportOrg.x);
}

LONG lp_to_dp_y(const DCState& s, LONG y)
{
    const std::int64_t rel = std::int64_t{y} - s.windowOrg.y;
    return clamp_long(std::int64_t{round_div(rel * s.viewportExt.cy, s.windowExt.cy)} + s.viewportOrg.y);
}

// The inverse formula with window and viewport swapped. Because both directions round, a round
// trip can move a value; with extents 3 and 2, logical 1 becomes device 1 and then logical 2.
LONG dp_to_lp_x(const DCState& s, LONG x)
{
    const std::int64_t rel = std::int64_t{x} - s.viewportOrg.x;
    return clamp_long(std::int64_t{round_div(rel * s.windowExt.cx, s.viewportExt.cx)} + s.windowOrg.x);
}

LONG dp_to_lp_y(const DCState& s, LONG y)
{
    const std::int64_t rel = std::int64_t{y} - s.viewportOrg.y;
    return clamp_long(std::int64_t{round_div(rel * s.windowExt.cy, s.viewportExt.cy)} + s.windowOrg.y);
}

POINT lp_to_dp(const DCState& s, POINT p) { return POINT{lp_to_dp_x(s, p.x), lp_to_dp_y(s, p.y)}; }

// Lengths scale by the same ratio but ignore the origins and come back non-negative, so a flipped
// axis with a negative extent still gives a positive size.
LONG length_to_device_x(const DCState& s, LONG length)
{
    return std::abs(round_div(std::int64_t{length} * s.viewportExt.cx, s.windowExt.cx));
}

LONG length_to_device_y(const DCState& s, LONG length)
{
    return std::abs(round_div(std::int64_t{length} * s.viewportExt.cy, s.windowExt.cy));
}

LONG length_to_logical_x(const DCState& s, LONG length)
{
    return std::abs(round_div(std::int64_t{length} * s.windowExt.cx, s.viewportExt.cx));
}

LONG length_to_logical_y(const DCState& s, LONG length)
{
    return std::abs(round_div(std::int64_t{length} * s.windowExt.cy, s.viewportExt.cy));
}

// Maps two corners and reorders them, so a flipped axis still yields left <= right and top <=
// bottom.
RECT rect_to_device(const DCState& s, int left, int top, int right, int bottom)
{
    LONG l = lp_to_dp_x(s, left), r = lp_to_dp_x(s, right);
    LONG t = lp_to_dp_y(s, top), b = lp_to_dp_y(s, bottom);
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    return RECT{l, t, r, b};
}

}  // namespace win::gdi

using namespace win::gdi;
using win::MetaFunction;

// A null reference context is accepted; a non-null one must be live. The new context is a memory
// context whatever kind the reference is.
HDC CreateCompatibleDC(HDC hdc)
{
    if (hdc && !lookup_dc(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return new_dc(DCKind::Memory);
}

namespace win {

// Wraps a caller's 32-bit pixel buffer without copying it, so the buffer has to outlive the
// context.
HDC CreateSurfaceDC(BYTE* bits, int width, int height, ptrdiff_t stride)
{
    const ptrdiff_t row = static_cast<ptrdiff_t>(width) * 4;
    // Each row needs width x 4 bytes. The stride may be negative, but its magnitude must cover a
    // row and be a multiple of 4, and the buffer must be 4-byte aligned, so every pixel is an
    // aligned 32-bit word. Width 10 needs |stride| >= 40.
    if (!bits || width <= 0 || height <= 0 || std::abs(stride) < row || stride % 4 != 0 ||
        reinterpret_cast<std::uintptr_t>(bits) % 4 != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto dc = std::make_shared<DC>(DCKind::Surface);
    select_defaults(dc->state);
    dc->ownSurface = Surface{bits, stride, width, height};
    return static_cast<HDC>(insert(dc));
}

HDC CreateDisplayDC() { return new_dc(DCKind::Display); }

}  // namespace win

// Only in-memory metafiles are made; a file name is refused with ERROR_NOT_SUPPORTED.
HDC CreateMetaFileW(LPCWSTR lpszFile)
{
    if (lpszFile) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return new_dc(DCKind::Meta);
}

// The lookup comes first, so a handle that is not a live context fails with ERROR_INVALID_HANDLE
// before any removal is tried.
BOOL DeleteDC(HDC hdc)
{
    if (!lookup_dc(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return remove(hdc) ? TRUE : FALSE;
}

int GetDeviceCaps(HDC hdc, int index)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return 0;
    switch (index) {
    // Only a metafile context reports itself as a metafile; every other kind claims a raster
    // display.
    case TECHNOLOGY: return dc->dcKind == DCKind::Meta ? DT_METAFILE : DT_RASDISPLAY;
    // Millimetres rounded to nearest, computed as pixels x 25.4 / dpi in tenths to stay in
    // integers. 1920 gives (487680 + 480) / 960 = 508, and 1080 gives 286.
    case HORZSIZE: return (kDisplayWidth * 254 + kDpi * 5) / (kDpi * 10);
    case VERTSIZE: return (kDisplayHeight * 254 + kDpi * 5) / (kDpi * 10);
    case HORZRES: return kDisplayWidth;
    case VERTRES: return kDisplayHeight;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return kDpi;
    default: return 0;
    }
}

// Returns the new depth, 1 after the first save, which RestoreDC accepts as a level.
int SaveDC(HDC hdc)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return 0;
    if (dc->recording()) dc->record(MetaFunction::SaveDC, {});
    dc->saved.push_back(dc->state);
    return static_cast<int>(dc->saved.size());
}

// Positive levels are absolute; negative ones count back from the latest save. With three saves,
// -1 means level 3 and -3 means level 1, while -4, 0 and 4 fail. The chosen state is restored, and
// it and every later save are dropped.
BOOL RestoreDC(HDC hdc, int nSavedDC)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return FALSE;
    const long long depth = static_cast<long long>(dc->saved.size());
    const long long level = nSavedDC < 0 ? depth + 1 + nSavedDC : nSavedDC;
    if (nSavedDC == 0 || level < 1 || level > depth) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The record keeps the caller's relative or absolute number, not the resolved level.
    if (dc->recording()) dc->record(MetaFunction::RestoreDC, {nSavedDC});
    dc->state = std::move(dc->saved[static_cast<size_t>(level - 1)]);
    dc->saved.resize(static_cast<size_t>(level - 1));
    return TRUE;
}

// Pens, brushes and fonts replace both the shared object and its handle, return the previous
// handle and are recorded. Bitmaps and regions return early, so they are never recorded here.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return nullptr;
    std::shared_ptr<Object> object = lookup(h);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    DCState& s = dc->state;
    HGDIOBJ previous = nullptr;
    switch (object->kind) {
    case Kind::Pen:
        previous = s.penHandle;
        s.pen = std::static_pointer_cast<Pen>(object);
        s.penHandle = h;
        break;
    case Kind::Brush:
        previous = s.brushHandle;
        s.brush = std::static_pointer_cast<Brush>(object);
        s.brushHandle = h;
        break;
    case Kind::Font:
        previous = s.fontHandle;
        s.font = std::static_pointer_cast<Font>(object);
        s.fontHandle = h;
        break;
    case Kind::Bitmap:
        // Only a memory DC draws on a bitmap of its choice.
        if (dc->dcKind != DCKind::Memory) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        previous = s.bitmapHandle;
        s.bitmap = std::static_pointer_cast<Bitmap>(object);
        s.bitmapHandle = h;
        return previous;
    case Kind::Region: {
        // A region is not kept as a selected object. It is passed to SelectClipRgn, and the region
        // kind that returns is cast to a handle value, or HGDI_ERROR on failure.
        const int kind = SelectClipRgn(hdc, static_cast<HRGN>(h));
        return kind == RGN_ERROR ? HGDI_ERROR : reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(kind));
    }
    default:
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (dc->recording()) {
        std::u16string face;
        std::vector<LONG> params = describe_object(*object, face);
        dc->record(MetaFunction::SelectObject, std::move(params), std::move(face));
    }
    return previous;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return nullptr;
    switch (type) {
    case OBJ_PEN: return dc->state.penHandle;
    case OBJ_BRUSH: return dc->state.brushHandle;
    case OBJ_FONT: return dc->state.fontHandle;
    // Only a memory context reports a selected bitmap; other kinds give null.
    case OBJ_BITMAP: return dc->dcKind == DCKind::Memory ? dc->state.bitmapHandle : nullptr;
    default: return nullptr;
    }
}

// Mapping

int SetMapMode(HDC hdc, int iMode)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return 0;
    // Only the text and anisotropic modes exist here. Any other mode fails before anything is
    // recorded.
    if (iMode != MM_TEXT && iMode != MM_ANISOTROPIC) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (dc->recording()) dc->record(MetaFunction::SetMapMode, {iMode});
    DCState& s = dc->state;
    const int previous = s.mapMode;
    s.mapMode = iMode;
    // Returning to the text mode resets both extents to 1:1 but keeps the origins. Switching to
    // anisotropic keeps the current extents.
    if (iMode == MM_TEXT) {
        s.windowExt = SIZE{1, 1};
        s.viewportExt = SIZE{1, 1};
    }
    return previous;
}

int GetMapMode(HDC hdc)
{
    auto dc = dc_or_fail(hdc);
    return dc ? dc->state.mapMode : 0;
}

namespace {

// The extents only take in the anisotropic mode; a zero extent is refused.
BOOL set_extent(HDC hdc, int x, int y, SIZE* previous, bool window, MetaFunction function)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return FALSE;
    DCState& s = dc->state;
    SIZE& ext = window ? s.windowExt : s.viewportExt;
    // The previous extent is written even when the call then fails.
    if (previous) *previous = ext;
    if (x == 0 || y == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (dc->recording()) dc->record(function, {x, y});
    // Outside the anisotropic mode the call succeeds and is recorded but leaves the extent
    // unchanged. Negative extents are accepted and flip the axis.
    if (s.mapMode == MM_ANISOTROPIC) ext = SIZE{x, y};
    return TRUE;
}

BOOL scale_extent(HDC hdc, int xn, int xd, int yn, int yd, SIZE* previous, bool window, MetaFunction function)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return FALSE;
    DCState& s = dc->state;
    SIZE& ext = window ? s.windowExt : s.viewportExt;
    if (previous) *previous = ext;
    if (xd == 0 || yd == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (dc->recording()) dc->record(function, {xn, xd, yn, yd});
    if (s.mapMode != MM_ANISOTROPIC) return TRUE;
    // The scaled extent truncates toward zero, so 100 x 1 / 3 gives 33. A zero result or one
    // outside the LONG range fails and leaves the extent unchanged.
    const std::int64_t cx = std::int64_t{ext.cx} * xn / xd;
    const std::int64_t cy = std::int64_t{ext.cy} * yn / yd;
    if (cx == 0 || cy == 0 || cx != clamp_long(cx) || cy != clamp_long(cy)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ext = SIZE{static_cast<LONG>(cx), static_cast<LONG>(cy)};
    return TRUE;
}

// Origins change in every mapping mode. An offset adds to the current origin, saturating at the
// LONG limits; otherwise the origin is replaced. Either way the record carries the x and y as
// given.
BOOL set_origin(HDC hdc, int x, int y, POINT* previous, bool window, bool offset, MetaFunction function)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return FALSE;
    POINT& org = window ? dc->state.windowOrg : dc->state.viewportOrg;
    if (previous) *previous = org;
    if (dc->recording()) dc->record(function, {x, y});
    if (offset)
        org = POINT{clamp_long(std::int64_t{org.x} + x), clamp_long(std::int64_t{org.y} + y)};
    else
        org = POINT{x, y};
    return TRUE;
}

template <class T>
BOOL get_value(HDC hdc, T* out, T DCState::*member)
{
    auto dc = dc_or_fail(hdc);
    if (!dc || !out) return FALSE;
    *out = dc->state.*member;
    return TRUE;
}

}  // namespace

BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* lpsz)
{
    return set_extent(hdc, x, y, lpsz, true, MetaFunction::SetWindowExtEx);
}

BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* lpsz)
{
    return set_extent(hdc, x, y, lpsz, false, MetaFunction::SetViewportExtEx);
}

BOOL ScaleViewportExtEx(HDC hdc, int xn, int xd, int yn, int yd, SIZE* lpsz)
{
    return scale_extent(hdc, xn, xd, yn, yd, lpsz, false, MetaFunction::ScaleViewportExtEx);
}

BOOL ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, SIZE* lpsz)
{
    return scale_extent(hdc, xn, xd, yn, yd, lpsz, true, MetaFunction::ScaleWindowExtEx);
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* lppt)
{
    return set_origin(hdc, x, y, lppt, true, false, MetaFunction::SetWindowOrgEx);
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* lppt)
{
    return set_origin(hdc, x, y, lppt, false, false, MetaFunction::SetViewportOrgEx);
}

BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, POINT* lppt)
{
    return set_origin(hdc, x, y, lppt, false, true, MetaFunction::OffsetViewportOrgEx);
}

BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, POINT* lppt)
{
    return set_origin(hdc, x, y, lppt, true, true, MetaFunction::OffsetWindowOrgEx);
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* lppt)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->state.brushOrigin;
    dc->state.brushOrigin = POINT{x, y};
    if (dc->recording()) dc->record(MetaFunction::SetBrushOrgEx, {x, y});
    return TRUE;
}

BOOL GetBrushOrgEx(HDC hdc, POINT* lppt) { return get_value(hdc, lppt, &DCState::brushOrigin); }

BOOL GetWindowExtEx(HDC hdc, SIZE* lpsize) { return get_value(hdc, lpsize, &DCState::windowExt); }
BOOL GetViewportExtEx(HDC hdc, SIZE* lpsize) { return get_value(hdc, lpsize, &DCState::viewportExt); }
BOOL GetWindowOrgEx(HDC hdc, POINT* lppoint) { return get_value(hdc, lppoint, &DCState::windowOrg); }
BOOL GetViewportOrgEx(HDC hdc, POINT* lppoint) { return get_value(hdc, lppoint, &DCState::viewportOrg); }
BOOL GetCurrentPositionEx(HDC hdc, POINT* lppt) { return get_value(hdc, lppt, &DCState::position); }

BOOL LPtoDP(HDC hdc, POINT* lppt, int c)
{
    auto dc = dc_or_fail(hdc);
    // A zero count succeeds even with a null array, and a negative count fails. Points are
    // converted in place.
    if (!dc || (c > 0 && !lppt) || c < 0) return FALSE;
    for (int i = 0; i < c; ++i) lppt[i] = lp_to_dp(dc->state, lppt[i]);
    return TRUE;
}

BOOL DPtoLP(HDC hdc, POINT* lppt, int c)
{
    auto dc = dc_or_fail(hdc);
    if (!dc || (c > 0 && !lppt) || c < 0) return FALSE;
    for (int i = 0; i < c; ++i) lppt[i] = POINT{dp_to_lp_x(dc->state, lppt[i].x), dp_to_lp_y(dc->state, lppt[i].y)};
    return TRUE;
}

// Attributes

namespace {

// Stores any value of the member's type; range checks, where wanted, run in the caller first. The
// value is recorded as a LONG, and the previous value is returned, or failure for a bad handle.
template <class T>
T set_attribute(HDC hdc, T value, T DCState::*member, MetaFunction function, T failure)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return failure;
    if (dc->recording()) dc->record(function, {static_cast<LONG>(value)});
    T previous = dc->state.*member;
    dc->state.*member = value;
    return previous;
}

template <class T>
T get_attribute(HDC hdc, T DCState::*member, T failure)
{
    auto dc = dc_or_fail(hdc);
    return dc ? dc->state.*member : failure;
}

// Sets ERROR_INVALID_PARAMETER itself. Because the setters call this before looking up the
// context, an out-of-range value on a bad handle reports the parameter error.
bool in_range(int value, int low, int high)
{
    if (value >= low && value <= high) return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

}  // namespace

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    // Only the low 24 bits, the red, green and blue bytes, are kept: 0x01FF0000 is stored as
    // 0x00FF0000.
    return set_attribute(hdc, color & 0x00FFFFFFu, &DCState::textColor, MetaFunction::SetTextColor, CLR_INVALID);
}
COLORREF GetTextColor(HDC hdc) { return get_attribute(hdc, &DCState::textColor, CLR_INVALID); }

COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    return set_attribute(hdc, color & 0x00FFFFFFu, &DCState::bkColor, MetaFunction::SetBkColor, CLR_INVALID);
}
COLORREF GetBkColor(HDC hdc) { return get_attribute(hdc, &DCState::bkColor, CLR_INVALID); }

int SetBkMode(HDC hdc, int mode)
{
    if (!in_range(mode, TRANSPARENT, OPAQUE)) return 0;
    return set_attribute(hdc, mode, &DCState::bkMode, MetaFunction::SetBkMode, 0);
}
int GetBkMode(HDC hdc) { return get_attribute(hdc, &DCState::bkMode, 0); }

UINT SetTextAlign(HDC hdc, UINT align)
{
    return set_attribute(hdc, align, &DCState::textAlign, MetaFunction::SetTextAlign, static_cast<UINT>(GDI_ERROR));
}
UINT GetTextAlign(HDC hdc) { return get_attribute(hdc, &DCState::textAlign, static_cast<UINT>(GDI_ERROR)); }

int SetROP2(HDC hdc, int rop2)
{
    if (!in_range(rop2, R2_BLACK, R2_WHITE)) return 0;
    return set_attribute(hdc, rop2, &DCState::rop2, MetaFunction::SetROP2, 0);
}
int GetROP2(HDC hdc) { return get_attribute(hdc, &DCState::rop2, 0); }

int SetPolyFillMode(HDC hdc, int mode)
{
    if (!in_range(mode, ALTERNATE, WINDING)) return 0;
    return set_attribute(hdc, mode, &DCState::polyFillMode, MetaFunction::SetPolyFillMode, 0);
}
int GetPolyFillMode(HDC hdc) { return get_attribute(hdc, &DCState::polyFillMode, 0); }

int SetStretchBltMode(HDC hdc, int mode)
{
    if (!in_range(mode, BLACKONWHITE, HALFTONE)) return 0;
    return set_attribute(hdc, mode, &DCState::stretchMode, MetaFunction::SetStretchBltMode, 0);
}
int GetStretchBltMode(HDC hdc) { return get_attribute(hdc, &DCState::stretchMode, 0); }

// The position is stored in logical units without mapping. The old position is written out before
// the move.
BOOL MoveToEx(HDC hdc, int x, int y, POINT* lppt)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->state.position;
    if (dc->recording()) dc->record(MetaFunction::MoveToEx, {x, y});
    dc->state.position = POINT{x, y};
    return TRUE;
}
