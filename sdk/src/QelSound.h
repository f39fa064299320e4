// The sound component (component 4): voice comments. For now it has its id, its hint
// receiver, the default stored block and its interfaces, whose methods answer E_NOTIMPL.
#pragma once

#include "QELSDK.h"
#include "QelComponent.h"
#include "QelEventMgr.h"
#include "com/dispatch_table.h"

class CQelSound : public CQelComponent, public com::DualImpl<IQelSound2, IQelSound2NotImpl> {
public:
    CQelSound(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm);
    void OnHint(LONG nMsg, DWORD& nEvents, LONG wParam, LONG lParam);

private:
    CHintReceiverOf<CQelSound> m_receiver;
};
