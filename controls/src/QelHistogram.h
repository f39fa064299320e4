// The histogram control: beside an IR viewer in a document it shows how the temperatures of
// every area and line measurement of the viewer's image are distributed. It follows the
// viewer through the viewer's events, lets the user pick the measurement shown, set and drag
// step or band thresholds and open its settings sheet, and keeps its whole state in the
// document.
//
// The code is spread over files of one concern each:
//   QelHistogram.cpp      the object, the window, the interface members, the connection to a
//                         viewer and the viewer's events, the curves and the thresholds
//   HistogramInput.cpp    mouse, threshold drags, row clicks, the context menu, the tracker
//   HistogramDraw.cpp     the paint through the back buffer and the metafile picture
//   HistogramPersist.cpp  IPersistStreamInit over the stream layout of HistogramStream.h
#pragma once

#include <memory>
#include <vector>

#include "ControlShared.h"
#include "HistogramPlot.h"
#include "HistogramStream.h"
#include "QELSDK.h"
#include "QelControlBase.h"
#include "QelGraphics.h"
#include "SettingsSheets.h"
#include "com/atl.h"
#include "com/connpoint.h"
#include "com/dispatch_table.h"
#include "com/object.h"
#include "com/server.h"
#include "ole/control.h"
#include "ole/oleidl.h"
#include "qeldc/QelDC.h"
#include "resmodule/ResModule.h"
#include "tracker/ResizeTracker.h"
#include "win/types.h"

namespace qelhist {

// The measurement types a histogram shows (record type bits): areas and lines, and each
// group alone.
inline constexpr LONG kHistogramTypes = 220;
inline constexpr LONG kAreaTypes = 28;
inline constexpr LONG kLineTypes = 192;

// The viewer's update kinds and change flags the histogram looks at.
inline constexpr LONG kUpdateImage = 100;
inline constexpr LONG kUpdateMeasurement = 101;
inline constexpr LONG kFlagImageDataOrUnit = 0x12;
inline constexpr LONG kFlagScale = 0x08;
inline constexpr LONG kFlagRemoved = 0x40;
inline constexpr LONG kFlagAdded = 0x80;
inline constexpr LONG kFlagData = 0x100;
inline constexpr LONG kFlagValue = 0x800;

// Drag modes of the left button.
enum HistDragMode : LONG {
    HDRAG_NONE = 0,
    HDRAG_STEP = 1,
    HDRAG_BAND = 2,
    HDRAG_BAND_LOW = 3,
    HDRAG_BAND_HIGH = 4,
};

// The context menu's commands.
enum HistMenuCommand : UINT {
    HCMD_GRID = 214,
    HCMD_TABLE = 215,
    HCMD_HIDE_INACTIVE = 216,
    HCMD_NO_THRESHOLD = 218,
    HCMD_STEP = 219,
    HCMD_BAND = 220,
    HCMD_LOCK_AXES = 221,
    HCMD_SETTINGS = 222,
    HCMD_CONNECT = 223,
};

// How far (logical units) a press or the pointer may lie from a threshold to take it, and
// how far the plot reaches for them on either side.
inline constexpr int kPressReach = 8;
inline constexpr int kHoverReach = 10;

}  // namespace qelhist

class CQelHistogram : public CQelGraphControl<CQelHistogram, IQelHistogram3> {
    using Base = CQelGraphControl<CQelHistogram, IQelHistogram3>;

public:
    static constexpr auto interfaces = Base::Interfaces<IQelHistogram2, IQelHistogram>();

    CQelHistogram();
    ~CQelHistogram() override;
    CQelHistogram(const CQelHistogram&) = delete;
    CQelHistogram& operator=(const CQelHistogram&) = delete;

    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease();

    // ---- IQelHistogram (IRIdentifier, QelDirty and GetVersion are the graphs' own; the
    // border, Identifier, WindowCreated and IQelTracker every bordered control's) ----------
    HRESULT STDMETHODCALLTYPE SetIRViewer(IUnknown* pUnk) override;
    HRESULT STDMETHODCALLTYPE ReleaseIRViewer() override;

    // ---- IDataObject: the metafile picture (HistogramDraw.cpp) ------------------------------
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) override;

    // ---- the operations the settings sheet and the tests use -----------------------------
    // Rebuilds the curves from the viewer's measurements (areas, then lines, each by key);
    // whether any curve exists.
    bool BuildCurves();
    // -1: every measurement, the saved appearances applied by position. Otherwise the
    // curve of one new measurement, put in its place. The result of RefreshCurves.
    int AddCurve(LONG id);
    // -1: every curve. Otherwise that measurement's curve (0 when there is none); an active
    // one gone makes the first curve left active.
    int RemoveCurve(LONG id);
    void SetHistogramColor(COLORREF color);
    void SetStepMode(bool on);
    void SetBandMode(bool on);
    void ClearThresholds();
    // The temperature range by the axis mode, then the class count.
    void UpdateRange();
    void UpdateClassCount();
    // Asks the SDK again for one curve (id) or every curve (-1).
    int RefreshCurves(LONG id);
    // Threshold values not yet set by the user take their defaults: the step in the middle
    // of the axis, the band over its middle third.
    void ApplyThresholdDefaults();
    // The settings sheet, then dirty and a redraw.
    void ShowSettings();
    // Asks the container to connect the histogram to a viewer.
    virtual void ReConnect();

    // How the settings sheet is run: the sheet's entry point (SettingsSheets.h).
    using SheetRunner = INT_PTR (*)(CHistogramSheetSite& site);
    static SheetRunner DefaultSheetRunner();

    // ---- what the histogram is and holds ---------------------------------------------------
    const HistogramCurveList& Curves() const { return m_curves; }
    CHistogramPlot& Plot() { return m_plot; }
    CHistogramAxis& Axis() { return m_axis; }
    ThresholdState& Thresholds() { return m_thresholds; }
    LONG DragMode() const { return m_nDragMode; }
    const std::vector<qelhist::CurveAppearance>& SavedAppearances() const { return m_appearances; }
    COLORREF HistogramColor() const { return m_clrHistogram; }
    LONG ClassCount() const { return m_nClasses; }
    double ClassWidth() const { return m_dClassWidth; }
    bool Connected() const { return m_spViewer != nullptr; }

    // The sink on the connected viewer's events.
    class CViewerSink final : public _IQelIRViewerEventsSink {
    public:
        explicit CViewerSink(CQelHistogram& owner) : owner_(owner) {}
        void Updated(LONG nID, LONG nMsg, LONG nEvents, LONG wParam, LONG lParam) override;
        void Destroyed(LONG nID) override;

    private:
        CQelHistogram& owner_;
    };

protected:
    const com::ServerClass& ClassRow() const override;
    const IID* SourceInterface() const override { return &IID__IQelHistogramEvents; }
    HRESULT IPersistStreamInit_Load(IStream* pStm) override;
    HRESULT IPersistStreamInit_Save(IStream* pStm, BOOL fClearDirty) override;
    bool ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    HRESULT DrawScoped(CControlDrawScope& scope, const ole::DrawInfo& di) override;

private:
    friend struct HistogramTestAccess;
    QEL_CONTROL_BASE_FRIENDS;
    class SheetSite;

    // ---- the window and the viewer (QelHistogram.cpp) --------------------------------------
    void OnCreate();
    void OnDestroy();
    void OnViewerUpdated(LONG viewerId, LONG typeBits, LONG measurementId, LONG flags, LONG kind);
    void OnViewerDestroyed();
    HRESULT AdviseViewerSink();
    void UnadviseViewerSink();
    // Redraws the window at once (update now, no erase) when it exists. A pending erase
    // is not suppressed, unlike the base's redraw.
    void RedrawNow();
    void Invalidate();
    // A new curve of the list, active when none of those there is, counted and refreshed.
    void InsertCurve(std::unique_ptr<CHistogramCurve> curve);
    // In IR-scale mode, the threshold values not in use no longer count.
    void InvalidateUnusedThresholds();
    void FireReConnect();
    void FireDestroyed();
    void FireFocus(LONG bFocus);

    // ---- mouse, menu, tracker (HistogramInput.cpp) ---------------------------------------------
    POINT MouseToLogical(LPARAM lParam, bool negativeAsZero) const;
    void OnLButtonDown(LPARAM lParam);
    void OnMouseMove(LPARAM lParam);
    void OnLButtonUp();
    void OnLButtonDblClk(LPARAM lParam);
    void OnKillFocusDrag();
    bool OnSetCursor(UINT hitTest);
    // A press on the table: the row's curve becomes the only active one. True when the
    // point lies at or below the plot's bottom (the press belongs to the table then).
    bool SelectRowAt(POINT p);
    void ShowContextMenu();
    void OnMenuCommand(UINT command);
    void ToggleLockAxes();
    void OnTrackerResized();

    // ---- drawing (HistogramDraw.cpp) -------------------------------------------------------------
    void SetupMapping(CQelDC& dc, POINT origin);
    void DrawContent(CQelDC& dc, const RECT& rect);

    // ---- persistence (HistogramPersist.cpp) ----------------------------------------------------
    qelhist::HistogramStreamState StreamState();
    void ApplyStreamState(const qelhist::HistogramStreamState& state);

    // ---- members, in the order of the histogram's data model ---------------------------------
    CComPtr<IUnknown> m_spViewer;
    CComPtr<IQelIRViewer> m_spViewerItf;
    CComPtr<IQelAnalysis> m_spAnalysis;
    CComPtr<IQelImage> m_spImage;
    CViewerSink m_viewerSink{*this};
    DWORD m_dwViewerCookie = 0;
    LONG m_bSinkAdvised = 0;
    COLORREF m_clrHistogram = 0;
    double m_dClassWidth = kHistDefaultClassWidth;
    LONG m_nClasses = kHistClassCountSetting;
    LONG m_nClassSetting = kHistClassCountSetting;
    HistogramCurveList m_curves;
    std::vector<qelhist::CurveAppearance> m_appearances;
    ThresholdState m_thresholds;
    CHistogramAxis m_axis;
    CHistogramPlot m_plot{&m_axis, &m_thresholds};
    LONG m_nDragMode = qelhist::HDRAG_NONE;
    POINT m_ptLast{0, 0};
    GraphScale m_scale{};
    SheetRunner m_runSheet = DefaultSheetRunner();

    com::ConnectionPoint m_cpPropertyNotify{*this, IID_IPropertyNotifySink};
    com::ConnectionPoint m_cpEvents{*this, IID__IQelHistogramEvents};
};

// The histogram's row in the server's class table (toolbox bitmap 105).
inline constexpr com::ServerControl kQelHistogramControl{105, 131473, u"1.0"};
inline constexpr com::ServerClass kQelHistogramClass{&CLSID_QelHistogram,
                                                     u"QelHistogram Class",
                                                     u"QelGraphics.QelHistogram.1",
                                                     u"QelGraphics.QelHistogram",
                                                     u"Apartment",
                                                     &LIBID_QELGRAPHICSLib,
                                                     &com::CreatorOf<CQelHistogram>,
                                                     &kQelHistogramControl};
