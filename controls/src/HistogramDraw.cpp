// The histogram's drawing: the paint through the back buffer in the graphs' drawing space,
// one frame of content, and the metafile picture the document keeps and prints.

#include "QelHistogram.h"
#include "win/gdi.h"
#include "win/window.h"

// Sets the DC's mapping to the graph's drawing space. The extent in pixels, the device's DPI and
// the horizontal and vertical zoom fractions give the space. The window origin is reset first, so
// the space is applied at the given viewport origin from a known start.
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

HRESULT CQelHistogram::DrawScoped(CControlDrawScope& scope, const ole::DrawInfo& di)
{
    CQelDC& dc = scope.DC();
    const RECT bounds = scope.Bounds();
    const LONG width = scope.Width();
    const LONG height = scope.Height();
    TakeZoom(di);

    // The screen DC is mapped at the bounds' corner, so the bounds converted to logical units give
    // m_scale. Mouse handling later uses m_scale to turn client pixels into graph points.
    SetupMapping(dc, POINT{bounds.left, bounds.top});
    RECT logical{bounds.left, bounds.top, bounds.right, bounds.bottom};
    dc.DPtoLP(&logical);
    m_scale = ComputeGraphScale(RECT{0, 0, width, height},
                                SIZE{logical.right - logical.left, logical.bottom - logical.top});

    CQelDC memory;
    // If no memory DC can be made, nothing is painted, yet success is reported.
    if (!memory.CreateCompatibleDC(&dc)) return S_OK;
    memory.SetAttribDC(scope.Target());
    // The memory DC is mapped from 0,0 because the back buffer's pixel 0,0 lands at the bounds'
    // corner on the blit.
    SetupMapping(memory, POINT{0, 0});

    const BackBufferState buffer = PrepareBackBuffer(di.hdcDraw, bounds);
    // Unless the back buffer was kept, the tracker rectangle is reset to the full control in
    // pixels: a 200 by 100 control gives 0,0,200,100.
    if (buffer != BackBufferState::Kept && m_pTracker) m_pTracker->m_rect = RECT{0, 0, width, height};
    if (buffer == BackBufferState::Failed) return S_OK;
    const HGDIOBJ oldBitmap = memory.SelectObject(m_hBackBuffer);
    RECT content{0, 0, width, height};
    memory.DPtoLP(&content);
    DrawContent(memory, content);

    // Both DCs go back to MM_TEXT with a zero viewport, so BitBlt takes plain pixels: bounds on
    // the target and 0,0 in the buffer.
    memory.SetMapMode(MM_TEXT);
    dc.SetMapMode(MM_TEXT);
    dc.SetViewportOrg(0, 0);
    dc.BitBlt(bounds.left, bounds.top, width, height, &memory, 0, 0, SRCCOPY);
    // The old bitmap is selected back so the back buffer is not left inside the memory DC.
    memory.SelectObject(oldBitmap);
    return S_OK;
}

// Draws the plot and curves into rect, then a frame. While the window has focus and the DC is not
// printing, the frame is a hollow rectangle in the current pen plus the tracker; otherwise it is
// the configured border, if visible.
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
        // If the pen cannot be made, the border is still drawn with whatever pen is selected.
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
    return RenderMetafile(pformatetcIn, pmedium, MetafileMapping::Anisotropic,
                          [this](CQelMetaFileDC& metafile, const SIZEL& pixels) {
                              // The metafile gets the same graph space from 0,0 as the back
                              // buffer, so the picture matches the screen.
                              SetupMapping(metafile, POINT{0, 0});
                              RECT content{0, 0, pixels.cx, pixels.cy};
                              metafile.DPtoLP(&content);
                              // The logical size as the window: whoever plays the picture maps
                              // it onto the extent.
                              metafile.SetWindowExt(content.right - content.left, content.bottom - content.top);
                              DrawContent(metafile, content);
                          });
}
