// The histogram's settings sheet scripted over a plot, axes and thresholds of its own: the
// axis page's refusals, the silent refusal of a band in the wrong order, what each page
// applies and which of the control's steps it takes, and Cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HistogramSheet.h"
#include "SheetDialogs.h"
#include "testing/png.h"
#include "testing/uitest.h"
#include "win/text.h"
#include "win/module.h"
#include "win/window.h"

namespace {

using namespace sheetdlg::hist;

class Site final : public CHistogramSheetSite {
public:
    // The plot is given the addresses of this site's own axis and threshold state, so whatever the
    // sheet applies through Axis() and Thresholds() is what the plot works from. Members are built
    // in declaration order, and axis_ and thresholds_ are declared before plot_, so both exist
    // before plot_ is constructed.
    Site(HWND owner, HMODULE resources) : owner_(owner), resources_(resources), plot_(&axis_, &thresholds_)
    {
        // The column table is set up from the same resource module the sheet loads, so the general
        // page lists one row per table column.
        plot_.InitTable(resources);
        // The axis page shows this unit beside its limit fields, as the axis test checks through
        // kMaxUnit.
        axis_.SetUnitText(u"\u00B0C");
    }
    HWND SheetOwner() const override { return owner_; }
    HMODULE SheetResources() const override { return resources_; }
    CHistogramPlot& Plot() override { return plot_; }
    CHistogramAxis& Axis() override { return axis_; }
    ThresholdState& Thresholds() override { return thresholds_; }
    COLORREF HistogramColor() const override { return colour_; }
    // Records the step first and then stores the colour, so HistogramColor() afterwards returns
    // the colour the sheet chose.
    void SetHistogramColor(COLORREF color) override { calls.push_back("colour"), colour_ = color; }
    // These four steps only record their name, so each test can compare the exact sequence of
    // control steps an Apply took.
    void ClearThresholds() override { calls.push_back("clear"); }
    void SetStepMode() override { calls.push_back("step"); }
    void SetBandMode() override { calls.push_back("band"); }
    void RefreshCurves() override { calls.push_back("refresh"); }

    // Names of the control steps in call order; tests compare the whole vector, so an extra or
    // repeated step fails them.
    std::vector<std::string> calls;

private:
    HWND owner_;
    HMODULE resources_;
    CHistogramAxis axis_;
    ThresholdState thresholds_;
    CHistogramPlot plot_;
    // A known starting colour, so a colour picked in the sheet can be told apart from an untouched
    // one.
    COLORREF colour_ = 0x123456;
};

// Shared setup: loads the string and dialog resources, creates a visible owner window for the
// sheet and builds a fresh Site for each test.
class HistogramSheetBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        resources_ = LoadLibraryW(u"TavResources.dll");
        // A failed ASSERT in SetUp ends the test before any sheet is shown, and the load error is
        // added to the failure message.
        ASSERT_TRUE(resources_) << win::LastLoadError();
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"HistogramSheetOwner";
        RegisterClassW(&wc);
        owner_ = CreateWindowExW(0, u"HistogramSheetOwner", u"", WS_VISIBLE, 50, 50, 900, 700, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_TRUE(owner_);
        site_ = std::make_unique<Site>(owner_, resources_);
    }
    void TearDown() override
    {
        // The site is released first because it holds the window handle and the module that are
        // freed just after.
        site_.reset();
        if (owner_) DestroyWindow(owner_);
        if (resources_) FreeLibrary(resources_);
    }
    // Loads a resource string by id so expectations follow the resource text rather than a
    // literal. Text longer than 259 characters is cut off, and an id that cannot be loaded leaves
    // the buffer empty, giving an empty string.
    std::u16string Text(UINT id) const
    {
        WCHAR buffer[260] = {};
        LoadStringW(resources_, id, buffer, 260);
        return buffer;
    }
    // EM_GETSEL writes the selection start and end through the two pointers. The end is returned
    // and the start comes back through the reference. Callers preset start to 1, so reading 0
    // shows the control itself wrote it.
    static DWORD SelectionEnd(win::ui::Dialog& page, int id, DWORD& start)
    {
        DWORD end = 0;
        SendMessageW(page.item(id), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return end;
    }

    HMODULE resources_ = nullptr;
    HWND owner_ = nullptr;
    std::unique_ptr<Site> site_;
};

class HistogramSheetTest : public HistogramSheetBase {
protected:
    qeltest::StrictScript script_;
};

// The picture writer runs a script of its own.
using HistogramSheetPictures = HistogramSheetBase;

// One refused axis input: whether to choose fixed limits and what to type into them, whether to
// fix the percentage and its text, and the field expected to hold focus with its whole text
// selected afterwards.
struct AxisRefusal {
    bool fixed;  // the temperature radio
    std::u16string minimum, maximum;
    bool percentFixed;
    std::u16string percent;
    long code;
    int field;
};

TEST_F(HistogramSheetTest, TheAxisPageRefusesEqualLimitsAndPercentagesOutsideTheirRange)
{
    // Equal limits are refused just like a minimum above the maximum, and both put focus on kMin.
    // Percentages are typed as percent (25 is applied as 0.25 elsewhere), so 0.05 falls below the
    // range and 150 above it. "5%" and "inf" are not accepted as numbers.
    const AxisRefusal cases[] = {
        {true, u"30", u"30", false, u"", QERR_NUM_ABOVE_MAX, kMin},
        {true, u"35", u"30", false, u"", QERR_NUM_ABOVE_MAX, kMin},
        {true, u"10", u"nan", false, u"", QERR_NUM_INVALID, kMax},
        {false, u"", u"", true, u"0.05", QERR_NUM_BELOW_MIN, kPercentMax},
        {false, u"", u"", true, u"150", QERR_NUM_ABOVE_MAX, kPercentMax},
        {false, u"", u"", true, u"5%", QERR_NUM_INVALID, kPercentMax},
        {false, u"", u"", true, u"inf", QERR_NUM_INVALID, kPercentMax},
    };
    for (const AxisRefusal& c : cases) {
        // Each UTF-16 unit is narrowed to a char, which is enough for these ASCII inputs. The
        // trace names the failing case inside the loop.
        SCOPED_TRACE(std::string(c.minimum.begin(), c.minimum.end()) + "/" +
                     std::string(c.maximum.begin(), c.maximum.end()) + "/" +
                     std::string(c.percent.begin(), c.percent.end()));
        // The script is queued first, and the sheet opened by ShowHistogramSettings below runs it
        // while it is modal.
        script_.sheet([&](win::ui::Sheet& sheet) {
            sheet.selectTab(1);
            win::ui::Dialog page = sheet.page();
            if (c.fixed) {
                page.click(kFixed);
                page.setText(kMin, c.minimum);
                page.setText(kMax, c.maximum);
            }
            if (c.percentFixed) {
                page.click(kPercentFixed);
                page.setText(kPercentMax, c.percent);
            }
            sheet.selectTab(2);
            // The box handler is armed before Apply; it expects resource strings 5151 and 628, and
            // returning IDOK dismisses the box.
            script_.messageBox([&](const win::ui::MessageBoxRecord& box) {
                EXPECT_EQ(Text(5151), box.text);
                EXPECT_EQ(Text(628), box.caption);
                return IDOK;
            });
            sheet.apply();
            // After the refusal the sheet stays on the axis page even though tab 2 was asked for.
            EXPECT_EQ(1, sheet.current());
            win::ui::Dialog shown = sheet.page();
            EXPECT_EQ(c.field, shown.focusId());
            // With the selection running from 0 to the text length, the refused field's whole text
            // is selected for retyping.
            DWORD start = 1;
            EXPECT_EQ(static_cast<DWORD>(GetWindowTextLengthW(shown.item(c.field))), SelectionEnd(shown, c.field, start));
            EXPECT_EQ(0u, start);
            sheet.cancel();
        });
        // The same site is reused for every case, so each case checks that the axis still has its
        // defaults: IR scale, percentage not fixed, 0.5.
        ShowHistogramSettings(*site_);
        EXPECT_EQ(HAXIS_IRSCALE, site_->Axis().Mode());
        EXPECT_EQ(0, site_->Axis().PercentFixed());
        EXPECT_FLOAT_EQ(0.5f, site_->Axis().PercentMax());
    }
    // Across all seven refusals no Apply reached the curves.
    EXPECT_TRUE(std::find(site_->calls.begin(), site_->calls.end(), "refresh") == site_->calls.end());
}

TEST_F(HistogramSheetTest, TheAxisPageAppliesFixedLimitsAndAFixedPercentageAndRefreshesTheCurves)
{
    script_.sheet([&](win::ui::Sheet& sheet) {
        sheet.selectTab(1);
        win::ui::Dialog page = sheet.page();
        // The stored 0.5 is shown as 50.0 percent, and the field stays disabled until
        // kPercentFixed is checked.
        EXPECT_EQ(u"50.0", page.text(kPercentMax));
        EXPECT_FALSE(page.enabled(kPercentMax));
        EXPECT_EQ(u"\u00B0C", page.text(kMaxUnit));
        page.click(kFixed);
        page.setText(kMin, u"20");
        page.setText(kMax, u"35.5");
        page.click(kPercentFixed);
        page.setText(kPercentMax, u"25");
        sheet.ok();
    });
    ShowHistogramSettings(*site_);
    EXPECT_EQ(HAXIS_FIXED, site_->Axis().Mode());
    // Typed limits are stored as plain stated values, and the 25 percent becomes 0.25.
    EXPECT_EQ((QelStatedValue{20.0, kQelStatePlain, 0}), site_->Axis().Minimum());
    EXPECT_EQ((QelStatedValue{35.5, kQelStatePlain, 0}), site_->Axis().Maximum());
    EXPECT_EQ(1, site_->Axis().PercentFixed());
    EXPECT_FLOAT_EQ(0.25f, site_->Axis().PercentMax());
    EXPECT_EQ(std::vector<std::string>{"refresh"}, site_->calls);
}

TEST_F(HistogramSheetTest, SwitchingToTheColourScaleKeepsTheOldLimitsShownAndReadsTheScaleOnApply)
{
    // Starts from fixed limits of 0 to 5 so the colour-scale switch has old limits to keep
    // showing.
    site_->Axis().Set(HAXIS_FIXED, {0.0, kQelStatePlain, 0}, {5.0, kQelStatePlain, 0});
    script_.sheet([&](win::ui::Sheet& sheet) {
        sheet.selectTab(1);
        win::ui::Dialog page = sheet.page();
        page.click(kIrScale);
        EXPECT_EQ(u"0.0", page.text(kMin));
        EXPECT_EQ(u"5.0", page.text(kMax));
        // Under the colour scale the limit fields are disabled but still show the previous
        // numbers.
        EXPECT_FALSE(page.enabled(kMin));
        sheet.ok();
    });
    ShowHistogramSettings(*site_);
    EXPECT_EQ(HAXIS_IRSCALE, site_->Axis().Mode());
    // Without an image the colour scale reads as 10 to 40.
    EXPECT_EQ(10.0, site_->Axis().Minimum().value);
    EXPECT_EQ(40.0, site_->Axis().Maximum().value);
}

TEST_F(HistogramSheetTest, ABandInTheWrongOrderIsRefusedWithoutAMessage)
{
    // Band mode without band values, so the page fills in its defaults.
    site_->Thresholds().mode = HTHRESH_BAND;
    script_.sheet([&](win::ui::Sheet& sheet) {
        sheet.selectTab(2);
        win::ui::Dialog page = sheet.page();
        // Band values not given yet start at a third and two thirds of the axis.
        EXPECT_EQ(u"20.0", page.text(kBandLow));
        // With the 10 to 40 axis range these are 10 + 30/3 = 20 and 10 + 2*30/3 = 30. The disabled
        // step field shows the midpoint, 10 + 30/2 = 25.
        EXPECT_EQ(u"30.0", page.text(kBandHigh));
        EXPECT_EQ(u"25.0", page.text(kStepValue));
        EXPECT_FALSE(page.enabled(kStepValue));
        page.setText(kBandLow, u"25");
        page.setText(kBandHigh, u"20");
        sheet.selectTab(0);
        sheet.ok();  // a message box here would fail the strict script
        // OK with low 25 above high 20 leaves the sheet open on the threshold page instead of
        // closing it.
        ASSERT_TRUE(sheet.isOpen());
        EXPECT_EQ(2, sheet.current());
        win::ui::Dialog shown = sheet.page();
        EXPECT_EQ(kBandLow, shown.focusId());
        DWORD start = 1;
        // Focus returns to the low field with all of "25" selected, from 0 to 2.
        EXPECT_EQ(2u, SelectionEnd(shown, kBandLow, start));
        EXPECT_EQ(0u, start);
        sheet.cancel();
    });
    ShowHistogramSettings(*site_);
    EXPECT_TRUE(script_.messageBoxes().empty());
    // The refused band was never stored, so bandLow stays in a non-plain state after Cancel.
    EXPECT_NE(kQelStatePlain, site_->Thresholds().bandLow.state);
    EXPECT_TRUE(site_->calls.empty());
}

TEST_F(HistogramSheetTest, TheThresholdPageAppliesItsModeThroughTheControl)
{
    script_.sheet([&](win::ui::Sheet& sheet) {
        sheet.selectTab(2);
        win::ui::Dialog page = sheet.page();
        EXPECT_TRUE(page.checked(kNone));
        // At first open under None the step colour button is enabled; choosing Step enables the
        // step value and disables the band fields.
        EXPECT_TRUE(page.enabled(kStepColour));
        page.click(kStep);
        EXPECT_TRUE(page.enabled(kStepValue));
        EXPECT_FALSE(page.enabled(kBandLow));
        EXPECT_FALSE(page.enabled(kBandColour));
        page.setText(kStepValue, u"27.5");
        sheet.ok();
    });
    ShowHistogramSettings(*site_);
    EXPECT_EQ(HTHRESH_STEP, site_->Thresholds().mode);
    EXPECT_EQ((QelStatedValue{27.5, kQelStatePlain, 0}), site_->Thresholds().step);
    // The band values the page filled in are kept with the rest of its copy.
    EXPECT_EQ((QelStatedValue{20.0, kQelStatePlain, 0}), site_->Thresholds().bandLow);
    // Choosing Step applies through SetStepMode alone, with no clear or refresh.
    EXPECT_EQ(std::vector<std::string>{"step"}, site_->calls);

    // Cleared so the second run's steps are compared on their own.
    site_->calls.clear();
    script_.sheet([&](win::ui::Sheet& sheet) {
        sheet.selectTab(2);
        sheet.page().click(kNone);
        EXPECT_FALSE(sheet.page().enabled(kStepValue));
        EXPECT_FALSE(sheet.page().enabled(kStepColour));
        sheet.page().setText(kStepValue, u"junk");  // not read without a step
        sheet.ok();
    });
    ShowHistogramSettings(*site_);
    EXPECT_EQ(HTHRESH_NONE, site_->Thresholds().mode);
    // Returning to None applies through ClearThresholds, and the junk text left in the disabled
    // step field causes no refusal.
    EXPECT_EQ(std::vector<std::string>{"clear"}, site_->calls);
}

TEST_F(HistogramSheetTest, TheGeneralPageAppliesFlagsAndColumnsAndLeavesAnUnchangedColourAlone)
{
    CHistogramPlot& plot = site_->Plot();
    // Column 0 starts shown, so toggling its check below hides it.
    ASSERT_TRUE(plot.Table().IsColumnShown(0));
    script_.sheet([&](win::ui::Sheet& sheet) {
        win::ui::Dialog page = sheet.page();
        // The general page opens first; the three tab titles come from resource strings 2136, 2137
        // and 2115.
        EXPECT_EQ((std::vector<std::u16string>{Text(2136), Text(2137), Text(2115)}), sheet.titles());
        EXPECT_EQ(static_cast<size_t>(kHistColumnCount), page.items(kColumns).size());
        EXPECT_EQ(Text(2216), page.text(kClassWidth));
        page.click(kClassWidth);
        page.toggleCheck(kColumns, 0);
        // Toggling a column check marks the general page as changed.
        EXPECT_TRUE(sheet.changed(0));
        sheet.ok();
    });
    ShowHistogramSettings(*site_);
    EXPECT_EQ(1, plot.ShowClassWidth());
    EXPECT_FALSE(plot.Table().IsColumnShown(0));
    // Applying flags and columns takes no control step; only a changed colour calls
    // SetHistogramColor.
    EXPECT_TRUE(site_->calls.empty());  // the histogram colour was not changed
}

TEST_F(HistogramSheetTest, AColumnWithoutATitleIsListedEmptyAndStillSwitched)
{
    CHistogramPlot& plot = site_->Plot();
    // An empty title is given to the average column, which is then hidden.
    ASSERT_TRUE(plot.Table().SetColumn(HCOL_AVG, u"", 0, kGraphAlignCentre));
    plot.Table().SetColumnShown(HCOL_AVG, false);
    script_.sheet([&](win::ui::Sheet& sheet) {
        const std::vector<std::u16string> rows = sheet.page().items(kColumns);
        ASSERT_EQ(static_cast<size_t>(kHistColumnCount), rows.size());
        // The untitled column keeps its row at its own index, with empty text.
        EXPECT_EQ(u"", rows[HCOL_AVG]);
        sheet.page().toggleCheck(kColumns, HCOL_AVG);
        sheet.ok();
    });
    ShowHistogramSettings(*site_);
    EXPECT_TRUE(plot.Table().IsColumnShown(HCOL_AVG));
}

TEST_F(HistogramSheetTest, AColourChosenWithTheButtonMarksThePageAndRecoloursTheCurves)
{
    script_.sheet([&](win::ui::Sheet& sheet) {
        EXPECT_FALSE(sheet.changed(0));
        // The popup handler is armed before the click that opens the colour chooser; Right then
        // Return picks a neighbouring colour.
        script_.popup([](win::ui::Popup& popup) {
            popup.key(VK_RIGHT);
            popup.key(VK_RETURN);
        });
        sheet.page().click(kCurveColour);
        // Choosing a colour marks the general page changed even though nothing else was touched.
        EXPECT_TRUE(sheet.changed(0));
        sheet.ok();
    });
    ShowHistogramSettings(*site_);
    ASSERT_EQ(std::vector<std::string>{"colour"}, site_->calls);
    EXPECT_NE(0x123456u, site_->HistogramColor());
}

TEST_F(HistogramSheetTest, CancelChangesNothing)
{
    CHistogramPlot& plot = site_->Plot();
    script_.sheet([&](win::ui::Sheet& sheet) {
        sheet.page().click(kGridLines);
        sheet.selectTab(1);
        sheet.page().click(kAuto);
        sheet.selectTab(2);
        sheet.page().click(kBand);
        sheet.cancel();
    });
    // Cancel makes ShowHistogramSettings return 0, and the grid lines, axis mode and threshold
    // mode keep their starting values.
    EXPECT_EQ(0, ShowHistogramSettings(*site_));
    EXPECT_EQ(1, plot.GridLines());
    EXPECT_EQ(HAXIS_IRSCALE, site_->Axis().Mode());
    EXPECT_EQ(HTHRESH_NONE, site_->Thresholds().mode);
    EXPECT_TRUE(site_->calls.empty());
}

TEST_F(HistogramSheetPictures, TheSheetsPagesAreWrittenAsPicturesOfWhatTheyShow)
{
    // Written under the test temp directory; this fixture queues no script.
    const std::string stem = ::testing::TempDir() + "histogram_sheet";
    const std::vector<std::u16string> written = WriteHistogramSettingsPng(*site_, win::Utf8ToWide(stem));
    ASSERT_EQ(3u, written.size());
    // Each page is written to stem-N.png in tab order, and the returned paths must match those
    // names. Each file is read back, checked to be wider than 200 pixels and then deleted.
    for (int i = 0; i < 3; ++i) {
        const std::string file = stem + "-" + std::to_string(i) + ".png";
        EXPECT_EQ(file, win::WideToUtf8(written[static_cast<size_t>(i)]));
        qeltest::PngPixels png;
        ASSERT_TRUE(qeltest::ReadPng(file, png)) << file;
        EXPECT_GT(png.width, 200);
        std::remove(file.c_str());
    }
    // Writing the pictures applies nothing to the control.
    EXPECT_TRUE(site_->calls.empty());
}

}  // namespace
