/*
 * Reads an AVI file back for the tests in two independent ways. DecodeAvi decodes every frame
 * through libavformat and libavcodec and converts each one to 24-bit blue, green, red rows. Probe
 * runs the ffprobe tool and collects the key=value lines it prints. BitmapPixels turns a GDI
 * bitmap into the same row layout as DecodeAvi's frames, so the tests can compare written and
 * decoded pixels byte for byte. PatternBitmap makes the seed-dependent bitmaps that the tests
 * write.
 */
#include "AviReader.h"

#include <cstdio>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "win/window.h"

namespace avitest {

AviContents DecodeAvi(const std::filesystem::path& path)
{
    AviContents out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        out.error = "not opened";
        return out;
    }
    // From here on every return closes the input: the holder keeps the address of format and hands
    // it to avformat_close_input, which takes an AVFormatContext**.
    std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> closeFormat(&format, avformat_close_input);
    // A file with no stream, or with more than one, is refused, so streams[0] below is the single
    // video stream.
    if (avformat_find_stream_info(format, nullptr) < 0 || format->nb_streams != 1) {
        out.error = "no single stream";
        return out;
    }
    AVStream* stream = format->streams[0];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    // An unknown codec id leaves both codec and decoder null, and both cases are reported as one
    // error.
    AVCodecContext* decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!decoder) {
        out.error = "no decoder";
        return out;
    }
    std::unique_ptr<AVCodecContext*, void (*)(AVCodecContext**)> freeDecoder(&decoder, avcodec_free_context);
    if (avcodec_parameters_to_context(decoder, stream->codecpar) < 0 || avcodec_open2(decoder, codec, nullptr) < 0) {
        out.error = "decoder not opened";
        return out;
    }
    out.codec = codec->name;
    out.width = stream->codecpar->width;
    out.height = stream->codecpar->height;
    // r_frame_rate is the stream rate as libavformat reads it; a stream written at 12 frames a
    // second comes back as 12/1.
    out.rateNum = stream->r_frame_rate.num;
    out.rateDen = stream->r_frame_rate.den;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    // Drains every frame the decoder has ready. It runs after each packet and once more after the
    // flush, because a decoder may hold frames back.
    auto take = [&]() {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            // The cached context is reused while the size and pixel format stay the same. Source
            // and destination sizes are equal, so only the pixel format is converted and SWS_POINT
            // blends no neighbouring pixels.
            scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                          frame->width, frame->height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr,
                                          nullptr);
            // Rows are packed without padding, width * 3 bytes each, which is the layout
            // BitmapPixels produces.
            std::vector<std::uint8_t> pixels(static_cast<size_t>(frame->width) * 3 * static_cast<size_t>(frame->height));
            uint8_t* rows[1] = {pixels.data()};
            const int strides[1] = {frame->width * 3};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, rows, strides);
            out.frames.push_back(std::move(pixels));
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        // A refused packet marks the result as failed, but reading goes on and later frames are
        // still collected.
        if (avcodec_send_packet(decoder, packet) < 0) out.error = "bad packet";
        av_packet_unref(packet);
        take();
    }
    // A null packet puts the decoder into draining mode, so the last take also receives the frames
    // it still held.
    avcodec_send_packet(decoder, nullptr);
    take();
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    out.ok = out.error.empty();
    return out;
}

std::map<std::string, std::string> Probe(const std::filesystem::path& path)
{
    std::string quoted = "'";
    // The path is wrapped in single quotes for the shell, and each embedded quote becomes '\''
    // (close, escaped quote, reopen). A path such as it's.avi therefore reaches ffprobe as one
    // argument.
    for (char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    // -count_frames makes ffprobe decode the stream so that nb_read_frames is a real count.
    // default=nw=1 prints plain key=value lines. Errors are discarded, so a file ffprobe cannot
    // read simply yields no entries.
    const std::string command = "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of default=nw=1 " +
                                quoted + " 2>/dev/null";
    std::map<std::string, std::string> entries;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return entries;
    char line[512];
    // Each line loses its line ending and is split at its first '=', so a value may itself contain
    // '='. Lines without an '=' are ignored.
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const size_t eq = text.find('=');
        if (eq != std::string::npos) entries[text.substr(0, eq)] = text.substr(eq + 1);
    }
    pclose(pipe);
    return entries;
}

std::vector<std::uint8_t> BitmapPixels(HBITMAP bitmap)
{
    BITMAP bm{};
    if (GetObjectW(bitmap, sizeof bm, &bm) != static_cast<int>(sizeof bm)) return {};
    // Each DIB row is padded to a multiple of 4 bytes: a width of 33 gives 99 bytes, which rounds
    // up to 100.
    const size_t stride = (static_cast<size_t>(bm.bmWidth) * 3 + 3) & ~size_t{3};
    std::vector<std::uint8_t> padded(stride * static_cast<size_t>(bm.bmHeight));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = bm.bmWidth;
    // A negative height asks for a top-down DIB, so row 0 is the top row, as in DecodeAvi's
    // frames.
    info.bmiHeader.biHeight = -bm.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    // Asking for 24 bits converts whatever depth the bitmap has, such as PatternBitmap's 32-bit
    // pixels, into blue, green, red triples.
    GetDIBits(screen, bitmap, 0, static_cast<UINT>(bm.bmHeight), padded.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    std::vector<std::uint8_t> pixels;
    // The padding bytes are dropped so that each row is exactly width * 3 bytes.
    for (LONG y = 0; y < bm.bmHeight; ++y) {
        const auto row = padded.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<size_t>(y));
        pixels.insert(pixels.end(), row, row + bm.bmWidth * 3);
    }
    return pixels;
}

HBITMAP PatternBitmap(int width, int height, int seed)
{
    // One 32-bit value per pixel: blue in the low byte, then green, then red.
    std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Each channel depends on position and seed, masked to 0 to 255. At x = 1, y = 2 and
            // seed 1, blue is 7 + 31 = 38, green is 26 + 17 = 43 and red is 2 + 5 = 7, so frames
            // with different seeds differ.
            const std::uint32_t b = static_cast<std::uint32_t>((x * 7 + seed * 31) & 0xFF);
            const std::uint32_t g = static_cast<std::uint32_t>((y * 13 + seed * 17) & 0xFF);
            const std::uint32_t r = static_cast<std::uint32_t>((x * y + seed * 5) & 0xFF);
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = b | (g << 8) | (r << 16);
        }
    // The caller deletes the returned bitmap, as the tests' Bitmap holder does.
    return CreateBitmap(width, height, 1, 32, pixels.data());
}

}  // namespace avitest
