// What the resource-service tests share: module files, registrations and texts.
#pragma once

#include <filesystem>
#include <string>
#include <type_traits>

#include "win/text.h"
#include "win/types.h"

namespace restest {

// A text of the test in the character form under test (Windows-1252 for the 8-bit form).
template <typename Ch>
std::basic_string<Ch> T(std::u16string_view text)
{
    if constexpr (std::is_same_v<Ch, char>)
        return win::WideToAnsi(text);
    else
        return std::u16string(text);
}

std::filesystem::path BinFile(const std::string& name);
std::u16string Wide(const std::filesystem::path& path);
// The file a loaded module came from; empty for a null module.
std::filesystem::path ModuleFile(HMODULE module);
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);
// String 1 of a module: which test module it is.
std::u16string ModuleName(HMODULE module);

void SetDefaultValue(HKEY root, const std::u16string& key, const std::u16string& value);
// HKCR\<progId>\CLSID and HKLM\SOFTWARE\CLASSES\CLSID\<clsid>\InprocServer32.
void RegisterServer(const std::u16string& progId, const std::u16string& clsid, const std::u16string& serverPath);
// Makes the test server module the SDK's registered server in the current registry, so
// that a module's CResModule instance finds it.
void RegisterSdkResources();

// Copies a built module to a new place (a module is known by its file).
void CopyModule(const std::string& builtName, const std::filesystem::path& to);

}  // namespace restest
