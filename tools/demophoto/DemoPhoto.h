// The photos the demos put beside their IR images, written as baseline JPEG files.
#pragma once

#include <array>
#include <filesystem>
#include <functional>

namespace qeldemo {

// The colour (red, green, blue) of the photo's pixel at x, y.
using PhotoPixel = std::function<std::array<unsigned char, 3>(int x, int y)>;

// A width x height photo of the pixels given. Throws qeldemo::Failed when the file cannot
// be made.
void WritePhoto(const std::filesystem::path& path, int width, int height, const PhotoPixel& pixel);

// A 320 x 240 photo of a warm lamp on a wall, as a visible-light camera would take it.
void WriteLampPhoto(const std::filesystem::path& path);

}  // namespace qeldemo
