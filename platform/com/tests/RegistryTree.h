// A registry key with everything below it as sorted lines of text, so a test can compare
// a whole tree with the one it expects and see any stale key or value:
//   "sub\key"                 a key (the key itself is "")
//   "sub\key|name=text"       a REG_SZ value ("@" names the default value)
//   "sub\key|name:<type N>"   a value of another type
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "win/registry.h"
#include "win/text.h"

namespace comtest {

inline void CollectRegistryTree(HKEY key, const std::string& path, std::vector<std::string>& lines)
{
    lines.push_back(path);
    for (DWORD i = 0;; ++i) {
        WCHAR name[512];
        DWORD nameLength = 512;
        DWORD type = 0;
        std::vector<BYTE> data(16384);
        DWORD size = static_cast<DWORD>(data.size());
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
        std::string line = path + "|" + (nameLength == 0 ? std::string("@") : win::WideToUtf8(name));
        if (type == REG_SZ) {
            std::u16string text(reinterpret_cast<const char16_t*>(data.data()), size / sizeof(char16_t));
            while (!text.empty() && text.back() == 0) text.pop_back();
            line += "=" + win::WideToUtf8(text);
        } else {
            line += ":<type " + std::to_string(type) + ">";
        }
        lines.push_back(line);
    }
    std::vector<std::u16string> subKeys;
    for (DWORD i = 0;; ++i) {
        WCHAR name[512];
        DWORD nameLength = 512;
        if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subKeys.emplace_back(name, nameLength);
    }
    for (const std::u16string& sub : subKeys) {
        HKEY child = nullptr;
        if (RegOpenKeyExW(key, sub.c_str(), 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
        CollectRegistryTree(child, path.empty() ? win::WideToUtf8(sub) : path + "\\" + win::WideToUtf8(sub), lines);
        RegCloseKey(child);
    }
}

// The tree under root\key; empty when the key does not exist. Every occurrence of
// `replace` in a value's text becomes `with` (a module's path, say, becomes "<module>").
inline std::vector<std::string> RegistryTree(HKEY root, const std::u16string& key, const std::string& replace = {},
                                             const std::string& with = {})
{
    std::vector<std::string> lines;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return lines;
    CollectRegistryTree(handle, "", lines);
    RegCloseKey(handle);
    if (!replace.empty()) {
        for (std::string& line : lines) {
            for (size_t at = line.find(replace); at != std::string::npos; at = line.find(replace, at + with.size()))
                line.replace(at, replace.size(), with);
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace comtest
