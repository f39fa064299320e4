// A wrapper drawing into a white memory bitmap, read back pixel by pixel.
#pragma once

#include <string>

#include "qeldc/QelDC.h"

namespace qeldctest {

// Owns the bitmap selected into the wrapper's new memory DC. The destructor body runs before the
// `dc` member is destroyed, so the old object is selected back and the bitmap deleted before the
// wrapper deletes the DC.
class BitmapDC {
public:
    BitmapDC(int width, int height) : width_(width), height_(height)
    {
        dc.CreateCompatibleDC(nullptr);
        bitmap_ = ::CreateCompatibleBitmap(dc.m_hDC, width, height);
        previous_ = ::SelectObject(dc.m_hDC, bitmap_);
        // Every pixel starts white, so `picture`, `count` and `same` measure only what a test
        // drew.
        const RECT all{0, 0, width, height};
        ::FillRect(dc.m_hDC, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    }
    ~BitmapDC()
    {
        ::SelectObject(dc.m_hDC, previous_);
        ::DeleteObject(bitmap_);
    }
    BitmapDC(const BitmapDC&) = delete;
    BitmapDC& operator=(const BitmapDC&) = delete;

    // Reads the wrapper's output DC directly.
    COLORREF at(int x, int y) const { return ::GetPixel(dc.m_hDC, x, y); }
    // Rows of the area as text: '#' for the colour, '.' for anything else.
    std::string picture(COLORREF color, const RECT& area) const
    {
        // For area {0, 0, 3, 2} this gives two rows of three characters, each ending in a newline.
        std::string rows;
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) rows += at(x, y) == color ? '#' : '.';
            rows += '\n';
        }
        return rows;
    }
    int count(COLORREF color) const
    {
        int n = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) n += at(x, y) == color ? 1 : 0;
        return n;
    }
    // Walks this bitmap's width and height, so `other` must be at least as large.
    bool same(const BitmapDC& other) const
    {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (at(x, y) != other.at(x, y)) return false;
        return true;
    }

    // Public so tests call the wrapper's operations and reach its handles directly.
    CQelDC dc;

private:
    int width_;
    int height_;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

}  // namespace qeldctest
