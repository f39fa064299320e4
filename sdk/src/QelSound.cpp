#include "QelSound.h"

CQelSound::CQelSound(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm)
    : CQelComponent(COMP_SOUND, doc, sdkLock, evm), m_receiver(evm, this)
{
}

void CQelSound::OnHint(LONG, DWORD&, LONG, LONG) {}
