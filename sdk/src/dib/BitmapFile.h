// Packed device-independent bitmaps and bitmap files made from a bitmap handle.
#pragma once

#include <cstdint>
#include <vector>

#include "win/gdi.h"
#include "win/memory.h"
#include "win/types.h"

namespace dib {

// The file header's size and the pixel offset of the files the bitmap component writes:
// 14 bytes of file header, the 40-byte info header and the 4 bytes after it.
inline constexpr DWORD kBmpFileHeaderSize = 14;
inline constexpr DWORD kBmpPixelOffset = 58;

// The bitmap as one GMEM_FIXED block: a BITMAPINFOHEADER {40, width, height, 1 plane, bits
// per pixel of the bitmap raised to 24 above 8, BI_RGB, image size}, a colour table of
// 2^bits entries when bits ≤ 8 (else none), then the pixels (bottom-up rows). Null when the
// bitmap cannot be read (the block is then freed). The caller frees it with GlobalFree.
HGLOBAL CreatePackedDib(HBITMAP hBitmap);

// The bytes of a bitmap file for a packed bitmap: {"BM", image size + 58, 0, 0, 58}, the
// header and the 4 bytes that follow it in the block, then the image size bytes of
// pixels. Empty when the block is too small for what its header says.
std::vector<std::uint8_t> BitmapFileBytes(HGLOBAL hPacked);

// Writes the bytes to a temporary file beside the path and renames it over the path once
// every byte was written; on any failure the temporary file is removed and the path is left
// as it was. False for an empty path or any failure.
bool WriteFileReplacing(LPCWSTR path, const std::vector<std::uint8_t>& bytes);

}  // namespace dib
