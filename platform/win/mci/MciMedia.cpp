#include "MciMedia.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace win::mci {

namespace {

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
    return at + 4 <= b.size() && std::equal(tag, tag + 4, b.begin() + static_cast<std::ptrdiff_t>(at));
}

std::uint64_t FrameAt(std::uint64_t us, std::uint32_t rate) { return us * rate / 1000000u; }

// ---- WAVE ------------------------------------------------------------------------------------

class WaveSamples final : public PcmSource {
public:
    WaveSamples(std::shared_ptr<const Bytes> file, const Media& media, std::uint64_t fromFrame)
        : file_(std::move(file)), format_(media.pcm), at_(media.dataOffset),
          end_(media.dataOffset + static_cast<std::size_t>(media.frames) * media.blockAlign)
    {
        at_ += static_cast<std::size_t>(std::min(fromFrame, media.frames)) * media.blockAlign;
    }

    const PcmFormat& Format() const override { return format_; }

    std::size_t Read(std::span<std::uint8_t> out) override
    {
        const std::size_t frame = format_.FrameBytes();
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

// ---- MPEG through FFmpeg ---------------------------------------------------------------------

// FFmpeg reads the file from memory through these.
struct MemoryFile {
    std::shared_ptr<const Bytes> bytes;
    std::size_t at = 0;
};

int ReadMemory(void* opaque, std::uint8_t* buf, int size)
{
    auto* f = static_cast<MemoryFile*>(opaque);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(size, 0)), f->bytes->size() - f->at);
    if (n == 0) return AVERROR_EOF;
    std::memcpy(buf, f->bytes->data() + f->at, n);
    f->at += n;
    return static_cast<int>(n);
}

std::int64_t SeekMemory(void* opaque, std::int64_t offset, int whence)
{
    auto* f = static_cast<MemoryFile*>(opaque);
    const auto size = static_cast<std::int64_t>(f->bytes->size());
    std::int64_t to;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return size;
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = static_cast<std::int64_t>(f->at) + offset; break;
    case SEEK_END: to = size + offset; break;
    default: return AVERROR(EINVAL);
    }
    if (to < 0 || to > size) return AVERROR(EINVAL);
    f->at = static_cast<std::size_t>(to);
    return to;
}

// One decoded sample as a 16-bit one.
std::int16_t ToS16(const std::uint8_t* p, AVSampleFormat packed)
{
    // As FFmpeg's own conversion rounds: full scale is 32768, clipped at the top.
    auto clamp = [](double v) {
        return static_cast<std::int16_t>(std::clamp(std::lrint(std::clamp(v, -2.0, 2.0) * 32768.0), -32768l, 32767l));
    };
    switch (packed) {
    case AV_SAMPLE_FMT_U8: return static_cast<std::int16_t>((p[0] - 128) * 256);
    case AV_SAMPLE_FMT_S16: {
        std::int16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case AV_SAMPLE_FMT_S32: {
        std::int32_t v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<std::int16_t>(v >> 16);
    }
    case AV_SAMPLE_FMT_S64: {
        std::int64_t v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<std::int16_t>(v >> 48);
    }
    case AV_SAMPLE_FMT_FLT: {
        float v;
        std::memcpy(&v, p, sizeof v);
        return std::isfinite(v) ? clamp(v) : 0;
    }
    case AV_SAMPLE_FMT_DBL: {
        double v;
        std::memcpy(&v, p, sizeof v);
        return std::isfinite(v) ? clamp(v) : 0;
    }
    default: return 0;
    }
}

class MpegSamples final : public PcmSource {
public:
    ~MpegSamples() override
    {
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        avcodec_free_context(&codec_);
        avformat_close_input(&format_);
        if (io_) {
            av_freep(&io_->buffer);
            avio_context_free(&io_);
        }
    }

    // Opens the decoder and decodes up to the frame at `fromUs`; false when nothing decodes.
    bool Open(std::shared_ptr<const Bytes> file, std::uint64_t fromUs)
    {
        memory_.bytes = std::move(file);
        constexpr int kBuffer = 4096;
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBuffer));
        if (!buffer) return false;
        io_ = avio_alloc_context(buffer, kBuffer, 0, &memory_, ReadMemory, nullptr, SeekMemory);
        if (!io_) {
            av_free(buffer);
            return false;
        }
        format_ = avformat_alloc_context();
        if (!format_) return false;
        format_->pb = io_;
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        // The device was opened as MPEG audio: no other demuxer is asked.
        if (avformat_open_input(&format_, nullptr, av_find_input_format("mp3"), nullptr) < 0) return false;
        if (avformat_find_stream_info(format_, nullptr) < 0) return false;
        stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (stream_ < 0) return false;
        const AVCodec* decoder = avcodec_find_decoder(format_->streams[stream_]->codecpar->codec_id);
        if (!decoder) return false;
        codec_ = avcodec_alloc_context3(decoder);
        if (!codec_ || avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar) < 0)
            return false;
        codec_->pkt_timebase = format_->streams[stream_]->time_base;
        if (avcodec_open2(codec_, decoder, nullptr) < 0) return false;
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (!packet_ || !frame_) return false;
        if (!NextFrame()) return false;
        pcm_.rate = static_cast<std::uint32_t>(frame_->sample_rate);
        pcm_.channels = static_cast<std::uint32_t>(frame_->ch_layout.nb_channels);
        pcm_.bits = 16;
        if (pcm_.rate == 0 || pcm_.channels == 0 || pcm_.channels > 8) return false;
        // Decoding is the only way to the frame wanted: what comes before it is passed over.
        std::uint64_t skip = FrameAt(fromUs, pcm_.rate);
        while (skip > 0) {
            const std::uint64_t left = static_cast<std::uint64_t>(frame_->nb_samples) - used_;
            if (skip < left) {
                used_ += static_cast<int>(skip);
                break;
            }
            skip -= left;
            if (!NextFrame() || !SameFormat()) {
                ended_ = true;
                break;
            }
        }
        return true;
    }

    const PcmFormat& Format() const override { return pcm_; }

    std::size_t Read(std::span<std::uint8_t> out) override
    {
        const std::size_t frameBytes = pcm_.FrameBytes();
        std::size_t written = 0;
        while (!ended_ && out.size() - written >= frameBytes) {
            if (used_ >= frame_->nb_samples) {
                if (!NextFrame() || !SameFormat()) {
                    ended_ = true;
                    break;
                }
                continue;
            }
            const auto fmt = static_cast<AVSampleFormat>(frame_->format);
            const AVSampleFormat packed = av_get_packed_sample_fmt(fmt);
            const bool planar = av_sample_fmt_is_planar(fmt) != 0;
            const int size = av_get_bytes_per_sample(fmt);
            const auto frames = std::min<std::size_t>((out.size() - written) / frameBytes,
                                                      static_cast<std::size_t>(frame_->nb_samples - used_));
            for (std::size_t i = 0; i < frames; ++i) {
                const auto s = static_cast<std::size_t>(used_) + i;
                for (std::uint32_t c = 0; c < pcm_.channels; ++c) {
                    const std::uint8_t* p = planar ? frame_->extended_data[c] + s * size
                                                   : frame_->extended_data[0] + (s * pcm_.channels + c) * size;
                    const auto v = static_cast<std::uint16_t>(ToS16(p, packed));
                    out[written++] = static_cast<std::uint8_t>(v);
                    out[written++] = static_cast<std::uint8_t>(v >> 8);
                }
            }
            used_ += static_cast<int>(frames);
        }
        return written;
    }

private:
    bool SameFormat() const
    {
        return static_cast<std::uint32_t>(frame_->sample_rate) == pcm_.rate &&
               static_cast<std::uint32_t>(frame_->ch_layout.nb_channels) == pcm_.channels;
    }

    // The next decoded frame with samples in it; false at the end or when decoding fails
    // for good. A packet the decoder refuses is passed over.
    bool NextFrame()
    {
        used_ = 0;
        for (;;) {
            const int got = avcodec_receive_frame(codec_, frame_);
            if (got == 0) {
                if (frame_->nb_samples > 0 && frame_->ch_layout.nb_channels > 0) return true;
                continue;
            }
            if (got != AVERROR(EAGAIN) || draining_) return false;
            const int read = av_read_frame(format_, packet_);
            if (read < 0) {
                draining_ = true;
                if (avcodec_send_packet(codec_, nullptr) < 0) return false;
                continue;
            }
            if (packet_->stream_index == stream_) (void)avcodec_send_packet(codec_, packet_);
            av_packet_unref(packet_);
        }
    }

    MemoryFile memory_;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_ = -1;
    int used_ = 0;
    bool draining_ = false;
    bool ended_ = false;
    PcmFormat pcm_;
};

}  // namespace

std::optional<Media> ParseWave(std::span<const std::uint8_t> b)
{
    if (b.size() < 12 || !HasTag(b, 0, "RIFF") || !HasTag(b, 8, "WAVE")) return std::nullopt;
    std::optional<Media> media;
    bool haveFormat = false;
    Media m;
    std::uint16_t channels = 0, bits = 0;
    std::size_t at = 12;
    while (b.size() - at >= 8) {
        const std::uint32_t size = Le32(b, at + 4);
        const std::size_t body = at + 8;
        const std::size_t avail = std::min<std::size_t>(size, b.size() - body);
        if (HasTag(b, at, "fmt ")) {
            if (avail < 16) return std::nullopt;
            const std::uint16_t tag = Le16(b, body);
            channels = Le16(b, body + 2);
            m.sampleRate = Le32(b, body + 4);
            m.blockAlign = Le16(b, body + 12);
            bits = Le16(b, body + 14);
            if (tag != 1 || channels == 0 || m.sampleRate == 0 || m.blockAlign == 0) return std::nullopt;
            haveFormat = true;
        } else if (HasTag(b, at, "data")) {
            if (!haveFormat) return std::nullopt;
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
        const std::size_t tagSize = (static_cast<std::size_t>(b[6] & 0x7F) << 21) | ((b[7] & 0x7F) << 14) |
                                    ((b[8] & 0x7F) << 7) | (b[9] & 0x7F);
        at = 10 + tagSize + ((b[5] & 0x10) ? 10 : 0);
    }
    Media m;
    std::uint64_t frames = 0;
    while (at < b.size() && b.size() - at >= 4) {
        const std::uint8_t h1 = b[at + 1], h2 = b[at + 2];
        const int version = (h1 >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
        const int layer = (h1 >> 1) & 3;    // 1: III, 2: II, 3: I
        const int bitrateIndex = h2 >> 4;
        const int rateIndex = (h2 >> 2) & 3;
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
            length = static_cast<std::size_t>(144 * bitrate / rate + padding);
            samples = 1152;
        }
        if (length < 4 || length > b.size() - at) break;  // a frame cut off is not played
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
    if (!file || media.pcm.FrameBytes() == 0 || media.pcm.FrameBytes() != media.blockAlign) return nullptr;
    if (media.dataOffset > file->size() || media.frames > (file->size() - media.dataOffset) / media.blockAlign)
        return nullptr;
    const std::uint64_t from = fromUs >= media.lengthUs ? media.frames : FrameAt(fromUs, media.sampleRate);
    return std::make_unique<WaveSamples>(std::move(file), media, from);
}

std::unique_ptr<PcmSource> OpenMpegSamples(std::shared_ptr<const Bytes> file, std::uint64_t fromUs)
{
    if (!file || file->empty()) return nullptr;
    auto source = std::make_unique<MpegSamples>();
    if (!source->Open(std::move(file), fromUs)) return nullptr;
    return source;
}

}  // namespace win::mci
