// Synthetic TIFF-based camera files: little-endian TIFF with one image file directory in
// ascending tag order, the camera's private blocks (camera block, calibration table,
// parameter block, atmospheric table) for the 16- and 8-bit kinds, and the camera block
// stored right after the directory for the 8-bit kind with its own signal table. Every
// field a reader interprets is set from a description whose defaults make a plausible
// camera; samples come from a function of the pixel position.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "LegacySynth.h"

namespace legacysynth {

// The camera block of the 16- and 8-bit kinds (tag 34530), field by field.
struct TiffCamera {
    std::uint8_t mark = 0;  // must be 0
    std::int16_t atmC = 15, ambC = 20;
    std::uint8_t day = 14;
    std::uint8_t emissivity100 = 95;
    std::int16_t optC = 18;
    std::uint8_t optTrans100 = 0;
    std::uint8_t hour = 9;
    std::uint8_t zoomRate = 0x20 | 0x10;  // zoom code 1, 50 Hz
    std::uint8_t lensFilter = 0x01;       // lens "32", no filter
    std::uint8_t model = 3;
    std::uint8_t minute = 30;
    std::uint8_t month = 7;
    std::uint8_t humidity100 = 50;
    std::uint8_t second = 15;
    std::uint16_t serial = 4711;
    std::uint16_t scaleHigh = 30000, scaleLow = 10000;
    std::uint16_t distance = 2;
    std::uint8_t windowHundredths = 0;
    std::int16_t windowC = 25;
    std::uint16_t year = 1998;
    std::uint8_t window43 = 0, window44 = 0;
    std::uint8_t spotsValid = 0;
    std::int16_t spot1[3] = {0, 0, 0};  // flag, x, y
    std::int16_t spot2[3] = {0, 0, 0};
    std::int16_t refRaw = 0;
};

// The calibration block (tag 34531).
struct TiffCalibration {
    std::int16_t kind = 2;  // below 2: the lower valid temperature is the low one
    std::int16_t lowC = -20, highC = 235, lowerValidC = 0;
    // Signal at table entry i (temperatures from low to high in 255 equal steps).
    std::function<std::uint16_t(int i)> table = [](int i) { return static_cast<std::uint16_t>(1000 + 100 * i); };
};

// The 8-bit kind's camera block after the directory.
struct TiffCamera32 {
    std::uint16_t layout = 0;  // 0 or 1: parameters 2 bytes in, table at 42; else 40 x second word in, table at 53
    std::uint16_t second = 0;
    std::uint8_t zoomFraction = 0;
    // Binary-coded decimal.
    std::uint8_t bcdSecond = 0x15, bcdMinute = 0x30, bcdHour = 0x09, bcdYear = 0x98, bcdDay = 0x14, bcdMonth = 0x07;
    std::uint16_t lensBits = 0;  // u16 at 11, mask 0x206
    std::uint8_t flags = 0;      // byte 12: bit 2 extended range, bit 0 ambient scale
    std::uint8_t emissivity100 = 90;
    std::uint16_t ambient = 27000;  // (T - 273.15 + 250) x 100
    std::uint16_t serial = 0xBEEF;
    std::uint16_t span = 2560, level = 12800;
    std::function<std::uint16_t(int i)> table = [](int i) { return static_cast<std::uint16_t>(100 * i); };
};

struct TiffRecipe {
    int kind = 33;  // 32, 33, 35 or 36
    std::uint32_t width = 16, height = 12;
    std::uint32_t rowsPerStrip = 0;  // 0: one strip
    std::uint32_t frames = 1;        // kind 33: frames of StripOffsets + 2wh + 1 bytes each
    bool withMake = true, withModel = true, withDescription = true, withParamBlock = true;
    std::string make = "VOKR Camera", model = "ZT", description;
    // Tag 34221.
    std::uint8_t estTrans100 = 0, zoom50 = 0;
    TiffCamera camera;
    TiffCalibration calibration;
    TiffCamera32 camera32;
    std::vector<std::uint8_t> atmTable;  // tag 34532 when not empty
    // Kind 36: the bytes of its tag 34530 (not a camera block).
    std::vector<std::uint8_t> foreignBlock = std::vector<std::uint8_t>(32, 0xAA);
    // The sample at (x, y) of frame f.
    std::function<std::uint32_t(int x, int y, int f)> sample = [](int x, int y, int f) {
        return static_cast<std::uint32_t>(12000 + 500 * x + 300 * y + 11 * f);
    };
};

// Where the builder put things (offsets into one frame).
struct TiffLayout {
    std::size_t ifd = 0, entryCount = 0;
    std::size_t camera = 0, calibration = 0, params = 0, atmTable = 0, camera32 = 0, make = 0;
    std::vector<std::size_t> strips;
    std::size_t frameSize = 0;
    // Offset of the entry of a tag (0 when absent).
    std::vector<std::pair<std::uint16_t, std::size_t>> entries;
    std::size_t EntryOf(std::uint16_t tag) const;
};

Bytes MakeTiff(const TiffRecipe& recipe, TiffLayout* pLayout = nullptr);

// The blocks on their own, as structured-storage files carry them.
Bytes TiffCameraBytes(const TiffCamera& camera);
Bytes TiffCalibrationBytes(const TiffCalibration& calibration);
Bytes TiffCamera32Bytes(const TiffCamera32& camera);

// An atmospheric table (tag 34532) with the given grids; the transmission at distance row
// d and water-content column w is table(d, w) (x 1000).
struct TiffAtmRecipe {
    std::int16_t lowC = -20, highC = 40;
    std::vector<std::uint16_t> curve = {2, 5, 10, 20};
    std::vector<std::int16_t> distances = {0, 100, 1000};  // 0.1 m
    std::vector<std::int16_t> water = {0, 10, 40};
    std::function<std::uint16_t(int d, int w)> table = [](int d, int w) {
        return static_cast<std::uint16_t>(1000 - 100 * d - 20 * w);
    };
};
Bytes MakeTiffAtmTable(const TiffAtmRecipe& recipe);

}  // namespace legacysynth
