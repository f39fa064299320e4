// Icon resources as a module hands them to LoadImageW: a directory and the image it names,
// loaded at the resource's own size and at another, then drawn and freed. The input is a
// 16-bit length, the directory's bytes and the image's bytes. Seeds are icons written by
// the layer's own builder from text pictures.
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "win/icon.h"

namespace {

// The program's resources: one directory (id 1) and one image, whose id is the one the
// directory's first entry names, so that the image is reached.
QEL_RESOURCE_ENTRY gResources[] = {
    {14, 1, nullptr, 0},
    {3, 1, nullptr, 0},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QEL_RESOURCE_ENTRY* QelResourceTable(UINT* count)
{
    *count = 2;
    return gResources;
}

namespace qelfuzz {

namespace {

Bytes Input(const std::vector<BYTE>& group, const std::vector<BYTE>& image)
{
    Bytes bytes{static_cast<std::uint8_t>(group.size()), static_cast<std::uint8_t>(group.size() >> 8)};
    bytes.insert(bytes.end(), group.begin(), group.end());
    bytes.insert(bytes.end(), image.begin(), image.end());
    return bytes;
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    const win::IconPaletteEntry palette[] = {{'k', 0x000000}, {'r', 0xD00000}};
    const char* const small[] = {"k.", "rk"};
    const char* const wide[] = {"kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk", "r.r.r.r.r.r.r.r.r.r.r.r.r.r.r.r.r."};
    for (const auto& [name, rows, count] : {std::tuple{"small.ico", small, 2}, std::tuple{"wide.ico", wide, 2}}) {
        const std::vector<BYTE> image = win::IconImageFromRows(rows, count, palette, 2);
        const int width = static_cast<int>(std::strlen(rows[0]));
        seeds.Add(name, Input(win::IconGroupOf(width, count, static_cast<DWORD>(image.size()), 1), image));
    }
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (data.size() < 2) return;
    const size_t groupSize = std::min<size_t>(data[0] | (data[1] << 8), data.size() - 2);
    // Copies of their own, so that a read past either block is caught.
    const std::vector<BYTE> group(data.begin() + 2, data.begin() + 2 + static_cast<std::ptrdiff_t>(groupSize));
    const std::vector<BYTE> image(data.begin() + 2 + static_cast<std::ptrdiff_t>(groupSize), data.end());
    gResources[0].data = group.data();
    gResources[0].size = static_cast<DWORD>(group.size());
    gResources[1].data = image.data();
    gResources[1].size = static_cast<DWORD>(image.size());
    gResources[1].id = group.size() >= 20 ? static_cast<WORD>(group[18] | (group[19] << 8)) : 1;

    const HMODULE self = GetModuleOfAddress(reinterpret_cast<const void*>(&FuzzOne));
    HDC dc = CreateCompatibleDC(nullptr);
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 40, 40);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (const int size : {0, 16}) {
        const auto icon = static_cast<HICON>(LoadImageW(self, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
        if (!icon) continue;
        DrawIconEx(dc, 2, 2, icon, 0, 0, 0, nullptr, DI_NORMAL);
        win::DrawIconDisabled(dc, 0, 0, icon);
        DestroyIcon(icon);
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    for (QEL_RESOURCE_ENTRY& entry : gResources) entry.data = nullptr;
}

}  // namespace qelfuzz
