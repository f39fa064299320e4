#include "LayerCalls.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "win/shell.h"
#include "win/text.h"

namespace kestrum {

#ifdef CSIDL_DESKTOP

std::u16string DesktopFolder()
{
    char path[256 + MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_DESKTOP, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    const char* end = std::find(path, path + 256, '\0');
    return win::AnsiToWide(std::string_view(path, static_cast<size_t>(end - path)));
}

LCID UserLocale() { return GetUserDefaultLCID(); }

#else

// Until the layer answers these calls: the folder "Desktop" beside the registry file, and
// the locale of an English system.
std::u16string DesktopFolder()
{
    const char* registry = std::getenv("QEL_REGISTRY");
    if (!registry || !*registry) return {};
    std::error_code ec;
    const std::filesystem::path desktop = std::filesystem::path(registry).parent_path() / "Desktop";
    std::filesystem::create_directories(desktop, ec);
    if (ec) return {};
    return win::Utf8ToWide(desktop.string());
}

LCID UserLocale() { return 1033; }

#endif

}  // namespace kestrum
