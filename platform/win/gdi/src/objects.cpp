// The live set of GDI handles, the stock objects, and pens, brushes, fonts and bitmaps.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "gdi_internal.h"
#include "win/file.h"

namespace win::gdi {

namespace {

// A handle is a serial number with the object's kind in its low bits, so that a value is
// never reused while the process runs (a stale handle cannot reach a newer object) and it
// fits in 32 bits for interfaces that carry one as an integer.
struct Table {
    // Guards objects and next; every access to either goes through this lock.
    std::mutex lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Object>> objects;
    // Serial counter. It is advanced on every attempt, including values that are skipped.
    std::uintptr_t next = 1;
    // Indexed by GetStockObject's argument. Slots make_stock does not fill stay null.
    HGDIOBJ stock[DEFAULT_GUI_FONT + 1] = {};
    HGDIOBJ stockBitmap = nullptr;
};

Table& table()
{
    // Never destroyed: objects may be released by static destructors of other modules.
    static Table* instance = new Table;
    return *instance;
}

// The caller must hold t.lock. The handle is the serial's low 28 bits shifted left by 4, ORed with
// the kind: serial 5 with kind value 2 gives 0x52. The loop skips zero and any value still in the
// table.
HGDIOBJ insert_locked(Table& t, std::shared_ptr<Object> object)
{
    std::uintptr_t value = 0;
    do {
        value = ((t.next++ & 0x0FFFFFFFu) << 4) | static_cast<std::uintptr_t>(object->kind);
    } while (value == 0 || t.objects.count(value) != 0);
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HGDIOBJ>(value);
}

// Only lopnWidth.x carries the width. The colour's top byte is cleared.
std::shared_ptr<Pen> make_pen(UINT style, LONG width, COLORREF color)
{
    auto pen = std::make_shared<Pen>();
    pen->log.lopnStyle = style;
    pen->log.lopnWidth = POINT{width, 0};
    pen->log.lopnColor = color & 0x00FFFFFFu;
    return pen;
}

std::shared_ptr<Brush> make_brush(UINT style, COLORREF color)
{
    auto brush = std::make_shared<Brush>();
    brush->log.lbStyle = style;
    brush->log.lbColor = color & 0x00FFFFFFu;
    return brush;
}

// face must be zero-terminated; at most LF_FACESIZE - 1 characters are copied.
std::shared_ptr<Font> make_font(LONG height, LONG weight, BYTE pitchAndFamily, const char16_t* face)
{
    auto font = std::make_shared<Font>();
    font->log.lfHeight = height;
    font->log.lfWeight = weight;
    font->log.lfPitchAndFamily = pitchAndFamily;
    for (int i = 0; face[i] != 0 && i < LF_FACESIZE - 1; ++i) font->log.lfFaceName[i] = face[i];
    return font;
}

// Builds the stock objects once, under the table lock. Each is flagged stock, so remove never
// erases it. Indices this list leaves empty stay null, and GetStockObject returns null for them.
void make_stock(Table& t)
{
    std::shared_ptr<Object> objects[DEFAULT_GUI_FONT + 1];
    objects[WHITE_BRUSH] = make_brush(BS_SOLID, RGB(255, 255, 255));
    objects[LTGRAY_BRUSH] = make_brush(BS_SOLID, RGB(192, 192, 192));
    objects[GRAY_BRUSH] = make_brush(BS_SOLID, RGB(128, 128, 128));
    objects[DKGRAY_BRUSH] = make_brush(BS_SOLID, RGB(64, 64, 64));
    objects[BLACK_BRUSH] = make_brush(BS_SOLID, RGB(0, 0, 0));
    objects[NULL_BRUSH] = make_brush(BS_NULL, 0);
    objects[WHITE_PEN] = make_pen(PS_SOLID, 0, RGB(255, 255, 255));
    objects[BLACK_PEN] = make_pen(PS_SOLID, 0, RGB(0, 0, 0));
    objects[NULL_PEN] = make_pen(PS_NULL, 0, 0);
    objects[OEM_FIXED_FONT] = make_font(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, u"Courier");
    objects[ANSI_FIXED_FONT] = make_font(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, u"Courier");
    objects[ANSI_VAR_FONT] = make_font(12, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, u"MS Sans Serif");
    objects[SYSTEM_FONT] = make_font(16, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, u"System");
    objects[DEVICE_DEFAULT_FONT] = make_font(16, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, u"System");
    objects[SYSTEM_FIXED_FONT] = make_font(16, FW_NORMAL, FIXED_PITCH | FF_MODERN, u"Fixedsys");
    objects[DEFAULT_GUI_FONT] = make_font(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, u"MS Shell Dlg");
    for (int i = 0; i <= DEFAULT_GUI_FONT; ++i) {
        if (!objects[i]) continue;
        objects[i]->stock = true;
        t.stock[i] = insert_locked(t, objects[i]);
    }
    // The 1 x 1 bitmap a new memory DC holds; it has no pixels to draw on.
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->stock = true;
    bitmap->width = 1;
    bitmap->height = 1;
    t.stockBitmap = insert_locked(t, bitmap);
}

// Every public entry point reaches the table through here, so the stock objects exist before any
// lookup. The lock is taken because insert_locked requires it.
Table& ready_table()
{
    Table& t = table();
    static std::once_flag once;
    std::call_once(once, [&t] {
        std::lock_guard guard(t.lock);
        make_stock(t);
    });
    return t;
}

// Sides up to 65536 and at most 2^28 pixels keep a 4-byte-per-pixel buffer to 1 GiB and keep the
// size_t products from overflowing.
constexpr LONG kMaxBitmapSide = 1 << 16;
constexpr std::int64_t kMaxBitmapPixels = std::int64_t{1} << 28;

// For example, 65536 x 4096 is exactly 2^28 and is accepted, while 65536 x 4097 is refused.
bool bitmap_size_ok(int cx, int cy)
{
    return cx > 0 && cy > 0 && cx <= kMaxBitmapSide && cy <= kMaxBitmapSide &&
           std::int64_t{cx} * cy <= kMaxBitmapPixels;
}

// Makes a top-down 32-bit bitmap backed by its own pixel vector. When bits is given, cx * cy
// 32-bit values are read from it and each has its top byte cleared.
HBITMAP new_memory_bitmap(int cx, int cy, const void* bits)
{
    if (!bitmap_size_ok(cx, cy)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->width = cx;
    bitmap->height = cy;
    bitmap->pixels.assign(static_cast<size_t>(cx) * cy, 0);
    if (bits) {
        std::memcpy(bitmap->pixels.data(), bits, bitmap->pixels.size() * 4);
        for (std::uint32_t& p : bitmap->pixels) p &= 0x00FFFFFFu;
    }
    bitmap->surface = Surface{reinterpret_cast<BYTE*>(bitmap->pixels.data()), static_cast<ptrdiff_t>(cx) * 4, cx, cy};
    return static_cast<HBITMAP>(insert(bitmap));
}

// Bytes in a row of a monochrome bitmap: whole 16-bit words.
size_t mono_stride(int width) { return (static_cast<size_t>(width) + 15) / 16 * 2; }

}  // namespace

// Frees the calloc'd memory behind a DIB section; a bitmap made by new_memory_bitmap keeps its
// pixels in the vector instead.
Bitmap::~Bitmap() { std::free(section); }

// pixels holds one byte per pixel, row by row, with nonzero meaning set. A size mismatch or a size
// bitmap_size_ok refuses gives null without SetLastError.
HBRUSH make_pattern_brush(int width, int height, std::vector<BYTE> pixels)
{
    if (!bitmap_size_ok(width, height) || pixels.size() != static_cast<size_t>(width) * height) return nullptr;
    auto brush = std::make_shared<Brush>();
    brush->log.lbStyle = BS_PATTERN;
    brush->patternWidth = width;
    brush->patternHeight = height;
    brush->pattern = std::move(pixels);
    return static_cast<HBRUSH>(insert(brush));
}

HGDIOBJ insert(std::shared_ptr<Object> object)
{
    Table& t = ready_table();
    std::lock_guard guard(t.lock);
    return insert_locked(t, std::move(object));
}

// Returns a shared owner, so the object outlives a later remove while the caller holds it.
std::shared_ptr<Object> lookup(HGDIOBJ handle)
{
    if (!handle) return nullptr;
    Table& t = ready_table();
    std::lock_guard guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool remove(HGDIOBJ handle)
{
    // Declared before the guard, so it is destroyed after the lock is released.
    std::shared_ptr<Object> last;  // released outside the lock
    Table& t = ready_table();
    std::lock_guard guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == t.objects.end()) return false;
    // Stock objects report success but stay in the table.
    if (it->second->stock) return true;
    // A bitmap held by a DC (its state or a saved one) is still in use.
    if (it->second->kind == Kind::Bitmap && it->second.use_count() > 1) return false;
    last = std::move(it->second);
    t.objects.erase(it);
    return true;
}

HGDIOBJ stock(int i)
{
    Table& t = ready_table();
    // The table, and with it the stock set, is made even when the index is out of range.
    if (i < 0 || i > DEFAULT_GUI_FONT) return nullptr;
    return t.stock[i];
}

// Gives a new DC state the stock black pen, white brush, system font and 1 x 1 bitmap, keeping
// both handles and owners.
void select_defaults(DCState& state)
{
    Table& t = ready_table();
    state.penHandle = t.stock[BLACK_PEN];
    state.pen = lookup_as<Pen>(state.penHandle, Kind::Pen);
    state.brushHandle = t.stock[WHITE_BRUSH];
    state.brush = lookup_as<Brush>(state.brushHandle, Kind::Brush);
    state.fontHandle = t.stock[SYSTEM_FONT];
    state.font = lookup_as<Font>(state.fontHandle, Kind::Font);
    state.bitmapHandle = t.stockBitmap;
    state.bitmap = lookup_as<Bitmap>(state.bitmapHandle, Kind::Bitmap);
}

LOGFONTW default_font()
{
    auto font = lookup_as<Font>(stock(SYSTEM_FONT), Kind::Font);
    return font->log;
}

// Flattens an object into the layouts make_object reads back. A font's face name goes into text;
// other kinds return an empty vector.
std::vector<LONG> describe_object(const Object& object, std::u16string& text)
{
    switch (object.kind) {
    case Kind::Pen: {
        const auto& p = static_cast<const Pen&>(object).log;
        return {OBJ_PEN, static_cast<LONG>(p.lopnStyle), p.lopnWidth.x, static_cast<LONG>(p.lopnColor)};
    }
    case Kind::Brush: {
        const auto& brush = static_cast<const Brush&>(object);
        const auto& b = brush.log;
        std::vector<LONG> params{OBJ_BRUSH, static_cast<LONG>(b.lbStyle), static_cast<LONG>(b.lbColor)};
        if (b.lbStyle != BS_PATTERN) return params;
        params.push_back(brush.patternWidth);
        params.push_back(brush.patternHeight);
        // Rows are packed into 32-bit words, most significant bit first. For example, width 40
        // gives 2 words per row, and pixel 33 sets bit 0x40000000 of word 1.
        const int words = (brush.patternWidth + 31) / 32;
        for (int y = 0; y < brush.patternHeight; ++y) {
            for (int w = 0; w < words; ++w) {
                std::uint32_t bits = 0;
                for (int i = 0; i < 32 && w * 32 + i < brush.patternWidth; ++i)
                    if (brush.pattern[static_cast<size_t>(y) * brush.patternWidth + w * 32 + i]) bits |= 0x80000000u >> i;
                params.push_back(static_cast<LONG>(bits));
            }
        }
        return params;
    }
    case Kind::Font: {
        const auto& f = static_cast<const Font&>(object).log;
        text.clear();
        for (int i = 0; i < LF_FACESIZE && f.lfFaceName[i] != 0; ++i) text.push_back(f.lfFaceName[i]);
        return {OBJ_FONT,         f.lfHeight,       f.lfWidth,         f.lfEscapement,      f.lfOrientation,
                f.lfWeight,       f.lfItalic,       f.lfUnderline,     f.lfStrikeOut,       f.lfCharSet,
                f.lfOutPrecision, f.lfClipPrecision, f.lfQuality,      f.lfPitchAndFamily};
    }
    default:
        return {};
    }
}

}  // namespace win::gdi

using namespace win::gdi;

HGDIOBJ GetStockObject(int i) { return stock(i); }

DWORD GetObjectType(HGDIOBJ h)
{
    std::shared_ptr<Object> object = lookup(h);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (object->kind) {
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Region: return OBJ_REGION;
    case Kind::MetaFile: return OBJ_METAFILE;
    case Kind::DC: {
        const auto& dc = static_cast<const DC&>(*object);
        return dc.dcKind == DCKind::Meta ? OBJ_METADC : dc.dcKind == DCKind::Memory ? OBJ_MEMDC : OBJ_DC;
    }
    }
    return 0;
}

// DCs and metafiles are refused here, since they have their own release calls. The local reference
// is dropped before remove, so the bitmap owner check sees only other holders.
BOOL DeleteObject(HGDIOBJ ho)
{
    std::shared_ptr<Object> object = lookup(ho);
    if (!object || object->kind == Kind::DC || object->kind == Kind::MetaFile) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object.reset();
    return remove(ho) ? TRUE : FALSE;
}

HPEN CreatePen(int iStyle, int cWidth, COLORREF color)
{
    if (iStyle < PS_SOLID || iStyle > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Styled pens are cosmetic: a wider one draws solid, as on the platform.
    if (cWidth > 1 && iStyle >= PS_DASH && iStyle <= PS_DASHDOTDOT) iStyle = PS_SOLID;
    // A negative width is stored as 0.
    return static_cast<HPEN>(insert(make_pen(static_cast<UINT>(iStyle), cWidth < 0 ? 0 : cWidth, color)));
}

HPEN CreatePenIndirect(const LOGPEN* plpen)
{
    if (!plpen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Only lopnWidth.x is used as the width.
    return CreatePen(static_cast<int>(plpen->lopnStyle), plpen->lopnWidth.x, plpen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color) { return static_cast<HBRUSH>(insert(make_brush(BS_SOLID, color))); }

HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush)
{
    // Only solid and null styles are accepted; lbHatch is ignored.
    if (!plbrush || (plbrush->lbStyle != BS_SOLID && plbrush->lbStyle != BS_NULL)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<HBRUSH>(insert(make_brush(plbrush->lbStyle, plbrush->lbColor)));
}

HFONT CreateFontIndirectW(const LOGFONTW* lplf)
{
    if (!lplf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto font = std::make_shared<Font>();
    font->log = *lplf;
    // The copied face name is forced to end within the array.
    font->log.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(insert(font));
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy)
{
    // hdc is only checked for validity; the bitmap is always 32-bit, whatever the DC holds.
    if (!lookup_dc(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return new_memory_bitmap(cx, cy, nullptr);
}

// Only single-plane 32- or 1-bit bitmaps are accepted. A 1-bit bitmap still stores 32-bit pixels
// but reports 1 bit per pixel.
HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits)
{
    if (nPlanes != 1 || (nBitCount != 32 && nBitCount != 1)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (nBitCount == 32) return new_memory_bitmap(nWidth, nHeight, lpBits);
    HBITMAP handle = new_memory_bitmap(nWidth, nHeight, nullptr);
    if (!handle) return nullptr;
    auto bitmap = lookup_as<Bitmap>(handle, Kind::Bitmap);
    bitmap->bitsPerPixel = 1;
    if (lpBits) {
        const BYTE* bytes = static_cast<const BYTE*>(lpBits);
        const size_t stride = mono_stride(nWidth);
        for (int y = 0; y < nHeight; ++y) {
            std::uint32_t* row = bitmap->surface.row(y);
            for (int x = 0; x < nWidth; ++x)
                if (bytes[y * stride + static_cast<size_t>(x) / 8] & (0x80u >> (x % 8))) row[x] = 0x00FFFFFFu;
        }
    }
    return handle;
}

HBRUSH CreatePatternBrush(HBITMAP hbm)
{
    auto bitmap = lookup_as<Bitmap>(hbm, Kind::Bitmap);
    if (!bitmap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Only 1-bit bitmaps can become pattern brushes; each pixel becomes 1 when its colour is
    // nonzero.
    if (bitmap->bitsPerPixel != 1 || bitmap->surface.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<BYTE> pixels(static_cast<size_t>(bitmap->width) * bitmap->height);
    for (int y = 0; y < bitmap->height; ++y)
        for (int x = 0; x < bitmap->width; ++x)
            pixels[static_cast<size_t>(y) * bitmap->width + x] = (bitmap->surface.row(y)[x] & 0x00FFFFFFu) != 0 ? 1 : 0;
    HBRUSH brush = make_pattern_brush(bitmap->width, bitmap->height, std::move(pixels));
    // lbHatch records the bitmap's handle value for GetObjectW; the brush keeps its own copy of
    // the pattern.
    if (auto made = lookup_as<Brush>(brush, Kind::Brush)) made->log.lbHatch = reinterpret_cast<ULONG_PTR>(hbm);
    return brush;
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection, DWORD)
{
    if (ppvBits) *ppvBits = nullptr;
    if (hdc && !lookup_dc(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Only 32-bit BI_RGB with DIB_RGB_COLORS and no file section is supported. INT32_MIN is
    // refused before std::abs, which cannot negate it.
    if (!pbmi || usage != DIB_RGB_COLORS || hSection || pbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
        pbmi->bmiHeader.biPlanes != 1 || pbmi->bmiHeader.biBitCount != 32 || pbmi->bmiHeader.biCompression != BI_RGB ||
        pbmi->bmiHeader.biHeight == INT32_MIN || !bitmap_size_ok(pbmi->bmiHeader.biWidth, std::abs(pbmi->bmiHeader.biHeight))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const int cx = pbmi->bmiHeader.biWidth;
    const int cy = std::abs(pbmi->bmiHeader.biHeight);
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->width = cx;
    bitmap->height = cy;
    bitmap->bottomUp = pbmi->bmiHeader.biHeight > 0;
    bitmap->section = static_cast<BYTE*>(std::calloc(static_cast<size_t>(cx) * cy, 4));
    if (!bitmap->section) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const ptrdiff_t stride = static_cast<ptrdiff_t>(cx) * 4;
    // A positive height means bottom-up: the surface starts at the last stored row and steps back,
    // so row(0) is the top. For example, cx = 2, cy = 3 gives stride 8 and a start at byte 16.
    bitmap->surface = bitmap->bottomUp ? Surface{bitmap->section + (cy - 1) * stride, -stride, cx, cy}
                                       : Surface{bitmap->section, stride, cx, cy};
    // The caller gets the start of the memory, which for bottom-up DIBs is the bottom row.
    if (ppvBits) *ppvBits = bitmap->section;
    return static_cast<HBITMAP>(insert(bitmap));
}

int GetObjectW(HGDIOBJ h, int c, LPVOID pv)
{
    std::shared_ptr<Object> object = lookup(h);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    auto give = [&](const void* data, int size) {
        // With a null buffer the call reports the needed size and copies nothing; a buffer that is
        // too small returns 0 with ERROR_INSUFFICIENT_BUFFER.
        if (!pv) return size;
        if (c < size) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(pv, data, static_cast<size_t>(size));
        return size;
    };
    switch (object->kind) {
    case Kind::Pen: return give(&static_cast<Pen&>(*object).log, sizeof(LOGPEN));
    case Kind::Brush: return give(&static_cast<Brush&>(*object).log, sizeof(LOGBRUSH));
    case Kind::Font: return give(&static_cast<Font&>(*object).log, sizeof(LOGFONTW));
    case Kind::Bitmap: {
        const auto& b = static_cast<Bitmap&>(*object);
        BITMAP info{};
        info.bmWidth = b.width;
        info.bmHeight = b.height;
        // A 1-bit bitmap reports rows padded to 16-bit words; others report 4 bytes per pixel.
        // bmBits is set only for DIB sections.
        info.bmWidthBytes = b.bitsPerPixel == 1 ? static_cast<LONG>(mono_stride(b.width)) : b.width * 4;
        info.bmPlanes = 1;
        info.bmBitsPixel = static_cast<WORD>(b.bitsPerPixel);
        info.bmBits = b.section;
        return give(&info, sizeof(BITMAP));
    }
    default:
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
}
