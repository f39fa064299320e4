// The AFF file as a client opens it (OpenImgFile): the detection, the header and its
// directory, the type-2 image records in either byte order, their frames, the analysis
// block or the camera's own entries, and the text block.
#include "FuzzSupport.h"
#include "LegacySeeds.h"

namespace qelfuzz {

void WriteSeeds(Seeds& seeds)
{
    for (const auto& [name, file] : AffFiles()) seeds.Add(name, file);
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    Sdk sdk;
    if (!sdk || OpenImage(*sdk, "input.aff", data) != 0) return;
    Exercise(*sdk);
    CheckRoundTrips(*sdk, "aff", Measurements::Stored);
    ExerciseFrames(*sdk, "aff", Measurements::Stored);
}

}  // namespace qelfuzz
