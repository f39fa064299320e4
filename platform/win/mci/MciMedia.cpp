/*
 * Parses WAVE and MPEG audio into a Media summary of length and, for WAVE, frame layout, and reads
 * a WAVE file's PCM frames from a chosen point. ParseWave walks RIFF chunks until it reaches a
 * "data" chunk that follows a "fmt " chunk. ParseMpeg skips an ID3v2 tag and sums the durations of
 * the frames it finds. OpenWaveSamples checks a Media against the real file size before it builds
 * a WaveSamples, which copies whole frames out of the shared bytes between at_ and end_.
 */
#include "MciMedia.h"

#include <algorithm>
#include <cstring>

namespace win::mci {

namespace {

// Little-endian read with no bounds check: the caller must know that at + 3 is inside b.
std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t Le16(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

bool HasTag(std::span<const std::uint8_t> b, std::size_t at, const char* tag)
{
    // The size check comes first, so a tag that would run past the end gives false instead of a
    // read out of range.
    return at + 4 <= b.size() && std::equal(tag, tag + 4, b.begin() + static_cast<std::ptrdiff_t>(at));
}

// ---- WAVE ------------------------------------------------------------------------------------

class WaveSamples final : public PcmSource {
public:
    WaveSamples(std::shared_ptr<const Bytes> file, const Media& media, std::uint64_t fromFrame)
        : file_(std::move(file)), format_(media.pcm), at_(media.dataOffset),
          end_(media.dataOffset + static_cast<std::size_t>(media.frames) * media.blockAlign)
    {
        // fromFrame is clamped to frames, so at_ never passes end_: with 100 frames and fromFrame
        // 150, at_ equals end_ and Read returns 0.
        at_ += static_cast<std::size_t>(std::min(fromFrame, media.frames)) * media.blockAlign;
    }

    const PcmFormat& Format() const override { return format_; }

    std::size_t Read(std::span<std::uint8_t> out) override
    {
        const std::size_t frame = format_.FrameBytes();
        // Rounds down to whole frames: 1002 bytes of room with 4-byte frames gives 1000. at_ never
        // exceeds end_, so the subtraction cannot wrap.
        const std::size_t n = std::min(out.size(), end_ - at_) / frame * frame;
        std::memcpy(out.data(), file_->data() + at_, n);
        at_ += n;
        return n;
    }

private:
    std::shared_ptr<const Bytes> file_;
    PcmFormat format_;
    std::size_t at_;
    std::size_t end_;
};

}  // namespace

std::optional<Media> ParseWave(std::span<const std::uint8_t> b)
{
    // The 12-byte form header must be "RIFF", then a size, then "WAVE".
    if (b.size() < 12 || !HasTag(b, 0, "RIFF") || !HasTag(b, 8, "WAVE")) return std::nullopt;
    std::optional<Media> media;
    bool haveFormat = false;
    Media m;
    std::uint16_t channels = 0, bits = 0;
    std::size_t at = 12;
    // A chunk needs its 8-byte header. at never exceeds b.size(), because next is checked against
    // the size before it is taken.
    while (b.size() - at >= 8) {
        const std::uint32_t size = Le32(b, at + 4);
        const std::size_t body = at + 8;
        // A chunk that claims more than remains counts only the bytes present, so a cut-off data
        // chunk gives fewer frames.
        const std::size_t avail = std::min<std::size_t>(size, b.size() - body);
        if (HasTag(b, at, "fmt ")) {
            if (avail < 16) return std::nullopt;
            const std::uint16_t tag = Le16(b, body);
            channels = Le16(b, body + 2);
            m.sampleRate = Le32(b, body + 4);
            m.blockAlign = Le16(b, body + 12);
            bits = Le16(b, body + 14);
            // Only format tag 1 (integer PCM) is accepted. The zero checks keep the divisions by
            // blockAlign and sampleRate below safe.
            if (tag != 1 || channels == 0 || m.sampleRate == 0 || m.blockAlign == 0) return std::nullopt;
            haveFormat = true;
        } else if (HasTag(b, at, "data")) {
            if (!haveFormat) return std::nullopt;
            // With 10000 data bytes and blockAlign 4 this gives 2500 frames, and at 44100 Hz 2500
            // * 1000000 / 44100 = 56689 µs.
            m.frames = avail / m.blockAlign;
            m.lengthUs = m.frames * 1000000u / m.sampleRate;
            m.dataOffset = body;
            // Samples of other sizes, or frames padded beyond their samples, are timed but
            // not heard.
            if ((bits == 8 || bits == 16 || bits == 24 || bits == 32) &&
                m.blockAlign == static_cast<std::uint32_t>(channels) * (bits / 8u))
                m.pcm = PcmFormat{m.sampleRate, channels, bits};
            media = m;
            break;
        }
        // Chunks are padded to an even length.
        const std::uint64_t next = static_cast<std::uint64_t>(body) + size + (size & 1u);
        // A chunk that runs past the end stops the search, and media stays empty unless "data" was
        // already found.
        if (next > b.size()) break;
        at = static_cast<std::size_t>(next);
    }
    return media;
}

// Bytes that are not a frame are passed over one at a time until the next frame header.
std::optional<Media> ParseMpeg(std::span<const std::uint8_t> b)
{
    static constexpr int kBitrates[2][3][15] = {
        // MPEG-1: layers I, II, III
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        // MPEG-2 and 2.5: layers I, II, III
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
    };
    static constexpr int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

    std::size_t at = 0;
    if (b.size() >= 10 && b[0] == 'I' && b[1] == 'D' && b[2] == '3') {
        // The ID3v2 size keeps 7 bits per byte. Flag 0x10 adds a 10-byte footer. at may land past
        // the end, and the loop test then ends at once.
        const std::size_t tagSize = (static_cast<std::size_t>(b[6] & 0x7F) << 21) | ((b[7] & 0x7F) << 14) |
                                    ((b[8] & 0x7F) << 7) | (b[9] & 0x7F);
        at = 10 + tagSize + ((b[5] & 0x10) ? 10 : 0);
    }
    Media m;
    std::uint64_t frames = 0;
    // at < b.size() is tested first, so b.size() - at cannot wrap.
    while (at < b.size() && b.size() - at >= 4) {
        const std::uint8_t h1 = b[at + 1], h2 = b[at + 2];
        const int version = (h1 >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
        const int layer = (h1 >> 1) & 3;    // 1: III, 2: II, 3: I
        const int bitrateIndex = h2 >> 4;
        const int rateIndex = (h2 >> 2) & 3;
        // Requires the 11 sync bits and rejects reserved version, layer, bitrate and rate codes.
        const bool header = b[at] == 0xFF && (h1 & 0xE0) == 0xE0 && version != 1 && layer != 0 && bitrateIndex != 0 &&
                            bitrateIndex != 15 && rateIndex != 3;
        if (!header) {
            ++at;
            continue;
        }
        const bool mpeg1 = version == 3;
        const int layerIndex = 3 - layer;  // 0: I, 1: II, 2: III
        const int bitrate = kBitrates[mpeg1 ? 0 : 1][layerIndex][bitrateIndex] * 1000;
        const int rate = kRates[version == 3 ? 0 : version == 2 ? 1 : 2][rateIndex];
        const int padding = (h2 >> 1) & 1;
        std::size_t length;
        int samples;
        if (layerIndex == 0) {
            length = static_cast<std::size_t>((12 * bitrate / rate + padding) * 4);
            samples = 384;
        } else if (layerIndex == 2 && !mpeg1) {
            length = static_cast<std::size_t>(72 * bitrate / rate + padding);
            samples = 576;
        } else {
            // MPEG-1 Layer III at 128 kbps and 44100 Hz: 144 * 128000 / 44100 = 417 bytes, plus 1
            // when padded.
            length = static_cast<std::size_t>(144 * bitrate / rate + padding);
            samples = 1152;
        }
        if (length < 4 || length > b.size() - at) break;  // a frame cut off is not played
        // A 1152-sample frame at 44100 Hz adds 26122 µs.
        m.lengthUs += static_cast<std::uint64_t>(samples) * 1000000u / static_cast<std::uint64_t>(rate);
        ++frames;
        at += length;
    }
    if (frames == 0) return std::nullopt;
    return m;
}

std::unique_ptr<PcmSource> OpenWaveSamples(std::shared_ptr<const Bytes> file, const Media& media,
                                           std::uint64_t fromUs)
{
    // Returns null when the frames are not in a playable layout, and for a WAVE file that is timed
    // but not heard.
    if (!file || media.pcm.FrameBytes() == 0 || media.pcm.FrameBytes() != media.blockAlign) return nullptr;
    // Checks again that every frame lies inside this file, so WaveSamples never reads past the
    // buffer.
    if (media.dataOffset > file->size() || media.frames > (file->size() - media.dataOffset) / media.blockAlign)
        return nullptr;
    // A start at or past the end gives frames, so the first Read returns 0. For example, 500000 µs
    // at 44100 Hz is frame 22050.
    const std::uint64_t from = fromUs >= media.lengthUs ? media.frames : FrameAt(fromUs, media.sampleRate);
    return std::make_unique<WaveSamples>(std::move(file), media, from);
}

}  // namespace win::mci
