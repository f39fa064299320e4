// Picture objects: BMP files written byte by byte from the format's layout, PNG files the
// layer wrote itself, drawn through IPicture::Render and checked by pixel; damaged files
// refused cleanly.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "com/atl.h"
#include "ole/picture.h"
#include "ole/site.h"
#include "testing/support.h"
#include "win/memory.h"
#include "win/text.h"

namespace {

void Put16(std::vector<BYTE>& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<BYTE>(v);
    b[at + 1] = static_cast<BYTE>(v >> 8);
}
void Put32(std::vector<BYTE>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

// A 2 x 2, 24-bit, bottom-up BMP: the file's first row is the picture's bottom row.
// Top: red, white. Bottom: blue, green.
std::vector<BYTE> TwoByTwo()
{
    std::vector<BYTE> b = {
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header: size 70, pixels at 54
        40, 0, 0, 0,                                     // header size
        2, 0, 0, 0, 2, 0, 0, 0,                          // width 2, height 2 (bottom-up)
        1, 0, 24, 0,                                     // planes 1, 24 bits
        0, 0, 0, 0, 16, 0, 0, 0,                         // BI_RGB, image size 16
        0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0,              // 72 dpi
        0, 0, 0, 0, 0, 0, 0, 0,                          // colours used, important
        0xFF, 0, 0, 0, 0xFF, 0, 0, 0,                    // bottom row: blue, green (B, G, R), pad
        0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0,              // top row: red, white, pad
    };
    EXPECT_EQ(70u, b.size());
    return b;
}

// An 8 x 1, 1-bit, top-down BMP with a two-entry table: black then yellow.
std::vector<BYTE> OneBit()
{
    std::vector<BYTE> b = {
        'B', 'M', 66, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,
        40, 0, 0, 0,
        8, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // width 8, height -1 (top-down)
        1, 0, 1, 0,
        0, 0, 0, 0, 4, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0,
        2, 0, 0, 0, 0, 0, 0, 0,              // two colours
        0, 0, 0, 0, 0, 0xFF, 0xFF, 0,        // black, yellow (B, G, R, 0)
        0xB0, 0, 0, 0,                       // 1011 0000
    };
    EXPECT_EQ(66u, b.size());
    return b;
}

// Draws the picture upright into a white DC of w x h pixels; the pixels row by row.
std::vector<COLORREF> Draw(IPicture* picture, int w, int h)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    OLE_XSIZE_HIMETRIC hmW = 0;
    OLE_YSIZE_HIMETRIC hmH = 0;
    picture->get_Width(&hmW);
    picture->get_Height(&hmH);
    EXPECT_HR(S_OK, picture->Render(dc, 0, 0, w, h, 0, hmH, hmW, -hmH, nullptr));
    std::vector<COLORREF> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return out;
}

constexpr COLORREF kRed = RGB(255, 0, 0), kWhite = RGB(255, 255, 255), kBlue = RGB(0, 0, 255),
                   kGreen = RGB(0, 255, 0), kBlack = RGB(0, 0, 0), kYellow = RGB(255, 255, 0);

TEST(Picture, ABottomUpBmpDrawsUpright)
{
    const std::vector<BYTE> bmp = TwoByTwo();
    CComPtr<IPicture> picture;
    ASSERT_HR(S_OK, ole::LoadPictureBytes(bmp.data(), bmp.size(), &picture));
    SHORT type = 0;
    picture->get_Type(&type);
    EXPECT_EQ(PICTYPE_BITMAP, type);
    OLE_XSIZE_HIMETRIC w = 0;
    picture->get_Width(&w);
    EXPECT_EQ(ole::PixelsToHimetric(2), w);
    EXPECT_EQ((std::vector<COLORREF>{kRed, kWhite, kBlue, kGreen}), Draw(picture, 2, 2));
    // Stretched to 4 x 4, each pixel becomes a 2 x 2 block.
    const std::vector<COLORREF> big = Draw(picture, 4, 4);
    EXPECT_EQ(kRed, big[0 * 4 + 1]);
    EXPECT_EQ(kWhite, big[1 * 4 + 2]);
    EXPECT_EQ(kBlue, big[2 * 4 + 0]);
    EXPECT_EQ(kGreen, big[3 * 4 + 3]);
}

TEST(Picture, APalettedTopDownBmpTakesItsColoursFromTheTable)
{
    const std::vector<BYTE> bmp = OneBit();
    CComPtr<IPicture> picture;
    ASSERT_HR(S_OK, ole::LoadPictureBytes(bmp.data(), bmp.size(), &picture));
    EXPECT_EQ((std::vector<COLORREF>{kYellow, kBlack, kYellow, kYellow, kBlack, kBlack, kBlack, kBlack}),
              Draw(picture, 8, 1));
}

TEST(Picture, APngDrawsItsPixels)
{
    // A PNG the layer writes from a 2 x 2 bitmap of the same colours.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SetPixel(dc, 0, 0, kRed);
    SetPixel(dc, 1, 0, kWhite);
    SetPixel(dc, 0, 1, kBlue);
    SetPixel(dc, 1, 1, kGreen);
    SelectObject(dc, old);
    DeleteDC(dc);
    qeltest::TempDir dir;
    ASSERT_HR(S_OK, win::WriteBitmapPng(bitmap, dir.wide("p.png").c_str()));
    DeleteObject(bitmap);
    std::ifstream in(dir / "p.png", std::ios::binary);
    const std::vector<BYTE> png((std::istreambuf_iterator<char>(in)), {});
    CComPtr<IPicture> picture;
    ASSERT_HR(S_OK, ole::LoadPictureBytes(png.data(), png.size(), &picture));
    EXPECT_EQ((std::vector<COLORREF>{kRed, kWhite, kBlue, kGreen}), Draw(picture, 2, 2));
    // Cut anywhere before its pixels are complete (the last 12 bytes are the end chunk,
    // which adds nothing), it is refused.
    ASSERT_GT(png.size(), 12u);
    for (std::size_t n = 0; n < png.size() - 12; ++n) {
        CComPtr<IPicture> cut;
        SCOPED_TRACE(n);
        EXPECT_HR(CTL_E_INVALIDPICTURE, ole::LoadPictureBytes(png.data(), n, &cut));
        EXPECT_EQ(nullptr, cut.p);
    }
}

TEST(Picture, OleLoadPictureReadsAStream)
{
    const std::vector<BYTE> bmp = TwoByTwo();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bmp.size());
    std::memcpy(GlobalLock(block), bmp.data(), bmp.size());
    GlobalUnlock(block);
    CComPtr<IStream> stream;
    ASSERT_HR(S_OK, CreateStreamOnHGlobal(block, TRUE, &stream));
    CComPtr<IPicture> picture;
    ASSERT_HR(S_OK, OleLoadPicture(stream, static_cast<LONG>(bmp.size()), FALSE, IID_IPicture,
                                   reinterpret_cast<void**>(&picture)));
    EXPECT_EQ(kGreen, Draw(picture, 2, 2)[3]);
    // Asking for more bytes than the stream has is a damaged picture.
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    CComPtr<IPicture> more;
    EXPECT_HR(CTL_E_INVALIDPICTURE, OleLoadPicture(stream, 71, FALSE, IID_IPicture, reinterpret_cast<void**>(&more)));
}

TEST(Picture, DamagedBmpsAreRefused)
{
    const std::vector<BYTE> good = TwoByTwo();
    for (std::size_t n = 0; n < good.size(); ++n) {
        CComPtr<IPicture> cut;
        SCOPED_TRACE(n);
        EXPECT_HR(CTL_E_INVALIDPICTURE, ole::LoadPictureBytes(good.data(), n, &cut));
    }
    const struct {
        const char* what;
        std::size_t at;
        int size;  // 2 or 4 bytes
        std::uint32_t value;
    } cases[] = {
        {"header size below 40", 14, 4, 12},
        {"header size past the end", 14, 4, 1000},
        {"width 0", 18, 4, 0},
        {"negative width", 18, 4, 0xFFFFFFFEu},
        {"height of the most negative number", 22, 4, 0x80000000u},
        {"width past the limit", 18, 4, 20000},
        {"two planes", 26, 2, 2},
        {"16 bits", 28, 2, 16},
        {"run-length compression", 30, 4, 1},
        {"pixels past the end", 10, 4, 60},
        {"pixels far past the end", 10, 4, 0xFFFFFFF0u},
        {"1 bit with 300 colours", 46, 4, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> bad = good;
        if (std::strcmp(c.what, "1 bit with 300 colours") == 0) Put16(bad, 28, 1);
        if (c.size == 2) Put16(bad, c.at, static_cast<std::uint16_t>(c.value));
        else Put32(bad, c.at, c.value);
        CComPtr<IPicture> picture;
        EXPECT_HR(CTL_E_INVALIDPICTURE, ole::LoadPictureBytes(bad.data(), bad.size(), &picture));
    }
    // A table shorter than the indexes used: the missing entries draw black.
    std::vector<BYTE> shortTable = OneBit();
    Put32(shortTable, 46, 1);
    CComPtr<IPicture> picture;
    ASSERT_HR(S_OK, ole::LoadPictureBytes(shortTable.data(), shortTable.size(), &picture));
    EXPECT_EQ(kBlack, Draw(picture, 8, 1)[0]);
    const BYTE text[] = "not a picture";
    CComPtr<IPicture> none;
    EXPECT_HR(CTL_E_INVALIDPICTURE, ole::LoadPictureBytes(text, sizeof text, &none));
}

}  // namespace
