// The GUI component (component 8): the switchboard between the host's window and the
// components' GUI elements. It keeps the element list, decides which element gets each
// mouse and key message, lets the bitmap component draw, fires `_IQelGUIEvents`, keeps
// the zoom state and measures the frame rate when asked to.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "Client.h"
#include "QELSDK.h"
#include "QelComponent.h"
#include "ZoomRect.h"
#include "com/connpoint.h"
#include "com/dispatch_table.h"

class CGuiElement;
class CQelDC;

class CQelGUI : public CQelComponent, public CClientList, public com::DualImpl<IQelGUI3> {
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
    const CZoomRect& GetZoom() const { return m_zoom; }

    // Operations for the elements and the other components.

    // Asks the host to repaint the rectangle, or the whole view for null. At most one
    // request between two Draw calls, and none while AdviseClients is off.
    void InvalidateView(const RECT* rc);
    bool IsInvalidated() const { return m_bInvalidated.load(); }
    // The element gets every routed mouse message until ReleaseMouse; the host is asked
    // to capture the mouse.
    void CaptureMouse(CGuiElement* element);
    // Ends a capture and tells the host; nothing when no element holds it.
    void ReleaseMouse();
    // Asks the host for the cursor of the code (0 is the default arrow).
    void SetMouseCursor(LONG nCursor);
    // Reports a user gesture (a QelHintCode) to the host, after resetting the cursor.
    void SendGuiHint(LONG nHint, LONG wParam, LONG lParam);
    // The capture element whatever the point; otherwise the first element in list order
    // whose HitTest is non-zero; null when none.
    CGuiElement* FindElement(POINT pt);
    // Forgets an element that goes (capture, hover).
    void ForgetElement(CGuiElement* element);

    CGuiElement* GetCaptureElement() const { return m_pCapture; }
    CGuiElement* GetHoverElement() const { return m_pHover; }
    bool IsFocused() const { return m_bFocused; }
    LONG_PTR GetWindowHandle() const { return m_hWnd; }
    const RECT& GetDrawRect() const { return m_rcDraw; }

    // Frame count 0, rate 0, the counter read anew, the text "0 Hz".
    void RestartPerformanceCounter();
    bool IsPerformanceCounterEnabled() const { return m_nPerfEnabled != 0; }
    LONG GetFrameRate() const { return m_nRate; }
    const std::u16string& GetPerformanceText() const { return m_sRate; }
    // Where the frame rate reads its counter and frequency; the system's performance
    // counter unless replaced (null puts the system's back).
    using PerformanceRead = BOOL (*)(LARGE_INTEGER*);
    void SetPerformanceClock(PerformanceRead counter, PerformanceRead frequency);

    // One nested object: {20, 1000, 1, 0, 0}, the marker {20, 1001, 0, 0, 0} and the zoom
    // state's object.
    void Serialize(CQelArchive& ar) override;

    // IQelGUI
    HRESULT STDMETHODCALLTYPE Draw(LONG_PTR pQelDC, LONG left, LONG top, LONG right, LONG bottom,
                                   LONG* plError) override;
    HRESULT STDMETHODCALLTYPE MouseLButtonDown(LONG lKeyIndicator, LONG x, LONG y, LONG* plHandled) override;
    HRESULT STDMETHODCALLTYPE MouseLButtonUp(LONG lKeyIndicator, LONG x, LONG y, LONG* plHandled) override;
    HRESULT STDMETHODCALLTYPE MouseMove(LONG lKeyIndicator, LONG x, LONG y, LONG* plHandled) override;
    HRESULT STDMETHODCALLTYPE MouseDblClk(LONG lKeyIndicator, LONG x, LONG y, LONG* plHandled) override;
    HRESULT STDMETHODCALLTYPE KeyUp(LONG wVirtualKeyCode, LONG lKeyData, LONG* plHandled) override;
    HRESULT STDMETHODCALLTYPE MouseHover(LONG lKeyIndicator, LONG x, LONG y, LONG* plHandled) override;
    HRESULT STDMETHODCALLTYPE MouseLeave() override;
    HRESULT STDMETHODCALLTYPE FocusLost() override;
    HRESULT STDMETHODCALLTYPE MouseRButtonDblClk(LONG lKeyIndicator, LONG x, LONG y, LONG* plHandled) override;
    HRESULT STDMETHODCALLTYPE MouseRButtonDown(LONG lKeyIndicator, LONG x, LONG y, LONG* plHandled) override;
    HRESULT STDMETHODCALLTYPE MouseRButtonUp(LONG lKeyIndicator, LONG x, LONG y, LONG* plHandled) override;
    HRESULT STDMETHODCALLTYPE get_EnablePerformanceCounter(SHORT* pbEnable) override;
    HRESULT STDMETHODCALLTYPE put_EnablePerformanceCounter(SHORT newVal) override;
    // IQelGUI2
    HRESULT STDMETHODCALLTYPE QelFocus() override;
    // IQelGUI3
    HRESULT STDMETHODCALLTYPE KeyDown(LONG wVirtualKeyCode, LONG lKeyData, LONG* plHandled) override;
    HRESULT STDMETHODCALLTYPE WindowCreated(LONG_PTR hWnd) override;
    HRESULT STDMETHODCALLTYPE WindowDestroyed(LONG_PTR hWnd) override;

private:
    using MouseHandler = LONG (CGuiElement::*)(POINT, LONG, LONG);
    using KeyHandler = LONG (CGuiElement::*)(LONG, LONG, LONG);

    // The element at index i of the list, or null.
    CGuiElement* ElementAt(std::size_t i) const;
    // Calls the handler of the element at the point; plHandled 1 when it handled it.
    HRESULT Route(MouseHandler handler, LONG lKeyIndicator, LONG x, LONG y, LONG* plHandled);
    // Offers the key to the elements in list order until one handles it.
    HRESULT OfferKey(KeyHandler handler, LONG wVirtualKeyCode, LONG lKeyData, LONG* plHandled);
    // Reads the frequency and the start count anew.
    void ReadPerformanceClock();
    // Counts a drawn frame; every 11th refreshes the rate.
    void Tick();
    // The frame-rate text in the top right corner of the draw rectangle.
    void DrawPerformanceText(CQelDC& dc);

    com::ConnectionPoint* m_pGuiEvents;
    CZoomRect m_zoom;
    CGuiElement* m_pCapture = nullptr;
    CGuiElement* m_pHover = nullptr;
    std::atomic<bool> m_bInvalidated{false};
    bool m_bFocused = false;
    LONG_PTR m_hWnd = 0;
    RECT m_rcDraw{0, 0, 0, 0};
    LONGLONG m_nPerfStart = 0;
    LONGLONG m_nPerfCurrent = 0;
    LONGLONG m_nPerfFrequency = 0;
    LONG m_nPerfEnabled = 0;  // as the host set it, sign-extended
    DWORD m_nFrames = 0;
    LONG m_nRate = 0;
    std::u16string m_sRate;
    PerformanceRead m_pfnCounter;
    PerformanceRead m_pfnFrequency;
};
