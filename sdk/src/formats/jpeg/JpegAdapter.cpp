/*
 * Wraps libjpeg for data held in memory: ScanApp1 reads a JPEG header and records the offset and
 * length of each APP1 payload, and CompressRgb encodes interleaved RGB rows with given APP1
 * payloads into a byte vector. Codec errors leave by longjmp to a setjmp armed in run_scan or
 * run_compress. Those frames hold no C++ objects, and their buffers come from malloc, so the
 * public functions can destroy the codec struct, free the buffers and copy results into vectors
 * after any jump.
 */
#include "formats/jpeg/JpegAdapter.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

#include "QelError.h"

namespace qeljpeg {

namespace {

// Used whenever the requested quality is outside 0..100.
constexpr int kDefaultQuality = 75;
constexpr int kApp1 = JPEG_APP0 + 1;

// The codec's error manager with the jump buffer of the frame that called the codec.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// The cast works because pub is the first member of ErrorManager and cinfo->err points at it.
void on_error(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }

// Nothing is printed.
void on_message(j_common_ptr) {}

void set_up_errors(ErrorManager& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = on_error;
    err.pub.output_message = on_message;
}

// A source over bytes in memory that never reads past them: running out is an error,
// not the end-of-image the codec would otherwise invent.
struct MemorySource {
    // pub comes first so the codec's cinfo->src pointer can be cast back to the whole source.
    jpeg_source_mgr pub;
    const std::uint8_t* base;
    // The APP1 payloads found so far (malloc'd, so that a jump leaks nothing).
    Segment* segments;
    std::size_t count;
    std::size_t capacity;
    bool noMemory;
};

void source_init(j_decompress_ptr) {}

// All bytes are handed over at the start, so a request for more means the data ran out.
boolean source_fill(j_decompress_ptr cinfo)
{
    ERREXIT(cinfo, JERR_INPUT_EOF);
    return FALSE;
}

void source_skip(j_decompress_ptr cinfo, long n)
{
    if (n <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    // A skip past the remaining bytes is an error: skipping 10 with 4 left fails instead of
    // clamping.
    if (static_cast<unsigned long>(n) > src->bytes_in_buffer) ERREXIT(cinfo, JERR_INPUT_EOF);
    src->next_input_byte += n;
    src->bytes_in_buffer -= static_cast<std::size_t>(n);
}

void source_term(j_decompress_ptr) {}

// Notes where each APP1 payload lies and passes over it.
boolean on_app1(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<MemorySource*>(cinfo->src);
    if (src->pub.bytes_in_buffer < 2) ERREXIT(cinfo, JERR_INPUT_EOF);
    // Big-endian length: bytes 0x01 0x02 give 258, a payload of 256.
    const std::size_t length =
        static_cast<std::size_t>(src->pub.next_input_byte[0]) << 8 | src->pub.next_input_byte[1];
    src->pub.next_input_byte += 2;
    src->pub.bytes_in_buffer -= 2;
    // The length counts its own two bytes.
    if (length < 2) ERREXIT(cinfo, JERR_BAD_LENGTH);
    const std::size_t payload = length - 2;
    if (payload > src->pub.bytes_in_buffer) ERREXIT(cinfo, JERR_INPUT_EOF);
    // Capacity grows 16, 32, 64 and so on; noMemory lets ScanApp1 report an allocation failure
    // instead of the bad-format code every jump yields.
    if (src->count == src->capacity) {
        const std::size_t cap = src->capacity ? src->capacity * 2 : 16;
        void* grown = std::realloc(src->segments, cap * sizeof(Segment));
        if (!grown) {
            src->noMemory = true;
            ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
        }
        src->segments = static_cast<Segment*>(grown);
        src->capacity = cap;
    }
    // Offsets are relative to the start of the span passed to ScanApp1.
    src->segments[src->count].offset = static_cast<std::size_t>(src->pub.next_input_byte - src->base);
    src->segments[src->count].length = payload;
    ++src->count;
    src->pub.next_input_byte += payload;
    src->pub.bytes_in_buffer -= payload;
    return TRUE;
}

// The codec calls of one header scan; the only frame that arms the jump buffer for it,
// and it creates nothing that needs destroying.
LONG run_scan(jpeg_decompress_struct* cinfo, ErrorManager* err, MemorySource* src)
{
    // A nonzero return means a codec error jumped back here; every such error reads as a bad
    // format.
    if (setjmp(err->jump)) return QERR_BAD_FORMAT;
    jpeg_create_decompress(cinfo);
    cinfo->src = &src->pub;
    jpeg_set_marker_processor(cinfo, kApp1, on_app1);
    // Reading stops at the header, so only APP1 markers before the first scan are recorded.
    jpeg_read_header(cinfo, TRUE);
    return QERR_OK;
}

// A destination in memory whose buffer the caller frees whatever happened (malloc'd, so
// that a jump leaks nothing).
struct MemoryDestination {
    jpeg_destination_mgr pub;
    unsigned char* buffer;
    std::size_t capacity;
    std::size_t size;
};

constexpr std::size_t kFirstOutputCapacity = 1u << 16;

// On failure the old buffer is left in place for the caller to free.
bool grow_destination(MemoryDestination* dest, std::size_t cap)
{
    void* grown = std::realloc(dest->buffer, cap);
    if (!grown) return false;
    dest->buffer = static_cast<unsigned char*>(grown);
    // The write position is rebuilt from size, so size must be current before any growth.
    dest->pub.next_output_byte = dest->buffer + dest->size;
    dest->pub.free_in_buffer = cap - dest->size;
    dest->capacity = cap;
    return true;
}

void destination_init(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    dest->size = 0;
    if (!grow_destination(dest, kFirstOutputCapacity)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
}

// The codec has filled the whole buffer.
boolean destination_empty(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    // The codec only calls this with no room left, so the whole capacity is in use before
    // doubling.
    dest->size = dest->capacity;
    if (!grow_destination(dest, dest->capacity * 2)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    return TRUE;
}

void destination_term(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    // The final size is the used part of the buffer.
    dest->size = dest->capacity - dest->pub.free_in_buffer;
}

// The APP1 payloads handed to the compression, without C++ objects.
struct PayloadList {
    const std::span<const std::uint8_t>* items;
    std::size_t count;
};

LONG run_compress(jpeg_compress_struct* cinfo, ErrorManager* err, const std::uint8_t* rgb, std::uint32_t width,
                  std::uint32_t height, int quality, PayloadList payloads, MemoryDestination* dest)
{
    // Any codec error during compression comes back as QERR_OPEN_FAILED.
    if (setjmp(err->jump)) return QERR_OPEN_FAILED;
    jpeg_create_compress(cinfo);
    cinfo->dest = &dest->pub;
    cinfo->image_width = width;
    cinfo->image_height = height;
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    // Defaults depend on the color space, so the space must be set first.
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    // Markers go after start and before the first scanline, so they precede the image data.
    for (std::size_t i = 0; i < payloads.count; ++i)
        jpeg_write_marker(cinfo, kApp1, payloads.items[i].data(), static_cast<unsigned int>(payloads.items[i].size()));
    const std::size_t stride = std::size_t{width} * 3;
    while (cinfo->next_scanline < cinfo->image_height) {
        // libjpeg's row type is non-const; the rows are only read.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + std::size_t{cinfo->next_scanline} * stride);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return QERR_OK;
}

}  // namespace

LONG ScanApp1(std::span<const std::uint8_t> jpeg, std::vector<Segment>& app1)
{
    // Cleared first, so any failure leaves the vector empty.
    app1.clear();
    ErrorManager err{};
    set_up_errors(err);
    MemorySource src{};
    src.pub.init_source = source_init;
    src.pub.fill_input_buffer = source_fill;
    src.pub.skip_input_data = source_skip;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = source_term;
    src.pub.next_input_byte = jpeg.data();
    src.pub.bytes_in_buffer = jpeg.size();
    src.base = jpeg.data();
    jpeg_decompress_struct cinfo{};
    cinfo.err = &err.pub;
    LONG r = run_scan(&cinfo, &err, &src);
    jpeg_destroy_decompress(&cinfo);
    // An allocation failure inside on_app1 overrides the bad-format code from the jump.
    if (src.noMemory) r = QERR_NO_MEMORY;
    if (r == QERR_OK) {
        try {
            app1.assign(src.segments, src.segments + src.count);
        } catch (const std::bad_alloc&) {
            r = QERR_NO_MEMORY;
        }
    }
    std::free(src.segments);
    return r;
}

LONG CompressRgb(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height, int quality,
                 std::span<const std::span<const std::uint8_t>> app1, std::vector<std::uint8_t>& out)
{
    out.clear();
    // Division avoids overflow: width 4 and height 2 need 24 bytes, and 23 gives 23/3/4 = 1, below
    // 2, so it is rejected.
    if (width == 0 || height == 0 || rgb.size() / 3 / width < height) return QERR_OPEN_FAILED;
    for (const auto& p : app1)
        if (p.size() > kMaxSegmentPayload) return QERR_OPEN_FAILED;
    if (quality < 0 || quality > 100) quality = kDefaultQuality;
    ErrorManager err{};
    set_up_errors(err);
    jpeg_compress_struct cinfo{};
    cinfo.err = &err.pub;
    MemoryDestination dest{};
    dest.pub.init_destination = destination_init;
    dest.pub.empty_output_buffer = destination_empty;
    dest.pub.term_destination = destination_term;
    LONG r = run_compress(&cinfo, &err, rgb.data(), width, height, quality, PayloadList{app1.data(), app1.size()},
                          &dest);
    jpeg_destroy_compress(&cinfo);
    if (r == QERR_OK) {
        try {
            // Only a successful run copies the encoded bytes out; the malloc'd buffer is freed
            // either way.
            out.assign(dest.buffer, dest.buffer + dest.size);
        } catch (const std::bad_alloc&) {
            r = QERR_NO_MEMORY;
        }
    }
    std::free(dest.buffer);
    return r;
}

}  // namespace qeljpeg
