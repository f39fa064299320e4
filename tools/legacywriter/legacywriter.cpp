// Writes one synthetic file of each older format into a folder:
//   legacywriter <folder>
#include <cstdio>
#include <string>

#include "LegacySynth.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: legacywriter <folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = legacysynth::WriteFile(dir + "/fixed.img", legacysynth::MakeFixed({}));
    return ok ? 0 : 1;
}
