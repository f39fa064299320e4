/*
 * Copies the three stored blocks with every non-number replaced by 0, then derives the gain K1 and
 * the offset K2 from the object parameters and the Planck constants R, B and F. A raw count then
 * runs raw → signal (raw scale) → clamped signal → object signal (K1, K2) → kelvin, and ValueToRaw
 * runs the same chain backwards. Update must run before ComputeLimits, because ComputeLimits reads
 * the calibration bounds and K1/K2 that Update leaves behind.
 */
#include "radiometry/RadConverter.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "bytes/ByteCursor.h"
#include "radiometry/FastLn.h"
#include "radiometry/QelTemp.h"
#include "radiometry/QelUnits.h"
#include "util/Saturate.h"

using namespace qelrad;

namespace {

// Raw values are unsigned 16-bit counts; 0 stands for "no value".
constexpr LONG kMinRaw = 1;
constexpr LONG kMaxRaw = 65535;
// Below this a divisor of the raw scale counts as zero.
constexpr double kTinyDivisor = 0.0001;
// exp() of this or more does not fit a double.
constexpr double kMaxExpArgument = 709.78;
// The estimate of the transmission never goes below this, and falls back to it for
// atmospheric constants that make no sense.
constexpr double kMinEstimatedTrans = 0.4;

// A block value that is not a number is taken as 0, so that no NaN or infinity from a
// damaged file reaches a temperature (and from there an integer).
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

// The fields read fill the first 24 bytes; the two skipped bytes after linSwitch put linCoef at
// offset 16. The has() check still asks for the whole 48-byte block.
bool RadRawScale::Read(std::span<const std::uint8_t> bytes, RadRawScale& out)
{
    qel::ByteReader r(bytes);
    if (!r.has(kSize)) return false;
    out.j0 = r.i32();
    out.j1 = r.f32();
    out.lowRaw = r.u16();
    out.highRaw = r.u16();
    out.linSwitch = r.u16();
    r.skip(2);
    out.linCoef = r.f32();
    out.linOffset = r.i32();
    return r.ok();
}

bool RadObjPar::Read(std::span<const std::uint8_t> bytes, RadObjPar& out)
{
    qel::ByteReader r(bytes);
    if (!r.has(kSize)) return false;
    // Eight consecutive floats, emissivity at offset 0 through relHum at 28; Write stores them in
    // the same order.
    for (float* f : {&out.emissivity, &out.distance, &out.reflTemp, &out.atmTemp, &out.extOptTemp, &out.extOptTrans,
                     &out.atmTrans, &out.relHum})
        *f = r.f32();
    return r.ok();
}

bool RadObjPar::Write(std::span<std::uint8_t> bytes) const
{
    if (bytes.size() < kSize) return false;
    std::size_t at = 0;
    // Each float's bits go out least significant byte first, so only bytes 0–31 of the span are
    // overwritten.
    for (float f : {emissivity, distance, reflTemp, atmTemp, extOptTemp, extOptTrans, atmTrans, relHum}) {
        const auto bits = std::bit_cast<std::uint32_t>(f);
        for (int i = 0; i < 4; ++i) bytes[at++] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    return true;
}

bool RadCalib::Read(std::span<const std::uint8_t> bytes, RadCalib& out)
{
    // The size is checked once, and each field is then read at its fixed offset; the bytes between
    // the offsets are never read. Once the size fits, the result is always true.
    if (bytes.size() < kSize) return false;
    const qel::ByteReader block(bytes);
    const auto at = [&](std::size_t offset) { return block.at(offset, 4).f32(); };
    out.r = at(kOffR);
    out.b = at(kOffB);
    out.f = at(kOffF);
    out.alpha1 = at(kOffAlpha1);
    out.alpha2 = at(kOffAlpha2);
    out.beta1 = at(kOffBeta1);
    out.beta2 = at(kOffBeta2);
    out.x = at(kOffX);
    out.calMax = at(kOffCalMax);
    out.calMin = at(kOffCalMin);
    out.trustMax = at(kOffTrustMax);
    out.trustMin = at(kOffTrustMin);
    return true;
}

// CLAMP_NO_VALUE and any unknown code fall to the default and read as VSTATE_INVALID.
LONG ClampStateToValueState(LONG clampState)
{
    switch (clampState) {
    case CLAMP_TRUSTED: return VSTATE_VALUE;
    case CLAMP_ABOVE: return VSTATE_ABOVE;
    case CLAMP_BELOW: return VSTATE_BELOW;
    case CLAMP_UNCERTAIN: return VSTATE_UNCERTAIN;
    default: return VSTATE_INVALID;
    }
}

// With no object parameters, Init stops before Update, so K1 and K2 stay 0 and every temperature
// reads 0 K.
CRadConverter::CRadConverter() { Init(nullptr, nullptr, nullptr); }

void CRadConverter::Init(const RadRawScale* rawScale, const RadObjPar* objPar, const RadCalib* calib)
{
    m_bHasRawScale = rawScale != nullptr;
    m_rawScale = rawScale ? *rawScale : RadRawScale{};
    m_rawScale.j1 = Finite(m_rawScale.j1);
    m_rawScale.linCoef = Finite(m_rawScale.linCoef);

    m_bHasObjPar = objPar != nullptr;
    m_objPar = objPar ? *objPar : RadObjPar{};
    for (float* f : {&m_objPar.emissivity, &m_objPar.distance, &m_objPar.reflTemp, &m_objPar.atmTemp,
                     &m_objPar.extOptTemp, &m_objPar.extOptTrans, &m_objPar.atmTrans, &m_objPar.relHum})
        *f = Finite(*f);
    // A transmission of 0 for the external optics means there are none; taken literally it
    // would make the gain 0 and every pixel read 0 K.
    if (m_bHasObjPar && m_objPar.extOptTrans == 0.0f) m_objPar.extOptTrans = 1.0f;

    m_bHasCalib = calib != nullptr;
    m_calib = calib ? *calib : RadCalib{};
    for (float* f : {&m_calib.r, &m_calib.b, &m_calib.f, &m_calib.alpha1, &m_calib.alpha2, &m_calib.beta1,
                     &m_calib.beta2, &m_calib.x, &m_calib.calMax, &m_calib.calMin, &m_calib.trustMax,
                     &m_calib.trustMin})
        *f = Finite(*f);

    // The derived values are reset so that an Init without object parameters keeps nothing from an
    // earlier Init.
    m_dTransmission = 0.0;
    m_dK1 = 0.0;
    m_dK2 = 0.0;
    m_dUpperBound = m_dUpperTrusted = kMaxSignal;
    m_dLowerBound = m_dLowerTrusted = kMinSignal;
    m_dHardMax = m_dTrustedMax = kMaxSignal;
    m_dHardMin = m_dTrustedMin = kMinSignal;
    if (!m_bHasObjPar) return;
    // Update comes first, because ComputeLimits uses the bounds and K1/K2 it sets.
    Update();
    ComputeLimits();
}

bool CRadConverter::InitFromBlocks(std::span<const std::uint8_t> rawScale, std::span<const std::uint8_t> objPar,
                                   std::span<const std::uint8_t> calib)
{
    RadRawScale rs;
    RadObjPar op;
    RadCalib cb;
    // A short block fails Read and is handed to Init as absent; an empty span is never read.
    const bool hasRs = !rawScale.empty() && RadRawScale::Read(rawScale, rs);
    const bool hasOp = !objPar.empty() && RadObjPar::Read(objPar, op);
    const bool hasCb = !calib.empty() && RadCalib::Read(calib, cb);
    Init(hasRs ? &rs : nullptr, hasOp ? &op : nullptr, hasCb ? &cb : nullptr);
    // True only when every non-empty span was read. For example, a 40-byte object-parameter span
    // gives hasOp false against a non-empty span, so the call returns false, although Init has
    // already run with the other blocks.
    return hasRs == !rawScale.empty() && hasOp == !objPar.empty() && hasCb == !calib.empty();
}

double CRadConverter::RawToSignal(LONG raw) const
{
    if (raw == 0) return 0.0;
    // The count is widened to 64 bits, so adding j0 or subtracting linOffset cannot overflow.
    const std::int64_t r = std::clamp<LONG>(raw, kMinRaw, kMaxRaw);
    const RadRawScale& rs = m_rawScale;
    // Linear scale: (raw + J0) × J1. For example, J0 −100, J1 0.5 and raw 1100 give 1000 × 0.5 =
    // 500.
    if (!rs.linSwitch) return static_cast<double>(r + rs.j0) * rs.j1;
    const double d = static_cast<double>(r - rs.linOffset);
    const double q = 1.0 - rs.linCoef * d;
    // The linearised scale saturates where its divisor reaches zero, on either side of
    // its offset.
    if (q < kTinyDivisor) return kMaxSignal;
    // Linearised scale: d × J1 / (1 − c·d) + J0. For example, L 1000, c 0.0001, J1 2, J0 10 and
    // raw 2000 give d 1000, q 0.9 and 2222.22 + 10 = 2232.22.
    return d * rs.j1 / q + rs.j0;
}

WORD CRadConverter::SignalToRaw(double signal) const
{
    // Mirrors RawToSignal, where raw 0 gives signal 0.
    if (signal == 0.0) return 0;
    const RadRawScale& rs = m_rawScale;
    std::int64_t raw = 0;
    if (!rs.linSwitch) {
        // A factor near zero or negative cannot be divided by; the lowest valid raw value is
        // answered instead.
        if (rs.j1 < kTinyDivisor) return 1;
        // Inverse of the linear scale, with 0.5 added for rounding. For example, signal 500, J1
        // 0.5 and J0 −100 give 1000 + 100 + 0.5, which truncates to 1100.
        raw = qelsdk::SaturateCast<std::int32_t>(signal / rs.j1 - rs.j0 + 0.5);
    } else {
        const double d = signal - rs.j0;
        // Solving s − J0 = d·J1 / (1 − c·d) for d gives d = (s − J0) / (c·(s − J0) + J1). With the
        // numbers above, 2222.22 / 2.2222 = 1000, plus L 1000, gives 2000 again.
        const double e = rs.linCoef * d + rs.j1;
        if (e < kTinyDivisor) return 1;
        raw = std::int64_t{qelsdk::SaturateCast<std::int32_t>(d / e)} + rs.linOffset;
    }
    // A non-zero signal never maps back to raw 0, which means "no value".
    return static_cast<WORD>(std::clamp<std::int64_t>(raw, kMinRaw, kMaxRaw));
}

// K1 undoes the attenuation of emissivity and transmissions, and K2 removes the contributions of
// the reflected, atmospheric and optics temperatures computed in Update.
double CRadConverter::SignalToObjSig(double s) const { return s * m_dK1 - m_dK2; }

// With K1 0 (no object parameters, or emissivity 0), every object signal maps to the saturated
// signal.
double CRadConverter::ObjSigToSignal(double o) const { return m_dK1 > 0.0 ? (o + m_dK2) / m_dK1 : kMaxSignal; }

// The smallest value exp(B/T) or R/o + F may take. It keeps e − F above 0 and ln(e) above 0; for
// example, F 2 gives 2.0004, and any F up to 1 gives 1.0002.
double CRadConverter::PlanckFloor() const { return m_calib.f <= 1.0f ? 1.0002 : m_calib.f * 1.0002; }

// Planck form R / (exp(B/T) − F). For example, R 10000, B 1400, F 1 and 300 K give exp(4.6667) =
// 106.34 and an object signal of 10000 / 105.34 = 94.93. A zero, negative or NaN temperature, or
// one cold enough that exp would overflow, answers 0.
double CRadConverter::TempToObjSig(double kelvin) const
{
    if (!(kelvin > 0.0)) return 0.0;
    const double a = m_calib.b / kelvin;
    if (a >= kMaxExpArgument) return 0.0;
    const double e = std::max(std::exp(a), PlanckFloor());
    return m_calib.r / (e - m_calib.f);
}

double CRadConverter::ObjSigToTemp(double o) const
{
    if (!(o > 0.0)) return 0.0;
    // Inverse form B / ln(R/o + F): 94.93 gives ln(106.34) = 4.6667 and 1400 / 4.6667 = 300 K. A
    // zero, negative or NaN object signal answers 0 K.
    const double e = std::max(m_calib.r / o + m_calib.f, PlanckFloor());
    return m_calib.b / FastLn(e);
}

// The tests run in order: NaN, then strictly inside the trusted range, then above the hard
// maximum, then below the hard minimum. Anything left, between the trusted and hard limits or
// exactly on a trusted limit, stays unchanged and is uncertain. With trusted 10–900 and hard
// 5–1000, 950 stays and is uncertain, while 1200 becomes 1000 and is above. Raw 0 gives signal 0,
// which lies under every hard minimum, so it is clamped up and reported below.
double CRadConverter::ClampSignal(double s, LONG* pState) const
{
    LONG state = CLAMP_UNCERTAIN;
    if (std::isnan(s)) {
        state = CLAMP_NO_VALUE;
    } else if (s > m_dTrustedMin && s < m_dTrustedMax) {
        state = CLAMP_TRUSTED;
    } else if (s > m_dHardMax) {
        s = m_dHardMax;
        state = CLAMP_ABOVE;
    } else if (s < m_dHardMin) {
        s = m_dHardMin;
        state = CLAMP_BELOW;
    }
    if (pState) *pState = state;
    return s;
}

double CRadConverter::RawToTemp(LONG raw, LONG* pState) const
{
    LONG state = CLAMP_NO_VALUE;
    const double t = ObjSigToTemp(SignalToObjSig(ClampSignal(RawToSignal(raw), &state)));
    // A non-finite temperature overrides whatever the clamp state said.
    if (!std::isfinite(t)) {
        if (pState) *pState = CLAMP_NO_VALUE;
        return 0.0;
    }
    if (pState) *pState = state;
    return t;
}

double CRadConverter::EstimateTransmission() const
{
    // atmTemp is stored in kelvin; reading it through a Celsius-unit CQelTemp gives degrees
    // Celsius, which the water term needs.
    CQelTemp atm(QTEMP_CELSIUS, false);
    atm.FromFloat(&m_objPar.atmTemp);
    const double t = std::clamp(atm.Get(QTEMP_OWN), -30.0, 90.0);
    // The water content is the relative humidity times a cubic-exponential function of the clamped
    // Celsius temperature.
    const double h2o = m_objPar.relHum * std::exp(1.5587 + 0.06939 * t - 0.00027816 * t * t + 6.8455e-7 * t * t * t);
    // A humidity below 0 carries no water.
    const double q = h2o > 0.0 ? std::min(std::sqrt(h2o), 6.2365) : 0.0;
    const double x = m_calib.x;
    const double a1 = m_calib.alpha1 + m_calib.beta1 * q;
    const double a2 = m_calib.alpha2 + m_calib.beta2 * q;
    // The path cannot be shorter than nothing.
    const double distance = std::max(0.0, static_cast<double>(m_objPar.distance));
    // Attenuation goes with the square root of the distance. tau is a two-term mix weighted by x,
    // and slope is its derivative with respect to that root.
    const double r = std::sqrt(distance);
    const double e1 = std::exp(-a1 * r);
    const double e2 = std::exp(-a2 * r);
    // At distance 0 both exponentials are 1, so tau is exactly 1 for any x; with distance 0 the
    // slope test cannot fire, and the estimate is 1.0.
    const double tau = x * e1 + (1.0 - x) * e2;
    const double slope = -(x * a1 * e1 + (1.0 - x) * a2 * e2);
    // Constants that give no number are rejected like those that make the transmission
    // grow with distance.
    if (std::isnan(tau) || tau < kMinEstimatedTrans) return kMinEstimatedTrans;
    // A tau above 1 is kept as 1.0 only when the model's value at a root distance of 1000 does not
    // exceed 1.
    if (tau > 1.0) return x * std::exp(-1000.0 * a1) + (1.0 - x) * std::exp(-1000.0 * a2) <= 1.0 ? 1.0 : kMinEstimatedTrans;
    if (slope > 0.0 && distance > 0.0) return kMinEstimatedTrans;
    return tau;
}

void CRadConverter::Update()
{
    // A positive stored transmission is used as given; 0 or below asks for the estimate.
    const double eps = m_objPar.emissivity;
    const double tauExt = m_objPar.extOptTrans;
    const double tau = m_objPar.atmTrans > 0.0f ? m_objPar.atmTrans : EstimateTransmission();
    m_dTransmission = tau;

    const double product = tauExt * eps * tau;
    // K1 = 1 / (tauExt·eps·tau); for example, eps 0.95, tau 0.9 and tauExt 1 give 1 / 0.855 =
    // 1.1696. A product of 0 or below is kept as it is.
    m_dK1 = product > 0.0 ? 1.0 / product : product;

    double k2 = 0.0;
    // K2 sums a reflected term (1 − eps)/eps, an atmospheric term (1 − tau)/(eps·tau) and an
    // optics term, each times the object signal of its temperature. Emissivity 1 drops the
    // reflected term, and tauExt 1 (also what Init makes of 0) drops the optics term.
    if (eps > 0.0) {
        k2 += (1.0 - eps) / eps * TempToObjSig(m_objPar.reflTemp);
        if (tau > 0.0) {
            k2 += (1.0 - tau) / (eps * tau) * TempToObjSig(m_objPar.atmTemp);
            if (tauExt > 0.0 && tauExt < 1.0)
                k2 += (1.0 - tauExt) / (eps * tau * tauExt) * TempToObjSig(m_objPar.extOptTemp);
        }
    }
    m_dK2 = k2;

    m_dUpperBound = m_dUpperTrusted = kMaxSignal;
    m_dLowerBound = m_dLowerTrusted = kMinSignal;
    // A gain of 0 (emissivity 0) leaves no signal to bound: the calibration then bounds
    // nothing, as when there is none.
    if (!m_bHasCalib || m_dK1 == 0.0) return;
    // A calibration temperature as a signal, (W(T) + K2) / K1, widened by the margin. For example,
    // K1 1, K2 0 and W(calMax) 500 give an upper bound of 501.01. A non-finite result falls back
    // to the wide bound.
    const auto bound = [&](float kelvin, double margin, double fallback) {
        const double v = (TempToObjSig(kelvin) + m_dK2) / m_dK1 + margin;
        return std::isfinite(v) ? v : fallback;
    };
    m_dUpperBound = bound(m_calib.calMax, 1.01, kMaxSignal);
    m_dUpperTrusted = bound(m_calib.trustMax, 1.01, kMaxSignal);
    m_dLowerTrusted = bound(m_calib.trustMin, -0.01, kMinSignal);
    m_dLowerBound = bound(m_calib.calMin, -0.01, kMinSignal);
}

void CRadConverter::ComputeLimits()
{
    // The signal of 1e9 K is the top of the Planck curve, R / (PlanckFloor − F). Object signal 0
    // maps to K2/K1, the signal the surroundings alone would give. Both are then limited by the
    // calibration bounds and by the saturated and minimum signals.
    double hiCal = std::min(ObjSigToSignal(TempToObjSig(1e9)), m_dUpperBound);
    double loCal = std::max(ObjSigToSignal(0.0), m_dLowerBound);
    hiCal = std::clamp(hiCal, kMinSignal, kMaxSignal);
    loCal = std::clamp(loCal, kMinSignal, kMaxSignal);
    // The hard limits also stay within the signals of the valid raw range; without a raw-scale
    // block these come from the defaults, so highRaw 0xFFFE with J1 1 gives 65534.
    m_dHardMax = std::min(hiCal, RawToSignal(m_rawScale.highRaw));
    m_dHardMin = std::max(loCal, RawToSignal(m_rawScale.lowRaw));
    // The trusted range is kept inside the hard one, so ClampSignal never calls a clamped value
    // trusted.
    m_dTrustedMax = std::min(m_dUpperTrusted, m_dHardMax);
    m_dTrustedMin = std::max(m_dHardMin, m_dLowerTrusted);
}

// The output code selects the work by range: 0–3 is temperature in the unit of the low bits, 16–19
// is object signal, and 12–15 returns the raw count itself. Every other code, such as 4–11, 20 and
// above, or a negative code, returns false.
bool CRadConverter::RawToValue(LONG raw, LONG outputCode, double& value, LONG& state) const
{
    LONG clamp = CLAMP_NO_VALUE;
    if (IsTemperatureOutput(outputCode)) {
        value = KelvinToUnit(RawToTemp(raw, &clamp), outputCode);
    } else if (IsObjSigOutput(outputCode)) {
        value = SignalToObjSig(ClampSignal(RawToSignal(raw), &clamp));
        if (!std::isfinite(value)) {
            value = 0.0;
            clamp = CLAMP_NO_VALUE;
        }
    } else if (IsSignalOutput(outputCode)) {
        value = raw;
        state = VSTATE_VALUE;
        return true;
    } else {
        value = 0.0;
        state = VSTATE_INVALID;
        return false;
    }
    state = ClampStateToValueState(clamp);
    return true;
}

LONG CRadConverter::ValueToRaw(double value, LONG outputCode) const
{
    // Temperature → kelvin → object signal → signal → raw. For signal and other codes, the value
    // is rounded by adding 0.5.
    if (IsTemperatureOutput(outputCode))
        return SignalToRaw(ObjSigToSignal(TempToObjSig(UnitToKelvin(value, outputCode))));
    if (IsObjSigOutput(outputCode)) return SignalToRaw(ObjSigToSignal(value));
    return qelsdk::SaturateCast<LONG>(value + 0.5);
}
