// Mouse capture, keyboard focus and cursors, kept per thread as the platform keeps them
// per input queue.
#include <array>
#include <cstdlib>

#include "WindowState.h"
#include "win/file.h"
#include "win/sync.h"

using namespace win::wnd;

namespace {

// The standard cursors, each one handle for the life of the process.
constexpr std::array<WORD, 16> kStandardCursors = {32512, 32513, 32514, 32515, 32516, 32640, 32641, 32642,
                                                   32643, 32644, 32645, 32646, 32648, 32649, 32650, 32651};

// A cursor handle is the address of one of these objects, and id is the standard cursor number it
// answers to.
struct CursorObject {
    WORD id;
};

// Built once by the lambda and never changed, so the addresses handed out as cursor handles stay
// valid for the life of the process; entry i carries kStandardCursors[i].
const std::array<CursorObject, kStandardCursors.size()>& cursor_objects()
{
    static const auto objects = [] {
        std::array<CursorObject, kStandardCursors.size()> all{};
        for (size_t i = 0; i < all.size(); ++i) all[i].id = kStandardCursors[i];
        return all;
    }();
    return objects;
}

// A handle counts as a cursor only if it equals the address of one of the standard objects, which
// means only handles returned by LoadCursorW pass.
bool is_cursor(HCURSOR cursor)
{
    for (const CursorObject& object : cursor_objects())
        if (reinterpret_cast<const void*>(&object) == static_cast<const void*>(cursor)) return true;
    return false;
}

// Null when the window held in a slot has gone.
HWND live_or_null(HWND hwnd) { return hwnd && find_window(hwnd) ? hwnd : nullptr; }

}  // namespace

// Returns the former capture window, or null if it has gone; a window that is not live fails with
// null and leaves the capture as it was.
HWND SetCapture(HWND hWnd)
{
    HWND previous = nullptr;
    {
        Lock lock(state().lock);
        std::shared_ptr<ThreadQueue> queue = current_queue(lock);
        if (hWnd && !live_window(hWnd)) return nullptr;
        previous = live_or_null(queue->capture);
        queue->capture = hWnd;
    }
    // The window losing the capture is told who has it now.
    if (previous && previous != hWnd) SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
    return previous;
}

// Always succeeds, even with no capture; the former holder gets WM_CAPTURECHANGED with a null new
// owner.
BOOL ReleaseCapture()
{
    HWND previous = nullptr;
    {
        Lock lock(state().lock);
        std::shared_ptr<ThreadQueue> queue = current_queue(lock);
        previous = live_or_null(queue->capture);
        queue->capture = nullptr;
    }
    if (previous) SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    Lock lock(state().lock);
    return live_or_null(current_queue(lock)->capture);
}

// Focus can move only to a window served by the calling thread's queue; a null hWnd clears the
// focus.
HWND SetFocus(HWND hWnd)
{
    HWND previous = nullptr;
    {
        Lock lock(state().lock);
        std::shared_ptr<ThreadQueue> queue = current_queue(lock);
        if (hWnd) {
            std::shared_ptr<Window> window = live_window(hWnd);
            if (!window) return nullptr;
            if (window->queue != queue) {
                SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
                return nullptr;
            }
        }
        previous = live_or_null(queue->focus);
        // Setting the focus that is already there, null included, sends no messages.
        if (previous == hWnd) return previous;
        queue->focus = hWnd;
    }
    // The focus has moved before either window hears of it; a handler that moves it again
    // ends the change.
    if (previous) SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    if (hWnd && GetFocus() == hWnd) SendMessageW(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

HWND GetFocus()
{
    Lock lock(state().lock);
    return live_or_null(current_queue(lock)->focus);
}

// Only the standard cursors are served: the instance must be null and the name an integer id, so
// id 32512 yields the address of the first object; every other request fails.
HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName)
{
    if (!hInstance && lpCursorName && IS_INTRESOURCE(lpCursorName)) {
        const WORD id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(lpCursorName));
        for (const CursorObject& object : cursor_objects())
            if (object.id == id) return reinterpret_cast<HCURSOR>(const_cast<CursorObject*>(&object));
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

// A handle that is not a standard cursor fails and leaves the thread's cursor unchanged; null is
// accepted and stored.
HCURSOR SetCursor(HCURSOR hCursor)
{
    Lock lock(state().lock);
    std::shared_ptr<ThreadQueue> queue = current_queue(lock);
    if (hCursor && !is_cursor(hCursor)) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return nullptr;
    }
    HCURSOR previous = queue->cursor;
    queue->cursor = hCursor;
    return previous;
}

HCURSOR GetCursor()
{
    Lock lock(state().lock);
    return current_queue(lock)->cursor;
}

namespace {

// 256 bytes per thread, as the platform keeps them: bit 7 down, bit 0 toggled.
std::array<BYTE, 256>& key_state()
{
    // Zero-initialised per thread, so a new thread starts with every key up and untoggled.
    thread_local std::array<BYTE, 256> keys{};
    return keys;
}

}  // namespace

SHORT GetKeyState(int nVirtKey)
{
    // Only the low byte picks the slot, so 0x141 reads the same byte as 0x41.
    const BYTE k = key_state()[static_cast<std::size_t>(nVirtKey) & 0xFF];
    // Bit 7 becomes the SHORT's sign bit: a byte of 0x81 gives 0x8001, down and toggled.
    SHORT result = (k & 0x80) ? static_cast<SHORT>(0x8000) : 0;
    if (k & 0x01) result = static_cast<SHORT>(result | 1);
    return result;
}

BOOL GetKeyboardState(BYTE* lpKeyState)
{
    if (!lpKeyState) return FALSE;
    // The caller's buffer must hold 256 bytes.
    std::copy(key_state().begin(), key_state().end(), lpKeyState);
    return TRUE;
}

BOOL SetKeyboardState(const BYTE* lpKeyState)
{
    if (!lpKeyState) return FALSE;
    // Exactly 256 bytes are read from the caller.
    std::copy(lpKeyState, lpKeyState + 256, key_state().begin());
    return TRUE;
}

UINT MapVirtualKeyW(UINT uCode, UINT uMapType)
{
    // Only the virtual-key to scan-code mapping is known; any other map type, and any key not
    // listed below, gives 0.
    if (uMapType != MAPVK_VK_TO_VSC) return 0;
    // Set 1 scan codes of the keys the layer's users press; the keypad's own keys differ
    // from their twins on the main block, which is how a program tells them apart.
    if (uCode >= 'A' && uCode <= 'Z') {
        static const BYTE letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                         0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        return letters[uCode - 'A'];
    }
    // Digits are consecutive: '1' gives 0x02 and '9' gives 0x0A, while '0' follows them at 0x0B in
    // the switch.
    if (uCode >= '1' && uCode <= '9') return 0x02 + (uCode - '1');
    // F1 through F10 map to 0x3B through 0x44.
    if (uCode >= VK_F1 && uCode <= VK_F1 + 9) return 0x3B + (uCode - VK_F1);
    switch (uCode) {
    case '0': return 0x0B;
    case VK_BACK: return 0x0E;
    case VK_TAB: return 0x0F;
    case VK_RETURN: return 0x1C;
    case VK_SHIFT: return 0x2A;
    case VK_CONTROL: return 0x1D;
    case VK_MENU: return 0x38;
    case VK_ESCAPE: return 0x01;
    case VK_SPACE: return 0x39;
    case VK_PRIOR: return 0x49;
    case VK_NEXT: return 0x51;
    case VK_END: return 0x4F;
    case VK_HOME: return 0x47;
    case VK_LEFT: return 0x4B;
    case VK_UP: return 0x48;
    case VK_RIGHT: return 0x4D;
    case VK_DOWN: return 0x50;
    case VK_INSERT: return 0x52;
    case VK_DELETE: return 0x53;
    case VK_ADD: return 0x4E;
    case VK_SUBTRACT: return 0x4A;
    default: return 0;
    }
}

// Packs a repeat count of 1, the scan code in bits 16 to 23, and for a release bits 30 and 31. 'A'
// pressed gives 0x001E0001, and released gives 0xC01E0001.
LPARAM win::KeyMessageParam(UINT vk, bool up)
{
    const auto scan = static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC) & 0xFF);
    const LPARAM transition = up ? static_cast<LPARAM>(0xC0000000u) : 0;
    return 1 | (scan << 16) | transition;
}

void win::SetKeyDown(int nVirtKey, bool down)
{
    // Only bit 7 changes, and the toggle bit is kept.
    BYTE& k = key_state()[static_cast<std::size_t>(nVirtKey) & 0xFF];
    k = static_cast<BYTE>(down ? (k | 0x80) : (k & ~0x80));
}

namespace win::wnd {

namespace {

// Milliseconds, used when the caller asks for HOVER_DEFAULT.
constexpr DWORD kDefaultHoverTime = 400;
// Half the platform's hover rectangle (4 x 4 pixels) each way.
constexpr LONG kHoverSlack = 2;

// A contiguous range covering moves and the left, right and middle button messages; messages
// beyond WM_MBUTTONDBLCLK do not touch the tracking.
bool is_mouse_message(UINT message) { return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK; }

// The caller holds the state lock. The leave is queued as a posted message and any thread waiting
// on the queue is woken.
void post_leave(ThreadQueue& queue, HWND hwnd)
{
    MSG msg{};
    msg.hwnd = hwnd;
    msg.message = WM_MOUSELEAVE;
    msg.time = GetTickCount();
    queue.posted.push_back(msg);
    queue.wake.notify_all();
}

// Clears the tracked window and both requests; the hover time and anchor are left as they were.
void end_tracking(MouseTracking& mouse)
{
    mouse.tracked = nullptr;
    mouse.leave = false;
    mouse.hover = false;
}

void start_hover(MouseTracking& mouse)
{
    mouse.anchor = mouse.at;
    // clock_now is used, so a test clock sets the deadline too.
    mouse.hoverDue = clock_now() + std::chrono::milliseconds(mouse.hoverTime);
}

}  // namespace

// Runs under the state lock before each delivery and keeps the latest pointer position and key
// flags.
void note_message(ThreadQueue& queue, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!is_mouse_message(message)) return;
    MouseTracking& mouse = queue.mouse;
    mouse.over = hwnd;
    mouse.at = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    mouse.keys = wParam;
    if (!mouse.tracked) return;
    // A mouse message for another window ends tracking, posting WM_MOUSELEAVE first if one was
    // asked for.
    if (mouse.tracked != hwnd) {
        if (mouse.leave) post_leave(queue, mouse.tracked);
        end_tracking(mouse);
        return;
    }
    // Leaving the slack square restarts the hover wait: with the anchor at (10,10), a move to
    // (12,13) has dy 3 > 2, so the deadline is pushed back.
    if (mouse.hover &&
        (std::abs(mouse.at.x - mouse.anchor.x) > kHoverSlack || std::abs(mouse.at.y - mouse.anchor.y) > kHoverSlack))
        start_hover(mouse);
}

// Only reports the deadline; whether it has passed is left to the caller.
bool hover_pending(const ThreadQueue& queue, HWND filter, Clock::time_point* due)
{
    const MouseTracking& mouse = queue.mouse;
    if (!mouse.tracked || !mouse.hover || !filter_takes(mouse.tracked, filter)) return false;
    *due = mouse.hoverDue;
    return true;
}

bool take_hover(ThreadQueue& queue, HWND filter, MSG* msg, bool remove)
{
    Clock::time_point due;
    if (!hover_pending(queue, filter, &due) || due > clock_now()) return false;
    MouseTracking& mouse = queue.mouse;
    *msg = MSG{};
    msg->hwnd = mouse.tracked;
    msg->message = WM_MOUSEHOVER;
    msg->wParam = mouse.keys;
    msg->lParam = MAKELPARAM(mouse.at.x, mouse.at.y);
    msg->time = GetTickCount();
    // A peek leaves the hover pending so it is taken again; a removal ends hover, and the whole
    // tracking unless a leave is still wanted.
    if (remove) {
        mouse.hover = false;
        if (!mouse.leave) end_tracking(mouse);
    }
    return true;
}

}  // namespace win::wnd

BOOL TrackMouseEvent(TRACKMOUSEEVENT* lpEventTrack)
{
    constexpr DWORD kKnown = TME_HOVER | TME_LEAVE | TME_QUERY | TME_CANCEL;
    // cbSize must match exactly and any unknown flag bit rejects the call.
    if (!lpEventTrack || lpEventTrack->cbSize != sizeof(TRACKMOUSEEVENT) || (lpEventTrack->dwFlags & ~kKnown)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Lock lock(state().lock);
    std::shared_ptr<ThreadQueue> queue = current_queue(lock);
    MouseTracking& mouse = queue->mouse;
    const DWORD flags = lpEventTrack->dwFlags;
    // A query ignores every other flag; the output is zeroed when nothing is tracked or the
    // tracked window has gone.
    if (flags & TME_QUERY) {
        lpEventTrack->dwFlags = 0;
        lpEventTrack->hwndTrack = nullptr;
        lpEventTrack->dwHoverTime = 0;
        if (mouse.tracked && find_window(mouse.tracked)) {
            lpEventTrack->dwFlags = (mouse.hover ? TME_HOVER : 0u) | (mouse.leave ? TME_LEAVE : 0u);
            lpEventTrack->hwndTrack = mouse.tracked;
            lpEventTrack->dwHoverTime = mouse.hover ? mouse.hoverTime : 0;
        }
        return TRUE;
    }
    std::shared_ptr<Window> window = live_window(lpEventTrack->hwndTrack);
    if (!window) return FALSE;
    if (window->queue != queue) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return FALSE;
    }
    const HWND hwnd = lpEventTrack->hwndTrack;
    if (flags & TME_CANCEL) {
        // Cancelling for a window that is not tracked does nothing and still succeeds.
        if (mouse.tracked == hwnd) {
            if (flags & TME_HOVER) mouse.hover = false;
            if (flags & TME_LEAVE) mouse.leave = false;
            if (!mouse.hover && !mouse.leave) end_tracking(mouse);
        }
        return TRUE;
    }
    // A request with neither hover nor leave, such as flags of 0, succeeds without change.
    if (!(flags & (TME_HOVER | TME_LEAVE))) return TRUE;
    // The mouse is not over the window: a leave request is answered at once and nothing
    // else is kept.
    if (mouse.over != hwnd) {
        if (flags & TME_LEAVE) post_leave(*queue, hwnd);
        return TRUE;
    }
    // Switching to another window drops its requests without posting a leave for it.
    if (mouse.tracked != hwnd) {
        end_tracking(mouse);
        mouse.tracked = hwnd;
    }
    if (flags & TME_LEAVE) mouse.leave = true;
    if (flags & TME_HOVER) {
        mouse.hover = true;
        // A dwHoverTime of 0 is kept, so the hover is due at once.
        mouse.hoverTime = lpEventTrack->dwHoverTime == HOVER_DEFAULT ? kDefaultHoverTime : lpEventTrack->dwHoverTime;
        start_hover(mouse);
    }
    // A thread waiting in the message loop is woken so it can recompute its wake time with the new
    // hover deadline.
    queue->wake.notify_all();
    return TRUE;
}
