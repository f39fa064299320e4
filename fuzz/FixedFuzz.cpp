// The fixed-size file as a client opens it (OpenImgFile): the detection chain, the header
// and its two interlaced fields, the camera's spot and isotherms.
#include "FuzzSupport.h"
#include "LegacySeeds.h"

namespace qelfuzz {

void WriteSeeds(Seeds& seeds)
{
    for (const auto& [name, file] : FixedFiles()) seeds.Add(name, file);
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    Sdk sdk;
    if (!sdk || OpenImage(*sdk, "input.img", data) != 0) return;
    Exercise(*sdk);
    CheckRoundTrips(*sdk, "fixed");
}

}  // namespace qelfuzz
