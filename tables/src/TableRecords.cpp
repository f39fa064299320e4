#include "TableRecords.h"

#include <algorithm>

#include "bytes/ByteCursor.h"

namespace {

// The common head of a data record: size, tag, version and two zero words.
constexpr std::size_t kHeadBytes = 20;
// A legacy block opens with its length and its version.
constexpr std::size_t kLegacyHeadBytes = 8;

constexpr std::uint32_t kTableVersion = 1;
constexpr std::uint32_t kFieldVersion = 2;

// Offsets of the layouts.
constexpr std::size_t kTableId = 20;
constexpr std::size_t kTableLists = 28;
constexpr std::size_t kTableTextCmtCount = 2052;
constexpr std::size_t kTableHeader = 2056;

constexpr std::size_t kFieldId = 20;
constexpr std::size_t kFieldKind = 28;
constexpr std::size_t kFieldLists = 52;
constexpr std::size_t kFieldLinked = 1524;

constexpr std::size_t kLegacyTableId = 12;
constexpr std::size_t kLegacyTableLists = 20;
constexpr std::size_t kLegacyTableTextCmtCount = 1492;
constexpr std::size_t kLegacyTableHeader = 1496;

constexpr std::size_t kLegacyFieldId = 12;
constexpr std::size_t kLegacyFieldKind = 20;
constexpr std::size_t kLegacyFieldLists = 44;

static_assert(kTableLists + TableRecord::SLOTS * ItemSelList::kBytes == kTableTextCmtCount);
static_assert(kTableHeader + 4 == TableRecord::kSize);
static_assert(kFieldLists + FieldRecord::SLOTS * ItemSelList::kBytes == kFieldLinked);
static_assert(kFieldLinked == FieldRecord::kSizeV1);
static_assert(kFieldLinked + 2 + 3 * 4 == FieldRecord::kSize);
static_assert(kLegacyTableLists + LegacyTableBlock::SLOTS * ItemSelList::kBytes == kLegacyTableTextCmtCount);
static_assert(kLegacyTableHeader + 4 == LegacyTableBlock::kSize);
static_assert(kLegacyFieldLists + (LegacyFieldBlock::SLOTS - 1) * ItemSelList::kBytes == LegacyFieldBlock::kSizeV1);
static_assert(kLegacyFieldLists + LegacyFieldBlock::SLOTS * ItemSelList::kBytes == LegacyFieldBlock::kSize);

void WriteList(qel::ByteWriter& out, const ItemSelList& list)
{
    out.u32(list.count);
    out.i32(list.key);
    for (const ItemSelList::Entry& e : list.entries) {
        out.i32(e.key);
        out.i32(e.selected);
    }
}

// The stored count is kept as it stands: it sizes nothing (RestoreList goes by the list's
// own items), so a count above 22 in a damaged record is harmless.
ItemSelList ReadList(qel::ByteReader& in)
{
    ItemSelList list;
    list.count = in.u32();
    list.key = in.i32();
    for (ItemSelList::Entry& e : list.entries) {
        e.key = in.i32();
        e.selected = in.i32();
    }
    return list;
}

// The bytes that belong to the record: its size word may claim less than the caller
// handed over, never more than is there.
std::span<const std::uint8_t> RecordBytes(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 4) return {};
    qel::ByteReader in(bytes);
    const std::uint32_t size = in.u32();
    return bytes.first(std::min<std::size_t>(size, bytes.size()));
}

}  // namespace

std::array<std::uint8_t, TableRecord::kSize> EncodeTableRecord(const TableRecord& r)
{
    qel::ByteWriter out;
    out.u32(TableRecord::kSize);
    out.u32(TableRecord::kTag);
    // The layout written is always the current one, so is its version.
    out.u32(kTableVersion);
    out.u32(0);
    out.u32(0);
    out.i32(r.id);
    out.i32(-1);
    for (const ItemSelList& list : r.lists) WriteList(out, list);
    out.i32(r.textCmtCount);
    out.i32(r.headerPresent);
    std::array<std::uint8_t, TableRecord::kSize> bytes{};
    std::copy_n(out.data().begin(), bytes.size(), bytes.begin());
    return bytes;
}

// Version 0 carries nothing the table reads: only the head is needed and only the version
// is reported. Every later version is read with the version-1 layout, which it must hold
// in full; what a later version may add behind it is not read.
bool DecodeTableRecord(std::span<const std::uint8_t> bytes, TableRecord& out)
{
    const std::span<const std::uint8_t> record = RecordBytes(bytes);
    if (record.size() < kHeadBytes) return false;
    qel::ByteReader in(record);
    in.skip(4);
    if (in.u32() != TableRecord::kTag) return false;
    TableRecord r;
    r.version = in.u32();
    if (r.version == 0) {
        out = r;
        return true;
    }
    if (record.size() < TableRecord::kSize) return false;
    in.seek(kTableId);
    r.id = in.i32();
    in.seek(kTableLists);
    for (ItemSelList& list : r.lists) list = ReadList(in);
    r.textCmtCount = in.i32();
    r.headerPresent = in.i32();
    if (in.failed()) return false;
    out = r;
    return true;
}

std::array<std::uint8_t, FieldRecord::kSize> EncodeFieldRecord(const FieldRecord& r)
{
    qel::ByteWriter out;
    out.u32(FieldRecord::kSize);
    out.u32(FieldRecord::kTag);
    out.u32(kFieldVersion);
    out.u32(0);
    out.u32(0);
    out.i32(r.id);
    out.i32(-1);
    out.i32(r.kind);
    out.i32(r.analysisId);
    out.i32(r.listPosition);
    out.i32(r.textCmtIndex);
    out.i32(r.textCmtFlag);
    out.i32(r.showLabel);
    for (const ItemSelList& list : r.lists) WriteList(out, list);
    out.u16(r.linked);
    out.i32(r.anaType);
    out.i32(r.anaNumber);
    out.i32(r.linkKind);
    std::array<std::uint8_t, FieldRecord::kSize> bytes{};
    std::copy_n(out.data().begin(), bytes.size(), bytes.begin());
    return bytes;
}

// Version 0: head only, version reported. Version 1 ends behind the Formula list (1524
// bytes) and remembers no analysis. Version 2 and every later one are read with the
// version-2 layout (1538 bytes), which they must hold in full.
bool DecodeFieldRecord(std::span<const std::uint8_t> bytes, FieldRecord& out)
{
    const std::span<const std::uint8_t> record = RecordBytes(bytes);
    if (record.size() < kHeadBytes) return false;
    qel::ByteReader in(record);
    in.skip(4);
    if (in.u32() != FieldRecord::kTag) return false;
    FieldRecord r;
    r.version = in.u32();
    if (r.version == 0) {
        out = r;
        return true;
    }
    const bool remembers = r.version >= 2;
    if (record.size() < (remembers ? FieldRecord::kSize : FieldRecord::kSizeV1)) return false;
    in.seek(kFieldId);
    r.id = in.i32();
    in.seek(kFieldKind);
    r.kind = in.i32();
    r.analysisId = in.i32();
    r.listPosition = in.i32();
    r.textCmtIndex = in.i32();
    r.textCmtFlag = in.i32();
    r.showLabel = in.i32();
    for (ItemSelList& list : r.lists) list = ReadList(in);
    if (remembers) {
        r.linked = in.u16();
        r.anaType = in.i32();
        r.anaNumber = in.i32();
        r.linkKind = in.i32();
    }
    if (in.failed()) return false;
    out = r;
    return true;
}

// What each version needs is what it reads: the text-comment count at 1492 is read by
// every version, so versions 1 and 2 need 1496 bytes; the header flag at 1496 is read from
// version 3, so versions 3 and later need 1500 (the Delta list of version 4 lies inside
// that). Version 0 needs only its length and version, which is all that is reported.
bool DecodeLegacyTableBlock(std::span<const std::uint8_t> bytes, LegacyTableBlock& out)
{
    const std::span<const std::uint8_t> block = RecordBytes(bytes);
    if (block.size() < kLegacyHeadBytes) return false;
    qel::ByteReader in(block);
    in.skip(4);
    LegacyTableBlock b;
    b.version = in.u32();
    if (b.version == 0) {
        out = b;
        return true;
    }
    const std::size_t needed = b.HasHeaderFlag() ? LegacyTableBlock::kSize : kLegacyTableHeader;
    if (block.size() < needed) return false;
    in.seek(kLegacyTableId);
    b.id = in.i32();
    in.seek(kLegacyTableLists);
    for (int slot = 0; slot < LegacyTableBlock::SLOTS; ++slot) {
        if (slot == LegacyTableBlock::DELTA && !b.HasDelta()) {
            in.skip(ItemSelList::kBytes);
            continue;
        }
        b.lists[static_cast<std::size_t>(slot)] = ReadList(in);
    }
    b.textCmtCount = in.i32();
    if (b.HasHeaderFlag()) b.headerPresent = in.i32();
    if (in.failed()) return false;
    out = b;
    return true;
}

// Version 0: length and version only. Version 1 ends behind the Isotherm list (1148
// bytes); version 2 and later carry the Delta list too (1332 bytes) and must hold it.
bool DecodeLegacyFieldBlock(std::span<const std::uint8_t> bytes, LegacyFieldBlock& out)
{
    const std::span<const std::uint8_t> block = RecordBytes(bytes);
    if (block.size() < kLegacyHeadBytes) return false;
    qel::ByteReader in(block);
    in.skip(4);
    LegacyFieldBlock b;
    b.version = in.u32();
    if (b.version == 0) {
        out = b;
        return true;
    }
    if (block.size() < (b.HasDelta() ? LegacyFieldBlock::kSize : LegacyFieldBlock::kSizeV1)) return false;
    in.seek(kLegacyFieldId);
    b.id = in.i32();
    in.seek(kLegacyFieldKind);
    b.kind = in.i32();
    b.analysisId = in.i32();
    b.listPosition = in.i32();
    b.textCmtIndex = in.i32();
    b.textCmtFlag = in.i32();
    b.showLabel = in.i32();
    const int lists = b.HasDelta() ? LegacyFieldBlock::SLOTS : LegacyFieldBlock::DELTA;
    for (int slot = 0; slot < lists; ++slot) b.lists[static_cast<std::size_t>(slot)] = ReadList(in);
    if (in.failed()) return false;
    out = b;
    return true;
}
