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

}  // namespace qeldemo
