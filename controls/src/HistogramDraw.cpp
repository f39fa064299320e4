// The histogram's drawing: the paint through the back buffer in the graphs' drawing space,
// one frame of content, and the metafile picture the document keeps and prints.

#include "QelHistogram.h"
#include "win/gdi.h"
#include "win/window.h"

namespace {

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The window origin at 0 on both of a wrapper's contexts: the control's top-left corner is
// the logical origin, wherever the container had put its own.
void ResetWindowOrigin(CQelDC& dc)
{
    if (dc.m_hDC) SetWindowOrgEx(dc.m_hDC, 0, 0, nullptr);
    if (dc.m_hAttribDC && dc.m_hAttribDC != dc.m_hDC) SetWindowOrgEx(dc.m_hAttribDC, 0, 0, nullptr);
}

}  // namespace

void CQelHistogram::SetupMapping(CQelDC& dc, POINT origin)
{
    const SIZEL window =
        GetDrawExtent(m_sizeExtent, m_sizeNatural, m_bDrawFromNatural, m_bDrawGetDataInHimetric).pixels;
    const GraphSpace space =
        ComputeGraphSpace(SIZE{window.cx, window.cy}, dc.GetDeviceCaps(LOGPIXELSX), dc.GetDeviceCaps(LOGPIXELSY),
                          m_ZoomNum.cx, m_ZoomDen.cx, m_ZoomNum.cy, m_ZoomDen.cy);
    ResetWindowOrigin(dc);
    ApplyGraphSpace(dc, space, origin);
}

HRESULT CQelHistogram::OnDrawAdvanced(ole::DrawInfo& di)
{
    if (!di.hdcDraw || !di.prcBounds) return E_INVALIDARG;
    CComPtr<IUnknown> keep(static_cast<IQelHistogram3*>(this));

    CControlDrawScope scope(*this, di);
    if (!scope.Drawable()) return S_OK;
    CQelDC& dc = scope.DC();
    const RECT bounds = scope.Bounds();
    const LONG width = scope.Width();
    const LONG height = scope.Height();
    m_ZoomNum = SIZE{di.ZoomNum.cx, di.ZoomNum.cy};
    m_ZoomDen = SIZE{di.ZoomDen.cx, di.ZoomDen.cy};

    SetupMapping(dc, POINT{bounds.left, bounds.top});
    RECT logical{bounds.left, bounds.top, bounds.right, bounds.bottom};
    dc.DPtoLP(&logical);
    m_scale = ComputeGraphScale(RECT{0, 0, width, height},
                                SIZE{logical.right - logical.left, logical.bottom - logical.top});

    CQelDC memory;
    if (!memory.CreateCompatibleDC(&dc)) return S_OK;
    memory.SetAttribDC(scope.Target());
    SetupMapping(memory, POINT{0, 0});

    if (!m_hBackBuffer || !SameRect(bounds, m_rcBackBuffer)) {
        if (m_hBackBuffer) DeleteObject(m_hBackBuffer);
        m_hBackBuffer = CreateCompatibleBitmap(di.hdcDraw, width, height);
        m_rcBackBuffer = bounds;
        if (m_pTracker) m_pTracker->m_rect = RECT{0, 0, width, height};
        if (!m_hBackBuffer) {
            m_rcBackBuffer = RECT{0, 0, 0, 0};
            return S_OK;
        }
    }
    const HGDIOBJ oldBitmap = memory.SelectObject(m_hBackBuffer);
    RECT content{0, 0, width, height};
    memory.DPtoLP(&content);
    DrawContent(memory, content);

    memory.SetMapMode(MM_TEXT);
    dc.SetMapMode(MM_TEXT);
    dc.SetViewportOrg(0, 0);
    dc.BitBlt(bounds.left, bounds.top, width, height, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(oldBitmap);
    return S_OK;
}

void CQelHistogram::DrawContent(CQelDC& dc, const RECT& rect)
{
    (void)m_plot.Draw(dc, rect, m_curves);
    const bool focused = m_hWnd && GetFocus() == m_hWnd;
    if (focused && !dc.IsPrinting()) {
        const HGDIOBJ oldBrush = dc.SelectObject(GetStockObject(NULL_BRUSH));
        dc.Rectangle(rect);
        dc.SelectObject(oldBrush);
        if (m_pTracker) m_pTracker->Draw(&dc);
    } else if (m_border.visible) {
        const HPEN pen = CreatePen(m_border.style, m_border.width, static_cast<COLORREF>(m_border.color));
        const HGDIOBJ oldPen = pen ? dc.SelectObject(pen) : nullptr;
        const HGDIOBJ oldBrush = dc.SelectObject(GetStockObject(NULL_BRUSH));
        dc.Rectangle(rect);
        dc.SelectObject(oldBrush);
        if (pen) {
            dc.SelectObject(oldPen);
            DeleteObject(pen);
        }
    }
}

HRESULT STDMETHODCALLTYPE CQelHistogram::GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium)
{
    if (!pformatetcIn || !pmedium) return E_POINTER;
    pmedium->tymed = TYMED_NULL;
    pmedium->hGlobal = nullptr;
    pmedium->pUnkForRelease = nullptr;
    if (!(pformatetcIn->tymed & TYMED_MFPICT)) return DV_E_FORMATETC;
    CComPtr<IUnknown> keep(static_cast<IQelHistogram3*>(this));

    const DrawExtent extent =
        GetDrawExtent(m_sizeExtent, m_sizeNatural, m_bDrawFromNatural, m_bDrawGetDataInHimetric);
    CQelMetaFileDC metafile;
    if (!metafile.Create()) return E_FAIL;
    HDC target = ole::CreateTargetDC(nullptr, pformatetcIn->ptd);
    metafile.SetAttribDC(target);
    metafile.SetMapMode(MM_ANISOTROPIC);
    ResetWindowOrigin(metafile);
    metafile.SetWindowExt(extent.pixels.cx, extent.pixels.cy);

    // The picture is drawn 1:1; the zoom of the last paint comes back afterwards, as the
    // mouse is still mapped with it until the next paint.
    const SIZE zoomNum = m_ZoomNum;
    const SIZE zoomDen = m_ZoomDen;
    m_ZoomNum = SIZE{1, 1};
    m_ZoomDen = SIZE{1, 1};
    SetupMapping(metafile, POINT{0, 0});
    RECT content{0, 0, extent.pixels.cx, extent.pixels.cy};
    metafile.DPtoLP(&content);
    // The logical size as the window: whoever plays the picture maps it onto the extent.
    metafile.SetWindowExt(content.right - content.left, content.bottom - content.top);
    DrawContent(metafile, content);
    m_ZoomNum = zoomNum;
    m_ZoomDen = zoomDen;

    metafile.ReleaseAttribDC();
    if (target) DeleteDC(target);
    const HMETAFILE picture = metafile.Close();
    if (!picture) return E_UNEXPECTED;
    return ole::MetafilePictMedium(picture, extent.himetric, pmedium);
}
