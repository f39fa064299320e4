// The clipboard: one per process, as the one session of a desktop. What is put on it is
// the clipboard's until it is emptied or replaced; what is read stays the clipboard's.
// Memory formats are HGLOBAL blocks; CF_BITMAP is an HBITMAP and CF_METAFILEPICT an
// HGLOBAL holding a METAFILEPICT (its metafile goes with it when the clipboard frees it).
#pragma once

#include "win/types.h"

#define CF_TEXT 1u
#define CF_BITMAP 2u
#define CF_METAFILEPICT 3u
#define CF_UNICODETEXT 13u

// Opening fails (ERROR_ACCESS_DENIED) while another opening is not closed. The window is
// the owner; null opens without one.
BOOL OpenClipboard(HWND hWndNewOwner);
BOOL CloseClipboard();
// Frees every format held; only while open.
BOOL EmptyClipboard();
// Replaces the format's data; only while open. Null data is refused.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);
// The format's data, or null; only while open.
HANDLE GetClipboardData(UINT uFormat);
BOOL IsClipboardFormatAvailable(UINT format);
// A number from 0xC000 up, the same for names equal without regard to case; 0 for an
// empty or null name.
UINT RegisterClipboardFormatW(LPCWSTR lpszFormat);
