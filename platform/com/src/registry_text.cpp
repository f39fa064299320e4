/*
 * Reads and writes string values in the registry for the registrar. Reads return the text up to
 * its first terminator, or nothing, and writes always store a terminated REG_SZ.
 */
#include "registry_text.h"

#include <cstring>
#include <vector>

namespace com::detail {

std::optional<std::u16string> read_registry_text(HKEY root, const std::u16string& subKey, LPCWSTR name)
{
    HKEY key = nullptr;
    // A key that cannot be opened gives nothing, in the same way as a missing value.
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = REG_NONE;
    DWORD bytes = 0;
    // This first query only asks for the size. If the value is missing, status is an error, the
    // loop is skipped and nothing is returned.
    LONG status = RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes);
    std::vector<BYTE> data;
    // The value may change between the size query and the read; ask again while it grows.
    for (int attempt = 0; status == ERROR_SUCCESS && attempt < 4; ++attempt) {
        data.resize(bytes);
        // On ERROR_MORE_DATA, got holds the size now needed, and the read is retried with it, up
        // to four reads in all.
        DWORD got = bytes;
        status = RegQueryValueExW(key, name, nullptr, &type, data.data(), &got);
        if (status == ERROR_MORE_DATA) {
            bytes = got;
            status = ERROR_SUCCESS;
            continue;
        }
        data.resize(got);
        break;
    }
    RegCloseKey(key);
    // REG_EXPAND_SZ text is returned as stored; variables in it are not expanded.
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    // An odd byte count drops its last byte: 7 bytes give 3 characters.
    std::u16string text(data.size() / sizeof(char16_t), u'\0');
    if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * sizeof(char16_t));
    // Up to the first terminator: the stored bytes usually end with one.
    const size_t end = text.find(u'\0');
    if (end != std::u16string::npos) text.resize(end);
    return text;
}

LONG write_registry_text(HKEY root, const std::u16string& subKey, LPCWSTR name, std::u16string_view text)
{
    HKEY key = nullptr;
    LONG status = RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                                  nullptr);
    if (status != ERROR_SUCCESS) return status;
    // The copy supplies the terminator that the size counts; "0" is stored as 4 bytes.
    std::u16string terminated(text);
    status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(terminated.c_str()),
                            static_cast<DWORD>((terminated.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    return status;
}

}  // namespace com::detail
