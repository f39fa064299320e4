// MPEG audio decoded by FFmpeg's libraries, from the bytes the device was opened on. The
// file comes from outside: FFmpeg reads it from memory and nothing here trusts what it
// says of itself.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "MciSoundModule.h"

namespace win::mci::module {

namespace {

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

std::unique_ptr<PcmSource> DecodeMpeg(std::shared_ptr<const Bytes> file, std::uint64_t fromUs)
{
    // FFmpeg's messages would go to the program's standard error at every play (a file
    // without a length header is "estimated from the bitrate"); what goes wrong is
    // answered here, as a file that does not decode.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    if (!file || file->empty()) return nullptr;
    auto source = std::make_unique<MpegSamples>();
    if (!source->Open(std::move(file), fromUs)) return nullptr;
    return source;
}

}  // namespace win::mci::module
