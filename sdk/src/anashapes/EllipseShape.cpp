/*
 * Stores, hit-tests and draws the ellipse inscribed in a rectangle given by two corners. Serialize
 * adds an empty record to the base object and ignores that record's contents on loading. HitTest
 * accepts the rectangle's handle results and narrows only body hits with the ellipse equation.
 * DrawTracking selects a dotted pen and then calls DrawOutline on the tracking corners.
 */
#include "anashapes/EllipseShape.h"

#include "QelRecords.h"
#include "archive/QelArchive.h"
#include "qeldc/QelDC.h"
#include "win/gdi.h"

void CEllipseShape::Serialize(CQelArchive& ar)
{
    CAnaShape::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        qelsdk::WriteBareRecord(ar, TAG_ELLIPSESHAPE, 1);
        ar.WriteEndObject();
        return;
    }
    ar.ReadObject([](const QelRecord&) {});
}

LONG CEllipseShape::HitTest(POINT pt) const
{
    // Handle hits and misses from the rectangle stand as they are; only a body hit is tested
    // against the ellipse.
    const LONG hit = CAnaShape::HitTest(pt);
    if (hit != HANDLE_BODY) return hit;
    const POINT p1 = m_points[0];
    const POINT p2 = m_points[1];
    // a and b are signed half-extents, negative when the corners are reversed; the squares below
    // cancel the sign. The centre is rounded to whole pixels, while a and b keep their halves.
    const float a = static_cast<float>((static_cast<double>(p2.x) - p1.x) * 0.5);
    const float b = static_cast<float>((static_cast<double>(p2.y) - p1.y) * 0.5);
    const double cx = static_cast<double>(p1.x) + RoundToLong(a);
    const double cy = static_cast<double>(p1.y) + RoundToLong(b);
    const double dx = pt.x - cx;
    const double dy = pt.y - cy;
    const double a2 = static_cast<double>(a) * a;
    const double b2 = static_cast<double>(b) * b;
    // Inside means dx²/a² + dy²/b² <= 1, multiplied through by a²b² so that nothing is divided.
    // With a = 0 and b ≠ 0, only points with dx = 0 remain body hits.
    return dy * dy * a2 + dx * dx * b2 - b2 * a2 > 0 ? HANDLE_NONE : HANDLE_BODY;
}

void CEllipseShape::DrawOutline(CQelDC* pDC, const CViewTransform& vt, BOOL bFromTracking)
{
    const std::vector<POINT>& src = bFromTracking ? m_tracking : m_points;
    // Both corners are needed; with fewer, nothing is drawn.
    if (!pDC || src.size() < 2) return;
    const POINT a = vt.ImageToView(src[0]);
    const POINT b = vt.ImageToView(src[1]);
    const HGDIOBJ old = pDC->SelectObject(::GetStockObject(NULL_BRUSH));
    pDC->Ellipse(a.x, a.y, b.x, b.y);
    pDC->SelectObject(old);
}

void CEllipseShape::DrawTracking(CQelDC* pDC, const CViewTransform& vt)
{
    if (!pDC || m_tracking.size() < 2) return;
    pDC->SetBkMode(TRANSPARENT);
    // The pen is deselected before it is deleted, because a GDI object may not be deleted while it
    // is selected into a DC.
    const HPEN pen = ::CreatePen(PS_DOT, m_nTrackPenWidth, m_crTrack);
    const HGDIOBJ old = pDC->SelectObject(pen);
    DrawOutline(pDC, vt, TRUE);
    pDC->SelectObject(old);
    ::DeleteObject(pen);
}
