#include "DefaultDatabase.h"

#include <cstring>

#include "win/registry.h"
#include "win/text.h"

std::u16string ProgramDefaultDatabase()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\VOKR Systems\\Zeltrava Database 99\\Connection", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    char buffer[1024] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    const LONG rc = RegQueryValueExA(key, "AccessDB", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    // A longer value does not fit and gives no path at all, never a cut one.
    if (rc != ERROR_SUCCESS || size == 0 || size > sizeof buffer) return {};
    return win::AnsiToWide(std::string(buffer, strnlen(buffer, size)));
}
