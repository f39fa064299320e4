// The image component (component 3): the image or sequence file, its scale and text
// comments. For now it has its id, its hint receiver, the default stored block and its
// interfaces, whose methods answer E_NOTIMPL.
#pragma once

#include "QELSDK.h"
#include "QelComponent.h"
#include "QelEventMgr.h"
#include "com/dispatch_table.h"

class CQelImage : public CQelComponent, public com::DualImpl<IQelImage6, IQelImage6NotImpl> {
public:
    CQelImage(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm);
    void OnHint(LONG nMsg, DWORD& nEvents, LONG wParam, LONG lParam);

private:
    CHintReceiverOf<CQelImage> m_receiver;
};
