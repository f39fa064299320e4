// Synthetic files of the older radiometric formats, made from their tables: the fixed-size
// file (a 140 x 140 picture of 8-bit samples in two interlaced fields), the AFF container
// (big-endian header and directory, image records in either byte order, frames, analysis,
// sound and text blocks) and the AI/DI block (header, 13-bit samples, trailer, in either
// byte order, with an optional analysis block). Every field a reader interprets is set from
// a spec struct whose defaults make a plausible camera; samples come from a function of
// the pixel position.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace legacysynth {

using Bytes = std::vector<std::uint8_t>;

// ---- fixed-size file ----------------------------------------------------------------------

struct FixedSpec {
    std::uint8_t mark = 1;
    std::uint8_t revision = 54;
    std::string paramText = "Cal=std";
    std::uint8_t flags = 0;
    std::int16_t kind = 0;
    std::int16_t year = 98, month = 7, day = 14, hour = 9, minute = 30, second = 15;
    std::string modelSuffix = "M20", serial = "12345", lens = "L24", filter = "F1";
    double planckR = 10000.0, planckB = 1400.0, planckF = 1.0;
    double refDistance = 1.0, transA = -0.02, transB = -0.001;
    double signalOffset = 0.0;
    double emissivity = 1.0, distance = 1.0, estTrans = 1.0;
    double atmTemp = 293.15, ambTemp = 293.15;
    double diffOffset = -10.0, diffStep = 0.1;
    double level = 100.0, span = 100.0;
    std::uint8_t isoCount = 0, spotX = 0, spotY = 0, isoLevel1 = 0, isoLevel2 = 0, spotMode = 0, oldIsoLevel = 0;
    // The sample of image row y, column x.
    std::function<std::uint8_t(int x, int y)> sample = [](int x, int y) {
        return static_cast<std::uint8_t>((x + 2 * y) % 256);
    };
};

Bytes MakeFixed(const FixedSpec& spec);

// ---- files --------------------------------------------------------------------------------

bool WriteFile(const std::string& path, const Bytes& bytes);

}  // namespace legacysynth
