// The synthetic FFF scenes of the demo, as `make demo` writes them: a warm spot with a text
// comment, a PNG-compressed gradient and a sequence with a voice comment. Tests and demos
// of the SDK's clients open the same scenes.
#pragma once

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
// measured on them, each with a spot 1 on the warmest point, a box around it and a line
// across it, and a location comment. Their file names are their own ("inspection-*.fff").
std::vector<Scene> InspectionScenes();

// What a stored measurement of an inspection scene reads where the scene was written with
// a known temperature: its label ("Sp1", "Ar1", "Li1"), the value ("Max", or "" for a
// spot's one value) and the kelvin the pattern has there.
struct SceneValue {
    const char* label;
    const char* value;
    double kelvin;
};
std::vector<SceneValue> SceneValues(const fffsynth::Options& options);

}  // namespace qeldemo
