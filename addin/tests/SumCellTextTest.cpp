// The cell texts of summary tables, read through a real IR viewer in a document over the
// demo's warm-spot scene: 320 x 240 pixels, 18.0 °C around a spot peaking at 45.0 °C in
// the centre (a Gaussian of sigma 34 pixels), emissivity 1, reflected and atmospheric
// temperature 20.0 °C, relative humidity 0.5, one text comment. The expected texts are
// worked out from that scene and the formats of each code.
#include "SumCellText.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "SumTable.h"
#include "SumTableTestSupport.h"
#include "com/atl.h"
#include "com/dispatch_table.h"
#include "com/object.h"
#include "win/text.h"

namespace {

using sumtest::kDegC;

std::u16string Deg(const char16_t* number) { return std::u16string(number) + u" " + kDegC + u" "; }

struct Expected {
    std::int32_t code;
    std::int32_t object;
    std::u16string value;
    std::u16string header;
};

class SumCellTextTest : public sumtest::ViewerDocTest {
protected:
    void SetUp() override
    {
        ViewerDocTest::SetUp();
        if (HasFatalFailure()) return;
        w->paragraph(u"Report").control(sumtest::kViewer);
        viewer = Viewer(1);
        ASSERT_TRUE(viewer);
        rig = &Open(1, tablestest::DemoImage("warm-spot.fff"), "warm-spot.fff");
        table.Attach(w->app().GetInterfacePtr(), nullptr, u"_stb0", res.h, false);
    }
    std::u16string Text(std::int32_t code, std::int32_t object, bool header, std::int32_t image = 1)
    {
        SumColumn c;
        c.valueType = code;
        c.objectNumber = object;
        c.imageNumber = image;
        return table.SumCellText(c, viewer, header);
    }
    void Check(const std::vector<Expected>& cases)
    {
        for (const Expected& e : cases) {
            SCOPED_TRACE("code " + std::to_string(e.code) + " object " + std::to_string(e.object));
            EXPECT_EQ(e.value, Text(e.code, e.object, false));
            EXPECT_EQ(e.header, Text(e.code, e.object, true));
        }
    }

    CComPtr<IQelIRViewer3> viewer;
    tablestest::TablesRig* rig = nullptr;
    CSumTable table;
};

TEST_F(SumCellTextTest, ImageValuesAreTheSameInBothModes)
{
    const std::vector<Expected> cases = {
        {1, 1, u"1.00 ", u"1.00 "},
        {2, 1, u"0.0 m ", u"0.0 m "},
        {3, 1, Deg(u"20.0"), Deg(u"20.0")},
        {4, 1, Deg(u"20.0"), Deg(u"20.0")},
        {5, 1, u"1.0 ", u"1.0 "},
        {6, 1, u"50.0 % ", u"50.0 % "},
        {8, 1, u"1.0 ", u"1.0 "},
        {9, 1, Deg(u"20.0"), Deg(u"20.0")},
        // The file's own name, and the same from the SDK's path, which it writes with "/".
        {12, 1, u"warm-spot.fff ", u"warm-spot.fff "},
        {14, 1, u"warm-spot.fff ", u"warm-spot.fff "},
        // Image maximum and minimum, formatted as valid values.
        {15, 1, Deg(u"45.0"), Deg(u"45.0")},
        {16, 1, Deg(u"18.0"), Deg(u"18.0")},
        // The camera's range limits, 393.15 K and 253.15 K.
        {23, 1, Deg(u"120.0"), Deg(u"120.0")},
        {24, 1, Deg(u"-20.0"), Deg(u"-20.0")},
        {25, 1, u"1.0 ", u"1.0 "},
        // Whatever the object number says: image codes have none.
        {1, -7, u"1.00 ", u"1.00 "},
    };
    Check(cases);
    // The folder: the path without its last "/" and what follows it.
    CComPtr<IUnknown> unknown;
    ASSERT_HR(S_OK, viewer->get_IQelImage(&unknown));
    CComQIPtr<IQelImage> image(unknown.p);
    ASSERT_TRUE(image);
    CComBSTR path;
    LONG error = -1;
    ASSERT_HR(S_OK, image->GetImageInfoAsString(8, &path.m_str, &error));
    const std::u16string whole(path.m_str, path.Length());
    ASSERT_TRUE(whole.ends_with(u"/warm-spot.fff")) << win::WideToUtf8(whole);
    EXPECT_EQ(whole.substr(0, whole.size() - 14) + u" ", Text(13, 1, false));
    EXPECT_EQ(Text(13, 1, false), Text(13, 1, true));
}

TEST_F(SumCellTextTest, TheReferenceTemperatureIsAnOutputValueWithItsState)
{
    // The scene has none: its state alone.
    EXPECT_EQ(u"NONE ", Text(7, 1, false));
    CComPtr<IUnknown> unknown;
    ASSERT_HR(S_OK, viewer->get_IQelImage(&unknown));
    CComQIPtr<IQelImage2> image(unknown.p);
    ASSERT_TRUE(image);
    LONG error = -1;
    ASSERT_HR(S_OK, image->SetRefValue(36.6, &error));
    ASSERT_EQ(0, error);
    EXPECT_EQ(Deg(u"36.6"), Text(7, 1, false));
    EXPECT_EQ(Deg(u"36.6"), Text(7, 1, true));
    rig->SetTempUnit(tablestest::kFahrenheit);
    EXPECT_EQ(u"97.9 \u00B0F ", Text(7, 1, false));
}

TEST_F(SumCellTextTest, SpotsGiveTheirValueParametersAndPlace)
{
    ASSERT_NE(0, rig->AddSpot(160, 120));  // Sp1 on the peak
    ASSERT_NE(0, rig->AddSpot(10, 10));    // Sp2 on the background
    const long own = rig->AddSpot(300, 10, u"Own");
    ASSERT_NE(0, own);
    rig->SetAnaObjParams(own, 0.95f, 2.5f, 30.0f);
    const std::vector<Expected> cases = {
        {32, 1, Deg(u"45.0"), u"Sp1 Value"},
        {32, 2, Deg(u"18.0"), u"Sp2 Value"},
        {33, 1, u"1.00 ", u"Sp1 Emissivity"},
        {33, 3, u"0.95 ", u"Own Emissivity"},
        {34, 3, u"2.5 m ", u"Own Object distance"},
        {35, 1, Deg(u"20.0"), u"Sp1 Ambient temperature"},
        {35, 3, Deg(u"30.0"), u"Own Ambient temperature"},
        // Fields the SDK never writes read as zeros.
        {36, 1, Deg(u"0.0"), u"Sp1 Atmospheric temperature"},
        {37, 1, u"0.0 ", u"Sp1 Atmospheric transmission"},
        {38, 1, u"0.0 ", u"Sp1 Relative humidity"},
        {39, 1, Deg(u"0.0"), u"Sp1 Reference temperature"},
        {40, 1, u"160 ", u"Sp1 X"},
        {41, 1, u"120 ", u"Sp1 Y"},
        {40, 3, u"300 ", u"Own X"},
        {41, 3, u"10 ", u"Own Y"},
        // No spot of that number, in both modes; never an index outside the stream.
        {32, 4, u"-", u"-"},
        {33, 0, u"-", u"-"},
        {40, -1, u"-", u"-"},
        {41, 2147483647, u"-", u"-"},
    };
    Check(cases);
}

TEST_F(SumCellTextTest, LinesWithAndWithoutTheirCursor)
{
    // Li1 through the peak, its cursor at its first pixel (100, 120): 60 pixels from the
    // centre, 18 + 27 x exp(-3600 / 2312) = 23.7. Li2 on the background, no cursor.
    ASSERT_NE(0, rig->AddLine({100, 120}, {220, 120}, true));
    ASSERT_NE(0, rig->AddLine({10, 200}, {60, 200}, false));
    const std::vector<Expected> cases = {
        {42, 1, Deg(u"23.7"), u"Li1 Cursor value"},
        {43, 1, Deg(u"45.0"), u"Li1 Maximum"},
        {44, 1, Deg(u"23.7"), u"Li1 Minimum"},
        {45, 1, Deg(u"21.3"), u"Li1 Range"},
        {47, 1, u"1.00 ", u"Li1 Emissivity"},
        {49, 2, Deg(u"20.0"), u"Li2 Ambient temperature"},
        {50, 1, Deg(u"0.0"), u"Li1 Atmospheric temperature"},
        {54, 1, u"100 ", u"Li1 Start X"},
        {56, 1, u"120 ", u"Li1 Start Y"},
        {55, 1, u"220 ", u"Li1 End X"},
        {57, 1, u"120 ", u"Li1 End Y"},
        {58, 1, u"100 ", u"Li1 Cursor X"},
        {59, 1, u"120 ", u"Li1 Cursor Y"},
        {60, 1, u"0 ", u"Li1 Cursor position"},
        // Without a cursor: "-" for everything of the cursor, the coordinates all the same.
        {42, 2, u"-", u"Li2 Cursor value"},
        {58, 2, u"-", u"Li2 Cursor X"},
        {59, 2, u"-", u"Li2 Cursor Y"},
        {60, 2, u"-", u"Li2 Cursor position"},
        {54, 2, u"10 ", u"Li2 Start X"},
        {56, 2, u"200 ", u"Li2 Start Y"},
        {55, 2, u"60 ", u"Li2 End X"},
        {57, 2, u"200 ", u"Li2 End Y"},
        {43, 2, Deg(u"18.0"), u"Li2 Maximum"},
        {45, 2, Deg(u"0.0"), u"Li2 Range"},
        {42, 3, u"-", u"-"},
        // 46 is no code of the cells.
        {46, 1, u"", u""},
    };
    Check(cases);
}

TEST_F(SumCellTextTest, BoxesAndEllipsesAreAreasNumberedTogether)
{
    // The box round the peak: its corners 20 pixels off in x and y, 18 + 27 x
    // exp(-800 / 2312) = 37.1. The ellipse on the background throughout.
    ASSERT_NE(0, rig->AddBox({140, 100}, {180, 140}));
    ASSERT_NE(0, rig->AddEllipse({20, 20}, {60, 60}));
    const std::vector<Expected> cases = {
        {61, 1, Deg(u"45.0"), u"Ar1 Maximum"},
        {62, 1, Deg(u"37.1"), u"Ar1 Minimum"},
        {63, 1, Deg(u"7.9"), u"Ar1 Range"},
        {61, 2, Deg(u"18.0"), u"Ar2 Maximum"},
        {64, 2, Deg(u"18.0"), u"Ar2 Average"},
        {65, 1, u"1.00 ", u"Ar1 Emissivity"},
        {66, 2, u"0.0 m ", u"Ar2 Object distance"},
        {67, 1, Deg(u"20.0"), u"Ar1 Ambient temperature"},
        {71, 1, Deg(u"0.0"), u"Ar1 Reference temperature"},
        {72, 1, u"140 ", u"Ar1 Left"},
        {74, 1, u"100 ", u"Ar1 Top"},
        {77, 1, u"180 ", u"Ar1 Right"},
        {79, 1, u"140 ", u"Ar1 Bottom"},
        {72, 2, u"20 ", u"Ar2 Left"},
        {79, 2, u"60 ", u"Ar2 Bottom"},
        {61, 3, u"-", u"-"},
        {73, 1, u"", u""},
    };
    Check(cases);
}

TEST_F(SumCellTextTest, DifferencesAndFormulasWithTextAndNumericResults)
{
    ASSERT_NE(0, rig->AddSpot(160, 120));
    ASSERT_NE(0, rig->AddSpot(10, 10));
    ASSERT_NE(0, rig->AddDifference(u"[ana.Sp1.temp]-[ana.Sp2.temp]"));
    ASSERT_NE(0, rig->AddTextFormula(u"ok"));
    // A precision of 3, with neither mark nor unit.
    ASSERT_NE(0, rig->AddFormula(u"1/3", 3));
    const std::vector<Expected> cases = {
        {86, 1, Deg(u"27.0"), u"Dt1 Difference"},
        {96, 1, u"ok ", u"Fo1"},
        {96, 2, u"0.333 ", u"Fo2"},
        {86, 2, u"-", u"-"},
        {96, 3, u"-", u"-"},
    };
    Check(cases);
}

TEST_F(SumCellTextTest, IsothermsByTypeAndTextComments)
{
    std::vector<long> ids;
    for (long type : {tablestest::kIsoAbove, tablestest::kIsoBelow, tablestest::kIsoInterval}) {
        const long id = rig->AddIsotherm(type);
        ASSERT_NE(0, id);
        rig->SetIsothermTemps(id, 30.0, 40.0);
        ids.push_back(id);
    }
    const auto iso = [&](std::int32_t code, std::size_t i, std::u16string value, std::u16string header) {
        return Expected{code, static_cast<std::int32_t>(ids[i]), std::move(value), std::move(header)};
    };
    const std::vector<Expected> cases = {
        // Above: the low limit; below and interval: the high limit.
        iso(83, 0, Deg(u"30.0"), u"Iso1 Value"),
        iso(83, 1, Deg(u"40.0"), u"Iso2 Value"),
        iso(83, 2, Deg(u"40.0"), u"Iso3 Value"),
        iso(84, 2, Deg(u"10.0"), u"Iso3 Interval width"),
        // The comment's value and label, without a blank.
        {85, 1, u"Pump 3, bearing housing", u"Location"},
        {85, 2, u"-", u"-"},
        {85, 0, u"-", u"-"},
        {85, -1, u"-", u"-"},
    };
    Check(cases);
}

TEST_F(SumCellTextTest, CodesTheCellsDoNotKnowAndNoViewerGiveNothing)
{
    ASSERT_NE(0, rig->AddSpot(160, 120));
    for (std::int32_t code : {0, 26, 31, 46, 80, 87, 95, 97, 98, 99, 1295, -1}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(u"", Text(code, 1, false));
        EXPECT_EQ(u"", Text(code, 1, true));
    }
    SumColumn spot;
    spot.valueType = 32;
    spot.objectNumber = 1;
    EXPECT_EQ(u"", table.SumCellText(spot, nullptr, false));
    EXPECT_EQ(u"", table.SumCellText(spot, nullptr, true));
}

}  // namespace

// ---- what a viewer's image answers, scripted -------------------------------------------------

namespace {

// An image that answers the units, a path with the platform's separators and text comments,
// and fails what it is told to fail.
class ScriptedImage : public com::DualImpl<IQelImage3, IQelImage3NotImpl> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<ScriptedImage, IQelImage3>(),
        com::Entry<ScriptedImage, IQelImage3, IQelImage2>(),
        com::Entry<ScriptedImage, IQelImage3, IQelImage>(),
        com::Entry<ScriptedImage, IQelImage3, IDispatch>(),
    };
    std::u16string path = u"C:\\Images\\ir0001.img";
    // The other information texts the image has, by number; any other fails with 21.
    std::map<SHORT, std::u16string> infos;
    LONG commentError = 0;

    HRESULT STDMETHODCALLTYPE get_TempUnitStr(BSTR* s) override { return Text(u"\u00B0C", s); }
    HRESULT STDMETHODCALLTYPE get_DistUnitStr(BSTR* s) override { return Text(u"m", s); }
    HRESULT STDMETHODCALLTYPE get_CurOutputTypeAndTUnit(SHORT* v) override
    {
        *v = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetImageInfoAsString(SHORT info, BSTR* s, LONG* error) override
    {
        if (info == 8) {
            *error = 0;
            return Text(path, s);
        }
        const auto it = infos.find(info);
        *error = it == infos.end() ? 21 : 0;
        return Text(it == infos.end() ? u"" : it->second, s);
    }
    HRESULT STDMETHODCALLTYPE GetTextCmt(LONG index, BSTR* label, BSTR* value, LONG* error) override
    {
        *error = index == 0 ? commentError : 43;
        Text(u"Note", label);
        return Text(u"checked", value);
    }
    HRESULT STDMETHODCALLTYPE get_RelHum(double* v) override
    {
        *v = 0.5;
        return S_OK;
    }

private:
    static HRESULT Text(std::u16string_view text, BSTR* out)
    {
        *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return S_OK;
    }
};

// A viewer whose image may be missing; it has no analysis and no isotherms.
class ScriptedViewer : public com::DualImpl<IQelIRViewer3, IQelIRViewer3NotImpl> {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<ScriptedViewer, IQelIRViewer3>(),
        com::Entry<ScriptedViewer, IQelIRViewer3, IQelIRViewer2>(),
        com::Entry<ScriptedViewer, IQelIRViewer3, IQelIRViewer>(),
        com::Entry<ScriptedViewer, IQelIRViewer3, IDispatch>(),
    };
    CComPtr<IUnknown> image;

    HRESULT STDMETHODCALLTYPE get_IQelImage(IUnknown** p) override { return Hand(image, p); }
    HRESULT STDMETHODCALLTYPE get_IQelAnalysis(IUnknown** p) override { return Hand(nullptr, p); }
    HRESULT STDMETHODCALLTYPE get_IQelIsotherm(IUnknown** p) override { return Hand(nullptr, p); }

private:
    static HRESULT Hand(IUnknown* what, IUnknown** p)
    {
        *p = what;
        if (what) what->AddRef();
        return S_OK;
    }
};

class SumCellTextScripted : public ::testing::Test {
protected:
    void SetUp() override
    {
        com::Object<ScriptedImage>* madeImage = nullptr;
        ASSERT_HR(S_OK, com::Object<ScriptedImage>::CreateInstance(&madeImage));
        image.Attach(madeImage);
        com::Object<ScriptedViewer>* madeViewer = nullptr;
        ASSERT_HR(S_OK, com::Object<ScriptedViewer>::CreateInstance(&madeViewer));
        viewer.Attach(madeViewer);
        viewer->image = static_cast<IQelImage3*>(image.p);
    }
    std::u16string Text(std::int32_t code, std::int32_t object, bool header = false)
    {
        SumColumn c;
        c.valueType = code;
        c.objectNumber = object;
        return table.SumCellText(c, static_cast<IQelIRViewer3*>(viewer.p), header);
    }
    CComPtr<com::Object<ScriptedImage>> image;
    CComPtr<com::Object<ScriptedViewer>> viewer;
    CSumTable table;
};

TEST_F(SumCellTextScripted, FileAndFolderSplitAtTheLastSeparatorOfEitherKind)
{
    const struct {
        std::u16string path;
        std::u16string file;    // code 12
        std::u16string folder;  // code 13
    } cases[] = {
        {u"C:\\Images\\ir0001.img", u"ir0001.img ", u"C:\\Images "},
        {u"/home/ann/Images/ir0001.img", u"ir0001.img ", u"/home/ann/Images "},
        // Whichever separator comes last ends the folder.
        {u"/data/a\\b/x.img", u"x.img ", u"/data/a\\b "},
        {u"/data/a/b\\x.img", u"x.img ", u"/data/a/b "},
        // Only the last separator goes.
        {u"C:\\Images\\2024\\\\x.img", u"x.img ", u"C:\\Images\\2024\\ "},
        {u"/srv//x.img", u"x.img ", u"/srv/ "},
        {u"/x.img", u"x.img ", u" "},
        {u"Images/", u" ", u"Images "},
        // No separator: the whole path both times.
        {u"plain.img", u"plain.img ", u"plain.img "},
        {u"", u" ", u" "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(win::WideToUtf8(c.path));
        image->path = c.path;
        EXPECT_EQ(c.file, Text(12, 1));
        EXPECT_EQ(c.folder, Text(13, 1));
        EXPECT_EQ(c.folder, Text(13, 1, true));
    }
}

TEST_F(SumCellTextScripted, InformationTextsComeByTheirNumbersWithABlank)
{
    for (SHORT info = 1; info <= 10; ++info)
        if (info != 8) image->infos[info] = u"info " + std::u16string(1, static_cast<char16_t>(u'0' + info % 10));
    // Date, time, file name, camera, serial number, lens, filter, level and span.
    const std::pair<std::int32_t, std::u16string> cases[] = {
        {10, u"info 1 "}, {11, u"info 2 "}, {14, u"info 3 "}, {17, u"info 4 "}, {18, u"info 5 "},
        {19, u"info 6 "}, {20, u"info 7 "}, {21, u"info 9 "}, {22, u"info 0 "},
    };
    for (const auto& [code, text] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(text, Text(code, 1));
        EXPECT_EQ(text, Text(code, 1, true));
    }
    // A text the image does not have gives nothing, not a blank.
    image->infos.erase(4);
    EXPECT_EQ(u"", Text(17, 1));
    EXPECT_EQ(u"info 5 ", Text(18, 1));
}

TEST_F(SumCellTextScripted, ACallThatFailsEndsWithTheTextSoFar)
{
    EXPECT_EQ(u"50.0 % ", Text(6, 1));
    EXPECT_EQ(u"", Text(1, 1));   // the emissivity is not answered
    EXPECT_EQ(u"", Text(10, 1));  // the date reports an error
    // Without analysis data every object is missing; without isotherms nothing is said.
    EXPECT_EQ(u"-", Text(32, 1));
    EXPECT_EQ(u"-", Text(96, 1, true));
    EXPECT_EQ(u"", Text(83, 1));
}

TEST_F(SumCellTextScripted, ACommentThatCannotBeReadIsADash)
{
    EXPECT_EQ(u"checked", Text(85, 1));
    EXPECT_EQ(u"Note", Text(85, 1, true));
    image->commentError = 43;
    EXPECT_EQ(u"-", Text(85, 1));
    EXPECT_EQ(u"-", Text(85, 1, true));
}

TEST_F(SumCellTextScripted, AViewerWithoutImageGivesNothing)
{
    viewer->image.Release();
    for (std::int32_t code : {1, 12, 32, 85}) {
        EXPECT_EQ(u"", Text(code, 1)) << code;
        EXPECT_EQ(u"", Text(code, 1, true)) << code;
    }
}

}  // namespace
