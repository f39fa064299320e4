// Regions as sets of rectangles, and the clip region of a DC.
#include <algorithm>
#include <cstdlib>

#include "gdi_internal.h"
#include "win/file.h"

namespace win::gdi {

RECT RegionData::bounds() const
{
    // An empty region has the zero rect as its bounds.
    if (rects.empty()) return RECT{0, 0, 0, 0};
    RECT b = rects.front();
    for (const RECT& r : rects) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

bool RegionData::contains(int x, int y) const
{
    // Rectangles are half-open: right and bottom are outside.
    for (const RECT& r : rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

RECT intersect(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // Every empty result becomes the zero rect, so disjoint inputs all give the same value.
    if (empty_rect(r)) return RECT{0, 0, 0, 0};
    return r;
}

bool empty_rect(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

RegionData make_region(const RECT& r)
{
    RegionData region;
    // Reversed corners are put in order, so (10, 10, 0, 0) becomes (0, 0, 10, 10). An empty rect
    // gives a region with no rectangles.
    RECT n{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
    if (!empty_rect(n)) region.rects.push_back(n);
    return region;
}

// The plane is cut into a grid at every edge of both regions; each cell is in or out by
// the mode, and the cells are merged back into rows of spans and then bands of equal rows.
RegionData combine_regions(const RegionData& a, const RegionData& b, int mode)
{
    std::vector<LONG> xs, ys;
    for (const auto* region : {&a, &b})
        for (const RECT& r : region->rects) {
            xs.push_back(r.left);
            xs.push_back(r.right);
            ys.push_back(r.top);
            ys.push_back(r.bottom);
        }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    RegionData out;
    std::vector<RECT> previousRow;
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
        std::vector<RECT> row;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            // No edge passes through a cell's interior, so testing its top-left corner decides the
            // whole cell. Any mode not handled below keeps a as it is.
            const bool inA = a.contains(xs[i], ys[j]);
            const bool inB = b.contains(xs[i], ys[j]);
            bool in = false;
            switch (mode) {
            case RGN_AND: in = inA && inB; break;
            case RGN_OR: in = inA || inB; break;
            case RGN_XOR: in = inA != inB; break;
            case RGN_DIFF: in = inA && !inB; break;
            default: in = inA; break;
            }
            if (!in) continue;
            // A cell that touches the previous span on its left extends that span, so a row holds
            // as few spans as it can.
            if (!row.empty() && row.back().right == xs[i])
                row.back().right = xs[i + 1];
            else
                row.push_back(RECT{xs[i], ys[j], xs[i + 1], ys[j + 1]});
        }
        // A row with the same spans as the row above it extends that row's band.
        const bool same = !row.empty() && row.size() == previousRow.size() &&
                          std::equal(row.begin(), row.end(), previousRow.begin(), [](const RECT& p, const RECT& q) {
                              return p.left == q.left && p.right == q.right;
                          }) &&
                          previousRow.front().bottom == row.front().top;
        if (same) {
            // The last row.size() rectangles in out are the previous band's, and they are
            // stretched down. previousRow is stretched too, so the next row compares against the
            // band's new bottom.
            for (size_t k = 0; k < row.size(); ++k) out.rects[out.rects.size() - row.size() + k].bottom = row[k].bottom;
            for (RECT& r : previousRow) r.bottom = row.front().bottom;
        } else {
            out.rects.insert(out.rects.end(), row.begin(), row.end());
            previousRow = row;
        }
    }
    return out;
}

std::vector<RECT> drawable_rects(const DC& dc)
{
    const Surface& s = dc.surface();
    std::vector<RECT> out;
    // A surface without pixels has nothing to draw on. Without a clip, the whole surface is
    // drawable.
    if (s.empty()) return out;
    const RECT bounds{0, 0, s.width, s.height};
    if (!dc.state.clip) {
        out.push_back(bounds);
        return out;
    }
    for (const RECT& r : dc.state.clip->rects) {
        RECT i = intersect(r, bounds);
        if (!empty_rect(i)) out.push_back(i);
    }
    return out;
}

}  // namespace win::gdi

using namespace win::gdi;

namespace {

std::shared_ptr<Region> region_or_fail(HRGN h)
{
    auto region = lookup_as<Region>(h, Kind::Region);
    // A failed lookup sets ERROR_INVALID_HANDLE as the last error.
    if (!region) SetLastError(ERROR_INVALID_HANDLE);
    return region;
}

std::vector<LONG> region_params(const RegionData& data)
{
    std::vector<LONG> params;
    // Each rectangle becomes four values, left, top, right and bottom, for the recorded call.
    for (const RECT& r : data.rects) params.insert(params.end(), {r.left, r.top, r.right, r.bottom});
    return params;
}

// The DC's clip region, or the whole device plane when there is none.
RegionData current_clip(const DC& dc)
{
    if (dc.state.clip) return *dc.state.clip;
    // The plane spans half the 32-bit range on each side, far beyond any surface.
    return make_region(RECT{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2});
}

}  // namespace

HRGN CreateRectRgn(int x1, int y1, int x2, int y2)
{
    auto region = std::make_shared<Region>();
    // Reversed corners are accepted and ordered by make_region.
    region->data = make_region(RECT{x1, y1, x2, y2});
    return static_cast<HRGN>(insert(region));
}

HRGN CreateRectRgnIndirect(const RECT* lprect)
{
    if (!lprect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode)
{
    auto dst = region_or_fail(hrgnDst);
    auto a = region_or_fail(hrgnSrc1);
    if (!dst || !a) return RGN_ERROR;
    // RGN_COPY is handled before hrgnSrc2 is looked up, so that handle may be invalid or null for
    // it.
    if (iMode == RGN_COPY) {
        dst->data = a->data;
        return dst->data.complexity();
    }
    auto b = region_or_fail(hrgnSrc2);
    // The range check relies on RGN_AND through RGN_DIFF being consecutive values.
    if (!b || iMode < RGN_AND || iMode > RGN_DIFF) return RGN_ERROR;
    // The result is built before it is assigned, so the destination may also be one of the
    // sources.
    dst->data = combine_regions(a->data, b->data, iMode);
    return dst->data.complexity();
}

int OffsetRgn(HRGN hrgn, int x, int y)
{
    auto region = region_or_fail(hrgn);
    if (!region) return RGN_ERROR;
    // Offsets every rectangle in place; the region's shape and complexity stay the same.
    for (RECT& r : region->data.rects) {
        r.left += x;
        r.right += x;
        r.top += y;
        r.bottom += y;
    }
    return region->data.complexity();
}

int GetRgnBox(HRGN hrgn, RECT* lprc)
{
    auto region = region_or_fail(hrgn);
    if (!region || !lprc) return RGN_ERROR;
    *lprc = region->data.bounds();
    return region->data.complexity();
}

BOOL PtInRegion(HRGN hrgn, int x, int y)
{
    auto region = region_or_fail(hrgn);
    return region && region->data.contains(x, y) ? TRUE : FALSE;
}

int SelectClipRgn(HDC hdc, HRGN hrgn)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return RGN_ERROR;
    if (!hrgn) {
        // The call is recorded before the DC state changes, both when the clip is removed and when
        // it is set.
        if (dc->recording()) dc->record(win::MetaFunction::SelectClipRgn, {});
        dc->state.clip.reset();
        return SIMPLEREGION;
    }
    auto region = region_or_fail(hrgn);
    if (!region) return RGN_ERROR;
    if (dc->recording()) dc->record(win::MetaFunction::SelectClipRgn, region_params(region->data));
    // The DC keeps its own copy of the region data, so later changes to hrgn do not reach the
    // clip.
    dc->state.clip = region->data;
    return region->data.complexity();
}

namespace {

int clip_rect(HDC hdc, int left, int top, int right, int bottom, int mode, win::MetaFunction function)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return RGN_ERROR;
    // The logical coordinates are recorded, and the device rectangle is used for the clip.
    if (dc->recording()) dc->record(function, {left, top, right, bottom});
    const RegionData rect = make_region(rect_to_device(dc->state, left, top, right, bottom));
    // With no clip, the rectangle is combined with the whole plane. RGN_AND then leaves just the
    // rectangle, and RGN_DIFF leaves the plane with a hole.
    dc->state.clip = combine_regions(current_clip(*dc), rect, mode);
    return dc->state.clip->complexity();
}

}  // namespace

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    return clip_rect(hdc, left, top, right, bottom, RGN_AND, win::MetaFunction::IntersectClipRect);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    return clip_rect(hdc, left, top, right, bottom, RGN_DIFF, win::MetaFunction::ExcludeClipRect);
}

int GetClipBox(HDC hdc, RECT* lprect)
{
    auto dc = dc_or_fail(hdc);
    if (!dc || !lprect) return RGN_ERROR;
    const Surface& s = dc->surface();
    // A DC without pixels answers with the display's bounds.
    const RECT bounds = s.empty() ? RECT{0, 0, GetDeviceCaps(hdc, HORZRES), GetDeviceCaps(hdc, VERTRES)}
                                  : RECT{0, 0, s.width, s.height};
    // The box is the visible area cut by the clip, and is converted back to logical coordinates
    // below.
    RegionData visible = make_region(bounds);
    if (dc->state.clip) visible = combine_regions(visible, *dc->state.clip, RGN_AND);
    const RECT b = visible.bounds();
    RECT logical{dp_to_lp_x(dc->state, b.left), dp_to_lp_y(dc->state, b.top), dp_to_lp_x(dc->state, b.right),
                 dp_to_lp_y(dc->state, b.bottom)};
    *lprect = logical;
    return visible.complexity();
}
