// Writes one synthetic file of each older format (and of each TIFF-based kind, and a
// structured-storage file of each source kind) into a folder:
//   legacywriter <folder>
#include <cstdio>
#include <string>

#include "LegacySynth.h"
#include "StgSynth.h"
#include "TiffSynth.h"

int main(int argc, char** argv)
{
    // A wrong argument count writes nothing and returns 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: legacywriter <folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    legacysynth::AiDiRecipe ai;
    ai.id = "AI01";
    // The && chain stops at the first failed write, so later older-format files are skipped.
    const bool ok = legacysynth::WriteFile(dir + "/fixed.img", legacysynth::MakeFixed({})) &&
                    legacysynth::WriteFile(dir + "/aff.img", legacysynth::MakeAff({})) &&
                    legacysynth::WriteFile(dir + "/ai.img", legacysynth::MakeAiDi(ai)) &&
                    legacysynth::WriteFile(dir + "/di.img", legacysynth::MakeAiDi({}));
    bool tiffs = true;
    for (int kind : {32, 33, 35, 36}) {
        legacysynth::TiffRecipe recipe;
        recipe.kind = kind;
        if (kind == 32 || kind == 36) recipe.make = "VOKR 32";
        // The write comes before && tiffs, so every kind is still written after an earlier
        // failure.
        tiffs = legacysynth::WriteFile(dir + "/tiff" + std::to_string(kind) + ".tif", legacysynth::MakeTiff(recipe)) && tiffs;
    }
    bool tmws = true;
    for (int source : {1, 32, 33, 35, 36, 999}) {
        legacysynth::TmwRecipe recipe;
        recipe.source = source;
        // As with the TIFF kinds, each source is written even after a failure.
        tmws = legacysynth::WriteCompoundFile(dir + "/stg" + std::to_string(source) + ".tmw",
                                              legacysynth::MakeTmwElements(recipe)) &&
               tmws;
    }
    // Returns 0 only when all three groups succeeded, otherwise 1.
    return ok && tiffs && tmws ? 0 : 1;
}
