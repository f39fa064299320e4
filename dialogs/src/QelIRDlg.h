// The dialog manager object: it serves one SDK object, receives that object's requests
// for user interface (its GUI hints) and answers each with a menu, a dialog or a sheet.
#pragma once

#include "QELSDK.h"
#include "QelIRDlgMgr.h"
#include "com/connpoint.h"
#include "com/object.h"
#include "com/ocidl.h"
#include "com/ptr.h"
#include "win/window.h"

// What one hint asks for.
struct HintAction {
    enum Kind { None, AnalysisMenu, AnalysisSettings, EditDelta, ViewerMenu, OpenImage, ImageSettings };
    Kind kind = None;
    long id = -1;       // the analysis (menu, settings, DeltaT); the start parameter (image settings)
    long typeBits = 0;  // the analysis menu's analysis type
    bool operator==(const HintAction&) const = default;
};

// The action of a hint with its two values.
HintAction ActionOfHint(long hint, long wParam, long lParam);

class CQelIRDlg : public com::DualImpl<IQelIRDlg>,
                  public IProvideClassInfo2,
                  public ISupportErrorInfo,
                  public com::ConnectionPointContainer {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CQelIRDlg, IQelIRDlg>(),
        com::Entry<CQelIRDlg, IQelIRDlg, IDispatch>(),
        com::Entry<CQelIRDlg, IProvideClassInfo2>(),
        com::Entry<CQelIRDlg, IProvideClassInfo2, IProvideClassInfo>(),
        com::Entry<CQelIRDlg, IConnectionPointContainer>(),
        com::Entry<CQelIRDlg, ISupportErrorInfo>(),
    };

    CQelIRDlg();
    virtual ~CQelIRDlg();
    void FinalRelease();

    // IQelIRDlg
    HRESULT STDMETHODCALLTYPE put_IRSDK(IUnknown* newVal) override;
    HRESULT STDMETHODCALLTYPE SetHwnd(LONG_PTR hWnd) override;
    HRESULT STDMETHODCALLTYPE get_DlgPackage(LONG* plDlgPackage) override;
    HRESULT STDMETHODCALLTYPE put_DlgPackage(LONG newVal) override;
    HRESULT STDMETHODCALLTYPE get_FileFilterImg(LONG* plFileFilter) override;
    HRESULT STDMETHODCALLTYPE put_FileFilterImg(LONG newVal) override;
    HRESULT STDMETHODCALLTYPE ShowOpenFileDlg(LONG* plResult) override;
    HRESULT STDMETHODCALLTYPE ShowAddFormulaDlg(LONG* plResult) override;

    // IProvideClassInfo2
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** ppTI) override;
    HRESULT STDMETHODCALLTYPE GetGUID(DWORD dwGuidKind, GUID* pGUID) override;

    // ISupportErrorInfo
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

    // The GUI hint of the SDK: ignored while DlgPackage is set, and while a menu, dialog or
    // sheet of this object is open (its modal loop lets the SDK's events in).
    void OnQelIRSDKHint(LONG nHint, LONG wParam, LONG lParam);

    HMODULE Resources() const { return resources_; }

private:
    class GuiSink;
    void Disconnect();
    void DispatchHint(const HintAction& action);

    CComPtr<IQelIRSDK> sdk_;
    HWND owner_ = nullptr;
    HMODULE resources_ = nullptr;
    LONG dlgPackage_ = 0;
    LONG fileFilterImg_ = 0;
    GuiSink* sink_ = nullptr;  // one reference of ours; the SDK's connection holds its own
    DWORD cookie_ = 0;
    bool connected_ = false;
    int modal_ = 0;  // menus, dialogs and sheets of this object open now
    com::ConnectionPoint events_{*this, IID__IQelIRDlgEvents};
};
