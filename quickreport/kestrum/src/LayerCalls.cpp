/*
 * Thin wrappers over the shell's desktop-folder lookup and the user-locale query, giving the
 * folder as a wide string.
 */
#include "LayerCalls.h"

#include <algorithm>

#include "win/shell.h"
#include "win/text.h"

namespace kestrum {

std::u16string DesktopFolder()
{
    char path[256 + MAX_PATH] = {};
    // A failed lookup yields an empty string.
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_DESKTOP, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    const char* end = std::find(path, path + 256, '\0');
    return win::AnsiToWide(std::string_view(path, static_cast<size_t>(end - path)));
}

LCID UserLocale() { return GetUserDefaultLCID(); }

}  // namespace kestrum
