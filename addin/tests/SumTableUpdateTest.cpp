// Filling summary tables in documents of the word processor's stand-in whose IR viewers are
// real controls: one row per page holding a viewer, in page order, each cell the value its
// column names for the n-th viewer of the row's page; rows appended or deleted; the user's
// own column; the page numbers read again when the rows written moved the viewers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SumTable.h"
#include "SumTableTestSupport.h"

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

// Page number, the first viewer's file and the second viewer's file.
const std::u16string kFilesTag = u"_stb02P110E110E21";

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
