// The base of the seven components of an SDK object: each is given the document, the SDK
// lock and the event manager, registers itself with the document and reports its end.
#pragma once

#include "CritSec.h"
#include "QelObject.h"

class CQelDocument;
class CQelEventMgr;

class CQelComponent : public CQelObject {
public:
    CQelComponent(LONG nComponentId, CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm);
    ~CQelComponent() override;

    CQelDocument* GetDocument() const { return m_pDoc; }

protected:
    CQelDocument* m_pDoc;
    CCritSec* m_pSdkLock;
    CQelEventMgr* m_pEventMgr;
};
