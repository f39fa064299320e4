/*
 * Measures the pixels inside a closed outline of vertices. The poly-shape half holds the vertices,
 * Recalculate builds a polygon mask from them, and the area half measures it. AreaSize gives the
 * inclusive size of their bounding rectangle.
 */
#include "anashapes/AnaPolygon.h"

#include "anashapes/ToolCommon.h"

CAnaPolygon::CAnaPolygon(IAnaToolOwner* owner, const RECT& bounds, bool withLabel)
    : CShapeTool(owner, bounds, ANA_POLYGON, withLabel, kAreaMembers)
{
    // The poly-shape half carries its own type, which is set to the polygon as well.
    CPolyShape::m_nType = ANA_POLYGON;
}

CAnaPolygon::~CAnaPolygon() { SetSubShapes(nullptr, nullptr); }

void CAnaPolygon::Serialize(CQelArchive& ar)
{
    CPolyShape::Serialize(ar);
    CAnaArea::Serialize(ar);
    qelshapes::SerializeToolLevel(ar, TAG_ANAPOLYGON);
}

LONG CAnaPolygon::Recalculate(CIRImage* image, DWORD& /*changes*/)
{
    // Without an image, Measure is still called, with neither image nor spans.
    if (!image) return Measure(nullptr, nullptr);
    std::vector<POINT> pts;
    GetPoints(pts);
    return Measure(image, Mask().FromPolygon(pts));
}

bool CAnaPolygon::AreaSize(LONG& width, LONG& height)
{
    std::vector<POINT> pts;
    GetPoints(pts);
    if (pts.size() < 2) return false;
    const RECT rc = GetRect();
    // Inclusive: a bounding rectangle from x 2 to x 9 gives width 8.
    width = rc.right - rc.left + 1;
    height = rc.bottom - rc.top + 1;
    return true;
}

void CAnaPolygon::CopyFrom(const CAnaTool& other)
{
    const auto* polygon = dynamic_cast<const CAnaPolygon*>(&other);
    if (!polygon) {
        CAnaTool::CopyFrom(other);
        return;
    }
    CopyToolAndShape(*polygon);
    // Vertex state is copied along with the tool and shape, before EndTrack runs.
    CopyVertexState(*polygon);
    m_nSize = polygon->m_nSize;
    SetMarkerFlags(polygon->ShowMaxMarker(), polygon->ShowMinMarker());
    SetDisplayBlock(polygon->GetDisplayBlock());
    EndTrack();
}
