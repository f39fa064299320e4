// Reading palette files.
#include "palette/PaletteFile.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "bytes/ByteCursor.h"
#include "win/file.h"
#include "win/sync.h"
#include "win/text.h"

namespace {

// ---- binary form -------------------------------------------------------------------------

constexpr std::size_t kBinaryCountOffset = 4;
constexpr std::size_t kBinaryFormatOffset = 10;
// The only format whose colours can be taken.
constexpr BYTE kBinaryFormatColors = 1;
// Six special colours follow the format byte, 3 bytes each, in this order of roles.
constexpr int kBinarySpecialOrder[6] = {4, 3, 2, 1, 5, 6};
constexpr std::size_t kBinaryKindOffset = 32;

bool StartsWithBinaryId(std::span<const BYTE> bytes)
{
    qel::ByteReader r(bytes);
    const DWORD id = r.u32();
    return r.ok() && id == CPaletteFile::kBinaryId;
}

// ---- text form ---------------------------------------------------------------------------

// Special colours of a text palette, in the order of their lines; an eighth line is read
// and not used.
constexpr int kTextSpecialOrder[7] = {5, 6, 7, 1, 2, 3, 4};
constexpr DWORD kTextMaxSpecial = 8;
constexpr DWORD kTextMaxColors = 360;

bool IsBlank(BYTE c) { return c == ' ' || c == '\t'; }
bool IsSeparator(BYTE c) { return c == ' ' || c == '\t' || c == ','; }
bool IsDigit(BYTE c) { return c >= '0' && c <= '9'; }

// A number of a text line: its value held at a ceiling far above every limit the form
// states, and its low 8 bits, which are what a colour keeps.
struct TextNumber {
    DWORD value = 0;
    BYTE low8 = 0;
};

// The three numbers of one line. A character that is neither a digit nor a separator
// ends the numbers; the ones not reached are 0.
std::array<TextNumber, 3> ParseNumbers(std::span<const BYTE> line)
{
    constexpr DWORD kCeiling = 1000000;
    std::array<TextNumber, 3> numbers{};
    std::size_t pos = 0;
    for (TextNumber& number : numbers) {
        while (pos < line.size() && IsSeparator(line[pos])) ++pos;
        if (pos == line.size() || !IsDigit(line[pos])) break;
        for (; pos < line.size() && IsDigit(line[pos]); ++pos) {
            const BYTE digit = static_cast<BYTE>(line[pos] - '0');
            number.value = std::min<DWORD>(number.value * 10 + digit, kCeiling);
            number.low8 = static_cast<BYTE>(number.low8 * 10 + digit);
        }
    }
    return numbers;
}

// Walks the lines that carry numbers: line ends are LF or CR, blank lines and lines whose
// first character after spaces and tabs is '#' are passed over.
class TextLines {
public:
    explicit TextLines(std::span<const BYTE> text) : m_text(text) {}

    std::optional<std::span<const BYTE>> Next()
    {
        while (m_pos < m_text.size()) {
            std::size_t end = m_pos;
            while (end < m_text.size() && m_text[end] != '\n' && m_text[end] != '\r') ++end;
            std::span<const BYTE> line = m_text.subspan(m_pos, end - m_pos);
            m_pos = end < m_text.size() ? end + 1 : end;
            std::size_t first = 0;
            while (first < line.size() && IsBlank(line[first])) ++first;
            if (first == line.size() || line[first] == '#') continue;
            return line.subspan(first);
        }
        return std::nullopt;
    }

private:
    std::span<const BYTE> m_text;
    std::size_t m_pos = 0;
};

// The source colour of resampled entry j (of kTextPaletteColors) among n colours, n >= 1:
// a short palette repeats each colour evenly; a long one is sampled across its whole
// length, first and last colour included.
std::size_t ResampleSource(std::size_t j, std::size_t n)
{
    static_assert(CPaletteFile::kTextPaletteColors == 120);
    if (n <= 120) return j * n / 120;
    return (59 + j * (n - 1)) / 119;
}

}  // namespace

BOOL CPaletteFile::ReadBinary(std::span<const BYTE> bytes, Content& out, CSpecialColors* pSpecial)
{
    // The header is complete and names the binary form.
    if (bytes.size() < kBinaryHeaderSize || !StartsWithBinaryId(bytes)) return FALSE;
    qel::ByteReader header(bytes.first(kBinaryHeaderSize));
    header.seek(kBinaryCountOffset);
    const std::size_t count = header.u16();
    header.seek(kBinaryFormatOffset);
    const BYTE format = header.u8();
    std::array<std::span<const BYTE>, std::size(kBinarySpecialOrder)> special;
    for (std::span<const BYTE>& colour : special) colour = header.bytes(3);
    header.seek(kBinaryKindOffset);
    const BYTE kind = header.u8();

    Content content;
    content.bBinary = TRUE;
    content.nKind = kind;
    if (format != kBinaryFormatColors) {
        out = std::move(content);
        return TRUE;
    }
    // Every colour the header announces is in the file.
    qel::ByteReader body(bytes.subspan(kBinaryHeaderSize));
    const std::span<const BYTE> colors = body.bytes(count * 3);
    if (body.failed()) return FALSE;
    content.colors.assign(colors.begin(), colors.end());

    if (pSpecial) {
        for (std::size_t k = 0; k < special.size(); ++k) pSpecial->Set(kBinarySpecialOrder[k], special[k].data());
    }
    out = std::move(content);
    return TRUE;
}

BOOL CPaletteFile::ReadText(std::span<const BYTE> bytes, Content& out, CSpecialColors* pSpecial)
{
    TextLines lines(bytes.first(std::min(bytes.size(), kTextReadLimit)));

    // The header line: the numbers of special and palette colours, neither 0.
    const std::optional<std::span<const BYTE>> headerLine = lines.Next();
    if (!headerLine) return FALSE;
    const std::array<TextNumber, 3> header = ParseNumbers(*headerLine);
    if (header[0].value == 0 || header[1].value == 0) return FALSE;
    const DWORD nSpecial = std::min(header[0].value, kTextMaxSpecial);
    const DWORD nColors = std::min(header[1].value, kTextMaxColors);

    // Then one line per colour, red, green, blue; fewer lines refuse the file.
    CSpecialColors special = pSpecial ? *pSpecial : CSpecialColors();
    std::vector<BYTE> source;
    source.reserve(nColors * 3);
    for (DWORD k = 0; k < nSpecial + nColors; ++k) {
        const std::optional<std::span<const BYTE>> line = lines.Next();
        if (!line) return FALSE;
        const std::array<TextNumber, 3> rgb = ParseNumbers(*line);
        const BYTE blue = rgb[2].low8, green = rgb[1].low8, red = rgb[0].low8;
        if (k >= nSpecial) {
            source.insert(source.end(), {blue, green, red});
        } else if (k < std::size(kTextSpecialOrder)) {
            special.Set(kTextSpecialOrder[k], blue, green, red);
        }
    }

    Content content;
    content.colors.resize(static_cast<std::size_t>(kTextPaletteColors) * 3);
    for (std::size_t j = 0; j < static_cast<std::size_t>(kTextPaletteColors); ++j) {
        const std::size_t from = ResampleSource(j, nColors) * 3;
        std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(from), 3, content.colors.begin() + j * 3);
    }
    if (pSpecial) *pSpecial = special;
    out = std::move(content);
    return TRUE;
}

BOOL CPaletteFile::Parse(std::span<const BYTE> bytes, Content& out, CSpecialColors* pSpecial)
{
    if (StartsWithBinaryId(bytes)) return ReadBinary(bytes, out, pSpecial);
    return ReadText(bytes, out, pSpecial);
}

namespace {

// Appends up to n more bytes of the file; false when a read fails.
bool ReadMore(HANDLE file, std::vector<BYTE>& bytes, std::size_t n)
{
    const std::size_t start = bytes.size();
    bytes.resize(start + n);
    std::size_t got = 0;
    while (got < n) {
        DWORD read = 0;
        if (!ReadFile(file, bytes.data() + start + got, static_cast<DWORD>(n - got), &read, nullptr)) {
            bytes.resize(start + got);
            return false;
        }
        if (read == 0) break;
        got += read;
    }
    bytes.resize(start + got);
    return true;
}

struct FileCloser {
    HANDLE h;
    ~FileCloser() { CloseHandle(h); }
};

}  // namespace

BOOL CPaletteFile::Read(LPCWSTR pszPath, Content& out, CSpecialColors* pSpecial)
{
    if (!pszPath || !*pszPath) return FALSE;
    const HANDLE file = CreateFileW(pszPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    const FileCloser closer{file};

    // The header decides the form; a binary file is read as far as its colours reach, a
    // text file up to the bytes a text palette may use.
    std::vector<BYTE> bytes;
    if (!ReadMore(file, bytes, kBinaryHeaderSize)) return FALSE;
    std::size_t rest = kTextReadLimit - bytes.size();
    if (StartsWithBinaryId(bytes) && bytes.size() == kBinaryHeaderSize) {
        qel::ByteReader header(bytes);
        header.seek(kBinaryCountOffset);
        rest = std::size_t{header.u16()} * 3;
    }
    if (!ReadMore(file, bytes, rest)) return FALSE;
    return Parse(bytes, out, pSpecial);
}

BOOL CPaletteFile::ReadA(LPCSTR pszPath, Content& out, CSpecialColors* pSpecial)
{
    if (!pszPath || !*pszPath) return FALSE;
    const std::u16string path = win::AnsiToWide(pszPath);
    Content content;
    CSpecialColors special = pSpecial ? *pSpecial : CSpecialColors();
    if (!Read(path.c_str(), content, &special) || content.colors.empty()) return FALSE;
    if (pSpecial) *pSpecial = special;
    out = std::move(content);
    return TRUE;
}
