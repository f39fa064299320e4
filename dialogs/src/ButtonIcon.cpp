/*
 * Puts the resource library's shared 16 x 16 icon on a button; a missing button, library or icon
 * changes nothing.
 */
#include "ButtonIcon.h"

#include "win/icon.h"

void SetButtonIcon(HWND button, HMODULE resources, UINT iconId)
{
    if (!button || !resources) return;
    const HANDLE icon = LoadImageW(resources, MAKEINTRESOURCEW(iconId), IMAGE_ICON, 16, 16, LR_SHARED);
    if (!icon) return;
    SendMessageW(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
}
