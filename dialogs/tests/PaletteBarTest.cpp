// The palette strip: its bitmap bytes (bottom-up rows padded to 4 bytes) and what it
// draws.
#include <gtest/gtest.h>

#include <vector>

#include "PaletteBar.h"

namespace {

using Bytes = std::vector<BYTE>;

TEST(PaletteBarTest, BitmapBytesPerWidth)
{
    // Two colours, blue green red: 1 2 3 and 4 5 6.
    const Bytes colors = {1, 2, 3, 4, 5, 6};
    const struct {
        int width;
        int padding;
        Bytes bits;
    } cases[] = {
        {1, 1, {1, 2, 3, 0, /**/ 4, 5, 6, 0}},
        {2, 2, {1, 2, 3, 1, 2, 3, 0, 0, /**/ 4, 5, 6, 4, 5, 6, 0, 0}},
        {3, 3, {1, 2, 3, 1, 2, 3, 1, 2, 3, 0, 0, 0, /**/ 4, 5, 6, 4, 5, 6, 4, 5, 6, 0, 0, 0}},
        {4, 0, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, /**/ 4, 5, 6, 4, 5, 6, 4, 5, 6, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        CPaletteBar bar;
        ASSERT_TRUE(bar.Resize(c.width, 2));
        EXPECT_EQ(c.padding, bar.Padding());
        ASSERT_TRUE(bar.FillRows(colors));
        EXPECT_EQ(c.bits, Bytes(bar.Bits().begin(), bar.Bits().end()));
        const BITMAPINFOHEADER& h = bar.Info().bmiHeader;
        EXPECT_EQ(40u, h.biSize);
        EXPECT_EQ(1, h.biPlanes);
        EXPECT_EQ(24, h.biBitCount);
        EXPECT_EQ(c.width, h.biWidth);
        EXPECT_EQ(2, h.biHeight);
    }
}

TEST(PaletteBarTest, SizesAndShortColourLists)
{
    CPaletteBar bar;
    EXPECT_FALSE(bar.FillRows(Bytes{1, 2, 3}));
    EXPECT_FALSE(bar.Draw(nullptr, 10, 10));
    EXPECT_FALSE(bar.Resize(0, 5));
    EXPECT_FALSE(bar.Resize(5, -1));
    EXPECT_FALSE(bar.Resize(1 << 20, 1 << 20));
    ASSERT_TRUE(bar.Resize(1, 3));
    // Fewer colours than rows: the rows above keep their bytes; a stray byte is no colour.
    ASSERT_TRUE(bar.FillRows(Bytes{9, 9, 9, 8}));
    EXPECT_EQ((Bytes{9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0}), Bytes(bar.Bits().begin(), bar.Bits().end()));
    // The same size keeps the bits; another size starts from zero.
    ASSERT_TRUE(bar.Resize(1, 3));
    EXPECT_EQ(9, bar.Bits()[0]);
    ASSERT_TRUE(bar.Resize(2, 3));
    EXPECT_EQ(0, bar.Bits()[0]);
}

TEST(PaletteBarTest, DrawsTheFirstColourAtTheBottom)
{
    CPaletteBar bar;
    ASSERT_TRUE(bar.Resize(1, 3));
    // Blue, green, red bytes: red, green, blue colours from the bottom.
    ASSERT_TRUE(bar.FillRows(Bytes{0, 0, 255, 0, 255, 0, 255, 0, 0}));

    const HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 6, 30, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* pixels = nullptr;
    const HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &pixels, nullptr, 0);
    ASSERT_NE(nullptr, bitmap);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    ASSERT_TRUE(bar.Draw(dc, 6, 30));
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(dc, 0, 0));  // the last colour on top
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(dc, 5, 9));
    EXPECT_EQ(RGB(0, 255, 0), GetPixel(dc, 3, 15));
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 5, 29));  // the first at the bottom
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

}  // namespace
