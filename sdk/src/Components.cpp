// The components that later work fills in: their ids, receivers and elements.
#include "QelAnalysis.h"
#include "QelDib.h"
#include "QelImage.h"
#include "QelScaleSlider.h"
#include "QelSound.h"

// Each constructor registers its receiver with the event manager, and for the components that
// draw, its element with the GUI component. Members are initialised in declaration order, the
// receiver before the element.
CQelImage::CQelImage(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm)
    : CQelComponent(COMP_IMAGE, doc, sdkLock, evm), m_receiver(evm, this)
{
}

// The hint is ignored, and the change word passes on unchanged to the receivers after this one.
void CQelImage::OnHint(LONG, DWORD&, LONG, LONG) {}

CQelDib::CQelDib(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm, CQelGUI* gui)
    : CQelComponent(COMP_DIB, doc, sdkLock, evm), m_receiver(evm, this), m_element(gui, this)
{
}

void CQelDib::OnHint(LONG, DWORD&, LONG, LONG) {}

CQelScaleSlider::CQelScaleSlider(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm, CQelGUI* gui)
    : CQelComponent(COMP_SCALESLIDER, doc, sdkLock, evm), m_receiver(evm, this), m_element(gui, this)
{
}

void CQelScaleSlider::OnHint(LONG, DWORD&, LONG, LONG) {}

CQelAnalysis::CQelAnalysis(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm, CQelGUI* gui)
    : CQelComponent(COMP_ANALYSIS, doc, sdkLock, evm), m_receiver(evm, this), m_element(gui, this)
{
}

void CQelAnalysis::OnHint(LONG, DWORD&, LONG, LONG) {}

// Like the image component, the sound component has no GUI element, so it takes no GUI pointer.
CQelSound::CQelSound(CQelDocument* doc, CCritSec* sdkLock, CQelEventMgr* evm)
    : CQelComponent(COMP_SOUND, doc, sdkLock, evm), m_receiver(evm, this)
{
}

void CQelSound::OnHint(LONG, DWORD&, LONG, LONG) {}
