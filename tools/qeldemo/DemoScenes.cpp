#include "DemoScenes.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace qeldemo {
namespace {

// MPEG-1 layer III frames of 32 kbit/s at 44.1 kHz (104 bytes, 1152 samples each): silence
// with the length of `frames` x 26 ms, which is all a voice comment of an FFF file needs to
// be played.
std::vector<std::uint8_t> SilentMp3(int frames)
{
    constexpr std::size_t kFrameBytes = 104;
    std::vector<std::uint8_t> bytes(kFrameBytes * static_cast<std::size_t>(frames), 0);
    for (int i = 0; i < frames; ++i) {
        std::uint8_t* h = bytes.data() + kFrameBytes * static_cast<std::size_t>(i);
        h[0] = 0xFF;
        h[1] = 0xFB;  // MPEG-1, layer III, no CRC
        h[2] = 0x10;  // 32 kbit/s, 44.1 kHz, no padding
        h[3] = 0xC4;  // mono
    }
    return bytes;
}

// The camera's stored scale (level in the middle, span the width, in raw units) set to
// cover the scene's raw values from `low` to `high`, as a camera's automatic scale would.
void FitScale(fffsynth::Options& o, int low, int high)
{
    o.camera.level = (low + high) / 2;
    o.camera.span = high - low;
}

}  // namespace

std::vector<Scene> DemoScenes()
{
    std::vector<Scene> scenes;

    Scene spot{"warm-spot.fff", "a warm spot on a cool background, 320 x 240, plain pixels", {}};
    spot.options.width = 320;
    spot.options.height = 240;
    spot.options.pattern = fffsynth::Pattern::HotSpot;
    spot.options.backgroundK = 291.15;
    spot.options.spotK = 318.15;
    spot.options.comments = {{"Location", "Pump 3, bearing housing"}};
    FitScale(spot.options, fffsynth::RawForTemp(spot.options.camera, spot.options.backgroundK),
             fffsynth::RawForTemp(spot.options.camera, spot.options.spotK));
    scenes.push_back(std::move(spot));

    Scene gradient{"gradient.fff", "a gradient, 320 x 240, PNG-compressed pixels", {}};
    gradient.options.width = 320;
    gradient.options.height = 240;
    gradient.options.pattern = fffsynth::Pattern::Gradient;
    gradient.options.png = true;
    const int cool = fffsynth::RawForTemp(gradient.options.camera, gradient.options.backgroundK);
    FitScale(gradient.options, cool, fffsynth::SampleAt(gradient.options, 0, 319, 239));
    scenes.push_back(std::move(gradient));

    Scene sequence{"sequence.fff", "a 10-frame sequence of a warming spot, 160 x 120, with a voice comment", {}};
    sequence.options.width = 160;
    sequence.options.height = 120;
    sequence.options.frames = 10;
    sequence.options.pattern = fffsynth::Pattern::HotSpot;
    sequence.options.voice = SilentMp3(40);
    FitScale(sequence.options, fffsynth::RawForTemp(sequence.options.camera, sequence.options.backgroundK),
             fffsynth::SampleAt(sequence.options, 9, 80, 60));
    scenes.push_back(std::move(sequence));
    return scenes;
}

}  // namespace qeldemo
