// The content stream: its bytes against the record layout written out by hand, a round
// trip of every record kind, and damaged streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Content.h"
#include "testing/support.h"
#include "word/errors.h"

using namespace word::model;

namespace {

// One paragraph "A" + a field { P | 1 } + the mark, with bookmark "b" over the "A".
DocumentContent OneParagraph()
{
    DocumentContent c;
    c.builtIn = DefaultBuiltIns();
    StoredStory main;
    // The seven units are 'A', a field whose code is "P" and whose result is "1", and the
    // paragraph mark; the single run of length 7 covers all of them, as the STRY run count and
    // length in kOneParagraphBytes require.
    main.state.units = {u'A', kFieldBegin, u'P', kFieldSeparator, u'1', kFieldEnd, kParagraph};
    main.state.runs = {word::model::Run{7, Format{}}};
    main.state.fields = {FieldRec{1, false}};
    main.state.bookmarks = {BookmarkRec{2, u"b", 0, 1}};
    c.stories.push_back(main);
    return c;
}

// After the 12-byte header each record is a 4-byte tag and a 4-byte little-endian size that counts
// only what follows it. The STRY body runs from offset 20 to 57 (38 bytes), the FLDS body from 66
// to 77 (12 bytes) and the BKMK body from 86 to 107 (22 bytes), so the stream is 108 bytes. The
// offsets in kDamages and the cut point in the truncation test count into this table.
const std::vector<std::uint8_t> kOneParagraphBytes = {
    'Q', 'W', 'D', 'C',          // magic
    0x01, 0x00,                  // major 1
    0x00, 0x00,                  // minor 0
    0x00, 0x00, 0x00, 0x00,      // flags: a document
    // STRY
    'S', 'T', 'R', 'Y',
    38, 0x00, 0x00, 0x00,        // size
    0x01, 0x00,                  // story 1 (main)
    0x00, 0x00,                  // reserved
    0x07, 0x00, 0x00, 0x00,      // 7 units
    'A', 0x00, 0x13, 0x00, 'P', 0x00, 0x14, 0x00, '1', 0x00, 0x15, 0x00, 0x0D, 0x00,
    0x01, 0x00, 0x00, 0x00,      // 1 run
    0x07, 0x00, 0x00, 0x00,      //   length 7
    0x00, 0x00, 0x00, 0x00,      //   not bold, padding
    0x00, 0x00, 0x00, 0xFF,      //   colour: automatic
    // FLDS
    'F', 'L', 'D', 'S',
    12, 0x00, 0x00, 0x00,        // size
    0x01, 0x00, 0x00, 0x00,      // story 1, reserved
    0x01, 0x00, 0x00, 0x00,      // 1 field
    0x00, 0x00, 0x00, 0x00,      //   not locked, padding
    // BKMK
    'B', 'K', 'M', 'K',
    22, 0x00, 0x00, 0x00,        // size
    0x01, 0x00, 0x00, 0x00,      // 1 bookmark
    0x01, 0x00, 0x00, 0x00,      //   story 1, reserved
    0x00, 0x00, 0x00, 0x00,      //   start 0
    0x01, 0x00, 0x00, 0x00,      //   end 1
    0x01, 0x00, 0x00, 0x00,      //   name: 1 unit
    'b', 0x00,
};

TEST(ContentTest, OneParagraphWithABookmarkAndAFieldHasTheseBytes)
{
    // The comparison is byte for byte, so any change to record order, padding or field width in
    // the writer fails here.
    EXPECT_BYTES(kOneParagraphBytes, WriteContent(OneParagraph()));
}

TEST(ContentTest, ReadsTheHandWrittenBytes)
{
    DocumentContent c;
    std::string why;
    // The reason string is passed so that a successful read can be checked to leave it empty.
    ASSERT_HR(S_OK, ReadContent(kOneParagraphBytes, c, &why));
    EXPECT_EQ("", why);
    ASSERT_EQ(1u, c.stories.size());
    // Compared against a freshly built OneParagraph, so the reader must give back exactly the
    // units the writer was given.
    EXPECT_EQ(OneParagraph().stories[0].state.units, c.stories[0].state.units);
    ASSERT_EQ(1u, c.stories[0].state.fields.size());
    ASSERT_EQ(1u, c.stories[0].state.bookmarks.size());
    EXPECT_EQ(u"b", c.stories[0].state.bookmarks[0].name);
    EXPECT_EQ(1u, c.stories[0].state.bookmarks[0].end);
}

TEST(ContentTest, EveryRecordKindSurvivesARoundTrip)
{
    DocumentContent c = OneParagraph();
    c.isTemplate = true;
    c.attachedTemplate = u"/t/Report.dot";
    Story s;
    // A bold run with a colour, so that formatting other than the default is written and read
    // back.
    ASSERT_EQ(Status::Ok, s.insert(0, u"x\r", Format{true, 0x0000FF}));
    ASSERT_EQ(Status::Ok, s.insertTable(2, 2, 3, 50.5f, {}));
    s.tableRecord(0).rowAlignment = 1;
    s.tableRecord(0).outsideBorder = 0;
    // Merging leaves the second row with one cell. Its expected width of 151.5 is three times the
    // 50.5 passed to insertTable, which checks that merged widths are added and that the sum
    // survives the write.
    ASSERT_EQ(Status::Ok, s.mergeCells(0, 1));
    c.stories.push_back(StoredStory{7, s.snapshot()});
    // One value holds a non-ASCII character and one is empty, so both the length prefix and an
    // empty string are exercised.
    c.variables = {{u"_Tb1", u"12.5 \x00B0" u"C"}, {u"empty", u""}};
    c.builtIn[0] = PropertyValue{kVtBstr, u"Title text", 0};
    c.builtIn[11] = PropertyValue{kVtDate, u"", 45000.5};
    // "VOKR" and "vokr" differ only in case, and both must come back as two separate custom
    // properties.
    c.custom = {{u"VOKR", 1, PropertyValue{kVtI4, u"", 7}},
                {u"vokr", 2, PropertyValue{kVtBool, u"", -1}},
                {u"Ratio", 5, PropertyValue{kVtR8, u"", 0.25}}};

    const auto bytes = WriteContent(c);
    DocumentContent back;
    ASSERT_HR(S_OK, ReadContent(bytes, back));
    EXPECT_TRUE(back.isTemplate);
    EXPECT_EQ(c.attachedTemplate, back.attachedTemplate);
    ASSERT_EQ(2u, back.stories.size());
    const StoryState& t = back.stories[1].state;
    EXPECT_EQ(s.state().units, t.units);
    ASSERT_EQ(1u, t.tables.size());
    EXPECT_EQ(1, t.tables[0].rowAlignment);
    EXPECT_EQ(0, t.tables[0].outsideBorder);
    ASSERT_EQ(1u, t.tables[0].rows[1].cells.size());
    EXPECT_FLOAT_EQ(151.5f, t.tables[0].rows[1].cells[0].width);
    EXPECT_TRUE(t.runs[0].format.bold);
    EXPECT_EQ(c.variables, back.variables);
    EXPECT_EQ(c.builtIn, back.builtIn);
    EXPECT_EQ(c.custom, back.custom);
    // Writing again gives the same bytes.
    EXPECT_BYTES(bytes, WriteContent(back));
}

TEST(ContentTest, TruncationInsideARecordIsABadFile)
{
    const auto& full = kOneParagraphBytes;
    // Record boundaries: a stream cut there is a shorter but well-formed stream only when
    // what is left still matches its units (here: cut before the bookmarks).
    const std::size_t bookmarksAt = full.size() - 30;
    // bookmarksAt is 108 - 30 = 78, the offset of the BKMK tag. A read cut there sees a header,
    // STRY and FLDS that are complete and consistent, so it succeeds. Every other length,
    // including 0, ends inside the header or inside a record.
    for (std::size_t n = 0; n < full.size(); ++n) {
        DocumentContent c;
        // A value is put in before the read so that a failed read can be shown to leave the output
        // untouched.
        c.variables = {{u"kept", u"as it was"}};
        const HRESULT hr = ReadContent(std::span(full.data(), n), c);
        if (n == bookmarksAt) {
            EXPECT_EQ(qeltest::HResultText(S_OK), qeltest::HResultText(hr));
            continue;
        }
        EXPECT_EQ(qeltest::HResultText(WDE_BAD_FILE), qeltest::HResultText(hr)) << "cut at " << n;
        ASSERT_EQ(1u, c.variables.size()) << "a failed read leaves its output alone";
    }
}

// One corruption: name becomes the test name, bytes overwrite the stream starting at offset, and
// rule must equal the reason text ReadContent reports.
struct Damage {
    const char* name;
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
    const char* rule;
};

// Offsets count into kOneParagraphBytes. 16 is the STRY size, 24 the unit count (7 becomes 64
// units, past the 38-byte record), 30 the second unit, 46 the run length (7 becomes 6), 66 the
// FLDS story number, 86 the bookmark count, 94 and 98 the bookmark start and end (start 5 after
// end 1, or end 9 past 7 units), and 102 and 106 the name length and its one unit.
const Damage kDamages[] = {
    {"magic", 0, {'X'}, "the stream starts with QWDC"},
    {"higher_major", 4, {0x02}, "the major version is one we read"},
    {"record_size_past_end", 16, {0xFF, 0xFF}, "a record lies inside the stream"},
    {"unknown_story", 20, {0x02}, "a story has a known number"},
    {"units_past_record", 24, {0x40}, "a story's units lie inside its record"},
    {"run_count_huge", 42, {0xFF, 0xFF, 0xFF, 0x7F}, "a story's runs lie inside its record"},
    {"runs_short_of_units", 46, {0x06}, "the runs cover the story's units"},
    {"field_marker_mismatch", 28 + 2, {0x12}, "the stored structure matches the story's units"},
    {"field_count_huge", 70, {0xFF, 0xFF}, "the fields lie inside their record"},
    {"fields_for_missing_story", 66, {0x06}, "fields follow their story"},
    {"bookmark_past_story", 98, {0x09}, "a bookmark lies inside its story"},
    {"bookmark_reversed", 94, {0x05}, "a bookmark lies inside its story"},
    {"bookmark_bad_name", 106, {'-'}, "a bookmark name keeps the naming rule"},
    {"bookmark_name_count_huge", 102, {0xFF, 0xFF, 0xFF}, "a bookmark record is complete"},
    {"bookmark_count_huge", 86, {0xFF, 0xFF}, "the bookmarks lie inside their record"},
};

// With this overload gtest prints a failing parameter by its name rather than dumping the struct's
// bytes.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamagedContent : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedContent, IsABadFileForTheRuleItBreaks)
{
    const Damage& d = GetParam();
    auto bytes = kOneParagraphBytes;
    // Guards against a table entry that would write past the end of the copied stream.
    ASSERT_LE(d.offset + d.bytes.size(), bytes.size());
    std::copy(d.bytes.begin(), d.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(d.offset));
    DocumentContent c;
    std::string why;
    EXPECT_HR(WDE_BAD_FILE, ReadContent(bytes, c, &why));
    // Each corruption must be reported under its own rule, so a check that fires earlier than
    // expected fails this test even though the result is still WDE_BAD_FILE.
    EXPECT_EQ(d.rule, why);
}

INSTANTIATE_TEST_SUITE_P(ContentTest, DamagedContent, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ContentTest, UnknownRecordsArePassedOver)
{
    auto bytes = kOneParagraphBytes;
    const std::vector<std::uint8_t> extra = {'N', 'E', 'X', 'T', 3, 0, 0, 0, 1, 2, 3};
    // The record goes in at offset 12, right after the header and before STRY. Its size of 3
    // covers exactly the payload bytes 1, 2, 3, so the reader must skip by the declared size to
    // land on the STRY tag.
    bytes.insert(bytes.begin() + 12, extra.begin(), extra.end());
    DocumentContent c;
    EXPECT_HR(S_OK, ReadContent(bytes, c));
}

TEST(ContentTest, BookmarkNamesFollowTheNamingRule)
{
    // The 40-letter name is accepted and the 41-letter one is refused, which fixes the length
    // limit at 40. A leading digit, a space, a hyphen, a backslash and the empty name are refused;
    // a lone underscore and a name starting with a non-ASCII letter are accepted.
    struct {
        const char16_t* name;
        bool valid;
    } cases[] = {
        {u"_Tb5", true}, {u"_Tb-5", false}, {u"a", true}, {u"1a", false}, {u"", false}, {u"_", true},
        {u"a b", false}, {u"\x00C4rger_2", true}, {u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true},
        {u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false}, {u"\\Page", false},
    };
    // The name's length is streamed on failure, which tells the two long cases apart.
    for (const auto& c : cases) EXPECT_EQ(c.valid, IsValidBookmarkName(c.name)) << std::u16string(c.name).size();
}

}  // namespace
