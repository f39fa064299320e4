// The AFF type-51 image record. No detection names the type: a client gets such an image
// only from a stored state that names it, so the input is the record a state holds as its
// file's raw data, loaded with PersistStreamLoad and then exercised.
#include "FuzzSupport.h"
#include "LegacySeeds.h"
#include "LegacySynth.h"
#include "imagefile/ImageTypeDetector.h"

namespace qelfuzz {

namespace {

// A state around an AFF file's record: the type-2 and type-51 files store the same objects.
RawDataState MakeState()
{
    Sdk sdk;
    if (!sdk || OpenImage(*sdk, "seed.aff", legacysynth::MakeAff({})) != 0) return {};
    return RawDataState::Of(*sdk);
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    for (const auto& [name, record] : AffSeqRecords()) seeds.Add(name, record);
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    static const RawDataState state = MakeState();
    state.Load(data, QIMG_AFF_SEQ, "affseq", Measurements::Stored);
}

}  // namespace qelfuzz
