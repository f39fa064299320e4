/*
 * Tests CRadConverter, which turns raw counts into signal through a raw scale and signal into
 * object signal through the gains K1 and K2 taken from the object parameters. It then turns object
 * signal into temperature through the Planck relation R / (exp(B / T) − F), using FastLn for the
 * inverse. Init takes the three parameter blocks by pointer, any of which may be absent, and
 * derives the gains, the transmission and the signal bounds that decide the clamp state reported
 * with each value. Later tests feed damaged blocks and check that outputs stay finite, and they
 * read the blocks from their little-endian byte layouts.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "radiometry/FastLn.h"
#include "radiometry/RadConverter.h"
#include "radiometry/QelUnits.h"

namespace {

// Used by the damage cases to corrupt calibration, scale and parameter fields.
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();

// A camera's calibration: R 1500000, B 1400, F 1; the atmospheric constants; calibrated
// from 243.15 K to 423.15 K, trusted from 253.15 K to 403.15 K.
RadCalib Calib()
{
    RadCalib c;
    c.r = 1500000.0f;
    c.b = 1400.0f;
    c.f = 1.0f;
    // The alpha, beta and X constants matter only when atmTrans is 0 and Init estimates the
    // transmission itself.
    c.alpha1 = 0.006569f;
    c.alpha2 = 0.01262f;
    c.beta1 = -0.002276f;
    c.beta2 = -0.00667f;
    c.x = 1.9f;
    // calMax and calMin give the hard bounds, and trustMax and trustMin the trusted ones; each is
    // turned into a signal with S and widened by 1.01 above or 0.01 below, e.g. S(423.15) + 1.01 =
    // 56938.65.
    c.calMax = 423.15f;
    c.calMin = 243.15f;
    c.trustMax = 403.15f;
    c.trustMin = 253.15f;
    return c;
}

// Parameters that make the object signal the signal itself: K1 1, K2 0.
RadObjPar Unity()
{
    RadObjPar p;
    // K2 sums terms weighted by 1 − emissivity, 1 − atmTrans and 1 − extOptTrans; with all three
    // at 1 every term is zero and K1 = 1 / (1 × 1 × 1).
    p.emissivity = 1.0f;
    p.distance = 0.0f;
    p.reflTemp = 293.15f;
    p.atmTemp = 293.15f;
    p.extOptTemp = 293.15f;
    p.extOptTrans = 1.0f;
    p.atmTrans = 1.0f;
    p.relHum = 0.5f;
    return p;
}

// S(T) = R / (exp(B / T) - F), worked by hand.
double S(double t) { return 1500000.0 / (std::exp(1400.0 / t) - 1.0); }

CRadConverter UnityEngine(const RadRawScale* rs = nullptr)
{
    // With no raw scale passed, the default one applies: offset 0, factor 1, raw 1 to 0xFFFE. The
    // converter is returned by value, so tests rely on its copy and assignment.
    const RadObjPar op = Unity();
    const RadCalib cb = Calib();
    CRadConverter c;
    c.Init(rs, &op, &cb);
    return c;
}

// ---- Raw value and signal ------------------------------------------------------------------

TEST(RadConverter, RawScaleDefaultsWhenAbsent)
{
    const CRadConverter c = UnityEngine();
    EXPECT_FALSE(c.HasRawScale());
    EXPECT_EQ(0, c.RawScale().j0);
    EXPECT_EQ(1.0f, c.RawScale().j1);
    EXPECT_EQ(1, c.RawScale().lowRaw);
    EXPECT_EQ(0xFFFE, c.RawScale().highRaw);
    // Raw 0 is kept as "no value" and gives signal 0 on any scale.
    EXPECT_EQ(0.0, c.RawToSignal(0));
    EXPECT_EQ(1234.0, c.RawToSignal(1234));
    EXPECT_EQ(0, c.SignalToRaw(0.0));
    // SignalToRaw adds 0.5 and truncates, so 1234.4 gives 1234 and 1234.5 gives 1235.
    EXPECT_EQ(1234, c.SignalToRaw(1234.4));
    EXPECT_EQ(1235, c.SignalToRaw(1234.5));
}

TEST(RadConverter, LinearRawScale)
{
    RadRawScale rs;
    rs.j0 = -100;
    rs.j1 = 0.5f;
    const CRadConverter c = UnityEngine(&rs);
    struct Case {
        LONG raw;
        double signal;
    };
    const Case cases[] = {
        {0, 0.0},          // no value
        {1000, 450.0},     // (1000 - 100) x 0.5
        {70000, 32717.5},  // taken as 65535
        {-5, -49.5},       // taken as 1
        {65535, 32717.5},
    };
    // Signal is (raw + j0) × j1, with raw first clamped to 1..65535 unless it is 0.
    for (const Case& c0 : cases) {
        SCOPED_TRACE(c0.raw);
        EXPECT_DOUBLE_EQ(c0.signal, c.RawToSignal(c0.raw));
    }
    EXPECT_EQ(1000, c.SignalToRaw(450.0));   // 450 / 0.5 + 100 + 0.5, truncated
    EXPECT_EQ(1000, c.SignalToRaw(450.2));
    // SignalToRaw clamps its result to 1..65535, and a NaN signal gives 1.
    EXPECT_EQ(1, c.SignalToRaw(-1e9));        // clamped to 1..65535
    EXPECT_EQ(65535, c.SignalToRaw(1e30));
    EXPECT_EQ(1, c.SignalToRaw(std::numeric_limits<double>::quiet_NaN()));
}

TEST(RadConverter, LinearisedRawScale)
{
    RadRawScale rs;
    rs.j0 = 10;
    rs.j1 = 2.0f;
    rs.linSwitch = 1;
    rs.linCoef = 1.0f / 32768.0f;
    rs.linOffset = 100;
    const CRadConverter c = UnityEngine(&rs);
    // d = raw - 100, q = 1 - d / 32768, signal = 2 d / q + 10.
    EXPECT_DOUBLE_EQ(2072.95643414757, c.RawToSignal(1100));
    EXPECT_DOUBLE_EQ(683247.9358437936, c.RawToSignal(30000));
    // For 40000: d = 39900, so q = 1 − 1.2177 is negative, which is below the 0.0001 floor, and
    // the signal saturates at 100000.
    EXPECT_EQ(100000.0, c.RawToSignal(40000));  // q below 0.0001: saturated
    EXPECT_EQ(0.0, c.RawToSignal(0));
    // Back: d = s - 10, e = d / 32768 + 2, raw = trunc(d / e) + 100, no rounding term.
    EXPECT_EQ(1100, c.SignalToRaw(2072.95643414757));
    EXPECT_EQ(1100, c.SignalToRaw(2072.96));
    EXPECT_EQ(1099, c.SignalToRaw(2072.95));  // 999.997, truncated
    // The signal −65545 gives d = −65555 and e = 2 − 2.00061 = −0.00061, which is below 0.0001, so
    // the raw value is 1.
    EXPECT_EQ(1, c.SignalToRaw(-65536.0 - 10.0 + 1.0));  // e below 0.0001
}

// A scale whose divisor vanishes on the other side of its offset saturates as well,
// instead of dividing by zero or turning negative.
TEST(RadConverter, LinearisationSaturatesOnEitherSideOfItsOffset)
{
    RadRawScale rs;
    rs.linSwitch = 1;
    rs.linCoef = -1.0f / 32768.0f;
    rs.linOffset = 60000;
    const CRadConverter c = UnityEngine(&rs);
    // With a negative coefficient, q = 1 − linCoef × d falls as d grows negative, so raw values
    // below the offset reach the floor instead.
    EXPECT_EQ(100000.0, c.RawToSignal(1));       // d -59999, q = 1 - 1.83
    EXPECT_EQ(100000.0, c.RawToSignal(27232));   // d -32768, q = 0 exactly
    // For 50000: d = −10000 and q = 1 − 0.305 = 0.695, an ordinary division.
    EXPECT_TRUE(std::isfinite(c.RawToSignal(50000)));
}

TEST(RadConverter, SignalToRawOfAVanishingFactorIsOne)
{
    RadRawScale rs;
    // A factor of 0.00005 counts as vanishing, just as 0 does, and the inverse returns the lowest
    // raw value.
    rs.j1 = 0.00005f;
    CRadConverter c = UnityEngine(&rs);
    EXPECT_EQ(1, c.SignalToRaw(1000.0));
    rs.j1 = 0.0f;
    c = UnityEngine(&rs);
    EXPECT_EQ(1, c.SignalToRaw(1000.0));
    // With a zero factor every raw value scales to signal 0.
    EXPECT_EQ(0.0, c.RawToSignal(1000));
}

// ---- Planck relation and FastLn ------------------------------------------------------------

TEST(RadConverter, TemperatureToObjectSignal)
{
    const CRadConverter c = UnityEngine();
    // Zero, negative, NaN and tiny temperatures all give object signal 0 instead of an overflow or
    // a NaN.
    EXPECT_EQ(0.0, c.TempToObjSig(0.0));
    EXPECT_EQ(0.0, c.TempToObjSig(-5.0));
    EXPECT_EQ(0.0, c.TempToObjSig(1.9));  // B / T = 736.8: exp would overflow
    EXPECT_EQ(0.0, c.TempToObjSig(std::numeric_limits<double>::quiet_NaN()));
    // S(300) = 1500000 / (exp(4.6667) − 1) = 1500000 / 105.34 = 14239.24.
    EXPECT_NEAR(14239.24344365115, c.TempToObjSig(300.0), 1e-8);
    // Very hot: exp(B / T) is raised to the floor 1.0002, R / 0.0002.
    EXPECT_NEAR(7.5e9, c.TempToObjSig(1e9), 1.0);
}

TEST(RadConverter, ObjectSignalToTemperatureUsesFastLn)
{
    const CRadConverter c = UnityEngine();
    // Non-positive object signals read as 0 K.
    EXPECT_EQ(0.0, c.ObjSigToTemp(0.0));
    EXPECT_EQ(0.0, c.ObjSigToTemp(-1.0));
    // B / FastLn(R / o + 1), worked through the approximation step by step.
    struct Case {
        double o;
        double kelvin;
    };
    const Case cases[] = {
        {14239.0, 299.9989116052871},
        {1000.0, 191.41668849945697},
        {30000.0, 356.0686882556296},
        {65535.0, 441.16740187233273},
        {1.0, 98.4461240054794},
    };
    // The signal 14239 reads 299.9989 rather than 300, because S(300) is 14239.24; the 1e-9
    // tolerance pins FastLn's own output, not the exact logarithm.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.o);
        EXPECT_NEAR(k.kelvin, c.ObjSigToTemp(k.o), 1e-9);
    }
    // With F = 1 the floor is 1.0002: an object signal so large that R / o vanishes gives
    // B / FastLn(1.0002), large but finite.
    EXPECT_NEAR(1400.0 / qelrad::FastLn(1.0002), c.ObjSigToTemp(1e30), 1e-3);
    // This second check pins the value FastLn gives at 1.0002.
    EXPECT_NEAR(6999997.587325241, c.ObjSigToTemp(1e30), 1e-3);
}

TEST(RadConverter, SignalOfATemperatureGivesTheTemperatureBack)
{
    const CRadConverter c = UnityEngine();
    // The range runs from below calMin to calMax, including the trusted edges.
    for (double t : {200.0, 253.15, 273.15, 300.0, 350.0, 400.0, 423.15}) {
        SCOPED_TRACE(t);
        // FastLn errs by at most 2.1e-8 in ln(R / S + F), about B / ln^2 of that in kelvin.
        EXPECT_NEAR(t, c.ObjSigToTemp(c.TempToObjSig(t)), 2e-5);
        // The forward path uses the exact exponential, so it matches S to a relative 1e-9.
        EXPECT_NEAR(S(t), c.TempToObjSig(t), 1e-9 * S(t));
    }
}

TEST(RadConverter, FloorFollowsFAboveOne)
{
    RadCalib cb = Calib();
    // With F = 2, the floor on exp(B / T) becomes F × 1.0002, both forward and in the argument to
    // FastLn.
    cb.f = 2.0f;
    const RadObjPar op = Unity();
    CRadConverter c;
    c.Init(nullptr, &op, &cb);
    // exp(B / T) below 2 x 1.0002 is raised to it: R / (2.0004 - 2).
    EXPECT_NEAR(1500000.0 / (2.0 * 1.0002 - 2.0), c.TempToObjSig(1e6), 1e-3);
    EXPECT_NEAR(1400.0 / qelrad::FastLn(2.0 * 1.0002), c.ObjSigToTemp(1e30), 1e-6);
}

// ---- Gain, offset and limits ---------------------------------------------------------------

TEST(RadConverter, GainAndOffsetFromTheObjectParameters)
{
    RadObjPar op;
    op.emissivity = 0.9f;
    op.atmTrans = 0.8f;
    op.extOptTrans = 0.5f;
    op.reflTemp = 293.15f;
    op.atmTemp = 283.15f;
    op.extOptTemp = 303.15f;
    const RadCalib cb = Calib();
    CRadConverter c;
    c.Init(nullptr, &op, &cb);
    // A non-zero atmTrans is used as given, so the transmission is the float 0.8 widened to
    // double.
    EXPECT_EQ(static_cast<double>(0.8f), c.GetTransmission());
    // K1 = 1 / (0.5 x 0.9 x 0.8); K2 = 0.1 / 0.9 S(Trefl) + 0.2 / 0.72 S(Tatm) + 0.5 / 0.36 S(Text).
    EXPECT_NEAR(2.777777809971646, c.GetK1(), 1e-12);
    EXPECT_NEAR(25175.80069954174, c.GetK2(), 1e-7);
    // Object signal = K1 × s − K2: 2.7778 × 20000 − 25175.80 = 30379.76.
    EXPECT_NEAR(30379.755499891184, c.SignalToObjSig(20000.0), 1e-7);
    // The inverse is (o + K2) / K1.
    EXPECT_NEAR(20000.0, c.ObjSigToSignal(30379.755499891184), 1e-9);
    LONG state = -1;
    // Raw 20000 is signal 20000 on the default scale and object signal 30379.76, which is inside
    // the trusted band 5970..48043, so it reads 357.19 K with CLAMP_TRUSTED.
    EXPECT_NEAR(357.18889467347714, c.RawToTemp(20000, &state), 1e-9);
    EXPECT_EQ(CLAMP_TRUSTED, state);
    // A raw value whose object signal is S(350 K) reads 350 K.
    const double raw = c.ObjSigToSignal(S(350.0));
    RadRawScale rs;
    // The factor is chosen so that raw 20000 scales to exactly the signal whose object signal is
    // S(350).
    rs.j1 = static_cast<float>(raw / 20000.0);
    // Re-initialising replaces the raw scale while the object parameters and calibration stay the
    // same.
    c.Init(&rs, &op, &cb);
    EXPECT_NEAR(350.0, c.RawToTemp(20000, nullptr), 1e-4);
}

TEST(RadConverter, ExternalOpticsOnlyCountWhenTheyAbsorb)
{
    RadObjPar op = Unity();
    op.emissivity = 0.5f;
    const RadCalib cb = Calib();
    CRadConverter c;
    c.Init(nullptr, &op, &cb);
    // Transmission 1: the third term is 0.
    EXPECT_NEAR(2.0, c.GetK1(), 1e-12);
    EXPECT_NEAR(S(293.15f), c.GetK2(), 1e-6);
}

TEST(RadConverter, BoundsAndLimitsFromTheCalibration)
{
    const CRadConverter c = UnityEngine();
    EXPECT_NEAR(56938.650030949, c.GetUpperBound(), 1e-6);       // S(423.15) + 1.01
    EXPECT_NEAR(48043.884905788, c.GetUpperTrustedBound(), 1e-6);  // S(403.15) + 1.01
    EXPECT_NEAR(5970.753856843006, c.GetLowerTrustedBound(), 1e-6);  // S(253.15) - 0.01
    EXPECT_NEAR(4752.251980893842, c.GetLowerBound(), 1e-6);       // S(243.15) - 0.01
    EXPECT_NEAR(56938.650030949, c.GetHardMax(), 1e-6);   // below the raw scale's 65534
    EXPECT_NEAR(4752.251980893842, c.GetHardMin(), 1e-6);
    EXPECT_NEAR(48043.884905788, c.GetTrustedMax(), 1e-6);
    EXPECT_NEAR(5970.753856843006, c.GetTrustedMin(), 1e-6);

    // The raw scale limits the hard range too.
    RadRawScale rs;
    // Through the default scale, raw limits 5000..40000 become signal limits.
    rs.lowRaw = 5000;
    rs.highRaw = 40000;
    const CRadConverter r = UnityEngine(&rs);
    // 40000 is tighter than the calibrated 56938 and replaces it; the trusted maximum 48043 is
    // then capped to the hard maximum too.
    EXPECT_EQ(40000.0, r.GetHardMax());
    EXPECT_EQ(5000.0, r.GetHardMin());
    EXPECT_EQ(40000.0, r.GetTrustedMax());
    // The trusted minimum 5970 lies above the raw limit 5000, so it stays.
    EXPECT_NEAR(5970.753856843006, r.GetTrustedMin(), 1e-6);
}

TEST(RadConverter, WithoutCalibrationTheBoundsAreOpen)
{
    const RadObjPar op = Unity();
    CRadConverter c;
    c.Init(nullptr, &op, nullptr);
    // Without a calibration, the bounds fall back to 100000 above and 1e-6 below.
    EXPECT_EQ(100000.0, c.GetUpperBound());
    EXPECT_EQ(100000.0, c.GetUpperTrustedBound());
    EXPECT_EQ(1e-6, c.GetLowerTrustedBound());
    EXPECT_EQ(1e-6, c.GetLowerBound());
}

TEST(RadConverter, ClampStatesAndTheirValueStates)
{
    const CRadConverter c = UnityEngine();
    struct Case {
        double s;
        double clamped;
        LONG state;
        LONG valueState;
    };
    const double hardMax = c.GetHardMax(), hardMin = c.GetHardMin();
    // Strictly inside the trusted bounds gives TRUSTED; from the trusted edge up to the hard bound
    // gives UNCERTAIN; beyond a hard bound the signal is clamped to it with ABOVE or BELOW; NaN
    // gives NO_VALUE.
    const Case cases[] = {
        {14239.0, 14239.0, CLAMP_TRUSTED, VSTATE_VALUE},
        {c.GetTrustedMax(), c.GetTrustedMax(), CLAMP_UNCERTAIN, VSTATE_UNCERTAIN},  // not strictly inside
        {50000.0, 50000.0, CLAMP_UNCERTAIN, VSTATE_UNCERTAIN},
        {5000.0, 5000.0, CLAMP_UNCERTAIN, VSTATE_UNCERTAIN},
        {60000.0, hardMax, CLAMP_ABOVE, VSTATE_ABOVE},
        {100.0, hardMin, CLAMP_BELOW, VSTATE_BELOW},
        {std::numeric_limits<double>::quiet_NaN(), 0.0, CLAMP_NO_VALUE, VSTATE_INVALID},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.s);
        LONG state = -1;
        const double out = c.ClampSignal(k.s, &state);
        // The clamped output is compared only for numeric inputs.
        if (!std::isnan(k.s)) {
            EXPECT_EQ(k.clamped, out);
        }
        EXPECT_EQ(k.state, state);
        EXPECT_EQ(k.valueState, ClampStateToValueState(state));
    }
    // The state pointer may be null.
    EXPECT_EQ(hardMax, c.ClampSignal(60000.0, nullptr));
    // A state outside the known ones maps to VSTATE_INVALID.
    EXPECT_EQ(VSTATE_INVALID, ClampStateToValueState(7));
}

TEST(RadConverter, RawToValueForEveryOutput)
{
    const CRadConverter c = UnityEngine();
    struct Case {
        LONG raw;
        LONG code;
        double value;
        LONG state;
    };
    // Codes 0 to 3 give Celsius, Fahrenheit and kelvin twice. The signal-domain codes shown equal
    // the raw value here because the default scale and unity gains make raw, signal and object
    // signal the same.
    const double t = 299.9989116052871;  // raw 14239 in kelvin
    const Case cases[] = {
        {14239, 0, t - 273.15, VSTATE_VALUE},
        {14239, 1, t * 1.8 - 459.67, VSTATE_VALUE},
        {14239, 2, t, VSTATE_VALUE},
        {14239, 3, t, VSTATE_VALUE},
        {14239, 12, 14239.0, VSTATE_VALUE},  // signal outputs: the raw value itself
        {14239, 15, 14239.0, VSTATE_VALUE},
        {14239, 16, 14239.0, VSTATE_VALUE},  // object signal: K1 1, K2 0
        {50000, 18, 50000.0, VSTATE_UNCERTAIN},
        {60000, 2, c.ObjSigToTemp(c.GetHardMax()), VSTATE_ABOVE},
        {100, 2, c.ObjSigToTemp(c.GetHardMin()), VSTATE_BELOW},
        {100, 17, c.GetHardMin(), VSTATE_BELOW},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.raw << " code " << k.code);
        double value = -1;
        LONG state = -1;
        EXPECT_TRUE(c.RawToValue(k.raw, k.code, value, state));
        EXPECT_NEAR(k.value, value, 1e-9);
        EXPECT_EQ(k.state, state);
    }
    // Each of these codes makes RawToValue return false and set VSTATE_INVALID.
    for (LONG code : {4, 7, 8, 11, 20, 23}) {
        SCOPED_TRACE(code);
        double value = -1;
        LONG state = -1;
        EXPECT_FALSE(c.RawToValue(14239, code, value, state));
        EXPECT_EQ(VSTATE_INVALID, state);
    }
}

TEST(RadConverter, ValueToRawInvertsRawToValue)
{
    const CRadConverter c = UnityEngine();
    // Each supported code must come back within one raw count after ValueToRaw.
    for (LONG code : {0, 1, 2, 3, 16, 19}) {
        for (LONG raw : {6000, 14239, 30000, 48000}) {
            SCOPED_TRACE(testing::Message() << raw << " code " << code);
            double value = 0;
            LONG state = 0;
            ASSERT_TRUE(c.RawToValue(raw, code, value, state));
            const LONG back = c.ValueToRaw(value, code);
            EXPECT_NEAR(raw, back, 1);
        }
    }
    // Signal codes add 0.5 and truncate, so 1234.5 gives 1235 and 1234.4 gives 1234.
    EXPECT_EQ(1235, c.ValueToRaw(1234.5, 12));
    EXPECT_EQ(1234, c.ValueToRaw(1234.4, 13));
    EXPECT_EQ(0, c.ValueToRaw(-0.7, 20));  // truncated toward zero after + 0.5
    // Values too large saturate at the LONG maximum, and NaN gives 0.
    EXPECT_EQ(std::numeric_limits<LONG>::max(), c.ValueToRaw(1e300, 12));
    EXPECT_EQ(0, c.ValueToRaw(std::numeric_limits<double>::quiet_NaN(), 12));
}

// ---- Transmission estimate -----------------------------------------------------------------

TEST(RadConverter, TransmissionEstimate)
{
    // With atmTrans 0, Init estimates the transmission from distance, humidity and air temperature
    // using the calibration's X, alphas and betas. The estimate floors at 0.4, air temperature is
    // held to −30..90 °C, and at distance 0 the two weighted terms sum to X + (1 − X) = 1.
    struct Case {
        float atmTemp;
        float relHum;
        float distance;
        double tau;
    };
    const Case cases[] = {
        {293.15f, 0.5f, 1.0f, 0.9939431381385919},
        {293.15f, 0.5f, 10.0f, 0.9806987013775021},
        {293.15f, 0.5f, 100.0f, 0.9374546713221842},
        {293.15f, 0.5f, 1000.0f, 0.7860852952005084},
        {293.15f, 0.5f, 9999.0f, 0.4},                // below 0.4: the floor
        {293.15f, 0.9f, 30.0f, 0.9553631260935378},
        {293.15f, 0.0f, 10.0f, 0.9961483137514364},   // no water: q = 0
        {393.15f, 0.5f, 10.0f, 0.960003980370229},    // 120 C taken as 90 C
        {363.15f, 0.5f, 10.0f, 0.960003980370229},
        {223.15f, 0.5f, 10.0f, 0.9938088516314106},   // -50 C taken as -30 C
        {243.15f, 0.5f, 10.0f, 0.9938088516314106},
        {293.15f, 0.5f, 0.0f, 1.0},                   // X + 1 - X
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.atmTemp << " K, " << k.relHum << ", " << k.distance << " m");
        RadObjPar op = Unity();
        op.atmTrans = 0.0f;  // estimated
        op.atmTemp = k.atmTemp;
        op.relHum = k.relHum;
        op.distance = k.distance;
        const RadCalib cb = Calib();
        CRadConverter c;
        c.Init(nullptr, &op, &cb);
        EXPECT_NEAR(k.tau, c.EstimateTransmission(), 1e-12);
        EXPECT_NEAR(k.tau, c.GetTransmission(), 1e-12);
    }
}

TEST(RadConverter, TransmissionGrowingWithDistanceIsRejected)
{
    RadCalib cb = Calib();
    // With X 0.5, alpha1 −0.05 and alpha2 1, the two terms pull in opposite directions, so the
    // estimate can rise with distance.
    cb.x = 0.5f;
    cb.alpha1 = -0.05f;
    cb.alpha2 = 1.0f;
    cb.beta1 = cb.beta2 = 0.0f;
    RadObjPar op = Unity();
    op.atmTrans = 0.0f;
    CRadConverter c;
    // 1 m: 0.5 e^0.05 + 0.5 e^-1, falling with distance there.
    op.distance = 1.0f;
    c.Init(nullptr, &op, &cb);
    EXPECT_NEAR(0.5 * std::exp(0.05) + 0.5 * std::exp(-1.0), c.EstimateTransmission(), 1e-7);
    // 9 m: 0.61 but rising.
    op.distance = 9.0f;
    c.Init(nullptr, &op, &cb);
    // At 9 m the formula gives 0.61, but it is rising there, so the floor 0.4 is returned.
    EXPECT_EQ(0.4, c.EstimateTransmission());
    // Above 1 and still above 1 at the far test point: rejected; falling back below 1: 1.0.
    cb.x = 1.0f;
    op.distance = 4.0f;
    c.Init(nullptr, &op, &cb);
    EXPECT_EQ(0.4, c.EstimateTransmission());
    cb = Calib();
    cb.x = 1.5f;
    cb.alpha1 = 0.01f;
    cb.alpha2 = 0.5f;
    cb.beta1 = cb.beta2 = 0.0f;
    op.distance = 0.01f;
    c.Init(nullptr, &op, &cb);
    // Here the estimate starts above 1 and falls back below it further out, so it is capped at
    // 1.0.
    EXPECT_EQ(1.0, c.EstimateTransmission());
}

// ---- File values that must not reach an integer as inf or NaN ------------------------------

TEST(RadConverter, ExternalOpticsTransmissionZeroMeansNoOptics)
{
    RadObjPar op = Unity();
    // An external-optics transmission of 0 is treated as 1, leaving K1 at 1 and raw 14239 reading
    // the same as with unity parameters.
    op.extOptTrans = 0.0f;
    const RadCalib cb = Calib();
    CRadConverter c;
    c.Init(nullptr, &op, &cb);
    EXPECT_EQ(1.0, c.GetK1());
    LONG state = 0;
    EXPECT_NEAR(299.9989116052871, c.RawToTemp(14239, &state), 1e-9);
    EXPECT_EQ(CLAMP_TRUSTED, state);
}

TEST(RadConverter, EmissivityZeroLeavesFiniteLimits)
{
    RadObjPar op = Unity();
    op.emissivity = 0.0f;
    const RadCalib cb = Calib();
    CRadConverter c;
    c.Init(nullptr, &op, &cb);
    // With zero emissivity both gains are 0, the bounds fall back to open, and the inverse gain
    // saturates at 100000.
    EXPECT_EQ(0.0, c.GetK1());
    EXPECT_EQ(0.0, c.GetK2());
    EXPECT_EQ(100000.0, c.GetUpperBound());
    EXPECT_EQ(1e-6, c.GetLowerBound());
    EXPECT_EQ(100000.0, c.ObjSigToSignal(5.0));
}

// Damaged blocks: every conversion stays finite, every state is one of the five, and the
// inverse stays a raw value.
TEST(RadConverter, DamagedBlocksGiveFiniteValuesAndKnownStates)
{
    struct Case {
        const char* name;
        void (*damage)(RadRawScale&, RadObjPar&, RadCalib&);
    };
    // Each lambda corrupts one block or field pair before Init, starting from the same valid
    // parameters.
    const Case cases[] = {
        {"zero R, B and F", [](RadRawScale&, RadObjPar&, RadCalib& c) { c.r = c.b = c.f = 0; }},
        {"NaN R", [](RadRawScale&, RadObjPar&, RadCalib& c) { c.r = kNaNf; }},
        {"infinite B", [](RadRawScale&, RadObjPar&, RadCalib& c) { c.b = kInff; }},
        {"negative F", [](RadRawScale&, RadObjPar&, RadCalib& c) { c.f = -3; }},
        {"huge F", [](RadRawScale&, RadObjPar&, RadCalib& c) { c.f = 3e38f; }},
        {"NaN atmospheric constants", [](RadRawScale&, RadObjPar& p, RadCalib& c) { c.x = kNaNf; p.atmTrans = 0; }},
        {"atmospheric constants that overflow", [](RadRawScale&, RadObjPar& p, RadCalib& c) {
             c.alpha1 = -3e38f; c.x = 0; p.atmTrans = 0; p.distance = 100; }},
        {"negative humidity and distance", [](RadRawScale&, RadObjPar& p, RadCalib&) {
             p.relHum = -1; p.distance = -4; p.atmTrans = 0; }},
        {"zero emissivity", [](RadRawScale&, RadObjPar& p, RadCalib&) { p.emissivity = 0; }},
        {"negative emissivity", [](RadRawScale&, RadObjPar& p, RadCalib&) { p.emissivity = -0.5f; }},
        {"subnormal emissivity", [](RadRawScale&, RadObjPar& p, RadCalib&) { p.emissivity = 1e-45f; }},
        {"negative external optics", [](RadRawScale&, RadObjPar& p, RadCalib&) { p.extOptTrans = -1; }},
        {"tiny transmissions", [](RadRawScale&, RadObjPar& p, RadCalib&) {
             p.emissivity = 1e-45f; p.atmTrans = 1e-45f; p.extOptTrans = 1e-45f; }},
        {"NaN object parameters", [](RadRawScale&, RadObjPar& p, RadCalib&) {
             p.emissivity = p.reflTemp = p.atmTrans = p.extOptTrans = kNaNf; }},
        {"zero raw factor", [](RadRawScale& r, RadObjPar&, RadCalib&) { r.j1 = 0; }},
        {"NaN raw factor", [](RadRawScale& r, RadObjPar&, RadCalib&) { r.j1 = kNaNf; }},
        {"huge raw factor and offset", [](RadRawScale& r, RadObjPar&, RadCalib&) {
             r.j1 = 3e38f; r.j0 = 2147483647; }},
        {"lowest offset", [](RadRawScale& r, RadObjPar&, RadCalib&) { r.j0 = -2147483647 - 1; }},
        {"linearised with NaN coefficient", [](RadRawScale& r, RadObjPar&, RadCalib&) {
             r.linSwitch = 1; r.linCoef = kNaNf; }},
        {"linearised with zero factor", [](RadRawScale& r, RadObjPar&, RadCalib&) {
             r.linSwitch = 1; r.j1 = 0; r.linCoef = 0; r.linOffset = -2147483647 - 1; }},
        {"raw limits reversed", [](RadRawScale& r, RadObjPar&, RadCalib&) { r.lowRaw = 60000; r.highRaw = 2; }},
        {"calibration temperatures zero", [](RadRawScale&, RadObjPar&, RadCalib& c) {
             c.calMax = c.calMin = c.trustMax = c.trustMin = 0; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RadRawScale rs;
        RadObjPar op = Unity();
        RadCalib cb = Calib();
        k.damage(rs, op, cb);
        CRadConverter c;
        c.Init(&rs, &op, &cb);
        // Every derived quantity stays finite, whatever the damage.
        for (double v : {c.GetK1(), c.GetK2(), c.GetTransmission(), c.GetHardMax(), c.GetHardMin(),
                         c.GetTrustedMax(), c.GetTrustedMin()})
            EXPECT_TRUE(std::isfinite(v)) << v;
        // The raw values include 0 and values past 65535; every state lies between VSTATE_INVALID
        // and VSTATE_ABOVE, and the inverse stays within 0..65535.
        for (LONG raw : {0, 1, 2, 100, 1000, 14239, 30000, 65534, 65535, 70000}) {
            for (LONG code : {0, 1, 2, 16}) {
                double value = 0;
                LONG state = -1;
                ASSERT_TRUE(c.RawToValue(raw, code, value, state));
                EXPECT_TRUE(std::isfinite(value)) << raw << " code " << code;
                EXPECT_GE(state, VSTATE_INVALID);
                EXPECT_LE(state, VSTATE_ABOVE);
                const LONG back = c.ValueToRaw(value, code);
                EXPECT_GE(back, 0);
                EXPECT_LE(back, 65535);
            }
        }
        // SignalToRaw and ObjSigToTemp are also probed directly at extreme, tiny and negative
        // signals.
        for (double s : {0.0, 1e-300, 1.0, 1e5, 1e300, -1e300}) {
            EXPECT_LE(c.SignalToRaw(s), 65535);
            EXPECT_TRUE(std::isfinite(c.ObjSigToTemp(s))) << s;
        }
    }
}

// ---- Blocks as stored ----------------------------------------------------------------------

std::vector<std::uint8_t> Le32(std::initializer_list<std::uint32_t> words)
{
    // Each word is written lowest byte first, building blocks in the little-endian order the
    // readers expect.
    std::vector<std::uint8_t> out;
    for (std::uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    return out;
}

TEST(RadConverter, BlocksReadAsStored)
{
    // Raw-scale block: J0 -100, J1 0.5, raw 5..60000, linearised, c 0.25, L 7, then unused.
    auto raw = Le32({0xFFFFFF9C, 0x3F000000, 0xEA600005, 0x00000001, 0x3E800000, 7});
    // 48 bytes is the smallest raw-scale block accepted. The filler bytes past the fields must not
    // affect the result.
    raw.resize(48, 0xEE);
    // Object-parameter block: 0.5, 2, 300, 280, 310, 0.875, 0.25, 0.625, then unused.
    auto obj = Le32({0x3F000000, 0x40000000, 0x43960000, 0x438C0000, 0x439B0000, 0x3F600000, 0x3E800000,
                     0x3F200000});
    obj.resize(48, 0xEE);
    // Calibration block: R at 8, B at 12, F at 16, alpha1..X at 32..48, temperatures at 72..84.
    std::vector<std::uint8_t> cal(132, 0xEE);
    // Writes one word at the given byte offset.
    const auto put = [&](std::size_t at, std::uint32_t v) {
        const auto b = Le32({v});
        std::memcpy(&cal[at], b.data(), 4);
    };
    put(8, 0x49B71B00);   // 1500000
    put(12, 0x44AF0000);  // 1400
    put(16, 0x3F800000);  // 1
    put(32, 0x3F000000);  // alpha1 0.5
    put(36, 0x3E800000);  // alpha2 0.25
    put(40, 0x3E000000);  // beta1 0.125
    put(44, 0x3D800000);  // beta2 0.0625
    put(48, 0x3FC00000);  // X 1.5
    put(72, 0x43D38000);  // 423
    put(76, 0x43730000);  // 243
    put(80, 0x43C98000);  // 403
    put(84, 0x437D0000);  // 253

    RadRawScale rs;
    ASSERT_TRUE(RadRawScale::Read(raw, rs));
    EXPECT_EQ(-100, rs.j0);
    EXPECT_EQ(0.5f, rs.j1);
    EXPECT_EQ(5, rs.lowRaw);
    EXPECT_EQ(60000, rs.highRaw);
    EXPECT_EQ(1, rs.linSwitch);
    EXPECT_EQ(0.25f, rs.linCoef);
    EXPECT_EQ(7, rs.linOffset);

    RadObjPar op;
    ASSERT_TRUE(RadObjPar::Read(obj, op));
    EXPECT_EQ(0.5f, op.emissivity);
    EXPECT_EQ(2.0f, op.distance);
    EXPECT_EQ(300.0f, op.reflTemp);
    EXPECT_EQ(280.0f, op.atmTemp);
    EXPECT_EQ(310.0f, op.extOptTemp);
    EXPECT_EQ(0.875f, op.extOptTrans);
    EXPECT_EQ(0.25f, op.atmTrans);
    EXPECT_EQ(0.625f, op.relHum);
    std::vector<std::uint8_t> written(48, 0xEE);
    // Write fills only the fields, so the filler past them survives and the output equals the
    // original block.
    ASSERT_TRUE(op.Write(written));
    EXPECT_EQ(obj, written);

    RadCalib cb;
    ASSERT_TRUE(RadCalib::Read(cal, cb));
    EXPECT_EQ(1500000.0f, cb.r);
    EXPECT_EQ(1400.0f, cb.b);
    EXPECT_EQ(1.0f, cb.f);
    EXPECT_EQ(0.5f, cb.alpha1);
    EXPECT_EQ(0.25f, cb.alpha2);
    EXPECT_EQ(0.125f, cb.beta1);
    EXPECT_EQ(0.0625f, cb.beta2);
    EXPECT_EQ(1.5f, cb.x);
    EXPECT_EQ(423.0f, cb.calMax);
    EXPECT_EQ(243.0f, cb.calMin);
    EXPECT_EQ(403.0f, cb.trustMax);
    EXPECT_EQ(253.0f, cb.trustMin);

    CRadConverter c;
    // With all three blocks parsed, InitFromBlocks returns true and marks each block present.
    EXPECT_TRUE(c.InitFromBlocks(raw, obj, cal));
    EXPECT_TRUE(c.HasRawScale() && c.HasObjPar() && c.HasCalib());
    // atmTrans 0.25 is non-zero, so it is used as given rather than estimated.
    EXPECT_EQ(0.25, c.GetTransmission());
}

TEST(RadConverter, ShortBlocksAreTakenAsAbsent)
{
    // Each block is one byte short of its minimum size.
    const std::vector<std::uint8_t> raw(47, 0), obj(47, 0), cal(131, 0);
    RadRawScale rs;
    RadObjPar op;
    RadCalib cb;
    EXPECT_FALSE(RadRawScale::Read(raw, rs));
    EXPECT_FALSE(RadObjPar::Read(obj, op));
    EXPECT_FALSE(RadCalib::Read(cal, cb));
    std::vector<std::uint8_t> out(47, 0xEE);
    // A short output buffer makes Write fail and leaves its bytes untouched.
    EXPECT_FALSE(op.Write(out));
    EXPECT_EQ(std::vector<std::uint8_t>(47, 0xEE), out);

    CRadConverter c;
    const std::vector<std::uint8_t> fullObj = Le32({0x3F800000, 0, 0, 0, 0, 0x3F800000, 0x3F800000, 0});
    std::vector<std::uint8_t> obj48 = fullObj;
    obj48.resize(48, 0);
    // A short non-empty block makes InitFromBlocks return false, yet the blocks that do parse are
    // still taken, and the raw scale keeps its default.
    EXPECT_FALSE(c.InitFromBlocks(raw, obj48, cal));
    EXPECT_FALSE(c.HasRawScale());
    EXPECT_TRUE(c.HasObjPar());
    EXPECT_FALSE(c.HasCalib());
    EXPECT_EQ(0xFFFE, c.RawScale().highRaw);
    // Empty blocks count as absent without making the call fail.
    EXPECT_TRUE(c.InitFromBlocks({}, obj48, {}));
    EXPECT_FALSE(c.HasRawScale());
}

TEST(RadConverter, InitWithoutObjectParametersDerivesNothing)
{
    CRadConverter c;
    // A default-constructed converter has zero gains and zero transmission.
    EXPECT_FALSE(c.HasObjPar());
    EXPECT_EQ(0.0, c.GetK1());
    EXPECT_EQ(0.0, c.GetTransmission());
    const RadCalib cb = Calib();
    // A calibration alone derives no gains, so the bounds stay open.
    c.Init(nullptr, nullptr, &cb);
    EXPECT_TRUE(c.HasCalib());
    EXPECT_EQ(0.0, c.GetK1());
    EXPECT_EQ(100000.0, c.GetUpperBound());
    // Re-initialised: the old derived values go.
    c = UnityEngine();
    EXPECT_EQ(1.0, c.GetK1());
    // Initialising with no blocks clears the gains and the hard bounds again.
    c.Init(nullptr, nullptr, nullptr);
    EXPECT_EQ(0.0, c.GetK1());
    EXPECT_EQ(100000.0, c.GetHardMax());
}

}  // namespace
