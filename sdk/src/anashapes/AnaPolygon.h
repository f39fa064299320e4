// The polygon: statistics of the pixels inside a closed outline of vertices.
#pragma once

#include "anashapes/AnaArea.h"
#include "anashapes/PolyShape.h"
#include "anashapes/ShapeTool.h"

inline constexpr DWORD TAG_ANAPOLYGON = 1009;

class CAnaPolygon : public CShapeTool<CPolyShape, CAnaArea> {
public:
    CAnaPolygon(IAnaToolOwner* owner, const RECT& bounds, bool withLabel = true);
    ~CAnaPolygon() override;

    // Shape object (vertices, record 1020), tool object, area record 1008, then 1009.
    void Serialize(CQelArchive& ar) override;
    // The vertices (tracking ones while dragged), closed, give the outline measured.
    LONG Recalculate(CIRImage* image, DWORD& changes) override;
    void CopyFrom(const CAnaTool& other) override;

protected:
    // Of the bounding rectangle of the vertices.
    bool AreaSize(LONG& width, LONG& height) override;
};
