/*
 * Converts an ellipse or a closed polygon into horizontal pixel runs and keeps them between calls.
 * FromEllipse and FromPolygon each compare the new shape with the last one of their kind. An
 * identical shape returns the stored runs, a pure translation shifts them with MoveSpans, and any
 * other change rebuilds them with ComputeEllipse or ComputePolygon. Each entry point clears the
 * other kind's cache flag, so switching between an ellipse and a polygon always rebuilds. The
 * polygon path traces each side with TraceEdge, then walks the rows with an active edge list,
 * pairing boundaries from left to right and appending runs through AddSpan.
 */
#include "anageom/AreaMask.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Limits each coordinate to plus or minus kMaxCoord, so differences of two coordinates stay far
// inside 64-bit range.
bool CoordOk(std::int64_t v) { return v >= -CAreaMask::kMaxCoord && v <= CAreaMask::kMaxCoord; }

// Width and height are signed 64-bit differences, so a rectangle with swapped corners is not the
// same size as its ordered form.
bool SameSize(const RECT& a, const RECT& b)
{
    return std::int64_t{a.right} - a.left == std::int64_t{b.right} - b.left &&
           std::int64_t{a.bottom} - a.top == std::int64_t{b.bottom} - b.top;
}

// Gives 0 to 4. For two rectangles of equal size, left and right change together, and so do top
// and bottom, so the result is then 0, 2 or 4.
int ChangedCoords(const RECT& a, const RECT& b)
{
    return (a.left != b.left) + (a.top != b.top) + (a.right != b.right) + (a.bottom != b.bottom);
}

}  // namespace

// ---- ellipse ----------------------------------------------------------------------------------

const std::vector<AnaSpan>* CAreaMask::FromEllipse(const RECT& rc)
{
    // m_spans is about to hold an ellipse, so the next FromPolygon must rebuild.
    m_havePoints = false;
    const bool same = m_haveRect && std::memcmp(&rc, &m_lastRect, sizeof(RECT)) == 0;
    if (!same) {
        const int changed = m_haveRect ? ChangedCoords(rc, m_lastRect) : 0;
        // Here changed is 2 or 4. Only a move along both axes (4) shifts the runs; a move along
        // one axis, or any resize, recomputes them.
        if (m_haveRect && changed >= 3 && SameSize(rc, m_lastRect))
            MoveSpans(rc.left - m_lastRect.left, rc.top - m_lastRect.top);
        else
            ComputeEllipse(rc);
        m_lastRect = rc;
        m_haveRect = true;
    }
    return m_spans.empty() ? nullptr : &m_spans;
}

void CAreaMask::ComputeEllipse(const RECT& rc)
{
    m_spans.clear();
    // Ordering the corners accepts a rectangle dragged in any direction.
    const std::int64_t left = std::min(rc.left, rc.right);
    const std::int64_t right = std::max(rc.left, rc.right);
    const std::int64_t top = std::min(rc.top, rc.bottom);
    const std::int64_t bottom = std::max(rc.top, rc.bottom);
    // Out-of-range corners, or an extent past kMaxExtent, leave m_spans empty, which FromEllipse
    // returns as null.
    if (!CoordOk(left) || !CoordOk(right) || !CoordOk(top) || !CoordOk(bottom) || right - left > kMaxExtent ||
        bottom - top > kMaxExtent)
        return;
    // The half axes in single precision, as the outline is drawn from them.
    const float a = static_cast<float>(static_cast<double>(right - left) * 0.5);
    const float b = static_cast<float>(static_cast<double>(bottom - top) * 0.5);
    const double cx = static_cast<double>(left + right) * 0.5;
    const double cy = static_cast<double>(top + bottom) * 0.5;
    const double a2 = static_cast<double>(a) * a;
    // ratio is a²/b², so m on row i is a·sqrt(1 − i²/b²). For b = 0 the loop below never runs and
    // the result is empty.
    const double ratio = b > 0.0f ? a2 / (static_cast<double>(b) * b) : 0.0;
    // Row i below and above the centre row. Rounding goes down, so that the rows of a
    // shape left or above the image never fold onto the same row.
    for (LONG i = 0; i < b; ++i) {
        const double m = std::sqrt(std::max(0.0, a2 - ratio * static_cast<double>(i) * i));
        const double from = cx - m;
        const auto x = static_cast<LONG>(std::floor(from));
        const auto length = static_cast<LONG>(std::floor((cx + m) - from));
        // A zero-width rectangle gives m = 0 on every row, so it covers no pixel.
        if (length <= 0) continue;
        m_spans.push_back(AnaSpan{x, static_cast<LONG>(std::floor(cy + i)), length});
        // Row i = 0 is the centre row and is pushed once. The runs therefore alternate below and
        // above the centre rather than running top to bottom.
        if (i > 0) m_spans.push_back(AnaSpan{x, static_cast<LONG>(std::floor(cy - i)), length});
    }
}

void CAreaMask::MoveSpans(LONG dx, LONG dy)
{
    for (AnaSpan& s : m_spans) {
        s.x += dx;
        s.y += dy;
    }
}

// ---- polygon ----------------------------------------------------------------------------------

const std::vector<AnaSpan>* CAreaMask::FromPolygon(const std::vector<POINT>& points)
{
    m_haveRect = false;
    bool moved = false;
    LONG dx = 0;
    LONG dy = 0;
    // A move is recognised only when the point count matches and every point shifted by the first
    // point's delta. A zero delta means the same polygon, so the runs are reused untouched.
    if (m_havePoints && points.size() == m_lastPoints.size() && !points.empty()) {
        dx = points[0].x - m_lastPoints[0].x;
        dy = points[0].y - m_lastPoints[0].y;
        moved = true;
        for (std::size_t i = 0; i < points.size() && moved; ++i)
            moved = points[i].x - m_lastPoints[i].x == dx && points[i].y - m_lastPoints[i].y == dy;
    }
    if (moved) {
        if (dx != 0 || dy != 0) MoveSpans(dx, dy);
    } else {
        std::vector<POINT> vertices = points;
        // A closing point equal to the first is dropped, so no zero-length side runs back to the
        // start.
        if (vertices.size() >= 2 && vertices.front().x == vertices.back().x && vertices.front().y == vertices.back().y)
            vertices.pop_back();
        ComputePolygon(vertices);
    }
    // The points are stored as passed, closing point included, so the next call compares like with
    // like.
    m_lastPoints = points;
    m_havePoints = true;
    return m_spans.empty() ? nullptr : &m_spans;
}

void CAreaMask::TraceEdge(Edge& e)
{
    // startY ≤ endY by construction; both end rows are included.
    const std::size_t rows = static_cast<std::size_t>(e.endY - e.startY) + 1;
    e.firstX.assign(rows, 0);
    e.lastX.assign(rows, 0);
    std::vector<bool> seen(rows, false);
    const auto plot = [&](std::int64_t x, std::int64_t y) {
        const auto k = static_cast<std::size_t>(y - e.startY);
        const auto px = static_cast<LONG>(x);
        // The first pixel on a row sets both ends of the range; later pixels on that row only
        // widen it.
        if (!seen[k]) {
            seen[k] = true;
            e.firstX[k] = e.lastX[k] = px;
            return;
        }
        e.firstX[k] = std::min(e.firstX[k], px);
        e.lastX[k] = std::max(e.lastX[k], px);
    };
    // Bresenham from the upper end down: the minor axis steps when the error turns positive.
    std::int64_t x = e.startX;
    std::int64_t y = e.startY;
    const std::int64_t sx = e.endX > e.startX ? 1 : (e.endX < e.startX ? -1 : 0);
    const std::int64_t adx = std::abs(std::int64_t{e.endX} - e.startX);
    const std::int64_t ady = std::int64_t{e.endY} - e.startY;
    plot(x, y);
    // Steep sides step y on every pass, giving one pixel per row. The other branch also takes
    // diagonals, horizontals and single-point sides; a single-point side plots only its start.
    if (adx < ady) {
        std::int64_t g = 2 * adx - ady;
        while (y != e.endY) {
            if (g <= 0) {
                g += 2 * adx;
            } else {
                x += sx;
                g += 2 * adx - 2 * ady;
            }
            ++y;
            plot(x, y);
        }
    } else {
        // For (0,0) to (4,1): adx 4, ady 1, and g runs −2, 0, 2, −4, −2. y steps before x = 3, so
        // row 0 spans columns 0..2 and row 1 spans columns 3..4.
        std::int64_t g = 2 * ady - adx;
        while (x != e.endX) {
            if (g <= 0) {
                g += 2 * ady;
            } else {
                ++y;
                g += 2 * ady - 2 * adx;
            }
            x += sx;
            plot(x, y);
        }
    }
}

void CAreaMask::AddSpan(LONG y, LONG first, LONG last)
{
    if (!m_spans.empty()) {
        AnaSpan& s = m_spans.back();
        const std::int64_t sLast = std::int64_t{s.x} + s.length - 1;
        // Only the very last stored run is checked. For example, (2..4) followed by (5..7) fuse
        // into x 2, length 6. Full merging therefore needs a row's runs to arrive in ascending x.
        if (s.y == y && first <= sLast + 1 && std::int64_t{last} >= std::int64_t{s.x} - 1) {
            const LONG from = std::min(s.x, first);
            const std::int64_t to = std::max<std::int64_t>(sLast, last);
            s.x = from;
            s.length = static_cast<LONG>(to - from + 1);
            return;
        }
    }
    m_spans.push_back(AnaSpan{first, y, last - first + 1});
}

void CAreaMask::ComputePolygon(const std::vector<POINT>& vertices)
{
    m_spans.clear();
    const std::size_t n = vertices.size();
    if (n == 0) return;
    std::int64_t minX = vertices[0].x, maxX = minX, minY = vertices[0].y, maxY = minY;
    for (const POINT& p : vertices) {
        // A bad coordinate or extent leaves m_spans empty, so the caller gets null.
        if (!CoordOk(p.x) || !CoordOk(p.y)) return;
        minX = std::min<std::int64_t>(minX, p.x);
        maxX = std::max<std::int64_t>(maxX, p.x);
        minY = std::min<std::int64_t>(minY, p.y);
        maxY = std::max<std::int64_t>(maxY, p.y);
    }
    if (maxX - minX > kMaxExtent || maxY - minY > kMaxExtent) return;

    // The edge table: side i runs from vertex i - 1 to vertex i, the first from the last
    // vertex to the first.
    std::vector<Edge> edges(n);
    std::vector<int> dir(n, 0);
    std::vector<std::size_t> sloped;
    for (std::size_t i = 0; i < n; ++i) {
        const POINT from = vertices[(i + n - 1) % n];
        const POINT to = vertices[i];
        Edge& e = edges[i];
        // The upper end becomes the start; a horizontal side starts at from.
        const bool down = to.y >= from.y;
        e.startX = down ? from.x : to.x;
        e.startY = down ? from.y : to.y;
        e.endX = down ? to.x : from.x;
        e.endY = down ? to.y : from.y;
        // A horizontal side is never a boundary; its pixels are still drawn, on its one row,
        // through endsHere.
        if (from.y == to.y) {
            e.counted = false;
            continue;
        }
        // dir is +1 for a side running down and −1 for one running up. Only sloped sides take part
        // in join.
        dir[i] = to.y > from.y ? 1 : -1;
        sloped.push_back(i);
    }
    // A vertex where the outline keeps running up or down is a boundary once: the side
    // that ends on its row gives up its count there.
    const auto join = [&](std::size_t earlier, std::size_t later) {
        // For the vertices (0,0), (4,4), (0,8), sides 1 and 2 both run down through (4,4). Side 1,
        // which ends on row 4, stops counting there, leaving side 2 as the only boundary.
        if (dir[earlier] != dir[later]) return;
        edges[dir[later] < 0 ? later : earlier].counted = false;
    };
    for (std::size_t j = 1; j < sloped.size(); ++j) join(sloped[j - 1], sloped[j]);
    // The wrap-around pair closes the chain from the last sloped side back to the first.
    if (sloped.size() >= 2) join(sloped.back(), sloped.front());

    for (Edge& e : edges) TraceEdge(e);
    // Sorting by upper row lets the scan admit edges in order with one index; edges[0] then holds
    // the top row.
    std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
        if (a.startY != b.startY) return a.startY < b.startY;
        if (a.startX != b.startX) return a.startX < b.startX;
        return a.endX < b.endX;
    });

    std::vector<const Edge*> active;
    std::size_t next = 0;
    LONG y = edges[0].startY;
    while (next < edges.size() || !active.empty()) {
        while (next < edges.size() && edges[next].startY <= y) active.push_back(&edges[next++]);
        if (active.empty()) {
            // Jumps over rows that no side touches.
            y = edges[next].startY;
            continue;
        }
        // Every active edge has startY ≤ y ≤ endY, so this index lies inside its row tables.
        const auto k = [y](const Edge* e) { return static_cast<std::size_t>(y - e->startY); };
        std::stable_sort(active.begin(), active.end(),
                         [&](const Edge* a, const Edge* b) { return a->firstX[k(a)] < b->firstX[k(b)]; });
        const std::size_t rowStart = m_spans.size();
        // An uncounted side ending on this row contributes only its own pixels. It neither opens
        // nor closes a run.
        const auto endsHere = [y](const Edge* e) { return e->endY == y && !e->counted; };
        std::size_t i = 0;
        while (i < active.size()) {
            const Edge* open = active[i];
            if (endsHere(open)) {
                AddSpan(y, open->firstX[k(open)], open->lastX[k(open)]);
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            for (; j < active.size() && endsHere(active[j]); ++j)
                AddSpan(y, active[j]->firstX[k(active[j])], active[j]->lastX[k(active[j])]);
            if (j == active.size()) break;  // a boundary with nothing after it closes nothing
            const Edge* close = active[j];
            // The run reaches from the opener's first pixel to the closer's last pixel, or to the
            // opener's last pixel if that lies further right.
            AddSpan(y, open->firstX[k(open)], std::max(open->lastX[k(open)], close->lastX[k(close)]));
            // Counted sides pair first with second, third with fourth, and so on: the crossing
            // rule.
            i = j + 1;
        }
        // The runs of one row may come out of order (a pair's run is added after the runs of
        // the sides that end inside it): order and merge them so no pixel counts twice.
        if (m_spans.size() - rowStart > 1) {
            std::vector<AnaSpan> row(m_spans.begin() + static_cast<std::ptrdiff_t>(rowStart), m_spans.end());
            std::sort(row.begin(), row.end(), [](const AnaSpan& a, const AnaSpan& b) { return a.x < b.x; });
            m_spans.resize(rowStart);
            for (const AnaSpan& s : row) {
                if (m_spans.size() > rowStart) {
                    // Now that the row is in x order, AddSpan merges every overlap.
                    AddSpan(y, s.x, s.x + s.length - 1);
                } else {
                    m_spans.push_back(s);
                }
            }
        }
        // Edges whose last row is finished leave the active list before the scan moves down.
        std::erase_if(active, [y](const Edge* e) { return e->endY <= y; });
        ++y;
    }
}
