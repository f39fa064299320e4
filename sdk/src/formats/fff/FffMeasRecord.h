// The measurement record of an FFF block (record type 33) in a parsed form of its own: a
// 12-byte header, then a chain of items, each a 36-byte header, the data of its type, an
// optional UTF-16 label and a chain of sub-records (colours, the position of a difference).
// The record is read from either byte order into this form and written from it; the bytes
// as read are never touched, so a big-endian record needs no swapping in place.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bytes/ByteCursor.h"
#include "win/types.h"

namespace qelfff {

// Item types.
enum MeasItemType : std::uint16_t {
    MEAS_SPOT = 1,
    MEAS_BOX = 2,
    MEAS_ELLIPSE = 3,
    MEAS_LINE = 4,
    MEAS_CURSOR = 5,
    MEAS_ISOTHERM = 6,
    MEAS_REFTEMP = 7,
    MEAS_DIFF = 8,
    MEAS_POLYLINE = 9,
    MEAS_POLYGON = 10,
};

// The word at 2 of an item header.
enum MeasItemKind : std::uint16_t {
    MEASKIND_ANALYSIS = 256,
    MEASKIND_ISOTHERM = 258,
    MEASKIND_CURSOR = 512,
};

// Flags at 22 of an item header.
enum MeasItemFlag : std::uint8_t {
    MEASFLAG_EMISSIVITY = 0x01,
    MEASFLAG_DISTANCE = 0x02,
    MEASFLAG_REFLTEMP = 0x04,
    MEASFLAG_MARKER = 0x80,
};

// Marker kinds at 20.
inline constexpr std::int16_t kMeasMarkerMax = 2;
inline constexpr std::int16_t kMeasMarkerMin = 4;

// Block header: order mark, first-item offset, item-header size, pixel-format word, 4 zero
// bytes.
inline constexpr std::size_t kMeasBlockHeaderSize = 12;
inline constexpr std::uint16_t kMeasOrderMark = 1;
inline constexpr std::uint16_t kMeasItemHeaderSize = 36;
inline constexpr std::uint16_t kMeasPixelFormatWritten = 1;

// Sub-records: kind 1 colours (24 bytes), kind 3 the position of a difference (12 bytes).
// They stay in little-endian order whatever the record's order is.
inline constexpr std::uint16_t kSubColours = 1;
inline constexpr std::uint16_t kSubPosition = 3;
inline constexpr std::size_t kSubColoursSize = 24;
inline constexpr std::size_t kSubPositionSize = 12;
inline constexpr std::uint16_t kColoursVersion = 512;
inline constexpr std::uint16_t kPositionVersion = 256;

// Everything an item's 16-bit fields can describe.
inline constexpr std::size_t kMeasMaxItemSize = 0xFFFF;

// The 36-byte item header as twelve u16 and three u32 (the f32 values by their bits); the
// same 36 bytes are the display block the tools keep.
struct MeasHeader {
    enum Word : std::size_t {
        W_SIZE = 0,
        W_KIND = 1,
        W_LABEL_OFFSET = 2,
        W_LABEL_LENGTH = 3,
        W_SUB_OFFSET = 4,
        W_TYPE = 5,
        W_NUMBER = 6,
        W_OWNER_TYPE = 7,
        W_OWNER_NUMBER = 8,
        W_VALUE_MEMBER = 9,
        W_MARKER = 10,
        W_FLAGS = 11,  // flags in the low byte, a zero byte above
    };
    enum DWord : std::size_t { D_EMISSIVITY = 0, D_DISTANCE = 1, D_REFLTEMP = 2 };

    std::array<std::uint16_t, 12> words{};
    std::array<std::uint32_t, 3> dwords{};
    bool operator==(const MeasHeader&) const = default;

    std::uint16_t Type() const { return words[W_TYPE]; }
    std::uint16_t Number() const { return words[W_NUMBER]; }
    std::int16_t Marker() const { return static_cast<std::int16_t>(words[W_MARKER]); }
    std::uint8_t Flags() const { return static_cast<std::uint8_t>(words[W_FLAGS] & 0xFF); }
    void SetFlags(std::uint8_t f) { words[W_FLAGS] = static_cast<std::uint16_t>((words[W_FLAGS] & 0xFF00) | f); }
    float Value(DWord d) const;
    void SetValue(DWord d, float v);

    // The header as little-endian bytes, and back.
    std::array<BYTE, kMeasItemHeaderSize> Bytes() const;
    static MeasHeader FromBytes(std::span<const BYTE, kMeasItemHeaderSize> bytes);
};

struct MeasColours {
    std::uint16_t version = kColoursVersion;
    std::uint16_t index = 0;
    std::uint16_t solid = 0;
    std::uint16_t fullColour = 1;
    std::uint32_t shape = 0;
    std::uint32_t text = 0;
    std::uint32_t back = 0;
    bool operator==(const MeasColours&) const = default;
};

struct MeasPosition {
    std::uint16_t version = kPositionVersion;
    std::uint16_t absolute = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    bool operator==(const MeasPosition&) const = default;
};

// Isotherm data: kind, colour mode, colour kind or code, value form (1: two raw u32, else
// two f32 in kelvin), the two values by their bits.
struct MeasIsotherm {
    std::uint16_t kind = 0;
    std::uint16_t colourMode = 0;
    std::uint16_t colourCode = 0;
    std::uint16_t valueForm = 1;
    std::uint32_t value1 = 0;
    std::uint32_t value2 = 0;
    bool operator==(const MeasIsotherm&) const = default;
};

// One operand of a difference: the item type code it refers to, the item's index (analysis
// items counted from 1 in record order; the identifier of an isotherm) and a value code.
struct MeasOperand {
    std::uint16_t type = 0;
    std::uint16_t index = 0;
    std::uint16_t member = 0;
    bool operator==(const MeasOperand&) const = default;
};

struct MeasPoint {
    std::int16_t x = 0;
    std::int16_t y = 0;
    bool operator==(const MeasPoint&) const = default;
};

struct MeasItem {
    MeasHeader header;
    // Spot x, y; box x, y, width, height; ellipse centre and two points; line two ends.
    std::vector<std::int16_t> coords;
    // Polyline and polygon vertices.
    std::vector<MeasPoint> points;
    // The cursor position of a cursor item; the reference temperature's bits.
    std::uint32_t value = 0;
    MeasIsotherm iso;
    std::array<MeasOperand, 2> operands{};
    std::u16string label;
    std::optional<MeasColours> colours;
    std::optional<MeasPosition> position;

    std::uint16_t Type() const { return header.Type(); }
    bool operator==(const MeasItem&) const = default;
};

struct MeasRecord {
    std::uint16_t pixelFormat = kMeasPixelFormatWritten;
    std::vector<MeasItem> items;
    bool operator==(const MeasRecord&) const = default;
};

// The number of coordinates an item type keeps in `coords` (0 for types without them).
std::size_t MeasCoordCount(std::uint16_t type);

// Reads a record. 0, or QERR_FAILED (4) when it does not hold what it announces: a header
// shorter than 12 bytes or a first item outside it; an item whose header does not fit, whose
// size is below a header or runs past the block; data, a label, points or a sub-record
// outside their item; a sub-record chain that does not move forward. Nothing is produced
// then. Items of types the record does not define are passed over. QERR_NO_MEMORY (5) when
// memory runs out.
LONG ParseMeasRecord(std::span<const BYTE> bytes, MeasRecord& out);

// The bytes an item takes when written (header, data, points, label rounded up to 4,
// sub-records).
std::size_t MeasItemSize(const MeasItem& item);

// Writes a record in the given order: the sizes and offsets of every item are computed
// (each item's data follows its header, then its points, its label and its sub-records);
// the last item gets size 0. QERR_NO_MEMORY (5) when an item does not fit its 16-bit
// fields (nothing is written then) or memory runs out.
LONG BuildMeasRecord(const MeasRecord& record, qel::Endian order, std::vector<BYTE>& out);

}  // namespace qelfff
