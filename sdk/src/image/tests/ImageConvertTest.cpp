// Conversions between raw values and output values, between output codes, turning the
// image, the image values a label can show and the information getters.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "QelError.h"
#include "TestImage.h"
#include "radiometry/QelObjParams.h"

using imagetest::RandomFrame;

namespace {

// Calibrated raw range 100..1000, 0.1 K per raw unit from 273.15 K, output in Celsius:
// raw r reads r / 10 degrees.
void Prepare(CTestImage& image)
{
    image.SetCalibration(100, 1000, 0.1, 273.15);
    // Raws 200..800 with stored range 200..800 give a stored scale of 20..80 degrees, which later
    // tests rescale onto.
    image.SetFrame(4, 4, RandomFrame(4, 4, 200, 800, 1));
    image.SetStoredRange(200, 800);
    // The stored range must be computed before any test reads stored or converted values.
    ASSERT_EQ(QERR_OK, image.ComputeRange());
}

}  // namespace

TEST(ImageConversion, RawToValueContinuesTheLineBeyondTheCalibratedRange)
{
    CTestImage image;
    Prepare(image);
    struct Case {
        WORD raw;
        double value;
        LONG state;
    };
    // Both calibrated ends report out of range, yet the value keeps following the same line: raw
    // 1500 reads 150 and raw 0 reads 0.
    const Case cases[] = {
        {500, 50.0, VSTATE_VALUE},   // the format's conversion
        {1000, 100.0, VSTATE_ABOVE}, // the high end itself
        {1500, 150.0, VSTATE_ABOVE},
        {100, 10.0, VSTATE_BELOW},
        {0, 0.0, VSTATE_BELOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        AnaValue v;
        image.RawToValue(c.raw, v);
        EXPECT_NEAR(c.value, v.value, 1e-9);
        EXPECT_EQ(c.state, v.state);
        // ValueToRaw inverts RawToValue for the current code even outside the calibrated range.
        EXPECT_NEAR(c.raw, image.ValueToRaw(c.value, image.GetOutputType()), 1e-9);
    }
    // Under another code the format converts with that code in force.
    EXPECT_NEAR(500.0, image.ValueToRaw(323.15, TUNIT_K), 1e-9);
    // Under the signal code the value is the raw value itself, unlimited by the calibration.
    EXPECT_NEAR(1234.0, image.ValueToRaw(1234.0, OUT_SIGNAL), 1e-9);
    // Converting under another code leaves the image's own output type unchanged.
    EXPECT_EQ(TUNIT_C, image.GetOutputType());
}

TEST(ImageConversion, KelvinToTheOutputUnit)
{
    CTestImage image;
    struct Case {
        LONG code;
        double value;
    };
    // 300 K is 26.85 C and 26.85 * 1.8 + 32 = 80.33 F; code 3 behaves like kelvin here.
    const Case cases[] = {{TUNIT_C, 26.85}, {TUNIT_F, 80.33}, {TUNIT_K, 300.0}, {3, 300.0}};
    for (const Case& c : cases) {
        LONG code = c.code;
        // The code is passed by reference because SetOutputType can write back the code it keeps.
        image.SetOutputType(code, FALSE);
        EXPECT_NEAR(c.value, image.KelvinToUnit(300.0), 1e-9) << c.code;
        EXPECT_NEAR(300.0, image.UnitToKelvin(c.value), 1e-9) << c.code;
    }
}

TEST(ImageConversion, ConvertValuesBetweenOutputCodes)
{
    CTestImage image;
    Prepare(image);  // stored scale: 20 .. 80 degrees Celsius

    struct Case {
        const char* name;
        LONG current;
        LONG from;
        BOOL rescale;
        double min, max, value;
        LONG result;
        double newMin, newMax, newValue;
    };
    constexpr LONG kDiffC = OUT_DTEMP;
    constexpr LONG kDiffF = OUT_DTEMP + 1;
    constexpr LONG kDiffK = OUT_DTEMP + 2;
    // Difference codes convert by the factor only, without an offset: 9..18 F of difference become
    // 5..10 C. A result of 0 means the pair was refused and the values stay as given.
    const Case cases[] = {
        {"same code", TUNIT_C, TUNIT_C, FALSE, 1, 2, 3, 1, 1, 2, 3},
        {"Celsius to kelvin adds 273.15", TUNIT_K, TUNIT_C, FALSE, 0, 100, 20, 1, 273.15, 373.15, 293.15},
        {"Fahrenheit to Celsius", TUNIT_C, TUNIT_F, FALSE, 32, 212, -40, 1, 0, 100, -40},
        {"difference from Fahrenheit", kDiffC, kDiffF, FALSE, 9, 18, 1.8, 1, 5, 10, 1},
        {"difference into Fahrenheit", kDiffF, kDiffK, FALSE, 5, 10, 1, 1, 9, 18, 1.8},
        {"signal units are left alone", OUT_SIGNAL, OUT_SIGNAL + 1, FALSE, 5, 10, 7, 1, 5, 10, 7},
        {"temperature to signal refused", OUT_SIGNAL, TUNIT_C, FALSE, 5, 10, 7, 0, 5, 10, 7},
        {"rescaled onto the stored scale", TUNIT_C, OUT_SIGNAL, TRUE, 1000, 2000, 1250, 1, 20, 80, 35},
        {"rescaled from an empty range", TUNIT_C, OUT_SIGNAL, TRUE, 1000, 1000, 1250, 1, 20, 80, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LONG code = c.current;
        image.SetOutputType(code, FALSE);  // the table is not recomputed: the stored scale stays in Celsius
        double lo = c.min, hi = c.max, v = c.value;
        EXPECT_EQ(c.result, image.ConvertValues(c.from, lo, hi, &v, 1, c.rescale));
        EXPECT_NEAR(c.newMin, lo, 1e-9);
        EXPECT_NEAR(c.newMax, hi, 1e-9);
        EXPECT_NEAR(c.newValue, v, 1e-9);
    }
}

TEST(ImageConversion, ConvertValueFromGoesThroughTheRawValueWhenCodesDoNotMix)
{
    CTestImage image;
    Prepare(image);
    double v = 20.0;
    // A matching code returns the value untouched.
    EXPECT_EQ(1, image.ConvertValueFrom(TUNIT_C, v));
    EXPECT_EQ(20.0, v);
    v = 293.15;
    EXPECT_EQ(1, image.ConvertValueFrom(TUNIT_K, v));
    EXPECT_NEAR(20.0, v, 1e-9);
    v = 500.0;  // a signal value: raw 500 reads 50 degrees
    // Signal and temperature do not mix, so 500 is taken as raw 500 and read as 50 degrees.
    EXPECT_EQ(1, image.ConvertValueFrom(OUT_SIGNAL, v));
    EXPECT_NEAR(50.0, v, 1e-9);
}

TEST(ImageConversion, OutputTypeAndDistanceUnit)
{
    CTestImage image;
    CTestScale scale;
    CQelObjParams params;
    image.SetScale(&scale);
    image.SetObjParams(&params);
    Prepare(image);
    image.SetLoaded();
    // Events from Prepare are cleared so the pending set shows only what SetOutputType raised.
    image.ClearEvents();

    LONG code = TUNIT_K;
    EXPECT_EQ(QERR_OK, image.SetOutputType(code, TRUE));
    EXPECT_EQ(UEV_OUTPUT, image.GetPendingEvents());
    EXPECT_EQ(TUNIT_K, params.GetOutputType());
    EXPECT_EQ(1, scale.valueChanges);
    // The stored minimum of 20 C now reads 293.15 K.
    EXPECT_NEAR(20.0 + 273.15, image.GetStoredMin().value, 1e-9);

    // The test format delivers no object signal: the code it keeps comes back with 22.
    code = OUT_OBJSIG;
    EXPECT_EQ(QERR_OUTPUT_REJECTED, image.SetOutputType(code, TRUE));
    EXPECT_EQ(TUNIT_K, code);
    EXPECT_EQ(1, scale.valueChanges);  // nothing changed, nothing recomputed

    LONG unit = DUNIT_FT;
    EXPECT_EQ(QERR_OK, image.SetDistUnit(unit));
    EXPECT_EQ(DUNIT_FT, image.GetDistUnit());
    unit = 2;
    // An unknown distance unit is refused and the earlier unit stays in force.
    EXPECT_EQ(QERR_OUTPUT_REJECTED, image.SetDistUnit(unit));
    EXPECT_EQ(DUNIT_FT, image.GetDistUnit());
    // The event from the accepted change to feet is still pending after the refusal.
    EXPECT_TRUE(image.GetPendingEvents() & UEV_DISTUNIT);
}

// ---- turning ----

TEST(ImageTurn, QuarterTurnsMoveSamplesAndWindow)
{
    // A 3 x 2 frame:  1 2 3
    //                 4 5 6     with the valid window (1, 0) .. (2, 1).
    CTestImage image;
    image.SetFrame(3, 2, {1, 2, 3, 4, 5, 6}, RECT{1, 0, 2, 1});
    image.ClearEvents();
    // One quarter turn clockwise: width and height swap, and new (x, y) takes old (y, H - 1 - x)
    // with H = 2, so the first row becomes 4 1. The inclusive window turns the same way.
    ASSERT_EQ(QERR_OK, image.Turn(1));
    EXPECT_EQ((std::vector<WORD>{4, 1, 5, 2, 6, 3}), image.Frame());  // clockwise, 2 x 3
    EXPECT_EQ(2, image.GetFrameWidth());
    EXPECT_EQ(3, image.GetFrameHeight());
    const RECT w = image.GetValidWindow();
    EXPECT_EQ((std::vector<LONG>{0, 1, 1, 2}), (std::vector<LONG>{w.left, w.top, w.right, w.bottom}));
    EXPECT_EQ(UEV_TURNED, image.GetPendingEvents());

    ASSERT_EQ(QERR_OK, image.Turn(-1));  // anticlockwise: back
    EXPECT_EQ((std::vector<WORD>{1, 2, 3, 4, 5, 6}), image.Frame());
    const RECT back = image.GetValidWindow();
    EXPECT_EQ((std::vector<LONG>{1, 0, 2, 1}), (std::vector<LONG>{back.left, back.top, back.right, back.bottom}));

    // Three clockwise quarter turns equal one anticlockwise turn.
    ASSERT_EQ(QERR_OK, image.Turn(3));
    EXPECT_EQ((std::vector<WORD>{3, 6, 2, 5, 1, 4}), image.Frame());
}

TEST(ImageTurn, HalfTurnTwiceRestoresAndOtherValuesChangeNothing)
{
    CTestImage image;
    const std::vector<WORD> frame = RandomFrame(7, 5, 0, 65535, 3);
    image.SetFrame(7, 5, frame);
    ASSERT_EQ(QERR_OK, image.Turn(2));
    EXPECT_NE(frame, image.Frame());
    // A half turn reverses the sample order, so the last sample comes first.
    EXPECT_EQ(frame.back(), image.Frame().front());
    ASSERT_EQ(QERR_OK, image.Turn(-2));
    EXPECT_EQ(frame, image.Frame());

    image.ClearEvents();
    // Counts outside -3..3 and zero return success without moving samples or raising events.
    for (LONG n : {0, 4, 5, -4}) {
        EXPECT_EQ(QERR_OK, image.Turn(n));
        EXPECT_EQ(frame, image.Frame());
    }
    EXPECT_EQ(0u, image.GetPendingEvents());

    CTestImage empty;
    // An image without a frame refuses to turn.
    EXPECT_EQ(QERR_NO_IMAGE_DATA, empty.Turn(1));
}

TEST(ImageTurn, EightBitSamples)
{
    CTestImage image;
    image.SetFrame8(2, 2, {1, 2, 3, 4});
    ASSERT_EQ(QERR_OK, image.Turn(1));
    std::vector<WORD> out(4);
    // A null rectangle copies the whole frame; 8-bit samples come back widened to WORD, here 1 2 /
    // 3 4 turned clockwise to 3 1 / 4 2.
    ASSERT_EQ(QERR_OK, image.CopySamples(nullptr, out.data(), out.size()));
    EXPECT_EQ((std::vector<WORD>{3, 1, 4, 2}), out);
}

// ---- copying samples ----

TEST(ImageSamples, CopySamplesChecksCapacityAndBounds)
{
    CTestImage image;
    image.SetFrame(4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    std::vector<WORD> out(4, 0);
    const RECT inner{1, 1, 2, 2};
    // Rectangles are inclusive: columns 1..2 of rows 1..2 give 6 7 and 10 11.
    ASSERT_EQ(QERR_OK, image.CopySamples(&inner, out.data(), out.size()));
    EXPECT_EQ((std::vector<WORD>{6, 7, 10, 11}), out);
    // A buffer of 3 cannot hold the 4 samples, so the copy fails.
    EXPECT_EQ(QERR_FAILED, image.CopySamples(&inner, out.data(), 3));
    const RECT wide{2, 0, 4, 0};
    // Column 4 lies past the last column 3 of a 4-wide frame.
    EXPECT_EQ(QERR_OUT_OF_RANGE, image.CopySamples(&wide, out.data(), out.size()));
    const RECT high{0, 2, 0, 3};
    // Row 3 lies past the last row 2 of a 3-high frame.
    EXPECT_EQ(QERR_OUT_OF_RANGE, image.CopySamples(&high, out.data(), out.size()));
}

// ---- image values and information ----

TEST(ImageValues, LensAngleFromTheStoredAngleOrTheLensText)
{
    struct Case {
        const char* lens;
        float stored;
        LONG delivered;
        double value;
    };
    // Without a stored angle the first number in the lens text is taken, with a comma read as the
    // decimal point; text without digits delivers nothing. A nonzero stored angle wins over the
    // text.
    const Case cases[] = {
        {"f=24.5mm", 0.0f, 1, 24.5},
        {"FOV 12,5 deg", 0.0f, 1, 12.5},
        {"lens 45", 0.0f, 1, 45.0},
        {"No lens", 0.0f, 0, 0.0},
        {"..", 0.0f, 0, 0.0},
        {"f=24.5mm", 7.0f, 1, 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lens);
        CTestImage image;
        image.SetLens(c.lens, c.stored);
        // The sentinel fields show that a delivered value overwrites value and state.
        AnaValue v{-1.0, 99, 99};
        EXPECT_EQ(c.delivered, image.GetImageValue(VM_ANGLE, v));
        if (c.delivered) {
            EXPECT_DOUBLE_EQ(c.value, v.value);
            EXPECT_EQ(VSTATE_VALUE, v.state);
        }
    }
    // A stored angle that is not a number gives a zero record.
    CTestImage image;
    // A NaN stored angle still counts as delivered but yields value 0 and state 0.
    image.SetLens("f=24.5mm", std::numeric_limits<float>::quiet_NaN());
    AnaValue v{-1.0, 99, 99};
    EXPECT_EQ(1, image.GetImageValue(VM_ANGLE, v));
    EXPECT_EQ(0.0, v.value);
    EXPECT_EQ(0, v.state);
}

TEST(ImageValues, ParametersOnlyWhenTheImageHoldsItsOwnValue)
{
    CTestImage image;
    CQelObjParams params;
    image.SetObjParams(&params);
    Prepare(image);
    AnaValue v;
    // Before the parameters are set, the image has no value of its own for them and delivers
    // nothing.
    EXPECT_EQ(0, image.GetImageValue(VM_EMISS, v));
    EXPECT_EQ(0, image.GetImageValue(VM_DIST, v));
    EXPECT_EQ(0, image.GetImageValue(VM_REFL, v));
    ASSERT_EQ(QERR_OK, params.SetEmissivity(0.5));
    ASSERT_EQ(QERR_OK, params.SetDistance(3.0));
    ASSERT_EQ(QERR_OK, params.SetAmbTemp(300.0));
    LONG feet = DUNIT_FT;
    ASSERT_EQ(QERR_OK, image.SetDistUnit(feet));

    struct Case {
        DWORD member;
        double value;
    };
    const Case cases[] = {
        {VM_EMISS, 0.5},
        {VM_DIST, 9.84913606911447},
        {VM_REFL, 26.85},
        {VM_HUMID, 0.5},
        {VM_WIDTH, 4},
        {VM_HEIGHT, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(1, image.GetImageValue(c.member, v)) << c.member;
        EXPECT_NEAR(c.value, v.value, 1e-5) << c.member;
        EXPECT_EQ(VSTATE_VALUE, v.state) << c.member;
    }
    EXPECT_EQ(1, image.GetImageValue(VM_MAX, v));
    EXPECT_EQ(image.GetImageMax().value, v.value);
    // Only a single known member is answered: 0x2 and a combination of two flags both deliver
    // nothing.
    EXPECT_EQ(0, image.GetImageValue(0x2, v));
    EXPECT_EQ(0, image.GetImageValue(VM_MIN | VM_MAX, v));
}

TEST(ImageInformation, OutputValuesTravelWithTheirOwnStates)
{
    CTestImage image;
    image.SetCalibration(100, 1000, 0.1, 273.15);
    image.SetFrame(4, 4, RandomFrame(4, 4, 200, 800, 1));
    // The stored range reaches past both calibrated ends, so its extremes carry their own states.
    image.SetStoredRange(50, 2000);  // below and above the calibrated range
    ASSERT_EQ(QERR_OK, image.ComputeRange());
    double value = 0;
    LONG state = 0;
    // Stored minimum raw 50 reads 5 degrees and is flagged below the calibration.
    ASSERT_EQ(QERR_OK, image.GetInfoAsOutput(6, value, state));
    EXPECT_NEAR(5.0, value, 1e-9);
    EXPECT_EQ(VSTATE_BELOW, state);
    // Stored maximum raw 2000 reads 200 degrees and is flagged above.
    ASSERT_EQ(QERR_OK, image.GetInfoAsOutput(5, value, state));
    EXPECT_NEAR(200.0, value, 1e-9);
    EXPECT_EQ(VSTATE_ABOVE, state);
    ASSERT_EQ(QERR_OK, image.GetInfoAsOutput(3, value, state));
    EXPECT_EQ(VSTATE_VALUE, state);
    EXPECT_EQ(QERR_NO_INFO, image.GetInfoAsOutput(8, value, state));

    LONG n = 0;
    EXPECT_EQ(QERR_OK, image.GetInfoAsLong(2, n));
    EXPECT_EQ(4, n);
    EXPECT_EQ(QERR_NO_INFO, image.GetInfoAsLong(8, n));
    double d = 5;
    EXPECT_EQ(QERR_NO_INFO, image.GetInfoAsDouble(11, d));
    // A failed double lookup clears the output rather than leaving the previous 5.
    EXPECT_EQ(0.0, d);
    EXPECT_EQ(QERR_OK, image.GetInfoAsDouble(3, d));
    EXPECT_EQ(1.0, d);

    std::u16string text = u"stale";
    image.SetLens("f=24.5mm", 0);
    EXPECT_EQ(QERR_OK, image.GetInfoAsString(6, text));
    EXPECT_EQ(u"f=24.5mm", text);
    // With no name and no file the string comes back empty, replacing the earlier text.
    EXPECT_EQ(QERR_OK, image.GetInfoAsString(3, text));  // no name and no file
    EXPECT_EQ(u"", text);
    EXPECT_EQ(QERR_NO_INFO, image.GetInfoAsString(11, text));
}
