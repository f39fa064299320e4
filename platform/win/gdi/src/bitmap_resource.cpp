// Bitmaps from a module's RT_BITMAP resources. The bytes come from a module that may be
// anyone's, so every size is checked against what the resource holds before a row is read.
#include <cstdint>
#include <cstring>
#include <vector>

#include "win/file.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/module.h"

namespace {

DWORD le32(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}
WORD le16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

// The largest side and pixel count a resource bitmap may have: far beyond any picture a
// module holds, small enough that a forged header cannot ask for gigabytes.
constexpr std::int64_t kMaxSide = 16384;
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 24;

HBITMAP invalid()
{
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
}

// The 3D greys a colour table's entry is mapped from (0xRRGGBB) and the system colour it
// takes with LR_LOADMAP3DCOLORS.
struct GreyMapping {
    DWORD rgb;
    int sysColor;
};
constexpr GreyMapping kGreyMappings[] = {
    {0x808080, COLOR_3DSHADOW},
    {0xC0C0C0, COLOR_3DFACE},
    {0xDFDFDF, COLOR_3DLIGHT},
};

// A COLORREF (0x00BBGGRR) as a table entry (blue, green, red bytes: 0x00RRGGBB).
DWORD table_entry_of(COLORREF colour)
{
    return ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

// The DIB as a 32-bit bitmap (rows top-down, blue, green, red, 0), or null. The load flags
// change the colour table of a 1-, 4- or 8-bit picture before a pixel is read; a picture
// without a table is taken as it is.
HBITMAP from_dib(const BYTE* data, DWORD size, UINT loadFlags)
{
    if (size < 40) return invalid();
    const DWORD headerSize = le32(data);
    if (headerSize < 40 || headerSize > size) return invalid();
    const auto width = static_cast<std::int32_t>(le32(data + 4));
    const auto height = static_cast<std::int32_t>(le32(data + 8));
    const WORD planes = le16(data + 12);
    const WORD bits = le16(data + 14);
    const DWORD compression = le32(data + 16);
    const DWORD colorsUsed = le32(data + 32);
    if (planes != 1 || compression != 0 /* BI_RGB */) return invalid();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return invalid();
    const std::int64_t rows = height < 0 ? -std::int64_t{height} : height;
    if (width <= 0 || rows <= 0 || width > kMaxSide || rows > kMaxSide || std::int64_t{width} * rows > kMaxPixels)
        return invalid();
    std::uint64_t tableEntries = 0;
    if (bits <= 8) {
        const std::uint64_t most = std::uint64_t{1} << bits;
        if (colorsUsed > most) return invalid();
        tableEntries = colorsUsed ? colorsUsed : most;
    }
    const std::uint64_t tableOffset = headerSize;
    const std::uint64_t pixelOffset = tableOffset + 4 * tableEntries;
    const std::uint64_t stride = ((std::uint64_t(width) * bits + 31) / 32) * 4;
    if (pixelOffset + stride * static_cast<std::uint64_t>(rows) > size) return invalid();

    std::vector<DWORD> table(static_cast<size_t>(tableEntries));
    for (size_t i = 0; i < table.size(); ++i) table[i] = le32(data + tableOffset + 4 * i) & 0xFFFFFFu;
    const auto index_at = [&](const BYTE* row, std::int32_t x) {
        const std::uint64_t bit = std::uint64_t(x) * bits;
        const unsigned shift = static_cast<unsigned>(8 - bits - bit % 8);
        return static_cast<DWORD>((row[bit / 8] >> shift) & ((1u << bits) - 1));
    };
    if (!table.empty() && (loadFlags & LR_LOADMAP3DCOLORS)) {
        for (DWORD& entry : table)
            for (const GreyMapping& grey : kGreyMappings)
                if (entry == grey.rgb) {
                    entry = table_entry_of(GetSysColor(grey.sysColor));
                    break;
                }
    }
    if (!table.empty() && (loadFlags & LR_LOADTRANSPARENT)) {
        // The entry of the first stored pixel becomes the background it is shown on.
        const DWORD first = index_at(data + pixelOffset, 0);
        if (first < table.size())
            table[first] = table_entry_of(
                GetSysColor((loadFlags & LR_LOADMAP3DCOLORS) ? COLOR_3DFACE : COLOR_WINDOW));
    }

    std::vector<DWORD> pixels(static_cast<size_t>(width) * static_cast<size_t>(rows));
    for (std::int64_t r = 0; r < rows; ++r) {
        // Stored bottom row first unless the height is negative.
        const std::int64_t target = height > 0 ? rows - 1 - r : r;
        const BYTE* row = data + pixelOffset + stride * static_cast<std::uint64_t>(r);
        DWORD* out = &pixels[static_cast<size_t>(target) * static_cast<size_t>(width)];
        for (std::int32_t x = 0; x < width; ++x) {
            DWORD bgr = 0;
            if (bits == 24) {
                const BYTE* p = row + 3 * x;
                bgr = static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16);
            } else if (bits == 32) {
                bgr = le32(row + 4 * x) & 0xFFFFFFu;
            } else {
                const DWORD index = index_at(row, x);
                // An index past the table is drawn black.
                if (index < table.size()) bgr = table[index];
            }
            out[x] = bgr;
        }
    }
    return CreateBitmap(width, static_cast<int>(rows), 1, 32, pixels.data());
}

}  // namespace

HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) { return win::LoadBitmapResource(hInstance, lpBitmapName, 0); }

HBITMAP win::LoadBitmapResource(HINSTANCE hInstance, LPCWSTR lpBitmapName, UINT loadFlags)
{
    if (!hInstance || !lpBitmapName || !IS_INTRESOURCE(lpBitmapName)) {
        // No system bitmaps here, and names given as text do not exist.
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const auto module = reinterpret_cast<HMODULE>(hInstance);
    const HRSRC found = FindResourceW(module, lpBitmapName, RT_BITMAP);
    if (!found) return nullptr;
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    const DWORD size = SizeofResource(module, found);
    if (!data) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return from_dib(data, size, loadFlags);
}
