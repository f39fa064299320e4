#include "QelAnalysis.h"

CQelAnalysis::CQelAnalysis(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm, CQelGUI* gui)
    : CQelComponent(COMP_ANALYSIS, doc, sdkLock, evm), m_receiver(evm, this), m_element(gui, this)
{
}

void CQelAnalysis::OnHint(LONG, DWORD&, LONG, LONG) {}
