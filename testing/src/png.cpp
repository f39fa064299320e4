/*
 * Decodes a PNG file through libpng's simplified API into packed RGB bytes for PngPixels.
 */
#include "testing/png.h"

#include <png.h>

namespace qeltest {

bool ReadPng(const std::string& path, PngPixels& out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Asking for RGB makes every pixel three bytes, the stride PngPixels::At assumes.
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

}  // namespace qeltest
