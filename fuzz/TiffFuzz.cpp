// The TIFF-based camera files as a client opens them (OpenImgFile): the detection, the
// directory and its tags, the strips, the camera, calibration, parameter and atmospheric
// blocks of the 16- and 8-bit cameras, the camera block after the directory of the other
// 8-bit camera, and the frames of a sequence.
#include "FuzzSupport.h"
#include "TiffSynth.h"

namespace qelfuzz {

void WriteSeeds(Seeds& seeds)
{
    using namespace legacysynth;
    TiffRecipe t33;
    t33.kind = 33;
    t33.atmTable = MakeTiffAtmTable({});
    t33.camera.spotsValid = 2;
    t33.camera.spot1[0] = 1, t33.camera.spot1[1] = 3, t33.camera.spot1[2] = 4;
    t33.camera.spot2[0] = 1, t33.camera.spot2[1] = 8, t33.camera.spot2[2] = 9;
    seeds.Add("t33.tif", MakeTiff(t33));
    TiffRecipe strips = t33;
    strips.height = 17;
    strips.rowsPerStrip = 3;
    strips.withParamBlock = false;
    strips.make = "VOKR param text!!";
    seeds.Add("t33-strips.tif", MakeTiff(strips));
    TiffRecipe seq;
    seq.kind = 33;
    seq.frames = 3;
    seeds.Add("t33-seq.tif", MakeTiff(seq));
    TiffRecipe t35;
    t35.kind = 35;
    seeds.Add("t35.tif", MakeTiff(t35));
    TiffRecipe t32;
    t32.kind = 32;
    seeds.Add("t32.tif", MakeTiff(t32));
    t32.camera32.layout = 5;
    t32.camera32.second = 1;
    t32.camera32.flags = 0x05;
    seeds.Add("t32-newer.tif", MakeTiff(t32));
    TiffRecipe t36;
    t36.kind = 36;
    seeds.Add("t36.tif", MakeTiff(t36));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    Sdk sdk;
    if (!sdk || OpenImage(*sdk, "input.tif", data) != 0) return;
    Exercise(*sdk);
    CheckRoundTrips(*sdk, "tiff", Measurements::AsRead);
    ExerciseFrames(*sdk, "tiff", Measurements::AsRead);
}

}  // namespace qelfuzz
