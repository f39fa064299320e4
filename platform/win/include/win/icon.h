// Icons: small ARGB pictures loaded from a module's resources and drawn onto a DC.
//
// A module's icon is an RT_GROUP_ICON resource (its directory: a 6-byte header reserved 0,
// type 1, count, then 14 bytes per image: width, height, colour count, reserved, planes,
// bit count, bytes in the resource, RT_ICON id; a width or height byte 0 means 256) and,
// for each image, an RT_ICON resource: a BITMAPINFOHEADER whose height is twice the
// picture's, the 32-bit colour rows (blue, green, red, alpha; bottom row first) and the
// 1-bit AND mask rows (each padded to 32 bits, bottom row first; a set bit is
// transparent). Only 32-bit images are read. When every alpha byte is 0 the AND mask
// alone says which pixels show.
//
// Drawing is binary: a pixel with alpha of 128 or more is drawn in its colour, any other
// leaves the destination as it was. A stretched icon is drawn nearest-neighbour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/dialog.h"
#include "win/file.h"
#include "win/gdi.h"
#include "win/module.h"
#include "win/types.h"
#include "win/window.h"

#define RT_ICON MAKEINTRESOURCE(3)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)

// LoadImageW
#define LR_DEFAULTCOLOR 0x0000u
#define LR_DEFAULTSIZE 0x0040u
#define LR_SHARED 0x8000u

// DrawIconEx
#define DI_MASK 0x0001u
#define DI_IMAGE 0x0002u
#define DI_NORMAL 0x0003u
#define DI_DEFAULTSIZE 0x0008u

// The standard icon size (LoadIconW, DI_DEFAULTSIZE, LR_DEFAULTSIZE).
#define QEL_ICON_SIZE 32

// Statics showing an icon.
#define STM_SETICON 0x0170u
#define STM_GETICON 0x0171u

#ifndef ERROR_INVALID_DATA
#define ERROR_INVALID_DATA 13L
#endif

// The module's icon of that id at the standard size, shared: it lives as long as the
// process and DestroyIcon leaves it. A null module means the system's icons, of which
// there are none here. Null with the last error ERROR_RESOURCE_NAME_NOT_FOUND (or
// ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_INVALID_HANDLE, ERROR_INVALID_DATA) when there is
// no such icon.
HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
// IMAGE_BITMAP: the module's bitmap as LoadBitmapW gives it, with the colour-table flags
// LR_LOADMAP3DCOLORS and LR_LOADTRANSPARENT (win/gdi.h); a new bitmap every time (LR_SHARED
// is not kept), freed with DeleteObject. cx and cy 0 (or the picture's own size): pictures
// are not stretched, another size gives null with ERROR_INVALID_PARAMETER.
// IMAGE_ICON (a type other than these two: null, ERROR_INVALID_PARAMETER). cx, cy 0 take the
// standard size with LR_DEFAULTSIZE, else the size of the resource's first image. The
// image of the directory nearest that size is chosen, and stretched when it differs.
// LR_SHARED gives the one shared icon per module, id and size.
HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
// Frees an icon that is not shared (a shared icon stays and the call succeeds). FALSE with
// ERROR_INVALID_CURSOR_HANDLE for a handle that is no live icon.
BOOL DestroyIcon(HICON hIcon);
// Draws at (x, y) in logical units, cx by cy (0: the icon's own size, or the standard
// size with DI_DEFAULTSIZE). DI_IMAGE alone draws every pixel, DI_MASK alone darkens what
// shows. A brush fills the rectangle first. FALSE with ERROR_INVALID_CURSOR_HANDLE for a
// handle that is no live icon.
BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT istepIfAniCur,
                HBRUSH hbrFlickerFreeDraw, UINT diFlags);
BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon);

namespace win {

// The icon's own size in pixels; {0, 0} for a handle that is no live icon.
SIZE IconSize(HICON hIcon);
// Draws the icon at its own size greyed out, as a disabled control shows it.
BOOL DrawIconDisabled(HDC hdc, int x, int y, HICON hIcon);

// Builds the bytes of one RT_ICON image from rows of text, one character a pixel, top row
// first: each character is looked up in the palette (a character and its colour as
// 0xRRGGBB); a character not in it is transparent. Rows of unequal length, none, or more
// than 256 give no bytes, which load as no icon. Used by modules to write their icons as
// readable pictures.
struct IconPaletteEntry {
    char key;
    std::uint32_t rgb;
};
std::vector<BYTE> IconImageFromRows(const char* const* rows, int count, const IconPaletteEntry* palette,
                                    int paletteCount);
// The bytes of one RT_BITMAP resource, a 24-bit DIB, from rows of text the same way; a
// character not in the palette takes the colour `other` (0xRRGGBB). Rows of unequal length
// or none give no bytes.
std::vector<BYTE> BitmapFromRows(const char* const* rows, int count, const IconPaletteEntry* palette,
                                 int paletteCount, std::uint32_t other);
// The bytes of an RT_GROUP_ICON directory of one 32-bit image of that size, its bytes in
// the resource and its RT_ICON id.
std::vector<BYTE> IconGroupOf(int width, int height, DWORD imageBytes, WORD iconId);

}  // namespace win
