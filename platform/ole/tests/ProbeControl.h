// The smallest control over the control base, for the base's own tests: a filled
// rectangle of one colour, and a private interface through which a test sees what the
// base did (its drawings, its activation state) and asks for the base's services.
//
// "QelTest.ProbeControl.1" answers the full standard set of a control, in the order the
// system's controls answer it. Its state is one stream: "PRB1", u32 colour (COLORREF).
#pragma once

#include "com/combase.h"
#include "com/unknown.h"
#include "ole/oleidl.h"

namespace probetest {

inline constexpr CLSID CLSID_ProbeControl = com::MakeGuid("6B1E2F40-57A1-4C0E-9A10-0D57A7E0C021");
// The default outgoing interface it names (it has no connection point).
inline constexpr IID DIID_ProbeEvents = com::MakeGuid("6B1E2F40-57A1-4C0E-9A10-0D57A7E0C022");
inline constexpr DWORD kProbeMiscStatus = 131473;

// What the last OnDraw was given.
struct ProbeDraw {
    LONG count;         // OnDraw calls so far
    RECTL bounds;       // as OnDraw saw them
    SIZEL zoomNum;
    SIZEL zoomDen;
    BOOL zoomed;
    BOOL targetIsDraw;  // the target device was the draw DC itself
    BOOL metafile;      // the draw DC was a metafile
};

struct ProbeState {
    BOOL inPlace;
    BOOL uiActive;
    HWND window;
    LONG initNews;  // IPersistStreamInit_InitNew calls
};

struct IProbeControl : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetLastDraw(ProbeDraw* draw) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetState(ProbeState* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetColour(COLORREF colour) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetColour(COLORREF* colour) = 0;
    // The base's flags of drawing and resizing, and the natural extent (HIMETRIC).
    virtual HRESULT STDMETHODCALLTYPE SetFlags(BOOL drawFromNatural, BOOL inHimetric, BOOL recompose) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetNaturalExtent(SIZEL himetric) = 0;
    // The base's services.
    virtual HRESULT STDMETHODCALLTYPE FireViewChange() = 0;
    virtual HRESULT STDMETHODCALLTYPE SendOnDataChange(DWORD advf) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDirty(BOOL dirty) = 0;
    // The next saves of its state fail (STG_E_MEDIUMFULL) while set.
    virtual HRESULT STDMETHODCALLTYPE FailSaves(BOOL fail) = 0;

protected:
    ~IProbeControl() = default;
};

inline constexpr IID IID_IProbeControl = com::MakeGuid("6B1E2F40-57A1-4C0E-9A10-0D57A7E0C121");

}  // namespace probetest

template <>
struct com::iid_of<probetest::IProbeControl> {
    static constexpr const IID& value = probetest::IID_IProbeControl;
};
