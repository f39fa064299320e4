// Reading back a PNG the layer wrote, to check its pixels.
#pragma once

#include <string>
#include <vector>

#include "win/gdi.h"

namespace qeltest {

struct PngPixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    COLORREF At(int x, int y) const
    {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return RGB(p[0], p[1], p[2]);
    }
};

bool ReadPng(const std::string& path, PngPixels& out);

}  // namespace qeltest
