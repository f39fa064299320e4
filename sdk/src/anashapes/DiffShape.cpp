/*
 * Draws and stores the difference tool's delta glyph, a triangle around the shape's single point.
 * While the glyph is dragged, Draw first paints a dotted copy from the tracking point, then paints
 * the committed glyph with the solid outline pen, and each pass goes through DrawGlyph. Dotted
 * connectors run from the committed glyph to up to two reference points set by SetReferencePoints,
 * which leaves them unchanged while a drag is in progress. Serialize adds an empty record to the
 * base object. On loading it ignores that record's contents and drops any drag state.
 */
#include "anashapes/DiffShape.h"

#include "QelRecords.h"
#include "anageom/VertexEditing.h"
#include "archive/QelArchive.h"
#include "qeldc/QelDC.h"
#include "win/gdi.h"

using qelshapes::ScopedPen;

CDiffShape::CDiffShape()
{
    m_nCrossHalfX = kGlyphHalf;
    m_nCrossHalfY = kGlyphHalf;
}

void CDiffShape::Serialize(CQelArchive& ar)
{
    CAnaShape::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        qelsdk::WriteBareRecord(ar, TAG_DIFFSHAPE, 1);
        ar.WriteEndObject();
        return;
    }
    // The record's contents are not read: the shape's state comes from the base object alone.
    ar.ReadObject([](const QelRecord&) {});
    // A loaded glyph starts with no drag in progress, so the next Draw paints only the committed
    // glyph.
    m_tracking.clear();
    ClearDrag();
}

void CDiffShape::SetReferencePoints(const POINT* pFirst, const POINT* pSecond)
{
    // A glyph being dragged keeps its connectors until it is put down.
    if (IsTracking()) return;
    m_refPoints.clear();
    if (pFirst) m_refPoints.push_back(*pFirst);
    if (pSecond) m_refPoints.push_back(*pSecond);
}

void CDiffShape::Draw(CQelDC* pDC, const CViewTransform& vt, BOOL bWithHandles)
{
    if (!pDC || !IsVisible()) return;
    const HGDIOBJ nullBrush = ::GetStockObject(NULL_BRUSH);
    if (IsTracking()) {
        ScopedPen pen(pDC, PS_DOT, m_nTrackPenWidth, m_crTrack);
        const HGDIOBJ old = pDC->SelectObject(nullBrush);
        DrawGlyph(pDC, vt, TRUE);
        pDC->SelectObject(old);
    }
    if (!m_points.empty()) {
        ScopedPen pen(pDC, PS_SOLID, m_nPenWidth, m_crOutline);
        const HGDIOBJ old = pDC->SelectObject(nullBrush);
        DrawGlyph(pDC, vt, FALSE);
        pDC->SelectObject(old);
    }
    if (IsSelected() && bWithHandles) DrawHandles(pDC, vt);
}

void CDiffShape::DrawGlyph(CQelDC* pDC, const CViewTransform& vt, BOOL bFromTracking)
{
    POINT g{};
    // CrossPoint picks the tracking or the committed point; when it reports none, nothing is
    // drawn.
    if (!pDC || !CrossPoint(bFromTracking, g)) return;
    // With kGlyphHalf 9 and g = (100, 50): apex (100, 41), base from (91, 59) to (109, 59), an
    // 18-pixel-wide triangle.
    const POINT apex{g.x, g.y - kGlyphHalf};
    const POINT baseLeft{g.x - kGlyphHalf, g.y + kGlyphHalf};
    const POINT baseRight{g.x + kGlyphHalf, g.y + kGlyphHalf};
    // Each side is drawn as far as it lies on the image.
    const auto side = [&](POINT a, POINT b) {
        if (!ClipSegment(a, b)) return;
        const POINT va = vt.ImageToView(a);
        const POINT vb = vt.ImageToView(b);
        pDC->MoveTo(va.x, va.y);
        pDC->LineTo(vb.x, vb.y);
    };
    // The base is skipped when it lies at or below the bounds' bottom edge, that is, when g.y + 9
    // >= bottom.
    if (baseLeft.y < m_rcBounds.bottom) side(baseLeft, baseRight);
    side(baseLeft, apex);
    {
        // The inner block keeps the wide pen to the right side only; the other sides use the pen
        // the caller selected.
        ScopedPen accent(pDC, PS_SOLID, kAccentPenWidth, bFromTracking ? m_crTrack : m_crOutline);
        side(apex, baseRight);
    }
    // Only the committed glyph gets connectors, and only when at least one reference point is set.
    if (bFromTracking || m_refPoints.empty()) return;
    ScopedPen dotted(pDC, PS_DOT, m_nTrackPenWidth, m_crTrack);
    // A transparent background leaves the gaps of the dotted pen unfilled; the previous mode is
    // put back after the loop.
    const int oldBk = pDC->SetBkMode(TRANSPARENT);
    const POINT from = vt.ImageToView(g);
    for (const POINT& ref : m_refPoints) {
        const POINT to = vt.ImageToView(ref);
        pDC->MoveTo(from.x, from.y);
        pDC->LineTo(to.x, to.y);
    }
    pDC->SetBkMode(oldBk);
}

void CDiffShape::DrawHandles(CQelDC* pDC, const CViewTransform& vt)
{
    if (!pDC || m_points.empty()) return;
    const POINT g = m_points.front();
    // The handles sit on the glyph's bounding square, from (g.x - 9, g.y - 9) to (g.x + 9, g.y +
    // 9), mapped to view coordinates.
    const POINT p1 = vt.ImageToView(POINT{g.x - kGlyphHalf, g.y - kGlyphHalf});
    const POINT p2 = vt.ImageToView(POINT{g.x + kGlyphHalf, g.y + kGlyphHalf});
    // Bottom right, bottom left and the apex of the glyph.
    const POINT corners[3] = {{p2.x - 3, p2.y - 4}, {p1.x - 2, p2.y - 4}, {(p2.x - 3 - p1.x + 2) / 2 + p1.x - 2, p1.y - 6}};
    // The apex handle's x is the midpoint of the other two handles' x positions. DSTINVERT flips
    // the pixels, so drawing the handles a second time removes them.
    for (const POINT& c : corners) pDC->PatBlt(c.x, c.y, m_nHandleWidth, m_nHandleHeight, DSTINVERT);
}
