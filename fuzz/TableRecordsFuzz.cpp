// The stored forms of result tables and fields: the table and field records of the
// "TABLE" archive and the blocks of the older raw stream, each decoded from the input's
// first byte as the table manager hands them over, their lists restored into item lists
// of both sizes and the records written again. Seeds are written by the records' own
// encoders and, for the read-only legacy blocks, word by word.
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "ItemSelection.h"
#include "TableRecords.h"
#include "bytes/ByteCursor.h"

namespace qelfuzz {

namespace {

// Builds a list of three entries, all selected, whose keys run from tag*10 to tag*10+2. For tag 2
// that gives keys 20, 21 and 22 under list key 1002.
ItemSelList SampleList(int tag)
{
    ItemSelList list;
    list.count = 3;
    list.key = 1000 + tag;
    for (std::uint32_t i = 0; i < list.count; ++i) list.entries[i] = {tag * 10 + static_cast<int>(i), 1};
    return list;
}

// Writes the block word by word: the length, the version, a zero word, id 77 and a zero word,
// which make a 20-byte header. Counting words follow until the block reaches listsAt bytes or
// fieldWords words are written, then the lists, then zeros up to length. So listsAt 20 puts the
// lists right after the header, and listsAt 44 leaves room for six words.
std::vector<std::uint8_t> LegacyBlock(std::uint32_t length, std::uint32_t version, std::size_t listsAt, int lists,
                                      std::size_t fieldWords)
{
    qel::ByteWriter out;
    out.u32(length);
    out.u32(version);
    out.u32(0);
    out.i32(77);
    out.i32(0);
    for (std::size_t i = 0; out.size() < listsAt && i < fieldWords; ++i) out.i32(static_cast<std::int32_t>(i));
    for (int s = 0; s < lists; ++s) {
        const ItemSelList list = SampleList(s);
        out.u32(list.count);
        out.i32(list.key);
        // Every entry slot is written, not just the first count, so each stored list has the same
        // size whatever its count.
        for (const ItemSelList::Entry& e : list.entries) {
            out.i32(e.key);
            out.i32(e.selected);
        }
    }
    out.zeros(length - out.size());
    return out.take();
}

// Restores the stored list into two item lists, one holding CItemList::kMaxItems items and one
// holding three. Both are built once and kept across inputs, so whatever one restore leaves is
// where the next one starts.
void Restore(const ItemSelList& stored)
{
    static CItemList full = [] {
        CItemList list;
        for (int i = 0; i < CItemList::kMaxItems; ++i) list.Add(u"x", i, 0);
        return list;
    }();
    static CItemList few = [] {
        CItemList list;
        for (int i = 0; i < 3; ++i) list.Add(u"x", i, 0);
        return list;
    }();
    RestoreList(full, stored);
    RestoreList(few, stored);
    (void)StoreList(full);
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "table records: %s\n", what);
    std::abort();
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    TableRecord table;
    table.id = 5;
    for (int s = 0; s < TableRecord::SLOTS; ++s) table.lists[static_cast<std::size_t>(s)] = SampleList(s);
    table.textCmtCount = 2;
    table.headerPresent = 1;
    seeds.Add("table.rec", EncodeTableRecord(table));

    FieldRecord field;
    field.id = 6;
    field.kind = 3;
    for (int s = 0; s < FieldRecord::SLOTS; ++s) field.lists[static_cast<std::size_t>(s)] = SampleList(s);
    field.linked = 1;
    const auto fieldBytes = EncodeFieldRecord(field);
    seeds.Add("field2.rec", fieldBytes);
    // The version-1 seed is the version-2 record cut to kSizeV1 bytes. Its first two bytes are
    // rewritten as that size, little-endian, and byte 8 is set to 1.
    std::vector<std::uint8_t> field1(fieldBytes.begin(), fieldBytes.begin() + FieldRecord::kSizeV1);
    field1[0] = static_cast<std::uint8_t>(FieldRecord::kSizeV1 & 0xFF);
    field1[1] = static_cast<std::uint8_t>(FieldRecord::kSizeV1 >> 8);
    field1[8] = 1;
    seeds.Add("field1.rec", field1);

    // Legacy table seeds of versions 1, 3 and 4. Version 4 carries eight lists where the others
    // carry seven, and the version-1 block is four bytes shorter.
    seeds.Add("table1.blk", LegacyBlock(1496, 1, 20, 7, 0));
    seeds.Add("table3.blk", LegacyBlock(1500, 3, 20, 7, 0));
    seeds.Add("table4.blk", LegacyBlock(1500, 4, 20, 8, 0));
    // The field blocks place six counting words between the header and the lists, which start at
    // byte 44.
    seeds.Add("field1.blk", LegacyBlock(LegacyFieldBlock::kSizeV1, 1, 44, 6, 6));
    seeds.Add("field2.blk", LegacyBlock(LegacyFieldBlock::kSize, 2, 44, 7, 6));
}

// The same bytes go to all four decoders, and every one that accepts them has its lists restored.
void FuzzOne(std::span<const std::uint8_t> data)
{
    TableRecord table;
    if (DecodeTableRecord(data, table)) {
        for (const ItemSelList& list : table.lists) Restore(list);
        // Records decoded with version 0 skip the round trip. For the others, the re-encoded
        // record must decode, and its version is copied over before comparing, so only the
        // remaining fields must match.
        if (table.version != 0) {
            TableRecord again;
            if (!DecodeTableRecord(EncodeTableRecord(table), again)) Fail("a written table record does not read");
            again.version = table.version;
            if (!(again == table)) Fail("a table record reads back otherwise");
        }
    }
    FieldRecord field;
    if (DecodeFieldRecord(data, field)) {
        for (const ItemSelList& list : field.lists) Restore(list);
        if (field.version != 0) {
            FieldRecord again;
            if (!DecodeFieldRecord(EncodeFieldRecord(field), again)) Fail("a written field record does not read");
            again.version = field.version;
            if (!(again == field)) Fail("a field record reads back otherwise");
        }
    }
    // Legacy blocks are only read: decoded and their lists restored, with no round trip.
    LegacyTableBlock legacyTable;
    if (DecodeLegacyTableBlock(data, legacyTable))
        for (const ItemSelList& list : legacyTable.lists) Restore(list);
    LegacyFieldBlock legacyField;
    if (DecodeLegacyFieldBlock(data, legacyField))
        for (const ItemSelList& list : legacyField.lists) Restore(list);
}

}  // namespace qelfuzz
