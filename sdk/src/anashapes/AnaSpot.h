// The spot: the value of one image pixel under a cross-hair.
#pragma once

#include "anashapes/PointShape.h"
#include "anashapes/ShapeTool.h"

inline constexpr DWORD TAG_ANASPOT = 1006;
inline constexpr DWORD kSpotMembers = 0x3001C2;

class CAnaSpot : public CShapeTool<CPointShape> {
public:
    CAnaSpot(IAnaToolOwner* owner, const RECT& bounds, bool withLabel = true);

    // Shape object, point-shape object, tool object, then record 1006.
    void Serialize(CQelArchive& ar) override;

    // Slot 1 of the measurement block: the image's value at the point.
    LONG Recalculate(CIRImage* image, DWORD& changes) override;
    bool GetValue(DWORD member, AnaValue& out, CIRImage* image) override;
    // "Spot" without a label.
    std::u16string GetTooltipText(CIRImage* image) override;
    void CopyFrom(const CAnaTool& other) override;

protected:
    DWORD TooltipMember() const override { return VM_TEMP; }
};
