// The texts the add-in's dialogs show: numbered texts of TavResources, as 8-bit text.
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

inline void SetResText(HWND hwnd, HMODULE resModule, UINT id)
{
    SetWindowTextA(hwnd, LoadResText(resModule, id).c_str());
}
