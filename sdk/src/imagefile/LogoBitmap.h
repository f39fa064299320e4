// The picture the logo image is made from: an 8-bit bottom-up device-independent bitmap
// with a 256-entry palette, shipped as bitmap resource 220 of the SDK module.
#pragma once

#include <span>

#include "win/types.h"

inline constexpr WORD kLogoBitmapId = 220;
inline constexpr LONG kLogoBitmapWidth = 320;
inline constexpr LONG kLogoBitmapHeight = 240;
// Header, palette and rows (320 bytes each: a multiple of 4, so no padding).
inline constexpr DWORD kLogoBitmapSize = 40 + 256 * 4 + kLogoBitmapWidth * kLogoBitmapHeight;

struct LogoBitmapBytes {
    BYTE bytes[kLogoBitmapSize];
};

// The packed bitmap (header, palette, rows), generated when the SDK is compiled.
extern const LogoBitmapBytes kLogoBitmap;
