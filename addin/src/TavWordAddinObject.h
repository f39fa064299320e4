// CTavWordAddinObject: the word processor's COM add-in. The word processor makes one at
// start-up from its add-in key and keeps it until it shuts down. While connected it
// stands in the running object table under its class id, where the controls report
// their windows and the quick-report manager hands over a template and images; it holds
// the application object, its events' subscription, the current units and the busy flag.
// Everything runs on the word processor's user-interface thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AddinBars.h"
#include "ControlSinks.h"
#include "QelGraphics.h"
#include "SmallDialogs.h"
#include "TavWordAddin.h"
#include "com/atl.h"
#include "com/ocidl.h"
#include "word/word.h"

class CSumTable;

namespace tavaddin {

// The IDispatch of the word processor's add-in interface: the host calls its vtable, a
// late-bound caller reaches the same five members by name or number through Invoke.
class ExtensibilityDispatch : public AddInDesignerObjects::_IDTExtensibility2 {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* excepInfo, UINT* argErr) override;

protected:
    ~ExtensibilityDispatch() = default;
};

}  // namespace tavaddin

class CTavWordAddinObject : public com::DualImpl<ITavWordAddinObject>,
                            public tavaddin::ExtensibilityDispatch,
                            public IProvideClassInfo {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CTavWordAddinObject, ITavWordAddinObject>(),
        com::Entry<CTavWordAddinObject, ITavWordAddinObject, IDispatch>(),
        com::Entry<CTavWordAddinObject, AddInDesignerObjects::_IDTExtensibility2>(),
        com::Entry<CTavWordAddinObject, IProvideClassInfo>(),
    };

    CTavWordAddinObject();
    virtual ~CTavWordAddinObject();
    CTavWordAddinObject(const CTavWordAddinObject&) = delete;
    CTavWordAddinObject& operator=(const CTavWordAddinObject&) = delete;

    // --- ITavWordAddinObject --------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE put_QRTemplate(BSTR newVal) override;
    HRESULT STDMETHODCALLTYPE AddQRImage(BSTR bsImage) override;
    HRESULT STDMETHODCALLTYPE CreateQuickReport() override;
    HRESULT STDMETHODCALLTYPE ObjectCreated(IUnknown* pObjUnk) override;

    // --- _IDTExtensibility2 ---------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE OnConnection(IDispatch* Application, AddInDesignerObjects::ext_ConnectMode ConnectMode,
                                           IDispatch* AddInInst, SAFEARRAY** custom) override;
    HRESULT STDMETHODCALLTYPE OnDisconnection(AddInDesignerObjects::ext_DisconnectMode RemoveMode,
                                              SAFEARRAY** custom) override;
    HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY** custom) override;
    HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY** custom) override;
    HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY** custom) override;

    // --- IProvideClassInfo ----------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** ppTI) override;

    // --- what the rest of the add-in uses ---------------------------------------------------
    Word::_Application* Application() const { return m_app; }
    HMODULE ResModule() const { return m_resModule; }
    CUnitsDlg& Units() { return m_units; }
    bool IsBusy() const { return m_busy; }
    void SetBusy(bool busy) { m_busy = busy; }
    bool Resubscribed() const { return m_resubscribed; }
    void SetResubscribed(bool resubscribed) { m_resubscribed = resubscribed; }
    long CurrentDrawTool() const { return m_drawTool; }
    void SetCurrentDrawTool(long tool) { m_drawTool = tool; }
    bool IsRegisteredActive() const { return m_rotCookie != 0; }
    bool AppEventsSubscribed() const { return m_appEventsCookie != 0; }

    // Subscribes the application-event sink to the held application; true when it is
    // subscribed afterwards (a subscription already there is kept).
    bool SubscribeAppEvents();
    // Ends the subscription; nothing when there is none.
    void UnsubscribeAppEvents();

    // The open command of the quick-report manager's class for the install folder, written
    // at every connection when the install folder is known.
    static std::string QuickReportOpenCommand(const std::string& installFolder);

    // The Quick Insert cell name to its index: "A1" 0, "B1" 1, "A2" 2, "B2" 3, "A3" 4,
    // "B3" 5 (exact); -1 for any other name.
    static int CellNameToIndex(std::u16string_view name);
    // Which of the four controls a reported object is (a QelCtlKind): the first kind whose
    // interface it answers, asked for viewer, profile, histogram, photo. 0 for anything
    // else, and for an object whose answer failed other than by not having the interface.
    static LONG KindOfReportedControl(IUnknown* object);

    // The units command, implemented with the report functions.
    void UnitsCommand();
    // Runs one command of the bars (a tavaddin::AddinCommand code); other codes do nothing.
    void ExecCommand(unsigned code);

    // The command bars: set up at each connection once they are attached (the menu's
    // result, 0 when they are not attached), let go at the disconnection.
    int SetupCommandBars();
    void DetachCommandBars();
    CAddinBars& Bars() { return m_bars; }
    // The quick report's images as they were handed over, until the report is made.
    const std::vector<std::u16string>& QuickReportImages() const { return m_qrImages; }
    // A viewer changed its draw tool: the add-in's current one, and the bars press it.
    void OnDrawToolChanged(IUnknown* viewer, short drawTool);
    // The connection of the controls to their event sinks (ControlConnection.cpp): each
    // control whose window exists gets a sink of its own, filed under an identifier no
    // other connected control of its kind has.
    void ConnectIRViewer(IQelIRViewer3* viewer);
    void ConnectProfile(IUnknown* profile);
    void ConnectHistogram(IUnknown* histogram);
    void ConnectPhoto(IUnknown* photo);
    // The sinks' reports. Focus: the active control of the kind and the bars' state follow
    // (nothing while busy). Destroyed: the control's sink leaves its map and is deleted
    // when the hidden window's message arrives; false tells the sink to disconnect itself.
    void OnViewerFocus(IQelIRViewer* viewer, LONG bFocus);
    void OnProfileFocus(IQelProfile* profile, LONG bFocus);
    void OnHistogramFocus(IQelHistogram* histogram, LONG bFocus);
    void OnPhotoFocus(IQelPhoto* photo, LONG bFocus);
    bool OnViewerDestroyed(IQelIRViewer* viewer);
    bool OnProfileDestroyed(IQelProfile* profile);
    bool OnHistogramDestroyed(IQelHistogram* histogram);
    bool OnPhotoDestroyed(IQelPhoto* photo);
    // A graph control asks to be joined to a viewer of its page again.
    void ReconnectToViewer(IUnknown* graph);
    // Each empties one sink map: every sink disconnected and deleted.
    void ReleasePhotoSinks();
    void ReleaseProfileSinks();
    void ReleaseHistogramSinks();
    void ReleaseViewerSinks();
    // The sinks waiting for the hidden window's message, deleted now.
    void DeletePendingSinks();
    // The hidden window's messages: lParam is the sink to delete.
    static constexpr UINT WM_TAV_RELEASE_VIEWERSINK = 3024;
    static constexpr UINT WM_TAV_RELEASE_PROFILESINK = 3025;
    static constexpr UINT WM_TAV_RELEASE_HISTOGRAMSINK = 3026;
    static constexpr UINT WM_TAV_RELEASE_PHOTOSINK = 3027;
    LRESULT OnReleaseViewerSink(LPARAM sink);
    LRESULT OnReleaseProfileSink(LPARAM sink);
    LRESULT OnReleaseHistogramSink(LPARAM sink);
    LRESULT OnReleasePhotoSink(LPARAM sink);
    // The hidden window "Dummy Addin Window", made on the first need; null when it cannot be.
    HWND HiddenWindow();
    HWND HiddenWindowIfMade() const { return m_hiddenWindow; }
    tavaddin::SinkBook<CIRViewerSink>& ViewerSinks() { return m_viewerSinks; }
    tavaddin::SinkBook<CProfileSink>& ProfileSinks() { return m_profileSinks; }
    tavaddin::SinkBook<CHistogramSink>& HistogramSinks() { return m_histogramSinks; }
    tavaddin::SinkBook<CPhotoSink>& PhotoSinks() { return m_photoSinks; }
    IQelIRViewer3* ActiveViewer() const { return m_activeViewer; }
    IQelProfile2* ActiveProfile() const { return m_activeProfile; }
    IQelHistogram2* ActiveHistogram() const { return m_activeHistogram; }
    IQelPhoto2* ActivePhoto() const { return m_activePhoto; }
    // Deletes every summary-table object and empties the list.
    void ClearSumTables();
    // The result table (field false) or result field (field true) command for a viewer of
    // the selection's page; always 0.
    int InsertResultTable(bool field);

    // The summary tables of the open documents by their key text (the table's bookmark
    // name, ";", the document's Path, "\" and Name; compared exactly).
    std::map<std::u16string, std::unique_ptr<CSumTable>>& SumTables() { return m_sumTables; }

    // The word processor's application events; the handlers join with the events' issue.
    HRESULT OnApplicationEvent(DISPID dispid, DISPPARAMS* params);

private:
    // The sink of the application's events. Its owner keeps it: it counts no references
    // and is never deleted on its own.
    class AppEventSink : public IDispatch {
    public:
        explicit AppEventSink(CTavWordAddinObject& owner) : m_owner(owner) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
        ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
        HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
        HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
        HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                         EXCEPINFO*, UINT*) override;

    private:
        CTavWordAddinObject& m_owner;
    };

    IUnknown* Identity() { return static_cast<ITavWordAddinObject*>(this); }
    void RevokeActive();
    void DestroyHiddenWindow();
    void WriteQuickReportOpenCommand();

    // The application-event subscription: the sink, its connection point and cookie.
    AppEventSink m_appEventSink{*this};
    CComPtr<IConnectionPoint> m_appEventsPoint;
    DWORD m_appEventsCookie = 0;
    // The hidden add-in window, made when first needed.
    HWND m_hiddenWindow = nullptr;
    CComPtr<Word::_Application> m_app;
    bool m_resubscribed = false;
    // The program ids of the four controls.
    std::u16string m_viewerProgId;
    std::u16string m_profileProgId;
    std::u16string m_histogramProgId;
    std::u16string m_photoProgId;
    HMODULE m_resModule = nullptr;
    bool m_busy = false;
    CUnitsDlg m_units;
    std::map<std::u16string, std::unique_ptr<CSumTable>> m_sumTables;
    std::vector<std::u16string> m_qrImages;
    std::u16string m_qrTemplate;
    DWORD m_rotCookie = 0;
    long m_drawTool = 0;
    // The controls that last reported gaining the focus.
    CComPtr<IQelIRViewer3> m_activeViewer;
    CComPtr<IQelProfile2> m_activeProfile;
    CComPtr<IQelHistogram2> m_activeHistogram;
    CComPtr<IQelPhoto2> m_activePhoto;
    // The sinks of the connected controls, and those waiting for deletion.
    tavaddin::SinkBook<CIRViewerSink> m_viewerSinks;
    tavaddin::SinkBook<CProfileSink> m_profileSinks;
    tavaddin::SinkBook<CHistogramSink> m_histogramSinks;
    tavaddin::SinkBook<CPhotoSink> m_photoSinks;
    CAddinBars m_bars;
};
