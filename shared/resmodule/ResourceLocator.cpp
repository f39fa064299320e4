#include "resmodule/ResourceLocator.h"

#include <vector>

#include "settings/WinText.h"
#include "win/file.h"

using qel::wintext::widen;

namespace {

// The class id and the server path are read through buffers of this many characters.
constexpr size_t kRegistryChars = 260;
// Module file names are the operating system's paths, which may be longer than that.
constexpr DWORD kModulePathChars = 4096;

template <typename Ch>
bool is_separator(Ch c)
{
    return c == Ch('\\') || c == Ch('/');
}

// The two registry reads every locator shares: the program id's class id, then the path
// registered for that class's in-process server. A text that cannot be read, or reads
// empty, is a failed step and is never used.
template <typename Ch>
bool read_server_path(const Ch* progId, std::basic_string<Ch>& classId, std::basic_string<Ch>& serverPath)
{
    classId.clear();
    serverPath.clear();
    if (progId == nullptr || *progId == Ch{}) return false;
    const std::basic_string<Ch> classKey = std::basic_string<Ch>(progId) + widen<Ch>("\\CLSID");
    if (!qel::wintext::query_string<Ch>(HKEY_CLASSES_ROOT, classKey.c_str(), nullptr, kRegistryChars, classId) ||
        classId.empty()) {
        classId.clear();
        return false;
    }
    const std::basic_string<Ch> serverKey =
        widen<Ch>("SOFTWARE\\CLASSES\\CLSID\\") + classId + widen<Ch>("\\InprocServer32");
    if (!qel::wintext::query_string<Ch>(HKEY_LOCAL_MACHINE, serverKey.c_str(), nullptr, kRegistryChars, serverPath) ||
        serverPath.empty()) {
        serverPath.clear();
        return false;
    }
    return true;
}

template <typename Ch>
bool cut_at_last_separator(std::basic_string<Ch>& path)
{
    for (size_t i = path.size(); i > 0; --i) {
        if (is_separator(path[i - 1])) {
            path.resize(i - 1);
            return true;
        }
    }
    return false;
}

}  // namespace

HMODULE load_resource_dll_beside_caller()
{
    // Loading by bare name along a search path would let any folder on it supply the
    // library; the caller's own folder is the one place that belongs to the installation.
    HMODULE self = GetModuleOfAddress(reinterpret_cast<const void*>(&load_resource_dll_beside_caller));
    if (self != nullptr) {
        std::vector<char16_t> file(kModulePathChars, u'\0');
        const DWORD length = GetModuleFileNameW(self, file.data(), kModulePathChars);
        if (length > 0 && length < kModulePathChars) {
            std::u16string folder(file.data(), length);
            if (cut_at_last_separator(folder) && !folder.empty())
                return LoadLibraryW((folder + u"/TavResources.dll").c_str());
        }
    }
    // The layer looks a bare name up in the program's folder only.
    return LoadLibraryW(u"TavResources.dll");
}

template <typename Ch>
std::basic_string<Ch> resource_dll_dev_path(const std::basic_string<Ch>& serverPath, bool devFolders)
{
    using String = std::basic_string<Ch>;
    const auto contains = [&serverPath](const char* word) { return serverPath.find(widen<Ch>(word)) != String::npos; };
    const auto cut_four = [](String& path) {
        for (int i = 0; i < 4; ++i)
            if (!cut_at_last_separator(path)) return false;
        return true;
    };

    String path = serverPath;
    // A release build does not take a folder's name for a development tree: an installed
    // program in a folder named "Release" would otherwise load a library from outside it.
    if (!devFolders) {
        if (!cut_at_last_separator(path)) return String();
        return path + widen<Ch>("/TavResources.dll");
    }
    if (contains("Debug") || contains("debug")) {
        if (!cut_four(path)) return String();
        return path + widen<Ch>("/Morvil/TavResources/Debug/TavResources.dll");
    }
    if (!contains("Release") && !contains("release")) {
        // The installed case: the library sits beside the server.
        if (!cut_at_last_separator(path)) return String();
        return path + widen<Ch>("/TavResources.dll");
    }
    if (!cut_four(path)) return String();
    return path + widen<Ch>("/Morvil/TavResources/Release/TavResources.dll");
}

template <typename Ch>
HMODULE LocateResourceDll(const Ch* progId)
{
    std::basic_string<Ch> classId;
    std::basic_string<Ch> serverPath;
    if (!read_server_path(progId, classId, serverPath)) return load_resource_dll_beside_caller();
    if (HMODULE module = qel::wintext::load_library(serverPath.c_str())) return module;
    return load_resource_dll_beside_caller();
}

template <typename Ch>
HMODULE LocateResourceDllDev(const Ch* progId)
{
    std::basic_string<Ch> classId;
    std::basic_string<Ch> serverPath;
    if (!read_server_path(progId, classId, serverPath)) return load_resource_dll_beside_caller();
    const std::basic_string<Ch> libraryPath = resource_dll_dev_path(serverPath);
    if (!libraryPath.empty())
        if (HMODULE module = qel::wintext::load_library(libraryPath.c_str())) return module;
    return load_resource_dll_beside_caller();
}

template <typename Ch>
std::basic_string<Ch> GetServerPath(const Ch* progId)
{
    std::basic_string<Ch> classId;
    std::basic_string<Ch> serverPath;
    read_server_path(progId, classId, serverPath);
    return serverPath;
}

template HMODULE LocateResourceDll<char>(const char*);
template HMODULE LocateResourceDll<char16_t>(const char16_t*);
template HMODULE LocateResourceDllDev<char>(const char*);
template HMODULE LocateResourceDllDev<char16_t>(const char16_t*);
template std::string GetServerPath<char>(const char*);
template std::u16string GetServerPath<char16_t>(const char16_t*);
template std::string resource_dll_dev_path<char>(const std::string&, bool);
template std::u16string resource_dll_dev_path<char16_t>(const std::u16string&, bool);
