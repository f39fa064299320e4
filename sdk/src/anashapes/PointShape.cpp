/*
 * Keeps a single image point as a cross-hair shape. The committed point lives in m_points, and
 * during a drag a copy lives in m_tracking until EndTrack commits it. Every new position passes
 * through ClampToBounds, and each list holds at most one point. Drawing first maps the cross box
 * and the shape's bounds into view units with MapCross, then draws the arms from that ViewCross.
 * CExtremumMarker reuses MapCross and the arm helpers but draws a filled triangle in place of one
 * vertical arm.
 */
#include "anashapes/PointShape.h"

#include <algorithm>
#include <cstdlib>

#include "QelRecords.h"
#include "anageom/VertexEditing.h"
#include "archive/QelArchive.h"
#include "qeldc/QelDC.h"
#include "win/gdi.h"

namespace {

// The end nearer to `from` of two candidate edges.
LONG Nearer(LONG from, LONG a, LONG b) { return std::labs(a - from) <= std::labs(b - from) ? a : b; }

// Zero counts as positive, so an edge that coincides with the centre still offsets an arm by
// +kArmGap.
LONG Sign(LONG v) { return v < 0 ? -1 : 1; }

}  // namespace

CPointShape::CPointShape(const RECT& bounds) { m_rcBounds = bounds; }

void CPointShape::Serialize(CQelArchive& ar)
{
    // The base data is written or read first; on storing, a record carrying only its tag and
    // version 1, with no fields, follows it.
    CAnaShape::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        qelsdk::WriteBareRecord(ar, TAG_POINTSHAPE, 1);
        ar.WriteEndObject();
        return;
    }
    // The level holds no fields of its own.
    ar.ReadObject([](const QelRecord&) {});
    // A loaded shape keeps no drag: the tracking copy and the drag state are dropped, leaving only
    // the loaded committed point.
    m_tracking.clear();
    ClearDrag();
}

bool CPointShape::CrossPoint(BOOL bFromTracking, POINT& pt) const
{
    // Only the chosen list is consulted, unlike GetPoints and GetRect, which fall back from
    // tracking to committed.
    const std::vector<POINT>& list = bFromTracking ? m_tracking : m_points;
    if (list.empty()) return false;
    pt = list.front();
    return true;
}

void CPointShape::GetPoints(std::vector<POINT>& list) const
{
    list.clear();
    // Tracking wins, so callers see the moving point during a drag; the result holds zero or one
    // point.
    if (!m_tracking.empty()) list.push_back(m_tracking.front());
    else if (!m_points.empty()) list.push_back(m_points.front());
}

bool CPointShape::Track(POINT pt, const RECT* pRect)
{
    if (m_points.empty() && m_tracking.empty()) return false;
    // The first call of a drag copies the committed point into the tracking list and starts both
    // the last mouse position and the anchor at the mouse.
    if (m_tracking.empty()) {
        m_ptLast = pt;
        m_ptAnchor = pt;
        m_tracking.assign(1, m_points.front());
    }
    // This returns false when the mouse has not moved, which includes the first call, since
    // m_ptLast was just set to pt.
    if (pt.x == m_ptLast.x && pt.y == m_ptLast.y) return false;
    const POINT p = m_tracking.front();
    POINT delta{0, 0};
    // Without a group rectangle, both limit corners are the point itself; ClampDelta derives the
    // delta from the mouse and these corners.
    ClampDelta(delta, pt, pRect ? POINT{pRect->left, pRect->top} : p, pRect ? POINT{pRect->right, pRect->bottom} : p);
    // Only the tracking copy moves, and the committed point stays untouched until EndTrack; the
    // anchor follows by the same delta.
    m_tracking.front() = ClampToBounds(POINT{p.x + delta.x, p.y + delta.y});
    m_ptLast = pt;
    m_ptAnchor.x += delta.x;
    m_ptAnchor.y += delta.y;
    return delta.x != 0 || delta.y != 0;
}

bool CPointShape::MoveByKey(UINT nKey, const RECT* pRect)
{
    // Unlike Track, a key press moves the committed point directly and refreshes the handles at
    // once; a zero delta leaves the handles alone.
    if (m_points.empty()) return false;
    const POINT p = m_points.front();
    POINT delta{0, 0};
    KeyDelta(delta, nKey, pRect ? POINT{pRect->left, pRect->top} : p, pRect ? POINT{pRect->right, pRect->bottom} : p);
    if (delta.x == 0 && delta.y == 0) return false;
    m_points.front() = ClampToBounds(POINT{p.x + delta.x, p.y + delta.y});
    UpdateHandles();
    return true;
}

LONG CPointShape::Resize(POINT pt, LONG& /*nHandle*/, BOOL /*bKeepAspect*/)
{
    // An existing point is never moved here; moving it is Track's job.
    if (!m_points.empty()) return 0;
    const POINT p = ClampToBounds(pt);
    // The new point goes into both lists, so a later EndTrack commits the same point.
    m_points.assign(1, p);
    m_tracking.assign(1, p);
    return 1;
}

LONG CPointShape::AddPoint(POINT pt, BOOL bToTracking)
{
    std::vector<POINT>& list = bToTracking ? m_tracking : m_points;
    // assign(1, ...) replaces the list rather than appending, so repeated calls still leave one
    // point.
    list.assign(1, ClampToBounds(pt));
    ClearDrag();
    return 1;
}

LONG CPointShape::SetPoints(const std::vector<POINT>& list, LONG /*nUnused*/)
{
    if (list.empty()) return 0;
    // Only the first point of the list counts, and it goes to the committed list; an empty list
    // changes nothing.
    return AddPoint(list.front(), FALSE);
}

RECT CPointShape::GetRect() const
{
    POINT p{};
    // The tracking point is tried first, then the committed one. The rectangle is degenerate:
    // point (50, 60) gives {50, 60, 50, 60}, and no point gives all zeros.
    if (!CrossPoint(TRUE, p) && !CrossPoint(FALSE, p)) return RECT{0, 0, 0, 0};
    return RECT{p.x, p.y, p.x, p.y};
}

RECT CPointShape::CrossBox(POINT pt) const
{
    // For point (50, 60) and the default half of 11, this gives {39, 49, 61, 71}.
    return RECT{pt.x - m_nCrossHalfX, pt.y - m_nCrossHalfY, pt.x + m_nCrossHalfX, pt.y + m_nCrossHalfY};
}

LONG CPointShape::HitRect(const RECT& rc) const
{
    if (!IsVisible() || m_points.empty()) return HANDLE_NONE;
    const RECT box = CrossBox(m_points.front());
    // Both corners must be inside, with right and bottom exclusive, so box {39, 49, 61, 71} fits
    // only when rc.right > 61 and rc.bottom > 71.
    const auto inside = [&rc](LONG x, LONG y) { return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom; };
    return inside(box.left, box.top) && inside(box.right, box.bottom) ? HANDLE_BODY : HANDLE_NONE;
}

LONG CPointShape::HitTest(POINT pt) const
{
    // Only the committed point can be hit, so a point that is only tracking cannot be grabbed.
    if (!IsVisible() || m_points.empty()) return HANDLE_NONE;
    const RECT box = CrossBox(m_points.front());
    // A rectangle's right and bottom edges lie outside it, as everywhere in the system.
    return pt.x >= box.left && pt.x < box.right && pt.y >= box.top && pt.y < box.bottom ? HANDLE_BODY
                                                                                        : HANDLE_NONE;
}

LONG CPointShape::GetCursor(LONG nHit) const
{
    if (nHit == HANDLE_NONE) return 0;
    // Any hit gets a cursor id that depends only on whether a drag is under way.
    return IsTracking() ? 13 : 11;
}

LONG CPointShape::EndTrack()
{
    // The tracking point is committed when there is one; otherwise the committed point stays as it
    // was.
    if (!m_tracking.empty()) m_points.assign(1, m_tracking.front());
    m_tracking.clear();
    ClearDrag();
    UpdateHandles();
    return 0;
}

void CPointShape::SetSize(LONG n) { m_nSize = n; }

CPointShape::ViewCross CPointShape::MapCross(POINT pt, const CViewTransform& vt) const
{
    const RECT box = CrossBox(pt);
    const POINT boxTL = vt.ImageToView(POINT{box.left, box.top});
    const POINT boxBR = vt.ImageToView(POINT{box.right, box.bottom});
    const POINT bndTL = vt.ImageToView(POINT{m_rcBounds.left, m_rcBounds.top});
    const POINT bndBR = vt.ImageToView(POINT{m_rcBounds.right, m_rcBounds.bottom});
    ViewCross v{};
    // The transform may flip an axis, so the mapped corners are reordered to keep left < right and
    // top < bottom.
    v.box = RECT{std::min(boxTL.x, boxBR.x), std::min(boxTL.y, boxBR.y), std::max(boxTL.x, boxBR.x),
                 std::max(boxTL.y, boxBR.y)};
    v.bounds = RECT{std::min(bndTL.x, bndBR.x), std::min(bndTL.y, bndBR.y), std::max(bndTL.x, bndBR.x),
                    std::max(bndTL.y, bndBR.y)};
    v.c = POINT{(v.box.left + v.box.right) / 2, (v.box.top + v.box.bottom) / 2};
    // Which view edge lies toward the image top depends on the sign of the y scale (the
    // view's y axis normally points up).
    v.imageTopEdge = Nearer(v.c.y, boxTL.y, bndTL.y);
    // Like the top edge, each edge is the nearer of box edge and bounds edge. With c.y = 200, a
    // box edge at 211 and a bounds edge at 205, Nearer picks 205, so the arm stops at the image
    // border.
    v.imageBottomEdge = Nearer(v.c.y, boxBR.y, bndBR.y);
    return v;
}

void CPointShape::DrawSideArms(CQelDC* pDC, const ViewCross& v)
{
    // Each arm starts kArmGap from the centre, leaving the centre free. It ends at the box edge or
    // the bounds edge, whichever is nearer the centre.
    const LONG left = Nearer(v.c.x, v.box.left, v.bounds.left);
    const LONG right = Nearer(v.c.x, v.box.right, v.bounds.right);
    pDC->MoveTo(v.c.x - kArmGap, v.c.y);
    pDC->LineTo(left, v.c.y);
    pDC->MoveTo(v.c.x + kArmGap, v.c.y);
    pDC->LineTo(right, v.c.y);
}

void CPointShape::DrawVerticalArm(CQelDC* pDC, const ViewCross& v, bool bTowardTop)
{
    const LONG edge = bTowardTop ? v.imageTopEdge : v.imageBottomEdge;
    // Sign turns the edge's side into +1 or -1, so the arm starts kArmGap from the centre toward
    // its edge, whichever way the view's y axis runs.
    pDC->MoveTo(v.c.x, v.c.y + kArmGap * Sign(edge - v.c.y));
    pDC->LineTo(v.c.x, edge);
}

void CPointShape::DrawCross(CQelDC* pDC, const CViewTransform& vt, BOOL bFromTracking)
{
    POINT pt{};
    if (!pDC || !CrossPoint(bFromTracking, pt)) return;
    const ViewCross v = MapCross(pt, vt);
    DrawVerticalArm(pDC, v, true);
    DrawVerticalArm(pDC, v, false);
    DrawSideArms(pDC, v);
}

void CPointShape::Draw(CQelDC* pDC, const CViewTransform& vt, BOOL bWithHandles)
{
    if (!pDC || !IsVisible()) return;
    // A null brush is selected for both passes, so nothing drawn here is filled.
    const auto nullBrush = static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
    // The dotted tracking cross is drawn first and the solid committed cross over it; each pen is
    // restored when its scope ends.
    if (IsTracking()) {
        qelshapes::ScopedPen pen(pDC, PS_DOT, m_nTrackPenWidth, m_crTrack);
        qelshapes::ScopedGdiObject brush(pDC, nullBrush, false);
        DrawCross(pDC, vt, TRUE);
    }
    if (!m_points.empty()) {
        qelshapes::ScopedPen pen(pDC, PS_SOLID, m_nPenWidth, m_crOutline);
        qelshapes::ScopedGdiObject brush(pDC, nullBrush, false);
        DrawCross(pDC, vt, FALSE);
    }
    if (IsSelected() && bWithHandles) DrawHandles(pDC, vt);
}

void CPointShape::DrawHandles(CQelDC* pDC, const CViewTransform& vt)
{
    if (!pDC || m_points.empty()) return;
    const RECT box = CrossBox(m_points.front());
    const POINT tl = vt.ImageToView(POINT{box.left, box.top});
    const POINT br = vt.ImageToView(POINT{box.right, box.bottom});
    const POINT c{(tl.x + br.x) / 2, (tl.y + br.y) / 2};
    // (9 - 1) / 2 = 4, so each 9-pixel square is centred on an arm end.
    constexpr LONG kOff = (kHandleSize - 1) / 2;
    const POINT ends[4] = {{c.x, tl.y}, {c.x, br.y}, {tl.x, c.y}, {br.x, c.y}};
    // Because the squares invert the destination, drawing them a second time over the same spot
    // restores it.
    for (const POINT& e : ends) pDC->PatBlt(e.x - kOff, e.y - kOff, kHandleSize, kHandleSize, DSTINVERT);
}

// ---- extremum marker ------------------------------------------------------------------------

void CExtremumMarker::Draw(CQelDC* pDC, const CViewTransform& vt, BOOL /*bWithHandles*/)
{
    // A marker skips the visibility check and draws no tracking cross and no handles; only the
    // committed point is drawn.
    if (!pDC || m_points.empty()) return;
    qelshapes::ScopedPen pen(pDC, PS_SOLID, m_nPenWidth, m_crOutline);
    // Kind 1 gets kMaxBrush and any other kind kMinBrush; this brush fills the triangle that
    // DrawCross draws.
    qelshapes::ScopedGdiObject brush(pDC, ::CreateSolidBrush(m_nKind == 1 ? kMaxBrush : kMinBrush), true);
    DrawCross(pDC, vt, FALSE);
}

void CExtremumMarker::DrawCross(CQelDC* pDC, const CViewTransform& vt, BOOL bFromTracking)
{
    POINT pt{};
    if (!pDC || !CrossPoint(bFromTracking, pt)) return;
    const ViewCross v = MapCross(pt, vt);
    const bool bMax = m_nKind == 1;
    // A maximum points up from the edge toward the image bottom, a minimum down from the
    // edge toward the image top.
    const LONG base = bMax ? v.imageBottomEdge : v.imageTopEdge;
    // The apex sits kArmGap from the centre toward the base, so the triangle spans from the base
    // edge to just short of the centre.
    const POINT triangle[3] = {{v.c.x - kTriangleHalfBase, base},
                               {v.c.x + kTriangleHalfBase, base},
                               {v.c.x, v.c.y + kArmGap * Sign(base - v.c.y)}};
    {
        // The triangle's pen is selected only for the Polygon call and deselected before deletion,
        // since a selected GDI object must not be deleted. Polygon fills with the brush that Draw
        // selected.
        const HPEN pen = ::CreatePen(PS_SOLID, m_nPenWidth, kTrianglePen);
        const HGDIOBJ old = pDC->SelectObject(pen);
        pDC->Polygon(triangle, 3);
        pDC->SelectObject(old);
        ::DeleteObject(pen);
    }
    // The single vertical arm points away from the triangle: for a maximum, whose triangle sits on
    // the bottom edge, it runs toward the image top.
    DrawVerticalArm(pDC, v, bMax);
    DrawSideArms(pDC, v);
}
