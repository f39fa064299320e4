// The registry and module calls in both character forms, so that the settings key and the
// resource services are written once: the 8-bit form (Windows-1252) reaches the A calls,
// the wide form (UTF-16) the W calls.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "win/module.h"
#include "win/registry.h"

namespace qel::wintext {

template <typename Ch>
using String = std::basic_string<Ch>;

// An ASCII literal in the character form at hand.
template <typename Ch>
String<Ch> widen(std::string_view ascii)
{
    String<Ch> text;
    text.reserve(ascii.size());
    for (char c : ascii) text.push_back(static_cast<Ch>(static_cast<unsigned char>(c)));
    return text;
}

inline LONG reg_open(HKEY root, const char* subkey, REGSAM access, HKEY* key)
{
    return RegOpenKeyExA(root, subkey, 0, access, key);
}
inline LONG reg_open(HKEY root, const char16_t* subkey, REGSAM access, HKEY* key)
{
    return RegOpenKeyExW(root, subkey, 0, access, key);
}

inline LONG reg_create(HKEY root, const char* subkey, REGSAM access, HKEY* key)
{
    return RegCreateKeyExA(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key, nullptr);
}
inline LONG reg_create(HKEY root, const char16_t* subkey, REGSAM access, HKEY* key)
{
    return RegCreateKeyExW(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, key, nullptr);
}

inline LONG reg_query(HKEY key, const char* name, DWORD* type, BYTE* data, DWORD* size)
{
    return RegQueryValueExA(key, name, nullptr, type, data, size);
}
inline LONG reg_query(HKEY key, const char16_t* name, DWORD* type, BYTE* data, DWORD* size)
{
    return RegQueryValueExW(key, name, nullptr, type, data, size);
}

inline LONG reg_set(HKEY key, const char* name, DWORD type, const BYTE* data, DWORD size)
{
    return RegSetValueExA(key, name, 0, type, data, size);
}
inline LONG reg_set(HKEY key, const char16_t* name, DWORD type, const BYTE* data, DWORD size)
{
    return RegSetValueExW(key, name, 0, type, data, size);
}

inline HMODULE load_library(const char* path) { return LoadLibraryA(path); }
inline HMODULE load_library(const char16_t* path) { return LoadLibraryW(path); }

inline int load_string(HMODULE module, UINT id, char* buffer, int chars)
{
    return LoadStringA(module, id, buffer, chars);
}
inline int load_string(HMODULE module, UINT id, char16_t* buffer, int chars)
{
    return LoadStringW(module, id, buffer, chars);
}

// Reads one string value of root\subkey into a buffer of maxChars characters. A value
// that does not fit is not read. The text ends at its first terminator, and never runs
// past what the registry returned, whether or not the stored bytes carry a terminator.
template <typename Ch>
bool query_string(HKEY root, const Ch* subkey, const Ch* name, size_t maxChars, String<Ch>& text)
{
    HKEY key = nullptr;
    if (reg_open(root, subkey, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    std::vector<Ch> buffer(maxChars, Ch{});
    DWORD size = static_cast<DWORD>(maxChars * sizeof(Ch));
    const LONG rc = reg_query(key, name, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return false;
    const size_t chars = std::min<size_t>(size / sizeof(Ch), maxChars);
    size_t length = 0;
    while (length < chars && buffer[length] != Ch{}) ++length;
    text.assign(buffer.data(), length);
    return true;
}

// Reads one string value of root\subkey whole, however long it is: its size is asked first
// and the read repeated while the value grows in between. The text ends at its first
// terminator and never runs past what the registry returned.
template <typename Ch>
bool query_string_whole(HKEY root, const Ch* subkey, const Ch* name, String<Ch>& text)
{
    HKEY key = nullptr;
    if (reg_open(root, subkey, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    std::vector<Ch> buffer;
    LONG rc = ERROR_MORE_DATA;
    DWORD size = 0;
    for (int attempt = 0; attempt < 4 && rc == ERROR_MORE_DATA; ++attempt) {
        size = 0;
        rc = reg_query(key, name, nullptr, nullptr, &size);
        if (rc != ERROR_SUCCESS) break;
        // A value of an odd byte count still ends in a whole character.
        buffer.assign(size / sizeof(Ch) + 1, Ch{});
        size = static_cast<DWORD>(buffer.size() * sizeof(Ch));
        rc = reg_query(key, name, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size);
    }
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return false;
    const size_t chars = std::min<size_t>(size / sizeof(Ch), buffer.size());
    size_t length = 0;
    while (length < chars && buffer[length] != Ch{}) ++length;
    text.assign(buffer.data(), length);
    return true;
}

}  // namespace qel::wintext
