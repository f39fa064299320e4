/*
 * Turns the bitmap component's rendering into a JpegBitmap. GetRenderedBitmap obtains a bitmap
 * handle from the component, BitmapFromHandle copies that bitmap's pixels into memory as 24-bit
 * rows, and the handle is then deleted, so the result owns no system object.
 */
#include "formats/jpeg/JpegDibSource.h"

#include <new>

#include "QelError.h"

namespace {

constexpr LONG kRenderMethod = 7;
constexpr LONG kOwnDimensions = 0;
constexpr WORD kBitsPerPixel = 24;

}  // namespace

LONG BitmapFromHandle(HBITMAP hBitmap, JpegBitmap& out)
{
    BITMAP info{};
    if (!hBitmap || GetObjectW(hBitmap, sizeof info, &info) != static_cast<int>(sizeof info) || info.bmWidth <= 0 ||
        info.bmHeight <= 0)
        return QERR_FAILED;
    BITMAPINFO request{};
    BITMAPINFOHEADER& h = request.bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = info.bmWidth;
    h.biHeight = info.bmHeight;
    h.biPlanes = 1;
    h.biBitCount = kBitsPerPixel;
    h.biCompression = BI_RGB;
    // Rows are padded to whole 32-bit words: a width of 10 gives (240 + 31) / 32 * 4 = 32 bytes.
    const std::size_t stride = (static_cast<std::size_t>(info.bmWidth) * kBitsPerPixel + 31) / 32 * 4;
    try {
        out.bits.assign(stride * static_cast<std::size_t>(info.bmHeight), 0);
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
    const UINT rows = static_cast<UINT>(info.bmHeight);
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return QERR_FAILED;
    // A positive height in the request asks for rows bottom-up; anything short of every row counts
    // as failure.
    const int copied = GetDIBits(dc, hBitmap, 0, rows, out.bits.data(), &request, DIB_RGB_COLORS);
    DeleteDC(dc);
    if (copied != static_cast<int>(rows)) return QERR_FAILED;
    out.header = h;
    out.palette.clear();
    return QERR_OK;
}

LONG CDibBitmapSource::GetRenderedBitmap(JpegBitmap& out)
{
    if (!m_pDib) return QERR_FAILED;
    LONG_PTR handle = 0;
    if (FAILED(m_pDib->GetBitmap(kRenderMethod, kOwnDimensions, &handle)) || !handle) return QERR_FAILED;
    const auto bitmap = reinterpret_cast<HBITMAP>(handle);
    const LONG r = BitmapFromHandle(bitmap, out);
    // The bitmap is deleted whatever the copy returned, since out holds its own bytes.
    DeleteObject(bitmap);
    return r;
}
