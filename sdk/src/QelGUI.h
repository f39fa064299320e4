// The GUI component (component 8): the switchboard between the host's window and the
// components' GUI elements. It keeps the element list, the zoom state and the repaint
// request state, and fires `_IQelGUIEvents`.
#pragma once

#include <atomic>
#include <string>

#include "Client.h"
#include "QELSDK.h"
#include "QelComponent.h"
#include "ZoomRect.h"
#include "com/connpoint.h"
#include "com/dispatch_table.h"

class CGuiElement;

class CQelGUI : public CQelComponent, public CClientList, public com::DualImpl<IQelGUI3, IQelGUI3NotImpl> {
public:
    // `guiEvents` may be null (nothing is then fired).
    CQelGUI(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm, com::ConnectionPoint* guiEvents);
    ~CQelGUI() override;

    CClientList* GetElementList() { return this; }
    // The event manager is built after the GUI component and meets it here.
    void AttachEventMgr(CQelEventMgr* evm) { m_pEventMgr = evm; }
    // Nothing is fired once the connection point is gone.
    void DetachEvents() { m_pGuiEvents = nullptr; }
    CZoomRect& GetZoom() { return m_zoom; }

    // Asks the host to repaint the rectangle, or the whole view for null. At most one
    // request between two Draw calls, and none while AdviseClients is off.
    void InvalidateView(const RECT* rc);
    bool IsInvalidated() const { return m_bInvalidated.load(); }
    // Frame count 0, rate 0, the counter read anew, the text "0 Hz".
    void RestartPerformanceCounter();
    const std::u16string& GetPerformanceText() const { return m_sRate; }

    // One nested object: {20, 1000, 1, 0, 0}, the marker {20, 1001, 0, 0, 0} and the zoom
    // state's object.
    void Serialize(CQelArchive& ar) override;

    // IQelGUI
    HRESULT STDMETHODCALLTYPE Draw(LONG_PTR pQelDC, LONG left, LONG top, LONG right, LONG bottom,
                                   LONG* plError) override;

private:
    com::ConnectionPoint* m_pGuiEvents;
    CZoomRect m_zoom;

protected:
    // The routing and frame-rate state that the input and drawing work uses.
    CGuiElement* m_pCapture = nullptr;
    CGuiElement* m_pHover = nullptr;
    std::atomic<bool> m_bInvalidated{false};
    bool m_bFocused = false;
    LONG_PTR m_hWnd = 0;
    RECT m_rcDraw{0, 0, 0, 0};
    LONGLONG m_nPerfStart = 0;
    LONGLONG m_nPerfCurrent = 0;
    LONGLONG m_nPerfFrequency = 0;
    bool m_bPerfEnabled = false;
    DWORD m_nFrames = 0;
    LONG m_nRate = 0;
    std::u16string m_sRate;
};
