// The shell's part of the user interface: files dropped from the shell on a window
// (WM_DROPFILES with a drop handle) and the folder browser.
//
// A drop handle is moveable global memory in the platform's layout: a DROPFILES header and
// the file names after it, each ended by a null and the list by a second one. DragQueryFile
// reads it back, checked against the block's size, so a handle made elsewhere (taken from
// the clipboard as CF_HDROP, say) is read without trust.
//
// SHBrowseForFolder asks the thread's user-interface script (win/uiscript.h) which folder
// the user chose; the answer is an item list allocated as CoTaskMemAlloc does (freed with
// CoTaskMemFree or ILFree), null for Cancel. SHGetPathFromIDList gives its path.
#pragma once

#include <string>
#include <vector>

#include "win/memory.h"
#include "win/window.h"

#define WM_DROPFILES 0x0233u
#define CF_HDROP 15

using HDROP = HANDLE;

struct DROPFILES {
    DWORD pFiles;  // where the names begin, from the start of the block
    POINT pt;      // the drop point, in the client coordinates of the window
    BOOL fNC;
    BOOL fWide;  // names are UTF-16; otherwise Windows-1252
};

void DragAcceptFiles(HWND hWnd, BOOL fAccept);
// iFile 0xFFFFFFFF: the number of files. A null buffer: the name's length. Otherwise the
// name, cut to cch - 1 characters, and the count copied. 0 for a bad handle or index.
UINT DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch);
UINT DragQueryFileA(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch);
BOOL DragQueryPoint(HDROP hDrop, POINT* lppt);
void DragFinish(HDROP hDrop);

namespace win {
// A drop handle holding these paths, dropped at that point; null when out of memory.
HDROP MakeDropHandle(const std::vector<std::u16string>& paths, POINT at);
}  // namespace win

// The folder browser

struct _ITEMIDLIST;
using LPITEMIDLIST = _ITEMIDLIST*;
using LPCITEMIDLIST = const _ITEMIDLIST*;
using PIDLIST_ABSOLUTE = LPITEMIDLIST;
using BFFCALLBACK = int (*)(HWND, UINT, LPARAM, LPARAM);

#define BIF_RETURNONLYFSDIRS 0x0001u
#define BIF_DONTGOBELOWDOMAIN 0x0002u
#define BIF_STATUSTEXT 0x0004u
#define BIF_EDITBOX 0x0010u
#define BIF_NEWDIALOGSTYLE 0x0040u
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)

struct BROWSEINFOW {
    HWND hwndOwner;
    LPCITEMIDLIST pidlRoot;
    LPWSTR pszDisplayName;  // MAX_PATH characters: the chosen folder's name
    LPCWSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};

struct BROWSEINFOA {
    HWND hwndOwner;
    LPCITEMIDLIST pidlRoot;
    LPSTR pszDisplayName;
    LPCSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};

PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* lpbi);
PIDLIST_ABSOLUTE SHBrowseForFolderA(BROWSEINFOA* lpbi);
// The path (MAX_PATH characters with its null); FALSE, with an empty text, for a list
// that holds none or does not fit.
BOOL SHGetPathFromIDListW(LPCITEMIDLIST pidl, LPWSTR pszPath);
BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR pszPath);
void ILFree(LPITEMIDLIST pidl);

// The user's special folders. Only the desktop is known: the folder "Desktop" beside the
// registry file (QEL_REGISTRY), else in the user's data folder, made when missing. The
// path is written in Windows-1252 into MAX_PATH characters; E_INVALIDARG for another
// folder or a null buffer, E_FAIL when the folder cannot be made or has no such form.
#define CSIDL_DESKTOP 0x0000
#define SHGFP_TYPE_CURRENT 0
HRESULT SHGetFolderPathA(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPSTR pszPath);
