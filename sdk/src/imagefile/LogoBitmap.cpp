// The logo picture, drawn by the compiler: a plain "no image" sign (a camera outline with
// a red bar across its lens) on white, in a thin grey frame. Drawing uses three palette
// entries: white for the background, dark grey for lines, red for the bar; the rest of the
// palette is a grey ramp that the picture does not use.
#include "imagefile/LogoBitmap.h"

namespace {

constexpr BYTE kWhite = 0;
constexpr BYTE kGrey = 1;
constexpr BYTE kRed = 2;

constexpr void put16(BYTE* p, DWORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

constexpr void put32(BYTE* p, DWORD v)
{
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

constexpr bool inside_rect(LONG x, LONG y, LONG left, LONG top, LONG right, LONG bottom)
{
    return x >= left && x <= right && y >= top && y <= bottom;
}

// A rectangle's outline of the given thickness.
constexpr bool on_frame(LONG x, LONG y, LONG left, LONG top, LONG right, LONG bottom, LONG thick)
{
    return inside_rect(x, y, left, top, right, bottom) &&
           !inside_rect(x, y, left + thick, top + thick, right - thick, bottom - thick);
}

constexpr LONG square_distance(LONG x, LONG y, LONG cx, LONG cy) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); }

// The colour of a pixel, top row first.
constexpr BYTE pixel_at(LONG x, LONG y)
{
    // picture frame
    if (on_frame(x, y, 0, 0, kLogoBitmapWidth - 1, kLogoBitmapHeight - 1, 3)) return kGrey;
    // the lens: a ring, and a bar across it from its upper left to its lower right
    constexpr LONG cx = 160, cy = 100, outer = 34, inner = 29;
    const LONG d = square_distance(x, y, cx, cy);
    if (d <= outer * outer && d > inner * inner) return kGrey;
    if (d <= inner * inner) {
        const LONG across = (x - cx) - (y - cy);
        return across >= -4 && across <= 4 ? kRed : kWhite;
    }
    // the camera body and the viewfinder on top of it
    if (on_frame(x, y, 96, 52, 224, 150, 4)) return kGrey;
    if (on_frame(x, y, 124, 36, 156, 55, 4) && y < 53) return kGrey;
    // the release button
    if (inside_rect(x, y, 196, 44, 212, 52)) return kGrey;
    return kWhite;
}

constexpr LogoBitmapBytes MakeLogoBitmap()
{
    LogoBitmapBytes out{};
    BYTE* p = out.bytes;
    // The information header: size, width, height (positive: the bottom row comes
    // first), one plane, 8 bits, no compression, the size of the rows, no resolution,
    // 256 palette entries.
    put32(p + 0, 40);
    put32(p + 4, static_cast<DWORD>(kLogoBitmapWidth));
    put32(p + 8, static_cast<DWORD>(kLogoBitmapHeight));
    put16(p + 12, 1);
    put16(p + 14, 8);
    put32(p + 16, 0);
    put32(p + 20, static_cast<DWORD>(kLogoBitmapWidth * kLogoBitmapHeight));
    put32(p + 24, 0);
    put32(p + 28, 0);
    put32(p + 32, 256);
    put32(p + 36, 0);
    // The palette: blue, green, red, 0.
    BYTE* palette = p + 40;
    for (DWORD i = 0; i < 256; ++i) {
        BYTE* e = palette + 4 * i;
        e[0] = e[1] = e[2] = static_cast<BYTE>(i);
    }
    palette[4 * kWhite + 0] = palette[4 * kWhite + 1] = palette[4 * kWhite + 2] = 255;
    palette[4 * kGrey + 0] = palette[4 * kGrey + 1] = palette[4 * kGrey + 2] = 80;
    palette[4 * kRed + 0] = 32;
    palette[4 * kRed + 1] = 32;
    palette[4 * kRed + 2] = 192;
    BYTE* rows = palette + 256 * 4;
    for (LONG y = 0; y < kLogoBitmapHeight; ++y) {
        BYTE* row = rows + static_cast<DWORD>(kLogoBitmapHeight - 1 - y) * kLogoBitmapWidth;
        for (LONG x = 0; x < kLogoBitmapWidth; ++x) row[x] = pixel_at(x, y);
    }
    return out;
}

}  // namespace

constexpr LogoBitmapBytes kLogoBitmap = MakeLogoBitmap();
