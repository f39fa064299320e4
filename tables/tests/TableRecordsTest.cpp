/*
 * Checks the byte layouts of four record kinds against hand-built buffers, and the copy between
 * stored selection lists and live item lists. Each sample comes as a pair of builders that write
 * the same content: one returns the value, the other the bytes, using Put32, Put16, PutList and
 * PutHead. Decode tests compare decoded bytes with the value builder, and encode tests compare
 * encoder output with the byte builder. The length tests call every decoder through DecoderOf, so
 * a refused input can also be checked for leaving the output as it was. The list tests run
 * StoreList and RestoreList on CItemList.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ItemSelection.h"
#include "TableRecords.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes v as four bytes, lowest first; at() throws std::out_of_range, so an offset past the
// buffer fails the test instead of writing out of bounds.
void Put32(Bytes& b, std::size_t offset, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.at(offset + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}

// Same little-endian order for a 16-bit word, used only for the packed flag of the version-2 field
// record.
void Put16(Bytes& b, std::size_t offset, std::uint16_t v)
{
    b.at(offset) = static_cast<std::uint8_t>(v);
    b.at(offset + 1) = static_cast<std::uint8_t>(v >> 8);
}

// A list whose every word tells where it came from: `tag` picks the list, entries behind
// its count stay zero as the writer leaves them.
ItemSelList SampleList(int tag)
{
    ItemSelList list;
    // Counts run 1 to 5, so every list has at least one entry: tag 10 gives count 1, tag 14 gives
    // 5.
    list.count = static_cast<std::uint32_t>(tag % 5 + 1);
    // The tag sits in the low bits, so tag 17 gives 0x51000011, which the DELTA check below relies
    // on.
    list.key = 0x51000000 + tag;
    for (std::uint32_t i = 0; i < list.count; ++i) {
        list.entries[i].key = -(tag * 100 + static_cast<int>(i) + 1);  // negative keys keep their sign bits
        // Flags alternate starting from the tag's parity: tag 10 gives entry 0 flag 0, tag 11
        // gives entry 0 flag 1.
        list.entries[i].selected = static_cast<std::int32_t>((i + static_cast<std::uint32_t>(tag)) % 2);
    }
    return list;
}

// The same list written word by word at its offsets: count at 0, key at 4, entry i at 8 + 8i.
void PutList(Bytes& b, std::size_t offset, const ItemSelList& list)
{
    Put32(b, offset, list.count);
    Put32(b, offset + 4, static_cast<std::uint32_t>(list.key));
    // All kEntries slots are written, zeros included, so each list takes 8 + 8 * 22 = 184 bytes
    // whatever its count.
    for (std::size_t i = 0; i < ItemSelList::kEntries; ++i) {
        Put32(b, offset + 8 + 8 * i, static_cast<std::uint32_t>(list.entries[i].key));
        Put32(b, offset + 12 + 8 * i, static_cast<std::uint32_t>(list.entries[i].selected));
    }
}

// Head of the newer records: size word at 0, tag at 4 (1001 table, 1002 field), version at 8.
void PutHead(Bytes& b, std::uint32_t size, std::uint32_t tag, std::uint32_t version)
{
    Put32(b, 0, size);
    Put32(b, 4, tag);
    Put32(b, 8, version);
}

// ---- table record ----

TableRecord SampleTable()
{
    TableRecord r;
    r.id = 0x1234567;
    // Slot s gets tag 10 + s, matching SampleTableBytes list by list.
    for (int s = 0; s < TableRecord::SLOTS; ++s) r.lists[static_cast<std::size_t>(s)] = SampleList(10 + s);
    r.textCmtCount = 3;
    r.headerPresent = 1;
    return r;
}

Bytes SampleTableBytes()
{
    // 2060 bytes: eleven 184-byte lists from 28 to 2052, then the text comment count at 2052 and
    // the header flag at 2056.
    Bytes b(2060, 0);
    PutHead(b, 2060, 1001, 1);
    Put32(b, 20, 0x1234567);
    Put32(b, 24, 0xFFFFFFFF);
    const std::size_t listAt[] = {28, 212, 396, 580, 764, 948, 1132, 1316, 1500, 1684, 1868};
    for (int s = 0; s < 11; ++s) PutList(b, listAt[s], SampleList(10 + s));
    Put32(b, 2052, 3);
    Put32(b, 2056, 1);
    return b;
}

TEST(TableRecord, DecodesTheStoredLayout)
{
    TableRecord r;
    ASSERT_TRUE(DecodeTableRecord(SampleTableBytes(), r));
    EXPECT_EQ(SampleTable(), r);
    // With tags 10 + s, a key of 0x5100000A + 7 puts DELTA at slot 7, tying the slot constant to
    // the stored order.
    EXPECT_EQ(0x5100000Au + 7, static_cast<std::uint32_t>(r.lists[TableRecord::DELTA].key));
}

TEST(TableRecord, EncodesTheStoredLayout)
{
    const auto bytes = EncodeTableRecord(SampleTable());
    EXPECT_EQ(SampleTableBytes(), Bytes(bytes.begin(), bytes.end()));
}

TEST(TableRecord, WritesTheCurrentVersionWhateverTheValueHolds)
{
    TableRecord r = SampleTable();
    // The encoder writes version 1 itself, so a zero in the value still gives the sample's bytes.
    r.version = 0;
    const auto bytes = EncodeTableRecord(r);
    EXPECT_EQ(SampleTableBytes(), Bytes(bytes.begin(), bytes.end()));
}

// ---- field record ----

FieldRecord SampleField(std::uint32_t version)
{
    FieldRecord r;
    r.version = version;
    r.id = 0x7654321;
    r.kind = 3;
    r.analysisId = 0x0A0B0C0D;
    r.listPosition = 2;
    r.textCmtIndex = -1;
    r.textCmtFlag = 0;
    r.showLabel = 1;
    for (int s = 0; s < FieldRecord::SLOTS; ++s) r.lists[static_cast<std::size_t>(s)] = SampleList(30 + s);
    // Only version 2 carries the link fields; for version 1 they stay at the record's defaults,
    // and the decoder must reproduce them.
    if (version >= 2) {
        r.linked = 1;
        r.anaType = 0x40;
        r.anaNumber = -5;
        r.linkKind = 8;
    }
    return r;
}

Bytes SampleFieldBytes(std::uint32_t version)
{
    // 1524 = 52 + 8 * 184 ends the last list; version 2 adds 2 + 3 * 4 = 14 bytes for the packed
    // tail.
    const std::uint32_t size = version >= 2 ? 1538 : 1524;
    Bytes b(size, 0);
    PutHead(b, size, 1002, version);
    Put32(b, 20, 0x7654321);
    Put32(b, 24, 0xFFFFFFFF);
    Put32(b, 28, 3);
    Put32(b, 32, 0x0A0B0C0D);
    Put32(b, 36, 2);
    Put32(b, 40, 0xFFFFFFFF);
    Put32(b, 44, 0);
    Put32(b, 48, 1);
    const std::size_t listAt[] = {52, 236, 420, 604, 788, 972, 1156, 1340};
    for (int s = 0; s < 8; ++s) PutList(b, listAt[s], SampleList(30 + s));
    if (version >= 2) {
        // Packed: the three words stand right behind the 16-bit flag, off their alignment.
        Put16(b, 1524, 1);
        Put32(b, 1526, 0x40);
        // -5 is stored as its two's-complement word.
        Put32(b, 1530, static_cast<std::uint32_t>(-5));
        Put32(b, 1534, 8);
    }
    return b;
}

TEST(FieldRecord, DecodesVersion2)
{
    FieldRecord r;
    ASSERT_TRUE(DecodeFieldRecord(SampleFieldBytes(2), r));
    EXPECT_EQ(SampleField(2), r);
}

TEST(FieldRecord, DecodesVersion1WithNothingRemembered)
{
    FieldRecord r;
    r.linked = 7;  // the decoder starts from a fresh record, not from what out held
    ASSERT_TRUE(DecodeFieldRecord(SampleFieldBytes(1), r));
    EXPECT_EQ(SampleField(1), r);
    EXPECT_EQ(0, r.linked);
}

TEST(FieldRecord, EncodesVersion2Layout)
{
    const auto bytes = EncodeFieldRecord(SampleField(2));
    EXPECT_EQ(SampleFieldBytes(2), Bytes(bytes.begin(), bytes.end()));
    // A version-1 value is written in the current layout too.
    const auto again = EncodeFieldRecord(SampleField(1));
    FieldRecord r;
    ASSERT_TRUE(DecodeFieldRecord(again, r));
    EXPECT_EQ(2u, r.version);
    EXPECT_EQ(0, r.linked);
}

// ---- legacy blocks ----

LegacyTableBlock SampleLegacyTable(std::uint32_t version)
{
    LegacyTableBlock b;
    b.version = version;
    b.id = 0x2468ACE;
    for (int s = 0; s < LegacyTableBlock::SLOTS; ++s)
        if (s != LegacyTableBlock::DELTA || version >= 4) b.lists[static_cast<std::size_t>(s)] = SampleList(50 + s);
    b.textCmtCount = 4;
    b.headerPresent = version >= 3 ? 0 : 1;  // stored 0; the earlier versions keep 1
    return b;
}

// Every field present whatever the version, so that a version reading too much shows.
Bytes SampleLegacyTableBytes(std::uint32_t version, std::size_t length = 1500)
{
    // Built at 1500 so every offset is writable; resize then cuts the buffer to `length`, the same
    // value written as the size word.
    Bytes b(1500, 0);
    Put32(b, 0, static_cast<std::uint32_t>(length));
    Put32(b, 4, version);
    // SampleLegacyTable sets nothing from these 0xDEADBEEF words at 8 and 16, so reading either
    // into a field breaks the comparison.
    Put32(b, 8, 0xDEADBEEF);
    Put32(b, 12, 0x2468ACE);
    Put32(b, 16, 0xDEADBEEF);
    // Lists end at 20 + 8 * 184 = 1492, where the text comment count sits, with the header word at
    // 1496.
    const std::size_t listAt[] = {20, 204, 388, 572, 756, 940, 1124, 1308};
    for (int s = 0; s < 8; ++s) PutList(b, listAt[s], SampleList(50 + s));
    Put32(b, 1492, 4);
    // Stored 0, so only the versions that read it (3 and up) end with headerPresent 0.
    Put32(b, 1496, 0);
    b.resize(length);
    return b;
}

TEST(LegacyTableBlock, EachVersionReadsItsFields)
{
    for (std::uint32_t version = 1; version <= 4; ++version) {
        LegacyTableBlock b;
        ASSERT_TRUE(DecodeLegacyTableBlock(SampleLegacyTableBytes(version), b)) << version;
        EXPECT_EQ(SampleLegacyTable(version), b) << version;
    }
}

TEST(LegacyTableBlock, EarlyVersionsNeedOnlyTheTextCommentCount)
{
    for (std::uint32_t version : {1u, 2u}) {
        LegacyTableBlock b;
        // 1496 bytes stop right after the text comment count, so versions 1 and 2 must not need
        // the header word.
        ASSERT_TRUE(DecodeLegacyTableBlock(SampleLegacyTableBytes(version, 1496), b)) << version;
        EXPECT_EQ(SampleLegacyTable(version), b) << version;
    }
}

LegacyFieldBlock SampleLegacyField(std::uint32_t version)
{
    LegacyFieldBlock b;
    b.version = version;
    b.id = 0x1357;
    b.kind = 7;
    b.analysisId = 0x99;
    b.listPosition = 1;
    b.textCmtIndex = 2;
    b.textCmtFlag = 1;
    b.showLabel = 0;
    // Version 1 has six lists; version 2 adds the seventh, DELTA.
    const int lists = version >= 2 ? 7 : 6;
    for (int s = 0; s < lists; ++s) b.lists[static_cast<std::size_t>(s)] = SampleList(70 + s);
    return b;
}

Bytes SampleLegacyFieldBytes(std::uint32_t version)
{
    // 44 + 6 * 184 = 1148 for six lists; one more list of 184 gives 1332.
    const std::size_t length = version >= 2 ? 1332 : 1148;
    Bytes b(length, 0);
    Put32(b, 0, static_cast<std::uint32_t>(length));
    Put32(b, 4, version);
    Put32(b, 8, 0xDEADBEEF);
    Put32(b, 12, 0x1357);
    Put32(b, 16, 0xDEADBEEF);
    Put32(b, 20, 7);
    Put32(b, 24, 0x99);
    Put32(b, 28, 1);
    Put32(b, 32, 2);
    Put32(b, 36, 1);
    Put32(b, 40, 0);
    const std::size_t listAt[] = {44, 228, 412, 596, 780, 964, 1148};
    const int lists = version >= 2 ? 7 : 6;
    for (int s = 0; s < lists; ++s) PutList(b, listAt[s], SampleList(70 + s));
    return b;
}

TEST(LegacyFieldBlock, Version1HasNoDeltaList)
{
    LegacyFieldBlock b;
    ASSERT_TRUE(DecodeLegacyFieldBlock(SampleLegacyFieldBytes(1), b));
    EXPECT_EQ(SampleLegacyField(1), b);
    EXPECT_EQ(ItemSelList{}, b.lists[LegacyFieldBlock::DELTA]);
}

TEST(LegacyFieldBlock, Version2ReadsTheDeltaList)
{
    LegacyFieldBlock b;
    ASSERT_TRUE(DecodeLegacyFieldBlock(SampleLegacyFieldBytes(2), b));
    EXPECT_EQ(SampleLegacyField(2), b);
    // SampleList(76) is tag 70 + 6, so DELTA is the seventh slot.
    EXPECT_EQ(SampleList(76), b.lists[LegacyFieldBlock::DELTA]);
}

// ---- lengths and versions ----

// Decodes into a value that is checked unchanged after a refusal.
using Decoder = std::function<bool(std::span<const std::uint8_t>, bool& untouched)>;

// Wraps each decoder in one signature so the length tests treat every record kind alike.
template <class T, bool (*Decode)(std::span<const std::uint8_t>, T&)>
Decoder DecoderOf()
{
    return [](std::span<const std::uint8_t> bytes, bool& untouched) {
        T out;
        // An id no sample carries, so a decoder that resets or fills out before refusing shows up
        // in `untouched`.
        out.id = 424242;
        const bool ok = Decode(bytes, out);
        untouched = out.id == 424242 && out.version == T{}.version;
        return ok;
    };
}

struct LengthCase {
    std::string name;
    Bytes bytes;  // exactly as long as the version needs
    Decoder decode;
};

std::vector<LengthCase> LengthCases()
{
    const Decoder table = DecoderOf<TableRecord, DecodeTableRecord>();
    const Decoder field = DecoderOf<FieldRecord, DecodeFieldRecord>();
    const Decoder legacyTable = DecoderOf<LegacyTableBlock, DecodeLegacyTableBlock>();
    const Decoder legacyField = DecoderOf<LegacyFieldBlock, DecodeLegacyFieldBlock>();
    std::vector<LengthCase> cases = {
        {"table record", SampleTableBytes(), table},
        {"field record v2", SampleFieldBytes(2), field},
        {"field record v1", SampleFieldBytes(1), field},
        {"legacy table v1", SampleLegacyTableBytes(1, 1496), legacyTable},
        {"legacy table v2", SampleLegacyTableBytes(2, 1496), legacyTable},
        {"legacy table v3", SampleLegacyTableBytes(3), legacyTable},
        {"legacy table v4", SampleLegacyTableBytes(4), legacyTable},
        {"legacy field v1", SampleLegacyFieldBytes(1), legacyField},
        {"legacy field v2", SampleLegacyFieldBytes(2), legacyField},
    };
    // A version above the newest is read with the newest layout and needs all of it.
    Bytes table9 = SampleTableBytes();
    // Version 9 on current-layout bytes.
    Put32(table9, 8, 9);
    cases.push_back({"table record v9", table9, table});
    Bytes field9 = SampleFieldBytes(2);
    Put32(field9, 8, 9);
    cases.push_back({"field record v9", field9, field});
    // Full 1500 bytes, since version 9 reads the version-4 layout with the header word.
    cases.push_back({"legacy table v9", SampleLegacyTableBytes(9), legacyTable});
    Bytes legacyField9 = SampleLegacyFieldBytes(2);
    // The legacy field keeps its version at 4, not 8.
    Put32(legacyField9, 4, 9);
    cases.push_back({"legacy field v9", legacyField9, legacyField});
    return cases;
}

TEST(RecordLengths, OneByteShortOfTheLayoutIsRefused)
{
    for (const LengthCase& c : LengthCases()) {
        bool untouched = false;
        EXPECT_TRUE(c.decode(c.bytes, untouched)) << c.name;
        // Short by its size word, with the bytes still there.
        Bytes shortWord = c.bytes;
        // For the table record the word says 2059 while 2060 bytes follow, so the decoder must
        // check the layout against the size word and not only the buffer.
        Put32(shortWord, 0, static_cast<std::uint32_t>(c.bytes.size() - 1));
        EXPECT_FALSE(c.decode(shortWord, untouched)) << c.name << " (size word)";
        EXPECT_TRUE(untouched) << c.name;
        // Short of bytes, with the size word claiming the full layout.
        Bytes cut = c.bytes;
        // Now the word still claims 2060 for the table record, but only 2059 bytes arrive.
        cut.pop_back();
        EXPECT_FALSE(c.decode(cut, untouched)) << c.name << " (bytes)";
        EXPECT_TRUE(untouched) << c.name;
    }
}

TEST(RecordLengths, TinyAndEmptyInputsAreRefused)
{
    for (const LengthCase& c : LengthCases()) {
        // 0 and 3 bytes cannot hold the size word; 7 is one short of the 8-byte legacy head of
        // size and version.
        for (std::size_t n : {0u, 3u, 7u}) {
            bool untouched = false;
            EXPECT_FALSE(c.decode(std::span(c.bytes).first(n), untouched)) << c.name << " " << n;
            EXPECT_TRUE(untouched);
        }
    }
}

TEST(RecordVersions, VersionZeroReportsOnlyItsVersion)
{
    // Only the 20-byte head: size 20, tag 1001, version 0.
    Bytes head(20, 0);
    PutHead(head, 20, 1001, 0);
    Put32(head, 12, 0xFFFFFFFF);
    TableRecord table;
    table.version = 5;
    table.id = 9;
    // Version 0 decodes with no body: out becomes a fresh record carrying only the version, so the
    // id 9 set above goes back to 0.
    ASSERT_TRUE(DecodeTableRecord(head, table));
    EXPECT_EQ(0u, table.version);
    EXPECT_EQ(0, table.id);

    PutHead(head, 20, 1002, 0);
    FieldRecord field;
    ASSERT_TRUE(DecodeFieldRecord(head, field));
    EXPECT_EQ(0u, field.version);
    // -1 is what a fresh FieldRecord holds, so nothing past the head was read.
    EXPECT_EQ(-1, field.kind);

    // Size 8 and version 0: the legacy head and nothing more.
    Bytes legacy = {8, 0, 0, 0, 0, 0, 0, 0};
    LegacyTableBlock legacyTable;
    ASSERT_TRUE(DecodeLegacyTableBlock(legacy, legacyTable));
    EXPECT_EQ(LegacyTableBlock{}, legacyTable);
    LegacyFieldBlock legacyField;
    ASSERT_TRUE(DecodeLegacyFieldBlock(legacy, legacyField));
    EXPECT_EQ(LegacyFieldBlock{}, legacyField);

    // Shorter than the head is still refused.
    EXPECT_FALSE(DecodeTableRecord(std::span(head).first(19), table));
    EXPECT_FALSE(DecodeLegacyFieldBlock(std::span(legacy).first(7), legacyField));
}

TEST(RecordVersions, LaterVersionsReadTheNewestLayout)
{
    Bytes bytes = SampleFieldBytes(2);
    // The 0xEE tail past 1538 stands for later fields and must not reach the record.
    bytes.resize(1600, 0xEE);  // whatever a later version adds behind is not read
    Put32(bytes, 0, 1600);
    Put32(bytes, 8, 3);
    FieldRecord field;
    ASSERT_TRUE(DecodeFieldRecord(bytes, field));
    FieldRecord expected = SampleField(2);
    expected.version = 3;
    EXPECT_EQ(expected, field);

    LegacyTableBlock table;
    // Version 7 reads like version 4, DELTA and header word included, with the stored version
    // kept.
    ASSERT_TRUE(DecodeLegacyTableBlock(SampleLegacyTableBytes(7), table));
    LegacyTableBlock expectedTable = SampleLegacyTable(4);
    expectedTable.version = 7;
    EXPECT_EQ(expectedTable, table);
}

TEST(RecordTags, ARecordOfAnotherTagIsRefused)
{
    TableRecord table;
    // These bytes carry tag 1002.
    EXPECT_FALSE(DecodeTableRecord(SampleFieldBytes(2), table));
    Bytes bytes = SampleTableBytes();
    // Table layout and length with the field tag: the tag alone refuses it.
    Put32(bytes, 4, 1002);
    EXPECT_FALSE(DecodeTableRecord(bytes, table));
    FieldRecord field;
    EXPECT_FALSE(DecodeFieldRecord(SampleTableBytes(), field));
}

// ---- the lists ----

CItemList ListOf(int items)
{
    CItemList list;
    list.key = 0x0C0FFEE;
    // Item i gets id 1 + i (item 4 gets 5, as checked below) and is selected when i is a multiple
    // of 3.
    for (int i = 0; i < items; ++i) list.Add(u"item", 1 + i, i % 3 == 0 ? 1 : 0);
    return list;
}

TEST(ItemSelList, StoresCountKeyAndEntriesWithZerosBehind)
{
    const CItemList list = ListOf(4);
    const ItemSelList stored = StoreList(list);
    EXPECT_EQ(4u, stored.count);
    EXPECT_EQ(0x0C0FFEE, stored.key);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.ItemAt(i)->key, stored.entries[static_cast<std::size_t>(i)].key);
        EXPECT_EQ(i % 3 == 0 ? 1 : 0, stored.entries[static_cast<std::size_t>(i)].selected);
    }
    // Slots behind the count compare equal to a default entry.
    for (std::size_t i = 4; i < ItemSelList::kEntries; ++i) EXPECT_EQ(ItemSelList::Entry{}, stored.entries[i]);
}

TEST(ItemSelList, FewerStoredEntriesLeaveTheRestKeyAndFlagZero)
{
    CItemList source = ListOf(2);
    // Item 0 is already selected by ListOf, so both stored entries carry flag 1.
    source.ItemAt(1)->selected = 1;
    CItemList list = ListOf(5);
    for (int i = 0; i < 5; ++i) list.ItemAt(i)->selected = 1;
    // Restoring works by position over the list's own five items; behind the stored count the
    // entries are zero, so those items end with key 0 and flag 0.
    RestoreList(list, StoreList(source));
    ASSERT_EQ(5, list.Count());  // the stored count sizes nothing
    EXPECT_EQ(source.key, list.key);
    EXPECT_EQ(source.ItemAt(0)->key, list.ItemAt(0)->key);
    EXPECT_EQ(source.ItemAt(1)->key, list.ItemAt(1)->key);
    EXPECT_EQ(1, list.ItemAt(0)->selected);
    EXPECT_EQ(1, list.ItemAt(1)->selected);
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(0, list.ItemAt(i)->key) << i;
        EXPECT_EQ(0, list.ItemAt(i)->selected) << i;
    }
    // Names and ids are the list's own.
    EXPECT_EQ(5, list.ItemAt(4)->itemId);
}

TEST(ItemSelList, MoreStoredEntriesThanItemsAreIgnored)
{
    CItemList list = ListOf(3);
    // 22 entries stored; only the first 3 reach items.
    ItemSelList stored = StoreList(ListOf(22));
    RestoreList(list, stored);
    ASSERT_EQ(3, list.Count());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(stored.entries[static_cast<std::size_t>(i)].key, list.ItemAt(i)->key);
}

TEST(ItemSelList, AStoredCountAbove22SizesNothing)
{
    // A damaged record claiming a huge count: decoded as it stands, restored by position.
    Bytes bytes = SampleTableBytes();
    // IMAGE, the list at 28, claims count 0xFFFFFFFF; the word at 212 gives the second list 23,
    // one past its 22 entries.
    Put32(bytes, 28, 0xFFFFFFFF);
    Put32(bytes, 212, 23);
    TableRecord r;
    ASSERT_TRUE(DecodeTableRecord(bytes, r));
    EXPECT_EQ(0xFFFFFFFFu, r.lists[TableRecord::IMAGE].count);
    CItemList full = ListOf(22);
    RestoreList(full, r.lists[TableRecord::IMAGE]);
    EXPECT_EQ(22, full.Count());
    EXPECT_EQ(SampleList(10).entries[0].key, full.ItemAt(0)->key);
    // Tag 10 had count 1, so entry 21 was zero in the bytes and item 21 ends with key 0.
    EXPECT_EQ(0, full.ItemAt(21)->key);
    CItemList small = ListOf(2);
    RestoreList(small, r.lists[TableRecord::TEXTCMTS]);
    EXPECT_EQ(2, small.Count());
}

}  // namespace
