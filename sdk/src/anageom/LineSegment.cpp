/*
 * Turns one side into its pixel path with integer Bresenham steps, then answers index and
 * nearest-pixel queries on that path. Set rebuilds the ends, slope and path together. CountOf
 * predicts the path length from the ends alone, and Set uses it to cap the path. PixelAt and
 * Nearest read only the stored path.
 */
#include "anageom/LineSegment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

LONG Sign(std::int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

double Distance(POINT a, POINT b)
{
    const double dx = static_cast<double>(a.x) - b.x;
    const double dy = static_cast<double>(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

std::int64_t CLineSegment::CountOf(POINT start, POINT end)
{
    // 64-bit differences keep extreme LONG ends from overflowing.
    const std::int64_t e = std::llabs(static_cast<std::int64_t>(end.x) - start.x);
    const std::int64_t f = std::llabs(static_cast<std::int64_t>(end.y) - start.y);
    if (e == 0 && f == 0) return 2;
    return std::max(e, f) + 1;
}

void CLineSegment::Set(LONG x0, LONG y0, LONG x1, LONG y1)
{
    m_start = POINT{x0, y0};
    m_end = POINT{x1, y1};
    m_ends = {m_start, m_end};
    m_slope = x1 == x0 ? 0.0 : (static_cast<double>(y1) - y0) / (static_cast<double>(x1) - x0);
    m_path.clear();

    const std::int64_t count = CountOf(m_start, m_end);
    // A side longer than kMaxPixels keeps only its two ends, so Count() returns 2 for it.
    if (count > kMaxPixels) {
        m_path = m_ends;
        return;
    }
    m_path.reserve(static_cast<std::size_t>(count));
    m_path.push_back(m_start);
    const std::int64_t dx = static_cast<std::int64_t>(x1) - x0;
    const std::int64_t dy = static_cast<std::int64_t>(y1) - y0;
    const LONG sx = Sign(dx);
    const LONG sy = Sign(dy);
    const std::int64_t e = std::llabs(dx);
    const std::int64_t f = std::llabs(dy);
    LONG x = x0;
    LONG y = y0;
    // The steep branch steps y on every pass, so it stops exactly on y1; the error term brings x
    // to x1.
    if (e < f) {
        std::int64_t g = 2 * e - f;
        while (y != y1) {
            y += sy;
            if (g <= 0) {
                g += 2 * e;
            } else {
                x += sx;
                g += 2 * e - 2 * f;
            }
            m_path.push_back(POINT{x, y});
        }
    } else {
        // For (0,0) to (3,1): e 3, f 1, and g runs −1, 1, −3, −1, giving (0,0), (1,0), (2,1),
        // (3,1): four pixels, as CountOf says.
        std::int64_t g = 2 * f - e;
        while (x != x1) {
            x += sx;
            if (g <= 0) {
                g += 2 * f;
            } else {
                y += sy;
                g += 2 * f - 2 * e;
            }
            m_path.push_back(POINT{x, y});
        }
    }
    // Equal ends push the start a second time, matching CountOf's 2.
    if (e == 0 && f == 0) m_path.push_back(m_start);
}

POINT CLineSegment::PixelAt(LONG index) const
{
    if (index < 0 || m_path.empty()) return POINT{-1, -1};
    if (static_cast<std::size_t>(index) >= m_path.size()) return m_path.back();
    return m_path[static_cast<std::size_t>(index)];
}

LONG CLineSegment::Nearest(POINT& pt) const
{
    if (m_path.empty()) return -1;
    // The walk follows the distance while it does not grow: along a straight side it
    // shrinks toward the nearest pixel and grows past it.
    double bound = 1000000.0;
    std::size_t found = m_path.size();
    for (std::size_t i = 0; i < m_path.size(); ++i) {
        const double d = Distance(m_path[i], pt);
        if (d == 0.0) {
            found = i;
            break;
        }
        // Equal distances keep walking, so ties go to the later pixel. For the path above and pt
        // (2,0), the distances are 2, 1, 1, 1.41, so the result is index 2 and pt becomes (2,1).
        if (d > bound) break;
        bound = d;
        found = i;
    }
    if (found == m_path.size()) {
        // Even the first pixel lay beyond the bound: the nearer end.
        found = Distance(m_path.front(), pt) <= Distance(m_path.back(), pt) ? 0 : m_path.size() - 1;
    }
    pt = m_path[found];
    return static_cast<LONG>(found);
}
