// Filling summary tables in documents of the word processor's stand-in whose IR viewers are
// real controls: one row per page holding a viewer, in page order, each cell the value its
// column names for the n-th viewer of the row's page; rows appended or deleted; the user's
// own column; the page numbers read again when the rows written moved the viewers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ProgressDlg.h"
#include "SumTable.h"
#include "SumTableTestSupport.h"
#include "embedded/EmbeddedCtrl.h"
#include "win/commctrl.h"
#include "win/text.h"

namespace {

using sumtest::Cell;
using sumtest::kDegC;
using sumtest::kViewer;
using sumtest::Rows;

Cell B(std::u16string text) { return {std::move(text), true}; }
Cell P(std::u16string text) { return {std::move(text), false}; }

long PageOf(const Word::RangePtr& range)
{
    CComVariant v = range.Information(Word::wdActiveEndPageNumber);
    CComVariant n;
    EXPECT_HR(S_OK, VariantChangeType(&n, &v, 0, VT_I4));
    return n.lVal;
}

class SumTableUpdateTest : public sumtest::ViewerDocTest {
protected:
    Word::TablePtr Table() const { return w->doc().GetTables().Item(w->doc().GetTables().GetCount()); }
    long ViewerPage(long i) const { return PageOf(w->doc().GetInlineShapes().Item(i).GetRange()); }
    long PageCount() const
    {
        CComVariant v = w->app().GetSelection().Information(Word::wdNumberOfPagesInDocument);
        CComVariant n;
        VariantChangeType(&n, &v, 0, VT_I4);
        return n.lVal;
    }
    // Every viewer one line high, so that pages are counted in lines.
    void ShrinkViewers() const
    {
        const Word::InlineShapesPtr shapes = w->doc().GetInlineShapes();
        for (long i = 1; i <= shapes.GetCount(); ++i) {
            shapes.Item(i).PutHeight(10);
            shapes.Item(i).PutWidth(10);
        }
    }
    // The table under its tag, filled as the report builder has it filled.
    void AttachAndUpdate(CSumTable& table, const std::u16string& tag)
    {
        sumtest::UpdateScript script;
        ASSERT_HR(S_OK, table.Attach(w->app().GetInterfacePtr(), Table().GetInterfacePtr(), tag, res.h, true));
    }
    Rows Dump() const { return sumtest::DumpCells(Table()); }
    // Viewers on pages 1, 1 and 3 showing a.fff, b.fff and c.fff; then the table.
    void PagesOneOneThree(int rows, int columns, const std::u16string& tag, const std::vector<std::u16string>& cells)
    {
        w->paragraph(u"Report").control(kViewer).control(kViewer).pageBreak().paragraph(u"two").pageBreak();
        w->control(kViewer).paragraph(u"").table(rows, columns, tag, cells);
        Open(1, tablestest::SmallImage(), "a.fff");
        Open(2, tablestest::SmallImage(), "b.fff");
        Open(3, tablestest::SmallImage(), "c.fff");
        ASSERT_EQ(1, ViewerPage(1));
        ASSERT_EQ(1, ViewerPage(2));
        ASSERT_EQ(3, ViewerPage(3));
    }
};

TEST_F(SumTableUpdateTest, TheWalkNotesEachViewersPageAndLeavesTheSelectionWhereItWas)
{
    // Inline viewers on pages 1, 1 and 3, then a floating one anchored on page 3.
    w->paragraph(u"Report").control(kViewer).control(kViewer).pageBreak().paragraph(u"two").pageBreak();
    w->control(kViewer).paragraph(u"end").floatingControl(kViewer, 20, 20);
    const std::u16string text = w->text();
    const long two = static_cast<long>(text.find(u"two"));
    w->app().GetSelection().SetRange(two + 1, two + 3);

    ViewerPageList list;
    CollectViewerPages(w->app().GetInterfacePtr(), list, CTL_VIEWER, nullptr);
    std::vector<long> pages;
    for (const ViewerPageEntry& e : list) pages.push_back(e.page);
    EXPECT_EQ((std::vector<long>{1, 1, 3, 3}), pages);
    EXPECT_EQ((std::vector<long>{1, 3}), DistinctPages(list));
    EXPECT_EQ(two + 1, w->app().GetSelection().GetStart());
    EXPECT_EQ(two + 3, w->app().GetSelection().GetEnd());

    const struct {
        long page;
        long index;
        bool found;
        long count;
    } cases[] = {
        {1, 0, true, 2}, {1, 1, true, 2}, {1, 2, false, 2}, {1, -1, false, 2},
        {3, 1, true, 2},  // the floating one, after the inline one
        {2, 0, false, -1}, {4, 0, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + "/" + std::to_string(c.index));
        long index = c.index;
        const CComPtr<IQelIRViewer3> viewer = FindNthViewerOnPage(c.page, index, list);
        EXPECT_EQ(c.found, viewer != nullptr);
        EXPECT_EQ(c.count, index);
    }
    long index = 1;
    EXPECT_EQ(CComQIPtr<IQelIRViewer3>(list[1].control.p).p, FindNthViewerOnPage(1, index, list).p);
}

// Page number, the first viewer's file and the second viewer's file.
const std::u16string kFilesTag = u"_stb02P110E110E21";

TEST_F(SumTableUpdateTest, TheWalkAndItsProgressRestOnOneCountOfTheShapes)
{
    // Two inline viewers and a floating one; the inline shapes' count answers once and
    // then fails: the walk still finds all three, and the bar spans the shapes it visits.
    w->paragraph(u"Report").control(kViewer).control(kViewer).paragraph(u"end").floatingControl(kViewer, 20, 20);
    CProgressDlg progress;
    progress.Init(res.h, false);
    progress.Create();
    int rangeHigh = -1;
    ViewerPageList list;
    {
        win::ui::Script script;
        script.setFailureHandler([](const std::string& message) {
            if (message.find("left over") != std::string::npos) return;
            ADD_FAILURE() << "user interface: " << message;
        });
        for (int i = 0; i < 20; ++i)
            script.pump(IDD_PROGRESS, [&](win::ui::Dialog& d) {
                PBRANGE range{};
                SendMessageW(d.item(IDC_PROGRESS_BAR), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
                rangeHigh = range.iHigh;
            });
        ASSERT_HR(S_OK, w->test()->FailNextCall(CComBSTR(u"InlineShapes.Count"), 1, E_FAIL));
        CollectViewerPages(w->app().GetInterfacePtr(), list, CTL_VIEWER, &progress);
        ASSERT_HR(S_OK, w->test()->FailNextCall(CComBSTR(u"InlineShapes.Count"), 0, S_OK));
    }
    DestroyWindow(progress.hwnd());
    EXPECT_EQ(3u, list.size());
    EXPECT_EQ(3, rangeHigh);
}

TEST_F(SumTableUpdateTest, ShapesThatCannotBeCountedGiveNoListRatherThanPartOfOne)
{
    // The inline shapes cannot be counted at all: the floating viewer alone would be a
    // list that looks whole.
    w->paragraph(u"Report").control(kViewer).control(kViewer).paragraph(u"end").floatingControl(kViewer, 20, 20);
    ViewerPageList list;
    ASSERT_HR(S_OK, w->test()->FailNextCall(CComBSTR(u"InlineShapes.Count"), 0, E_FAIL));
    CollectViewerPages(w->app().GetInterfacePtr(), list, CTL_VIEWER, nullptr);
    ASSERT_HR(S_OK, w->test()->FailNextCall(CComBSTR(u"InlineShapes.Count"), 0, S_OK));
    EXPECT_TRUE(list.empty());
    CollectViewerPages(w->app().GetInterfacePtr(), list, CTL_VIEWER, nullptr);
    EXPECT_EQ(3u, list.size());
}

TEST_F(SumTableUpdateTest, OneRowPerPageWithAViewerAndTheNthViewerOfEach)
{
    PagesOneOneThree(1, 3, kFilesTag, {u"Page", u"File", u"Second"});
    CSumTable table;
    AttachAndUpdate(table, kFilesTag);
    const Rows expected = {
        {B(u"Page"), B(u"File"), B(u"Second")},
        {P(u"1"), P(u"a.fff "), P(u"b.fff ")},
        // Page 3 has no second viewer: an empty cell.
        {P(u"3"), P(u"c.fff "), P(u"")},
    };
    EXPECT_EQ(expected, Dump());
}

TEST_F(SumTableUpdateTest, SurplusRowsGoFromTheEndAndMissingOnesAreAppended)
{
    for (int rows : {1, 2, 3, 6}) {
        SCOPED_TRACE(rows);
        TearDown();
        SetUp();
        std::vector<std::u16string> cells = {u"Page", u"File", u"Second"};
        for (int r = 1; r < rows; ++r)
            for (const char16_t* old : {u"old", u"old", u"old"}) cells.push_back(old);
        PagesOneOneThree(rows, 3, kFilesTag, cells);
        CSumTable table;
        AttachAndUpdate(table, kFilesTag);
        const Rows expected = {
            {B(u"Page"), B(u"File"), B(u"Second")},
            {P(u"1"), P(u"a.fff "), P(u"b.fff ")},
            {P(u"3"), P(u"c.fff "), P(u"")},
        };
        EXPECT_EQ(expected, Dump());
    }
}

TEST_F(SumTableUpdateTest, AFreeColumnWithoutHeaderKeepsWhatTheUserTyped)
{
    // Page, a free column without header, a free column headed "Notes".
    const std::u16string tag = u"_stb02P112Q112Q11";
    PagesOneOneThree(3, 3, tag, {u"Page", u"", u"Notes", u"x", u"typed 1", u"old", u"y", u"typed 2", u"old"});
    CSumTable table;
    AttachAndUpdate(table, tag);
    const Rows expected = {
        {B(u"Page"), B(u""), B(u"Notes")},
        {P(u"1"), P(u"typed 1"), P(u"")},
        {P(u"3"), P(u"typed 2"), P(u"")},
    };
    EXPECT_EQ(expected, Dump());
    // A second update changes nothing.
    table.Update();
    EXPECT_EQ(expected, Dump());
}

TEST_F(SumTableUpdateTest, WithoutViewersOnlyTheHeaderRowRemains)
{
    w->paragraph(u"No images").table(3, 2, u"_stb0", {u"a", u"b", u"c", u"d", u"e", u"f"});
    CSumTable table;
    ASSERT_HR(S_OK, table.Attach(w->app().GetInterfacePtr(), Table().GetInterfacePtr(), u"_stb0", res.h, false));
    SumColumn page;
    page.valueType = kSumPageNumber;
    page.imageNumber = page.objectNumber = 1;
    page.header = u"Page";
    SumColumn spot;
    spot.valueType = 32;
    spot.imageNumber = spot.objectNumber = 1;
    spot.useLabel = 1;
    table.AddColumn(page);
    table.AddColumn(spot);
    {
        sumtest::UpdateScript script;
        table.Update();
    }
    EXPECT_EQ((Rows{{B(u"Page"), B(u"-")}}), Dump());
}

TEST_F(SumTableUpdateTest, ALabelHeaderComesFromTheFirstPageWhoseViewerHasTheObject)
{
    w->paragraph(u"Report").control(kViewer).pageBreak().paragraph(u"two").pageBreak();
    w->control(kViewer).paragraph(u"").table(1, 2, u"_stb0", {u"Page", u"x"});
    // The small scene: a disc of 40 °C on 20 °C, 32 x 24 pixels.
    Open(1, tablestest::SmallImage(), "a.fff").AddSpot(16, 12);
    tablestest::TablesRig& third = Open(2, tablestest::SmallImage(), "c.fff");
    third.AddSpot(2, 2);
    third.AddSpot(16, 12);
    CSumTable table;
    ASSERT_HR(S_OK, table.Attach(w->app().GetInterfacePtr(), Table().GetInterfacePtr(), u"_stb0", res.h, false));
    SumColumn page;
    page.valueType = kSumPageNumber;
    page.header = u"Page";
    SumColumn second;
    second.valueType = 32;
    second.imageNumber = 1;
    second.objectNumber = 2;
    second.useLabel = 1;
    table.AddColumn(page);
    table.AddColumn(second);
    {
        sumtest::UpdateScript script;
        table.Update();
    }
    const Rows expected = {
        {B(u"Page"), B(u"Sp2 Value")},
        {P(u"1"), P(u"-")},
        {P(u"3"), P(u"40.0 " + kDegC + u" ")},
    };
    EXPECT_EQ(expected, Dump());
}

TEST_F(SumTableUpdateTest, ALabelHeaderIsEmptyWhenTheFirstPageLacksTheColumnsViewer)
{
    // One viewer on page 1, two on page 3, a spot on the disc of each: the column of the
    // second viewer has none on page 1, and takes no label from page 3's.
    w->paragraph(u"Report").control(kViewer).pageBreak().paragraph(u"two").pageBreak();
    w->control(kViewer).control(kViewer).paragraph(u"").table(1, 3, u"_stb0", {u"Page", u"x", u"y"});
    Open(1, tablestest::SmallImage(), "a.fff").AddSpot(16, 12);
    Open(2, tablestest::SmallImage(), "b.fff").AddSpot(16, 12);
    Open(3, tablestest::SmallImage(), "c.fff").AddSpot(16, 12);
    ASSERT_EQ(1, ViewerPage(1));
    ASSERT_EQ(3, ViewerPage(2));
    ASSERT_EQ(3, ViewerPage(3));
    CSumTable table;
    ASSERT_HR(S_OK, table.Attach(w->app().GetInterfacePtr(), Table().GetInterfacePtr(), u"_stb0", res.h, false));
    SumColumn page;
    page.valueType = kSumPageNumber;
    page.header = u"Page";
    table.AddColumn(page);
    for (std::int32_t image : {1, 2}) {
        SumColumn spot;
        spot.valueType = 32;
        spot.imageNumber = image;
        spot.objectNumber = 1;
        spot.useLabel = 1;
        table.AddColumn(spot);
    }
    {
        sumtest::UpdateScript script;
        table.Update();
    }
    const std::u16string hot = u"40.0 " + kDegC + u" ";
    const Rows expected = {
        {B(u"Page"), B(u"Sp1 Value"), B(u"")},
        {P(u"1"), P(hot), P(u"")},
        {P(u"3"), P(hot), P(hot)},
    };
    EXPECT_EQ(expected, Dump());
}

TEST_F(SumTableUpdateTest, TheProgressWindowCountsTheRowsOfEachPassAndCloses)
{
    // The document of the second pass below: two rows move the viewers onto pages 2 and 3.
    w->table(1, 1, u"_stb02P11", {u"Page"}).emptyParagraphs(46).control(kViewer).emptyParagraphs(47).control(kViewer);
    ShrinkViewers();
    CSumTable table;
    ASSERT_HR(S_OK, table.Attach(w->app().GetInterfacePtr(), Table().GetInterfacePtr(), u"_stb02P11", res.h, false));
    std::vector<std::vector<std::u16string>> seen;
    HWND window = nullptr;
    {
        // More pump steps than the update pumps; what is left of them is no failure.
        win::ui::Script script;
        script.setFailureHandler([](const std::string& message) {
            if (message.find("left over") != std::string::npos) return;
            ADD_FAILURE() << "user interface: " << message;
        });
        for (int i = 0; i < 400; ++i)
            script.pump(IDD_PROGRESS, [&](win::ui::Dialog& d) {
                window = d.hwnd();
                seen.push_back(d.items(IDC_PROGRESS_LIST));
            });
        table.Update();
        EXPECT_LT(script.stepsLeft(), 400u);
    }
    EXPECT_FALSE(IsWindow(window));
    ASSERT_EQ((Rows{{B(u"Page")}, {P(u"2")}, {P(u"3")}}), Dump());
    // The top line as it changed: a walk, the rows of the first pass (the header row
    // counting none), another walk and the page numbers of the second pass.
    std::vector<std::u16string> tops;
    for (const auto& lines : seen)
        if (!lines.empty() && (tops.empty() || tops.back() != lines.front())) tops.push_back(lines.front());
    const std::vector<std::u16string> expectedTops = {
        u"Renewing control identifiers",
        u"Summary table: Page",
        u"Summary table: Page 0/2",
        u"Summary table: Page 1/2",
        u"Summary table: Page 2/2",
        u"Summary table: Done",
        u"Renewing control identifiers",
        u"Updating page numbers",
        u"Updating page numbers 1/2",
        u"Updating page numbers 2/2",
        u"Updating page numbersDone",
    };
    EXPECT_EQ(expectedTops, tops);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ((std::vector<std::u16string>{u"Updating page numbersDone", u"Renewing control identifiers",
                                           u"Summary table: Done", u"Renewing control identifiers"}),
              seen.back());
}

TEST_F(SumTableUpdateTest, RowsThatMoveTheViewersGetThePagesReadAgain)
{
    // A table at the start, a viewer on the last line of page 1 and one on the last line of
    // page 2: the two rows the table gains push them onto pages 2 and 3.
    w->table(1, 1, u"_stb02P11", {u"Page"}).emptyParagraphs(46).control(kViewer).emptyParagraphs(47).control(kViewer);
    ShrinkViewers();
    ASSERT_EQ(1, ViewerPage(1));
    ASSERT_EQ(2, ViewerPage(2));
    ASSERT_EQ(2, PageCount());
    CSumTable table;
    AttachAndUpdate(table, u"_stb02P11");
    EXPECT_EQ(2, ViewerPage(1));
    EXPECT_EQ(3, ViewerPage(2));
    EXPECT_EQ((Rows{{B(u"Page")}, {P(u"2")}, {P(u"3")}}), Dump());
}

TEST_F(SumTableUpdateTest, RowsWithoutAPageAfterTheViewersMovedGetNoNumber)
{
    // The viewers on the last line of page 1 and the first of page 2, then a full page 2:
    // two more rows bring both viewers onto page 2 and the document to three pages, so the
    // new list has one page for two rows.
    w->table(1, 1, u"_stb02P11", {u"Page"}).emptyParagraphs(46).control(kViewer).paragraph(u"").control(kViewer);
    w->emptyParagraphs(46);
    ShrinkViewers();
    ASSERT_EQ(1, ViewerPage(1));
    ASSERT_EQ(2, ViewerPage(2));
    ASSERT_EQ(2, PageCount());
    CSumTable table;
    AttachAndUpdate(table, u"_stb02P11");
    EXPECT_EQ(2, ViewerPage(1));
    EXPECT_EQ(2, ViewerPage(2));
    EXPECT_EQ(3, PageCount());
    EXPECT_EQ((Rows{{B(u"Page")}, {P(u"2")}, {P(u"")}}), Dump());
}

TEST_F(SumTableUpdateTest, PageNumbersThatStayNeedNoSecondPass)
{
    // The same document without the table's growth moving anything: the table at the end.
    w->emptyParagraphs(46).control(kViewer).emptyParagraphs(47).control(kViewer);
    w->paragraph(u"").table(1, 1, u"_stb02P11", {u"Page"});
    ShrinkViewers();
    CSumTable table;
    AttachAndUpdate(table, u"_stb02P11");
    EXPECT_EQ((Rows{{B(u"Page")}, {P(u"1")}, {P(u"2")}}), Dump());
}

}  // namespace

TEST_F(SumTableUpdateTest, NumbersFromAForeignTagNeverReachPastTheViewersOrTheObjects)
{
    // Two viewers on pages 1 and 2, a spot in each; the second column of each tag names an
    // image or object that is not there, or a number no writer would give.
    w->paragraph(u"Report").control(kViewer).pageBreak().control(kViewer).paragraph(u"");
    w->table(1, 2, u"_stb0", {u"Page", u"Value"});
    Open(1, tablestest::SmallImage(), "a.fff").AddSpot(16, 12);
    Open(2, tablestest::SmallImage(), "b.fff").AddSpot(16, 12);
    const struct {
        std::u16string tag;
        std::u16string cell;
    } cases[] = {
        {u"_stb02P110E01", u""},   // image 0
        {u"_stb02P110EZ1", u""},   // image 35
        {u"_stb02P110E!1", u""},   // image -15
        {u"_stb02P110Ez1", u""},   // image 67 ("z" unfolded)
        {u"_stb02P110W10", u"-"},  // spot 0
        {u"_stb02P110W1!", u"-"},  // spot -15
        {u"_stb02P110W11", u"40.0 " + kDegC + u" "},
        {u"_stb02P112Q11", u""},   // a free column with a header is emptied
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tag.begin(), c.tag.end()));
        CSumTable table;
        AttachAndUpdate(table, c.tag);
        const Rows expected = {{B(u"Page"), B(u"Value")}, {P(u"1"), P(c.cell)}, {P(u"2"), P(c.cell)}};
        EXPECT_EQ(expected, Dump());
    }
}

// ---- made by the Summary table command and changed from the popup -------------------------

namespace {

constexpr int kColumnsDlg = 207;
constexpr int kColumnDlg = 208;
constexpr int kColumnsList = 258, kColumnsDelete = 259, kColumnsAdd = 260, kColumnsEdit = 261;
constexpr int kCategories = 255, kValues = 247, kObjectNumber = 254;

// The Column contents dialog choosing a value of a category, with an object number.
win::ui::Script::DialogStep Choose(int category, int value, const char16_t* object = nullptr)
{
    return [=](win::ui::Dialog& d) {
        d.select(kCategories, category);
        d.select(kValues, value);
        if (object) d.setText(kObjectNumber, object);
        d.click(IDOK);
    };
}

class SumTableCommandTest : public SumTableUpdateTest {
protected:
    // A document with one viewer over the small scene holding two spots, the selection at
    // its end.
    void OneViewer()
    {
        w->paragraph(u"Report").control(kViewer).paragraph(u"");
        tablestest::TablesRig& rig = Open(1, tablestest::SmallImage(), "a.fff");
        rig.AddSpot(2, 2);
        rig.AddSpot(16, 12);
        w->app().GetSelection().SetRange(w->length() - 1, w->length() - 1);
    }
    // The two columns of the Part's example: spot emissivity of Sp2, and the page number.
    void ScriptTwoColumns(win::ui::Script& script)
    {
        script.dialog(kColumnsDlg, [](win::ui::Dialog& d) {
            d.click(kColumnsAdd);
            d.click(kColumnsAdd);
            d.click(IDOK);
        });
        script.dialog(kColumnDlg, Choose(4, 1, u"2"));  // spots: emissivity
        script.dialog(kColumnDlg, Choose(0, 0));        // page: page number
    }
    // Sorted by name.
    std::vector<std::u16string> HiddenBookmarks() const
    {
        const Word::BookmarksPtr marks = w->doc().GetBookmarks();
        marks.PutShowHidden(VARIANT_TRUE);
        std::vector<std::u16string> names;
        for (long i = 1; i <= marks.GetCount(); ++i)
            names.push_back(marks.Item(CComVariant(static_cast<int>(i))).GetName());
        marks.PutShowHidden(VARIANT_FALSE);
        std::sort(names.begin(), names.end());
        return names;
    }
    // The table the bookmark covers, by its range.
    bool TagCoversTable(const std::u16string& tag) const
    {
        const Word::BookmarksPtr marks = w->doc().GetBookmarks();
        marks.PutShowHidden(VARIANT_TRUE);
        const Word::RangePtr mark = marks.Item(Word::TextArg(tag)).GetRange();
        marks.PutShowHidden(VARIANT_FALSE);
        const Word::RangePtr table = Table().GetRange();
        if (mark.GetStart() == table.GetStart() && mark.GetEnd() == table.GetEnd()) return true;
        ADD_FAILURE() << "bookmark " << mark.GetStart() << "-" << mark.GetEnd() << ", table " << table.GetStart() << "-"
                      << table.GetEnd();
        return false;
    }
    // The selection in the first cell, as a right-click on the table leaves it.
    void SelectInTable() const
    {
        const long start = Table().GetRange().GetStart();
        w->app().GetSelection().SetRange(start, start);
    }
};

TEST_F(SumTableCommandTest, CreateWritesTheTaggedTableAtTheSelectionAndReturnsItsKey)
{
    OneViewer();
    std::u16string key;
    CSumTable table;
    {
        sumtest::UpdateScript script;
        ScriptTwoColumns(script);
        table.Create(key, w->app().GetInterfacePtr(), res.h, 0);
        EXPECT_EQ(0u, script.stepsLeft());
    }
    EXPECT_EQ(u"_stb00X122P11;" + w->doc().GetPath() + u"\\" + w->doc().GetName(), key);
    ASSERT_EQ(1, w->doc().GetTables().GetCount());
    EXPECT_EQ(std::vector<std::u16string>{u"_stb00X122P11"}, HiddenBookmarks());
    EXPECT_TRUE(TagCoversTable(u"_stb00X122P11"));
    // The spot column's header is made from its label; the page column's is the dialog's.
    const Rows expected = {{B(u"Sp2 Emissivity"), B(u"Page number")}, {P(u"1.00 "), P(u"1")}};
    EXPECT_EQ(expected, Dump());
    ASSERT_EQ(2u, table.Columns().size());
    EXPECT_EQ(1, table.Columns()[0].useLabel);
    EXPECT_NE(0, table.Columns()[0].id);
}

TEST_F(SumTableCommandTest, CancelMakesNothing)
{
    OneViewer();
    const std::u16string before = w->text();
    std::u16string key = u"stale";
    CSumTable table;
    {
        sumtest::UpdateScript script;
        script.dialog(kColumnsDlg, [](win::ui::Dialog& d) {
            d.click(kColumnsAdd);
            d.click(IDCANCEL);
        });
        script.dialog(kColumnDlg, Choose(0, 0));
        table.Create(key, w->app().GetInterfacePtr(), res.h, 0);
    }
    EXPECT_EQ(u"", key);
    EXPECT_EQ(0, w->doc().GetTables().GetCount());
    EXPECT_EQ(before, w->text());
}

TEST_F(SumTableCommandTest, TheTableIdIsOneCharacterAndSkipsNamesTheDocumentHas)
{
    // A table of the same columns made earlier (id 0), and the map grown past 36 entries.
    OneViewer();
    w->doc().GetBookmarks().Add(u"_stb00X122P11", w->doc().Range(CComVariant(0), CComVariant(1)));
    struct Case {
        long mapSize;
        std::u16string tag;
    } cases[] = {{0, u"_stb10X122P11"}, {37, u"_stb20X122P11"}, {35, u"_stbZ0X122P11"}, {35, u"_stb30X122P11"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mapSize);
        std::u16string key;
        CSumTable table;
        {
            sumtest::UpdateScript script;
            ScriptTwoColumns(script);
            table.Create(key, w->app().GetInterfacePtr(), res.h, c.mapSize);
        }
        EXPECT_TRUE(key.starts_with(c.tag + u";")) << key.size();
        // Taken from now on.
        w->app().GetSelection().SetRange(w->length() - 1, w->length() - 1);
    }
}

TEST_F(SumTableCommandTest, WithEveryIdTakenCreateEndsWithoutATable)
{
    OneViewer();
    for (std::uint32_t id = 0; id < 36; ++id)
        w->doc().GetBookmarks().Add(BuildSumTag(id, {}) + u"0X122P11", w->doc().Range(CComVariant(0), CComVariant(1)));
    std::u16string key = u"stale";
    CSumTable table;
    {
        sumtest::UpdateScript script;
        ScriptTwoColumns(script);
        table.Create(key, w->app().GetInterfacePtr(), res.h, 5);
    }
    EXPECT_EQ(u"", key);
    EXPECT_EQ(0, w->doc().GetTables().GetCount());
}

TEST_F(SumTableCommandTest, EditingATagWithoutItsIdGivesTheTableAnIdAndKeepsTheColumns)
{
    // Tags written by hand: the prefix alone, and one with its id and no columns. A table
    // of the same columns already has id 0.
    const struct {
        std::u16string tag;
        std::u16string edited;
    } cases[] = {{u"_stb", u"_stb12P11"}, {u"_stbK", u"_stbK2P11"}};
    OneViewer();
    w->doc().GetBookmarks().Add(u"_stb02P11", w->doc().Range(CComVariant(0), CComVariant(1)));
    for (const auto& c : cases) {
        SCOPED_TRACE(win::WideToUtf8(c.tag));
        w->app().GetSelection().SetRange(w->length() - 1, w->length() - 1);
        w->paragraph(u"").table(1, 1, c.tag, {u"x"});
        SelectInTable();
        CSumTable table;
        ASSERT_HR(S_OK, table.Attach(w->app().GetInterfacePtr(), Table().GetInterfacePtr(), c.tag, res.h, false));
        EXPECT_TRUE(table.Columns().empty());
        std::u16string tag;
        {
            sumtest::UpdateScript script;
            script.dialog(kColumnsDlg, [](win::ui::Dialog& d) {
                d.click(kColumnsAdd);
                d.click(IDOK);
            });
            script.dialog(kColumnDlg, Choose(0, 0));  // page: page number
            tag = table.EditColumns(c.tag);
            EXPECT_EQ(0u, script.stepsLeft());
        }
        EXPECT_EQ(c.edited, tag);
        EXPECT_TRUE(TagCoversTable(c.edited));
        const std::vector<std::u16string> marks = HiddenBookmarks();
        EXPECT_EQ(0, std::count(marks.begin(), marks.end(), c.tag));
        // Read back, the tag gives the column the user chose.
        SumColumnList read;
        ASSERT_HR(S_OK, ParseSumTagColumns(tag, read));
        ASSERT_EQ(1u, read.size());
        EXPECT_EQ(kSumPageNumber, read[0].valueType);
        EXPECT_EQ(1, read[0].imageNumber);
        EXPECT_EQ(1, read[0].objectNumber);
        EXPECT_EQ((Rows{{B(u"Page number")}, {P(u"1")}}), Dump());
    }
}

class SumTableEditTest : public SumTableCommandTest {
protected:
    void SetUp() override
    {
        SumTableCommandTest::SetUp();
        if (HasFatalFailure()) return;
        OneViewer();
        w->table(2, 2, kTag, {u"Emissivity", u"Page", u"old", u"old"});
        // The user's own bookmark over the header row: it starts where the tag does and ends
        // sooner, so it comes first in the table's bookmarks.
        w->doc().GetBookmarks().Add(u"mine", Table().GetRows().Item(1).GetRange());
        SelectInTable();
        ASSERT_HR(S_OK, table.Attach(w->app().GetInterfacePtr(), Table().GetInterfacePtr(), kTag, res.h, false));
    }
    static inline const std::u16string kTag = u"_stb00X122P11";
    CSumTable table;
};

TEST_F(SumTableEditTest, TheSameNumberOfColumnsKeepsTheTableAndReplacesTheTag)
{
    Table().GetRows().PutAlignment(Word::wdAlignRowCenter);  // the user's formatting
    std::u16string tag;
    {
        sumtest::UpdateScript script;
        script.dialog(kColumnsDlg, [](win::ui::Dialog& d) {
            d.select(kColumnsList, 0);
            d.click(kColumnsEdit);
            d.click(IDOK);
        });
        script.dialog(kColumnDlg, [](win::ui::Dialog& d) {
            d.setText(kObjectNumber, u"1");
            d.click(IDOK);
        });
        tag = table.EditColumns(kTag);
        EXPECT_EQ(0u, script.stepsLeft());
    }
    EXPECT_EQ(u"_stb00X112P11", tag);
    ASSERT_EQ(1, w->doc().GetTables().GetCount());
    EXPECT_EQ(Word::wdAlignRowCenter, Table().GetRows().GetAlignment());
    EXPECT_EQ((std::vector<std::u16string>{u"_stb00X112P11", u"mine"}), HiddenBookmarks());
    EXPECT_TRUE(TagCoversTable(tag));
    const Rows expected = {{B(u"Sp1 Emissivity"), B(u"Page")}, {P(u"1.00 "), P(u"1")}};
    EXPECT_EQ(expected, Dump());
}

TEST_F(SumTableEditTest, AnotherNumberOfColumnsReplacesTheTable)
{
    std::u16string tag;
    {
        sumtest::UpdateScript script;
        script.dialog(kColumnsDlg, [](win::ui::Dialog& d) {
            d.select(kColumnsList, 1);
            d.click(kColumnsDelete);
            d.click(IDOK);
        });
        tag = table.EditColumns(kTag);
    }
    EXPECT_EQ(u"_stb00X12", tag);
    ASSERT_EQ(1, w->doc().GetTables().GetCount());
    EXPECT_EQ(1, Table().GetColumns().GetCount());
    EXPECT_TRUE(TagCoversTable(tag));
    const std::vector<std::u16string> marks = HiddenBookmarks();
    EXPECT_EQ(std::count(marks.begin(), marks.end(), kTag), 0);
    EXPECT_EQ((Rows{{B(u"Emissivity")}, {P(u"1.00 ")}}), Dump());
}

TEST_F(SumTableEditTest, CancelLeavesTableAndTagAsTheyWere)
{
    const Rows before = Dump();
    std::u16string tag = u"stale";
    {
        sumtest::UpdateScript script;
        script.dialog(kColumnsDlg, [](win::ui::Dialog& d) {
            d.select(kColumnsList, 0);
            d.click(kColumnsDelete);
            d.click(IDCANCEL);
        });
        tag = table.EditColumns(kTag);
    }
    EXPECT_EQ(u"", tag);
    EXPECT_EQ(before, Dump());
    EXPECT_EQ((std::vector<std::u16string>{kTag, u"mine"}), HiddenBookmarks());
}

TEST_F(SumTableEditTest, ATagThatDoesNotReadAsColumnsOpensNoDialog)
{
    const Rows before = Dump();
    sumtest::UpdateScript script;  // no steps: a dialog would fail the test
    EXPECT_EQ(u"", table.EditColumns(u"_stb00X"));
    EXPECT_EQ(before, Dump());
}

}  // namespace
