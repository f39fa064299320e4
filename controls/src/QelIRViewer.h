// The IR viewer control: one radiometric image (or sequence) in a document, with its own
// SDK object, dialog manager and table manager. The viewer stands between the SDK and
// everybody else: it draws the SDK's rendering with a frame around it, turns mouse and keys
// into the SDK's gestures, passes every SDK update on to its own event sinks and its table
// manager, and resizes through its tracker keeping the image's aspect.
//
// The code is spread over files of one concern each:
//   QelIRViewer.cpp   the object: construction, creation of the three servers, window
//                     creation and destruction, the interface members
//   ViewerEvents.cpp  the SDK's two event sinks, the viewer's own events, cursors, focus
//   ViewerDraw.cpp    the coordinate system, the paint path, the metafile, the panel layout
//   ViewerInput.cpp   mouse and keys, hover, resizing through the tracker
//   ViewerPersist.cpp the viewer's stream in a document (its layout in ViewerStream.h)
//   ViewerDrop.cpp    opening images from the dialog and from drops
//   ViewerPlayer.cpp  the sequence player (its buttons, trackbar and play timer) and
//                     the voice annotation
#pragma once

#include <array>
#include <memory>
#include <string>

#include "FrameRateMeter.h"
#include "StripButton.h"

#include "QELSDK.h"
#include "QelControlBase.h"
#include "QelGraphics.h"
#include "QelIRDlgMgr.h"
#include "QelTables.h"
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
#include "ViewerStream.h"
#include "win/types.h"

namespace qelviewer {

// Child-window ids of the sequence player.
inline constexpr int kFirstPlayerButtonId = 12244;  // 12244-12251, then the loop button 12253
inline constexpr int kTrackbarId = 12252;
inline constexpr int kLoopButtonId = 12253;
inline constexpr int kPlayerButtonCount = 9;
// The play timer's id, and the scroll code of a trackbar drag's end.
inline constexpr UINT_PTR kPlayTimerId = 12000;

// The SDK's update kinds and change flags the viewer looks at.
inline constexpr LONG kUpdateKindImage = 100;
inline constexpr LONG kUpdateKindDisabledItems = 103;
inline constexpr LONG kUpdateNewImage = 0x1;
inline constexpr LONG kUpdateImageData = 0x2;
inline constexpr LONG kUpdateUnits = 0x10;
inline constexpr LONG kUpdateDrawTool = 0x8000000;

// Cursor codes of SetQelMouseCursor: 0-12 system cursors, 13 none, 14 and 15 the
// viewer's pointer; anything else leaves the cursor alone.
inline constexpr SHORT kCursorHidden = 13;
inline constexpr SHORT kCursorPointerA = 14;
inline constexpr SHORT kCursorPointerB = 15;

// Where one frame goes, in the viewer's logical coordinates (0.1 mm, y up): the image
// area, and below it the sequence player's panel with its buttons and trackbar when the
// panel is shown.
struct ViewerLayout {
    RECT image{};  // what DrawContent is given
    bool hasPanel = false;
    RECT panel{};
    // first image, fast backward, step backward, play/pause, step forward, stop, fast
    // forward, last image, loop
    std::array<RECT, kPlayerButtonCount> buttons{};
    RECT trackbar{};
};

// The layout of a frame whose bounds, converted to logical coordinates, are `logical`
// (top at the larger y). The panel is there only for a sequence whose player windows exist,
// in bounds more than 60 units high and at least 386 units wide.
ViewerLayout ComputeViewerLayout(const RECT& logical, bool isSequence, bool playerWindowsExist);

}  // namespace qelviewer

class CQelIRViewer : public CQelControlBase<CQelIRViewer, IQelIRViewer3, CCopyDropTarget> {
    using Base = CQelControlBase<CQelIRViewer, IQelIRViewer3, CCopyDropTarget>;

public:
    static constexpr auto interfaces = Base::Interfaces<IQelIRViewer2, IQelIRViewer>();

    CQelIRViewer();
    ~CQelIRViewer() override;
    CQelIRViewer(const CQelIRViewer&) = delete;
    CQelIRViewer& operator=(const CQelIRViewer&) = delete;

    // Creates the SDK object, the dialog manager and the table manager; a failure ends
    // the creation of the viewer with that HRESULT.
    HRESULT FinalConstruct();
    void FinalRelease();

    // ---- IQelIRViewer ----------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE get_IRIdentifier(LONG* pVal) override;
    HRESULT STDMETHODCALLTYPE get_IQelAnalysis(IUnknown** pVal) override;
    HRESULT STDMETHODCALLTYPE get_IQelDib(IUnknown** pVal) override;
    HRESULT STDMETHODCALLTYPE get_IQelEventMgr(IUnknown** pVal) override;
    HRESULT STDMETHODCALLTYPE get_IQelImage(IUnknown** pVal) override;
    HRESULT STDMETHODCALLTYPE get_IQelSound(IUnknown** pVal) override;
    HRESULT STDMETHODCALLTYPE SetDrawTool(SHORT DrawTool, SHORT* pOldTool) override;
    HRESULT STDMETHODCALLTYPE OpenImage(LONG* plError) override;  // ViewerDrop.cpp
    HRESULT STDMETHODCALLTYPE CreateNewIdentifier(LONG* pIdentifier) override;
    HRESULT STDMETHODCALLTYPE GetVersion(BSTR* pstrVersion) override;
    HRESULT STDMETHODCALLTYPE get_IQelTableMgr(IUnknown** pVal) override;
    HRESULT STDMETHODCALLTYPE get_QelDirty(SHORT* pVal) override;
    HRESULT STDMETHODCALLTYPE put_QelDirty(SHORT newVal) override;
    // ---- IQelIRViewer2 ---------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE get_FocusState(SHORT* pbFocus) override;
    // ---- IQelIRViewer3 ---------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE get_BorderColor(OLE_COLOR* pVal) override;
    HRESULT STDMETHODCALLTYPE put_BorderColor(OLE_COLOR newVal) override;
    HRESULT STDMETHODCALLTYPE get_BorderStyle(LONG* pVal) override;
    HRESULT STDMETHODCALLTYPE put_BorderStyle(LONG newVal) override;
    HRESULT STDMETHODCALLTYPE put_BorderWidth(LONG newVal) override;
    HRESULT STDMETHODCALLTYPE get_BorderWidth(LONG* pVal) override;
    HRESULT STDMETHODCALLTYPE put_BorderVisible(VARIANT_BOOL newVal) override;
    HRESULT STDMETHODCALLTYPE get_BorderVisible(VARIANT_BOOL* pVal) override;
    HRESULT STDMETHODCALLTYPE get_IQelPalette(IUnknown** pVal) override;
    HRESULT STDMETHODCALLTYPE get_IQelIsotherm(IUnknown** pVal) override;
    HRESULT STDMETHODCALLTYPE ConnectClients(LONG* plError) override;
    HRESULT STDMETHODCALLTYPE DisconnectClients(LONG* plError) override;
    HRESULT STDMETHODCALLTYPE QelPlaySound(LONG* plError) override;   // ViewerPlayer.cpp
    HRESULT STDMETHODCALLTYPE QelStopSound(LONG* plError) override;   // ViewerPlayer.cpp
    HRESULT STDMETHODCALLTYPE QelPauseSound(LONG* plError) override;  // ViewerPlayer.cpp
    HRESULT STDMETHODCALLTYPE get_IQelIRDlgMgr(IUnknown** pVal) override;
    HRESULT STDMETHODCALLTYPE SetTemperatureUnit(SHORT nTempUnit, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE SetDistanceUnit(SHORT nDistUnit, LONG* plError) override;
    HRESULT STDMETHODCALLTYPE ReplaceAndUpdate(LONG* plError) override;
    // WindowCreated and IQelTracker are every control's.

    // ---- IDropTarget: the drop itself (ViewerDrop.cpp) ----------------------------------------
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;

    // ---- IDataObject: the metafile picture (ViewerDraw.cpp) -------------------------------
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) override;

    // ---- drawing (ViewerDraw.cpp) ------------------------------------------------------------
    // The viewer's logical coordinate system on a wrapper: MM_ANISOTROPIC, the window extent
    // the extent in screen pixels, the viewport from the attribute DC's LOGPIXELS and the
    // zoom of the last draw (0.1 mm per unit, y up).
    void SetupMapping(CQelDC& dc);
    // One frame in logical coordinates: white ground, the SDK's image inset by 10 units,
    // the printed border (when printing), the caption.
    void DrawContent(CQelDC& dc, LONG l, LONG t, LONG r, LONG b);
    // SetupMapping, the device rectangle brought to logical units, DrawContent.
    void DrawToDC(CQelDC& dc, const RECT& rcDevice);

    // ---- what the viewer is and holds ----------------------------------------------------
    IQelIRSDK* Sdk() const { return m_spSdk; }
    IQelIRDlg* DialogManager() const { return m_spDlgMgr; }
    IQelTableManager2* TableManager() const { return m_spTableMgr; }

    // The two SDK sinks (ViewerEvents.cpp): each forwards to the viewer.
    class CMgrSink final : public _IQelMgrEventsSink {
    public:
        explicit CMgrSink(CQelIRViewer& viewer) : viewer_(viewer) {}
        void Updated(LONG nMsg, LONG nEvents, LONG wParam, LONG lParam) override;

    private:
        CQelIRViewer& viewer_;
    };
    class CGuiSink final : public _IQelGUIEventsSink {
    public:
        explicit CGuiSink(CQelIRViewer& viewer) : viewer_(viewer) {}
        void QelInvalidate(SHORT left, SHORT top, SHORT right, SHORT bottom) override;
        void SetMouseCapture() override;
        void ReleaseMouseCapture() override;
        void SetQelMouseCursor(SHORT nCursor) override;
        // Hints are the dialog manager's business.
        void QelIRSDKHint(LONG, LONG, LONG) override {}

    private:
        CQelIRViewer& viewer_;
    };

protected:
    const com::ServerClass& ClassRow() const override;
    const IID* SourceInterface() const override { return &IID__IQelIRViewerEvents; }
    // The record archive with the foreign blocks, and the older layout (ViewerPersist.cpp).
    HRESULT IPersistStreamInit_Load(IStream* pStm) override;
    HRESULT IPersistStreamInit_Save(IStream* pStm, BOOL fClearDirty) override;
    bool ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    // The paint path with its back buffer (ViewerDraw.cpp).
    HRESULT DrawScoped(CControlDrawScope& scope, const ole::DrawInfo& di) override;

private:
    friend struct ViewerTestAccess;  // the tests' window into the state below

    // ---- window messages (QelIRViewer.cpp) -----------------------------------------------
    void OnCreate();
    void OnDestroy();

    // ---- events (ViewerEvents.cpp) -------------------------------------------------------
    // The SDK's update, arguments in the order the manager sink received them.
    void OnSdkUpdated(LONG a1, LONG a2, LONG a3, LONG a4);
    void OnQelInvalidate();
    void OnSetMouseCapture();
    void OnReleaseMouseCapture();
    void OnSetQelMouseCursor(SHORT nCursor);
    // Applies the stored cursor index; false when the code names no cursor.
    bool ApplyCursor();
    void OnSetFocus();
    void OnKillFocus();
    // WM_SETCURSOR: true when handled (for the viewer's own window).
    bool OnSetCursorMessage(HWND hWndCursor);
    // Redraws as the SDK's QelInvalidate asks: the repaint requests coalesce until the next
    // paint that renders.
    void RequestRender();
    HRESULT AdviseSdkSinks();
    void UnadviseSdkSinks();
    void FireCreated();
    void FireDestroyed();
    void FireFocus(LONG bFocus);
    void FireUpdated(LONG a1, LONG a2, LONG a3, LONG a4);
    void FireDrawToolChanged(SHORT tool);
    void FireSoundEnd();
    // Asks the container to redraw the control (border puts).
    void RedrawForContainer();

    // ---- mouse and keys (ViewerInput.cpp): true when handled; false sends the message on
    // to default processing ----------------------------------------------------------------
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam);
    bool OnLButtonUp(WPARAM wParam, LPARAM lParam);
    bool OnLButtonDblClk(WPARAM wParam, LPARAM lParam);
    bool OnRButtonDown(WPARAM wParam, LPARAM lParam);
    bool OnRButtonUp(WPARAM wParam, LPARAM lParam);
    bool OnRButtonDblClk(WPARAM wParam, LPARAM lParam);
    bool OnMouseMove(WPARAM wParam, LPARAM lParam);
    bool OnMouseHover(WPARAM wParam, LPARAM lParam);
    bool OnMouseLeave();
    bool OnKeyDown(WPARAM wParam, LPARAM lParam);
    bool OnKeyUp(WPARAM wParam, LPARAM lParam);
    // A client point of a mouse message in logical coordinates (the zoom of the last paint).
    POINT ClientToLogical(LPARAM lParam);
    // The tracker's new rectangle: the size of the image's best fit, told to the site.
    void ApplyTrackerRect(const RECT& rect);

    // ---- persistence (ViewerPersist.cpp) ------------------------------------------------------
    qelviewer::ViewerStreamState StreamState() const;
    void ApplyStreamState(const qelviewer::ViewerStreamState& state);
    // The SDK's block was read: the sequence flag, and for a sequence the player's layout.
    void OnStreamSdkLoaded(bool currentLayout);

    // ---- the sequence player and sound (ViewerPlayer.cpp) ---------------------------------
    // Reads the sequence state, shows, hides or makes the player windows.
    void LayoutPlayer();
    void UpdateTrackbarRange();
    void UpdateTrackbarPosition();
    // The nine buttons and the trackbar exist (they are made by the player).
    bool PlayerWindowsExist() const;
    void DestroyPlayerWindows();
    // Places the player windows in the rectangles of the layout (device units of dc).
    void PlacePlayerWindows(CQelDC& dc, const qelviewer::ViewerLayout& layout);
    void CreatePlayerWindows();
    // The player's messages: true when handled.
    bool OnPlayerCommand(int id);
    bool OnPlayerScroll(WPARAM wParam, LPARAM lParam);
    void OnPlayTimer();
    bool OnPlayerDrawItem(const DRAWITEMSTRUCT* dis);
    void StartPlayTimer();
    // Ends playback: the timer goes, the tables are updated once for the image shown.
    void StopPlaying();
    // The play/stop button shows play (false) or pause (true).
    void ShowPauseImage(bool pause);
    qelviewer::CStripButton* PlayerButton(int id);
    // The image interfaces the player works on: the SDK object's.
    CComPtr<IQelImage3> SequenceImage() const;

    // ---- opening and dropping images (ViewerDrop.cpp) -------------------------------------
    // Opens the first shell file, or a copy of the first virtual file, of a drop; the effect
    // is always the copy, whatever became of it.
    DWORD DropImage(IDataObject* pDataObj);
    // The copy of a dropped single image goes with its folder once the viewer shows another
    // file or ends.
    void ReleaseDropCopy();

    // ---- members, in the order of the viewer's data model --------------------------------
    OLE_COLOR m_clrBorderColor = 0;
    LONG m_nBorderStyle = 0;  // GDI pen style
    LONG m_bBorderVisible = 1;
    LONG m_nBorderWidth = 1;  // logical units
    // What of the frame the back buffer holds: 0 none, 1 the frame, 2 the frame and tracker.
    LONG m_nFrameInBuffer = 0;
    LONG m_bRenderPending = 1;
    CComPtr<IQelIRSDK> m_spSdk;
    CComPtr<IQelIRDlg> m_spDlgMgr;
    LONG m_bSinksAdvised = 0;
    SHORT m_nCursorIndex = 0;
    LONG m_bFocusState = 0;
    LONG m_bHoverTracking = 0;
    UINT m_nPlayTimer = 0;
    qelviewer::CFrameRateMeter m_frameRate;
    float m_fTargetRate = 25.0f;
    LONG m_nTimerInterval = 40;
    LONG m_bIsSequence = 0;
    LONG m_bLayoutPending = 1;
    LONG m_nImageCount = 0;
    LONG m_bInTableUpdate = 0;
    LONG m_nPlayMode = 0;  // 0 play forward, 1 fast forward, 2 fast backward
    HWND m_hTrackbar = nullptr;
    // The nine player buttons in the panel's order (first image ... loop); the stop button
    // owns the strip bitmap, the others share it.
    std::array<qelviewer::CStripButton, qelviewer::kPlayerButtonCount> m_playerButtons;
    HBITMAP m_hStripBitmap = nullptr;
    // Where the player's image interfaces come from when not the SDK object (tests).
    CComPtr<IUnknown> m_spSequenceSource;
    HCURSOR m_hPointerCursor[2]{nullptr, nullptr};  // cursor codes 14 and 15
    CComPtr<IQelTableManager2> m_spTableMgr;
    LONG m_bDropTargetRegistered = 0;
    // While the right button's press is with the SDK; set when a menu opened meanwhile, until
    // the release it took (or the next press).
    LONG m_bRButtonPressing = 0;
    LONG m_bMenuTookRelease = 0;
    // The copy of a dropped virtual file the viewer shows, when that is a single image.
    std::u16string m_strDropCopy;

    // The sinks' connections on the SDK, and the viewer's own connection points.
    CMgrSink m_mgrSink{*this};
    CGuiSink m_guiSink{*this};
    DWORD m_dwMgrCookie = 0;
    DWORD m_dwGuiCookie = 0;
    com::ConnectionPoint m_cpPropertyNotify{*this, IID_IPropertyNotifySink};
    com::ConnectionPoint m_cpViewerEvents{*this, IID__IQelIRViewerEvents};
};

// The viewer's row in the server's class table.
inline constexpr com::ServerControl kQelIRViewerControl{101, 131473, u"1.0"};
inline constexpr com::ServerClass kQelIRViewerClass{&CLSID_QelIRViewer,
                                                    u"QelIRViewer Class",
                                                    u"QelGraphics.QelIRViewer.1",
                                                    u"QelGraphics.QelIRViewer",
                                                    u"Apartment",
                                                    &LIBID_QELGRAPHICSLib,
                                                    &com::CreatorOf<CQelIRViewer>,
                                                    &kQelIRViewerControl};
