// JPEG pictures through libjpeg. The library reports errors by calling back; the callback
// jumps out to the one place that set the jump, here, and nothing of C++ with a destructor
// lives between that place and the library's calls. A file the library only warns about
// (a truncated or damaged one it would fill with grey) is refused like a damaged one, at
// the first warning; so is a progressive file of more scans than any encoder writes, whose
// decoding would take the time of a whole picture per scan.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "picture_decode.h"

namespace ole::detail {

namespace {

constexpr int kMaxScans = 256;

struct ErrorHandler {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorHandler*>(info->err)->jump, 1);
}

void OnMessage(j_common_ptr info, int level)
{
    if (level < 0) OnError(info);
}

void OnProgress(j_common_ptr info)
{
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
        OnError(info);
}

void Silent(j_common_ptr) {}

// Reads the picture into out; false at the first error or for a size beyond the limits.
// Kept apart so that the jump target holds only plain C state.
bool Read(jpeg_decompress_struct& info, ErrorHandler& errors, jpeg_progress_mgr& progress,
          std::span<const std::uint8_t> bytes, Pixels& out)
{
    if (setjmp(errors.jump)) return false;
    jpeg_create_decompress(&info);
    // Set after the creation, which clears the structure.
    info.progress = &progress;
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
    if (!SizeAllowed(info.image_width, info.image_height)) return false;
    // Grey and colour pictures come out as B, G, R, X; printing-press CMYK is not drawn.
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) return false;
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    if (info.output_width != info.image_width || info.output_height != info.image_height ||
        info.output_components != 4)
        return false;
    out.width = static_cast<long>(info.output_width);
    out.height = static_cast<long>(info.output_height);
    out.bgrx.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.bgrx.data() + static_cast<std::size_t>(info.output_scanline) * out.width * 4;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(&info);
    return true;
}

}  // namespace

bool DecodeJpeg(std::span<const std::uint8_t> bytes, Pixels& out)
{
    if (bytes.empty()) return false;
    jpeg_decompress_struct info{};
    ErrorHandler errors{};
    jpeg_progress_mgr progress{};
    progress.progress_monitor = OnProgress;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.emit_message = OnMessage;
    errors.base.output_message = Silent;
    bool read = false;
    try {
        read = Read(info, errors, progress, bytes, out);
    } catch (...) {
        jpeg_destroy_decompress(&info);
        throw;
    }
    jpeg_destroy_decompress(&info);
    if (read)
        for (size_t i = 3; i < out.bgrx.size(); i += 4) out.bgrx[i] = 0;
    return read;
}

}  // namespace ole::detail
