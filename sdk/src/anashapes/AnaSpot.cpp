/*
 * Reads the value of the single pixel at the spot's first point and keeps it in the maximum slot.
 * GetValue answers the temperature member from that slot, and coordinate members from the point.
 * The tooltip falls back to a fixed text when there is no label.
 */
#include "anashapes/AnaSpot.h"

#include "QelError.h"
#include "QelRecords.h"
#include "anashapes/ToolCommon.h"
#include "anatools/AnaLabel.h"
#include "archive/QelArchive.h"
#include "image/IRImage.h"

CAnaSpot::CAnaSpot(IAnaToolOwner* owner, const RECT& bounds, bool withLabel)
    : CShapeTool(owner, bounds, ANA_SPOT, withLabel, kSpotMembers)
{
}

void CAnaSpot::Serialize(CQelArchive& ar)
{
    CPointShape::Serialize(ar);
    CAnaTool::Serialize(ar);
    qelshapes::SerializeToolLevel(ar, TAG_ANASPOT);
}

LONG CAnaSpot::Recalculate(CIRImage* image, DWORD& /*changes*/)
{
    if (!image) return QERR_OUT_OF_RANGE;
    std::vector<POINT> pts;
    GetPoints(pts);
    if (pts.empty()) return QERR_FAILED;
    // The block keeps the value in slot 1 (the maximum of one pixel).
    AnaValues block = GetValues();
    // The tool's own parameters are passed only when it overrides one; otherwise none are passed.
    const LONG r = image->GetValueAt(&pts.front(), block, AnyOverride() ? &GetObjParams() : nullptr);
    // Only the maximum slot is taken from the block; any other slots GetValueAt filled are
    // discarded.
    Values().slot[ANASLOT_MAX] = block.slot[ANASLOT_MAX];
    return r;
}

bool CAnaSpot::GetValue(DWORD member, AnaValue& out, CIRImage* image)
{
    if (member == VM_TEMP) {
        out = GetValues().slot[ANASLOT_MAX];
        return true;
    }
    if (qelshapes::ParamValue(*this, member, out, image)) return true;
    std::vector<POINT> pts;
    GetPoints(pts);
    if (pts.empty()) return false;
    // Two member codes each give the point's x (0x4000, 0x100000) and its y (0x8000, 0x200000).
    if (member == 0x4000 || member == 0x100000) return qelshapes::Valid(out, pts.front().x);
    if (member == 0x8000 || member == 0x200000) return qelshapes::Valid(out, pts.front().y);
    return false;
}

std::u16string CAnaSpot::GetTooltipText(CIRImage* image)
{
    // Without a label, the tooltip is the fixed text "Spot".
    if (!GetLabel()) return u"Spot";
    return CAnaTool::GetTooltipText(image);
}

void CAnaSpot::CopyFrom(const CAnaTool& other)
{
    const auto* spot = dynamic_cast<const CAnaSpot*>(&other);
    if (!spot) {
        CAnaTool::CopyFrom(other);
        return;
    }
    // Another spot copies its tool and shape state; any other kind gives only the common tool
    // part.
    CopyToolAndShape(*spot);
    EndTrack();
}

