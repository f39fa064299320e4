// The frame the image benchmarks share: a warm blob on a gradient with sensor noise, as a
// 14-bit camera delivers it (a few thousand distinct raw values).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "TestImage.h"

namespace qelbench {

// The blob is centred on (blobX, blobY); the noise comes from `seed`.
inline std::vector<WORD> NoisyScene(LONG width, LONG height, double blobX, double blobY, std::uint32_t seed)
{
    std::vector<WORD> frame(static_cast<std::size_t>(width) * height);
    imagetest::Lcg rng(seed);
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) {
            const double dx = x - blobX;
            const double dy = y - blobY;
            const double blob = 3000.0 / (1.0 + (dx * dx + dy * dy) / 4000.0);
            const double base = 6000.0 + 4.0 * x + 2.0 * y;
            frame[static_cast<std::size_t>(y) * width + x] = static_cast<WORD>(base + blob + rng.Range(-20, 20));
        }
    return frame;
}

}  // namespace qelbench
