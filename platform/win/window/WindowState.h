// What the window calls share: the live windows, the registered classes, the message
// queue of each thread and the DCs handed out on windows. Everything here is guarded by
// the one lock of State; no window procedure is ever called while it is held.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win/window.h"

namespace win::dlg {
void ensure_system_classes();
// A loop about to wait with nothing to take asks the thread's script (true: it acted).
// Before the loop has waited, only an idle or popup step next is taken; after a wait that
// brought nothing, the script's turn is taken whatever comes next.
bool script_idle(bool waited);
// A pump of a modeless dialog (a PeekMessage filtered on it) found nothing more to take:
// the script's pump step runs, once per pump. True when it ran, so the peek looks again
// at what the step's gestures left; script_pump_end closes that pump when nothing is left.
bool script_pump(HWND dialog);
void script_pump_end(HWND dialog);
}  // namespace win::dlg

namespace win::wnd {

using Clock = std::chrono::steady_clock;
using Lock = std::unique_lock<std::mutex>;

struct WindowClass {
    std::u16string name;
    std::u16string folded;  // the name as looked up
    std::u16string menuName;
    WNDCLASSW info{};  // its names point into the strings above
    ATOM atom = 0;
    int windows = 0;  // live windows of the class: it cannot be unregistered while any exist
};

// A window's client pixels (B,G,R,X). A DC handed out on the window keeps its surface
// alive until it is released, so a resize or a destroy never pulls pixels from under it.
struct Surface {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;
};

struct ThreadQueue;

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> cls;
    std::shared_ptr<ThreadQueue> queue;  // of the thread that created the window
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    std::vector<BYTE> extra;
    HWND parent = nullptr;  // for a child window
    HWND owner = nullptr;   // for a top-level window created with a parent handle
    std::vector<HWND> children;  // in creation order
    RECT rect{};  // in the parent's client coordinates, in screen coordinates at the top level
    std::u16string text;
    HICON icons[2] = {nullptr, nullptr};  // ICON_SMALL, ICON_BIG
    bool destroying = false;  // WM_DESTROY has been sent
    // What is to be repainted, in client coordinates; kept only while the window is visible.
    bool updatePending = false;
    RECT update{};
    bool erasePending = false;
    bool internalPaint = false;
    std::shared_ptr<Surface> surface;  // made on first use
};

struct SentMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false;
    std::shared_ptr<ThreadQueue> sender;
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    Clock::time_point due;
    std::uint64_t order = 0;  // breaks ties between timers due at the same moment
};

// Where the thread's mouse is and what TrackMouseEvent asked about it.
struct MouseTracking {
    HWND over = nullptr;  // the window of the last mouse message
    POINT at{};           // its client point
    WPARAM keys = 0;      // its key flags
    HWND tracked = nullptr;
    bool leave = false;
    bool hover = false;
    DWORD hoverTime = 0;
    POINT anchor{};  // where the hover timing started
    Clock::time_point hoverDue;
};

struct ThreadQueue {
    DWORD threadId = 0;
    bool alive = true;
    std::condition_variable wake;  // with State::lock
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;  // from other threads, not yet handled
    bool quit = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    HWND capture = nullptr;
    HWND focus = nullptr;
    HCURSOR cursor = nullptr;
    MouseTracking mouse;
};

struct DcEntry {
    HWND hwnd = nullptr;  // null for the screen DC
    std::shared_ptr<Surface> surface;
};

struct State {
    std::mutex lock;
    std::map<HWND, std::shared_ptr<Window>> windows;  // handle values grow: creation order
    std::uintptr_t nextHandle = 0x10020;
    std::vector<std::shared_ptr<WindowClass>> classes;
    ATOM nextAtom = 0xC000;
    std::map<DWORD, std::shared_ptr<ThreadQueue>> queues;
    std::map<HDC, DcEntry> dcs;
    std::uint64_t nextTimerOrder = 0;
};

State& state();

// Under the lock.

// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> current_queue(Lock& lock);
// Null when the handle is not a live window.
std::shared_ptr<Window> find_window(HWND hwnd);
// As find_window, setting ERROR_INVALID_WINDOW_HANDLE when the handle is not live.
std::shared_ptr<Window> live_window(HWND hwnd);
// The window and all its parents have WS_VISIBLE.
bool is_visible(const Window& window);
// hwnd is a child, grandchild... of ancestor.
bool is_descendant(HWND ancestor, HWND hwnd);
// The window's screen origin (its client area's top left).
POINT screen_origin(const Window& window);
RECT client_rect(const Window& window);
// Adds the rectangle (client coordinates; null for all) to what is to be repainted.
void invalidate(Window& window, const RECT* rect, bool erase);
// The window's surface at its current size; null when it cannot be allocated.
std::shared_ptr<Surface> ensure_surface(Window& window);
// A DC on the window's surface, registered for ReleaseDC; null on failure.
HDC open_window_dc(Window& window);
// Handles messages sent to this thread from other threads.
void handle_sent_messages(Lock& lock, ThreadQueue& queue);
// Takes the window out of the live set, its queue's posted messages and its timers.
void forget_window(HWND hwnd);

// The clock timers and hover timing read: the test's clock while one is set.
Clock::time_point clock_now();
// Notes a message about to be handed to the window's procedure on its thread: a mouse
// message moves the thread's mouse, ends leave tracking of another window (posting
// WM_MOUSELEAVE) and restarts hover timing after a move beyond the hover rectangle.
void note_message(ThreadQueue& queue, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A due WM_MOUSEHOVER for the filter; taking it spends the hover request.
bool take_hover(ThreadQueue& queue, HWND filter, MSG* msg, bool remove);
// Whether a hover request for the filter is pending, and when it falls due.
bool hover_pending(const ThreadQueue& queue, HWND filter, Clock::time_point* due);
// A message for the window is or may be taken by the filter (null, the window, an ancestor).
bool filter_takes(HWND hwnd, HWND filter);

// Without the lock: calls the window procedure (SendMessageW).
LRESULT send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Without the lock: hands a message to the window's procedure on its own thread, keeping
// the right button's account: which press is being delivered, and whether a popup menu
// ran during it (see note_popup_menu).
LRESULT call_proc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// True while the release that ends a press during which a popup menu ran is being
// delivered to hwnd: a real menu's loop took that release, so it asks for no context menu.
bool release_taken_by_menu(HWND hwnd);
// A popup menu runs on this thread (TrackPopupMenu): a right-button press being delivered
// now has its release taken by the menu.
void note_popup_menu();

}  // namespace win::wnd
