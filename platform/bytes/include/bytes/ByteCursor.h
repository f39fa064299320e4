// The one way stored bytes are read and written. A ByteReader never reads outside its
// span: a read that does not fit sets a sticky failure, leaves the offset and the output
// where they were, and every later read fails too, so a parser can chain reads and look
// once. Values are assembled from bytes in the stated byte order, never by casting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qel {

enum class Endian { Little, Big };

class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const std::uint8_t> bytes, Endian endian = Endian::Little);

    bool ok() const { return ok_; }
    bool failed() const { return !ok_; }
    void fail() { ok_ = false; }
    std::size_t offset() const { return offset_; }
    std::size_t size() const { return bytes_.size(); }
    std::size_t remaining() const { return bytes_.size() - offset_; }
    Endian endian() const { return endian_; }
    void setEndian(Endian endian) { endian_ = endian; }
    // True when n more bytes can be read (false once failed).
    bool has(std::size_t n) const { return ok_ && n <= remaining(); }

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::uint64_t u64();
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    float f32();
    double f64();

    // n bytes as they stand; an empty span on failure.
    std::span<const std::uint8_t> bytes(std::size_t n);
    bool copy(void* out, std::size_t n);
    bool skip(std::size_t n);
    // Moves to an absolute offset within the span.
    bool seek(std::size_t offset);
    // A reader over the next n bytes (consumed here), which cannot read past them.
    ByteReader sub(std::size_t n);
    // A reader over [offset, offset + n) of this span, independent of the current offset.
    ByteReader at(std::size_t offset, std::size_t n) const;

    // A fixed field of n bytes holding 8-bit text up to its first 0 (or the whole field).
    std::string fixedString(std::size_t n);
    // A fixed field of n UTF-16 units holding text up to its first 0 (or the whole field).
    std::u16string fixedWideString(std::size_t units);
    // n UTF-16 units.
    std::u16string wideChars(std::size_t units);

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
    Endian endian_ = Endian::Little;
    bool ok_ = true;
};

class ByteWriter {
public:
    explicit ByteWriter(Endian endian = Endian::Little) : endian_(endian) {}

    void u8(std::uint8_t v);
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    void u64(std::uint64_t v);
    void i8(std::int8_t v) { u8(static_cast<std::uint8_t>(v)); }
    void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void i64(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
    void f32(float v);
    void f64(double v);
    void bytes(std::span<const std::uint8_t> b);
    void bytes(const void* p, std::size_t n);
    void zeros(std::size_t n);
    // Text in a fixed field of n bytes, cut to n - 1 bytes and 0-padded.
    void fixedString(std::string_view text, std::size_t n);
    // Text in a fixed field of n UTF-16 units, cut to n - 1 units and 0-padded.
    void fixedWideString(std::u16string_view text, std::size_t units);
    void wideChars(std::u16string_view text);
    // Overwrites 4 bytes already written at offset (a size filled in afterwards).
    void patchU32(std::size_t offset, std::uint32_t v);

    std::size_t size() const { return out_.size(); }
    const std::vector<std::uint8_t>& data() const { return out_; }
    std::vector<std::uint8_t> take() { return std::move(out_); }

private:
    std::vector<std::uint8_t> out_;
    Endian endian_;
};

}  // namespace qel
