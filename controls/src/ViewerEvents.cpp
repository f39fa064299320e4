// The viewer between its SDK object and everybody else: the SDK's two event sinks, the
// viewer's own events, repaint requests, capture, cursors and focus.
#include "QelIRViewer.h"

#include "com/connpoint.h"
#include "win/window.h"

namespace {

// The system cursors of codes 0-12 of SetQelMouseCursor.
const LPCWSTR kSystemCursors[] = {IDC_ARROW,    IDC_IBEAM,    IDC_WAIT,     IDC_CROSS,  IDC_UPARROW,
                                  IDC_SIZE,     IDC_ICON,     IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZEWE,
                                  IDC_SIZENS,   IDC_SIZEALL,  IDC_NO};

}  // namespace

// ---- the sinks ------------------------------------------------------------------------------

// The SDK fills its argument array kind first, so in declaration order this sink receives
// the hint's lParam, its wParam, its change flags and its kind; they travel on in that order.
void CQelIRViewer::CMgrSink::Updated(LONG nMsg, LONG nEvents, LONG wParam, LONG lParam)
{
    viewer_.OnSdkUpdated(nMsg, nEvents, wParam, lParam);
}

void CQelIRViewer::CGuiSink::QelInvalidate(SHORT, SHORT, SHORT, SHORT) { viewer_.OnQelInvalidate(); }
void CQelIRViewer::CGuiSink::SetMouseCapture() { viewer_.OnSetMouseCapture(); }
void CQelIRViewer::CGuiSink::ReleaseMouseCapture() { viewer_.OnReleaseMouseCapture(); }
void CQelIRViewer::CGuiSink::SetQelMouseCursor(SHORT nCursor) { viewer_.OnSetQelMouseCursor(nCursor); }

HRESULT CQelIRViewer::AdviseSdkSinks()
{
    CComPtr<IConnectionPoint> mgr;
    CComPtr<IConnectionPoint> gui;
    HRESULT hr = FindEventPoint(m_spSdk, IID__IQelMgrEvents, mgr);
    if (SUCCEEDED(hr)) hr = FindEventPoint(m_spSdk, IID__IQelGUIEvents, gui);
    if (FAILED(hr)) return hr;
    hr = mgr->Advise(static_cast<_IQelMgrEvents*>(&m_mgrSink), &m_dwMgrCookie);
    if (FAILED(hr)) {
        m_dwMgrCookie = 0;
        return hr;
    }
    hr = gui->Advise(static_cast<_IQelGUIEvents*>(&m_guiSink), &m_dwGuiCookie);
    if (FAILED(hr)) {
        // Not half connected: the SDK must not keep a sink of a viewer that thinks it has none.
        mgr->Unadvise(m_dwMgrCookie);
        m_dwMgrCookie = 0;
        m_dwGuiCookie = 0;
        return hr;
    }
    return S_OK;
}

void CQelIRViewer::UnadviseSdkSinks()
{
    CComPtr<IConnectionPoint> point;
    if (m_dwMgrCookie && SUCCEEDED(FindEventPoint(m_spSdk, IID__IQelMgrEvents, point))) point->Unadvise(m_dwMgrCookie);
    point.Release();
    if (m_dwGuiCookie && SUCCEEDED(FindEventPoint(m_spSdk, IID__IQelGUIEvents, point))) point->Unadvise(m_dwGuiCookie);
    m_dwMgrCookie = 0;
    m_dwGuiCookie = 0;
}

// ---- the viewer's own events ------------------------------------------------------------

void CQelIRViewer::FireCreated() { _IQelIRViewerEvents::Fire_Created(m_cpViewerEvents, m_lIdentifier); }
void CQelIRViewer::FireDestroyed() { _IQelIRViewerEvents::Fire_Destroyed(m_cpViewerEvents, m_lIdentifier); }
void CQelIRViewer::FireFocus(LONG bFocus) { _IQelIRViewerEvents::Fire_Focus(m_cpViewerEvents, m_lIdentifier, bFocus); }
void CQelIRViewer::FireUpdated(LONG a1, LONG a2, LONG a3, LONG a4)
{
    _IQelIRViewerEvents::Fire_Updated(m_cpViewerEvents, m_lIdentifier, a1, a2, a3, a4);
}
void CQelIRViewer::FireDrawToolChanged(SHORT tool) { _IQelIRViewerEvents::Fire_DrawToolChanged(m_cpViewerEvents, tool); }

// ---- the SDK's update -------------------------------------------------------------------------

void CQelIRViewer::OnSdkUpdated(LONG a1, LONG a2, LONG a3, LONG a4)
{
    // A sink of ours may let the last reference go while we are still in here.
    CComPtr<IUnknown> keep = KeepAlive();
    const bool hadFocus = m_hWnd && GetFocus() == m_hWnd;

    if (a3 & qelviewer::kUpdateDrawTool) {
        CComQIPtr<IQelAnalysis> analysis{m_spSdk.p};
        LONG tool = 0;
        if (analysis && SUCCEEDED(analysis->GetDrawTool(&tool))) FireDrawToolChanged(static_cast<SHORT>(tool));
    }

    if (a3 & qelviewer::kUpdateNewImage) {
        const LONG wasSequence = m_bIsSequence;
        CComQIPtr<IQelImage3> image{m_spSdk.p};
        SHORT isSequence = 0;
        if (image && SUCCEEDED(image->IsSeqFile(&isSequence))) m_bIsSequence = isSequence ? 1 : 0;
        m_bLayoutPending = 1;
        LayoutPlayer();
        UpdateTrackbarRange();
        UpdateTrackbarPosition();
        if (m_bIsSequence != wasSequence) OnQelInvalidate();
    } else if (m_bIsSequence && (a3 & qelviewer::kUpdateImageData)) {
        UpdateTrackbarPosition();
    }

    FireUpdated(a1, a2, a3, a4);

    // While a sequence plays the tables are not updated for every frame; the player updates
    // them once when it stops.
    if (m_nPlayTimer) return;

    const LONG outerUpdate = m_bInTableUpdate;
    m_bInTableUpdate = 1;
    if (m_spTableMgr) m_spTableMgr->UpdateTableMgr(m_lIdentifier, a1, a2, a3, a4);
    // The table update may have moved the focus into the document.
    if (hadFocus && m_hWnd && GetFocus() != m_hWnd) SetFocus(m_hWnd);
    SetDirty(TRUE);
    if ((a4 == qelviewer::kUpdateKindImage && (a3 & qelviewer::kUpdateNewImage)) ||
        a4 == qelviewer::kUpdateKindDisabledItems)
        SendOnDataChange();
    m_bInTableUpdate = outerUpdate;
}

// ---- repaint requests, capture, cursors -------------------------------------------------

void CQelIRViewer::RequestRender()
{
    if (m_bRenderPending) return;
    if (m_hWnd) {
        m_bRenderPending = 1;
        RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_NOERASE);
    } else {
        SendOnDataChange();
    }
}

void CQelIRViewer::OnQelInvalidate() { RequestRender(); }

void CQelIRViewer::OnSetMouseCapture()
{
    if (m_hWnd && GetCapture() != m_hWnd) SetCapture(m_hWnd);
}

void CQelIRViewer::OnReleaseMouseCapture()
{
    if (m_hWnd && GetCapture() == m_hWnd) ReleaseCapture();
}

void CQelIRViewer::OnSetQelMouseCursor(SHORT nCursor)
{
    // The tracker's drag owns the cursor while it runs.
    if (m_pTracker && m_pTracker->m_bTracking) return;
    m_nCursorIndex = nCursor;
    ApplyCursor();
}

bool CQelIRViewer::ApplyCursor()
{
    const SHORT code = m_nCursorIndex;
    if (code >= 0 && code < static_cast<SHORT>(std::size(kSystemCursors))) {
        SetCursor(LoadCursorW(nullptr, kSystemCursors[code]));
        return true;
    }
    if (code == qelviewer::kCursorHidden) {
        SetCursor(nullptr);
        return true;
    }
    if (code == qelviewer::kCursorPointerA || code == qelviewer::kCursorPointerB) {
        // Loaded with the window; before that there is no pointer to show, and hiding the
        // cursor instead would be wrong.
        const HCURSOR pointer = m_hPointerCursor[code - qelviewer::kCursorPointerA];
        if (!pointer) return false;
        SetCursor(pointer);
        return true;
    }
    return false;
}

bool CQelIRViewer::OnSetCursorMessage(HWND hWndCursor)
{
    // A child (a player button) keeps its own cursor.
    if (!m_hWnd || hWndCursor != m_hWnd) return false;
    ApplyCursor();
    return true;
}

// ---- focus ----------------------------------------------------------------------------------

void CQelIRViewer::OnSetFocus()
{
    OnQelInvalidate();
    m_bFocusState = 1;
    CComQIPtr<IQelGUI2> gui{m_spSdk.p};
    if (gui) gui->QelFocus();
    // Focus moves caused by the viewer's own table update never reach the add-in.
    if (!m_bInTableUpdate) FireFocus(1);
}

void CQelIRViewer::OnKillFocus()
{
    CComQIPtr<IQelGUI> gui{m_spSdk.p};
    if (gui) gui->FocusLost();
    OnQelInvalidate();
    m_bFocusState = 0;
    if (!m_bInTableUpdate) FireFocus(0);
}
