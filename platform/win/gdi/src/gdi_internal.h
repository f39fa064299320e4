// What the GDI sources share: the objects behind the handles, the DC state, the
// logical-to-device transform and the pixel writers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "win/gdi.h"

namespace win::gdi {

enum class Kind : std::uint8_t { Pen = 1, Brush, Font, Bitmap, Region, DC, MetaFile };

class Object {
public:
    explicit Object(Kind kind) : kind(kind) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const Kind kind;
    bool stock = false;
};

struct Pen final : Object {
    Pen() : Object(Kind::Pen) {}
    LOGPEN log{};
};

struct Brush final : Object {
    Brush() : Object(Kind::Brush) {}
    LOGBRUSH log{};
    // A pattern brush's pixels, a byte each (1 for the background colour), rows top-down.
    int patternWidth = 0;
    int patternHeight = 0;
    std::vector<BYTE> pattern;
};

struct Font final : Object {
    Font() : Object(Kind::Font) {}
    LOGFONTW log{};
};

// A 32-bit pixel surface: pixel (x, y) is the 32-bit word at origin + y * stride + 4x,
// 0x00RRGGBB in the machine's (little-endian) order, that is bytes B, G, R, X.
struct Surface {
    BYTE* origin = nullptr;
    ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;

    bool empty() const { return origin == nullptr || width <= 0 || height <= 0; }
    std::uint32_t* row(int y) const { return reinterpret_cast<std::uint32_t*>(origin + y * stride); }
};

struct Bitmap final : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    ~Bitmap() override;
    int width = 0;
    int height = 0;
    Surface surface;
    std::vector<std::uint32_t> pixels;  // a memory bitmap's own rows, top-down
    BYTE* section = nullptr;            // a DIB section's block (the caller's bits)
    bool bottomUp = false;              // a DIB section stored bottom-up
    int bitsPerPixel = 32;              // 1 for a monochrome bitmap (black and white pixels)
};

// A set of pixels as non-overlapping rectangles (device units, right and bottom excluded).
struct RegionData {
    std::vector<RECT> rects;
    RECT bounds() const;
    bool contains(int x, int y) const;
    int complexity() const { return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION; }
};
RegionData make_region(const RECT& r);
RegionData combine_regions(const RegionData& a, const RegionData& b, int mode);

struct Region final : Object {
    Region() : Object(Kind::Region) {}
    RegionData data;
};

struct MetaFile final : Object {
    MetaFile() : Object(Kind::MetaFile) {}
    std::vector<MetaRecord> records;
};

// Everything SaveDC keeps.
struct DCState {
    int mapMode = MM_TEXT;
    POINT windowOrg{0, 0};
    POINT viewportOrg{0, 0};
    SIZE windowExt{1, 1};
    SIZE viewportExt{1, 1};

    std::shared_ptr<Pen> pen;
    HGDIOBJ penHandle = nullptr;
    std::shared_ptr<Brush> brush;
    HGDIOBJ brushHandle = nullptr;
    std::shared_ptr<Font> font;
    HGDIOBJ fontHandle = nullptr;
    std::shared_ptr<Bitmap> bitmap;
    HGDIOBJ bitmapHandle = nullptr;

    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP;
    int rop2 = R2_COPYPEN;
    int polyFillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    POINT position{0, 0};  // current position, logical
    POINT brushOrigin{0, 0};  // device
    std::optional<RegionData> clip;  // device units
};

enum class DCKind { Memory, Surface, Display, Meta };

struct DC final : Object {
    explicit DC(DCKind dcKind) : Object(Kind::DC), dcKind(dcKind) {}
    const DCKind dcKind;
    DCState state;
    std::vector<DCState> saved;
    Surface ownSurface;  // the caller's surface of a surface DC
    std::vector<MetaRecord> records;  // what a metafile DC recorded

    // The pixels drawn on (empty for display and metafile DCs).
    const Surface& surface() const;
    bool recording() const { return dcKind == DCKind::Meta; }
    void record(MetaFunction function, std::vector<LONG> params, std::u16string text = {},
                std::vector<BYTE> data = {});
};

// Handles

HGDIOBJ insert(std::shared_ptr<Object> object);
std::shared_ptr<Object> lookup(HGDIOBJ handle);
template <class T>
std::shared_ptr<T> lookup_as(HGDIOBJ handle, Kind kind)
{
    std::shared_ptr<Object> object = lookup(handle);
    if (!object || object->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(object);
}
inline std::shared_ptr<DC> lookup_dc(HDC hdc) { return lookup_as<DC>(hdc, Kind::DC); }
// The DC, or null with the last error ERROR_INVALID_HANDLE.
std::shared_ptr<DC> dc_or_fail(HDC hdc);
// Takes the handle out of the live set; a bitmap still selected somewhere stays.
bool remove(HGDIOBJ handle);
// Stock object i (already in the live set), null for an unknown number.
HGDIOBJ stock(int i);
void select_defaults(DCState& state);

// A pattern brush over the pixels given (a byte each, 1 for the background colour), with
// the bitmap it came from as its lbHatch; null when the size is not a bitmap's.
HBRUSH make_pattern_brush(int width, int height, std::vector<BYTE> pixels, ULONG_PTR bitmap = 0);

// The font a DC uses when none was selected (the stock system font).
LOGFONTW default_font();

// Transform

// Integer division rounded to nearest, halves upward; d is not 0.
LONG round_div(std::int64_t n, std::int64_t d);
LONG lp_to_dp_x(const DCState& s, LONG x);
LONG lp_to_dp_y(const DCState& s, LONG y);
LONG dp_to_lp_x(const DCState& s, LONG x);
LONG dp_to_lp_y(const DCState& s, LONG y);
POINT lp_to_dp(const DCState& s, POINT p);
// A length in logical units as device pixels along x or y (unsigned).
LONG length_to_device_x(const DCState& s, LONG length);
LONG length_to_device_y(const DCState& s, LONG length);
LONG length_to_logical_x(const DCState& s, LONG length);
LONG length_to_logical_y(const DCState& s, LONG length);
// Both corners transformed and ordered (left <= right, top <= bottom).
RECT rect_to_device(const DCState& s, int left, int top, int right, int bottom);

// Pixels

std::uint32_t to_pixel(COLORREF color);
COLORREF to_colorref(std::uint32_t pixel);
// The platform's ROP2 of pen p over destination d (24 bits kept).
std::uint32_t apply_rop2(int rop2, std::uint32_t p, std::uint32_t d);

// What a brush puts on each device pixel of a DC: nothing (a null brush), one colour, or
// its pattern in the DC's text (0) and background (1) colours laid from the brush origin.
struct BrushInk {
    bool none = true;
    std::uint32_t solid = 0;
    const Brush* pattern = nullptr;
    std::uint32_t fore = 0;
    std::uint32_t back = 0;
    POINT origin{0, 0};
    std::uint32_t at(LONG x, LONG y) const;
};
// The ink of the brush (the DC's selected one when null) on that DC; the brush must
// outlive the ink.
BrushInk brush_ink(const DCState& s, const Brush* brush = nullptr);
// The device rectangles a DC may draw into: surface bounds within the clip region.
std::vector<RECT> drawable_rects(const DC& dc);
RECT intersect(const RECT& a, const RECT& b);
bool empty_rect(const RECT& r);

// Coverage of a primitive over a device rectangle; a byte per pixel, set when >= 128.
struct Mask {
    RECT area{};  // device rectangle covered by the mask
    int stride = 0;  // bytes per row, as cairo wants it
    std::vector<BYTE> bytes;

    Mask() = default;
    explicit Mask(const RECT& area);
    bool empty() const { return bytes.empty(); }
    int width() const { return area.right - area.left; }
    int height() const { return area.bottom - area.top; }
    void set(LONG x, LONG y)
    {
        if (x >= area.left && x < area.right && y >= area.top && y < area.bottom)
            bytes[static_cast<size_t>(y - area.top) * stride + (x - area.left)] = 0xFF;
    }
};

// A mask over the part of the DC's drawable bounds that the rectangle (device) reaches.
Mask mask_for(const DC& dc, RECT reach);
// Writes colour through the mask, the clip and the ROP2 mode.
void paint_mask(DC& dc, const Mask& mask, std::uint32_t pixel, int rop2);
// Fills a device rectangle (right and bottom excluded) through the clip with a ROP2.
void fill_device_rect(DC& dc, const RECT& r, std::uint32_t pixel, int rop2);
void invert_device_rect(DC& dc, const RECT& r);
// As the two above, with each pixel's colour from a brush.
void fill_device_rect(DC& dc, const RECT& r, const BrushInk& ink, int rop2);
void paint_mask(DC& dc, const Mask& mask, const BrushInk& ink, int rop2);

// Cosmetic (1-pixel) line from a to b, b excluded, into masks: pixels on the pen's
// pattern go to on, pixels in its gaps to off (when given). The pattern restarts at
// *phase (advanced by the pixels drawn) so that joined segments continue it.
void cosmetic_line(POINT a, POINT b, int penStyle, Mask& on, Mask* off, int* phase);
// Cairo rasterisers, antialiasing off, device coordinates.
void wide_polyline(Mask& mask, const std::vector<POINT>& points, bool closed, double width);
void fill_polygon(Mask& mask, const std::vector<POINT>& points, bool winding);
void ellipse_path_fill(Mask& mask, const RECT& box, double inset);
void ellipse_path_stroke(Mask& mask, const RECT& box, double width, int penStyle);

// A validated view of a DIB given by a header, colours and bits.
struct DibView {
    int width = 0;
    int height = 0;  // rows, positive
    bool bottomUp = true;
    int bitCount = 0;
    size_t stride = 0;
    const BYTE* bits = nullptr;
    int firstRow = 0;  // the storage row (bottom-up or top-down order) bits starts with
    std::uint32_t palette[256] = {};
    int paletteCount = 0;

    // Pixel of column x of the row counted from the top.
    std::uint32_t pixel(int x, int rowFromTop) const;
    // The pixels of the given columns (each inside the width) of one row, into out.
    void pixels(int rowFromTop, const int* columns, size_t count, std::uint32_t* out) const;
};
// False for a header the layer cannot read (size, planes, depth, compression, dimensions).
bool make_dib_view(const BITMAPINFO* info, const void* bits, DibView& view);
// The bytes a DIB's header, colour table and pixels take (0 when unreadable).
size_t dib_colors_size(const BITMAPINFOHEADER& h);
size_t dib_image_size(const BITMAPINFOHEADER& h);

// A source of pixels for the stretching blit: read(x, rowFromTop).
struct PixelSource {
    int width = 0;
    int height = 0;
    const DibView* dib = nullptr;
    const Surface* surface = nullptr;
    std::uint32_t read(int x, int y) const
    {
        return dib ? dib->pixel(x, y) : surface->row(y)[x];
    }
    // The pixels of the given columns (each inside the width) of row y, into out.
    void read_row(int y, const int* columns, size_t count, std::uint32_t* out) const
    {
        if (dib) {
            dib->pixels(y, columns, count, out);
            return;
        }
        const std::uint32_t* row = surface->row(y);
        for (size_t i = 0; i < count; ++i) out[i] = row[columns[i]];
    }
};

// Nearest-neighbour copy of the source rectangle (xs, ys, ws, hs; signed extents, rows from
// the top) onto the device rectangle from (dx0, dy0) to (dx1, dy1) (signed), mirrored where
// the signs differ, through the clip, with a source raster operation.
bool stretch_copy(DC& dst, LONG dx0, LONG dy0, LONG dx1, LONG dy1, const PixelSource& src, LONG xs, LONG ys,
                  LONG ws, LONG hs, DWORD rop);
// The inverted pattern (D = not P), a rop without a name of its own.
constexpr DWORD kPatternInverted = 0x000F0001u;
// Whether the blit rop uses the source; false also for a rop the layer does not know.
bool rop_uses_source(DWORD rop);
bool rop_known(DWORD rop);
// A pattern rop over a device rectangle with the DC's brush.
void pattern_blit(DC& dc, const RECT& r, DWORD rop);

// Objects recorded by value into a metafile.
std::vector<LONG> describe_object(const Object& object, std::u16string& text);

}  // namespace win::gdi
