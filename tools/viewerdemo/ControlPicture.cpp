/*
 * Asks the control's data object for its content as a metafile picture, scales the picture's
 * extent to pixels at the given dpi, plays it onto a white memory bitmap of that size and saves
 * that bitmap as a PNG file; pixels holds the size only on success.
 */
#include "ControlPicture.h"

#include "com/atl.h"
#include "ole/site.h"
#include "win/clipboard.h"
#include "win/gdi.h"
#include "win/text.h"

namespace qeldemo {

HRESULT WriteControlPicture(IUnknown* control, const std::filesystem::path& png, int dpi, SIZE& pixels)
{
    pixels = SIZE{0, 0};
    CComQIPtr<IDataObject> data{control};
    if (!data) return E_NOINTERFACE;
    FORMATETC format{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    STGMEDIUM medium{};
    HRESULT hr = data->GetData(&format, &medium);
    if (FAILED(hr)) return hr;
    const auto* pict = static_cast<const METAFILEPICT*>(GlobalLock(medium.hMetaFilePict));
    // The extent is in hundredths of a millimetre, 2540 to the inch: 5080 at 300 dpi gives 600
    // pixels. The 64-bit product keeps large extents from overflowing.
    const LONG cx = pict ? static_cast<LONG>(static_cast<long long>(pict->xExt) * dpi / 2540) : 0;
    const LONG cy = pict ? static_cast<LONG>(static_cast<long long>(pict->yExt) * dpi / 2540) : 0;
    if (pict) GlobalUnlock(medium.hMetaFilePict);
    // A zero or negative extent, or no picture, leaves this code as the result.
    hr = E_FAIL;
    if (cx > 0 && cy > 0) {
        const HDC screen = GetDC(nullptr);
        const HDC dc = CreateCompatibleDC(screen);
        const HBITMAP bitmap = CreateCompatibleBitmap(screen, cx, cy);
        ReleaseDC(nullptr, screen);
        const HGDIOBJ old = SelectObject(dc, bitmap);
        const RECT all{0, 0, cx, cy};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        hr = ole::PlayMetaFilePict(dc, medium.hMetaFilePict, all);
        if (SUCCEEDED(hr)) hr = win::WriteBitmapPng(dc, win::Utf8ToWide(png.string()).c_str());
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Reached on every path after GetData succeeds, so the medium is released once.
    ReleaseStgMedium(&medium);
    if (SUCCEEDED(hr)) pixels = SIZE{cx, cy};
    return hr;
}

}  // namespace qeldemo
