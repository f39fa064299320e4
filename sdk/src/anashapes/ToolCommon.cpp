/*
 * Helpers shared by the shape tools: the concrete tool's archive level, reading one record of the
 * older stream, answering statistic and parameter members, and moving override settings between
 * tools. The member lookups return false and leave out untouched for any member they do not
 * handle, so each answers only its own members.
 */
#include "anashapes/ToolCommon.h"

#include "QelError.h"
#include "QelRecords.h"
#include "archive/QelArchive.h"
#include "image/IRImage.h"

namespace qelshapes {

void SerializeToolLevel(CQelArchive& ar, DWORD tag)
{
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        qelsdk::WriteBareRecord(ar, tag, 1);
        ar.WriteEndObject();
        return;
    }
    // Loading reads one object and discards every record in it; nothing is taken from this level.
    ar.ReadObject([](const QelRecord&) {});
}

LONG LegacyLoad(CLegacyStream& stream, const std::function<void(const CAnaLegacyRecord&)>& apply)
{
    std::vector<std::uint8_t> block;
    // Errors from reading the block or parsing it return before apply runs, so the tool is left
    // unchanged.
    if (const LONG r = stream.ReadSizedBlock(block); r != QERR_OK) return r;
    CAnaLegacyRecord rec;
    if (const LONG r = CAnaLegacyRecord::Parse(block, rec); r != QERR_OK) return r;
    apply(rec);
    return QERR_OK;
}

bool StatisticValue(const CAnaTool& tool, DWORD member, AnaValue& out)
{
    int slot = 0;
    switch (member) {
    case VM_MIN: slot = ANASLOT_MIN; break;
    case VM_MAX: slot = ANASLOT_MAX; break;
    case VM_AVG: slot = ANASLOT_AVG; break;
    case VM_STDEV: slot = ANASLOT_STDDEV; break;
    default: return false;
    }
    out = tool.GetValues().slot[slot];
    return true;
}

bool Valid(AnaValue& out, double v)
{
    out = AnaValue{v, VSTATE_VALUE, 0};
    return true;
}

bool ParamValue(const CAnaTool& tool, DWORD member, AnaValue& out, CIRImage* image)
{
    const CQelObjParams& p = tool.GetObjParams();
    switch (member) {
    case VM_EMISS:
        return Valid(out, p.GetEmissivity());
    case VM_DIST:
        return Valid(out, p.GetDistanceInUnit());
    case VM_REFL:
        // The reflected temperature needs the image's output type to pick its unit; with no image
        // the member is refused.
        if (!image) return false;
        return Valid(out, p.GetAmbTempInUnit(image->GetOutputType()));
    default:
        return false;
    }
}

void TakeOverrides(CAnaTool& tool, const CQelObjParams& params, bool bEmiss, bool bDist, bool bRefl)
{
    CQelObjParams& own = tool.GetObjParams();
    own.CopyValues(params);
    // The flags go through the tool's own setter; the values are then taken as stored
    // (kelvin and metres), whatever unit the setter expects.
    (void)tool.SetObjParams(nullptr, bEmiss, own.GetEmissivity(), bDist, own.GetDistanceInUnit(), bRefl,
                            own.GetAmbTempInUnit(own.GetOutputType()));
    // The second copy leaves own with params' stored values, whatever the setter wrote, and the
    // three flags are then set directly on own, with their results ignored.
    own.CopyValues(params);
    (void)own.EnableEmissivity(bEmiss);
    (void)own.EnableDistance(bDist);
    (void)own.EnableAmbTemp(bRefl);
}

void CopyOverrides(CAnaTool& tool, const CAnaTool& other)
{
    TakeOverrides(tool, other.GetObjParams(), other.EmissivityOverride(), other.DistanceOverride(),
                  other.AmbTempOverride());
}

}  // namespace qelshapes
