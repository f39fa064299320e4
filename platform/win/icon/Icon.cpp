// Icons: loading a module's icon resources, the handle table and drawing onto a DC.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "win/icon.h"

namespace {

// Each icon is decoded once into premultiplied-free ARGB pixels. An icon loaded with LR_SHARED
// keeps its shared flag, and DestroyIcon then leaves it in the table.
struct Icon {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;  // top row first, 0xAARRGGBB
    bool shared = false;
};

struct IconTable {
    std::mutex lock;
    // Maps each handle value to its icon. The shared_ptr lets lookup hand out an icon that stays
    // alive while it is drawn, even if DestroyIcon erases it meanwhile.
    std::map<ULONG_PTR, std::shared_ptr<Icon>> live;
    // Shared icons by module, id and size.
    std::map<std::tuple<HMODULE, WORD, int, int>, HICON> shared;
    // The counter only grows, so a handle value is never issued twice.
    ULONG_PTR next = 0;
};

IconTable& table()
{
    // The table is allocated and never deleted, so it is not destroyed at exit.
    static auto* t = new IconTable();  // outlives every static that might still draw
    return *t;
}

// Handles are numbers of their own, never addresses, so a stale handle is not mistaken for
// a live one; the high tag keeps them apart from the standard cursors' handles.
HICON insert(std::shared_ptr<Icon> icon)
{
    IconTable& t = table();
    std::lock_guard guard(t.lock);
    // The tag 0x1C0 << 16 is 0x1C00000, so the first handle is 0x1C00004, the next 0x1C00008, and
    // every value is a multiple of 4.
    const ULONG_PTR value = (static_cast<ULONG_PTR>(0x1C0) << 16) + 4 * ++t.next;
    t.live.emplace(value, std::move(icon));
    return reinterpret_cast<HICON>(value);
}

std::shared_ptr<Icon> lookup(HICON handle)
{
    IconTable& t = table();
    std::lock_guard guard(t.lock);
    const auto it = t.live.find(reinterpret_cast<ULONG_PTR>(handle));
    // Unknown or destroyed handles give null.
    return it == t.live.end() ? nullptr : it->second;
}

// These read little-endian values; callers check beforehand that the bytes are there.
WORD le16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
DWORD le32(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}
// Writers emit low byte first, matching le16 and le32.
void put16(std::vector<BYTE>& out, unsigned v)
{
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
}
void put32(std::vector<BYTE>& out, DWORD v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

bool resource_bytes(HMODULE module, WORD id, LPCWSTR type, const BYTE*& data, DWORD& size)
{
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (!found) return false;
    // The size is read whatever LockResource returns; failure is reported only when the data
    // pointer is null.
    data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    size = SizeofResource(module, found);
    if (!data) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return false;
    }
    return true;
}

// Sets the last error and returns false in one step, so the parse checks stay on one line.
bool fail(DWORD error)
{
    SetLastError(error);
    return false;
}

// One RT_ICON image: header, colour rows, mask rows; every length checked before it is read.
bool parse_image(const BYTE* data, DWORD size, Icon& icon)
{
    // The first 40 bytes are a BITMAPINFOHEADER; offsets 4, 8, 14 and 16 hold width, height, bit
    // count and compression.
    if (size < 40) return fail(ERROR_INVALID_DATA);
    const DWORD headerSize = le32(data);
    const auto width = static_cast<LONG>(le32(data + 4));
    const auto doubled = static_cast<LONG>(le32(data + 8));
    const WORD bitCount = le16(data + 14);
    const DWORD compression = le32(data + 16);
    // The stored height counts the colour and mask halves together, so it must be even. Only
    // 32-bit uncompressed images up to 256 x 256 pass, which keeps every byte count below small
    // bounds.
    if (headerSize < 40 || headerSize > size || width < 1 || width > 256 || doubled < 2 || doubled > 512 ||
        doubled % 2 != 0 || bitCount != 32 || compression != BI_RGB)
        return fail(ERROR_INVALID_DATA);
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(doubled / 2);
    const size_t colourBytes = static_cast<size_t>(w) * h * 4;
    // Mask rows hold one bit per pixel padded to 32 bits: width 20 gives 4 bytes, width 40 gives
    // 8.
    const size_t maskStride = static_cast<size_t>((w + 31) / 32) * 4;
    const size_t maskBytes = maskStride * h;
    // headerSize was already checked against size, so the subtraction cannot wrap.
    if (size - headerSize < colourBytes + maskBytes) return fail(ERROR_INVALID_DATA);
    const BYTE* colour = data + headerSize;
    const BYTE* mask = colour + colourBytes;
    icon.width = w;
    icon.height = h;
    icon.argb.assign(static_cast<size_t>(w) * h, 0);
    bool anyAlpha = false;
    // If every alpha byte is zero the image is taken to carry no alpha, and the mask decides
    // instead: a set bit gives alpha 0, a clear bit 255.
    for (size_t i = 0; i < colourBytes; i += 4) anyAlpha |= colour[i + 3] != 0;
    for (int y = 0; y < h; ++y) {
        const int stored = h - 1 - y;  // bottom row first
        const BYTE* row = colour + static_cast<size_t>(stored) * w * 4;
        const BYTE* maskRow = mask + static_cast<size_t>(stored) * maskStride;
        for (int x = 0; x < w; ++x) {
            const BYTE* p = row + static_cast<size_t>(x) * 4;
            // Mask bits run from the most significant bit: x = 9 is bit 6 of byte 1.
            const bool transparent = (maskRow[x / 8] >> (7 - x % 8)) & 1;
            const std::uint32_t alpha = anyAlpha ? p[3] : (transparent ? 0u : 255u);
            // The stored bytes are blue, green, red and alpha; they are repacked as 0xAARRGGBB.
            icon.argb[static_cast<size_t>(y) * w + x] =
                (alpha << 24) | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
        }
    }
    return true;
}

// Nearest-neighbour resampling to another size.
Icon stretched(const Icon& from, int w, int h)
{
    // The same size returns a copy unchanged.
    if (from.width == w && from.height == h) return from;
    Icon to;
    to.width = w;
    to.height = h;
    to.argb.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            to.argb[static_cast<size_t>(y) * w + x] =
                from.argb[static_cast<size_t>(y * from.height / h) * from.width + x * from.width / w];
    return to;
}

// Reads the group directory, picks the image nearest the size asked for (0: the first
// image's) and loads it at that size.
bool load_icon(HMODULE module, WORD id, int cx, int cy, Icon& icon)
{
    const BYTE* group = nullptr;
    DWORD groupSize = 0;
    if (!resource_bytes(module, id, RT_GROUP_ICON, group, groupSize)) return false;
    // The group header is reserved 0, type 1 and an entry count; each entry is 14 bytes after
    // those 6.
    if (groupSize < 6 || le16(group) != 0 || le16(group + 2) != 1) return fail(ERROR_INVALID_DATA);
    const WORD count = le16(group + 4);
    if (count == 0 || groupSize - 6 < static_cast<DWORD>(count) * 14) return fail(ERROR_INVALID_DATA);
    int best = -1;
    long bestDistance = 0;
    for (WORD i = 0; i < count; ++i) {
        const BYTE* entry = group + 6 + static_cast<size_t>(i) * 14;
        // A zero width or height byte means 256.
        const int w = entry[0] ? entry[0] : 256;
        const int h = entry[1] ? entry[1] : 256;
        // With no size asked for, the first entry's size is adopted, so that entry has distance
        // zero and nothing later can beat it; the image is then loaded at that size.
        if (cx == 0 && cy == 0) {
            cx = w;
            cy = h;
        }
        // The distance is |w - cx| + |h - cy|, and ties keep the earlier entry: asked for 24,
        // entries of 16 and 32 both score 16, so whichever is listed first wins.
        const long distance = std::labs(static_cast<long>(w) - cx) + std::labs(static_cast<long>(h) - cy);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    // Offset 12 of an entry holds the RT_ICON resource id of its image.
    const WORD imageId = le16(group + 6 + static_cast<size_t>(best) * 14 + 12);
    const BYTE* image = nullptr;
    DWORD imageSize = 0;
    if (!resource_bytes(module, imageId, RT_ICON, image, imageSize)) {
        // The directory names an image the module lacks: the resource is broken.
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    Icon read;
    if (!parse_image(image, imageSize, read)) return false;
    // The chosen image is resampled to the size asked for, even when no entry matches it exactly.
    icon = stretched(read, cx, cy);
    return true;
}

// Each source row goes to the destination rows its proportional share of cy covers; when
// shrinking, a row whose share is zero is skipped.
void draw_rows(HDC hdc, int x, int y, int cx, int cy, const Icon& icon, UINT flags)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = icon.width;
    // A height of -1 describes one top-down row, since every StretchDIBits call passes a single
    // row.
    info.bmiHeader.biHeight = -1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const bool image = (flags & DI_IMAGE) != 0;
    const bool mask = (flags & DI_MASK) != 0;
    std::vector<std::uint32_t> row(static_cast<size_t>(icon.width));
    for (int r = 0; r < icon.height; ++r) {
        const int top = y + static_cast<int>(static_cast<long long>(r) * cy / icon.height);
        const int bottom = y + static_cast<int>(static_cast<long long>(r + 1) * cy / icon.height);
        if (bottom == top) continue;
        const std::uint32_t* source = &icon.argb[static_cast<size_t>(r) * icon.width];
        // Mask alone: black where the icon shows. Image alone: every pixel, as it is.
        for (int c = 0; c < icon.width; ++c)
            row[static_cast<size_t>(c)] = image ? source[c] & 0xFFFFFFu : 0u;
        int c = 0;
        while (c < icon.width) {
            // With DI_MASK, only pixels of alpha 128 or more are drawn, in runs of consecutive
            // showing pixels, so transparent pixels leave the DC as it was. Without it the whole
            // row is one run.
            const auto shows = [&](int i) { return !mask || (source[i] >> 24) >= 128; };
            if (!shows(c)) {
                ++c;
                continue;
            }
            int end = c;
            while (end < icon.width && shows(end)) ++end;
            // For example, an icon 16 wide drawn at cx 32 with a run from column 3 to 6 covers x +
            // 6 up to x + 12.
            const int left = x + static_cast<int>(static_cast<long long>(c) * cx / icon.width);
            const int right = x + static_cast<int>(static_cast<long long>(end) * cx / icon.width);
            if (right > left)
                StretchDIBits(hdc, left, top, right - left, bottom - top, c, 0, end - c, 1, row.data(), &info,
                              DIB_RGB_COLORS, SRCCOPY);
            c = end;
        }
    }
}

}  // namespace

HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad)
{
    // Bitmaps are never resized: a non-zero size must match the loaded bitmap, or it is deleted
    // and the call fails.
    if (type == IMAGE_BITMAP) {
        if (cx < 0 || cy < 0 || !name) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        const HBITMAP bitmap = win::LoadBitmapResource(hInst, name, fuLoad);
        // Both sizes zero returns the bitmap as loaded.
        if (!bitmap || (cx == 0 && cy == 0)) return bitmap;
        BITMAP info{};
        GetObjectW(bitmap, sizeof(info), &info);
        if ((cx == 0 || cx == info.bmWidth) && (cy == 0 || cy == info.bmHeight)) return bitmap;
        // Pictures are not stretched while loading.
        DeleteObject(bitmap);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Icon sizes range from 0 to 256, zero meaning not given.
    if (type != IMAGE_ICON || cx < 0 || cy < 0 || cx > 256 || cy > 256 || !name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!hInst || !IS_INTRESOURCE(name)) {
        // No system icons here, and names given as text do not exist.
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // LR_DEFAULTSIZE only applies when both sizes are zero.
    if (cx == 0 && cy == 0 && (fuLoad & LR_DEFAULTSIZE)) cx = cy = QEL_ICON_SIZE;
    // For example, (0, 24) becomes (24, 24).
    if ((cx == 0) != (cy == 0)) {
        // One side given: the icons are square.
        cx = cy = std::max(cx, cy);
    }
    const auto module = reinterpret_cast<HMODULE>(hInst);
    // Only integer resource names reach here, so the id is the low 16 bits of the pointer value.
    const auto id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    const auto key = std::make_tuple(module, id, cx, cy);
    // A shared icon already loaded at this size is returned without loading it again.
    if (fuLoad & LR_SHARED) {
        IconTable& t = table();
        std::lock_guard guard(t.lock);
        if (const auto it = t.shared.find(key); it != t.shared.end()) return it->second;
    }
    auto icon = std::make_shared<Icon>();
    // On failure load_icon has already set the last error.
    if (!load_icon(module, id, cx, cy, *icon)) return nullptr;
    icon->shared = (fuLoad & LR_SHARED) != 0;
    // The handle is inserted before the shared map is checked, under a separate lock; if another
    // thread won meanwhile, this handle is erased from the live map and the winner's is returned.
    const HICON handle = insert(icon);
    if (icon->shared) {
        IconTable& t = table();
        std::lock_guard guard(t.lock);
        // Another thread may have loaded the same icon meanwhile: keep the first.
        const auto [it, added] = t.shared.emplace(key, handle);
        if (!added) {
            t.live.erase(reinterpret_cast<ULONG_PTR>(handle));
            return it->second;
        }
    }
    return handle;
}

HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName)
{
    // The call uses the default size and LR_SHARED, so repeated calls for the same resource return
    // the same handle.
    return static_cast<HICON>(LoadImageW(hInstance, lpIconName, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

BOOL DestroyIcon(HICON hIcon)
{
    IconTable& t = table();
    std::lock_guard guard(t.lock);
    const auto it = t.live.find(reinterpret_cast<ULONG_PTR>(hIcon));
    if (it == t.live.end()) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return FALSE;
    }
    // Shared icons stay live, so DestroyIcon succeeds and their handle keeps working. An unshared
    // icon is erased, though a draw already holding it keeps its pixels.
    if (!it->second->shared) t.live.erase(it);
    return TRUE;
}

BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT, HBRUSH hbrFlickerFreeDraw,
                UINT diFlags)
{
    const std::shared_ptr<Icon> icon = lookup(hIcon);
    if (!icon) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return FALSE;
    }
    // DI_NORMAL is DI_IMAGE | DI_MASK; at least one of the two must be set.
    if (cxWidth < 0 || cyWidth < 0 || (diFlags & DI_NORMAL) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A zero size means the default size with DI_DEFAULTSIZE, else the icon's own size.
    if (cxWidth == 0) cxWidth = (diFlags & DI_DEFAULTSIZE) ? QEL_ICON_SIZE : icon->width;
    if (cyWidth == 0) cyWidth = (diFlags & DI_DEFAULTSIZE) ? QEL_ICON_SIZE : icon->height;
    // GetObjectType returns 0 for a handle that is not a GDI object.
    if (GetObjectType(hdc) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The brush fills the whole target rectangle before the icon is drawn over it.
    if (hbrFlickerFreeDraw) {
        RECT all{xLeft, yTop, xLeft + cxWidth, yTop + cyWidth};
        if (!FillRect(hdc, &all, hbrFlickerFreeDraw)) return FALSE;
    }
    draw_rows(hdc, xLeft, yTop, cxWidth, cyWidth, *icon, diFlags);
    return TRUE;
}

BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon) { return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE); }

namespace win {

SIZE IconSize(HICON hIcon)
{
    const std::shared_ptr<Icon> icon = lookup(hIcon);
    // An unknown handle gives 0 x 0.
    return icon ? SIZE{icon->width, icon->height} : SIZE{0, 0};
}

BOOL DrawIconDisabled(HDC hdc, int x, int y, HICON hIcon)
{
    const std::shared_ptr<Icon> icon = lookup(hIcon);
    if (!icon) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return FALSE;
    }
    // Each pixel that shows becomes a light grey of its own brightness.
    Icon grey = *icon;
    for (std::uint32_t& p : grey.argb) {
        const std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // The brightness uses weights of 30, 59 and 11 percent and is mapped into 128..224: black
        // gives 128, and white gives 128 + 255 * 96 / 255 = 224.
        const std::uint32_t level = 128 + (r * 30 + g * 59 + b * 11) / 100 * 96 / 255;
        p = (p & 0xFF000000u) | (level << 16) | (level << 8) | level;
    }
    // The copy is drawn at its own size with the mask, so pixels of alpha below 128 are still
    // skipped.
    draw_rows(hdc, x, y, grey.width, grey.height, grey, DI_NORMAL);
    return TRUE;
}

// Builds an RT_ICON image that parse_image accepts: the width comes from the first row, and a row
// of another length, no rows or more than 256 give an empty result.
std::vector<BYTE> IconImageFromRows(const char* const* rows, int count, const IconPaletteEntry* palette,
                                    int paletteCount)
{
    const int h = count;
    const int w = h > 0 ? static_cast<int>(std::char_traits<char>::length(rows[0])) : 0;
    if (w < 1 || w > 256 || h > 256) return {};
    std::vector<BYTE> out;
    put32(out, 40);
    put32(out, static_cast<DWORD>(w));
    put32(out, static_cast<DWORD>(2 * h));
    put16(out, 1);
    put16(out, 32);
    // The six zero dwords take the header to 4 + 4 + 4 + 2 + 2 + 24 = 40 bytes; a zero compression
    // is BI_RGB.
    for (int i = 0; i < 6; ++i) put32(out, 0);  // compression BI_RGB, size, resolution, colours
    const size_t maskStride = static_cast<size_t>((w + 31) / 32) * 4;
    std::vector<BYTE> mask(maskStride * h, 0);
    std::vector<BYTE> colour;
    for (int stored = 0; stored < h; ++stored) {
        const char* row = rows[h - 1 - stored];  // bottom row first
        if (static_cast<int>(std::char_traits<char>::length(row)) != w) return {};
        for (int x = 0; x < w; ++x) {
            const IconPaletteEntry* found = nullptr;
            for (int k = 0; k < paletteCount; ++k)
                if (palette[k].key == row[x]) found = &palette[k];
            const std::uint32_t rgb = found ? found->rgb : 0;
            colour.push_back(static_cast<BYTE>(rgb));
            colour.push_back(static_cast<BYTE>(rgb >> 8));
            colour.push_back(static_cast<BYTE>(rgb >> 16));
            // Palette pixels get alpha 0xFF, so parse_image finds alpha whenever any pixel matched
            // and uses it instead of the mask.
            colour.push_back(found ? 0xFF : 0x00);
            if (!found) mask[static_cast<size_t>(stored) * maskStride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
    }
    out.insert(out.end(), colour.begin(), colour.end());
    out.insert(out.end(), mask.begin(), mask.end());
    return out;
}

// Builds a 24-bit bottom-up BITMAPINFOHEADER and pixels with no file header; characters not in the
// palette take the colour other.
std::vector<BYTE> BitmapFromRows(const char* const* rows, int count, const IconPaletteEntry* palette,
                                 int paletteCount, std::uint32_t other)
{
    const int h = count;
    const int w = h > 0 ? static_cast<int>(std::char_traits<char>::length(rows[0])) : 0;
    if (w < 1 || h > 4096 || w > 4096) return {};
    // Rows are padded to 4 bytes: width 5 needs 15 bytes, stored as 16.
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
    std::vector<BYTE> out;
    put32(out, 40);
    put32(out, static_cast<DWORD>(w));
    put32(out, static_cast<DWORD>(h));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);  // BI_RGB
    put32(out, static_cast<DWORD>(stride * h));
    for (int i = 0; i < 4; ++i) put32(out, 0);  // resolution, colours
    for (int stored = 0; stored < h; ++stored) {
        const char* row = rows[h - 1 - stored];  // bottom row first
        if (static_cast<int>(std::char_traits<char>::length(row)) != w) return {};
        for (int x = 0; x < w; ++x) {
            std::uint32_t rgb = other;
            for (int k = 0; k < paletteCount; ++k)
                if (palette[k].key == row[x]) rgb = palette[k].rgb;
            out.push_back(static_cast<BYTE>(rgb));
            out.push_back(static_cast<BYTE>(rgb >> 8));
            out.push_back(static_cast<BYTE>(rgb >> 16));
        }
        // The padding bytes of each row are zero.
        out.resize(out.size() + stride - static_cast<size_t>(w) * 3, 0);
    }
    return out;
}

// Builds an RT_GROUP_ICON with one 14-byte entry in the layout load_icon reads, writing a size of
// 256 as 0.
std::vector<BYTE> IconGroupOf(int width, int height, DWORD imageBytes, WORD iconId)
{
    std::vector<BYTE> out;
    put16(out, 0);
    put16(out, 1);
    put16(out, 1);
    out.push_back(static_cast<BYTE>(width >= 256 ? 0 : width));
    out.push_back(static_cast<BYTE>(height >= 256 ? 0 : height));
    out.push_back(0);  // colour count: not a palette image
    out.push_back(0);
    // Planes 1 and bit count 32 are followed by the image's byte count and, at entry offset 12,
    // the RT_ICON id that load_icon looks up.
    put16(out, 1);
    put16(out, 32);
    put32(out, imageBytes);
    put16(out, iconId);
    return out;
}

}  // namespace win
