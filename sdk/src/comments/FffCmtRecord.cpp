// The FFF text-comment record: a 12-byte header, then lines of 8-bit text, three per
// entry, and a terminating 0:
//   .N index
//   .N.label unicode "<escaped label>"
//   .N.value unicode "<escaped value>"
// Cameras may also write the kinds "text" and "ascii", whose texts are plain 8-bit text.
#include <algorithm>
#include <optional>

#include "QelError.h"
#include "bytes/ByteCursor.h"
#include "comments/TextCmtList.h"
#include "win/text.h"

namespace {

constexpr std::uint16_t kRecordMark = 53;
constexpr std::uint16_t kRecordVersion = 2;
constexpr size_t kHeaderBytes = 12;

int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char16_t ansi_unit(char c)
{
    const std::u16string wide = win::AnsiToWide(std::string_view(&c, 1));
    return wide.empty() ? u'?' : wide[0];
}

enum class LineKind { Label, Value };
enum class TextKind { Escaped, Ansi };

// One label or value line, taken apart.
struct CmtLine {
    LineKind what;
    unsigned long index;
    TextKind kind;
    std::string_view text;
};

bool take_word(std::string_view& s, std::string_view word)
{
    if (!s.starts_with(word)) return false;
    s.remove_prefix(word.size());
    return true;
}

// At least one blank.
bool take_blanks(std::string_view& s)
{
    const size_t n = std::min(s.find_first_not_of(' '), s.size());
    s.remove_prefix(n);
    return n > 0;
}

enum class LineParse { Other, Malformed, Comment };

// A comment line is ".N.label" or ".N.value", the kind word and the quoted text, which runs
// to the end of the line (so it may itself hold quotes). Every other line (".N index" among
// them) is passed over. A label or value line whose rest does not fit is malformed.
LineParse parse_line(std::string_view line, CmtLine& out)
{
    if (line.ends_with('\r')) line.remove_suffix(1);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (!take_word(line, ".")) return LineParse::Other;
    const size_t digits = std::min(line.find_first_not_of("0123456789"), line.size());
    // Nine digits cannot overflow the index.
    if (digits == 0 || digits > 9) return LineParse::Other;
    unsigned long index = 0;
    for (char c : line.substr(0, digits)) index = index * 10 + static_cast<unsigned long>(c - '0');
    line.remove_prefix(digits);
    if (take_word(line, ".label"))
        out.what = LineKind::Label;
    else if (take_word(line, ".value"))
        out.what = LineKind::Value;
    else
        return LineParse::Other;
    if (!take_blanks(line)) return LineParse::Malformed;
    if (take_word(line, "unicode"))
        out.kind = TextKind::Escaped;
    else if (take_word(line, "text") || take_word(line, "ascii"))
        out.kind = TextKind::Ansi;
    else
        return LineParse::Malformed;
    if (!take_blanks(line)) return LineParse::Malformed;
    out.index = index;
    // The text stands between the opening quote and the quote that ends the line; a line
    // without its opening quote carries no text.
    if (!take_word(line, "\"")) {
        out.text = {};
        return LineParse::Comment;
    }
    if (line.ends_with('"')) line.remove_suffix(1);
    out.text = line;
    return LineParse::Comment;
}

std::u16string line_text(const CmtLine& line)
{
    return line.kind == TextKind::Escaped ? qelsdk::DecodeCmtText(line.text) : win::AnsiToWide(line.text);
}

std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

namespace qelsdk {

std::string EncodeCmtText(std::u16string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char16_t unit : text) {
        if (unit == u'\\') {
            out += "\\\\";
        } else if (unit >= 0x20 && unit <= 0x7E) {
            out += static_cast<char>(unit);
        } else {
            out += '\\';
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
        }
    }
    return out;
}

std::u16string DecodeCmtText(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out += u'\\';
            i += 2;
            continue;
        }
        if (c == '\\' && i + 4 < text.size()) {
            unsigned unit = 0;
            bool hex = true;
            for (size_t k = 1; k <= 4 && hex; ++k) {
                const int v = hex_value(text[i + k]);
                hex = v >= 0;
                unit = (unit << 4) | static_cast<unsigned>(v < 0 ? 0 : v);
            }
            if (hex) {
                out += static_cast<char16_t>(unit);
                i += 5;
                continue;
            }
        }
        out += static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : ansi_unit(c);
        ++i;
    }
    return out;
}

std::vector<std::uint8_t> BuildFffCmtRecord(const CTextCmtList& list)
{
    const auto& entries = list.Entries();
    if (entries.empty()) return {};

    std::string lines;
    for (size_t n = 0; n < entries.size(); ++n) {
        // An entry without a label has no lines, but it still takes its number.
        if (entries[n].label.empty()) continue;
        std::string index = ".";
        index += std::to_string(n);
        lines += index + " index\n";
        lines += index + ".label unicode \"" + EncodeCmtText(entries[n].label) + "\"\n";
        lines += index + ".value unicode \"" + EncodeCmtText(entries[n].value) + "\"\n";
    }

    qel::ByteWriter w;
    w.u16(kRecordMark);
    w.u16(kRecordVersion);
    // The count field is 16 bits wide; readers walk the lines, not the count.
    w.u16(static_cast<std::uint16_t>(std::min<size_t>(entries.size(), 0xFFFF)));
    w.zeros(6);
    w.bytes(lines.data(), lines.size());
    w.u8(0);
    return w.take();
}

LONG ReadFffCmtRecord(CTextCmtList& list, std::span<const std::uint8_t> record)
{
    // The header's words (big-endian when the first reads 0x3500) carry nothing the reader
    // needs: the entries are found from the lines alone.
    if (record.size() < kHeaderBytes) return QERR_BAD_FORMAT;
    list.Reset(true);

    // The text ends at its terminating 0, or at the end of the record when that is missing.
    const std::span<const std::uint8_t> body = record.subspan(kHeaderBytes);
    const auto end = std::find(body.begin(), body.end(), std::uint8_t{0});
    const std::string text(body.begin(), end);
    const std::vector<std::string_view> lines = split_lines(text);

    for (size_t i = 0; i < lines.size(); ++i) {
        CmtLine label{};
        const LineParse parsed = parse_line(lines[i], label);
        if (parsed == LineParse::Malformed) break;
        if (parsed == LineParse::Other || label.what != LineKind::Label) continue;

        // The value of entry N is the first ".N.value" line before the next label.
        std::optional<CmtLine> value;
        size_t j = i + 1;
        for (; j < lines.size(); ++j) {
            CmtLine line{};
            const LineParse p = parse_line(lines[j], line);
            if (p == LineParse::Malformed) break;
            if (p == LineParse::Other) continue;
            if (line.what == LineKind::Label) break;
            if (line.index == label.index) {
                value = line;
                break;
            }
        }
        if (!value) break;
        list.SetByName(line_text(label), line_text(*value), true);
        i = j;
    }
    return QERR_OK;
}

}  // namespace qelsdk
