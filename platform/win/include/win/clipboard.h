// The clipboard: one per process, shared by every window and by the word processor's
// copy and paste. Data is handed over as the platform does: SetClipboardData takes the
// global memory block (or the bitmap) and the clipboard owns it from then on, freeing it
// when the clipboard is emptied; GetClipboardData lends it. Formats beyond the standard
// ones are registered by name (case-insensitive), numbered from 0xC000.
#pragma once

#include "win/gdi.h"
#include "win/memory.h"
#include "win/window.h"

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_METAFILEPICT 3
#define CF_DIB 8
#define CF_UNICODETEXT 13
#ifndef CF_HDROP
#define CF_HDROP 15
#endif

// Opening fails while another window (or thread) holds the clipboard open.
BOOL OpenClipboard(HWND hWndNewOwner);
BOOL CloseClipboard();
// Frees what the clipboard holds; the opener becomes its owner. Needs the clipboard open.
BOOL EmptyClipboard();
// Needs the clipboard open; null on failure (the caller keeps the data then). Rendering on
// request is not supported: a null handle takes the format off the clipboard.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);
// Needs the clipboard open. CF_TEXT and CF_UNICODETEXT are made from each other, as the
// platform does; the made block belongs to the clipboard.
HANDLE GetClipboardData(UINT uFormat);
BOOL IsClipboardFormatAvailable(UINT format);
int CountClipboardFormats();
UINT EnumClipboardFormats(UINT format);
HWND GetClipboardOwner();
UINT RegisterClipboardFormatW(LPCWSTR lpszFormat);
UINT RegisterClipboardFormatA(LPCSTR lpszFormat);
int GetClipboardFormatNameW(UINT format, LPWSTR lpszFormatName, int cchMaxCount);
