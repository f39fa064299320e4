// A part of a component that draws or handles the host's mouse and keys. Every handler
// returns non-zero when it handled the message; the base handles nothing.
#pragma once

#include "Client.h"

class CQelDC;
class CQelGUI;

class CGuiElement : public CClient {
public:
    // Registers the element at the end of the GUI component's element list.
    CGuiElement(CQelGUI* gui, CQelObject* owner);
    // Elements live as long as their SDK object; one that goes earlier is forgotten by the
    // GUI component, so no capture or hover pointer outlives it.
    ~CGuiElement() override;

    CClientList* GetRegistry() const override { return CClient::GetRegistry(); }
    virtual LONG HitTest(POINT pt);
    virtual LONG OnLButtonDown(POINT pt, LONG nKeyState, LONG nReserved);
    virtual LONG OnLButtonUp(POINT pt, LONG nKeyState, LONG nReserved);
    virtual LONG OnLButtonDblClk(POINT pt, LONG nKeyState, LONG nReserved);
    virtual LONG OnMouseMove(POINT pt, LONG nKeyState, LONG nReserved);
    virtual LONG OnRButtonDblClk(POINT pt, LONG nKeyState, LONG nReserved);
    virtual LONG OnRButtonDown(POINT pt, LONG nKeyState, LONG nReserved);
    virtual LONG OnRButtonUp(POINT pt, LONG nKeyState, LONG nReserved);
    virtual LONG OnMouseHover(POINT pt, LONG nKeyState, LONG nReserved);
    virtual void OnMouseLeave();
    virtual void OnFocusLost();
    virtual LONG OnKeyUp(LONG nVirtKey, LONG nKeyData, LONG nReserved);
    virtual LONG OnKeyDown(LONG nVirtKey, LONG nKeyData, LONG nReserved);
    virtual void Draw(CQelDC* pDC, const RECT& rc);
    virtual void OnWindowCreated(LONG_PTR hWnd);
    virtual void OnWindowDestroyed(LONG_PTR hWnd);

    // The GUI component the element is registered with (for CaptureMouse, ReleaseMouse,
    // SetMouseCursor, SendGuiHint, InvalidateView and the zoom state); null for none.
    CQelGUI* GetGui() const { return m_pGui; }

private:
    CQelGUI* m_pGui;
};
