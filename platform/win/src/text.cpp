// Code page conversions and C-locale formatting.
#include <locale.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "internal.h"
#include "win/text.h"

using win::detail::set_last_error;

namespace {

// Windows-1252 bytes 0x80-0x9F. The five bytes the code page leaves unassigned stand for
// the C1 control of the same number, so every byte survives a round trip.
constexpr char16_t kHighBlock[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Only bytes 0x80 to 0x9F go through the table; every other byte becomes the code point of the
// same number, so 0x41 gives U+0041 and 0xE9 gives U+00E9.
char16_t ansi_to_unit(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0) return kHighBlock[byte - 0x80];
    return byte;
}

// The byte for a code point, or -1 when the code page has none.
int unit_to_ansi(char32_t cp)
{
    // Code points below 0x80 and from 0xA0 to 0xFF are their own byte. Anything else is searched
    // in the 32-entry block, and a hit at index i gives byte 0x80 + i. A code point above U+FFFF
    // can never match a char16_t entry, so it always gives -1.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (kHighBlock[i] == cp) return 0x80 + i;
    return -1;
}

constexpr char16_t kReplacement = 0xFFFD;

// Together the two ranges cover D800 to DFFF, the units UTF-16 reserves for pairs; a high unit
// must be followed by a low one to form a code point.
bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Walks UTF-16 as code points; an unpaired surrogate comes out as itself.
template <class F>
void for_each_code_point(std::u16string_view wide, F&& f)
{
    // f receives each code point and a flag that is true only for a surrogate that did not pair
    // up.
    for (size_t i = 0; i < wide.size(); ++i) {
        const char16_t u = wide[i];
        if (is_high_surrogate(u) && i + 1 < wide.size() && is_low_surrogate(wide[i + 1])) {
            // A pair decodes as 0x10000 plus the high unit's offset from D800 shifted left ten
            // bits plus the low unit's offset from DC00: D83D DE00 gives 0x10000 + 0xF400 + 0x200
            // = 0x1F600.
            f(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (wide[i + 1] - 0xDC00), false);
            // The low unit was consumed with its high unit.
            ++i;
        } else {
            // A high unit at the very end, a high unit followed by a non-low unit, or a low unit
            // with no high before it all pass through unchanged, flagged as unpaired.
            f(static_cast<char32_t>(u), is_high_surrogate(u) || is_low_surrogate(u));
        }
    }
}

// Reverses the pairing: 0x1F600 less 0x10000 is 0xF600, so the high unit is D800 + 0x3D = D83D and
// the low unit is DC00 + 0x200 = DE00. A value below 0x10000 is pushed as one unit, surrogate
// values included.
void append_utf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// One unit per byte, so the result has exactly as many units as the input has bytes; empty input
// gives an empty string.
std::u16string decode_ansi(std::string_view ansi)
{
    std::u16string out;
    out.reserve(ansi.size());
    for (char c : ansi) out.push_back(ansi_to_unit(static_cast<unsigned char>(c)));
    return out;
}

// usedDefault is only ever set to true, never cleared, so the caller must start it at false. One
// byte is written per code point, so a surrogate pair above U+FFFF becomes one defaultChar, not
// two.
std::string encode_ansi(std::u16string_view wide, char defaultChar, bool* usedDefault)
{
    std::string out;
    out.reserve(wide.size());
    // The unpaired flag is ignored: a lone surrogate has no byte in unit_to_ansi and so also
    // becomes defaultChar.
    for_each_code_point(wide, [&](char32_t cp, bool) {
        const int byte = unit_to_ansi(cp);
        if (byte < 0) {
            out.push_back(defaultChar);
            if (usedDefault) *usedDefault = true;
        } else {
            out.push_back(static_cast<char>(byte));
        }
    });
    return out;
}

// UTF-8 to UTF-16. Each maximal ill-formed part of the input becomes one U+FFFD: a bad
// lead byte alone, or a lead byte with the continuation bytes that were still valid.
// `replaced`, when given, learns whether that happened.
std::u16string decode_utf8(std::string_view utf8, bool* replaced = nullptr)
{
    std::u16string out;
    out.reserve(utf8.size());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int length;
        unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
        char32_t cp;
        // C0 and C1 are left out because they could only start an overlong two-byte form;
        // continuation bytes 80 to BF used as a lead and bytes F5 to FF fall through to the
        // replacement branch.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            cp = b0 & 0x0F;
            if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
            if (b0 == 0xED) hi = 0x9F;  // no surrogates
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            cp = b0 & 0x07;
            if (b0 == 0xF0) lo = 0x90;  // no overlong forms
            if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
        } else {
            out.push_back(kReplacement);
            if (replaced) *replaced = true;
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool complete = true;
        for (int k = 1; k < length; ++k, ++j) {
            // Only the second byte has a narrowed range; every later continuation byte must lie in
            // 80 to BF.
            const unsigned char low = k == 1 ? lo : 0x80;
            const unsigned char high = k == 1 ? hi : 0xBF;
            // On a bad or missing byte, j is left pointing at it, so that byte is read again as a
            // new lead. E2 82 41 becomes one U+FFFD for E2 82 and then 'A'. ED A0 80 becomes three
            // U+FFFD: ED alone fails on A0, then A0 and 80 each fail as leads.
            if (j >= n || static_cast<unsigned char>(utf8[j]) < low || static_cast<unsigned char>(utf8[j]) > high) {
                complete = false;
                break;
            }
            // Each continuation adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[j]) & 0x3F);
        }
        if (complete) {
            append_utf16(out, cp);
        } else {
            out.push_back(kReplacement);
            if (replaced) *replaced = true;
        }
        // After a complete sequence j is just past its last continuation byte; after a failure it
        // is at the byte that broke it.
        i = j;
    }
    return out;
}

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD and `replaced`, when given,
// learns that it happened.
std::string encode_utf8(std::u16string_view wide, bool* replaced = nullptr)
{
    std::string out;
    // The reservation is only a lower bound; any unit at or above 0x80 produces more than one
    // byte.
    out.reserve(wide.size());
    for_each_code_point(wide, [&](char32_t cp, bool unpaired) {
        if (unpaired) {
            cp = kReplacement;
            if (replaced) *replaced = true;
        }
        // The bands follow UTF-8's 1, 2, 3 and 4 byte forms. 0x20AC takes three bytes: E0|0x2 =
        // E2, 80|0x02 = 82, 80|0x2C = AC.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    });
    return out;
}

enum class Page { Ansi, Utf8, Unsupported };

Page page_of(UINT codePage)
{
    // CP_ACP names the same page as CP_1252, since GetACP reports CP_1252; every other page number
    // is refused by both conversion functions.
    switch (codePage) {
    case CP_ACP:
    case CP_1252:
        return Page::Ansi;
    case CP_UTF8:
        return Page::Utf8;
    default:
        return Page::Unsupported;
    }
}

// A null pointer counts as an empty string rather than being read.
size_t wide_length(LPCWSTR text)
{
    size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

}  // namespace

int MultiByteToWideChar(UINT CodePage, DWORD, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar)
{
    const Page page = page_of(CodePage);
    // The flags argument is ignored. A zero or below -1 source length, a negative destination
    // size, or a nonzero size with no buffer all fail before anything is decoded.
    if (page == Page::Unsupported || !lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr)) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With -1 the terminator is part of the source and so of the result.
    const size_t length = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    const std::string_view source(lpMultiByteStr, length);
    // Decoding always completes before the destination is looked at, so the required size is known
    // even when the buffer turns out too small.
    const std::u16string wide = page == Page::Ansi ? decode_ansi(source) : decode_utf8(source);
    // The result count must fit the int return value.
    if (wide.size() > static_cast<size_t>(INT32_MAX)) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A zero destination size is a size query: the count is returned and nothing is written. With
    // an explicit length no terminator is added, so "abc" with length 3 gives 3 units, while -1
    // gives 4.
    if (cchWideChar == 0) return static_cast<int>(wide.size());
    // A too-small buffer fails with nothing written, not with a truncated result.
    if (wide.size() > static_cast<size_t>(cchWideChar)) {
        set_last_error(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpWideCharStr, wide.data(), wide.size() * sizeof(char16_t));
    return static_cast<int>(wide.size());
}

int WideCharToMultiByte(UINT CodePage, DWORD, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar)
{
    const Page page = page_of(CodePage);
    if (page == Page::Unsupported || !lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr) ||
        (page == Page::Utf8 && (lpDefaultChar || lpUsedDefaultChar))) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t length = cchWideChar == -1 ? wide_length(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
    const std::u16string_view source(lpWideCharStr, length);
    bool usedDefault = false;
    const std::string bytes =
        page == Page::Ansi ? encode_ansi(source, lpDefaultChar ? *lpDefaultChar : '?', &usedDefault) : encode_utf8(source);
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The flag is written before the size checks, so a size query or a too-small buffer still
    // reports whether a default character would be used.
    if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    if (cbMultiByte == 0) return static_cast<int>(bytes.size());
    if (bytes.size() > static_cast<size_t>(cbMultiByte)) {
        set_last_error(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpMultiByteStr, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}

int MulDiv(int nNumber, int nNumerator, int nDenominator)
{
    // A zero denominator returns -1 instead of dividing.
    if (nDenominator == 0) return -1;
    // Two ints multiplied in 64 bits cannot overflow, since each magnitude is at most 2^31.
    const long long product = static_cast<long long>(nNumber) * nNumerator;
    const bool negative = (product < 0) != (nDenominator < 0);
    // Negating in unsigned arithmetic keeps the magnitude exact even for the most negative
    // product.
    const unsigned long long magnitude = product < 0 ? 0ull - static_cast<unsigned long long>(product)
                                                     : static_cast<unsigned long long>(product);
    const unsigned long long divisor = nDenominator < 0 ? 0ull - static_cast<unsigned long long>(static_cast<long long>(nDenominator))
                                                        : static_cast<unsigned long long>(nDenominator);
    // Adding half the divisor rounds half away from zero once the sign is put back: MulDiv(5, 1,
    // 2) is 3 and MulDiv(-5, 1, 2) is -3.
    const unsigned long long quotient = (magnitude + divisor / 2) / divisor;
    // A negative result may reach 2147483648 because INT_MIN still fits; a larger quotient returns
    // -1.
    if (quotient > 2147483647ull + (negative ? 1 : 0)) return -1;
    return negative ? static_cast<int>(-static_cast<long long>(quotient)) : static_cast<int>(quotient);
}

UINT GetACP() { return CP_1252; }

namespace {
std::atomic<UINT> g_oemCodePage{850};
}  // namespace

UINT GetOEMCP() { return g_oemCodePage.load(); }

// Passing zero puts the default page back rather than storing zero.
void win::SetOemCodePageForTests(UINT codePage) { g_oemCodePage.store(codePage ? codePage : 850); }

namespace win {

std::u16string AnsiToWide(std::string_view ansi) { return decode_ansi(ansi); }

std::string WideToAnsi(std::u16string_view wide) { return encode_ansi(wide, '?', nullptr); }

std::u16string Utf8ToWide(std::string_view utf8) { return decode_utf8(utf8); }

std::string WideToUtf8(std::u16string_view wide) { return encode_utf8(wide); }

// Only ill-formed input counts as replaced, so bytes that already spell U+FFFD (EF BF BD) still
// convert.
std::optional<std::u16string> Utf8ToWideExact(std::string_view utf8)
{
    bool replaced = false;
    std::u16string wide = decode_utf8(utf8, &replaced);
    if (replaced) return std::nullopt;
    return wide;
}

std::optional<std::string> WideToUtf8Exact(std::u16string_view wide)
{
    bool replaced = false;
    std::string utf8 = encode_utf8(wide, &replaced);
    if (replaced) return std::nullopt;
    return utf8;
}

// The conversion happens before the slash swap; UTF-8 never uses byte 0x5C inside a multi-byte
// sequence, so only real backslashes change.
std::string PathToUtf8(LPCWSTR path)
{
    if (!path) return {};
    std::string utf8 = encode_utf8(std::u16string_view(path, wide_length(path)));
    for (char& c : utf8)
        if (c == '\\') c = '/';
    return utf8;
}

namespace {

// The C locale, made current for this thread only while a number is formatted.
class CLocale {
public:
    // newlocale may return null; get() then reports null and vformat formats in whatever locale is
    // current.
    CLocale() : locale_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))) {}
    ~CLocale()
    {
        if (locale_) freelocale(locale_);
    }
    CLocale(const CLocale&) = delete;
    CLocale& operator=(const CLocale&) = delete;
    locale_t get() const { return locale_; }

private:
    locale_t locale_;
};

std::string vformat(const char* format, va_list args)
{
    if (!format) return {};
    // thread_local gives each thread its own locale object, created on first use and freed when
    // the thread ends.
    thread_local CLocale c;
    // uselocale returns the locale it replaces, and that one is put back after formatting.
    const locale_t previous = c.get() ? uselocale(c.get()) : static_cast<locale_t>(0);
    std::string out;
    va_list copy;
    // The first pass works on a copy, because vsnprintf consumes the va_list and args is needed
    // again for a second pass.
    va_copy(copy, args);
    char small[256];
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    // A negative result (a formatting error) or zero yields an empty string.
    if (needed > 0) {
        // needed < 256 leaves room for the terminator, so the first pass already holds the whole
        // text.
        if (static_cast<size_t>(needed) < sizeof small) {
            out.assign(small, static_cast<size_t>(needed));
        } else {
            // Longer output is formatted again into a buffer of needed + 1 bytes.
            std::vector<char> buffer(static_cast<size_t>(needed) + 1);
            std::vsnprintf(buffer.data(), buffer.size(), format, args);
            out.assign(buffer.data(), static_cast<size_t>(needed));
        }
    }
    if (previous) uselocale(previous);
    return out;
}

}  // namespace

std::string FormatA(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = vformat(format, args);
    va_end(args);
    return out;
}

std::u16string FormatW(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = vformat(format, args);
    va_end(args);
    // Each byte of the formatted text becomes one unit through the Windows-1252 table; multi-byte
    // UTF-8 in the arguments is not decoded.
    return decode_ansi(out);
}

size_t WideLength(LPCWSTR text) { return wide_length(text); }

// Units are folded one at a time and ordered by their folded values; when one string is a prefix
// of the other, the shorter sorts first, so "abc" against "ABCD" gives -1.
int WideCompareNoCase(std::u16string_view a, std::u16string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = detail::fold_case(a[i]);
        const char16_t y = detail::fold_case(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace win

namespace win::detail {

// Names compare without case over ASCII and Latin-1 letters.
char16_t fold_case(char16_t u)
{
    // Upper-case ASCII moves up 0x20 to lower case.
    if (u >= u'A' && u <= u'Z') return static_cast<char16_t>(u + 0x20);
    // C0 to DE move up 0x20 as well, except D7, the multiplication sign; DF and everything above
    // DE stay as they are.
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<char16_t>(u + 0x20);
    return u;
}

std::u16string fold_case(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& u : out) u = fold_case(u);
    return out;
}

std::string system_path(LPCWSTR path) { return PathToUtf8(path); }

}  // namespace win::detail

namespace {
std::atomic<LCID> g_userLcid{0};
}  // namespace

// A stored zero means nothing has been set, and the fixed default is returned;
// SetUserDefaultLCID(0) therefore goes back to that default.
LCID GetUserDefaultLCID()
{
    const LCID set = g_userLcid.load();
    return set ? set : 1033u;
}

namespace win {
void SetUserDefaultLCID(LCID lcid) { g_userLcid.store(lcid); }
}  // namespace win
