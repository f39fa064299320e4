// The pixel writers: masks, fills, inversions, 1-pixel lines, the shapes cairo rasterises
// (through the engine module, loaded on first use) and the nearest-neighbour blit.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cairo_engine.h"
#include "gdi_internal.h"
#include "win/own_module.h"

namespace win::gdi {

namespace engine {

// The table is looked up once, on the first call, and kept in a function-local static. The callers
// here treat a null table as having no engine and draw nothing.
const Engine* Get()
{
    static const Engine* const loaded = ::win::detail::own_module_table<EntryProc>(kModule, kEntrySymbol);
    return loaded;
}

}  // namespace engine

// Swaps red and blue and drops the top byte: COLORREF 0x00BBGGRR becomes 0x00RRGGBB, so pure red
// 0x000000FF becomes 0x00FF0000.
std::uint32_t to_pixel(COLORREF c) { return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu); }

// The same swap in reverse, from a surface pixel back to a COLORREF.
COLORREF to_colorref(std::uint32_t p) { return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu); }

// The mode's number less one is its truth table over (pen, destination): bit 3 for both
// set, bit 2 for pen only, bit 1 for destination only, bit 0 for neither.
std::uint32_t apply_rop2(int rop2, std::uint32_t p, std::uint32_t d)
{
    // Examples: R2_COPYPEN (13) gives t = 12 = 8|4, so r is p. R2_NOT (6) gives t = 5 = 4|1, so r
    // is ~d. R2_XORPEN (7) gives t = 6, so r is p ^ d. Masking with 0xF folds any out-of-range
    // mode into these sixteen.
    const unsigned t = static_cast<unsigned>(rop2 - 1) & 0xFu;
    std::uint32_t r = 0;
    if (t & 8u) r |= p & d;
    if (t & 4u) r |= p & ~d;
    if (t & 2u) r |= ~p & d;
    if (t & 1u) r |= ~p & ~d;
    return r & 0x00FFFFFFu;
}

Mask::Mask(const RECT& a) : area(a)
{
    // An empty area is normalised to the zero rect and gets no bytes.
    if (empty_rect(a)) {
        area = RECT{0, 0, 0, 0};
        return;
    }
    // Rows of whole 32-bit words, as cairo's 8-bit surfaces take them.
    stride = (width() + 3) / 4 * 4;
    // The stride rounds the width up to a multiple of 4, so a width of 5 gives a stride of 8.
    bytes.assign(static_cast<size_t>(stride) * height(), 0);
}

// The mask covers only the part of reach that falls on the surface and inside the clip's bounds. A
// DC without pixels gets an empty mask.
Mask mask_for(const DC& dc, RECT reach)
{
    const Surface& s = dc.surface();
    if (s.empty()) return Mask{};
    RECT bounds{0, 0, s.width, s.height};
    if (dc.state.clip) bounds = intersect(bounds, dc.state.clip->bounds());
    return Mask(intersect(reach, bounds));
}

// A mask byte of 128 or more counts as covered. Mask bytes are indexed from mask.area's corner,
// and each clip rectangle limits which surface pixels change.
void paint_mask(DC& dc, const Mask& mask, std::uint32_t pixel, int rop2)
{
    if (mask.empty()) return;
    const Surface& s = dc.surface();
    for (const RECT& clip : drawable_rects(dc)) {
        const RECT r = intersect(clip, mask.area);
        if (empty_rect(r)) continue;
        for (LONG y = r.top; y < r.bottom; ++y) {
            const BYTE* m = &mask.bytes[static_cast<size_t>(y - mask.area.top) * mask.stride];
            std::uint32_t* row = s.row(y);
            for (LONG x = r.left; x < r.right; ++x)
                if (m[x - mask.area.left] >= 128) row[x] = apply_rop2(rop2, pixel, row[x]);
        }
    }
}

void fill_device_rect(DC& dc, const RECT& rect, std::uint32_t pixel, int rop2)
{
    const Surface& s = dc.surface();
    for (const RECT& clip : drawable_rects(dc)) {
        const RECT r = intersect(clip, rect);
        if (empty_rect(r)) continue;
        for (LONG y = r.top; y < r.bottom; ++y) {
            std::uint32_t* row = s.row(y);
            // For R2_COPYPEN, apply_rop2 would return the pen itself, so the row is filled
            // directly.
            if (rop2 == R2_COPYPEN)
                std::fill(row + r.left, row + r.right, pixel & 0x00FFFFFFu);
            else
                for (LONG x = r.left; x < r.right; ++x) row[x] = apply_rop2(rop2, pixel, row[x]);
        }
    }
}

// R2_NOT ignores the pen, so the 0 given as the pixel has no effect.
void invert_device_rect(DC& dc, const RECT& rect) { fill_device_rect(dc, rect, 0, R2_NOT); }

namespace {

// v mod n in 0..n-1 for any sign of v.
LONG wrap(std::int64_t v, LONG n)
{
    // % keeps the sign of v, so a negative remainder is moved up by n: v = -1 with n = 8 gives 7.
    // n must not be zero.
    const std::int64_t m = v % n;
    return static_cast<LONG>(m < 0 ? m + n : m);
}

}  // namespace

// Pattern cells are counted from the brush origin and repeat in both directions. A nonzero cell
// takes the background colour and a zero cell the text colour. With origin 0 and width 8, x = -1
// reads column 7.
std::uint32_t BrushInk::at(LONG x, LONG y) const
{
    if (!pattern) return solid;
    const LONG px = wrap(std::int64_t{x} - origin.x, pattern->patternWidth);
    const LONG py = wrap(std::int64_t{y} - origin.y, pattern->patternHeight);
    return pattern->pattern[static_cast<size_t>(py) * pattern->patternWidth + px] ? back : fore;
}

BrushInk brush_ink(const DCState& s, const Brush* brush)
{
    // A null brush means the DC's selected brush. Any style other than solid, or a pattern brush
    // with no pattern, leaves the ink as default-constructed.
    if (!brush) brush = s.brush.get();
    BrushInk ink;
    if (!brush) return ink;
    if (brush->log.lbStyle == BS_SOLID) {
        ink.none = false;
        ink.solid = to_pixel(brush->log.lbColor);
    } else if (brush->log.lbStyle == BS_PATTERN && !brush->pattern.empty()) {
        ink.none = false;
        ink.pattern = brush;
        // Pattern colours come from the DC's text and background colours at the time the ink is
        // built.
        ink.fore = to_pixel(s.textColor);
        ink.back = to_pixel(s.bkColor);
        ink.origin = s.brushOrigin;
    }
    return ink;
}

void fill_device_rect(DC& dc, const RECT& rect, const BrushInk& ink, int rop2)
{
    if (ink.none) return;
    // Solid ink takes the single-pixel fill, including its R2_COPYPEN fast path.
    if (!ink.pattern) {
        fill_device_rect(dc, rect, ink.solid, rop2);
        return;
    }
    const Surface& s = dc.surface();
    for (const RECT& clip : drawable_rects(dc)) {
        const RECT r = intersect(clip, rect);
        if (empty_rect(r)) continue;
        for (LONG y = r.top; y < r.bottom; ++y) {
            std::uint32_t* row = s.row(y);
            for (LONG x = r.left; x < r.right; ++x) row[x] = apply_rop2(rop2, ink.at(x, y), row[x]);
        }
    }
}

void paint_mask(DC& dc, const Mask& mask, const BrushInk& ink, int rop2)
{
    if (ink.none || mask.empty()) return;
    // Solid ink takes the single-pixel paint_mask.
    if (!ink.pattern) {
        paint_mask(dc, mask, ink.solid, rop2);
        return;
    }
    const Surface& s = dc.surface();
    for (const RECT& clip : drawable_rects(dc)) {
        const RECT r = intersect(clip, mask.area);
        if (empty_rect(r)) continue;
        for (LONG y = r.top; y < r.bottom; ++y) {
            const BYTE* m = &mask.bytes[static_cast<size_t>(y - mask.area.top) * mask.stride];
            std::uint32_t* row = s.row(y);
            for (LONG x = r.left; x < r.right; ++x)
                if (m[x - mask.area.left] >= 128) row[x] = apply_rop2(rop2, ink.at(x, y), row[x]);
        }
    }
}

namespace {

// Pixels on and off of the styled cosmetic pens, starting with on.
std::vector<int> style_pattern(int penStyle)
{
    // Lengths are in pixels. Any other style, solid included, gets an empty list, which pattern_on
    // treats as always on.
    switch (penStyle) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    default: return {};
    }
}

// phase must not be negative. Example: a dash {18, 6} at phase 20 wraps to 20, passes the 18
// pixels that are on, leaves 2 in entry 1, and so is off.
bool pattern_on(const std::vector<int>& pattern, int phase)
{
    if (pattern.empty()) return true;
    int period = 0;
    for (int n : pattern) period += n;
    int p = phase % period;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (p < pattern[i]) return i % 2 == 0;
        p -= pattern[i];
    }
    return true;
}

// Cairo works in 24.8 fixed point; coordinates beyond this are pulled in (they lie far
// outside any mask).
double clamp_coordinate(LONG v)
{
    // 24.8 fixed point holds about ±2^23. Clamping to ±2^22 leaves room for the half-pixel shift
    // and the stroke widths added by centres and ellipse_in.
    constexpr LONG kLimit = 1 << 22;
    return static_cast<double>(std::clamp(v, -kLimit, kLimit));
}

engine::MaskView view_of(Mask& mask)
{
    // The engine writes into the mask's own bytes, and is given the area's corner so it can place
    // device coordinates.
    return engine::MaskView{mask.bytes.data(), mask.width(), mask.height(), mask.stride, mask.area.left, mask.area.top};
}

// GDI's coordinates name pixels, cairo's the corners between them: a point goes to its
// pixel's centre.
std::vector<engine::Point> centres(const std::vector<POINT>& points)
{
    std::vector<engine::Point> out;
    out.reserve(points.size());
    // Example: pixel (3, 4) becomes the point (3.5, 4.5).
    for (const POINT& p : points) out.push_back({clamp_coordinate(p.x) + 0.5, clamp_coordinate(p.y) + 0.5});
    return out;
}

}  // namespace

void cosmetic_line(POINT a, POINT b, int penStyle, Mask& on, Mask* off, int* phase)
{
    const std::int64_t dx = std::int64_t{b.x} - a.x;
    const std::int64_t dy = std::int64_t{b.y} - a.y;
    const std::int64_t adx = std::abs(dx), ady = std::abs(dy);
    const std::int64_t n = std::max(adx, ady);  // pixels drawn: the end point is left out
    const int start = phase ? *phase : 0;
    // The phase advances by the full length even when nothing is drawn, so the next segment
    // continues the style. It is kept below 1000000 so it stays a non-negative int.
    if (phase) *phase = static_cast<int>((start + n) % 1000000);
    if (n == 0 || on.empty()) return;
    // When the line is exactly diagonal, x counts as the major axis.
    const bool xMajor = adx >= ady;
    const RECT& area = on.area;

    // Only the steps whose major coordinate lies in the mask are walked, so a line with
    // far-away ends costs no more than the mask it crosses.
    auto steps_within = [n](std::int64_t origin, int sign, std::int64_t low, std::int64_t high, std::int64_t& t0,
                            std::int64_t& t1) {
        // Example: origin -10, sign +1, area [0, 100) and n = 1000 give steps 10 to 109. Ends that
        // miss the area give t1 < t0, so nothing is walked.
        if (sign > 0) {
            t0 = std::max<std::int64_t>(0, low - origin);
            t1 = std::min<std::int64_t>(n - 1, high - 1 - origin);
        } else {
            t0 = std::max<std::int64_t>(0, origin - (high - 1));
            t1 = std::min<std::int64_t>(n - 1, origin - low);
        }
    };
    std::int64_t t0 = 0, t1 = -1;
    if (xMajor)
        steps_within(a.x, dx > 0 ? 1 : -1, area.left, area.right, t0, t1);
    else
        steps_within(a.y, dy > 0 ? 1 : -1, area.top, area.bottom, t0, t1);
    // Then those whose minor coordinate can lie in it (with a pixel to spare).
    const std::int64_t minorDelta = xMajor ? dy : dx;
    const std::int64_t minorOrigin = xMajor ? a.y : a.x;
    const std::int64_t low = xMajor ? area.top : area.left;
    const std::int64_t high = xMajor ? area.bottom : area.right;
    if (minorDelta != 0) {
        // The minor coordinate at step t is minorOrigin + t * minorDelta / n. Solving it for one
        // row below low and one row above high gives the span of steps. The swap handles a
        // negative delta, and the two-step margin absorbs rounding.
        double ta = static_cast<double>(low - 1 - minorOrigin) * static_cast<double>(n) / static_cast<double>(minorDelta);
        double tb = static_cast<double>(high + 1 - minorOrigin) * static_cast<double>(n) / static_cast<double>(minorDelta);
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max<std::int64_t>(t0, static_cast<std::int64_t>(std::floor(ta)) - 2);
        t1 = std::min<std::int64_t>(t1, static_cast<std::int64_t>(std::ceil(tb)) + 2);
    } else if (minorOrigin < low || minorOrigin >= high) {
        return;
    }

    const std::vector<int> pattern = style_pattern(penStyle);
    for (std::int64_t t = t0; t <= t1; ++t) {
        // The minor coordinate is the nearest to the ideal line, halves toward the start.
        const __int128 num = static_cast<__int128>(2 * t) * std::abs(minorDelta) + n - 1;
        const std::int64_t minorStep = static_cast<std::int64_t>(num / (2 * n));
        const std::int64_t minor = minorOrigin + (minorDelta < 0 ? -minorStep : minorStep);
        const std::int64_t major = xMajor ? a.x + (dx > 0 ? t : -t) : a.y + (dy > 0 ? t : -t);
        const LONG x = static_cast<LONG>(xMajor ? major : minor);
        const LONG y = static_cast<LONG>(xMajor ? minor : major);
        // Each pixel's style phase is start + t, so dashes line up across the steps that are
        // skipped.
        if (pattern_on(pattern, static_cast<int>((start + t) % 1000000)))
            on.set(x, y);
        else if (off)
            off->set(x, y);
    }
}

// The engine strokes the centred points into the mask in place. Without the engine, nothing is
// drawn.
void wide_polyline(Mask& mask, const std::vector<POINT>& points, bool closed, double width)
{
    if (mask.empty() || points.empty()) return;
    const engine::Engine* e = engine::Get();
    if (!e) return;
    const std::vector<engine::Point> path = centres(points);
    e->strokePath(view_of(mask), path.data(), path.size(), closed, width);
}

void fill_polygon(Mask& mask, const std::vector<POINT>& points, bool winding)
{
    // Fewer than three points enclose no area.
    if (mask.empty() || points.size() < 3) return;
    const engine::Engine* e = engine::Get();
    if (!e) return;
    const std::vector<engine::Point> path = centres(points);
    e->fillPath(view_of(mask), path.data(), path.size(), winding);
}

namespace {

struct Ellipse {
    double cx, cy, rx, ry;
};

Ellipse ellipse_in(const RECT& box, double inset)
{
    const double l = clamp_coordinate(box.left), r = clamp_coordinate(box.right);
    const double t = clamp_coordinate(box.top), b = clamp_coordinate(box.bottom);
    // Box edges fall on pixel corners, as cairo's coordinates do. The radii shrink by inset: box
    // (0, 0, 10, 6) with an inset of 0.5 gives centre (5, 3) and radii 4.5 and 2.5.
    return Ellipse{(l + r) / 2, (t + b) / 2, (r - l) / 2 - inset, (b - t) / 2 - inset};
}

}  // namespace

void ellipse_path_fill(Mask& mask, const RECT& box, double inset)
{
    if (mask.empty()) return;
    const engine::Engine* e = engine::Get();
    if (!e) return;
    const Ellipse el = ellipse_in(box, inset);
    e->fillEllipse(view_of(mask), el.cx, el.cy, el.rx, el.ry);
}

void ellipse_path_stroke(Mask& mask, const RECT& box, double width, int penStyle)
{
    if (mask.empty()) return;
    const engine::Engine* e = engine::Get();
    if (!e) return;
    // Insetting by half the width centres the stroke on the inner ellipse, so its outer edge meets
    // the box.
    const Ellipse el = ellipse_in(box, width / 2);
    const std::vector<int> pattern = style_pattern(penStyle);
    const std::vector<double> dashes(pattern.begin(), pattern.end());
    // Dash lengths pass through as pixels; a solid pen passes a count of 0.
    e->strokeEllipse(view_of(mask), el.cx, el.cy, el.rx, el.ry, width, dashes.data(), static_cast<int>(dashes.size()));
}

// Blits

bool rop_known(DWORD rop)
{
    // The rops stretch_copy and pattern_blit give meaning to.
    switch (rop) {
    case SRCCOPY: case SRCPAINT: case SRCAND: case SRCINVERT: case NOTSRCCOPY:
    case PATCOPY: case PATINVERT: case DSTINVERT: case BLACKNESS: case WHITENESS:
    case kPatternInverted:
        return true;
    default:
        return false;
    }
}

bool rop_uses_source(DWORD rop)
{
    return rop == SRCCOPY || rop == SRCPAINT || rop == SRCAND || rop == SRCINVERT || rop == NOTSRCCOPY;
}

namespace {

std::uint32_t apply_source_rop(DWORD rop, std::uint32_t s, std::uint32_t d)
{
    // Every result is cut to 24 bits; default covers SRCCOPY.
    switch (rop) {
    case SRCPAINT: return (s | d) & 0x00FFFFFFu;
    case SRCAND: return s & d & 0x00FFFFFFu;
    case SRCINVERT: return (s ^ d) & 0x00FFFFFFu;
    case NOTSRCCOPY: return ~s & 0x00FFFFFFu;
    default: return s & 0x00FFFFFFu;
    }
}

// Source index for destination index i of n, over m source pixels (centre sampling).
LONG nearest(std::int64_t i, std::int64_t n, std::int64_t m) { return static_cast<LONG>((2 * i + 1) * m / (2 * n)); }

}  // namespace

void pattern_blit(DC& dc, const RECT& r, DWORD rop)
{
    // A rop's third byte is its truth table over pattern, source and destination; one
    // that uses no source is a ROP2 mode over pattern and destination: its table over
    // (pattern, destination) = (1,1), (1,0), (0,1), (0,0) sits in bits 5, 4, 1 and 0.
    const unsigned code = (rop >> 16) & 0xFFu;
    // Example: PATINVERT's byte 0x5A gives 4 | 2 = 6, hence R2_XORPEN. PATCOPY's 0xF0 gives 12,
    // hence R2_COPYPEN. DSTINVERT's 0x55 gives 5, hence R2_NOT. BLACKNESS's 0x00 gives R2_BLACK.
    const int rop2 = 1 + static_cast<int>(((code >> 2) & 0xCu) | (code & 0x3u));
    // The high nibble is the result where the pattern is 1 and the low nibble where it is 0. Equal
    // nibbles mean the pattern has no effect, as with DSTINVERT and BLACKNESS.
    const bool usesPattern = ((code >> 4) & 0xFu) != (code & 0xFu);
    if (!usesPattern) {
        // Those modes ignore the pen, so 0 stands for it and no brush is needed.
        fill_device_rect(dc, r, 0, rop2);
        return;
    }
    fill_device_rect(dc, r, brush_ink(dc.state), rop2);
}

bool stretch_copy(DC& dst, LONG dx0, LONG dy0, LONG dx1, LONG dy1, const PixelSource& src, LONG xs, LONG ys, LONG ws,
                  LONG hs, DWORD rop)
{
    const std::int64_t dw = std::int64_t{dx1} - dx0, dh = std::int64_t{dy1} - dy0;
    // The end coordinates are exclusive. A zero extent on either side copies nothing and still
    // counts as success, as does every other path through here.
    if (dw == 0 || dh == 0 || ws == 0 || hs == 0) return true;
    // Mirroring happens when the destination and source extents have opposite signs.
    const bool mirrorX = (dw < 0) != (ws < 0);
    const bool mirrorY = (dh < 0) != (hs < 0);
    const std::int64_t n = std::abs(dw), nh = std::abs(dh);
    const std::int64_t m = std::abs(std::int64_t{ws}), mh = std::abs(std::int64_t{hs});
    const std::int64_t left = std::min<std::int64_t>(dx0, dx1), top = std::min<std::int64_t>(dy0, dy1);
    const std::int64_t srcLeft = std::min<std::int64_t>(xs, std::int64_t{xs} + ws);
    const std::int64_t srcTop = std::min<std::int64_t>(ys, std::int64_t{ys} + hs);
    const Surface& s = dst.surface();
    std::vector<int> columns;  // source column of each destination column, -1 outside
    std::vector<int> inside;   // the destination columns (from x0) whose source column exists
    std::vector<int> sourceColumns;
    std::vector<std::uint32_t> pixels;
    for (const RECT& clip : drawable_rects(dst)) {
        const std::int64_t x0 = std::max<std::int64_t>(clip.left, left), x1 = std::min<std::int64_t>(clip.right, left + n);
        const std::int64_t y0 = std::max<std::int64_t>(clip.top, top), y1 = std::min<std::int64_t>(clip.bottom, top + nh);
        if (x0 >= x1 || y0 >= y1) continue;
        columns.clear();
        for (std::int64_t x = x0; x < x1; ++x) {
            const LONG j = nearest(x - left, n, m);
            // Mirrored, destination offset j takes source column m - 1 - j from the left.
            const std::int64_t sx = srcLeft + (mirrorX ? m - 1 - j : j);
            // Columns that fall outside the source are marked -1, and their destination pixels are
            // left as they are.
            columns.push_back(sx < 0 || sx >= src.width ? -1 : static_cast<int>(sx));
        }
        inside.clear();
        sourceColumns.clear();
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i] >= 0) {
                inside.push_back(static_cast<int>(i));
                sourceColumns.push_back(columns[i]);
            }
        if (inside.empty()) continue;
        pixels.resize(inside.size());
        // A whole row is read at once and the rop chosen once per row: a playing sequence
        // copies every pixel of its frame through here.
        const bool contiguous = inside.size() == columns.size();
        for (std::int64_t y = y0; y < y1; ++y) {
            const LONG k = nearest(y - top, nh, mh);
            const std::int64_t sy = srcTop + (mirrorY ? mh - 1 - k : k);
            // A row whose source row lies outside the source is skipped and left unchanged.
            if (sy < 0 || sy >= src.height) continue;
            // pixels[i] receives the source pixel for sourceColumns[i], which belongs to
            // destination offset inside[i].
            src.read_row(static_cast<int>(sy), sourceColumns.data(), sourceColumns.size(), pixels.data());
            std::uint32_t* row = s.row(static_cast<int>(y)) + x0;
            // The plain copy is valid only when every column has a source, because then pixels[i]
            // belongs at offset i.
            if (rop == SRCCOPY && contiguous) {
                for (size_t i = 0; i < pixels.size(); ++i) row[i] = pixels[i] & 0x00FFFFFFu;
                continue;
            }
            for (size_t i = 0; i < inside.size(); ++i)
                row[inside[i]] = apply_source_rop(rop, pixels[i], row[inside[i]]);
        }
    }
    return true;
}

}  // namespace win::gdi
