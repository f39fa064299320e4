// Bitmap resources as a module hands them to LoadBitmapW: the input is the resource's
// bytes; what loads is drawn, put into a masked image list with itself as the mask, and
// freed; then loaded again through LoadImageW with its colour table mapped and made
// transparent. Seeds are bitmaps written by the layer's own builder from text pictures,
// and an 8-bit picture with a colour table of the 3D greys.
#include <vector>

#include "FuzzSupport.h"
#include "win/commctrl.h"
#include "win/icon.h"

namespace {

QEL_RESOURCE_ENTRY gResources[] = {{2, 1, nullptr, 0}};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QEL_RESOURCE_ENTRY* QelResourceTable(UINT* count)
{
    *count = 1;
    return gResources;
}

namespace qelfuzz {

void WriteSeeds(Seeds& seeds)
{
    const win::IconPaletteEntry palette[] = {{'k', 0x000000}, {'r', 0xD00000}};
    const char* const small[] = {"k.", "rk"};
    const char* const odd[] = {"kkkkkkk", "r.r.r.r", "rrrrrrr"};
    seeds.Add("small.bmp", win::BitmapFromRows(small, 2, palette, 2, 0xFFFFFF));
    seeds.Add("odd.bmp", win::BitmapFromRows(odd, 3, palette, 2, 0xFFFFFF));
    // 4 x 1, 8-bit, a table of four colours.
    seeds.Add("table.bmp", std::vector<BYTE>{
        40, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0,
        0xC0, 0xC0, 0xC0, 0, 0x80, 0x80, 0x80, 0, 0xDF, 0xDF, 0xDF, 0, 0x00, 0x00, 0xFF, 0,
        3, 0, 1, 2});
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    // A copy of its own, so that a read past the resource is caught.
    const std::vector<BYTE> bytes(data.begin(), data.end());
    gResources[0].data = bytes.data();
    gResources[0].size = static_cast<DWORD>(bytes.size());
    const HMODULE self = GetModuleOfAddress(reinterpret_cast<const void*>(&FuzzOne));
    if (HBITMAP bitmap = LoadBitmapW(self, MAKEINTRESOURCEW(1))) {
        HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR24 | ILC_MASK, 1, 1);
        ImageList_Add(list, bitmap, bitmap);
        HDC dc = CreateCompatibleDC(nullptr);
        HDC screen = GetDC(nullptr);
        HBITMAP target = CreateCompatibleBitmap(screen, 8, 8);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(dc, target);
        ImageList_Draw(list, 0, dc, 1, 1, ILD_TRANSPARENT);
        SelectObject(dc, old);
        DeleteObject(target);
        DeleteDC(dc);
        ImageList_Destroy(list);
        DeleteObject(bitmap);
    }
    const UINT flags = LR_LOADMAP3DCOLORS | LR_LOADTRANSPARENT;
    if (HANDLE mapped = LoadImageW(self, MAKEINTRESOURCEW(1), IMAGE_BITMAP, 0, 0, flags)) DeleteObject(mapped);
    gResources[0].data = nullptr;
}

}  // namespace qelfuzz
