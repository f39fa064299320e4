/*
 * Ties a component's lifetime to its document: construction registers it with the document, and
 * destruction reports its id back.
 */
#include "QelComponent.h"

#include "QelDocument.h"

CQelComponent::CQelComponent(LONG nComponentId, CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm)
    : CQelObject(nComponentId), m_pDoc(doc), m_pSdkLock(sdkLock), m_pEventMgr(evm)
{
    if (m_pDoc) m_pDoc->AddComponent(this);
}

CQelComponent::~CQelComponent()
{
    if (m_pDoc) m_pDoc->ComponentDestroyed(m_nComponentId);
}
