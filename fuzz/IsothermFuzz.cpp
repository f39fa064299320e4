// The isotherms' stored form, read where a stored state holds it: the bitmap component's
// isotherm list inside an SDK state with an image, then drawn.
#include "FuzzSupport.h"
#include "isotherm/IsoList.h"

namespace qelfuzz {

namespace {

// A state with an image and isotherms of several types.
SplicedState MakeState(int count)
{
    Sdk sdk;
    SplicedState s;
    if (OpenImage(*sdk, "seed.fff", fffsynth::BuildFff({})) != 0) return s;
    LONG error = 0;
    for (int k = 0; k < count; ++k)
        (void)sdk->CQelDib::AddISO(static_cast<SHORT>(k % 4), 295.0 + 3 * k, 300.0 + 4 * k, 1, &error);
    s.state = SavedArchive(*sdk);
    s.part = StoredObject(*sdk->GetIsoList());
    return s;
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    seeds.Add("none.iso", MakeState(0).part);
    seeds.Add("one.iso", MakeState(1).part);
    seeds.Add("four.iso", MakeState(4).part);
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    static const SplicedState state = MakeState(2);
    state.Load(data);
}

}  // namespace qelfuzz
