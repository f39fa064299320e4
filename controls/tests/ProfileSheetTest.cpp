// The profile's settings sheet scripted over a plot, an axis and lines of its own: the axis
// page's refusals with their messages, the page it switches to, what each page applies,
// and Cancel.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "ProfileSheet.h"
#include "SheetDialogs.h"
#include "testing/uitest.h"
#include "win/module.h"
#include "win/text.h"
#include "win/window.h"

namespace {

using namespace sheetdlg::prof;

class Site final : public CProfileSheetSite {
public:
    Site(HWND owner, HMODULE resources) : owner_(owner), resources_(resources), plot_(&axis_, resources)
    {
        plot_.BuildTableColumns();
        // Two lines with ids 1 and 2 are made, and only the second gets a pen of its own: colour
        // 0x00FF00, width 3, dotted, which the lines test later checks survives a colour change.
        for (LONG id = 1; id <= 2; ++id) lines_.push_back(std::make_unique<CProfileLine>(nullptr, id));
        lines_[1]->Pen().Set(0x00FF00, 3, PS_DOT);
    }
    HWND SheetOwner() const override { return owner_; }
    HMODULE SheetResources() const override { return resources_; }
    CProfilePlot& Plot() override { return plot_; }
    CProfileAxis& Axis() override { return axis_; }
    ProfileLineList& Lines() override { return lines_; }

private:
    HWND owner_;
    HMODULE resources_;
    // axis_ is declared before plot_, so it is built first even though plot_ is handed its address
    // in the initializer list.
    CProfileAxis axis_;
    CProfilePlot plot_;
    ProfileLineList lines_;
};

class ProfileSheetBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sheet's captions, page titles and message texts come from this module, and Text()
        // reads the expected strings from the same one. The assertion prints the load error when
        // the module is missing.
        resources_ = LoadLibraryW(u"TavResources.dll");
        ASSERT_TRUE(resources_) << win::LastLoadError();
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"ProfileSheetOwner";
        RegisterClassW(&wc);
        owner_ = CreateWindowExW(0, u"ProfileSheetOwner", u"", WS_VISIBLE, 50, 50, 900, 700, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_TRUE(owner_);
        // The site is built last because it needs both the owner window and the loaded module.
        site_ = std::make_unique<Site>(owner_, resources_);
    }
    void TearDown() override
    {
        // The site goes first because it holds the owner window and the module handle. Only then
        // are the window destroyed and the module freed.
        site_.reset();
        if (owner_) DestroyWindow(owner_);
        if (resources_) FreeLibrary(resources_);
    }
    // Reads a string resource into a zeroed 260-character buffer. An id with no string gives an
    // empty string, and longer strings are cut at the buffer size.
    std::u16string Text(UINT id) const
    {
        WCHAR buffer[260] = {};
        LoadStringW(resources_, id, buffer, 260);
        return buffer;
    }
    // The axis in its starting state: IR scale, 10 to 40.
    void ExpectAxisUntouched()
    {
        // These are the axis defaults a fresh Site starts with, and they are the values the axis
        // page shows before any edit.
        EXPECT_EQ(AXIS_IRSCALE, site_->Axis().Mode());
        EXPECT_EQ(10.0, site_->Axis().Minimum().value);
        EXPECT_EQ(40.0, site_->Axis().Maximum().value);
    }

    HMODULE resources_ = nullptr;
    HWND owner_ = nullptr;
    std::unique_ptr<Site> site_;
};

class ProfileSheetTest : public ProfileSheetBase {
protected:
    qeltest::StrictScript script_;
};

// The picture writer runs a script of its own.
using ProfileSheetPictures = ProfileSheetBase;

// One refused pair of axis limits. It holds the texts typed into the two limit fields, the field
// the refusal must select, and whether the refusal also beeps.
struct RefusalCase {
    std::u16string minimum;
    std::u16string maximum;
    long code;
    int field;  // the field selected and focused
    bool beep;
};

TEST_F(ProfileSheetTest, TheAxisPageRefusesLimitsThatAreNoNumbersOutOfRangeOrInTheWrongOrder)
{
    // The first two rows show a minimum equal to the maximum is refused just like a reversed pair.
    // The rest cover non-numbers, both range ends, nan, inf and hex text. Only the empty minimum
    // expects a beep.
    const RefusalCase cases[] = {
        {u"50", u"20", QERR_NUM_ABOVE_MAX, kMin, false},
        {u"20", u"20", QERR_NUM_ABOVE_MAX, kMin, false},
        {u"12abc", u"20", QERR_NUM_INVALID, kMin, false},
        {u"10", u"12abc", QERR_NUM_INVALID, kMax, false},
        {u"", u"20", QERR_NUM_INVALID, kMin, true},
        {u"10", u"100001", QERR_NUM_ABOVE_MAX, kMax, false},
        {u"-100001", u"10", QERR_NUM_BELOW_MIN, kMin, false},
        {u"nan", u"10", QERR_NUM_INVALID, kMin, false},
        {u"10", u"inf", QERR_NUM_INVALID, kMax, false},
        {u"0x10", u"40", QERR_NUM_INVALID, kMin, false},
    };
    for (const RefusalCase& c : cases) {
        // The UTF-16 text is narrowed unit by unit, which is enough for the ASCII case texts.
        SCOPED_TRACE(std::string(c.minimum.begin(), c.minimum.end()) + " to " +
                     std::string(c.maximum.begin(), c.maximum.end()));
        // script_ lives across loop iterations, so boxes and beeps are counted as growth from
        // these starting sizes.
        const size_t boxesBefore = script_.messageBoxes().size();
        const size_t beepsBefore = script_.beeps().size();
        // The callback is only queued here. It runs once ShowProfileSettings opens the sheet at
        // the end of the iteration.
        script_.sheet([&](win::ui::Sheet& sheet) {
            sheet.selectTab(1);
            sheet.page().click(kFixed);
            sheet.page().setText(kMin, c.minimum);
            sheet.page().setText(kMax, c.maximum);
            // The sheet is left on the general page, so seeing page 1 current after OK proves the
            // refusal switched back to the axis page.
            sheet.selectTab(0);  // the refusal brings the axis page back
            // This queues the IDOK reply for the warning box that the following OK raises.
            script_.messageBox(IDOK);
            sheet.ok();
            ASSERT_TRUE(sheet.isOpen());
            EXPECT_EQ(1, sheet.current());
            EXPECT_EQ(c.field, sheet.page().focusId());
            // The starting values are deliberately inconsistent, so a failed EM_GETSEL cannot
            // pass. The refused field must have all its text selected: from 0 to its length.
            DWORD start = 1, end = 0;
            SendMessageW(sheet.page().item(c.field), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                         reinterpret_cast<LPARAM>(&end));
            EXPECT_EQ(0u, start);
            EXPECT_EQ(static_cast<DWORD>(GetWindowTextLengthW(sheet.page().item(c.field))), end);
            // Cancelling drops the refused edits, so the axis stays at its defaults and the next
            // case starts clean.
            sheet.cancel();
        });
        ShowProfileSettings(*site_);
        // Each refusal raises exactly one box, whichever field or reason caused it.
        ASSERT_EQ(boxesBefore + 1, script_.messageBoxes().size());
        const win::ui::MessageBoxRecord& box = script_.messageBoxes().back();
        EXPECT_EQ(Text(5151), box.text);
        EXPECT_EQ(Text(628), box.caption);
        // Only the warning-icon bits of the box type are compared, so other style bits may vary.
        EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), box.type & MB_ICONWARNING);
        EXPECT_EQ(beepsBefore + (c.beep ? 1 : 0), script_.beeps().size());
        ExpectAxisUntouched();
    }
}

TEST_F(ProfileSheetTest, AFixedAxisTakesTheLimitsAsSinglePrecisionPlainValues)
{
    script_.sheet([&](win::ui::Sheet& sheet) {
        sheet.selectTab(1);
        // A fresh axis opens in IR-scale mode with the limit fields disabled and showing 10.0 and
        // 40.0.
        EXPECT_TRUE(sheet.page().checked(kIrScale));
        EXPECT_FALSE(sheet.page().enabled(kMin));
        EXPECT_EQ(u"10.0", sheet.page().text(kMin));
        EXPECT_EQ(u"40.0", sheet.page().text(kMax));
        EXPECT_EQ(site_->Axis().UnitText(), sheet.page().text(kMinUnit));
        EXPECT_EQ(Text(2130), sheet.page().text(kFixed));
        EXPECT_FALSE(sheet.changed(1));
        sheet.page().click(kFixed);
        EXPECT_TRUE(sheet.changed(1));
        EXPECT_TRUE(sheet.page().enabled(kMin));
        // The spaces around the number and the exponent form in the next line are both accepted.
        sheet.page().setText(kMin, u" -12.1 ");
        sheet.page().setText(kMax, u"1e2");
        sheet.ok();
    });
    EXPECT_EQ(1, ShowProfileSettings(*site_));
    EXPECT_EQ(AXIS_FIXED, site_->Axis().Mode());
    // The limit passes through float. So -12.1 is compared as the widened float value, which
    // differs from the double -12.1, while 1e2 is exact as 100.
    EXPECT_EQ(static_cast<double>(-12.1f), site_->Axis().Minimum().value);
    EXPECT_EQ(kQelStatePlain, site_->Axis().Minimum().state);
    EXPECT_EQ(100.0, site_->Axis().Maximum().value);
    EXPECT_EQ(kQelStatePlain, site_->Axis().Maximum().state);
}

TEST_F(ProfileSheetTest, AnAutomaticAxisDoesNotReadTheDisabledLimitFields)
{
    // The axis starts fixed at 5 to 25, so these limits would be lost if the switch to automatic
    // read the field holding "garbage".
    site_->Axis().Set(AXIS_FIXED, {5.0, kQelStatePlain, 0}, {25.0, kQelStatePlain, 0});
    script_.sheet([&](win::ui::Sheet& sheet) {
        sheet.selectTab(1);
        EXPECT_TRUE(sheet.page().checked(kFixed));
        EXPECT_TRUE(sheet.page().enabled(kMax));
        sheet.page().setText(kMin, u"garbage");
        sheet.page().click(kAuto);
        EXPECT_FALSE(sheet.page().enabled(kMin));
        EXPECT_FALSE(sheet.page().enabled(kMax));
        sheet.ok();  // no message box
    });
    ShowProfileSettings(*site_);
    EXPECT_EQ(AXIS_AUTO, site_->Axis().Mode());
    EXPECT_EQ(5.0, site_->Axis().Minimum().value);
    EXPECT_EQ(25.0, site_->Axis().Maximum().value);
}

TEST_F(ProfileSheetTest, TheGeneralPageListsTheColumnsAndReportsOnlyRealChanges)
{
    CProfilePlot& plot = site_->Plot();
    script_.sheet([&](win::ui::Sheet& sheet) {
        win::ui::Dialog page = sheet.page();
        WCHAR caption[260] = {};
        GetWindowTextW(sheet.hwnd(), caption, 260);
        EXPECT_EQ(Text(2140), std::u16string(caption));
        EXPECT_EQ((std::vector<std::u16string>{Text(2136), Text(2137), Text(2138)}), sheet.titles());
        const std::vector<std::u16string> rows = page.items(kColumns);
        // One list row is expected per profile column, and row 0 carries the title of table column
        // 0 built in the Site constructor.
        ASSERT_EQ(static_cast<size_t>(kProfileColumns), rows.size());
        GraphColumn first;
        ASSERT_TRUE(plot.Table().GetColumn(0, first));
        EXPECT_EQ(first.title, rows[0]);
        EXPECT_TRUE(page.checked(kGridLines));
        EXPECT_EQ(Text(2001), page.text(kTable));
        EXPECT_FALSE(sheet.changed(0));

        page.toggleCheck(kColumns, 1);  // hide column 1
        EXPECT_TRUE(sheet.changed(0));
        page.toggleCheck(kColumns, 4);  // show column 4
        page.click(kGridLines);
        sheet.ok();
    });
    // Column 1 starts shown and column 4 hidden, so the two toggles flip both states and only OK
    // applies them.
    ASSERT_TRUE(plot.IsColumnShown(1));
    ASSERT_FALSE(plot.IsColumnShown(4));
    ShowProfileSettings(*site_);
    EXPECT_FALSE(plot.IsColumnShown(1));
    EXPECT_TRUE(plot.IsColumnShown(4));
    EXPECT_TRUE(plot.IsColumnShown(0));
    // The grid-lines box started checked, so the one click clears the setting.
    EXPECT_EQ(0, plot.gridLines);
    EXPECT_EQ(1, plot.tableFlag);
}

TEST_F(ProfileSheetTest, ACheckChangeThatAgreesWithTheColumnIsNoChange)
{
    script_.sheet([&](win::ui::Sheet& sheet) {
        // The list's own notices while it is filled, and a selection, are not changes.
        sheet.page().select(kColumns, 2);
        EXPECT_FALSE(sheet.changed(0));
        sheet.cancel();
    });
    ShowProfileSettings(*site_);
}

TEST_F(ProfileSheetTest, TheLinesPageAppliesTheEditorsEntriesKeepingThePenWidth)
{
    ProfileLineList& lines = site_->Lines();
    script_.sheet([&](win::ui::Sheet& sheet) {
        sheet.selectTab(2);
        win::ui::Dialog page = sheet.page();
        EXPECT_EQ(2u, page.items(kLines).size());
        EXPECT_FALSE(sheet.changed(2));
        page.toggleCheck(kLines, 0);
        EXPECT_TRUE(sheet.changed(2));
        // A click on cell 1 of row 1 opens a menu, and the script picks its entry. This is done
        // twice: first a colour, then a direction.
        page.clickCell(kLines, 1, 1);
        script_.menu(57003);  // blue
        page.clickCell(kLines, 1, 1);
        script_.menu(57032);  // the first direction text: reversed
        page.clickCell(kLines, 1, 3);
        sheet.ok();
    });
    ShowProfileSettings(*site_);
    EXPECT_EQ(0, lines[0]->Pen().active);
    EXPECT_EQ(0xFF0000u, lines[1]->Pen().Color());
    // Only the colour changed, so the width 3 and dot style from the Site constructor must
    // survive.
    EXPECT_EQ(3, lines[1]->Pen().Width());
    EXPECT_EQ(PS_DOT, lines[1]->Pen().Style());
    EXPECT_EQ(1, lines[1]->Pen().reversed);
}

TEST_F(ProfileSheetTest, CancelLeavesPlotAxisAndLinesAsTheyWere)
{
    CProfilePlot& plot = site_->Plot();
    ProfileLineList& lines = site_->Lines();
    // Each of the three pages is edited before Cancel, so every page has to discard its edits.
    script_.sheet([&](win::ui::Sheet& sheet) {
        sheet.page().click(kGridLines);
        sheet.page().toggleCheck(kColumns, 0);
        sheet.selectTab(1);
        sheet.page().click(kFixed);
        sheet.page().setText(kMin, u"1");
        sheet.page().setText(kMax, u"2");
        sheet.selectTab(2);
        sheet.page().toggleCheck(kLines, 0);
        sheet.cancel();
    });
    // ShowProfileSettings returns 0 after Cancel, where the tests that press OK get 1.
    EXPECT_EQ(0, ShowProfileSettings(*site_));
    EXPECT_EQ(1, plot.gridLines);
    EXPECT_TRUE(plot.IsColumnShown(0));
    ExpectAxisUntouched();
    EXPECT_EQ(1, lines[0]->Pen().active);
}

TEST_F(ProfileSheetPictures, TheSheetsPagesCanBeWrittenAsPictures)
{
    // The files are written from this stem inside the test's temporary directory.
    const std::u16string stem = win::Utf8ToWide(::testing::TempDir() + "profile_sheet");
    const std::vector<std::u16string> written = WriteProfileSettingsPng(*site_, stem);
    // Three paths are expected, one per page of the sheet.
    ASSERT_EQ(3u, written.size());
    for (const std::u16string& path : written) {
        const std::string file = win::WideToUtf8(path);
        // Each written file only has to open for reading, and it is then deleted so nothing is
        // left behind.
        FILE* f = std::fopen(file.c_str(), "rb");
        ASSERT_TRUE(f) << file;
        std::fclose(f);
        std::remove(file.c_str());
    }
    // Writing the pictures must leave the axis at its defaults.
    ExpectAxisUntouched();
}

}  // namespace
