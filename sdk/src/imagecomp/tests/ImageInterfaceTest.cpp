// IQelImage to IQelImage6 as clients meet them: units and output types, object parameters,
// information, text comments, the settings record and the colour strip, through the vtable
// and, for a few, through IDispatch.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "ImageCompTestSupport.h"
#include "QelError.h"
#include "comments/TextCmtList.h"
#include "image/IRImage.h"
#include "imagecomp/ColorBarRequest.h"
#include "imagecomp/ObjParamSettings.h"
#include "radiometry/QelObjParams.h"
#include "scale/QelScale.h"
#include "imagefile/LogoFile.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/text.h"

namespace {

using namespace imagecomptest;

// A rig that shows a one-image file of the test format.
struct OpenRig : Rig {
    // Opening the file posts one hint of its own, so tests that count hints later start from that
    // one.
    OpenRig() { EXPECT_EQ(QERR_OK, Open(Write("one.imc", SequenceBytes(1)))); }
};

// The hints posted while f runs.
template <class F>
std::vector<sdktest::SeenHint> HintsOf(Rig& rig, F&& f)
{
    // Only hints appended after this count are returned. For example, with 1 hint before and 3
    // after f, the result holds the last 2. This relies on f adding hints only at the end of the
    // list.
    const size_t before = rig.HintCount();
    f();
    const auto all = rig.Hints();
    return std::vector<sdktest::SeenHint>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
}

// Calls a DOUBLE getter through a member pointer. v starts at -1 so that a getter that leaves it
// untouched shows up.
double Get(Rig& rig, HRESULT (IQelImage6::*get)(DOUBLE*))
{
    double v = -1.0;
    EXPECT_HR(S_OK, (rig.Itf().*get)(&v));
    return v;
}

// Same as Get for SHORT getters, with -1 as the untouched marker.
SHORT GetShort(Rig& rig, HRESULT (IQelImage6::*get)(SHORT*))
{
    SHORT v = -1;
    EXPECT_HR(S_OK, (rig.Itf().*get)(&v));
    return v;
}

// ---- output type and units ---------------------------------------------------------------------

TEST(ImageInterface, PrefOutputTypeTakesTheTypeAndKeepsTheUnit)
{
    // The rows run in order on one rig, so each starts from the type and unit the previous row
    // left. Rejected values (24, -1) keep OUT_TEMP and post nothing. A value with unit bits keeps
    // only its type bits. The image's combined code is the delivered type OR'd with the unit.
    OpenRig rig;
    const struct {
        const char* name;
        SHORT value;
        SHORT expectedType;
        LONG expectedImageCode;
        size_t hints;
    } cases[] = {
        {"out of range", 24, OUT_TEMP, 1, 0},
        {"negative", -1, OUT_TEMP, 1, 0},
        {"unit bits of the value are dropped", 5, OUT_DTEMP, LONG{OUT_DTEMP} | TUNIT_F, 1},
        {"signal", OUT_SIGNAL, OUT_SIGNAL, LONG{OUT_SIGNAL} | TUNIT_F, 1},
        // The image delivers temperature instead: the preference stays, nothing is posted.
        {"refused by the image", OUT_RADIANCE, OUT_RADIANCE, TUNIT_F, 0},
    };
    for (const auto& c : cases) {
        const auto hints = HintsOf(rig, [&] { EXPECT_HR(S_OK, rig.Itf().put_PrefOutputType(c.value)); });
        EXPECT_EQ(c.expectedType, GetShort(rig, &IQelImage6::get_PrefOutputType)) << c.name;
        EXPECT_EQ(TUNIT_F, GetShort(rig, &IQelImage6::get_TempUnit)) << c.name;
        // The combined code only follows the preference when the image can deliver that type. In
        // the radiance row the preference is stored but the code keeps the temperature type.
        EXPECT_EQ(c.expectedImageCode, GetShort(rig, &IQelImage6::get_CurOutputTypeAndTUnit)) << c.name;
        // ASSERT stops the row before hints[0] is read when no hint came.
        ASSERT_EQ(c.hints, hints.size()) << c.name;
        if (c.hints) {
            // Masked, because the same hint may carry other event bits besides UEV_OUTPUT.
            EXPECT_EQ(UEV_OUTPUT, hints[0].nEvents & UEV_OUTPUT) << c.name;
        }
    }
}

TEST(ImageInterface, TempUnitChangesOnlyToAnotherKnownUnit)
{
    OpenRig rig;
    // Rows share one rig in order: putting the current unit, or an unknown number such as 3 or -1,
    // changes nothing and posts nothing. Celsius and then kelvin each post one hint.
    const struct {
        const char* name;
        SHORT value;
        SHORT expected;
        size_t hints;
    } cases[] = {
        {"the unit it has", TUNIT_F, TUNIT_F, 0},
        {"3", 3, TUNIT_F, 0},
        {"-1", -1, TUNIT_F, 0},
        {"Celsius", TUNIT_C, TUNIT_C, 1},
        {"kelvin", TUNIT_K, TUNIT_K, 1},
    };
    for (const auto& c : cases) {
        const auto hints = HintsOf(rig, [&] { EXPECT_HR(S_OK, rig.Itf().put_TempUnit(c.value)); });
        EXPECT_EQ(c.expected, GetShort(rig, &IQelImage6::get_TempUnit)) << c.name;
        // The combined code equals the unit alone here, so the output type contributes nothing to
        // it while temperature is delivered.
        EXPECT_EQ(c.expected, GetShort(rig, &IQelImage6::get_CurOutputTypeAndTUnit)) << c.name;
        EXPECT_EQ(c.hints, hints.size()) << c.name;
    }
}

TEST(ImageInterface, DistUnitConvertsTheDistanceAndPostsOnce)
{
    OpenRig rig;
    // Metres and a distance of 10 are set first, so the conversion below starts from a known
    // value.
    EXPECT_HR(S_OK, rig.Itf().put_DistUnit(DUNIT_M));
    EXPECT_HR(S_OK, rig.Itf().put_ObjectDistance(10.0));
    const size_t before = rig.HintCount();
    // 2 is not an accepted distance unit, so metres stay. Putting metres again is no change, so
    // the hint count is still the one taken before.
    EXPECT_HR(S_OK, rig.Itf().put_DistUnit(2));
    EXPECT_EQ(DUNIT_M, GetShort(rig, &IQelImage6::get_DistUnit));
    EXPECT_HR(S_OK, rig.Itf().put_DistUnit(DUNIT_M));
    EXPECT_EQ(before, rig.HintCount());

    // Switching to feet posts one hint and converts the stored distance: 10 m becomes 10 ×
    // kMetresToFeet ft. The image's own distance unit and the unit text follow the change.
    const auto hints = HintsOf(rig, [&] { EXPECT_HR(S_OK, rig.Itf().put_DistUnit(DUNIT_FT)); });
    ASSERT_EQ(1u, hints.size());
    EXPECT_EQ(UEV_DISTUNIT, hints[0].nEvents & UEV_DISTUNIT);
    EXPECT_NEAR(10.0 * qelrad::kMetresToFeet, Get(rig, &IQelImage6::get_ObjectDistance), 1e-4);
    EXPECT_EQ(DUNIT_FT, rig.image.GetImage()->GetDistUnit());
    CComBSTR text;
    EXPECT_HR(S_OK, rig.Itf().get_DistUnitStr(&text));
    EXPECT_EQ(u"ft", text.View());
}

// ---- object parameters ---------------------------------------------------------------------

TEST(ImageInterface, AParameterOutsideItsLimitsChangesNothingAndPostsNothing)
{
    // Each row first puts a value outside the parameter's limits, then one inside. Temperatures
    // are in Fahrenheit and the distance in feet, the units the opened image has. Rows share one
    // rig, so each row's starting value is whatever earlier rows left.
    OpenRig rig;
    struct Case {
        const char* name;
        HRESULT (IQelImage6::*put)(DOUBLE);
        HRESULT (IQelImage6::*get)(DOUBLE*);
        double refused;
        double taken;
    };
    // NaN emissivity must be refused like 1.5. A NaN fails every comparison, so a check written
    // only as "value > max" would let it through.
    const Case cases[] = {
        {"emissivity", &IQelImage6::put_Emissivity, &IQelImage6::get_Emissivity, 1.5, 0.5},
        {"emissivity NaN", &IQelImage6::put_Emissivity, &IQelImage6::get_Emissivity, std::nan(""), 0.75},
        {"humidity", &IQelImage6::put_RelHum, &IQelImage6::get_RelHum, 1.2, 0.25},
        {"reflected temperature (F)", &IQelImage6::put_AmbTemp, &IQelImage6::get_AmbTemp, 9000.0, 50.0},
        {"atmospheric temperature (F)", &IQelImage6::put_AtmTemp, &IQelImage6::get_AtmTemp, -500.0, 68.0},
        {"distance (ft)", &IQelImage6::put_ObjectDistance, &IQelImage6::get_ObjectDistance, -1.0, 2.0},
        {"reference temperature (F)", &IQelImage6::put_RefTemp, &IQelImage6::get_RefTemp, 9000.0, 100.0},
        {"external optics temperature (F)", &IQelImage6::put_ExtOptTemp, &IQelImage6::get_ExtOptTemp, 9000.0,
         80.0},
        {"external optics transmission", &IQelImage6::put_ExtOptTrans, &IQelImage6::get_ExtOptTrans, 2.0, 0.5},
        {"user's transmission", &IQelImage6::put_EstimatedAtmTransmission,
         &IQelImage6::get_EstimatedAtmTransmission, 1.5, 0.5},
    };
    for (const Case& c : cases) {
        // Read before the refusal so the exact comparison below can show that not a bit changed.
        const double before = Get(rig, c.get);
        auto hints = HintsOf(rig, [&] { EXPECT_HR(S_OK, (rig.Itf().*c.put)(c.refused)); });
        EXPECT_EQ(before, Get(rig, c.get)) << c.name;
        EXPECT_TRUE(hints.empty()) << c.name;
        // No pending event bits either: a refusal leaves nothing queued for a later hint to carry.
        EXPECT_EQ(0u, rig.image.GetImage()->GetPendingEvents()) << c.name;

        // The accepted value posts exactly one hint carrying UEV_OBJPAR.
        hints = HintsOf(rig, [&] { EXPECT_HR(S_OK, (rig.Itf().*c.put)(c.taken)); });
        EXPECT_NEAR(c.taken, Get(rig, c.get), 1e-4) << c.name;
        ASSERT_EQ(1u, hints.size()) << c.name;
        EXPECT_EQ(UEV_OBJPAR, hints[0].nEvents & UEV_OBJPAR) << c.name;
    }
    // The temperatures are kept in kelvin: 50 F is 283.15 K.
    EXPECT_NEAR(283.15, rig.image.GetObjParams().GetAmbTemp(), 1e-3);
    // External optics in use since their transmission was set; 0 switches them off.
    EXPECT_EQ(1, GetShort(rig, &IQelImage6::get_UseExtOpt));
    // The external optics transmission was set to 0.5 in the table above, which switched them on.
    EXPECT_HR(S_OK, rig.Itf().put_ExtOptTrans(0.0));
    EXPECT_EQ(0, GetShort(rig, &IQelImage6::get_UseExtOpt));
}

TEST(ImageInterface, UseEstTransmissionStoresTheFlagAndZeroClearsTheValue)
{
    // Setting a transmission of 0.6 turns the flag on by itself. Clearing the flag then also sets
    // the value to 0.0 and posts one hint.
    OpenRig rig;
    EXPECT_HR(S_OK, rig.Itf().put_EstimatedAtmTransmission(0.6));
    EXPECT_EQ(1, GetShort(rig, &IQelImage6::get_UseEstTransmission));
    const auto hints = HintsOf(rig, [&] { EXPECT_HR(S_OK, rig.Itf().put_UseEstTransmission(0)); });
    EXPECT_EQ(0, GetShort(rig, &IQelImage6::get_UseEstTransmission));
    EXPECT_EQ(0.0, Get(rig, &IQelImage6::get_EstimatedAtmTransmission));
    EXPECT_EQ(1u, hints.size());
    // The other parameters are untouched.
    EXPECT_HR(S_OK, rig.Itf().put_Emissivity(0.5));
    // A nonzero flag such as -2 reads back as 1.
    EXPECT_HR(S_OK, rig.Itf().put_UseEstTransmission(-2));
    EXPECT_EQ(1, GetShort(rig, &IQelImage6::get_UseEstTransmission));
    // Compared against 0.5f because the object parameters hold emissivity as a float.
    EXPECT_EQ(0.5f, rig.image.GetObjParams().GetEmissivity());
}

TEST(ImageInterface, SetRefValueReportsARefusal)
{
    OpenRig rig;
    // In kelvin, the reference limits are 0 to 5000 (see the next test). So 5000.5 is refused with
    // QERR_OUT_OF_RANGE and no hint, while 300 is taken with one hint.
    EXPECT_HR(S_OK, rig.Itf().put_TempUnit(TUNIT_K));
    LONG error = -1;
    auto hints = HintsOf(rig, [&] { EXPECT_HR(S_OK, rig.Itf().SetRefValue(5000.5, &error)); });
    EXPECT_EQ(QERR_OUT_OF_RANGE, error);
    EXPECT_TRUE(hints.empty());
    hints = HintsOf(rig, [&] { EXPECT_HR(S_OK, rig.Itf().SetRefValue(300.0, &error)); });
    EXPECT_EQ(QERR_OK, error);
    EXPECT_EQ(1u, hints.size());
    double value = 0.0;
    SHORT state = -1;
    // GetRefValue returns the stored value in the current unit with VSTATE_VALUE as its state.
    EXPECT_HR(S_OK, rig.Itf().GetRefValue(&value, &state, &error));
    EXPECT_EQ(QERR_OK, error);
    EXPECT_NEAR(300.0, value, 1e-4);
    EXPECT_EQ(VSTATE_VALUE, state);
}

TEST(ImageInterface, LimitsAreInTheImagesUnitButTheReferenceLimitsInKelvin)
{
    // With Celsius shown, the reflected, atmospheric and external-optics limits convert 0 K to
    // -273.15 and 5000 K to 4726.85. The reference limits stay 0 to 5000 in kelvin.
    OpenRig rig;
    EXPECT_HR(S_OK, rig.Itf().put_TempUnit(TUNIT_C));
    struct Case {
        const char* name;
        HRESULT (IQelImage6::*get)(DOUBLE*, DOUBLE*, LONG*);
        double lo, hi;
    };
    const Case cases[] = {
        {"emissivity", &IQelImage6::GetMinMaxEmissivity, 0.01, 1.0},
        {"humidity", &IQelImage6::GetMinMaxRelHum, 0.0, 1.0},
        {"reference", &IQelImage6::GetMinMaxRefTemp, 0.0, 5000.0},
        {"reflected", &IQelImage6::GetMinMaxAmbientTemp, -273.15, 5000.0 - 273.15},
        {"atmospheric", &IQelImage6::GetMinMaxAtmTemp, -273.15, 5000.0 - 273.15},
        {"external optics", &IQelImage6::GetMinMaxExtOptTemp, -273.15, 5000.0 - 273.15},
    };
    for (const Case& c : cases) {
        double lo = -1, hi = -1;
        LONG error = -1;
        EXPECT_HR(S_OK, (rig.Itf().*c.get)(&lo, &hi, &error));
        EXPECT_EQ(QERR_OK, error) << c.name;
        EXPECT_NEAR(c.lo, lo, 1e-3) << c.name;
        EXPECT_NEAR(c.hi, hi, 1e-3) << c.name;
    }
    // The reference value itself still goes in and out in Celsius: 26.85 C (300 K) round-trips.
    EXPECT_HR(S_OK, rig.Itf().put_RefTemp(26.85));
    EXPECT_NEAR(26.85, Get(rig, &IQelImage6::get_RefTemp), 1e-3);
}

// ---- the settings record ---------------------------------------------------------------------

std::vector<BYTE> TakeRecord(Rig& rig)
{
    // The record's address comes back as an integer. The block belongs to the caller and is
    // released with VirtualFree(MEM_RELEASE), so it must come from VirtualAlloc. Its contents are
    // copied out first.
    LONG_PTR address = 0;
    LONG error = -1;
    EXPECT_HR(S_OK, rig.Itf().GetObjectParamSettings(&address, &error));
    EXPECT_EQ(QERR_OK, error);
    // A failed call leaves address 0; an empty vector then makes the size check in the caller
    // fail.
    if (!address) return {};
    const auto* p = reinterpret_cast<const BYTE*>(address);
    std::vector<BYTE> bytes(p, p + imagecomp::kObjParamSettingsSize);
    EXPECT_TRUE(VirtualFree(reinterpret_cast<void*>(address), 0, MEM_RELEASE));
    return bytes;
}

// memcpy reads 4 bytes without alignment or aliasing concerns. There is no bounds check, so offset
// + 4 must not exceed the record size.
float F32At(const std::vector<BYTE>& r, size_t offset)
{
    float v;
    std::memcpy(&v, r.data() + offset, 4);
    return v;
}

std::int32_t I32At(const std::vector<BYTE>& r, size_t offset)
{
    std::int32_t v;
    std::memcpy(&v, r.data() + offset, 4);
    return v;
}

// Writes a float into the record the same way F32At reads one, with the same bounds rule.
void PutF32(std::vector<BYTE>& r, size_t offset, float v) { std::memcpy(r.data() + offset, &v, 4); }

TEST(ImageInterface, TheSettingsRecordHoldsEveryWordAtItsOffset)
{
    // Every parameter is set to a distinct value in Celsius and metres so that each offset can be
    // told apart.
    OpenRig rig;
    EXPECT_HR(S_OK, rig.Itf().put_TempUnit(TUNIT_C));
    EXPECT_HR(S_OK, rig.Itf().put_DistUnit(DUNIT_M));
    EXPECT_HR(S_OK, rig.Itf().put_Emissivity(0.9));
    EXPECT_HR(S_OK, rig.Itf().put_AmbTemp(25.0));
    EXPECT_HR(S_OK, rig.Itf().put_AtmTemp(15.0));
    EXPECT_HR(S_OK, rig.Itf().put_ObjectDistance(4.0));
    EXPECT_HR(S_OK, rig.Itf().put_RelHum(0.6));
    EXPECT_HR(S_OK, rig.Itf().put_EstimatedAtmTransmission(0.7));
    EXPECT_HR(S_OK, rig.Itf().put_ExtOptTrans(0.8));
    EXPECT_HR(S_OK, rig.Itf().put_ExtOptTemp(30.0));
    EXPECT_HR(S_OK, rig.Itf().put_RefTemp(40.0));
    const std::vector<BYTE> r = TakeRecord(rig);
    ASSERT_EQ(128u, r.size());
    // As checked here, each value is followed by its minimum and maximum. Emissivity is at 0.
    // Reflected temperature is at 12, with Celsius limits. Atmospheric temperature is at 24,
    // distance at 36, the user's transmission at 52 and humidity at 68. External optics
    // temperature is at 80, external optics transmission at 92 and the reference temperature at
    // 108. The reference limits at 112 and 116 are in kelvin, like the getter.
    const struct {
        size_t offset;
        float value;
    } floats[] = {
        {0, 0.9f},   {4, 0.01f},  {8, 1.0f},   {12, 25.0f},  {16, -273.15f}, {20, 4726.85f}, {24, 15.0f},
        {36, 4.0f},  {40, 0.0f},  {44, 9999.0f}, {52, 0.7f}, {56, 0.01f},   {60, 1.0f},     {68, 0.6f},
        {72, 0.0f},  {76, 1.0f},  {80, 30.0f}, {92, 0.8f},   {96, 0.01f},   {100, 1.0f},    {108, 40.0f},
        {112, 0.0f}, {116, 5000.0f},
    };
    for (const auto& f : floats) EXPECT_NEAR(f.value, F32At(r, f.offset), 1e-3) << f.offset;
    // Offsets 64 and 104 hold 32-bit flags, and 120 and 124 hold the temperature and distance
    // units as 32-bit integers.
    EXPECT_EQ(1, I32At(r, 64));   // the user's transmission is used
    EXPECT_EQ(1, I32At(r, 104));  // external optics are used
    EXPECT_EQ(TUNIT_C, I32At(r, 120));
    EXPECT_EQ(DUNIT_M, I32At(r, 124));
}

TEST(ImageInterface, ApplyingARecordReportsTheFirstRefusalAndKeepsWhatWasTaken)
{
    OpenRig rig;
    EXPECT_HR(S_OK, rig.Itf().put_TempUnit(TUNIT_C));
    // The record is read first so every word not patched below matches the current state.
    std::vector<BYTE> r = TakeRecord(rig);
    PutF32(r, 12, 9000.0f);  // reflected temperature: refused
    PutF32(r, 0, 0.4f);      // emissivity: taken
    PutF32(r, 68, 0.3f);     // humidity: taken
    // A limit in the record is ignored: the emissivity maximum stays 1.0 after the apply.
    PutF32(r, 8, 0.5f);      // a limit: not applied
    LONG error = -1;
    // All changes from one apply arrive in a single hint.
    const auto hints = HintsOf(rig, [&] {
        EXPECT_HR(S_OK, rig.Itf().SetObjectParamSettings(reinterpret_cast<LONG_PTR>(r.data()), &error));
    });
    // The refusal is reported, yet the accepted emissivity and humidity stay. The reflected
    // temperature keeps 293.15 K (20 C).
    EXPECT_EQ(QERR_OUT_OF_RANGE, error);
    EXPECT_EQ(0.4f, rig.image.GetObjParams().GetEmissivity());
    EXPECT_EQ(0.3f, rig.image.GetObjParams().GetRelHum());
    EXPECT_EQ(1.0f, rig.image.GetObjParams().EmissivityLimits().max);
    EXPECT_NEAR(293.15, rig.image.GetObjParams().GetAmbTemp(), 1e-3);
    // What changed is told.
    ASSERT_EQ(1u, hints.size());
    EXPECT_EQ(UEV_OBJPAR, hints[0].nEvents & UEV_OBJPAR);

    // The record as it now stands changes nothing and tells nobody.
    r = TakeRecord(rig);
    // Applying the record as it now stands changes no value, so it returns QERR_OK and posts
    // nothing.
    const auto none = HintsOf(rig, [&] {
        EXPECT_HR(S_OK, rig.Itf().SetObjectParamSettings(reinterpret_cast<LONG_PTR>(r.data()), &error));
    });
    EXPECT_EQ(QERR_OK, error);
    EXPECT_TRUE(none.empty());
}

// ---- information ------------------------------------------------------------------------------

TEST(ImageInterface, InformationOfTheImage)
{
    OpenRig rig;
    CComBSTR text;
    LONG error = -1;
    // The test image carries no name: the part of the path after its last separator.
    EXPECT_HR(S_OK, rig.Itf().GetImageInfoAsString(3, &text, &error));
    EXPECT_EQ(QERR_OK, error);
    EXPECT_EQ(u"one.imc", text.View());
    // Empty frees the old text so the next call gets a null out parameter. The same applies below
    // before text is reused.
    text.Empty();
    // Info 11 has nothing here: the error is QERR_NO_INFO and the text stays null.
    EXPECT_HR(S_OK, rig.Itf().GetImageInfoAsString(11, &text, &error));
    EXPECT_EQ(QERR_NO_INFO, error);
    EXPECT_EQ(nullptr, static_cast<BSTR>(text));

    double d = -1.0;
    // As a double, info 11 also reports QERR_NO_INFO and sets the out value to 0.0 rather than
    // leaving the -1.
    EXPECT_HR(S_OK, rig.Itf().GetImageInfoAsDouble(11, &d, &error));
    EXPECT_EQ(QERR_NO_INFO, error);
    EXPECT_EQ(0.0, d);
    EXPECT_HR(S_OK, rig.Itf().GetImageInfoAsDouble(1, &d, &error));
    EXPECT_EQ(QERR_OK, error);
    EXPECT_NEAR(101.1, d, 1e-4);  // the largest sample, 1011, read as raw / 10

    LONG n = -1;
    // Info 2 read as a long is the width, 4. The turn test checks the same value after turning.
    EXPECT_HR(S_OK, rig.Itf().GetImageInfoAsLong(2, &n, &error));
    EXPECT_EQ(4, n);  // the frame's width
    EXPECT_HR(S_OK, rig.Itf().GetImageInfoAsLong(8, &n, &error));
    EXPECT_EQ(QERR_NO_INFO, error);

    // The test image has no bar code: the result is QERR_NO_INFO and a null text.
    EXPECT_HR(S_OK, rig.Itf().GetImageBarCode(1, &text, &error));
    EXPECT_EQ(QERR_NO_INFO, error);
    EXPECT_EQ(nullptr, static_cast<BSTR>(text));

    EXPECT_HR(S_OK, rig.Itf().GetDefExtension(&text, &error));
    EXPECT_EQ(u"imc", text.View());
    text.Empty();

    FLOAT freq = -1;
    // A one-image file reports a sequence frequency of 0.
    EXPECT_HR(S_OK, rig.Itf().get_SeqFreq(&freq));
    EXPECT_EQ(0.0f, freq);
}

// The SDK module, which holds the logo's picture.
class SdkModule {
public:
    // Loads the SDK library from the test binaries directory. The handle stays null on failure,
    // which the test asserts, and only a loaded handle is freed.
    SdkModule() : h_(LoadLibraryW(win::Utf8ToWide((qeltest::BinDir() / "QELSDK.so").string()).c_str())) {}
    ~SdkModule()
    {
        if (h_) FreeLibrary(h_);
    }
    HMODULE get() const { return h_; }

private:
    HMODULE h_;
};

TEST(ImageInterface, TheLogoTellsItsOwnInformationInTheUnitShown)
{
    SdkModule sdk;
    ASSERT_NE(nullptr, sdk.get());
    Rig rig;
    // The logo reads its picture from the SDK module's resources, so the module must be set before
    // ReloadImage.
    rig.image.GetLogoImage()->SetResourceModule(sdk.get());
    ASSERT_EQ(QERR_OK, rig.image.GetLogoFile()->ReloadImage());
    // Texts 3 to 8 of the logo, each read with QERR_OK; info 8 is an empty text rather than an
    // error.
    const struct {
        SHORT info;
        const char16_t* text;
    } texts[] = {{3, u"Logo Image"}, {4, u"No camera"}, {5, u"-"}, {6, u"No lens"}, {7, u"No filter"}, {8, u""}};
    for (const auto& t : texts) {
        CComBSTR text;
        LONG error = -1;
        EXPECT_HR(S_OK, rig.Itf().GetImageInfoAsString(t.info, &text, &error));
        EXPECT_EQ(QERR_OK, error) << t.info;
        EXPECT_EQ(std::u16string_view(t.text), text.View()) << t.info;
    }
    // A file shown in kelvin, then the logo again: the logo reads in kelvin too.
    ASSERT_EQ(QERR_OK, rig.Open(rig.Write("one.imc", SequenceBytes(1))));
    EXPECT_HR(S_OK, rig.Itf().put_TempUnit(TUNIT_K));
    // Opening an empty path brings the logo back.
    ASSERT_EQ(QERR_OK, rig.Open(u""));
    // The logo keeps the kelvin unit chosen for the file.
    EXPECT_EQ(TUNIT_K, GetShort(rig, &IQelImage6::get_CurOutputTypeAndTUnit));
    double lowest = 0.0;
    LONG error = -1;
    // Read as a double, info 2 must lie between 263.15 and 343.15 K, that is -10 to 70 C.
    EXPECT_HR(S_OK, rig.Itf().GetImageInfoAsDouble(2, &lowest, &error));
    EXPECT_GE(lowest, 263.15);
    EXPECT_LT(lowest, 343.15);
}

TEST(ImageInterface, DescriptionAndUserCommentBelongToAnOpenFile)
{
    Rig rig;
    using Get = HRESULT (IQelImage6::*)(BSTR*);
    using Put = HRESULT (IQelImage6::*)(BSTR);
    // Both text members are driven through the same get and put member pointers.
    const struct {
        Get get;
        Put put;
    } members[] = {{&IQelImage6::get_ImageDescription, &IQelImage6::put_ImageDescription},
                   {&IQelImage6::get_UserComment, &IQelImage6::put_UserComment}};
    CComBSTR text(u"hello");
    for (const auto& m : members) {
        // Without a file the out value is an empty text, whatever the caller held.
        BSTR out = reinterpret_cast<BSTR>(0x1);
        // 0x1 is only a marker: the get must overwrite it with null and never read or free it.
        EXPECT_HR(S_OK, (rig.Itf().*m.get)(&out));
        EXPECT_EQ(nullptr, out);
        // A put without a file still tells the clients.
        const auto hints = HintsOf(rig, [&] { EXPECT_HR(S_OK, (rig.Itf().*m.put)(text)); });
        // The put without a file still posts one hint, but nothing is kept: the next get again
        // gives null.
        EXPECT_EQ(1u, hints.size());
        EXPECT_HR(S_OK, (rig.Itf().*m.get)(&out));
        EXPECT_EQ(nullptr, out);
    }
    ASSERT_EQ(QERR_OK, rig.Open(rig.Write("one.imc", SequenceBytes(1))));
    // Once a file is open, the text put is read back unchanged.
    for (const auto& m : members) {
        EXPECT_HR(S_OK, (rig.Itf().*m.put)(text));
        CComBSTR out;
        EXPECT_HR(S_OK, (rig.Itf().*m.get)(&out));
        EXPECT_EQ(u"hello", out.View());
    }
}

TEST(ImageInterface, NullOutPointersAreRefused)
{
    OpenRig rig;
    IQelImage6& i = rig.Itf();
    LONG l = 0;
    SHORT s = 0;
    double d = 0;
    float f = 0;
    CComBSTR b;
    // Each call runs while the table is built, in the order listed, before the loop checks the
    // results. SetObjectParamSettings with address 0 counts as a null pointer too.
    const struct {
        const char* name;
        HRESULT hr;
    } cases[] = {
        {"OpenImgFile", i.OpenImgFile(nullptr, nullptr)},
        {"MoveNext", i.MoveNext(nullptr)},
        {"GetScale", i.GetScale(&f, &f, &s, nullptr)},
        {"GetTextCmt", i.GetTextCmt(0, nullptr, &b, &l)},
        {"get_Emissivity", i.get_Emissivity(nullptr)},
        {"GetImageInfoAsOutput", i.GetImageInfoAsOutput(1, &d, nullptr, &l)},
        {"CvtToNewScaleIRVal", i.CvtToNewScaleIRVal(0, &d, nullptr, &d, 1, 0, &l)},
        {"CvtToNewScaleIRVal values", i.CvtToNewScaleIRVal(0, &d, &d, nullptr, 1, 0, &l)},
        {"GetObjectParamSettings", i.GetObjectParamSettings(nullptr, &l)},
        {"SetObjectParamSettings", i.SetObjectParamSettings(0, &l)},
        {"GetColorBar", i.GetColorBar(0, 0, nullptr, &l)},
        {"get_ImageDescription", i.get_ImageDescription(nullptr)},
        {"get_Rotate", i.get_Rotate(nullptr)},
        {"Turn", i.Turn(1, nullptr)},
    };
    // Every listed call must return E_POINTER.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_HR(E_POINTER, c.hr);
    }
    // The span lock takes a null pointer as "nothing wanted".
    EXPECT_HR(S_OK, i.get_ScaleSliderSpanLock(nullptr));
    // Nothing was posted after the file opened.
    EXPECT_EQ(1u, rig.HintCount());
}

// ---- conversion of caller's values -------------------------------------------------------------

TEST(ImageInterface, ConvertsValuesIntoTheImagesOutput)
{
    OpenRig rig;
    // The image shows kelvin, and the caller's values are in Celsius. lo 0 becomes 273.15, hi 100
    // becomes 373.15 and the third value 30 becomes 303.15.
    EXPECT_HR(S_OK, rig.Itf().put_TempUnit(TUNIT_K));
    double lo = 0.0, hi = 100.0;
    double values[3] = {10.0, 20.0, 30.0};
    LONG error = -1;
    EXPECT_HR(S_OK, rig.Itf().CvtToNewScaleIRVal(TUNIT_C, &lo, &hi, values, 3, 0, &error));
    EXPECT_EQ(QERR_OK, error);
    EXPECT_DOUBLE_EQ(273.15, lo);
    EXPECT_DOUBLE_EQ(373.15, hi);
    EXPECT_DOUBLE_EQ(303.15, values[2]);
    // From a signal without rescaling: refused.
    EXPECT_HR(S_OK, rig.Itf().CvtToNewScaleIRVal(OUT_SIGNAL, &lo, &hi, values, 3, 0, &error));
    // A signal source with the rescale flag 0 is refused with QERR_NUM_INVALID.
    EXPECT_EQ(QERR_NUM_INVALID, error);
    // A negative count is no count.
    EXPECT_HR(S_OK, rig.Itf().CvtToNewScaleIRVal(TUNIT_C, &lo, &hi, values, -1, 0, &error));
    // With count -1 the call fails before touching the array: values[2] still holds 303.15 from
    // the first call.
    EXPECT_EQ(QERR_FAILED, error);
    EXPECT_DOUBLE_EQ(303.15, values[2]);
}

// ---- the colour strip --------------------------------------------------------------------------

struct StripRequest {
    // Eight 32-bit words of request header. As the rejection table shows, word 2 is the palette
    // colour count (16), word 3 the fill (0), word 5 the rows (8), word 6 the columns (2) and word
    // 7 the isotherm count (0). Words 0, 1 and 4 are not exercised here.
    std::int32_t header[8] = {0, 0, 16, 0, 0, 8, 2, 0};
    // Copies the header, then appends each isotherm entry raw in the order given.
    std::vector<BYTE> Bytes(const std::vector<std::vector<BYTE>>& entries = {}) const
    {
        std::vector<BYTE> b(sizeof header);
        std::memcpy(b.data(), header, sizeof header);
        for (const auto& e : entries) b.insert(b.end(), e.begin(), e.end());
        return b;
    }
};

// target holds the address of the caller's pixel buffer and is passed by pointer. The palette and
// request go in as integer addresses.
LONG Strip(Rig& rig, const std::vector<BYTE>& request, const std::vector<BYTE>& palette, std::vector<BYTE>& pixels)
{
    LONG_PTR target = reinterpret_cast<LONG_PTR>(pixels.data());
    LONG error = -1;
    EXPECT_HR(S_OK, rig.Itf().GetColorBar(reinterpret_cast<LONG_PTR>(request.data()),
                                          reinterpret_cast<LONG_PTR>(palette.data()), &target, &error));
    return error;
}

TEST(ImageInterface, TheColourStripIsBoundedByItsRequest)
{
    OpenRig rig;
    // Every palette byte is 0x7F, so every pixel the strip writes reads 0x7F.
    const std::vector<BYTE> palette(3 * (8 + 16), 0x7F);
    // 8 rows of 2 pixels, no fill: 48 bytes, followed by guard bytes.
    std::vector<BYTE> pixels(48 + 16, 0xEE);
    StripRequest req;
    // Drawing the strip posts no hint.
    const auto hints = HintsOf(rig, [&] { EXPECT_EQ(QERR_OK, Strip(rig, req.Bytes(), palette, pixels)); });
    EXPECT_TRUE(hints.empty());
    // The first 48 bytes are written and the 0xEE guard bytes after them survive, so writing stops
    // exactly at the requested size.
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.begin() + 48, [](BYTE b) { return b == 0x7F; }));
    EXPECT_TRUE(std::all_of(pixels.begin() + 48, pixels.end(), [](BYTE b) { return b == 0xEE; }));

    // Each row changes one header word from the valid default.
    const struct {
        const char* name;
        int word;
        std::int32_t value;
    } bad[] = {
        {"no palette colours", 2, 0},      {"more than 256 colours", 2, 257}, {"negative fill", 3, -1},
        {"fill past a word", 3, 4},        {"no rows", 5, 0},                 {"rows beyond reach", 5, 1 << 20},
        {"negative columns", 6, -2},       {"negative isotherms", 7, -1},     {"256 isotherms", 7, 256},
    };
    // The buffer is refilled with 0xEE for each row. Every bad header must be refused with
    // QERR_OUT_OF_RANGE and no pixel written, so the request is checked before drawing starts.
    for (const auto& c : bad) {
        StripRequest r;
        r.header[c.word] = c.value;
        std::fill(pixels.begin(), pixels.end(), 0xEE);
        EXPECT_EQ(QERR_OUT_OF_RANGE, Strip(rig, r.Bytes(), palette, pixels)) << c.name;
        EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](BYTE b) { return b == 0xEE; })) << c.name;
    }
    // An isotherm entry of an unknown kind.
    StripRequest r;
    // One isotherm is announced with a 40-byte entry whose byte 20 is set to 5.
    r.header[7] = 1;
    std::vector<BYTE> entry(40, 0);
    entry[20] = 5;
    EXPECT_EQ(QERR_OUT_OF_RANGE, Strip(rig, r.Bytes({entry}), palette, pixels));
}

// ---- text comments -----------------------------------------------------------------------------

TEST(ImageInterface, TextCommentsAndTheHintsTheyPost)
{
    Rig rig;
    CComBSTR note(u"Note"), upper(u"NOTE"), value(u"v"), other(u"w");
    LONG error = -1;
    // While the logo is shown a comment counts as the file's own: lParam 1.
    auto hints = HintsOf(rig, [&] { EXPECT_HR(S_OK, rig.Itf().AddTextCmt(note, value, &error)); });
    EXPECT_EQ(QERR_OK, error);
    ASSERT_EQ(1u, hints.size());
    EXPECT_EQ(UEV_CMT_ADDED, hints[0].nEvents);
    EXPECT_EQ(1, hints[0].lParam);
    EXPECT_TRUE(rig.image.GetTextCmtList().Entries()[0].fromFile);

    // Labels are compared without regard to case: "NOTE" clashes with "Note", is refused with
    // QERR_BAD_LABEL and posts nothing.
    hints = HintsOf(rig, [&] { EXPECT_HR(S_OK, rig.Itf().AddTextCmt(upper, value, &error)); });
    EXPECT_EQ(QERR_BAD_LABEL, error);
    EXPECT_TRUE(hints.empty());

    // "NOTE" finds the "Note" comment and sets its text to "w". With event flag 0 no hint is
    // posted.
    hints = HintsOf(rig, [&] { EXPECT_HR(S_OK, rig.Itf().SetTextCmtByNameEx(upper, other, 0, &error)); });
    EXPECT_EQ(QERR_OK, error);
    EXPECT_TRUE(hints.empty());
    CComBSTR got;
    EXPECT_HR(S_OK, rig.Itf().GetTextCmtByName(note, &got, &error));
    EXPECT_EQ(u"w", got.View());

    BSTR label = reinterpret_cast<BSTR>(0x1), text = reinterpret_cast<BSTR>(0x1);
    // A negative index gives QERR_BAD_CHAR and sets both outs to null over the 0x1 markers.
    EXPECT_HR(S_OK, rig.Itf().GetTextCmt(-1, &label, &text, &error));
    EXPECT_EQ(QERR_BAD_CHAR, error);
    EXPECT_EQ(nullptr, label);
    EXPECT_EQ(nullptr, text);
    // Only index 0 exists, so index 1 has no comment.
    EXPECT_HR(S_OK, rig.Itf().GetTextCmt(1, &label, &text, &error));
    EXPECT_EQ(QERR_NO_SUCH_COMMENT, error);
    BSTR missing = reinterpret_cast<BSTR>(0x1);
    // "w" is a comment text, not a label, so the lookup fails and the out value becomes null.
    EXPECT_HR(S_OK, rig.Itf().GetTextCmtByName(other, &missing, &error));
    EXPECT_EQ(QERR_NO_SUCH_COMMENT, error);
    EXPECT_EQ(nullptr, missing);

    // Emptying without an event tells nobody; the bits wait for the next hint.
    hints = HintsOf(rig, [&] { EXPECT_HR(S_OK, rig.Itf().DeleteAllTextCmt(0)); });
    EXPECT_TRUE(hints.empty());
    LONG count = -1;
    EXPECT_HR(S_OK, rig.Itf().GetNumberOfTextCmts(&count));
    EXPECT_EQ(0, count);
    // The list is empty after DeleteAllTextCmt, so deleting "Note" finds nothing and posts
    // nothing.
    hints = HintsOf(rig, [&] { EXPECT_HR(S_OK, rig.Itf().DeleteTextCmt(note, value, &error)); });
    EXPECT_EQ(QERR_NO_SUCH_COMMENT, error);
    EXPECT_TRUE(hints.empty());
}

// ---- view settings, turning, disabled items -----------------------------------------------------

TEST(ImageInterface, RotateIsAlwaysZero)
{
    Rig rig;
    // The put is accepted but the rotation always reads 0.
    EXPECT_HR(S_OK, rig.Itf().put_Rotate(1));
    LONG r = -1;
    EXPECT_HR(S_OK, rig.Itf().get_Rotate(&r));
    EXPECT_EQ(0, r);
    // Without a bitmap component there is no alignment or background to report.
    EXPECT_HR(S_OK, rig.Itf().get_Alignment(&r));
    EXPECT_EQ(0, r);
    // 7 is overwritten with 0. With a bitmap component attached, the background reads 0xFFFFFF
    // instead (see the SDK test).
    ULONG colour = 7;
    EXPECT_HR(S_OK, rig.Itf().get_BackgroundColor(&colour));
    EXPECT_EQ(0u, colour);
}

TEST(ImageInterface, TurnPostsTheTurnAndRefusesAnImageWithoutSamples)
{
    OpenRig rig;
    LONG error = -1;
    // Turn posts one hint with the turn argument in wParam and UEV_TURNED among its events.
    auto hints = HintsOf(rig, [&] { EXPECT_HR(S_OK, rig.Itf().Turn(1, &error)); });
    EXPECT_EQ(QERR_OK, error);
    ASSERT_EQ(1u, hints.size());
    EXPECT_EQ(1, hints[0].wParam);
    EXPECT_EQ(UEV_TURNED, hints[0].nEvents & UEV_TURNED);
    LONG width = 0;
    EXPECT_HR(S_OK, rig.Itf().GetImageInfoAsLong(2, &width, &error));
    // Info 2 reads 3 after the turn, against 4 before it.
    EXPECT_EQ(3, width);

    // The logo of the test program has no picture, so no samples to turn.
    Rig empty;
    // Turning with no samples fails with QERR_NO_IMAGE_DATA and posts nothing.
    hints = HintsOf(empty, [&] { EXPECT_HR(S_OK, empty.Itf().Turn(2, &error)); });
    EXPECT_EQ(QERR_NO_IMAGE_DATA, error);
    EXPECT_TRUE(hints.empty());
}

TEST(ImageInterface, DisableItemsStoresTheWordAndTellsEveryone)
{
    // The word is stored on the document and posted as UPD_DISABLEITEMS. Its events are exactly
    // UEV_DISABLEITEMS, unmasked, and the word itself is in wParam.
    Rig rig;
    const auto hints = HintsOf(rig, [&] { EXPECT_HR(S_OK, rig.Itf().put_DisableItems(0x5)); });
    EXPECT_EQ(0x5u, rig.doc.GetDisabledItems());
    ASSERT_EQ(1u, hints.size());
    EXPECT_EQ(UPD_DISABLEITEMS, hints[0].nMsg);
    EXPECT_EQ(UEV_DISABLEITEMS, hints[0].nEvents);
    EXPECT_EQ(0x5, hints[0].wParam);
}

TEST(ImageInterface, ScaleSettingsGoToTheScale)
{
    OpenRig rig;
    LONG error = -1;
    // A fixed scale from 20 to 80 posts one hint with UEV_SCALE and reads back unchanged.
    auto hints = HintsOf(rig, [&] { EXPECT_HR(S_OK, rig.Itf().SetScale(20.0f, 80.0f, SCALE_FIXED, &error)); });
    EXPECT_EQ(QERR_OK, error);
    ASSERT_EQ(1u, hints.size());
    EXPECT_EQ(UEV_SCALE, hints[0].nEvents & UEV_SCALE);
    float lo = 0, hi = 0;
    SHORT type = -1;
    EXPECT_HR(S_OK, rig.Itf().GetScale(&lo, &hi, &type, &error));
    EXPECT_EQ(20.0f, lo);
    EXPECT_EQ(80.0f, hi);
    EXPECT_EQ(SCALE_FIXED, type);

    // After an unknown type 7, the preferred scale type reads SCALE_FROM_IMAGE.
    EXPECT_HR(S_OK, rig.Itf().put_PrefScaleType(7));
    EXPECT_EQ(SCALE_FROM_IMAGE, GetShort(rig, &IQelImage6::get_PrefScaleType));
    // The preferred scale is stored apart from the current one and reads back as set.
    EXPECT_HR(S_OK, rig.Itf().SetPrefScale(1.0f, 2.0f, SCALE_FIXED, &error));
    EXPECT_HR(S_OK, rig.Itf().GetPrefScale(&lo, &hi, &type, &error));
    EXPECT_EQ(1.0f, lo);
    EXPECT_EQ(2.0f, hi);
    EXPECT_EQ(SCALE_FIXED, type);

    // After 9, the distribution reads DISTR_OUTPUT_LINEAR. Switching to histogram equalisation
    // posts one hint with UEV_COLORDISTR.
    hints = HintsOf(rig, [&] { EXPECT_HR(S_OK, rig.Itf().put_ColorDistr(9)); });
    EXPECT_EQ(DISTR_OUTPUT_LINEAR, GetShort(rig, &IQelImage6::get_ColorDistr));
    hints = HintsOf(rig, [&] { EXPECT_HR(S_OK, rig.Itf().put_ColorDistr(DISTR_HISTOGRAM_EQ)); });
    EXPECT_EQ(DISTR_HISTOGRAM_EQ, GetShort(rig, &IQelImage6::get_ColorDistr));
    ASSERT_EQ(1u, hints.size());
    EXPECT_EQ(UEV_COLORDISTR, hints[0].nEvents & UEV_COLORDISTR);

    // The span lock and the new-image colour flag are stored but post nothing.
    hints = HintsOf(rig, [&] {
        EXPECT_HR(S_OK, rig.Itf().put_ScaleSliderSpanLock(1));
        EXPECT_HR(S_OK, rig.Itf().put_UseColorsOfNewImg(0));
    });
    EXPECT_TRUE(hints.empty());
    EXPECT_EQ(1, GetShort(rig, &IQelImage6::get_ScaleSliderSpanLock));
    EXPECT_EQ(0, GetShort(rig, &IQelImage6::get_UseColorsOfNewImg));
}

// ---- the SDK lock -------------------------------------------------------------------------------

TEST(ImageInterface, OnlyTheListedMethodsRunWithoutTheLock)
{
    OpenRig rig;
    SHORT s = 0;
    LONG l = 0;
    ULONG u = 0;
    CComBSTR label(u"L"), value(u"V");
    // takesLock marks the calls that must wait for the document lock. The getters for alignment
    // and background run without it, while the alignment put takes it.
    const struct {
        const char* name;
        std::function<void()> call;
        bool takesLock;
    } cases[] = {
        {"CurOutputTypeAndTUnit", [&] { (void)rig.Itf().get_CurOutputTypeAndTUnit(&s); }, false},
        {"DisableItems", [&] { (void)rig.Itf().put_DisableItems(0); }, false},
        {"Alignment get", [&] { (void)rig.Itf().get_Alignment(&l); }, false},
        {"BackgroundColor get", [&] { (void)rig.Itf().get_BackgroundColor(&u); }, false},
        {"DeleteAllTextCmt", [&] { (void)rig.Itf().DeleteAllTextCmt(0); }, false},
        {"GetNumberOfTextCmts", [&] { (void)rig.Itf().GetNumberOfTextCmts(&l); }, true},
        {"AddTextCmt, through AddTextCmtEx", [&] { (void)rig.Itf().AddTextCmt(label, value, &l); }, true},
        {"Emissivity put", [&] { (void)rig.Itf().put_Emissivity(0.5); }, true},
        {"Alignment put", [&] { (void)rig.Itf().put_Alignment(1); }, true},
        {"MoveNext", [&] { (void)rig.Itf().MoveNext(&l); }, true},
    };
    // RunsWhileLockedElsewhere is expected to return true exactly for calls that finish while
    // another holder keeps the lock, hence the negation of takesLock.
    for (const auto& c : cases) EXPECT_EQ(!c.takesLock, sdktest::RunsWhileLockedElsewhere(rig.doc.GetLock(), c.call)) << c.name;
}

// ---- through IDispatch -------------------------------------------------------------------------

template <class Set>
VARIANT Arg(VARTYPE vt, Set&& set)
{
    // VariantInit clears the variant before the type is set and the union member filled. The
    // variant only borrows what set puts in it and is never cleared, so a BSTR stays owned by its
    // CComBSTR.
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    set(v);
    return v;
}
VARIANT I2(SHORT x) { return Arg(VT_I2, [&](VARIANT& v) { v.iVal = x; }); }
VARIANT I4(LONG x) { return Arg(VT_I4, [&](VARIANT& v) { v.lVal = x; }); }
VARIANT R8(double x) { return Arg(VT_R8, [&](VARIANT& v) { v.dblVal = x; }); }
VARIANT Str(BSTR x) { return Arg(VT_BSTR, [&](VARIANT& v) { v.bstrVal = x; }); }
VARIANT RefI4(LONG* p) { return Arg(VT_BYREF | VT_I4, [&](VARIANT& v) { v.plVal = p; }); }
VARIANT RefR8(double* p) { return Arg(VT_BYREF | VT_R8, [&](VARIANT& v) { v.pdblVal = p; }); }
VARIANT RefI8(LONGLONG* p) { return Arg(VT_BYREF | VT_I8, [&](VARIANT& v) { v.pllVal = p; }); }

// args is taken by value, so reversing it leaves the caller's list alone. DISPPARAMS expects
// arguments last to first.
HRESULT Call(IDispatch* d, DISPID id, std::vector<VARIANT> args, WORD flags = DISPATCH_METHOD,
             VARIANT* result = nullptr)
{
    std::reverse(args.begin(), args.end());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    // A property put must name its value argument DISPID_PROPERTYPUT, or Invoke does not treat it
    // as the new value.
    if (flags == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
    }
    return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}

TEST(ImageInterfaceDispatch, OpensAndReadsThroughIDispatch)
{
    Rig rig;
    IDispatch* d = &rig.Itf();
    CComBSTR path(rig.Write("seq.imc", SequenceBytes(3)));
    LONG error = -1;
    // Arguments are listed in declaration order; Call reverses them for Invoke.
    EXPECT_HR(S_OK, Call(d, IQelImage::DISPID_OpenImgFile, {Str(path), RefI4(&error)}));
    EXPECT_EQ(QERR_OK, error);
    // Index -1 is refused with QERR_NO_NEXT_IMAGE.
    EXPECT_HR(S_OK, Call(d, IQelImage::DISPID_MoveTo, {I4(-1), RefI4(&error)}));
    EXPECT_EQ(QERR_NO_NEXT_IMAGE, error);
    double value = -1.0;
    EXPECT_HR(S_OK, Call(d, IQelImage::DISPID_GetImageInfoAsDouble, {I2(11), RefR8(&value), RefI4(&error)}));
    EXPECT_EQ(QERR_NO_INFO, error);
    EXPECT_EQ(0.0, value);

    // The emissivity put through IDispatch reads back as a VT_R8 of 0.5.
    EXPECT_HR(S_OK, Call(d, IQelImage::DISPID_Emissivity, {R8(0.5)}, DISPATCH_PROPERTYPUT));
    VARIANT result;
    VariantInit(&result);
    EXPECT_HR(S_OK, Call(d, IQelImage::DISPID_Emissivity, {}, DISPATCH_PROPERTYGET, &result));
    EXPECT_EQ(VT_R8, result.vt);
    EXPECT_EQ(0.5, result.dblVal);
    // An empty text comes back as an empty BSTR.
    EXPECT_HR(S_OK, Call(d, IQelImage4::DISPID_ImageDescription, {}, DISPATCH_PROPERTYGET, &result));
    EXPECT_EQ(VT_BSTR, result.vt);
    EXPECT_EQ(nullptr, result.bstrVal);
}

TEST(ImageInterfaceDispatch, RawBuffersAndValueArraysAreForTheVtableOnly)
{
    OpenRig rig;
    IDispatch* d = &rig.Itf();
    LONGLONG address = 0;
    LONG error = -1;
    // The raw-address methods are not reachable through IDispatch: DISP_E_MEMBERNOTFOUND, and the
    // address stays 0.
    EXPECT_HR(DISP_E_MEMBERNOTFOUND,
              Call(d, IQelImage::DISPID_GetObjectParamSettings, {RefI8(&address), RefI4(&error)}));
    EXPECT_EQ(0, address);
    EXPECT_HR(DISP_E_MEMBERNOTFOUND, Call(d, IQelImage::DISPID_SetObjectParamSettings, {I4(0), RefI4(&error)}));
    EXPECT_HR(DISP_E_MEMBERNOTFOUND,
              Call(d, IQelImage::DISPID_GetColorBar, {I4(0), I4(0), RefI8(&address), RefI4(&error)}));

    // A dispatch caller hands over one value: a count above 1 would run past it.
    EXPECT_HR(S_OK, rig.Itf().put_TempUnit(TUNIT_K));
    // One value is passed by reference, so only a count of 1 is allowed. Count 2 fails with
    // QERR_FAILED and leaves the value at 10.
    double lo = 0.0, hi = 100.0, one = 10.0;
    EXPECT_HR(S_OK, Call(d, IQelImage::DISPID_CvtToNewScaleIRVal,
                         {I2(TUNIT_C), RefR8(&lo), RefR8(&hi), RefR8(&one), I4(2), I2(0), RefI4(&error)}));
    EXPECT_EQ(QERR_FAILED, error);
    EXPECT_EQ(10.0, one);
    // With count 1, the value 10 C becomes 283.15 K.
    EXPECT_HR(S_OK, Call(d, IQelImage::DISPID_CvtToNewScaleIRVal,
                         {I2(TUNIT_C), RefR8(&lo), RefR8(&hi), RefR8(&one), I4(1), I2(0), RefI4(&error)}));
    EXPECT_EQ(QERR_OK, error);
    EXPECT_DOUBLE_EQ(283.15, one);
}

}  // namespace
