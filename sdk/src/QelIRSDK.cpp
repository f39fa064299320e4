#include "QelIRSDK.h"

#include "QelError.h"
#include "win/module.h"

namespace {

// The server's own string that names its version.
constexpr UINT kVersionString = 105;

}  // namespace

// Every component is handed the document, the SDK lock and the event manager (the GUI
// component, built first, meets the event manager once it exists). The connection points
// are members, so they are built after the components and go before them.
CQelIRSDK::CQelIRSDK()
    : CQelDocument(),
      CQelGUI(this, &GetLock(), nullptr, &m_guiEvents),
      CQelEventMgr(this, &GetLock(), this, &m_mgrEvents),
      CQelImage(this, &GetLock(), this),
      CQelDib(this, &GetLock(), this, this),
      CQelScaleSlider(this, &GetLock(), this, this),
      CQelAnalysis(this, &GetLock(), this, this),
      CQelSound(this, &GetLock(), this),
      m_mgrEvents(*this, IID__IQelMgrEvents),
      m_guiEvents(*this, IID__IQelGUIEvents)
{
    CQelGUI::AttachEventMgr(this);
    // The bind step: the components look up the components they work with.
    CQelAnalysis::Bind();
    CQelDib::Bind();
    CQelSound::Bind();
    CQelScaleSlider::Bind();
    CQelGUI::RestartPerformanceCounter();
}

CQelIRSDK::~CQelIRSDK()
{
    // The connection points go first; nothing may fire through them afterwards.
    CQelGUI::DetachEvents();
    CQelEventMgr::DetachEvents();
}

void CQelIRSDK::FinalRelease()
{
    CQelAnalysis::SetBeingReleased();
    CQelEventMgr::StopWorker();
}

HRESULT CQelIRSDK::PersistStreamLoad(IStream* pStream, IUnknown*, LONG* plError)
{
    if (!pStream || !plError) return E_POINTER;
    CCritSecLock lock(GetLock());
    *plError = CQelDocument::PersistLoad(pStream);
    return S_OK;
}

HRESULT CQelIRSDK::PersistStreamSave(IStream* pStream, LONG, IUnknown*, LONG* plError)
{
    if (!pStream || !plError) return E_POINTER;
    CCritSecLock lock(GetLock());
    *plError = CQelDocument::PersistSave(pStream);
    return S_OK;
}

HRESULT CQelIRSDK::put_HWNDForUpdates(LONG_PTR hWnd)
{
    CCritSecLock lock(GetLock());
    SetHwndForUpdates(hWnd);
    return S_OK;
}

HRESULT CQelIRSDK::put_ResourceMgr(IUnknown*) { return E_NOTIMPL; }

HRESULT CQelIRSDK::GetVersion(BSTR* pstrVersion)
{
    if (!pstrVersion) return E_POINTER;
    *pstrVersion = nullptr;
    // The text is the server's own resource, so it is looked up in the module that holds
    // this code.
    const HMODULE self = GetModuleOfAddress(reinterpret_cast<const void*>(&kVersionString));
    LPCWSTR text = nullptr;
    const int length = LoadStringW(self, kVersionString, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || !text) return E_FAIL;
    *pstrVersion = SysAllocStringLen(text, static_cast<UINT>(length));
    return *pstrVersion ? S_OK : E_OUTOFMEMORY;
}
