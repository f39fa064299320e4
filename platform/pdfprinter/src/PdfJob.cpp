// Checking a printed job and writing the user's file from it.
#include "PdfJob.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "bytes/ByteCursor.h"
#include "win/text.h"

namespace pdfprinter {

namespace {

// How far from the end "%%EOF" may stand (trailing blank lines some writers add).
constexpr std::size_t kTailBytes = 1024;
// Bytes a cross-reference table entry takes: "oooooooooo ggggg n" and a two-byte end.
constexpr std::size_t kEntryBytes = 20;

bool IsBlank(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }
bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// A forward scanner over the job's text. Every step reads through the bounded reader, so
// no offset read from the job can take it outside the bytes.
class Scanner {
public:
    explicit Scanner(std::span<const std::uint8_t> bytes) : r_(bytes) {}

    bool seek(std::size_t offset) { return r_.seek(offset); }
    std::size_t offset() const { return r_.offset(); }
    bool ok() const { return r_.ok(); }

    // The next byte without taking it; -1 at the end.
    int peek() const
    {
        if (!r_.has(1)) return -1;
        qel::ByteReader one = r_.at(r_.offset(), 1);
        return one.u8();
    }
    void skipBlanks()
    {
        for (int c = peek(); c >= 0 && IsBlank(static_cast<std::uint8_t>(c)); c = peek()) r_.u8();
    }
    // Takes the text when the bytes here are exactly it.
    bool literal(std::string_view text)
    {
        if (!r_.has(text.size())) return false;
        qel::ByteReader here = r_.at(r_.offset(), text.size());
        for (char c : text)
            if (here.u8() != static_cast<std::uint8_t>(c)) return false;
        return r_.skip(text.size());
    }
    // A run of digits as a number no bigger than limit; false for none or a bigger one.
    bool number(std::uint64_t limit, std::uint64_t& value, std::size_t maxDigits = 20)
    {
        value = 0;
        std::size_t digits = 0;
        for (int c = peek(); c >= 0 && IsDigit(static_cast<std::uint8_t>(c)); c = peek()) {
            if (++digits > maxDigits) return false;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            if (value > limit) return false;
            r_.u8();
        }
        return digits > 0;
    }
    // Exactly n digits.
    bool digits(std::size_t n, std::uint64_t& value)
    {
        const std::size_t start = r_.offset();
        if (!number(UINT64_MAX / 10, value, n)) return false;
        return r_.offset() - start == n;
    }

private:
    qel::ByteReader r_;
};

// "<number> <generation> obj" at offset.
bool ObjectAt(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    Scanner s(bytes);
    if (!s.seek(offset)) return false;
    std::uint64_t number = 0;
    std::uint64_t generation = 0;
    if (!s.number(UINT32_MAX, number)) return false;
    if (!s.literal(" ")) return false;
    s.skipBlanks();
    if (!s.number(UINT32_MAX, generation)) return false;
    s.skipBlanks();
    return s.literal("obj");
}

// A classic cross-reference table at the scanner, "xref" already taken: its sections,
// each entry in use pointing at its object, then "trailer".
bool CrossReferenceTable(std::span<const std::uint8_t> bytes, Scanner& s)
{
    for (;;) {
        s.skipBlanks();
        if (s.literal("trailer")) {
            s.skipBlanks();
            return s.literal("<<");
        }
        std::uint64_t first = 0;
        std::uint64_t count = 0;
        if (!s.number(UINT32_MAX, first)) return false;
        if (!s.literal(" ")) return false;
        if (!s.number(UINT32_MAX, count)) return false;
        // The section's end of line, then its entries, each the same size.
        while (s.peek() == ' ') s.literal(" ");
        if (!s.literal("\r\n") && !s.literal("\n") && !s.literal("\r")) return false;
        if (count > (bytes.size() - s.offset()) / kEntryBytes) return false;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::size_t start = s.offset();
            std::uint64_t at = 0;
            std::uint64_t generation = 0;
            if (!s.digits(10, at) || !s.literal(" ") || !s.digits(5, generation) || !s.literal(" ")) return false;
            const int kind = s.peek();
            if (kind != 'n' && kind != 'f') return false;
            s.literal(kind == 'n' ? "n" : "f");
            if (!s.literal(" \r") && !s.literal(" \n") && !s.literal("\r\n")) return false;
            if (s.offset() - start != kEntryBytes) return false;
            if (kind == 'n' && (at >= bytes.size() || !ObjectAt(bytes, static_cast<std::size_t>(at)))) return false;
        }
    }
}

// The offset written after the last "startxref", found from the end; false when the
// file does not end in "startxref <offset> %%EOF" and blanks.
bool StartXref(std::span<const std::uint8_t> bytes, std::size_t& offset)
{
    static constexpr std::string_view kEof = "%%EOF";
    static constexpr std::string_view kStart = "startxref";
    std::size_t end = bytes.size();
    while (end > 0 && IsBlank(bytes[end - 1]) && bytes.size() - end < kTailBytes) --end;
    if (end < kEof.size() || std::string_view(reinterpret_cast<const char*>(bytes.data()) + end - kEof.size(),
                                              kEof.size()) != kEof)
        return false;
    std::size_t at = end - kEof.size();
    while (at > 0 && IsBlank(bytes[at - 1])) --at;
    const std::size_t digitsEnd = at;
    while (at > 0 && IsDigit(bytes[at - 1]) && digitsEnd - at < 20) --at;
    if (at == digitsEnd) return false;
    const std::size_t digitsStart = at;
    while (at > 0 && IsBlank(bytes[at - 1])) --at;
    if (at == digitsStart || at < kStart.size() ||
        std::string_view(reinterpret_cast<const char*>(bytes.data()) + at - kStart.size(), kStart.size()) != kStart)
        return false;
    Scanner s(bytes);
    std::uint64_t value = 0;
    if (!s.seek(digitsStart) || !s.number(bytes.size(), value) || value >= at - kStart.size()) return false;
    offset = static_cast<std::size_t>(value);
    return true;
}

std::string PathText(const std::u16string& path) { return win::WideToUtf8(path); }

// A name for the temporary file beside the target that no one else uses.
std::filesystem::path TemporaryBeside(const std::filesystem::path& folder, const std::u16string& name)
{
    static std::atomic<unsigned> counter{0};
    std::string file(1, '.');
    file += PathText(name);
    file += '.';
    file += std::to_string(getpid());
    file += '.';
    file += std::to_string(++counter);
    file += ".tmp";
    return folder / file;
}

}  // namespace

bool IsWholePdf(std::span<const std::uint8_t> bytes)
{
    Scanner s(bytes);
    if (!s.literal("%PDF-")) return false;
    const int major = s.peek();
    if (major < '1' || major > '9' || !s.literal(std::string(1, static_cast<char>(major))) || !s.literal("."))
        return false;
    if (s.peek() < '0' || s.peek() > '9') return false;
    std::size_t xref = 0;
    if (!StartXref(bytes, xref)) return false;
    if (!s.seek(xref)) return false;
    if (s.literal("xref")) return CrossReferenceTable(bytes, s);
    // A cross-reference stream is an object of its own.
    return ObjectAt(bytes, xref);
}

bool IsPlainFileName(const std::u16string& name)
{
    if (name.empty() || name == u"." || name == u"..") return false;
    for (char16_t c : name)
        if (c == u'/' || c == u'\\' || c == 0) return false;
    return true;
}

HRESULT ConvertJob(const std::u16string& input, const std::u16string& folder, const std::u16string& name)
{
    if (!IsPlainFileName(name)) return E_INVALIDARG;
    std::error_code ec;
    const std::filesystem::path job(PathText(input));
    if (input.empty() || !std::filesystem::is_regular_file(job, ec)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    const std::uintmax_t size = std::filesystem::file_size(job, ec);
    if (ec) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (size > kMaxJobBytes) return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    {
        std::FILE* in = std::fopen(job.c_str(), "rb");
        if (!in) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        const std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), in);
        // A job that grew while it was read is read only as far as it was when looked at;
        // one that shrank is short, and so not whole.
        std::fclose(in);
        bytes.resize(got);
    }
    if (!IsWholePdf(bytes)) return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);

    const std::filesystem::path dir(PathText(folder));
    if (folder.empty() || !std::filesystem::is_directory(dir, ec)) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    const std::filesystem::path target = dir / (PathText(name) + ".pdf");
    const std::filesystem::path temp = TemporaryBeside(dir, name);
    std::FILE* out = std::fopen(temp.c_str(), "wbx");
    if (!out) return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    written = std::fflush(out) == 0 && written;
    written = std::fclose(out) == 0 && written;
    if (written) {
        std::filesystem::rename(temp, target, ec);
        written = !ec;
    }
    if (!written) {
        std::filesystem::remove(temp, ec);
        return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    }
    return S_OK;
}

}  // namespace pdfprinter
