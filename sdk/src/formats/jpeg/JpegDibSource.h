// The bitmap component's rendering as the picture of a saved radiometric JPEG.
#pragma once

#include "QELSDK.h"
#include "formats/jpeg/JpegFile.h"

// The bitmap's pixels as a 24-bit bottom-up device-independent bitmap. 0; 4 when the
// handle is no bitmap or its pixels cannot be had; 5 without memory.
LONG BitmapFromHandle(HBITMAP hBitmap, JpegBitmap& out);

// Asks the bitmap component for its rendering (GetBitmap with method 7 and the image's
// own dimensions) and releases the bitmap it hands out.
class CDibBitmapSource : public IJpegBitmapSource {
public:
    explicit CDibBitmapSource(IQelDib3* pDib) : m_pDib(pDib) {}
    LONG GetRenderedBitmap(JpegBitmap& out) override;

private:
    IQelDib3* m_pDib;
};
