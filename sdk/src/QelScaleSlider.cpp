#include "QelScaleSlider.h"

CQelScaleSlider::CQelScaleSlider(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm, CQelGUI* gui)
    : CQelComponent(COMP_SCALESLIDER, doc, sdkLock, evm), m_receiver(evm, this), m_element(gui, this)
{
}

void CQelScaleSlider::OnHint(LONG, DWORD&, LONG, LONG) {}
