/*
 * Builds and applies the 128-byte object-parameter record. MakeObjParamSettings writes every field
 * in the header's layout, converting temperatures and their limits to the given output code.
 * ApplyObjParamSettings reads the record back through ReadRecord. ReadRecord keeps only the values
 * the apply step uses and steps over limits and unused words. Each value that differs from the
 * parameters' own goes to its setter. Temperatures only match when both calls use the same output
 * code.
 */
#include "imagecomp/ObjParamSettings.h"

#include "QelError.h"
#include "bytes/ByteCursor.h"
#include "radiometry/QelObjParams.h"

namespace imagecomp {

namespace {

void WriteLimits(qel::ByteWriter& out, double value, double lo, double hi)
{
    out.f32(static_cast<float>(value));
    out.f32(static_cast<float>(lo));
    out.f32(static_cast<float>(hi));
}

void WriteLimits(qel::ByteWriter& out, const QelBoundedValue& b)
{
    WriteLimits(out, b.value, b.min, b.max);
}

struct Record {
    float emissivity;
    float reflected;
    float atmospheric;
    float distance;
    float estTransmission;
    LONG useEstTransmission;
    float relHum;
    float extOptTemp;
    float extOptTrans;
    float refTemp;
};

// The last read ends at byte 120, so the output-type and distance-unit words after it are never
// read.
Record ReadRecord(qel::ByteReader& in)
{
    Record r{};
    // Each grouped field is a value followed by its two limits: one f32 is taken and 8 bytes
    // skipped.
    const auto value_then_limits = [&in] {
        const float v = in.f32();
        in.skip(8);
        return v;
    };
    r.emissivity = value_then_limits();
    r.reflected = value_then_limits();
    r.atmospheric = value_then_limits();
    r.distance = value_then_limits();
    in.skip(4);  // the computed transmission is the parameters' own
    r.estTransmission = in.f32();
    // Steps over the shared transmission limits at 56 and 60.
    in.skip(8);
    r.useEstTransmission = in.i32();
    r.relHum = value_then_limits();
    r.extOptTemp = value_then_limits();
    r.extOptTrans = value_then_limits();
    in.skip(4);  // the record's use-external-optics word is not applied
    r.refTemp = value_then_limits();
    return r;
}

}  // namespace

std::vector<std::uint8_t> MakeObjParamSettings(const CQelObjParams& p, LONG code)
{
    qel::ByteWriter out;
    WriteLimits(out, p.EmissivityLimits());
    double lo = 0.0, hi = 0.0;
    // lo and hi are reused: each group writes them before the next limits call replaces them.
    p.GetAmbTempLimitsInUnit(code, lo, hi);
    WriteLimits(out, p.GetAmbTempInUnit(code), lo, hi);
    p.GetAtmTempLimitsInUnit(code, lo, hi);
    WriteLimits(out, p.GetAtmTempInUnit(code), lo, hi);
    p.GetDistanceLimitsInUnit(lo, hi);
    WriteLimits(out, p.GetDistanceInUnit(), lo, hi);
    // The two transmissions share one pair of limits, so this group is five words rather than six.
    out.f32(p.GetComputedTransmission());
    out.f32(p.GetEstTransmission());
    out.f32(p.TransmissionLimits().min);
    out.f32(p.TransmissionLimits().max);
    out.i32(p.GetUseEstTransmission() ? 1 : 0);
    WriteLimits(out, p.RelHumLimits());
    p.GetExtOptTempLimitsInUnit(code, lo, hi);
    WriteLimits(out, p.GetExtOptTempInUnit(code), lo, hi);
    WriteLimits(out, p.ExtOptTransLimits());
    out.i32(p.GetUseExtOpt() ? 1 : 0);
    // The reference limits go out as the parameters hold them, without conversion to code.
    out.f32(static_cast<float>(p.GetRefTempInUnit(code)));
    out.f32(p.RefTempLimits().min);
    out.f32(p.RefTempLimits().max);
    out.i32(p.GetOutputType());
    out.i32(p.GetDistUnit());
    return out.take();
}

LONG ApplyObjParamSettings(CQelObjParams& p, LONG code, std::span<const std::uint8_t> record, bool& changed)
{
    changed = false;
    qel::ByteReader in(record);
    const Record r = ReadRecord(in);
    // A record under 120 bytes fails here with no parameter touched.
    if (in.failed()) return QERR_FAILED;

    LONG result = QERR_OK;
    // A value is compared as the record holds it (f32) and set only when it differs.
    const auto apply = [&](double current, float wanted, auto&& setter) {
        // Compared at float precision: a value that went out as 0.95f and comes back unchanged is
        // not set again.
        if (static_cast<float>(current) == wanted) return;
        const LONG rc = setter(wanted);
        if (rc == QERR_OK) changed = true;
        else if (result == QERR_OK) result = rc;
    };
    apply(p.GetAmbTempInUnit(code), r.reflected, [&](float v) { return p.SetAmbTempInUnit(code, v); });
    apply(p.GetAtmTempInUnit(code), r.atmospheric, [&](float v) { return p.SetAtmTempInUnit(code, v); });
    apply(p.GetEmissivity(), r.emissivity, [&](float v) { return p.SetEmissivity(v); });
    apply(p.GetRelHum(), r.relHum, [&](float v) { return p.SetRelHum(v); });
    apply(p.GetRefTempInUnit(code), r.refTemp, [&](float v) { return p.SetRefTempInUnit(code, v); });
    apply(p.GetDistanceInUnit(), r.distance, [&](float v) { return p.SetDistanceInUnit(v); });
    // The flag bypasses the checked setters, and any differing word counts as a change, including
    // values other than 0 and 1.
    if ((p.GetUseEstTransmission() ? 1 : 0) != r.useEstTransmission) {
        StoreUseEstTransmission(p, r.useEstTransmission);
        changed = true;
    }
    // The flag is stored first, so switching to 0 has already cleared the transmission and the
    // record's value is ignored.
    if (r.useEstTransmission == 1)
        apply(p.GetEstTransmission(), r.estTransmission, [&](float v) { return p.SetEstTransmission(v); });
    // Follows the parameters' own external-optics flag, not the record's word at 104.
    if (p.GetUseExtOpt()) {
        apply(p.GetExtOptTempInUnit(code), r.extOptTemp, [&](float v) { return p.SetExtOptTempInUnit(code, v); });
        apply(p.GetExtOptTrans(), r.extOptTrans, [&](float v) { return p.SetExtOptTrans(v); });
    }
    return result;
}

void StoreUseEstTransmission(CQelObjParams& p, LONG flag)
{
    // The setter's result is discarded; the transmission is cleared before the flag is set.
    if (flag == 0) (void)p.SetEstTransmission(0.0);
    p.SetUseEstTransmission(flag);
}

}  // namespace imagecomp
