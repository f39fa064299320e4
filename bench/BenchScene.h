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

// The scene in a 14-bit test image converted as 0.01 K per step from 253.15 K, with every
// statistic the area tools ask for switched on.
inline void LoadNoisyScene(CTestImage& image, LONG width, LONG height, double blobX, double blobY,
                           std::uint32_t seed)
{
    image.SetCalibration(0, 16383, 0.01, 253.15);
    image.SetFrame(width, height, NoisyScene(width, height, blobX, blobY, seed));
    image.SetStatOptions(STATOPT_MOMENTS | STATOPT_AVERAGE | STATOPT_STDDEV | 0x3);
}

}  // namespace qelbench
