// The system profile. Only [intl] and [windows] are kept, and they live in the registry,
// where NT maps them: every other section reads as absent.
#include "win/profile.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win/registry.h"
#include "win/text.h"

namespace {

// The sections kept and their keys under HKEY_CURRENT_USER.
struct MappedSection {
    const char16_t* section;
    const char16_t* key;
};
constexpr MappedSection kSections[] = {
    {u"intl", u"Control Panel\\International"},
    {u"windows", u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows"},
};

// The key's text, or nothing when the section is not kept or the key has no text value.
std::optional<std::u16string> read_profile_value(std::u16string_view section, LPCWSTR key)
{
    const MappedSection* mapped = nullptr;
    for (const MappedSection& s : kSections)
        if (win::WideCompareNoCase(section, s.section) == 0) mapped = &s;
    if (!mapped) return std::nullopt;
    HKEY hkey = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, mapped->key, 0, KEY_QUERY_VALUE, &hkey) != ERROR_SUCCESS) return std::nullopt;
    std::optional<std::u16string> result;
    DWORD type = REG_NONE;
    DWORD bytes = 0;
    if (RegQueryValueExW(hkey, key, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        std::vector<BYTE> data(bytes);
        if (RegQueryValueExW(hkey, key, nullptr, &type, data.data(), &bytes) == ERROR_SUCCESS) {
            data.resize(std::min<size_t>(bytes, data.size()));
            std::u16string text;
            // The stored text ends at its first 0 unit (the terminator when there is one).
            for (size_t i = 0; i + 1 < data.size(); i += 2) {
                const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
                if (unit == 0) break;
                text.push_back(unit);
            }
            result = std::move(text);
        }
    }
    RegCloseKey(hkey);
    return result;
}

std::u16string without_trailing_blanks(LPCWSTR text)
{
    std::u16string s = text ? std::u16string(text) : std::u16string();
    while (!s.empty() && s.back() == u' ') s.pop_back();
    return s;
}

// Leading blanks, then decimal digits; a minus sign makes the number 0.
UINT parse_profile_int(std::u16string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    if (i < text.size() && text[i] == u'-') return 0;
    if (i < text.size() && text[i] == u'+') ++i;
    std::uint64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + static_cast<unsigned>(text[i] - u'0');
        if (value > UINT32_MAX) return UINT32_MAX;
    }
    return static_cast<UINT>(value);
}

template <class Ch>
DWORD copy_out(std::basic_string_view<Ch> text, Ch* out, DWORD size)
{
    if (!out || size == 0) return 0;
    const DWORD n = static_cast<DWORD>(std::min<size_t>(text.size(), size - 1));
    std::copy_n(text.data(), n, out);
    out[n] = Ch{0};
    return n;
}

// The name lists of a null section or key: none kept, so an empty list.
template <class Ch>
DWORD empty_list(Ch* out, DWORD size)
{
    if (!out || size == 0) return 0;
    out[0] = Ch{0};
    if (size > 1) out[1] = Ch{0};
    return 0;
}

}  // namespace

DWORD GetProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString, DWORD nSize)
{
    if (!lpAppName || !lpKeyName) return empty_list(lpReturnedString, nSize);
    const std::optional<std::u16string> value = read_profile_value(lpAppName, lpKeyName);
    const std::u16string text = value ? *value : without_trailing_blanks(lpDefault);
    return copy_out(std::u16string_view(text), lpReturnedString, nSize);
}

DWORD GetProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString, DWORD nSize)
{
    if (!lpAppName || !lpKeyName) return empty_list(lpReturnedString, nSize);
    const std::u16string section = win::AnsiToWide(lpAppName);
    const std::u16string key = win::AnsiToWide(lpKeyName);
    const std::optional<std::u16string> value = read_profile_value(section, key.c_str());
    const std::string text =
        value ? win::WideToAnsi(*value) : win::WideToAnsi(without_trailing_blanks(win::AnsiToWide(lpDefault ? lpDefault : "").c_str()));
    return copy_out(std::string_view(text), lpReturnedString, nSize);
}

UINT GetProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault)
{
    if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
    const std::optional<std::u16string> value = read_profile_value(lpAppName, lpKeyName);
    return value ? parse_profile_int(*value) : static_cast<UINT>(nDefault);
}

UINT GetProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault)
{
    if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
    const std::u16string key = win::AnsiToWide(lpKeyName);
    const std::optional<std::u16string> value = read_profile_value(win::AnsiToWide(lpAppName), key.c_str());
    return value ? parse_profile_int(*value) : static_cast<UINT>(nDefault);
}
