// The system's version. The layer answers as Windows XP (5.1, build 2600, Service Pack 3,
// a workstation of the NT family), always: the programs choose their newer branches
// (cursors, menu colours, folders) by it.
#pragma once

#include "win/types.h"

#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 1

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};

struct OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};

// dwOSVersionInfoSize must be the size of one of the two structures (the longer one is
// filled further); otherwise FALSE with ERROR_INSUFFICIENT_BUFFER, as on the platform.
BOOL GetVersionExW(OSVERSIONINFOW* lpVersionInformation);
