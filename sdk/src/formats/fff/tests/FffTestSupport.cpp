/*
 * Sets up the shared ground of the FFF tests: a Harness owns a temporary folder, a comment list
 * and object parameters, and connects an image-file object of the chosen type to the list and
 * parameters. Tests write synthetic bytes through Put or Open, then check the opened image with
 * Sample and ValueAt, or inspect written bytes with the field readers, Directory and RecordOf. The
 * field helpers read and write 16- and 32-bit words in either byte order and go through
 * vector::at. m_file is declared after the list and parameters it points to, so it is destroyed
 * before them.
 */
#include "FffTestSupport.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>

#include "imagefile/ImageTypeDetector.h"

namespace ffftest {

Harness::Harness(bool useFileParams, LONG type)
{
    m_file.reset(static_cast<CFffFile*>(CreateImageFile(type, nullptr)));
    EXPECT_TRUE(m_file);
    m_file->SetTextCmtList(&m_comments);
    m_file->GetImage()->SetObjParams(&m_params);
    // The setting must be made before Open, because loading is what decides which parameters the
    // image takes.
    m_file->GetImage()->SetUseImageObjParams(useFileParams ? TRUE : FALSE);
}

std::u16string Harness::Put(const std::string& name, const Bytes& bytes)
{
    EXPECT_TRUE(fffsynth::WriteFile((m_dir / name).string(), bytes));
    return m_dir.wide(name);
}

LONG Harness::Open(const Bytes& bytes, const std::string& name)
{
    const std::u16string path = Put(name, bytes);
    return m_file->Open(path.c_str());
}

Bytes Harness::Read(const std::string& name) const
{
    std::ifstream f(m_dir / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

LONG Harness::Sample(LONG x, LONG y)
{
    const WORD* p = image().GetSample16(POINT{x, y});
    // Outside the valid window GetSample16 gives null, which is mapped to -1, a value no 16-bit
    // sample can equal.
    return p ? LONG{*p} : -1;
}

AnaValue Harness::ValueAt(LONG x, LONG y)
{
    AnaValues out{};
    const POINT pt{x, y};
    EXPECT_EQ(0, image().GetValueAt(&pt, out, nullptr));
    // Only the minimum slot of the point's result is returned.
    return out.slot[ANASLOT_MIN];
}

std::uint16_t U16(const Bytes& b, std::size_t at, bool big)
{
    // at() throws std::out_of_range for a field past the end instead of reading beyond the vector.
    return big ? static_cast<std::uint16_t>(b.at(at) << 8 | b.at(at + 1))
               : static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

std::uint32_t U32(const Bytes& b, std::size_t at, bool big)
{
    // Example: little-endian bytes 01 02 03 04 give hi = 0x0403 and lo = 0x0201, so the result is
    // 0x04030201.
    const std::uint32_t hi = U16(b, at + (big ? 0 : 2), big);
    const std::uint32_t lo = U16(b, at + (big ? 2 : 0), big);
    return hi << 16 | lo;
}

float F32(const Bytes& b, std::size_t at, bool big) { return std::bit_cast<float>(U32(b, at, big)); }

void PutU16(Bytes& b, std::size_t at, std::uint16_t v, bool big)
{
    b.at(at + (big ? 1 : 0)) = static_cast<std::uint8_t>(v);
    b.at(at + (big ? 0 : 1)) = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(Bytes& b, std::size_t at, std::uint32_t v, bool big)
{
    PutU16(b, at + (big ? 2 : 0), static_cast<std::uint16_t>(v), big);
    PutU16(b, at + (big ? 0 : 2), static_cast<std::uint16_t>(v >> 16), big);
}

std::vector<Entry> Directory(const Bytes& file, std::size_t start)
{
    // The byte-order word is always read little-endian. A value of 1 means little-endian and
    // anything else big-endian.
    const bool big = U16(file, start + 36) != 1;
    const std::size_t dir = start + U32(file, start + 24, big);
    const std::size_t n = U32(file, start + 28, big);
    std::vector<Entry> out;
    for (std::size_t i = 0; i < n; ++i) {
        // Entries are 32 bytes each, with the fields in declaration order at offsets 0, 2, 4 and
        // so on up to 28.
        const std::size_t e = dir + 32 * i;
        out.push_back(Entry{U16(file, e, big), U16(file, e + 2, big), U32(file, e + 4, big), U32(file, e + 8, big),
                            U32(file, e + 12, big), U32(file, e + 16, big), U32(file, e + 20, big),
                            U32(file, e + 24, big), U32(file, e + 28, big)});
    }
    return out;
}

Bytes RecordOf(const Bytes& file, std::uint16_t type, std::size_t start)
{
    // Directory offsets count from the block start. Only the first entry of the type is used, and
    // an empty result means no such entry.
    for (const Entry& e : Directory(file, start))
        if (e.type == type)
            return Bytes(file.begin() + static_cast<std::ptrdiff_t>(start + e.offset),
                         file.begin() + static_cast<std::ptrdiff_t>(start + e.offset + e.length));
    return {};
}

Bytes WithFirstWords(Bytes file, std::uint16_t camera, std::uint16_t pixels)
{
    // Only the first block's directory is read. Each word is written in that block's byte order.
    const bool big = U16(file, 36) != 1;
    for (const Entry& e : Directory(file)) {
        if (e.type == 32) PutU16(file, e.offset, camera, big);
        if (e.type == 1) PutU16(file, e.offset, pixels, big);
    }
    return file;
}

}  // namespace ffftest
