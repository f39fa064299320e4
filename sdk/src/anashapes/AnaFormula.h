// The formula analysis: a calculated value shown in a rectangle of its own, labelled "Fo"
// and a number.
#pragma once

#include "anageom/AnaShape.h"
#include "anashapes/ShapeTool.h"
#include "anatools/AnaCalc.h"

inline constexpr DWORD TAG_ANAFORMULA = 1017;

class CAnaFormula : public CShapeTool<CAnaShape, CAnaCalc> {
public:
    CAnaFormula(IAnaToolOwner* owner, const RECT& bounds, bool withLabel = true);

    // Shape object, the calculated tool's objects, then record 1017.
    void Serialize(CQelArchive& ar) override;
    LONG LegacyLoad(CLegacyStream& stream) override { return CAnaCalc::LegacyLoad(stream); }
    void Bind() override { CAnaCalc::Bind(); }
    // The calculated part, then the shape's colours, visibility and points.
    void CopyFrom(const CAnaTool& other) override;
};
