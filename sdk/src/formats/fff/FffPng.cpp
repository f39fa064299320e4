#include "formats/fff/FffPng.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

#include "QelError.h"

namespace qelfff {

namespace {

// Deflate expands its input at most about 1032 times; a little more is allowed for the
// stream's own framing.
constexpr std::uint64_t kMaxInflateRatio = 1100;
constexpr std::uint64_t kInflateSlack = 4096;
// Ancillary chunks the decoder has to hold in memory stay below this.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;
constexpr std::size_t kFirstOutputCapacity = 4096;

// The memory the codec reads from or writes to. The output grows with malloc/realloc so
// that nothing with a destructor lives while the codec may jump.
struct MemIo {
    const std::uint8_t* in = nullptr;
    std::size_t inSize = 0;
    std::size_t inPos = 0;
    std::uint8_t* out = nullptr;
    std::size_t outSize = 0;
    std::size_t outCap = 0;
    bool noMemory = false;
};

// The codec's errors leave through the jump buffer of the frame that called it; nothing
// is printed.
void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void on_warning(png_structp, png_const_charp) {}

void read_bytes(png_structp png, png_bytep dst, png_size_t n)
{
    auto* io = static_cast<MemIo*>(png_get_io_ptr(png));
    // The stream must not be read past the end of its record.
    if (n > io->inSize - io->inPos) png_error(png, "the stream ends early");
    std::memcpy(dst, io->in + io->inPos, n);
    io->inPos += n;
}

void write_bytes(png_structp png, png_bytep src, png_size_t n)
{
    auto* io = static_cast<MemIo*>(png_get_io_ptr(png));
    if (n > io->outCap - io->outSize) {
        const std::size_t cap = std::max({io->outCap * 2, io->outSize + n, kFirstOutputCapacity});
        void* grown = std::realloc(io->out, cap);
        if (!grown) {
            io->noMemory = true;
            png_error(png, "out of memory");
        }
        io->out = static_cast<std::uint8_t*>(grown);
        io->outCap = cap;
    }
    std::memcpy(io->out + io->outSize, src, n);
    io->outSize += n;
}

void flush_bytes(png_structp) {}

// The codec calls of one decode. This is the only frame that arms the jump buffer, and it
// creates nothing that needs destroying.
LONG run_decode(png_structp png, png_infop info, MemIo* io, png_uint_32 width, png_uint_32 height, std::uint8_t* out)
{
    if (setjmp(png_jmpbuf(png))) return QERR_FAILED;
    png_set_read_fn(png, io, read_bytes);
    png_set_user_limits(png, width, height);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_read_info(png, info);
    png_uint_32 w = 0;
    png_uint_32 h = 0;
    int depth = 0;
    int colour = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
    // The stream must hold exactly the record's samples, as 16-bit grey rows.
    if (w != width || h != height || depth != 16 || colour != PNG_COLOR_TYPE_GRAY || interlace != PNG_INTERLACE_NONE)
        return QERR_FAILED;
    if (png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * 2) return QERR_FAILED;
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, out + static_cast<std::size_t>(y) * width * 2, nullptr);
    png_read_end(png, nullptr);
    return QERR_OK;
}

LONG run_encode(png_structp png, png_infop info, MemIo* io, const std::uint8_t* samples, png_uint_32 width,
                png_uint_32 height, int level)
{
    if (setjmp(png_jmpbuf(png))) return io->noMemory ? QERR_NO_MEMORY : QERR_FAILED;
    png_set_write_fn(png, io, write_bytes, flush_bytes);
    png_set_IHDR(png, info, width, height, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    png_write_info(png, info);
    for (png_uint_32 y = 0; y < height; ++y) png_write_row(png, samples + static_cast<std::size_t>(y) * width * 2);
    png_write_end(png, info);
    return QERR_OK;
}

}  // namespace

bool PngCouldHold(std::size_t streamBytes, std::uint32_t width, std::uint32_t height)
{
    // Each row is stored with one filter byte in front of its samples.
    const std::uint64_t filtered = (std::uint64_t{width} * 2 + 1) * height;
    return filtered <= std::uint64_t{streamBytes} * kMaxInflateRatio + kInflateSlack;
}

LONG DecodePng16(std::span<const std::uint8_t> png, std::uint32_t width, std::uint32_t height,
                 std::span<std::uint8_t> out)
{
    if (width == 0 || height == 0 || out.size() / 2 / width < height) return QERR_FAILED;
    if (!PngCouldHold(png.size(), width, height)) return QERR_FAILED;
    MemIo io;
    io.in = png.data();
    io.inSize = png.size();
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (!p) return QERR_NO_MEMORY;
    png_infop info = png_create_info_struct(p);
    if (!info) {
        png_destroy_read_struct(&p, nullptr, nullptr);
        return QERR_NO_MEMORY;
    }
    const LONG r = run_decode(p, info, &io, width, height, out.data());
    png_destroy_read_struct(&p, &info, nullptr);
    return r;
}

LONG EncodePng16(std::span<const std::uint8_t> samples, std::uint32_t width, std::uint32_t height, int level,
                 std::vector<std::uint8_t>& out)
{
    if (width == 0 || height == 0 || samples.size() / 2 / width < height) return QERR_FAILED;
    MemIo io;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (!p) return QERR_NO_MEMORY;
    png_infop info = png_create_info_struct(p);
    if (!info) {
        png_destroy_write_struct(&p, nullptr);
        return QERR_NO_MEMORY;
    }
    LONG r = run_encode(p, info, &io, samples.data(), width, height, level);
    png_destroy_write_struct(&p, &info);
    if (r == QERR_OK) {
        try {
            out.assign(io.out, io.out + io.outSize);
        } catch (const std::bad_alloc&) {
            r = QERR_NO_MEMORY;
        }
    }
    std::free(io.out);
    return r;
}

}  // namespace qelfff
