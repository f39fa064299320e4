// Palette fixtures written field by field: the tests' own little-endian writer, binary
// palette files, and files on disk.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace palettetest {

using Bytes = std::vector<std::uint8_t>;
using Bgr = std::array<std::uint8_t, 3>;

struct Le {
    Bytes b;
    Le& u8(std::uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    Le& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Le& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Le& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    Le& bgr(const Bgr& c) { return u8(c[0]).u8(c[1]).u8(c[2]); }
    Le& raw(const Bytes& more)
    {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    Le& text(const std::string& s)
    {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Le& zerosTo(std::size_t offset)
    {
        if (b.size() < offset) b.resize(offset, 0);
        return *this;
    }
};

// The special colours a binary fixture carries, one distinct colour per role 1 to 6.
inline constexpr Bgr kFileSpecial[7] = {
    {0, 0, 0},     // role 0 is not in the file
    {1, 2, 3},     // 1
    {4, 5, 6},     // 2
    {7, 8, 9},     // 3
    {10, 11, 12},  // 4
    {13, 14, 15},  // 5
    {16, 17, 18},  // 6
};

// A binary palette file: {u32 103, u16 count, 4 zero bytes, u8 format, special colours 4,
// 3, 2, 1, 5, 6, 3 zero bytes, u8 kind at 32, zeros to 120}, then the colours as given.
inline Bytes BinaryPalette(std::uint16_t count, const std::vector<Bgr>& colors, std::uint8_t format = 1,
                           std::uint8_t kind = 0)
{
    Le le;
    le.u32(103).u16(count).u32(0).u8(format);                       // 0, 4, 6, 10
    for (const int role : {4, 3, 2, 1, 5, 6}) le.bgr(kFileSpecial[role]);  // 11 to 28
    le.zerosTo(32).u8(kind).zerosTo(120);
    for (const Bgr& c : colors) le.bgr(c);
    return le.b;
}

inline void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteFileText(const std::filesystem::path& path, const std::string& text)
{
    WriteFileBytes(path, Bytes(text.begin(), text.end()));
}

}  // namespace palettetest
