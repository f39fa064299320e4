#include "AviWriterObject.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "win/dialog.h"
#include "win/text.h"

namespace {

// Rows of a 24-bit DIB are padded to whole 32-bit words.
int dib_stride(int width) { return (width * 3 + 3) & ~3; }

bool size_of(HBITMAP bitmap, int& width, int& height)
{
    BITMAP bm{};
    if (!bitmap || GetObjectW(bitmap, sizeof bm, &bm) != static_cast<int>(sizeof bm)) return false;
    if (bm.bmWidth <= 0 || bm.bmHeight <= 0) return false;
    width = bm.bmWidth;
    height = bm.bmHeight;
    return true;
}

// The bitmap's pixels as 24-bit rows, top row first, into dib_stride(width) x height bytes
// (GetDIBits writes each row's padding too).
bool read_pixels(HBITMAP bitmap, int width, int height, uint8_t* pixels)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    const HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), pixels, &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return rows == height;
}

// The codec chooser of compression mode 0.
constexpr DLGCONTROL kCodecControls[] = {
    {0xFFFF, u"Static", 7, 7, 180, 8, u"Compressor:", 0, WS_VISIBLE, 0},
    {IDC_AVI_CODEC_UNCOMPRESSED, u"Button", 14, 20, 170, 10, u"Full Frames (Uncompressed)", 0,
     WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0},
    {IDC_AVI_CODEC_MJPEG, u"Button", 14, 34, 170, 10, u"Motion JPEG", 0, WS_VISIBLE | BS_AUTORADIOBUTTON, 0},
    {IDOK, u"Button", 76, 54, 50, 14, u"OK", 0, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, u"Button", 132, 54, 50, 14, u"Cancel", 0, WS_VISIBLE | WS_TABSTOP, 0},
};
constexpr DLGTABLE kCodecDialog{IDD_AVI_CODEC,
                                189,
                                75,
                                WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
                                u"Video Compression",
                                0,
                                nullptr,
                                0,
                                kCodecControls,
                                sizeof kCodecControls / sizeof kCodecControls[0]};
const DLGTABLE* const kDialogs[] = {&kCodecDialog};

INT_PTR codec_proc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        CheckRadioButton(hDlg, IDC_AVI_CODEC_UNCOMPRESSED, IDC_AVI_CODEC_MJPEG, IDC_AVI_CODEC_UNCOMPRESSED);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            EndDialog(hDlg, IsDlgButtonChecked(hDlg, IDC_AVI_CODEC_MJPEG) == BST_CHECKED ? IDC_AVI_CODEC_MJPEG
                                                                                          : IDC_AVI_CODEC_UNCOMPRESSED);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(hDlg, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

}  // namespace

QEL_DEFINE_DIALOG_TABLE(kDialogs)

CAviWriter::~CAviWriter()
{
    // A writer let go without CloseFile still leaves a complete, closed file behind.
    if (format_) static_cast<void>(Finish());
    Abandon();
}

HRESULT CAviWriter::SetCompressionMode(LONG lMode)
{
    if (lMode != 0 && lMode != 2) return E_INVALIDARG;
    mode_ = lMode;
    return S_OK;
}

HRESULT CAviWriter::SetFrameRate(LONG lFramesPerSecond)
{
    if (lFramesPerSecond < 1 || lFramesPerSecond > 9999) return E_INVALIDARG;
    rate_ = lFramesPerSecond;
    return S_OK;
}

HRESULT CAviWriter::SetFileName(BSTR bstrPath)
{
    if (format_) return E_UNEXPECTED;
    path_ = bstrPath ? win::PathToUtf8(bstrPath) : std::string();
    return S_OK;
}

HRESULT CAviWriter::SetOwnerWindow(LONG_PTR hWnd)
{
    owner_ = reinterpret_cast<HWND>(hWnd);
    return S_OK;
}

HRESULT CAviWriter::StartStream(LONG_PTR hBitmap)
{
    if (format_) return E_UNEXPECTED;
    if (path_.empty()) return AVIERR_FILEOPEN;
    int width = 0, height = 0;
    if (!size_of(reinterpret_cast<HBITMAP>(hBitmap), width, height)) return E_INVALIDARG;
    codec_ = AviCodec::Uncompressed;
    if (mode_ == 0) {
        const INT_PTR chosen = DialogBoxIndirectParamW(GetModuleOfAddress(reinterpret_cast<const void*>(&codec_proc)),
                                                       &kCodecDialog, owner_, codec_proc, 0);
        if (chosen == IDC_AVI_CODEC_MJPEG)
            codec_ = AviCodec::MotionJpeg;
        else if (chosen != IDC_AVI_CODEC_UNCOMPRESSED)
            return AVIERR_USERABORT;
    }
    const HRESULT hr = Open(width, height);
    if (FAILED(hr)) Abandon();
    return hr;
}

HRESULT CAviWriter::Open(int width, int height)
{
    av_log_set_level(AV_LOG_QUIET);
    // A frame is one packet, whose size the library keeps in an int.
    if (static_cast<std::uint64_t>(width) * 3 * static_cast<std::uint64_t>(height) + 4 * std::uint64_t(height) >
        static_cast<std::uint64_t>(INT_MAX / 2))
        return E_INVALIDARG;
    partial_ = path_ + ".partial";
    // Found once: the library's lookup walks every muxer it knows by name.
    static const AVOutputFormat* const avi = av_guess_format("avi", nullptr, nullptr);
    if (!avi || avformat_alloc_output_context2(&format_, avi, nullptr, partial_.c_str()) < 0 || !format_)
        return E_OUTOFMEMORY;
    AVStream* stream = avformat_new_stream(format_, nullptr);
    if (!stream) return E_OUTOFMEMORY;
    stream->time_base = AVRational{1, static_cast<int>(rate_)};
    stream->avg_frame_rate = AVRational{static_cast<int>(rate_), 1};
    if (codec_ == AviCodec::MotionJpeg) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
        if (!codec || !(encoder_ = avcodec_alloc_context3(codec))) return E_OUTOFMEMORY;
        encoder_->width = width;
        encoder_->height = height;
        encoder_->pix_fmt = AV_PIX_FMT_YUVJ420P;
        encoder_->time_base = stream->time_base;
        encoder_->framerate = stream->avg_frame_rate;
        encoder_->flags |= AV_CODEC_FLAG_QSCALE;
        encoder_->global_quality = FF_QP2LAMBDA * 3;
        if (avcodec_open2(encoder_, codec, nullptr) < 0) return E_FAIL;
        if (avcodec_parameters_from_context(stream->codecpar, encoder_) < 0) return E_FAIL;
        frame_ = av_frame_alloc();
        if (!frame_) return E_OUTOFMEMORY;
        frame_->format = encoder_->pix_fmt;
        frame_->width = width;
        frame_->height = height;
        if (av_frame_get_buffer(frame_, 0) < 0) return E_OUTOFMEMORY;
        scaler_ = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUVJ420P, SWS_BICUBIC,
                                 nullptr, nullptr, nullptr);
        if (!scaler_) return E_OUTOFMEMORY;
    } else {
        AVCodecParameters* par = stream->codecpar;
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = AV_CODEC_ID_RAWVIDEO;
        par->format = AV_PIX_FMT_BGR24;
        par->width = width;
        par->height = height;
        par->bits_per_coded_sample = 24;
    }
    if (avio_open(&format_->pb, partial_.c_str(), AVIO_FLAG_WRITE) < 0) return AVIERR_FILEOPEN;
    if (avformat_write_header(format_, nullptr) < 0) return AVIERR_FILEWRITE;
    width_ = width;
    height_ = height;
    frames_ = 0;
    frameBytes_ = static_cast<size_t>(dib_stride(width)) * static_cast<size_t>(height);
    if (encoder_) pixels_.assign(frameBytes_, 0);
    return S_OK;
}

HRESULT CAviWriter::AddFrame(LONG_PTR hBitmap)
{
    if (!format_) return AVIERR_FILEOPEN;
    const HBITMAP bitmap = reinterpret_cast<HBITMAP>(hBitmap);
    int width = 0, height = 0;
    if (!size_of(bitmap, width, height)) return E_INVALIDARG;
    if (width != width_ || height != height_) return AVIERR_BADSIZE;
    AVPacket* packet = av_packet_alloc();
    if (!packet) return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    if (encoder_) {
        if (!read_pixels(bitmap, width, height, pixels_.data())) {
            av_packet_free(&packet);
            return E_INVALIDARG;
        }
        const uint8_t* rows[1] = {pixels_.data()};
        const int strides[1] = {dib_stride(width)};
        if (av_frame_make_writable(frame_) < 0) {
            hr = E_OUTOFMEMORY;
        } else {
            sws_scale(scaler_, rows, strides, 0, height, frame_->data, frame_->linesize);
            frame_->pts = frames_;
            if (avcodec_send_frame(encoder_, frame_) < 0) hr = E_FAIL;
            while (hr == S_OK && avcodec_receive_packet(encoder_, packet) == 0) hr = WritePacket(packet);
        }
    } else {
        // The rows as the DIB holds them, padded to whole words, top row first, read
        // straight into the packet.
        if (av_new_packet(packet, static_cast<int>(frameBytes_)) < 0) {
            hr = E_OUTOFMEMORY;
        } else if (!read_pixels(bitmap, width, height, packet->data)) {
            hr = E_INVALIDARG;
        } else {
            packet->pts = packet->dts = frames_;
            packet->duration = 1;
            packet->flags |= AV_PKT_FLAG_KEY;
            hr = WritePacket(packet);
        }
    }
    av_packet_free(&packet);
    if (hr == S_OK) ++frames_;
    return hr;
}

HRESULT CAviWriter::WritePacket(AVPacket* packet)
{
    packet->stream_index = 0;
    av_packet_rescale_ts(packet, encoder_ ? encoder_->time_base : format_->streams[0]->time_base,
                         format_->streams[0]->time_base);
    const int rc = av_write_frame(format_, packet);
    av_packet_unref(packet);
    if (rc < 0 || (format_->pb && format_->pb->error < 0)) return AVIERR_FILEWRITE;
    return S_OK;
}

HRESULT CAviWriter::CloseFile()
{
    if (!format_) return S_OK;
    const HRESULT hr = Finish();
    Abandon();
    return hr;
}

// Drains the encoder, writes the index and headers, closes the file and puts it in the
// place of the output path.
HRESULT CAviWriter::Finish()
{
    HRESULT hr = S_OK;
    if (encoder_) {
        AVPacket* packet = av_packet_alloc();
        if (packet && avcodec_send_frame(encoder_, nullptr) >= 0)
            while (hr == S_OK && avcodec_receive_packet(encoder_, packet) == 0) hr = WritePacket(packet);
        av_packet_free(&packet);
    }
    if (av_write_trailer(format_) < 0) hr = AVIERR_FILEWRITE;
    if (format_->pb && format_->pb->error < 0) hr = AVIERR_FILEWRITE;
    if (avio_closep(&format_->pb) < 0) hr = AVIERR_FILEWRITE;
    if (hr == S_OK && !PutInPlace()) hr = AVIERR_FILEWRITE;
    if (hr == S_OK) partial_.clear();
    return hr;
}

// Puts the complete file at the output path. A file already there is swapped out and then
// removed, not renamed over: ext4 writes back a file's every page at once when it is
// renamed over another, so replacing an earlier export would cost the whole file's writing
// (and the next replacement would wait for that writing to end). The earlier file stays
// whole until the new one is in place.
bool CAviWriter::PutInPlace()
{
    // Only a plain file is swapped out: anything else at the path (a folder, a link) meets
    // the rename below, as it would without the swap.
    struct stat earlier{};
    if (lstat(path_.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode) &&
        renameat2(AT_FDCWD, partial_.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE) == 0) {
        // The partial name now holds the earlier file.
        unlink(partial_.c_str());
        return true;
    }
    // No file at the output path, or a file system that cannot swap two names.
    return std::rename(partial_.c_str(), path_.c_str()) == 0;
}

// Lets go of everything of the stream; a file not put in place is removed.
void CAviWriter::Abandon()
{
    if (format_) {
        if (format_->pb) avio_closep(&format_->pb);
        avformat_free_context(format_);
        format_ = nullptr;
    }
    avcodec_free_context(&encoder_);
    av_frame_free(&frame_);
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    if (!partial_.empty()) std::remove(partial_.c_str());
    partial_.clear();
}
