/*
 * Checks the graph engine one part at a time. It covers CGraphTable's layout under a plot area,
 * its column slots, rows and cells, its drawing as read back from a metafile, and the hit test
 * that drawing enables. It also covers the drawing-space and mouse-scale arithmetic, and
 * CAnaRequestStore's request stream byte by byte. CAnaList and CAnaSeries are tested reading an
 * analysis stream that a fake SDK object hands out. The table tests depend on call order: Layout
 * decides how many rows are shown, Draw then records each shown row's check box, and only after
 * that can HitTest match. Streams are built by hand with HandBytes, so every offset the code reads
 * is set by the test.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "GraphEngine.h"
#include "QELSDK.h"
#include "anadata/tests/HandBytes.h"
#include "com/dispatch_table.h"
#include "testing/support.h"
#include "win/gdi.h"
#include "win/module.h"

using anadatatest::HandBytes;
using anadatatest::StreamOf;
using qel::anadata::AnaDataRecord;

namespace {

// ---- the table's layout ---------------------------------------------------------------------

struct LayoutCase {
    // Height of the area given to Layout, the row count passed, whether the table is placed,
    // whether every row fits, the rows shown and the table's height; the area always starts at y
    // 100 and spans x 10 to 810.
    int height;
    int rows;
    bool placed;
    bool allFit;
    int rowsShown;
    int tableHeight;
};

class GraphTableLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(GraphTableLayout, PlacesTheTableUnderThePlotAndKeepsThePlotAtLeast200High)
{
    const LayoutCase c = GetParam();
    CGraphTable table(7, true, false);
    RECT area{10, 100, 810, 100 + c.height};
    // Layout takes the table out of the bottom of the area and leaves area.bottom at the table's
    // top when it places the table.
    table.Layout(nullptr, c.rows, area);
    EXPECT_EQ(c.placed, table.Visible());
    // A table that is not placed leaves the area as it was and keeps a fresh table's state: all
    // rows fit and none are shown.
    if (!c.placed) {
        EXPECT_EQ(100 + c.height, table.TableTop());
        EXPECT_EQ(100 + c.height, area.bottom);
        EXPECT_TRUE(table.AllFit());  // untouched
        EXPECT_EQ(0, table.RowsShown());
        return;
    }
    EXPECT_EQ(c.allFit, table.AllFit());
    EXPECT_EQ(c.rowsShown, table.RowsShown());
    const RECT r = table.Rect();
    EXPECT_EQ(10, r.left);
    EXPECT_EQ(810, r.right);
    EXPECT_EQ(100 + c.height, r.bottom);
    EXPECT_EQ(c.tableHeight, r.bottom - r.top);
    EXPECT_EQ(r.top, table.TableTop());
    EXPECT_EQ(r.top, area.bottom);
}

// Table heights step by 45: the header and one row take 90, and a table that cannot show every row
// adds an overflow line, so three shown rows take 5 × 45 = 225.
INSTANTIATE_TEST_SUITE_P(
    Cases, GraphTableLayout,
    ::testing::Values(
        // one row in 290: 290 - 45 - 1 = 244, the header and the row take 90
        LayoutCase{290, 1, true, true, 1, 90},
        // three rows in 290: only the header and the overflow line fit
        LayoutCase{290, 3, true, false, 0, 90},
        // ten rows in 400: candidates 90, 135, 180 leave more than 200, 225 leaves 175
        LayoutCase{400, 10, true, false, 3, 225},
        // every row fits exactly: 400 - 45 x 4 - 1 = 219
        LayoutCase{400, 4, true, true, 4, 225},
        // 400 - 45 x 5 - 1 = 174: five rows no longer fit, three are shown
        LayoutCase{400, 5, true, false, 3, 225},
        // too small for a table: 289 - 90 < 200
        LayoutCase{289, 1, false, false, 0, 0},
        // no rows
        LayoutCase{1000, 0, false, false, 0, 0}, LayoutCase{1000, -2, false, false, 0, 0}));

TEST(GraphTableTest, ATableLeftOutAfterAPlacedOneKeepsItsRowCountsButIsNotDrawn)
{
    // First placed in 400, showing 3 of 10 rows.
    CGraphTable table(7, true, false);
    RECT area{0, 0, 500, 400};
    table.Layout(nullptr, 10, area);
    ASSERT_TRUE(table.Visible());
    RECT small{0, 0, 500, 250};
    // A 250-high area is too small, so the table is left out: the area is untouched, TableTop
    // follows its bottom, and the counts from the first layout stay.
    table.Layout(nullptr, 10, small);
    EXPECT_FALSE(table.Visible());
    EXPECT_EQ(250, table.TableTop());
    EXPECT_EQ(250, small.bottom);
    EXPECT_EQ(3, table.RowsShown());
    EXPECT_FALSE(table.AllFit());
}

// ---- columns, rows and cells ----------------------------------------------------------------

TEST(GraphTableTest, ColumnsAreMadeShownHiddenAndReadBack)
{
    // Seven column slots, numbered 0 to 6; a fresh table has none made.
    CGraphTable table(7, true, false);
    EXPECT_FALSE(table.IsColumnShown(0));
    GraphColumn column;
    EXPECT_FALSE(table.GetColumn(0, column));

    EXPECT_TRUE(table.SetColumn(0, u"Label", 400, kGraphAlignLeft));
    EXPECT_TRUE(table.SetColumn(3, u"Max", 150, kGraphAlignCentre));
    // Slots 7 and -1 lie outside the seven and are refused, leaving nothing made.
    EXPECT_FALSE(table.SetColumn(7, u"Past the slots", 100, 0));
    EXPECT_FALSE(table.SetColumn(-1, u"Before them", 100, 0));
    EXPECT_FALSE(table.GetColumn(7, column));

    // Hiding a column keeps its title, width and alignment, and GetColumn still reads it, with
    // shown 0.
    table.SetColumnShown(3, false);
    EXPECT_FALSE(table.IsColumnShown(3));
    ASSERT_TRUE(table.GetColumn(3, column));
    EXPECT_EQ(u"Max", column.title);
    EXPECT_EQ(150, column.width);
    EXPECT_EQ(kGraphAlignCentre, column.align);
    EXPECT_EQ(0, column.shown);

    // An update shows the column again.
    EXPECT_TRUE(table.SetColumn(3, u"Maximum", 160, kGraphAlignCentre));
    EXPECT_TRUE(table.IsColumnShown(3));

    // Slot -1 hides or shows every made column; slots never made stay not shown.
    table.SetColumnShown(-1, false);
    EXPECT_FALSE(table.IsColumnShown(0));
    EXPECT_FALSE(table.IsColumnShown(3));
    table.SetColumnShown(-1, true);
    EXPECT_TRUE(table.IsColumnShown(0));
    EXPECT_FALSE(table.IsColumnShown(1));  // still missing
}

TEST(GraphTableTest, ARowIsTheRecordAndOneCellPerColumnSlot)
{
    CGraphTable table(7, true, false);
    table.AddRow(0, GraphRowRecord{1, 42, 0x0000FF, 1});
    const GraphRow* row = table.Row(0);
    ASSERT_NE(nullptr, row);
    // A row's size is 36 plus 136 per column slot, made or not: 36 + 136 × 7 = 988 here and 36 +
    // 136 × 10 = 1396 below. There is one cell per slot.
    EXPECT_EQ(36 + 136 * 7, row->size);
    EXPECT_EQ(7u, row->cells.size());
    EXPECT_EQ(42, row->record.itemId);

    CGraphTable histogram(10, false, true);
    histogram.AddRow(0, GraphRowRecord{});
    EXPECT_EQ(36 + 136 * 10, histogram.Row(0)->size);
}

TEST(GraphTableTest, SetCellTextRefusesPositionsOutsideTheMapsAndPassesOverAMissingRow)
{
    CGraphTable table(7, true, false);
    EXPECT_EQ(0, table.SetCellText(0, 0, u"x"));  // no columns, no rows
    table.SetColumn(0, u"Label", 400, 0);
    table.SetColumn(1, u"Value", 200, 6);
    EXPECT_EQ(0, table.SetCellText(0, 0, u"x"));  // no rows
    table.AddRow(0, GraphRowRecord{1, 10, 0, 1});
    table.AddRow(2, GraphRowRecord{1, 12, 0, 0});
    table.SetTextColor(0x112233);
    table.SetBackColor(0x445566);

    // Columns are checked against the two made columns, not against the seven slots.
    EXPECT_EQ(0, table.SetCellText(0, 2, u"x"));   // column not below the column count (2)
    EXPECT_EQ(0, table.SetCellText(0, -1, u"x"));
    // Rows are checked against the row count, 2, not against row numbers: a row numbered 2 exists
    // yet is refused here.
    EXPECT_EQ(0, table.SetCellText(2, 0, u"x"));   // row number not below the row count (2)
    EXPECT_EQ(0, table.SetCellText(-1, 0, u"x"));
    // Row 1 is below the count but no row has that number: accepted, nothing changes.
    EXPECT_EQ(1, table.SetCellText(1, 0, u"x"));
    EXPECT_EQ(nullptr, table.Row(1));
    EXPECT_EQ(u"", table.Row(0)->cells[0].Text());

    EXPECT_EQ(1, table.SetCellText(0, 1, u"20.5"));
    const GraphCell& cell = table.Row(0)->cells[1];
    EXPECT_EQ(u"20.5", cell.Text());
    // A written cell takes the table's text and back colours that were set before it.
    EXPECT_EQ(0x112233u, cell.textColor);
    EXPECT_EQ(0x445566u, cell.backColor);
}

TEST(GraphTableTest, ACellKeeps63CharactersOfAFullLabelWithTheReversedMark)
{
    CGraphTable table(7, true, false);
    table.SetColumn(0, u"Label", 400, 0);
    table.AddRow(0, GraphRowRecord{});
    const std::u16string label(63, u'L');  // the longest label a record stores
    const std::u16string text = u"R " + label;
    EXPECT_EQ(1, table.SetCellText(0, 0, text));
    const GraphCell& cell = table.Row(0)->cells[0];
    // "R " plus 63 letters is 65 characters; the cell keeps the first 63, the mark and 61 letters,
    // and holds a terminator at index 63.
    EXPECT_EQ(text.substr(0, 63), cell.Text());
    EXPECT_EQ(u'\0', cell.text[63]);

    // A shorter text afterwards leaves nothing of the longer one behind.
    EXPECT_EQ(1, table.SetCellText(0, 0, u"Li1"));
    EXPECT_EQ(u"Li1", table.Row(0)->cells[0].Text());
    // Index 4 lies past "Li1" and its terminator at index 3, so the earlier, longer text was
    // cleared and not just cut short.
    EXPECT_EQ(u'\0', table.Row(0)->cells[0].text[4]);
}

TEST(GraphTableTest, AddingARowOfAnExistingNumberReplacesItWithEmptyCells)
{
    CGraphTable table(7, true, false);
    table.SetColumn(0, u"Label", 400, 0);
    table.AddRow(0, GraphRowRecord{1, 5, 0, 1});
    table.SetCellText(0, 0, u"Li1");
    // The same row number again replaces the row: there is still one row, with the new record and
    // emptied cells.
    table.AddRow(0, GraphRowRecord{1, 6, 0, 0});
    EXPECT_EQ(1u, table.RowCount());
    EXPECT_EQ(6, table.Row(0)->record.itemId);
    EXPECT_EQ(u"", table.Row(0)->cells[0].Text());
    // ClearRows drops every row.
    table.ClearRows();
    EXPECT_EQ(0u, table.RowCount());
}

// ---- drawing and hit test ---------------------------------------------------------------------

class GraphTableDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The drawing tests load the table's resources from this library, so each one needs it.
        resources_ = LoadLibraryW(u"TavResources.dll");
        ASSERT_TRUE(resources_) << win::LastLoadError();
    }
    void TearDown() override
    {
        if (resources_) FreeLibrary(resources_);
    }

    // The table's drawing as metafile records.
    std::vector<win::MetaRecord> Drawn(CGraphTable& table)
    {
        // Records the table's drawing into a metafile DC and reads the records back in order; the
        // metafile is deleted once it has been read.
        CQelMetaFileDC dc;
        EXPECT_TRUE(dc.Create());
        table.Draw(dc);
        const HMETAFILE mf = dc.Close();
        std::vector<win::MetaRecord> records;
        EXPECT_TRUE(win::GetMetaFileRecords(mf, records));
        DeleteMetaFile(mf);
        return records;
    }

    static std::vector<std::pair<std::u16string, POINT>> Texts(const std::vector<win::MetaRecord>& records)
    {
        // Keeps only text-out records that carry text, taking their first two parameters as the
        // position the tests compare.
        std::vector<std::pair<std::u16string, POINT>> out;
        for (const win::MetaRecord& r : records)
            if (r.function == win::MetaFunction::ExtTextOutW && !r.text.empty())
                out.push_back({r.text, POINT{r.params[0], r.params[1]}});
        return out;
    }

    HMODULE resources_ = nullptr;
};

// A profile-like table: label, value (centred), a hidden column, then one more.
void FillTable(CGraphTable& table, HMODULE resources, int rows)
{
    table.LoadResources(resources);
    table.SetColumn(0, u"Label", 400, kGraphAlignLeft);
    table.SetColumn(1, u"Value", 200, kGraphAlignCentre);
    table.SetColumn(2, u"Min", 150, kGraphAlignCentre);
    // Slot 2 is made and then hidden, so Max is drawn where Min would have been.
    table.SetColumnShown(2, false);
    table.SetColumn(3, u"Max", 150, kGraphAlignLeft);
    table.SetOverflowText(u"More...");
    for (int i = 0; i < rows; ++i) {
        // Row i gets item id 100 + i and colour 0x0000FF, with the last field 1 only for row 0;
        // its texts are Li, v and m, numbered from 1.
        table.AddRow(i, GraphRowRecord{1, 100 + i, 0x0000FF, i == 0 ? 1 : 0});
        table.SetCellText(i, 0, u"Li" + std::u16string(1, static_cast<char16_t>(u'1' + i)));
        table.SetCellText(i, 1, u"v" + std::u16string(1, static_cast<char16_t>(u'1' + i)));
        table.SetCellText(i, 3, u"m");
    }
}

TEST_F(GraphTableDraw, HeaderAndRowsAreWrittenAtTheirColumnsAndTheOverflowLineBelow)
{
    CGraphTable table(7, true, false);
    FillTable(table, resources_, 10);
    RECT area{0, 0, 1200, 400};
    table.Layout(nullptr, 10, area);
    // Ten rows in 400 show three, as in the layout case, which leaves the table's top at 400 - 225
    // = 175.
    ASSERT_EQ(3, table.RowsShown());
    const int top = table.Rect().top;  // 175

    const auto texts = Texts(Drawn(table));
    // The columns past the hidden slot 2 are not in the slot walk: slots 4..6 are hidden
    // empty columns from LoadResources.
    std::vector<std::pair<std::u16string, POINT>> expected = {
        {u"Label", {5, top}}, {u"Value", {405 + 100, top}}, {u"Max", {605, top}}};
    // Rows: the check box is 15 wide, so x2 = 5 + 15 + 5 = 25 and the label starts at 25 + 35.
    for (int i = 0; i < 3; ++i) {
        // The first row is drawn 48 below the table's top and each next row 41 lower; the overflow
        // line takes the place of a fourth row.
        const int y = top + 48 + 41 * i;
        const std::u16string n(1, static_cast<char16_t>(u'1' + i));
        expected.push_back({u"Li" + n, {60, y}});
        expected.push_back({u"v" + n, {405 + 100, y}});
        expected.push_back({u"m", {605, y}});
    }
    expected.push_back({u"More...", {5, top + 48 + 41 * 3}});
    // The counts must match, so no stray text, such as a hidden column's title, may be drawn.
    ASSERT_EQ(expected.size(), texts.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].first, texts[i].first) << i;
        EXPECT_EQ(expected[i].second.x, texts[i].second.x) << i;
        EXPECT_EQ(expected[i].second.y, texts[i].second.y) << i;
    }
}

TEST_F(GraphTableDraw, TheLineSampleRunsThirtyUnitsInTheRowColour)
{
    CGraphTable table(7, true, false);
    FillTable(table, resources_, 1);
    RECT area{0, 0, 1200, 400};
    table.Layout(nullptr, 1, area);
    // The first row's y; the line sample sits 18 below it.
    const int y = table.Rect().top + 48;
    const auto records = Drawn(table);
    bool moved = false;
    bool lined = false;
    for (const win::MetaRecord& r : records) {
        // The sample runs from x 25 to 55, 30 units, at a single height.
        if (r.function == win::MetaFunction::MoveToEx && r.params[0] == 25 && r.params[1] == y + 18) moved = true;
        if (r.function == win::MetaFunction::LineTo && r.params[0] == 55 && r.params[1] == y + 18) lined = true;
    }
    EXPECT_TRUE(moved);
    EXPECT_TRUE(lined);

    // A 10-slot table built with the other two flags draws no line sample.
    CGraphTable plain(10, false, true);
    FillTable(plain, resources_, 1);
    RECT area2{0, 0, 1200, 400};
    plain.Layout(nullptr, 1, area2);
    const auto texts = Texts(Drawn(plain));
    ASSERT_GE(texts.size(), 4u);
    // The first three texts are the headers, so the fourth is row 0's label.
    EXPECT_EQ(u"Li1", texts[3].first);
    EXPECT_EQ(25 + 15, texts[3].second.x);  // no sample: the text starts 15 after the box
}

TEST_F(GraphTableDraw, HitTestFindsTheDrawnCheckBoxesOnly)
{
    CGraphTable table(7, true, false);
    EXPECT_EQ(-1, table.HitTest(10, 10));  // no rows at all
    FillTable(table, resources_, 10);
    // Rows exist, but Draw has not run, so no check box has a rectangle yet.
    EXPECT_EQ(-1, table.HitTest(0, 0));    // nothing drawn yet
    RECT area{0, 0, 1200, 400};
    table.Layout(nullptr, 10, area);
    // Draw records each shown row's check box rectangle, which HitTest then searches.
    Drawn(table);
    const int top = table.Rect().top + 48;
    for (int i = 0; i < 3; ++i) {
        const GraphRow* row = table.Row(i);
        ASSERT_NE(nullptr, row);
        // Boxes run from x 5 to 20, 15 wide, each at its row's top.
        EXPECT_EQ(5, row->checkRect.left);
        EXPECT_EQ(20, row->checkRect.right);
        EXPECT_EQ(top + 41 * i, row->checkRect.top);
        // A hit answers the row's item id, 100 + i; the top-left corner and a point 14 across and
        // 14 down are both inside.
        EXPECT_EQ(100 + i, table.HitTest(5, top + 41 * i));
        EXPECT_EQ(100 + i, table.HitTest(19, top + 41 * i + 14));
    }
    // x 20, the right edge, misses, and so does x 4, just left of the box.
    EXPECT_EQ(-1, table.HitTest(20, top));  // right edge excluded
    EXPECT_EQ(-1, table.HitTest(4, top));
    // A y given upward (negative) is taken by its size.
    EXPECT_EQ(101, table.HitTest(10, -(top + 41 + 3)));
    // Rows past the shown ones were never drawn and never match.
    EXPECT_EQ(RECT{}.left, table.Row(5)->checkRect.left);
    EXPECT_EQ(-1, table.HitTest(0, 0));
}

TEST_F(GraphTableDraw, ATableThatWasNotPlacedDrawsNothing)
{
    CGraphTable table(7, true, false);
    FillTable(table, resources_, 2);
    RECT area{0, 0, 1200, 250};
    // Two rows in 250 cannot be placed, so Draw records nothing at all, header included.
    table.Layout(nullptr, 2, area);
    EXPECT_TRUE(Drawn(table).empty());
}

// ---- the drawing space ----------------------------------------------------------------------

TEST(GraphSpaceTest, OneLogicalUnitIsATenthOfAMillimetreAtTheZoom)
{
    // 254 pixels of a 96-dpi screen: 96 x 254 / 254 = 96 device pixels for the full extent.
    GraphSpace s = ComputeGraphSpace(SIZE{254, 508}, 96, 96, 1, 1, 1, 1);
    // The window is the extent itself, in tenths of a millimetre.
    EXPECT_EQ(254, s.window.cx);
    EXPECT_EQ(508, s.window.cy);
    EXPECT_EQ(96, s.viewport.cx);
    // 508 × 96 / 254 = 192.
    EXPECT_EQ(192, s.viewport.cy);
    // Twice the zoom on a 600-dpi printer.
    s = ComputeGraphSpace(SIZE{254, 254}, 600, 600, 2, 1, 1, 2);
    EXPECT_EQ(1200, s.viewport.cx);
    EXPECT_EQ(300, s.viewport.cy);
    // Never below 1.
    s = ComputeGraphSpace(SIZE{1, 0}, 96, 96, 1, 1, 1, 1);
    // 1 × 96 / 254 is under one pixel and 0 is nothing; both are raised to 1.
    EXPECT_EQ(1, s.viewport.cx);
    EXPECT_EQ(1, s.viewport.cy);
}

TEST(GraphSpaceTest, MousePositionsAreScaledAndRoundedHalfAwayFromZero)
{
    // The scale is the extent over the rectangle's size: 500 / 200 and 250 / 100 both give 2.5.
    const GraphScale scale = ComputeGraphScale(RECT{100, 100, 300, 200}, SIZE{500, 250});
    EXPECT_FLOAT_EQ(2.5f, scale.x);
    EXPECT_FLOAT_EQ(2.5f, scale.y);
    const POINT p = GraphPointFromMouse(POINT{3, -3}, scale);  // 7.5 and -7.5
    // 7.5 goes up to 8 and -7.5 down to -8, away from zero both ways.
    EXPECT_EQ(8, p.x);
    EXPECT_EQ(-8, p.y);
    // An empty rectangle gives a scale of 0 rather than a division by zero.
    const GraphScale none = ComputeGraphScale(RECT{0, 0, 0, 0}, SIZE{500, 250});
    EXPECT_EQ(0.0f, none.x);
}

// ---- the request stream ---------------------------------------------------------------------

std::vector<std::uint8_t> BytesOf(IStream* stream)
{
    std::vector<std::uint8_t> out;
    EXPECT_HR(S_OK, qel::anadata::ReadWholeStream(stream, out));
    return out;
}

TEST(AnaRequestStoreTest, AFrequencyRequestIsHeaderEmptyHeadAndZeroedRecord)
{
    CAnaRequestStore store;
    ASSERT_HR(S_OK, store.ResetFrequency(4));
    // 28 + 16 + 84 + 4 x 4 = 144
    HandBytes expected(144);
    // Header: the total 144 at +4, 16 at +8, the record's 100 bytes at +12, one record at +16, and
    // that record first and last at 28; the 16-byte head at 28 and the record from 44 are zero.
    expected.u32(0, 0).u32(4, 144).u32(8, 16).u32(12, 100).u32(16, 1).u32(20, 28).u32(24, 28);
    EXPECT_EQ(expected.b, BytesOf(store.GetStream()));

    ASSERT_EQ(100u, store.Record().size());
    // Record byte 8 lands at stream offset 44 + 8 = 52 once it is written.
    store.Record()[8] = 0x7F;
    ASSERT_HR(S_OK, store.WriteRecord());
    // WriteRecord copies the record in at 44, with its first two words reading 100, while the head
    // at 28 stays zero.
    expected.u32(44, 100).u32(48, 100).u32(52, 0x7F);
    EXPECT_EQ(expected.b, BytesOf(store.GetStream()));

    // A smaller request shrinks the stream; its zeroed record reaches the stream with the
    // next WriteRecord, which every request makes before the SDK is called.
    ASSERT_HR(S_OK, store.ResetFrequency(0));
    const std::vector<std::uint8_t> reset = BytesOf(store.GetStream());
    HandBytes smaller(128);
    smaller.u32(4, 128).u32(8, 16).u32(12, 84).u32(16, 1).u32(20, 28).u32(24, 28);
    ASSERT_EQ(128u, reset.size());
    // Only the first 44 bytes are compared, because the record area still holds the old record
    // until WriteRecord runs.
    EXPECT_TRUE(std::equal(reset.begin(), reset.begin() + 44, smaller.b.begin()));
    ASSERT_HR(S_OK, store.WriteRecord());
    // The rewritten record's first word is now 84, which is 84 + 0 × 4; the second word still
    // reads 100.
    smaller.u32(44, 84).u32(48, 100);
    EXPECT_EQ(smaller.b, BytesOf(store.GetStream()));
}

TEST(AnaRequestStoreTest, ReadRecordSeesWhatTheSdkWroteIntoTheStream)
{
    CAnaRequestStore store;
    // Before any request there is no record to read.
    EXPECT_TRUE(store.ReadRecord().empty());  // nothing asked for yet
    ASSERT_HR(S_OK, store.ResetFrequency(2));
    IStream* s = store.GetStream();
    // The SDK's answer: the largest class at +68 and the two classes from +84.
    HandBytes answer;
    // The answer's first word, 92, is its length, and ReadRecord returns that many bytes from
    // offset 44.
    answer.u32(0, 92).u32(4, 100).u32(68, 9).u32(84, 4).u32(88, 9);
    LARGE_INTEGER at{};
    at.QuadPart = 44;
    ASSERT_HR(S_OK, s->Seek(at, STREAM_SEEK_SET, nullptr));
    ASSERT_HR(S_OK, s->Write(answer.b.data(), 92, nullptr));
    const std::span<std::uint8_t> record = store.ReadRecord();
    // The length comes from the stream, not from the 100-byte record the request wrote.
    ASSERT_EQ(92u, record.size());
    EXPECT_TRUE(std::equal(record.begin(), record.end(), answer.b.begin()));
    EXPECT_HR(E_INVALIDARG, store.ResetFrequency(0xFFFFFFF0u));  // more classes than a stream holds
}

// A stream with one record at 28: a stated value count at +28, then held values 16 bytes apart
// from +32, each a double 20.0 + i followed by a state word, 1 for value 1 and 2 for the others.
HandBytes IrValues(std::uint32_t statedCount, std::uint32_t heldValues)
{
    HandBytes h(36 + 16 * heldValues);
    h.header(36 + 16 * heldValues, 0, 1, 28, 28);
    h.u32(28, statedCount);
    for (std::uint32_t i = 0; i < heldValues; ++i) h.f64(32 + 16 * i, 20.0 + i).i32(40 + 16 * i, i == 1 ? 1 : 2);
    return h;
}

TEST(AnaRequestStoreTest, IrValuesAreReadByCountAndIndex)
{
    CAnaRequestStore store;
    // Before GetStream there is no stream, so the count is 0.
    EXPECT_EQ(0u, store.ReadCount());  // no stream yet: nothing to read
    // GetStream makes the stream that the test writes its values into.
    IStream* s = store.GetStream();
    ASSERT_NE(nullptr, s);
    const HandBytes h = IrValues(3, 3);
    ASSERT_HR(S_OK, s->Write(h.b.data(), static_cast<ULONG>(h.b.size()), nullptr));
    ASSERT_EQ(3u, store.ReadCount());
    QelStatedValue v;
    ASSERT_TRUE(store.GetValue(0, v));
    // Value 0 is 20.0 with state 2; value 1 is 21.0 with state 1.
    EXPECT_EQ((QelStatedValue{20.0, 2, 0}), v);
    ASSERT_TRUE(store.GetValue(1, v));
    EXPECT_EQ((QelStatedValue{21.0, 1, 0}), v);
    ASSERT_TRUE(store.GetValue(2, v));
    EXPECT_EQ(22.0, v.value);
    // Index 3 equals the count and is refused, as is the largest possible index.
    EXPECT_FALSE(store.GetValue(3, v));
    EXPECT_FALSE(store.GetValue(0xFFFFFFFFu, v));
}

struct BadIrCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t count;
};

TEST(AnaRequestStoreTest, ACountBeyondTheStreamOrAMissingRecordGivesOnlyWhatIsThere)
{
    // Zeroing the record fields at +16, +20 and +24 leaves a header that names no record.
    HandBytes noRecord = IrValues(0, 0);
    noRecord.u32(16, 0).u32(20, 0).u32(24, 0);
    HandBytes past = IrValues(2, 2);
    // The first record is moved to 5000, past the end of the stream.
    past.u32(20, 5000);
    // Each case's count is the number of values the stream really holds: a stated 1000000 with 2
    // held gives 2, and 0xFFFFFFFF with 1 held gives 1.
    const std::vector<BadIrCase> cases = {
        {"count larger than the values", IrValues(1000000, 2).b, 2},
        {"count near the u32 limit", IrValues(0xFFFFFFFFu, 1).b, 1},
        {"empty line", IrValues(0, 0).b, 0},
        {"header naming no record", noRecord.b, 0},
        {"record past the end", past.b, 0},
        {"header cut short", std::vector<std::uint8_t>(20, 0), 0},
        {"empty stream", {}, 0},
    };
    for (const BadIrCase& c : cases) {
        SCOPED_TRACE(c.name);
        CAnaRequestStore store;
        IStream* s = store.GetStream();
        // The empty-stream case writes nothing.
        if (!c.bytes.empty()) {
            ASSERT_HR(S_OK, s->Write(c.bytes.data(), static_cast<ULONG>(c.bytes.size()), nullptr));
        }
        EXPECT_EQ(c.count, store.ReadCount());
        QelStatedValue v;
        // The index equal to the count is always refused; the last index, when there is one, is
        // read below.
        EXPECT_FALSE(store.GetValue(c.count, v));
        if (c.count > 0) {
            EXPECT_TRUE(store.GetValue(c.count - 1, v));
        }
    }
}

// ---- the analysis series --------------------------------------------------------------------

constexpr std::uint32_t kSlot = 1656;
// Records sit 1656 apart from offset 28, each a 16-byte head followed by a 1640-byte record, the
// size the header is given below.
constexpr std::uint32_t Slot(std::uint32_t i) { return 28 + i * kSlot; }

struct Rec {
    std::int32_t id;
    std::int32_t key;
    std::int32_t type;
    std::u16string label;
};

// The SDK's analysis stream with these records chained in slot order.
HandBytes StreamWith(const std::vector<Rec>& recs)
{
    const auto n = static_cast<std::uint32_t>(recs.size());
    HandBytes h(Slot(n));
    // Header: stream size, record size 1640, record count, and the first and last slots, both 0
    // when there are no records.
    h.header(Slot(n), 1640, n, n ? Slot(0) : 0, n ? Slot(n - 1) : 0);
    for (std::uint32_t i = 0; i < n; ++i) {
        // Each head holds the id and links to the previous and next slots; the ends link to 0.
        h.head(Slot(i), static_cast<std::uint32_t>(recs[i].id), i ? Slot(i - 1) : 0, i + 1 < n ? Slot(i + 1) : 0);
        // The record body starts after its 16-byte head, and the type word sits 12 into the body.
        h.minimalRecord(Slot(i) + 16, recs[i].id, recs[i].key, recs[i].label);
        h.i32(Slot(i) + 16 + 12, recs[i].type);
    }
    return h;
}

// A fake analysis object on the test's stack: a single object answers every analysis interface,
// hands out clones of its stream and logs each subscribe and unsubscribe call.
class FakeAnalysis final : public com::DualImpl<IQelAnalysis3, IQelAnalysis3NotImpl> {
public:
    CComPtr<IStream> stream;
    std::vector<std::string> calls;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // All three analysis interfaces, IDispatch and IUnknown are this same object.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IQelAnalysis || riid == IID_IQelAnalysis2 ||
            riid == IID_IQelAnalysis3) {
            *ppv = static_cast<IQelAnalysis3*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // The count starts at 1, and the object is never freed, since it lives on the stack.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }

    HRESULT STDMETHODCALLTYPE SubscribeAnaData(LONG* cookie, IStream** out) override
    {
        calls.push_back("sub");
        *cookie = 77;
        // Gives cookie 77 and a clone of the stream; the clone shares the stream's data, so later
        // Replace calls reach the subscriber.
        return stream->Clone(out);
    }
    HRESULT STDMETHODCALLTYPE UnSubscribeAnaData(LONG cookie, LONG* error) override
    {
        calls.push_back("unsub " + std::to_string(cookie));
        *error = 0;
        return S_OK;
    }
    // Rewrites the shared stream in place by truncating, rewinding and writing, so a clone already
    // handed out sees the new bytes.
    void Replace(const HandBytes& h)
    {
        ULARGE_INTEGER zero{};
        stream->SetSize(zero);
        LARGE_INTEGER at{};
        stream->Seek(at, STREAM_SEEK_SET, nullptr);
        stream->Write(h.b.data(), static_cast<ULONG>(h.b.size()), nullptr);
    }

    ULONG refs = 1;
};

// The records' ids in order, so a whole list can be compared in one check.
std::vector<LONG> Ids(const std::vector<AnaDataRecord>& records)
{
    std::vector<LONG> ids;
    for (const AnaDataRecord& r : records) ids.push_back(r.id);
    return ids;
}

TEST(AnaListTest, SelectsByTypeAndSortsByKeyThenId)
{
    FakeAnalysis sdk;
    sdk.stream = StreamOf(StreamWith({{12, 3, 64, u"Li3"},
                                      {5, 3, 128, u"Pl1"},
                                      {40, 1, 4, u"Bx1"},
                                      {7, 1, 64, u"Li1"},
                                      {12, 0, 64, u"again"}})
                              .b);
    CAnaList list(&sdk);
    // 192 takes types 64 and 128 and leaves out type 4, so ids 5, 7 and 12 are held, with the
    // second id 12 dropped; GetAt reads them by id, 5 first and 12 last.
    ASSERT_TRUE(list.Select(192));
    ASSERT_EQ(3u, list.Count());
    AnaDataRecord r;
    ASSERT_TRUE(list.GetAt(0, r));
    EXPECT_EQ(5, r.id);
    ASSERT_TRUE(list.GetAt(2, r));
    EXPECT_EQ(12, r.id);
    EXPECT_EQ(u"Li3", r.label);  // the first record of a repeated id stays
    EXPECT_FALSE(list.GetAt(3, r));

    std::vector<AnaDataRecord> sorted;
    ASSERT_TRUE(list.SortedByKey(192, sorted));
    // Sorted by key, then id: id 7 has key 1, then ids 5 and 12 share key 3 and go in id order.
    EXPECT_EQ((std::vector<LONG>{7, 5, 12}), Ids(sorted));
    // A type within the selection narrows the sort to ids 7 and 12.
    ASSERT_TRUE(list.SortedByKey(64, sorted));
    EXPECT_EQ((std::vector<LONG>{7, 12}), Ids(sorted));
    EXPECT_FALSE(list.SortedByKey(4, sorted));  // selected with 192: the box is not held
    EXPECT_TRUE(sorted.empty());

    // No record has a type within 2, so Select fails and the list is emptied.
    EXPECT_FALSE(list.Select(2));
    EXPECT_EQ(0u, list.Count());
}

TEST(AnaSeriesTest, FollowsItsMeasurementAndReadsTheRecordFields)
{
    HandBytes h = StreamWith({{3, 1, 64, u"Li1"}, {9, 2, 64, u"Li2"}});
    // Offset of the second record's body, the record with id 9 that the series follows.
    const std::size_t r = Slot(1) + 16;
    // Cursor enabled at +212, cursor index at +232, and its position at +236 and +240.
    h.i32(r + 212, 1).i32(r + 232, 17).i32(r + 236, 120).i32(r + 240, 80);
    // Three statistics at +296, +312 and +328, each a double with its state word 8 bytes later.
    h.f64(r + 296, 18.5).i32(r + 304, 2).f64(r + 312, 31.0).i32(r + 320, 2).f64(r + 328, 24.0).i32(r + 336, 1);
    FakeAnalysis sdk;
    sdk.stream = StreamOf(h.b);
    {
        // Construction subscribes, as the call log shows.
        CAnaSeries series(&sdk, 9);
        ASSERT_NE(nullptr, series.Record());
        EXPECT_EQ(u"Li2", series.GetLabel());
        EXPECT_EQ(1, series.GetCursorEnabled());
        EXPECT_EQ(17, series.GetCursorIndex());
        EXPECT_EQ(120, series.GetCursorPos().x);
        EXPECT_EQ(80, series.GetCursorPos().y);
        const auto stats = series.GetStatistics();
        EXPECT_EQ((QelStatedValue{18.5, 2, 0}), stats[0]);
        EXPECT_EQ((QelStatedValue{31.0, 2, 0}), stats[1]);
        EXPECT_EQ((QelStatedValue{24.0, 1, 0}), stats[2]);
        EXPECT_NE(nullptr, series.GetStream());

        // The measurement is deleted: the series has no record and answers its defaults.
        sdk.Replace(StreamWith({{3, 1, 64, u"Li1"}}));
        series.Refresh();
        EXPECT_EQ(nullptr, series.Record());
        EXPECT_EQ(u"", series.GetLabel());
        EXPECT_EQ(0, series.GetCursorEnabled());
        EXPECT_EQ(0, series.GetCursorIndex());
        EXPECT_EQ(0, series.GetCursorPos().x);
        EXPECT_EQ(QelStatedValue{}, series.GetStatistics()[0]);
    }
    // Leaving the block destroyed the series, which unsubscribed with cookie 77 from the subscribe
    // call.
    EXPECT_EQ((std::vector<std::string>{"sub", "unsub 77"}), sdk.calls);
}

TEST(AnaSeriesTest, WithoutAnAnalysisInterfaceTheSeriesIsEmpty)
{
    // With no analysis interface there is nothing to subscribe to and no record.
    CAnaSeries series(nullptr, 1);
    EXPECT_EQ(nullptr, series.Record());
    EXPECT_EQ(u"", series.GetLabel());
}

}  // namespace
