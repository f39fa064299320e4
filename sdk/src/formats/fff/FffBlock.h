// Reading and writing an FFF block's header and directory; shared by the file's reader
// and writer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "bytes/ByteCursor.h"
#include "formats/fff/FffLayout.h"
#include "win/types.h"

class CQelArchive;

namespace qelfff {

struct BlockHeader {
    qel::Endian order = qel::Endian::Little;
    std::uint32_t dirOffset = 0;
    std::uint32_t entryCount = 0;
};

// The header's fields; 4 for fewer than 64 bytes, 3 without the magic.
LONG ParseBlockHeader(std::span<const BYTE> bytes, BlockHeader& out);
// 3 unless the directory follows the header and fits the first `available` bytes.
LONG CheckDirectoryExtent(const BlockHeader& head, std::uint64_t available);
DirEntry ReadDirEntry(qel::ByteReader& in);
void WriteDirEntry(qel::ByteWriter& out, const DirEntry& e);
// Every whole entry of the bytes.
std::vector<DirEntry> ParseDirectory(std::span<const BYTE> bytes, qel::Endian order);
// Where the block ends: after its directory and its last record.
std::uint64_t BlockExtent(const BlockHeader& head, const std::vector<DirEntry>& entries);

// Fields of a record already in host (little-endian) order, at offsets the caller has
// checked to lie inside it.
inline std::uint16_t GetU16(std::span<const BYTE> b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::uint32_t GetU32(std::span<const BYTE> b, std::size_t at)
{
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
           (std::uint32_t{b[at + 3]} << 24);
}

inline void PutU16(std::span<BYTE> b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<BYTE>(v);
    b[at + 1] = static_cast<BYTE>(v >> 8);
}

inline void PutU32(std::span<BYTE> b, std::size_t at, std::uint32_t v)
{
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

// The object each FFF file and image adds to the archive: one empty record 1004. Loading
// passes over the object whatever it holds.
void SerializeFffObject(CQelArchive& ar);

}  // namespace qelfff
