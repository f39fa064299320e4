// The Analysis Settings sheet against a real SDK object: which pages it shows, the label
// page with "Set for all analysis", the object parameters and the position checks.
#include <gtest/gtest.h>

#include <functional>

#include "AnaSettingsSheet.h"
#include "ForwardingAnalysis.h"
#include "FormulaTestSupport.h"
#include "SdkRig.h"
#include "ViewRig.h"
#include "anadata/AnaDataReader.h"
#include "win/text.h"

namespace {

constexpr long kSpot = 1, kBox = 4;

// Subscribes to the SDK's data stream, loads all of it and unsubscribes before searching, so each
// call is a fresh snapshot; that is why the tests call it again after Show. A missing id adds a
// failure but still returns an empty record, so the caller's remaining checks run.
qel::anadata::AnaDataRecord Record(dlgtest::SdkRig& rig, long id)
{
    LONG cookie = 0, error = 0;
    CComPtr<IStream> stream;
    EXPECT_EQ(S_OK, rig.Analysis3()->SubscribeAnaData(&cookie, &stream.p));
    qel::anadata::CAnaDataReader reader;
    EXPECT_EQ(S_OK, reader.Load(stream.p));
    rig.Analysis3()->UnSubscribeAnaData(cookie, &error);
    for (const auto& r : reader.Records())
        if (r.id == id) return r;
    ADD_FAILURE() << "no analysis " << id;
    return {};
}

class AnaSettingsSheetTest : public ::testing::Test {
protected:
    // The result starts at -2 so that a call which never writes it differs from 0 (cancelled) and
    // 1 (OK).
    INT_PTR Show(dlgtest::SdkRig& rig, long id)
    {
        INT_PTR result = -2;
        EXPECT_EQ(S_OK, ShowAnaSettingsSheet(rig.Unknown(), nullptr, id, &result));
        return result;
    }

    // `dir` receives the pictures DrawDialog saves. Each `script.sheet` handler runs against the
    // sheet while the next Show has it open, and each `script.messageBox` supplies the answer for
    // a message box the sheet raises.
    qeltest::TempDir dir;
    qeltest::StrictScript script;
};

// The names "Show value:" offers, lowest bit first: the dialog's own words, which differ
// from the SDK's member names for the cursor, the reference, the points and the field of
// view; the bits above the known ones show as "?", and the top bit not at all.
TEST(ValueMemberListTest, NamesEveryOfferedBitLowestFirst)
{
    using List = std::vector<std::pair<std::string, std::uint32_t>>;
    // Each case maps an offered mask to the expected list. For example, 0x3E has bits 1 to 5 set
    // and yields "temp" through "stdev" after the leading "none". In 0xFE000000, bits 25 to 30
    // give six "?" entries and bit 31 gives none.
    const struct {
        std::uint32_t offered;
        List expected;
    } cases[] = {
        {0, {{"none", 0}}},
        {0x3E, {{"none", 0}, {"temp", 0x2}, {"min", 0x4}, {"max", 0x8}, {"avg", 0x10}, {"stdev", 0x20}}},
        {0x1FC0000,
         {{"none", 0}, {"cursor", 0x40000}, {"ref", 0x80000}, {"x1", 0x100000}, {"y1", 0x200000}, {"x2", 0x400000},
          {"y2", 0x800000}, {"fov", 0x1000000}}},
        {0x3FFC1,
         {{"none", 0}, {"val", 0x1}, {"emiss", 0x40}, {"dist", 0x80}, {"refl", 0x100}, {"atmtemp", 0x200},
          {"humid", 0x400}, {"transm", 0x800}, {"eo_temp", 0x1000}, {"eo_transm", 0x2000}, {"left", 0x4000},
          {"top", 0x8000}, {"width", 0x10000}, {"height", 0x20000}}},
        {0xFE000000u,
         {{"none", 0}, {"?", 0x2000000}, {"?", 0x4000000}, {"?", 0x8000000}, {"?", 0x10000000}, {"?", 0x20000000},
          {"?", 0x40000000}}},
    };
    // Printing the mask in hex in a failure shows which bits the case offered.
    for (const auto& c : cases) EXPECT_EQ(ValueMemberList(c.offered), c.expected) << std::hex << c.offered;
}

// With no analyses in the image, asking for any analysis (-1) fails with E_FAIL before a sheet is
// shown.
TEST_F(AnaSettingsSheetTest, WithoutAnalysesNoSheetIsShown)
{
    dlgtest::SdkRig rig;
    EXPECT_EQ(E_FAIL, ShowAnaSettingsSheet(rig.Unknown(), nullptr, -1));
}

// The spot gets all three pages and the formula loses only the object parameter page. An id that
// matches nothing still opens a sheet, on the first analysis the stream delivers, which is read
// here first.
TEST_F(AnaSettingsSheetTest, FormulasAndMarkersHaveNoObjectParameterPage)
{
    dlgtest::SdkRig rig;
    const long spot = rig.Add(kSpot, "Sp1");
    const long formula = rig.AddFormula("F1", "1");
    // The first analysis the SDK's data stream delivers.
    LONG cookie = 0, error = 0;
    CComPtr<IStream> stream;
    ASSERT_EQ(S_OK, rig.Analysis3()->SubscribeAnaData(&cookie, &stream.p));
    qel::anadata::CAnaDataReader reader;
    ASSERT_EQ(S_OK, reader.Load(stream.p));
    rig.Analysis3()->UnSubscribeAnaData(cookie, &error);
    const std::u16string first = reader.Records().front().label;
    const struct {
        long id;
        std::vector<std::u16string> titles;
    } cases[] = {{spot, {u"Label", u"Object Parameters", u"Position"}},
                 {formula, {u"Label", u"Position"}},
                 {999999, {}}};  // none matches: the first
    for (const auto& c : cases) {
        // For the unmatched id the label is checked rather than the titles, because the pages
        // shown depend on the kind of the fallback analysis. Every case cancels, so Show returns
        // 0.
        script.sheet([&](win::ui::Sheet& s) {
            if (c.id == 999999)
                EXPECT_EQ(s.page().text(IDC_AL_LABEL), first);
            else
                EXPECT_EQ(s.titles(), c.titles) << c.id;
            s.cancel();
        });
        EXPECT_EQ(Show(rig, c.id), 0);
    }
}

TEST_F(AnaSettingsSheetTest, LabelPageWritesTheLabelAndRefusesABadOne)
{
    dlgtest::SdkRig rig;
    const long spot = rig.Add(kSpot, "Sp1");
    rig.Add(kSpot, "Sp2");
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        EXPECT_EQ(page.text(IDC_AL_LABEL), u"Sp1");
        EXPECT_FALSE(page.visible(IDC_AL_SOLID));
        EXPECT_EQ(page.items(IDC_AL_FONT), (std::vector<std::u16string>{u"Large", u"Medium", u"Small"}));
        EXPECT_EQ(page.items(IDC_AL_VALUE).front(), u"none");
        // Empty, already used by Sp2, and containing brackets: each raises a message box answered
        // with OK. OK then leaves the sheet open with the focus back on the label edit.
        for (const char16_t* bad : {u"", u"Sp2", u"a[b]"}) {
            page.setText(IDC_AL_LABEL, bad);
            script.messageBox(IDOK);
            s.ok();
            EXPECT_TRUE(s.isOpen()) << win::WideToAnsi(bad);
            EXPECT_EQ(page.focusId(), IDC_AL_LABEL);
        }
        page.setText(IDC_AL_LABEL, u"Hot spot");
        // Unchecking the label's visibility is what makes labelVisible read 0 after OK.
        page.click(IDC_AL_NO_LABEL);
        dlgtest::DrawDialog(page.hwnd(), "ana-label-page", dir.path().string());
        s.ok();
    });
    EXPECT_EQ(Show(rig, spot), 1);
    const auto r = Record(rig, spot);
    EXPECT_EQ(win::WideToAnsi(r.label), "Hot spot");
    EXPECT_EQ(r.colors.labelVisible, 0u);
}

// Picking Large and Set for all writes font size kind 2 to both analyses. The "temp" member (0x2)
// reaches only the spot because the box does not offer it, and the box keeps its own label.
TEST_F(AnaSettingsSheetTest, SetForAllCopiesColoursButNeitherLabelsNorMembersNotOffered)
{
    dlgtest::SdkRig rig;
    const long spot = rig.Add(kSpot, "Sp1");
    const long box = rig.Add(kBox, "Bx1");
    const auto boxBefore = Record(rig, box);
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        page.pick(IDC_AL_FONT, u"Large");
        page.pick(IDC_AL_VALUE, u"temp");  // a spot offers it, a box does not
        page.click(IDC_AL_ALL);
        s.ok();
    });
    EXPECT_EQ(Show(rig, spot), 1);
    const auto spotAfter = Record(rig, spot), boxAfter = Record(rig, box);
    EXPECT_EQ(spotAfter.colors.labelFontSizeKind, 2u);
    EXPECT_EQ(spotAfter.labelMember, 0x2u);
    EXPECT_EQ(boxAfter.colors.labelFontSizeKind, 2u);
    EXPECT_EQ(boxAfter.labelMember, boxBefore.labelMember);
    EXPECT_EQ(win::WideToAnsi(boxAfter.label), "Bx1");
}

// Apply with only Set for all checked must leave the box's override untouched. An emissivity of
// 1.5 is refused with the focus on its edit, while 0.75 is accepted. Set for all stays checked
// from the earlier click, so both analyses get the override.
TEST_F(AnaSettingsSheetTest, ObjectParametersAreCheckedAndSetForAllAloneSendsNothing)
{
    dlgtest::SdkRig rig;
    const long spot = rig.Add(kSpot, "Sp1");
    const long box = rig.Add(kBox, "Bx1");
    const auto before = Record(rig, box);
    script.sheet([&](win::ui::Sheet& s) {
        s.selectTab(1);
        win::ui::Dialog page = s.page();
        page.click(IDC_AO_ALL);
        s.apply();
        // Reading the record while the sheet is still open shows the SDK state right after Apply.
        EXPECT_EQ(Record(rig, box).anyOverride, before.anyOverride);
        page.click(IDC_AO_CUSTOM);
        EXPECT_TRUE(page.enabled(IDC_AO_EMISS));
        page.setText(IDC_AO_EMISS, u"1.5");
        script.messageBox(IDOK);
        s.ok();
        EXPECT_TRUE(s.isOpen());
        EXPECT_EQ(page.focusId(), IDC_AO_EMISS);
        page.setText(IDC_AO_EMISS, u"0.75");
        s.ok();
    });
    EXPECT_EQ(Show(rig, spot), 1);
    for (long id : {spot, box}) {
        const auto r = Record(rig, id);
        EXPECT_EQ(r.anyOverride, 1) << id;
        EXPECT_FLOAT_EQ(r.emissivity, 0.75f) << id;
    }
}

// Removing the spot through the SDK mid-sheet makes OK fail. The message box must carry the
// application's caption, the sheet stays open on the first page, and Cancel then returns 0.
TEST_F(AnaSettingsSheetTest, AFailedSdkCallIsToldAndKeepsTheSheetOpen)
{
    dlgtest::SdkRig rig;
    const long spot = rig.Add(kSpot, "Sp1");
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        page.setText(IDC_AL_LABEL, u"Renamed");
        s.selectTab(2);
        // Another client removes the analysis while the sheet is open.
        LONG error = 0;
        rig.Analysis()->RemoveAnalysis(spot, &error);
        script.messageBox([&](const win::ui::MessageBoxRecord& box) {
            EXPECT_EQ(box.caption, u"Dovrant");
            return IDOK;
        });
        s.ok();
        EXPECT_TRUE(s.isOpen());
        EXPECT_EQ(s.current(), 0);
        s.cancel();
    });
    EXPECT_EQ(Show(rig, spot), 0);
}

// The image's right and bottom limits are read through GetImageInfoAsLong. The spot's position is
// checked against them: right+1 is refused and right is kept.
TEST_F(AnaSettingsSheetTest, PositionsStayInsideTheImage)
{
    dlgtest::SdkRig rig;
    const long spot = rig.Add(kSpot, "Sp1");
    const long box = rig.Add(kBox, "Bx1");
    LONG right = 0, bottom = 0, error = 0;
    CComQIPtr<IQelImage> image(rig.Unknown());
    image->GetImageInfoAsLong(5, &right, &error);
    image->GetImageInfoAsLong(6, &bottom, &error);
    script.sheet([&](win::ui::Sheet& s) {
        s.selectTab(2);
        win::ui::Dialog page = s.page();
        EXPECT_EQ(page.text(IDC_AP_W), u"0");
        // A spot's width and height are shown as 0 and cannot be edited; a box's can.
        EXPECT_FALSE(page.enabled(IDC_AP_W));
        EXPECT_FALSE(page.enabled(IDC_AP_H));
        page.setText(IDC_AP_X, win::AnsiToWide(win::FormatA("%d", right + 1)));
        script.messageBox(IDOK);
        s.ok();
        EXPECT_TRUE(s.isOpen());
        EXPECT_EQ(page.focusId(), IDC_AP_X);
        page.setText(IDC_AP_X, win::AnsiToWide(win::FormatA("%d", right)));
        s.ok();
    });
    EXPECT_EQ(Show(rig, spot), 1);
    EXPECT_EQ(Record(rig, spot).bounds[0], right);

    const auto boxBefore = Record(rig, box);
    script.sheet([&](win::ui::Sheet& s) {
        s.selectTab(2);
        win::ui::Dialog page = s.page();
        EXPECT_TRUE(page.enabled(IDC_AP_W));
        // The test shows a width of 4 is refused and 5 is accepted.
        page.setText(IDC_AP_W, u"4");
        script.messageBox(IDOK);
        s.ok();
        EXPECT_EQ(page.focusId(), IDC_AP_W);
        // As high as the image below the box's top, and not one pixel more.
        page.setText(IDC_AP_W, u"5");
        // The height counts rows inclusively, so the last row is top + height - 1. With top 3 and
        // bottom 100, a height of 99 reaches row 101 and is refused, while 98 ends at row 100 and
        // is accepted.
        page.setText(IDC_AP_H, win::AnsiToWide(win::FormatA("%d", bottom + 2 - boxBefore.bounds[1])));
        script.messageBox(IDOK);
        s.ok();
        EXPECT_EQ(page.focusId(), IDC_AP_H);
        page.setText(IDC_AP_H, win::AnsiToWide(win::FormatA("%d", bottom + 1 - boxBefore.bounds[1])));
        s.ok();
    });
    EXPECT_EQ(Show(rig, box), 1);
    const auto boxAfter = Record(rig, box);
    // Width is inclusive too: a 5-pixel box spans bounds[0] to bounds[0]+4.
    EXPECT_EQ(boxAfter.bounds[2] - boxAfter.bounds[0] + 1, 5);
    EXPECT_EQ(boxAfter.bounds[3], bottom);
}

// SetAnaLabel stores the label without the dialog's checks, so the sheet opens with a label it
// must still refuse. Changing tab is refused with the message and the sheet stays on page 0. OK is
// refused as well. Sp3 is then accepted, and the font picked earlier is written along with it.
TEST_F(AnaSettingsSheetTest, TheLabelIsCheckedEvenWhenNotTyped)
{
    // Labels the SDK was handed without a check: an empty one, and one another analysis has.
    const struct {
        const char* name;
        std::string label;
        std::u16string message;
    } cases[] = {{"empty", "", u"Message 5150"}, {"taken", "Sp2", u"Message 5258"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dlgtest::SdkRig rig;
        const long spot = rig.Add(kSpot, "Sp1");
        rig.Add(kSpot, "Sp2");
        CComBSTR text(win::AnsiToWide(c.label));
        LONG error = -1;
        ASSERT_EQ(S_OK, rig.Analysis3()->SetAnaLabel(spot, text, &error));
        ASSERT_EQ(error, 0);
        script.sheet([&](win::ui::Sheet& s) {
            win::ui::Dialog page = s.page();
            page.pick(IDC_AL_FONT, u"Large");
            // Neither another tab nor OK gets past a label that cannot stand.
            script.messageBox([&](const win::ui::MessageBoxRecord& box) {
                EXPECT_EQ(box.text, c.message);
                return IDOK;
            });
            s.selectTab(2);
            EXPECT_EQ(s.current(), 0);
            script.messageBox(IDOK);
            s.ok();
            ASSERT_TRUE(s.isOpen());
            EXPECT_EQ(page.focusId(), IDC_AL_LABEL);
            page.setText(IDC_AL_LABEL, u"Sp3");
            s.ok();
        });
        EXPECT_EQ(Show(rig, spot), 1);
        const auto r = Record(rig, spot);
        EXPECT_EQ(win::WideToAnsi(r.label), "Sp3");
        EXPECT_EQ(r.colors.labelFontSizeKind, 2u);
    }
}

// All three cases have at least one wrong value. The focused edit shows which check refused first:
// the height whenever it is wrong, the width only when the height is fine. Each case cancels, so
// the bounds end unchanged.
TEST_F(AnaSettingsSheetTest, TheHeightOfABoxIsCheckedBeforeItsWidth)
{
    dlgtest::SdkRig rig;
    const long box = rig.Add(kBox, "Bx1");
    LONG bottom = 0, error = 0;
    CComQIPtr<IQelImage>(rig.Unknown())->GetImageInfoAsLong(6, &bottom, &error);
    const auto before = Record(rig, box);
    const std::u16string tooHigh = win::AnsiToWide(win::FormatA("%d", bottom + 2 - before.bounds[1]));
    const struct {
        const char* name;
        std::u16string width, height;
        int refused;  // the edit focused after OK
    } cases[] = {
        {"both wrong", u"4", tooHigh, IDC_AP_H},
        {"only the width wrong", u"4", u"6", IDC_AP_W},
        {"only the height wrong", u"6", tooHigh, IDC_AP_H},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script.sheet([&](win::ui::Sheet& s) {
            s.selectTab(2);
            win::ui::Dialog page = s.page();
            page.setText(IDC_AP_W, c.width);
            page.setText(IDC_AP_H, c.height);
            script.messageBox(IDOK);
            s.ok();
            ASSERT_TRUE(s.isOpen());
            EXPECT_EQ(page.focusId(), c.refused);
            s.cancel();
        });
        EXPECT_EQ(Show(rig, box), 0);
    }
    EXPECT_EQ(Record(rig, box).bounds, before.bounds);
}

// The ViewRig lets the test select through clicks. The click at (2,12) selects First, and the
// shift-click at (15,5) adds Second. The click at (40,40) hits nothing.
TEST_F(AnaSettingsSheetTest, WithoutAnIdTheSheetShowsTheLastSelectedAnalysisElseTheFirst)
{
    enum class Pick { None, Two };
    const struct {
        const char* name;
        Pick pick;
        long id;  // 0: -1 to the sheet
    } cases[] = {{"nothing selected", Pick::None, 0}, {"two selected", Pick::Two, 0}, {"an id given", Pick::Two, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dlgtest::ViewRig rig;
        const long keep = rig.Add(kBox, "Keep");  // (2,3) to (11,7)
        const long first = rig.AddBox({2, 10}, {11, 14}, "First");
        const long second = rig.AddBox({15, 3}, {24, 7}, "Second");
        if (c.pick == Pick::Two) {
            rig.Click(2, 12);
            rig.Click(15, 5, MK_SHIFT);
        } else {
            rig.Click(40, 40);  // nothing there
        }
        // The analyses in the order the SDK's data stream delivers them.
        LONG cookie = 0, error = 0;
        CComPtr<IStream> stream;
        ASSERT_EQ(S_OK, rig.Analysis3()->SubscribeAnaData(&cookie, &stream.p));
        qel::anadata::CAnaDataReader reader;
        ASSERT_EQ(S_OK, reader.Load(stream.p));
        rig.Analysis3()->UnSubscribeAnaData(cookie, &error);
        // The selected ids are collected in stream order, and the sheet is expected on the last of
        // them. Either order of the two is accepted, since the stream decides which one comes
        // last.
        std::vector<long> selected;
        for (const auto& r : reader.Records())
            if (r.selected) selected.push_back(r.id);
        std::u16string expected;
        if (c.id) {
            expected = u"Keep";
        } else if (c.pick == Pick::None) {
            ASSERT_TRUE(selected.empty());
            expected = reader.Records().front().label;
        } else {
            ASSERT_EQ(selected.size(), 2u);
            ASSERT_TRUE((selected.front() == first && selected.back() == second) ||
                        (selected.front() == second && selected.back() == first));
            expected = selected.back() == first ? u"First" : u"Second";
        }
        script.sheet([&](win::ui::Sheet& s) {
            EXPECT_EQ(s.page().text(IDC_AL_LABEL), expected);
            s.cancel();
        });
        INT_PTR result = -2;
        // A case with an id passes Keep's id, which wins over the selection. The others pass -1.
        EXPECT_EQ(S_OK, ShowAnaSettingsSheet(rig.Unknown(), nullptr, c.id ? keep : -1, &result));
        EXPECT_EQ(result, 0);
    }
}

// After a page has written its analyses the SDK is told once which were updated: the one
// id, or -1 (all) as soon as a page wrote more than one.
TEST_F(AnaSettingsSheetTest, EachPageTellsTheSdkWhichAnalysesItUpdated)
{
    using Step = std::function<void(win::ui::Sheet&)>;
    const Step label = [](win::ui::Sheet& s) { s.page().setText(IDC_AL_LABEL, u"Hot spot"); };
    const Step fontForAll = [](win::ui::Sheet& s) {
        s.page().pick(IDC_AL_FONT, u"Large");
        s.page().click(IDC_AL_ALL);
    };
    const auto emissivity = [](bool forAll) {
        return [forAll](win::ui::Sheet& s) {
            s.selectTab(1);
            win::ui::Dialog page = s.page();
            page.click(IDC_AO_CUSTOM);
            page.setText(IDC_AO_EMISS, u"0.8");
            if (forAll) page.click(IDC_AO_ALL);
        };
    };
    const Step position = [](win::ui::Sheet& s) {
        s.selectTab(2);
        s.page().setText(IDC_AP_X, u"3");
    };
    // Each case lists the ids expected at SendAnaUpdatedEvent; kOne is replaced by the spot's real
    // id when the expectation is built.
    const long kOne = 0;  // stands for the spot's id, which is never 0
    const struct {
        const char* name;
        bool alone;  // the spot is the image's only analysis
        std::vector<Step> steps;
        std::vector<long> updated;
    } cases[] = {
        {"nothing changed", false, {}, {}},
        {"the label of one", false, {label}, {kOne}},
        {"the font for all", false, {fontForAll}, {-1}},
        {"the font for all of one", true, {fontForAll}, {kOne}},
        {"object parameters of one", false, {emissivity(false)}, {kOne}},
        {"object parameters for all", false, {emissivity(true)}, {-1}},
        {"the position", false, {position}, {kOne}},
        {"label and position of one", false, {label, position}, {kOne, kOne}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dlgtest::SdkRig rig;
        const long spot = rig.Add(kSpot, "Sp1");
        // An alone case leaves the spot as the only analysis, so even the font for all is reported
        // as the spot's own id rather than -1.
        if (!c.alone) rig.Add(kBox, "Bx1");
        // The sheet is shown on the forwarding wrapper instead of the rig, so that every
        // SendAnaUpdatedEvent id passing through it is recorded for IdsOf.
        dlgtest::ForwardingAnalysis analysis(rig.Unknown());
        script.sheet([&](win::ui::Sheet& s) {
            for (const Step& step : c.steps) step(s);
            s.ok();
        });
        INT_PTR result = -2;
        ASSERT_EQ(S_OK, ShowAnaSettingsSheet(analysis.Unknown(), nullptr, spot, &result));
        EXPECT_EQ(result, 1);
        std::vector<LONG> expected;
        for (long u : c.updated) expected.push_back(u == kOne ? spot : u);
        EXPECT_EQ(analysis.IdsOf("SendAnaUpdatedEvent"), expected);
    }
}

}  // namespace
