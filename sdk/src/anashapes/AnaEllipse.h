// The ellipse: statistics of the pixels inside the ellipse inscribed in its two corners.
#pragma once

#include "anashapes/AnaArea.h"
#include "anashapes/EllipseShape.h"
#include "anashapes/ShapeTool.h"

inline constexpr DWORD TAG_ANAELLIPSE = 1007;

class CAnaEllipse : public CShapeTool<CEllipseShape, CAnaArea> {
public:
    CAnaEllipse(IAnaToolOwner* owner, const RECT& bounds, bool withLabel = true);
    ~CAnaEllipse() override;

    // Shape object (corners, record 1019), tool object, area record 1008, then 1007.
    void Serialize(CQelArchive& ar) override;
    // The corners (tracking ones while dragged) give the rectangle whose ellipse is measured.
    LONG Recalculate(CIRImage* image, DWORD& changes) override;
    void CopyFrom(const CAnaTool& other) override;

protected:
    bool AreaSize(LONG& width, LONG& height) override;
};
