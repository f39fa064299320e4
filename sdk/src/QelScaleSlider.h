// The scale slider (component 6): the colour scale's slider. It has no COM interface and
// is not stored in the archive. For now: its id, its hint receiver and its GUI element.
#pragma once

#include "GuiElement.h"
#include "QelComponent.h"
#include "QelEventMgr.h"

class CQelGUI;

class CQelScaleSlider : public CQelComponent {
public:
    CQelScaleSlider(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm, CQelGUI* gui);
    void OnHint(LONG nMsg, DWORD& nEvents, LONG wParam, LONG lParam);
    CGuiElement* GetElement() { return &m_element; }

private:
    CHintReceiverOf<CQelScaleSlider> m_receiver;
    CGuiElement m_element;
};
