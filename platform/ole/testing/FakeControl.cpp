// The fake control server (see FakeControl.h): two classes over the control base, which
// does the OLE work; the fake adds its state, its journal and its report to the add-in.
#include "FakeControl.h"

#include "AddInReport.h"

#include <cstring>
#include <string>
#include <vector>

#include "com/atl.h"
#include "ole/control.h"
#include "ole/site.h"
#include "win/text.h"

namespace faketest {

namespace {

// A function-local static, made on first use and shared by every control of both classes. Lines
// outlive the control that wrote them, so a test can still read "released" after the object is
// gone.
std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

// Pre-incremented in each constructor, so the first control is #1; ClearJournal does not reset it.
long g_serials = 0;
// InitNew pre-increments it, so the first new control gets 1001. A load replaces the identifier
// with the saved one.
long g_identifiers = 1000;

// HIMETRIC extents, turned into pixels for the starting window rectangle.
constexpr LONG kDefaultWidth = 8731;   // 330 pixels
constexpr LONG kDefaultHeight = 5503;  // 208 pixels
// One mebibyte: readState gives STG_E_INVALIDHEADER once more than this has been read, rather than
// reading a longer stream to its end.
constexpr ULONG kMaxState = 1u << 20;

// All the behaviour of both server classes; the subclasses differ only in the interfaces they
// expose and the class row they report.
class FakeControlBase : public IFakeControl, public ole::CComControl {
public:
    // Both the extent and the natural extent start at the default size. The position rectangle
    // holds the same size in pixels at the origin.
    FakeControlBase() : serial_(++g_serials)
    {
        m_sizeExtent = SIZEL{kDefaultWidth, kDefaultHeight};
        m_sizeNatural = m_sizeExtent;
        m_rcPos = RECT{0, 0, ole::HimetricToPixels(kDefaultWidth), ole::HimetricToPixels(kDefaultHeight)};
        note("created");
    }

    // The base is torn down first, so "released" is the last line this serial writes from here.
    void FinalRelease()
    {
        CComControl::FinalRelease();
        note("released");
    }

    // Each line is prefixed with the serial, for example "#3 DoVerb -5", so lines from several
    // controls can be told apart.
    void note(const std::string& line) { Journal().push_back("#" + std::to_string(serial_) + " " + line); }

    // --- IDispatch -------------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* p) override
    {
        // No type information: GetIDsOfNames and Invoke refuse every name and member, so
        // IFakeControl's properties are reachable only through its vtable.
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
        // Each line ends with "\n", including the last. The UTF-8 text is widened, and the BSTR is
        // made to the exact wide length.
        std::string text;
        for (const std::string& line : Journal()) text += line + "\n";
        const std::u16string wide = win::Utf8ToWide(text);
        *lines = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ClearJournal() override
    {
        // Clears the lines of every control, since the journal is shared.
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
        // changed() marks the control dirty and tells the data and view sinks.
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
        // A null BSTR becomes the empty tag. SysStringLen keeps any embedded null characters.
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
        // Works only while in place with a window. The window's top-left is turned into the
        // parent's client coordinates, and the site is asked for a rectangle of cx by cy there. A
        // window at (10, 20) asking for 200 by 100 proposes {10, 20, 210, 120}. Whatever the site
        // then did is read back from the client rectangle, journalled, and kept as the extent.
        if (!m_hWnd || !m_spInPlaceSite) return OLE_E_NOT_INPLACEACTIVE;
        // A local reference keeps the site alive through OnPosRectChange even if the member is
        // cleared during the call.
        CComPtr<IOleInPlaceSite> site = m_spInPlaceSite;
        RECT rc{};
        ::GetWindowRect(m_hWnd, &rc);
        POINT origin{rc.left, rc.top};
        ScreenToClient(GetParent(m_hWnd), &origin);
        RECT wanted{origin.x, origin.y, static_cast<LONG>(origin.x + cx), static_cast<LONG>(origin.y + cy)};
        note("OnPosRectChange " + std::to_string(cx) + " " + std::to_string(cy));
        const HRESULT hr = site->OnPosRectChange(&wanted);
        RECT client{};
        GetClientRect(m_hWnd, &client);
        note("client " + std::to_string(client.right) + " " + std::to_string(client.bottom));
        m_sizeExtent = SIZEL{ole::PixelsToHimetric(client.right), ole::PixelsToHimetric(client.bottom)};
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_Window(LONG_PTR* hwnd) override
    {
        // Gives 0 when the control has no window.
        if (!hwnd) return E_POINTER;
        *hwnd = reinterpret_cast<LONG_PTR>(m_hWnd);
        return S_OK;
    }

    // --- the calls a container makes, journalled, then the base's work ------------------
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override
    {
        // These overrides journal the call before the base does the work, so the order of a
        // container's calls is recorded even when the base then fails.
        note(site ? "SetClientSite" : "SetClientSite null");
        return CComControl::SetClientSite(site);
    }
    HRESULT STDMETHODCALLTYPE Close(DWORD option) override
    {
        note("Close " + std::to_string(option));
        return CComControl::Close(option);
    }
    HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG msg, IOleClientSite* active, LONG index, HWND parent,
                                     LPCRECT pos) override
    {
        note("DoVerb " + std::to_string(verb));
        return CComControl::DoVerb(verb, msg, active, index, parent, pos);
    }
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD aspect, SIZEL* size) override
    {
        // Only content-aspect calls with a size are journalled; other aspects pass straight
        // through.
        if (size && aspect == DVASPECT_CONTENT)
            note("SetExtent " + std::to_string(size->cx) + " " + std::to_string(size->cy));
        return CComControl::SetExtent(aspect, size);
    }
    HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override
    {
        note("InPlaceDeactivate");
        return CComControl::InPlaceDeactivate();
    }
    HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT pos, LPCRECT clip) override
    {
        // Journals the width and height of the new position, not its origin.
        if (pos) note("SetObjectRects " + std::to_string(pos->right - pos->left) + " " + std::to_string(pos->bottom - pos->top));
        return CComControl::SetObjectRects(pos, clip);
    }
    HRESULT STDMETHODCALLTYPE Draw(DWORD aspect, LONG index, void* pvAspect, DVTARGETDEVICE* ptd, HDC target, HDC hdc,
                                   LPCRECTL bounds, LPCRECTL wbounds, BOOL (*pfn)(ULONG_PTR), ULONG_PTR cont) override
    {
        note("Draw");
        return CComControl::Draw(aspect, index, pvAspect, ptd, target, hdc, bounds, wbounds, pfn, cont);
    }
    HRESULT STDMETHODCALLTYPE SetAdvise(DWORD aspects, DWORD advf, IAdviseSink* sink) override
    {
        note(sink ? "SetAdvise" : "SetAdvise null");
        return CComControl::SetAdvise(aspects, advf, sink);
    }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        note("GetData");
        return CComControl::GetData(format, medium);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink, DWORD* cookie) override
    {
        note("DAdvise");
        return CComControl::DAdvise(format, advf, sink, cookie);
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD cookie) override
    {
        note("DUnadvise");
        return CComControl::DUnadvise(cookie);
    }
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override
    {
        note("Load stream");
        return CComControl::Load(stream);
    }
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override
    {
        note(std::string("Save stream ") + (clearDirty ? "clear" : "keep"));
        return CComControl::Save(stream, clearDirty);
    }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override
    {
        if (!size) return E_POINTER;
        // Matches writeState exactly: 16 bytes of header (magic, colour, identifier, tag length)
        // plus two bytes per UTF-16 unit. A tag of "abc" gives 22. This call is not journalled.
        size->QuadPart = 16 + 2 * tag_.size();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InitNew() override
    {
        note("InitNew");
        return CComControl::InitNew();
    }
    HRESULT STDMETHODCALLTYPE InitNew(IStorage* storage) override
    {
        // The storage calls are journalled only when a storage is given; a null one passes to the
        // base unrecorded.
        if (storage) note("InitNew storage");
        return CComControl::InitNew(storage);
    }
    HRESULT STDMETHODCALLTYPE Load(IStorage* storage) override
    {
        if (storage) note("Load storage");
        return CComControl::Load(storage);
    }
    HRESULT STDMETHODCALLTYPE Save(IStorage* storage, BOOL sameAsLoad) override
    {
        if (storage) note("Save storage");
        return CComControl::Save(storage, sameAsLoad);
    }
    HRESULT STDMETHODCALLTYPE SaveCompleted(IStorage* storage) override
    {
        note(storage ? "SaveCompleted storage" : "SaveCompleted null");
        return CComControl::SaveCompleted(storage);
    }

protected:
    // The base takes the site's window context right before it makes the window.
    HWND CreateControlWindow(HWND parent, RECT& pos) override
    {
        // Journalled as GetWindowContext because the base asks the site for its window context
        // inside this call, just before the window exists.
        note("GetWindowContext");
        return CComControl::CreateControlWindow(parent, pos);
    }

    // Always returns false, so the base still handles every message; the fake only observes.
    // WM_SIZE is journalled with the new client width and height from lParam.
    bool ProcessWindowMessage(HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT&) override
    {
        switch (msg) {
        case WM_CREATE:
            note("WM_CREATE");
            reportToAddIn();
            break;
        case WM_DESTROY: note("WM_DESTROY"); break;
        case WM_SIZE: note("WM_SIZE " + std::to_string(LOWORD(lParam)) + " " + std::to_string(HIWORD(lParam))); break;
        default: break;
        }
        return false;
    }

    HRESULT OnDraw(ole::DrawInfo& di) override
    {
        // Fills the bounds the caller gives with the current colour. The brush is deleted right
        // after, so each draw leaves no GDI object behind.
        const RECT rc{di.prcBounds->left, di.prcBounds->top, di.prcBounds->right, di.prcBounds->bottom};
        HBRUSH brush = CreateSolidBrush(colour_);
        FillRect(di.hdcDraw, &rc, brush);
        DeleteObject(brush);
        return S_OK;
    }

    HRESULT IPersistStreamInit_InitNew() override
    {
        // A fresh identifier for every new initialisation, so two new controls never share one.
        identifier_ = ++g_identifiers;
        return S_OK;
    }
    HRESULT IPersistStreamInit_Load(IStream* stream) override { return readState(stream); }
    HRESULT IPersistStreamInit_Save(IStream* stream, BOOL) override { return writeState(stream); }

private:
    // The last step of window creation, as the system's controls take it: a running
    // add-in hears of the control; with none running nothing happens.
    void reportToAddIn()
    {
        // GetActiveObject looks the class id up in the running object table. With no add-in
        // registered, or one without IAddInReport, the control goes on silently. The add-in
        // receives the IFakeControl pointer.
        CComPtr<IUnknown> running;
        if (FAILED(GetActiveObject(CLSID_RecordingAddIn, nullptr, &running)) || !running) return;
        CComQIPtr<IAddInReport> addIn{running.p};
        if (addIn) addIn->ObjectCreated(static_cast<IFakeControl*>(this));
    }

    void changed()
    {
        // Dirty so a container asking IsDirty will save. SendOnDataChange tells the sinks
        // registered through DAdvise.
        SetDirty(TRUE);
        SendOnDataChange();
        // Out of place the container's view hears of it; in place the window is redrawn,
        // and the data sinks above have told the container anyway.
        FireViewChange();
    }

    // Writes "FKC1", then colour, identifier and tag length as little-endian 32-bit values, then
    // the tag's UTF-16 units low byte first. Default red with identifier 1001 starts FF 00 00 00
    // E9 03 00 00 after the magic. A tag of "ab" makes 20 bytes in all.
    HRESULT writeState(IStream* stream)
    {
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
        // A stream that takes fewer bytes than given is reported as full.
        return written == bytes.size() ? S_OK : STG_E_MEDIUMFULL;
    }

    HRESULT readState(IStream* stream)
    {
        // Reads the whole stream in 4096-byte pieces until a read gives nothing. A read giving
        // bytes with S_FALSE still continues, and any failing read gives STG_E_READFAULT.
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
        // At least the 16 header bytes and the magic are needed before any field is read.
        if (bytes.size() < 16 || std::memcmp(bytes.data(), "FKC1", 4) != 0) return STG_E_INVALIDHEADER;
        const DWORD n = u32(12);
        // The tag length must fit in what follows the header: 20 bytes allow at most 2 units.
        // Bytes beyond the tag are ignored. Every check comes before a member changes, so a
        // rejected stream leaves the control's state as it was.
        if (n > (bytes.size() - 16) / 2) return STG_E_INVALIDHEADER;
        colour_ = u32(4);
        identifier_ = static_cast<long>(u32(8));
        tag_.clear();
        for (DWORD i = 0; i < n; ++i) tag_ += static_cast<char16_t>(bytes[16 + 2 * i] | (bytes[17 + 2 * i] << 8));
        // A loaded control matches its storage, so it starts clean.
        SetDirty(FALSE);
        return S_OK;
    }

    // Fixed by the constructor and journalled with every line.
    const long serial_;
    // 0 until InitNew or a load sets it.
    long identifier_ = 0;
    COLORREF colour_ = RGB(255, 0, 0);
    std::u16string tag_;
};

// Both classes are controls with the status bits of the system's controls.
constexpr com::ServerControl kControl{1, 131473, u"1.0"};

class FakeControl;
class FakeStorageControl;

// Declared ahead so each class's ClassRow can name its row before the table is defined.
extern const com::ServerClass kClasses[2];

// The control persisting by either a stream or a storage; IPersist is reached through
// IPersistStreamInit.
class FakeControl : public FakeControlBase {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<FakeControl, IFakeControl>(),
        com::Entry<FakeControl, IFakeControl, IDispatch>(),
        com::Entry<FakeControl, IOleObject>(),
        com::Entry<FakeControl, IOleInPlaceObjectWindowless, IOleInPlaceObject>(),
        com::Entry<FakeControl, IOleInPlaceObjectWindowless, IOleWindow>(),
        com::Entry<FakeControl, IViewObjectEx, IViewObject2>(),
        com::Entry<FakeControl, IViewObjectEx, IViewObject>(),
        com::Entry<FakeControl, IDataObject>(),
        com::Entry<FakeControl, IPersistStreamInit>(),
        com::Entry<FakeControl, IPersistStreamInit, IPersist>(),
        com::Entry<FakeControl, IPersistStorage>(),
    };

protected:
    // Index 0 must stay this class's row in kClasses.
    const com::ServerClass& ClassRow() const override { return kClasses[0]; }
};

// The same control without IPersistStreamInit, so a container can persist it only through a
// storage; IPersist comes from IPersistStorage.
class FakeStorageControl : public FakeControlBase {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<FakeStorageControl, IFakeControl>(),
        com::Entry<FakeStorageControl, IFakeControl, IDispatch>(),
        com::Entry<FakeStorageControl, IOleObject>(),
        com::Entry<FakeStorageControl, IOleInPlaceObjectWindowless, IOleInPlaceObject>(),
        com::Entry<FakeStorageControl, IOleInPlaceObjectWindowless, IOleWindow>(),
        com::Entry<FakeStorageControl, IViewObjectEx, IViewObject2>(),
        com::Entry<FakeStorageControl, IViewObjectEx, IViewObject>(),
        com::Entry<FakeStorageControl, IDataObject>(),
        com::Entry<FakeStorageControl, IPersistStorage>(),
        com::Entry<FakeStorageControl, IPersistStorage, IPersist>(),
    };

protected:
    const com::ServerClass& ClassRow() const override { return kClasses[1]; }
};

// Each row pairs a class id and its registry names with the creator of the matching class. The
// order must agree with the indices in ClassRow.
const com::ServerClass kClasses[2] = {
    {&CLSID_FakeControl, u"Fake control", u"QelTest.FakeControl.1", u"QelTest.FakeControl", u"Apartment", nullptr,
     &com::CreatorOf<FakeControl>, &kControl},
    {&CLSID_FakeStorageControl, u"Fake storage control", u"QelTest.FakeStorageControl.1", u"QelTest.FakeStorageControl",
     u"Apartment", nullptr, &com::CreatorOf<FakeStorageControl>, &kControl},
};

// The module serves the two rows of kClasses.
com::ServerModule g_module({kClasses, nullptr, {}, {}});

}  // namespace

}  // namespace faketest

QEL_SERVER_ENTRY_POINTS(faketest::g_module)
