/*
 * Helpers shared by shapes edited as vertex lists, all built on 64-bit sums saturated to LONG. A
 * move is typically limited with VertexBounds and KeepOnImage, then applied with ShiftVertices.
 * ClipPolyline relies on the shape's ClipSegment for each side. HitVertex and NearSide test the
 * mouse against vertices and sides, and ScopedGdiObject ties a selection into the context to a C++
 * scope.
 */
#include "anageom/VertexEditing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "anageom/AnaShape.h"
#include "qeldc/QelDC.h"

namespace qelshapes {

LONG Saturate(std::int64_t v)
{
    return static_cast<LONG>(std::clamp<std::int64_t>(v, std::numeric_limits<LONG>::min(),
                                                      std::numeric_limits<LONG>::max()));
}

RECT VertexBounds(const std::vector<POINT>& pts)
{
    if (pts.empty()) return RECT{0, 0, 0, 0};
    // Seeding with the first point rather than extreme sentinels makes a one-point list a
    // zero-size rectangle at that point.
    RECT rc{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const POINT& p : pts) {
        rc.left = std::min(rc.left, p.x);
        rc.top = std::min(rc.top, p.y);
        rc.right = std::max(rc.right, p.x);
        rc.bottom = std::max(rc.bottom, p.y);
    }
    return rc;
}

void ShiftVertices(std::vector<POINT>& pts, POINT d)
{
    for (POINT& p : pts) {
        p.x = Saturate(static_cast<std::int64_t>(p.x) + d.x);
        p.y = Saturate(static_cast<std::int64_t>(p.y) + d.y);
    }
}

LONG LimitAxis(LONG d, LONG a, LONG b, LONG lo, LONG hi)
{
    // Allowed deltas run from lo minus the lower coordinate to hi minus the higher: for a=10,
    // b=50, lo=0, hi=319 that is [-10, 269], so d=-20 becomes -10. When b-a spans more than hi-lo
    // the range is empty and no move is made.
    const std::int64_t dmin = static_cast<std::int64_t>(lo) - std::min(a, b);
    const std::int64_t dmax = static_cast<std::int64_t>(hi) - std::max(a, b);
    if (dmin > dmax) return 0;
    return static_cast<LONG>(std::clamp<std::int64_t>(d, dmin, dmax));
}

POINT KeepOnImage(POINT d, const RECT& own, const RECT& bounds)
{
    return POINT{LimitAxis(d.x, own.left, own.right, bounds.left, Saturate(std::int64_t{bounds.right} - 1)),
                 LimitAxis(d.y, own.top, own.bottom, bounds.top, Saturate(std::int64_t{bounds.bottom} - 1))};
}

std::vector<POINT> ClipPolyline(const CAnaShape& shape, const std::vector<POINT>& list)
{
    std::vector<POINT> out;
    if (list.size() < 2) return out;
    POINT start = list[0];
    POINT lastEnd{};
    bool any = false;
    for (std::size_t i = 1; i < list.size(); ++i) {
        POINT a = start;
        POINT b = list[i];
        if (shape.ClipSegment(a, b)) {
            out.push_back(a);
            lastEnd = b;
            // The next side starts at this clipped end, so out holds each kept side's start plus
            // only the last kept end.
            start = b;
            any = true;
        } else {
            start = list[i];
        }
    }
    if (any) out.push_back(lastEnd);
    return out;
}

LONG HitVertex(const std::vector<POINT>& pts, std::int64_t x, std::int64_t y, LONG half)
{
    for (std::size_t i = 0; i < pts.size(); ++i)
        if (std::llabs(x - pts[i].x) <= half && std::llabs(y - pts[i].y) <= half) return static_cast<LONG>(i);
    return -1;
}

bool NearSide(POINT a, POINT b, std::int64_t x, std::int64_t y, LONG reach)
{
    std::int64_t left = std::min(a.x, b.x);
    std::int64_t right = std::max(a.x, b.x);
    std::int64_t top = std::min(a.y, b.y);
    std::int64_t bottom = std::max(a.y, b.y);
    if (right - left < reach) {
        left -= reach;
        right += reach;
    }
    if (bottom - top < reach) {
        top -= reach;
        bottom += reach;
    }
    if (x < left || x > right || y < top || y > bottom) return false;
    double distance = 0.0;
    // A vertical side has no slope, so the horizontal distance is used. Otherwise the distance is
    // taken to the whole line through a and b: a=(0,0), b=(10,0), point (5,2) and reach 3 give 2,
    // a hit.
    if (a.x == b.x) {
        distance = std::fabs(static_cast<double>(x) - a.x);
    } else {
        const double s = (static_cast<double>(b.y) - a.y) / (static_cast<double>(b.x) - a.x);
        distance = std::fabs(a.y - s * a.x + s * static_cast<double>(x) - static_cast<double>(y)) / std::sqrt(1.0 + s * s);
    }
    return distance < reach;
}

void InvertVertexHandles(CQelDC* pDC, const CViewTransform& vt, const std::vector<POINT>& pts, LONG w, LONG h)
{
    if (!pDC) return;
    for (const POINT& p : pts) {
        const POINT c = vt.ImageToView(p);
        // For w=9 the offset is 4, centring the handle on the point; inverting the same spot twice
        // restores the picture.
        pDC->PatBlt(Saturate(std::int64_t{c.x} - (w - 1) / 2), Saturate(std::int64_t{c.y} - (h - 1) / 2), w, h,
                    DSTINVERT);
    }
}

ScopedGdiObject::ScopedGdiObject(CQelDC* pDC, HGDIOBJ obj, bool own) : m_pDC(pDC), m_obj(obj), m_own(own)
{
    // A null object, as from a failed CreatePen, is never selected, and the destructor then does
    // nothing.
    if (m_obj) m_old = m_pDC->SelectObject(m_obj);
}

ScopedGdiObject::~ScopedGdiObject()
{
    if (!m_obj) return;
    m_pDC->SelectObject(m_old);
    if (m_own) ::DeleteObject(m_obj);
}

}  // namespace qelshapes
