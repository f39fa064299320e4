// The control base, through the probe control hosted by COleSite: in-place activation and
// its window, the extent, UI activation on focus, drawing into bitmap and metafile DCs
// with the zoom rule, the metafile picture and data advise, view change, persistence
// through a stream and through a storage's "Contents", the requires-save flag, and the
// answers of the interfaces a control carries without using them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ProbeControl.h"
#include "com/storage.h"
#include "ole/control.h"
#include "TestContainer.h"
#include "ole/site.h"
#include "testing/support.h"
#include "win/clipboard.h"
#include "win/memory.h"
#include "win/registry.h"
#include "win/text.h"

using namespace probetest;

namespace {

using oletest::Container;

// An advise sink that keeps what it was told; it can unadvise a data connection of
// its own from inside its first data call.
class RecordingSink : public IAdviseSink {
public:
    // The interface table com::Object uses to answer QueryInterface: only IAdviseSink.
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<RecordingSink, IAdviseSink>(),
    };
    // One data notification: the medium's type, plus a copy of its picture header when the medium
    // is a metafile picture.
    struct DataCall {
        DWORD tymed;
        METAFILEPICT pict;
    };

    void STDMETHODCALLTYPE OnDataChange(FORMATETC*, STGMEDIUM* medium) override
    {
        // A null medium is recorded as TYMED_NULL. The METAFILEPICT is copied while its global
        // block is locked, so the record outlives the medium.
        DataCall call{medium ? medium->tymed : TYMED_NULL, {}};
        if (call.tymed == TYMED_MFPICT) {
            if (auto* pict = static_cast<METAFILEPICT*>(GlobalLock(medium->hMetaFilePict))) {
                call.pict = *pict;
                GlobalUnlock(medium->hMetaFilePict);
            }
        }
        data.push_back(call);
        // The pointer is cleared before DUnadvise so that a reentrant notification during the
        // unadvise does not repeat it. Only the first data call unadvises.
        if (unadviseFrom) {
            IDataObject* from = unadviseFrom;
            unadviseFrom = nullptr;
            from->DUnadvise(unadviseCookie);
        }
    }
    void STDMETHODCALLTYPE OnViewChange(DWORD aspect, LONG lindex) override { views.emplace_back(aspect, lindex); }
    void STDMETHODCALLTYPE OnRename(IMoniker*) override {}
    void STDMETHODCALLTYPE OnSave() override {}
    void STDMETHODCALLTYPE OnClose() override {}

    std::vector<DataCall> data;
    std::vector<std::pair<DWORD, LONG>> views;
    IDataObject* unadviseFrom = nullptr;
    DWORD unadviseCookie = 0;
};

CComPtr<com::Object<RecordingSink>> NewSink()
{
    com::Object<RecordingSink>* sink = nullptr;
    EXPECT_HR(S_OK, com::Object<RecordingSink>::CreateInstance(&sink));
    CComPtr<com::Object<RecordingSink>> held;
    // Attach adopts the pointer CreateInstance returned without another AddRef.
    held.Attach(sink);
    return held;
}

// A white 32-bit surface with a DC on it.
struct Canvas {
    // Four bytes per pixel, all set to 0xFF, so the canvas starts white. The stride passed to the
    // DC is exactly w*4.
    Canvas(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4, 0xFF)
    {
        dc = win::CreateSurfaceDC(pixels.data(), w, h, static_cast<ptrdiff_t>(w) * 4);
    }
    ~Canvas() { DeleteDC(dc); }
    // The pixel as a COLORREF.
    COLORREF at(int x, int y) const
    {
        // Pixels are top-down rows stored as B, G, R, pad, so the colour is rebuilt as RGB(p[2],
        // p[1], p[0]).
        const BYTE* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        return RGB(p[2], p[1], p[0]);
    }
    int width;
    int height;
    std::vector<BYTE> pixels;
    HDC dc = nullptr;
};

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Loads the probe library, calls its DllRegisterServer, and unloads it. It returns
// CO_E_DLLNOTFOUND if the library does not load and CO_E_ERRORINDLL if the export is missing.
HRESULT RegisterProbe()
{
    const std::u16string path = win::Utf8ToWide((qeltest::BinDir() / "OleProbeControl.so").string());
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) return CO_E_DLLNOTFOUND;
    auto reg = reinterpret_cast<DllRegisterServerProc>(GetProcAddress(module, "DllRegisterServer"));
    const HRESULT hr = reg ? reg() : CO_E_ERRORINDLL;
    FreeLibrary(module);
    return hr;
}

class Control : public ::testing::Test {
protected:
    // The order matters: the class must be registered before COleSite::Create. The probe interface
    // is taken before InitNew, so every test starts from a freshly initialised control.
    void SetUp() override
    {
        ASSERT_HR(S_OK, RegisterProbe());
        ASSERT_HR(S_OK, ole::COleSite::Create(CLSID_ProbeControl, &container, &site));
        ASSERT_HR(S_OK, site->Object()->QueryInterface(IID_IProbeControl, reinterpret_cast<void**>(&probe)));
        ASSERT_HR(S_OK, site->InitNew());
    }
    // The probe reference is dropped before the site is removed. A test that removed the site
    // itself sets site to null so it is not removed twice.
    void TearDown() override
    {
        probe = nullptr;
        if (site) site->Remove();
    }
    // Uses EXPECT rather than ASSERT, so a missing interface is reported and the test continues
    // with a null pointer.
    template <class I>
    CComPtr<I> as()
    {
        CComPtr<I> p;
        EXPECT_HR(S_OK, site->Object()->QueryInterface(com::iid_of<I>::value, reinterpret_cast<void**>(&p)));
        return p;
    }
    ProbeState state()
    {
        ProbeState s{};
        probe->GetState(&s);
        return s;
    }
    ProbeDraw lastDraw()
    {
        ProbeDraw d{};
        probe->GetLastDraw(&d);
        return d;
    }
    void setExtentPixels(LONG cx, LONG cy)
    {
        SIZEL size{ole::PixelsToHimetric(cx), ole::PixelsToHimetric(cy)};
        ASSERT_HR(S_OK, site->SetExtent(size));
    }

    // Declared first, so the scoped registry is constructed before the container and site and
    // destroyed after them.
    qeltest::ScopedRegistry registry;
    Container container;
    CComPtr<ole::COleSite> site;
    CComPtr<IProbeControl> probe;
};

// ---- activation ------------------------------------------------------------------------

TEST_F(Control, ActivationMakesTheWindowDeactivationDestroysItAndReactivationMakesANewOne)
{
    // A new control has no window until it is activated.
    EXPECT_EQ(nullptr, state().window);
    ASSERT_HR(S_OK, site->Activate());
    const HWND first = site->ControlWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(IsWindow(first));
    EXPECT_EQ(container.window, GetParent(first));
    EXPECT_EQ(first, state().window);
    EXPECT_TRUE(state().inPlace);
    // Where the container put it.
    RECT rc{};
    GetWindowRect(first, &rc);
    POINT origin{rc.left, rc.top};
    ScreenToClient(container.window, &origin);
    // The origin and size (10,20 and 100x50) are the container's placement for the site.
    EXPECT_EQ(10, origin.x);
    EXPECT_EQ(20, origin.y);
    RECT client{};
    GetClientRect(first, &client);
    EXPECT_EQ(100, client.right);
    EXPECT_EQ(50, client.bottom);

    ASSERT_HR(S_OK, site->Deactivate());
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(state().inPlace);
    EXPECT_EQ(nullptr, state().window);
    // The sentinel shows that GetWindow writes null on failure instead of leaving the out value
    // alone.
    HWND hwnd = reinterpret_cast<HWND>(1);
    EXPECT_HR(E_FAIL, as<IOleInPlaceObject>()->GetWindow(&hwnd));
    EXPECT_EQ(nullptr, hwnd);

    ASSERT_HR(S_OK, site->Activate());
    const HWND second = site->ControlWindow();
    ASSERT_TRUE(second);
    EXPECT_TRUE(IsWindow(second));
    EXPECT_EQ(second, state().window);
    EXPECT_TRUE(state().inPlace);
}

TEST_F(Control, CloseTakesTheControlOutOfPlace)
{
    ASSERT_HR(S_OK, site->Activate());
    const HWND hwnd = site->ControlWindow();
    ASSERT_HR(S_OK, as<IOleObject>()->Close(OLECLOSE_NOSAVE));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(state().inPlace);
}

TEST_F(Control, VerbsActivateHideAndRefuse)
{
    CComPtr<IOleObject> object = as<IOleObject>();
    const RECT pos{5, 5, 45, 25};
    // An unknown verb answers OLEOBJ_S_INVALIDVERB, a success code, yet still leaves the control
    // in place.
    EXPECT_HR(OLEOBJ_S_INVALIDVERB, object->DoVerb(7, nullptr, nullptr, 0, container.window, &pos));
    EXPECT_TRUE(state().inPlace);
    EXPECT_HR(S_OK, object->DoVerb(OLEIVERB_HIDE, nullptr, nullptr, 0, container.window, &pos));
    EXPECT_FALSE(IsWindowVisible(state().window));
    EXPECT_HR(S_OK, object->DoVerb(OLEIVERB_SHOW, nullptr, nullptr, 0, container.window, &pos));
    EXPECT_TRUE(IsWindowVisible(state().window));
    EXPECT_HR(E_NOTIMPL, object->DoVerb(OLEIVERB_OPEN, nullptr, nullptr, 0, container.window, &pos));
    EXPECT_HR(E_NOTIMPL, object->DoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr, 0, container.window, &pos));
}

TEST_F(Control, WithoutAClientSiteThereIsNoActivation)
{
    CComPtr<IOleObject> object = as<IOleObject>();
    // The object pointer is still held, so the control outlives its site.
    site->Remove();  // SetClientSite(null) among its steps
    const RECT pos{0, 0, 10, 10};
    EXPECT_HR(E_UNEXPECTED, object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, container.window, &pos));
    EXPECT_EQ(nullptr, state().window);
    // Prevents TearDown from removing the site a second time.
    site = nullptr;
}

TEST_F(Control, SetObjectRectsMovesTheWindowAtOnce)
{
    ASSERT_HR(S_OK, site->Activate());
    const HWND hwnd = site->ControlWindow();
    ASSERT_HR(S_OK, site->Move(RECT{30, 40, 230, 120}));
    RECT client{};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(200, client.right);
    EXPECT_EQ(80, client.bottom);
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    POINT origin{rc.left, rc.top};
    ScreenToClient(container.window, &origin);
    EXPECT_EQ(30, origin.x);
    EXPECT_EQ(40, origin.y);
    // Out of place only the position is kept, for the next window.
    ASSERT_HR(S_OK, site->Deactivate());
    // Null rectangles are refused with E_POINTER even when the control has no window.
    EXPECT_HR(E_POINTER, as<IOleInPlaceObject>()->SetObjectRects(nullptr, nullptr));
}

TEST_F(Control, TakingTheFocusMakesTheControlUIActive)
{
    ASSERT_HR(S_OK, site->Activate());
    const HWND hwnd = site->ControlWindow();
    EXPECT_FALSE(state().uiActive);
    // Moving the focus into the control's window is what makes it UI-active; nothing else is
    // called.
    SetFocus(hwnd);
    EXPECT_TRUE(state().uiActive);
    ASSERT_HR(S_OK, as<IOleInPlaceObject>()->UIDeactivate());
    EXPECT_FALSE(state().uiActive);
    EXPECT_TRUE(state().inPlace);

    // The UI-activate verb activates in the UI and gives the window the focus.
    SetFocus(container.window);
    const RECT pos = container.place;
    ASSERT_HR(S_OK, as<IOleObject>()->DoVerb(OLEIVERB_UIACTIVATE, nullptr, nullptr, 0, container.window, &pos));
    EXPECT_TRUE(state().uiActive);
    EXPECT_EQ(hwnd, GetFocus());
    // Leaving the place leaves the UI too.
    ASSERT_HR(S_OK, site->Deactivate());
    EXPECT_FALSE(state().uiActive);
    EXPECT_FALSE(state().inPlace);
}

// ---- extent ----------------------------------------------------------------------------

TEST_F(Control, TheExtentIsKeptInHimetricForEveryWayOfAskingForIt)
{
    CComPtr<IOleObject> object = as<IOleObject>();
    // 100 pixels at 96 dpi is 100 * 2540 / 96 = 2645.8 HIMETRIC, rounded to 2646; 50 pixels rounds
    // to 1323.
    SIZEL size{};
    ASSERT_HR(S_OK, object->GetExtent(DVASPECT_CONTENT, &size));
    EXPECT_EQ(2646, size.cx);  // 100 x 50 pixels at 96 dots per inch
    EXPECT_EQ(1323, size.cy);

    SIZEL wanted{5000, 1234};
    ASSERT_HR(S_OK, object->SetExtent(DVASPECT_CONTENT, &wanted));
    SIZEL viaView{};
    ASSERT_HR(S_OK, as<IViewObject2>()->GetExtent(DVASPECT_CONTENT, -1, nullptr, &viaView));
    SIZEL viaQuick{};
    ASSERT_HR(S_OK, as<IQuickActivate>()->GetContentExtent(&viaQuick));
    for (const SIZEL& got : {viaView, viaQuick}) {
        EXPECT_EQ(5000, got.cx);
        EXPECT_EQ(1234, got.cy);
    }
    SIZEL quick{800, 600};
    ASSERT_HR(S_OK, as<IQuickActivate>()->SetContentExtent(&quick));
    ASSERT_HR(S_OK, object->GetExtent(DVASPECT_CONTENT, &size));
    EXPECT_EQ(800, size.cx);

    SIZEL negative{-1, 10};
    // Both refused calls leave the stored extent alone; the check after them still reads 800 x
    // 600.
    EXPECT_HR(E_INVALIDARG, object->SetExtent(DVASPECT_CONTENT, &negative));
    EXPECT_HR(DV_E_DVASPECT, object->SetExtent(DVASPECT_ICON, &wanted));
    EXPECT_HR(DV_E_DVASPECT, object->GetExtent(DVASPECT_ICON, &size));
    EXPECT_HR(E_POINTER, object->GetExtent(DVASPECT_CONTENT, nullptr));
    ASSERT_HR(S_OK, object->GetExtent(DVASPECT_CONTENT, &size));
    EXPECT_EQ(800, size.cx);
    EXPECT_EQ(600, size.cy);
}

TEST_F(Control, ARecomposingControlTellsItsSinksWhenItsExtentChanges)
{
    CComPtr<com::Object<RecordingSink>> sink = NewSink();
    ASSERT_HR(S_OK, as<IViewObject>()->SetAdvise(DVASPECT_CONTENT, 0, sink));
    FORMATETC format{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    DWORD cookie = 0;
    // ADVF_NODATA keeps the data connection from needing a rendering; only the number of
    // notifications is counted.
    ASSERT_HR(S_OK, as<IDataObject>()->DAdvise(&format, ADVF_NODATA, sink, &cookie));
    CComPtr<IOleObject> object = as<IOleObject>();
    SIZEL size{3000, 2000};
    object->SetExtent(DVASPECT_CONTENT, &size);
    EXPECT_TRUE(sink->views.empty());  // not recomposing: nothing

    // The third flag turns on recomposing on resize; the first two stay off.
    probe->SetFlags(FALSE, FALSE, TRUE);
    size = SIZEL{4000, 2000};
    object->SetExtent(DVASPECT_CONTENT, &size);
    EXPECT_EQ(1u, sink->data.size());
    EXPECT_EQ(1u, sink->views.size());
    object->SetExtent(DVASPECT_CONTENT, &size);  // the same extent: nothing
    EXPECT_EQ(1u, sink->data.size());
    EXPECT_EQ(1u, sink->views.size());
}

// ---- drawing ---------------------------------------------------------------------------

TEST_F(Control, DrawingIntoABitmapDCGivesDeviceBoundsAndLeavesTheDCAsItWas)
{
    Canvas canvas(200, 100);
    // With the viewport origin at 20,10, logical bounds 0..100 x 0..50 land on device pixels
    // 20..120 x 10..60. Draw reports them in device units.
    SetViewportOrgEx(canvas.dc, 20, 10, nullptr);
    const RECTL bounds{0, 0, 100, 50};
    ASSERT_HR(S_OK, as<IViewObject>()->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, canvas.dc, &bounds,
                                             nullptr, nullptr, 0));
    const ProbeDraw d = lastDraw();
    EXPECT_EQ(1, d.count);
    EXPECT_EQ(20, d.bounds.left);
    EXPECT_EQ(10, d.bounds.top);
    EXPECT_EQ(120, d.bounds.right);
    EXPECT_EQ(60, d.bounds.bottom);
    EXPECT_FALSE(d.zoomed);
    EXPECT_TRUE(d.targetIsDraw);
    EXPECT_FALSE(d.metafile);
    EXPECT_EQ(kBlue, canvas.at(20, 10));
    // The right and bottom edges are exclusive: 119,59 is the last blue pixel, and 120 is already
    // white.
    EXPECT_EQ(kBlue, canvas.at(119, 59));
    EXPECT_EQ(kWhite, canvas.at(19, 10));
    EXPECT_EQ(kWhite, canvas.at(120, 59));
    POINT org{};
    GetViewportOrgEx(canvas.dc, &org);
    EXPECT_EQ(20, org.x);
    EXPECT_EQ(10, org.y);

    // A target device of the caller's is used as given.
    HDC display = win::CreateDisplayDC();
    ASSERT_HR(S_OK, as<IViewObject>()->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, display, canvas.dc, &bounds,
                                             nullptr, nullptr, 0));
    EXPECT_FALSE(lastDraw().targetIsDraw);
    DeleteDC(display);
}

TEST_F(Control, DrawingIntoAMetafileKeepsLogicalBoundsAndPlaysBackAnywhere)
{
    HDC meta = CreateMetaFileW(nullptr);
    ASSERT_TRUE(meta);
    // The metafile's window is 100 x 50 logical units, so the bounds stay logical and are not
    // converted to device units.
    SetMapMode(meta, MM_ANISOTROPIC);
    SetWindowOrgEx(meta, 0, 0, nullptr);
    SetWindowExtEx(meta, 100, 50, nullptr);
    const RECTL bounds{0, 0, 100, 50};
    ASSERT_HR(S_OK, as<IViewObject>()->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, meta, &bounds, nullptr,
                                             nullptr, 0));
    const ProbeDraw d = lastDraw();
    EXPECT_TRUE(d.metafile);
    EXPECT_FALSE(d.targetIsDraw);  // the display stands in for a metafile's device
    EXPECT_EQ(100, d.bounds.right);
    EXPECT_EQ(50, d.bounds.bottom);
    EXPECT_FALSE(d.zoomed);
    HMETAFILE mf = CloseMetaFile(meta);
    ASSERT_TRUE(mf);

    Canvas canvas(200, 100);
    SetMapMode(canvas.dc, MM_ANISOTROPIC);
    SetViewportOrgEx(canvas.dc, 0, 0, nullptr);
    // Playback maps the recorded 100 x 50 window onto a 200 x 100 viewport, so the rectangle
    // covers the whole canvas up to 199,99.
    SetViewportExtEx(canvas.dc, 200, 100, nullptr);
    ASSERT_TRUE(PlayMetaFile(canvas.dc, mf));
    EXPECT_EQ(kBlue, canvas.at(0, 0));
    EXPECT_EQ(kBlue, canvas.at(199, 99));
    DeleteMetaFile(mf);
}

TEST_F(Control, DrawRefusesWhatItCannotDraw)
{
    Canvas canvas(10, 10);
    const RECTL bounds{0, 0, 10, 10};
    CComPtr<IViewObject> view = as<IViewObject>();
    EXPECT_HR(DV_E_DVASPECT, view->Draw(DVASPECT_ICON, -1, nullptr, nullptr, nullptr, canvas.dc, &bounds, nullptr, nullptr, 0));
    EXPECT_HR(E_INVALIDARG, view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, nullptr, &bounds, nullptr, nullptr, 0));
    EXPECT_HR(E_INVALIDARG, view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, canvas.dc, nullptr, nullptr, nullptr, 0));
    // Every refusal happens before any drawing, so the draw count stays 0.
    EXPECT_EQ(0, lastDraw().count);
}

// The zoom: the bounds' size over the extent in screen pixels (the natural extent, or
// HIMETRIC, when the control says so); a zero anywhere is 1:1.
TEST_F(Control, TheZoomOfADrawingFollowsTheRule)
{
    // Per case: the extent and the natural extent in pixels, the two probe flags, the drawn
    // bounds, and the zoom numerator and denominator and zoomed flag the probe should report.
    struct Case {
        SIZEL extentPx;
        SIZEL naturalPx;
        BOOL fromNatural;
        BOOL himetric;
        SIZEL boundsPx;
        SIZEL num;
        SIZEL den;
        BOOL zoomed;
    };
    // For example, bounds of 200x75 over an extent of 100x50 give 200/100 and 75/50, unreduced,
    // and zoomed. A one-pixel difference on one axis is already a zoom. With fromNatural the 40x20
    // natural extent is the denominator. With himetric set, the denominator is 2646x1323 while the
    // bounds stay in pixels.
    const Case cases[] = {
        {{100, 50}, {100, 50}, FALSE, FALSE, {100, 50}, {100, 50}, {100, 50}, FALSE},
        {{100, 50}, {100, 50}, FALSE, FALSE, {200, 75}, {200, 75}, {100, 50}, TRUE},
        {{100, 50}, {100, 50}, FALSE, FALSE, {100, 51}, {100, 51}, {100, 50}, TRUE},
        {{0, 50}, {100, 50}, FALSE, FALSE, {200, 75}, {1, 1}, {1, 1}, FALSE},
        {{100, 50}, {100, 50}, FALSE, FALSE, {0, 75}, {1, 1}, {1, 1}, FALSE},
        {{100, 50}, {40, 20}, TRUE, FALSE, {100, 50}, {100, 50}, {40, 20}, TRUE},
        {{100, 50}, {100, 50}, FALSE, TRUE, {100, 50}, {100, 50}, {2646, 1323}, TRUE},
    };
    for (const Case& c : cases) {
        // The extent goes through the site in HIMETRIC, so each case also checks the pixel round
        // trip.
        setExtentPixels(c.extentPx.cx, c.extentPx.cy);
        probe->SetNaturalExtent(SIZEL{ole::PixelsToHimetric(c.naturalPx.cx), ole::PixelsToHimetric(c.naturalPx.cy)});
        probe->SetFlags(c.fromNatural, c.himetric, FALSE);
        Canvas canvas(300, 100);
        const RECTL bounds{0, 0, c.boundsPx.cx, c.boundsPx.cy};
        ASSERT_HR(S_OK, as<IViewObject>()->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, canvas.dc, &bounds,
                                                 nullptr, nullptr, 0));
        const ProbeDraw d = lastDraw();
        SCOPED_TRACE(testing::Message() << "extent " << c.extentPx.cx << "x" << c.extentPx.cy << " bounds "
                                        << c.boundsPx.cx << "x" << c.boundsPx.cy);
        EXPECT_EQ(c.num.cx, d.zoomNum.cx);
        EXPECT_EQ(c.num.cy, d.zoomNum.cy);
        EXPECT_EQ(c.den.cx, d.zoomDen.cx);
        EXPECT_EQ(c.den.cy, d.zoomDen.cy);
        EXPECT_EQ(c.zoomed, d.zoomed);
    }
}

TEST_F(Control, PaintingTheWindowDrawsTheClientAreaUnzoomed)
{
    ASSERT_HR(S_OK, site->Activate());
    const HWND hwnd = site->ControlWindow();
    // Flushes the first paint, so the baseline count excludes it and only the forced repaint is
    // counted.
    UpdateWindow(hwnd);
    const LONG before = lastDraw().count;
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
    const ProbeDraw d = lastDraw();
    EXPECT_EQ(before + 1, d.count);
    EXPECT_EQ(0, d.bounds.left);
    EXPECT_EQ(100, d.bounds.right);
    EXPECT_EQ(50, d.bounds.bottom);
    EXPECT_FALSE(d.zoomed);
    EXPECT_TRUE(d.targetIsDraw);
}

// ---- data and view -----------------------------------------------------------------------

TEST_F(Control, GetDataGivesAMetafilePictureOfTheExtent)
{
    setExtentPixels(40, 20);
    CComPtr<IDataObject> data = as<IDataObject>();
    FORMATETC format{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    STGMEDIUM medium{};
    EXPECT_HR(E_POINTER, data->GetData(nullptr, &medium));
    EXPECT_HR(E_POINTER, data->GetData(&format, nullptr));
    FORMATETC global{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    medium.tymed = TYMED_HGLOBAL;
    // The sentinel handle shows that a refused GetData resets the medium to TYMED_NULL with a null
    // handle.
    medium.hGlobal = reinterpret_cast<HGLOBAL>(0x1234);
    EXPECT_HR(DV_E_FORMATETC, data->GetData(&global, &medium));
    EXPECT_EQ(TYMED_NULL, medium.tymed);
    EXPECT_EQ(nullptr, medium.hGlobal);
    EXPECT_HR(S_OK, data->QueryGetData(&format));
    EXPECT_HR(DV_E_FORMATETC, data->QueryGetData(&global));

    ASSERT_HR(S_OK, data->GetData(&format, &medium));
    ASSERT_EQ(TYMED_MFPICT, medium.tymed);
    // No release owner, so the caller frees the whole medium with ReleaseStgMedium.
    EXPECT_EQ(nullptr, medium.pUnkForRelease);
    auto* pict = static_cast<METAFILEPICT*>(GlobalLock(medium.hMetaFilePict));
    ASSERT_TRUE(pict);
    const METAFILEPICT copy = *pict;
    GlobalUnlock(medium.hMetaFilePict);
    EXPECT_EQ(MM_ANISOTROPIC, copy.mm);
    // The picture's own extent is in HIMETRIC, while the metafile's window, checked below, is in
    // pixels.
    EXPECT_EQ(ole::PixelsToHimetric(40), copy.xExt);
    EXPECT_EQ(ole::PixelsToHimetric(20), copy.yExt);

    // The mapping comes first: anisotropic, the window at 0 with the pixel extent.
    std::vector<win::MetaRecord> records;
    ASSERT_TRUE(win::GetMetaFileRecords(copy.hMF, records));
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(win::MetaFunction::SetMapMode, records[0].function);
    EXPECT_EQ(std::vector<LONG>{MM_ANISOTROPIC}, records[0].params);
    EXPECT_EQ(win::MetaFunction::SetWindowOrgEx, records[1].function);
    EXPECT_EQ((std::vector<LONG>{0, 0}), records[1].params);
    EXPECT_EQ(win::MetaFunction::SetWindowExtEx, records[2].function);
    EXPECT_EQ((std::vector<LONG>{40, 20}), records[2].params);
    // Drawn 1:1 into the window's rectangle.
    const ProbeDraw d = lastDraw();
    EXPECT_TRUE(d.metafile);
    EXPECT_FALSE(d.zoomed);
    EXPECT_EQ(1, d.zoomNum.cx);
    EXPECT_EQ(1, d.zoomDen.cy);
    EXPECT_EQ(40, d.bounds.right);
    EXPECT_EQ(20, d.bounds.bottom);

    Canvas canvas(100, 50);
    // The picture is played into the right half only, so the right half turns blue and the left
    // half stays white.
    ASSERT_HR(S_OK, ole::PlayMetaFilePict(canvas.dc, medium.hMetaFilePict, RECT{50, 0, 100, 50}));
    EXPECT_EQ(kBlue, canvas.at(75, 25));
    EXPECT_EQ(kWhite, canvas.at(25, 25));
    ReleaseStgMedium(&medium);

    // A control that keeps its data in HIMETRIC gets a window of that size.
    probe->SetFlags(FALSE, TRUE, FALSE);
    ASSERT_HR(S_OK, data->GetData(&format, &medium));
    pict = static_cast<METAFILEPICT*>(GlobalLock(medium.hMetaFilePict));
    ASSERT_TRUE(pict);
    records.clear();
    win::GetMetaFileRecords(pict->hMF, records);
    GlobalUnlock(medium.hMetaFilePict);
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ((std::vector<LONG>{ole::PixelsToHimetric(40), ole::PixelsToHimetric(20)}), records[2].params);
    ReleaseStgMedium(&medium);
}

TEST_F(Control, DataConnectionsAreGivenTheDataAsTheirFlagsAsk)
{
    setExtentPixels(40, 20);
    // The site's own data connection accounts for the single container.dataChanges counted below.
    ASSERT_HR(S_OK, site->Advise());
    CComPtr<IDataObject> data = as<IDataObject>();
    CComPtr<com::Object<RecordingSink>> full = NewSink();
    CComPtr<com::Object<RecordingSink>> bare = NewSink();
    CComPtr<com::Object<RecordingSink>> once = NewSink();
    CComPtr<com::Object<RecordingSink>> primed = NewSink();
    FORMATETC format{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    DWORD c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    ASSERT_HR(S_OK, data->DAdvise(&format, 0, full, &c1));
    ASSERT_HR(S_OK, data->DAdvise(&format, ADVF_NODATA, bare, &c2));
    ASSERT_HR(S_OK, data->DAdvise(&format, ADVF_ONLYONCE, once, &c3));
    // PRIMEFIRST calls the sink once during DAdvise, so after the change it has two calls, while
    // the others have one.
    ASSERT_HR(S_OK, data->DAdvise(&format, ADVF_PRIMEFIRST | ADVF_NODATA, primed, &c4));
    EXPECT_EQ(1u, primed->data.size());  // at once
    EXPECT_TRUE(full->data.empty());

    ASSERT_HR(S_OK, probe->SendOnDataChange(0));
    ASSERT_EQ(1u, full->data.size());
    EXPECT_EQ(TYMED_MFPICT, full->data[0].tymed);
    EXPECT_EQ(MM_ANISOTROPIC, full->data[0].pict.mm);
    EXPECT_EQ(ole::PixelsToHimetric(40), full->data[0].pict.xExt);
    ASSERT_EQ(1u, bare->data.size());
    // The NODATA connection is called with an empty medium rather than a picture.
    EXPECT_EQ(TYMED_NULL, bare->data[0].tymed);
    EXPECT_EQ(1u, once->data.size());
    EXPECT_EQ(2u, primed->data.size());
    EXPECT_EQ(1, container.dataChanges);  // the site's own connection

    // The once-only connection is gone; the others stay until unadvised.
    EXPECT_HR(OLE_E_NOCONNECTION, data->DUnadvise(c3));
    ASSERT_HR(S_OK, data->DUnadvise(c2));
    EXPECT_HR(OLE_E_NOCONNECTION, data->DUnadvise(c2));
    ASSERT_HR(S_OK, probe->SendOnDataChange(0));
    EXPECT_EQ(2u, full->data.size());
    EXPECT_EQ(1u, bare->data.size());
    EXPECT_EQ(1u, once->data.size());
    EXPECT_HR(OLE_E_NOCONNECTION, data->DUnadvise(12345));
    DWORD none = 7;
    // A null sink fails, and the sentinel shows the cookie is set to 0.
    EXPECT_TRUE(FAILED(data->DAdvise(&format, 0, nullptr, &none)));
    EXPECT_EQ(0u, none);
}

TEST_F(Control, ASinkThatUnadvisesAnotherDuringTheCallKeepsItFromBeingCalled)
{
    CComPtr<IDataObject> data = as<IDataObject>();
    CComPtr<com::Object<RecordingSink>> first = NewSink();
    CComPtr<com::Object<RecordingSink>> second = NewSink();
    FORMATETC format{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    DWORD c1 = 0, c2 = 0;
    ASSERT_HR(S_OK, data->DAdvise(&format, ADVF_NODATA, first, &c1));
    ASSERT_HR(S_OK, data->DAdvise(&format, ADVF_NODATA, second, &c2));
    first->unadviseFrom = data;
    first->unadviseCookie = c2;
    // The second sink is unadvised while the notification loop is running, and the loop must skip
    // it instead of calling a removed connection.
    ASSERT_HR(S_OK, probe->SendOnDataChange(0));
    EXPECT_EQ(1u, first->data.size());
    EXPECT_TRUE(second->data.empty());
}

TEST_F(Control, AViewChangeRedrawsTheWindowInPlaceAndTellsTheViewSinkOutOfPlace)
{
    CComPtr<com::Object<RecordingSink>> sink = NewSink();
    CComPtr<IViewObject> view = as<IViewObject>();
    ASSERT_HR(S_OK, view->SetAdvise(DVASPECT_CONTENT, 0, sink));
    // Out of place, a view change goes to the view sink with the content aspect and lindex -1.
    ASSERT_HR(S_OK, probe->FireViewChange());
    ASSERT_EQ(1u, sink->views.size());
    EXPECT_EQ(DVASPECT_CONTENT, sink->views[0].first);
    EXPECT_EQ(-1, sink->views[0].second);

    ASSERT_HR(S_OK, site->Activate());
    const HWND hwnd = site->ControlWindow();
    UpdateWindow(hwnd);
    const LONG draws = lastDraw().count;
    // In place, the same change goes to no sink; it invalidates the whole 100-pixel-wide client
    // area, and the next paint draws exactly once.
    ASSERT_HR(S_OK, probe->FireViewChange());
    EXPECT_EQ(1u, sink->views.size());
    RECT update{};
    EXPECT_TRUE(GetUpdateRect(hwnd, &update, FALSE));
    EXPECT_EQ(100, update.right);
    UpdateWindow(hwnd);
    EXPECT_EQ(draws + 1, lastDraw().count);
    ASSERT_HR(S_OK, site->Deactivate());

    // The sink's aspects and flags are kept and honoured.
    DWORD aspects = 0, advf = 0;
    CComPtr<IAdviseSink> got;
    // Re-advising replaces the earlier aspect and flags, which GetAdvise then reports back.
    ASSERT_HR(S_OK, view->SetAdvise(DVASPECT_ICON, 0, sink));
    ASSERT_HR(S_OK, view->GetAdvise(&aspects, &advf, &got));
    EXPECT_EQ(DVASPECT_ICON, aspects);
    EXPECT_EQ(static_cast<IAdviseSink*>(sink.p), got.p);
    probe->FireViewChange();
    EXPECT_EQ(1u, sink->views.size());  // not the content aspect it asked for
    // ONLYONCE passes on the first change and then drops the sink, so the second fire is not
    // counted and GetAdvise returns no sink.
    ASSERT_HR(S_OK, view->SetAdvise(DVASPECT_CONTENT, ADVF_ONLYONCE, sink));
    probe->FireViewChange();
    probe->FireViewChange();
    EXPECT_EQ(2u, sink->views.size());
    got = nullptr;
    ASSERT_HR(S_OK, view->GetAdvise(nullptr, nullptr, &got));
    EXPECT_EQ(nullptr, got.p);
}

// ---- persistence and the requires-save flag ---------------------------------------------

TEST_F(Control, StateTravelsThroughAStreamAndOnlyAClearingSaveClearsTheFlag)
{
    CComPtr<IPersistStreamInit> persist = as<IPersistStreamInit>();
    // A control just after InitNew is clean.
    EXPECT_HR(S_FALSE, persist->IsDirty());
    probe->SetColour(RGB(0x11, 0x22, 0x33));
    probe->SetDirty(TRUE);
    EXPECT_HR(S_OK, persist->IsDirty());
    EXPECT_HR(S_OK, as<IPersistStorage>()->IsDirty());

    CComPtr<IStream> stream;
    ASSERT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    // Save with fClearDirty FALSE writes the state but keeps the control dirty.
    ASSERT_HR(S_OK, persist->Save(stream, FALSE));
    EXPECT_HR(S_OK, persist->IsDirty());
    HGLOBAL block = nullptr;
    ASSERT_HR(S_OK, GetHGlobalFromStream(stream, &block));
    // "PRB1", then the COLORREF little-endian: RGB(0x11,0x22,0x33) is 0x00332211, stored as bytes
    // 11 22 33 00.
    const BYTE expected[] = {'P', 'R', 'B', '1', 0x11, 0x22, 0x33, 0x00};
    ASSERT_GE(GlobalSize(block), sizeof expected);
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof expected));
    GlobalUnlock(block);

    // A failed save leaves the control dirty, whatever it was asked.
    probe->FailSaves(TRUE);
    CComPtr<IStream> failing;
    ASSERT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &failing));
    EXPECT_HR(STG_E_MEDIUMFULL, persist->Save(failing, TRUE));
    EXPECT_HR(S_OK, persist->IsDirty());
    probe->FailSaves(FALSE);
    CComPtr<IStream> other;
    ASSERT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &other));
    ASSERT_HR(S_OK, persist->Save(other, TRUE));
    EXPECT_HR(S_FALSE, persist->IsDirty());
    EXPECT_HR(E_POINTER, persist->Save(nullptr, TRUE));
    EXPECT_HR(E_POINTER, persist->Load(nullptr));

    // Loading takes the state and leaves the flag as it was.
    CComPtr<ole::COleSite> second;
    ASSERT_HR(S_OK, ole::COleSite::Create(CLSID_ProbeControl, &container, &second));
    CComQIPtr<IProbeControl> probe2{static_cast<IUnknown*>(second->Object())};
    CComQIPtr<IPersistStreamInit> persist2{static_cast<IUnknown*>(second->Object())};
    for (BOOL dirty : {FALSE, TRUE}) {
        probe2->SetDirty(dirty);
        LARGE_INTEGER zero{};
        // Save left the stream at its end, so each load first rewinds to the start.
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        ASSERT_HR(S_OK, persist2->Load(stream));
        EXPECT_HR(dirty ? S_OK : S_FALSE, persist2->IsDirty());
    }
    COLORREF colour = 0;
    probe2->GetColour(&colour);
    EXPECT_EQ(RGB(0x11, 0x22, 0x33), colour);
    second->Remove();
}

TEST_F(Control, StateTravelsThroughTheContentsStreamOfAStorage)
{
    CComPtr<IPersistStorage> persist = as<IPersistStorage>();
    probe->SetColour(RGB(0xA0, 0xB0, 0xC0));
    probe->SetDirty(TRUE);
    CComPtr<IStorage> storage;
    ASSERT_HR(S_OK, com::CreateMemoryStorage(&storage));
    ASSERT_HR(S_OK, persist->Save(storage, FALSE));
    EXPECT_HR(S_OK, persist->IsDirty());
    // A null storage in SaveCompleted does not clear the flag; the storage saved into does.
    ASSERT_HR(S_OK, persist->SaveCompleted(nullptr));
    EXPECT_HR(S_OK, persist->IsDirty());
    ASSERT_HR(S_OK, persist->SaveCompleted(storage));
    EXPECT_HR(S_FALSE, persist->IsDirty());

    CComPtr<IStream> contents;
    ASSERT_HR(S_OK, storage->OpenStream(u"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &contents));
    BYTE bytes[16] = {};
    ULONG got = 0;
    // The 16-byte buffer shows the stream holds exactly the 8 bytes and nothing more.
    contents->Read(bytes, sizeof bytes, &got);
    contents = nullptr;
    const BYTE expected[] = {'P', 'R', 'B', '1', 0xA0, 0xB0, 0xC0, 0x00};
    ASSERT_EQ(sizeof expected, got);
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof expected));

    // A save into the storage it came from is clean at once.
    probe->SetDirty(TRUE);
    ASSERT_HR(S_OK, persist->Save(storage, TRUE));
    EXPECT_HR(S_FALSE, persist->IsDirty());

    CComPtr<ole::COleSite> second;
    ASSERT_HR(S_OK, ole::COleSite::Create(CLSID_ProbeControl, &container, &second));
    CComQIPtr<IPersistStorage> persist2{static_cast<IUnknown*>(second->Object())};
    CComQIPtr<IProbeControl> probe2{static_cast<IUnknown*>(second->Object())};
    ASSERT_HR(S_OK, persist2->Load(storage));
    COLORREF colour = 0;
    probe2->GetColour(&colour);
    EXPECT_EQ(RGB(0xA0, 0xB0, 0xC0), colour);

    // A storage without the stream loads nothing; a new storage starts the control anew.
    CComPtr<IStorage> empty;
    ASSERT_HR(S_OK, com::CreateMemoryStorage(&empty));
    probe2->SetColour(RGB(1, 2, 3));
    // The failed load changes nothing, so the colour set before it survives.
    EXPECT_TRUE(FAILED(persist2->Load(empty)));
    probe2->GetColour(&colour);
    EXPECT_EQ(RGB(1, 2, 3), colour);
    ProbeState s{};
    probe2->GetState(&s);
    const LONG before = s.initNews;
    ASSERT_HR(S_OK, persist2->InitNew(empty));
    probe2->GetState(&s);
    EXPECT_EQ(before + 1, s.initNews);
    EXPECT_HR(E_POINTER, persist2->InitNew(nullptr));
    EXPECT_HR(E_POINTER, persist2->Save(nullptr, FALSE));
    second->Remove();
}

TEST_F(Control, TheSiteSavesAndLoadsTheControlThroughAStorage)
{
    probe->SetColour(RGB(7, 8, 9));
    probe->SetDirty(TRUE);
    CComPtr<IStorage> storage;
    ASSERT_HR(S_OK, com::CreateMemoryStorage(&storage));
    // The site writes the class ID into the storage beside the control's state, and a new site can
    // then load it.
    ASSERT_HR(S_OK, site->Save(storage, true));
    EXPECT_HR(S_FALSE, site->IsDirty());
    CLSID stored{};
    ASSERT_HR(S_OK, ReadClassStg(storage, &stored));
    EXPECT_EQ(CLSID_ProbeControl, stored);

    CComPtr<ole::COleSite> second;
    ASSERT_HR(S_OK, ole::COleSite::Create(CLSID_ProbeControl, &container, &second));
    ASSERT_HR(S_OK, second->Load(storage));
    CComQIPtr<IProbeControl> probe2{static_cast<IUnknown*>(second->Object())};
    COLORREF colour = 0;
    probe2->GetColour(&colour);
    EXPECT_EQ(RGB(7, 8, 9), colour);
    CLSID classId{};
    ASSERT_HR(S_OK, CComQIPtr<IPersist>{static_cast<IUnknown*>(second->Object())}->GetClassID(&classId));
    EXPECT_EQ(CLSID_ProbeControl, classId);
    second->Remove();
}

// ---- the rest of a control ---------------------------------------------------------------

TEST_F(Control, TheStatusBitsComeFromTheClassTableNotFromTheRegistry)
{
    OLECHAR clsid[40] = {};
    ASSERT_GT(StringFromGUID2(CLSID_ProbeControl, clsid, 40), 0);
    // A conflicting MiscStatus value written into the fixture's scoped registry must not change
    // the status the control reports.
    const std::u16string key = u"CLSID\\" + std::u16string(clsid) + u"\\MiscStatus\\1";
    HKEY hkey = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &hkey, nullptr));
    const char16_t other[] = u"17";
    // sizeof includes the terminating null: three char16_t, six bytes.
    RegSetValueExW(hkey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(other), sizeof other);
    RegCloseKey(hkey);

    DWORD status = 0;
    ASSERT_HR(S_OK, as<IOleObject>()->GetMiscStatus(DVASPECT_CONTENT, &status));
    EXPECT_EQ(kProbeMiscStatus, status);
    EXPECT_EQ(OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE |
                  OLEMISC_RECOMPOSEONRESIZE,
              status);
    ASSERT_HR(S_OK, as<IOleObject>()->GetMiscStatus(DVASPECT_ICON, &status));
    EXPECT_EQ(0u, status);
    EXPECT_HR(E_POINTER, as<IOleObject>()->GetMiscStatus(DVASPECT_CONTENT, nullptr));
}

TEST_F(Control, TheInterfacesACarriedControlDoesNotUseAnswerPlainly)
{
    // The sentinel shows GetClassInfo writes null even though it answers E_NOTIMPL.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_HR(E_NOTIMPL, as<IProvideClassInfo>()->GetClassInfo(&info));
    EXPECT_EQ(nullptr, info);
    GUID source{};
    ASSERT_HR(S_OK, as<IProvideClassInfo2>()->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source));
    EXPECT_EQ(DIID_ProbeEvents, source);
    // Only the default-source kind is known; any other kind is refused.
    EXPECT_HR(E_INVALIDARG, as<IProvideClassInfo2>()->GetGUID(2, &source));

    // The non-zero count and pointer show that GetPages overwrites both with an empty list.
    CAUUID pages{7, reinterpret_cast<GUID*>(1)};
    ASSERT_HR(S_OK, as<ISpecifyPropertyPages>()->GetPages(&pages));
    EXPECT_EQ(0u, pages.cElems);
    EXPECT_EQ(nullptr, pages.pElems);

    QACONTAINER qaContainer{};
    QACONTROL qaControl{};
    EXPECT_HR(E_NOTIMPL, as<IQuickActivate>()->QuickActivate(&qaContainer, &qaControl));
    EXPECT_HR(S_OK, as<IOleControl>()->FreezeEvents(TRUE));
    EXPECT_HR(S_OK, as<IOleControl>()->OnAmbientPropertyChange(-701));

    LRESULT result = 5;
    // An unhandled windowless message answers S_FALSE, and the result, which started at 5, is set
    // to 0.
    EXPECT_HR(S_FALSE, as<IOleInPlaceObjectWindowless>()->OnWindowMessage(WM_PAINT, 0, 0, &result));
    EXPECT_EQ(0, result);
    DWORD status = 9;
    ASSERT_HR(S_OK, as<IViewObjectEx>()->GetViewStatus(&status));
    EXPECT_EQ(0u, status);
    const RECT bounds{0, 0, 100, 50};
    DWORD hit = 0;
    ASSERT_HR(S_OK, as<IViewObjectEx>()->QueryHitPoint(DVASPECT_CONTENT, &bounds, POINT{50, 25}, 0, &hit));
    EXPECT_EQ(HITRESULT_HIT, hit);
    // The right edge of the bounds is exclusive, so x = 100 misses a 0..100 rectangle.
    ASSERT_HR(S_OK, as<IViewObjectEx>()->QueryHitPoint(DVASPECT_CONTENT, &bounds, POINT{100, 25}, 0, &hit));
    EXPECT_EQ(HITRESULT_OUTSIDE, hit);
    DVEXTENTINFO extentInfo{sizeof(DVEXTENTINFO), DVEXTENT_CONTENT, {}};
    SIZEL natural{};
    ASSERT_HR(S_OK, as<IViewObjectEx>()->GetNaturalExtent(DVASPECT_CONTENT, -1, nullptr, nullptr, &extentInfo, &natural));
    // With no natural extent set, the natural extent equals the 100-pixel default extent, 2646
    // HIMETRIC.
    EXPECT_EQ(2646, natural.cx);
}

}  // namespace
