// Synthetic structured-storage (.tmw) files: the streams the acquisition programs wrote
// ("Camera Details" and "Temperature Information" as serialized objects, "Image Block"
// with its 24-byte header and bottom-up rows, the tools and isotherms), the 68-byte derived
// data record, and the compound file that holds them. A recipe describes one file of a
// source kind (the fixed-size camera, the TIFF-based cameras or a plain picture); every
// field a reader interprets comes from it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LegacySynth.h"
#include "TiffSynth.h"

namespace legacysynth {

// One element of a compound file, depth first: a storage (no data) or a stream.
struct StgElement {
    int level = 0;
    bool storage = false;
    std::string name;
    Bytes data;
};

// The derived data record ("VOKR Data"), field by field; -1 and 0 mark "no value" as the
// record's own defaults do.
struct DerivedRecipe {
    float zoom = -1.0f;
    std::uint16_t ambUnit = 0;  // 2 Celsius, 4 kelvin, 8 Fahrenheit
    float amb = 0.0f;
    std::uint16_t scaleUnit = 0;  // 1 object signal, 2 Celsius, 4 kelvin, 8 Fahrenheit, 16 raw
    float scaleFirst = -1.0f, scaleSecond = -1.0f;
    float distance = -1.0f, estTrans = 0.0f, optTemp = 0.0f, optTrans = 0.0f, atmTemp = 0.0f, humidity = 0.0f;
    std::uint16_t unitKind = 0;  // the tools' unit kind
};
Bytes MakeDerivedRecord(const DerivedRecipe& recipe);

// A serialized class record: 0xFFFF, schema 1, the name's length and the name.
Bytes StgClassRecord(const std::string& name);
// "Camera Details": the class record, 4 bytes, the display name (a length byte and the
// characters), the compared bytes, then the source's own block.
Bytes StgCameraDetails(const std::string& cls, const std::string& display, const Bytes& after, const Bytes& block);
// "Image Block": {row length, width, height, 10 bytes, bytes per sample}, then the rows
// bottom-up; sample (x, y), counted from the top, is value(x, y).
Bytes StgPicture(std::int32_t rowLength, std::int32_t width, std::int32_t height, std::uint16_t bytesPerSample,
                 const std::function<std::uint16_t(int x, int y)>& value);

// One spot tool ("CSpotToolObj") and one isotherm ("CIsoTool") as the programs stored them.
struct StgSpot {
    std::int16_t number = 1;
    std::int16_t x = 0, y = 0;  // pixels
    bool reflected = false;     // with its own reflected temperature (in the file's unit kind)
    float reflValue = 0.0f;
    bool emissivity = false;
    float emisValue = 0.0f;
};
struct StgIsotherm {
    std::int16_t number = 0;
    float low = 0.0f, high = 0.0f;
    std::int16_t unitKind = 2;
};
Bytes StgImageTools(const std::vector<StgSpot>& spots);
Bytes StgIsotherms(const std::vector<StgIsotherm>& isotherms);

struct TmwRecipe {
    // 1 the fixed-size camera, 32, 33, 35, 36 the TIFF-based ones, 999 a plain picture.
    int source = 33;
    std::int32_t width = 32, height = 24;  // the fixed-size camera is always 140 x 140
    std::uint16_t plainBytesPerSample = 2;
    FixedRecipe fixed;
    TiffCamera camera;
    TiffCalibration calibration;
    TiffCamera32 camera32;
    // "Temperature Information" (sources 33 and 35 need it): the unit words at 2 and 4 of
    // its parameters (the scale's unit, the tools' unit kind) and its tail.
    std::uint16_t tempScaleUnit = 0, tempUnitKind = 2;
    float tail[3] = {-1.0f, -1.0f, 0.0f};
    // A "VOKR Data" stream of the file's own; without it the SDK derives one.
    std::optional<DerivedRecipe> derived;
    std::vector<StgSpot> spots;
    std::vector<StgIsotherm> isotherms;
    // Streams and storages no reader interprets, kept by every save.
    std::vector<StgElement> extra;
    // The sample at (x, y) from the top.
    std::function<std::uint16_t(int x, int y)> sample = [](int x, int y) {
        return static_cast<std::uint16_t>(1500 + 10 * x + 20 * y);
    };
};
std::vector<StgElement> MakeTmwElements(const TmwRecipe& recipe);

// Writes the elements as a compound file through the platform's structured storage;
// false when the storage refuses one.
bool WriteCompoundFile(const std::string& path, const std::vector<StgElement>& elements);

}  // namespace legacysynth
