// The viewer's drawing: its logical coordinate system (a contract with the SDK, which draws
// and takes points in it), the paint through the back buffer, one frame of content, and
// the metafile picture the document keeps and prints.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "ControlShared.h"
#include "QelIRViewer.h"
#include "ViewerGeometry.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/memory.h"

namespace qelviewer {

LONG ViewportExtent(int logPixels, LONG zoomNum, LONG zoomDen, LONG windowExtent)
{
    // A printer's resolution times a zoomed extent passes 32 bits well before the division;
    // a 128-bit product cannot overflow for any arguments.
    const __int128 numerator = static_cast<__int128>(logPixels) * zoomNum * windowExtent;
    const __int128 denominator = static_cast<__int128>(zoomDen == 0 ? 1 : zoomDen) * 254;
    const __int128 extent = numerator / denominator;  // truncates toward zero
    if (extent < 1) return 1;
    constexpr LONG most = std::numeric_limits<LONG>::max();
    return extent > most ? most : static_cast<LONG>(extent);
}

ViewerLayout ComputeViewerLayout(const RECT& logical, bool isSequence, bool playerWindowsExist)
{
    constexpr long long kPanelHeight = 60;
    constexpr long long kPanelMinWidth = 386;
    ViewerLayout layout;
    layout.image = logical;
    const long long height = std::llabs(static_cast<long long>(logical.bottom) - logical.top);
    const long long width = static_cast<long long>(logical.right) - logical.left;
    if (!isSequence || !playerWindowsExist || height <= kPanelHeight || width < kPanelMinWidth) return layout;
    // Logical bounds come from a DC's conversion and stay far from the ends of a LONG.
    if (logical.bottom > std::numeric_limits<LONG>::max() - kPanelHeight) return layout;

    const LONG panelTop = logical.bottom + static_cast<LONG>(kPanelHeight);
    layout.hasPanel = true;
    layout.panel = RECT{logical.left, panelTop, logical.right, logical.bottom};
    layout.image.bottom = panelTop;

    constexpr LONG kButton = 50;
    constexpr LONG kPitch = 55;
    const LONG top = panelTop - 5;
    LONG left = logical.left + 10;
    for (RECT& button : layout.buttons) {
        button = RECT{left, top, left + kButton, top - kButton};
        left += kPitch;
    }
    const LONG trackTop = panelTop - 15;
    layout.trackbar = RECT{layout.buttons.back().left + kPitch, trackTop, logical.right - 10, trackTop - 40};
    return layout;
}

void DrawPlayerPanel(CQelDC& dc, const RECT& panel)
{
    dc.FillSolidRect(panel, GetSysColor(COLOR_BTNFACE));
    const auto dark = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
    const auto light = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    dc.FillRect(RECT{panel.left, panel.top, panel.right, panel.top - 4}, dark);
    dc.FillRect(RECT{panel.left, panel.top, panel.left + 4, panel.bottom}, dark);
    dc.FillRect(RECT{panel.left + 5, panel.bottom + 4, panel.right, panel.bottom}, light);
    dc.FillRect(RECT{panel.right - 4, panel.top - 4, panel.right, panel.bottom}, light);
}

}  // namespace qelviewer

// ---- the coordinate system -------------------------------------------------------------------

void CQelIRViewer::SetupMapping(CQelDC& dc)
{
    const SIZEL window =
        GetDrawExtent(m_sizeExtent, m_sizeNatural, m_bDrawFromNatural, m_bDrawGetDataInHimetric).pixels;
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(window.cx, window.cy);
    const LONG cx = qelviewer::ViewportExtent(dc.GetDeviceCaps(LOGPIXELSX), m_ZoomNum.cx, m_ZoomDen.cx, window.cx);
    const LONG cy = qelviewer::ViewportExtent(dc.GetDeviceCaps(LOGPIXELSY), m_ZoomNum.cy, m_ZoomDen.cy, window.cy);
    dc.SetViewportExt(cx, -cy);
}

// ---- painting ------------------------------------------------------------------------------------

HRESULT CQelIRViewer::DrawScoped(CControlDrawScope& scope, const ole::DrawInfo& di)
{
    // 1. The scope: the device the drawing is meant for, the bounds in device pixels of the
    // draw DC (a container's own mapping left behind), that DC with its state kept, and the
    // zoom of this paint over those bounds.
    CQelDC& dc = scope.DC();
    const RECT bounds = scope.Bounds();
    const LONG width = scope.Width();
    const LONG height = scope.Height();

    // 2. A new zoom places the player's windows again.
    if (TakeZoom(di)) m_bLayoutPending = 1;

    // 3. The logical system with its origin at the control's top-left corner.
    SetupMapping(dc);
    ResetWindowOrigin(dc);
    dc.SetViewportOrg(bounds.left, bounds.top);

    // 4. The back buffer's DC in the same system.
    CQelDC memory;
    if (!memory.CreateCompatibleDC(&dc)) return S_OK;
    SetupMapping(memory);

    // 5. The back buffer itself: a new size, or none made yet, needs a new one.
    const BackBufferState buffer = PrepareBackBuffer(di.hdcDraw, bounds);
    const bool makeBuffer = buffer != BackBufferState::Kept;
    if (makeBuffer) {
        m_nFrameInBuffer = 0;
        // The tracker lives in the window's client coordinates, where the buffer starts at 0.
        if (m_pTracker) m_pTracker->m_rect = RECT{0, 0, width, height};
    }
    if (buffer == BackBufferState::Failed) return S_OK;
    const HGDIOBJ oldBitmap = memory.SelectObject(m_hBackBuffer);

    // 6. The whole buffer in logical coordinates.
    RECT bufferRect{0, 0, width, height};
    memory.DPtoLP(&bufferRect);

    // 7. The player's panel, when it shows, takes the bottom strip.
    const qelviewer::ViewerLayout layout =
        qelviewer::ComputeViewerLayout(bufferRect, m_bIsSequence != 0, PlayerWindowsExist());

    // 8. The SDK renders only into a new buffer or when it asked to; a frame or tracker
    // that is to go from the buffer goes with a new rendering too.
    const HWND focus = GetFocus();
    const bool focused = focus && (focus == m_hWnd || (m_hTrackbar && focus == m_hTrackbar));
    const LONG frame = focused ? 2 : (m_bBorderVisible ? 1 : 0);
    if (makeBuffer || m_bRenderPending || frame < m_nFrameInBuffer) {
        m_bRenderPending = 0;
        m_nFrameInBuffer = 0;
        DrawContent(memory, layout.image.left, layout.image.top, layout.image.right, layout.image.bottom);
    }

    // 9. The panel, and the player's windows over it when they must move.
    if (layout.hasPanel) {
        qelviewer::DrawPlayerPanel(memory, layout.panel);
        if (m_bLayoutPending) {
            PlacePlayerWindows(memory, layout);
            m_bLayoutPending = 0;
        }
    }

    // 10. The frame: with the focus the tracker's, else the border when it is on. The
    // printed border's colour, style and width are the metafile's alone.
    if (frame > 0) {
        const HGDIOBJ oldBrush = memory.SelectObject(GetStockObject(HOLLOW_BRUSH));
        memory.Rectangle(bufferRect);
        memory.SelectObject(oldBrush);
        if (focused && m_pTracker) m_pTracker->Draw(&memory);
    }
    m_nFrameInBuffer = frame;

    // 11. One copy to the container's DC at the bounds' top-left (its viewport origin).
    memory.SetMapMode(MM_TEXT);
    dc.SetMapMode(MM_TEXT);
    dc.BitBlt(0, 0, width, height, &memory, 0, 0, SRCCOPY);
    memory.SetMapMode(MM_ANISOTROPIC);
    memory.SelectObject(oldBitmap);
    return S_OK;
}

void CQelIRViewer::DrawContent(CQelDC& dc, LONG l, LONG t, LONG r, LONG b)
{
    const HPEN pen = CreatePen(m_nBorderStyle, m_nBorderWidth, static_cast<COLORREF>(m_clrBorderColor));
    const HGDIOBJ oldPen = pen ? dc.SelectObject(pen) : nullptr;

    dc.FillRect(RECT{l, t, r, b}, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const HGDIOBJ oldBrush = dc.SelectObject(GetStockObject(HOLLOW_BRUSH));

    // The image area is 1 mm inside the frame on every side (y up: t - 10 is below the top).
    if (CComQIPtr<IQelGUI> gui{static_cast<IUnknown*>(m_spSdk.p)}) {
        LONG error = 0;
        (void)gui->Draw(reinterpret_cast<LONG_PTR>(&dc), l + 10, t - 10, r - 10, b + 10, &error);
    }

    // On screen the frame is the paint's; the configured border belongs on paper.
    if (dc.IsPrinting() && m_bBorderVisible) dc.Rectangle(l, t, r, b);

    LOGFONTW lf{};
    lf.lfHeight = -10;
    lf.lfWeight = 100;
    const char16_t face[] = u"arial";
    std::copy(std::begin(face), std::end(face), lf.lfFaceName);
    if (const HFONT font = CreateFontIndirectW(&lf)) {
        const HGDIOBJ oldFont = dc.SelectObject(font);
        const COLORREF oldColour = dc.SetTextColor(RGB(0, 0, 0));
        const UINT oldAlign = dc.SetTextAlign(TA_LEFT | TA_TOP);
        const int oldMode = dc.SetBkMode(TRANSPARENT);
        static constexpr char16_t kCaption[] = u"VOKR Systems";
        dc.TextOut(l + 10, t + 1, kCaption, static_cast<int>(std::size(kCaption) - 1));
        dc.SelectObject(oldFont);
        dc.SetTextColor(oldColour);
        if (oldAlign != GDI_ERROR) dc.SetTextAlign(oldAlign);
        dc.SetBkMode(oldMode);
        DeleteObject(font);
    }

    dc.SelectObject(oldBrush);
    if (pen) {
        dc.SelectObject(oldPen);
        DeleteObject(pen);
    }
}

void CQelIRViewer::DrawToDC(CQelDC& dc, const RECT& rcDevice)
{
    SetupMapping(dc);
    RECT logical = rcDevice;
    dc.DPtoLP(&logical);
    // The logical size as the window: whoever plays the picture maps it to the viewport.
    dc.SetWindowExt(logical.right - logical.left, logical.bottom - logical.top);
    DrawContent(dc, logical.left, logical.top, logical.right, logical.bottom);
}

// ---- the picture ---------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CQelIRViewer::GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium)
{
    return RenderMetafile(pformatetcIn, pmedium, MetafileMapping::Anisotropic,
                          [this](CQelMetaFileDC& metafile, const SIZEL& pixels) {
                              DrawToDC(metafile, RECT{0, 0, pixels.cx, pixels.cy});
                          });
}
