// One side of a line or polyline: the pixels from its start to its end point as Bresenham's
// algorithm walks them, and the operations the line tools run on them.
#pragma once

#include <cstdint>
#include <vector>

#include "win/types.h"

class CLineSegment {
public:
    // Longer sides than this hold only their two end points: no image comes near it, and
    // a damaged file must not make the path take all memory.
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 22;

    CLineSegment() = default;
    CLineSegment(POINT start, POINT end) { Set(start.x, start.y, end.x, end.y); }

    // New end points, path and slope.
    void Set(LONG x0, LONG y0, LONG x1, LONG y1);

    // Number of pixels of the side, computed from its ends alone: the longer axis' span
    // plus one, or 2 when both ends lie on one pixel (that pixel twice).
    static std::int64_t CountOf(POINT start, POINT end);

    LONG Count() const { return static_cast<LONG>(m_path.size()); }
    // The pixel at index; the last pixel past the end, (-1, -1) for a negative index.
    POINT PixelAt(LONG index) const;
    // Snaps pt to the pixel of the side nearest to it along the walk from the start and
    // returns that pixel's index (-1 for an empty path, pt unchanged).
    LONG Nearest(POINT& pt) const;

    const std::vector<POINT>& Path() const { return m_path; }
    POINT Start() const { return m_start; }
    POINT End() const { return m_end; }
    // (y1 - y0) / (x1 - x0); 0 for a vertical side or equal ends.
    double Slope() const { return m_slope; }

private:
    std::vector<POINT> m_path;
    std::vector<POINT> m_ends;
    POINT m_start{0, 0};
    POINT m_end{0, 0};
    double m_slope = 0.0;
};
