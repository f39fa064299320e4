// The system's version. The layer answers as Windows XP (5.1, build 2600, Service Pack 3,
// a workstation of the NT family) unless a test names another system: the programs choose
// their newer branches (cursors, menu colours, folders) by it.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "win/types.h"

#define VER_PLATFORM_WIN32_WINDOWS 1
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

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};

struct OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};

// The same answer with the service pack's name in Windows-1252.
BOOL GetVersionExA(OSVERSIONINFOA* lpVersionInformation);

// File version records. A module of the system carries its record (the layout the
// platform keeps in a version resource: nodes of length, value length, type, key, value
// and children, 32-bit aligned) in its ELF section QEL_VERSION_SECTION, which the CMake
// function qel_add_module fills. The record is read from the file as bytes: the module is
// never loaded, so nothing of it runs. A name ending in ".dll" is read as ".so", as
// LoadLibrary does.
#define QEL_VERSION_SECTION ".qel_version"

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u
#define VS_FFI_FILEFLAGSMASK 0x0000003Fu
#define VOS_NT_WINDOWS32 0x00040004u
#define VFT_APP 0x00000001u
#define VFT_DLL 0x00000002u

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

// The size of the file's record in bytes, 0 when there is none: the last error is then
// ERROR_FILE_NOT_FOUND (or another file error), ERROR_BAD_FORMAT for a file that is not a
// module, or ERROR_RESOURCE_TYPE_NOT_FOUND for a module without a sound record.
// lpdwHandle, when given, is set to 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, DWORD* lpdwHandle);
// Copies the record into lpData (dwLen bytes). A shorter block receives the record's
// beginning, with the root node's length cut to the block, so VerQueryValueW stays inside it.
BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// Finds a value in a block filled by GetFileVersionInfoW: "\" gives the VS_FIXEDFILEINFO
// (puLen its size in bytes), "\VarFileInfo\Translation" the language and code page pairs
// (bytes), "\StringFileInfo\<lang-codepage>\<name>" a terminated text (puLen in characters,
// terminator included; a node there that is not text is not handed out, since callers
// read it as text). Keys match without regard to case. FALSE when the value is absent
// or the block does not hold it whole; the pointers point into the block.
BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);

// The 8-bit forms: the file name is Windows-1252. VerQueryValueA hands out the fixed
// information and the translation pairs; a text value is not converted and so not found.
DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, DWORD* lpdwHandle);
BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);

namespace win {

// While one lives, GetVersionEx answers this system (platform id, major and minor version):
// a test of a program's branches for the Windows 9x family or another NT version.
class ScopedSystemVersion {
public:
    ScopedSystemVersion(DWORD platformId, DWORD major, DWORD minor);
    ~ScopedSystemVersion();
    ScopedSystemVersion(const ScopedSystemVersion&) = delete;
    ScopedSystemVersion& operator=(const ScopedSystemVersion&) = delete;
};

// The version record in the bytes of a module file (an ELF image), or nothing. Used by
// GetFileVersionInfoW; exposed for the fuzz target and for tests of hand-made images.
// The record is checked only as far as its root node: its length lies within the section.
std::optional<std::vector<BYTE>> VersionRecordOfImage(const BYTE* data, size_t size);

}  // namespace win
