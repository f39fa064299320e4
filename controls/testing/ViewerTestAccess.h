// The tests' window into a viewer's state: the members its behaviour turns on, and its two
// SDK sinks as the SDK calls them. A friend of CQelIRViewer; only tests include it.
#pragma once

#include "QelIRViewer.h"

struct ViewerTestAccess {
    static LONG& RenderPending(CQelIRViewer& v) { return v.m_bRenderPending; }
    static LONG& LayoutPending(CQelIRViewer& v) { return v.m_bLayoutPending; }
    static LONG& SinksAdvised(CQelIRViewer& v) { return v.m_bSinksAdvised; }
    static LONG& InTableUpdate(CQelIRViewer& v) { return v.m_bInTableUpdate; }
    static LONG& IsSequence(CQelIRViewer& v) { return v.m_bIsSequence; }
    static LONG& FocusState(CQelIRViewer& v) { return v.m_bFocusState; }
    static LONG& HoverTracking(CQelIRViewer& v) { return v.m_bHoverTracking; }
    static LONG& DropTargetRegistered(CQelIRViewer& v) { return v.m_bDropTargetRegistered; }
    static LONG& BorderVisible(CQelIRViewer& v) { return v.m_bBorderVisible; }
    // Non-zero while a sequence plays.
    static UINT& PlayTimer(CQelIRViewer& v) { return v.m_nPlayTimer; }
    static SHORT& CursorIndex(CQelIRViewer& v) { return v.m_nCursorIndex; }
    static HCURSOR PointerCursor(CQelIRViewer& v, int which) { return v.m_hPointerCursor[which]; }
    static SIZE& ZoomNum(CQelIRViewer& v) { return v.m_ZoomNum; }
    static SIZE& ZoomDen(CQelIRViewer& v) { return v.m_ZoomDen; }
    static HBITMAP BackBuffer(CQelIRViewer& v) { return v.m_hBackBuffer; }
    static RECT BackBufferRect(CQelIRViewer& v) { return v.m_rcBackBuffer; }
    static CResModuleW& ResourceModule(CQelIRViewer& v) { return v.m_resModule; }
    static SIZEL& Extent(CQelIRViewer& v) { return v.m_sizeExtent; }
    static RECT& PositionRect(CQelIRViewer& v) { return v.m_rcPos; }
    static BOOL RecomposeOnResize(CQelIRViewer& v) { return v.m_bRecomposeOnResize; }
    static CResizeTracker* Tracker(CQelIRViewer& v) { return v.m_pTracker.get(); }
    // The SDK object the viewer talks to (a test may put another in its place for a while).
    static CComPtr<IQelIRSDK>& Sdk(CQelIRViewer& v) { return v.m_spSdk; }
    static HRESULT AdviseSdkSinks(CQelIRViewer& v) { return v.AdviseSdkSinks(); }

    // The sequence player.
    static CComPtr<IUnknown>& SequenceSource(CQelIRViewer& v) { return v.m_spSequenceSource; }
    static LONG& TimerInterval(CQelIRViewer& v) { return v.m_nTimerInterval; }
    static float& TargetRate(CQelIRViewer& v) { return v.m_fTargetRate; }
    static LONG& PlayMode(CQelIRViewer& v) { return v.m_nPlayMode; }
    static LONG& ImageCount(CQelIRViewer& v) { return v.m_nImageCount; }
    static HWND Trackbar(CQelIRViewer& v) { return v.m_hTrackbar; }
    static HBITMAP StripBitmap(CQelIRViewer& v) { return v.m_hStripBitmap; }
    static qelviewer::CStripButton* PlayerButton(CQelIRViewer& v, int id) { return v.PlayerButton(id); }
    static bool PlayerWindowsExist(CQelIRViewer& v) { return v.PlayerWindowsExist(); }
    // The layout a new image runs: the sequence's state, the windows, the trackbar.
    static void LayoutPlayer(CQelIRViewer& v)
    {
        v.LayoutPlayer();
        v.UpdateTrackbarRange();
    }

    // The sinks the viewer connects to its SDK object, as IDispatch (what the SDK calls).
    static IDispatch* MgrSink(CQelIRViewer& v) { return static_cast<_IQelMgrEvents*>(&v.m_mgrSink); }
    static IDispatch* GuiSink(CQelIRViewer& v) { return static_cast<_IQelGUIEvents*>(&v.m_guiSink); }
};
