// The palette strip of the colours pages: a 24-bit bitmap with one row a palette colour,
// the first colour at the bottom, stretched over the strip when drawn.
#pragma once

#include <span>
#include <vector>

#include "win/gdi.h"

class CPaletteBar {
public:
    // A new size; the bits become zero unless the size is unchanged. False (nothing
    // changed) for a size below 1 x 1 or beyond what a strip can need.
    bool Resize(int width, int height);
    // Row i counted from the bottom gets colour i (3 bytes blue, green, red) across the
    // width. Rows beyond the colours given keep what they held; false without bits.
    bool FillRows(std::span<const BYTE> colors);
    // The whole bitmap stretched to (0, 0, width, height); false without bits.
    bool Draw(HDC dc, int width, int height) const;

    int Width() const { return static_cast<int>(info_.bmiHeader.biWidth); }
    int Height() const { return static_cast<int>(info_.bmiHeader.biHeight); }
    // The bytes that complete each row to a multiple of 4.
    int Padding() const { return padding_; }
    const BITMAPINFO& Info() const { return info_; }
    std::span<const BYTE> Bits() const { return bits_; }

private:
    BITMAPINFO info_{{sizeof(BITMAPINFOHEADER), 0, 0, 1, 24, BI_RGB, 0, 0, 0, 0, 0}, {}};
    int padding_ = 0;
    std::vector<BYTE> bits_;
};
