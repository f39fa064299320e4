// The profile control: bound to an IR viewer, it shows the values along every line and
// polyline measurement of the viewer's image as one curve each over a shared index axis,
// with an optional result table below. Each curve's line cursor is a vertical mark the user
// drags; the drag moves the cursor in the SDK and the mark follows the SDK's report, so the
// viewer and every other client of the SDK move with it. The control keeps each line's
// appearance by its line key, so a line removed and drawn again looks as before.
//
// The code is spread over files of one concern each:
//   QelProfile.cpp     the object, its interfaces, the window's life, the viewer
//                      connection, the lines and following the viewer's updates
//   ProfileDraw.cpp    the paint through the back buffer, the metafile picture and the
//                      resize through the tracker
//   ProfileInput.cpp   mouse, cursor drags, table clicks and the context menu
//   ProfilePersist.cpp the control's stream in a document (its records in ProfileStream.h)
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "ControlShared.h"
#include "ProfileLine.h"
#include "ProfilePlot.h"
#include "ProfileStream.h"
#include "QELSDK.h"
#include "QelControlBase.h"
#include "QelGraphics.h"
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
#include "win/sync.h"
#include "win/types.h"

namespace qelprofile {

// The context menu's commands (the ids of menu resource 224).
inline constexpr UINT kMenuGridLines = 225;
inline constexpr UINT kMenuTable = 226;
inline constexpr UINT kMenuHideInactive = 227;
inline constexpr UINT kMenuSettings = 228;
inline constexpr UINT kMenuReConnect = 229;

// The analysis types of line measurements, and the SDK's update kinds and bits the control
// follows.
inline constexpr LONG kLineTypes = 64 | 128;  // ANA_LINE, ANA_POLYLINE
inline constexpr LONG kUpdateImage = 100;     // UPD_IMAGE
inline constexpr LONG kUpdateAnalysis = 101;  // UPD_ANALYSIS
inline constexpr LONG kEventImageData = 0x2;
inline constexpr LONG kEventScale = 0x8;
inline constexpr LONG kEventOutput = 0x10;
inline constexpr LONG kEventRemoved = 0x40;
inline constexpr LONG kEventAdded = 0x80;
inline constexpr LONG kEventData = 0x100;
inline constexpr LONG kEventCursor = 0x400;
inline constexpr LONG kEventValue = 0x800;
inline constexpr LONG kEventCursorOff = 0x20000000;

// A cursor mark is grabbed from this close (strictly nearer, logical units).
inline constexpr LONG kCursorGrab = 5;

// Holds a lock for a scope. The profile's lock is re-entrant: a redraw asked for inside it
// paints at once, and the paint takes it again on the same thread.
class CLockScope {
public:
    explicit CLockScope(CRITICAL_SECTION& cs) : cs_(cs) { EnterCriticalSection(&cs_); }
    ~CLockScope() { LeaveCriticalSection(&cs_); }
    CLockScope(const CLockScope&) = delete;
    CLockScope& operator=(const CLockScope&) = delete;

private:
    CRITICAL_SECTION& cs_;
};

// The colour of the n-th line that has no saved appearance: white, red, (218, 165, 20),
// blue in turn; black where that colour is the plot area's own.
COLORREF DefaultLineColor(int n, COLORREF plotColor);

}  // namespace qelprofile

class CQelProfile : public CQelGraphControl<CQelProfile, IQelProfile3, ISupportErrorInfo> {
    using Base = CQelGraphControl<CQelProfile, IQelProfile3, ISupportErrorInfo>;

public:
    static constexpr auto interfaces = Base::Interfaces<IQelProfile2, IQelProfile>();

    CQelProfile();
    ~CQelProfile() override;
    CQelProfile(const CQelProfile&) = delete;
    CQelProfile& operator=(const CQelProfile&) = delete;

    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease();

    // ---- IQelProfile (IRIdentifier, QelDirty and GetVersion are the graphs' own; the border,
    // Identifier, WindowCreated and IQelTracker every bordered control's) -------------------
    HRESULT STDMETHODCALLTYPE SetIRViewer(IUnknown* pUnk) override;
    HRESULT STDMETHODCALLTYPE ReleaseIRViewer() override;
    // ---- ISupportErrorInfo: the control's own interface reports rich errors ----------------
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

    // ---- IDataObject: the metafile picture (ProfileDraw.cpp) ----------------------------------
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) override;

    // The control's own operation behind the menu's command 229: fires ReConnect, upon which
    // the add-in connects the profile to a viewer of the page again.
    virtual void ReConnect();

    // ---- drawing (ProfileDraw.cpp) ------------------------------------------------------------
    // MM_ANISOTROPIC, the window the extent in screen pixels, the viewport from the DC's
    // LOGPIXELS and the zoom of the last draw (0.1 mm per unit, y down).
    void SetupMapping(CQelDC& dc);
    // The plot into a logical rectangle, then the focus frame with the tracker's handles or
    // the border; inside the lock.
    void DrawContent(CQelDC& dc, const RECT& logical);
    // SetupMapping, the device rectangle brought to logical units, DrawContent.
    void DrawToDC(CQelDC& dc, const RECT& rcDevice);

    // ---- the lines (QelProfile.cpp) -----------------------------------------------------------
    // Stores every line's appearance under its key and deletes the lines.
    void ReleaseLines();
    // ReleaseLines, then one line per line measurement of the viewer in ascending key
    // order; whether any line exists.
    bool LoadLines();
    // -1: every line anew, with saved or default appearances; an analysis id: that line,
    // placed by its key. Then the axis's range.
    int AddLines(LONG analysisId);
    // -1: every line of a line measurement; an id: that line. Then the axis's range (its
    // result); 1 without lines, 0 without the viewer's analysis.
    int UpdateLines(LONG analysisId);
    // -1: ReleaseLines; an id: that line goes, its appearance kept. 0 when there is no
    // such line.
    int RemoveLines(LONG analysisId);

    // ---- the viewer's update (QelProfile.cpp) -------------------------------------------------
    // The viewer's Updated as the profile reads it: the kind (nMsg), its change bits
    // (nEvents), the analysis id and type.
    void OnViewerUpdated(LONG type, LONG analysisId, LONG nEvents, LONG nMsg);
    void OnViewerDestroyed();

    // ---- persistence (ProfilePersist.cpp) -----------------------------------------------------
    // Writes or reads the control's object of the archive "Profile".
    void Serialize(CQelArchive& archive);
    // The older layout's plot block and n-th line block (line key n + 1).
    void ApplyLegacyPlot(std::span<const std::uint8_t> block);
    void ApplyLegacyLine(int n, const qelprofile::LegacyLine& line);

    // ---- what the control is and holds --------------------------------------------------------
    const ProfileLineList& Lines() const { return m_lines; }
    const ProfileLineSettingsMap& SavedSettings() const { return m_savedSettings; }
    CProfilePlot& Plot() { return *m_pPlot; }
    CProfileAxis& Axis() { return m_axis; }
    const ControlBorder& Border() const { return m_border; }
    HMODULE Resources() const { return m_resModule.Handle(); }

    // The sink on the connected viewer's events.
    class CViewerSink final : public _IQelIRViewerEventsSink {
    public:
        explicit CViewerSink(CQelProfile& profile) : profile_(profile) {}
        // The viewer's arguments by position: its id, the analysis type, the analysis id,
        // the change bits, the kind.
        void Updated(LONG nID, LONG a2, LONG a3, LONG a4, LONG a5) override;
        void Destroyed(LONG nID) override;

    private:
        CQelProfile& profile_;
    };

protected:
    const com::ServerClass& ClassRow() const override;
    const IID* SourceInterface() const override { return &IID__IQelProfileEvents; }
    HRESULT IPersistStreamInit_Load(IStream* pStm) override;
    HRESULT IPersistStreamInit_Save(IStream* pStm, BOOL fClearDirty) override;
    bool ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    HRESULT DrawScoped(CControlDrawScope& scope, const ole::DrawInfo& di) override;

private:
    friend struct ProfileTestAccess;  // the tests' window into the state below
    class CSheetSite;

    // ---- the window (QelProfile.cpp) ----------------------------------------------------------
    void OnCreate();
    void OnDestroy();
    HRESULT AdviseViewerSink();
    void UnadviseViewerSink();
    void FireDestroyed();
    void FireFocus(LONG bFocus);
    // Stores the line's appearance under its key.
    void SaveSettings(const CProfileLine& line);
    // The saved appearance of the key when there is one.
    bool FindSaved(LONG lineKey, ProfileLineSettings& out) const;
    // The viewer's analysis for new lines (null without a viewer).
    IUnknown* AnalysisSource() const;

    // ---- mouse and menu (ProfileInput.cpp) ----------------------------------------------------
    POINT MouseToLogical(LPARAM lParam, bool clampNegative) const;
    void OnLButtonDown(LPARAM lParam);
    void OnMouseMove(LPARAM lParam);
    void OnLButtonUp();
    void OnLButtonDblClk(LPARAM lParam);
    void OnRButtonDown(LPARAM lParam);
    bool OnSetCursor(HWND hWndCursor, UINT hitTest);
    // A table row's line at a logical point toggles; true when one did.
    bool ToggleRowAt(POINT logical);
    // The settings sheet, modally; the control is then marked dirty and redrawn.
    void ShowSettings();
    void RunMenuCommand(UINT id);

    // ---- resizing (ProfileDraw.cpp) -----------------------------------------------------------
    void ResizeToRect(const RECT& rect);

    // ---- members --------------------------------------------------------------------------------
    // The viewer connection.
    CComPtr<IQelIRViewer> m_spViewer;
    CComPtr<IQelAnalysis> m_spAnalysis;
    CComPtr<IQelImage> m_spImage;
    LONG m_bSinkAdvised = 0;
    DWORD m_dwSinkCookie = 0;
    ProfileLineList m_lines;
    ProfileLineSettingsMap m_savedSettings;
    CProfileAxis m_axis;
    std::unique_ptr<CProfilePlot> m_pPlot;
    // Drawing: the mouse's ratios of logical units to pixels in the last paint.
    float m_fMouseX = 1.0f;
    float m_fMouseY = 1.0f;
    // The mouse.
    POINT m_ptMouse{0, 0};
    LONG m_bCursorDrag = 0;
    // Guards the lines and the plot; re-entered on its own thread when an update redraws.
    CRITICAL_SECTION m_lock{};

    CViewerSink m_viewerSink{*this};
    com::ConnectionPoint m_cpProfileEvents{*this, IID__IQelProfileEvents};
};

// The profile's row in the server's class table.
inline constexpr com::ServerControl kQelProfileControl{107, 131473, u"1.0"};
inline constexpr com::ServerClass kQelProfileClass{&CLSID_QelProfile,
                                                   u"QelProfile Class",
                                                   u"QelGraphics.QelProfile.1",
                                                   u"QelGraphics.QelProfile",
                                                   u"Apartment",
                                                   &LIBID_QELGRAPHICSLib,
                                                   &com::CreatorOf<CQelProfile>,
                                                   &kQelProfileControl};
