// The pixels an ellipse or a closed polygon covers, as horizontal runs (spans) row by row.
// The mask keeps the runs of its last conversion: the same shape gives them back at once,
// and a shape that was only moved gets them moved, so dragging an area or measuring it
// again does not scan it again.
#pragma once

#include <cstdint>
#include <vector>

#include "image/IRImage.h"
#include "win/types.h"

class CAreaMask {
public:
    // Coordinates beyond this magnitude, or a shape more than kMaxExtent pixels across,
    // cover nothing: such points come only from damaged files, and scanning them would
    // run for billions of rows.
    static constexpr std::int64_t kMaxCoord = std::int64_t{1} << 30;
    static constexpr std::int64_t kMaxExtent = std::int64_t{1} << 20;

    // The spans of the ellipse inscribed in the rectangle (corners in either order), or
    // null when it covers no pixel (a rectangle of zero height or width).
    const std::vector<AnaSpan>* FromEllipse(const RECT& rc);
    // The spans of the closed polygon through the points (the last point may repeat the
    // first), filled by the crossing rule, or null when it covers no pixel.
    const std::vector<AnaSpan>* FromPolygon(const std::vector<POINT>& points);

    const std::vector<AnaSpan>& Spans() const { return m_spans; }

private:
    // One side of the polygon, from its upper end (smaller y) down, with the columns its
    // line pixels take on each of its rows.
    struct Edge {
        LONG startY = 0;
        LONG startX = 0;
        LONG endY = 0;
        LONG endX = 0;
        // Whether the side is a boundary on its last row (a vertex inside a monotone chain
        // counts once, on the side below it).
        bool counted = true;
        // firstX/lastX of row startY + k at index k.
        std::vector<LONG> firstX;
        std::vector<LONG> lastX;
    };

    void ComputeEllipse(const RECT& rc);
    void ComputePolygon(const std::vector<POINT>& vertices);
    // Appends a run to the row, merged with the row's last run when they touch or overlap.
    void AddSpan(LONG y, LONG first, LONG last);
    void MoveSpans(LONG dx, LONG dy);
    static void TraceEdge(Edge& e);

    std::vector<AnaSpan> m_spans;
    std::vector<POINT> m_lastPoints;
    bool m_havePoints = false;
    RECT m_lastRect{0, 0, 0, 0};
    bool m_haveRect = false;
};
