// What a media device learns from its file, and the samples it plays from it. The file's
// bytes come from outside; every reader here stays inside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace win::mci {

using Bytes = std::vector<std::uint8_t>;

// Samples as a sound server takes them: interleaved, little-endian, signed except for
// 8 bits, which are unsigned as in a WAVE file.
struct PcmFormat {
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::uint32_t bits = 0;

    std::uint32_t FrameBytes() const { return channels * (bits / 8); }
    friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};

// What the device learnt from its file.
struct Media {
    std::uint64_t lengthUs = 0;
    // WAVE only: the sample rate, the bytes of one sample frame and the number of frames.
    std::uint32_t sampleRate = 0;
    std::uint32_t blockAlign = 0;
    std::uint64_t frames = 0;
    // WAVE only: where the frames start in the file, and how they are laid out when a sound
    // server can take them as they are (no channels when it cannot: the file is timed but
    // not heard).
    std::size_t dataOffset = 0;
    PcmFormat pcm;
};

// A RIFF WAVE file of PCM samples: the form, a "fmt " chunk and a "data" chunk. Samples
// cut off by the end of the file are not played.
std::optional<Media> ParseWave(std::span<const std::uint8_t> bytes);

// MPEG audio: an optional ID3v2 tag, then frames.
std::optional<Media> ParseMpeg(std::span<const std::uint8_t> bytes);

// The samples of a file from a point on, a piece at a time.
class PcmSource {
public:
    virtual ~PcmSource() = default;
    virtual const PcmFormat& Format() const = 0;
    // Fills `out` with the next whole frames, as many as fit; 0 at the end.
    virtual std::size_t Read(std::span<std::uint8_t> out) = 0;
};

// The frame that plays `us` microseconds in, at `rate` frames a second.
inline std::uint64_t FrameAt(std::uint64_t us, std::uint32_t rate) { return us * rate / 1000000u; }

// The WAVE file's own frames from `fromUs` on, as they are; none when a server could not
// take them.
std::unique_ptr<PcmSource> OpenWaveSamples(std::shared_ptr<const Bytes> file, const Media& media,
                                           std::uint64_t fromUs);

// The MPEG file decoded by FFmpeg into 16-bit samples from `fromUs` on, by the sound module
// (loaded on first use); none when nothing of it decodes or the module cannot be loaded.
std::unique_ptr<PcmSource> OpenMpegSamples(std::shared_ptr<const Bytes> file, std::uint64_t fromUs);

}  // namespace win::mci
