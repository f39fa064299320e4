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

namespace win {

// The loader's message for the last LoadLibrary that failed on this thread (the missing
// file, symbol or library), for programs that report why a module did not load.
std::string LastLoadError();

}  // namespace win
