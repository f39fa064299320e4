// The summary tables' tag: base 36 both ways, the columns a bookmark name describes and
// the name written back from them, the key the add-in files a table under, and the
// headers read from the first row of the table the tag is attached to.
#include "SumTableModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SumTable.h"
#include "WordSession.h"
#include "testing/support.h"
#include "word/wrappers.h"

namespace {

SumColumn Col(std::int32_t type, std::int32_t image, std::int32_t object, std::u16string header = {})
{
    SumColumn c;
    c.valueType = type;
    c.imageNumber = image;
    c.objectNumber = object;
    c.header = std::move(header);
    return c;
}

TEST(SumTableModel, ToBase36)
{
    const struct {
        std::uint32_t n;
        std::u16string text;
    } cases[] = {
        {0, u"0"}, {9, u"9"}, {10, u"A"}, {35, u"Z"}, {36, u"10"}, {98, u"2Q"}, {1295, u"ZZ"}, {1296, u"100"},
        // A negative number is taken as unsigned.
        {0xFFFFFFFFu, u"1Z141Z3"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, ToBase36(c.n)) << c.n;
}

TEST(SumTableModel, FromBase36WithoutFoldingCase)
{
    const struct {
        std::u16string text;
        std::int32_t n;
    } cases[] = {
        {u"2Q", 98}, {u"", -1}, {u"0", 0}, {u"Z", 35}, {u"10", 36}, {u"ZZ", 1295},
        // Lower case counts from 'a' - 55: 42, not 10.
        {u"a", 42}, {u"2q", 2 * 36 + 58},
        // Any other character counts its code minus 48.
        {u"!", 33 - 48}, {u"/", -1},
        // Long texts wrap as 32-bit sums instead of overflowing: 36^16 - 1 is -1 modulo 2^32.
        {u"ZZZZZZZZZZZZZZZZ", -1}, {u"1Z141Z3", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.n, FromBase36(c.text)) << std::string(c.text.begin(), c.text.end());
}

TEST(SumTableModel, TagColumns)
{
    const struct {
        std::u16string tag;
        HRESULT hr;
        std::vector<SumColumn> columns;
    } cases[] = {
        {u"_stb0", S_OK, {}},
        {u"_stb", S_OK, {}},
        {u"", S_OK, {}},
        {u"_stb30X1201212Q11", S_OK, {Col(33, 1, 2), Col(1, 2, 1), Col(98, 1, 1)}},
        {u"_stb00X122P11", S_OK, {Col(33, 1, 2), Col(97, 1, 1)}},
        // Three characters left: the object number is empty, so -1.
        {u"_stb00X1", S_OK, {Col(33, 1, -1)}},
        {u"_stb00X", E_INVALIDARG, {}},
        {u"_stb00", E_INVALIDARG, {}},
        // A bad last group keeps the columns before it.
        {u"_stb00X1201", E_INVALIDARG, {Col(33, 1, 2)}},
        // Whatever the id character is, it is skipped unread.
        {u"_stbz0X12", S_OK, {Col(33, 1, 2)}},
        // Characters outside base 36 still give numbers, possibly negative ones.
        {u"_stb0!!!!", S_OK, {Col(33 * 36 + 33 - 48 * 37, 33 - 48, 33 - 48)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tag.begin(), c.tag.end()));
        SumColumnList columns;
        EXPECT_EQ(c.hr, ParseSumTagColumns(c.tag, columns));
        EXPECT_EQ(c.columns, columns);
    }
}

TEST(SumTableModel, TagWrittenFromColumnsReadsBackTheSame)
{
    const SumColumnList three = {Col(33, 1, 2, u"Max"), Col(1, 2, 1), Col(98, 1, 1)};
    EXPECT_EQ(u"_stb30X1201212Q11", BuildSumTag(3, three));
    EXPECT_EQ(u"_stb00X122P11", BuildSumTag(0, {Col(33, 1, 2), Col(97, 1, 1)}));
    EXPECT_EQ(u"_stbZ", BuildSumTag(35, {}));
    SumColumnList back;
    ASSERT_HR(S_OK, ParseSumTagColumns(BuildSumTag(3, three), back));
    ASSERT_EQ(3u, back.size());
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(three[i].valueType, back[i].valueType);
        EXPECT_EQ(three[i].imageNumber, back[i].imageNumber);
        EXPECT_EQ(three[i].objectNumber, back[i].objectNumber);
    }
}

TEST(SumTableModel, NumbersThatNeedMoreThanTheirCharactersAreNotWritten)
{
    // Each of these would shift every later column when read back.
    for (const SumColumn& bad : {Col(33, 36, 1), Col(33, 1, 36), Col(33, 0, -1), Col(33, -1, 1), Col(1296, 1, 1),
                                 Col(-1, 1, 1)}) {
        SCOPED_TRACE(std::to_string(bad.valueType) + " " + std::to_string(bad.imageNumber) + " " +
                     std::to_string(bad.objectNumber));
        EXPECT_FALSE(FitsSumTag(bad));
        EXPECT_EQ(u"", BuildSumTag(0, {Col(33, 1, 1), bad}));
    }
    EXPECT_TRUE(FitsSumTag(Col(1295, 35, 35)));
    EXPECT_TRUE(FitsSumTag(Col(0, 0, 0)));
    EXPECT_EQ(u"", BuildSumTag(36, {Col(33, 1, 1)}));
}

TEST(SumTableModel, KeyIsTagPathAndName)
{
    EXPECT_EQ(u"_stb00X122P11;C:\\Reports\\Hall 3.doc", SumTableKey(u"_stb00X122P11", u"C:\\Reports", u"Hall 3.doc"));
    EXPECT_EQ(u"_stb0;\\Document1", SumTableKey(u"_stb0", u"", u"Document1"));
    EXPECT_TRUE(IsSumTableTag(u"_stb0"));
    EXPECT_FALSE(IsSumTableTag(u"_Tb1"));
    EXPECT_FALSE(IsSumTableTag(u"_ST"));
}

class SumTableTagOnTable : public ::testing::Test {
protected:
    Word::TablePtr Table() const { return w.doc().GetTables().Item(1); }
    wordtest::WordSession w;
};

TEST_F(SumTableTagOnTable, HeadersComeFromTheFirstRowWithoutTheEndOfCellMarks)
{
    w.paragraph(u"x").table(2, 3, u"_stb30X1201212Q11", {u"Max", u"", u"Free", u"a", u"b", u"c"});
    CSumTable table;
    ASSERT_HR(S_OK, table.Attach(w.app().GetInterfacePtr(), Table().GetInterfacePtr(), u"_stb30X1201212Q11", nullptr,
                                 false));
    const SumColumnList& columns = table.Columns();
    ASSERT_EQ(3u, columns.size());
    EXPECT_EQ(Col(33, 1, 2, u"Max"), columns[0]);
    EXPECT_EQ(Col(1, 2, 1, u""), columns[1]);
    EXPECT_EQ(Col(98, 1, 1, u"Free"), columns[2]);
    for (const SumColumn& c : columns) {
        EXPECT_EQ(0, c.id);
        EXPECT_EQ(0, c.useLabel);
    }
}

TEST_F(SumTableTagOnTable, ABadTagIsReportedAndKeepsTheColumnsReadBeforeIt)
{
    w.table(1, 2, u"_stb00X1201", {u"One", u"Two"});
    CSumTable table;
    EXPECT_HR(E_INVALIDARG,
              table.Attach(w.app().GetInterfacePtr(), Table().GetInterfacePtr(), u"_stb00X1201", nullptr, true));
    ASSERT_EQ(1u, table.Columns().size());
    EXPECT_EQ(Col(33, 1, 2, u"One"), table.Columns()[0]);
    // ParseTag itself appends: nothing is cleared before.
    EXPECT_HR(S_OK, table.ParseTag(u"_stb00X12"));
    EXPECT_EQ(2u, table.Columns().size());
}

TEST_F(SumTableTagOnTable, MoreColumnsThanCellsEndsAtTheFirstMissingCell)
{
    w.table(1, 2, u"_stb0011101110111", {u"A", u"B"});
    CSumTable table;
    EXPECT_TRUE(FAILED(table.ParseTag(u"_stb0011101110111")));  // no table attached yet
    EXPECT_TRUE(table.Columns().empty());
    // Attached, the failure of the word processor is quiet; the two cells give two columns
    // and nothing is filled.
    EXPECT_HR(S_OK, table.Attach(w.app().GetInterfacePtr(), Table().GetInterfacePtr(), u"_stb0011101110111", nullptr,
                                 true));
    ASSERT_EQ(2u, table.Columns().size());
    EXPECT_EQ(u"B", table.Columns()[1].header);
    EXPECT_EQ(1, Table().GetRows().GetCount());
    // A bad tag is reported even when the cells run out first.
    CSumTable bad;
    EXPECT_HR(E_INVALIDARG,
              bad.Attach(w.app().GetInterfacePtr(), Table().GetInterfacePtr(), u"_stb00111011101110", nullptr, true));
}

}  // namespace
