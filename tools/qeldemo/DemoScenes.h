// The synthetic FFF scenes of the demo, as `make demo` writes them: a warm spot with a text
// comment, a PNG-compressed gradient and a sequence with a voice comment. Tests and demos
// of the SDK's clients open the same scenes.
#pragma once

#include <string>
#include <vector>

#include "FffSynth.h"

namespace qeldemo {

struct Scene {
    const char* file;
    const char* what;
    fffsynth::Options options;
};

std::vector<Scene> DemoScenes();

// The demo's inspection images: heated parts as a camera saves them after a thermographer
// set the object parameters and measured on them, each with a spot 1 on the housing, a box
// around its hot point and a line across its shaft (three different temperatures), a
// location comment, and its own date and time. Their file names are their own
// ("inspection-*.fff").
std::vector<Scene> InspectionScenes();

// The inspection template's example image, made the same way: none of the images a report
// is made of ("template-example.fff").
Scene ExampleScene();

// What each stored measurement of an inspection scene reads, from the scene's temperatures
// alone: its label ("Sp1", "Ar1", "Li1"), the value ("Max", or "" for a spot's one value)
// and the warmest kelvin of the scene over the measurement's pixels.
struct SceneValue {
    std::string label;
    std::string value;
    double kelvin;
};
std::vector<SceneValue> SceneValues(const fffsynth::Options& options);

}  // namespace qeldemo
