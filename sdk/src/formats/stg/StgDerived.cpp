// The derived data record of a structured-storage file, read and written field by field.
#include "formats/stg/StgDerived.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "QelError.h"
#include "bytes/ByteCursor.h"
#include "image/IRImage.h"
#include "radiometry/QelObjParams.h"
#include "radiometry/QelUnits.h"
#include "util/Saturate.h"

namespace qelstg {

namespace {

constexpr std::size_t kZoom = 8;
constexpr std::size_t kAmbUnit = 12;
constexpr std::size_t kAmbValue = 14;
constexpr std::size_t kScaleUnit = 18;
constexpr std::size_t kScaleFirst = 20;
constexpr std::size_t kScaleSecond = 24;
constexpr std::size_t kDistance = 28;
constexpr std::size_t kEstTrans = 32;
constexpr std::size_t kOptTemp = 40;
constexpr std::size_t kOptTrans = 44;
constexpr std::size_t kAtmTemp = 48;
constexpr std::size_t kHumidity = 52;

// The unit kinds are single bits compared by equality, so a combination of bits counts as no unit.
constexpr std::uint16_t kUnitObjSignal = 1;
constexpr std::uint16_t kUnitCelsius = 2;
constexpr std::uint16_t kUnitKelvin = 4;
constexpr std::uint16_t kUnitFahrenheit = 8;
constexpr std::uint16_t kUnitRaw = 16;

// A temperature of the file's unit kind in kelvin; false for a kind that is no
// temperature unit.
bool TempToKelvin(std::uint16_t unit, double v, double& kelvin)
{
    // Object signal and raw are no temperatures and give false here; TakeScale handles them before
    // calling.
    switch (unit) {
    case kUnitCelsius: kelvin = qelrad::CelsiusToKelvin(v); return true;
    case kUnitKelvin: kelvin = v; return true;
    case kUnitFahrenheit: kelvin = qelrad::FahrenheitToKelvin(v); return true;
    default: return false;
    }
}

}  // namespace

DerivedRecord::DerivedRecord(std::span<BYTE> bytes)
{
    // A shorter span leaves m_bytes empty, so Present() is false. A longer span is cut to the
    // record's 68 bytes, so writes never reach past it.
    if (bytes.size() >= kDerivedRecordSize) m_bytes = bytes.first(kDerivedRecordSize);
}

// ---- field access ---------------------------------------------------------------------

namespace {

std::uint16_t U16(std::span<const BYTE> b, std::size_t at) { return qel::ByteReader(b).at(at, 2).u16(); }
float F32(std::span<const BYTE> b, std::size_t at) { return qel::ByteReader(b).at(at, 4).f32(); }

void PutU16(std::span<BYTE> b, std::size_t at, std::uint16_t v)
{
    // The value is stored little-endian, low byte at the lower offset.
    b[at] = static_cast<BYTE>(v);
    b[at + 1] = static_cast<BYTE>(v >> 8);
}

void PutF32(std::span<BYTE> b, std::size_t at, double v)
{
    // The value is narrowed to float, and its bit pattern is stored as two little-endian halves,
    // low half first.
    const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(v));
    PutU16(b, at, static_cast<std::uint16_t>(bits));
    PutU16(b, at + 2, static_cast<std::uint16_t>(bits >> 16));
}

// A field holds a value when it is finite and above its "none" mark.
bool Has(float v, float none) { return std::isfinite(v) && v > none; }

}  // namespace

void DerivedRecord::ApplyTo(CQelObjParams& p) const
{
    // Every setter's result is ignored apart from the estimated transmission's, so a value p
    // rejects leaves p's own.
    if (!Present()) return;
    double kelvin = 0.0;
    const float amb = F32(m_bytes, kAmbValue);
    // The reflected temperature counts only with a temperature unit and is passed on in kelvin.
    if (std::isfinite(amb) && TempToKelvin(U16(m_bytes, kAmbUnit), amb, kelvin)) (void)p.SetAmbTemp(kelvin);
    // Distance uses "none" as -1, so the mark -0.5 still lets a distance of 0 through.
    if (const float v = F32(m_bytes, kDistance); Has(v, -0.5f)) (void)p.SetDistance(v);
    // The use-estimated flag is set only once the setter has accepted the value.
    if (const float v = F32(m_bytes, kEstTrans); Has(v, 0.0f) && p.SetEstTransmission(v) == QERR_OK)
        p.SetUseEstTransmission(1);
    if (const float v = F32(m_bytes, kOptTemp); Has(v, 0.0f)) (void)p.SetExtOptTemp(v);
    if (const float v = F32(m_bytes, kOptTrans); Has(v, 0.0f)) (void)p.SetExtOptTrans(v);
    if (const float v = F32(m_bytes, kAtmTemp); Has(v, 0.0f)) (void)p.SetAtmTemp(v);
    if (const float v = F32(m_bytes, kHumidity); Has(v, 0.0f)) (void)p.SetRelHum(v);
}

void DerivedRecord::StoreFrom(const CQelObjParams& p)
{
    if (!Present()) return;
    // The unit is always written as kelvin, so ApplyTo reads the value back without conversion.
    PutU16(m_bytes, kAmbUnit, kUnitKelvin);
    PutF32(m_bytes, kAmbValue, p.GetAmbTemp());
    PutF32(m_bytes, kDistance, p.GetDistance());
    // An unused estimate is stored as 0, which ApplyTo reads as no value, so the flag survives a
    // round trip.
    PutF32(m_bytes, kEstTrans, p.GetUseEstTransmission() ? p.GetEstTransmission() : 0.0);
    PutF32(m_bytes, kOptTemp, p.GetExtOptTemp());
    PutF32(m_bytes, kOptTrans, p.GetExtOptTrans());
    PutF32(m_bytes, kAtmTemp, p.GetAtmTemp());
    PutF32(m_bytes, kHumidity, p.GetRelHum());
}

float DerivedRecord::Zoom(float fDefault) const
{
    if (!Present()) return fDefault;
    const float zoom = F32(m_bytes, kZoom);
    return Has(zoom, 0.0f) ? zoom : fDefault;
}

bool DerivedRecord::TakeScale(CIRImage& image, LONG nLowest, LONG nHighest, LONG& nLow, LONG& nHigh)
{
    // An empty range (nLowest > nHighest) gives false before the record is read.
    if (!Present() || nLowest > nHighest) return false;
    const std::uint16_t unit = U16(m_bytes, kScaleUnit);
    // A raw unit passes through unchanged, object signal and temperatures are converted by the
    // image (temperatures in kelvin), and any other unit means no scale.
    const auto toRaw = [&](double v, double& raw) {
        if (!std::isfinite(v)) return false;
        double kelvin = 0.0;
        if (unit == kUnitRaw)
            raw = v;
        else if (unit == kUnitObjSignal)
            raw = image.ValueToRaw(v, OUT_OBJSIG + 2);
        else if (TempToKelvin(unit, v, kelvin))
            raw = image.ValueToRaw(kelvin, OUT_TEMP + 2);
        else
            return false;
        return std::isfinite(raw);
    };
    double first = 0.0, second = 0.0;
    if (!toRaw(F32(m_bytes, kScaleFirst), first) || !toRaw(F32(m_bytes, kScaleSecond), second)) return false;
    const auto held = [&](double raw) {
        // Each limit is clamped to the allowed range, then rounded with saturation to LONG.
        return qelsdk::SaturateRound<LONG>(std::clamp(raw, double(nLowest), double(nHighest)));
    };
    const LONG a = held(first);
    const LONG b = held(second);
    // The record may hold the limits in either order; min and max sort them.
    nLow = std::min(a, b);
    nHigh = std::max(a, b);
    // A scale needs a span.
    if (nLow == nHigh) {
        // Both 40 gives 40..41, and both clamped to a top of 100 gives 99..100.
        if (nHigh < nHighest)
            ++nHigh;
        else
            --nLow;
    }
    // From now on the record holds the scale as raw values.
    PutU16(m_bytes, kScaleUnit, kUnitRaw);
    // The clamped values are stored in their original order, before sorting and widening, so a
    // second call reads raw units and returns the same limits.
    PutF32(m_bytes, kScaleFirst, a);
    PutF32(m_bytes, kScaleSecond, b);
    return true;
}

}  // namespace qelstg
