// The object model as its clients drive it: text, tables, fields and variables,
// bookmarks, pages, undo and properties. Every test ends with the stories' rules checked.
#include <gtest/gtest.h>

#include <filesystem>

#include "WordSession.h"
#include "WordTestSupport.h"
#include "win/registry.h"
#include "win/text.h"
#include "testing/support.h"

using namespace Word;
using wordtest::WordSession;

namespace {

CComVariant I4(long n) { return CComVariant(static_cast<int>(n)); }
CComVariant Text(std::u16string_view s) { return TextArg(s); }

class ObjectModel : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ("", w.invariants()); }
    RangePtr range(long s, long e) const { return w.doc().Range(I4(s), I4(e)); }

    qeltest::ScopedRegistry registry;
    WordSession w;
};

// ---------------------------------------------------------------------------------------
// Text

TEST_F(ObjectModel, TextShowsCellMarksAsTwoCharactersAndFieldsByTheirResult)
{
    w.paragraph(u"ab").table(1, 2, {}, {u"x", u"y"}).field(u" PAGE ", u"1").paragraph(u"\fz");
    EXPECT_EQ(u"ab\rx\r\ay\r\a\r\a1\fz\r\r", w.text());
    TablePtr t = w.doc().GetTables().Item(1);
    EXPECT_EQ(u"x\r\a", t.Cell(1, 1).GetRange().GetText());
    FieldPtr f = w.doc().GetFields().Item(1);
    EXPECT_EQ(u" PAGE ", f.GetCode().GetText());
    EXPECT_EQ(u"1", f.GetResult().GetText());
}

TEST_F(ObjectModel, CellTextPutKeepsTheCellAndItsMark)
{
    w.table(2, 2, {}, {u"old", u"b", u"c", u"d"});
    TablePtr t = w.doc().GetTables().Item(1);
    RangePtr cell = t.Cell(1, 1).GetRange();
    cell.PutText(u"12.5 \x00B0" u"C");
    EXPECT_EQ(u"12.5 \x00B0" u"C\r\a", t.Cell(1, 1).GetRange().GetText());
    EXPECT_EQ(u"b\r\a", t.Cell(1, 2).GetRange().GetText());
    // The range through which the text went in covers it afterwards.
    EXPECT_EQ(u"12.5 \x00B0" u"C", cell.GetText());
    // Cutting before the last blank gives the same with or without the mark.
    const std::u16string text = t.Cell(1, 1).GetRange().GetText();
    EXPECT_EQ(u"12.5", text.substr(0, text.rfind(u' ')));
}

TEST_F(ObjectModel, DeleteOfACollapsedRangeTakesTheNextUnitButNeverTheFinalMark)
{
    w.paragraph(u"abc");
    RangePtr r = range(1, 1);
    EXPECT_EQ(1, r.Delete());
    EXPECT_EQ(u"ac\r\r", w.text());
    w.doc().StoryRange(wdMainTextStory).Delete();
    EXPECT_EQ(u"\r", w.text());
    EXPECT_EQ(0, range(0, 0).Delete());
    EXPECT_EQ(u"\r", w.text());
}

TEST_F(ObjectModel, TextPutDropsStructureUnitsAndTakesTheReplacedFormat)
{
    w.paragraph(u"abc");
    range(0, 3).PutBold(-1);
    range(1, 2).PutText(u"X\aY\x13Z");
    EXPECT_EQ(u"aXYZc\r\r", w.text());
    EXPECT_EQ(-1, range(1, 4).GetBold());
    EXPECT_EQ(wdUndefined, range(0, 6).GetBold());
}

// A replacement refused half way (a page break into a cell) leaves the text as it was
// and no undo step behind.
TEST_F(ObjectModel, ARefusedEditLeavesNoTrace)
{
    w.table(1, 1, {}, {u"keep"});
    w.doc().UndoClear();
    RangePtr cell = w.doc().GetTables().Item(1).Cell(1, 1).GetRange();
    const std::u16string before = w.text();
    EXPECT_COM_ERROR(WDE_NOT_AVAIL, cell.PutText(u"a\fb"));
    EXPECT_EQ(before, w.text());
    EXPECT_FALSE(w.doc().Undo());
}

TEST_F(ObjectModel, FontColorReadsTheUnitAtACaretAndUndefinedWhenMixed)
{
    w.paragraph(u"abc");
    range(1, 3).GetFont().PutColor(0x0000FF);
    EXPECT_EQ(0x0000FF, range(1, 1).GetFont().GetColor());
    EXPECT_EQ(wdColorAutomatic, range(0, 0).GetFont().GetColor());
    EXPECT_EQ(wdUndefined, range(0, 3).GetFont().GetColor());
}

TEST_F(ObjectModel, StartAndEndPutsKeepTheRangeOrdered)
{
    w.paragraph(u"abcdef");
    RangePtr r = range(2, 4);
    r.PutStart(5);  // past the end: the end follows
    EXPECT_EQ(5, r.GetStart());
    EXPECT_EQ(5, r.GetEnd());
    r.PutEnd(1);  // before the start: the start follows
    EXPECT_EQ(1, r.GetStart());
    r.SetRange(-3, 1000);
    EXPECT_EQ(0, r.GetStart());
    EXPECT_EQ(w.length(), r.GetEnd());
    SelectionPtr sel = w.app().GetSelection();
    sel.SetRange(2, 3);
    sel.PutStart(sel.GetEnd() + 1);  // collapses after the old end
    EXPECT_EQ(4, sel.GetStart());
    EXPECT_EQ(4, sel.GetEnd());
}

TEST_F(ObjectModel, SelectionRangeIsIndependentOfTheSelection)
{
    w.paragraph(u"abcdef");
    SelectionPtr sel = w.app().GetSelection();
    sel.SetRange(1, 2);
    RangePtr r = sel.GetRange();
    r.SetRange(4, 5);
    EXPECT_EQ(1, sel.GetStart());
    r.Select();
    EXPECT_EQ(4, sel.GetStart());
    EXPECT_EQ(5, sel.GetEnd());
}

// ---------------------------------------------------------------------------------------
// Tables

TEST_F(ObjectModel, TablesAddWhereverTheRangeIs)
{
    w.paragraph(u"abcd");
    TablesPtr tables = w.doc().GetTables();
    // Mid-paragraph: a paragraph mark first, the table in front of "cd".
    tables.Add(range(2, 2), 1, 1);
    EXPECT_EQ(u"ab\r\r\a\r\acd\r\r", w.text());
    // Right after a table: a new paragraph between them.
    tables.Add(range(5, 5), 1, 2);
    EXPECT_EQ(u"ab\r\r\a\r\a\r\r\a\r\a\r\acd\r\r", w.text());
    EXPECT_EQ(2, tables.GetCount());
    // A non-collapsed range is replaced.
    tables.Add(range(0, 2), 1, 1);
    EXPECT_EQ(u"\r\a\r\a\r\r\a\r\a\r\r\a\r\a\r\acd\r\r", w.text());
    // In a table: refused, nothing changes.
    const std::u16string before = w.text();
    EXPECT_COM_ERROR(WDE_NOT_AVAIL, tables.Add(range(0, 0), 1, 1));
    EXPECT_EQ(before, w.text());
    EXPECT_EQ(3, tables.GetCount());
    EXPECT_COM_ERROR(WDE_NO_MEMBER, tables.Item(4));
}

TEST_F(ObjectModel, TablesAddLeavesACaretInTheFirstCell)
{
    w.paragraph(u"ab");
    SelectionPtr sel = w.app().GetSelection();
    sel.SetRange(3, 3);
    TablePtr t = w.doc().GetTables().Add(sel.GetRange(), 1, 2);
    EXPECT_EQ(t.Cell(1, 1).GetRange().GetStart(), sel.GetStart());
    EXPECT_EQ(VARIANT_TRUE, sel.Information(wdWithInTable).boolVal);
    EXPECT_FLOAT_EQ(415.28f / 2, t.GetColumns().Item(2).GetWidth());
}

TEST_F(ObjectModel, RowsAreLiveAcrossAddsAndDeletes)
{
    w.table(1, 2, u"_Tb1");
    TablePtr t = w.doc().GetTables().Item(1);
    RowsPtr rows = t.GetRows();
    RowPtr first = rows.Item(1);
    RowPtr appended = rows.Add();
    RowPtr inserted = rows.Add(first);
    EXPECT_EQ(3, rows.GetCount());
    EXPECT_EQ(1, inserted.GetIndex());
    EXPECT_EQ(2, first.GetIndex());
    EXPECT_EQ(3, appended.GetIndex());
    first.Delete();
    EXPECT_COM_ERROR(WDE_DELETED, first.GetIndex());
    EXPECT_EQ(2, appended.GetIndex());
    EXPECT_EQ(2, rows.GetCount());
    rows.Item(1).Delete();
    appended.Delete();  // the last row: the table goes, and its bookmark with it
    EXPECT_COM_ERROR(WDE_DELETED, rows.GetCount());
    EXPECT_COM_ERROR(WDE_DELETED, t.GetRange());
    EXPECT_EQ(0, w.doc().GetTables().GetCount());
    BookmarksPtr marks = w.doc().GetBookmarks();
    marks.PutShowHidden(VARIANT_TRUE);
    EXPECT_COM_ERROR(WDE_NO_MEMBER, marks.Item(Text(u"_Tb1")));
}

TEST_F(ObjectModel, AnAddedRowTakesItsModelRowsFormatCellByCell)
{
    w.table(1, 3);
    TablePtr t = w.doc().GetTables().Item(1);
    RowsPtr rows = t.GetRows();
    // A bold header row (its row mark too), then a second row made plain cell by cell
    // while its row mark stays bold.
    rows.Item(1).GetRange().PutBold(-1);
    RowPtr second = rows.Add();
    auto cellBold = [&](long r, long c) { return rows.Item(r).GetCells().Item(c).GetRange().GetBold(); };
    for (long c = 1; c <= 3; ++c) EXPECT_EQ(-1, cellBold(2, c)) << c;
    for (long c = 1; c <= 2; ++c) second.GetCells().Item(c).GetRange().PutBold(0);
    RowPtr third = rows.Add();
    EXPECT_EQ(0, cellBold(3, 1));
    EXPECT_EQ(0, cellBold(3, 2));
    EXPECT_EQ(-1, cellBold(3, 3));
    // Added before a row, the new row follows that row.
    rows.Add(rows.Item(1));
    EXPECT_EQ(-1, cellBold(1, 1));
    EXPECT_EQ(0, cellBold(4, 1));
    EXPECT_EQ(4, rows.GetCount());
}

TEST_F(ObjectModel, MergeSumsWidthsAndColumnsRefuseMixedRows)
{
    w.table(2, 3, {}, {u"a", u"b", u"c"});
    TablePtr t = w.doc().GetTables().Item(1);
    t.GetColumns().Item(1).PutWidth(100);
    t.GetColumns().Item(2).PutWidth(50.5f);
    t.GetColumns().Item(3).PutWidth(20);
    t.GetRows().Item(1).GetCells().Merge();
    EXPECT_EQ(1, t.GetRows().Item(1).GetCells().GetCount());
    EXPECT_FLOAT_EQ(170.5f, t.Cell(1, 1).GetWidth());
    EXPECT_EQ(u"a\rb\rc\r\a", t.Cell(1, 1).GetRange().GetText());
    EXPECT_COM_ERROR(WDE_MIXED, t.GetColumns().Item(1));
    EXPECT_COM_ERROR(WDE_NO_MEMBER, t.Cell(1, 2));
}

TEST_F(ObjectModel, MoveDownWalksCellsAndLeavesTheTable)
{
    w.paragraph(u"before").table(2, 2).paragraph(u"after");
    TablePtr t = w.doc().GetTables().Item(1);
    SelectionPtr sel = w.app().GetSelection();
    t.Cell(1, 2).GetRange().Select();
    sel.SetRange(sel.GetStart(), sel.GetStart());
    EXPECT_EQ(1, sel.MoveDown());
    EXPECT_EQ(t.Cell(2, 2).GetRange().GetStart(), sel.GetStart());
    EXPECT_EQ(1, sel.MoveDown());
    EXPECT_EQ(t.GetRange().GetEnd(), sel.GetStart());
    EXPECT_EQ(VARIANT_FALSE, sel.Information(wdWithInTable).boolVal);
}

// The result-table fixture: a table bookmarked "_Tb1" found through its bookmark after
// every row change, renewing the bookmark when a row goes in front of row 1.
TEST_F(ObjectModel, ResultTableFoundByItsBookmarkThroughRowChanges)
{
    w.paragraph(u"Report").table(2, 2, u"_Tb1", {u"Spot", u"30.1", u"Box", u"28.4"}).paragraph(u"end");
    BookmarksPtr marks = w.doc().GetBookmarks();
    marks.PutShowHidden(VARIANT_TRUE);
    const auto find = [&]() { return marks.Item(Text(u"_Tb1")).GetRange().GetTables().Item(1); };
    TablePtr t = find();
    RowsPtr rows = t.GetRows();

    rows.Add(rows.Item(1));                       // in front of row 1: outside the bookmark
    EXPECT_EQ(3, find().GetRows().GetCount());    // still found: part of the table is covered
    EXPECT_NE(t.GetRange().GetStart(), marks.Item(Text(u"_Tb1")).GetRange().GetStart());
    t.GetRange().GetBookmarks().Add(u"_Tb1");     // renewed over the whole table
    EXPECT_EQ(t.GetRange().GetStart(), marks.Item(Text(u"_Tb1")).GetRange().GetStart());

    rows.Add();                                   // appended: the bookmark grows with it
    EXPECT_EQ(t.GetRange().GetEnd(), marks.Item(Text(u"_Tb1")).GetRange().GetEnd());
    rows.Item(1).Delete();
    EXPECT_EQ(3, find().GetRows().GetCount());
    while (rows.GetCount() > 1) rows.Item(1).Delete();
    rows.Item(1).Delete();                        // all rows gone: no table behind the name
    EXPECT_COM_ERROR(WDE_NO_MEMBER, find());
    EXPECT_EQ(u"Report\rend\r\r", w.text());
}

// ---------------------------------------------------------------------------------------
// Fields and variables

TEST_F(ObjectModel, FieldsAddWritesTheCodeExactlyAndEvaluatesIt)
{
    w.variable(u"_Tb7", u"21.5").paragraph(u"x");
    FieldsPtr fields = w.doc().GetFields();
    FieldPtr f = fields.Add(range(0, 0), u"DOCVARIABLE _Tb7");
    EXPECT_EQ(u" DOCVARIABLE _Tb7 \\* MERGEFORMAT ", f.GetCode().GetText());
    EXPECT_EQ(u"21.5", f.GetResult().GetText());
    FieldPtr plain = fields.Add(range(w.length() - 1, w.length() - 1), u"DOCVARIABLE none", CComVariant(false));
    EXPECT_EQ(u" DOCVARIABLE none ", plain.GetCode().GetText());
    EXPECT_EQ(u"", plain.GetResult().GetText());
    // Emptied, read back, rewritten.
    f.GetCode().PutText(u"");
    EXPECT_EQ(u"", f.GetCode().GetText());
    f.GetCode().PutText(u" DOCVARIABLE _Tb7 \\* MERGEFORMAT ");
    // The result put shows other text and leaves the variable alone.
    f.GetResult().PutText(u"shown");
    EXPECT_EQ(u"21.5", w.doc().GetVariables().Item(Text(u"_Tb7")).GetValue());
    f.Update();
    EXPECT_EQ(u"21.5", f.GetResult().GetText());
    // No field inside a field.
    const long inCode = f.GetCode().GetStart() + 2;
    EXPECT_COM_ERROR(WDE_NOT_AVAIL, fields.Add(range(inCode, inCode), u"PAGE"));
    const auto addOfType = [&](long type) {
        FieldPtr out;
        CComVariant t = I4(type);
        CComVariant text = Text(u"PAGE");
        CheckHr(fields->Add(range(0, 0).GetInterfacePtr(), &t, &text, nullptr, &out));
    };
    EXPECT_COM_ERROR(E_INVALIDARG, addOfType(3));
}

TEST_F(ObjectModel, DocPropertyFieldsShowCustomThenBuiltInProperties)
{
    w.property(u"Site", Text(u"Plant 4")).field(u" DOCPROPERTY \"Site\" ").field(u" DOCPROPERTY Title ");
    Office::DocumentPropertiesPtr(w.doc().GetBuiltInDocumentProperties().p).GetItem(I4(1)).PutValue(Text(u"Survey"));
    EXPECT_EQ(0, w.doc().GetFields().Update());
    EXPECT_EQ(u"Plant 4", w.doc().GetFields().Item(1).GetResult().GetText());
    EXPECT_EQ(u"Survey", w.doc().GetFields().Item(2).GetResult().GetText());
}

TEST_F(ObjectModel, FieldNextWalksTheStoryAcrossPagesAndDeadFieldsRaise)
{
    w.field(u" DOCVARIABLE _Tb1 ").pageBreak().field(u" DOCVARIABLE _Tb2 ").pageBreak().paragraph(u"last");
    // Taken from the second page's range, Next still reaches the fields after it.
    BookmarksPtr marks = w.doc().GetBookmarks();
    w.app().GetSelection().GoTo(wdGoToPage, wdGoToAbsolute, 2);
    RangePtr page = marks.Item(Text(u"\\Page")).GetRange();
    FieldsPtr onPage = page.GetFields();
    ASSERT_EQ(1, onPage.GetCount());
    FieldPtr second = onPage.Item(1);
    EXPECT_EQ(u" DOCVARIABLE _Tb2 ", second.GetCode().GetText());
    EXPECT_FALSE(second.GetNext());
    FieldPtr first = w.doc().GetFields().Item(1);
    EXPECT_EQ(u" DOCVARIABLE _Tb2 ", first.GetNext().GetCode().GetText());
    first.GetCode().SetRange(first.GetCode().GetStart() - 1, first.GetResult().GetEnd() + 1);
    range(0, 3).Delete();  // touches the first field's begin: the whole field goes
    EXPECT_COM_ERROR(WDE_DELETED, first.GetCode());
    EXPECT_EQ(1, w.doc().GetFields().GetCount());
}

TEST_F(ObjectModel, VariablesAreCreatedByValueAndNeverTwice)
{
    VariablesPtr vars = w.doc().GetVariables();
    VariablePtr missing = vars.Item(Text(u"_Tb3"));
    EXPECT_COM_ERROR(WDE_NO_MEMBER, missing.GetValue());
    missing.PutValue(u"12");
    EXPECT_EQ(u"12", vars.Item(Text(u"_TB3")).GetValue());
    EXPECT_COM_ERROR(WDE_EXISTS, vars.Add(u"_tb3"));
    vars.Add(u"other");
    EXPECT_EQ(u"", vars.Item(Text(u"other")).GetValue());
    EXPECT_EQ(2, vars.GetCount());
    EXPECT_COM_ERROR(WDE_NO_MEMBER, vars.Item(I4(3)));
}

// The two-document fixture: lookups go through the active document, so switching it
// makes another document's table and variable unreachable.
TEST_F(ObjectModel, LookupsFollowTheActiveDocument)
{
    w.table(1, 2, u"_Tb1").variable(u"_Tb2", u"5");
    const auto lookup = [&]() {
        BookmarksPtr marks = w.app().GetActiveDocument().GetBookmarks();
        marks.PutShowHidden(VARIANT_TRUE);
        return marks.Item(Text(u"_Tb1")).GetRange().GetTables().Item(1);
    };
    EXPECT_TRUE(lookup());
    _DocumentPtr other = w.newDocument();
    EXPECT_EQ(u"Document2", w.app().GetActiveDocument().GetName());
    EXPECT_COM_ERROR(WDE_NO_MEMBER, lookup());
    EXPECT_COM_ERROR(WDE_NO_MEMBER, w.app().GetActiveDocument().GetVariables().Item(Text(u"_Tb2")).GetValue());
    w.doc().Activate();
    EXPECT_TRUE(lookup());
    other.Close(CComVariant(false));
    EXPECT_COM_ERROR(WDE_DELETED, other.GetContent());
}

// ---------------------------------------------------------------------------------------
// Bookmarks

TEST_F(ObjectModel, BookmarkNamesHiddenNamesAndOrder)
{
    w.paragraph(u"abcdefgh");
    BookmarksPtr marks = w.doc().GetBookmarks();
    for (const char16_t* bad : {u"_Tb-5", u"1st", u"", u"a b", u"\\Page"}) {
        SCOPED_TRACE(std::u16string(bad).size());
        EXPECT_COM_ERROR(WDE_BAD_NAME, marks.Add(bad, range(0, 1)));
    }
    marks.Add(u"zeta", range(1, 3));
    marks.Add(u"alpha", range(1, 3));
    marks.Add(u"first", range(0, 5));
    marks.Add(u"_hidden", range(0, 1));
    EXPECT_EQ(3, marks.GetCount());
    EXPECT_EQ(u"first", marks.Item(I4(1)).GetName());
    EXPECT_EQ(u"alpha", marks.Item(I4(2)).GetName());
    EXPECT_EQ(u"zeta", marks.Item(I4(3)).GetName());
    // A hidden name is reachable only while hidden names are shown.
    EXPECT_COM_ERROR(WDE_NO_MEMBER, marks.Item(Text(u"_hidden")));
    marks.PutShowHidden(VARIANT_TRUE);
    EXPECT_EQ(4, w.doc().GetBookmarks().GetCount());
    EXPECT_EQ(u"_hidden", marks.Item(Text(u"_HIDDEN")).GetName());
    // An existing name moves.
    marks.Add(u"Alpha", range(6, 7));
    EXPECT_EQ(6, marks.Item(Text(u"alpha")).GetRange().GetStart());
    EXPECT_EQ(4, marks.GetCount());
    marks.Item(Text(u"zeta")).Delete();
    EXPECT_EQ(3, marks.GetCount());
    EXPECT_COM_ERROR(WDE_NOT_AVAIL, marks.Item(Text(u"\\page")).Delete());
}

TEST_F(ObjectModel, SelectionBookmarksFindTheTableAroundACaret)
{
    w.paragraph(u"x").table(2, 2, u"_stb1").paragraph(u"y");
    TablePtr t = w.doc().GetTables().Item(1);
    SelectionPtr sel = w.app().GetSelection();
    const long inside = t.Cell(2, 1).GetRange().GetStart();
    sel.SetRange(inside, inside);
    BookmarksPtr marks = sel.GetBookmarks();
    marks.PutShowHidden(VARIANT_TRUE);
    ASSERT_EQ(1, marks.GetCount());
    EXPECT_EQ(u"_stb1", marks.Item(CComVariant(static_cast<SHORT>(1))).GetName());
    EXPECT_EQ(1, sel.GetTables().GetCount());
    const long after = t.GetRange().GetEnd();
    sel.SetRange(after, after);
    EXPECT_EQ(0, sel.GetBookmarks().GetCount());
    EXPECT_EQ(0, sel.GetTables().GetCount());
}

// Page 1 is 48 empty paragraphs, the paragraphs go on to page 2, which ends with a page
// break; page 3 follows.
TEST_F(ObjectModel, PageBookmarkCoversThePageOfTheSelection)
{
    w.emptyParagraphs(50).pageBreak().paragraph(u"third");
    SelectionPtr sel = w.app().GetSelection();
    EXPECT_EQ(3, sel.Information(wdNumberOfPagesInDocument).lVal);
    BookmarksPtr marks = w.doc().GetBookmarks();
    std::vector<std::pair<long, long>> pages;
    // Walk the pages as the template reader does: go to page n, take "\Page".
    for (long n = 1; n <= 3; ++n) {
        sel.GoTo(wdGoToPage, wdGoToAbsolute, n);
        RangePtr page = marks.Item(Text(u"\\Page")).GetRange();
        pages.emplace_back(page.GetStart(), page.GetEnd());
    }
    EXPECT_EQ((std::pair<long, long>(0, 48)), pages[0]);
    EXPECT_EQ((std::pair<long, long>(48, 51)), pages[1]);
    EXPECT_EQ(u"\f", range(50, 51).GetText());  // the break is the page's last unit
    EXPECT_EQ((std::pair<long, long>(51, w.length())), pages[2]);
    // A page that ends with its break is one the template reader takes as a page of its
    // own; page 1 flows on into page 2.
    EXPECT_NE(u"\f", range(pages[0].second - 1, pages[0].second).GetText());
}

// ---------------------------------------------------------------------------------------
// Pages

TEST_F(ObjectModel, PagesFromParagraphsAndTableRows)
{
    w.emptyParagraphs(47);
    SelectionPtr sel = w.app().GetSelection();
    EXPECT_EQ(1, sel.Information(wdNumberOfPagesInDocument).lVal);  // 47 + the final mark = 48 lines
    w.paragraph();
    EXPECT_EQ(2, sel.Information(wdNumberOfPagesInDocument).lVal);
    EXPECT_EQ(2, range(48, 48).Information(wdActiveEndPageNumber).lVal);
    EXPECT_EQ(1, range(40, 48).Information(wdActiveEndPageNumber).lVal);  // the last unit of the range
    // GoTo clamps to the pages there are.
    sel.GoTo(wdGoToPage, wdGoToAbsolute, 9);
    EXPECT_EQ(48, sel.GetStart());
    sel.GoTo(wdGoToPage, wdGoToAbsolute, -1);
    EXPECT_EQ(0, sel.GetStart());
}

TEST_F(ObjectModel, GrowingASummaryTableMovesRowsToTheNextPage)
{
    w.emptyParagraphs(40).table(1, 2, u"_stb1");
    SelectionPtr sel = w.app().GetSelection();
    EXPECT_EQ(1, sel.Information(wdNumberOfPagesInDocument).lVal);
    RowsPtr rows = w.doc().GetTables().Item(1).GetRows();
    // 40 lines, 1 row, the final mark: 42 lines. Six more rows fill the page; with a
    // seventh the last paragraph moves on, and the next row follows it.
    for (int i = 0; i < 6; ++i) rows.Add();
    EXPECT_EQ(1, sel.Information(wdNumberOfPagesInDocument).lVal);
    RowPtr last = rows.Add();
    EXPECT_EQ(2, sel.Information(wdNumberOfPagesInDocument).lVal);
    EXPECT_EQ(1, last.GetRange().Information(wdActiveEndPageNumber).lVal);
    RowPtr moved = rows.Add();
    EXPECT_EQ(2, moved.GetRange().Information(wdActiveEndPageNumber).lVal);
    EXPECT_EQ(2, sel.Information(wdNumberOfPagesInDocument).lVal);
    // A row with two lines in a cell is a two-line block.
    moved.GetCells().Item(1).GetRange().PutText(u"one\rtwo");
    EXPECT_EQ(2, sel.Information(wdNumberOfPagesInDocument).lVal);
}

// ---------------------------------------------------------------------------------------
// Undo

TEST_F(ObjectModel, UndoTakesBackEditsNewestFirst)
{
    w.paragraph(u"page");
    w.doc().UndoClear();
    SelectionPtr sel = w.app().GetSelection();
    const std::u16string before = w.text();
    EXPECT_EQ(5, sel.EndKey(I4(wdStory)));
    sel.InsertBreak(wdPageBreak);
    sel.TypeParagraph();
    EXPECT_EQ(u"page\r\f\r\r", w.text());
    EXPECT_TRUE(w.doc().Undo(10));  // only two steps to take back
    EXPECT_EQ(before, w.text());
    EXPECT_FALSE(w.doc().Undo());
    EXPECT_LE(sel.GetEnd(), w.length());
}

TEST_F(ObjectModel, InsertBreakIsRefusedInATable)
{
    w.table(1, 1);
    SelectionPtr sel = w.app().GetSelection();
    sel.SetRange(0, 0);
    EXPECT_COM_ERROR(WDE_NOT_AVAIL, sel.InsertBreak());
}

// ---------------------------------------------------------------------------------------
// Properties

TEST_F(ObjectModel, CustomPropertiesStoreNumbersAsI4AndRefuseEqualNames)
{
    w.property(u"VokrTempUnit", CComVariant(static_cast<SHORT>(1)));
    Office::DocumentPropertiesPtr props(w.doc().GetCustomDocumentProperties().p);
    ASSERT_TRUE(props);
    CComVariant v = props.GetItem(Text(u"vokrtempunit")).GetValue();
    EXPECT_EQ(VT_I4, v.vt);
    EXPECT_EQ(1, v.lVal);
    EXPECT_COM_ERROR(E_INVALIDARG, props.Add(u"VOKRTEMPUNIT", I4(2)));
    EXPECT_COM_ERROR(E_INVALIDARG, props.GetItem(Text(u"missing")));
    // Injected duplicates keep their order; the first of equal names wins.
    w.injectProperty(u"VOKR", CComVariant(static_cast<SHORT>(7))).injectProperty(u"vokr", Text(u"text"));
    EXPECT_EQ(3, props.GetCount());
    EXPECT_EQ(VT_I2, props.GetItem(Text(u"Vokr")).GetValue().vt);
    EXPECT_EQ(u"vokr", props.GetItem(I4(3)).GetName());
    // A value of another type re-types the property.
    props.GetItem(I4(1)).PutValue(Text(u"C"));
    EXPECT_EQ(Office::msoPropertyTypeString, props.GetItem(I4(1)).GetType());
}

TEST_F(ObjectModel, BuiltInPropertiesByNumberAndName)
{
    Office::DocumentPropertiesPtr props(w.doc().GetBuiltInDocumentProperties().p);
    EXPECT_EQ(30, props.GetCount());
    const struct {
        long index;
        const char16_t* name;
    } known[] = {{1, u"Title"}, {2, u"Subject"}, {3, u"Author"}, {4, u"Keywords"}, {5, u"Comments"},
                 {6, u"Template"}, {7, u"Last author"}, {12, u"Last save time"}, {14, u"Number of pages"},
                 {21, u"Company"}};
    for (const auto& k : known) EXPECT_EQ(k.name, props.GetItem(I4(k.index)).GetName()) << k.index;
    props.GetItem(CComVariant(static_cast<SHORT>(21))).PutValue(Text(u"Zeltrava"));
    EXPECT_EQ(u"Zeltrava", std::u16string(props.GetItem(Text(u"company")).GetValue().bstrVal));
    EXPECT_EQ(VT_BSTR, props.GetItem(I4(2)).GetValue().vt);
    EXPECT_EQ(1, props.GetItem(I4(14)).GetValue().lVal);
    EXPECT_COM_ERROR(E_INVALIDARG, props.GetItem(I4(14)).PutValue(I4(3)));
}

TEST_F(ObjectModel, LastSaveTimeComesFromTheClock)
{
    qeltest::TempDir dir;
    CheckHr(w.test()->SetClock(45123.25));
    w.paragraph(u"saved");
    try {
        w.doc().SaveAs(dir.wide("a.doc"));
    } catch (const _com_error& e) {
        FAIL() << qeltest::HResultText(e.Error());
    }
    Office::DocumentPropertiesPtr props(w.doc().GetBuiltInDocumentProperties().p);
    CComVariant saved = props.GetItem(I4(12)).GetValue();
    EXPECT_EQ(VT_DATE, saved.vt);
    EXPECT_DOUBLE_EQ(45123.25, saved.date);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------
// Document parts the report builder walks

TEST_F(ObjectModel, HeaderFieldsAndTablesOfContentsUpdate)
{
    w.field(u" TOC \\o ", u"Contents").emptyParagraphs(60);
    CComPtr<Sections> sections;
    ASSERT_HR(S_OK, w.doc()->get_Sections(&sections));
    long count = 0;
    ASSERT_HR(S_OK, sections->get_Count(&count));
    EXPECT_EQ(1, count);
    CComPtr<Section> section;
    ASSERT_HR(S_OK, sections->Item(1, &section));
    CComPtr<HeadersFooters> footers;
    ASSERT_HR(S_OK, section->get_Footers(&footers));
    CComPtr<HeaderFooter> primary;
    ASSERT_HR(S_OK, footers->Item(wdHeaderFooterPrimary, &primary));
    RangePtr footer;
    ASSERT_HR(S_OK, primary->get_Range(&footer));
    footer.GetFields().Add(footer, u"NUMPAGES", CComVariant(false));
    EXPECT_EQ(u"2\r", w.doc().StoryRange(wdPrimaryFooterStory).GetText());
    EXPECT_EQ(0, footer.GetFields().Update());

    CComPtr<TablesOfContents> tocs;
    ASSERT_HR(S_OK, w.doc()->get_TablesOfContents(&tocs));
    ASSERT_HR(S_OK, tocs->get_Count(&count));
    ASSERT_EQ(1, count);
    CComPtr<TableOfContents> toc;
    ASSERT_HR(S_OK, tocs->Item(1, &toc));
    EXPECT_HR(S_OK, toc->Update());
    EXPECT_HR(S_OK, toc->UpdatePageNumbers());
    EXPECT_EQ(u"toc update\ntoc update page numbers\n", w.trace());
    EXPECT_EQ(u"Contents", w.doc().GetFields().Item(1).GetResult().GetText());  // not rebuilt
}

TEST_F(ObjectModel, FormsDesignFollowsTheTestSwitchAndDiesWithTheDocument)
{
    VARIANT_BOOL design = VARIANT_TRUE;
    ASSERT_HR(S_OK, w.doc()->get_FormsDesign(&design));
    EXPECT_EQ(VARIANT_FALSE, design);
    ASSERT_HR(S_OK, w.test()->SetFormsDesign(w.doc().GetInterfacePtr(), VARIANT_TRUE));
    ASSERT_HR(S_OK, w.doc()->get_FormsDesign(&design));
    EXPECT_EQ(VARIANT_TRUE, design);
    _DocumentPtr doc = w.doc();
    doc.Close(CComVariant(false));
    EXPECT_HR(WDE_DELETED, doc->get_FormsDesign(&design));
}

TEST_F(ObjectModel, WindowActivateMakesTheDocumentActive)
{
    _DocumentPtr second = w.newDocument();
    CComPtr<Windows> windows;
    ASSERT_HR(S_OK, w.doc()->get_Windows(&windows));
    CComPtr<Window> window;
    CComVariant one = I4(1);
    ASSERT_HR(S_OK, windows->Item(&one, &window));
    ASSERT_HR(S_OK, window->Activate());
    EXPECT_EQ(w.doc().GetInterfacePtr(), w.app().GetActiveDocument().GetInterfacePtr());
    EXPECT_EQ(u"Document2", second.GetName());
}

TEST_F(ObjectModel, UserTemplatesFolderComesFromTheSettingOrIsMadeOnFirstUse)
{
    const std::u16string made = w.app().DefaultFilePath(wdUserTemplatesPath);
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(win::WideToUtf8(made))));
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Office\\Word\\Options", 0, nullptr,
                                             0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const std::u16string folder = u"/srv/templates";
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"UserTemplates", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                                            static_cast<DWORD>((folder.size() + 1) * 2)));
    RegCloseKey(key);
    EXPECT_EQ(folder, w.app().DefaultFilePath(wdUserTemplatesPath));
    EXPECT_COM_ERROR(E_INVALIDARG, [&] {
        CComPtr<Options> options;
        CheckHr(w.app()->get_Options(&options));
        BSTR b = nullptr;
        CheckHr(options->get_DefaultFilePath(3, &b));
    }());
}

TEST_F(ObjectModel, TemplatesListNormalByNameAndIndex)
{
    CComPtr<Templates> templates;
    ASSERT_HR(S_OK, w.app()->get_Templates(&templates));
    CComPtr<Template> normal;
    CComVariant name = Text(u"normal.dot");
    ASSERT_HR(S_OK, templates->Item(&name, &normal));
    TemplatePtr t(normal.p);
    EXPECT_EQ(u"Normal.dot", t.GetName());
    CComPtr<Template> missing;
    CComVariant other = Text(u"/no/such.dot");
    EXPECT_HR(WDE_NO_MEMBER, templates->Item(&other, &missing));
    EXPECT_EQ(u"Normal.dot", w.doc().GetAttachedTemplate().GetName());
}

}  // namespace

namespace {

// Without a fixed advance, lines are measured with the body font: a hundred wide letters
// wrap where a hundred narrow ones do not.
TEST_F(ObjectModel, LinesAreMeasuredWithTheBodyFont)
{
    CheckHr(w.test()->SetMeasurer(0));
    w.emptyParagraphs(45).paragraph(std::u16string(100, u'i'));
    SelectionPtr sel = w.app().GetSelection();
    EXPECT_EQ(1, sel.Information(wdNumberOfPagesInDocument).lVal);
    range(45, 145).PutText(std::u16string(100, u'W'));
    EXPECT_EQ(2, sel.Information(wdNumberOfPagesInDocument).lVal);
    CheckHr(w.test()->SetMeasurer(3.0f));
    EXPECT_EQ(1, sel.Information(wdNumberOfPagesInDocument).lVal);
}

}  // namespace

namespace {

// Hiding the word processor and stopping its screen are traced in the order they happen,
// with the value given, so a caller's guards can be seen nesting and unwinding.
TEST_F(ObjectModel, VisibleAndScreenUpdatingPutsAreTracedInOrder)
{
    const std::size_t before = w.trace().size();
    w.app().PutScreenUpdating(VARIANT_FALSE);
    w.app().PutVisible(VARIANT_FALSE);
    w.app().PutVisible(1);  // any non-zero value is true
    w.app().PutScreenUpdating(VARIANT_TRUE);
    w.app().ScreenRefresh();
    EXPECT_EQ(u"screen updating := 0\nvisible := 0\nvisible := -1\nscreen updating := -1\nscreen refresh\n",
              w.trace().substr(before));
    EXPECT_TRUE(w.app().GetVisible());
    EXPECT_TRUE(w.app().GetScreenUpdating());
}

}  // namespace
