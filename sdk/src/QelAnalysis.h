// The analysis component (component 5): the measurement tools. For now it has its id,
// its hint receiver, its GUI element, the default stored block and its interfaces, whose
// methods answer E_NOTIMPL.
#pragma once

#include <atomic>

#include "GuiElement.h"
#include "QELSDK.h"
#include "QelComponent.h"
#include "QelEventMgr.h"
#include "com/dispatch_table.h"

class CQelGUI;

class CQelAnalysis : public CQelComponent, public com::DualImpl<IQelAnalysis4, IQelAnalysis4NotImpl> {
public:
    CQelAnalysis(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm, CQelGUI* gui);
    void OnHint(LONG nMsg, DWORD& nEvents, LONG wParam, LONG lParam);
    CGuiElement* GetElement() { return &m_element; }

    // Set by the SDK object's final release, read while the component is destroyed.
    void SetBeingReleased() { m_bBeingReleased = true; }
    bool IsBeingReleased() const { return m_bBeingReleased; }

private:
    CHintReceiverOf<CQelAnalysis> m_receiver;
    CGuiElement m_element;
    bool m_bBeingReleased = false;
};
