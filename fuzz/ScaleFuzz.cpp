// The scale's stored form, read where a stored state holds it: the image component's
// scale object inside an SDK state with an image, then drawn (image, colour strip,
// slider).
#include "FuzzSupport.h"
#include "scale/QelScale.h"

namespace qelfuzz {

namespace {

// A state with an image and a fixed scale.
SplicedState MakeState(float lo, float hi)
{
    Sdk sdk;
    SplicedState s;
    if (OpenImage(*sdk, "seed.fff", fffsynth::BuildFff({})) != 0) return s;
    LONG error = 0;
    (void)sdk->CQelImage::SetScale(lo, hi, 1, &error);
    s.state = SavedArchive(*sdk);
    s.part = StoredObject(*sdk->GetQelScale());
    return s;
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    seeds.Add("fixed.scale", MakeState(20.0f, 45.0f).part);
    seeds.Add("narrow.scale", MakeState(30.0f, 30.5f).part);
    Sdk sdk;
    if (OpenImage(*sdk, "seed.fff", fffsynth::BuildFff({})) == 0) seeds.Add("auto.scale", StoredObject(*sdk->GetQelScale()));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    static const SplicedState state = MakeState(20.0f, 45.0f);
    state.Load(data);
}

}  // namespace qelfuzz
