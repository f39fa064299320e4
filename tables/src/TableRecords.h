// The stored forms of result tables and fields: the data records of the "TABLE" archive
// (table record 1001, field record 1002) and the blocks of the older raw stream (tables
// 2014, fields 2021). Records are little-endian and packed. Decoding refuses bytes shorter
// than the layout of the version they claim; nothing is read from them then. A version
// above the newest known is read with the newest layout, which it must hold in full.
// Version 0 carries nothing: its decoder reports only the version, and the loaders do
// nothing with it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "win/types.h"

class CItemList;

// One item selection list as stored: 184 bytes.
struct ItemSelList {
    static constexpr std::size_t kBytes = 184;
    static constexpr int kEntries = 22;
    struct Entry {
        std::int32_t key = 0;
        std::int32_t selected = 0;

        bool operator==(const Entry&) const = default;
    };
    std::uint32_t count = 0;
    std::int32_t key = 0;
    std::array<Entry, kEntries> entries{};

    bool operator==(const ItemSelList&) const = default;
};

// The list as stored: count, list key and each item's key and flag, zeros behind.
ItemSelList StoreList(const CItemList& list);
// The list key, then key and flag of every stored entry up to the list's own item count;
// the stored count does not size the list.
void RestoreList(CItemList& list, const ItemSelList& stored);

// Table record, tag 1001, version 1, 2060 bytes.
struct TableRecord {
    static constexpr std::uint32_t kTag = 1001;
    static constexpr std::uint32_t kSize = 2060;
    // Stored order of the lists.
    enum Slot { IMAGE, TEXTCMTS, OBJPARAMS, SPOT, LINE, AREA, ISOTHERM, DELTA, FORMULA, RESTABLE, ANALYSIS, SLOTS };

    std::uint32_t version = 1;
    std::int32_t id = 0;
    std::array<ItemSelList, SLOTS> lists{};
    std::int32_t textCmtCount = 0;
    std::int32_t headerPresent = 0;

    bool operator==(const TableRecord&) const = default;
};

// Field record, tag 1002, version 2 (1538 bytes) or 1 (1524 bytes, nothing remembered).
struct FieldRecord {
    static constexpr std::uint32_t kTag = 1002;
    static constexpr std::uint32_t kSize = 1538;
    static constexpr std::uint32_t kSizeV1 = 1524;
    enum Slot { IMAGE, OBJPARAMS, SPOT, LINE, AREA, ISOTHERM, DELTA, FORMULA, SLOTS };

    std::uint32_t version = 2;
    std::int32_t id = 0;
    std::int32_t kind = -1;
    std::int32_t analysisId = -1;
    std::int32_t listPosition = -1;
    std::int32_t textCmtIndex = -1;
    std::int32_t textCmtFlag = 0;
    std::int32_t showLabel = 0;
    std::array<ItemSelList, SLOTS> lists{};
    // From version 2.
    std::uint16_t linked = 0;
    std::int32_t anaType = 0;
    std::int32_t anaNumber = 0;
    std::int32_t linkKind = 0;

    bool operator==(const FieldRecord&) const = default;
};

// Legacy table block (tag 2014), versions 1 to 4, 1500 bytes.
struct LegacyTableBlock {
    static constexpr std::uint32_t kTag = 2014;
    static constexpr std::uint32_t kSize = 1500;
    enum Slot { IMAGE, TEXTCMTS, OBJPARAMS, SPOT, LINE, AREA, ISOTHERM, DELTA, SLOTS };

    std::uint32_t version = 0;
    std::int32_t id = 0;
    std::array<ItemSelList, SLOTS> lists{};  // Delta only from version 4
    std::int32_t textCmtCount = 0;
    std::int32_t headerPresent = 1;  // read from version 3

    bool HasDelta() const { return version >= 4; }
    bool HasHeaderFlag() const { return version >= 3; }

    bool operator==(const LegacyTableBlock&) const = default;
};

// Legacy field block (tag 2021), versions 1 and 2, 1332 bytes (1148 for version 1).
struct LegacyFieldBlock {
    static constexpr std::uint32_t kTag = 2021;
    static constexpr std::uint32_t kSize = 1332;
    static constexpr std::uint32_t kSizeV1 = 1148;
    enum Slot { IMAGE, OBJPARAMS, SPOT, LINE, AREA, ISOTHERM, DELTA, SLOTS };

    std::uint32_t version = 0;
    std::int32_t id = 0;
    std::int32_t kind = -1;
    std::int32_t analysisId = -1;
    std::int32_t listPosition = -1;
    std::int32_t textCmtIndex = -1;
    std::int32_t textCmtFlag = 0;
    std::int32_t showLabel = 0;
    std::array<ItemSelList, SLOTS> lists{};  // Delta only from version 2

    bool HasDelta() const { return version >= 2; }

    bool operator==(const LegacyFieldBlock&) const = default;
};

// Encoders write the full current layout under the current version (table 1, field 2),
// whatever version the value holds, with -1 in the unused word. Decoders take the record
// or block from its first byte (its size word); its length is the smaller of that word and
// the bytes given. They return false, leaving out as it was, when it is shorter than its
// version's layout, or (records only) when the tag is not theirs. What each version needs:
// table record 2060; field record 1524 for version 1, 1538 from version 2; legacy table
// block 1496 for versions 1 and 2, 1500 from version 3; legacy field block 1148 for
// version 1, 1332 from version 2; version 0 only its head (20 bytes for a record, 8 for a
// legacy block).
std::array<std::uint8_t, TableRecord::kSize> EncodeTableRecord(const TableRecord& r);
bool DecodeTableRecord(std::span<const std::uint8_t> bytes, TableRecord& out);
std::array<std::uint8_t, FieldRecord::kSize> EncodeFieldRecord(const FieldRecord& r);
bool DecodeFieldRecord(std::span<const std::uint8_t> bytes, FieldRecord& out);
bool DecodeLegacyTableBlock(std::span<const std::uint8_t> bytes, LegacyTableBlock& out);
bool DecodeLegacyFieldBlock(std::span<const std::uint8_t> bytes, LegacyFieldBlock& out);
