/*
 * Measures the pixels inside the ellipse inscribed in the rectangle spanned by the shape's first
 * two points. The shape half holds those corners, and the area half measures them through Mask and
 * Measure. Recalculate turns the corners into mask spans, and AreaSize reports the inclusive size
 * of their rectangle.
 */
#include "anashapes/AnaEllipse.h"

#include "anashapes/ToolCommon.h"

CAnaEllipse::CAnaEllipse(IAnaToolOwner* owner, const RECT& bounds, bool withLabel)
    : CShapeTool(owner, bounds, ANA_ELLIPSE, withLabel, kAreaMembers)
{
}

CAnaEllipse::~CAnaEllipse() { SetSubShapes(nullptr, nullptr); }

void CAnaEllipse::Serialize(CQelArchive& ar)
{
    CEllipseShape::Serialize(ar);
    CAnaArea::Serialize(ar);
    qelshapes::SerializeToolLevel(ar, TAG_ANAELLIPSE);
}

LONG CAnaEllipse::Recalculate(CIRImage* image, DWORD& /*changes*/)
{
    if (!image) return Measure(nullptr, nullptr);
    std::vector<POINT> pts;
    GetPoints(pts);
    // With fewer than two points, spans stays null, so Measure gets the image but nothing to
    // measure.
    const std::vector<AnaSpan>* spans =
        pts.size() >= 2 ? Mask().FromEllipse(RECT{pts[0].x, pts[0].y, pts[1].x, pts[1].y}) : nullptr;
    return Measure(image, spans);
}

bool CAnaEllipse::AreaSize(LONG& width, LONG& height)
{
    std::vector<POINT> pts;
    GetPoints(pts);
    if (pts.size() < 2) return false;
    // The corners are inclusive: corners (10,20) and (19,24) give width 10 and height 5.
    width = pts[1].x - pts[0].x + 1;
    height = pts[1].y - pts[0].y + 1;
    return true;
}

void CAnaEllipse::CopyFrom(const CAnaTool& other)
{
    const auto* ellipse = dynamic_cast<const CAnaEllipse*>(&other);
    // Any other tool kind gives only the common tool part.
    if (!ellipse) {
        CAnaTool::CopyFrom(other);
        return;
    }
    CopyToolAndShape(*ellipse);
    m_nSize = ellipse->m_nSize;
    m_ptLast = ellipse->m_ptLast;
    SetMarkerFlags(ellipse->ShowMaxMarker(), ellipse->ShowMinMarker());
    SetDisplayBlock(ellipse->GetDisplayBlock());
    EndTrack();
}
