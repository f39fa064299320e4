// Image pairing over arbitrary lists of file names, as a drop or a quick report hands them
// to the wizard; the checks are in ImagePairingFuzzCheck.cpp.
#include "FuzzSupport.h"
#include "ImagePairingFuzz.h"

namespace qelfuzz {

void WriteSeeds(Seeds& seeds)
{
    for (const auto& [name, bytes] : pairfuzz::Seeds()) seeds.Add(name, bytes);
}

void FuzzOne(std::span<const std::uint8_t> data) { pairfuzz::Check(data); }

}  // namespace qelfuzz
