// Picture objects: BMP files written byte by byte from the format's layout, PNG files the
// layer wrote itself, drawn through IPicture::Render and checked by pixel; damaged files
// refused cleanly.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "PictureFiles.h"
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

// Four quadrants of solid colour, 16 x 16 pixels each: what JPEG keeps well enough for a
// colour check away from the edges between them.
COLORREF Quadrant(int x, int y)
{
    static const COLORREF colours[4] = {RGB(220, 30, 30), RGB(30, 200, 40), RGB(40, 50, 210), RGB(250, 250, 250)};
    return colours[(y >= 16 ? 2 : 0) + (x >= 16 ? 1 : 0)];
}

// The bytes written by SaveAsFile into a new stream, and the size it reports.
std::vector<BYTE> Saved(IPicture* picture, LONG* reported = nullptr)
{
    CComPtr<IStream> stream;
    EXPECT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    LONG size = -1;
    EXPECT_HR(S_OK, picture->SaveAsFile(stream, FALSE, &size));
    if (reported) *reported = size;
    HGLOBAL block = nullptr;
    GetHGlobalFromStream(stream, &block);
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    const auto* p = static_cast<const BYTE*>(GlobalLock(block));
    std::vector<BYTE> bytes(p, p + stat.cbSize.QuadPart);
    GlobalUnlock(block);
    return bytes;
}

TEST(Picture, AJpegDrawsItsColoursAndAGreyOneItsGreys)
{
    const std::vector<BYTE> jpeg = picturetest::MakeJpeg(32, 32, Quadrant);
    CComPtr<IPicture> picture;
    ASSERT_HR(S_OK, ole::LoadPictureBytes(jpeg.data(), jpeg.size(), &picture));
    OLE_XSIZE_HIMETRIC w = 0;
    OLE_YSIZE_HIMETRIC h = 0;
    picture->get_Width(&w);
    picture->get_Height(&h);
    EXPECT_EQ(ole::PixelsToHimetric(32), w);
    EXPECT_EQ(ole::PixelsToHimetric(32), h);
    const std::vector<COLORREF> px = Draw(picture, 32, 32);
    for (const auto& [x, y] : {std::pair{4, 4}, std::pair{27, 5}, std::pair{6, 26}, std::pair{28, 28}})
        EXPECT_TRUE(picturetest::Near(Quadrant(x, y), px[static_cast<std::size_t>(y * 32 + x)], 12)) << x << "," << y;

    const std::vector<BYTE> grey =
        picturetest::MakeJpeg(16, 8, [](int x, int) { return x < 8 ? RGB(40, 40, 40) : RGB(200, 200, 200); }, true);
    CComPtr<IPicture> greyPicture;
    ASSERT_HR(S_OK, ole::LoadPictureBytes(grey.data(), grey.size(), &greyPicture));
    const std::vector<COLORREF> g = Draw(greyPicture, 16, 8);
    EXPECT_TRUE(picturetest::Near(RGB(40, 40, 40), g[3 * 16 + 2], 6));
    EXPECT_TRUE(picturetest::Near(RGB(200, 200, 200), g[3 * 16 + 13], 6));
}

TEST(Picture, AProgressiveJpegDrawsAndOneOfMoreScansThanEncodersWriteIsRefused)
{
    const std::vector<BYTE> progressive =
        picturetest::MakeJpeg(32, 32, Quadrant, false, picturetest::JpegKind::Progressive);
    CComPtr<IPicture> picture;
    ASSERT_HR(S_OK, ole::LoadPictureBytes(progressive.data(), progressive.size(), &picture));
    EXPECT_TRUE(picturetest::Near(Quadrant(28, 28), Draw(picture, 32, 32)[28 * 32 + 28], 12));
    // 380 scans: each would cost the decoding of the whole picture again.
    const std::vector<BYTE> many = picturetest::MakeJpeg(32, 32, Quadrant, false, picturetest::JpegKind::ManyScans);
    CComPtr<IPicture> refused;
    EXPECT_HR(CTL_E_INVALIDPICTURE, ole::LoadPictureBytes(many.data(), many.size(), &refused));
}

TEST(Picture, AGifDrawsItsFirstImageOnAWhiteScreenInterlacedOrNot)
{
    picturetest::GifImage gif;
    gif.width = 3;
    gif.height = 9;  // all four interlace passes have rows
    gif.palette = {kRed, kGreen, kBlue, kBlack};
    gif.index = [](int x, int y) { return (x + y) % 4; };
    for (const bool interlace : {false, true}) {
        SCOPED_TRACE(interlace);
        gif.interlace = interlace;
        const std::vector<BYTE> bytes = picturetest::MakeGif(gif);
        CComPtr<IPicture> picture;
        ASSERT_HR(S_OK, ole::LoadPictureBytes(bytes.data(), bytes.size(), &picture));
        const std::vector<COLORREF> px = Draw(picture, 3, 9);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(gif.palette[static_cast<std::size_t>((x + y) % 4)], px[static_cast<std::size_t>(y * 3 + x)]) << x << "," << y;
    }
    // Placed at (2, 1) on a 5 x 4 screen, with black transparent: the rest is white.
    gif.interlace = false;
    gif.width = 2;
    gif.height = 2;
    gif.left = 2;
    gif.top = 1;
    gif.screenWidth = 5;
    gif.screenHeight = 4;
    gif.transparent = 3;
    gif.index = [](int x, int y) { return y == 0 ? x : 3; };  // red, green / black, black
    const std::vector<BYTE> placed = picturetest::MakeGif(gif);
    CComPtr<IPicture> picture;
    ASSERT_HR(S_OK, ole::LoadPictureBytes(placed.data(), placed.size(), &picture));
    OLE_XSIZE_HIMETRIC w = 0;
    picture->get_Width(&w);
    EXPECT_EQ(ole::PixelsToHimetric(5), w);
    const std::vector<COLORREF> px = Draw(picture, 5, 4);
    std::vector<COLORREF> expected(20, kWhite);
    expected[1 * 5 + 2] = kRed;
    expected[1 * 5 + 3] = kGreen;
    EXPECT_EQ(expected, px);
}

TEST(Picture, CutOrDamagedJpegsAndGifsAreRefused)
{
    const std::vector<BYTE> jpeg = picturetest::MakeJpeg(16, 16, Quadrant);
    picturetest::GifImage image;
    image.width = 7;
    image.height = 5;
    image.palette = {kRed, kGreen, kBlue, kBlack};
    image.index = [](int x, int y) { return (x * y) % 4; };
    const std::vector<BYTE> gif = picturetest::MakeGif(image);
    // Every cut of the JPEG before its end marker, and of the GIF before its pixels end
    // (the last byte is the trailer, which the first image does not need).
    for (std::size_t n = 0; n + 2 < jpeg.size(); ++n) {
        CComPtr<IPicture> cut;
        SCOPED_TRACE("jpeg cut at " + std::to_string(n));
        ASSERT_HR(CTL_E_INVALIDPICTURE, ole::LoadPictureBytes(jpeg.data(), n, &cut));
    }
    for (std::size_t n = 0; n + 2 < gif.size(); ++n) {
        CComPtr<IPicture> cut;
        SCOPED_TRACE("gif cut at " + std::to_string(n));
        ASSERT_HR(CTL_E_INVALIDPICTURE, ole::LoadPictureBytes(gif.data(), n, &cut));
    }
    // A GIF with no colour table at all; one wider than the limit; one with no image.
    std::vector<BYTE> noTable = gif;
    noTable[10] &= 0x7F;  // the screen's "global table" flag
    std::vector<BYTE> wide = gif;
    ASSERT_EQ(0x2C, wide[13 + 3 * 4]);  // the image descriptor after the four colours
    Put16(wide, 6, 0xFFFF);             // the screen and the image both 65535 wide
    Put16(wide, 13 + 3 * 4 + 5, 0xFFFF);
    std::vector<BYTE> empty(gif.begin(), gif.begin() + 13 + 3 * 4);
    empty.push_back(0x3B);
    const BYTE icon[] = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 22, 0, 0, 0};
    const BYTE metafile[] = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const struct {
        const char* what;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"GIF without colours", noTable},
        {"GIF screen past the limit", wide},
        {"GIF without an image", empty},
        {"icon", std::vector<BYTE>(std::begin(icon), std::end(icon))},
        {"placeable metafile", std::vector<BYTE>(std::begin(metafile), std::end(metafile))},
        {"JPEG signature alone", {0xFF, 0xD8, 0xFF, 0xD9}},
    };
    for (const auto& c : cases) {
        CComPtr<IPicture> picture;
        SCOPED_TRACE(c.what);
        EXPECT_HR(CTL_E_INVALIDPICTURE, ole::LoadPictureBytes(c.bytes.data(), c.bytes.size(), &picture));
    }
}

TEST(Picture, SaveAsFileGivesBackTheBytesTheFileHad)
{
    picturetest::GifImage gif;
    gif.width = 4;
    gif.height = 3;
    gif.palette = {kRed, kBlue};
    gif.index = [](int x, int) { return x % 2; };
    const std::vector<std::vector<BYTE>> files = {
        TwoByTwo(),
        OneBit(),
        picturetest::MakeJpeg(10, 6, Quadrant),
        picturetest::MakeGif(gif),
    };
    for (const std::vector<BYTE>& file : files) {
        CComPtr<IPicture> picture;
        ASSERT_HR(S_OK, ole::LoadPictureBytes(file.data(), file.size(), &picture));
        LONG size = 0;
        EXPECT_EQ(file, Saved(picture, &size));
        EXPECT_EQ(static_cast<LONG>(file.size()), size);
    }
    CComPtr<IPicture> picture;
    ASSERT_HR(S_OK, ole::LoadPictureBytes(files[0].data(), files[0].size(), &picture));
    LONG size = 7;
    EXPECT_HR(E_POINTER, picture->SaveAsFile(nullptr, FALSE, &size));
    EXPECT_EQ(0, size);
}

// A bitmap of 3 x 2: red, green, blue on top, white, black, yellow below.
HBITMAP SmallBitmap()
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 3, 2);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const COLORREF colours[6] = {kRed, kGreen, kBlue, kWhite, kBlack, kYellow};
    for (int i = 0; i < 6; ++i) SetPixel(dc, i % 3, i / 3, colours[i]);
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

TEST(Picture, APictureOverABitmapDrawsItAndSavesItAsABmp)
{
    HBITMAP bitmap = SmallBitmap();
    PICTDESC desc{};
    desc.cbSizeofstruct = sizeof desc;
    desc.picType = PICTYPE_BITMAP;
    desc.bmp.hbitmap = bitmap;
    CComPtr<IPicture> picture;
    ASSERT_HR(S_OK, OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, reinterpret_cast<void**>(&picture)));
    OLE_HANDLE handle = 0;
    ASSERT_HR(S_OK, picture->get_Handle(&handle));
    EXPECT_EQ(reinterpret_cast<OLE_HANDLE>(bitmap), handle);
    const std::vector<COLORREF> expected = {kRed, kGreen, kBlue, kWhite, kBlack, kYellow};
    EXPECT_EQ(expected, Draw(picture, 3, 2));
    // Written as a BMP that reads back to the same pixels.
    const std::vector<BYTE> bmp = Saved(picture);
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ('B', bmp[0]);
    CComPtr<IPicture> again;
    ASSERT_HR(S_OK, ole::LoadPictureBytes(bmp.data(), bmp.size(), &again));
    EXPECT_EQ(expected, Draw(again, 3, 2));
    // The owning picture deletes the bitmap with itself; a picture that does not own its
    // bitmap leaves it to the caller.
    picture.Release();
    BITMAP info{};
    EXPECT_EQ(0, GetObjectW(bitmap, sizeof info, &info));
    HBITMAP kept = SmallBitmap();
    desc.bmp.hbitmap = kept;
    ASSERT_HR(S_OK, OleCreatePictureIndirect(&desc, IID_IPicture, FALSE, reinterpret_cast<void**>(&picture)));
    picture.Release();
    EXPECT_EQ(static_cast<int>(sizeof info), GetObjectW(kept, sizeof info, &info));
    DeleteObject(kept);
}

TEST(Picture, OleCreatePictureIndirectRefusesWhatItDoesNotDraw)
{
    HBITMAP bitmap = SmallBitmap();
    const struct {
        const char* what;
        UINT size;
        UINT type;
        HBITMAP bitmap;
        HRESULT expected;
    } cases[] = {
        {"wrong structure size", sizeof(PICTDESC) - 1, PICTYPE_BITMAP, bitmap, E_INVALIDARG},
        {"no bitmap", sizeof(PICTDESC), PICTYPE_BITMAP, nullptr, E_INVALIDARG},
        {"icon", sizeof(PICTDESC), PICTYPE_ICON, bitmap, CTL_E_INVALIDPICTURE},
        {"metafile", sizeof(PICTDESC), PICTYPE_METAFILE, bitmap, CTL_E_INVALIDPICTURE},
        {"enhanced metafile", sizeof(PICTDESC), PICTYPE_ENHMETAFILE, bitmap, CTL_E_INVALIDPICTURE},
    };
    for (const auto& c : cases) {
        PICTDESC desc{};
        desc.cbSizeofstruct = c.size;
        desc.picType = c.type;
        desc.bmp.hbitmap = c.bitmap;
        void* out = reinterpret_cast<void*>(1);
        SCOPED_TRACE(c.what);
        EXPECT_HR(c.expected, OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, &out));
        EXPECT_EQ(nullptr, out) << c.what;
    }
    // The bitmap refused stays the caller's.
    BITMAP info{};
    EXPECT_EQ(static_cast<int>(sizeof info), GetObjectW(bitmap, sizeof info, &info));
    DeleteObject(bitmap);
    EXPECT_HR(E_POINTER, OleCreatePictureIndirect(nullptr, IID_IPicture, TRUE, nullptr));
}

}  // namespace
