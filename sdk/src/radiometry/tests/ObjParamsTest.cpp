/*
 * Checks the object-parameter holder: its single-precision defaults and limits, the checked
 * setters with their codes and override bits, copying from an image's parameters under those bits,
 * and conversion to and from the image units. It also checks the two stored forms, the 80-byte
 * record inside an archive object and the older block read from a span. The helpers build the
 * record by hand, save through an in-memory stream, and turn the archive's thrown error into a
 * returned code, so that each case can compare codes and values.
 */
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "QelError.h"
#include "radiometry/QelObjParams.h"
#include "testing/support.h"
#include "../../../tests/SdkTestSupport.h"

using sdktest::ArchiveBuilder;
using sdktest::Bytes;

namespace {

// Every comparison with NaN is false, so the rows using it show whether a setter rejects it or
// lets it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ObjParams, DefaultsAndLimitsAreSinglePrecision)
{
    const CQelObjParams p;
    EXPECT_EQ(0.98f, p.GetEmissivity());
    // 0.98f widened to double differs from the double 0.98, which proves the value is held as a
    // float.
    EXPECT_NE(0.98, static_cast<double>(p.GetEmissivity()));  // the nearest float, not the double
    EXPECT_EQ(293.15f, p.GetAmbTemp());
    EXPECT_EQ(293.15f, p.GetAtmTemp());
    EXPECT_EQ(0.0f, p.GetDistance());
    EXPECT_EQ(0.0f, p.GetComputedTransmission());
    EXPECT_EQ(0.0f, p.GetEstTransmission());
    EXPECT_FALSE(p.GetUseEstTransmission());
    EXPECT_EQ(0.5f, p.GetRelHum());
    EXPECT_FALSE(p.GetUseExtOpt());
    EXPECT_EQ(0.0f, p.GetExtOptTemp());
    EXPECT_EQ(0.0f, p.GetExtOptTrans());
    EXPECT_EQ(293.15f, p.GetRefTemp());
    // Output code 2 has type bits 0 (temperature) and unit bits 2, which means kelvin.
    EXPECT_EQ(2, p.GetOutputType());
    EXPECT_EQ(DUNIT_M, p.GetDistUnit());
    EXPECT_EQ(0, p.GetOverrides());

    struct Limits {
        const char* name;
        // A reference to p's own limits, valid while p lives; the loop compares the float bounds
        // exactly.
        const QelBoundedValue& b;
        float min, max;
    };
    const Limits limits[] = {
        {"emissivity", p.EmissivityLimits(), 0.01f, 1.0f},
        {"reflected", p.AmbTempLimits(), 0.0f, 5000.0f},
        {"atmospheric", p.AtmTempLimits(), 0.0f, 5000.0f},
        {"distance", p.DistanceLimits(), 0.0f, 9999.0f},
        {"transmission", p.TransmissionLimits(), 0.01f, 1.0f},
        {"humidity", p.RelHumLimits(), 0.0f, 1.0f},
        {"external optics temperature", p.ExtOptTempLimits(), 0.0f, 5000.0f},
        {"external optics transmission", p.ExtOptTransLimits(), 0.01f, 1.0f},
        {"reference", p.RefTempLimits(), 0.0f, 5000.0f},
    };
    for (const Limits& l : limits) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(l.min, l.b.min);
        EXPECT_EQ(l.max, l.b.max);
    }
}

// One row per checked setter and value: the code, the value kept afterwards and the
// override bits that result.
TEST(ObjParams, CheckedSettersKeepOrClampAsEachRuleSays)
{
    using Setter = std::function<LONG(CQelObjParams&, double)>;
    using Getter = std::function<float(const CQelObjParams&)>;
    // code is the setter's result (0 accepted, 9 refused), kept is the value read back, and
    // overrides is the bit mask afterwards.
    struct Case {
        const char* name;
        Setter set;
        Getter get;
        double value;
        LONG code;
        float kept;
        LONG overrides;
    };
    const Setter eps = [](CQelObjParams& p, double v) { return p.SetEmissivity(v); };
    const Getter epsG = [](const CQelObjParams& p) { return p.GetEmissivity(); };
    const Setter amb = [](CQelObjParams& p, double v) { return p.SetAmbTemp(v); };
    const Getter ambG = [](const CQelObjParams& p) { return p.GetAmbTemp(); };
    const Setter dist = [](CQelObjParams& p, double v) { return p.SetDistance(v); };
    const Getter distG = [](const CQelObjParams& p) { return p.GetDistance(); };
    const Setter atm = [](CQelObjParams& p, double v) { return p.SetAtmTemp(v); };
    const Getter atmG = [](const CQelObjParams& p) { return p.GetAtmTemp(); };
    const Setter hum = [](CQelObjParams& p, double v) { return p.SetRelHum(v); };
    const Getter humG = [](const CQelObjParams& p) { return p.GetRelHum(); };
    const Setter ext = [](CQelObjParams& p, double v) { return p.SetExtOptTemp(v); };
    const Getter extG = [](const CQelObjParams& p) { return p.GetExtOptTemp(); };
    const Setter comp = [](CQelObjParams& p, double v) { return p.SetComputedTransmission(v); };
    const Getter compG = [](const CQelObjParams& p) { return p.GetComputedTransmission(); };
    const Setter ref = [](CQelObjParams& p, double v) { return p.SetRefTemp(v); };
    const Getter refG = [](const CQelObjParams& p) { return p.GetRefTemp(); };
    // The rows show the rules. Emissivity sets bit 1, distance bit 2 and the reflected temperature
    // bit 4, while the other setters set no bit. A refused value leaves the default (0.98, 293.15
    // K, 0.5, 0). The computed transmission is still clamped into 0.01–1 while returning 9, and a
    // reference below 0 K is raised to 0 with code 0.
    const Case cases[] = {
        {"emissivity 0.5 sets bit 1", eps, epsG, 0.5, 0, 0.5f, 1},
        {"emissivity 1.5 refused", eps, epsG, 1.5, 9, 0.98f, 0},
        {"emissivity at its minimum", eps, epsG, 0.01, 0, 0.01f, 1},
        {"emissivity below its minimum", eps, epsG, 0.005, 9, 0.98f, 0},
        {"emissivity NaN refused", eps, epsG, kNaN, 9, 0.98f, 0},
        {"reflected temperature sets bit 4", amb, ambG, 310.0, 0, 310.0f, 4},
        {"reflected temperature above 5000 K", amb, ambG, 5000.5, 9, 293.15f, 0},
        {"reflected temperature below 0 K", amb, ambG, -1.0, 9, 293.15f, 0},
        {"distance sets bit 2", dist, distG, 12.5, 0, 12.5f, 2},
        {"distance above 9999 m", dist, distG, 10000.0, 9, 0.0f, 0},
        {"atmospheric temperature sets no bit", atm, atmG, 250.0, 0, 250.0f, 0},
        {"atmospheric temperature refused", atm, atmG, 6000.0, 9, 293.15f, 0},
        {"humidity", hum, humG, 0.9, 0, 0.9f, 0},
        {"humidity above 1", hum, humG, 1.1, 9, 0.5f, 0},
        {"external optics temperature", ext, extG, 300.0, 0, 300.0f, 0},
        {"external optics temperature refused", ext, extG, -3.0, 9, 0.0f, 0},
        {"computed transmission inside", comp, compG, 0.7, 0, 0.7f, 0},
        {"computed transmission 1.3 stores 1.0", comp, compG, 1.3, 9, 1.0f, 0},
        {"computed transmission 0 stores 0.01", comp, compG, 0.0, 9, 0.01f, 0},
        {"computed transmission NaN refused", comp, compG, kNaN, 9, 0.0f, 0},
        {"reference -10 K stores the minimum", ref, refG, -10.0, 0, 0.0f, 0},
        {"reference above 5000 K refused", ref, refG, 5001.0, 9, 293.15f, 0},
        {"reference NaN refused", ref, refG, kNaN, 9, 293.15f, 0},
    };
    // A fresh object per row, so each kept value is compared against the defaults, not against an
    // earlier row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQelObjParams p;
        EXPECT_EQ(c.code, c.set(p, c.value));
        EXPECT_EQ(c.kept, c.get(p));
        EXPECT_EQ(c.overrides, p.GetOverrides());
    }
}

// A non-zero value in range switches the user's transmission on. An out-of-range one changes
// neither the value nor the switch, and 0 clears both.
TEST(ObjParams, ZeroSwitchesTheOptionalTransmissionsOff)
{
    CQelObjParams p;
    EXPECT_EQ(QERR_OK, p.SetEstTransmission(0.8));
    EXPECT_TRUE(p.GetUseEstTransmission());
    EXPECT_EQ(0.8f, p.GetEstTransmission());
    EXPECT_EQ(QERR_OUT_OF_RANGE, p.SetEstTransmission(1.2));
    EXPECT_EQ(0.8f, p.GetEstTransmission());
    EXPECT_TRUE(p.GetUseEstTransmission());
    EXPECT_EQ(QERR_OK, p.SetEstTransmission(0.0));
    EXPECT_FALSE(p.GetUseEstTransmission());
    EXPECT_EQ(0.0f, p.GetEstTransmission());

    // 0.005 is under the 0.01 minimum, so the external optics stay off.
    EXPECT_EQ(QERR_OUT_OF_RANGE, p.SetExtOptTrans(0.005));
    EXPECT_FALSE(p.GetUseExtOpt());
    EXPECT_EQ(0.0f, p.GetExtOptTrans());
    EXPECT_EQ(QERR_OK, p.SetExtOptTrans(0.6));
    EXPECT_TRUE(p.GetUseExtOpt());
    // NaN is refused, and the earlier 0.6 remains.
    EXPECT_EQ(QERR_OUT_OF_RANGE, p.SetExtOptTrans(kNaN));
    EXPECT_EQ(0.6f, p.GetExtOptTrans());
    EXPECT_EQ(QERR_OK, p.SetExtOptTrans(0.0));
    EXPECT_FALSE(p.GetUseExtOpt());
}

TEST(ObjParams, OutputCodeAndDistanceUnit)
{
    CQelObjParams p;
    // 23 is the highest accepted code; 24 and −1 are refused, and the earlier 23 remains.
    EXPECT_EQ(QERR_OK, p.SetOutputType(23));
    EXPECT_EQ(23, p.GetOutputType());
    EXPECT_EQ(QERR_OUT_OF_RANGE, p.SetOutputType(24));
    EXPECT_EQ(QERR_OUT_OF_RANGE, p.SetOutputType(-1));
    EXPECT_EQ(23, p.GetOutputType());

    EXPECT_EQ(QERR_OK, p.SetDistUnit(DUNIT_FT));
    EXPECT_EQ(DUNIT_FT, p.GetDistUnit());
    // Unlike the output code, a refused distance unit does not keep feet: the test expects metres
    // afterwards.
    EXPECT_EQ(QERR_OUT_OF_RANGE, p.SetDistUnit(2));
    EXPECT_EQ(DUNIT_M, p.GetDistUnit());
}

TEST(ObjParams, EnableSetsOrClearsTheOverrideAndReportsTheLimits)
{
    CQelObjParams p;
    // Each Enable call answers 1, whether it sets or clears its bit.
    EXPECT_EQ(1, p.EnableEmissivity(true));
    EXPECT_EQ(1, p.EnableDistance(true));
    EXPECT_EQ(1, p.EnableAmbTemp(true));
    EXPECT_EQ(OBJPAR_OVR_EMISSIVITY | OBJPAR_OVR_DISTANCE | OBJPAR_OVR_AMBTEMP, p.GetOverrides());
    EXPECT_EQ(1, p.EnableDistance(false));
    EXPECT_EQ(OBJPAR_OVR_EMISSIVITY | OBJPAR_OVR_AMBTEMP, p.GetOverrides());

    EXPECT_EQ(1, p.EnableEmissivity(false));
    EXPECT_EQ(OBJPAR_OVR_AMBTEMP, p.GetOverrides());
}

TEST(ObjParams, CopyFromImageHonoursTheOverrideBits)
{
    CQelObjParams image;
    ASSERT_EQ(QERR_OK, image.SetEmissivity(0.5));
    ASSERT_EQ(QERR_OK, image.SetAmbTemp(280.0));
    ASSERT_EQ(QERR_OK, image.SetDistance(4.0));
    ASSERT_EQ(QERR_OK, image.SetAtmTemp(270.0));
    ASSERT_EQ(QERR_OK, image.SetEstTransmission(0.7));
    ASSERT_EQ(QERR_OK, image.SetRelHum(0.2));
    ASSERT_EQ(QERR_OK, image.SetExtOptTemp(305.0));
    ASSERT_EQ(QERR_OK, image.SetExtOptTrans(0.9));
    ASSERT_EQ(QERR_OK, image.SetRefTemp(300.0));
    ASSERT_EQ(QERR_OK, image.SetComputedTransmission(0.6));
    ASSERT_EQ(QERR_OK, image.SetOutputType(16));

    CQelObjParams item;
    // Setting the emissivity sets its override bit, which keeps the image's 0.5 from replacing
    // 0.7.
    ASSERT_EQ(QERR_OK, item.SetEmissivity(0.7));  // the item keeps its own emissivity
    item.CopyFromImage(image);
    EXPECT_EQ(0.7f, item.GetEmissivity());
    EXPECT_EQ(280.0f, item.GetAmbTemp());
    EXPECT_EQ(4.0f, item.GetDistance());
    EXPECT_EQ(270.0f, item.GetAtmTemp());
    EXPECT_EQ(0.7f, item.GetEstTransmission());
    EXPECT_TRUE(item.GetUseEstTransmission());
    EXPECT_EQ(0.2f, item.GetRelHum());
    EXPECT_EQ(305.0f, item.GetExtOptTemp());
    EXPECT_EQ(0.9f, item.GetExtOptTrans());
    EXPECT_TRUE(item.GetUseExtOpt());
    EXPECT_EQ(300.0f, item.GetRefTemp());
    // Not followed: the computed transmission, the output code, the override bits.
    EXPECT_EQ(0.0f, item.GetComputedTransmission());
    EXPECT_EQ(2, item.GetOutputType());
    EXPECT_EQ(OBJPAR_OVR_EMISSIVITY, item.GetOverrides());

    // Setting the reflected temperature and the distance sets bits 4 and 2, so those two keep
    // their own values, while the emissivity, with no bit, follows the image's 0.5.
    CQelObjParams keepsAll;
    ASSERT_EQ(QERR_OK, keepsAll.SetAmbTemp(260.0));
    ASSERT_EQ(QERR_OK, keepsAll.SetDistance(1.0));
    keepsAll.CopyFromImage(image);
    EXPECT_EQ(260.0f, keepsAll.GetAmbTemp());
    EXPECT_EQ(1.0f, keepsAll.GetDistance());
    EXPECT_EQ(0.5f, keepsAll.GetEmissivity());

    // The copy constructor, unlike CopyFromImage, takes the computed transmission, the output code
    // and the bits as well.
    CQelObjParams copy(image);
    EXPECT_EQ(0.6f, copy.GetComputedTransmission());
    EXPECT_EQ(16, copy.GetOutputType());
    EXPECT_EQ(image.GetOverrides(), copy.GetOverrides());
}

TEST(ObjParams, ValuesInTheImageUnits)
{
    CQelObjParams p;
    ASSERT_EQ(QERR_OK, p.SetAmbTemp(300.0));
    // 300 K is 26.85 °C, and 300 × 1.8 − 459.67 = 80.33 °F.
    EXPECT_NEAR(26.85, p.GetAmbTempInUnit(TUNIT_C), 1e-4);
    EXPECT_NEAR(80.33, p.GetAmbTempInUnit(TUNIT_F), 1e-4);
    EXPECT_EQ(300.0, p.GetAmbTempInUnit(TUNIT_K));
    // OUT_OBJSIG | 3 is 19; only the low bits count, and 3 reads as kelvin.
    EXPECT_EQ(300.0, p.GetAmbTempInUnit(OUT_OBJSIG | 3));

    // 20 °C is 293.15 K, and 32 °F is (32 + 459.67) × 0.5556 = 273.15 K.
    EXPECT_EQ(QERR_OK, p.SetAtmTempInUnit(TUNIT_C, 20.0));
    EXPECT_EQ(293.15f, p.GetAtmTemp());
    EXPECT_EQ(QERR_OK, p.SetExtOptTempInUnit(TUNIT_F, 32.0));
    EXPECT_EQ(273.15f, p.GetExtOptTemp());
    // −300 °C is −26.85 K, below the minimum, so it is refused and the 300 K remains. −280 °C is
    // −6.85 K, which the reference setter raises to 0 with code 0.
    EXPECT_EQ(QERR_OUT_OF_RANGE, p.SetAmbTempInUnit(TUNIT_C, -300.0));  // below 0 K
    EXPECT_EQ(300.0f, p.GetAmbTemp());
    EXPECT_EQ(QERR_OK, p.SetRefTempInUnit(TUNIT_C, -280.0));             // raised to 0 K
    EXPECT_EQ(0.0f, p.GetRefTemp());

    double lo = 0, hi = 0;
    // The 0–5000 K limits become −273.15 to 4726.85 °C and −459.67 to 8540.33 °F.
    p.GetAmbTempLimitsInUnit(TUNIT_C, lo, hi);
    EXPECT_DOUBLE_EQ(-273.15, lo);
    EXPECT_DOUBLE_EQ(5000.0 - 273.15, hi);
    p.GetAtmTempLimitsInUnit(TUNIT_F, lo, hi);
    EXPECT_DOUBLE_EQ(-459.67, lo);
    EXPECT_DOUBLE_EQ(5000.0 * 1.8 - 459.67, hi);
    p.GetExtOptTempLimitsInUnit(TUNIT_K, lo, hi);
    EXPECT_EQ(0.0, lo);
    EXPECT_EQ(5000.0, hi);

    ASSERT_EQ(QERR_OK, p.SetDistance(3.0));
    ASSERT_EQ(QERR_OK, p.SetDistUnit(DUNIT_FT));
    // 3 m × 3.28304535637149 gives 9.849136 ft.
    EXPECT_DOUBLE_EQ(9.84913606911447, p.GetDistanceInUnit());
    // 10 ft × 0.3045952435775139 gives 3.045952 m, stored as the nearest float.
    EXPECT_EQ(QERR_OK, p.SetDistanceInUnit(10.0));
    EXPECT_EQ(static_cast<float>(3.045952435775139), p.GetDistance());
    p.GetDistanceLimitsInUnit(lo, hi);
    EXPECT_EQ(0.0, lo);
    EXPECT_DOUBLE_EQ(9999.0 * 3.28304535637149, hi);
    // 40000 ft is about 12184 m, beyond the 9999 m limit.
    EXPECT_EQ(QERR_OUT_OF_RANGE, p.SetDistanceInUnit(40000.0));  // beyond 9999 m
}

// The default 293.15 K reads as 20 °C with a value state. At 0 K the stored 0 is returned without
// conversion and with no state.
TEST(ObjParams, ReferenceValueHasAStateOnlyAboveZero)
{
    CQelObjParams p;
    double value = 0;
    LONG state = -1;
    p.GetRefValue(TUNIT_C, value, state);
    EXPECT_NEAR(20.0, value, 1e-4);
    EXPECT_EQ(VSTATE_VALUE, state);
    ASSERT_EQ(QERR_OK, p.SetRefTemp(0.0));
    p.GetRefValue(TUNIT_C, value, state);
    EXPECT_EQ(0.0, value);  // the stored number, not -273.15
    EXPECT_EQ(VSTATE_NONE, state);
}

// ---- Stored forms -------------------------------------------------------------------------

// The record as stored, field by field.
Bytes HandRecord()
{
    // A 20-byte head (size, tag, version, two zero words) followed by fifteen 4-byte little-endian
    // values, 80 bytes in all.
    return {
        0x50, 0x00, 0x00, 0x00,  // size 80
        0xE8, 0x03, 0x00, 0x00,  // tag 1000
        0x01, 0x00, 0x00, 0x00,  // version 1
        0x00, 0x00, 0x00, 0x00,  // 0
        0x00, 0x00, 0x00, 0x00,  // 0
        0x00, 0x00, 0x00, 0x3F,  // emissivity 0.5
        0x00, 0x00, 0x96, 0x43,  // reflected temperature 300 K
        0x00, 0x00, 0x8C, 0x43,  // atmospheric temperature 280 K
        0x00, 0x00, 0x20, 0x40,  // distance 2.5 m
        0x00, 0x00, 0x40, 0x3F,  // computed transmission 0.75
        0x00, 0x00, 0x80, 0x3E,  // user's transmission 0.25
        0x00, 0x00, 0x20, 0x3F,  // humidity 0.625
        0x00, 0x00, 0x9B, 0x43,  // external optics temperature 310 K
        0x00, 0x00, 0x60, 0x3F,  // external optics transmission 0.875
        0x01, 0x00, 0x00, 0x00,  // use the user's transmission
        0x01, 0x00, 0x00, 0x00,  // use external optics
        0x00, 0xC0, 0x88, 0x43,  // reference temperature 273.5 K
        0x10, 0x00, 0x00, 0x00,  // output code 16
        0x01, 0x00, 0x00, 0x00,  // distance unit feet
        0x05, 0x00, 0x00, 0x00,  // override bits: emissivity, reflected temperature
    };
}

// The same values as HandRecord, set through the checked setters.
CQelObjParams HandValues()
{
    CQelObjParams p;
    EXPECT_EQ(QERR_OK, p.SetEmissivity(0.5));
    EXPECT_EQ(QERR_OK, p.SetAmbTemp(300.0));
    EXPECT_EQ(QERR_OK, p.SetAtmTemp(280.0));
    EXPECT_EQ(QERR_OK, p.SetDistance(2.5));
    // Clears bit 2, which SetDistance set, leaving bits 1 and 4, the 5 that the record stores.
    EXPECT_EQ(1, p.EnableDistance(false));
    EXPECT_EQ(QERR_OK, p.SetComputedTransmission(0.75));
    EXPECT_EQ(QERR_OK, p.SetEstTransmission(0.25));
    EXPECT_EQ(QERR_OK, p.SetRelHum(0.625));
    EXPECT_EQ(QERR_OK, p.SetExtOptTemp(310.0));
    EXPECT_EQ(QERR_OK, p.SetExtOptTrans(0.875));
    EXPECT_EQ(QERR_OK, p.SetRefTemp(273.5));
    EXPECT_EQ(QERR_OK, p.SetOutputType(16));
    EXPECT_EQ(QERR_OK, p.SetDistUnit(DUNIT_FT));
    return p;
}

void ExpectHandValues(const CQelObjParams& p)
{
    EXPECT_EQ(0.5f, p.GetEmissivity());
    EXPECT_EQ(300.0f, p.GetAmbTemp());
    EXPECT_EQ(280.0f, p.GetAtmTemp());
    EXPECT_EQ(2.5f, p.GetDistance());
    EXPECT_EQ(0.75f, p.GetComputedTransmission());
    EXPECT_EQ(0.25f, p.GetEstTransmission());
    EXPECT_TRUE(p.GetUseEstTransmission());
    EXPECT_EQ(0.625f, p.GetRelHum());
    EXPECT_EQ(310.0f, p.GetExtOptTemp());
    EXPECT_EQ(0.875f, p.GetExtOptTrans());
    EXPECT_TRUE(p.GetUseExtOpt());
    EXPECT_EQ(273.5f, p.GetRefTemp());
    EXPECT_EQ(16, p.GetOutputType());
    EXPECT_EQ(DUNIT_FT, p.GetDistUnit());
    EXPECT_EQ(5, p.GetOverrides());
}

// The archive is opened with true here and with false in Load; the test helper takes the container
// off the stream's bytes before they are compared.
Bytes Save(CQelObjParams& p)
{
    CComPtr<IStream> stream;
    EXPECT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    CQelArchive ar(true, "IRSDK");
    EXPECT_TRUE(ar.Attach(stream));
    p.Serialize(ar);
    ar.Finish();
    return sdktest::Uncontainer(sdktest::StreamBytes(stream));
}

// Loads the archive bytes into p; returns 0 or the code of the refusal.
LONG Load(CQelObjParams& p, const Bytes& archive)
{
    // A refusal thrown from Serialize is returned as its code, and an attach failure as
    // QERR_FAILED.
    const CComPtr<IStream> stream = sdktest::StreamOf(sdktest::Container(archive));
    try {
        CQelArchive ar(false, "IRSDK");
        if (!ar.Attach(stream)) return QERR_FAILED;
        p.Serialize(ar);
    } catch (const CQelArchiveError& e) {
        return e.code;
    }
    return QERR_OK;
}

// One object holding the record, with header kind 102 and the record's byte count.
Bytes WithRecord(const Bytes& record)
{
    ArchiveBuilder b;
    b.Begin().Header(102, static_cast<std::uint32_t>(record.size())).Raw(record).End();
    return b.bytes();
}

TEST(ObjParamsStored, WritesOneObjectWithTheEightyByteRecord)
{
    CQelObjParams p = HandValues();
    EXPECT_BYTES(WithRecord(HandRecord()), Save(p));
}

TEST(ObjParamsStored, ReadsTheRecordAndSkipsWhatItDoesNotKnow)
{
    ArchiveBuilder b;
    // Only the top-level record with tag 1000 is taken; the nested object is passed over whole
    // despite its matching tag.
    b.Begin()
        .Record(1001, 1, 0, 0, {7, 7})       // another record: ignored
        .Begin().Record(1000, 1).End()       // a nested object: skipped whole, though its tag is 1000
        .Header(102, 80).Raw(HandRecord())
        .End();
    CQelObjParams p;
    ASSERT_EQ(QERR_OK, Load(p, b.bytes()));
    ExpectHandValues(p);

    // Saved and loaded again: the same record.
    EXPECT_BYTES(WithRecord(HandRecord()), Save(p));
}

TEST(ObjParamsStored, VersionZeroIsIgnoredAndALaterRecordOverrides)
{
    Bytes v0 = HandRecord();
    // Byte 8 is the low byte of the version word; version 0 makes the record ignored, so the
    // defaults remain.
    v0[8] = 0;
    Bytes second = HandRecord();
    // Byte 23 is the high byte of the emissivity at offset 20; the second record, read last,
    // supplies the value that remains.
    second[20 + 3] = 0x3E;  // emissivity 0.125
    ArchiveBuilder b;
    b.Begin().Header(102, 80).Raw(v0).End();
    CQelObjParams p;
    ASSERT_EQ(QERR_OK, Load(p, b.bytes()));
    EXPECT_EQ(0.98f, p.GetEmissivity());

    ArchiveBuilder two;
    two.Begin().Header(102, 80).Raw(HandRecord()).Header(102, 80).Raw(second).End();
    ASSERT_EQ(QERR_OK, Load(p, two.bytes()));
    EXPECT_EQ(0.125f, p.GetEmissivity());
}

TEST(ObjParamsStored, ShortOrLyingRecordsAreRefused)
{
    const Bytes good = HandRecord();
    // Four damaged forms: too short for the fields, a size word larger than the bytes present (two
    // cases), and only the head. Each is refused with a format error and takes nothing.
    const Bytes cut(good.begin(), good.begin() + 76);
    Bytes shortWord = cut;
    shortWord[0] = 76;  // honest about its 76 bytes, but too short for the fields
    Bytes longWord = cut;  // says 80 and holds 76
    Bytes bigWord = good;  // says 84 and holds 80
    bigWord[0] = 84;
    Bytes head(good.begin(), good.begin() + 20);
    head[0] = 20;

    struct Case {
        const char* name;
        Bytes archive;
    };
    ArchiveBuilder shortRec, lying, lyingLong, headOnly;
    shortRec.Begin().Header(102, 76).Raw(shortWord).End();
    lying.Begin().Header(102, 76).Raw(longWord).End();
    lyingLong.Begin().Header(102, 80).Raw(bigWord).End();
    headOnly.Begin().Header(102, 20).Raw(head).End();
    const Case cases[] = {
        {"a record of 76 bytes", shortRec.bytes()},
        {"a size word of 80 over 76 bytes", lying.bytes()},
        {"a size word of 84 over 80 bytes", lyingLong.bytes()},
        {"only the common head", headOnly.bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQelObjParams p;
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, Load(p, c.archive));
        EXPECT_EQ(0.98f, p.GetEmissivity());
    }
}

// Stored values are held to the setters' rules: a damaged record cannot put a NaN, an
// impossible output code or distance unit into the conversions.
TEST(ObjParamsStored, OutOfRangeStoredValuesAreNotTaken)
{
    // Writes a 32-bit value little-endian at a record offset. The expectations show each bad field
    // falling back to its default, being clamped, or switching its option off. The valid
    // atmospheric temperature and override bits still load.
    Bytes rec = HandRecord();
    const auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) rec[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(20, 0x7FC00000);  // emissivity NaN
    put(24, 0x45FA8000);  // reflected temperature 8016 K
    put(32, 0xBF800000);  // distance -1
    put(36, 0x40000000);  // computed transmission 2: clamped to 1
    put(40, 0x40000000);  // user's transmission 2
    put(52, 0x00000000);  // external optics transmission 0: off
    put(64, 0xC2C80000);  // reference -100 K: raised to 0
    put(68, 99);          // output code 99
    put(72, 7);           // distance unit 7: metres
    ArchiveBuilder b;
    b.Begin().Header(102, 80).Raw(rec).End();
    CQelObjParams p;
    ASSERT_EQ(QERR_OK, Load(p, b.bytes()));
    EXPECT_EQ(0.98f, p.GetEmissivity());
    EXPECT_EQ(293.15f, p.GetAmbTemp());
    EXPECT_EQ(280.0f, p.GetAtmTemp());
    EXPECT_EQ(0.0f, p.GetDistance());
    EXPECT_EQ(1.0f, p.GetComputedTransmission());
    EXPECT_EQ(0.0f, p.GetEstTransmission());
    EXPECT_EQ(0.0f, p.GetExtOptTrans());
    EXPECT_EQ(0.0f, p.GetRefTemp());
    EXPECT_EQ(2, p.GetOutputType());
    EXPECT_EQ(DUNIT_M, p.GetDistUnit());
    EXPECT_EQ(5, p.GetOverrides());
}

// A 68-byte block: a size word, the kind, and the fifteen values from offset 20 of the record (4 +
// 4 + 60).
Bytes OlderBlock(std::uint32_t kind)
{
    const Bytes rec = HandRecord();
    Bytes block = {68, 0, 0, 0};
    for (int i = 0; i < 4; ++i) block.push_back(static_cast<std::uint8_t>(kind >> (8 * i)));
    block.insert(block.end(), rec.begin() + 20, rec.end());  // the same fifteen values
    return block;
}

TEST(ObjParamsStored, OlderRecordCarriesTheFifteenValuesAfterItsKind)
{
    CQelObjParams p;
    EXPECT_EQ(QERR_OK, p.LoadOlderRecord(OlderBlock(2)));
    ExpectHandValues(p);

    // Kinds 0 and 1 are accepted without taking any value, even from a block of only the size and
    // the kind.
    for (std::uint32_t kind : {0u, 1u}) {
        SCOPED_TRACE(kind);
        CQelObjParams q;
        EXPECT_EQ(QERR_OK, q.LoadOlderRecord(OlderBlock(kind)));
        EXPECT_EQ(0.98f, q.GetEmissivity());
        const Bytes bare = {8, 0, 0, 0, static_cast<std::uint8_t>(kind), 0, 0, 0};
        EXPECT_EQ(QERR_OK, q.LoadOlderRecord(bare));
    }
}

TEST(ObjParamsStored, ShortOlderRecordsTakeNothing)
{
    const Bytes full = OlderBlock(2);
    // The 8-byte cut still carries kind 2, so, unlike the bare kinds 0 and 1, it is refused; every
    // length short of the full block takes nothing and keeps output code 2.
    for (std::size_t n : {std::size_t{0}, std::size_t{4}, std::size_t{7}, std::size_t{8}, std::size_t{40},
                          full.size() - 1}) {
        SCOPED_TRACE(n);
        CQelObjParams p;
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, p.LoadOlderRecord(std::span(full.data(), n)));
        EXPECT_EQ(0.98f, p.GetEmissivity());
        EXPECT_EQ(2, p.GetOutputType());
    }
}

}  // namespace
