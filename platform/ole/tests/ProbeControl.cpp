// The probe control server (see ProbeControl.h).
#include "ProbeControl.h"

#include <cstring>

#include "com/atl.h"
#include "ole/control.h"
#include "ole/site.h"

namespace probetest {

namespace {

class CProbeControl;
// Declared ahead of the class because ClassRow returns kClasses[0], while the array itself names
// CreatorOf<CProbeControl> and so must follow the class.
extern const com::ServerClass kClasses[1];

// A test control on ole::CComControl. It fills its bounds with one colour and records the
// parameters of its last draw. Through IProbeControl, tests can change its drawing and saving
// behaviour and fire its notifications.
class CProbeControl : public IProbeControl, public ole::CComControl {
public:
    // Every interface a container may query is listed. An interface is answered only if it appears
    // in this table, even if the class inherits it.
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CProbeControl, IProbeControl>(),
        com::Entry<CProbeControl, IViewObjectEx>(),
        com::Entry<CProbeControl, IViewObjectEx, IViewObject2>(),
        com::Entry<CProbeControl, IViewObjectEx, IViewObject>(),
        com::Entry<CProbeControl, IOleInPlaceObjectWindowless>(),
        com::Entry<CProbeControl, IOleInPlaceObjectWindowless, IOleInPlaceObject>(),
        com::Entry<CProbeControl, IOleInPlaceObjectWindowless, IOleWindow>(),
        com::Entry<CProbeControl, IOleInPlaceActiveObject>(),
        com::Entry<CProbeControl, IOleControl>(),
        com::Entry<CProbeControl, IOleObject>(),
        com::Entry<CProbeControl, IPersistStreamInit>(),
        com::Entry<CProbeControl, IPersistStreamInit, IPersist>(),
        com::Entry<CProbeControl, ISpecifyPropertyPages>(),
        com::Entry<CProbeControl, IQuickActivate>(),
        com::Entry<CProbeControl, IPersistStorage>(),
        com::Entry<CProbeControl, IDataObject>(),
        com::Entry<CProbeControl, IProvideClassInfo2, IProvideClassInfo>(),
        com::Entry<CProbeControl, IProvideClassInfo2>(),
    };

    CProbeControl()
    {
        // Starts at 100 x 50 pixels. The extent is in HIMETRIC, the natural extent equals the
        // extent, and the position rectangle holds the same size in pixels.
        m_sizeExtent = SIZEL{ole::PixelsToHimetric(100), ole::PixelsToHimetric(50)};
        m_sizeNatural = m_sizeExtent;
        m_rcPos = RECT{0, 0, 100, 50};
    }

    HRESULT STDMETHODCALLTYPE GetLastDraw(ProbeDraw* draw) override
    {
        if (!draw) return E_POINTER;
        *draw = last_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetState(ProbeState* state) override
    {
        if (!state) return E_POINTER;
        *state = ProbeState{m_bInPlaceActive, m_bUIActive, m_hWnd, initNews_};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetColour(COLORREF colour) override
    {
        colour_ = colour;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetColour(COLORREF* colour) override
    {
        if (!colour) return E_POINTER;
        *colour = colour_;
        return S_OK;
    }
    // Writes the three switches straight into the base class's flags, so a test can change them
    // between draws.
    HRESULT STDMETHODCALLTYPE SetFlags(BOOL drawFromNatural, BOOL inHimetric, BOOL recompose) override
    {
        m_bDrawFromNatural = drawFromNatural;
        m_bDrawGetDataInHimetric = inHimetric;
        m_bRecomposeOnResize = recompose;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetNaturalExtent(SIZEL himetric) override
    {
        m_sizeNatural = himetric;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FireViewChange() override { return CComControl::FireViewChange(); }
    HRESULT STDMETHODCALLTYPE SendOnDataChange(DWORD advf) override { return CComControl::SendOnDataChange(advf); }
    HRESULT STDMETHODCALLTYPE SetDirty(BOOL dirty) override
    {
        CComControl::SetDirty(dirty);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FailSaves(BOOL fail) override
    {
        failSaves_ = fail != FALSE;
        return S_OK;
    }

protected:
    const com::ServerClass& ClassRow() const override { return kClasses[0]; }
    const IID* SourceInterface() const override { return &DIID_ProbeEvents; }

    HRESULT OnDraw(ole::DrawInfo& di) override
    {
        // The count grows on every draw, so a test can tell whether a draw happened. The other
        // fields hold only the latest call.
        ++last_.count;
        last_.bounds = *di.prcBounds;
        last_.zoomNum = di.ZoomNum;
        last_.zoomDen = di.ZoomDen;
        last_.zoomed = di.bZoomed;
        // Shows whether the target device and the drawing DC are the same handle, and whether
        // drawing goes into a metafile.
        last_.targetIsDraw = di.hicTargetDev == di.hdcDraw;
        last_.metafile = GetDeviceCaps(di.hdcDraw, TECHNOLOGY) == DT_METAFILE;
        const RECT rc{di.prcBounds->left, di.prcBounds->top, di.prcBounds->right, di.prcBounds->bottom};
        HBRUSH brush = CreateSolidBrush(colour_);
        FillRect(di.hdcDraw, &rc, brush);
        // The brush is deleted after each fill, so repeated draws leave no GDI objects behind.
        DeleteObject(brush);
        return S_OK;
    }

    HRESULT IPersistStreamInit_InitNew() override
    {
        // Counted so tests can see, through GetState, whether the container called InitNew.
        ++initNews_;
        return S_OK;
    }

    // Expects exactly 8 bytes: the tag "PRB1", then the colour with its low byte first. A short
    // read or a wrong tag returns STG_E_INVALIDHEADER and leaves the colour unchanged. For
    // example, 'P','R','B','1',0xFF,0,0,0 loads colour 0x000000FF, that is RGB(255, 0, 0).
    HRESULT IPersistStreamInit_Load(IStream* stream) override
    {
        BYTE bytes[8] = {};
        ULONG got = 0;
        const HRESULT hr = stream->Read(bytes, sizeof bytes, &got);
        if (FAILED(hr)) return hr;
        if (got != sizeof bytes || std::memcmp(bytes, "PRB1", 4) != 0) return STG_E_INVALIDHEADER;
        // Only the top byte is widened to DWORD before its shift by 24. The three lower bytes,
        // shifted as int, stay below the sign bit.
        colour_ = static_cast<COLORREF>(bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (static_cast<DWORD>(bytes[7]) << 24));
        return S_OK;
    }

    HRESULT IPersistStreamInit_Save(IStream* stream, BOOL) override
    {
        // While FailSaves is on, every save fails before writing anything. A write that stores
        // fewer than 8 bytes is reported the same way.
        if (failSaves_) return STG_E_MEDIUMFULL;
        const BYTE bytes[8] = {'P', 'R', 'B', '1', static_cast<BYTE>(colour_), static_cast<BYTE>(colour_ >> 8),
                               static_cast<BYTE>(colour_ >> 16), static_cast<BYTE>(colour_ >> 24)};
        ULONG written = 0;
        const HRESULT hr = stream->Write(bytes, sizeof bytes, &written);
        if (FAILED(hr)) return hr;
        return written == sizeof bytes ? S_OK : STG_E_MEDIUMFULL;
    }

private:
    ProbeDraw last_{};
    // Blue until SetColour or a successful Load changes it.
    COLORREF colour_ = RGB(0, 0, 255);
    LONG initNews_ = 0;
    bool failSaves_ = false;
};

constexpr com::ServerControl kControl{1, kProbeMiscStatus, u"1.0"};

// The server's single class. It gives the CLSID, the display name, the two ProgIDs, apartment
// threading and the creator that builds CProbeControl.
const com::ServerClass kClasses[1] = {
    {&CLSID_ProbeControl, u"Probe control", u"QelTest.ProbeControl.1", u"QelTest.ProbeControl", u"Apartment", nullptr,
     &com::CreatorOf<CProbeControl>, &kControl},
};

// The module serving kClasses; QEL_SERVER_ENTRY_POINTS below is given this module.
com::ServerModule g_module({kClasses, nullptr, {}, {}});

}  // namespace

}  // namespace probetest

QEL_SERVER_ENTRY_POINTS(probetest::g_module)
