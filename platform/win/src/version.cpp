// The system's version: Windows XP.
#include "win/version.h"

#include <algorithm>
#include <iterator>

#include "win/file.h"

static_assert(sizeof(OSVERSIONINFOW) == 276);
static_assert(sizeof(OSVERSIONINFOEXW) == 284);

BOOL GetVersionExW(OSVERSIONINFOW* lpVersionInformation)
{
    if (!lpVersionInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD size = lpVersionInformation->dwOSVersionInfoSize;
    if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    OSVERSIONINFOW& info = *lpVersionInformation;
    info.dwMajorVersion = 5;
    info.dwMinorVersion = 1;
    info.dwBuildNumber = 2600;
    info.dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::fill(std::begin(info.szCSDVersion), std::end(info.szCSDVersion), WCHAR{0});
    constexpr char16_t kServicePack[] = u"Service Pack 3";
    std::copy(std::begin(kServicePack), std::end(kServicePack), info.szCSDVersion);
    if (size == sizeof(OSVERSIONINFOEXW)) {
        auto& ex = reinterpret_cast<OSVERSIONINFOEXW&>(info);
        ex.wServicePackMajor = 3;
        ex.wServicePackMinor = 0;
        ex.wSuiteMask = 0;
        ex.wProductType = VER_NT_WORKSTATION;
        ex.wReserved = 0;
    }
    return TRUE;
}
