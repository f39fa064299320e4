// A memory DC with a 32-bit bitmap of its own, for the benchmarks that draw.
#pragma once

#include "win/gdi.h"

namespace qelbench {

struct Canvas {
    Canvas(int w, int h) : width(w), height(h)
    {
        HDC screen = win::CreateDisplayDC();
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, w, h);
        DeleteDC(screen);
        old = SelectObject(dc, bitmap);
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    int width;
    int height;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};

}  // namespace qelbench
