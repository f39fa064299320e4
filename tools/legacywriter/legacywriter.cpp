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
    legacysynth::AiDiSpec ai;
    ai.id = "AI01";
    const bool ok = legacysynth::WriteFile(dir + "/fixed.img", legacysynth::MakeFixed({})) &&
                    legacysynth::WriteFile(dir + "/aff.img", legacysynth::MakeAff({})) &&
                    legacysynth::WriteFile(dir + "/ai.img", legacysynth::MakeAiDi(ai)) &&
                    legacysynth::WriteFile(dir + "/di.img", legacysynth::MakeAiDi({}));
    return ok ? 0 : 1;
}
