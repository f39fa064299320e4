/*
 * Base of the GUI elements. The constructor registers through CClient with the GUI component's
 * element list, or with no list when the GUI is null, and the destructor asks the GUI to forget
 * the element. Every default handler returns 0, meaning not handled, so a derived element
 * overrides only what it handles.
 */
#include "GuiElement.h"

#include "QelGUI.h"

CGuiElement::CGuiElement(CQelGUI* gui, CQelObject* owner)
    : CClient(gui ? gui->GetElementList() : nullptr, owner), m_pGui(gui)
{
}

CGuiElement::~CGuiElement()
{
    // This runs before ~CClient takes the element out of the list.
    if (m_pGui) m_pGui->ForgetElement(this);
}

LONG CGuiElement::HitTest(POINT) { return 0; }
LONG CGuiElement::OnLButtonDown(POINT, LONG, LONG) { return 0; }
LONG CGuiElement::OnLButtonUp(POINT, LONG, LONG) { return 0; }
LONG CGuiElement::OnLButtonDblClk(POINT, LONG, LONG) { return 0; }
LONG CGuiElement::OnMouseMove(POINT, LONG, LONG) { return 0; }
LONG CGuiElement::OnRButtonDblClk(POINT, LONG, LONG) { return 0; }
LONG CGuiElement::OnRButtonDown(POINT, LONG, LONG) { return 0; }
LONG CGuiElement::OnRButtonUp(POINT, LONG, LONG) { return 0; }
LONG CGuiElement::OnMouseHover(POINT, LONG, LONG) { return 0; }
void CGuiElement::OnMouseLeave() {}
void CGuiElement::OnFocusLost() {}
LONG CGuiElement::OnKeyUp(LONG, LONG, LONG) { return 0; }
LONG CGuiElement::OnKeyDown(LONG, LONG, LONG) { return 0; }
void CGuiElement::Draw(CQelDC*, const RECT&) {}
void CGuiElement::OnWindowCreated(LONG_PTR) {}
void CGuiElement::OnWindowDestroyed(LONG_PTR) {}
