// The system profile (win.ini). As on the NT family, its [intl] and [windows] sections live
// in the registry, under HKEY_CURRENT_USER\Control Panel\International and
// HKEY_CURRENT_USER\Software\Microsoft\Windows NT\CurrentVersion\Windows, one string
// value per key; the profile calls read them from there. No other section is kept: reading
// one gives the default.
#pragma once

#include "win/types.h"

// Copies the key's text, or the default (null is an empty text) with its trailing blanks
// removed, into the buffer, truncated to nSize - 1 characters and always terminated.
// Returns the number of characters copied without the terminator. A null section or key
// (the name lists of the real call) copies an empty list and returns 0.
DWORD GetProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                        DWORD nSize);
// The same through Windows-1252 texts.
DWORD GetProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString, DWORD nSize);

// The key's text read as a decimal number (leading blanks skipped, digits up to the first
// other character; a text without leading digits gives 0, a negative number gives 0), or
// the default when the key is absent.
UINT GetProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault);
UINT GetProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault);
