// The comment list: lookups, changes and their bits, and its two archive forms.
#include <gtest/gtest.h>

#include "QelError.h"
#include "SdkTestSupport.h"
#include "comments/TextCmtList.h"
#include "testing/support.h"

namespace {

using sdktest::ArchiveBuilder;
using sdktest::Bytes;

// The expected change bits; results are compared against them as exact masks.
constexpr DWORD kAdded = 0x80000;
constexpr DWORD kChanged = 0x100000;
constexpr DWORD kDeleted = 0x200000;

// A text record as stored: {2n + 22, 103, 1, 0, 0}, the UTF-16 units, a 16-bit 0.
Bytes TextRecordBytes(std::u16string_view text)
{
    // 20 header bytes, two bytes per UTF-16 unit and a two-byte terminator; for example,
    // "Building" with 8 units gives 38.
    const auto size = static_cast<std::uint32_t>(2 * text.size() + 22);
    Bytes b;
    auto u32 = [&](std::uint32_t v) {
        // Least significant byte first.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    u32(size);
    u32(103);
    u32(1);
    u32(0);
    u32(0);
    // Each UTF-16 unit low byte first.
    for (const char16_t u : text) {
        b.push_back(static_cast<std::uint8_t>(u));
        b.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    b.push_back(0);
    b.push_back(0);
    return b;
}

ArchiveBuilder& TextRecord(ArchiveBuilder& b, std::u16string_view text)
{
    const Bytes bytes = TextRecordBytes(text);
    return b.Header(102, static_cast<std::uint32_t>(bytes.size())).Raw(bytes);
}

// The entry record {22, 1000, 1, 0, 0, u16 from-file flag}.
ArchiveBuilder& EntryRecord(ArchiveBuilder& b, bool fromFile)
{
    // The size 22, then 0xE8 0x03 as 1000 little-endian, version 1, two zero words, and then the
    // 16-bit flag.
    return b.Header(102, 22).Raw({22, 0, 0, 0, 0xE8, 0x03, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  static_cast<std::uint8_t>(fromFile ? 1 : 0), 0});
}

Bytes Store(CTextCmtList& list)
{
    CComPtr<IStream> stream = sdktest::StreamOf({});
    {
        CQelArchive ar(true, "T");
        EXPECT_TRUE(ar.Attach(stream));
        list.SerializeList(ar);
        ar.Finish();
    }
    return sdktest::Uncontainer(sdktest::StreamBytes(stream));
}

void Load(CTextCmtList& list, const Bytes& archive)
{
    CComPtr<IStream> stream = sdktest::StreamOf(sdktest::Container(archive));
    CQelArchive ar(false, "T");
    ASSERT_TRUE(ar.Attach(stream));
    list.SerializeList(ar);
}

std::u16string ValueOf(const CTextCmtList& list, std::u16string_view label)
{
    std::u16string value = u"<none>";
    list.GetByName(label, value);
    return value;
}

TEST(TextCmtListTest, IndexOutsideTheListIsRefusedWithItsOwnCode)
{
    CTextCmtList list;
    ASSERT_EQ(0, list.Add(u"Building", u"North wall", false));
    std::u16string label = u"x", value = u"y";
    EXPECT_EQ(QERR_BAD_CHAR, list.GetAt(-1, label, value));  // 43
    EXPECT_EQ(QERR_NO_SUCH_COMMENT, list.GetAt(1, label, value));
    // The failed calls leave the output strings as they were.
    EXPECT_EQ(u"x", label);
    EXPECT_EQ(0, list.GetAt(0, label, value));
    EXPECT_EQ(u"Building", label);
    EXPECT_EQ(u"North wall", value);
}

TEST(TextCmtListTest, LabelsMatchWithoutRegardToCase)
{
    CTextCmtList list;
    ASSERT_EQ(0, list.Add(u"NOTE", u"first", false));
    // Cleared so the checks below see only the bits of the calls that follow.
    list.ClearChanges();
    EXPECT_EQ(QERR_BAD_LABEL, list.Add(u"Note", u"second", false));
    // A refused Add sets no bit.
    EXPECT_EQ(0u, list.GetChanges());
    EXPECT_EQ(0, list.SetByName(u"note", u"third", false));
    EXPECT_EQ(kChanged, list.GetChanges());
    EXPECT_EQ(1, list.GetCount());
    std::u16string label, value;
    list.GetAt(0, label, value);
    EXPECT_EQ(u"NOTE", label);  // the stored label keeps its case
    EXPECT_EQ(u"third", value);
    EXPECT_EQ(0, list.FindIndex(u"nOtE"));
    EXPECT_EQ(-1, list.FindIndex(u"NOTES"));
    // Case folding reaches beyond ASCII.
    ASSERT_EQ(0, list.Add(u"\u00C9tage", u"2", false));
    // É and é match, so the compare folds case outside ASCII.
    EXPECT_EQ(u"2", ValueOf(list, u"\u00E9TAGE"));
    EXPECT_EQ(QERR_NO_SUCH_COMMENT, list.GetByName(u"Building", value));
}

TEST(TextCmtListTest, DeleteTakesTheFirstMatchAndIgnoresTheValue)
{
    CTextCmtList list;
    EXPECT_EQ(QERR_NO_SUCH_COMMENT, list.Delete(u"A", u""));
    list.Add(u"A", u"1", false);
    list.Add(u"B", u"2", false);
    list.ClearChanges();
    // A missing label in a non-empty list is not an error and sets no bit.
    EXPECT_EQ(0, list.Delete(u"missing", u"1"));
    EXPECT_EQ(2, list.GetCount());
    EXPECT_EQ(0u, list.GetChanges());
    // "a" matches "A", and the differing value plays no part.
    EXPECT_EQ(0, list.Delete(u"a", u"not the value"));
    EXPECT_EQ(kDeleted, list.GetChanges());
    EXPECT_EQ(-1, list.FindIndex(u"A"));
    EXPECT_EQ(0, list.FindIndex(u"B"));
}

TEST(TextCmtListTest, FileValueFollowsOnlyFileChangesOfFileEntries)
{
    CTextCmtList list;
    list.SetByName(u"Camera", u"from file", true);
    list.SetByName(u"Operator", u"typed", false);
    // Two appends are reported by the added bit alone; TakeChanges then clears it.
    EXPECT_EQ(kAdded, list.TakeChanges());
    EXPECT_EQ(0u, list.GetChanges());

    ASSERT_EQ(2u, list.Entries().size());
    EXPECT_EQ(u"from file", list.Entries()[0].fileValue);
    EXPECT_TRUE(list.Entries()[0].fromFile);
    EXPECT_EQ(u"", list.Entries()[1].fileValue);
    EXPECT_FALSE(list.Entries()[1].fromFile);

    // A user edit changes the value only; the file value stays.
    list.SetByName(u"camera", u"user edit", false);
    EXPECT_EQ(u"from file", list.Entries()[0].fileValue);
    list.SetByName(u"camera", u"next frame", true);
    EXPECT_EQ(u"next frame", list.Entries()[0].fileValue);
    // A user's entry does not become the file's by a later file value.
    list.SetByName(u"Operator", u"file says", true);
    EXPECT_EQ(u"", list.Entries()[1].fileValue);
    EXPECT_FALSE(list.Entries()[1].fromFile);
}

TEST(TextCmtListTest, ResetKeepingFileEntriesRestoresTheirFileValues)
{
    CTextCmtList list;
    list.Reset(true);
    list.Reset(false);
    EXPECT_EQ(0u, list.GetChanges());  // nothing to do in an empty list

    list.SetByName(u"Camera", u"as stored", true);
    list.Add(u"Operator", u"typed", false);
    // Camera now holds the user's value, while its file value is still "as stored".
    list.SetByName(u"Camera", u"changed by the user", false);
    list.ClearChanges();

    list.Reset(true);
    // Changed because a file entry remains, and deleted because Operator was removed.
    EXPECT_EQ(kChanged | kDeleted, list.TakeChanges());
    ASSERT_EQ(1, list.GetCount());
    EXPECT_EQ(u"as stored", ValueOf(list, u"Camera"));

    list.Reset(false);
    EXPECT_EQ(kDeleted, list.GetChanges());
    EXPECT_EQ(0, list.GetCount());
}

TEST(TextCmtListTest, ArchiveFormIsWrittenByteForByte)
{
    CTextCmtList list;
    // Building becomes a file entry with value East wall and file value North wall; Note is a user
    // entry with an empty file value.
    list.SetByName(u"Building", u"North wall", true);
    list.SetByName(u"Building", u"East wall", false);
    list.Add(u"Note", u"", false);

    ArchiveBuilder b;
    // The head record: version 0, then the entry count.
    b.Begin().Record(1000, 0, 2 /* entries */, 0);
    EntryRecord(b, true);
    TextRecord(b, u"Building");
    // An entry's texts in order: label, value, file value.
    TextRecord(b, u"East wall");
    TextRecord(b, u"North wall");
    EntryRecord(b, false);
    TextRecord(b, u"Note");
    TextRecord(b, u"");
    TextRecord(b, u"");
    b.End();
    EXPECT_BYTES(b.bytes(), Store(list));
}

TEST(TextCmtListTest, ArchiveLoadReplacesTheListAndDropsIncompleteEntries)
{
    ArchiveBuilder b;
    // 99 disagrees with the three entries that follow; the loader never reads it.
    b.Begin().Record(1000, 0, 99 /* the count is not trusted */, 0);
    EntryRecord(b, true);
    TextRecord(b, u"\u00B0C range");
    TextRecord(b, u"-20..120");
    TextRecord(b, u"0..100");
    // Unknown records and nested objects are skipped.
    b.Record(4242, 3);                       // an unknown record
    b.Begin().Record(1000, 1).End();         // an unknown nested object
    EntryRecord(b, false);
    // This entry is dropped when the next entry record arrives after only two texts.
    TextRecord(b, u"lost");                  // only two of its three texts
    TextRecord(b, u"value");
    EntryRecord(b, false);
    TextRecord(b, u"Last");
    TextRecord(b, u"v");
    TextRecord(b, u"");
    b.End();

    CTextCmtList list;
    list.Add(u"old", u"entry", false);
    list.ClearChanges();
    Load(list, b.bytes());
    // Both bits are set whatever the content, since the list was replaced.
    EXPECT_EQ(kAdded | kDeleted, list.GetChanges());
    ASSERT_EQ(2, list.GetCount());
    const auto& e = list.Entries();
    EXPECT_EQ(u"\u00B0C range", e[0].label);
    EXPECT_EQ(u"-20..120", e[0].value);
    EXPECT_EQ(u"0..100", e[0].fileValue);
    EXPECT_TRUE(e[0].fromFile);
    EXPECT_EQ(u"Last", e[1].label);
    EXPECT_FALSE(e[1].fromFile);
    EXPECT_EQ(-1, list.FindIndex(u"old"));
}

TEST(TextCmtListTest, ArchiveRoundTripKeepsEveryField)
{
    CTextCmtList list;
    list.SetByName(u"Gr\u00FC\u00DFe \\ \"quoted\"", u"\u20AC 5\nnext line", true);
    // This matches the first label without regard to case, so it edits that file entry: the value
    // becomes "edited" and the file value stays, leaving two entries.
    list.SetByName(u"gr\u00FC\u00DFe \\ \"QUOTED\"", u"edited", false);
    list.Add(u"", u"empty label", false);
    const Bytes stored = Store(list);

    CTextCmtList back;
    Load(back, stored);
    ASSERT_EQ(list.GetCount(), back.GetCount());
    for (size_t i = 0; i < list.Entries().size(); ++i) {
        EXPECT_EQ(list.Entries()[i].label, back.Entries()[i].label);
        EXPECT_EQ(list.Entries()[i].value, back.Entries()[i].value);
        EXPECT_EQ(list.Entries()[i].fileValue, back.Entries()[i].fileValue);
        EXPECT_EQ(list.Entries()[i].fromFile, back.Entries()[i].fromFile);
    }
}

TEST(TextCmtListTest, DamagedArchiveObjectIsRefusedAndTheListKept)
{
    // An entry record shorter than its 22 bytes.
    ArchiveBuilder shortEntry;
    // The second record has no 22-byte body, so the size check throws.
    shortEntry.Begin().Record(1000, 0, 1, 0).Record(1000, 1).End();
    // A text record whose size is not 2n + 22.
    ArchiveBuilder oddText;
    oddText.Begin().Record(1000, 0, 1, 0);
    EntryRecord(oddText, false);
    // 23 is odd, so it cannot be 2n + 22.
    oddText.Header(102, 23).Raw({23, 0, 0, 0, 103, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'A', 0, 0});
    oddText.End();

    for (const Bytes& bytes : {shortEntry.bytes(), oddText.bytes()}) {
        CTextCmtList list;
        list.Add(u"kept", u"1", false);
        try {
            Load(list, bytes);
            ADD_FAILURE() << "a damaged object loaded";
        } catch (const CQelArchiveError& e) {
            EXPECT_EQ(QERR_ARCHIVE_FORMAT, e.code);
        }
        // The load threw before the assignment, so the old entry is still there.
        EXPECT_EQ(0, list.FindIndex(u"kept"));
    }
}

TEST(TextCmtListTest, OlderStreamHoldsLabelAndValueTextRecordsInPairs)
{
    CTextCmtList list;
    list.SetByName(u"A", u"1", true);
    list.Add(u"B", u"", false);
    list.Add(u"C", u"3", false);

    CLegacyStream out(true);
    // Only two of the three entries are written, each as label and value; C, the file values and
    // the flags are not.
    ASSERT_EQ(0, list.SerializeList(out, 2, false));
    Bytes expected;
    for (const char16_t* t : {u"A", u"1", u"B", u""}) {
        const Bytes r = TextRecordBytes(t);
        expected.insert(expected.end(), r.begin(), r.end());
    }
    EXPECT_BYTES(expected, out.ChunkBytes());

    Bytes in = expected;
    CTextCmtList back;
    back.Add(u"old", u"x", false);
    back.ClearChanges();
    CLegacyStream stream(in.data(), in.size(), false);
    // Loading with fromFile true makes both entries file entries whose file value copies the
    // value.
    ASSERT_EQ(0, back.SerializeList(stream, 2, true));
    ASSERT_EQ(2, back.GetCount());
    EXPECT_EQ(u"A", back.Entries()[0].label);
    EXPECT_EQ(u"1", back.Entries()[0].value);
    EXPECT_EQ(u"1", back.Entries()[0].fileValue);
    EXPECT_TRUE(back.Entries()[1].fromFile);
    EXPECT_EQ(-1, back.FindIndex(u"old"));
}

TEST(TextCmtListTest, OlderStreamShortOfItsCountLeavesTheListAlone)
{
    Bytes in = TextRecordBytes(u"only a label");
    const Bytes cases[] = {
        in,                                                   // the value is missing
        Bytes(in.begin(), in.end() - 3),                      // the label is cut short
        {22, 0, 0, 0, 0x68, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // tag 0x68, not 103
        {3, 0, 0, 0},                                         // a length below its own word
    };
    for (const Bytes& c : cases) {
        Bytes bytes = c;
        CTextCmtList list;
        list.Add(u"kept", u"1", false);
        CLegacyStream stream(bytes.data(), bytes.size(), false);
        // With a huge count, reading stops at the first failed record and returns its code.
        EXPECT_NE(0, list.SerializeList(stream, 1000000, false));
        ASSERT_EQ(1, list.GetCount());
        EXPECT_EQ(0, list.FindIndex(u"kept"));
    }
}

}  // namespace
