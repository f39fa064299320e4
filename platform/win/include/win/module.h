// Modules: shared libraries loaded with dlopen (RTLD_LOCAL). A name ending in ".dll" is
// taken for the same name ending in ".so". A bare name (no folder) is looked up only in
// the folder of the running program, never along a search path.
//
// A module's string table is the table it exports under the symbol name
// QEL_STRING_TABLE_SYMBOL: a function returning its entries sorted by id.
#pragma once

#include <string>

#include "win/types.h"

struct QEL_STRING_ENTRY {
    UINT id;
    LPCWSTR text;
};
using QEL_STRING_TABLE_PROC = const QEL_STRING_ENTRY* (*)(UINT* count);
#define QEL_STRING_TABLE_SYMBOL "QelStringTable"

// Defines the exported string table of the module being built from an array of entries.
#define QEL_DEFINE_STRING_TABLE(entries)                                                            \
    extern "C" __attribute__((visibility("default"))) const QEL_STRING_ENTRY* QelStringTable(UINT* count) \
    {                                                                                               \
        *count = static_cast<UINT>(sizeof(entries) / sizeof((entries)[0]));                         \
        return entries;                                                                             \
    }

// A module's resources are the table it exports under the symbol name
// QEL_RESOURCE_TABLE_SYMBOL: a function returning its entries, each a type and an id
// (both numbers, as MAKEINTRESOURCE makes them) and the resource's bytes, which live as
// long as the module is loaded. Names given as text are not supported: they are not found.
struct QEL_RESOURCE_ENTRY {
    WORD type;
    WORD id;
    const BYTE* data;
    DWORD size;
};
using QEL_RESOURCE_TABLE_PROC = const QEL_RESOURCE_ENTRY* (*)(UINT* count);
#define QEL_RESOURCE_TABLE_SYMBOL "QelResourceTable"

// Defines the exported resource table of the module being built from an array of entries.
#define QEL_DEFINE_RESOURCE_TABLE(entries)                                                            \
    extern "C" __attribute__((visibility("default"))) const QEL_RESOURCE_ENTRY* QelResourceTable(UINT* count) \
    {                                                                                                 \
        *count = static_cast<UINT>(sizeof(entries) / sizeof((entries)[0]));                           \
        return entries;                                                                               \
    }

struct HRSRC__;
using HRSRC = HRSRC__*;

// A number in the place of a resource type or name.
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

#define RT_BITMAP MAKEINTRESOURCE(2)

#ifndef ERROR_RESOURCE_DATA_NOT_FOUND
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#endif
#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#endif

HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
BOOL FreeLibrary(HMODULE hLibModule);
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// The module that contains the given address (the caller's own module with an address of
// one of its functions); null when none.
HMODULE GetModuleOfAddress(const void* address);
// Copies string uID of the module's table into the buffer (at most cchBufferMax - 1
// characters and a terminator); returns the characters copied, 0 when absent. With
// cchBufferMax 0 the buffer receives a pointer to the read-only text.
int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);

// The resource of the module (the program itself for null) with that name and type, or
// null with the last error ERROR_RESOURCE_TYPE_NOT_FOUND (no resource of the type),
// ERROR_RESOURCE_NAME_NOT_FOUND (none of the name) or ERROR_INVALID_HANDLE.
HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
// The resource's data stays where the module holds it: "loading" only hands out its
// address, and the handle needs no freeing. Null for a resource not of that module.
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
// 0 for a resource not of that module.
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
BOOL FreeResource(HGLOBAL hResData);

namespace win {

// The loader's message for the last LoadLibrary that failed on this thread (the missing
// file, symbol or library), for programs that report why a module did not load.
std::string LastLoadError();

// The file a server or program name of the product stands for on this system (8-bit
// Windows-1252 paths, either separator): "X.dll" is the library "X.so" and "X.exe" the
// program "X", other names stay as they are; when no file has that name, a file of the same
// folder whose name differs only in case stands for it ("tavwordaddin.dll" finds
// "TavWordAddin.so"). The path comes back with '/' separators.
std::string ModuleFileA(const std::string& path);

// While one lives, GetModuleFileName of the program (a null module) answers this path
// (UTF-8): a program of a distribution medium run in-process by a test.
class ScopedProgramPath {
public:
    explicit ScopedProgramPath(std::string path);
    ~ScopedProgramPath();
    ScopedProgramPath(const ScopedProgramPath&) = delete;
    ScopedProgramPath& operator=(const ScopedProgramPath&) = delete;
};
// For tests: a bare module name is looked up in this folder instead of the program's own
// (so that a test can find a library missing); an empty folder goes back to the program's.
void SetBareModuleFolder(const std::u16string& folder);

}  // namespace win
