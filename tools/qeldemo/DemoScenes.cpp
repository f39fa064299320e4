#include "DemoScenes.h"

#include <cstddef>
#include <cstdint>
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

// A spot on the warmest point (the scene's centre), a box around it and a line across it,
// as the camera's measurement record stores them (box: corner and size; line: its ends).
std::vector<fffsynth::Measurement> InspectionMeasurements(const fffsynth::Options& o)
{
    const auto w = static_cast<std::int16_t>(o.width);
    const auto h = static_cast<std::int16_t>(o.height);
    fffsynth::Measurement spot;
    spot.type = 1;
    spot.words = {static_cast<std::int16_t>(w / 2), static_cast<std::int16_t>(h / 2)};
    spot.colours = true;
    fffsynth::Measurement box;
    box.type = 2;
    box.words = {static_cast<std::int16_t>(w / 4), static_cast<std::int16_t>(h / 4), static_cast<std::int16_t>(w / 2),
                 static_cast<std::int16_t>(h / 2)};
    box.colours = true;
    fffsynth::Measurement line;
    line.type = 4;
    line.words = {static_cast<std::int16_t>(w / 16), static_cast<std::int16_t>(h / 2),
                  static_cast<std::int16_t>(w - w / 16), static_cast<std::int16_t>(h / 2)};
    line.colours = true;
    return {spot, box, line};
}

Scene Inspection(const char* file, const char* what, const char* location, double backgroundC, double partC)
{
    Scene scene{file, what, {}};
    fffsynth::Options& o = scene.options;
    o.width = 320;
    o.height = 240;
    o.pattern = fffsynth::Pattern::HotSpot;
    o.backgroundK = 273.15 + backgroundC;
    o.spotK = 273.15 + partC;
    o.comments = {{"Location", location}};
    FitScale(o, fffsynth::RawForTemp(o.camera, o.backgroundK - 2.0), fffsynth::RawForTemp(o.camera, o.spotK + 2.0));
    o.measurements = InspectionMeasurements(o);
    return scene;
}

}  // namespace

std::vector<Scene> InspectionScenes()
{
    return {
        Inspection("inspection-bearing.fff", "a bearing housing running warm", "Pump 3, bearing housing", 19.0, 46.5),
        Inspection("inspection-motor.fff", "a motor's terminal box with a hot connection", "Motor 7, terminal box",
                   16.0, 63.2),
        Inspection("inspection-valve.fff", "a steam valve's bonnet", "Line 2, valve V14", 21.5, 38.4),
    };
}

std::vector<SceneValue> SceneValues(const fffsynth::Options& options)
{
    // The pattern is warmest at the centre, which the spot sits on and the box and the line
    // hold: all three read the part's temperature there.
    if (options.pattern != fffsynth::Pattern::HotSpot || options.measurements.size() != 3) return {};
    return {{"Sp1", "", options.spotK}, {"Ar1", "Max", options.spotK}, {"Li1", "Max", options.spotK}};
}

}  // namespace qeldemo
