#include "DemoScenes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

namespace qeldemo {
namespace {

// The camera's stored scale (level in the middle, span the width, in raw units) set to
// cover the scene's raw values from `low` to `high`, as a camera's automatic scale would.
void FitScale(fffsynth::Options& o, int low, int high)
{
    o.camera.level = (low + high) / 2;
    o.camera.span = high - low;
}

}  // namespace

std::vector<Scene> DemoScenes()
{
    std::vector<Scene> scenes;

    Scene spot{"warm-spot.fff", "a warm spot on a cool background, 320 x 240, plain pixels", {}};
    spot.options.width = 320;
    spot.options.height = 240;
    spot.options.pattern = fffsynth::Pattern::HotSpot;
    spot.options.backgroundK = 291.15;
    spot.options.spotK = 318.15;
    spot.options.comments = {{"Location", "Pump 3, bearing housing"}};
    FitScale(spot.options, fffsynth::RawForTemp(spot.options.camera, spot.options.backgroundK),
             fffsynth::RawForTemp(spot.options.camera, spot.options.spotK));
    scenes.push_back(std::move(spot));

    Scene gradient{"gradient.fff", "a gradient, 320 x 240, PNG-compressed pixels", {}};
    gradient.options.width = 320;
    gradient.options.height = 240;
    gradient.options.pattern = fffsynth::Pattern::Gradient;
    gradient.options.png = true;
    const int cool = fffsynth::RawForTemp(gradient.options.camera, gradient.options.backgroundK);
    FitScale(gradient.options, cool, fffsynth::SampleAt(gradient.options, 0, 319, 239));
    scenes.push_back(std::move(gradient));

    Scene sequence{"sequence.fff", "a 10-frame sequence of a warming spot, 160 x 120, with a voice comment", {}};
    sequence.options.width = 160;
    sequence.options.height = 120;
    sequence.options.frames = 10;
    sequence.options.pattern = fffsynth::Pattern::HotSpot;
    sequence.options.voice = fffsynth::ToneMp3(40);
    FitScale(sequence.options, fffsynth::RawForTemp(sequence.options.camera, sequence.options.backgroundK),
             fffsynth::SampleAt(sequence.options, 9, 80, 60));
    scenes.push_back(std::move(sequence));
    return scenes;
}

namespace {

// Where a thermographer measured on a part: a spot on the housing away from the hot point,
// a box around the hot point and a line across the shaft, as the camera's measurement
// record stores them (spot: its place; box: corner and size; line: its ends).
std::vector<fffsynth::Measurement> InspectionMeasurements(const fffsynth::Part& p)
{
    fffsynth::Measurement spot;
    spot.type = 1;
    spot.words = {static_cast<std::int16_t>(p.centreX + 25), static_cast<std::int16_t>(p.centreY + 25)};
    spot.colours = true;
    fffsynth::Measurement box;
    box.type = 2;
    box.words = {static_cast<std::int16_t>(p.hotX - 25), static_cast<std::int16_t>(p.hotY - 25), 50, 50};
    box.colours = true;
    fffsynth::Measurement line;
    line.type = 4;
    const auto across = static_cast<std::int16_t>(p.centreX + p.radius + 45);
    line.words = {across, static_cast<std::int16_t>(p.shaftTop - 18), across,
                  static_cast<std::int16_t>(p.shaftBottom + 18)};
    line.colours = true;
    return {spot, box, line};
}

// The object parameters a thermographer sets for a part: its emissivity, its distance, the
// reflected temperature of what it faces and the air's temperature, and the transmission
// the camera estimates over that distance.
struct Setup {
    double emissivity;
    double distance;
    double reflectedC;
    double airC;
    std::uint32_t time;  // seconds since 1970, UTC
};

struct Temperatures {
    double backgroundC;
    double housingC;
    double shaftC;
    double hotC;
};

Scene Inspection(const char* file, const char* what, const char* location, const Temperatures& t, const Setup& setup)
{
    Scene scene{file, what, {}};
    fffsynth::Options& o = scene.options;
    o.width = 320;
    o.height = 240;
    o.pattern = fffsynth::Pattern::Part;
    o.backgroundK = 273.15 + t.backgroundC;
    o.part.housingK = 273.15 + t.housingC;
    o.part.shaftK = 273.15 + t.shaftC;
    o.part.hotK = 273.15 + t.hotC;
    o.camera.emissivity = static_cast<float>(setup.emissivity);
    o.camera.distance = static_cast<float>(setup.distance);
    o.camera.reflTemp = static_cast<float>(273.15 + setup.reflectedC);
    o.camera.atmTemp = static_cast<float>(273.15 + setup.airC);
    o.camera.atmTrans = static_cast<float>(fffsynth::EstimatedTransmission(o.camera));
    o.camera.time = setup.time;
    o.comments = {{"Location", location}};
    const double coolest = std::min({t.backgroundC, t.housingC, t.shaftC});
    const double warmest = std::max({t.housingC, t.shaftC, t.hotC});
    FitScale(o, fffsynth::RecordedRaw(o.camera, 273.15 + coolest - 2.0),
             fffsynth::RecordedRaw(o.camera, 273.15 + warmest + 2.0));
    o.measurements = InspectionMeasurements(o.part);
    return scene;
}

// The pixels of a stored measurement's place: a spot's one pixel, a box's pixels edges
// included, a line's pixels one per step along its longer side.
std::vector<std::pair<int, int>> PlacePixels(const fffsynth::Measurement& m)
{
    std::vector<std::pair<int, int>> pixels;
    const auto& w = m.words;
    if (m.type == 1 && w.size() >= 2) {
        pixels.emplace_back(w[0], w[1]);
    } else if (m.type == 2 && w.size() >= 4) {
        for (int y = w[1]; y <= w[1] + w[3]; ++y)
            for (int x = w[0]; x <= w[0] + w[2]; ++x) pixels.emplace_back(x, y);
    } else if (m.type == 4 && w.size() >= 4) {
        const int steps = std::max(std::abs(w[2] - w[0]), std::abs(w[3] - w[1]));
        for (int i = 0; i <= steps; ++i) {
            const double f = steps == 0 ? 0.0 : static_cast<double>(i) / steps;
            pixels.emplace_back(static_cast<int>(std::lround(w[0] + f * (w[2] - w[0]))),
                                static_cast<int>(std::lround(w[1] + f * (w[3] - w[1]))));
        }
    }
    return pixels;
}

}  // namespace

std::vector<Scene> InspectionScenes()
{
    return {
        Inspection("inspection-bearing.fff", "a bearing housing running warm", "Pump 3, bearing housing",
                   {19.0, 34.1, 39.4, 46.5}, {0.95, 3.0, 22.0, 19.0, 1773738845}),
        Inspection("inspection-motor.fff", "a motor's terminal box with a hot connection", "Motor 7, terminal box",
                   {16.0, 29.5, 41.9, 63.1}, {0.90, 4.5, 12.5, 16.0, 1773739908}),
        Inspection("inspection-valve.fff", "a steam valve's bonnet", "Line 2, valve V14", {21.5, 38.4, 52.6, 57.0},
                   {0.92, 2.5, 28.0, 21.5, 1773741737}),
    };
}

Scene ExampleScene()
{
    return Inspection("template-example.fff", "a fan's drive end, the template's example image", "Fan 2, drive end",
                      {18.5, 27.6, 31.0, 35.9}, {0.94, 2.0, 20.5, 18.5, 1771922730});
}

std::vector<SceneValue> SceneValues(const fffsynth::Options& options)
{
    if (options.pattern != fffsynth::Pattern::Part) return {};
    std::vector<SceneValue> values;
    int spots = 0, boxes = 0, lines = 0;
    for (const fffsynth::Measurement& m : options.measurements) {
        const std::vector<std::pair<int, int>> pixels = PlacePixels(m);
        if (pixels.empty()) continue;
        double warmest = 0.0;
        for (const auto& [x, y] : pixels) warmest = std::max(warmest, fffsynth::PartKelvin(options, x, y));
        if (m.type == 1) values.push_back({"Sp" + std::to_string(++spots), "", warmest});
        else if (m.type == 2) values.push_back({"Ar" + std::to_string(++boxes), "Max", warmest});
        else values.push_back({"Li" + std::to_string(++lines), "Max", warmest});
    }
    return values;
}

}  // namespace qeldemo
