// Picture files (BMP, PNG, JPEG, GIF) as the word processor's AddPicture and the photo
// control hand them to the picture object: decoded, drawn at a few sizes and source
// rectangles, as a page draws them, and written back as the photo's stream stores them.
#include <fstream>
#include <iterator>

#include "FuzzSupport.h"
#include "PictureFiles.h"
#include "ole/picture.h"
#include "win/text.h"

namespace qelfuzz {

namespace {

// Builds a bottom-up 24-bit BMP: a 14-byte file header and a 40-byte info header (54 bytes), then
// rows padded to four bytes.
Bytes Bmp24(int w, int h)
{
    // Each row is rounded up to a multiple of four bytes: for w = 3, 9 bytes become 12, so
    // Bmp24(3, 2) is 54 + 24 = 78 bytes.
    const int stride = (w * 3 + 3) / 4 * 4;
    Bytes b(54 + static_cast<std::size_t>(stride) * h, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<std::uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(w));
    put32(22, static_cast<std::uint32_t>(h));
    b[26] = 1;
    b[28] = 24;
    // Pixel bytes are an arbitrary pattern of i * 7 truncated to a byte; only the layout matters
    // to the decoder.
    for (std::size_t i = 54; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7);
    return b;
}

// An 8-bit, top-down 4 x 2 BMP with a four-colour table.
Bytes Bmp8()
{
    // 54 header bytes, 16 for the four-entry colour table and 8 for two rows of four one-byte
    // indices, which need no padding.
    Bytes b(54 + 16 + 8, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<std::uint32_t>(b.size()));
    // The pixels start right after the colour table, at 54 + 16 = 70.
    put32(10, 70);
    put32(14, 40);
    put32(18, 4);
    // A height of -2 as a signed value marks the rows as top-down.
    put32(22, 0xFFFFFFFEu);
    b[26] = 1;
    b[28] = 8;
    // The number of colours used, so the table holds 4 entries and not 256.
    put32(46, 4);
    put32(54, 0x000000FF);
    put32(58, 0x0000FF00);
    put32(62, 0x00FF0000);
    put32(66, 0x00FFFFFF);
    const std::uint8_t pixels[8] = {0, 1, 2, 3, 3, 2, 1, 0};
    std::copy(pixels, pixels + 8, b.begin() + 70);
    return b;
}

Bytes Png()
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 5, 3);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) SetPixel(dc, x, y, RGB(x * 50, y * 80, 90));
    SelectObject(dc, old);
    DeleteDC(dc);
    // The PNG is written to a file, so it is read back from there and the file removed.
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "qel_fuzz_picture_seed.png";
    win::WriteBitmapPng(bitmap, win::Utf8ToWide(path.string()).c_str());
    DeleteObject(bitmap);
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this a variable definition rather than a function declaration.
    Bytes bytes((std::istreambuf_iterator<char>(in)), {});
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return bytes;
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    seeds.Add("small.bmp", Bmp24(3, 2));
    seeds.Add("paletted.bmp", Bmp8());
    seeds.Add("small.png", Png());
    const auto colour = [](int x, int y) { return RGB(x * 30, y * 40, 200 - x * 10); };
    seeds.Add("small.jpg", picturetest::MakeJpeg(9, 7, colour));
    seeds.Add("grey.jpg", picturetest::MakeJpeg(8, 8, colour, true));
    picturetest::GifImage gif;
    gif.width = 6;
    gif.height = 5;
    gif.palette = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(0, 0, 0)};
    gif.index = [](int x, int y) { return (x + y) % 4; };
    seeds.Add("small.gif", picturetest::MakeGif(gif));
    // The second GIF keeps the first one's pixels and adds interlacing, index 3 (black) as
    // transparent, and places the 6 x 5 image at (2, 1) on a 10 x 9 screen, where it fits since 2
    // + 6 = 8 and 1 + 5 = 6.
    gif.interlace = true;
    gif.transparent = 3;
    gif.left = 2;
    gif.top = 1;
    gif.screenWidth = 10;
    gif.screenHeight = 9;
    seeds.Add("placed.gif", picturetest::MakeGif(gif));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    CComPtr<IPicture> picture;
    if (FAILED(ole::LoadPictureBytes(data.data(), data.size(), &picture))) return;
    OLE_XSIZE_HIMETRIC w = 0;
    OLE_YSIZE_HIMETRIC h = 0;
    picture->get_Width(&w);
    picture->get_Height(&h);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 16, 16);
    HGDIOBJ old = SelectObject(dc, bitmap);
    picture->Render(dc, 0, 0, 16, 16, 0, h, w, -h, nullptr);
    // Draws a part of the picture into a 7 x 5 area: for w = 3000, h = 2000 the source starts at
    // (1000, 1000) and spans 1500 by 666.
    picture->Render(dc, 2, 3, 7, 5, w / 3, h / 2, w / 2, h / 3, nullptr);
    // A negative source width draws the picture mirrored left to right.
    picture->Render(dc, 0, 0, 16, 16, w, 0, -w, h, nullptr);
    // The bitmap is deselected first, since GDI must not delete an object still selected into a
    // DC.
    SelectObject(dc, old);
    CComPtr<IStream> copy;
    if (SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &copy))) {
        LONG size = 0;
        if (SUCCEEDED(picture->SaveAsFile(copy, FALSE, &size)) && static_cast<std::size_t>(size) != data.size())
            __builtin_trap();  // the picture's own bytes come back whole
    }
    DeleteObject(bitmap);
    DeleteDC(dc);
}

}  // namespace qelfuzz
