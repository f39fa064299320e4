/*
 * A calculated value drawn in a rectangle shape of its own. The plain shape half gives the
 * rectangle, and CAnaCalc supplies the expression and value.
 */
#include "anashapes/AnaFormula.h"

#include "anashapes/ToolCommon.h"

CAnaFormula::CAnaFormula(IAnaToolOwner* owner, const RECT& bounds, bool withLabel)
    : CShapeTool(owner, bounds, ANA_FORMULA, withLabel, 0x1)
{
}

void CAnaFormula::Serialize(CQelArchive& ar)
{
    CAnaShape::Serialize(ar);
    CAnaCalc::Serialize(ar);
    qelshapes::SerializeToolLevel(ar, TAG_ANAFORMULA);
}

void CAnaFormula::CopyFrom(const CAnaTool& other)
{
    CAnaCalc::CopyFrom(other);
    const auto* formula = dynamic_cast<const CAnaFormula*>(&other);
    // Any tool gives its calculated part; only another formula also gives its shape and tool
    // state.
    if (!formula) return;
    CopyToolAndShape(*formula);
    EndTrack();
}
