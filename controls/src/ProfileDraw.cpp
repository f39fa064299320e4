// The profile's drawing: its logical system (0.1 mm per unit at the container's zoom, y
// down), the paint through one back buffer, the frame, the metafile picture the document
// keeps and prints, and the resize through the tracker.
#include <algorithm>
#include <limits>

#include "GraphEngine.h"
#include "QelProfile.h"
#include "ole/site.h"
#include "win/gdi.h"
#include "win/window.h"

namespace {

// A size scaled by a zoom factor, truncated toward zero, kept inside a LONG.
LONG ScaledSize(LONG pixels, float factor)
{
    const double scaled = static_cast<double>(static_cast<float>(pixels) * factor);
    if (!(scaled > std::numeric_limits<LONG>::min())) return std::numeric_limits<LONG>::min();
    if (!(scaled < std::numeric_limits<LONG>::max())) return std::numeric_limits<LONG>::max();
    return static_cast<LONG>(scaled);
}

LONG Clamped(long long v)
{
    return static_cast<LONG>(std::clamp<long long>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

}  // namespace

void CQelProfile::SetupMapping(CQelDC& dc)
{
    const SIZEL window =
        GetDrawExtent(m_sizeExtent, m_sizeNatural, m_bDrawFromNatural, m_bDrawGetDataInHimetric).pixels;
    const GraphSpace space =
        ComputeGraphSpace(SIZE{window.cx, window.cy}, dc.GetDeviceCaps(LOGPIXELSX), dc.GetDeviceCaps(LOGPIXELSY),
                          m_ZoomNum.cx, m_ZoomDen.cx, m_ZoomNum.cy, m_ZoomDen.cy);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(space.window.cx, space.window.cy);
    dc.SetViewportExt(space.viewport.cx, space.viewport.cy);
}

HRESULT CQelProfile::DrawScoped(CControlDrawScope& scope, const ole::DrawInfo& di)
{
    CQelDC& dc = scope.DC();
    const RECT bounds = scope.Bounds();
    const LONG width = scope.Width();
    const LONG height = scope.Height();
    TakeZoom(di);
    SetupMapping(dc);
    ResetWindowOrigin(dc);

    // 3. The bounds in logical units, and the mouse's ratios from them.
    RECT logical{0, 0, width, height};
    dc.DPtoLP(&logical);
    m_fMouseX = static_cast<float>(logical.right - logical.left) / static_cast<float>(width);
    m_fMouseY = static_cast<float>(logical.bottom - logical.top) / static_cast<float>(height);
    dc.SetViewportOrg(bounds.left, bounds.top);

    // 4. The back buffer, made anew only for new bounds.
    CQelDC memory;
    if (!memory.CreateCompatibleDC(&dc)) return S_OK;
    const BackBufferState buffer = PrepareBackBuffer(di.hdcDraw, bounds);
    if (buffer == BackBufferState::Failed) return S_OK;
    // The tracker lives in the window's client coordinates, where the buffer starts at 0.
    if (buffer == BackBufferState::Made && m_pTracker) m_pTracker->m_rect = RECT{0, 0, width, height};

    // 5. The content into the buffer in the same system, then one copy.
    SetupMapping(memory);
    ResetWindowOrigin(memory);
    const HGDIOBJ oldBitmap = memory.SelectObject(m_hBackBuffer);
    DrawContent(memory, logical);
    memory.SetMapMode(MM_TEXT);
    dc.SetMapMode(MM_TEXT);
    dc.BitBlt(0, 0, width, height, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(oldBitmap);
    return S_OK;
}

void CQelProfile::DrawContent(CQelDC& dc, const RECT& logical)
{
    qelprofile::CLockScope lock(m_lock);
    m_pPlot->Draw(dc, logical, m_lines);
    const HGDIOBJ oldBrush = dc.SelectObject(GetStockObject(HOLLOW_BRUSH));
    if (m_hWnd && GetFocus() == m_hWnd && !dc.IsPrinting()) {
        dc.Rectangle(logical);
        if (m_pTracker) m_pTracker->Draw(&dc);
    } else if (m_border.visible) {
        const HPEN pen = CreatePen(m_border.style, m_border.width, static_cast<COLORREF>(m_border.color));
        const HGDIOBJ oldPen = pen ? dc.SelectObject(pen) : nullptr;
        dc.Rectangle(logical);
        if (pen) {
            dc.SelectObject(oldPen);
            DeleteObject(pen);
        }
    }
    dc.SelectObject(oldBrush);
}

void CQelProfile::DrawToDC(CQelDC& dc, const RECT& rcDevice)
{
    SetupMapping(dc);
    RECT logical = rcDevice;
    dc.DPtoLP(&logical);
    // The logical size as the window: whoever plays the picture maps it to the viewport.
    dc.SetWindowExt(logical.right - logical.left, logical.bottom - logical.top);
    DrawContent(dc, logical);
}

HRESULT STDMETHODCALLTYPE CQelProfile::GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium)
{
    return RenderMetafile(pformatetcIn, pmedium, MetafileMapping::Anisotropic,
                          [this](CQelMetaFileDC& metafile, const SIZEL& pixels) {
                              DrawToDC(metafile, RECT{0, 0, pixels.cx, pixels.cy});
                          });
}

void CQelProfile::ResizeToRect(const RECT& rect)
{
    if (m_ZoomNum.cx == 0 || m_ZoomNum.cy == 0) return;
    const float fx = static_cast<float>(m_ZoomDen.cx) / static_cast<float>(m_ZoomNum.cx);
    const float fy = static_cast<float>(m_ZoomDen.cy) / static_cast<float>(m_ZoomNum.cy);
    RECT pos = m_rcPos;
    pos.right = Clamped(static_cast<long long>(pos.left) + (static_cast<long long>(rect.right) - rect.left));
    pos.bottom = Clamped(static_cast<long long>(pos.top) + (static_cast<long long>(rect.bottom) - rect.top));
    if (m_spInPlaceSite && m_hWnd) {
        CComPtr<IOleInPlaceSite> site = m_spInPlaceSite;
        site->OnPosRectChange(&pos);
        // The site has moved the window by now: the extent follows its client size.
        RECT client{};
        GetClientRect(m_hWnd, &client);
        SIZEL extent{ole::PixelsToHimetric(ScaledSize(client.right, fx)),
                     ole::PixelsToHimetric(ScaledSize(client.bottom, fy))};
        SetExtent(DVASPECT_CONTENT, &extent);
    }
    SetDirty(TRUE);
}
