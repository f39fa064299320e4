// Lines, shapes, fills and the blits between DCs.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gdi_internal.h"
#include "win/file.h"

using namespace win::gdi;

namespace {

// A DC with no pen selected counts as PS_NULL, so callers skip the outline exactly as they would
// for an explicit null pen.
int pen_style(const DCState& s) { return s.pen ? static_cast<int>(s.pen->log.lopnStyle) : PS_NULL; }

// A pen's width in device pixels: 0 and 1 are one pixel; wider ones scale with x (up to
// a width that covers any surface).
LONG pen_width(const DCState& s)
{
    // Widths 0 and 1 give one pixel; wider ones are scaled by the x transform and kept in [1,
    // 65536]. If the mapping turns 5 logical units into 10 pixels, a pen of width 5 is 10 pixels
    // wide.
    constexpr LONG kWidest = 1 << 16;
    if (!s.pen || s.pen->log.lopnWidth.x <= 1) return 1;
    return std::clamp<LONG>(length_to_device_x(s, s.pen->log.lopnWidth.x), 1, kWidest);
}


RECT bounds_of(const std::vector<POINT>& points, LONG margin)
{
    // The rectangle starts inverted so that the first point sets all four sides; with no points
    // the result stays empty (left above right).
    RECT r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const POINT& p : points) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    // Adding in 64 bits and clamping makes margins near the LONG limits stop at the limit instead
    // of wrapping.
    auto grow = [](LONG v, std::int64_t by) {
        return static_cast<LONG>(std::clamp<std::int64_t>(v + by, INT32_MIN, INT32_MAX));
    };
    // Right and bottom get one more because the rectangle excludes them while the points are
    // included pixels. For example, points (0,0) and (10,0) with margin 3 give {-3,-3,14,4}.
    return RECT{grow(r.left, -margin), grow(r.top, -margin), grow(r.right, margin + 1), grow(r.bottom, margin + 1)};
}

// Strokes the device polyline with the DC's pen (through its ROP2 and background mode).
void stroke(DC& dc, const std::vector<POINT>& points, bool closed)
{
    const DCState& s = dc.state;
    const int style = pen_style(s);
    // With no pen, or fewer than two points, nothing is drawn and nothing is touched.
    if (style == PS_NULL || points.size() < 2) return;
    const LONG width = pen_width(s);
    const std::uint32_t color = to_pixel(s.pen->log.lopnColor);
    // The mask reaches one pen width beyond the points, within what the DC may draw. An empty mask
    // means nothing on the path can be drawn.
    Mask on = mask_for(dc, bounds_of(points, width));
    if (on.empty()) return;
    if (width <= 1) {
        // Only the dash styles have gaps. Their gap pixels are collected in off and painted in the
        // background colour only in OPAQUE mode.
        const bool styled = style >= PS_DASH && style <= PS_DASHDOTDOT;
        Mask off = styled && s.bkMode == OPAQUE ? Mask(on.area) : Mask{};
        // One phase is shared by every segment, so the dash pattern carries on across joints
        // instead of restarting at each vertex.
        int phase = 0;
        for (size_t i = 0; i + 1 < points.size(); ++i)
            cosmetic_line(points[i], points[i + 1], style, on, off.empty() ? nullptr : &off, &phase);
        if (closed) cosmetic_line(points.back(), points.front(), style, on, off.empty() ? nullptr : &off, &phase);
        // Gaps are painted before the pen pixels, so a pixel that lands in both masks ends up in
        // the pen colour.
        if (!off.empty()) paint_mask(dc, off, to_pixel(s.bkColor), s.rop2);
    } else {
        // Wide pens go through cairo as solid strokes; the pen style only shapes one-pixel lines.
        wide_polyline(on, points, closed, static_cast<double>(width));
    }
    paint_mask(dc, on, color, s.rop2);
}

// Callers have already checked that count is at least 2.
std::vector<POINT> to_device(const DCState& s, const POINT* points, int count)
{
    std::vector<POINT> out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(lp_to_dp(s, points[i]));
    return out;
}

// Flattens the points to x0, y0, x1, y1, … as the record's parameters.
std::vector<LONG> point_params(const POINT* points, int count)
{
    std::vector<LONG> params;
    for (int i = 0; i < count; ++i) params.insert(params.end(), {points[i].x, points[i].y});
    return params;
}

}  // namespace

BOOL LineTo(HDC hdc, int x, int y)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return FALSE;
    if (dc->recording()) dc->record(win::MetaFunction::LineTo, {x, y});
    // The current position is kept in logical units, so a mapping change since the last MoveTo or
    // LineTo moves the start point too.
    const POINT from = lp_to_dp(dc->state, dc->state.position);
    const POINT to = lp_to_dp(dc->state, POINT{x, y});
    stroke(*dc, {from, to}, false);
    // The position is updated after drawing. For one-pixel pens the end pixel itself stays
    // unpainted, because cosmetic_line excludes b.
    dc->state.position = POINT{x, y};
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* apt, int cpt)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return FALSE;
    // The check comes before recording, so a bad call leaves no record. Polyline neither reads nor
    // moves the current position.
    if (!apt || cpt < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (dc->recording()) dc->record(win::MetaFunction::Polyline, point_params(apt, cpt));
    stroke(*dc, to_device(dc->state, apt, cpt), false);
    return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return FALSE;
    if (dc->recording()) dc->record(win::MetaFunction::Rectangle, {left, top, right, bottom});
    const DCState& s = dc->state;
    const RECT r = rect_to_device(s, left, top, right, bottom);
    const int style = pen_style(s);
    if (style == PS_NULL) {
        // Without a pen the shape is a pixel smaller on the right and at the bottom.
        fill_device_rect(*dc, RECT{r.left, r.top, r.right - 1, r.bottom - 1}, brush_ink(s), s.rop2);
        return TRUE;
    }
    // With a pen, a rectangle narrower or shorter than one device pixel draws nothing. The
    // null-pen fill above already returned.
    if (r.right - r.left < 1 || r.bottom - r.top < 1) return TRUE;
    const LONG width = pen_width(s);
    // The brush fills only the interior, inset one pixel on each side. For (0,0,10,5) it fills
    // {1,1,9,4}, and the outline runs through (0,0), (9,0), (9,4) and (0,4).
    fill_device_rect(*dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, brush_ink(s), s.rop2);
    const LONG r1 = r.right - 1, b1 = r.bottom - 1;
    if (width <= 1 || style == PS_INSIDEFRAME) {
        // The outline lies on the rectangle's outer pixels (inside the frame for wide
        // inside-frame pens): each side one pixel longer than LineTo would draw.
        if (width <= 1) {
            std::vector<POINT> ring{{r.left, r.top}, {r1, r.top}, {r1, b1}, {r.left, b1}};
            stroke(*dc, ring, true);
            // A one-pixel-wide or one-pixel-tall rectangle makes the ring fold onto a line, so the
            // whole strip is filled in the pen colour.
            if (r1 == r.left || b1 == r.top) fill_device_rect(*dc, RECT{r.left, r.top, r1 + 1, b1 + 1},
                                                            to_pixel(s.pen->log.lopnColor), s.rop2);
            return TRUE;
        }
        const std::uint32_t color = to_pixel(s.pen->log.lopnColor);
        // The band is capped at half the shorter side and is at least 1. A width-8 pen on a 10×6
        // rectangle gives w = min(8, 6/2) = 3.
        const LONG w = std::min<LONG>(width, std::max<LONG>(1, std::min(r.right - r.left, r.bottom - r.top) / 2));
        // Top and bottom bands span the full width, and the side bands only fill between them.
        // Each pixel is therefore written once, which matters for ROP2 modes such as XOR.
        fill_device_rect(*dc, RECT{r.left, r.top, r.right, r.top + w}, color, s.rop2);
        fill_device_rect(*dc, RECT{r.left, r.bottom - w, r.right, r.bottom}, color, s.rop2);
        fill_device_rect(*dc, RECT{r.left, r.top + w, r.left + w, r.bottom - w}, color, s.rop2);
        fill_device_rect(*dc, RECT{r.right - w, r.top + w, r.right, r.bottom - w}, color, s.rop2);
        return TRUE;
    }
    // A wide pen is centred on the outline through the outer pixels' centres.
    Mask on = mask_for(*dc, RECT{r.left - width, r.top - width, r.right + width, r.bottom + width});
    wide_polyline(on, {{r.left, r.top}, {r1, r.top}, {r1, b1}, {r.left, b1}}, true, static_cast<double>(width));
    paint_mask(*dc, on, to_pixel(s.pen->log.lopnColor), s.rop2);
    return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return FALSE;
    if (dc->recording()) dc->record(win::MetaFunction::Ellipse, {left, top, right, bottom});
    const DCState& s = dc->state;
    const RECT r = rect_to_device(s, left, top, right, bottom);
    const int style = pen_style(s);
    // A width of 0 marks the null pen. It leaves the fill un-inset and skips the outline.
    const LONG width = style == PS_NULL ? 0 : pen_width(s);
    if (const BrushInk ink = brush_ink(s); !ink.none) {
        Mask fill = mask_for(*dc, r);
        // The fill shrinks by half the pen width, for example 2.5 pixels for a 5-pixel pen. It is
        // painted before the outline, so the outline is written last.
        ellipse_path_fill(fill, r, width / 2.0);
        paint_mask(*dc, fill, ink, s.rop2);
    }
    if (width > 0) {
        Mask outline = mask_for(*dc, r);
        // Only one-pixel outlines keep the pen's style; wider ones are drawn solid.
        ellipse_path_stroke(outline, r, static_cast<double>(width), width <= 1 ? style : PS_SOLID);
        paint_mask(*dc, outline, to_pixel(s.pen->log.lopnColor), s.rop2);
    }
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* apt, int cpt)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return FALSE;
    if (!apt || cpt < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (dc->recording()) dc->record(win::MetaFunction::Polygon, point_params(apt, cpt));
    const DCState& s = dc->state;
    const std::vector<POINT> points = to_device(s, apt, cpt);
    if (const BrushInk ink = brush_ink(s); !ink.none) {
        // Margin 0 still adds one to right and bottom, so the right and bottom vertices' pixels
        // fall inside the mask.
        Mask fill = mask_for(*dc, bounds_of(points, 0));
        // The DC's WINDING mode selects nonzero filling; any other mode fills even-odd.
        fill_polygon(fill, points, s.polyFillMode == WINDING);
        paint_mask(*dc, fill, ink, s.rop2);
    }
    // The outline always closes back to the first point, drawn after the fill.
    stroke(*dc, points, true);
    return TRUE;
}

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr)
{
    auto dc = dc_or_fail(hDC);
    if (!dc || !lprc) return 0;
    // The brush comes from the handle given, not from the DC. A handle of another kind fails with
    // ERROR_INVALID_HANDLE.
    auto brush = lookup_as<Brush>(hbr, Kind::Brush);
    if (!brush) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (dc->recording()) {
        std::u16string unused;
        std::vector<LONG> params{lprc->left, lprc->top, lprc->right, lprc->bottom};
        // The brush is recorded by value after the four rectangle values; the text describe_object
        // fills in is dropped.
        for (LONG v : describe_object(*brush, unused)) params.push_back(v);
        dc->record(win::MetaFunction::FillRect, std::move(params));
    }
    fill_device_rect(*dc, rect_to_device(dc->state, lprc->left, lprc->top, lprc->right, lprc->bottom),
                     brush_ink(dc->state, brush.get()), R2_COPYPEN);
    return 1;
}

BOOL InvertRect(HDC hDC, const RECT* lprc)
{
    auto dc = dc_or_fail(hDC);
    if (!dc || !lprc) return FALSE;
    if (dc->recording()) dc->record(win::MetaFunction::InvertRect, {lprc->left, lprc->top, lprc->right, lprc->bottom});
    invert_device_rect(*dc, rect_to_device(dc->state, lprc->left, lprc->top, lprc->right, lprc->bottom));
    return TRUE;
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return FALSE;
    // Rops that read a source, and unknown rops, fail before anything is recorded.
    if (!rop_known(rop) || rop_uses_source(rop)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (dc->recording()) dc->record(win::MetaFunction::PatBlt, {x, y, w, h, static_cast<LONG>(rop)});
    // x + w and y + h are summed in 64 bits before narrowing. A negative width or height still
    // gives an ordered rectangle through rect_to_device.
    const RECT r = rect_to_device(dc->state, x, y, static_cast<int>(std::int64_t{x} + w), static_cast<int>(std::int64_t{y} + h));
    pattern_blit(*dc, r, rop);
    return TRUE;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return CLR_INVALID;
    const POINT p = lp_to_dp(dc->state, POINT{x, y});
    const Surface& s = dc->surface();
    // Points off the surface, DCs without pixels (display and metafile) and clipped-out points all
    // give CLR_INVALID.
    if (s.empty() || p.x < 0 || p.y < 0 || p.x >= s.width || p.y >= s.height) return CLR_INVALID;
    if (dc->state.clip && !dc->state.clip->contains(p.x, p.y)) return CLR_INVALID;
    return to_colorref(s.row(p.y)[p.x]);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return CLR_INVALID;
    if (dc->recording()) {
        // A metafile DC only records. It returns the colour with its top byte cleared and does no
        // bounds check.
        dc->record(win::MetaFunction::SetPixel, {x, y, static_cast<LONG>(color & 0x00FFFFFFu)});
        return color & 0x00FFFFFFu;
    }
    const POINT p = lp_to_dp(dc->state, POINT{x, y});
    const Surface& s = dc->surface();
    if (s.empty() || p.x < 0 || p.y < 0 || p.x >= s.width || p.y >= s.height) return CLR_INVALID;
    if (dc->state.clip && !dc->state.clip->contains(p.x, p.y)) return CLR_INVALID;
    // The pixel is stored directly, with no ROP2, and the requested colour is returned rather than
    // one read back.
    s.row(p.y)[p.x] = to_pixel(color);
    return color & 0x00FFFFFFu;
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop)
{
    auto dst = dc_or_fail(hdcDest);
    if (!dst) return FALSE;
    if (!rop_known(rop)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DCState& ds = dst->state;
    // Pattern-only rops need no source DC. hdcSrc is not examined, and they are recorded as
    // PatBlt.
    if (!rop_uses_source(rop)) {
        if (dst->recording()) {
            dst->record(win::MetaFunction::PatBlt, {xDest, yDest, wDest, hDest, static_cast<LONG>(rop)});
            return TRUE;
        }
        pattern_blit(*dst, rect_to_device(ds, xDest, yDest, static_cast<int>(std::int64_t{xDest} + wDest),
                                          static_cast<int>(std::int64_t{yDest} + hDest)),
                     rop);
        return TRUE;
    }
    auto src = dc_or_fail(hdcSrc);
    if (!src) return FALSE;
    const Surface& ss = src->surface();
    // A source DC without pixels, such as a display or metafile DC, fails with
    // ERROR_INVALID_PARAMETER.
    if (ss.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The source rectangle in the source's device pixels, signed.
    const DCState& sst = src->state;
    // Each corner is transformed on its own, so the extents keep their signs and a negative one
    // mirrors the copy.
    const LONG sx0 = lp_to_dp_x(sst, xSrc), sy0 = lp_to_dp_y(sst, ySrc);
    const LONG sx1 = lp_to_dp_x(sst, static_cast<LONG>(std::int64_t{xSrc} + wSrc));
    const LONG sy1 = lp_to_dp_y(sst, static_cast<LONG>(std::int64_t{ySrc} + hSrc));
    const LONG dx0 = lp_to_dp_x(ds, xDest), dy0 = lp_to_dp_y(ds, yDest);
    const LONG dx1 = lp_to_dp_x(ds, static_cast<LONG>(std::int64_t{xDest} + wDest));
    const LONG dy1 = lp_to_dp_y(ds, static_cast<LONG>(std::int64_t{yDest} + hDest));
    const std::int64_t sw = std::int64_t{sx1} - sx0, sh = std::int64_t{sy1} - sy0;
    // An empty source extent, or one too large for a LONG, draws nothing but still reports
    // success.
    if (sw == 0 || sh == 0 || std::abs(sw) > INT32_MAX || std::abs(sh) > INT32_MAX) return TRUE;

    if (dst->recording()) {
        // The source pixels the blit reads go into the record as a top-down 32-bit DIB.
        const RECT area = intersect(RECT{std::min(sx0, sx1), std::min(sy0, sy1), std::max(sx0, sx1), std::max(sy0, sy1)},
                                    RECT{0, 0, ss.width, ss.height});
        const LONG w = area.right - area.left, h = area.bottom - area.top;
        std::vector<BYTE> data(sizeof(BITMAPINFOHEADER) + static_cast<size_t>(std::max<LONG>(w, 0)) * std::max<LONG>(h, 0) * 4);
        // The negative height marks the rows as top-down, matching the order they are copied in.
        BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, static_cast<DWORD>(w * h * 4), 0, 0, 0, 0};
        std::memcpy(data.data(), &header, sizeof header);
        for (LONG y = 0; y < h; ++y)
            std::memcpy(&data[sizeof header + static_cast<size_t>(y) * w * 4], ss.row(area.top + y) + area.left,
                        static_cast<size_t>(w) * 4);
        // The source rectangle, relative to the copied area.
        dst->record(win::MetaFunction::StretchBlt,
                    {xDest, yDest, wDest, hDest, sx0 - area.left, sy0 - area.top, static_cast<LONG>(sw),
                     static_cast<LONG>(sh), static_cast<LONG>(rop)},
                    {}, std::move(data));
        return TRUE;
    }

    PixelSource source;
    source.width = ss.width;
    source.height = ss.height;
    source.surface = &ss;
    // The same surface, or another view of the same pixels, is copied first, so stretch_copy never
    // reads pixels it has already overwritten.
    if (&ss == &dst->surface() || ss.origin == dst->surface().origin) {
        // Overlapping source and destination: read from a copy.
        std::vector<std::uint32_t> copy(static_cast<size_t>(ss.width) * ss.height);
        for (int y = 0; y < ss.height; ++y)
            std::memcpy(&copy[static_cast<size_t>(y) * ss.width], ss.row(y), static_cast<size_t>(ss.width) * 4);
        // The snapshot's rows are packed tightly (stride width × 4). It lives in copy, which
        // outlives the stretch_copy call below.
        Surface snapshot{reinterpret_cast<BYTE*>(copy.data()), static_cast<ptrdiff_t>(ss.width) * 4, ss.width, ss.height};
        source.surface = &snapshot;
        return stretch_copy(*dst, dx0, dy0, dx1, dy1, source, sx0, sy0, static_cast<LONG>(sw), static_cast<LONG>(sh), rop)
                   ? TRUE
                   : FALSE;
    }
    return stretch_copy(*dst, dx0, dy0, dx1, dy1, source, sx0, sy0, static_cast<LONG>(sw), static_cast<LONG>(sh), rop)
               ? TRUE
               : FALSE;
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop)
{
    // The destination size is passed again as the source size, so nothing is scaled.
    return StretchBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}
