// regsvr32 [/u|-u] [/s|-s] <library>
//
// Loads an in-process server library and calls its DllRegisterServer, or with /u its
// DllUnregisterServer. Exit codes: 0 done, 1 bad arguments, 3 the library did not load,
// 4 the entry point is missing, 5 the call failed. /s prints nothing but the usage.
#include <cstdio>
#include <string>
#include <string_view>

#include "objbase.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitLoad = 3;
constexpr int kExitEntry = 4;
constexpr int kExitCall = 5;

void print_usage()
{
    std::fputs("Usage: regsvr32 [/u] [/s] <library>\n"
               "  /u  unregister the server (DllUnregisterServer)\n"
               "  /s  silent: print no messages\n",
               stderr);
}

// A flag is a slash or dash and one letter; anything longer is the library's path.
bool is_flag(std::string_view arg, char letter)
{
    return arg.size() == 2 && (arg[0] == '/' || arg[0] == '-') && (arg[1] == letter || arg[1] == letter - 'a' + 'A');
}

bool looks_like_flag(std::string_view arg) { return arg.size() == 2 && (arg[0] == '/' || arg[0] == '-'); }

}  // namespace

int main(int argc, char** argv)
{
    bool unregister = false;
    bool silent = false;
    std::string library;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (is_flag(arg, 'u')) {
            unregister = true;
        } else if (is_flag(arg, 's')) {
            silent = true;
        } else if (looks_like_flag(arg) || !library.empty() || arg.empty()) {
            print_usage();
            return kExitUsage;
        } else {
            library = arg;
        }
    }
    // A path handed over from a command line may keep its quotes.
    if (library.size() >= 2 && library.front() == '"' && library.back() == '"') library = library.substr(1, library.size() - 2);
    if (library.empty()) {
        print_usage();
        return kExitUsage;
    }

    const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    const std::u16string widePath = win::Utf8ToWide(library);
    HMODULE module = LoadLibraryW(widePath.c_str());
    if (!module) {
        const DWORD error = GetLastError();
        if (!silent)
            std::fprintf(stderr, "LoadLibrary(\"%s\") failed.\nGetLastError returns 0x%08X\n", library.c_str(),
                         static_cast<unsigned>(error));
        return kExitLoad;
    }
    const auto entry = reinterpret_cast<DllRegisterServerProc>(GetProcAddress(module, entryName));
    if (!entry) {
        if (!silent)
            std::fprintf(stderr, "%s was loaded, but the %s entry point was not found.\n", library.c_str(), entryName);
        FreeLibrary(module);
        return kExitEntry;
    }
    CoInitialize(nullptr);
    const HRESULT hr = entry();
    CoUninitialize();
    FreeLibrary(module);
    if (FAILED(hr)) {
        if (!silent)
            std::fprintf(stderr, "%s in %s failed.\nReturn code was: 0x%08X\n", entryName, library.c_str(),
                         static_cast<unsigned>(hr));
        return kExitCall;
    }
    if (!silent) std::printf("%s in %s succeeded.\n", entryName, library.c_str());
    return kExitOk;
}
