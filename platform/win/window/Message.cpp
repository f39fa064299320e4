// Message queues, sending and posting, the message loop calls and timers.
#include <algorithm>
#include <optional>

#include "WindowState.h"
#include "win/file.h"
#include "win/sync.h"

namespace win::wnd {

namespace {

// Ends the thread's queue when the thread ends: senders waiting on it get 0, and its
// windows are no longer live (they cannot be served without their thread).
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder()
    {
        if (!queue) return;
        State& st = state();
        Lock lock(st.lock);
        queue->alive = false;
        st.queues.erase(queue->threadId);
        for (auto& sent : queue->sent) {
            sent->done = true;
            sent->sender->wake.notify_all();
        }
        queue->sent.clear();
        std::vector<HWND> owned;
        for (auto& [hwnd, window] : st.windows)
            if (window->queue == queue) owned.push_back(hwnd);
        for (HWND hwnd : owned) forget_window(hwnd);
        queue->timers.clear();
        queue->posted.clear();
    }
};

thread_local QueueHolder t_queue;

bool in_range(UINT message, UINT first, UINT last)
{
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

// A filter window of (HWND)-1 takes only messages posted to the thread itself.
const HWND kThreadOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

bool for_filter(HWND hwnd, HWND filter) { return filter_takes(hwnd, filter); }

MSG make_msg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{};
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = GetTickCount();
    return msg;
}

UINT clamp_elapse(UINT elapse)
{
    return std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
}

// The timer due first among those the filter takes; null when there is none.
Timer* first_timer(ThreadQueue& queue, HWND filter)
{
    Timer* first = nullptr;
    for (Timer& timer : queue.timers) {
        if (!for_filter(timer.hwnd, filter)) continue;
        if (!first || timer.due < first->due || (timer.due == first->due && timer.order < first->order))
            first = &timer;
    }
    return first;
}

// The next message for the filter, in the platform's order: sent messages (handled here),
// posted messages, WM_QUIT, WM_PAINT, WM_TIMER.
bool next_message(Lock& lock, ThreadQueue& queue, MSG* msg, HWND filter, UINT first, UINT last, bool remove)
{
    State& st = state();
    handle_sent_messages(lock, queue);

    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
        if (!for_filter(it->hwnd, filter) || !in_range(it->message, first, last)) continue;
        *msg = *it;
        if (remove) {
            queue.posted.erase(it);
            // The key state follows the key messages as the thread takes them.
            if (msg->message == WM_KEYDOWN || msg->message == 0x0104u) win::SetKeyDown(static_cast<int>(msg->wParam), true);
            if (msg->message == WM_KEYUP || msg->message == 0x0105u) win::SetKeyDown(static_cast<int>(msg->wParam), false);
        }
        return true;
    }

    // The quit request is taken whatever the filter.
    if (queue.quit) {
        *msg = make_msg(nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0);
        if (remove) queue.quit = false;
        return true;
    }

    // WM_PAINT stays until the window is validated, so taking it removes nothing.
    if (in_range(WM_PAINT, first, last)) {
        // Every window of the process is looked at: the flags first, as most windows have
        // nothing to paint, and the filter's walk up the parents only for those that have.
        for (auto& [hwnd, window] : st.windows) {
            if (window->queue.get() != &queue || !(window->updatePending || window->internalPaint)) continue;
            if (!for_filter(hwnd, filter) || !is_visible(*window)) continue;
            *msg = make_msg(hwnd, WM_PAINT, 0, 0);
            return true;
        }
    }

    if (in_range(WM_MOUSEHOVER, first, last) && take_hover(queue, filter, msg, remove)) return true;

    if (in_range(WM_TIMER, first, last)) {
        Timer* timer = first_timer(queue, filter);
        const Clock::time_point now = clock_now();
        if (timer && timer->due <= now) {
            *msg = make_msg(timer->hwnd, WM_TIMER, timer->id, reinterpret_cast<LPARAM>(timer->proc));
            // A timer is due again one period after it was taken, however late that was.
            if (remove) timer->due = now + std::chrono::milliseconds(timer->elapse);
            return true;
        }
    }
    return false;
}

// When the loop has to wake for the next timer; nullopt when no timer can wake it.
std::optional<Clock::time_point> next_wake(ThreadQueue& queue, HWND filter, UINT first, UINT last)
{
    // The test's clock moves only when the test moves it: waiting brings no timer due.
    if (win::FakeClockNow(nullptr)) return std::nullopt;
    std::optional<Clock::time_point> wake;
    Timer* timer = in_range(WM_TIMER, first, last) ? first_timer(queue, filter) : nullptr;
    if (timer) wake = timer->due;
    Clock::time_point hover;
    if (in_range(WM_MOUSEHOVER, first, last) && hover_pending(queue, filter, &hover) && (!wake || hover < *wake))
        wake = hover;
    return wake;
}

void wait_for_work(Lock& lock, ThreadQueue& queue, HWND filter, UINT first, UINT last)
{
    if (auto when = next_wake(queue, filter, first, last))
        queue.wake.wait_until(lock, *when);
    else
        queue.wake.wait(lock);
}

bool filter_valid(HWND filter)
{
    return !filter || filter == kThreadOnly || find_window(filter);
}

}  // namespace

Clock::time_point clock_now()
{
    std::uint64_t fake = 0;
    if (win::FakeClockNow(&fake)) return Clock::time_point(std::chrono::milliseconds(fake));
    return Clock::now();
}

bool filter_takes(HWND hwnd, HWND filter)
{
    if (!filter) return true;
    if (filter == kThreadOnly) return hwnd == nullptr;
    return hwnd == filter || is_descendant(filter, hwnd);
}

std::shared_ptr<ThreadQueue> current_queue(Lock&)
{
    if (!t_queue.queue) {
        auto queue = std::make_shared<ThreadQueue>();
        queue->threadId = GetCurrentThreadId();
        state().queues[queue->threadId] = queue;
        t_queue.queue = std::move(queue);
    }
    return t_queue.queue;
}

namespace {

// The right button as this thread's window procedures are handed it. The platform's menus
// have no loop of their own that would take the release ending the press that opened them,
// so the account is kept here: a press notes its window while it is delivered, a popup
// menu running meanwhile marks that press, and the release that follows on that window is
// delivered as the menu's.
struct RightButtonAccount {
    HWND pressing = nullptr;   // the press being delivered (the innermost one)
    HWND menuRan = nullptr;    // the window whose press ran a popup menu; the next press clears it
    HWND releasing = nullptr;  // the release of that press, while it is delivered
};

thread_local RightButtonAccount t_rightButton;

// Puts a field back when the delivery ends, however it ends.
class RestoreWindow {
public:
    RestoreWindow(HWND& field, HWND value) : field_(field), saved_(field) { field_ = value; }
    ~RestoreWindow() { field_ = saved_; }
    RestoreWindow(const RestoreWindow&) = delete;
    RestoreWindow& operator=(const RestoreWindow&) = delete;

private:
    HWND& field_;
    HWND saved_;
};

}  // namespace

LRESULT call_proc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!proc) return 0;
    RightButtonAccount& right = t_rightButton;
    if (message == WM_RBUTTONDOWN || message == WM_RBUTTONDBLCLK) {
        right.menuRan = nullptr;
        RestoreWindow pressing(right.pressing, hwnd);
        return proc(hwnd, message, wParam, lParam);
    }
    if (message == WM_RBUTTONUP && hwnd && right.menuRan == hwnd) {
        right.menuRan = nullptr;
        RestoreWindow releasing(right.releasing, hwnd);
        return proc(hwnd, message, wParam, lParam);
    }
    return proc(hwnd, message, wParam, lParam);
}

bool release_taken_by_menu(HWND hwnd) { return hwnd && t_rightButton.releasing == hwnd; }

void note_popup_menu()
{
    if (t_rightButton.pressing) t_rightButton.menuRan = t_rightButton.pressing;
}

void handle_sent_messages(Lock& lock, ThreadQueue& queue)
{
    while (!queue.sent.empty()) {
        std::shared_ptr<SentMessage> sent = queue.sent.front();
        queue.sent.pop_front();
        std::shared_ptr<Window> window = find_window(sent->hwnd);
        LRESULT result = 0;
        if (window && window->proc) {
            WNDPROC proc = window->proc;
            note_message(queue, sent->hwnd, sent->message, sent->wParam, sent->lParam);
            lock.unlock();
            result = call_proc(proc, sent->hwnd, sent->message, sent->wParam, sent->lParam);
            lock.lock();
        }
        sent->result = result;
        sent->done = true;
        sent->sender->wake.notify_all();
    }
}

LRESULT send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    State& st = state();
    Lock lock(st.lock);
    std::shared_ptr<Window> window = live_window(hwnd);
    if (!window) return 0;
    std::shared_ptr<ThreadQueue> me = current_queue(lock);
    if (window->queue == me) {
        WNDPROC proc = window->proc;
        note_message(*me, hwnd, message, wParam, lParam);
        lock.unlock();
        return call_proc(proc, hwnd, message, wParam, lParam);
    }
    // Another thread's window: its thread handles the message when it next looks at its
    // queue; meanwhile this thread handles what is sent to it, so two threads sending to
    // each other never lock up.
    std::shared_ptr<ThreadQueue> target = window->queue;
    if (!target->alive) return 0;
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = hwnd;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    sent->sender = me;
    target->sent.push_back(sent);
    target->wake.notify_all();
    while (!sent->done) {
        if (!me->sent.empty()) {
            handle_sent_messages(lock, *me);
            continue;
        }
        me->wake.wait(lock);
    }
    return sent->result;
}

}  // namespace win::wnd

using namespace win::wnd;

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) { return send(hWnd, Msg, wParam, lParam); }

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (!hWnd) return PostThreadMessageW(GetCurrentThreadId(), Msg, wParam, lParam);
    State& st = state();
    Lock lock(st.lock);
    std::shared_ptr<Window> window = live_window(hWnd);
    if (!window) return FALSE;
    if (!window->queue->alive) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    window->queue->posted.push_back(make_msg(hWnd, Msg, wParam, lParam));
    window->queue->wake.notify_all();
    return TRUE;
}

BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    State& st = state();
    Lock lock(st.lock);
    if (idThread == GetCurrentThreadId()) current_queue(lock);
    auto it = st.queues.find(idThread);
    if (it == st.queues.end()) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    it->second->posted.push_back(make_msg(nullptr, Msg, wParam, lParam));
    it->second->wake.notify_all();
    return TRUE;
}

BOOL GetMessageW(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    State& st = state();
    Lock lock(st.lock);
    std::shared_ptr<ThreadQueue> queue = current_queue(lock);
    for (;;) {
        // A filter window that is gone (before or while waiting) would wait forever.
        if (!filter_valid(hWnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
        if (next_message(lock, *queue, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true))
            return lpMsg->message == WM_QUIT ? FALSE : TRUE;
        // Nothing will come by waiting unless another thread sends it: a script on this
        // thread is asked what the user does first. When its next step is not for this
        // point, other threads get a while to post before the script is told.
        if (!next_wake(*queue, hWnd, wMsgFilterMin, wMsgFilterMax)) {
            lock.unlock();
            bool acted = win::dlg::script_idle(false);
            lock.lock();
            if (acted) continue;
            if (queue->wake.wait_for(lock, std::chrono::seconds(2)) == std::cv_status::timeout &&
                !next_message(lock, *queue, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, false)) {
                lock.unlock();
                acted = win::dlg::script_idle(true);
                lock.lock();
                if (acted) continue;
            }
            continue;
        }
        wait_for_work(lock, *queue, hWnd, wMsgFilterMin, wMsgFilterMax);
    }
}

BOOL PeekMessageW(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    State& st = state();
    Lock lock(st.lock);
    std::shared_ptr<ThreadQueue> queue = current_queue(lock);
    if (!filter_valid(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const bool remove = (wRemoveMsg & PM_REMOVE) != 0;
    if (next_message(lock, *queue, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, remove)) return TRUE;
    // A modeless dialog pumping its own messages has run out of them: the user's turn.
    if (!hWnd || hWnd == kThreadOnly) return FALSE;
    lock.unlock();
    if (!win::dlg::script_pump(hWnd)) return FALSE;
    lock.lock();
    if (filter_valid(hWnd) && next_message(lock, *queue, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, remove))
        return TRUE;
    lock.unlock();
    win::dlg::script_pump_end(hWnd);
    return FALSE;
}

BOOL WaitMessage()
{
    State& st = state();
    Lock lock(st.lock);
    std::shared_ptr<ThreadQueue> queue = current_queue(lock);
    MSG msg;
    while (!next_message(lock, *queue, &msg, nullptr, 0, 0, false)) wait_for_work(lock, *queue, nullptr, 0, 0);
    return TRUE;
}

BOOL TranslateMessage(const MSG* lpMsg)
{
    if (!lpMsg) return FALSE;
    if (lpMsg->message == WM_KEYUP) return TRUE;
    if (lpMsg->message != WM_KEYDOWN) return FALSE;
    // Without a keyboard layout only the keys with one plain character are translated
    // (letters as lower case: there is no shift state to consult).
    const WPARAM key = lpMsg->wParam;
    WPARAM ch = 0;
    if (key >= 'A' && key <= 'Z')
        ch = key - 'A' + 'a';
    else if ((key >= '0' && key <= '9') || key == VK_SPACE || key == VK_RETURN || key == VK_BACK || key == VK_TAB ||
             key == VK_ESCAPE)
        ch = key;
    if (ch) PostMessageW(lpMsg->hwnd, WM_CHAR, ch, lpMsg->lParam);
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* lpMsg)
{
    if (!lpMsg) return 0;
    State& st = state();
    Lock lock(st.lock);
    std::shared_ptr<ThreadQueue> queue = current_queue(lock);
    if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
        // Only a procedure of a live timer of this thread is called: the message's lParam
        // is not trusted as a function pointer on its own.
        TIMERPROC proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
        const bool known = std::any_of(queue->timers.begin(), queue->timers.end(), [&](const Timer& t) {
            return t.hwnd == lpMsg->hwnd && t.id == lpMsg->wParam && t.proc == proc;
        });
        if (!known) return 0;
        lock.unlock();
        proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, GetTickCount());
        return 0;
    }
    if (!lpMsg->hwnd) return 0;
    std::shared_ptr<Window> window = live_window(lpMsg->hwnd);
    if (!window) return 0;
    if (window->queue != queue) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return 0;
    }
    WNDPROC proc = window->proc;
    note_message(*queue, lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
    lock.unlock();
    return call_proc(proc, lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

void PostQuitMessage(int nExitCode)
{
    State& st = state();
    Lock lock(st.lock);
    std::shared_ptr<ThreadQueue> queue = current_queue(lock);
    queue->quit = true;
    queue->quitCode = nExitCode;
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    State& st = state();
    Lock lock(st.lock);
    std::shared_ptr<ThreadQueue> queue;
    if (hWnd) {
        std::shared_ptr<Window> window = live_window(hWnd);
        if (!window) return 0;
        queue = window->queue;
    } else {
        queue = current_queue(lock);
    }
    UINT_PTR id = nIDEvent;
    auto existing = std::find_if(queue->timers.begin(), queue->timers.end(),
                                 [&](const Timer& t) { return t.hwnd == hWnd && t.id == id; });
    if (existing == queue->timers.end() && !hWnd) {
        // A timer without a window gets an id of its own, unused among the thread's.
        id = 1;
        while (std::any_of(queue->timers.begin(), queue->timers.end(),
                           [&](const Timer& t) { return !t.hwnd && t.id == id; }))
            ++id;
    }
    Timer timer;
    timer.hwnd = hWnd;
    timer.id = id;
    timer.elapse = clamp_elapse(uElapse);
    timer.proc = lpTimerFunc;
    timer.due = clock_now() + std::chrono::milliseconds(timer.elapse);
    timer.order = st.nextTimerOrder++;
    if (existing != queue->timers.end())
        *existing = timer;
    else
        queue->timers.push_back(timer);
    queue->wake.notify_all();
    return id ? id : 1;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent)
{
    State& st = state();
    Lock lock(st.lock);
    std::shared_ptr<ThreadQueue> queue;
    if (hWnd) {
        std::shared_ptr<Window> window = live_window(hWnd);
        if (!window) return FALSE;
        queue = window->queue;
    } else {
        queue = current_queue(lock);
    }
    auto it = std::find_if(queue->timers.begin(), queue->timers.end(),
                           [&](const Timer& t) { return t.hwnd == hWnd && t.id == uIDEvent; });
    if (it == queue->timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    queue->timers.erase(it);
    return TRUE;
}
