#include "QelDib.h"

CQelDib::CQelDib(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm, CQelGUI* gui)
    : CQelComponent(COMP_DIB, doc, sdkLock, evm), m_receiver(evm, this), m_element(gui, this)
{
}

void CQelDib::OnHint(LONG, DWORD&, LONG, LONG) {}
