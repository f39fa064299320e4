// A media file as the media devices read it: the WAVE or MPEG parse that the device opens
// with, then every sample the device would hand to the sound server, from the start and
// from the middle of the file, WAVE frames as they are and MPEG audio through FFmpeg (the
// sound module's decoder, linked here directly rather than loaded).
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "MciMedia.h"
#include "MciSoundModule.h"
#include "testing/WaveBytes.h"

namespace qelfuzz {

namespace {

using win::mci::Bytes;

Bytes Wave(std::uint16_t channels, std::uint16_t bits, std::uint32_t frames)
{
    const std::uint32_t align = channels * (bits / 8u);
    Bytes b = mcitest::PcmWaveHead(channels, 8000, bits, frames * align);
    for (std::uint32_t i = 0; i < frames * align; ++i) b.push_back(static_cast<std::uint8_t>(i * 37));
    return b;
}

// MPEG-1 layer III frames at 32 kbit/s and 32000 Hz (144 bytes each), behind an ID3v2 tag.
Bytes Mpeg(int frames)
{
    Bytes b = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 4, 'T', 'I', 'T', '2'};
    for (int i = 0; i < frames; ++i) {
        const std::size_t start = b.size();
        b.insert(b.end(), {0xFF, 0xFB, 0x18, 0xC4});
        b.resize(start + 144, static_cast<std::uint8_t>(i));
    }
    return b;
}

void Drain(win::mci::PcmSource* source)
{
    if (!source) return;
    std::vector<std::uint8_t> piece(4096);
    for (int guard = 0; guard < 100000 && source->Read(piece) != 0; ++guard) {
    }
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    seeds.Add("mono16.wav", Wave(1, 16, 64));
    seeds.Add("stereo8.wav", Wave(2, 8, 33));
    seeds.Add("quad24.wav", Wave(4, 24, 10));
    seeds.Add("frames.mp3", Mpeg(4));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    const auto file = std::make_shared<const Bytes>(data.begin(), data.end());
    if (const auto wave = win::mci::ParseWave(data)) {
        Drain(win::mci::OpenWaveSamples(file, *wave, 0).get());
        Drain(win::mci::OpenWaveSamples(file, *wave, wave->lengthUs / 2).get());
        Drain(win::mci::OpenWaveSamples(file, *wave, wave->lengthUs + 1).get());
    }
    if (const auto mpeg = win::mci::ParseMpeg(data)) {
        Drain(win::mci::module::DecodeMpeg(file, 0).get());
        Drain(win::mci::module::DecodeMpeg(file, mpeg->lengthUs / 2).get());
    }
}

}  // namespace qelfuzz
