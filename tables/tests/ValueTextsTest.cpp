// The value texts of result rows: image values and object parameters from a real SDK object
// over a synthetic image, measurement values from records whose bytes are set at the
// record's documented offsets, and isotherm limits. Units and marks come from the SDK's
// own string table, as the value formatter reads them with resource names.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InProcessSdk.h"
#include "QELSDK.h"
#include "ResultTable.h"
#include "anadata/AnaDataRecord.h"
#include "com/bstr.h"
#include "testing/support.h"
#include "win/text.h"

namespace {

using qel::anadata::AnaDataRecord;

const std::u16string kDegC = u"\u00B0C";
const std::u16string kDegF = u"\u00B0F";

// A record made as the SDK's stream carries it, its fields set by byte offset.
class RecordBytes {
public:
    explicit RecordBytes(LONG type, LONG id = 7)
    {
        AnaDataRecord r;
        r.id = id;
        r.type = type;
        r.label = u"Sp1";
        bytes_ = qel::anadata::EncodeRecord(r);
    }
    template <typename T>
    RecordBytes& At(std::size_t offset, T v)
    {
        std::memcpy(bytes_.data() + offset, &v, sizeof v);
        return *this;
    }
    // A value: f64, then its i32 state.
    RecordBytes& Value(std::size_t offset, double v, std::int32_t state)
    {
        return At(offset, v).At(offset + 8, state);
    }
    RecordBytes& Text(std::size_t offset, std::u16string_view text)
    {
        for (std::size_t i = 0; i < text.size(); ++i) At<std::uint16_t>(offset + 2 * i, text[i]);
        return At<std::uint16_t>(offset + 2 * text.size(), 0);
    }
    AnaDataRecord Record() const
    {
        AnaDataRecord r;
        EXPECT_TRUE(qel::anadata::DecodeRecord(bytes_, r));
        return r;
    }

private:
    std::array<std::uint8_t, qel::anadata::kAnaDataRecordSize> bytes_{};
};

// A line with every value the measurement items show.
RecordBytes Line(bool cursor)
{
    RecordBytes r(64);
    r.At<float>(148, 0.97f)                // emissivity
        .At<float>(156, 20.0f)             // ambient temperature
        .At<float>(168, 2.3f)              // distance
        .At<std::int32_t>(212, cursor ? 1 : 0)
        .Value(216, 30.04, 5)              // at the cursor
        .At<std::int32_t>(232, 3)          // cursor index
        .At<std::int32_t>(236, 7)          // cursor x
        .At<std::int32_t>(240, 9)          // cursor y
        .At<std::int32_t>(244, 5)
        .At<std::int32_t>(248, 12)
        .At<std::int32_t>(252, 30)
        .At<std::int32_t>(256, 40)
        .Value(296, 21.46, 2)              // minimum
        .Value(312, 35.0, 3)               // maximum
        .Value(328, 28.26, 4);             // average
    return r;
}

// A calculation: value, state, precision, flags and text result at their offsets.
RecordBytes Calculation(LONG type, double value, std::int32_t state, std::int16_t precision, std::uint32_t flags,
                        std::u16string_view text = {})
{
    RecordBytes r(type);
    r.Text(968, u"Sp1 - Sp2").Value(1480, value, state).At(1492, precision).Text(1496, text).At(1624, flags);
    return r;
}

class ValueTextsTest : public ::testing::Test {
protected:
    // The units and marks are the SDK's strings: its server must be registered before the
    // first value is formatted in this process.
    static void SetUpTestSuite()
    {
        registered = qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / "QELSDK.so").string()}) == 0;
    }
    void SetUp() override { ASSERT_TRUE(registered) << "regsvr32 could not register the SDK"; }

    static bool registered;
};
bool ValueTextsTest::registered = false;

struct AnaCase {
    LONG item;
    bool cursor;
    std::u16string text;
    LONG formatted;  // -7: left as it was
};

TEST_F(ValueTextsTest, MeasurementItemsOfALineShowTheirFieldsAsThePartFormatsThem)
{
    CResultTable table;
    table.unitIndex = 0;
    table.tempUnitText = kDegC;
    table.distUnitText = u"m";
    const std::vector<AnaCase> cases = {
        {44, true, u"21.5 " + kDegC + u" ", 1},
        {62, true, u"21.5 " + kDegC + u" ", 1},
        {43, true, u"*35.0 " + kDegC + u" ", 1},
        {61, true, u"*35.0 " + kDegC + u" ", 1},
        {64, true, u"<28.3 " + kDegC + u" ", 1},
        // The span is a plain value whatever the states of its ends.
        {45, true, u"13.5 " + kDegC + u" ", 1},
        {63, true, u"13.5 " + kDegC + u" ", 1},
        {42, true, u">30.0 " + kDegC + u" ", 1},
        {42, false, u"", -7},
        {33, true, u"0.97 ", 0},
        {47, true, u"0.97 ", 0},
        {65, true, u"0.97 ", 0},
        {34, true, u"2.3 m ", 0},
        {48, true, u"2.3 m ", 0},
        {66, true, u"2.3 m ", 0},
        {35, true, u"20.0 " + kDegC + u" ", 0},
        {49, true, u"20.0 " + kDegC + u" ", 0},
        {67, true, u"20.0 " + kDegC + u" ", 0},
        {40, true, u"30 ", 0},
        {55, true, u"30 ", 0},
        {77, true, u"30 ", 0},
        {41, true, u"12 ", 0},
        {56, true, u"12 ", 0},
        {74, true, u"12 ", 0},
        {54, true, u"5 ", 0},
        {72, true, u"5 ", 0},
        {57, true, u"40 ", 0},
        {79, true, u"40 ", 0},
        {58, true, u"7 ", 0},
        {59, true, u"9 ", 0},
        {60, true, u"3 ", 0},
        {58, false, u"", -7},
        {59, false, u"", -7},
        {60, false, u"", -7},
        {99, true, u"", -7},
        {83, true, u"", -7},
    };
    for (const AnaCase& c : cases) {
        const AnaDataRecord record = Line(c.cursor).Record();
        LONG formatted = -7;
        EXPECT_EQ(win::WideToUtf8(c.text), win::WideToUtf8(table.AnaValueText(c.item, &record, formatted)))
            << "item " << c.item << " cursor " << c.cursor;
        EXPECT_EQ(c.formatted, formatted) << "item " << c.item << " cursor " << c.cursor;
    }
    LONG formatted = -7;
    EXPECT_EQ(u"", table.AnaValueText(32, nullptr, formatted));
    EXPECT_EQ(-7, formatted);
}

TEST_F(ValueTextsTest, MeasurementValuesFollowTheUnitIndexAndShowTheStateMarks)
{
    CResultTable table;
    table.unitIndex = 1;
    LONG formatted = 0;
    // A spot's value is where the SDK keeps it, in the maximum's slot at 312.
    AnaDataRecord invalid = RecordBytes(1).Value(312, 21.46, 1).Record();
    EXPECT_EQ(u"INVALID ", table.AnaValueText(32, &invalid, formatted));
    AnaDataRecord none = RecordBytes(1).Value(312, 21.46, 0).Record();
    EXPECT_EQ(u"NONE ", table.AnaValueText(32, &none, formatted));
    AnaDataRecord plain = RecordBytes(1).Value(296, 1.0, 2).Value(312, 70.62, 2).Record();
    EXPECT_EQ(u"70.6 " + kDegF + u" ", table.AnaValueText(32, &plain, formatted));
    EXPECT_EQ(1, formatted);
}

struct CalcCase {
    const char* what;
    LONG type;
    double value;
    std::int32_t state;
    std::int16_t precision;
    std::uint32_t flags;
    std::u16string text;
    std::u16string expected;
};

TEST_F(ValueTextsTest, CalculatedValueIsTheTextResultOrTheValueWithTheFormulasOwnPrecision)
{
    CResultTable table;
    table.unitIndex = 0;
    const std::vector<CalcCase> cases = {
        // A formula shows its own precision and no unit; a difference is a temperature
        // formatted as every other value of the table.
        {"formula", 512, 12.3456, 2, 3, 0x1, u"", u"12.346 "},
        {"formula, no decimals", 512, 12.3456, 2, 0, 0x1, u"", u"12 "},
        {"formula, uncertain", 512, 12.3456, 3, 2, 0x1, u"", u"*12.35 "},
        {"difference", 1024, 12.3456, 2, 3, 0x1, u"", u"12.3 " + kDegC + u" "},
        {"formula text result", 512, 12.3456, 2, 3, 0x2 | 0x4, u"Too hot", u"Too hot "},
        {"difference text result", 1024, 0.0, 2, 1, 0x2, u"Div", u"Div "},
        {"text beside a numeric result", 512, 5.0, 2, 1, 0x1, u"unused", u"5.0 "},
    };
    for (const CalcCase& c : cases) {
        const AnaDataRecord record = Calculation(c.type, c.value, c.state, c.precision, c.flags, c.text).Record();
        LONG formatted = -7;
        EXPECT_EQ(win::WideToUtf8(c.expected), win::WideToUtf8(table.AnaValueText(86, &record, formatted))) << c.what;
        EXPECT_EQ(1, formatted) << c.what;
    }
}

// ---- With the SDK -----------------------------------------------------------------------

class ValueTextsSdkTest : public ValueTextsTest {
protected:
    void SetUp() override
    {
        ValueTextsTest::SetUp();
        fffsynth::Options options;
        options.comments = {{"Site", "Hall 3"}};
        sdk = std::make_unique<sdktesting::InProcessSdk>(options, "scene.fff");
        image = CComQIPtr<IQelImage6>(sdk->Unknown());
        ASSERT_TRUE(image);
        // Celsius and metres, whatever the SDK's defaults on this machine are.
        ASSERT_EQ(S_OK, image->put_TempUnit(0));
        ASSERT_EQ(S_OK, image->put_DistUnit(0));
        table.AttachSdk(sdk->Unknown());
        table.ReadUnits();
    }
    void TearDown() override { table.DetachSdk(); }

    std::string Text(LONG item) { return win::WideToUtf8(table.ImageValueText(item)); }
    std::string SdkString(SHORT info)
    {
        BSTR text = nullptr;
        LONG error = 0;
        EXPECT_EQ(S_OK, image->GetImageInfoAsString(info, &text, &error));
        std::u16string s = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
        SysFreeString(text);
        return win::WideToUtf8(s);
    }

    std::unique_ptr<sdktesting::InProcessSdk> sdk;
    CComQIPtr<IQelImage6> image;
    CResultTable table;
};

TEST_F(ValueTextsSdkTest, ObjectParametersArePrintedWithTheirFormatsAndUnits)
{
    ASSERT_EQ(S_OK, image->put_Emissivity(0.93));
    ASSERT_EQ(S_OK, image->put_ObjectDistance(2.5));
    ASSERT_EQ(S_OK, image->put_AmbTemp(21.0));
    ASSERT_EQ(S_OK, image->put_AtmTemp(19.5));
    ASSERT_EQ(S_OK, image->put_RelHum(0.45));
    ASSERT_EQ(S_OK, image->put_EstimatedAtmTransmission(0.87));
    ASSERT_EQ(S_OK, image->put_ExtOptTrans(0.9));
    ASSERT_EQ(S_OK, image->put_ExtOptTemp(25.0));
    table.ReadUnits();
    EXPECT_EQ("0.93 ", Text(1));
    EXPECT_EQ("2.5 m ", Text(2));
    EXPECT_EQ("21.0 \u00B0C ", Text(3));
    EXPECT_EQ("19.5 \u00B0C ", Text(4));
    EXPECT_EQ("0.87 ", Text(5));
    EXPECT_EQ("45.0 % ", Text(6));
    EXPECT_EQ("0.90 ", Text(8));
    EXPECT_EQ("25.0 \u00B0C ", Text(9));

    // Without an estimated transmission the computed one is shown.
    ASSERT_EQ(S_OK, image->put_EstimatedAtmTransmission(0.0));
    double computed = 0.0;
    ASSERT_EQ(S_OK, image->get_ComputedTransmission(&computed));
    ASSERT_NE(0.0, computed);
    EXPECT_EQ(win::WideToUtf8(win::FormatW("%.2f", computed)) + " ", Text(5));

    // In Fahrenheit the temperatures and their units follow.
    ASSERT_EQ(S_OK, image->put_TempUnit(1));
    ASSERT_EQ(S_OK, image->put_AmbTemp(70.0));
    table.ReadUnits();
    EXPECT_EQ(1, table.unitIndex & 3);
    EXPECT_EQ("70.0 \u00B0F ", Text(3));
}

TEST_F(ValueTextsSdkTest, ReferenceTemperatureIsATemperatureWhateverTheOutputType)
{
    ASSERT_EQ(S_OK, image->put_RefTemp(30.0));
    EXPECT_EQ("30.0 \u00B0C ", Text(7));
    // An output other than temperature (unit index 4 + Celsius: a temperature difference)
    // keeps the reference temperature's unit and changes the image values'.
    table.unitIndex = 4;
    EXPECT_EQ("30.0 \u00B0C ", Text(7));
    EXPECT_EQ("40.0 dC ", Text(15));
}

TEST_F(ValueTextsSdkTest, ImageInformationItemsAnswerTheirInformationNumbers)
{
    const std::string folder = sdk->Dir().path().string();
    EXPECT_EQ(SdkString(1) + " ", Text(10));
    EXPECT_EQ(SdkString(2) + " ", Text(11));
    EXPECT_NE(Text(10), Text(11));
    EXPECT_EQ("scene.fff ", Text(12));
    EXPECT_EQ(folder + " ", Text(13));
    EXPECT_EQ("scene.fff ", Text(14));
    // The synthetic scene: a spot of 40 degrees on a background of 20.
    EXPECT_EQ("40.0 \u00B0C ", Text(15));
    EXPECT_EQ("20.0 \u00B0C ", Text(16));
    EXPECT_EQ("QEL Synth 320 ", Text(17));
    EXPECT_EQ("SN0042 ", Text(18));
    EXPECT_EQ("FOV 24 ", Text(19));
    EXPECT_EQ("NOF ", Text(20));
    EXPECT_EQ(SdkString(9) + " ", Text(21));
    EXPECT_EQ(SdkString(10) + " ", Text(22));
    EXPECT_NE(Text(21), Text(22));
    EXPECT_EQ("120.0 \u00B0C ", Text(23));
    EXPECT_EQ("-20.0 \u00B0C ", Text(24));
    EXPECT_EQ("1.0 ", Text(25));
    EXPECT_EQ("", Text(26));
    EXPECT_EQ("", Text(0));
}

TEST_F(ValueTextsSdkTest, UserCommentOrDescriptionEndsWithALineBreakAndNothingShowsNothing)
{
    EXPECT_EQ("", Text(ITEM_USER_COMMENT));
    ASSERT_EQ(S_OK, image->put_ImageDescription(CComBSTR(u"Pump housing")));
    EXPECT_EQ("Pump housing\n\r", Text(ITEM_USER_COMMENT));
    ASSERT_EQ(S_OK, image->put_UserComment(CComBSTR(u"Bearing warm")));
    EXPECT_EQ("Bearing warm\n\r", Text(ITEM_USER_COMMENT));
}

struct IsoCase {
    LONG type;
    std::string limit;  // item 83
    std::string width;  // item 84
};

TEST_F(ValueTextsSdkTest, IsothermLimitAndWidthByType)
{
    CComQIPtr<IQelIsotherm> isotherms(sdk->Unknown());
    ASSERT_TRUE(isotherms);
    ASSERT_EQ(S_OK, image->put_RelHum(0.6));
    const std::string c = " \u00B0C ";
    const std::vector<IsoCase> cases = {
        {1, "25.0" + c, "*0" + c},
        {2, "35.0" + c, "*0" + c},
        {3, "35.0" + c, "10.0" + c},
        // The dew-point isotherm's upper limit is the dew point of the air (20 degrees at
        // 60 %), whatever was asked for.
        {6, "12.0" + c, "*0" + c},
    };
    for (const IsoCase& k : cases) {
        SHORT before = 0;
        LONG error = 0;
        ASSERT_EQ(S_OK, isotherms->GetCount(&before, &error));
        ASSERT_EQ(S_OK, isotherms->Add(k.type, &error));
        ASSERT_EQ(0, error) << "type " << k.type;
        LONG id = -1;
        ASSERT_EQ(S_OK, isotherms->GetIdFromIndex(before, &id, &error));
        ASSERT_EQ(S_OK, isotherms->SetTemp(id, 25.0, 35.0, &error));
        ASSERT_EQ(0, error);
        EXPECT_EQ(k.limit, win::WideToUtf8(table.IsothermValueText(83, id))) << "type " << k.type;
        EXPECT_EQ(k.width, win::WideToUtf8(table.IsothermValueText(84, id))) << "type " << k.type;
        EXPECT_EQ("", win::WideToUtf8(table.IsothermValueText(85, id))) << "type " << k.type;
    }
}

}  // namespace
