// The analysis data stream as bytes: the 28-byte stream header, the 16-byte record head,
// the 1640-byte `AnaDataRecord`, the frequency-table block and the IR-values stream. The
// SDK writes these and the dialog manager, tables, controls and add-in read them, so every
// offset here is fixed; all numbers are little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qel::anadata {

inline constexpr std::uint32_t kStreamHeaderSize = 28;
inline constexpr std::uint32_t kRecordHeadSize = 16;
inline constexpr std::uint32_t kAnaDataRecordSize = 1640;
inline constexpr std::size_t kLabelUnits = 64;
inline constexpr std::size_t kAnaValueSlots = 9;
inline constexpr std::size_t kFormulaBlockOffset = 456;
inline constexpr std::size_t kFormulaBlockSize = kAnaDataRecordSize - kFormulaBlockOffset;  // 1184

// {reserved, stream size, head size, data size, count, first offset, last offset}
struct StreamHeader {
    std::uint32_t reserved = 0;
    std::uint32_t streamSize = 0;
    std::uint32_t headSize = 0;
    std::uint32_t dataSize = 0;
    std::uint32_t count = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    bool operator==(const StreamHeader&) const = default;
};

// {key, previous offset, next offset, own offset}; offsets 0 mean "none".
struct RecordHead {
    std::uint32_t key = 0;
    std::uint32_t prev = 0;
    std::uint32_t next = 0;
    std::uint32_t self = 0;
    bool operator==(const RecordHead&) const = default;
};

std::array<std::uint8_t, kStreamHeaderSize> EncodeHeader(const StreamHeader& h);
// False when fewer than 28 bytes are given.
bool DecodeHeader(std::span<const std::uint8_t> bytes, StreamHeader& out);
std::array<std::uint8_t, kRecordHeadSize> EncodeHead(const RecordHead& h);
bool DecodeHead(std::span<const std::uint8_t> bytes, RecordHead& out);

// One measured value as the record stores it: {f64 value, i32 state, i32 fourth word}.
struct AnaDataValue {
    double value = 0.0;
    std::int32_t state = 0;
    std::int32_t word = 0;
    bool operator==(const AnaDataValue&) const = default;
};

// The display words of an analysis (`CAnaColors`), with their defaults.
struct AnaDataColors {
    std::uint32_t shapeVisible = 1;
    std::uint32_t shapeColor = 0xFFFF00;
    std::uint32_t labelBackColor = 0xE1FFFF;
    std::uint32_t labelTextColor = 0;
    std::uint32_t solidLabelBack = 1;
    std::uint32_t solidFill = 1;
    std::uint32_t labelFontSizeKind = 1;
    std::uint32_t labelVisible = 1;
    bool operator==(const AnaDataColors&) const = default;
};

// The data part of every record of the analysis stream. Fields the SDK leaves unwritten
// are written as zeros and ignored when read.
struct AnaDataRecord {
    std::int32_t id = 0;
    std::int32_t number = 0;
    std::int32_t type = 0;
    // At most 63 units are stored: the field keeps room for its terminator.
    std::u16string label;
    std::int32_t anyOverride = 0;
    float emissivity = 0.0f;
    std::int32_t emissivityOverride = 0;
    float reflectedTemp = 0.0f;
    std::int32_t reflectedTempOverride = 0;
    float distance = 0.0f;
    std::int32_t distanceOverride = 0;
    std::int32_t unitCode = 0;
    std::int32_t distanceUnit = 0;
    // A line's cursor, while it is shown: the value of the path pixel under it, that
    // pixel's index along the path and the pixel itself.
    std::int32_t cursorShown = 0;
    AnaDataValue cursorValue;
    std::int32_t cursorIndex = 0;
    std::array<std::int32_t, 2> cursorPoint{};  // x, y
    std::array<std::int32_t, 4> bounds{};       // left, top, right, bottom
    AnaDataColors colors;
    std::array<AnaDataValue, kAnaValueSlots> values{};
    std::int32_t selected = 0;
    std::uint32_t labelMember = 0;
    std::uint32_t offeredMembers = 0;
    std::int32_t formulaValid = 0;
    std::array<std::uint8_t, kFormulaBlockSize> formulaBlock{};

    bool operator==(const AnaDataRecord&) const = default;
};

std::array<std::uint8_t, kAnaDataRecordSize> EncodeRecord(const AnaDataRecord& r);
// False when fewer than 1640 bytes are given or the record's size word is not 1640.
bool DecodeRecord(std::span<const std::uint8_t> bytes, AnaDataRecord& out);

// The frequency-table block a client hands in (84 + 4 x n bytes for n classes).
inline constexpr std::uint32_t kFreqTableFixedSize = 84;
inline constexpr std::uint32_t kFreqTableMagic = 100;

struct FreqTableBlock {
    std::uint32_t dataSize = 0;
    std::uint32_t magic = kFreqTableMagic;
    double lower = 0.0;
    double upper = 0.0;
    std::int32_t rangeMode = 0;
    std::int32_t thresholdMode = 0;
    double threshold1 = 0.0;
    double threshold2 = 0.0;
    std::uint32_t below = 0;
    std::uint32_t band = 0;
    std::uint32_t above = 0;
    std::uint32_t classCount = 0;
    std::uint32_t largestClass = 0;
    std::uint32_t belowRange = 0;
    std::uint32_t aboveRange = 0;
    std::uint32_t counted = 0;
    std::vector<std::uint32_t> classes;

    bool operator==(const FreqTableBlock&) const = default;
};

// The classes a block of `size` bytes really has room for, taking a stored 0 as 1; 0 when
// the block is shorter than its fixed part or than the class count it states.
std::uint32_t FreqTableClassCapacity(std::span<const std::uint8_t> block);
// Writes 84 + 4 x classes.size() bytes (dataSize as given; the last word is unused).
std::vector<std::uint8_t> EncodeFreqTable(const FreqTableBlock& b);
// False unless the block holds its fixed part and every class it states.
bool DecodeFreqTable(std::span<const std::uint8_t> bytes, FreqTableBlock& out);

// The IR-values stream: header, a u32 count at 28, the values from 32; 36 + 16 x n bytes.
inline constexpr std::uint32_t IrValuesStreamSize(std::uint32_t n) { return 36 + 16 * n; }
std::vector<std::uint8_t> EncodeIrValues(std::span<const AnaDataValue> values);
// False when the header, the count or any value lies outside the bytes.
bool DecodeIrValues(std::span<const std::uint8_t> bytes, std::vector<AnaDataValue>& out);

}  // namespace qel::anadata
