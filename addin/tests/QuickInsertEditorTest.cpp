// The layout editor: its connection and enabling rules as a table of cases on a page's
// state, then the sheet and the Connect dialog run by control id on a registry of the
// test's own, and drawn to PNGs.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AddinDialogTestSupport.h"
#include "ConnectDlg.h"
#include "QITemplateSheet.h"
#include "QuickInsert.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/registry.h"
#include "win/uiscript.h"

namespace qieditor_test {

using namespace qipage;

// Checks the Quick Insert editor's rules as plain functions on a QIPageState that MakePageState
// builds from a QITemplate and the short item labels below, whose order V, Ph, Pr, H, E follows
// the list items. Layout packs a grid size and up to six cells into a template. Pick plays a
// user's choice through OnContentChanged, and Shown and ConnectButtons flatten a state so that one
// comparison covers all six lists. The window tests open CQITemplateSheet and CConnectDlg with the
// fixture's resource handle, register each scripted step before the modal call that shows its
// window, and read back with LoadTemplate what OK saved.
const ItemLabels kLabels = {u"V", u"Ph", u"Pr", u"H", u"E"};

// A template from a compact description: each cell's content code and connection.
struct CellSpec {
    // The defaults make an empty brace `{}` a cell with content code 0 and no connection, and
    // `{V}` an unconnected viewer, so a case lists only what it needs.
    CellSpec(uint32_t c = 0, std::u16string n = {}) : content(c), con(std::move(n)) {}
    uint32_t content;
    std::u16string con;
};

// Cells are taken in the order A1, B1, A2, B2, A3, B3, so index 2 is A2. Specs past the sixth are
// dropped, and cells not given keep QITemplate's own defaults. rows and cols are stored as given,
// even beyond 3 and 2, so the clamping cases can be built.
QITemplate Layout(uint32_t rows, uint32_t cols, std::vector<CellSpec> cells, std::u16string resTableCon = {},
                  int32_t addResultTable = 0)
{
    QITemplate t;
    t.Name = u"T";
    t.rows = rows;
    t.cols = cols;
    for (size_t i = 0; i < cells.size() && i < 6; ++i) {
        t.cells[i].content = cells[i].content;
        t.cells[i].con = cells[i].con;
    }
    t.resTableCon = resTableCon;
    t.addResultTable = addResultTable;
    return t;
}

// Short names for the content codes, matching the labels in kLabels, so a case table reads like
// the lists it expects.
constexpr uint32_t V = QIC_VIEWER, Ph = QIC_PHOTO, Pr = QIC_PROFILE, H = QIC_HISTOGRAM, E = QIC_EMPTY;

// The label of each list's selected item ("-" for none, "x" for a disabled list), in the
// order A1, B1, A2, B2, A3, B3.
std::vector<std::u16string> Shown(const QIPageState& s)
{
    std::vector<std::u16string> shown;
    for (const ComboState& combo : s.combos) {
        // A negative selection shows "-"; otherwise the selected item's label is shown, which for
        // a connected graph carries its cell, as in "Pr<->A1". A disabled list gets an "x" prefix,
        // so "x-" is disabled with nothing chosen and "xH<->A1" is a disabled histogram that still
        // shows a connection.
        std::u16string text = combo.selection < 0 ? u"-" : combo.items[static_cast<size_t>(combo.selection)].label;
        if (!combo.enabled) text = u"x" + text;
        shown.push_back(text);
    }
    return shown;
}

// One flag per list, in the same A1..B3 order, taken from the Connect button state the rules
// compute.
std::vector<bool> ConnectButtons(const QIPageState& s)
{
    std::vector<bool> buttons;
    for (const ComboState& combo : s.combos) buttons.push_back(combo.connectEnabled);
    return buttons;
}

// The selection is set first so that OnContentChanged, called as the list's change would be, reads
// the new item for that cell and reworks the connections from it.
void Pick(QIPageState& s, int cell, int item)
{
    s.combos[cell].selection = item;
    OnContentChanged(s, cell);
}

// One row of the table below: the starting layout, the act on the page state, and the expected
// lists, result-table connection, box238 (compared with resultTableChecked) and Connect buttons.
struct RuleCase {
    const char* what;
    QITemplate layout;
    std::function<void(QIPageState&)> act;
    std::vector<std::u16string> shown;  // after the act
    std::u16string resTableCon;
    bool box238;
    std::vector<bool> connect;
};

TEST(QIEditorRules, ConnectionCases)
{
    // Worked case one: the 3x2 layout has a viewer in A1, a profile in B1 and a histogram in A2
    // (both on A3), a photo in B2 and a viewer in A3, with the result table on A3. Dropping two
    // rows leaves row 1 only, so A3's viewer leaves and its graphs and table move to A1, the first
    // viewer left. A2 keeps "H<->A1" but is disabled, the box stays checked, and only B1, an
    // enabled graph, gets Connect.
    const std::vector<RuleCase> cases = {
        {"rows 3 to 1 move what followed A3 to A1",
         Layout(3, 2, {{V}, {Pr, u"A3"}, {H, u"A3"}, {Ph}, {V}, {E}}, u"A3", 1),
         [](QIPageState& s) { OnRowsDelta(s, -2); },
         {u"V", u"Pr<->A1", u"xH<->A1", u"xPh", u"xV", u"xE"}, u"A1", true,
         {false, true, false, false, false, false}},
        {"rows 3 to 1 with no viewer left show no connection and uncheck the result table",
         Layout(3, 2, {{Ph}, {Pr, u"A3"}, {H, u"A3"}, {Ph}, {V}, {E}}, u"A3", 1),
         [](QIPageState& s) { OnRowsDelta(s, -1); OnRowsDelta(s, -1); },
         {u"Ph", u"Pr", u"xH", u"xPh", u"xV", u"xE"}, u"", false, {false, false, false, false, false, false}},
        {"merging row 2 moves what followed B2 to the first viewer along the rows",
         Layout(3, 2, {{Ph}, {V}, {V}, {V}, {Pr, u"B2"}, {H, u"B2"}}),
         [](QIPageState& s) { OnMerge(s, 2, true); },
         {u"Ph", u"V", u"V", u"xV", u"Pr<->B1", u"H<->B1"}, u"", false, {false, false, false, false, true, true}},
        {"a profile picked next to viewers in A1 and B1 follows A1",
         Layout(2, 2, {{V}, {V}, {}, {}}),
         [](QIPageState& s) { Pick(s, A2, ItemProfile); },
         {u"V", u"V", u"Pr<->A1", u"-", u"x-", u"x-"},
         u"", false, {false, false, true, false, false, false}},
        {"a viewer picked again pulls its graphs to an earlier viewer",
         Layout(2, 2, {{V}, {Ph}, {V}, {Pr, u"A2"}}),
         [](QIPageState& s) { Pick(s, A2, ItemViewer); },
         {u"V", u"Ph", u"V", u"Pr<->A1", u"x-", u"x-"}, u"", false, {false, false, false, true, false, false}},
        {"a viewer changed to a photo loses its graph and result table to the next viewer",
         Layout(2, 2, {{V}, {V}, {H, u"A1"}, {}}, u"A1", 1),
         [](QIPageState& s) { Pick(s, A1, ItemPhoto); },
         {u"Ph", u"V", u"H<->B1", u"-", u"x-", u"x-"}, u"B1", true, {false, false, true, false, false, false}},
        {"columns 2 to 1 empty the B cells' connections",
         Layout(1, 2, {{Pr, u"B1"}, {V}}, u"B1", 1),
         [](QIPageState& s) { OnColsDelta(s, -1); },
         {u"Pr", u"xV", u"x-", u"x-", u"x-", u"x-"}, u"", false, {false, false, false, false, false, false}},
        {"a page first shown enables Connect by the contents alone",
         Layout(1, 1, {{Pr}}),
         [](QIPageState&) {},
         {u"Pr", u"x-", u"x-", u"x-", u"x-", u"x-"}, u"", false, {true, false, false, false, false, false}},
        {"the Connect dialog's OK with nothing offered gives an empty connection",
         Layout(1, 1, {{Pr}}),
         [](QIPageState& s) { ConnectCell(s, A1, u""); },
         {u"Pr<->", u"x-", u"x-", u"x-", u"x-", u"x-"}, u"", false, {true, false, false, false, false, false}},
        {"connecting again replaces the cell name",
         Layout(2, 2, {{V}, {V}, {Pr, u"A1"}}),
         [](QIPageState& s) { ConnectCell(s, A2, u"B1"); },
         {u"V", u"V", u"Pr<->B1", u"-", u"x-", u"x-"}, u"", false, {false, false, true, false, false, false}},
        {"counts stored beyond the grid are shown as three rows and two columns",
         Layout(7, 5, {{V}, {Ph}, {Pr, u"A1"}, {H, u"A1"}, {E}, {V}}),
         [](QIPageState&) {},
         {u"V", u"Ph", u"Pr<->A1", u"H<->A1", u"E", u"V"}, u"", false, {false, false, true, true, false, false}},
    };
    // Each case starts from a fresh state, so no act sees another case's changes. The case's
    // `what` text is streamed into every failure to name it.
    for (const RuleCase& c : cases) {
        QIPageState s = MakePageState(c.layout, kLabels);
        c.act(s);
        EXPECT_EQ(c.shown, Shown(s)) << c.what;
        // The result-table connection is read from the template held in the state, s.t, which the
        // rules edit in place.
        EXPECT_EQ(c.resTableCon, s.t.resTableCon) << c.what;
        EXPECT_EQ(c.box238, s.resultTableChecked) << c.what;
        EXPECT_EQ(c.connect, ConnectButtons(s)) << c.what;
    }
}

TEST(QIEditorRules, CountsBeyondTheGridAreSavedAsTheLargestGrid)
{
    // A 7x5 template is shown as the 3x2 grid, and gathering that state saves 3 and 2, so
    // out-of-range counts don't survive a round trip.
    const QITemplate t = GatherTemplate(MakePageState(Layout(7, 5, {{V}}), kLabels), u"Big");
    EXPECT_EQ(3u, t.rows);
    EXPECT_EQ(2u, t.cols);
}

TEST(QIEditorRules, ViewerCellsAreListedDownTheColumnsButFoundAlongTheRows)
{
    // Here A1 and B2 are photos. The list goes down column A, then column B (A2, A3, B1, B3),
    // while the first viewer is sought row by row, A1 then B1, which gives B1. Merging row 1
    // disables B1, so the first viewer becomes A2. Unmerging re-enables B1 and clears the merge
    // flag, which is kept on the row's A cell.
    QIPageState s = MakePageState(Layout(3, 2, {{Ph}, {V}, {V}, {Ph}, {V}, {V}}), kLabels);
    EXPECT_EQ((std::vector<std::u16string>{u"A2", u"A3", u"B1", u"B3"}), ListViewerCells(s));
    EXPECT_EQ(u"B1", FirstViewerCell(s));
    OnMerge(s, 1, true);
    EXPECT_EQ((std::vector<std::u16string>{u"A2", u"A3", u"B3"}), ListViewerCells(s)) << "a disabled list is no viewer";
    EXPECT_EQ(u"A2", FirstViewerCell(s));
    OnMerge(s, 1, false);
    EXPECT_TRUE(s.combos[B1].enabled);
    EXPECT_EQ(0, s.t.cells[A1].merge);
}

TEST(QIEditorRules, AMissingTemplateDisablesEverything)
{
    QITemplate missing;
    // LoadTemplate must fail for slot 1. The template it leaves is then shown: every list is
    // disabled and unselected, with no Connect and no merge boxes.
    ASSERT_FALSE(CQITemplateSheet::LoadTemplate(1, missing)) << "no registry key for the test";
    const QIPageState s = MakePageState(missing, kLabels);
    for (const ComboState& combo : s.combos) {
        EXPECT_FALSE(combo.enabled);
        EXPECT_EQ(-1, combo.selection);
        EXPECT_FALSE(combo.connectEnabled);
    }
    for (bool merge : s.mergeEnabled) EXPECT_FALSE(merge);
    // A copy is grown by one step on each count; the expected 1x1 grid enables only A1.
    QIPageState grown = s;
    OnRowsDelta(grown, 1);
    OnColsDelta(grown, 1);
    EXPECT_EQ(1u, grown.t.rows);
    EXPECT_EQ(1u, grown.t.cols);
    EXPECT_TRUE(grown.combos[A1].enabled);
    EXPECT_FALSE(grown.combos[B1].enabled);
}

TEST(QIEditorRules, TheResultTableBoxAsksOnlyBetweenTwoOrMoreViewers)
{
    // The chooser passed to OnAddResultTable gets the offered viewer cells and returns a cell for
    // OK or nothing for Cancel. With two viewers it is asked: on OK the answer becomes the
    // connection with flag 1; on Cancel the old connection stays, the flag is 0 and the box
    // unchecks. One viewer is taken without asking (B1 here). With no viewer the connection is
    // kept and the flag stays 0, yet the box stays checked.
    struct Case {
        const char* what;
        QITemplate layout;
        std::optional<std::u16string> answer;  // the dialog's; nothing for Cancel
        bool asked;
        std::u16string con;
        int32_t flag;
        bool box;
    };
    const std::vector<Case> cases = {
        {"two viewers, OK", Layout(1, 2, {{V}, {V}}, u"", 0), u"B1", true, u"B1", 1, true},
        {"two viewers, Cancel", Layout(1, 2, {{V}, {V}}, u"A1", 0), std::nullopt, true, u"A1", 0, false},
        {"one viewer", Layout(1, 2, {{Ph}, {V}}, u"", 0), std::nullopt, false, u"B1", 1, true},
        {"no viewer", Layout(1, 2, {{Ph}, {Ph}}, u"A1", 0), std::nullopt, false, u"A1", 0, true},
    };
    for (const Case& c : cases) {
        QIPageState s = MakePageState(c.layout, kLabels);
        std::vector<std::u16string> offered;
        OnAddResultTable(s, true, [&](const std::vector<std::u16string>& cells) {
            offered = cells;
            return c.answer;
        });
        // Asking is read from a non-empty offer, so a chooser called with an empty list would
        // count as not asked.
        EXPECT_EQ(c.asked, !offered.empty()) << c.what;
        EXPECT_EQ(c.con, s.t.resTableCon) << c.what;
        EXPECT_EQ(c.flag, s.t.addResultTable) << c.what;
        EXPECT_EQ(c.box, s.resultTableChecked) << c.what;
    }
    QIPageState s = MakePageState(Layout(1, 2, {{V}, {Ph}}, u"A1", 1), kLabels);
    // Unchecking passes no chooser; the flag drops to 0.
    OnAddResultTable(s, false, nullptr);
    EXPECT_EQ(0, s.t.addResultTable);
    EXPECT_EQ(u"A1", s.t.resTableCon) << "unchecking keeps the connection";
}

TEST(QIEditorRules, GatheringSavesDisabledCellsEmptyAndKeepsUnchosenOnes)
{
    // Row 3 leaves the grid before gathering, so A3 and B3 are saved as QIC_NONE. B1 has no choice
    // but stays enabled, and its stored photo is saved unchanged. The 300-character name comes
    // back as 259 characters. NameIsBlank treats only spaces as blank: a tab, or spaces around a
    // letter, count as a name.
    QIPageState s = MakePageState(Layout(3, 2, {{V}, {Ph}, {Pr, u"A1"}, {H, u"A1"}, {V}, {Ph}}), kLabels);
    OnRowsDelta(s, -1);           // row 3 leaves the grid
    s.combos[B1].selection = -1;  // an enabled list without a choice
    const std::u16string longName(300, u'n');
    const QITemplate t = GatherTemplate(s, longName);
    EXPECT_EQ(2u, t.rows);
    EXPECT_EQ(QIC_VIEWER, t.cells[A1].content);
    EXPECT_EQ(QIC_PHOTO, t.cells[B1].content) << "kept as it was";
    EXPECT_EQ(u"A1", t.cells[A2].con);
    EXPECT_EQ(QIC_NONE, t.cells[A3].content);
    EXPECT_EQ(QIC_NONE, t.cells[B3].content);
    EXPECT_EQ(259u, t.Name.size());
    EXPECT_TRUE(NameIsBlank(u""));
    EXPECT_TRUE(NameIsBlank(u"   "));
    EXPECT_FALSE(NameIsBlank(u" a "));
    EXPECT_FALSE(NameIsBlank(u"\t"));
}

// ---- the windows ----------------------------------------------------------------------------

using addintest::ResLibrary;
using UiDialog = win::ui::Dialog;
using UiSheet = win::ui::Sheet;

// Each test gets a new fixture, so its registry scope, resource library and scripted-UI queue are
// built fresh and torn down in reverse order. res.h is the module the sheet and dialog load their
// resources from.
class QIEditorWindowTest : public ::testing::Test {
protected:
    qeltest::ScopedRegistry registry;
    ResLibrary res;
    qeltest::StrictScript script;
};

TEST_F(QIEditorWindowTest, WithoutTemplatesFivePagesShowNothingToEdit)
{
    // With nothing stored, the sheet still shows five tabs with empty titles, no name and Apply
    // disabled. Every list is disabled even though it holds the five content names.
    script.sheet([&](UiSheet& sheet) {
        EXPECT_EQ(5, sheet.pageCount());
        EXPECT_EQ(0, sheet.current());
        EXPECT_EQ((std::vector<std::u16string>{u"", u"", u"", u"", u""}), sheet.titles());
        EXPECT_FALSE(sheet.applyEnabled());
        UiDialog page = sheet.page();
        EXPECT_EQ(u"", page.text(IDC_QI_NAME));
        for (int id : kComboIds) {
            EXPECT_FALSE(page.enabled(id)) << id;
            EXPECT_EQ((std::vector<std::u16string>{u"IR Viewer", u"Photo", u"Profile", u"Histogram", u"(Empty)"}),
                      page.items(id));
        }
        for (int id : kConnectIds) EXPECT_FALSE(page.enabled(id));
        for (int id : kMergeIds) EXPECT_FALSE(page.enabled(id));
        sheet.cancel();
    });
    CQITemplateSheet sheet(res.h);
    sheet.AddPages();
    // Cancel ends DoModal with 0 and leaves slot 1 unwritten.
    EXPECT_EQ(0, sheet.DoModal(nullptr));
    QITemplate t;
    EXPECT_FALSE(CQITemplateSheet::LoadTemplate(1, t)) << "Cancel saves nothing";
}

TEST_F(QIEditorWindowTest, TheDefaultPageByClicks)
{
    // Writes the five default layouts, titled QI1 to QI5, into the test's registry. The first is
    // 2x2, with a viewer in A1 and a photo in B1.
    WriteDefaultQITemplates();
    script.sheet([&](UiSheet& sheet) {
        EXPECT_EQ((std::vector<std::u16string>{u"QI1", u"QI2", u"QI3", u"QI4", u"QI5"}), sheet.titles());
        UiDialog page = sheet.page();
        char16_t caption[64] = {};
        GetWindowTextW(sheet.hwnd(), caption, 64);
        EXPECT_EQ(std::u16string(u"Quick Insert Layouts"), caption);
        EXPECT_EQ(u"QI1", page.text(IDC_QI_NAME));
        EXPECT_EQ(u"2", page.text(IDC_QI_ROWS));
        EXPECT_EQ(u"2", page.text(IDC_QI_COLS));
        EXPECT_EQ(u"Name:", page.text(IDC_QI_NAME_LABEL));
        EXPECT_EQ(u"Add a result table", page.text(IDC_QI_RESULT_TABLE));
        EXPECT_EQ(0, page.selection(IDC_QI_A1));
        EXPECT_EQ(1, page.selection(IDC_QI_B1));
        // On the real sheet, item labels use the dialog's full names rather than kLabels, with the
        // connection appended after "<->".
        EXPECT_EQ(u"Profile<->A1", page.items(IDC_QI_A2)[2]);
        EXPECT_EQ(u"Histogram<->A1", page.items(IDC_QI_B2)[3]);
        // Each list item's data points at a QICellItem holding the content code and connection
        // that its label was built from.
        const auto* item = reinterpret_cast<const QICellItem*>(page.itemData(IDC_QI_B2, 3));
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(QIC_HISTOGRAM, item->content);
        EXPECT_EQ(u"A1", item->con);
        EXPECT_EQ(UINT(BST_CHECKED), page.checked(IDC_QI_RESULT_TABLE));
        EXPECT_TRUE(page.enabled(IDC_QI_CONNECT_A2));
        EXPECT_FALSE(page.enabled(IDC_QI_CONNECT_A1));
        EXPECT_FALSE(page.enabled(IDC_QI_A3));
        EXPECT_FALSE(page.enabled(IDC_QI_MERGE3));
        qeltest::PngPixels png;
        EXPECT_TRUE(addintest::DrawToPng(sheet.hwnd(), "quickinsert_sheet_107.png", png));
        EXPECT_GT(addintest::DrawnPixels(png, GetSysColor(COLOR_BTNFACE)), 1000);

        // Three rows with a viewer in A3, the result table moved to it by hand; then one row.
        page.spin(IDC_QI_ROWS_SPIN, true);
        EXPECT_EQ(u"3", page.text(IDC_QI_ROWS));
        EXPECT_TRUE(page.enabled(IDC_QI_A3));
        EXPECT_TRUE(page.enabled(IDC_QI_MERGE3));
        page.pick(IDC_QI_A3, 0);
        page.pick(IDC_QI_A1, 1);  // A1 a photo: the graphs follow A3 now
        EXPECT_EQ(u"Profile<->A3", page.items(IDC_QI_A2)[2]);
        EXPECT_EQ(UINT(BST_CHECKED), page.checked(IDC_QI_RESULT_TABLE));
        // Two steps down leave one row. A3's viewer is gone and no viewer remains, so the box
        // unchecks and A2 is disabled.
        page.spin(IDC_QI_ROWS_SPIN, false);
        page.spin(IDC_QI_ROWS_SPIN, false);
        EXPECT_EQ(u"1", page.text(IDC_QI_ROWS));
        EXPECT_EQ(UINT(BST_UNCHECKED), page.checked(IDC_QI_RESULT_TABLE)) << "its viewer left the grid";
        EXPECT_FALSE(page.enabled(IDC_QI_A2));
        page.spin(IDC_QI_ROWS_SPIN, false);
        EXPECT_EQ(u"1", page.text(IDC_QI_ROWS)) << "never below one row";
        sheet.ok();
    });
    CQITemplateSheet sheet(res.h);
    sheet.AddPages();
    // OK returns 1 and saves slot 1: one row with the two photos, A2 empty with no connection, and
    // no result-table connection, even though the saved flag is still 1.
    EXPECT_EQ(1, sheet.DoModal(nullptr));
    QITemplate t;
    ASSERT_TRUE(CQITemplateSheet::LoadTemplate(1, t));
    EXPECT_EQ(1u, t.rows);
    EXPECT_EQ(QIC_PHOTO, t.cells[A1].content);
    EXPECT_EQ(QIC_PHOTO, t.cells[B1].content);
    EXPECT_EQ(QIC_NONE, t.cells[A2].content) << "cells outside the grid are saved empty";
    EXPECT_EQ(u"", t.cells[A2].con);
    EXPECT_EQ(u"", t.resTableCon);
    EXPECT_EQ(1, t.addResultTable) << "the flag stays as it was";
}

TEST_F(QIEditorWindowTest, ConnectButtonOffersTheViewerCellsAndMergeDisablesB)
{
    WriteDefaultQITemplates();
    script.sheet([&](UiSheet& sheet) {
        UiDialog page = sheet.page();
        // Making B1 a viewer gives two candidates, so each Connect click opens the dialog. The two
        // IDD_CONNECT steps below are used in the order registered: OK for B2, then Cancel for A2.
        page.pick(IDC_QI_B1, 0);  // two viewers: A1 and B1
        page.click(IDC_QI_CONNECT_B2);
        EXPECT_EQ(u"Histogram<->B1", page.items(IDC_QI_B2)[3]);
        // The new connection stays selected: B2 still shows item 3, the histogram.
        EXPECT_EQ(3, page.selection(IDC_QI_B2));
        page.click(IDC_QI_CONNECT_A2);  // cancelled
        EXPECT_EQ(u"Profile<->A1", page.items(IDC_QI_A2)[2]);
        // Merging row 1 disables B1, so B2's histogram falls back to A1, the only viewer left. The
        // saved template has A1's merge flag set and B1 empty.
        page.click(IDC_QI_MERGE1);
        EXPECT_FALSE(page.enabled(IDC_QI_B1));
        EXPECT_EQ(u"Histogram<->A1", page.items(IDC_QI_B2)[3]) << "B1 is no viewer while merged";
        sheet.ok();
    });
    script.dialog(IDD_CONNECT, [](UiDialog& d) {
        // The dialog offers the viewer cells with the first one preselected; picking index 1
        // answers B1.
        EXPECT_EQ((std::vector<std::u16string>{u"A1", u"B1"}), d.items(IDC_CONNECT_CELLS));
        EXPECT_EQ(0, d.selection(IDC_CONNECT_CELLS));
        d.pick(IDC_CONNECT_CELLS, 1);
        d.click(IDOK);
    });
    script.dialog(IDD_CONNECT, [](UiDialog& d) { d.click(IDCANCEL); });
    CQITemplateSheet sheet(res.h);
    sheet.AddPages();
    EXPECT_EQ(1, sheet.DoModal(nullptr));
    QITemplate t;
    ASSERT_TRUE(CQITemplateSheet::LoadTemplate(1, t));
    EXPECT_EQ(1, t.cells[A1].merge);
    EXPECT_EQ(QIC_NONE, t.cells[B1].content);
    EXPECT_EQ(u"A1", t.cells[B2].con);
}

TEST_F(QIEditorWindowTest, OkWithABlankNameSavesThePagesBeforeItAndShowsIt)
{
    WriteDefaultQITemplates();
    script.sheet([&](UiSheet& sheet) {
        // Names are set on tabs 0 to 3, with a blank one on tab 2. OK saves the pages in order and
        // stops at the blank one: after a warning box, the sheet stays open on tab 2 with focus in
        // the name field and its whole text selected. The later Cancel drops the rest, so slots 1
        // and 2 hold the new names and slots 3 to 5 keep their defaults, Fourth included.
        sheet.page().setText(IDC_QI_NAME, u"First");
        sheet.selectTab(1);
        sheet.page().setText(IDC_QI_NAME, u"Second");
        sheet.selectTab(2);
        sheet.page().setText(IDC_QI_NAME, u"   ");
        sheet.selectTab(3);
        sheet.page().setText(IDC_QI_NAME, u"Fourth");
        sheet.selectTab(0);
        sheet.ok();
        EXPECT_TRUE(sheet.isOpen());
        EXPECT_EQ(2, sheet.current());
        UiDialog page = sheet.page();
        EXPECT_EQ(IDC_QI_NAME, page.focusId());
        DWORD start = 0, end = 0;
        // EM_GETSEL writes the selection's start and end; 0 to 3 spans the three spaces typed.
        SendMessageW(page.item(IDC_QI_NAME), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(0u, start);
        EXPECT_EQ(3u, end) << "the whole name is selected";
        sheet.cancel();
    });
    script.messageBox([&](const win::ui::MessageBoxRecord& box) {
        EXPECT_EQ(u"Please give the layout a name.", box.text);
        EXPECT_EQ(u"Dovrant", box.caption);
        // Only the icon bits are compared, masked with MB_ICONMASK, so the button flags in the
        // box's type don't matter.
        EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), box.type & MB_ICONMASK);
        return IDOK;
    });
    CQITemplateSheet sheet(res.h);
    sheet.AddPages();
    sheet.DoModal(nullptr);
    const std::u16string names[5] = {u"First", u"Second", u"QI3", u"QI4", u"QI5"};
    for (int n = 1; n <= 5; ++n) {
        QITemplate t;
        ASSERT_TRUE(CQITemplateSheet::LoadTemplate(n, t));
        EXPECT_EQ(names[n - 1], t.Name) << n;
    }
}

TEST_F(QIEditorWindowTest, ConnectDialogPreselectsTheFirstOfferedCell)
{
    const std::vector<std::u16string> cells = {u"A1", u"", u"B1"};
    script.dialog(IDD_CONNECT, [](UiDialog& d) {
        EXPECT_EQ(u"Connect", d.caption());
        EXPECT_EQ(u"Connect object to IR in:", d.text(IDC_CONNECT_LABEL));
        EXPECT_EQ(u"OK", d.text(IDOK));
        EXPECT_EQ(u"Cancel", d.text(IDCANCEL));
        EXPECT_EQ((std::vector<std::u16string>{u"A1", u"B1"}), d.items(IDC_CONNECT_CELLS)) << "empty names left out";
        EXPECT_EQ(0, d.selection(IDC_CONNECT_CELLS));
        qeltest::PngPixels png;
        EXPECT_TRUE(addintest::DrawToPng(d.hwnd(), "quickinsert_connect_203.png", png));
        d.click(IDOK);
    });
    CConnectDlg dialog;
    dialog.SetResModule(res.h);
    dialog.SetList(&cells);
    // The test expects this later SetList(nullptr) to leave the first list in place when the
    // dialog opens.
    dialog.SetList(nullptr);
    EXPECT_EQ(IDOK, dialog.DoModal());
    // OK with nothing changed returns the preselected first cell in m_chosen.
    EXPECT_EQ(u"A1", dialog.m_chosen);
}

TEST_F(QIEditorWindowTest, ConnectDialogWithNothingOfferedGivesAnEmptyName)
{
    // With an empty list nothing is selected, and OK still succeeds with an empty name. The same
    // dialog object is then shown again and cancelled, and m_chosen stays empty.
    const std::vector<std::u16string> none;
    script.dialog(IDD_CONNECT, [](UiDialog& d) {
        EXPECT_TRUE(d.items(IDC_CONNECT_CELLS).empty());
        EXPECT_EQ(-1, d.selection(IDC_CONNECT_CELLS));
        d.click(IDOK);
    });
    script.dialog(IDD_CONNECT, [](UiDialog& d) { d.click(IDCANCEL); });
    CConnectDlg dialog;
    dialog.SetResModule(res.h);
    dialog.SetList(&none);
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(u"", dialog.m_chosen);
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ(u"", dialog.m_chosen);
}

}  // namespace qieditor_test
