/*
 * Holds one set of object parameters as bounded floats, each with its own limits, and keeps them
 * within those limits through checked setters. Saving goes through StoredValues: Stored() gathers
 * the fields and Write emits them inside a tagged record. Loading goes the other way: Read fills a
 * StoredValues and TakeStored passes each value through the same rules the setters apply. Most
 * refused values are left unchanged, but the computed transmission is clamped, a reference
 * temperature below its minimum is raised to it, and an unknown distance unit falls back to
 * metres. CopyFromImage lets an item follow its image except where its override bits say
 * otherwise.
 */
#include "radiometry/QelObjParams.h"

#include <cmath>

#include "QelError.h"
#include "QelRecords.h"

using namespace qelrad;

// The fifteen values in the order both stored forms hold them.
struct CQelObjParams::StoredValues {
    // The declaration order is the stored order, and Read, Write and Stored() all rely on it, so
    // reordering these fields changes the format.
    float emissivity, ambTemp, atmTemp, distance, computedTrans, estTrans, relHum, extOptTemp, extOptTrans;
    LONG useEstTrans, useExtOpt;
    float refTemp;
    LONG outputType, distUnit, overrides;

    // Fifteen 32-bit fields of 4 bytes each give 60 bytes.
    static constexpr std::size_t kSize = 60;

    // Reads strictly in field order; both callers check the reader's failed flag afterwards rather
    // than trusting a short block.
    static StoredValues Read(qel::ByteReader& r)
    {
        StoredValues v{};
        v.emissivity = r.f32();
        v.ambTemp = r.f32();
        v.atmTemp = r.f32();
        v.distance = r.f32();
        v.computedTrans = r.f32();
        v.estTrans = r.f32();
        v.relHum = r.f32();
        v.extOptTemp = r.f32();
        v.extOptTrans = r.f32();
        v.useEstTrans = r.i32();
        v.useExtOpt = r.i32();
        v.refTemp = r.f32();
        v.outputType = r.i32();
        v.distUnit = r.i32();
        v.overrides = r.i32();
        return v;
    }

    // The nine floats go out in a loop, then the remaining fields in the same order Read expects.
    void Write(qel::ByteWriter& w) const
    {
        for (float f : {emissivity, ambTemp, atmTemp, distance, computedTrans, estTrans, relHum, extOptTemp, extOptTrans})
            w.f32(f);
        w.i32(useEstTrans);
        w.i32(useExtOpt);
        w.f32(refTemp);
        w.i32(outputType);
        w.i32(distUnit);
        w.i32(overrides);
    }
};

namespace {

constexpr LONG kOk = QERR_OK;
constexpr LONG kOutOfRange = QERR_OUT_OF_RANGE;

// A checked store: the value is taken only inside its limits (a NaN never is).
LONG StoreInside(QelBoundedValue& target, double v)
{
    // Contains compares the double with >= and <=, and any comparison with NaN is false, so NaN is
    // refused and the old value stays.
    if (!target.Contains(v)) return kOutOfRange;
    target.value = static_cast<float>(v);
    return kOk;
}

// 0 switches the value off with its flag; otherwise the value must lie inside its limits.
LONG StoreOptional(QelBoundedValue& target, LONG& flag, double v)
{
    // 0 is accepted even where it lies below the minimum, as with the transmissions' 0.01; 0.005
    // is refused, but 0 stores 0 and clears the flag.
    if (v == 0.0) {
        target.value = 0.0f;
        flag = 0;
        return kOk;
    }
    // On refusal, both the value and the flag keep their previous state.
    if (StoreInside(target, v) != kOk) return kOutOfRange;
    flag = 1;
    return kOk;
}

bool ValidOutputCode(LONG code) { return code >= 0 && code <= kMaxOutputCode; }

}  // namespace

// Each brace is {min, value, max}. Both transmissions start at 0, below their 0.01 minimum, which
// is the "not set" state the optional stores accept.
CQelObjParams::CQelObjParams()
    : m_emissivity{0.01f, 0.98f, 1.0f},
      m_ambTemp{0.0f, 293.15f, 5000.0f},
      m_atmTemp{0.0f, 293.15f, 5000.0f},
      m_distance{0.0f, 0.0f, 9999.0f},
      m_computedTrans{0.01f, 0.0f, 1.0f},
      m_estTrans{0.01f, 0.0f, 1.0f},
      m_relHum{0.0f, 0.5f, 1.0f},
      m_extOptTemp{0.0f, 0.0f, 5000.0f},
      m_extOptTrans{0.01f, 0.0f, 1.0f},
      m_refTemp{0.0f, 293.15f, 5000.0f}
{
}

// Operator= copies only the values, so the assigned object's base part, including its component
// id, stays as it was.
CQelObjParams::CQelObjParams(const CQelObjParams& other) : CQelObject(other.m_nComponentId) { CopyValues(other); }

CQelObjParams& CQelObjParams::operator=(const CQelObjParams& other)
{
    CopyValues(other);
    return *this;
}

CQelObjParams::~CQelObjParams() = default;

// Whole bounded values are copied, limits included, not just the numbers.
void CQelObjParams::CopyValues(const CQelObjParams& other)
{
    m_emissivity = other.m_emissivity;
    m_ambTemp = other.m_ambTemp;
    m_atmTemp = other.m_atmTemp;
    m_distance = other.m_distance;
    m_computedTrans = other.m_computedTrans;
    m_estTrans = other.m_estTrans;
    m_nUseEstTrans = other.m_nUseEstTrans;
    m_relHum = other.m_relHum;
    m_nUseExtOpt = other.m_nUseExtOpt;
    m_extOptTemp = other.m_extOptTemp;
    m_extOptTrans = other.m_extOptTrans;
    m_refTemp = other.m_refTemp;
    m_nOutputType = other.m_nOutputType;
    m_nDistUnit = other.m_nDistUnit;
    m_nOverrides = other.m_nOverrides;
}

// Only .value is taken, so this record's limits remain. The computed transmission, output type,
// distance unit and override bits are never taken from the image.
void CQelObjParams::CopyFromImage(const CQelObjParams& image)
{
    if (!(m_nOverrides & OBJPAR_OVR_EMISSIVITY)) m_emissivity.value = image.m_emissivity.value;
    if (!(m_nOverrides & OBJPAR_OVR_AMBTEMP)) m_ambTemp.value = image.m_ambTemp.value;
    if (!(m_nOverrides & OBJPAR_OVR_DISTANCE)) m_distance.value = image.m_distance.value;
    m_atmTemp.value = image.m_atmTemp.value;
    m_estTrans.value = image.m_estTrans.value;
    m_nUseEstTrans = image.m_nUseEstTrans;
    m_relHum.value = image.m_relHum.value;
    m_extOptTemp.value = image.m_extOptTemp.value;
    m_extOptTrans.value = image.m_extOptTrans.value;
    m_nUseExtOpt = image.m_nUseExtOpt;
    m_refTemp.value = image.m_refTemp.value;
}

// The brace order must match StoredValues' field order, since aggregate initialisation is
// positional.
CQelObjParams::StoredValues CQelObjParams::Stored() const
{
    return StoredValues{m_emissivity.value, m_ambTemp.value,     m_atmTemp.value,    m_distance.value,
                        m_computedTrans.value, m_estTrans.value, m_relHum.value,     m_extOptTemp.value,
                        m_extOptTrans.value, m_nUseEstTrans,     m_nUseExtOpt,       m_refTemp.value,
                        m_nOutputType,       m_nDistUnit,        m_nOverrides};
}

// Stored values are held to the rules the setters enforce, so that a damaged or foreign
// record cannot put a NaN, an impossible output code or distance unit into the
// conversions: a value the setter would refuse leaves the value the record had before
// (the defaults, or an earlier record's). The override bits come from the record as they
// stand; the setters' side effect of setting them does not apply here.
void CQelObjParams::TakeStored(const StoredValues& v)
{
    (void)StoreInside(m_emissivity, v.emissivity);
    (void)StoreInside(m_ambTemp, v.ambTemp);
    (void)StoreInside(m_atmTemp, v.atmTemp);
    (void)StoreInside(m_distance, v.distance);
    // 0 is the state before any transmission was computed.
    if (v.computedTrans == 0.0f) m_computedTrans.value = 0.0f;
    else (void)SetComputedTransmission(v.computedTrans);
    // As in StoreOptional, 0 is taken as "off", but the flag is then taken from the record as
    // stored rather than derived from the value.
    if (v.estTrans == 0.0f || m_estTrans.Contains(v.estTrans)) m_estTrans.value = v.estTrans;
    m_nUseEstTrans = v.useEstTrans;
    (void)StoreInside(m_relHum, v.relHum);
    (void)StoreInside(m_extOptTemp, v.extOptTemp);
    if (v.extOptTrans == 0.0f || m_extOptTrans.Contains(v.extOptTrans)) m_extOptTrans.value = v.extOptTrans;
    m_nUseExtOpt = v.useExtOpt;
    (void)SetRefTemp(v.refTemp);
    (void)SetOutputType(v.outputType);
    (void)SetDistUnit(v.distUnit);
    // Override bits are taken verbatim. StoreInside, used above for emissivity, ambient
    // temperature and distance, never touches them.
    m_nOverrides = v.overrides;
}

void CQelObjParams::Serialize(CQelArchive& ar)
{
    // Storing wraps the 60-byte field block in a record carrying kRecordTag and kRecordVersion,
    // between begin and end object markers.
    if (ar.IsStoring()) {
        ar.WriteBeginObject();
        QelRecordWriter w(kRecordTag, kRecordVersion);
        Stored().Write(w.out());
        const auto bytes = w.bytes();
        ar.WriteRecord(bytes);
        ar.WriteEndObject();
        return;
    }
    ar.ReadObject([&](const QelRecord& rec) {
        // A record with another tag, or with version 0, is skipped silently and the current values
        // remain; any non-zero version is read.
        if (rec.tag != kRecordTag || rec.version == 0) return;
        qelsdk::RequireRecordSize(rec, kRecordSize);
        qel::ByteReader r = rec.fields();
        const StoredValues v = StoredValues::Read(r);
        // A short read throws before TakeStored, so a partial record changes nothing.
        if (r.failed()) qelsdk::ThrowArchiveFormat();
        TakeStored(v);
    });
}

LONG CQelObjParams::LoadOlderRecord(std::span<const std::uint8_t> payload)
{
    qel::ByteReader r(payload);
    (void)r.u32();
    // The first u32 has already been read and discarded; only the kind decides whether parameters
    // follow.
    const DWORD kind = r.u32();
    // A block too short even for its header returns a format error with nothing changed.
    if (r.failed()) return QERR_ARCHIVE_FORMAT;
    // Kinds 0 and 1 carry no parameters.
    if (kind == 0 || kind == 1) return kOk;
    const StoredValues v = StoredValues::Read(r);
    // A kind announcing parameters without all fifteen of them changes nothing.
    if (r.failed()) return QERR_ARCHIVE_FORMAT;
    TakeStored(v);
    return kOk;
}

// The override bit is set only on success. For example, SetEmissivity(1.2) returns out of range
// and leaves both the value and the bit unchanged.
LONG CQelObjParams::SetEmissivity(double v)
{
    if (StoreInside(m_emissivity, v) != kOk) return kOutOfRange;
    m_nOverrides |= OBJPAR_OVR_EMISSIVITY;
    return kOk;
}

LONG CQelObjParams::SetAmbTemp(double kelvin)
{
    if (StoreInside(m_ambTemp, kelvin) != kOk) return kOutOfRange;
    m_nOverrides |= OBJPAR_OVR_AMBTEMP;
    return kOk;
}

LONG CQelObjParams::SetDistance(double metres)
{
    if (StoreInside(m_distance, metres) != kOk) return kOutOfRange;
    m_nOverrides |= OBJPAR_OVR_DISTANCE;
    return kOk;
}

// These three parameters have no override bit; they simply follow CopyFromImage.
LONG CQelObjParams::SetAtmTemp(double kelvin) { return StoreInside(m_atmTemp, kelvin); }

LONG CQelObjParams::SetRelHum(double v) { return StoreInside(m_relHum, v); }

LONG CQelObjParams::SetExtOptTemp(double kelvin) { return StoreInside(m_extOptTemp, kelvin); }

// Unlike the other setters, this one clamps. NaN leaves the value unchanged; 1.5 stores 1.0 and
// 0.005 stores 0.01, each still returning out of range.
LONG CQelObjParams::SetComputedTransmission(double v)
{
    if (std::isnan(v)) return kOutOfRange;
    if (v < m_computedTrans.min) {
        m_computedTrans.value = m_computedTrans.min;
        return kOutOfRange;
    }
    if (v > m_computedTrans.max) {
        m_computedTrans.value = m_computedTrans.max;
        return kOutOfRange;
    }
    m_computedTrans.value = static_cast<float>(v);
    return kOk;
}

LONG CQelObjParams::SetEstTransmission(double v) { return StoreOptional(m_estTrans, m_nUseEstTrans, v); }

LONG CQelObjParams::SetExtOptTrans(double v) { return StoreOptional(m_extOptTrans, m_nUseExtOpt, v); }

// A value above the maximum is refused, while one below the minimum is raised to it and reported
// as OK; for example, -10 K stores 0 and returns OK.
LONG CQelObjParams::SetRefTemp(double kelvin)
{
    if (std::isnan(kelvin) || kelvin > m_refTemp.max) return kOutOfRange;
    m_refTemp.value = kelvin < m_refTemp.min ? m_refTemp.min : static_cast<float>(kelvin);
    return kOk;
}

LONG CQelObjParams::SetOutputType(LONG code)
{
    if (!ValidOutputCode(code)) return kOutOfRange;
    m_nOutputType = code;
    return kOk;
}

LONG CQelObjParams::SetDistUnit(LONG unit)
{
    // Any other unit resets the record to metres as well as returning out of range.
    if (unit == DUNIT_M || unit == DUNIT_FT) {
        m_nDistUnit = unit;
        return kOk;
    }
    m_nDistUnit = DUNIT_M;
    return kOutOfRange;
}

// The bit is set or cleared first, then cleared again if the current value lies outside its
// limits. With the default emissivity of 0.98, the call returns 1 whether bOn is true or false.
LONG CQelObjParams::SetOverride(LONG bit, bool bOn, const QelBoundedValue& value)
{
    if (bOn) m_nOverrides |= bit;
    else m_nOverrides &= ~bit;
    if (value.Contains(value.value)) return 1;
    m_nOverrides &= ~bit;
    return 0;
}

LONG CQelObjParams::EnableEmissivity(bool bOn) { return SetOverride(OBJPAR_OVR_EMISSIVITY, bOn, m_emissivity); }

LONG CQelObjParams::EnableDistance(bool bOn) { return SetOverride(OBJPAR_OVR_DISTANCE, bOn, m_distance); }

LONG CQelObjParams::EnableAmbTemp(bool bOn) { return SetOverride(OBJPAR_OVR_AMBTEMP, bOn, m_ambTemp); }

double CQelObjParams::GetAmbTempInUnit(LONG outputCode) const { return KelvinToUnit(m_ambTemp.value, outputCode); }

double CQelObjParams::GetAtmTempInUnit(LONG outputCode) const { return KelvinToUnit(m_atmTemp.value, outputCode); }

double CQelObjParams::GetExtOptTempInUnit(LONG outputCode) const { return KelvinToUnit(m_extOptTemp.value, outputCode); }

double CQelObjParams::GetRefTempInUnit(LONG outputCode) const { return KelvinToUnit(m_refTemp.value, outputCode); }

// The converted kelvin value meets the same checks and override side effect as SetAmbTemp.
LONG CQelObjParams::SetAmbTempInUnit(LONG outputCode, double v) { return SetAmbTemp(UnitToKelvin(v, outputCode)); }

LONG CQelObjParams::SetAtmTempInUnit(LONG outputCode, double v) { return SetAtmTemp(UnitToKelvin(v, outputCode)); }

LONG CQelObjParams::SetExtOptTempInUnit(LONG outputCode, double v) { return SetExtOptTemp(UnitToKelvin(v, outputCode)); }

LONG CQelObjParams::SetRefTempInUnit(LONG outputCode, double v) { return SetRefTemp(UnitToKelvin(v, outputCode)); }

// Distances use this record's own unit, not the image's output code.
double CQelObjParams::GetDistanceInUnit() const { return MetresToDistUnit(m_distance.value, m_nDistUnit); }

LONG CQelObjParams::SetDistanceInUnit(double v) { return SetDistance(DistUnitToMetres(v, m_nDistUnit)); }

namespace {

// Limits pass through the same conversion as the values, so a converted value can be compared
// against them.
void LimitsInUnit(const QelBoundedValue& b, LONG outputCode, double& min, double& max)
{
    min = KelvinToUnit(b.min, outputCode);
    max = KelvinToUnit(b.max, outputCode);
}

}  // namespace

void CQelObjParams::GetAmbTempLimitsInUnit(LONG outputCode, double& min, double& max) const
{
    LimitsInUnit(m_ambTemp, outputCode, min, max);
}

void CQelObjParams::GetAtmTempLimitsInUnit(LONG outputCode, double& min, double& max) const
{
    LimitsInUnit(m_atmTemp, outputCode, min, max);
}

void CQelObjParams::GetExtOptTempLimitsInUnit(LONG outputCode, double& min, double& max) const
{
    LimitsInUnit(m_extOptTemp, outputCode, min, max);
}

void CQelObjParams::GetDistanceLimitsInUnit(double& min, double& max) const
{
    min = MetresToDistUnit(m_distance.min, m_nDistUnit);
    max = MetresToDistUnit(m_distance.max, m_nDistUnit);
}

// The reference temperature's minimum is 0 and SetRefTemp raises lower values to it, so the stored
// value is never negative. The default of 293.15 therefore gives VSTATE_VALUE, and a stored 0
// gives VSTATE_NONE with value 0.
void CQelObjParams::GetRefValue(LONG outputCode, double& value, LONG& state) const
{
    if (m_refTemp.value > 0.0f) {
        value = GetRefTempInUnit(outputCode);
        state = VSTATE_VALUE;
        return;
    }
    value = m_refTemp.value;
    state = VSTATE_NONE;
}
