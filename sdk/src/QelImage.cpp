#include "QelImage.h"

CQelImage::CQelImage(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm)
    : CQelComponent(COMP_IMAGE, doc, sdkLock, evm), m_receiver(evm, this)
{
}

void CQelImage::OnHint(LONG, DWORD&, LONG, LONG) {}
