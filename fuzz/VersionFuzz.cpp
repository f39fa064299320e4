// File version records as the versions dialog and the installer read them: the bytes are
// a module file, whose record GetFileVersionInfoW finds and copies (whole and cut short)
// and VerQueryValueW walks; the same bytes are also walked as a record block of their own.
// Seeds are small module images carrying a record laid out as the build writes it.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "win/version.h"

namespace qelfuzz {

namespace {

// Appends v as two bytes, low byte first. Bits above 16 are dropped, which Record relies on when
// it splits each 32-bit word into two calls.
void Word16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// Zero-fills up to the next multiple of 4, so keys, values and children each start on a 4-byte
// boundary. A size that is already a multiple of 4 gets nothing.
void Pad4(Bytes& b)
{
    while (b.size() % 4) b.push_back(0);
}

Bytes Node(const std::u16string& key, const Bytes& value, unsigned valueLength, bool text,
           const std::vector<Bytes>& children)
{
    Bytes b;
    // Length placeholder, written at the end once every child has been appended.
    Word16(b, 0);
    Word16(b, valueLength);
    Word16(b, text ? 1 : 0);
    for (const char16_t c : key) Word16(b, c);
    Word16(b, 0);
    Pad4(b);
    b.insert(b.end(), value.begin(), value.end());
    for (const Bytes& child : children) {
        Pad4(b);
        b.insert(b.end(), child.begin(), child.end());
    }
    // The node's length counts everything appended, including the padding ahead of each child but
    // none after the last one.
    b[0] = static_cast<std::uint8_t>(b.size() & 0xFF);
    b[1] = static_cast<std::uint8_t>(b.size() >> 8);
    return b;
}

Bytes Text(const std::u16string& key, const std::u16string& text)
{
    Bytes value;
    for (const char16_t c : text) Word16(value, c);
    Word16(value, 0);
    return Node(key, value, static_cast<unsigned>(text.size() + 1), true, {});
}

// The fixed part is thirteen 32-bit words written low half first, 52 bytes, which is the value
// length given to the root. The third word carries the version, so Record(7, 10) puts 0x0007000A
// there.
Bytes Record(unsigned major, unsigned minor)
{
    Bytes fixed;
    const unsigned words[13] = {0xFEEF04BD, 0x00010000, (major << 16) | minor, 0x00010002, 0x00070000, 0x00000001,
                                0x3F,       0,          0x00040004,            2,          0,          0,          0};
    for (const unsigned w : words) {
        Word16(fixed, w & 0xFFFF);
        Word16(fixed, w >> 16);
    }
    const Bytes table = Node(u"040904B0", {}, 0, true,
                             {Text(u"FileVersion", u"2.0.1.2"), Text(u"ProductVersion", u"7.0.0.1"),
                              Text(u"OriginalFilename", u"TavWordAddin.dll")});
    // The two words are the table key 040904B0 split into halves.
    Bytes translation;
    Word16(translation, 0x0409);
    Word16(translation, 0x04B0);
    return Node(u"VS_VERSION_INFO", fixed, 52, false,
                {Node(u"StringFileInfo", {}, 0, true, {table}),
                 Node(u"VarFileInfo", {}, 0, true, {Node(u"Translation", translation, 4, false, {})})});
}

// A 64-bit ELF image with the section names and the record's section.
Bytes Image(const Bytes& record)
{
    // Section 0 of the table stays all zero. Section 1 names the name table at offset 1, and
    // section 2 names the record's section at offset 11, the length of the leading
    // "\0.shstrtab\0".
    Bytes image(64, 0);
    const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    std::memcpy(image.data(), ident, sizeof ident);
    auto put = [&](size_t at, std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) image[at + static_cast<size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    const std::string names = std::string("\0.shstrtab\0", 11) + QEL_VERSION_SECTION + std::string(1, '\0');
    const size_t namesAt = image.size();
    image.insert(image.end(), names.begin(), names.end());
    while (image.size() % 8) image.push_back(0);
    const size_t recordAt = image.size();
    image.insert(image.end(), record.begin(), record.end());
    while (image.size() % 8) image.push_back(0);
    const size_t tableAt = image.size();
    image.resize(tableAt + 3 * 64, 0);
    auto section = [&](size_t index, std::uint32_t name, std::uint32_t type, size_t offset, size_t size) {
        const size_t at = tableAt + index * 64;
        put(at, name, 4);
        put(at + 4, type, 4);
        put(at + 24, offset, 8);
        put(at + 32, size, 8);
    };
    // Types 3 and 1 are the ELF string-table and plain-data section types.
    section(1, 1, 3, namesAt, names.size());
    section(2, 11, 1, recordAt, record.size());
    // ELF64 header fields at their standard offsets: the section table's offset, an entry size of
    // 64, three entries, and index 1 as the section-name table.
    put(0x28, tableAt, 8);
    put(0x3A, 64, 2);
    put(0x3C, 3, 2);
    put(0x3E, 1, 2);
    return image;
}

void Query(const std::vector<std::uint8_t>& block)
{
    // Besides the three strings, the queries reach the root's fixed part, a table node and the
    // translation pair, plus two spellings (lower-case hex, doubled separators) that differ from
    // the record's own keys.
    static const char16_t* const kQueries[] = {
        u"\\",
        u"\\StringFileInfo\\040904B0\\FileVersion",
        u"\\StringFileInfo\\040904b0\\ProductVersion",
        u"\\StringFileInfo\\040904B0\\OriginalFilename",
        u"\\StringFileInfo\\040904B0",
        u"\\VarFileInfo\\Translation",
        u"\\\\VarFileInfo\\\\",
    };
    for (const char16_t* query : kQueries) {
        LPVOID value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(block.data(), query, &value, &length)) continue;
        // Touch every byte handed out, as the callers print or copy it.
        const auto* bytes = static_cast<const std::uint8_t*>(value);
        const bool text = std::u16string_view(query).starts_with(u"\\StringFileInfo");
        // For the string queries the length counts UTF-16 characters, so it is doubled to give
        // bytes; elsewhere it is taken as a byte count.
        const size_t size = text ? static_cast<size_t>(length) * 2 : length;
        unsigned sum = 0;
        for (size_t i = 0; i < size; ++i) sum += bytes[i];
        // The sum feeds a branch, so the reads are not dropped as unused.
        if (sum == 0xFFFFFFFFu) std::abort();
    }
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    // Two module images that differ only in the version in the fixed part, and the bare record for
    // the record-block path in FuzzOne.
    seeds.Add("module.so", Image(Record(2, 0)));
    seeds.Add("other.so", Image(Record(7, 10)));
    seeds.Add("record.bin", Record(2, 0));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    // As a module file.
    const std::u16string path = ScratchFile("input.so", data);
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    if (size > 0) {
        // Three buffer sizes per file: the size asked for, half of it, and 6 bytes, which is room
        // for the first three header words only.
        for (const DWORD blockSize : {size, size / 2, DWORD{6}}) {
            std::vector<std::uint8_t> block(blockSize);
            if (GetFileVersionInfoW(path.c_str(), 0, blockSize, block.data())) Query(block);
        }
    }
    // As a record block: its root's length kept within the bytes, as GetFileVersionInfoW keeps it.
    if (data.size() >= 2) {
        std::vector<std::uint8_t> block(data.begin(), data.end());
        const size_t stored = block[0] | (block[1] << 8);
        // The stored root length is held to both the input size and 16 bits. A 40-byte input whose
        // first two bytes say 0x1234 gets 40 written back, while one that says 20 keeps 20.
        const size_t root = std::min(stored, std::min<size_t>(block.size(), 0xFFFF));
        block[0] = static_cast<std::uint8_t>(root & 0xFF);
        block[1] = static_cast<std::uint8_t>(root >> 8);
        Query(block);
    }
}

}  // namespace qelfuzz
