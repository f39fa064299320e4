/*
 * Writes RGB JPEG photos through libjpeg at quality 90, asking a caller-supplied function for each
 * pixel row by row. The lamp photo is one such caller: a warm radial glow centred on a 320 x 240
 * frame.
 */
#include "DemoPhoto.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "DemoControls.h"

namespace qeldemo {

void WritePhoto(const std::filesystem::path& path, int width, int height, const PhotoPixel& pixel)
{
    FILE* file = std::fopen(path.string().c_str(), "wb");
    if (!file) throw Failed("the photo cannot be written to " + path.string());
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The handler from jpeg_std_error reports libjpeg's own errors, so only the fopen failure
    // above reaches callers as Failed.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so size, component count and colour space must be
    // set before it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    // One scanline buffer of width x 3 bytes (R, G, B interleaved), refilled for every row.
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    // Each jpeg_write_scanlines call advances next_scanline by one, so the loop runs height times,
    // top row first.
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            const std::array<unsigned char, 3> rgb = pixel(x, y);
            std::copy(rgb.begin(), rgb.end(), row.begin() + x * 3);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

void WriteLampPhoto(const std::filesystem::path& path)
{
    constexpr int kWidth = 320, kHeight = 240;
    WritePhoto(path, kWidth, kHeight, [](int x, int y) {
        const int dx = x - kWidth / 2, dy = y - kHeight / 2;
        // Glow is 255 at the centre and reaches 0 at squared distance 10200. The centre gives
        // (255, 255, 205); a corner (dx -160, dy -120) gives 40000 / 40 = 1000, so glow 0 and
        // (150, 140, 120).
        const int glow = std::max(0, 255 - (dx * dx + dy * dy) / 40);
        return std::array<unsigned char, 3>{static_cast<unsigned char>(std::min(255, 150 + glow)),
                                            static_cast<unsigned char>(std::min(255, 140 + glow * 3 / 4)),
                                            static_cast<unsigned char>(std::min(255, 120 + glow / 3))};
    });
}

}  // namespace qeldemo
