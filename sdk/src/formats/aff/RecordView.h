// Fields of a record held in memory in host (little-endian) order. A field that does not
// lie wholly inside the record reads as 0 and is not written, so a record too short for a
// field never leads to a read or write past it; readers check the sizes they rely on first.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "imagefile/FileBlock.h"
#include "win/types.h"

class CQelArchive;

namespace qellegacy {

class RecordView {
public:
    RecordView() = default;
    explicit RecordView(std::span<BYTE> bytes) : m_bytes(bytes) {}

    std::size_t size() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }
    bool holds(std::size_t at, std::size_t n) const { return at <= m_bytes.size() && n <= m_bytes.size() - at; }
    std::span<BYTE> bytes() const { return m_bytes; }

    std::uint8_t u8(std::size_t at) const { return holds(at, 1) ? m_bytes[at] : 0; }
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(get(at, 2)); }
    std::int16_t i16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
    std::uint32_t u32(std::size_t at) const { return static_cast<std::uint32_t>(get(at, 4)); }
    std::int32_t i32(std::size_t at) const { return static_cast<std::int32_t>(u32(at)); }
    float f32(std::size_t at) const { return std::bit_cast<float>(u32(at)); }
    double f64(std::size_t at) const { return std::bit_cast<double>(get(at, 8)); }

    void put8(std::size_t at, std::uint8_t v) const
    {
        if (holds(at, 1)) m_bytes[at] = v;
    }
    void put16(std::size_t at, std::uint16_t v) const { put(at, 2, v); }
    void put32(std::size_t at, std::uint32_t v) const { put(at, 4, v); }
    void putf32(std::size_t at, float v) const { put(at, 4, std::bit_cast<std::uint32_t>(v)); }
    void putf64(std::size_t at, double v) const { put(at, 8, std::bit_cast<std::uint64_t>(v)); }

    // 8-bit text of a field of `width` bytes: up to its first 0, never past the field.
    std::string text(std::size_t at, std::size_t width) const
    {
        std::string s;
        for (std::size_t i = 0; i < width && holds(at + i, 1); ++i) {
            if (m_bytes[at + i] == 0) break;
            s.push_back(static_cast<char>(m_bytes[at + i]));
        }
        return s;
    }

private:
    std::uint64_t get(std::size_t at, std::size_t n) const
    {
        if (!holds(at, n)) return 0;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{m_bytes[at + i]} << (8 * i);
        return v;
    }
    void put(std::size_t at, std::size_t n, std::uint64_t v) const
    {
        if (!holds(at, n)) return;
        for (std::size_t i = 0; i < n; ++i) m_bytes[at + i] = static_cast<BYTE>(v >> (8 * i));
    }

    std::span<BYTE> m_bytes;
};

// A view of a block's bytes (empty without a block).
inline RecordView ViewOf(const CFileBlock* block)
{
    if (!block || block->Empty()) return {};
    return RecordView(std::span<BYTE>(block->Data(), block->Size()));
}

// The object a class level of the older formats adds to the archive: one empty record with
// its tag. Loading passes over the object whatever it holds.
void SerializeEmptyObject(CQelArchive& ar, DWORD tag);

// The atmosphere's transmission over a distance from the camera's coefficients (alpha1,
// alpha2, beta1, beta2, X), the atmospheric temperature and the humidity, held to 0.4..1.
// With `slopeNeedsDistance` the last guard (a rising slope gives 0.4) holds only for a
// distance above 0.
struct AtmCoefficients {
    double alpha1 = 0, alpha2 = 0, beta1 = 0, beta2 = 0, x = 0;
};
double AtmTransmission(const AtmCoefficients& c, double atmKelvin, double humidity, double distance,
                       bool slopeNeedsDistance);

// Walks a table of codes over a structure and reverses its fields in place: -3 eight bytes,
// -2 four, -1 two, n > 0 skips n bytes, 0 ends the table. A field that would reach past the
// bytes ends the walk. Returns the offset behind the last field.
std::size_t SwapByTable(std::span<BYTE> bytes, std::span<const std::int16_t> table);

}  // namespace qellegacy

namespace qellegacy {

// The samples of a picture in host order, taken with VirtualAlloc as sample buffers are.
class SampleBuffer {
public:
    SampleBuffer() = default;
    ~SampleBuffer() { Release(); }
    SampleBuffer(const SampleBuffer&) = delete;
    SampleBuffer& operator=(const SampleBuffer&) = delete;

    // Makes room for n samples; false without memory (the buffer is empty then).
    bool Resize(std::size_t n);
    void Release();
    // Forgets the samples but keeps the area for a picture of the same size.
    void Clear() { m_bFilled = false; }
    WORD* data() const { return m_bFilled ? m_p : nullptr; }
    std::size_t size() const { return m_bFilled ? m_n : 0; }
    // Fills the buffer from little-endian 16-bit values.
    void TakeLittleEndian(std::span<const BYTE> bytes);

private:
    WORD* m_p = nullptr;
    std::size_t m_n = 0;
    bool m_bFilled = false;
};

// Stores count client samples, 16-bit ones in host order or 8-bit ones (wide false), into
// the record from byte at and into as many of the buffer's samples as it holds. The caller
// has checked that both the input and the record hold count samples.
void StoreSamples(const RecordView& rec, std::size_t at, const BYTE* in, bool wide, std::size_t count,
                  SampleBuffer& mirror);

}  // namespace qellegacy
