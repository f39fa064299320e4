// What every shape edited as a list of vertices (polylines, polygons, the marker's arrow)
// does the same way: coordinates summed without overflow, the bounding box, moves kept on
// the image, sides clipped to it, vertex and side hits, the inverted vertex handles, and a
// drawing object selected for one scope.
#pragma once

#include <cstdint>
#include <vector>

#include "anageom/ViewTransform.h"
#include "win/gdi.h"

class CAnaShape;
class CQelDC;

namespace qelshapes {

// Sums and differences of coordinates are taken in 64 bits and saturated: points set as
// given or loaded from a file may lie anywhere in the 32-bit range.
LONG Saturate(std::int64_t v);
// The ordered bounding rectangle of a vertex list; all zero for an empty one.
RECT VertexBounds(const std::vector<POINT>& pts);
// Moves every vertex by the same delta.
void ShiftVertices(std::vector<POINT>& pts, POINT d);
// The delta limited so that both coordinates a and b stay in [lo, hi] after the move; 0
// when they cannot both fit.
LONG LimitAxis(LONG d, LONG a, LONG b, LONG lo, LONG hi);
// The delta limited so that the rectangle own stays on the image of the given bounds (its
// last column and row being right - 1 and bottom - 1).
POINT KeepOnImage(POINT d, const RECT& own, const RECT& bounds);
// Each side of the list clipped to the shape's image; a side wholly outside is dropped and
// the next one starts at its far end. Empty when no side lies on the image.
std::vector<POINT> ClipPolyline(const CAnaShape& shape, const std::vector<POINT>& list);
// The first vertex whose square of half-width half holds the point; -1 for none.
LONG HitVertex(const std::vector<POINT>& pts, std::int64_t x, std::int64_t y, LONG half);
// The point is closer than reach to the side a-b; a side thinner than reach in one
// direction is reached from either of its sides.
bool NearSide(POINT a, POINT b, std::int64_t x, std::int64_t y, LONG reach);
// A handle of w x h inverted around the view position of every vertex.
void InvertVertexHandles(CQelDC* pDC, const CViewTransform& vt, const std::vector<POINT>& pts, LONG w, LONG h);

// A drawing object selected into the context for one scope, then put back (and deleted
// when it was made for the scope).
class ScopedGdiObject {
public:
    ScopedGdiObject(CQelDC* pDC, HGDIOBJ obj, bool own);
    ~ScopedGdiObject();
    ScopedGdiObject(const ScopedGdiObject&) = delete;
    ScopedGdiObject& operator=(const ScopedGdiObject&) = delete;

private:
    CQelDC* m_pDC;
    HGDIOBJ m_obj;
    bool m_own;
    HGDIOBJ m_old = nullptr;
};

// A pen made for one scope.
class ScopedPen : public ScopedGdiObject {
public:
    ScopedPen(CQelDC* pDC, int style, int width, COLORREF cr) : ScopedGdiObject(pDC, ::CreatePen(style, width, cr), true) {}
};

}  // namespace qelshapes
