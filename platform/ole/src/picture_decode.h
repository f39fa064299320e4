// The picture objects' decoders: each file format read into the same pixels, each behind
// one function of its own. A decoder answers false for anything it cannot read whole:
// truncated or damaged bytes, sizes beyond the limits, kinds of its format it does not
// draw.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ole/picture.h"

namespace ole::detail {

// Pixels as B, G, R, X, rows top-down.
struct Pixels {
    long width = 0;
    long height = 0;
    std::vector<BYTE> bgrx;
};

inline bool SizeAllowed(long long w, long long h)
{
    return w > 0 && h > 0 && w <= kMaxPictureSide && h <= kMaxPictureSide && w * h <= kMaxPicturePixels;
}

bool DecodeJpeg(std::span<const std::uint8_t> bytes, Pixels& out);  // picture_jpeg.cpp
bool DecodeGif(std::span<const std::uint8_t> bytes, Pixels& out);   // picture_gif.cpp

}  // namespace ole::detail
