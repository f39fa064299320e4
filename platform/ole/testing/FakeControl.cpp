// The fake control server (see FakeControl.h).
#include "FakeControl.h"

#include "AddInReport.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "com/atl.h"
#include "ole/oleidl.h"
#include "ole/site.h"
#include "win/clipboard.h"
#include "win/memory.h"
#include "win/text.h"

namespace faketest {

namespace {

std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

long g_serials = 0;
long g_identifiers = 1000;

constexpr const char16_t* kWindowClass = u"QelFakeControlWindow";
constexpr LONG kDefaultWidth = 8731;   // 330 pixels
constexpr LONG kDefaultHeight = 5503;  // 208 pixels
constexpr ULONG kMaxState = 1u << 20;

LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

void RegisterWindowClass()
{
    static bool registered = false;
    if (registered) return;
    WNDCLASSW wc{};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = ControlWindowProc;
    wc.lpszClassName = kWindowClass;
    RegisterClassW(&wc);
    registered = true;
}

class FakeControlBase : public IFakeControl,
                        public IOleObject,
                        public IOleInPlaceObject,
                        public IViewObject2,
                        public IDataObject,
                        public IPersistStreamInit,
                        public IPersistStorage {
public:
    FakeControlBase() : serial_(++g_serials) { note("created"); }

    void FinalRelease()
    {
        if (window_) DestroyWindow(window_);
        note("released");
    }

    void note(const std::string& line) { Journal().push_back("#" + std::to_string(serial_) + " " + line); }

    // --- the window ----------------------------------------------------------------------
    LRESULT onMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        switch (msg) {
        case WM_CREATE:
            note("WM_CREATE");
            reportToAddIn();
            break;
        case WM_DESTROY:
            note("WM_DESTROY");
            window_ = nullptr;
            break;
        case WM_SIZE: note("WM_SIZE " + std::to_string(LOWORD(lParam)) + " " + std::to_string(HIWORD(lParam))); break;
        default: break;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }

    // The last step of window creation, as the system's controls take it: a running
    // add-in hears of the control; with none running nothing happens.
    void reportToAddIn()
    {
        CComPtr<IUnknown> running;
        if (FAILED(GetActiveObject(CLSID_RecordingAddIn, nullptr, &running)) || !running) return;
        CComQIPtr<IAddInReport> addIn{running.p};
        if (addIn) addIn->ObjectCreated(static_cast<IFakeControl*>(this));
    }

    // --- IDispatch -------------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* p) override
    {
        if (!p) return E_POINTER;
        *p = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** pp) override
    {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }

    // --- IFakeControl ----------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE get_Journal(BSTR* lines) override
    {
        if (!lines) return E_POINTER;
        std::string text;
        for (const std::string& line : Journal()) text += line + "\n";
        const std::u16string wide = win::Utf8ToWide(text);
        *lines = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ClearJournal() override
    {
        Journal().clear();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Serial(long* serial) override
    {
        if (!serial) return E_POINTER;
        *serial = serial_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Colour(long* colour) override
    {
        if (!colour) return E_POINTER;
        *colour = static_cast<long>(colour_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Colour(long colour) override
    {
        colour_ = static_cast<COLORREF>(colour);
        changed();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Tag(BSTR* tag) override
    {
        if (!tag) return E_POINTER;
        *tag = SysAllocStringLen(tag_.data(), static_cast<UINT>(tag_.size()));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Tag(BSTR tag) override
    {
        tag_ = tag ? std::u16string(tag, SysStringLen(tag)) : std::u16string();
        changed();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Identifier(long* id) override
    {
        if (!id) return E_POINTER;
        *id = static_cast<long>(identifier_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RequestResize(long cx, long cy) override
    {
        if (!window_ || !site_) return OLE_E_NOT_INPLACEACTIVE;
        CComQIPtr<IOleInPlaceSite> site{static_cast<IUnknown*>(site_)};
        if (!site) return E_NOINTERFACE;
        RECT rc{};
        GetWindowRect(window_, &rc);
        POINT origin{rc.left, rc.top};
        ScreenToClient(GetParent(window_), &origin);
        RECT wanted{origin.x, origin.y, static_cast<LONG>(origin.x + cx), static_cast<LONG>(origin.y + cy)};
        note("OnPosRectChange " + std::to_string(cx) + " " + std::to_string(cy));
        const HRESULT hr = site->OnPosRectChange(&wanted);
        RECT client{};
        GetClientRect(window_, &client);
        note("client " + std::to_string(client.right) + " " + std::to_string(client.bottom));
        extent_ = SIZEL{ole::PixelsToHimetric(client.right), ole::PixelsToHimetric(client.bottom)};
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_Window(LONG_PTR* hwnd) override
    {
        if (!hwnd) return E_POINTER;
        *hwnd = reinterpret_cast<LONG_PTR>(window_);
        return S_OK;
    }

    // --- IOleObject ------------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override
    {
        note(site ? "SetClientSite" : "SetClientSite null");
        site_ = site;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** pp) override
    {
        if (!pp) return E_POINTER;
        return site_.CopyTo(pp);
    }
    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Close(DWORD option) override
    {
        note("Close " + std::to_string(option));
        if (window_) InPlaceDeactivate();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** pp) override
    {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject** pp) override
    {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG, IOleClientSite* active, LONG, HWND parent, LPCRECT pos) override
    {
        note("DoVerb " + std::to_string(verb));
        if (verb != OLEIVERB_INPLACEACTIVATE && verb != OLEIVERB_SHOW && verb != OLEIVERB_UIACTIVATE &&
            verb != OLEIVERB_PRIMARY)
            return OLEOBJ_S_INVALIDVERB;
        if (window_) return S_OK;
        CComQIPtr<IOleInPlaceSite> site{static_cast<IUnknown*>(active ? active : site_.p)};
        if (!site) return E_NOINTERFACE;
        if (site->CanInPlaceActivate() != S_OK) return E_FAIL;
        site->OnInPlaceActivate();
        HWND container = nullptr;
        site->GetWindow(&container);
        if (!container) container = parent;
        CComPtr<IOleInPlaceFrame> frame;
        CComPtr<IOleInPlaceUIWindow> doc;
        RECT rcPos = pos ? *pos : RECT{0, 0, ole::HimetricToPixels(extent_.cx), ole::HimetricToPixels(extent_.cy)};
        RECT rcClip{};
        OLEINPLACEFRAMEINFO info{sizeof info, FALSE, nullptr, nullptr, 0};
        if (SUCCEEDED(site->GetWindowContext(&frame, &doc, &rcPos, &rcClip, &info))) note("GetWindowContext");
        RegisterWindowClass();
        window_ = CreateWindowExW(0, kWindowClass, u"", WS_CHILD | WS_VISIBLE, rcPos.left, rcPos.top,
                                  rcPos.right - rcPos.left, rcPos.bottom - rcPos.top, container, nullptr, nullptr, this);
        if (!window_) {
            site->OnInPlaceDeactivate();
            return E_FAIL;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** pp) override
    {
        if (pp) *pp = nullptr;
        return OLEOBJ_E_NOVERBS;
    }
    HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override { return GetClassID(clsid); }
    HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR* pp) override
    {
        if (pp) *pp = nullptr;
        return OLE_S_USEREG;
    }
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD aspect, SIZEL* size) override
    {
        if (!size) return E_POINTER;
        if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        note("SetExtent " + std::to_string(size->cx) + " " + std::to_string(size->cy));
        extent_ = *size;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL* size) override
    {
        if (!size) return E_POINTER;
        if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        *size = extent_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Advise(IAdviseSink*, DWORD* cookie) override
    {
        if (cookie) *cookie = 0;
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return OLE_E_NOCONNECTION; }
    HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** pp) override
    {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD* status) override
    {
        if (!status) return E_POINTER;
        *status = 131473;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // --- IOleWindow / IOleInPlaceObject -------------------------------------------------
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* hwnd) override
    {
        if (!hwnd) return E_POINTER;
        *hwnd = window_;
        return window_ ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override
    {
        note("InPlaceDeactivate");
        if (!window_) return S_OK;
        DestroyWindow(window_);
        window_ = nullptr;
        if (CComQIPtr<IOleInPlaceSite> site{static_cast<IUnknown*>(site_)}) site->OnInPlaceDeactivate();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UIDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT pos, LPCRECT) override
    {
        if (!pos) return E_POINTER;
        note("SetObjectRects " + std::to_string(pos->right - pos->left) + " " + std::to_string(pos->bottom - pos->top));
        if (window_)
            SetWindowPos(window_, nullptr, pos->left, pos->top, pos->right - pos->left, pos->bottom - pos->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override { return E_NOTIMPL; }

    // --- IViewObject2 ----------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC hdc, LPCRECTL bounds, LPCRECTL,
                                   BOOL (*)(ULONG_PTR), ULONG_PTR) override
    {
        if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
        if (!hdc || !bounds) return E_INVALIDARG;
        note("Draw");
        RECT rc{bounds->left, bounds->top, bounds->right, bounds->bottom};
        HBRUSH brush = CreateSolidBrush(colour_);
        FillRect(hdc, &rc, brush);
        DeleteObject(brush);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** pp) override
    {
        if (pp) *pp = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unfreeze(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetAdvise(DWORD, DWORD, IAdviseSink* sink) override
    {
        note(sink ? "SetAdvise" : "SetAdvise null");
        viewSink_ = sink;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAdvise(DWORD* aspects, DWORD* advf, IAdviseSink** sink) override
    {
        if (aspects) *aspects = DVASPECT_CONTENT;
        if (advf) *advf = 0;
        if (sink) return viewSink_.CopyTo(sink);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) override
    {
        return IOleObject_GetExtent(aspect, size);
    }

    // --- IDataObject -----------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!format || !medium) return E_POINTER;
        std::memset(medium, 0, sizeof *medium);
        if (format->cfFormat != CF_METAFILEPICT || !(format->tymed & TYMED_MFPICT)) return DV_E_FORMATETC;
        note("GetData");
        HDC dc = CreateMetaFileW(nullptr);
        if (!dc) return E_FAIL;
        const int w = ole::HimetricToPixels(extent_.cx);
        const int h = ole::HimetricToPixels(extent_.cy);
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowOrgEx(dc, 0, 0, nullptr);
        SetWindowExtEx(dc, w, h, nullptr);
        RECT rc{0, 0, w, h};
        HBRUSH brush = CreateSolidBrush(colour_);
        FillRect(dc, &rc, brush);
        DeleteObject(brush);
        HMETAFILE mf = CloseMetaFile(dc);
        if (!mf) return E_UNEXPECTED;
        HGLOBAL pict = ole::CreateMetaFilePict(mf, extent_.cx, extent_.cy);
        if (!pict) {
            DeleteMetaFile(mf);
            return STG_E_MEDIUMFULL;
        }
        medium->tymed = TYMED_MFPICT;
        medium->hMetaFilePict = pict;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override
    {
        if (!format) return E_POINTER;
        return format->cfFormat == CF_METAFILEPICT && (format->tymed & TYMED_MFPICT) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        if (out) out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC** pp) override
    {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink* sink, DWORD* cookie) override
    {
        if (!sink || !cookie) return E_POINTER;
        note("DAdvise");
        dataSink_ = sink;
        *cookie = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD cookie) override
    {
        note("DUnadvise");
        if (cookie != 1 || !dataSink_) return OLE_E_NOCONNECTION;
        dataSink_ = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** pp) override
    {
        if (pp) *pp = nullptr;
        return OLE_E_ADVISENOTSUPPORTED;
    }

    // --- IPersist, IPersistStreamInit, IPersistStorage ------------------------------------
    HRESULT STDMETHODCALLTYPE IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override
    {
        note("Load stream");
        return readState(stream);
    }
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override
    {
        note(std::string("Save stream ") + (clearDirty ? "clear" : "keep"));
        const HRESULT hr = writeState(stream);
        if (SUCCEEDED(hr) && clearDirty) dirty_ = false;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override
    {
        if (!size) return E_POINTER;
        size->QuadPart = 16 + 2 * tag_.size();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InitNew() override
    {
        note("InitNew");
        identifier_ = ++g_identifiers;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InitNew(IStorage* storage) override
    {
        if (!storage) return E_POINTER;
        note("InitNew storage");
        identifier_ = ++g_identifiers;
        storage_ = storage;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Load(IStorage* storage) override
    {
        if (!storage) return E_POINTER;
        note("Load storage");
        CComPtr<IStream> stream;
        HRESULT hr = storage->OpenStream(u"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
        if (FAILED(hr)) return hr;
        hr = readState(stream);
        if (SUCCEEDED(hr)) storage_ = storage;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Save(IStorage* storage, BOOL) override
    {
        if (!storage) return E_POINTER;
        note("Save storage");
        CComPtr<IStream> stream;
        const HRESULT hr = storage->CreateStream(u"Contents", STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0,
                                                 &stream);
        if (FAILED(hr)) return hr;
        return writeState(stream);
    }
    HRESULT STDMETHODCALLTYPE SaveCompleted(IStorage* storage) override
    {
        note(storage ? "SaveCompleted storage" : "SaveCompleted null");
        if (storage) {
            storage_ = storage;
            dirty_ = false;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE HandsOffStorage() override
    {
        storage_ = nullptr;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override
    {
        if (!clsid) return E_POINTER;
        *clsid = classId();
        return S_OK;
    }

protected:
    virtual const CLSID& classId() const = 0;

private:
    HRESULT IOleObject_GetExtent(DWORD aspect, SIZEL* size) { return static_cast<IOleObject*>(this)->GetExtent(aspect, size); }

    void changed()
    {
        dirty_ = true;
        if (dataSink_) dataSink_->OnDataChange(nullptr, nullptr);
        if (viewSink_) viewSink_->OnViewChange(DVASPECT_CONTENT, -1);
    }

    HRESULT writeState(IStream* stream)
    {
        if (!stream) return E_POINTER;
        std::vector<BYTE> bytes;
        const auto u32 = [&](DWORD v) {
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(v >> (8 * i)));
        };
        bytes.insert(bytes.end(), {'F', 'K', 'C', '1'});
        u32(colour_);
        u32(static_cast<DWORD>(identifier_));
        u32(static_cast<DWORD>(tag_.size()));
        for (char16_t c : tag_) {
            bytes.push_back(static_cast<BYTE>(c));
            bytes.push_back(static_cast<BYTE>(c >> 8));
        }
        ULONG written = 0;
        const HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        if (FAILED(hr)) return hr;
        return written == bytes.size() ? S_OK : STG_E_MEDIUMFULL;
    }

    HRESULT readState(IStream* stream)
    {
        if (!stream) return E_POINTER;
        std::vector<BYTE> bytes;
        BYTE chunk[4096];
        for (;;) {
            ULONG got = 0;
            if (FAILED(stream->Read(chunk, sizeof chunk, &got))) return STG_E_READFAULT;
            if (got == 0) break;
            bytes.insert(bytes.end(), chunk, chunk + got);
            if (bytes.size() > kMaxState) return STG_E_INVALIDHEADER;
        }
        const auto u32 = [&](size_t at) {
            return static_cast<DWORD>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                      (static_cast<DWORD>(bytes[at + 3]) << 24));
        };
        if (bytes.size() < 16 || std::memcmp(bytes.data(), "FKC1", 4) != 0) return STG_E_INVALIDHEADER;
        const DWORD n = u32(12);
        if (n > (bytes.size() - 16) / 2) return STG_E_INVALIDHEADER;
        colour_ = u32(4);
        identifier_ = static_cast<long>(u32(8));
        tag_.clear();
        for (DWORD i = 0; i < n; ++i) tag_ += static_cast<char16_t>(bytes[16 + 2 * i] | (bytes[17 + 2 * i] << 8));
        dirty_ = false;
        return S_OK;
    }

    const long serial_;
    long identifier_ = 0;
    COLORREF colour_ = RGB(255, 0, 0);
    std::u16string tag_;
    SIZEL extent_{kDefaultWidth, kDefaultHeight};
    bool dirty_ = false;
    HWND window_ = nullptr;
    CComPtr<IOleClientSite> site_;
    CComPtr<IAdviseSink> viewSink_;
    CComPtr<IAdviseSink> dataSink_;
    CComPtr<IStorage> storage_;
};

LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* control = reinterpret_cast<FakeControlBase*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (control) return control->onMessage(hwnd, msg, wParam, lParam);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class FakeControl : public FakeControlBase {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<FakeControl, IFakeControl>(),
        com::Entry<FakeControl, IFakeControl, IDispatch>(),
        com::Entry<FakeControl, IOleObject>(),
        com::Entry<FakeControl, IOleInPlaceObject>(),
        com::Entry<FakeControl, IOleInPlaceObject, IOleWindow>(),
        com::Entry<FakeControl, IViewObject2>(),
        com::Entry<FakeControl, IViewObject2, IViewObject>(),
        com::Entry<FakeControl, IDataObject>(),
        com::Entry<FakeControl, IPersistStreamInit>(),
        com::Entry<FakeControl, IPersistStreamInit, IPersist>(),
        com::Entry<FakeControl, IPersistStorage>(),
    };

protected:
    const CLSID& classId() const override { return CLSID_FakeControl; }
};

class FakeStorageControl : public FakeControlBase {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<FakeStorageControl, IFakeControl>(),
        com::Entry<FakeStorageControl, IFakeControl, IDispatch>(),
        com::Entry<FakeStorageControl, IOleObject>(),
        com::Entry<FakeStorageControl, IOleInPlaceObject>(),
        com::Entry<FakeStorageControl, IOleInPlaceObject, IOleWindow>(),
        com::Entry<FakeStorageControl, IViewObject2>(),
        com::Entry<FakeStorageControl, IViewObject2, IViewObject>(),
        com::Entry<FakeStorageControl, IDataObject>(),
        com::Entry<FakeStorageControl, IPersistStorage>(),
        com::Entry<FakeStorageControl, IPersistStorage, IPersist>(),
    };

protected:
    const CLSID& classId() const override { return CLSID_FakeStorageControl; }
};

constexpr com::ServerClass kClasses[] = {
    {&CLSID_FakeControl, u"Fake control", u"QelTest.FakeControl.1", u"QelTest.FakeControl", u"Apartment", nullptr,
     &com::CreatorOf<FakeControl>},
    {&CLSID_FakeStorageControl, u"Fake storage control", u"QelTest.FakeStorageControl.1", u"QelTest.FakeStorageControl",
     u"Apartment", nullptr, &com::CreatorOf<FakeStorageControl>},
};

com::ServerModule g_module({kClasses, nullptr, {}, {}});

}  // namespace

}  // namespace faketest

QEL_SERVER_ENTRY_POINTS(faketest::g_module)
