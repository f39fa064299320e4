// The AI/DI file as a client opens it (OpenImgFile): both detection steps, the header and
// the run of blocks, the big-endian blocks' conversion, the camera line's resampling and
// clock, and the analysis block behind a version-2 block.
#include "FuzzSupport.h"
#include "LegacySeeds.h"

namespace qelfuzz {

void WriteSeeds(Seeds& seeds)
{
    for (const auto& [name, file] : AiDiFiles()) seeds.Add(name, file);
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    Sdk sdk;
    if (!sdk || OpenImage(*sdk, "input.img", data) != 0) return;
    Exercise(*sdk);
    CheckRoundTrips(*sdk, "aidi", Measurements::Stored);
    ExerciseFrames(*sdk, "aidi", Measurements::Stored);
}

}  // namespace qelfuzz
