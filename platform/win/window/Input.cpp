// Mouse capture, keyboard focus and cursors, kept per thread as the platform keeps them
// per input queue.
#include <array>

#include "WindowState.h"
#include "win/file.h"

using namespace win::wnd;

namespace {

// The standard cursors, each one handle for the life of the process.
constexpr std::array<WORD, 16> kStandardCursors = {32512, 32513, 32514, 32515, 32516, 32640, 32641, 32642,
                                                   32643, 32644, 32645, 32646, 32648, 32649, 32650, 32651};

struct CursorObject {
    WORD id;
};

const std::array<CursorObject, kStandardCursors.size()>& cursor_objects()
{
    static const auto objects = [] {
        std::array<CursorObject, kStandardCursors.size()> all{};
        for (size_t i = 0; i < all.size(); ++i) all[i].id = kStandardCursors[i];
        return all;
    }();
    return objects;
}

bool is_cursor(HCURSOR cursor)
{
    for (const CursorObject& object : cursor_objects())
        if (reinterpret_cast<const void*>(&object) == static_cast<const void*>(cursor)) return true;
    return false;
}

// Null when the window held in a slot has gone.
HWND live_or_null(HWND hwnd) { return hwnd && find_window(hwnd) ? hwnd : nullptr; }

}  // namespace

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
    thread_local std::array<BYTE, 256> keys{};
    return keys;
}

}  // namespace

SHORT GetKeyState(int nVirtKey)
{
    const BYTE k = key_state()[static_cast<std::size_t>(nVirtKey) & 0xFF];
    SHORT result = (k & 0x80) ? static_cast<SHORT>(0x8000) : 0;
    if (k & 0x01) result = static_cast<SHORT>(result | 1);
    return result;
}

BOOL GetKeyboardState(BYTE* lpKeyState)
{
    if (!lpKeyState) return FALSE;
    std::copy(key_state().begin(), key_state().end(), lpKeyState);
    return TRUE;
}

BOOL SetKeyboardState(const BYTE* lpKeyState)
{
    if (!lpKeyState) return FALSE;
    std::copy(lpKeyState, lpKeyState + 256, key_state().begin());
    return TRUE;
}
