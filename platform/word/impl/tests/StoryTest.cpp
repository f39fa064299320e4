// The story: how edits move anchors, what the structure primitives do to units and
// records, and that every edit keeps the story's rules.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/Story.h"

using namespace word::model;

namespace {

#define EXPECT_VALID(story) EXPECT_EQ("", (story).checkInvariants())
#define EDIT(story, expr)                   \
    do {                                    \
        ASSERT_EQ(Status::Ok, (expr));      \
        EXPECT_VALID(story);                \
    } while (0)

std::u16string Units(const Story& s) { return std::u16string(s.units()); }

// "ab\r" then a 2x2 table in front of "cd\r", then the final mark:
// 0 a 1 b 2 \r | 3 c11 mark(3) 4 c12 mark(4) 5 row(5) 6 c21(6) 7 c22(7) 8 row(8) | 9 c 10 d 11 \r 12 \r
void BuildTableStory(Story& s)
{
    ASSERT_EQ(Status::Ok, s.insert(0, u"ab\rcd\r", {}));
    ASSERT_EQ(Status::Ok, s.insertTable(3, 2, 2, 100.0f, {}));
    ASSERT_EQ(u"ab\r\a\a\a\a\a\acd\r\r", Units(s));
}

struct PositionCase {
    const char* name;
    std::function<void(Story&)> setup;
    Pos rangeStart, rangeEnd;      // a non-collapsed anchor
    Pos caret;                     // a collapsed anchor
    std::function<Status(Story&)> edit;
    Pos wantStart, wantEnd, wantCaret;
    int wantBookmarks;             // bookmarks left (one laid over the range), -1: not checked
};

void Plain(Story& s) { ASSERT_EQ(Status::Ok, s.insert(0, u"abcdef", {})); }  // "abcdef\r"

const PositionCase kPositionCases[] = {
    {"insert_before", Plain, 2, 4, 3, [](Story& s) { return s.insert(1, u"XY", {}); }, 4, 6, 5, 1},
    {"insert_at_start", Plain, 2, 4, 3, [](Story& s) { return s.insert(2, u"XY", {}); }, 4, 6, 5, 1},
    {"insert_inside", Plain, 2, 4, 3, [](Story& s) { return s.insert(3, u"XY", {}); }, 2, 6, 3, 1},
    {"insert_at_end", Plain, 2, 4, 4, [](Story& s) { return s.insert(4, u"XY", {}); }, 2, 4, 4, 1},
    {"insert_after", Plain, 2, 4, 3, [](Story& s) { return s.insert(5, u"XY", {}); }, 2, 4, 3, 1},
    {"insert_at_caret_keeps_it", Plain, 0, 1, 3, [](Story& s) { return s.insert(3, u"XY", {}); }, 0, 1, 3, 1},
    {"erase_covering_removes_bookmark", Plain, 2, 4, 3, [](Story& s) { return s.erase(1, 5); }, 1, 1, 1, 0},
    {"erase_clipping", Plain, 2, 4, 5, [](Story& s) { return s.erase(3, 6); }, 2, 3, 3, 1},
    {"erase_before", Plain, 2, 4, 3, [](Story& s) { return s.erase(0, 2); }, 0, 2, 1, 1},
    {"erase_equal_span_removes_bookmark", Plain, 2, 4, 3, [](Story& s) { return s.erase(2, 4); }, 2, 2, 2, 0},
    // A unit typed at a table's start goes into cell (1,1); the table start stays.
    {"insert_at_table_start", BuildTableStory, 3, 9, 3, [](Story& s) { return s.insert(3, u"X", {}); }, 4, 10, 3, 1},
    // An added last row grows a range that covers the whole table...
    {"row_add_grows_table_range", BuildTableStory, 3, 9, 9,
     [](Story& s) { return s.insertRow(0, std::nullopt); }, 3, 12, 9, 1},
    // ...a row added before row 1 falls outside it.
    {"row_add_before_first_not", BuildTableStory, 3, 9, 0,
     [](Story& s) { return s.insertRow(0, 0u); }, 6, 12, 0, 1},
    {"row_delete_first_shrinks", BuildTableStory, 3, 9, 10,
     [](Story& s) { return s.eraseRows(0, 0, 1); }, 3, 6, 7, 1},
    {"table_delete_removes_bookmark", BuildTableStory, 3, 9, 10,
     [](Story& s) { return s.eraseRows(0, 0, 2); }, 3, 3, 4, 0},
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

class Positions : public ::testing::TestWithParam<PositionCase> {};

TEST_P(Positions, AnchorsMoveByTheRule)
{
    const PositionCase& c = GetParam();
    Story s;
    c.setup(s);
    auto range = s.makeAnchor(c.rangeStart, c.rangeEnd);
    auto caret = s.makeAnchor(c.caret, c.caret);
    s.addBookmark(u"mark", c.rangeStart, c.rangeEnd);
    EXPECT_VALID(s);

    ASSERT_EQ(Status::Ok, c.edit(s));
    EXPECT_VALID(s);
    EXPECT_EQ(c.wantStart, range->start);
    EXPECT_EQ(c.wantEnd, range->end);
    EXPECT_EQ(c.wantCaret, caret->start);
    EXPECT_EQ(c.wantCaret, caret->end);
    if (c.wantBookmarks >= 0) {
        ASSERT_EQ(static_cast<size_t>(c.wantBookmarks), s.state().bookmarks.size());
        if (c.wantBookmarks == 1) {
            EXPECT_EQ(c.wantStart, s.state().bookmarks[0].start);
            EXPECT_EQ(c.wantEnd, s.state().bookmarks[0].end);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Story, Positions, ::testing::ValuesIn(kPositionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StoryTest, TableUnitsAndIndexFollowTheRows)
{
    Story s;
    BuildTableStory(s);
    EXPECT_VALID(s);
    const Index& idx = s.index();
    ASSERT_EQ(1u, idx.tables.size());
    EXPECT_EQ(3u, idx.tables[0].start);
    EXPECT_EQ(9u, idx.tables[0].end);
    EXPECT_EQ(5u, s.rowLoc(0, 0).mark);
    EXPECT_EQ(6u, s.cellLoc(0, 1, 0).start);
    EXPECT_EQ(7u, s.cellLoc(0, 1, 1).mark);
    // Every record resolves by id; a removed row no longer does.
    const std::uint32_t row2 = s.state().tables[0].rows[1].id;
    EXPECT_EQ(ElementKind::Row, s.find(row2).kind);
    EDIT(s, s.eraseRows(0, 1, 1));
    EXPECT_EQ(ElementKind::None, s.find(row2).kind);
}

TEST(StoryTest, TableGoesOnlyAtAParagraphStartOutsideTablesAndFields)
{
    Story s;
    BuildTableStory(s);
    EXPECT_EQ(Status::NotAvailable, s.insertTable(1, 1, 1, 10, {}));   // mid-paragraph
    EXPECT_EQ(Status::NotAvailable, s.insertTable(4, 1, 1, 10, {}));   // in a table
    EXPECT_EQ(Status::NotAvailable, s.insertTable(9, 1, 1, 10, {}));   // right after a table
    EDIT(s, s.insertField(0, u" PAGE ", u"1", {}));
    EXPECT_EQ(Status::NotAvailable, s.insertTable(3, 1, 1, 10, {}));   // inside the field
    EXPECT_VALID(s);
}

TEST(StoryTest, BreaksAndMarkersAreRefusedWhereTheyWouldBreakStructure)
{
    Story s;
    BuildTableStory(s);
    EXPECT_EQ(Status::NotAvailable, s.insert(3, u"\f", {}));       // page break in a cell
    EXPECT_EQ(Status::NotAvailable, s.insert(5, u"x", {}));        // between last cell and row mark
    EXPECT_EQ(Status::NotAvailable, s.insert(0, u"a\ab", {}));     // a cell mark as text
    EXPECT_EQ(Status::NotAvailable, s.erase(4, 6));                // cuts cell marks
    EXPECT_EQ(Status::NotAvailable, s.erase(2, 3));                // the mark in front of the table
    EXPECT_EQ(Status::OutOfRange, s.erase(0, s.length()));         // the final mark
    EXPECT_EQ(u"ab\r\a\a\a\a\a\acd\r\r", Units(s));
    EXPECT_VALID(s);
}

TEST(StoryTest, EraseSpanKeepsCellMarksAndTheMarkBeforeASurvivingTable)
{
    Story s;
    BuildTableStory(s);
    EDIT(s, s.insert(3, u"11", {}));   // cell (1,1)
    EDIT(s, s.insert(6, u"12", {}));   // cell (1,2)
    ASSERT_EQ(u"ab\r11\a12\a\a\a\a\acd\r\r", Units(s));
    // From "b" into cell (1,2): the text before goes, the mark before the table stays,
    // cell contents go, marks stay.
    EDIT(s, s.eraseSpan(1, 7));
    EXPECT_EQ(u"a\r\a2\a\a\a\a\acd\r\r", Units(s));
}

TEST(StoryTest, EraseSpanTakesWholeRowsAndWholeTables)
{
    Story s;
    BuildTableStory(s);
    EDIT(s, s.eraseSpan(6, 9));  // the whole second row
    EXPECT_EQ(u"ab\r\a\a\acd\r\r", Units(s));
    EXPECT_EQ(1u, s.state().tables[0].rows.size());
    EDIT(s, s.eraseSpan(0, s.length()));  // everything: the final mark survives
    EXPECT_EQ(u"\r", Units(s));
    EXPECT_TRUE(s.state().tables.empty());
}

TEST(StoryTest, EraseSpanWidensToWholeFields)
{
    Story s;
    EDIT(s, s.insert(0, u"ab", {}));
    EDIT(s, s.insertField(1, u" DOCVARIABLE x ", u"val", {}));
    ASSERT_EQ(1u, s.state().fields.size());
    const FieldLoc f = s.index().fields[0];
    EXPECT_EQ(1u, f.begin);
    EXPECT_EQ(17u, f.separator);
    EXPECT_EQ(21u, f.end);
    EDIT(s, s.eraseSpan(19, 23));  // from inside the result past the end
    EXPECT_EQ(u"a\r", Units(s));
    EXPECT_TRUE(s.state().fields.empty());
    // Text inside a code is plain text: editing it keeps the field.
    EDIT(s, s.insertField(0, u" AB ", u"", {}));
    EDIT(s, s.eraseSpan(1, 5));
    EXPECT_EQ(u"\x13\x14\x15" u"a\r", Units(s));
    EXPECT_EQ(Status::NotAvailable, s.insertField(1, u"x", u"", {}));  // a field in a field
}

TEST(StoryTest, MergeJoinsCellsWithParagraphMarks)
{
    Story s;
    BuildTableStory(s);
    EDIT(s, s.insert(4, u"y", {}));
    EDIT(s, s.insert(3, u"x", {}));
    EDIT(s, s.mergeCells(0, 0));
    EXPECT_EQ(u"ab\rx\ry\a\a\a\a\acd\r\r", Units(s));
    ASSERT_EQ(1u, s.state().tables[0].rows[0].cells.size());
    EXPECT_FLOAT_EQ(200.0f, s.state().tables[0].rows[0].cells[0].width);
}

TEST(StoryTest, FormatRunsFollowEditsAndReportMixedRanges)
{
    Story s;
    EDIT(s, s.insert(0, u"abcd", {}));
    EDIT(s, s.setBold(1, 3, true));
    EDIT(s, s.setColor(0, 2, 0x0000FFu));
    EXPECT_EQ(std::optional<bool>(true), s.boldOf(1, 3));
    EXPECT_EQ(std::nullopt, s.boldOf(0, 3));
    EXPECT_EQ(std::optional<std::uint32_t>(0x0000FFu), s.colorOf(1, 1));  // collapsed: the unit at start
    EXPECT_EQ(std::nullopt, s.colorOf(0, 4));
    EDIT(s, s.erase(1, 3));
    EXPECT_EQ(std::optional<bool>(false), s.boldOf(0, s.length()));
}

TEST(StoryTest, RestoreClampsAnchorsAndKeepsIdsFresh)
{
    Story s;
    const StoryState empty = s.snapshot();
    EDIT(s, s.insert(0, u"hello", {}));
    EDIT(s, s.insertTable(0, 1, 1, 10, {}));
    const std::uint32_t tableId = s.state().tables[0].id;
    auto caret = s.makeAnchor(7, 7);
    s.restore(empty);
    EXPECT_VALID(s);
    EXPECT_EQ(1u, caret->start);
    EXPECT_EQ(ElementKind::None, s.find(tableId).kind);
    // An id given after the restore is never the old table's.
    EDIT(s, s.insertTable(0, 1, 1, 10, {}));
    EXPECT_NE(tableId, s.state().tables[0].id);
}

TEST(StoryTest, InvariantsNameTheBrokenRule)
{
    StoryState bad;
    bad.units = {u'a', kCellMark, kParagraph};
    bad.runs = {word::model::Run{3, {}}};
    EXPECT_NE(std::string::npos, Story(bad).checkInvariants().find("cell mark outside a table"));

    StoryState noEnd;
    noEnd.units = {u'a'};
    noEnd.runs = {word::model::Run{1, {}}};
    EXPECT_NE(std::string::npos, Story(noEnd).checkInvariants().find("does not end with a paragraph mark"));

    StoryState openField;
    openField.units = {kFieldBegin, u'x', kFieldSeparator, kParagraph};
    openField.runs = {word::model::Run{4, {}}};
    openField.fields = {FieldRec{1, false}};
    EXPECT_NE(std::string::npos, Story(openField).checkInvariants().find("field not closed"));
}

}  // namespace
