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

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The control's top-left corner is the logical origin, wherever the container had put its
// own window origin.
void ResetWindowOrigin(CQelDC& dc)
{
    if (dc.m_hDC) SetWindowOrgEx(dc.m_hDC, 0, 0, nullptr);
    if (dc.m_hAttribDC && dc.m_hAttribDC != dc.m_hDC) SetWindowOrgEx(dc.m_hAttribDC, 0, 0, nullptr);
}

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

HRESULT CQelProfile::OnDrawAdvanced(ole::DrawInfo& di)
{
    if (!di.hdcDraw || !di.prcBounds) return E_INVALIDARG;
    CComPtr<IUnknown> keep(static_cast<IQelProfile3*>(this));
    CControlDrawScope scope(*this, di);
    if (!scope.Drawable()) return S_OK;
    CQelDC& dc = scope.DC();
    const RECT bounds = scope.Bounds();
    const LONG width = scope.Width();
    const LONG height = scope.Height();
    m_ZoomNum = SIZE{di.ZoomNum.cx, di.ZoomNum.cy};
    m_ZoomDen = SIZE{di.ZoomDen.cx, di.ZoomDen.cy};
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
    if (!m_hBackBuffer || !SameRect(bounds, m_rcBackBuffer)) {
        if (m_hBackBuffer) DeleteObject(m_hBackBuffer);
        m_hBackBuffer = CreateCompatibleBitmap(di.hdcDraw, width, height);
        if (!m_hBackBuffer) {
            m_rcBackBuffer = RECT{0, 0, 0, 0};
            return S_OK;
        }
        m_rcBackBuffer = bounds;
        // The tracker lives in the window's client coordinates, where the buffer starts at 0.
        if (m_pTracker) m_pTracker->m_rect = RECT{0, 0, width, height};
    }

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
    if (!pformatetcIn || !pmedium) return E_POINTER;
    pmedium->tymed = TYMED_NULL;
    pmedium->hGlobal = nullptr;
    pmedium->pUnkForRelease = nullptr;
    if (!(pformatetcIn->tymed & TYMED_MFPICT)) return DV_E_FORMATETC;
    CComPtr<IUnknown> keep(static_cast<IQelProfile3*>(this));
    const DrawExtent extent = GetDrawExtent(m_sizeExtent, m_sizeNatural, m_bDrawFromNatural, m_bDrawGetDataInHimetric);
    CQelMetaFileDC metafile;
    if (!metafile.Create()) return E_FAIL;
    HDC target = ole::CreateTargetDC(nullptr, pformatetcIn->ptd);
    metafile.SetAttribDC(target);
    metafile.SetMapMode(MM_ANISOTROPIC);
    ResetWindowOrigin(metafile);
    metafile.SetWindowExt(extent.pixels.cx, extent.pixels.cy);
    // The picture is drawn 1:1; the mouse keeps the zoom of the last paint.
    const SIZE zoomNum = m_ZoomNum;
    const SIZE zoomDen = m_ZoomDen;
    m_ZoomNum = SIZE{1, 1};
    m_ZoomDen = SIZE{1, 1};
    DrawToDC(metafile, RECT{0, 0, extent.pixels.cx, extent.pixels.cy});
    m_ZoomNum = zoomNum;
    m_ZoomDen = zoomDen;
    metafile.ReleaseAttribDC();
    if (target) DeleteDC(target);
    const HMETAFILE picture = metafile.Close();
    if (!picture) return E_UNEXPECTED;
    return ole::MetafilePictMedium(picture, extent.himetric, pmedium);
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
