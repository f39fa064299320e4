#include "ResmoduleTestSupport.h"

#include <gtest/gtest.h>

#include "testing/support.h"
#include "win/file.h"
#include "win/module.h"
#include "win/registry.h"

namespace restest {

namespace fs = std::filesystem;

fs::path BinFile(const std::string& name) { return qeltest::BinDir() / name; }

std::u16string Wide(const fs::path& path) { return win::Utf8ToWide(path.string()); }

fs::path ModuleFile(HMODULE module)
{
    if (module == nullptr) return {};
    char16_t buffer[4096] = {};
    const DWORD length = GetModuleFileNameW(module, buffer, 4096);
    if (length == 0 || length >= 4096) return {};
    return fs::path(win::WideToUtf8(std::u16string_view(buffer, length)));
}

bool SameFile(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    return !a.empty() && !b.empty() && fs::equivalent(a, b, ec);
}

std::u16string ModuleName(HMODULE module)
{
    if (module == nullptr) return {};
    char16_t buffer[64] = {};
    const int length = LoadStringW(module, 1, buffer, 64);
    return std::u16string(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

void SetDefaultValue(HKEY root, const std::u16string& key, const std::u16string& value)
{
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                             nullptr, &handle, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                            static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))));
    RegCloseKey(handle);
}

void RegisterServer(const std::u16string& progId, const std::u16string& clsid, const std::u16string& serverPath)
{
    SetDefaultValue(HKEY_CLASSES_ROOT, progId + u"\\CLSID", clsid);
    SetDefaultValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\CLASSES\\CLSID\\" + clsid + u"\\InprocServer32", serverPath);
}

void RegisterSdkResources()
{
    RegisterServer(u"QELSDK.QelIRSDK", u"{3A98C988-7C3B-4153-8739-93E74838ABA9}",
                   Wide(BinFile("ResmoduleTestServer.so")));
}

void CopyModule(const std::string& builtName, const fs::path& to)
{
    fs::create_directories(to.parent_path());
    fs::copy_file(BinFile(builtName), to, fs::copy_options::overwrite_existing);
}

}  // namespace restest
