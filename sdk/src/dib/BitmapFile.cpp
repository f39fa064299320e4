/*
 * Turns a GDI bitmap handle into a packed device-independent bitmap in a global memory block,
 * turns such a block into the bytes of a bitmap file, and writes bytes to a path through a
 * temporary file. CreatePackedDib produces the block that BitmapFileBytes reads. Both compute the
 * colour-table length as 2^bits for 8 bits or fewer, so the pixels sit at the same offset in each.
 * WriteFileReplacing does not depend on the bitmap format and takes whatever bytes it is given.
 */
#include "dib/BitmapFile.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "bytes/ByteCursor.h"
#include "win/file.h"
#include "win/sync.h"
#include "win/text.h"

namespace dib {

namespace {

// Upper bound on the whole packed block (1 GiB), which also keeps every size below the range of
// the header's DWORD fields.
constexpr std::uint64_t kMaxPackedBytes = std::uint64_t{1} << 30;
// Number of temporary names tried, numbered 00 to 0f, before the write gives up.
constexpr int kTempAttempts = 16;

// Appends the header's eleven fields in declaration order, 40 bytes in all, as a bitmap file
// stores them after its 14-byte file header.
void WriteHeader(qel::ByteWriter& w, const BITMAPINFOHEADER& h)
{
    w.u32(h.biSize);
    w.i32(h.biWidth);
    w.i32(h.biHeight);
    w.u16(h.biPlanes);
    w.u16(h.biBitCount);
    w.u32(h.biCompression);
    w.u32(h.biSizeImage);
    w.i32(h.biXPelsPerMeter);
    w.i32(h.biYPelsPerMeter);
    w.u32(h.biClrUsed);
    w.u32(h.biClrImportant);
}

// The memory block of a packed bitmap as bytes.
std::span<const std::uint8_t> BlockBytes(HGLOBAL h)
{
    // Leaves the block locked when it succeeds, so every caller must pair it with GlobalUnlock; a
    // null or unlockable handle gives an empty span.
    const auto* p = static_cast<const std::uint8_t*>(GlobalLock(h));
    if (!p) return {};
    return {p, GlobalSize(h)};
}

// Writes in chunks of at most 16 MiB so each length fits the DWORD WriteFile takes. It loops
// because one call may write fewer bytes than asked, and a call that reports zero bytes ends the
// loop as a failure instead of spinning.
bool WriteAll(HANDLE h, const std::vector<std::uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1u << 24);
        DWORD written = 0;
        if (!WriteFile(h, bytes.data() + done, static_cast<DWORD>(chunk), &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

}  // namespace

HGLOBAL CreatePackedDib(HBITMAP hBitmap)
{
    BITMAP bm{};
    if (!hBitmap || GetObjectW(hBitmap, sizeof bm, &bm) != sizeof bm) return nullptr;
    if (bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
    // Depths of 8 bits or fewer keep their colour table; every deeper bitmap is read back as
    // 24-bit with no table.
    WORD bits = static_cast<WORD>(bm.bmPlanes * bm.bmBitsPixel);
    if (bits > 8) bits = 24;
    // Rows are padded to 32 bits: for a width of 10 at 24 bits, 240 + 31 = 271 rounds down to 256
    // bits, which is 32 bytes a row.
    const std::uint64_t stride = ((static_cast<std::uint64_t>(bm.bmWidth) * bits + 31) & ~std::uint64_t{31}) / 8;
    const std::uint64_t image = stride * static_cast<std::uint64_t>(bm.bmHeight);
    const std::uint64_t colours = bits <= 8 ? (std::uint64_t{1} << bits) : 0;
    const std::uint64_t total = sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD) + image;
    if (total > kMaxPackedBytes) return nullptr;

    HGLOBAL block = GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(total));
    if (!block) return nullptr;
    auto* p = static_cast<BYTE*>(GlobalLock(block));
    // The header and the colour table go through a BITMAPINFO of their own, so GetDIBits
    // writes only what the block holds.
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + std::max<std::uint64_t>(colours, 1) * sizeof(RGBQUAD), 0);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = bm.bmWidth;
    header.biHeight = bm.bmHeight;
    header.biPlanes = 1;
    header.biBitCount = bits;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(image);
    std::memcpy(info.data(), &header, sizeof header);

    // A DC that cannot be created counts as zero rows read, which frees the block below.
    HDC dc = CreateCompatibleDC(nullptr);
    BYTE* pixels = p + sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD);
    const int rows = dc ? GetDIBits(dc, hBitmap, 0, static_cast<UINT>(bm.bmHeight), pixels,
                                    reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS)
                        : 0;
    if (dc) DeleteDC(dc);
    // Anything short of every row would leave partial pixels, so the block is freed rather than
    // returned.
    if (rows != bm.bmHeight) {
        GlobalUnlock(block);
        GlobalFree(block);
        return nullptr;
    }
    // The header and colour table GetDIBits filled in are copied into the block only after it
    // succeeded.
    std::memcpy(p, info.data(), sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD));
    GlobalUnlock(block);
    return block;
}

std::vector<std::uint8_t> BitmapFileBytes(HGLOBAL hPacked)
{
    const std::span<const std::uint8_t> block = BlockBytes(hPacked);
    qel::ByteReader r(block);
    BITMAPINFOHEADER h{};
    h.biSize = r.u32();
    h.biWidth = r.i32();
    h.biHeight = r.i32();
    h.biPlanes = r.u16();
    h.biBitCount = r.u16();
    h.biCompression = r.u32();
    h.biSizeImage = r.u32();
    h.biXPelsPerMeter = r.i32();
    h.biYPelsPerMeter = r.i32();
    h.biClrUsed = r.u32();
    h.biClrImportant = r.u32();
    std::vector<std::uint8_t> out;
    // A block too small for the 40 header bytes, or one whose header has another size, gives an
    // empty result; BlockBytes locked the block only for a non-null handle.
    if (r.failed() || h.biSize != sizeof(BITMAPINFOHEADER)) {
        if (hPacked) GlobalUnlock(hPacked);
        return out;
    }
    // The pixels follow the colour table, which only bitmaps of 8 bits or fewer have.
    const std::size_t colours = h.biBitCount <= 8 ? (std::size_t{1} << h.biBitCount) : 0;
    const std::size_t pixelsAt = sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD);
    // The block must hold every pixel its header announces.
    if (pixelsAt > block.size() || h.biSizeImage > block.size() - pixelsAt) {
        GlobalUnlock(hPacked);
        return out;
    }
    qel::ByteWriter w;
    w.u16(0x4D42);  // "BM"
    // File size field: for a 32 × 32 24-bit image of 3072 bytes it is 3130.
    w.u32(h.biSizeImage + kBmpPixelOffset);
    w.u16(0);
    w.u16(0);
    w.u32(kBmpPixelOffset);
    WriteHeader(w, h);
    // The 4 bytes after the header: the first colour of a colour table, else nothing.
    if (colours) w.bytes(block.subspan(sizeof(BITMAPINFOHEADER), 4));
    else w.zeros(4);
    w.bytes(block.subspan(pixelsAt, h.biSizeImage));
    GlobalUnlock(hPacked);
    return w.take();
}

bool WriteFileReplacing(LPCWSTR path, const std::vector<std::uint8_t>& bytes)
{
    if (!path || !*path) return false;
    const std::u16string target = path;
    HANDLE h = INVALID_HANDLE_VALUE;
    std::u16string temp;
    // A name left behind by an earlier run is passed over.
    for (int attempt = 0; attempt < kTempAttempts && h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = target + win::FormatW(".%02x.qeltmp", attempt);
        // CREATE_NEW refuses an existing file, so a leftover name yields ERROR_FILE_EXISTS and the
        // next number is tried; any other error ends the write at once.
        h = CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (h == INVALID_HANDLE_VALUE) return false;
    // Every write counts: a file that misses a byte is not a bitmap file.
    bool ok = WriteAll(h, bytes);
    // Flushing before the rename means the renamed file already holds the bytes. Each step runs
    // even after an earlier one failed, so the handle is always closed.
    ok = FlushFileBuffers(h) && ok;
    ok = CloseHandle(h) && ok;
    // MOVEFILE_REPLACE_EXISTING lets the temporary file take the target's place whether or not the
    // target exists.
    if (ok) ok = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    if (!ok) DeleteFileW(temp.c_str());
    return ok;
}

}  // namespace dib
