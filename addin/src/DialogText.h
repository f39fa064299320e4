// The texts the add-in's dialogs show (numbered texts of TavResources, as 8-bit text) and
// the styles their templates share.
#pragma once

#include <string>

#include "win/dialog.h"
#include "win/module.h"

// The text of that number, or an empty text when the module or the number is missing.
inline std::string LoadResText(HMODULE resModule, UINT id)
{
    if (!resModule) return {};
    char buffer[1024] = {};
    const int n = LoadStringA(resModule, id, buffer, static_cast<int>(sizeof buffer));
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// The styles of the add-in's dialog templates.
inline constexpr DWORD kVisible = WS_VISIBLE;
inline constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

inline void SetResText(HWND hwnd, HMODULE resModule, UINT id)
{
    SetWindowTextA(hwnd, LoadResText(resModule, id).c_str());
}
