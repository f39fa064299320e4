// What the GDI tests share: a memory DC over a bitmap of known size, pixel access in
// COLORREF terms, and the bounds of the pixels that differ from a background.
#pragma once

#include <string>
#include <vector>

#include "win/gdi.h"

namespace gditest {

// A memory DC with a w x h bitmap selected and filled with one colour.
class Canvas {
public:
    Canvas(int width, int height, COLORREF fill = RGB(255, 255, 255));
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Device pixel (x, y), read back through GetDIBits (not through the DC's mapping).
    COLORREF at(int x, int y) const;
    std::vector<COLORREF> pixels() const;
    // The device rectangle (right and bottom excluded) of pixels not of this colour; empty
    // (all zero) when there are none.
    RECT changed(COLORREF background = RGB(255, 255, 255)) const;
    int count(COLORREF color) const;
    // Rows as text, one character per pixel: '#' for the colour, '.' otherwise.
    std::string picture(COLORREF color, RECT area) const;

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    int width_;
    int height_;
};

// A font description with the given face, height and weight, other fields 0.
LOGFONTW LogFont(const char16_t* face, LONG height, LONG weight = FW_NORMAL);

// The 0.1 mm, y-up mapping the drawing code sets: MM_ANISOTROPIC, window (w, h),
// viewport (96 * w / 254, -(96 * h / 254)).
void SetTenthMillimetreMapping(HDC dc, int windowWidth, int windowHeight);

}  // namespace gditest
