/*
 * Draws a tracking rectangle with an optional solid or dotted line, inner hatching, a hatched
 * border and up to eight sizing handles, hit-tests points against it and sets the matching cursor.
 * Track runs its own message loop while the mouse is captured, moving or resizing m_rect, drawing
 * each drag frame through DrawTrackerRect and holding a minimum size through AdjustRect. The
 * kHandles table drives all three: where each handle sits, which handle it becomes when the
 * rectangle is inverted, and which edges a drag of it moves. A process-wide handle size, first
 * read from the profile, is copied into each tracker when it is made. The brushes, pen and cursors
 * are built once and shared by every tracker.
 */
#include "tracker/ResizeTracker.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "win/dialog.h"
#include "win/profile.h"

namespace {

// WM_SETCURSOR's hit-test code of the client area.
constexpr UINT kHitClient = 1;
// Used when the profile has no handle size; a tracker's minimum size is twice the handle size, 8 x
// 8 with this default.
constexpr int kDefaultHandleSize = 4;
// The index of the arrow cursor in SharedObjects::cursors, after the nine cursors used for hit
// codes.
constexpr int kArrowCursor = 9;
// The hatched border's raster operation: the inverted pattern.
constexpr DWORD kInvertedPattern = 0x000F0001u;

// The rectangle's fields by index, as the handle table names them.
enum Field { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3 };

// Any index other than 0 to 2 gives bottom, so callers must rule out -1, the "no field" value,
// before calling.
LONG& field(RECT& rect, int index)
{
    switch (index) {
    case kLeft: return rect.left;
    case kTop: return rect.top;
    case kRight: return rect.right;
    default: return rect.bottom;
    }
}

// x and y name the edges the handle starts from; a centre flag of 1 puts it halfway along that
// axis; an offset of -1 moves it one handle size back so it lies inside the right or bottom edge;
// mirrorX and mirrorY give the handle it becomes when that axis is flipped.
struct HandleInfo {
    Field x;
    Field y;
    int centreX;
    int centreY;
    int offsetX;
    int offsetY;
    int mirrorX;
    int mirrorY;
};

// Where each handle sits and which handle it turns into when the rectangle is inverted.
constexpr HandleInfo kHandles[8] = {
    {kLeft, kTop, 0, 0, 0, 0, 1, 3},      {kRight, kTop, 0, 0, -1, 0, 0, 2},
    {kRight, kBottom, 0, 0, -1, -1, 3, 1}, {kLeft, kBottom, 0, 0, 0, -1, 2, 0},
    {kLeft, kTop, 1, 0, 0, 0, 4, 6},      {kRight, kTop, 0, 1, -1, 0, 7, 5},
    {kLeft, kBottom, 1, 0, 0, -1, 6, 4},  {kLeft, kTop, 0, 1, 0, 0, 5, 7},
};

// For a field being dragged: the opposite field, and the direction of the size from it.
struct Opposite {
    // across is the edge a minimum size is measured from; sign is +1 when the dragged edge
    // normally lies after it (right, bottom) and -1 when before (left, top).
    Field across;
    int sign;
};
constexpr Opposite kOpposite[4] = {{kRight, 1}, {kBottom, 1}, {kLeft, -1}, {kTop, -1}};

RECT normalized(const RECT& rect)
{
    return RECT{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
                std::max(rect.top, rect.bottom)};
}

// Negative for an inverted rectangle; callers take std::abs where only the size matters.
LONG width(const RECT& rect) { return rect.right - rect.left; }
LONG height(const RECT& rect) { return rect.bottom - rect.top; }

// Both corners, the second only when the first was converted.
void client_to_screen(HWND hWnd, RECT& rect)
{
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    if (::ClientToScreen(hWnd, &corners[0])) ::ClientToScreen(hWnd, &corners[1]);
    rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

void screen_to_client(HWND hWnd, RECT& rect)
{
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    if (::ScreenToClient(hWnd, &corners[0])) ::ScreenToClient(hWnd, &corners[1]);
    rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// The profile's handle size. A value too large for the handle arithmetic is held at a
// size no screen needs.
int profile_handle_size()
{
    // GetProfileIntW returns a UINT, so the minimum is taken unsigned and the cast back to int
    // cannot overflow.
    constexpr UINT kLargest = 1000;
    return static_cast<int>(
        std::min(::GetProfileIntW(u"windows", u"oleinplaceborderwidth", kDefaultHandleSize), kLargest));
}

std::atomic<int>& shared_handle_size()
{
    // Built from the profile on the first call only; later reads go through
    // QelTrackerReadHandleSize or QelTrackerSetHandleSize.
    static std::atomic<int> size{profile_handle_size()};
    return size;
}

// A brush of an 8 x 8 monochrome pattern, one 16-bit row a line; null when it cannot be
// made.
HBRUSH pattern_brush(const WORD (&rows)[8])
{
    HBITMAP pattern = ::CreateBitmap(8, 8, 1, 1, rows);
    if (!pattern) return nullptr;
    HBRUSH brush = ::CreatePatternBrush(pattern);
    ::DeleteObject(pattern);
    return brush;
}

constexpr WORD kHatchRows[8] = {0x1111, 0x2222, 0x4444, 0x8888, 0x1111, 0x2222, 0x4444, 0x8888};

// What every tracker draws and points with, made once. A part that could not be made
// stays null and is left out.
struct SharedObjects {
    HBRUSH hatchBrush = pattern_brush(kHatchRows);
    HPEN dottedPen = ::CreatePen(PS_DOT, 0, RGB(0, 0, 0));
    // Indices 0 to 7 follow kHandles' order, with corners alternating between the two diagonal
    // cursors and the middle handles between vertical and horizontal ones. Index 8 is the four-way
    // move cursor and index 9 the arrow that kArrowCursor picks.
    HCURSOR cursors[10] = {
        ::LoadCursorW(nullptr, IDC_SIZENWSE), ::LoadCursorW(nullptr, IDC_SIZENESW),
        ::LoadCursorW(nullptr, IDC_SIZENWSE), ::LoadCursorW(nullptr, IDC_SIZENESW),
        ::LoadCursorW(nullptr, IDC_SIZENS),   ::LoadCursorW(nullptr, IDC_SIZEWE),
        ::LoadCursorW(nullptr, IDC_SIZENS),   ::LoadCursorW(nullptr, IDC_SIZEWE),
        ::LoadCursorW(nullptr, IDC_SIZEALL),  ::LoadCursorW(nullptr, IDC_ARROW),
    };
};

const SharedObjects& shared_objects()
{
    // Built on first use and kept for the life of the process; Draw checks each brush or pen for
    // null before using it.
    static const SharedObjects objects;
    return objects;
}

// Sets the window origin of both contexts of a wrapper.
void set_window_org(CQelDC& dc, int x, int y)
{
    // When both handles are the same context it is set once, through the attribute context.
    if (dc.m_hDC && dc.m_hDC != dc.m_hAttribDC) ::SetWindowOrgEx(dc.m_hDC, x, y, nullptr);
    if (dc.m_hAttribDC) ::SetWindowOrgEx(dc.m_hAttribDC, x, y, nullptr);
}

}  // namespace

// Rereads the profile and makes it the size of trackers made from now on; trackers that already
// exist keep the size copied at construction.
int QelTrackerReadHandleSize()
{
    const int size = profile_handle_size();
    shared_handle_size().store(size);
    return size;
}

int QelTrackerHandleSize() { return shared_handle_size().load(); }

void QelTrackerSetHandleSize(int nSize) { shared_handle_size().store(nSize); }

// CResizeTracker

CResizeTracker::CResizeTracker(const RECT& rect, UINT nStyle)
    : m_nStyle(nStyle), m_rect(rect), m_sizeMin{}, m_nHandleSize(QelTrackerHandleSize()), m_bTracking(FALSE),
      m_bAllowInvert(FALSE), m_rectLast{}, m_sizeLast{}, m_bErase(FALSE), m_bFinalErase(FALSE)
{
    // The minimum is set after m_nHandleSize so that it follows the size copied from the shared
    // value.
    m_sizeMin = SIZE{m_nHandleSize * 2, m_nHandleSize * 2};
}

CResizeTracker::~CResizeTracker() = default;

UINT CResizeTracker::GetHandleMask() const
{
    // The four corner bits are always on. Middle handles appear only when the side leaves more
    // than 4 pixels beyond three handles: with size 4, a width of 20 gives 20 - 12 = 8, so bits 4
    // and 6 are set, while a width of 16 gives 4 and they are not.
    UINT mask = 0x0F;
    const int size = m_nHandleSize * 3;
    if (std::abs(width(m_rect)) - size > 4) mask |= 0x50;
    if (std::abs(height(m_rect)) - size > 4) mask |= 0xA0;
    return mask;
}

int CResizeTracker::GetHandleSize(const RECT* lpRect) const
{
    if (!lpRect) lpRect = &m_rect;
    int size = m_nHandleSize;
    // Inside handles shrink so that two fit across the smaller side. With size 4 and a 6 x 20
    // rectangle, 8 > 6, so the size becomes 3; outside handles keep their full size.
    if (!(m_nStyle & resizeOutside)) {
        const LONG smaller = std::min(std::abs(width(*lpRect)), std::abs(height(*lpRect)));
        if (size * 2 > smaller) size = static_cast<int>(smaller / 2);
    }
    return size;
}

void CResizeTracker::GetTrueRect(RECT* lpTrueRect) const
{
    if (!lpTrueRect) return;
    RECT rect = normalized(m_rect);
    int inflate = 0;
    // With size 4, a dotted line and outside handles, the rectangle grows by 3 for the handles and
    // 1 for the line, 4 on every side.
    if (m_nStyle & (resizeOutside | hatchedBorder)) inflate += GetHandleSize() - 1;
    if (m_nStyle & (solidLine | dottedLine)) ++inflate;
    ::InflateRect(&rect, inflate, inflate);
    *lpTrueRect = rect;
}

int CResizeTracker::NormalizeHit(int nHandle) const
{
    // Codes outside the handle range, such as middle or nothing, pass through unchanged. X is
    // mirrored first and Y is then applied to the result: handle 0 on a rectangle inverted on both
    // axes becomes 1 and then 2.
    if (nHandle < hitTopLeft || nHandle > hitLeft) return nHandle;
    if (width(m_rect) < 0) nHandle = kHandles[nHandle].mirrorX;
    if (height(m_rect) < 0) nHandle = kHandles[nHandle].mirrorY;
    return nHandle;
}

void CResizeTracker::GetHandleRect(int nHandle, RECT* lpHandleRect) const
{
    if (!lpHandleRect) return;
    *lpHandleRect = RECT{};
    if (nHandle < hitTopLeft || nHandle > hitLeft) return;
    RECT rect = normalized(m_rect);
    if (m_nStyle & (solidLine | dottedLine)) ::InflateRect(&rect, 1, 1);
    // The rectangle was normalized, so the handle is the one seen there.
    nHandle = NormalizeHit(nHandle);
    const int size = GetHandleSize();
    // Outside handles are pushed out so that each one lies beyond the rectangle's edge.
    if (m_nStyle & resizeOutside) ::InflateRect(&rect, size - 1, size - 1);
    const HandleInfo& info = kHandles[nHandle];
    // For handle 4 on a rectangle 0..100 with size 4: left = 0 + 0 + (100 - 4) / 2 = 48, so the
    // handle spans 48..52. For handle 1: left = right - 4, so it lies inside the right edge.
    const LONG left = field(rect, info.x) + size * info.offsetX + info.centreX * (width(rect) - size) / 2;
    const LONG top = field(rect, info.y) + size * info.offsetY + info.centreY * (height(rect) - size) / 2;
    *lpHandleRect = RECT{left, top, left + size, top + size};
}

int CResizeTracker::HitTestHandles(POINT point) const
{
    RECT rect{};
    GetTrueRect(&rect);
    if (!::PtInRect(&rect, point)) return hitNothing;
    const UINT mask = GetHandleMask();
    // Handles are tried in bit order, corners first, and the first one that holds the point wins
    // where handles overlap.
    for (int i = 0; i < 8; ++i) {
        if (!(mask & (1u << i))) continue;
        GetHandleRect(i, &rect);
        if (::PtInRect(&rect, point)) return i;
    }
    // With a hatched border, any point in the true rectangle that is not on a handle drags the
    // whole rectangle.
    if (m_nStyle & hatchedBorder) return hitMiddle;
    // Between the handles but off the rectangle is nothing.
    rect = normalized(m_rect);
    ::InflateRect(&rect, 1, 1);
    return ::PtInRect(&rect, point) ? hitMiddle : hitNothing;
}

int CResizeTracker::HitTest(POINT point) const
{
    RECT rect{};
    GetTrueRect(&rect);
    if (!::PtInRect(&rect, point)) return hitNothing;
    // Without resize handles, the whole true rectangle counts as middle.
    if (m_nStyle & (resizeInside | resizeOutside)) return HitTestHandles(point);
    return hitMiddle;
}

BOOL CResizeTracker::SetCursor(HWND hWnd, UINT nHitTest) const
{
    if (nHitTest != kHitClient) return FALSE;
    POINT point{};
    ::GetCursorPos(&point);
    ::ScreenToClient(hWnd, &point);
    // Always tests handles, whatever the style; a negative code (nothing) leaves the cursor to the
    // caller.
    int hit = HitTestHandles(point);
    if (hit < 0) return FALSE;
    hit = NormalizeHit(hit);
    if (hit == hitMiddle) {
        const bool inside = ::PtInRect(&m_rect, point) != FALSE;
        // An inert middle, or the hatched border outside the rectangle, shows the arrow and not
        // the move cursor.
        if ((inside && (m_nStyle & inertMiddle)) || (!inside && (m_nStyle & hatchedBorder))) hit = kArrowCursor;
    }
    ::SetCursor(shared_objects().cursors[hit]);
    return TRUE;
}

void CResizeTracker::GetModifiedFields(int nHandle, int* pxField, int* pyField) const
{
    // A move is handled like the top-left corner, so left and top follow the mouse, and Track then
    // rebuilds right and bottom from the starting size.
    if (nHandle == hitMiddle) nHandle = hitTopLeft;
    const HandleInfo& info = kHandles[nHandle];
    // A handle that is its own mirror on an axis sits in the middle of that axis.
    *pxField = info.mirrorX != nHandle ? info.x : -1;
    *pyField = info.mirrorY != nHandle ? info.y : -1;
}

void CResizeTracker::AdjustRect(int nHandle, RECT* lpRect)
{
    (void)lpRect;
    // Only the real handles are limited; a move keeps its size, and other codes are ignored. The
    // rectangle changed is always m_rect.
    if (nHandle == hitMiddle || nHandle < hitTopLeft || nHandle > hitMiddle) return;
    int xField = -1;
    int yField = -1;
    GetModifiedFields(nHandle, &xField, &yField);
    // With a minimum of 8 and a right edge dragged to width 5, the edge is set to left + 8. If
    // inverting is allowed and the width is -5, the direction is -1 and right becomes left - 8,
    // which keeps the inversion. Without inverting, -5 counts as too small and right becomes left
    // + 8.
    const auto enforce = [&](int index, LONG size, LONG minimum) {
        if (index < 0) return;
        const LONG checked = m_bAllowInvert ? std::abs(size) : size;
        if (checked >= minimum) return;
        const LONG direction = checked != 0 ? size / checked : 1;
        const Opposite& opposite = kOpposite[index];
        field(m_rect, index) = field(m_rect, opposite.across) + direction * minimum * -opposite.sign;
    };
    enforce(xField, width(m_rect), m_sizeMin.cx);
    enforce(yField, height(m_rect), m_sizeMin.cy);
}

// A hook called by Track with the previous rectangle on each change and on button-up; it does
// nothing here.
void CResizeTracker::OnChangedRect(const RECT& rectOld) { (void)rectOld; }

void CResizeTracker::DrawTrackerRect(const RECT* lpRect, HWND hWndClipTo, CQelDC* pDC, HWND hWnd)
{
    if (!lpRect || !pDC) return;
    RECT rect = normalized(*lpRect);
    // The rectangle is given in hWnd's client coordinates, and is moved into hWndClipTo's
    // coordinates when drawing goes to that window.
    if (hWndClipTo) {
        client_to_screen(hWnd, rect);
        screen_to_client(hWndClipTo, rect);
    }
    SIZE size{0, 0};
    if (!m_bFinalErase) {
        if (m_nStyle & hatchedBorder) {
            // The border is at least one pixel even when the handle size comes out as 1 or less.
            const int border = std::max(1, GetHandleSize(&rect) - 1);
            size = SIZE{border, border};
            ::InflateRect(&rect, border, border);
        } else {
            size = SIZE{1, 1};
        }
    }
    // An erase step that is not final draws nothing and only records the rectangle and size. The
    // next drawing call passes that recorded frame as the last one. A final erase passes a zero
    // size.
    if (m_bFinalErase || !m_bErase) pDC->DrawDragRect(&rect, size, &m_rectLast, m_sizeLast);
    m_rectLast = rect;
    m_sizeLast = size;
}

BOOL CResizeTracker::Track(HWND hWnd, POINT point, BOOL bAllowInvert, HWND hWndClipTo)
{
    const int hit = HitTestHandles(point);
    // The inert-middle check comes before the capture check, so such a click never takes the
    // mouse.
    if (hit < 0 || (hit == hitMiddle && (m_nStyle & inertMiddle))) return FALSE;
    m_bAllowInvert = bAllowInvert;
    // Any capture held by any window refuses the drag.
    if (::GetCapture()) return FALSE;

    // The starting size lets a move rebuild right and bottom; the starting rectangle is restored
    // on cancel.
    const LONG startWidth = width(m_rect);
    const LONG startHeight = height(m_rect);
    const RECT start = m_rect;
    ::SetCapture(hWnd);
    // A window that cannot take the mouse (a dead handle) has no drag to wait for.
    if (::GetCapture() != hWnd) return FALSE;
    ::InvalidateRect(hWnd, nullptr, FALSE);
    if (hWndClipTo) ::InvalidateRect(hWndClipTo, nullptr, FALSE);

    int xField = -1;
    int yField = -1;
    GetModifiedFields(hit, &xField, &yField);
    // This keeps the grab point under the mouse. If the right edge is at 100 and the click is at
    // 103, the offset is 3, and a move to 150 puts the edge at 147. On an axis with no field the
    // offset is unused.
    const LONG xOffset = point.x - (xField >= 0 ? field(m_rect, xField) : 0);
    const LONG yOffset = point.y - (yField >= 0 ? field(m_rect, yField) : 0);

    // The context must be released to the window it was taken from.
    HWND dcWindow = hWndClipTo ? hWndClipTo : hWnd;
    CQelDC dc;
    dc.Attach(hWndClipTo ? ::GetDCEx(hWndClipTo, nullptr, DCX_CACHE) : ::GetDC(hWnd));
    m_bTracking = TRUE;

    bool moved = false;
    // Takes the last frame off the screen.
    const auto erase_frame = [&] {
        if (!moved) return;
        m_bErase = m_bFinalErase = TRUE;
        DrawTrackerRect(&m_rect, hWndClipTo, &dc, hWnd);
    };
    for (;;) {
        MSG msg{};
        // GetMessageW returns 0 for WM_QUIT and -1 on failure; both end the drag.
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // The program is ending: its loop is to see the quit as well.
            if (got == 0) ::PostQuitMessage(static_cast<int>(msg.wParam));
            erase_frame();
            break;
        }
        if (::GetCapture() != hWnd) {
            // The capture went elsewhere: the drag ends where it stands, and its frame is
            // not left behind on the screen (nor as the next drag's last frame).
            erase_frame();
            break;
        }
        bool cancel = false;
        switch (msg.message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP: {
            const RECT old = m_rect;
            if (xField >= 0) field(m_rect, xField) = GET_X_LPARAM(msg.lParam) - xOffset;
            if (yField >= 0) field(m_rect, yField) = GET_Y_LPARAM(msg.lParam) - yOffset;
            // For a move, left and top followed the mouse, and the far edges keep the starting
            // size.
            if (hit == hitMiddle) {
                m_rect.right = m_rect.left + startWidth;
                m_rect.bottom = m_rect.top + startHeight;
            }
            AdjustRect(hit, &m_rect);
            // Button-up is the final step: the old frame is removed with a zero-size draw and the
            // loop leaves without drawing a new frame.
            m_bFinalErase = msg.message == WM_LBUTTONUP;
            const bool changed = !::EqualRect(&old, &m_rect);
            if (changed || m_bFinalErase) {
                if (moved) {
                    m_bErase = TRUE;
                    DrawTrackerRect(&old, hWndClipTo, &dc, hWnd);
                }
                OnChangedRect(old);
                // Only a change made while moving counts. A button-up with no earlier moving
                // change leaves moved false, so the rectangle is restored to its start after the
                // loop.
                if (msg.message != WM_LBUTTONUP) moved = true;
            }
            if (m_bFinalErase) goto done;
            if (changed) {
                m_bErase = FALSE;
                DrawTrackerRect(&m_rect, hWndClipTo, &dc, hWnd);
            }
            break;
        }
        case WM_KEYDOWN:
            // Escape cancels; other keys are passed to their window so that the program keeps
            // working during the drag.
            cancel = msg.wParam == VK_ESCAPE;
            if (!cancel) ::DispatchMessageW(&msg);
            break;
        // A right click cancels the drag like Escape.
        case WM_RBUTTONDOWN:
            cancel = true;
            break;
        default:
            ::DispatchMessageW(&msg);
            break;
        }
        if (cancel) {
            erase_frame();
            m_rect = start;
            // Cleared so that the restored rectangle sends no resize notice.
            moved = false;
            break;
        }
    }
done:
    ::ReleaseDC(dcWindow, dc.Detach());
    // The capture is released only if it is still this window's, so a capture taken by another
    // window is left alone.
    if (::GetCapture() == hWnd) ::ReleaseCapture();
    m_bTracking = FALSE;
    m_bFinalErase = FALSE;
    // Reset here so that the next Draw or Track starts with no erase pending.
    m_bErase = FALSE;
    if (moved) {
        // Sent, so the control has applied the new rectangle when the drag returns.
        ::SendMessageW(hWnd, WM_TRACKER_RESIZED, 0, 0);
    } else {
        m_rect = start;
    }
    // TRUE only when the rectangle ended up different from where it started.
    return ::EqualRect(&start, &m_rect) ? FALSE : TRUE;
}

void CResizeTracker::Draw(CQelDC* pDC) const
{
    if (!pDC) return;
    const SharedObjects& objects = shared_objects();
    pDC->SaveDC();
    // Drawing uses device pixels with a zero origin, whatever mapping the caller set; RestoreDC at
    // the end undoes it.
    pDC->SetMapMode(MM_TEXT);
    pDC->SetViewportOrg(0, 0);
    set_window_org(*pDC, 0, 0);
    RECT rect = normalized(m_rect);
    HGDIOBJ oldPen = nullptr;
    HGDIOBJ oldBrush = nullptr;
    if (m_nStyle & (solidLine | dottedLine)) {
        HGDIOBJ pen = (m_nStyle & dottedLine) && objects.dottedPen ? static_cast<HGDIOBJ>(objects.dottedPen)
                                                                    : ::GetStockObject(BLACK_PEN);
        oldPen = pDC->SelectObject(pen);
        oldBrush = pDC->SelectObject(::GetStockObject(NULL_BRUSH));
        const int oldRop = pDC->SetROP2(R2_COPYPEN);
        // The line lies one pixel outside the rectangle.
        ::InflateRect(&rect, 1, 1);
        pDC->Rectangle(rect.left, rect.top, rect.right, rect.bottom);
        pDC->SetROP2(oldRop);
    }
    if ((m_nStyle & hatchInside) && objects.hatchBrush) {
        HGDIOBJ previous = pDC->SelectObject(::GetStockObject(NULL_PEN));
        // Only the first object replaced is kept, so the restore below puts back what the caller
        // had selected.
        if (!oldPen) oldPen = previous;
        previous = pDC->SelectObject(objects.hatchBrush);
        if (!oldBrush) oldBrush = previous;
        pDC->SetBkMode(TRANSPARENT);
        const int oldRop = pDC->SetROP2(R2_MASKNOTPEN);
        // When a line was drawn, the rectangle here has already been grown by one pixel.
        pDC->Rectangle(rect.left + 1, rect.top + 1, rect.right, rect.bottom);
        pDC->SetROP2(oldRop);
    }
    if ((m_nStyle & hatchedBorder) && objects.hatchBrush) {
        HGDIOBJ previous = pDC->SelectObject(objects.hatchBrush);
        if (!oldBrush) oldBrush = previous;
        pDC->SetBkMode(OPAQUE);
        RECT outer{};
        GetTrueRect(&outer);
        // The top and bottom strips cover the full outer width, and the side strips only the
        // rectangle's height, so the four strips never overlap.
        pDC->PatBlt(outer.left, outer.top, width(outer), rect.top - outer.top, kInvertedPattern);
        pDC->PatBlt(outer.left, rect.bottom, width(outer), outer.bottom - rect.bottom, kInvertedPattern);
        pDC->PatBlt(outer.left, rect.top, rect.left - outer.left, height(rect), kInvertedPattern);
        pDC->PatBlt(rect.right, rect.top, outer.right - rect.right, height(rect), kInvertedPattern);
    }
    if (m_nStyle & (resizeInside | resizeOutside)) {
        const UINT mask = GetHandleMask();
        for (int i = 0; i < 8; ++i) {
            if (!(mask & (1u << i))) continue;
            // The same rectangle variable is reused for each handle; each visible handle is filled
            // solid black.
            GetHandleRect(i, &rect);
            pDC->FillSolidRect(rect, RGB(0, 0, 0));
        }
    }
    if (oldPen) pDC->SelectObject(oldPen);
    if (oldBrush) pDC->SelectObject(oldBrush);
    // Undoes the SaveDC above, bringing back the mapping mode, origins, background mode and raster
    // operation.
    pDC->RestoreDC(-1);
}
