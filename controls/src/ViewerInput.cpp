// The viewer's mouse and keys: every gesture goes to the SDK's GUI component in the viewer's
// logical coordinates (the system of the last paint), except a drag on a handle of the
// resize tracker, which resizes the control keeping the image's aspect.
#include <algorithm>
#include <limits>

#include "QelIRViewer.h"
#include "ole/site.h"
#include "win/window.h"

namespace {

LONG Clamped(long long v)
{
    return static_cast<LONG>(
        std::clamp<long long>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// A scaled size, truncated toward zero as the conversion of the float product does, kept
// inside a LONG.
LONG ScaledSize(LONG pixels, float factor)
{
    const double scaled = static_cast<double>(static_cast<float>(pixels) * factor);
    if (!(scaled > std::numeric_limits<LONG>::min())) return std::numeric_limits<LONG>::min();
    if (!(scaled < std::numeric_limits<LONG>::max())) return std::numeric_limits<LONG>::max();
    return static_cast<LONG>(scaled);
}

// How long the pointer rests before the SDK is told it hovers.
constexpr DWORD kHoverTimeMs = 2000;
// WM_SETCURSOR's hit-test code of the client area, as the tracker takes it.
constexpr UINT kHitClient = 1;

}  // namespace

POINT CQelIRViewer::ClientToLogical(LPARAM lParam)
{
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    CQelClientDC dc(m_hWnd);
    if (!dc.m_hDC) return point;
    SetupMapping(dc);
    dc.DPtoLP(&point, 1);
    return point;
}

bool CQelIRViewer::OnLButtonDown(WPARAM wParam, LPARAM lParam)
{
    if (GetFocus() != m_hWnd) SetFocus(m_hWnd);
    // A drag that resized the control is the whole of this click.
    if (m_pTracker && !GetCapture() && PressTrackerHandle(lParam, true) == HandlePress::Resized) return true;
    if (CComQIPtr<IQelGUI> gui{static_cast<IUnknown*>(m_spSdk.p)}) {
        const POINT p = ClientToLogical(lParam);
        LONG handled = 0;
        (void)gui->MouseLButtonDown(static_cast<LONG>(wParam), p.x, p.y, &handled);
    }
    return true;
}

namespace {

// One mouse gesture to the SDK at a logical point; whether the SDK handled it.
template <class Call>
bool ToGui(IQelIRSDK* sdk, Call call)
{
    CComQIPtr<IQelGUI> gui{static_cast<IUnknown*>(sdk)};
    if (!gui) return false;
    LONG handled = 0;
    if (FAILED(call(gui.p, &handled))) return false;
    return handled != 0;
}

}  // namespace

bool CQelIRViewer::OnLButtonUp(WPARAM wParam, LPARAM lParam)
{
    const POINT p = ClientToLogical(lParam);
    ToGui(m_spSdk, [&](IQelGUI* g, LONG* h) { return g->MouseLButtonUp(static_cast<LONG>(wParam), p.x, p.y, h); });
    return true;
}

bool CQelIRViewer::OnLButtonDblClk(WPARAM wParam, LPARAM lParam)
{
    const POINT p = ClientToLogical(lParam);
    ToGui(m_spSdk, [&](IQelGUI* g, LONG* h) { return g->MouseDblClk(static_cast<LONG>(wParam), p.x, p.y, h); });
    return true;
}

bool CQelIRViewer::OnRButtonDown(WPARAM wParam, LPARAM lParam)
{
    const POINT p = ClientToLogical(lParam);
    // The dialog manager opens its menus from inside the press (owned by this window).
    m_bMenuTookRelease = 0;
    m_bRButtonPressing = 1;
    ToGui(m_spSdk, [&](IQelGUI* g, LONG* h) { return g->MouseRButtonDown(static_cast<LONG>(wParam), p.x, p.y, h); });
    m_bRButtonPressing = 0;
    return true;
}

bool CQelIRViewer::OnRButtonUp(WPARAM wParam, LPARAM lParam)
{
    // The release of a press that opened a menu was the menu's: no second menu follows it.
    if (m_bMenuTookRelease) {
        m_bMenuTookRelease = 0;
        return true;
    }
    const POINT p = ClientToLogical(lParam);
    // What the SDK leaves alone goes on to default processing: the container's context menu.
    return ToGui(m_spSdk,
                 [&](IQelGUI* g, LONG* h) { return g->MouseRButtonUp(static_cast<LONG>(wParam), p.x, p.y, h); });
}

bool CQelIRViewer::OnRButtonDblClk(WPARAM wParam, LPARAM lParam)
{
    const POINT p = ClientToLogical(lParam);
    ToGui(m_spSdk,
          [&](IQelGUI* g, LONG* h) { return g->MouseRButtonDblClk(static_cast<LONG>(wParam), p.x, p.y, h); });
    return true;
}

bool CQelIRViewer::OnMouseMove(WPARAM wParam, LPARAM lParam)
{
    if (!m_bHoverTracking) {
        TRACKMOUSEEVENT request{};
        request.cbSize = sizeof request;
        request.dwFlags = TME_HOVER | TME_LEAVE;
        request.hwndTrack = m_hWnd;
        request.dwHoverTime = kHoverTimeMs;
        TrackMouseEvent(&request);
        m_bHoverTracking = 1;
    }
    const POINT p = ClientToLogical(lParam);
    const bool handled =
        ToGui(m_spSdk, [&](IQelGUI* g, LONG* h) { return g->MouseMove(static_cast<LONG>(wParam), p.x, p.y, h); });
    if (!handled && m_pTracker) m_pTracker->SetCursor(m_hWnd, kHitClient);
    return true;
}

bool CQelIRViewer::OnMouseHover(WPARAM wParam, LPARAM lParam)
{
    const POINT p = ClientToLogical(lParam);
    const bool handled =
        ToGui(m_spSdk, [&](IQelGUI* g, LONG* h) { return g->MouseHover(static_cast<LONG>(wParam), p.x, p.y, h); });
    // Unanswered, the next move asks for the hover again.
    if (!handled) m_bHoverTracking = 0;
    return true;
}

bool CQelIRViewer::OnMouseLeave()
{
    if (CComQIPtr<IQelGUI> gui{static_cast<IUnknown*>(m_spSdk.p)}) (void)gui->MouseLeave();
    m_bHoverTracking = 0;
    return true;
}

bool CQelIRViewer::OnKeyDown(WPARAM wParam, LPARAM lParam)
{
    if (CComQIPtr<IQelGUI3> gui{static_cast<IUnknown*>(m_spSdk.p)}) {
        LONG handled = 0;
        (void)gui->KeyDown(static_cast<LONG>(wParam), static_cast<LONG>(lParam), &handled);
    }
    return true;
}

bool CQelIRViewer::OnKeyUp(WPARAM wParam, LPARAM lParam)
{
    if (CComQIPtr<IQelGUI> gui{static_cast<IUnknown*>(m_spSdk.p)}) {
        LONG handled = 0;
        (void)gui->KeyUp(static_cast<LONG>(wParam), static_cast<LONG>(lParam), &handled);
    }
    return true;
}

// ---- resizing through the tracker ---------------------------------------------------------------

void CQelIRViewer::ApplyTrackerRect(const RECT& rect)
{
    if (m_ZoomNum.cx == 0 || m_ZoomNum.cy == 0) return;
    const float fx = static_cast<float>(m_ZoomDen.cx) / static_cast<float>(m_ZoomNum.cx);
    const float fy = static_cast<float>(m_ZoomDen.cy) / static_cast<float>(m_ZoomNum.cy);

    const long long dragWidth = static_cast<long long>(rect.right) - rect.left;
    const long long dragHeight = static_cast<long long>(rect.bottom) - rect.top;
    if (dragWidth <= 0 || dragHeight <= 0 || !m_hWnd) {
        if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
        return;
    }

    // The image's best fit into the dragged size, worked out in the logical system.
    LONG width = Clamped(dragWidth);
    LONG height = Clamped(dragHeight);
    {
        CQelClientDC dc(m_hWnd);
        CComQIPtr<IQelDib3> dib{static_cast<IUnknown*>(m_spSdk.p)};
        if (dc.m_hDC && dib) {
            SetupMapping(dc);
            RECT size{0, 0, width, height};
            dc.DPtoLP(&size);
            LONG l = 0, t = 0, r = size.right, b = size.bottom;
            if (SUCCEEDED(dib->GetBestFit(&l, &t, &r, &b))) {
                RECT fit{0, 0, r, b};
                dc.LPtoDP(&fit);
                if (fit.right > 0 && fit.bottom > 0) {
                    width = fit.right;
                    height = fit.bottom;
                }
            }
        }
    }
    RECT pos = m_rcPos;
    pos.right = Clamped(static_cast<long long>(pos.left) + width);
    pos.bottom = Clamped(static_cast<long long>(pos.top) + height);

    if (m_spInPlaceSite) {
        CComPtr<IOleInPlaceSite> site = m_spInPlaceSite;
        site->OnPosRectChange(&pos);
        // The site has moved the window by now: the extent follows its client size.
        RECT client{};
        GetClientRect(m_hWnd, &client);
        SIZEL extent{ole::PixelsToHimetric(ScaledSize(client.right, fx)),
                     ole::PixelsToHimetric(ScaledSize(client.bottom, fy))};
        SetExtent(DVASPECT_CONTENT, &extent);
        if (m_pTracker) m_pTracker->m_rect = client;
        LayoutPlayer();
    }
    SetDirty(TRUE);
    InvalidateRect(m_hWnd, nullptr, TRUE);
}
