// FFF files and sequences as a client opens them: OpenImgFile, then a walk through the
// frames of a sequence, drawing after each step.
#include "FuzzSupport.h"

namespace qelfuzz {

void WriteSeeds(Seeds& seeds)
{
    for (const auto& [name, file] : SynthFffFiles()) seeds.Add(name, file);
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    Sdk sdk;
    if (!sdk) return;
    if (OpenImage(*sdk, "input.fff", data) != 0) return;
    Exercise(*sdk);
    CheckRoundTrips(*sdk, "fff", Measurements::Stored);
    LONG error = 0;
    (void)sdk->CQelImage::MoveNext(&error);
    if (error == 0) {
        Exercise(*sdk);
        CheckRoundTrips(*sdk, "fff-next", Measurements::Stored);
    }
    (void)sdk->CQelImage::MoveLast(&error);
    (void)sdk->CQelImage::MovePrev(&error);
    if (error == 0) Exercise(*sdk);
}

}  // namespace qelfuzz
