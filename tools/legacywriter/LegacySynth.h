// Synthetic files of the older radiometric formats, made from their tables: the fixed-size
// file (a 140 x 140 picture of 8-bit samples in two interlaced fields), the AFF container
// (big-endian header and directory, image records in either byte order, frames, analysis,
// sound and text blocks) and the AI/DI block (header, 13-bit samples, trailer, in either
// byte order, with an optional analysis block). Every field a reader interprets is set from
// a description struct whose defaults make a plausible camera; samples come from a function of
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

struct FixedRecipe {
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

Bytes MakeFixed(const FixedRecipe& recipe);

// ---- AFF file ----------------------------------------------------------------------------

// One camera analysis entry of a type-2 record.
struct AffCameraEntry {
    std::uint16_t state = 0, kind = 0, x = 0, y = 0, w = 0, h = 0;
    std::uint8_t flags = 0;
    // Isotherm levels (linear signal) in place of x/y and w/h.
    std::int32_t level1 = 0, level2 = 0;
    bool isotherm = false;
};

struct AffRecipe {
    bool bigEndian = true;
    bool seqKind = false;        // directory kind 0x10003 with a frame count
    std::uint32_t frames = 1;
    std::uint16_t width = 32, height = 24;
    std::uint16_t x0 = 0, x1 = 31, y0 = 0, y1 = 23;
    float emissivity = 0.95f, distance = 2.0f, ambTemp = 293.15f, refTemp = 0.0f, atmTemp = 288.15f, humidity = 0.5f;
    float planckR = 1.0e6f, planckB = 1400.0f, planckF = 1.0f;
    float alpha1 = 0.006569f, alpha2 = 0.01262f, beta1 = -0.002276f, beta2 = -0.00667f, atmX = 1.9f;
    float upperTemp = 400.0f, lowerTemp = 250.0f;
    std::int8_t frameRateByte = 0;
    std::string camera = "AFF Cam 9", serial = "SN77", lens = "24 deg", filter = "NOF";
    std::uint32_t infoWord = 0x1234;
    std::uint16_t transmission = 0;  // x 1000
    std::int32_t signalOffset = 0;
    float gain = 1.0f, nonlinearity = 0.0f;
    std::uint16_t rawLow = 1, rawHigh = 65000;
    std::int16_t rawOffset = 0;
    std::int16_t frameRate = 25;
    std::uint16_t opticsTemp = 0, opticsTrans = 0;
    std::int32_t level = 20000, span = 8000;
    std::uint16_t layout = 0, isoAppearance = 0;
    std::int32_t time = 900000000;
    float zoom = 1.5f;
    std::uint8_t diffFlags = 0;
    std::uint16_t hasAnalyses = 0;
    AffCameraEntry entries[7];
    // The sample at (x, y) of frame f.
    std::function<std::uint16_t(int x, int y, int f)> sample = [](int x, int y, int f) {
        return static_cast<std::uint16_t>(15000 + 100 * x + 50 * y + 7 * f);
    };
    Bytes analysis;  // an AnaBlock, stored when not empty
    Bytes sound;     // a sound block, stored when not empty
    std::vector<std::pair<std::string, std::string>> texts;
};

// One type-2 image record (header and samples) of frame f.
Bytes MakeAffRecord(const AffRecipe& recipe, int frame);
// The whole file.
Bytes MakeAff(const AffRecipe& recipe);

// A type-51 image record: a 3200-byte little-endian header whose raw range maps linearly
// onto a value range, then the samples.
struct AffSeqRecipe {
    std::uint16_t width = 32, height = 24;
    std::uint16_t sampleInfo = 0;
    std::int32_t scaleKind = 0;  // 0 and 2 difference temperature, 4 and 5 difference object signal
    float rangeUpper = 400.0f, rangeLower = 250.0f;
    std::string camera = "AFF Seq 2", serial = "SQ12", lens = "12 deg", filter = "NOF";
    std::uint32_t infoWord = 0x77;
    std::int16_t frameRate = 30;
    std::uint16_t rawLow = 1000, rawHigh = 30000;
    double valueLow = -20.0, valueHigh = 60.0;
    std::int32_t level = 15000, span = 8000;  // the level in the low 16 bits
    std::uint32_t layout = 0;
    std::int32_t time = 900000000;
    float zoom = 1.0f;
    std::string description = "Line 4";
    std::function<std::uint16_t(int x, int y)> sample = [](int x, int y) {
        return static_cast<std::uint16_t>(2000 + 300 * x + 90 * y);
    };
};

Bytes MakeAffSeqRecord(const AffSeqRecipe& recipe);

// ---- AI/DI file ---------------------------------------------------------------------------

struct AiDiRecipe {
    std::string id = "DI01";  // "AI.." blocks are written big-endian
    std::int16_t width = 40, height = 30;
    std::uint32_t probe = 1;
    std::string camera = "Wrenlow IR 3", serial = "A-1002", lens = "20 deg", filter = "LW";
    std::int16_t frameRate = 0;
    std::uint32_t infoWord = 0x55;
    // R, B, F, two carried, alpha1, alpha2, beta1, beta2, X, upper and lower range
    // temperature, two carried.
    float calib[14] = {200000.0f, 1400.0f, 1.0f, 0.0f, 0.0f, 0.006569f, 0.01262f, -0.002276f, -0.00667f,
                       1.9f, 400.0f, 250.0f, 0.0f, 0.0f};
    float opticsTemp = 0.0f, opticsTrans = 0.0f;
    std::string description = "Roof east\nsecond line";
    std::uint32_t flags = 0;
    std::int16_t kind = 0, rawOffset = 0;
    std::uint16_t level = 3000, span = 2000;
    double atmTemp = 288.15, ambTemp = 293.15, emissivity = 0.9, distance = 1.0, estTrans = 0.0, humidity = 0.5;
    std::uint16_t sub2Word0 = 0, sub2Word2 = 0, sub3Word = 0;
    std::uint32_t time = 950000000;
    float zoom = 2.5f;
    std::uint32_t frames = 1;
    std::function<std::uint16_t(int x, int y, int f)> sample = [](int x, int y, int f) {
        return static_cast<std::uint16_t>(1500 + 60 * x + 25 * y + 3 * f);
    };
    Bytes analysis;  // follows a single version-2 block
    // Bytes (0x5A) behind the last block's trailer, before the analysis block; header word
    // 360 then points past them.
    std::size_t tail = 0;
};

// One block (header, carried bytes, samples, trailer) of frame f.
Bytes MakeAiDiBlock(const AiDiRecipe& recipe, int frame);
Bytes MakeAiDi(const AiDiRecipe& recipe);

// ---- analysis block ----------------------------------------------------------------------

// Items of the block, each in its stored layout.
Bytes AnaSpot(std::uint16_t id, std::uint16_t x, std::uint16_t y, std::uint16_t color, double e, double d,
              std::uint16_t solid, const std::string& label);
Bytes AnaBox(std::uint16_t id, std::uint16_t x0, std::uint16_t y0, std::uint16_t x1, std::uint16_t y1,
             std::uint16_t color, const std::string& label);
Bytes AnaCircle(std::uint16_t id, std::uint16_t cx, std::uint16_t cy, std::uint16_t r, std::uint16_t color);
Bytes AnaLine(std::uint16_t id, std::uint16_t x0, std::uint16_t y0, std::uint16_t x1, std::uint16_t y1,
              std::uint16_t cursor, std::uint16_t cx, std::uint16_t cy);
Bytes AnaPoly(bool polyline, std::uint16_t id, const std::vector<std::pair<std::uint16_t, std::uint16_t>>& points,
              std::uint16_t cursor = 0, std::uint16_t cursorIndex = 0);
Bytes AnaIso(std::uint16_t code, std::uint16_t id, double level, double width);
// The block: header (with the total size and count), then the items.
Bytes MakeAnaBlock(const std::vector<Bytes>& items, std::uint16_t flags = 0);

// ---- files --------------------------------------------------------------------------------

bool WriteFile(const std::string& path, const Bytes& bytes);

}  // namespace legacysynth
