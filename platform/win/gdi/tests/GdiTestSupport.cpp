/*
 * Implements Canvas, a memory DC over a bitmap whose size and starting colour the test chooses,
 * plus two setup helpers for fonts and mapping. The constructor selects the bitmap into the DC and
 * fills it, and the destructor undoes those steps in reverse order. Every reader (at, changed,
 * count, picture) goes through pixels(). That method copies the whole bitmap out with GetDIBits as
 * top-down 32-bit rows, so reads see device pixels regardless of the DC's mapping or clip.
 */
#include "GdiTestSupport.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace gditest {

Canvas::Canvas(int width, int height, COLORREF fill) : width_(width), height_(height)
{
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc_, width, height);
    // previous_ is kept so the destructor can put it back, leaving the bitmap unselected by the
    // time it is deleted.
    previous_ = SelectObject(dc_, bitmap_);
    HBRUSH brush = CreateSolidBrush(fill);
    RECT all{0, 0, width, height};
    FillRect(dc_, &all, brush);
    DeleteObject(brush);
}

Canvas::~Canvas()
{
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
}

std::vector<COLORREF> Canvas::pixels() const
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width_;
    // A negative height asks for top-down rows, so index y * width + x is row y counted from the
    // top.
    info.bmiHeader.biHeight = -height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    std::vector<BYTE> bytes(static_cast<size_t>(width_) * height_ * 4);
    EXPECT_EQ(height_, GetDIBits(dc_, bitmap_, 0, static_cast<UINT>(height_), bytes.data(), &info, DIB_RGB_COLORS));
    std::vector<COLORREF> out;
    // Each 32-bit pixel is stored blue, green, red, unused, so the bytes are reordered into RGB.
    for (size_t i = 0; i < bytes.size(); i += 4) out.push_back(RGB(bytes[i + 2], bytes[i + 1], bytes[i]));
    return out;
}

COLORREF Canvas::at(int x, int y) const { return pixels()[static_cast<size_t>(y) * width_ + x]; }

RECT Canvas::changed(COLORREF background) const
{
    const std::vector<COLORREF> all = pixels();
    // The rectangle starts inverted so the first differing pixel sets all four edges; a lone pixel
    // at (2,3) gives (2,3)-(3,4). If no pixel differs, right stays 0.
    RECT r{width_, height_, 0, 0};
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            if (all[static_cast<size_t>(y) * width_ + x] != background) {
                r.left = std::min<LONG>(r.left, x);
                r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x + 1);
                r.bottom = std::max<LONG>(r.bottom, y + 1);
            }
    if (r.right == 0) return RECT{0, 0, 0, 0};
    return r;
}

int Canvas::count(COLORREF color) const
{
    const std::vector<COLORREF> all = pixels();
    return static_cast<int>(std::count(all.begin(), all.end(), color));
}

std::string Canvas::picture(COLORREF color, RECT area) const
{
    const std::vector<COLORREF> all = pixels();
    std::string out;
    for (LONG y = area.top; y < area.bottom; ++y) {
        for (LONG x = area.left; x < area.right; ++x)
            out.push_back(all[static_cast<size_t>(y) * width_ + x] == color ? '#' : '.');
        out.push_back('\n');
    }
    return out;
}

LOGFONTW LogFont(const char16_t* face, LONG height, LONG weight)
{
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    // At most LF_FACESIZE - 1 characters are copied, so the zeroed last element always ends the
    // name.
    for (int i = 0; face[i] != 0 && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
    return lf;
}

void SetTenthMillimetreMapping(HDC dc, int windowWidth, int windowHeight)
{
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, windowWidth, windowHeight, nullptr);
    // The factor is 96 pixels per 254 tenths of a millimetre, truncated: 100 gives 37. max(1)
    // keeps a 1 or 2 unit window from getting a zero extent, and the negated y extent makes
    // logical y grow upward.
    SetViewportExtEx(dc, std::max(1, 96 * windowWidth / 254), -std::max(1, 96 * windowHeight / 254), nullptr);
}

}  // namespace gditest
