// The AVI writer: a stream of bitmaps, one frame each, written to an AVI file through
// FFmpeg's libraries (libavformat writes the container, its index and the OpenDML
// extension past 1 GB; libavcodec brings the compressed codec).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AviWriter.h"  // generated from the type library
#include "com/object.h"
#include "win/gdi.h"
#include "win/window.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// The writer's failures, as its callers know them.
inline constexpr HRESULT AVIERR_BADSIZE = static_cast<HRESULT>(0x8004406B);
inline constexpr HRESULT AVIERR_FILEWRITE = static_cast<HRESULT>(0x8004406E);
inline constexpr HRESULT AVIERR_FILEOPEN = static_cast<HRESULT>(0x8004406F);
inline constexpr HRESULT AVIERR_USERABORT = static_cast<HRESULT>(0x800440C6);

// The codecs behind the compression modes.
enum class AviCodec { Uncompressed, MotionJpeg };

// The dialog in which compression mode 0 lets the user choose the codec.
inline constexpr WORD IDD_AVI_CODEC = 100;
inline constexpr WORD IDC_AVI_CODEC_UNCOMPRESSED = 101;
inline constexpr WORD IDC_AVI_CODEC_MJPEG = 102;

class CAviWriter : public IAviWriter {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CAviWriter, IAviWriter>(),
    };

    CAviWriter() = default;
    virtual ~CAviWriter();
    CAviWriter(const CAviWriter&) = delete;
    CAviWriter& operator=(const CAviWriter&) = delete;

    HRESULT STDMETHODCALLTYPE Unused3() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused4() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused5() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused6() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused7() override { return E_NOTIMPL; }
    // 2: uncompressed frames; 0: the user chooses the codec when the stream starts.
    HRESULT STDMETHODCALLTYPE SetCompressionMode(LONG lMode) override;
    HRESULT STDMETHODCALLTYPE Unused9() override { return E_NOTIMPL; }
    // 1 to 9999 frames a second.
    HRESULT STDMETHODCALLTYPE SetFrameRate(LONG lFramesPerSecond) override;
    // Creates the file with a video stream of the bitmap's size; the bitmap is no frame.
    HRESULT STDMETHODCALLTYPE StartStream(LONG_PTR hBitmap) override;
    // The bitmap as the next frame; the caller keeps and deletes it.
    HRESULT STDMETHODCALLTYPE AddFrame(LONG_PTR hBitmap) override;
    // Ends the file: its index and headers written, the file closed and put in place.
    HRESULT STDMETHODCALLTYPE CloseFile() override;
    HRESULT STDMETHODCALLTYPE Unused14() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetFileName(BSTR bstrPath) override;
    HRESULT STDMETHODCALLTYPE SetOwnerWindow(LONG_PTR hWnd) override;

    // What the stream was started with (for those who look inside).
    AviCodec Codec() const { return codec_; }

private:
    HRESULT Open(int width, int height);
    HRESULT Finish();
    bool PutInPlace();
    void Abandon();
    HRESULT WritePacket(AVPacket* packet);

    LONG mode_ = 2;
    LONG rate_ = 15;
    std::string path_;  // the file system's form
    HWND owner_ = nullptr;
    AviCodec codec_ = AviCodec::Uncompressed;

    AVFormatContext* format_ = nullptr;
    AVCodecContext* encoder_ = nullptr;  // Motion JPEG only
    AVFrame* frame_ = nullptr;
    SwsContext* scaler_ = nullptr;
    std::string partial_;  // the file being written, renamed over path_ when complete
    int width_ = 0;
    int height_ = 0;
    int64_t frames_ = 0;
    size_t frameBytes_ = 0;       // a frame's 24-bit rows
    std::vector<uint8_t> pixels_;  // a frame before it is encoded (Motion JPEG only)
};
