/*
 * Reads fields of one directory of a little-endian TIFF held in memory, checking every offset and
 * count against the data before reading. FirstDirectory supplies the default directory;
 * TiffFindTag parses entries, and TiffGetInt and TiffGetText build on it. TiffEntryBytes locates
 * an entry's value bytes, whether inline or at an offset. TiffDirectoryEnd gives the offset just
 * past a directory, where the camera formats look for a following block.
 */
#include "formats/tiff/TiffTags.h"

#include "bytes/ByteCursor.h"

namespace qeltiff {

namespace {

// A directory needs its count, one entry's room and the next offset (14 bytes) at least,
// and all its entries.
bool directory_fits(std::span<const BYTE> data, std::uint64_t dir, std::uint64_t count)
{
    // The sums are 64-bit, so large offsets or counts cannot wrap. For example, dir 8 with 10
    // entries needs at least 8 + 120 + 14 = 142 bytes.
    return data.size() >= dir + 14 && data.size() >= dir + kEntrySize * count + 14;
}

// Byte size of each TIFF field type; an unknown type gives 0, which makes TiffEntryBytes refuse
// the entry.
std::size_t type_size(std::uint16_t type)
{
    switch (type) {
    case 1:   // BYTE
    case 2:   // ASCII
    case 6:   // SBYTE
    case 7: return 1;  // UNDEFINED
    case 3:   // SHORT
    case 8: return 2;  // SSHORT
    case 4:   // LONG
    case 9:   // SLONG
    case 11: return 4;  // FLOAT
    case 5:   // RATIONAL
    case 10:  // SRATIONAL
    case 12: return 8;  // DOUBLE
    default: return 0;
    }
}

}  // namespace

bool IsLittleEndianTiff(std::span<const BYTE> data)
{
    // Eight bytes are required so the first-directory offset is present too.
    return data.size() >= 8 && data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0;
}

std::uint32_t FirstDirectory(std::span<const BYTE> data)
{
    qel::ByteReader r(data);
    r.skip(4);
    const std::uint32_t at = r.u32();
    // A short header gives 0, which callers treat as no directory.
    return r.failed() ? 0 : at;
}

std::optional<std::size_t> TiffDirectoryEnd(std::span<const BYTE> data, std::uint32_t dirOffset)
{
    // An offset of 0 means the first directory.
    const std::uint64_t dir = dirOffset ? dirOffset : FirstDirectory(data);
    if (dir == 0 || data.size() < dir + 2) return std::nullopt;
    const std::uint16_t count = qel::ByteReader(data).at(static_cast<std::size_t>(dir), 2).u16();
    if (!directory_fits(data, dir, count)) return std::nullopt;
    return static_cast<std::size_t>(dir + 2 + kEntrySize * count + 4);
}

std::optional<TiffEntry> TiffFindTag(std::uint16_t tag, std::span<const BYTE> data, std::uint32_t dirOffset,
                                     bool bLinear)
{
    const std::uint64_t dir = dirOffset ? dirOffset : FirstDirectory(data);
    // The count and the minimal directory must lie in the data before the count is read.
    if (dir == 0 || data.size() < dir + 14) return std::nullopt;
    const qel::ByteReader all(data);
    const std::uint16_t count = all.at(static_cast<std::size_t>(dir), 2).u16();
    if (!directory_fits(data, dir, count)) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = static_cast<std::size_t>(dir) + 2 + kEntrySize * i;
        qel::ByteReader e = all.at(at, kEntrySize);
        TiffEntry entry;
        entry.tag = e.u16();
        entry.type = e.u16();
        entry.count = e.u32();
        entry.value = e.u32();
        entry.at = at;
        // With repeated tags, the first matching entry is returned.
        if (entry.tag == tag) return entry;
        // For ascending tags, a search for 272 stops at entry 273 rather than scanning the rest.
        if (!bLinear && entry.tag > tag) break;
    }
    return std::nullopt;
}

std::uint32_t TiffGetInt(std::uint16_t tag, std::span<const BYTE> data, std::uint32_t dirOffset, bool bLinear,
                         std::uint32_t nDefault)
{
    const auto e = TiffFindTag(tag, data, dirOffset, bLinear);
    // Only single values count; for example, a SHORT entry with count 2 yields the default.
    if (!e || e->count != 1) return nDefault;
    switch (e->type) {
    case FIELD_BYTE: return e->value & 0xFF;
    case FIELD_SHORT: return e->value & 0xFFFF;
    case FIELD_LONG: return e->value;
    default: return nDefault;
    }
}

std::optional<TiffExtent> TiffEntryBytes(const TiffEntry& entry, std::span<const BYTE> data)
{
    const std::size_t unit = type_size(entry.type);
    if (unit == 0) return std::nullopt;
    const std::uint64_t size = std::uint64_t{entry.count} * unit;
    // Up to four bytes sit in the entry's own value field: for example, ASCII count 3 lies at the
    // entry plus 8, while count 20 lies at the offset value.
    const std::uint64_t offset = size <= 4 ? entry.ValueAt() : entry.value;
    // Written as a subtraction so offset plus size cannot overflow.
    if (offset > data.size() || size > data.size() - offset) return std::nullopt;
    return TiffExtent{static_cast<std::size_t>(offset), static_cast<std::size_t>(size)};
}

std::optional<std::string> TiffGetText(std::uint16_t tag, std::span<const BYTE> data, std::uint32_t dirOffset,
                                       bool bLinear)
{
    const auto e = TiffFindTag(tag, data, dirOffset, bLinear);
    if (!e || e->type != FIELD_ASCII) return std::nullopt;
    // An empty ASCII entry yields an empty text without locating any bytes.
    if (e->count == 0) return std::string();
    const auto where = TiffEntryBytes(*e, data);
    if (!where) return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < where->size; ++i) {
        const BYTE c = data[where->offset + i];
        // Without a terminator, all of the entry's bytes are taken.
        if (c == 0) break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

}  // namespace qeltiff
