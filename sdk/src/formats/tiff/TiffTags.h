// The little TIFF access the camera formats need: the entries of one image file directory
// of a little-endian file ("II", 42, the offset of the first directory; a directory is a
// u16 entry count, 12-byte entries {u16 tag, u16 type, u32 count, u32 value or offset} and
// the offset of the next one). Every offset and count is checked against the bytes held
// before anything is read through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "win/types.h"

namespace qeltiff {

enum TiffTag : std::uint16_t {
    TAG_IMAGE_WIDTH = 256,
    TAG_IMAGE_LENGTH = 257,
    TAG_BITS_PER_SAMPLE = 258,
    TAG_IMAGE_DESCRIPTION = 270,
    TAG_MAKE = 271,
    TAG_MODEL = 272,
    TAG_STRIP_OFFSETS = 273,
    TAG_ROWS_PER_STRIP = 278,
    TAG_PARAM_BLOCK = 34221,
    TAG_CAMERA_BLOCK = 34530,
    TAG_CALIBRATION_BLOCK = 34531,
    TAG_TRANSMISSION_TABLE = 34532,
};

enum TiffFieldType : std::uint16_t {
    FIELD_BYTE = 1,
    FIELD_ASCII = 2,
    FIELD_SHORT = 3,
    FIELD_LONG = 4,
};

inline constexpr std::size_t kEntrySize = 12;

// One directory entry and where it lies in the data.
struct TiffEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint32_t value = 0;  // the value field as a u32 (inline value or offset)
    std::size_t at = 0;       // offset of the entry itself
    // The offset of the inline value field.
    std::size_t ValueAt() const { return at + 8; }
};

// True for "II" followed by 42.
bool IsLittleEndianTiff(std::span<const BYTE> data);
// The offset of the first directory (0 when the header is short).
std::uint32_t FirstDirectory(std::span<const BYTE> data);

// The entry of a tag in the directory at dirOffset (0: the first). None unless the whole
// directory lies in the data. With bLinear every entry is looked at; otherwise the tags
// are taken to ascend and the search stops at the first tag not below the one sought.
std::optional<TiffEntry> TiffFindTag(std::uint16_t tag, std::span<const BYTE> data, std::uint32_t dirOffset,
                                     bool bLinear);
// The value of an entry of count 1 (BYTE: low 8 bits, SHORT: low 16, LONG: all); else the
// default.
std::uint32_t TiffGetInt(std::uint16_t tag, std::span<const BYTE> data, std::uint32_t dirOffset, bool bLinear,
                         std::uint32_t nDefault);
// The text of an ASCII entry up to its first 0 (inline up to 4 bytes, else at its offset,
// which must lie with all its bytes in the data); none without a usable entry.
std::optional<std::string> TiffGetText(std::uint16_t tag, std::span<const BYTE> data, std::uint32_t dirOffset,
                                       bool bLinear);
// Where the bytes of an entry lie (inline or at its offset) and how many there are: count
// x the type's size; none when they do not lie inside the data or the type is unknown.
struct TiffExtent {
    std::size_t offset = 0;
    std::size_t size = 0;
};
std::optional<TiffExtent> TiffEntryBytes(const TiffEntry& entry, std::span<const BYTE> data);
// The end of the directory: its offset + 2 + 12 x count + 4 (none when it does not lie in
// the data).
std::optional<std::size_t> TiffDirectoryEnd(std::span<const BYTE> data, std::uint32_t dirOffset);

}  // namespace qeltiff
