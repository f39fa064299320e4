/*
 * Keeps a 24-bit bottom-up bitmap, rows padded to four bytes, that serves as a palette strip.
 * Resize allocates zeroed bits and sets the header, FillRows paints each row one colour, and Draw
 * stretches the bitmap onto a device context. FillRows and Draw do nothing until a Resize has
 * succeeded.
 */
#include "PaletteBar.h"

#include <algorithm>
#include <new>

namespace {

// Far beyond any strip on a page, and small enough that no size below it overflows.
constexpr int kMaxSide = 16384;

}  // namespace

bool CPaletteBar::Resize(int width, int height)
{
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
    if (width == Width() && height == Height() && !bits_.empty()) return true;
    // Width 5 gives 15 bytes, 15 % 4 = 3, padding 1 and stride 16; width 4 gives padding 0.
    const int padding = (4 - width * 3 % 4) % 4;
    const std::size_t stride = static_cast<std::size_t>(width) * 3 + static_cast<std::size_t>(padding);
    try {
        bits_.assign(stride * static_cast<std::size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The header changes only after the allocation succeeds, so a failed Resize leaves the old
    // bitmap whole.
    padding_ = padding;
    info_.bmiHeader.biWidth = width;
    info_.bmiHeader.biHeight = height;
    info_.bmiHeader.biSizeImage = static_cast<DWORD>(bits_.size());
    return true;
}

bool CPaletteBar::FillRows(std::span<const BYTE> colors)
{
    if (bits_.empty()) return false;
    const std::size_t stride = static_cast<std::size_t>(Width()) * 3 + static_cast<std::size_t>(padding_);
    // A trailing partial colour is ignored: with a height of 10, 8 bytes fill 2 rows.
    const std::size_t rows = std::min(static_cast<std::size_t>(Height()), colors.size() / 3);
    // The bitmap is bottom-up: its first row in memory is the bottom row.
    for (std::size_t row = 0; row < rows; ++row) {
        BYTE* out = bits_.data() + row * stride;
        for (int x = 0; x < Width(); ++x, out += 3) std::copy_n(colors.data() + row * 3, 3, out);
    }
    return true;
}

bool CPaletteBar::Draw(HDC dc, int width, int height) const
{
    if (bits_.empty() || !dc) return false;
    const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
    const int rows = StretchDIBits(dc, 0, 0, width, height, 0, 0, Width(), Height(), bits_.data(), &info_,
                                   DIB_RGB_COLORS, SRCCOPY);
    SetStretchBltMode(dc, oldMode);
    return rows != 0;
}
