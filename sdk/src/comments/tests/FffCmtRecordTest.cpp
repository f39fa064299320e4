// The FFF text-comment record: the escaped text form, the record as written, and reading
// records the SDK wrote, cameras wrote, or nobody should have written.
#include <gtest/gtest.h>

#include <string>

#include "QelError.h"
#include "comments/TextCmtList.h"
#include "testing/support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using qelsdk::BuildFffCmtRecord;
using qelsdk::DecodeCmtText;
using qelsdk::EncodeCmtText;
using qelsdk::ReadFffCmtRecord;

// A record around the given text: the header {53, 2, count, 0, 0, 0} and the 0 after the text.
Bytes RecordOf(const std::string& text, std::uint16_t count = 1)
{
    // Each of the six header values is a little-endian 16-bit word, which makes the 12-byte
    // header; a count of 3 is stored as 3, 0.
    Bytes b = {53, 0, 2, 0, static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8), 0, 0, 0, 0, 0, 0};
    b.insert(b.end(), text.begin(), text.end());
    // With this terminator, a record is the text plus 13 bytes: 12 of header and one 0.
    b.push_back(0);
    return b;
}

TEST(FffCmtRecordTest, EncodingEscapesAllButPrintableAscii)
{
    const struct {
        std::u16string wide;
        std::string encoded;
    } cases[] = {
        {u"North wall 12", "North wall 12"},
        {u" ~!\"#", " ~!\"#"},                     // 0x20 and 0x7E are printable; quotes stay
        {u"a\\b", "a\\\\b"},                        // a backslash doubled
        {u"20\u00B0C", "20\\00b0C"},                // lower-case hex, four digits
        {u"\t\n\x7F", "\\0009\\000a\\007f"},
        {u"\u20AC\uFFFF", "\\20ac\\ffff"},
        {u"\U0001F600", "\\d83d\\de00"},            // each UTF-16 unit of a pair
        {u"", ""},
    };
    // Each case is checked in both directions, so every pair is also a round trip.
    for (const auto& c : cases) {
        EXPECT_EQ(c.encoded, EncodeCmtText(c.wide));
        EXPECT_EQ(c.wide, DecodeCmtText(c.encoded)) << c.encoded;
    }
}

TEST(FffCmtRecordTest, DecodingTakesWhatIsNotAnEscapeAsItStands)
{
    const struct {
        std::string encoded;
        std::u16string wide;
    } cases[] = {
        {"\\00e9", u"\u00E9"},
        {"\\00E9t\\00C9", u"\u00E9t\u00C9"},    // upper-case digits are read too
        {"\\00e", u"\\00e"},                      // three digits
        {"x\\", u"x\\"},                          // a lone backslash at the end
        {"\\g00e9", u"\\g00e9"},
        {"\\00 9", u"\\00 9"},
        {"\\\\00e9", u"\\00e9"},                  // an escaped backslash, then text
        {"\\\\\\", u"\\\\"},
        {"caf\xE9 \x80", u"caf\u00E9 \u20AC"},    // bytes outside escapes are Windows-1252
    };
    // For example, three backslashes decode to two: the first pair is an escaped backslash, and
    // the third, with nothing after it, stays as it is.
    for (const auto& c : cases) EXPECT_EQ(c.wide, DecodeCmtText(c.encoded)) << c.encoded;
}

TEST(FffCmtRecordTest, RecordIsWrittenByteForByte)
{
    CTextCmtList list;
    list.Add(u"Building", u"North wall", false);
    // The entry with an empty label gets no lines, but the others keep their list indices, so the
    // text has .0 and .2 while the header count stays 3.
    list.Add(u"", u"skipped", false);
    list.Add(u"T\u00B0", u"", false);

    const std::string text =
        ".0 index\n"
        ".0.label unicode \"Building\"\n"
        ".0.value unicode \"North wall\"\n"
        ".2 index\n"
        ".2.label unicode \"T\\00b0\"\n"
        ".2.value unicode \"\"\n";
    const Bytes expected = RecordOf(text, 3);
    const Bytes record = BuildFffCmtRecord(list);
    EXPECT_BYTES(expected, record);
    // 12 header bytes plus the terminating 0.
    EXPECT_EQ(text.size() + 13, record.size());
}

TEST(FffCmtRecordTest, EmptyListWritesNoRecord)
{
    CTextCmtList list;
    // An empty list yields no bytes at all, not a header-only record.
    EXPECT_TRUE(BuildFffCmtRecord(list).empty());
}

TEST(FffCmtRecordTest, TextsThatLookLikeKeywordsSurviveTheRoundTrip)
{
    CTextCmtList list;
    const std::pair<std::u16string, std::u16string> entries[] = {
        {u"Note", u"see label \"x\" and value unicode \"y\""},
        {u"value unicode \"tricky\"", u".1.label unicode \"z\""},
        {u"label ", u"text "},
        {u"Pfad", u"C:\\Bilder\\\u00E4\u00F6\u00FC \u20AC"},
        {u"Lines", u"first\nsecond\r\n.3.label unicode \"no\""},
        {u"Empty", u""},
        {u"\"", u"\""},
    };
    // These are added as user entries, yet they come back as file entries whose file value equals
    // the value, because reading sets each pair from the file.
    for (const auto& [label, value] : entries) ASSERT_EQ(0, list.Add(label, value, false));

    CTextCmtList back;
    // Quotes inside unicode text are not escaped, so entries such as the lone quote check that the
    // reader does not end a text at an inner quote.
    ASSERT_EQ(0, ReadFffCmtRecord(back, BuildFffCmtRecord(list)));
    ASSERT_EQ(list.GetCount(), back.GetCount());
    for (size_t i = 0; i < std::size(entries); ++i) {
        EXPECT_EQ(entries[i].first, back.Entries()[i].label);
        EXPECT_EQ(entries[i].second, back.Entries()[i].value);
        EXPECT_EQ(entries[i].second, back.Entries()[i].fileValue);
        EXPECT_TRUE(back.Entries()[i].fromFile);
    }
}

TEST(FffCmtRecordTest, TextAndAsciiKindsAreEightBitText)
{
    const std::string text =
        ".0 index\n"
        ".0.label text \"Raum \xE4\"\n"
        ".0.value ascii \"K\xFC\"hl\\00e9\"\n"  // no escapes in 8-bit kinds; inner quotes kept
        ".1 index\r\n"
        ".1.label unicode \"CRLF\"\r\n"
        ".1.value text \"line\"\r\n";
    // In the text and ascii kinds, bytes are taken as 8-bit text, so \xE4 reads as ä while the
    // value's inner quote and \00e9 stay literal; the CRLF endings of entry 1 read like plain
    // newlines.
    CTextCmtList list;
    ASSERT_EQ(0, ReadFffCmtRecord(list, RecordOf(text, 2)));
    ASSERT_EQ(2, list.GetCount());
    EXPECT_EQ(u"Raum \u00E4", list.Entries()[0].label);
    EXPECT_EQ(u"K\u00FC\"hl\\00e9", list.Entries()[0].value);
    EXPECT_EQ(u"CRLF", list.Entries()[1].label);
    EXPECT_EQ(u"line", list.Entries()[1].value);
}

TEST(FffCmtRecordTest, BigEndianHeaderIsReadAlike)
{
    Bytes record = RecordOf(".0.label unicode \"A\"\n.0.value unicode \"1\"\n");
    // 53, 2 and the count with their bytes swapped: the first word reads 0x3500.
    const Bytes header = {0, 53, 0, 2, 0, 1};
    // Only the first six bytes change; the rest of the header is zero, which reads the same in
    // either byte order.
    std::copy(header.begin(), header.end(), record.begin());
    CTextCmtList list;
    ASSERT_EQ(0, ReadFffCmtRecord(list, record));
    // This record has no index line, so a label line followed by its value line is enough for an
    // entry.
    EXPECT_EQ(0, list.FindIndex(u"A"));
}

TEST(FffCmtRecordTest, ReadingReplacesUserEntriesAndKeepsFileEntries)
{
    CTextCmtList list;
    list.SetByName(u"Camera", u"stored", true);
    list.SetByName(u"Camera", u"user edit", false);
    list.Add(u"Typed", u"by user", false);
    // Camera is a file entry the user edited, Typed is a user entry and Lens is a file entry.
    list.Add(u"Lens", u"old file value", true);

    // Reading first resets while keeping file entries, so Camera returns to its file value and
    // Typed goes. Then "lens" matches Lens without regard to case, so the stored label keeps its
    // case while the value and file value become 25mm.
    ASSERT_EQ(0, ReadFffCmtRecord(list, RecordOf(".0.label unicode \"lens\"\n.0.value unicode \"25mm\"\n")));
    ASSERT_EQ(2, list.GetCount());
    EXPECT_EQ(u"stored", list.Entries()[0].value);
    EXPECT_EQ(u"Lens", list.Entries()[1].label);
    EXPECT_EQ(u"25mm", list.Entries()[1].value);
    EXPECT_EQ(u"25mm", list.Entries()[1].fileValue);
    EXPECT_EQ(-1, list.FindIndex(u"Typed"));
}

TEST(FffCmtRecordTest, MalformedTextEndsTheReadingAndKeepsWhatWasRead)
{
    const std::string good = ".0 index\n.0.label unicode \"A\"\n.0.value unicode \"1\"\n";
    const struct {
        const char* name;
        std::string tail;
        std::u16string lastValue;  // the value of "B" when it was read, else empty
    } cases[] = {
        {"a label without its value", ".1.label unicode \"B\"\n.2.label unicode \"C\"\n.2.value unicode \"3\"\n", u""},
        {"an unknown kind", ".1.label utf8 \"B\"\n.1.value unicode \"2\"\n", u""},
        {"no blank after the keyword", ".1.label\"B\"\n.1.value unicode \"2\"\n", u""},
        {"the value of another entry", ".1.label unicode \"B\"\n.5.value unicode \"2\"\n", u""},
        {"an unquoted value", ".1.label unicode \"B\"\n.1.value unicode 2\n", u"<empty>"},
        {"a value line cut after the kind", ".1.label unicode \"B\"\n.1.value unicode ", u"<empty>"},
        {"an opening quote alone", ".1.label unicode \"B\"\n.1.value unicode \"", u"<empty>"},
        {"no closing quote", ".1.label unicode \"B\"\n.1.value unicode \"2", u"2"},
        {"other lines between", ".1 index\nnoise\n.1.label unicode \"B\"\n#\n.1.value unicode \"2\"\n", u"2"},
    };
    // For a case with an empty lastValue, B must be absent and only A left; "<empty>" marks a B
    // that was read with an empty value.
    for (const auto& c : cases) {
        CTextCmtList list;
        ASSERT_EQ(0, ReadFffCmtRecord(list, RecordOf(good + c.tail))) << c.name;
        // The guard makes an empty list fail the check instead of indexing past its end.
        EXPECT_EQ(u"1", list.Entries().empty() ? u"" : list.Entries()[0].value) << c.name;
        std::u16string value;
        const LONG found = list.GetByName(u"B", value);
        if (c.lastValue.empty()) {
            EXPECT_EQ(QERR_NO_SUCH_COMMENT, found) << c.name;
            EXPECT_EQ(1, list.GetCount()) << c.name;
        } else {
            EXPECT_EQ(0, found) << c.name;
            EXPECT_EQ(c.lastValue == u"<empty>" ? u"" : c.lastValue, value) << c.name;
        }
    }
}

TEST(FffCmtRecordTest, RecordWithoutItsHeaderIsRefusedAndTheListKept)
{
    CTextCmtList list;
    list.Add(u"Typed", u"x", false);
    // Every length from 0 to 11 is short of the 12-byte header, so each call returns
    // QERR_BAD_FORMAT and the user's entry survives.
    for (size_t n = 0; n < 12; ++n) {
        const Bytes shortRecord(n, 0x35);
        EXPECT_EQ(QERR_BAD_FORMAT, ReadFffCmtRecord(list, shortRecord));
        EXPECT_EQ(1, list.GetCount());
    }
}

TEST(FffCmtRecordTest, EveryPrefixOfARecordReadsWithoutHarm)
{
    CTextCmtList source;
    source.Add(u"Building", u"North \u00B0 wall", false);
    source.Add(u"Back\\slash", u"\"q\"", false);
    const Bytes record = BuildFffCmtRecord(source);
    for (size_t n = 0; n <= record.size(); ++n) {
        // A copy of exactly n bytes, so reading past it is caught by the sanitizer.
        const Bytes prefix(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(n));
        CTextCmtList list;
        const LONG r = ReadFffCmtRecord(list, prefix);
        // Once the 12-byte header is present, every prefix reads with 0, however the text after it
        // is cut.
        EXPECT_EQ(n < 12 ? LONG{QERR_BAD_FORMAT} : LONG{0}, r) << n;
        // A prefix can hold at most the source's two entries.
        EXPECT_LE(list.GetCount(), 2) << n;
        // An entry is read only once its value line is complete up to its closing quote or
        // its end; a cut value line may give a shortened value, never a wrong label.
        for (const auto& e : list.Entries()) EXPECT_TRUE(e.label == u"Building" || e.label == u"Back\\slash") << n;
    }
}

}  // namespace
