// Synthetic FFF files made from the format's tables: a header, a directory and the records
// a camera writes (pixels plain or as PNG, the camera record, optionally a palette, text
// comments, a voice comment and a record of a type the SDK does not know), in either byte
// order, one block or a sequence of equal blocks. The samples form a warm spot on a cool
// background, a gradient or a heated part, with raw values chosen from the camera's Planck
// constants (the heated part's through the radiometric model of the camera's object
// parameters), so that a reader's temperatures can be checked.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fffsynth {

// The camera record's values. The defaults make the raw value the object signal itself
// (J0 0, J1 1, emissivity 1, transmissions 1) under plausible Planck constants; a camera
// that a thermographer set up keeps the object's emissivity, its distance, the reflected
// and the atmospheric temperature and the atmosphere's transmission over that distance.
struct Camera {
    float emissivity = 1.0f;
    float distance = 0.0f;
    float reflTemp = 293.15f;
    float atmTemp = 293.15f;
    float extOptTemp = 293.15f;
    float extOptTrans = 1.0f;
    float atmTrans = 1.0f;
    float relHum = 0.5f;
    float planckR = 1.0e6f;
    float planckB = 1400.0f;
    float planckF = 1.0f;
    float alpha1 = 0.006569f;
    float alpha2 = 0.01262f;
    float beta1 = -0.002276f;
    float beta2 = -0.00667f;
    float atmX = 1.9f;
    float rangeTemp7 = 253.15f;   // at 144
    float rangeTemp6 = 393.15f;   // at 148
    float calMax = 423.15f;
    float calMin = 233.15f;
    float trustMax = 413.15f;
    float trustMin = 243.15f;
    float minScaleSpan = 2.0f;
    std::int32_t j0 = 0;
    float j1 = 1.0f;
    std::uint16_t lowRaw = 1;
    std::uint16_t highRaw = 65534;
    std::uint16_t linSwitch = 0;
    float linCoef = 0.0f;
    std::int32_t linOffset = 0;
    std::int32_t level = 12000;
    std::int32_t span = 4000;
    std::uint16_t layout = 0;
    float zoom = 1.0f;
    std::int16_t panX = 0;
    std::int16_t panY = 0;
    std::uint32_t time = 1700000000;
    std::uint16_t frameRate = 30;
    float lensValue = 0.0f;
    std::string model = "QEL Synth 320";
    std::string serial = "SN0042";
    std::string lens = "FOV 24";
    std::string filter = "NOF";
};

// WarmSpot: a disc of one temperature; HotSpot: a smooth bump, the warmest at the centre,
// falling off towards the background as a heated part does; Part: the heated part below.
enum class Pattern { WarmSpot, Gradient, HotSpot, Part };

// A machine part as an inspection image shows it (kelvin; places in stored pixels): a round
// housing of one temperature on the background, a shaft of its own temperature leaving the
// housing's centre for the right edge between two rows (both inclusive), and a hot point
// on the housing, a Gaussian bump that adds hotK - housingK at its centre pixel.
struct Part {
    int centreX = 160;
    int centreY = 120;
    int radius = 70;
    double housingK = 303.15;
    int shaftTop = 108;
    int shaftBottom = 131;
    double shaftK = 308.15;
    int hotX = 135;
    int hotY = 100;
    double hotK = 318.15;
    double hotSigma = 6.0;
};

// One item of the measurement record (record type 33) as a camera stores it. The synthetic
// record lays each item out as header, data, label (padded to 4), points (when there are
// any, placed by the offset word after the point count) and the sub-records last.
struct Measurement {
    std::uint16_t type = 1;  // 1 spot ... 10 polygon
    std::uint16_t kind = 256;
    std::uint16_t number = 1;
    std::uint16_t ownerType = 0;
    std::uint16_t ownerNumber = 0;
    std::uint16_t valueMember = 0;
    std::int16_t marker = 0;
    std::uint8_t flags = 0;
    float emissivity = 0.0f;
    float distance = 0.0f;
    float reflTemp = 0.0f;
    // The data after the header: 16-bit fields, then 32-bit fields.
    std::vector<std::int16_t> words;
    std::vector<std::uint32_t> longs;
    // Polyline and polygon vertices (the count and offset words are written for them).
    std::vector<std::pair<std::int16_t, std::int16_t>> points;
    std::u16string label;
    bool colours = false;
    std::uint16_t colourIndex = 0;
    std::uint16_t solidLabel = 0;
    std::uint32_t shapeColour = 0;
    std::uint32_t textColour = 0;
    std::uint32_t backColour = 0;
    bool position = false;
    std::uint16_t absolute = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
};

// The measurement record of the items (the last one with size 0); header, data and label
// in the given order, sub-records little-endian as cameras keep them.
std::vector<std::uint8_t> MeasurementRecord(const std::vector<Measurement>& items, bool bigEndian);

struct Options {
    // The stored pixel record's size (a half-resolution image reads as twice this).
    std::uint16_t width = 32;
    std::uint16_t height = 24;
    Pattern pattern = Pattern::WarmSpot;
    int frames = 1;
    // Header, directory and records big-endian (byte-order word 0).
    bool bigEndian = false;
    bool png = false;
    bool halfResolution = false;
    bool foreignRecord = false;
    bool palette = false;
    // Label/value pairs of the text record (none when empty).
    std::vector<std::pair<std::string, std::string>> comments;
    // The sound bytes of a voice record (none when empty).
    std::vector<std::uint8_t> voice;
    // The items of a measurement record (none when empty), and its directory version.
    std::vector<Measurement> measurements;
    std::uint32_t measureVersion = 260;
    double backgroundK = 293.15;
    double spotK = 313.15;
    Part part;
    Camera camera;
};

// The foreign record the files carry when asked for one.
inline constexpr std::uint16_t kForeignType = 0x77;
inline constexpr std::uint16_t kForeignSubtype = 5;
inline constexpr std::uint32_t kForeignVersion = 321;
inline constexpr std::uint32_t kForeignIndex = 9;
std::vector<std::uint8_t> ForeignData();

// Sound bytes for `voice`: MPEG-1 layer III frames of 32 kbit/s at 44.1 kHz (104 bytes, 1152
// samples each), silence with the length of `frames` x 26 ms, which is all a camera's voice
// comment needs to be played.
std::vector<std::uint8_t> SilentMp3(int frames);

// Sound bytes for `voice` that are heard: the same frames as SilentMp3's, each holding one
// spectral line, so that they play a steady tone of 344.5 Hz (9 x 44100 / 1152) at a
// quarter of full scale for `frames` x 26 ms.
inline constexpr double kToneMp3Hz = 9 * 44100.0 / 1152;
std::vector<std::uint8_t> ToneMp3(int frames);

// The palette record's colour count.
inline constexpr std::uint16_t kPaletteColours = 4;

// A black body's object signal at that temperature (the calibration's Planck relation).
double ObjectSignal(const Camera& camera, double kelvin);
// The atmosphere's transmission over the camera's distance, from its temperature and
// humidity and the calibration's atmospheric constants, as a camera estimates it (bounded
// to 0.4 .. 1).
double EstimatedTransmission(const Camera& camera);
// The raw value whose signal is a black body's object signal at that temperature (what an
// uncorrected reading takes it for, whatever the camera's object parameters say).
std::uint16_t RawForTemp(const Camera& camera, double kelvin);
// The raw value the camera records for an object at that temperature: what reaches the
// detector is the object's emission (emissivity times its signal), the surroundings'
// radiation it reflects (one minus the emissivity, at the reflected temperature), both
// through the atmosphere, the atmosphere's own emission, and the external optics' share
// in the same way; the raw value is that signal on the raw scale (J0, J1), rounded. A
// reader that corrects for the camera's object parameters gets the temperature back.
std::uint16_t RecordedRaw(const Camera& camera, double kelvin);
// The temperature (kelvin) the Part pattern has at (x, y).
double PartKelvin(const Options& options, int x, int y);
// The raw value the pattern puts at (x, y) of frame k (stored resolution).
std::uint16_t SampleAt(const Options& options, int frame, int x, int y);
// Whether (x, y) lies in the warm spot.
bool InSpot(const Options& options, int x, int y);

// The records of one block, in the order they are written.
struct Record {
    std::uint16_t type;
    std::uint16_t subtype;
    std::uint32_t version;
    std::uint32_t index;
    std::vector<std::uint8_t> data;
};
std::vector<Record> BuildRecords(const Options& options, int frame);
// A whole block made of records: header, directory, records in order at 4-aligned offsets.
std::vector<std::uint8_t> BuildBlock(const std::vector<Record>& records, bool bigEndian);
// The file: `frames` blocks.
std::vector<std::uint8_t> BuildFff(const Options& options);

// Writes bytes to a file; false on failure.
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace fffsynth
