// The bitmap component (component 2): rendering, palette and isotherms. For now it has its
// id, its hint receiver, its GUI element, the default stored block and its interfaces,
// whose methods answer E_NOTIMPL.
#pragma once

#include "GuiElement.h"
#include "QELSDK.h"
#include "QelComponent.h"
#include "QelEventMgr.h"
#include "com/dispatch_table.h"

class CQelGUI;

class CQelDib : public CQelComponent,
                public com::DualImpl<IQelDib4, IQelDib4NotImpl>,
                public IQelPaletteNotImpl,
                public IQelIsothermNotImpl {
public:
    CQelDib(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm, CQelGUI* gui);
    void OnHint(LONG nMsg, DWORD& nEvents, LONG wParam, LONG lParam);
    CGuiElement* GetElement() { return &m_element; }

private:
    CHintReceiverOf<CQelDib> m_receiver;
    CGuiElement m_element;
};
