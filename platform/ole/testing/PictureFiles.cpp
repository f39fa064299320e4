/*
 * Builds picture files in memory for the picture tests, each pixel's colour or palette index taken
 * from a caller's function. The BMP is laid out by hand behind a zero-filled 54-byte header. The
 * JPEG goes through libjpeg's compressor into a malloc'd memory destination, with an optional
 * hand-built progressive scan script. The GIF goes through giflib's encoder, which writes through
 * a callback that appends to a vector. Near compares two colours channel by channel.
 */
#include "PictureFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>

namespace picturetest {

std::vector<BYTE> MakeBmp(int width, int height, const ColourAt& colour)
{
    // Each BMP row is padded to a multiple of 4 bytes: width 5 gives 15 bytes, and (15 + 3) & ~3 =
    // 16.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    // The 54 bytes are the 14-byte file header and the 40-byte info header. Zero-filling leaves
    // compression, image size, resolution and palette counts at 0.
    std::vector<BYTE> b(54 + stride * static_cast<std::size_t>(height), 0);
    // Writes the n low bytes of v little-endian at offset `at`.
    const auto put = [&](std::size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, static_cast<std::uint32_t>(b.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    // A positive height marks the file bottom-up.
    put(22, static_cast<std::uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < height; ++y) {
        // Image row y is stored at file row height-1-y, so row 0 ends up last in the file.
        BYTE* row = b.data() + 54 + stride * static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const COLORREF c = colour(x, y);
            row[x * 3] = GetBValue(c);
            row[x * 3 + 1] = GetGValue(c);
            row[x * 3 + 2] = GetRValue(c);
        }
    }
    return b;
}

std::vector<BYTE> MakeJpeg(int width, int height, const ColourAt& colour, bool grey, JpegKind kind)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates and grows the buffer itself; buffer and size hold the finished file
    // only after jpeg_finish_compress, and the buffer is released with std::free below.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // jpeg_set_defaults derives its settings from in_color_space, so it must come after the colour
    // space is set. It also clears scan_info, which is why the custom script is attached later.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    // The script lives outside the branch so that info.scan_info still points at live memory when
    // compression runs.
    std::vector<jpeg_scan_info> script;
    if (kind == JpegKind::Progressive) jpeg_simple_progression(&info);
    // With three components the script has 1 + 63*3 + 1 + 63*3 = 380 scans; grey gives 1 + 63 + 1
    // + 63 = 128.
    if (kind == JpegKind::ManyScans) {
        const int components = grey ? 1 : 3;
        // The DC coefficients of all components at half precision, then the last bit.
        jpeg_scan_info dc{};
        dc.comps_in_scan = components;
        for (int c = 0; c < components; ++c) dc.component_index[c] = c;
        dc.Al = 1;
        script.push_back(dc);
        // Each AC coefficient of each component on its own, at half precision...
        for (int k = 1; k < 64; ++k)
            for (int c = 0; c < components; ++c) {
                jpeg_scan_info ac{};
                ac.comps_in_scan = 1;
                ac.component_index[0] = c;
                // Ss = Se = k sends one coefficient per scan, and an AC scan may hold only one
                // component.
                ac.Ss = k;
                ac.Se = k;
                ac.Al = 1;
                script.push_back(ac);
            }
        // Ah 1 / Al 0 turns the same DC scan into the refinement pass that sends the dropped low
        // bit.
        dc.Ah = 1;
        dc.Al = 0;
        script.push_back(dc);
        // ...then their last bits.
        for (int k = 1; k < 64; ++k)
            for (int c = 0; c < components; ++c) {
                jpeg_scan_info ac{};
                ac.comps_in_scan = 1;
                ac.component_index[0] = c;
                ac.Ss = k;
                ac.Se = k;
                ac.Ah = 1;
                script.push_back(ac);
            }
        info.scan_info = script.data();
        info.num_scans = static_cast<int>(script.size());
    }
    jpeg_start_compress(&info, TRUE);
    // The row is sized for three samples even when grey; grey uses only the first width entries,
    // filled from the red channel.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            const COLORREF c = colour(x, y);
            if (grey) {
                row[static_cast<std::size_t>(x)] = GetRValue(c);
            } else {
                row[static_cast<std::size_t>(x) * 3] = GetRValue(c);
                row[static_cast<std::size_t>(x) * 3 + 1] = GetGValue(c);
                row[static_cast<std::size_t>(x) * 3 + 2] = GetBValue(c);
            }
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&info, &p, 1);
    }
    jpeg_finish_compress(&info);
    // Copied out before the library's buffer is freed.
    std::vector<BYTE> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

namespace {

// giflib's output callback: appends to the vector passed as user data to EGifOpen and reports
// every byte as written.
int WriteOut(GifFileType* file, const GifByteType* bytes, int count)
{
    auto* out = static_cast<std::vector<BYTE>*>(file->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

}  // namespace

std::vector<BYTE> MakeGif(const GifImage& image)
{
    std::vector<BYTE> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteOut, &error);
    if (!gif) throw std::runtime_error("EGifOpen");
    // A GIF colour map needs a power-of-two size of at least 2: 1 colour gives 2, 3 give 4, 256
    // stay 256.
    int size = 2;
    while (size < static_cast<int>(image.palette.size())) size *= 2;
    ColorMapObject* map = GifMakeMapObject(size, nullptr);
    for (std::size_t i = 0; i < image.palette.size(); ++i) {
        map->Colors[i].Red = GetRValue(image.palette[i]);
        map->Colors[i].Green = GetGValue(image.palette[i]);
        map->Colors[i].Blue = GetBValue(image.palette[i]);
    }
    // Forces the GIF89a header, which the graphics control extension needs.
    EGifSetGifVersion(gif, true);
    const int screenW = image.screenWidth ? image.screenWidth : image.width;
    const int screenH = image.screenHeight ? image.screenHeight : image.height;
    EGifPutScreenDesc(gif, screenW, screenH, 8, 0, map);
    // The extension precedes the image descriptor so it applies to this image. Only the
    // transparent index is set; delay and disposal stay zero.
    if (image.transparent >= 0) {
        GraphicsControlBlock control{};
        control.TransparentColor = image.transparent;
        GifByteType block[4];
        const size_t length = EGifGCBToExtension(&control, block);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block);
    }
    // No local colour map, so the image uses the global one.
    EGifPutImageDesc(gif, image.left, image.top, image.width, image.height, image.interlace, nullptr);
    std::vector<GifPixelType> line(static_cast<std::size_t>(image.width));
    const auto put = [&](int y) {
        for (int x = 0; x < image.width; ++x) line[static_cast<std::size_t>(x)] = static_cast<GifPixelType>(image.index(x, y));
        EGifPutLine(gif, line.data(), image.width);
    };
    // EGifPutLine takes rows in file order, so interlaced rows are handed over in GIF pass order.
    // For height 10 the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    if (image.interlace) {
        static constexpr int kStart[4] = {0, 4, 2, 1};
        static constexpr int kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kStart[pass]; y < image.height; y += kStep[pass]) put(y);
    } else {
        for (int y = 0; y < image.height; ++y) put(y);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// The BYTE channels promote to int before subtracting, so a difference such as 10 - 200 gives -190
// rather than wrapping.
bool Near(COLORREF a, COLORREF b, int tolerance)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

}  // namespace picturetest
