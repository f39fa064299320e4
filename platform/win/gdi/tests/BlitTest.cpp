// Blits, checked pixel by pixel: StretchBlt and StretchDIBits with their nearest-neighbour
// rule and mirroring, SetDIBitsToDevice with colour tables and bands, GetDIBits, DIB
// sections, and DIB headers the layer must refuse.
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "GdiTestSupport.h"
#include "testing/support.h"
#include "win/gdi.h"

namespace {

using gditest::Canvas;

constexpr COLORREF A = RGB(0x10, 0x20, 0x30), B = RGB(0x40, 0x50, 0x60), C = RGB(0x70, 0x80, 0x90);
constexpr COLORREF D = RGB(0xA0, 0xB0, 0xC0), E = RGB(0xD0, 0xE0, 0xF0), F = RGB(0x01, 0x02, 0x03);
constexpr COLORREF W = RGB(255, 255, 255);

// A 3 x 2 picture, top row A B C, bottom row D E F, as a 24-bit bottom-up DIB: rows of 9
// bytes (blue, green, red) and 3 fill bytes, the bottom row first.
struct Dib24 {
    BITMAPINFO info{};
    std::vector<BYTE> bits{
        0xC0, 0xB0, 0xA0, 0xF0, 0xE0, 0xD0, 0x03, 0x02, 0x01, 0, 0, 0,  // D E F
        0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x90, 0x80, 0x70, 0, 0, 0,  // A B C
    };
    Dib24() { info.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, 2, 1, 24, BI_RGB, 24, 0, 0, 0, 0}; }
};

std::vector<COLORREF> Row(const Canvas& canvas, int y)
{
    const std::vector<COLORREF> all = canvas.pixels();
    return std::vector<COLORREF>(all.begin() + y * canvas.width(), all.begin() + (y + 1) * canvas.width());
}

using Colors = std::vector<COLORREF>;

// A row of a blit table: the destination and source rectangles, the canvas, and the
// expected rows of the canvas.
struct BlitCase {
    const char* name;
    int x, y, w, h, xs, ys, ws, hs;
    int width, height;
    std::vector<Colors> rows;
};

void RunBlits(const std::vector<BlitCase>& table, const std::function<bool(HDC, const BlitCase&)>& blit)
{
    for (const BlitCase& row : table) {
        Canvas canvas(row.width, row.height);
        ASSERT_TRUE(blit(canvas.dc(), row)) << row.name;
        for (int y = 0; y < row.height; ++y) EXPECT_EQ(row.rows[y], Row(canvas, y)) << row.name << " row " << y;
    }
}

TEST(GdiDib, StretchDIBitsCopiesAndStretches)
{
    Dib24 dib;
    RunBlits({
        {"copy", 0, 0, 3, 2, 0, 0, 3, 2, 3, 2, {{A, B, C}, {D, E, F}}},
        {"double", 0, 0, 6, 4, 0, 0, 3, 2, 6, 4,
         {{A, A, B, B, C, C}, {A, A, B, B, C, C}, {D, D, E, E, F, F}, {D, D, E, E, F, F}}},
        // Column i of n takes source column (2i + 1) * m / 2n: 3 into 2 takes 0 and 2.
        {"shrink", 0, 0, 2, 1, 0, 0, 3, 2, 2, 1, {{D, F}}},
        {"mirror x", 3, 0, -3, 2, 0, 0, 3, 2, 3, 2, {{C, B, A}, {F, E, D}}},
        {"mirror y", 0, 2, 3, -2, 0, 0, 3, 2, 3, 2, {{D, E, F}, {A, B, C}}},
        {"mirror by source", 0, 0, 3, 2, 3, 0, -3, 2, 3, 2, {{C, B, A}, {F, E, D}}},
        // The source y of a bottom-up DIB counts from its bottom row.
        {"bottom row", 0, 0, 2, 1, 1, 0, 2, 1, 2, 1, {{E, F}}},
        {"top row", 0, 0, 2, 1, 1, 1, 2, 1, 2, 1, {{B, C}}},
        {"source beyond the picture", 0, 0, 2, 1, 2, 1, 2, 1, 2, 1, {{C, W}}},
        {"offset", 1, 1, 3, 2, 0, 0, 3, 2, 4, 3, {{W, W, W, W}, {W, A, B, C}, {W, D, E, F}}},
        {"clipped at the edge", -1, -1, 3, 2, 0, 0, 3, 2, 2, 1, {{E, F}}},
    }, [&dib](HDC dc, const BlitCase& c) {
        return StretchDIBits(dc, c.x, c.y, c.w, c.h, c.xs, c.ys, c.ws, c.hs, dib.bits.data(), &dib.info,
                             DIB_RGB_COLORS, SRCCOPY) == 2;
    });
}

TEST(GdiDib, StretchDIBitsUnderTheYUpMapping)
{
    // Logical y grows upward from the bottom edge: the image's top-left corner is (0, 2)
    // and its height -2, as the drawing code gives it; the picture stays upright.
    Dib24 dib;
    Canvas canvas(3, 2);
    SetMapMode(canvas.dc(), MM_ANISOTROPIC);
    SetWindowExtEx(canvas.dc(), 1, 1, nullptr);
    SetViewportExtEx(canvas.dc(), 1, -1, nullptr);
    SetViewportOrgEx(canvas.dc(), 0, 2, nullptr);
    StretchDIBits(canvas.dc(), 0, 2, 3, -2, 0, 0, 3, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ((Colors{A, B, C}), Row(canvas, 0));
    EXPECT_EQ((Colors{D, E, F}), Row(canvas, 1));
    // A positive height there runs against the device's rows: the picture is mirrored.
    StretchDIBits(canvas.dc(), 0, 0, 3, 2, 0, 0, 3, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ((Colors{D, E, F}), Row(canvas, 0));
}

TEST(GdiDib, TopDown32BitSource)
{
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, -2, 1, 32, BI_RGB, 16, 0, 0, 0, 0};
    const BYTE bits[] = {0x30, 0x20, 0x10, 0xFF, 0x60, 0x50, 0x40, 0xFF,   // A B (top)
                         0xC0, 0xB0, 0xA0, 0xFF, 0xF0, 0xE0, 0xD0, 0xFF};  // D E
    Canvas canvas(2, 2);
    EXPECT_EQ(2, SetDIBitsToDevice(canvas.dc(), 0, 0, 2, 2, 0, 0, 0, 2, bits, &info, DIB_RGB_COLORS));
    EXPECT_EQ((Colors{A, B}), Row(canvas, 0));
    EXPECT_EQ((Colors{D, E}), Row(canvas, 1));
}

TEST(GdiDib, SetDIBitsToDeviceWithAColourTable)
{
    // 8-bit, 3 x 2, bottom-up, a table of 4 colours; rows of 3 indexes and 1 fill byte.
    // Index 7 lies beyond the table and reads as black.
    struct {
        BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), 3, 2, 1, 8, BI_RGB, 8, 0, 0, 4, 0};
        RGBQUAD colors[4] = {{0x30, 0x20, 0x10, 0}, {0x60, 0x50, 0x40, 0}, {0x90, 0x80, 0x70, 0}, {0xC0, 0xB0, 0xA0, 0}};
    } dib;
    const BYTE bits[] = {3, 7, 0, 0xEE,   // bottom: D, black, A
                         0, 1, 2, 0xEE};  // top: A B C
    const auto* info = reinterpret_cast<const BITMAPINFO*>(&dib);
    Canvas canvas(4, 3);
    EXPECT_EQ(2, SetDIBitsToDevice(canvas.dc(), 1, 1, 3, 2, 0, 0, 0, 2, bits, info, DIB_RGB_COLORS));
    EXPECT_EQ((Colors{W, W, W, W}), Row(canvas, 0));
    EXPECT_EQ((Colors{W, A, B, C}), Row(canvas, 1));
    EXPECT_EQ((Colors{W, D, RGB(0, 0, 0), A}), Row(canvas, 2));

    // A band: the buffer holds only storage row 1 (the top row of a bottom-up DIB).
    Canvas band(3, 2);
    EXPECT_EQ(1, SetDIBitsToDevice(band.dc(), 0, 0, 3, 2, 0, 0, 1, 1, bits + 4, info, DIB_RGB_COLORS));
    EXPECT_EQ((Colors{A, B, C}), Row(band, 0));
    EXPECT_EQ((Colors{W, W, W}), Row(band, 1));
    // A source rectangle within the image: ySrc counts from the bottom.
    Canvas part(2, 1);
    SetDIBitsToDevice(part.dc(), 0, 0, 2, 1, 1, 1, 0, 2, bits, info, DIB_RGB_COLORS);
    EXPECT_EQ((Colors{B, C}), Row(part, 0));
    // Mapping moves the origin; the pixels are not scaled.
    Canvas mapped(3, 3);
    gditest::SetTenthMillimetreMapping(mapped.dc(), 254, 254);  // 96 pixels to 254 units
    SetDIBitsToDevice(mapped.dc(), 3, -3, 2, 2, 0, 0, 0, 2, bits, info, DIB_RGB_COLORS);
    EXPECT_EQ((Colors{W, A, B}), Row(mapped, 1));
    EXPECT_EQ((Colors{W, D, RGB(0, 0, 0)}), Row(mapped, 2));
}

TEST(GdiDib, HeadersTheLayerCannotReadAreRefused)
{
    const BYTE bits[64] = {};
    const struct {
        const char* name;
        BITMAPINFOHEADER header;
    } table[] = {
        {"short header", {12, 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0}},
        {"two planes", {40, 2, 2, 2, 24, BI_RGB, 0, 0, 0, 0, 0}},
        {"16 bits", {40, 2, 2, 1, 16, BI_RGB, 0, 0, 0, 0, 0}},
        {"run-length", {40, 2, 2, 1, 8, 1, 0, 0, 0, 0, 0}},
        {"zero width", {40, 0, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0}},
        {"negative width", {40, -3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0}},
        {"zero height", {40, 2, 0, 1, 24, BI_RGB, 0, 0, 0, 0, 0}},
        {"lowest height", {40, 2, INT32_MIN, 1, 24, BI_RGB, 0, 0, 0, 0, 0}},
        {"huge", {40, 1 << 20, 1 << 20, 1, 32, BI_RGB, 0, 0, 0, 0, 0}},
        {"too many colours", {40, 2, 2, 1, 8, BI_RGB, 0, 0, 0, 300, 0}},
    };
    for (const auto& row : table) {
        BITMAPINFO info{};
        info.bmiHeader = row.header;
        Canvas canvas(4, 4);
        EXPECT_EQ(0, StretchDIBits(canvas.dc(), 0, 0, 4, 4, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY))
            << row.name;
        EXPECT_EQ(0, SetDIBitsToDevice(canvas.dc(), 0, 0, 2, 2, 0, 0, 0, 2, bits, &info, DIB_RGB_COLORS)) << row.name;
        EXPECT_EQ(16, canvas.count(W)) << row.name;
    }
    Dib24 dib;
    Canvas canvas(4, 4);
    EXPECT_EQ(0, StretchDIBits(canvas.dc(), 0, 0, 3, 2, 0, 0, 3, 2, nullptr, &dib.info, DIB_RGB_COLORS, SRCCOPY));
    EXPECT_EQ(0, StretchDIBits(canvas.dc(), 0, 0, 3, 2, 0, 0, 3, 2, dib.bits.data(), nullptr, DIB_RGB_COLORS, SRCCOPY));
    EXPECT_EQ(0, StretchDIBits(canvas.dc(), 0, 0, 3, 2, 0, 0, 3, 2, dib.bits.data(), &dib.info, DIB_PAL_COLORS, SRCCOPY));
    EXPECT_EQ(0, StretchDIBits(canvas.dc(), 0, 0, 3, 2, 0, 0, 3, 2, dib.bits.data(), &dib.info, DIB_RGB_COLORS, 0x1234u));
    // A band starting beyond the image draws nothing.
    EXPECT_EQ(0, SetDIBitsToDevice(canvas.dc(), 0, 0, 3, 2, 0, 0, 5, 1, dib.bits.data(), &dib.info, DIB_RGB_COLORS));
    EXPECT_EQ(16, canvas.count(W));
}

TEST(GdiDib, GetDIBitsGivesPacked24BitBottomUpRows)
{
    Canvas canvas(3, 2);
    const COLORREF colors[2][3] = {{A, B, C}, {D, E, F}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) SetPixel(canvas.dc(), x, y, colors[y][x]);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // Without bits: the bitmap's own format and size.
    ASSERT_NE(0, GetDIBits(canvas.dc(), canvas.bitmap(), 0, 2, nullptr, &info, DIB_RGB_COLORS));
    EXPECT_EQ(3, info.bmiHeader.biWidth);
    EXPECT_EQ(2, info.bmiHeader.biHeight);
    EXPECT_EQ(32, info.bmiHeader.biBitCount);
    EXPECT_EQ(24u, info.bmiHeader.biSizeImage);

    info.bmiHeader.biBitCount = 24;
    ASSERT_NE(0, GetDIBits(canvas.dc(), canvas.bitmap(), 0, 2, nullptr, &info, DIB_RGB_COLORS));
    EXPECT_EQ(24u, info.bmiHeader.biSizeImage);  // rows of 9 bytes padded to 12
    std::vector<BYTE> bits(24, 0xAB);
    ASSERT_EQ(2, GetDIBits(canvas.dc(), canvas.bitmap(), 0, 2, bits.data(), &info, DIB_RGB_COLORS));
    Dib24 expected;
    EXPECT_BYTES(expected.bits, bits);

    // One band: storage row 1 is the top row.
    std::vector<BYTE> band(12, 0xAB);
    ASSERT_EQ(1, GetDIBits(canvas.dc(), canvas.bitmap(), 1, 5, band.data(), &info, DIB_RGB_COLORS));
    EXPECT_BYTES(std::vector<BYTE>(expected.bits.begin() + 12, expected.bits.end()), band);

    // And back: the same pixels.
    Canvas copy(3, 2);
    StretchDIBits(copy.dc(), 0, 0, 3, 2, 0, 0, 3, 2, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(canvas.pixels(), copy.pixels());

    // Another size than the bitmap's is refused.
    info.bmiHeader.biWidth = 4;
    EXPECT_EQ(0, GetDIBits(canvas.dc(), canvas.bitmap(), 0, 2, bits.data(), &info, DIB_RGB_COLORS));
    info.bmiHeader.biWidth = 3;
    info.bmiHeader.biBitCount = 8;
    EXPECT_EQ(0, GetDIBits(canvas.dc(), canvas.bitmap(), 0, 2, bits.data(), &info, DIB_RGB_COLORS));
}

// 32-bit rows, top-down: blue, green, red and a zero byte, whatever the buffer held.
TEST(GdiDib, GetDIBitsGives32BitTopDownRows)
{
    Canvas canvas(3, 2);
    const COLORREF colors[2][3] = {{A, B, C}, {D, E, F}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) SetPixel(canvas.dc(), x, y, colors[y][x]);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<BYTE> bits(24, 0xAB);
    ASSERT_EQ(2, GetDIBits(canvas.dc(), canvas.bitmap(), 0, 2, bits.data(), &info, DIB_RGB_COLORS));
    const std::vector<BYTE> expected{
        0x30, 0x20, 0x10, 0, 0x60, 0x50, 0x40, 0, 0x90, 0x80, 0x70, 0,  // A B C
        0xC0, 0xB0, 0xA0, 0, 0xF0, 0xE0, 0xD0, 0, 0x03, 0x02, 0x01, 0,  // D E F
    };
    EXPECT_BYTES(expected, bits);
    EXPECT_EQ(24u, info.bmiHeader.biSizeImage);
}

TEST(GdiDib, DibSectionIsDrawnInPlace)
{
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    void* raw = nullptr;
    HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &raw, nullptr, 0);
    ASSERT_NE(nullptr, section);
    ASSERT_NE(nullptr, raw);
    HGDIOBJ old = SelectObject(dc, section);
    SetPixel(dc, 0, 0, RGB(0x11, 0x22, 0x33));  // top-left: the second stored row
    SetPixel(dc, 1, 1, RGB(0x44, 0x55, 0x66));  // bottom-right: the first stored row
    const BYTE expected[] = {0, 0, 0, 0, 0x66, 0x55, 0x44, 0, 0x33, 0x22, 0x11, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, raw, sizeof expected));
    BITMAP bm{};
    GetObjectW(section, sizeof bm, &bm);
    EXPECT_EQ(raw, bm.bmBits);
    SelectObject(dc, old);
    DeleteObject(section);
    DeleteDC(dc);
}

TEST(GdiBlt, StretchBltBetweenMemoryDCs)
{
    Canvas source(3, 2);
    const COLORREF colors[2][3] = {{A, B, C}, {D, E, F}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) SetPixel(source.dc(), x, y, colors[y][x]);

    RunBlits({
        {"copy", 0, 0, 3, 2, 0, 0, 3, 2, 3, 2, {{A, B, C}, {D, E, F}}},
        {"part", 0, 0, 2, 1, 1, 1, 2, 1, 2, 1, {{E, F}}},
        {"triple width", 0, 0, 9, 1, 0, 0, 3, 1, 9, 1, {{A, A, A, B, B, B, C, C, C}}},
        {"mirror both", 3, 2, -3, -2, 0, 0, 3, 2, 3, 2, {{F, E, D}, {C, B, A}}},
        // 2 rows onto 3: row i takes source row (2i + 1) * 2 / 6 = 0, 1, 1.
        {"rows 2 onto 3", 0, 0, 1, 3, 0, 0, 1, 2, 1, 3, {{A}, {D}, {D}}},
        {"source beyond the bitmap", 0, 0, 2, 1, 2, 0, 2, 1, 2, 1, {{C, W}}},
    }, [&source](HDC dc, const BlitCase& c) {
        return StretchBlt(dc, c.x, c.y, c.w, c.h, source.dc(), c.xs, c.ys, c.ws, c.hs, SRCCOPY) != FALSE;
    });
}

TEST(GdiBlt, SourceRasterOperations)
{
    Canvas source(1, 1, RGB(0x0F, 0xF0, 0x55));
    const struct {
        DWORD rop;
        COLORREF expected;  // over 0x336699
    } table[] = {
        {SRCCOPY, RGB(0x0F, 0xF0, 0x55)},
        {SRCPAINT, RGB(0x3F, 0xF6, 0xDD)},
        {SRCAND, RGB(0x03, 0x60, 0x11)},
        {SRCINVERT, RGB(0x3C, 0x96, 0xCC)},
        {NOTSRCCOPY, RGB(0xF0, 0x0F, 0xAA)},
    };
    for (const auto& row : table) {
        Canvas canvas(1, 1, RGB(0x33, 0x66, 0x99));
        ASSERT_TRUE(BitBlt(canvas.dc(), 0, 0, 1, 1, source.dc(), 0, 0, row.rop));
        EXPECT_EQ(row.expected, canvas.at(0, 0)) << std::hex << row.rop;
    }
}

TEST(GdiBlt, OverlappingCopyWithinOneBitmap)
{
    Canvas canvas(4, 1);
    const COLORREF colors[] = {A, B, C, D};
    for (int x = 0; x < 4; ++x) SetPixel(canvas.dc(), x, 0, colors[x]);
    ASSERT_TRUE(BitBlt(canvas.dc(), 1, 0, 3, 1, canvas.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ((Colors{A, A, B, C}), Row(canvas, 0));
}

TEST(GdiBlt, MappedSourceAndDestination)
{
    // The zoom path: the source rectangle is given in the source's logical units, the
    // destination in the target's; both are turned into device pixels first.
    Canvas source(4, 4);
    const COLORREF colors[] = {A, B, C, D};
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) SetPixel(source.dc(), x, y, colors[x]);
    SetMapMode(source.dc(), MM_ANISOTROPIC);
    SetWindowExtEx(source.dc(), 10, 10, nullptr);
    SetViewportExtEx(source.dc(), 1, -1, nullptr);
    Canvas canvas(4, 1);
    // Logical (20, 0) to (40, -10) is device (2, 0) to (4, 1) of the source.
    ASSERT_TRUE(StretchBlt(canvas.dc(), 0, 0, 4, 1, source.dc(), 20, 0, 20, -10, SRCCOPY));
    EXPECT_EQ((Colors{C, C, D, D}), Row(canvas, 0));
}

TEST(GdiBlt, ASourceWithoutPixelsIsRefused)
{
    Canvas canvas(2, 2);
    HDC display = win::CreateDisplayDC();
    EXPECT_FALSE(BitBlt(canvas.dc(), 0, 0, 2, 2, display, 0, 0, SRCCOPY));
    HDC fresh = CreateCompatibleDC(nullptr);  // holds the 1 x 1 stock bitmap
    EXPECT_FALSE(BitBlt(canvas.dc(), 0, 0, 2, 2, fresh, 0, 0, SRCCOPY));
    // A pattern operation needs no source.
    EXPECT_TRUE(BitBlt(canvas.dc(), 0, 0, 1, 1, nullptr, 0, 0, BLACKNESS));
    EXPECT_EQ(RGB(0, 0, 0), canvas.at(0, 0));
    DeleteDC(fresh);
    DeleteDC(display);
}

}  // namespace
