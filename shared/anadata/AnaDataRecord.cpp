/*
 * Converts the analysis stream's fixed binary parts to and from their structs: the stream header,
 * the record head, the 1640-byte record, the frequency-table block and the IR-values stream.
 * Encoders write fields in order through ByteWriter and cut or zero-pad the result to the fixed
 * size; decoders read the same order back. Headers, heads and the variable-sized blocks go through
 * ByteReader, which reports a short buffer through failed(). DecodeRecord instead checks the
 * length once and reads through the unchecked RecordFields cursor.
 */
#include "anadata/AnaDataRecord.h"

#include <algorithm>
#include <cstring>

#include "bytes/ByteCursor.h"

namespace qel::anadata {

namespace {

template <std::size_t N>
std::array<std::uint8_t, N> ToArray(const ByteWriter& w)
{
    // Copies at most N bytes and leaves the rest zero, so the array is full size whatever the
    // writer produced.
    std::array<std::uint8_t, N> out{};
    std::copy_n(w.data().begin(), std::min(N, w.size()), out.begin());
    return out;
}

void WriteValue(ByteWriter& w, const AnaDataValue& v)
{
    // 16 bytes per value: 8 for the double, then the two 4-byte words.
    w.f64(v.value);
    w.i32(v.state);
    w.i32(v.word);
}

AnaDataValue ReadValue(ByteReader& r)
{
    AnaDataValue v;
    v.value = r.f64();
    v.state = r.i32();
    v.word = r.i32();
    return v;
}

// The label as the record's field takes it: 63 units at most, so that the terminator fits,
// and never half of a surrogate pair.
std::u16string_view LabelField(std::u16string_view label)
{
    // A label under 64 units fits with its terminator as it is.
    if (label.size() < kLabelUnits) return label;
    std::size_t keep = kLabelUnits - 1;
    // Example: a 70-unit label whose 63rd unit is a high surrogate keeps only 62 units, so no lone
    // high surrogate is stored.
    if (label[keep - 1] >= 0xD800 && label[keep - 1] <= 0xDBFF) --keep;
    return label.substr(0, keep);
}

}  // namespace

std::array<std::uint8_t, kStreamHeaderSize> EncodeHeader(const StreamHeader& h)
{
    ByteWriter w;
    // Seven words, 28 bytes, in the order of the struct.
    for (std::uint32_t v : {h.reserved, h.streamSize, h.headSize, h.dataSize, h.count, h.first, h.last}) w.u32(v);
    return ToArray<kStreamHeaderSize>(w);
}

bool DecodeHeader(std::span<const std::uint8_t> bytes, StreamHeader& out)
{
    ByteReader r(bytes);
    StreamHeader h;
    for (std::uint32_t* v : {&h.reserved, &h.streamSize, &h.headSize, &h.dataSize, &h.count, &h.first, &h.last})
        *v = r.u32();
    // out is written only when all the bytes were there, so it is left untouched on failure.
    if (r.failed()) return false;
    out = h;
    return true;
}

std::array<std::uint8_t, kRecordHeadSize> EncodeHead(const RecordHead& h)
{
    ByteWriter w;
    for (std::uint32_t v : {h.key, h.prev, h.next, h.self}) w.u32(v);
    return ToArray<kRecordHeadSize>(w);
}

bool DecodeHead(std::span<const std::uint8_t> bytes, RecordHead& out)
{
    ByteReader r(bytes);
    RecordHead h;
    for (std::uint32_t* v : {&h.key, &h.prev, &h.next, &h.self}) *v = r.u32();
    if (r.failed()) return false;
    out = h;
    return true;
}

// Field offsets: label at 16 (128 bytes), emissivity at 148, distance at 168, cursor value at 216,
// bounds at 244, colors at 260, the nine values from 296, formulaValid at 452 and the formula
// block from 456 to 1640.
std::array<std::uint8_t, kAnaDataRecordSize> EncodeRecord(const AnaDataRecord& r)
{
    ByteWriter w;
    // The record starts with its own size, which DecodeRecord checks.
    w.u32(kAnaDataRecordSize);
    w.i32(r.id);
    w.i32(r.number);
    w.i32(r.type);
    w.fixedWideString(LabelField(r.label), kLabelUnits);
    w.i32(r.anyOverride);
    w.f32(r.emissivity);
    w.i32(r.emissivityOverride);
    w.f32(r.reflectedTemp);
    w.i32(r.reflectedTempOverride);
    // Gaps in the layout are written as zeros and skipped when decoding.
    w.zeros(4);
    w.f32(r.distance);
    w.i32(r.distanceOverride);
    w.zeros(28);
    w.i32(r.unitCode);
    w.i32(r.distanceUnit);
    w.i32(r.cursorShown);
    WriteValue(w, r.cursorValue);
    w.i32(r.cursorIndex);
    for (std::int32_t v : r.cursorPoint) w.i32(v);
    for (std::int32_t v : r.bounds) w.i32(v);
    const AnaDataColors& c = r.colors;
    for (std::uint32_t v : {c.shapeVisible, c.shapeColor, c.labelBackColor, c.labelTextColor, c.solidLabelBack,
                            c.solidFill, c.labelFontSizeKind, c.labelVisible})
        w.u32(v);
    w.zeros(4);
    for (const AnaDataValue& v : r.values) WriteValue(w, v);
    w.i32(r.selected);
    w.u32(r.labelMember);
    w.u32(r.offeredMembers);
    w.i32(r.formulaValid);
    w.bytes(r.formulaBlock.data(), r.formulaBlock.size());
    return ToArray<kAnaDataRecordSize>(w);
}

namespace {

// Fields of a record whose 1640 bytes are known to be there: read in order, little-endian,
// without a bounds check per field. Readers of the stream decode every record on every
// update, so this is on their hot path.
class RecordFields {
public:
    explicit RecordFields(const std::uint8_t* p) : p_(p) {}
    std::uint32_t u32()
    {
        // Built byte by byte, so the result does not depend on the host's byte order or on
        // alignment.
        const std::uint32_t v = static_cast<std::uint32_t>(p_[0]) | static_cast<std::uint32_t>(p_[1]) << 8 |
                                static_cast<std::uint32_t>(p_[2]) << 16 | static_cast<std::uint32_t>(p_[3]) << 24;
        p_ += 4;
        return v;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    float f32()
    {
        const std::uint32_t bits = u32();
        float v;
        // memcpy reinterprets the bits without breaking aliasing rules.
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    double f64()
    {
        const std::uint64_t low = u32();
        const std::uint64_t high = u32();
        // The low word comes first in the stream.
        const std::uint64_t bits = low | high << 32;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    AnaDataValue value()
    {
        AnaDataValue v;
        v.value = f64();
        v.state = i32();
        v.word = i32();
        return v;
    }
    // A fixed field of that many UTF-16 units, up to its first 0.
    void wide(std::u16string& out, std::size_t units)
    {
        std::size_t n = 0;
        while (n < units && (p_[2 * n] | p_[2 * n + 1]) != 0) ++n;
        out.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<char16_t>(p_[2 * i] | static_cast<unsigned>(p_[2 * i + 1]) << 8);
        // Always moves the full field width, whatever the label's length.
        p_ += 2 * units;
    }
    void skip(std::size_t n) { p_ += n; }
    void copy(std::uint8_t* out, std::size_t n)
    {
        std::memcpy(out, p_, n);
        p_ += n;
    }

private:
    const std::uint8_t* p_;
};

}  // namespace

bool DecodeRecord(std::span<const std::uint8_t> bytes, AnaDataRecord& out)
{
    // This single length check covers every unchecked read below, which together take exactly 1640
    // bytes.
    if (bytes.size() < kAnaDataRecordSize) return false;
    RecordFields r(bytes.data());
    // A wrong size word is refused before out is touched.
    if (r.u32() != kAnaDataRecordSize) return false;
    // Straight into the caller's record: every field is written below, so nothing of what
    // it held before stays.
    AnaDataRecord& a = out;
    a.id = r.i32();
    a.number = r.i32();
    a.type = r.i32();
    r.wide(a.label, kLabelUnits);
    a.anyOverride = r.i32();
    a.emissivity = r.f32();
    a.emissivityOverride = r.i32();
    a.reflectedTemp = r.f32();
    a.reflectedTempOverride = r.i32();
    r.skip(4);
    a.distance = r.f32();
    a.distanceOverride = r.i32();
    r.skip(28);
    a.unitCode = r.i32();
    a.distanceUnit = r.i32();
    a.cursorShown = r.i32();
    a.cursorValue = r.value();
    a.cursorIndex = r.i32();
    for (std::int32_t& v : a.cursorPoint) v = r.i32();
    for (std::int32_t& v : a.bounds) v = r.i32();
    AnaDataColors& c = a.colors;
    for (std::uint32_t* v : {&c.shapeVisible, &c.shapeColor, &c.labelBackColor, &c.labelTextColor, &c.solidLabelBack,
                             &c.solidFill, &c.labelFontSizeKind, &c.labelVisible})
        *v = r.u32();
    r.skip(4);
    for (AnaDataValue& v : a.values) v = r.value();
    a.selected = r.i32();
    a.labelMember = r.u32();
    a.offeredMembers = r.u32();
    a.formulaValid = r.i32();
    r.copy(a.formulaBlock.data(), a.formulaBlock.size());
    return true;
}

std::uint32_t FreqTableClassCapacity(std::span<const std::uint8_t> block)
{
    if (block.size() < kFreqTableFixedSize) return 0;
    ByteReader r(block);
    // Offset 60 is classCount: it follows two u32s, two doubles, two i32s, two doubles and three
    // counts.
    r.seek(60);
    // Example: a 100-byte block has room for (100 - 84) / 4 = 4 classes; a stated 0 becomes 1 and
    // fits, while a stated 5 yields 0.
    const std::uint32_t stated = std::max<std::uint32_t>(r.u32(), 1);
    const std::size_t room = (block.size() - kFreqTableFixedSize) / 4;
    return stated <= room ? stated : 0;
}

std::vector<std::uint8_t> EncodeFreqTable(const FreqTableBlock& b)
{
    ByteWriter w;
    w.u32(b.dataSize);
    w.u32(b.magic);
    w.f64(b.lower);
    w.f64(b.upper);
    w.i32(b.rangeMode);
    w.i32(b.thresholdMode);
    w.f64(b.threshold1);
    w.f64(b.threshold2);
    for (std::uint32_t v : {b.below, b.band, b.above, b.classCount, b.largestClass, b.belowRange, b.aboveRange,
                            b.counted})
        w.u32(v);
    for (std::uint32_t v : b.classes) w.u32(v);
    // 80 fixed bytes come before the classes, and this trailing word makes the fixed part 84.
    w.zeros(4);
    return w.take();
}

bool DecodeFreqTable(std::span<const std::uint8_t> bytes, FreqTableBlock& out)
{
    const std::uint32_t n = FreqTableClassCapacity(bytes);
    if (n == 0) return false;
    ByteReader r(bytes);
    FreqTableBlock b;
    b.dataSize = r.u32();
    b.magic = r.u32();
    b.lower = r.f64();
    b.upper = r.f64();
    b.rangeMode = r.i32();
    b.thresholdMode = r.i32();
    b.threshold1 = r.f64();
    b.threshold2 = r.f64();
    for (std::uint32_t* v : {&b.below, &b.band, &b.above, &b.classCount, &b.largestClass, &b.belowRange,
                             &b.aboveRange, &b.counted})
        *v = r.u32();
    // The count comes from the capacity check, so the reads stay inside the block.
    b.classes.resize(n);
    for (std::uint32_t& v : b.classes) v = r.u32();
    if (r.failed()) return false;
    out = std::move(b);
    return true;
}

std::vector<std::uint8_t> EncodeIrValues(std::span<const AnaDataValue> values)
{
    const auto n = static_cast<std::uint32_t>(values.size());
    StreamHeader h;
    // Example: two values give 36 + 32 = 68 bytes, made of a 28-byte header, a 4-byte count, 32
    // bytes of values and 4 trailing zero bytes.
    h.streamSize = IrValuesStreamSize(n);
    // Without values, count, first and last stay 0, as an empty stream requires; otherwise the
    // single entry starts right after the header.
    if (n > 0) {
        h.count = 1;
        h.first = h.last = kStreamHeaderSize;
    }
    ByteWriter w;
    w.bytes(EncodeHeader(h));
    w.u32(n);
    for (const AnaDataValue& v : values) WriteValue(w, v);
    w.zeros(4);
    return w.take();
}

bool DecodeIrValues(std::span<const std::uint8_t> bytes, std::vector<AnaDataValue>& out)
{
    StreamHeader h;
    if (!DecodeHeader(bytes, h)) return false;
    ByteReader r(bytes);
    r.seek(kStreamHeaderSize);
    const std::uint32_t n = r.u32();
    // Each value takes 16 bytes, so a count the remaining bytes cannot hold is refused before
    // anything is allocated.
    if (r.failed() || n > r.remaining() / 16) return false;
    std::vector<AnaDataValue> values(n);
    for (AnaDataValue& v : values) v = ReadValue(r);
    if (r.failed()) return false;
    out = std::move(values);
    return true;
}

}  // namespace qel::anadata
