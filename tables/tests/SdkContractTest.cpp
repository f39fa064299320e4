// What the result tables rely on of the SDK, checked on the registered server created as the
// table manager meets it (CoCreateInstance in the test's registry): the order in which
// `Updated` hands its values over, the image getters and their units, the image information,
// text comments and descriptions, the isotherm calls, the analysis record's fields at the
// offsets the tables read, and which of the SDK's actions deliver the change bits the tables
// act on.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "QELSDK.h"
#include "TablesRig.h"
#include "ViewerDouble.h"
#include "anadata/AnaDataReader.h"
#include "anadata/AnaDataSubscription.h"
#include "com/atl.h"
#include "formula/FormulaEngine.h"
#include "objbase.h"
#include "testing/support.h"

namespace {

using namespace tablestest;

// The kinds of `Updated`.
constexpr long kUpdImage = 100, kUpdAnalysis = 101, kUpdIsotherm = 104;
// The change bits the tables act on beyond the common ones.
constexpr long kDistUnitBit = 0x2000, kCmtAdded = 0x80000, kCmtChanged = 0x100000, kCmtDeleted = 0x200000,
               kSaved = 0x400000;
// IQelAnalysis::GetAnalysisAsOutput.
constexpr short kOutMin = 3, kOutMax = 4, kOutAvg = 6, kOutFormula = 19;

// The camera's object parameters are chosen apart from each other and from the defaults,
// so that a getter answering the wrong one shows.
fffsynth::Options ContractImage()
{
    // Starts from the small image with the comments Site and Unit, which the comment tests below
    // read back and change.
    fffsynth::Options o = SmallImage({{"Site", "Plant 4"}, {"Unit", "Pump B"}});
    o.camera.emissivity = 0.95f;
    // The distance is stored in metres: it reads back as 2.5 in metres and as 2.5 × kFeetPerMetre
    // in feet.
    o.camera.distance = 2.5f;
    o.camera.reflTemp = 295.15f;   // 22 °C
    o.camera.atmTemp = 291.15f;    // 18 °C
    // Relative humidity is a fraction and reads back as 0.4 in every unit.
    o.camera.relHum = 0.4f;
    o.camera.extOptTemp = 296.15f;  // 23 °C
    o.camera.extOptTrans = 0.9f;
    return o;
}

class SdkContractTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once per suite; a non-zero exit makes SetUp fail every test on its own.
        registered = qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / "QELSDK.so").string()}) == 0;
    }
    void SetUp() override
    {
        ASSERT_TRUE(registered) << "regsvr32 could not register the SDK";
        // The CLSID is looked up from the ProgID, so a test fails here when registration did not
        // record it. The object is asked for IUnknown, and that pointer is what the rig receives.
        CLSID clsid{};
        ASSERT_EQ(S_OK, CLSIDFromProgID(u"QELSDK.QelIRSDK", &clsid));
        ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                         reinterpret_cast<void**>(&sdk)));
        rig = std::make_unique<TablesRig>(sdk.p, ContractImage());
        // image holds no reference of its own. TearDown therefore clears it before the rig that
        // supplies it goes, and releases the SDK object last.
        image = rig->Image();
    }
    void TearDown() override
    {
        image = nullptr;
        rig.reset();
        sdk.Release();
    }

    // Each info helper starts its error at -1 and its result at a dummy value, so an out value the
    // SDK leaves untouched fails the checks. The index n is printed with any failure.
    std::u16string Info(short n)
    {
        CComBSTR text;
        LONG error = -1;
        EXPECT_EQ(S_OK, image->GetImageInfoAsString(n, &text, &error));
        EXPECT_EQ(0, error) << n;
        return std::u16string(text.View());
    }
    double InfoDouble(short n)
    {
        double v = -1;
        LONG error = -1;
        EXPECT_EQ(S_OK, image->GetImageInfoAsDouble(n, &v, &error));
        EXPECT_EQ(0, error) << n;
        return v;
    }
    std::pair<double, short> InfoOutput(short n)
    {
        double v = -1;
        short state = -1;
        LONG error = -1;
        EXPECT_EQ(S_OK, image->GetImageInfoAsOutput(n, &v, &state, &error));
        EXPECT_EQ(0, error) << n;
        return {v, state};
    }
    // Takes a member pointer to one of IQelImage's DOUBLE getters, and image is cast to that base
    // so the pointer can be applied. One helper then serves every object parameter.
    double Get(HRESULT (STDMETHODCALLTYPE IQelImage::*getter)(DOUBLE*))
    {
        double v = -1;
        EXPECT_EQ(S_OK, (static_cast<IQelImage*>(image)->*getter)(&v));
        return v;
    }
    std::u16string GetText(HRESULT (STDMETHODCALLTYPE IQelImage::*getter)(BSTR*))
    {
        CComBSTR text;
        EXPECT_EQ(S_OK, (static_cast<IQelImage*>(image)->*getter)(&text));
        return std::u16string(text.View());
    }
    // The analysis' value by index, as GetAnalysisAsOutput gives it (the index counts the
    // analyses in ascending id order).
    std::pair<double, short> Output(long id, short info)
    {
        // The index comes from the rig's record ids sorted ascending: with ids 9, 3 and 7, the
        // analysis with id 9 is asked for as index 2.
        std::vector<long> ids;
        for (const auto& r : rig->Records()) ids.push_back(r.id);
        std::sort(ids.begin(), ids.end());
        const auto at = std::find(ids.begin(), ids.end(), id);
        double v = 0;
        short state = -1;
        LONG error = -1;
        EXPECT_EQ(S_OK, rig->Analysis()->GetAnalysisAsOutput(static_cast<LONG>(at - ids.begin()), info, &v, &state,
                                                             &error));
        EXPECT_EQ(0, error);
        return {v, state};
    }

    static inline bool registered = false;
    CComPtr<IUnknown> sdk;
    std::unique_ptr<TablesRig> rig;
    IQelImage6* image = nullptr;
};

// The bytes of the analysis record of an id, read from the subscriber's stream by its chain
// as the tables' reader walks it; empty when the stream holds no such record.
std::vector<std::uint8_t> RawRecord(IUnknown* sdk, long id)
{
    // Subscribes, reads everything the stream holds in one go, and unsubscribes before parsing, so
    // the bytes are a snapshot of the records at that moment.
    CComPtr<IQelAnalysis3> analysis;
    EXPECT_EQ(S_OK, sdk->QueryInterface(IID_IQelAnalysis3, reinterpret_cast<void**>(&analysis)));
    LONG cookie = 0;
    CComPtr<IStream> stream;
    EXPECT_EQ(S_OK, analysis->SubscribeAnaData(&cookie, &stream));
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(S_OK, qel::anadata::ReadWholeStream(stream, bytes));
    LONG error = 0;
    analysis->UnSubscribeAnaData(cookie, &error);
    // Reads a native 32-bit value at an offset, or 0 when four bytes are not there, which ends the
    // walk below.
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    // The first record's offset sits at byte 20. Each record holds its id at its start, the next
    // record's offset 8 bytes in, and 1640 bytes of payload from 16 bytes in. With a first offset
    // of 64, the id is at 64, the next offset at 72 and the payload spans 80 to 1720. An offset of
    // 0, or a record that would run past the end, stops the walk.
    for (std::uint32_t at = u32(20); at != 0 && at + 16 + 1640 <= bytes.size(); at = u32(at + 8))
        if (static_cast<long>(u32(at)) == id) return {bytes.begin() + at + 16, bytes.begin() + at + 16 + 1640};
    return {};
}

// These readers copy without bounds checks; every test asserts that a record is 1640 bytes before
// reading it.
std::int32_t I32(const std::vector<std::uint8_t>& r, std::size_t at)
{
    std::int32_t v = 0;
    std::memcpy(&v, r.data() + at, 4);
    return v;
}
std::uint32_t U32(const std::vector<std::uint8_t>& r, std::size_t at) { return static_cast<std::uint32_t>(I32(r, at)); }
std::int16_t I16(const std::vector<std::uint8_t>& r, std::size_t at)
{
    std::int16_t v = 0;
    std::memcpy(&v, r.data() + at, 2);
    return v;
}
float F32(const std::vector<std::uint8_t>& r, std::size_t at) { return std::bit_cast<float>(U32(r, at)); }
double F64(const std::vector<std::uint8_t>& r, std::size_t at)
{
    double v = 0;
    std::memcpy(&v, r.data() + at, 8);
    return v;
}
// Builds UTF-16 units from little-endian byte pairs, stopping at the first zero unit or after
// units of them. A field without a terminator therefore yields at most units characters.
std::u16string Wide(const std::vector<std::uint8_t>& r, std::size_t at, std::size_t units)
{
    std::u16string s;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t c = static_cast<char16_t>(r[at + 2 * i] | (r[at + 2 * i + 1] << 8));
        if (c == 0) break;
        s.push_back(c);
    }
    return s;
}

// ---- Updated -------------------------------------------------------------------------------

TEST_F(SdkContractTest, UpdatedHandsOverLParamWParamFlagsAndKindInThatOrder)
{
    // Both analyses are added before the viewer exists, so their own updates are not recorded.
    const long spot = rig->AddSpot(5, 4);
    const long line = rig->AddLine({1, 20}, {30, 20}, true);
    std::vector<std::vector<long>> passed;
    // The viewer registers with id 77, which every update must hand back as its first value.
    ViewerDouble viewer(sdk.p, 77, [&](long id, long lParam, long wParam, long events, long kind) {
        passed.push_back({id, lParam, wParam, events, kind});
    });
    long iso = 0;
    const struct {
        const char* what;
        std::function<void()> act;
        // lParam and wParam are functions because the isotherm's id is known only after its act
        // has run, and they are called only after it.
        std::function<long()> lParam, wParam;
        long events;  // among the flags
        long kind;
    } cases[] = {
        {"a label set", [&] { rig->SetLabel(spot, u"Hot"); }, [] { return kSpot; }, [&] { return spot; }, 0x800000,
         kUpdAnalysis},
        {"a line's cursor moved", [&] { rig->SetCursorIndex(line, 4); }, [] { return kLine; }, [&] { return line; },
         0xC00, kUpdAnalysis},
        {"an isotherm added", [&] { iso = rig->AddIsotherm(kIsoAbove); }, [] { return -1L; }, [&] { return iso; },
         0x10000, kUpdIsotherm},
        {"the distance unit changed", [&] { rig->SetDistUnit(kMetre); }, [] { return 0L; }, [] { return 0L; },
         kDistUnitBit, kUpdImage},
    };
    // For analysis updates lParam is the analysis kind and wParam its id; for an isotherm they are
    // -1 and its id; for the distance unit both are 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        passed.clear();
        c.act();
        // Each action must give exactly one update. Id, lParam, wParam and kind are compared
        // exactly, while the flags need only contain the expected bits and may carry others.
        ASSERT_EQ(1u, passed.size());
        const std::vector<long>& p = passed[0];
        EXPECT_EQ((std::vector<long>{77, c.lParam(), c.wParam(), c.kind}), (std::vector<long>{p[0], p[1], p[2], p[4]}));
        EXPECT_EQ(c.events, p[3] & c.events) << std::hex << p[3];
    }
}

TEST_F(SdkContractTest, TheActionsBehindTheChangeBitsTheTablesActOn)
{
    // Without a callback the viewer only records what arrives. Each action must give exactly one
    // update, of the image kind, with its bit set and none of the bits listed against it.
    ViewerDouble viewer(sdk.p, 1);
    const long comments = kCmtAdded | kCmtChanged | kCmtDeleted;
    const struct {
        const char* what;
        std::function<void()> act;
        long bit;   // delivered with an image update
        long none;  // bits that update must not carry
    } cases[] = {
        {"distance unit to metres", [&] { rig->SetDistUnit(kMetre); }, kDistUnitBit, comments | kSaved},
        {"distance unit back to feet", [&] { rig->SetDistUnit(kFoot); }, kDistUnitBit, comments | kSaved},
        {"temperature unit", [&] { rig->SetTempUnit(kCelsius); }, 0x10, kDistUnitBit | comments},
        {"a comment added", [&] { rig->AddTextComment(u"Area", u"North"); }, kCmtAdded, kCmtChanged | kCmtDeleted},
        {"an existing comment's value set", [&] { rig->SetTextComment(u"Site", u"Plant 5"); }, kCmtChanged,
         kCmtAdded | kCmtDeleted},
        {"a value set for a new label", [&] { rig->SetTextComment(u"Shift", u"Night"); }, kCmtAdded,
         kCmtChanged | kCmtDeleted},
        {"a comment deleted", [&] { rig->DeleteTextComment(u"Unit", u"Pump B"); }, kCmtDeleted,
         kCmtAdded | kCmtChanged},
        {"the image saved in its own format", [&] { rig->SaveImage("saved.fff"); }, kSaved, comments | kDistUnitBit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        viewer.Clear();
        c.act();
        ASSERT_EQ(1u, viewer.Seen().size());
        EXPECT_EQ(kUpdImage, viewer.Seen()[0].kind);
        EXPECT_EQ(c.bit, viewer.EventsOf(kUpdImage) & c.bit);
        EXPECT_EQ(0, viewer.EventsOf(kUpdImage) & c.none);
    }
    // Setting the unit it already has delivers nothing.
    viewer.Clear();
    // The cases leave the units at feet and Celsius, so setting those again must deliver no
    // update.
    rig->SetDistUnit(kFoot);
    rig->SetTempUnit(kCelsius);
    EXPECT_TRUE(viewer.Seen().empty());
}

TEST_F(SdkContractTest, TheStreamIsCurrentWhenAnUpdateArrives)
{
    // One reading inside the update handler serves the whole update.
    qel::anadata::CAnaDataSubscription subscription;
    ASSERT_EQ(S_OK, subscription.Subscribe(sdk));
    const long spot = rig->AddSpot(3, 3, u"Sp1");
    const double cool = rig->Record(spot).values[1].value;
    std::vector<double> seen;
    // Inside the handler the stream is read again and the record found by wParam, the analysis id
    // for analysis updates. The value seen there must already be the moved spot's, so one read per
    // update is enough.
    ViewerDouble viewer(sdk.p, 1, [&](long, long, long wParam, long, long kind) {
        ASSERT_EQ(S_OK, subscription.Read());
        const qel::anadata::AnaDataRecord* r = subscription.Find(wParam);
        if (kind == kUpdAnalysis && r) seen.push_back(r->values[1].value);
    });
    rig->MoveSpot(spot, 16, 12);  // into the warm disc
    ASSERT_FALSE(seen.empty());
    const double now = rig->Record(spot).values[1].value;
    EXPECT_EQ(now, seen.back());
    ASSERT_EQ(S_OK, subscription.Read());
    EXPECT_EQ(now, subscription.Find(spot)->values[1].value);
    EXPECT_GT(seen.back(), cool + 10) << "the handler saw the moved spot's value";
}

// ---- the image -----------------------------------------------------------------------------

TEST_F(SdkContractTest, AFreshObjectStartsInFahrenheitAndFeet)
{
    // The tables read the units, they never assume them.
    short unit = -1, dist = -1, code = -1;
    ASSERT_EQ(S_OK, image->get_TempUnit(&unit));
    ASSERT_EQ(S_OK, image->get_DistUnit(&dist));
    ASSERT_EQ(S_OK, image->get_CurOutputTypeAndTUnit(&code));
    EXPECT_EQ(kFahrenheit, unit);
    EXPECT_EQ(kFoot, dist);
    // On a fresh object the code equals kFahrenheit, the temperature unit with no output type bits
    // above it.
    EXPECT_EQ(kFahrenheit, code);
}

TEST_F(SdkContractTest, ObjectParametersComeInTheCurrentUnits)
{
    constexpr double kFeetPerMetre = 3.28304535637149;
    const struct {
        short temp;
        short dist;
        double amb, atm, extOpt, distance;
        std::u16string tempText, distText;
    } cases[] = {
        {kCelsius, kMetre, 22, 18, 23, 2.5, u"\u00B0C", u"m"},
        {kFahrenheit, kFoot, 71.6, 64.4, 73.4, 2.5 * kFeetPerMetre, u"\u00B0F", u"ft"},
        {kKelvin, kMetre, 295.15, 291.15, 296.15, 2.5, u"K", u"m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.temp);
        rig->SetTempUnit(c.temp);
        rig->SetDistUnit(c.dist);
        // Emissivity, humidity and external optics transmission have no unit and read the same in
        // every case.
        EXPECT_NEAR(0.95, Get(&IQelImage::get_Emissivity), 1e-6);
        EXPECT_NEAR(c.distance, Get(&IQelImage::get_ObjectDistance), 1e-4);
        EXPECT_NEAR(c.amb, Get(&IQelImage::get_AmbTemp), 1e-4);
        EXPECT_NEAR(c.atm, Get(&IQelImage::get_AtmTemp), 1e-4);
        EXPECT_NEAR(0.4, Get(&IQelImage::get_RelHum), 1e-6) << "a fraction";
        EXPECT_NEAR(c.extOpt, Get(&IQelImage::get_ExtOptTemp), 1e-4);
        EXPECT_NEAR(0.9, Get(&IQelImage::get_ExtOptTrans), 1e-6);
        // The computed transmission is only held to a range: above 0.9 and at most 1.
        const double computed = Get(&IQelImage::get_ComputedTransmission);
        EXPECT_GT(computed, 0.9);
        EXPECT_LE(computed, 1.0);
        EXPECT_EQ(c.tempText, GetText(&IQelImage::get_TempUnitStr));
        EXPECT_EQ(c.distText, GetText(&IQelImage::get_DistUnitStr));
        short code = -1;
        ASSERT_EQ(S_OK, image->get_CurOutputTypeAndTUnit(&code));
        EXPECT_EQ(c.temp, code & 3) << "the unit in the low two bits";
        EXPECT_EQ(0, code >> 2) << "temperature output";
    }
    // The estimated transmission as set; 0 clears it.
    rig->SetObjectParameter(ObjectParameter::EstimatedAtmTransmission, 0.8);
    EXPECT_NEAR(0.8, Get(&IQelImage::get_EstimatedAtmTransmission), 1e-6);
    rig->SetObjectParameter(ObjectParameter::EstimatedAtmTransmission, 0);
    EXPECT_EQ(0.0, Get(&IQelImage::get_EstimatedAtmTransmission));
}

TEST_F(SdkContractTest, ImageInformation)
{
    rig->SetTempUnit(kCelsius);
    const std::u16string path = rig->Dir().wide("scene.fff");
    // 1700000000 s after 1970, taken as UTC, in the default regional format.
    const std::u16string expected[] = {u"11/14/2023", u"10:13:20 PM", u"scene.fff", u"QEL Synth 320", u"SN0042",
                                       u"FOV 24",     u"NOF",         path,         u"12000",         u"4000"};
    // Indexes 1 to 10 give the strings in order. Indexes 0 and 11, just outside, still return S_OK
    // but set error 21.
    for (short n = 1; n <= 10; ++n) EXPECT_EQ(expected[n - 1], Info(n)) << n;
    for (short n : {0, 11}) {
        CComBSTR text;
        LONG error = 0;
        EXPECT_EQ(S_OK, image->GetImageInfoAsString(n, &text, &error));
        EXPECT_EQ(21, error) << n;
    }

    EXPECT_EQ(1.0, InfoDouble(3)) << "zoom";
    // The camera's two range temperatures (393.15 K and 253.15 K), in the current unit.
    EXPECT_NEAR(120.0, InfoDouble(6), 1e-4);
    EXPECT_NEAR(-20.0, InfoDouble(7), 1e-4);

    // The image's maximum and minimum in output units with their states.
    const auto [max, maxState] = InfoOutput(1);
    const auto [min, minState] = InfoOutput(2);
    // These outputs carry state 2, and the double getter for indexes 1 and 2 gives the same values
    // as the output getter.
    EXPECT_EQ(2, maxState);
    EXPECT_EQ(2, minState);
    EXPECT_GT(max, min + 15) << "the warm disc over the background";
    EXPECT_EQ(max, InfoDouble(1));
    EXPECT_EQ(min, InfoDouble(2));
    rig->SetTempUnit(kKelvin);
    // In Kelvin both the maximum and index 6 move by 273.15, so 120.0 becomes 393.15.
    EXPECT_NEAR(max + 273.15, InfoOutput(1).first, 1e-3);
    EXPECT_NEAR(393.15, InfoDouble(6), 1e-4);

    // The reference temperature: value 0 with state 0 while none is set.
    EXPECT_EQ((std::pair<double, short>{0.0, 0}), InfoOutput(7));
    // The reference is set while in Celsius and read back as 25 with state 2, the same state the
    // measured outputs carry.
    rig->SetTempUnit(kCelsius);
    LONG error = -1;
    ASSERT_EQ(S_OK, image->SetRefValue(25.0, &error));
    ASSERT_EQ(0, error);
    const auto [ref, refState] = InfoOutput(7);
    EXPECT_NEAR(25.0, ref, 1e-4);
    EXPECT_EQ(2, refState);
}

TEST_F(SdkContractTest, TextCommentsInStoredOrder)
{
    // Reads the count first, then each comment by index, and every read must succeed with error 0.
    auto all = [&] {
        std::vector<std::pair<std::u16string, std::u16string>> out;
        LONG n = -1;
        EXPECT_EQ(S_OK, image->GetNumberOfTextCmts(&n));
        for (LONG i = 0; i < n; ++i) {
            CComBSTR label, value;
            LONG error = -1;
            EXPECT_EQ(S_OK, image->GetTextCmt(i, &label, &value, &error));
            EXPECT_EQ(0, error);
            out.emplace_back(label.View(), value.View());
        }
        return out;
    };
    using Comments = std::vector<std::pair<std::u16string, std::u16string>>;
    EXPECT_EQ((Comments{{u"Site", u"Plant 4"}, {u"Unit", u"Pump B"}}), all());
    rig->AddTextComment(u"Area", u"North");
    // Setting an existing label's value keeps its place, while a new comment goes to the end: Site
    // stays first and Area comes third.
    rig->SetTextComment(u"Site", u"Plant 5");
    EXPECT_EQ((Comments{{u"Site", u"Plant 5"}, {u"Unit", u"Pump B"}, {u"Area", u"North"}}), all());
    // Past the end: an error and no text.
    CComBSTR label, value;
    LONG error = 0;
    // Index 3 is past the three comments: the call still returns S_OK, but the error is non-zero
    // and no label comes back.
    EXPECT_EQ(S_OK, image->GetTextCmt(3, &label, &value, &error));
    EXPECT_NE(0, error);
    EXPECT_TRUE(label.View().empty());
}

TEST_F(SdkContractTest, DescriptionAndUserCommentLeaveTheOutValueAloneWhenThereIsNone)
{
    // The tables hand in an empty string and take it back as "none".
    BSTR description = nullptr, comment = nullptr;
    // Both out values start as null and stay null while nothing is set; once set, both round-trip
    // through put and get.
    EXPECT_EQ(S_OK, image->get_ImageDescription(&description));
    EXPECT_EQ(S_OK, image->get_UserComment(&comment));
    EXPECT_EQ(nullptr, description);
    EXPECT_EQ(nullptr, comment);

    ASSERT_EQ(S_OK, image->put_ImageDescription(CComBSTR(u"Bearing housing")));
    ASSERT_EQ(S_OK, image->put_UserComment(CComBSTR(u"Check again in May")));
    CComBSTR d, u;
    EXPECT_EQ(S_OK, image->get_ImageDescription(&d));
    EXPECT_EQ(S_OK, image->get_UserComment(&u));
    EXPECT_EQ(u"Bearing housing", d.View());
    EXPECT_EQ(u"Check again in May", u.View());
}

// ---- analyses ------------------------------------------------------------------------------

TEST_F(SdkContractTest, GetFormulaIsNotSupported)
{
    // A difference's value has to come from the analysis stream, which the SDK keeps
    // current: GetFormula refreshes nothing.
    const long spot = rig->AddSpot(5, 4, u"A");
    (void)spot;
    const long delta = rig->AddDifference(u"[ana.A.temp]-1");
    // The buffer is filled with 0xAB so any write would show. GetFormula fails with E_FAIL and
    // leaves all 1640 bytes as they were, and a null address or error pointer gives E_POINTER.
    std::vector<std::uint8_t> buffer(1640, 0xAB);
    LONG_PTR address = reinterpret_cast<LONG_PTR>(buffer.data());
    LONG error = -7;
    EXPECT_EQ(E_FAIL, rig->Analysis()->GetFormula(delta, &address, &error));
    EXPECT_EQ(std::vector<std::uint8_t>(1640, 0xAB), buffer) << "nothing is written";
    EXPECT_EQ(E_POINTER, rig->Analysis()->GetFormula(delta, nullptr, &error));
    EXPECT_EQ(E_POINTER, rig->Analysis()->GetFormula(delta, &address, nullptr));
}

TEST_F(SdkContractTest, IsothermsThroughTheirInterface)
{
    rig->SetTempUnit(kCelsius);
    IQelIsotherm* iso = rig->Isotherms();
    std::vector<long> ids;
    // Above, below and interval are added in that order. GetIdFromIndex returns them in that
    // order, and GetInfo reports their types as 1, 2 and 3.
    for (long type : {kIsoAbove, kIsoBelow, kIsoInterval}) ids.push_back(rig->AddIsotherm(type));
    SHORT count = -1;
    LONG error = -1;
    ASSERT_EQ(S_OK, iso->GetCount(&count, &error));
    EXPECT_EQ(3, count);
    for (SHORT i = 0; i < 3; ++i) {
        LONG id = -2;
        ASSERT_EQ(S_OK, iso->GetIdFromIndex(i, &id, &error));
        EXPECT_EQ(0, error);
        EXPECT_EQ(ids[i], id) << "in the order added";
        LONG type = 0;
        CComBSTR label;
        double low = 0, high = 0;
        ASSERT_EQ(S_OK, iso->GetInfo(id, &type, &label, &low, &high, &error));
        EXPECT_EQ(0, error);
        EXPECT_EQ(static_cast<LONG>(i + 1), type);
        EXPECT_LE(low, high);
    }
    LONG none = 0;
    // Index 3, one past the three isotherms, gives the id -1 with error 0 rather than an error.
    ASSERT_EQ(S_OK, iso->GetIdFromIndex(3, &none, &error));
    EXPECT_EQ(-1, none);
    EXPECT_EQ(0, error);
    // An absent id: type 0, empty label, both limits 0.
    LONG type = 9;
    // The out values start at 9, so GetInfo for an absent id visibly sets the type and both limits
    // to 0.
    CComBSTR label;
    double low = 9, high = 9;
    ASSERT_EQ(S_OK, iso->GetInfo(123456, &type, &label, &low, &high, &error));
    EXPECT_EQ(0, type);
    EXPECT_TRUE(label.View().empty());
    EXPECT_EQ(0.0, low);
    EXPECT_EQ(0.0, high);

    // The interval's limits as set, in the current unit.
    rig->SetIsothermTemps(ids[2], 25, 30);
    CComBSTR intervalLabel;
    ASSERT_EQ(S_OK, iso->GetInfo(ids[2], &type, &intervalLabel, &low, &high, &error));
    EXPECT_NEAR(25.0, low, 1e-4);
    EXPECT_NEAR(30.0, high, 1e-4);
}

TEST_F(SdkContractTest, RecordFieldsAtTheOffsetsTheTablesRead)
{
    // The record's temperatures and distances come in the current units, so Celsius and metres are
    // fixed first.
    rig->SetTempUnit(kCelsius);
    rig->SetDistUnit(kMetre);
    const long spot = rig->AddSpot(16, 12, u"Hot");
    const long box = rig->AddBox({8, 6}, {20, 16}, u"Ar1");  // over the disc's edge
    const long line = rig->AddLine({1, 20}, {30, 20}, true, u"Li1");
    // The line starts at x=1, so cursor index 6 puts the cursor on x=7 of row 20, the pixel this
    // spot reads.
    const long probe = rig->AddSpot(7, 20);  // the pixel the line's cursor is moved to
    rig->SetCursorIndex(line, 6);
    rig->SetAnaObjParams(box, 0.8f, 3.0f, 25.0f);

    const std::vector<std::uint8_t> s = RawRecord(sdk, spot);
    // In the spot's record, byte 0 holds the size 1640, byte 4 the id, byte 8 the value 1 for the
    // first spot, byte 12 the kind, and byte 16 the label in up to 64 UTF-16 units.
    ASSERT_EQ(1640u, s.size());
    EXPECT_EQ(1640u, U32(s, 0));
    EXPECT_EQ(spot, I32(s, 4));
    EXPECT_EQ(1, I32(s, 8)) << "the first spot";
    EXPECT_EQ(kSpot, I32(s, 12));
    EXPECT_EQ(u"Hot", Wide(s, 16, 64));
    // A spot's value in the second slot, as GetAnalysisAsOutput gives it.
    const auto [spotValue, spotState] = Output(spot, kOutMax);
    // A value slot is 16 bytes: a double, then an int32 state 8 bytes later. The spot's value is
    // in the maximum slot at 312, with its state at 320.
    EXPECT_EQ(spotValue, F64(s, 312));
    EXPECT_EQ(spotState, I32(s, 320));
    EXPECT_EQ(2, spotState);
    EXPECT_EQ(0, I32(s, 212)) << "no cursor";

    const std::vector<std::uint8_t> b = RawRecord(sdk, box);
    ASSERT_EQ(1640u, b.size());
    EXPECT_EQ(kBox, I32(b, 12));
    // The box's corners from AddBox({8,6},{20,16}) sit at 244 to 256 as 8, 6, 20, 16.
    EXPECT_EQ((std::vector<std::int32_t>{8, 6, 20, 16}),
              (std::vector<std::int32_t>{I32(b, 244), I32(b, 248), I32(b, 252), I32(b, 256)}));
    // The minimum, maximum and average slots start at 296, 312 and 328, and each must match
    // GetAnalysisAsOutput for its info code.
    for (const auto& [offset, info] : {std::pair<std::size_t, short>{296, kOutMin}, {312, kOutMax}, {328, kOutAvg}}) {
        SCOPED_TRACE(offset);
        const auto [value, state] = Output(box, info);
        EXPECT_EQ(value, F64(b, offset));
        EXPECT_EQ(state, I32(b, offset + 8));
    }
    EXPECT_LT(F64(b, 296), F64(b, 312));
    // Its own object parameters, in the current units.
    EXPECT_FLOAT_EQ(0.8f, F32(b, 148));
    // SetAnaObjParams(box, 0.8, 3.0, 25.0) puts its first value at 148, its third at 156 and its
    // second at 168.
    EXPECT_FLOAT_EQ(25.0f, F32(b, 156));
    EXPECT_FLOAT_EQ(3.0f, F32(b, 168));
    // Without parameters of its own an analysis carries the image's.
    EXPECT_NEAR(0.95f, F32(s, 148), 1e-6);
    // The spot has no parameters of its own, so 148, 156 and 168 hold the image's 0.95, 22 °C and
    // 2.5 m.
    EXPECT_NEAR(22.0f, F32(s, 156), 1e-4);
    EXPECT_NEAR(2.5f, F32(s, 168), 1e-6);
    // In Fahrenheit and feet.
    rig->SetDistUnit(kFoot);
    // After the switch, 25 °C reads 25 × 1.8 + 32 = 77 and 3 m reads 3 × 3.28304535637149, while
    // the emissivity stays put. The units are then set back for the line's checks.
    rig->SetTempUnit(kFahrenheit);
    const std::vector<std::uint8_t> inFeet = RawRecord(sdk, box);
    ASSERT_EQ(1640u, inFeet.size());
    EXPECT_FLOAT_EQ(0.8f, F32(inFeet, 148));
    EXPECT_NEAR(77.0f, F32(inFeet, 156), 1e-4);
    EXPECT_NEAR(3.0 * 3.28304535637149, F32(inFeet, 168), 1e-4);
    rig->SetDistUnit(kMetre);
    rig->SetTempUnit(kCelsius);

    const std::vector<std::uint8_t> l = RawRecord(sdk, line);
    ASSERT_EQ(1640u, l.size());
    EXPECT_EQ(kLine, I32(l, 12));
    // In the line's record, 212 is the cursor flag, 232 the index 6, and 236 and 240 the pixel
    // (7,20).
    EXPECT_EQ(1, I32(l, 212)) << "the cursor shown";
    EXPECT_EQ(6, I32(l, 232));
    EXPECT_EQ(7, I32(l, 236));
    EXPECT_EQ(20, I32(l, 240));
    // The value under the cursor {f64, i32 state, i32}: the pixel's own value.
    const auto [under, underState] = Output(probe, kOutMax);
    // The slot at 216, with its state at 224, must equal what the probe spot on that pixel reports
    // as its maximum.
    EXPECT_EQ(under, F64(l, 216));
    EXPECT_EQ(underState, I32(l, 224));
    rig->EnableCursor(line, false);
    EXPECT_EQ(0, I32(RawRecord(sdk, line), 212)) << "the flag the tables test before reading the cursor";
}

TEST_F(SdkContractTest, FormulaPartOfTheRecord)
{
    rig->SetTempUnit(kCelsius);
    rig->AddSpot(16, 12, u"Hot");
    rig->AddSpot(3, 3, u"Cold");
    // The difference gets precision 2, which the record keeps as an int16 at 1492.
    const long delta = rig->AddDifference(u"[ana.Hot.temp]-[ana.Cold.temp]", 2);
    const long text = rig->AddTextFormula(u"warm");
    const long coloured = rig->AddColouredFormula(u"2*3", 0x0000FF);

    const std::vector<std::uint8_t> d = RawRecord(sdk, delta);
    ASSERT_EQ(1640u, d.size());
    EXPECT_EQ(kDifference, I32(d, 12));
    // The formula part holds validity at 452 and the user's expression at 968 in up to 256 units.
    // It then has the result slot at 1480 with its state at 1488, and the result text at 1496 in
    // up to 64 units. Flags sit at 1624 and the colour at 1632.
    EXPECT_EQ(1, I32(d, 452)) << "the formula part is valid";
    EXPECT_EQ(u"[ana.Hot.temp]-[ana.Cold.temp]", Wide(d, 968, 256));
    const auto [result, resultState] = Output(delta, kOutFormula);
    EXPECT_EQ(result, F64(d, 1480));
    EXPECT_EQ(resultState, I32(d, 1488));
    EXPECT_GT(result, 15.0) << "the warm disc against the background";
    EXPECT_EQ(2, I16(d, 1492));
    // A difference sets neither flag bit 2, which marks a text result, nor bit 4, which marks a
    // colour of its own.
    EXPECT_EQ(0u, U32(d, 1624) & 6u);

    const std::vector<std::uint8_t> t = RawRecord(sdk, text);
    ASSERT_EQ(1640u, t.size());
    EXPECT_EQ(kFormula, I32(t, 12));
    EXPECT_EQ(2u, U32(t, 1624) & 2u) << "a text result";
    EXPECT_EQ(u"warm", Wide(t, 1496, 64));

    const std::vector<std::uint8_t> c = RawRecord(sdk, coloured);
    ASSERT_EQ(1640u, c.size());
    EXPECT_EQ(4u, U32(c, 1624) & 4u) << "its own colour";
    EXPECT_EQ(0x0000FFu, U32(c, 1632));
    // "2*3" evaluates to 6.0 in the result slot, its flags carry bit 4, and the colour 0x0000FF is
    // kept as given.
    EXPECT_EQ(6.0, F64(c, 1480));

    // The shared decoder of the formula part reads the same fields.
    for (const auto* r : {&d, &t, &c}) {
        // FormulaBlock::Decode, fed the record from kFormulaBlockOffset onwards, must agree field
        // by field with the offsets read by hand above, for all three records.
        qel::formula::FormulaBlock block;
        ASSERT_TRUE(qel::formula::FormulaBlock::Decode(
            std::span<const std::uint8_t>(*r).subspan(qel::anadata::kFormulaBlockOffset), block));
        EXPECT_EQ(Wide(*r, 968, 256), block.user);
        EXPECT_EQ(F64(*r, 1480), block.value);
        EXPECT_EQ(I32(*r, 1488), block.state);
        EXPECT_EQ(I16(*r, 1492), block.precision);
        EXPECT_EQ(Wide(*r, 1496, 64), block.text);
        EXPECT_EQ(U32(*r, 1624), block.flags);
        EXPECT_EQ(U32(*r, 1632), block.colour);
    }
}

}  // namespace
