// Bitmaps read from a module's RT_BITMAP resources (written out by hand here, as a resource
// compiler stores them): each stored form the loader takes, and the forms it refuses.
#include <gtest/gtest.h>

#include "GdiTestSupport.h"
#include "win/gdi.h"
#include "win/icon.h"
#include "win/module.h"

namespace {

// 2 x 2, 24-bit, bottom row first: bottom green, blue; top red, white. Rows padded to 8.
const BYTE k24[] = {
    40, 0, 0, 0,  2, 0, 0, 0,  2, 0, 0, 0,  1, 0,  24, 0,  0, 0, 0, 0,  0, 0, 0, 0,
    0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
    0x00, 0xFF, 0x00,  0xFF, 0x00, 0x00,  0, 0,
    0x00, 0x00, 0xFF,  0xFF, 0xFF, 0xFF,  0, 0,
};
// 3 x 1, 8-bit with a table of two colours (red, blue); the third pixel's index 5 lies
// past the table.
const BYTE k8[] = {
    40, 0, 0, 0,  3, 0, 0, 0,  1, 0, 0, 0,  1, 0,  8, 0,  0, 0, 0, 0,  0, 0, 0, 0,
    0, 0, 0, 0,  0, 0, 0, 0,  2, 0, 0, 0,  0, 0, 0, 0,
    0x00, 0x00, 0xFF, 0,  0xFF, 0x00, 0x00, 0,
    1, 0, 5, 0,
};
// 9 x 2, 1-bit, top-down (negative height), black and white table: top row alternating
// from white, bottom row white but its last pixel.
const BYTE k1[] = {
    40, 0, 0, 0,  9, 0, 0, 0,  0xFE, 0xFF, 0xFF, 0xFF,  1, 0,  1, 0,  0, 0, 0, 0,  0, 0, 0, 0,
    0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
    0, 0, 0, 0,  0xFF, 0xFF, 0xFF, 0,
    0xAA, 0x80, 0, 0,
    0xFF, 0x00, 0, 0,
};
// 1 x 1, 32-bit, with a header longer than the usual 40 bytes: grey, its fourth byte set.
const BYTE k32[] = {
    44, 0, 0, 0,  1, 0, 0, 0,  1, 0, 0, 0,  1, 0,  32, 0,  0, 0, 0, 0,  0, 0, 0, 0,
    0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
    0x80, 0x80, 0x80, 0xFF,
};

// 4 x 1, 8-bit, a table of the three 3D greys and red; the first stored pixel is red.
const BYTE k3dGreys[] = {
    40, 0, 0, 0,  4, 0, 0, 0,  1, 0, 0, 0,  1, 0,  8, 0,  0, 0, 0, 0,  0, 0, 0, 0,
    0, 0, 0, 0,  0, 0, 0, 0,  4, 0, 0, 0,  0, 0, 0, 0,
    0xC0, 0xC0, 0xC0, 0,  0x80, 0x80, 0x80, 0,  0xDF, 0xDF, 0xDF, 0,  0x00, 0x00, 0xFF, 0,
    3, 0, 1, 2,
};

// Palette values are written 0xRRGGBB, so 0xFF0000 loads as red. Any character not in the palette,
// such as '.', takes the last argument given to BitmapFromRows, which loads as green.
const win::IconPaletteEntry kPalette[] = {{'r', 0xFF0000}, {'b', 0x0000FF}};
const char* const kRows[] = {"rb.", "..r"};
// Built during static initialisation, before kResources below takes a pointer into it.
const std::vector<BYTE> kFromRows = win::BitmapFromRows(kRows, 2, kPalette, 2, 0x00FF00);

// Each broken form is k24 with one change.
std::vector<BYTE> broken(size_t offset, BYTE value)
{
    // Each broken form copies k24 and changes one header byte. Offset 4 is the width, 8 the
    // height, 12 the planes, 14 the bit count and 16 the compression.
    std::vector<BYTE> bytes(std::begin(k24), std::end(k24));
    bytes[offset] = value;
    return bytes;
}
const std::vector<BYTE> kCompressed = broken(16, 1);     // BI_RLE8
const std::vector<BYTE> kTwoPlanes = broken(12, 2);
const std::vector<BYTE> kSixteenBits = broken(14, 16);
const std::vector<BYTE> kNoWidth = broken(4, 0);
// The header claims 3 rows while the data holds only 2.
const std::vector<BYTE> kTallerThanStored = broken(8, 3);
// Byte 7 is the top byte of the little-endian width, so the width becomes 0x40000002.
const std::vector<BYTE> kHugeWidth = broken(7, 0x40);
const std::vector<BYTE> kHeaderPastEnd = broken(1, 1);   // 296 bytes of header
const std::vector<BYTE> kTooManyColours = [] {
    std::vector<BYTE> bytes(std::begin(k8), std::end(k8));
    bytes[33] = 1;  // 258 colours for 8 bits
    return bytes;
}();
// Only 8 bytes: shorter than any header the loader reads.
const BYTE kShortHeader[] = {40, 0, 0, 0, 2, 0, 0, 0};

// Makes a table row of type RT_BITMAP. std::data and std::size let the same helper take both the
// byte arrays and the vectors above, which must stay alive as long as the table.
template <typename Bytes>
QEL_RESOURCE_ENTRY entry(WORD id, const Bytes& bytes)
{
    return {2 /* RT_BITMAP */, id, std::data(bytes), static_cast<DWORD>(std::size(bytes))};
}

// The last row holds valid bitmap bytes under RT_ICON id 40, so asking for bitmap 40 has to fail
// on type and not on content.
const QEL_RESOURCE_ENTRY kResources[] = {
    entry(1, k24),          entry(2, k8),           entry(3, k1),         entry(4, k32),
    entry(5, kFromRows),    entry(6, k3dGreys),     entry(20, kCompressed), entry(21, kTwoPlanes), entry(22, kSixteenBits),
    entry(23, kNoWidth),    entry(24, kTallerThanStored), entry(25, kHugeWidth), entry(26, kHeaderPastEnd),
    entry(27, kTooManyColours), entry(28, kShortHeader),
    {3 /* RT_ICON */, 40, k24, sizeof k24},
};

}  // namespace

QEL_DEFINE_RESOURCE_TABLE(kResources)

namespace {

// The module that holds this function is the test binary, whose resource table is the one defined
// above.
HMODULE self() { return GetModuleOfAddress(reinterpret_cast<const void*>(&self)); }

// The bitmap's pixels, top row first, as COLORREFs.
std::vector<std::vector<COLORREF>> pixels(HBITMAP bitmap)
{
    // GetObjectW supplies the size to read; the bitmap must be selected into a memory DC before
    // GetPixel can see it.
    BITMAP bm{};
    EXPECT_TRUE(GetObjectW(bitmap, sizeof bm, &bm));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    std::vector<std::vector<COLORREF>> rows(static_cast<size_t>(bm.bmHeight));
    for (int y = 0; y < bm.bmHeight; ++y)
        for (int x = 0; x < bm.bmWidth; ++x) rows[static_cast<size_t>(y)].push_back(GetPixel(dc, x, y));
    // The previous bitmap is selected back before DeleteDC, so the caller can delete the bitmap
    // after this returns.
    SelectObject(dc, old);
    DeleteDC(dc);
    return rows;
}

constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255),
                   kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

TEST(LoadBitmap, EachStoredFormGivesItsPixels)
{
    struct Case {
        WORD id;
        const char* name;
        std::vector<std::vector<COLORREF>> rows;
    };
    // Rows are listed top first. For id 2, indexes 1, 0 and 5 read as blue, red and black, because
    // 5 lies past the table. For id 3, 0xAA with white at index 1 alternates starting from white,
    // and the ninth pixel comes from 0x80's top bit. For id 4 the fourth byte does not change the
    // grey.
    const Case cases[] = {
        {1, "24-bit, bottom-up", {{kRed, kWhite}, {kGreen, kBlue}}},
        {2, "8-bit with a short table", {{kBlue, kRed, kBlack}}},
        {3, "1-bit, top-down, padded rows",
         {{kWhite, kBlack, kWhite, kBlack, kWhite, kBlack, kWhite, kBlack, kWhite},
          {kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kBlack}}},
        {4, "32-bit after a longer header", {{RGB(0x80, 0x80, 0x80)}}},
        {5, "written from rows of text", {{kRed, kBlue, kGreen}, {kGreen, kGreen, kRed}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HBITMAP bitmap = LoadBitmapW(self(), MAKEINTRESOURCEW(c.id));
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(c.rows, pixels(bitmap));
        EXPECT_TRUE(DeleteObject(bitmap));
    }
    // Every load is a bitmap of its own.
    const HBITMAP a = LoadBitmapW(self(), MAKEINTRESOURCEW(1)), b = LoadBitmapW(self(), MAKEINTRESOURCEW(1));
    EXPECT_NE(a, b);
    DeleteObject(a);
    DeleteObject(b);
}

TEST(LoadBitmap, LoadImageMapsTheTableOfAPictureWithOne)
{
    constexpr COLORREF kFace = RGB(240, 240, 240), kShadow = RGB(160, 160, 160), kLight = RGB(227, 227, 227);
    struct Case {
        WORD id;
        UINT flags;
        const char* name;
        std::vector<COLORREF> row;
    };
    // In k3dGreys the first pixel uses table entry 3 (red). LR_LOADMAP3DCOLORS replaces the three
    // greys with the face, shadow and light colours, and LR_LOADTRANSPARENT gives the first
    // pixel's entry white. With both flags, that entry becomes the face colour instead.
    const Case cases[] = {
        {6, 0, "no flags", {kRed, RGB(0xC0, 0xC0, 0xC0), RGB(0x80, 0x80, 0x80), RGB(0xDF, 0xDF, 0xDF)}},
        {6, LR_LOADMAP3DCOLORS, "3D colours", {kRed, kFace, kShadow, kLight}},
        {6, LR_LOADTRANSPARENT, "transparent", {kWhite, RGB(0xC0, 0xC0, 0xC0), RGB(0x80, 0x80, 0x80),
                                                RGB(0xDF, 0xDF, 0xDF)}},
        {6, LR_LOADTRANSPARENT | LR_LOADMAP3DCOLORS, "both: the background is the 3D face",
         {kFace, kFace, kShadow, kLight}},
        {1, LR_LOADTRANSPARENT | LR_LOADMAP3DCOLORS, "a picture without a table is kept", {kRed, kWhite}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bitmap = static_cast<HBITMAP>(LoadImageW(self(), MAKEINTRESOURCEW(c.id), IMAGE_BITMAP, 0, 0, c.flags));
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(c.row, pixels(bitmap).front());
        EXPECT_TRUE(DeleteObject(bitmap));
    }
    // Its own size is taken; pictures are not stretched.
    const auto same = static_cast<HBITMAP>(LoadImageW(self(), MAKEINTRESOURCEW(6), IMAGE_BITMAP, 4, 1, 0));
    EXPECT_NE(same, nullptr);
    DeleteObject(same);
    SetLastError(0);
    // Any other size fails with ERROR_INVALID_PARAMETER rather than stretching the picture.
    EXPECT_EQ(LoadImageW(self(), MAKEINTRESOURCEW(6), IMAGE_BITMAP, 8, 2, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_EQ(LoadImageW(self(), MAKEINTRESOURCEW(99), IMAGE_BITMAP, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST(LoadBitmap, WhatIsNoBitmapGivesNullAndTheReason)
{
    struct Case {
        HMODULE module;
        LPCWSTR name;
        const char* what;
        DWORD error;
    };
    const Case cases[] = {
        {self(), MAKEINTRESOURCEW(99), "an absent number", ERROR_RESOURCE_NAME_NOT_FOUND},
        {self(), MAKEINTRESOURCEW(40), "an icon of that number", ERROR_RESOURCE_NAME_NOT_FOUND},
        {nullptr, MAKEINTRESOURCEW(1), "no module", ERROR_RESOURCE_NAME_NOT_FOUND},
        {self(), u"BITMAP", "a name given as text", ERROR_RESOURCE_NAME_NOT_FOUND},
        {self(), MAKEINTRESOURCEW(20), "compressed", ERROR_INVALID_DATA},
        {self(), MAKEINTRESOURCEW(21), "two planes", ERROR_INVALID_DATA},
        {self(), MAKEINTRESOURCEW(22), "16 bits a pixel", ERROR_INVALID_DATA},
        {self(), MAKEINTRESOURCEW(23), "no width", ERROR_INVALID_DATA},
        {self(), MAKEINTRESOURCEW(24), "more rows than stored", ERROR_INVALID_DATA},
        {self(), MAKEINTRESOURCEW(25), "a forged width", ERROR_INVALID_DATA},
        {self(), MAKEINTRESOURCEW(26), "a header past the end", ERROR_INVALID_DATA},
        {self(), MAKEINTRESOURCEW(27), "more colours than the bits allow", ERROR_INVALID_DATA},
        {self(), MAKEINTRESOURCEW(28), "a short header", ERROR_INVALID_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The error is reset first so that a value left over from an earlier case cannot satisfy
        // the check.
        SetLastError(0);
        EXPECT_EQ(LoadBitmapW(c.module, c.name), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

}  // namespace
