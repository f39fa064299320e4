/*
 * Reads and writes fixed-width integers, floats, byte runs and fixed-size text fields in a chosen
 * byte order. ByteReader moves an offset through a borrowed byte span. Each read first checks room
 * with has; when the room is short, it calls fail(), returns zero or empty and leaves the offset
 * where it was. sub and at hand out readers over a slice with the same byte order, so reads inside
 * a record cannot run past its end. ByteWriter appends to a growing vector through the put helper,
 * and patchU32 overwrites a word it has already written.
 */
#include "bytes/ByteCursor.h"

#include <bit>
#include <algorithm>
#include <limits>

namespace qel {

namespace {

// Assembles an unsigned value of width bytes in the given byte order; never casts the
// bytes to a wider type.
std::uint64_t assemble(const std::uint8_t* p, std::size_t width, Endian endian)
{
    // Each step shifts the value left one byte and ORs in the next byte. For Little the loop
    // starts at the last byte, so p[0] ends up lowest: bytes 01 02 read Little give 0x02 and then
    // 0x0201, and read Big give 0x0102.
    std::uint64_t v = 0;
    if (endian == Endian::Little) {
        for (std::size_t i = width; i > 0; --i) v = (v << 8) | p[i - 1];
    } else {
        for (std::size_t i = 0; i < width; ++i) v = (v << 8) | p[i];
    }
    return v;
}

}  // namespace

ByteReader::ByteReader(std::span<const std::uint8_t> bytes, Endian endian) : bytes_(bytes), endian_(endian) {}

std::uint8_t ByteReader::u8()
{
    if (!has(1)) {
        fail();
        return 0;
    }
    return bytes_[offset_++];
}

std::uint16_t ByteReader::u16()
{
    if (!has(2)) {
        fail();
        return 0;
    }
    // has(2) has just shown that assemble's two bytes are present, and the offset moves only after
    // the value is built.
    const auto v = static_cast<std::uint16_t>(assemble(bytes_.data() + offset_, 2, endian_));
    offset_ += 2;
    return v;
}

std::uint32_t ByteReader::u32()
{
    if (!has(4)) {
        fail();
        return 0;
    }
    const auto v = static_cast<std::uint32_t>(assemble(bytes_.data() + offset_, 4, endian_));
    offset_ += 4;
    return v;
}

std::uint64_t ByteReader::u64()
{
    if (!has(8)) {
        fail();
        return 0;
    }
    const std::uint64_t v = assemble(bytes_.data() + offset_, 8, endian_);
    offset_ += 8;
    return v;
}

// The float is the raw bit pattern of the 32-bit word in the reader's byte order; after a failed
// read it is the pattern of 0, which is 0.0f.
float ByteReader::f32() { return std::bit_cast<float>(u32()); }

double ByteReader::f64() { return std::bit_cast<double>(u64()); }

std::span<const std::uint8_t> ByteReader::bytes(std::size_t n)
{
    if (!has(n)) {
        fail();
        return {};
    }
    // The returned span points into the reader's bytes, so it is valid only while those bytes
    // live.
    const auto out = bytes_.subspan(offset_, n);
    offset_ += n;
    return out;
}

bool ByteReader::copy(void* out, std::size_t n)
{
    if (!has(n)) {
        fail();
        return false;
    }
    // With n of zero, out is never touched, so a null out is accepted for an empty copy.
    if (n != 0) std::copy_n(bytes_.data() + offset_, n, static_cast<std::uint8_t*>(out));
    offset_ += n;
    return true;
}

bool ByteReader::skip(std::size_t n)
{
    if (!has(n)) {
        fail();
        return false;
    }
    offset_ += n;
    return true;
}

bool ByteReader::seek(std::size_t offset)
{
    // Unlike the other reads, seek checks ok_ directly. It accepts an offset equal to the size,
    // the position just past the last byte.
    if (!ok_ || offset > bytes_.size()) {
        fail();
        return false;
    }
    offset_ = offset;
    return true;
}

ByteReader ByteReader::sub(std::size_t n)
{
    if (!has(n)) {
        fail();
        // The outer reader fails as well, and the returned reader is empty and already failed, so
        // reads through it give zeros.
        ByteReader failed({}, endian_);
        failed.fail();
        return failed;
    }
    // The inner reader starts at offset 0 of the slice; a failure inside it leaves this reader
    // untouched.
    ByteReader inner(bytes_.subspan(offset_, n), endian_);
    offset_ += n;
    return inner;
}

// Unlike sub, a bad range leaves this reader as it is, and only the returned reader is failed.
ByteReader ByteReader::at(std::size_t offset, std::size_t n) const
{
    // Written as two comparisons so that offset + n is never formed.
    if (!ok_ || offset > bytes_.size() || n > bytes_.size() - offset) {
        ByteReader failed({}, endian_);
        failed.fail();
        return failed;
    }
    return ByteReader(bytes_.subspan(offset, n), endian_);
}

std::string ByteReader::fixedString(std::size_t n)
{
    // bytes(n) consumes all n bytes even when the text ends earlier at a zero; when it fails it
    // returns an empty span, so the text is empty.
    const auto field = bytes(n);
    std::string text;
    for (const std::uint8_t b : field) {
        if (b == 0) break;
        text.push_back(static_cast<char>(b));
    }
    return text;
}

std::u16string ByteReader::fixedWideString(std::size_t units)
{
    // Rejecting units above max/2 first stops units * 2 from wrapping round to a small size that
    // would pass the bounds test.
    if (units > std::numeric_limits<std::size_t>::max() / 2) {
        fail();
        return {};
    }
    ByteReader field = sub(units * 2);
    std::u16string text;
    // field holds an even number of bytes, so the loop ends at the field's end or at its first
    // zero unit. When sub failed, field is failed and has(2) is false at once.
    while (field.has(2)) {
        const char16_t c = static_cast<char16_t>(field.u16());
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

std::u16string ByteReader::wideChars(std::size_t units)
{
    if (units > std::numeric_limits<std::size_t>::max() / 2) {
        fail();
        return {};
    }
    ByteReader field = sub(units * 2);
    // Unlike fixedWideString, zero units are kept, and exactly units values are read.
    if (field.failed()) return {};
    std::u16string text;
    text.reserve(units);
    for (std::size_t i = 0; i < units; ++i) text.push_back(static_cast<char16_t>(field.u16()));
    return text;
}

// ByteWriter

namespace {

void put(std::vector<std::uint8_t>& out, std::uint64_t v, std::size_t width, Endian endian)
{
    if (endian == Endian::Little) {
        // Little writes the lowest byte first, so u16 0x0302 gives 02 03; Big walks down from the
        // top byte.
        for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    } else {
        for (std::size_t i = width; i > 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * (i - 1))));
    }
}

}  // namespace

void ByteWriter::u8(std::uint8_t v) { out_.push_back(v); }
void ByteWriter::u16(std::uint16_t v) { put(out_, v, 2, endian_); }
void ByteWriter::u32(std::uint32_t v) { put(out_, v, 4, endian_); }
void ByteWriter::u64(std::uint64_t v) { put(out_, v, 8, endian_); }
void ByteWriter::f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
void ByteWriter::f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }

void ByteWriter::bytes(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }

void ByteWriter::bytes(const void* p, std::size_t n)
{
    if (n == 0) return;
    const auto* src = static_cast<const std::uint8_t*>(p);
    out_.insert(out_.end(), src, src + n);
}

void ByteWriter::zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }

void ByteWriter::fixedString(std::string_view text, std::size_t n)
{
    if (n == 0) return;
    // At most n - 1 characters are copied, so at least one zero always ends the field: "abcdef"
    // with n 4 writes abc and one zero.
    const std::size_t used = std::min(text.size(), n - 1);
    for (std::size_t i = 0; i < used; ++i) out_.push_back(static_cast<std::uint8_t>(text[i]));
    zeros(n - used);
}

void ByteWriter::fixedWideString(std::u16string_view text, std::size_t units)
{
    if (units == 0) return;
    // The same rule is applied per 16-bit unit; zeros counts bytes, hence the factor of 2.
    const std::size_t used = std::min(text.size(), units - 1);
    for (std::size_t i = 0; i < used; ++i) u16(static_cast<std::uint16_t>(text[i]));
    zeros((units - used) * 2);
}

void ByteWriter::wideChars(std::u16string_view text)
{
    for (const char16_t c : text) u16(static_cast<std::uint16_t>(c));
}

void ByteWriter::patchU32(std::size_t offset, std::uint32_t v)
{
    // A patch outside the bytes written is a caller's mistake; it changes nothing.
    if (offset > out_.size() || out_.size() - offset < 4) return;
    for (std::size_t i = 0; i < 4; ++i) {
        // Little puts the low byte at offset and Big puts the high byte there: 0xDDCCBBAA patched
        // at 0 in Little gives AA BB CC DD.
        const std::size_t shift = endian_ == Endian::Little ? 8 * i : 8 * (3 - i);
        out_[offset + i] = static_cast<std::uint8_t>(v >> shift);
    }
}

}  // namespace qel
