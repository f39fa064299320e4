// The SDK object, class QelIRSDK: the IQelIRSDK implementation, the connection-point
// container, the document and the seven components, in that order. The order is what
// makes the receiver and element lists, the construction and the destruction order.
#pragma once

#include "QELSDK.h"
#include "QelAnalysis.h"
#include "QelDib.h"
#include "QelDocument.h"
#include "QelEventMgr.h"
#include "QelGUI.h"
#include "QelImage.h"
#include "QelScaleSlider.h"
#include "QelSound.h"
#include "com/connpoint.h"
#include "com/dispatch_table.h"
#include "com/object.h"

// The bases are built in the order listed and destroyed in reverse. The members m_mgrEvents and
// m_guiEvents are built after every base and destroyed before any of them. The GUI component comes
// before the event manager, so it is built without one and only meets it in the constructor body.
class CQelIRSDK : public com::DualImpl<IQelIRSDK>,
                  public com::ConnectionPointContainer,
                  public CQelDocument,
                  public CQelGUI,
                  public CQelEventMgr,
                  public CQelImage,
                  public CQelDib,
                  public CQelScaleSlider,
                  public CQelAnalysis,
                  public CQelSound {
public:
    // The interfaces the object answers for. Three-argument entries list each older version of an
    // interface beside the newest of its family, so a client asking for any image, sound,
    // analysis, bitmap or GUI version reaches the same component.
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CQelIRSDK, IQelIRSDK>(),
        com::Entry<CQelIRSDK, IQelIRSDK, IDispatch>(),
        com::Entry<CQelIRSDK, IConnectionPointContainer>(),
        com::Entry<CQelIRSDK, IQelEventMgr>(),
        com::Entry<CQelIRSDK, IQelImage6>(),
        com::Entry<CQelIRSDK, IQelImage6, IQelImage5>(),
        com::Entry<CQelIRSDK, IQelImage6, IQelImage4>(),
        com::Entry<CQelIRSDK, IQelImage6, IQelImage3>(),
        com::Entry<CQelIRSDK, IQelImage6, IQelImage2>(),
        com::Entry<CQelIRSDK, IQelImage6, IQelImage>(),
        com::Entry<CQelIRSDK, IQelSound2>(),
        com::Entry<CQelIRSDK, IQelSound2, IQelSound>(),
        com::Entry<CQelIRSDK, IQelAnalysis4>(),
        com::Entry<CQelIRSDK, IQelAnalysis4, IQelAnalysis3>(),
        com::Entry<CQelIRSDK, IQelAnalysis4, IQelAnalysis2>(),
        com::Entry<CQelIRSDK, IQelAnalysis4, IQelAnalysis>(),
        com::Entry<CQelIRSDK, IQelDib4>(),
        com::Entry<CQelIRSDK, IQelDib4, IQelDib3>(),
        com::Entry<CQelIRSDK, IQelDib4, IQelDib2>(),
        com::Entry<CQelIRSDK, IQelDib4, IQelDib>(),
        com::Entry<CQelIRSDK, IQelGUI3>(),
        com::Entry<CQelIRSDK, IQelGUI3, IQelGUI2>(),
        com::Entry<CQelIRSDK, IQelGUI3, IQelGUI>(),
        com::Entry<CQelIRSDK, IQelPalette>(),
        com::Entry<CQelIRSDK, IQelIsotherm>(),
    };

    // Passes the GUI component a null event manager and attaches it afterwards. It runs the Bind
    // step only once every base exists, and restarts the performance counter last.
    CQelIRSDK();
    // Detaches the GUI and event-manager components from the connection points before the members
    // holding them are destroyed.
    ~CQelIRSDK() override;

    // Runs before the destructor: the analysis component learns that it is being
    // released, and the worker thread ends before any component goes.
    void FinalRelease();

    // Each accessor hands out this same object seen as one of its bases, so no lookup can fail.
    CQelDocument& Document() { return *this; }
    CQelEventMgr& EventMgr() { return *this; }
    CQelGUI& Gui() { return *this; }
    CQelImage& Image() { return *this; }
    CQelAnalysis& Analysis() { return *this; }
    // The two connection points are members of this object, so the references stay valid as long
    // as the SDK object does.
    com::ConnectionPoint& MgrEvents() { return m_mgrEvents; }
    com::ConnectionPoint& GuiEvents() { return m_guiEvents; }

    // IQelIRSDK
    HRESULT STDMETHODCALLTYPE PersistStreamLoad(IStream* pStream, IUnknown* pPropMap, LONG* plError) override;
    // fClearDirty and pPropMap are ignored. plError receives the document's result while the
    // HRESULT stays S_OK unless a pointer is null.
    HRESULT STDMETHODCALLTYPE PersistStreamSave(IStream* pStream, LONG fClearDirty, IUnknown* pPropMap,
                                                LONG* plError) override;
    // Stores the window under the SDK lock.
    HRESULT STDMETHODCALLTYPE put_HWNDForUpdates(LONG_PTR hWnd) override;
    // Always refuses, whatever object is passed.
    HRESULT STDMETHODCALLTYPE put_ResourceMgr(IUnknown* pResourceMgr) override;
    // Loads the version string from the module that contains this code. Returns E_FAIL when the
    // string is missing and E_OUTOFMEMORY when the copy cannot be made.
    HRESULT STDMETHODCALLTYPE GetVersion(BSTR* pstrVersion) override;

private:
    // The manager's connection point, the one CQelEventMgr is built with.
    com::ConnectionPoint m_mgrEvents;
    com::ConnectionPoint m_guiEvents;
};
