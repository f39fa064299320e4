// Bytes placed by hand at the offsets of the stream's tables, so that layouts are checked
// against the tables rather than against the code that writes them.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#include "com/objidl.h"
#include "com/ptr.h"

namespace anadatatest {

struct HandBytes {
    std::vector<std::uint8_t> b;

    explicit HandBytes(std::size_t size = 0) : b(size, 0) {}

    void grow(std::size_t end)
    {
        if (b.size() < end) b.resize(end, 0);
    }
    HandBytes& u32(std::size_t off, std::uint32_t v)
    {
        grow(off + 4);
        for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
        return *this;
    }
    HandBytes& i32(std::size_t off, std::int32_t v) { return u32(off, static_cast<std::uint32_t>(v)); }
    HandBytes& f32(std::size_t off, float v) { return u32(off, std::bit_cast<std::uint32_t>(v)); }
    HandBytes& f64(std::size_t off, double v)
    {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        u32(off, static_cast<std::uint32_t>(bits));
        return u32(off + 4, static_cast<std::uint32_t>(bits >> 32));
    }
    HandBytes& wide(std::size_t off, std::u16string_view text)
    {
        grow(off + 2 * text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            b[off + 2 * i] = static_cast<std::uint8_t>(text[i]);
            b[off + 2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
        }
        return *this;
    }
    HandBytes& header(std::uint32_t size, std::uint32_t dataSize, std::uint32_t count, std::uint32_t first,
                      std::uint32_t last)
    {
        u32(0, 0).u32(4, size).u32(8, 16).u32(12, dataSize).u32(16, count).u32(20, first);
        return u32(24, last);
    }
    HandBytes& head(std::size_t off, std::uint32_t key, std::uint32_t prev, std::uint32_t next)
    {
        u32(off, key).u32(off + 4, prev).u32(off + 8, next);
        return u32(off + 12, static_cast<std::uint32_t>(off));
    }
    // A record of the analysis stream that only sets what identifies it; the colour block
    // holds its defaults.
    HandBytes& minimalRecord(std::size_t off, std::int32_t id, std::int32_t number, std::u16string_view label)
    {
        grow(off + 1640);
        u32(off, 1640).i32(off + 4, id).i32(off + 8, number).wide(off + 16, label);
        const std::uint32_t colors[8] = {1, 0xFFFF00, 0xE1FFFF, 0, 1, 1, 1, 1};
        for (int i = 0; i < 8; ++i) u32(off + 260 + 4 * i, colors[i]);
        return *this;
    }
};

// A stream on global memory holding these bytes, its position at the end.
inline CComPtr<IStream> StreamOf(const std::vector<std::uint8_t>& bytes)
{
    CComPtr<IStream> s;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &s))) return nullptr;
    ULONG put = 0;
    if (FAILED(s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &put))) return nullptr;
    return s;
}

}  // namespace anadatatest
