/*
 * An arrow shape with tool parameters and a label that measures nothing. Recalculate always
 * returns QERR_OK without reading the image, and GetValue never yields a member.
 */
#include "anashapes/AnaMarker.h"

#include "QelError.h"
#include "anashapes/ToolCommon.h"

CAnaMarker::CAnaMarker(IAnaToolOwner* owner, const RECT& bounds, bool withLabel)
    : CShapeTool(owner, bounds, ANA_MARKER, withLabel, 0)
{
}

void CAnaMarker::Serialize(CQelArchive& ar)
{
    CMarkerShape::Serialize(ar);
    CAnaTool::Serialize(ar);
    qelshapes::SerializeToolLevel(ar, TAG_ANAMARKER);
}

LONG CAnaMarker::Recalculate(CIRImage* /*image*/, DWORD& /*changes*/) { return QERR_OK; }

bool CAnaMarker::GetValue(DWORD, AnaValue&, CIRImage*) { return false; }

void CAnaMarker::CopyFrom(const CAnaTool& other)
{
    const auto* marker = dynamic_cast<const CAnaMarker*>(&other);
    // Any other tool kind gives only its common tool part.
    if (!marker) {
        CAnaTool::CopyFrom(other);
        return;
    }
    CAnaTool::CopyFrom(other);
    qelshapes::CopyOverrides(*this, other);
    CopyShape(*marker);
    EndTrack();
}
