// Picture files the tests make themselves: BMP written byte by byte, JPEG through libjpeg's
// encoder and GIF through giflib's, from a colour (or colour index) per pixel.
#pragma once

#include <functional>
#include <vector>

#include "win/gdi.h"

namespace picturetest {

using ColourAt = std::function<COLORREF(int x, int y)>;

// A bottom-up 24-bit BMP file.
std::vector<BYTE> MakeBmp(int width, int height, const ColourAt& colour);
// A JPEG file at quality 100 (grey when `grey`): baseline, progressive in libjpeg's usual
// ten scans, or progressive in one scan per component, coefficient band and bit (380).
enum class JpegKind { Baseline, Progressive, ManyScans };
std::vector<BYTE> MakeJpeg(int width, int height, const ColourAt& colour, bool grey = false,
                           JpegKind kind = JpegKind::Baseline);
// A GIF89a file of one image with the palette (at most 256 colours), the image placed at
// (left, top) on a screen of screenWidth x screenHeight (0: the image's size), interlaced
// or not, with a transparent index (-1: none).
struct GifImage {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> palette;
    std::function<int(int x, int y)> index;
    int left = 0;
    int top = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    bool interlace = false;
    int transparent = -1;
};
std::vector<BYTE> MakeGif(const GifImage& image);

// True when the two colours differ by at most `tolerance` in each component.
bool Near(COLORREF a, COLORREF b, int tolerance);

}  // namespace picturetest
