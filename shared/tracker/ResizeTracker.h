// The resize tracker a control shows while it has the focus: a frame with handles drawn on
// the control's back buffer, hit testing and cursors for the handles, and a modal drag
// that resizes the rectangle and tells the control afterwards.
//
// The tracker is control code only (windows, capture, cursors, the profile); it sits
// beside the drawing-context wrapper rather than in it, because the wrapper is also
// compiled into the SDK, which has no use for it.
#pragma once

#include "qeldc/QelDC.h"
#include "win/gdi.h"
#include "win/types.h"
#include "win/window.h"

// Sent (not posted) to the tracked window after a drag changed the rectangle; no
// arguments. The window reads the tracker's rectangle when it handles it.
#define WM_TRACKER_RESIZED 18029u

class CResizeTracker {
public:
    // Style bits.
    enum StyleFlags : UINT {
        solidLine = 1,
        dottedLine = 2,
        hatchedBorder = 4,
        resizeInside = 8,
        resizeOutside = 16,
        hatchInside = 32,
        // The middle neither moves the rectangle nor shows the move cursor.
        inertMiddle = 64,
    };

    // Hit codes.
    enum TrackerHit : int {
        hitNothing = -1,
        hitTopLeft = 0,
        hitTopRight = 1,
        hitBottomRight = 2,
        hitBottomLeft = 3,
        hitTop = 4,
        hitRight = 5,
        hitBottom = 6,
        hitLeft = 7,
        hitMiddle = 8,
    };

    // Handles of the shared size; minimum size twice that in both directions.
    CResizeTracker(const RECT& rect, UINT nStyle);
    virtual ~CResizeTracker();

    CResizeTracker(const CResizeTracker&) = delete;
    CResizeTracker& operator=(const CResizeTracker&) = delete;

    // The virtual operations, in their slot order (after the destructor).
    // Bit i set: handle i is shown and hit.
    virtual UINT GetHandleMask() const;
    // Keeps the rectangle being dragged by a handle (the tracker's own) at least the
    // minimum size.
    virtual void AdjustRect(int nHandle, RECT* lpRect);
    // The drag feedback: the frame of the rectangle (client coordinates of hWnd) drawn on
    // pDC, which belongs to hWndClipTo when that is given.
    virtual void DrawTrackerRect(const RECT* lpRect, HWND hWndClipTo, CQelDC* pDC, HWND hWnd);
    // Called whenever a drag changed the rectangle; does nothing here.
    virtual void OnChangedRect(const RECT& rectOld);
    // The shared size, limited to half the smaller side of the rectangle (the tracker's
    // when null) unless the handles are outside.
    virtual int GetHandleSize(const RECT* lpRect = nullptr) const;

    // Draws the frame, hatching and handles on a back buffer, in device pixels.
    void Draw(CQelDC* pDC) const;
    // For WM_SETCURSOR: in the client area (hit-test code 1) sets the cursor of what lies
    // under the cursor position; false when nothing of the tracker is there.
    BOOL SetCursor(HWND hWnd, UINT nHitTest) const;
    int HitTest(POINT point) const;
    int HitTestHandles(POINT point) const;
    // Runs the drag from a point on a handle until the button goes up (accepted) or Escape
    // or the right button cancels it. True when the rectangle changed; after a drag that
    // moved it, WM_TRACKER_RESIZED has been sent to hWnd.
    BOOL Track(HWND hWnd, POINT point, BOOL bAllowInvert = FALSE, HWND hWndClipTo = nullptr);
    void GetTrueRect(RECT* lpTrueRect) const;
    void GetHandleRect(int nHandle, RECT* lpHandleRect) const;

    UINT m_nStyle;
    RECT m_rect;
    SIZE m_sizeMin;
    int m_nHandleSize;
    BOOL m_bTracking;
    BOOL m_bAllowInvert;
    RECT m_rectLast;
    SIZE m_sizeLast;
    BOOL m_bErase;
    BOOL m_bFinalErase;

private:
    // The handle seen on the screen when the rectangle is inverted.
    int NormalizeHit(int nHandle) const;
    // Which of the rectangle's fields a handle's drag sets: indexes 0-3 of left, top,
    // right, bottom, -1 for an axis it leaves alone.
    void GetModifiedFields(int nHandle, int* pxField, int* pyField) const;
};

// The handle size trackers share: [windows] "oleinplaceborderwidth" of the profile, 4
// without it; read once per process.
int QelTrackerHandleSize();
// Reads the profile's value again and makes it the shared size.
int QelTrackerReadHandleSize();
// Replaces the shared size (for new trackers).
void QelTrackerSetHandleSize(int nSize);
