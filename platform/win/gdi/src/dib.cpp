// Device-independent bitmaps: reading a caller's DIB, drawing it, and reading a bitmap's
// pixels back as a DIB.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gdi_internal.h"
#include "win/file.h"

namespace win::gdi {

namespace {

// Each side is capped at 65536 pixels and the pixel data at 1 GiB, which keeps row_bytes x height
// well inside 64 bits.
constexpr LONG kMaxDibSide = 1 << 16;
constexpr std::uint64_t kMaxDibBytes = std::uint64_t{1} << 30;
// Headers up to the largest the platform defines; what follows the first 40 bytes is not read.
constexpr DWORD kMaxHeaderSize = 124;

// Rows are padded to whole 32-bit words. Width 3 at 24 bits is 72 bits, (72 + 31) / 32 = 3 words,
// so 12 bytes. The arithmetic is 64-bit, so large widths cannot overflow.
std::uint64_t row_bytes(std::uint64_t width, unsigned bitCount) { return ((width * bitCount + 31) / 32) * 4; }

// Accepts only uncompressed, single-plane DIBs of 1, 4, 8, 24 or 32 bits, with a header size from
// the 40-byte header up to kMaxHeaderSize. A negative height means top-down rows; zero is refused.
bool header_ok(const BITMAPINFOHEADER& h)
{
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > kMaxHeaderSize || h.biPlanes != 1 ||
        h.biCompression != BI_RGB)
        return false;
    switch (h.biBitCount) {
    case 1: case 4: case 8: case 24: case 32: break;
    default: return false;
    }
    if (h.biWidth <= 0 || h.biWidth > kMaxDibSide || h.biHeight == 0 || h.biHeight < -kMaxDibSide ||
        h.biHeight > kMaxDibSide)
        return false;
    // A colour table larger than the depth can index is refused.
    if (h.biBitCount <= 8 && h.biClrUsed > (1u << h.biBitCount)) return false;
    // The byte cap is what limits large images: a 65536-pixel row at 32 bits is 262144 bytes, so
    // only 4096 such rows fit.
    return row_bytes(static_cast<std::uint64_t>(h.biWidth), h.biBitCount) * std::abs(h.biHeight) <= kMaxDibBytes;
}

// Depths above 8 have no colour table. A zero biClrUsed means the full table, 2 to the power of
// the bit count.
int color_count(const BITMAPINFOHEADER& h)
{
    if (h.biBitCount > 8) return 0;
    return h.biClrUsed ? static_cast<int>(h.biClrUsed) : 1 << h.biBitCount;
}

}  // namespace

size_t dib_colors_size(const BITMAPINFOHEADER& h) { return static_cast<size_t>(color_count(h)) * sizeof(RGBQUAD); }

// Zero for any header that header_ok refuses; otherwise the padded row size times the absolute
// height.
size_t dib_image_size(const BITMAPINFOHEADER& h)
{
    if (!header_ok(h)) return 0;
    return static_cast<size_t>(row_bytes(static_cast<std::uint64_t>(h.biWidth), h.biBitCount) * std::abs(h.biHeight));
}

// Fails on null pointers or a refused header. The colour table starts biSize bytes after the
// header's start, so longer headers are skipped over. Each entry, stored blue, green, red, becomes
// 0x00RRGGBB, and memcpy lets entries be read at any alignment.
bool make_dib_view(const BITMAPINFO* info, const void* bits, DibView& view)
{
    if (!info || !bits || !header_ok(info->bmiHeader)) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    view.width = h.biWidth;
    view.height = std::abs(h.biHeight);
    view.bottomUp = h.biHeight > 0;
    view.bitCount = h.biBitCount;
    view.stride = static_cast<size_t>(row_bytes(static_cast<std::uint64_t>(h.biWidth), h.biBitCount));
    view.bits = static_cast<const BYTE*>(bits);
    view.paletteCount = color_count(h);
    const BYTE* colors = reinterpret_cast<const BYTE*>(info) + h.biSize;
    for (int i = 0; i < view.paletteCount; ++i) {
        RGBQUAD q;
        std::memcpy(&q, colors + i * sizeof(RGBQUAD), sizeof q);
        view.palette[i] = (std::uint32_t{q.rgbRed} << 16) | (std::uint32_t{q.rgbGreen} << 8) | q.rgbBlue;
    }
    return true;
}

// An index beyond the colour table reads as black.
std::uint32_t DibView::pixel(int x, int rowFromTop) const
{
    // A bottom-up DIB stores its top row last, so row 0 from the top is storage row height - 1.
    // Subtracting firstRow lets the buffer start partway through the image.
    const int storageRow = bottomUp ? height - 1 - rowFromTop : rowFromTop;
    const BYTE* row = bits + (static_cast<size_t>(storageRow) - static_cast<size_t>(firstRow)) * stride;
    switch (bitCount) {
    // 32- and 24-bit pixels are stored blue, green, red; a 32-bit pixel's fourth byte is ignored.
    case 32: return (std::uint32_t{row[x * 4 + 2]} << 16) | (std::uint32_t{row[x * 4 + 1]} << 8) | row[x * 4];
    case 24: return (std::uint32_t{row[x * 3 + 2]} << 16) | (std::uint32_t{row[x * 3 + 1]} << 8) | row[x * 3];
    default: {
        // Packed depths keep the leftmost pixel in a byte's high bits. At 4 bits, x = 3 is byte 1
        // with shift 8 - 4 x 2 = 0, the low nibble. At 1 bit, x = 0 is bit 7.
        const int per = 8 / bitCount;
        const int shift = 8 - bitCount * (x % per + 1);
        const int index = (row[x / per] >> shift) & ((1 << bitCount) - 1);
        return index < paletteCount ? palette[index] : 0;
    }
    }
}

// The same conversion for a list of columns in one row, with the row resolved once. 8-bit rows
// read one byte per column, and 1- and 4-bit rows fall back to pixel.
void DibView::pixels(int rowFromTop, const int* columns, size_t count, std::uint32_t* out) const
{
    const int storageRow = bottomUp ? height - 1 - rowFromTop : rowFromTop;
    const BYTE* row = bits + (static_cast<size_t>(storageRow) - static_cast<size_t>(firstRow)) * stride;
    switch (bitCount) {
    case 32:
        for (size_t i = 0; i < count; ++i) {
            const BYTE* p = row + static_cast<size_t>(columns[i]) * 4;
            out[i] = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
        }
        return;
    case 24:
        for (size_t i = 0; i < count; ++i) {
            const BYTE* p = row + static_cast<size_t>(columns[i]) * 3;
            out[i] = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
        }
        return;
    case 8:
        for (size_t i = 0; i < count; ++i) {
            const int index = row[columns[i]];
            out[i] = index < paletteCount ? palette[index] : 0;
        }
        return;
    default:
        for (size_t i = 0; i < count; ++i) out[i] = pixel(columns[i], rowFromTop);
        return;
    }
}

}  // namespace win::gdi

using namespace win::gdi;

namespace {

// Header (as a 40-byte one), colours, then the given bytes of pixels, for a record.
std::vector<BYTE> pack_dib(const BITMAPINFO* info, const void* bits, size_t bitsSize)
{
    // The copy's header size is set to 40 bytes so the record's colours follow right after it. The
    // colours themselves are read from after the caller's own, possibly longer, header.
    BITMAPINFOHEADER h = info->bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    const size_t colors = dib_colors_size(h);
    std::vector<BYTE> data(sizeof h + colors + bitsSize);
    std::memcpy(data.data(), &h, sizeof h);
    if (colors) std::memcpy(&data[sizeof h], reinterpret_cast<const BYTE*>(info) + info->bmiHeader.biSize, colors);
    if (bitsSize) std::memcpy(&data[sizeof h + colors], bits, bitsSize);
    return data;
}

}  // namespace

int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc, int SrcWidth,
                  int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return 0;
    DibView view;
    // Only RGB colour tables, DIBs that header_ok accepts and known raster operations get past
    // this check.
    if (iUsage != DIB_RGB_COLORS || !make_dib_view(lpbmi, lpBits, view) || !rop_known(rop)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A metafile context records the header, colours and whole image and draws nothing, but the
    // scan-line count is still returned.
    if (dc->recording()) {
        dc->record(win::MetaFunction::StretchDIBits,
                   {xDest, yDest, DestWidth, DestHeight, xSrc, ySrc, SrcWidth, SrcHeight, static_cast<LONG>(rop)}, {},
                   pack_dib(lpbmi, lpBits, dib_image_size(lpbmi->bmiHeader)));
        return view.height;
    }
    const DCState& s = dc->state;
    // An operation that ignores the source only applies pattern_blit to the mapped destination
    // rectangle.
    if (!rop_uses_source(rop)) {
        pattern_blit(*dc, rect_to_device(s, xDest, yDest, static_cast<int>(std::int64_t{xDest} + DestWidth),
                                         static_cast<int>(std::int64_t{yDest} + DestHeight)),
                     rop);
        return view.height;
    }
    const LONG dx0 = lp_to_dp_x(s, xDest), dy0 = lp_to_dp_y(s, yDest);
    const LONG dx1 = lp_to_dp_x(s, static_cast<LONG>(std::int64_t{xDest} + DestWidth));
    const LONG dy1 = lp_to_dp_y(s, static_cast<LONG>(std::int64_t{yDest} + DestHeight));
    // A bottom-up DIB's source y counts from its bottom row.
    const std::int64_t ys = view.bottomUp ? std::int64_t{view.height} - ySrc - SrcHeight : ySrc;
    // A source row outside the LONG range draws nothing and returns 0.
    if (ys < INT32_MIN || ys > INT32_MAX) return 0;
    PixelSource source;
    source.width = view.width;
    source.height = view.height;
    source.dib = &view;
    stretch_copy(*dc, dx0, dy0, dx1, dy1, source, xSrc, static_cast<LONG>(ys), SrcWidth, SrcHeight, rop);
    return view.height;
}

// Unlike StretchDIBits, only the destination origin is mapped. w and h stay device pixels, and the
// copy is one to one.
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                      UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return 0;
    DibView view;
    if (ColorUse != DIB_RGB_COLORS || !make_dib_view(lpbmi, lpvBits, view) || w > INT32_MAX || h > INT32_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The buffer holds the rows StartScan.. (in the DIB's storage order) of the image.
    if (StartScan >= static_cast<UINT>(view.height)) return 0;
    // Lines past the image are ignored: height 100 with StartScan 90 and cLines 30 holds 10.
    const int held = static_cast<int>(std::min<UINT>(cLines, static_cast<UINT>(view.height) - StartScan));
    if (held == 0) return 0;
    view.firstRow = static_cast<int>(StartScan);
    // The record carries only the held rows' bytes, and the number of held lines is both recorded
    // and returned.
    if (dc->recording()) {
        dc->record(win::MetaFunction::SetDIBitsToDevice,
                   {xDest, yDest, static_cast<LONG>(w), static_cast<LONG>(h), xSrc, ySrc, static_cast<LONG>(StartScan),
                    static_cast<LONG>(held)},
                   {}, pack_dib(lpbmi, lpvBits, view.stride * static_cast<size_t>(held)));
        return held;
    }
    // The rows held, counted from the top of the image.
    const std::int64_t heldTop = view.bottomUp ? view.height - static_cast<std::int64_t>(StartScan) - held : StartScan;
    const std::int64_t heldBottom = heldTop + held;
    // The source rectangle from the top: a bottom-up DIB's ySrc counts from its bottom.
    const std::int64_t srcTop = view.bottomUp ? std::int64_t{view.height} - ySrc - h : ySrc;
    // Only the part of the source rectangle that is held gets drawn. An empty overlap draws
    // nothing but still returns held.
    const std::int64_t top = std::max(srcTop, heldTop), bottom = std::min(srcTop + h, heldBottom);
    if (top >= bottom) return held;
    const POINT origin = lp_to_dp(dc->state, POINT{xDest, yDest});
    // The destination moves down by as many rows as the overlap starts below the source's top.
    const std::int64_t dy0 = origin.y + (top - srcTop);
    const std::int64_t dy1 = dy0 + (bottom - top);
    const std::int64_t dx1 = std::int64_t{origin.x} + w;
    if (dy0 < INT32_MIN || dy1 > INT32_MAX || dx1 > INT32_MAX) return held;
    PixelSource source;
    source.width = view.width;
    source.height = view.height;
    source.dib = &view;
    stretch_copy(*dc, origin.x, static_cast<LONG>(dy0), static_cast<LONG>(dx1), static_cast<LONG>(dy1), source, xSrc,
                 static_cast<LONG>(top), static_cast<LONG>(w), static_cast<LONG>(bottom - top), SRCCOPY);
    return held;
}

// The context is only checked for validity; the pixels come from the bitmap's own surface.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, BITMAPINFO* lpbmi, UINT usage)
{
    auto dc = dc_or_fail(hdc);
    auto bitmap = lookup_as<Bitmap>(hbm, Kind::Bitmap);
    if (!dc || !bitmap) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!lpbmi || usage != DIB_RGB_COLORS || lpbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
        bitmap->surface.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAPINFOHEADER& h = lpbmi->bmiHeader;
    // With no buffer, only the header is filled in. A zero bit count asks for the bitmap's size at
    // 32 bits, and the image size is computed for 24 or 32 bits; 1 signals success.
    if (!lpvBits) {
        if (h.biBitCount == 0) {
            h.biWidth = bitmap->width;
            h.biHeight = bitmap->height;
            h.biPlanes = 1;
            h.biBitCount = 32;
            h.biCompression = BI_RGB;
            h.biClrUsed = 0;
            h.biClrImportant = 0;
        }
        if (h.biBitCount != 24 && h.biBitCount != 32) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        h.biSizeImage = static_cast<DWORD>(row_bytes(static_cast<std::uint64_t>(std::abs(h.biWidth)), h.biBitCount) *
                                           static_cast<std::uint64_t>(std::abs(h.biHeight)));
        return 1;
    }
    // Pixels are given at the bitmap's own size, as 24- or 32-bit rows.
    if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB || h.biWidth != bitmap->width ||
        (h.biHeight != bitmap->height && h.biHeight != -bitmap->height)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A positive height asks for bottom-up rows, so output row 0 is the bitmap's bottom row.
    const bool bottomUp = h.biHeight > 0;
    const size_t stride = static_cast<size_t>(row_bytes(static_cast<std::uint64_t>(bitmap->width), h.biBitCount));
    h.biSizeImage = static_cast<DWORD>(stride * static_cast<size_t>(bitmap->height));
    // A start past the last row copies nothing; otherwise up to cLines rows are copied from start
    // onward.
    if (start >= static_cast<UINT>(bitmap->height)) return 0;
    const int rows = static_cast<int>(std::min<UINT>(cLines, static_cast<UINT>(bitmap->height) - start));
    BYTE* out = static_cast<BYTE*>(lpvBits);
    const int bytesPerPixel = h.biBitCount / 8;
    for (int i = 0; i < rows; ++i) {
        const int storageRow = static_cast<int>(start) + i;
        const int y = bottomUp ? bitmap->height - 1 - storageRow : storageRow;
        const std::uint32_t* src = bitmap->surface.row(y);
        BYTE* dst = out + static_cast<size_t>(i) * stride;
        const size_t used = static_cast<size_t>(bitmap->width) * static_cast<size_t>(bytesPerPixel);
        // Each depth its own loop, so the compiler sees the pixel's size; only the row's
        // padding is cleared apart.
        if (bytesPerPixel == 3) {
            for (int x = 0; x < bitmap->width; ++x) {
                // Each surface word is written low byte first, the blue, green, red order of a DIB
                // row; at 32 bits the fourth byte is written as 0.
                const std::uint32_t p = src[x];
                dst[3 * x] = static_cast<BYTE>(p);
                dst[3 * x + 1] = static_cast<BYTE>(p >> 8);
                dst[3 * x + 2] = static_cast<BYTE>(p >> 16);
            }
        } else {
            for (int x = 0; x < bitmap->width; ++x) {
                const std::uint32_t p = src[x];
                dst[4 * x] = static_cast<BYTE>(p);
                dst[4 * x + 1] = static_cast<BYTE>(p >> 8);
                dst[4 * x + 2] = static_cast<BYTE>(p >> 16);
                dst[4 * x + 3] = 0;
            }
        }
        std::memset(dst + used, 0, stride - used);
    }
    return rows;
}
