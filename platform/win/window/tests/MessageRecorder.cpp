#include "MessageRecorder.h"

#include <algorithm>
#include <cstdio>

namespace wndtest {

namespace {

MessageRecorder* g_recorder = nullptr;
// How deep the recording procedure is nested on this thread, and whether the outermost
// call came from the test's message loop.
thread_local int t_depth = 0;
thread_local bool t_fromLoop = false;

std::string Describe(const Message& m)
{
    char text[160];
    std::snprintf(text, sizeof text, "%p %-20s %s w=%#llx l=%#llx", static_cast<void*>(m.hwnd),
                  MessageName(m.message).c_str(), (m.flags & kPosted) ? "posted" : "sent",
                  static_cast<unsigned long long>(m.wParam), static_cast<unsigned long long>(m.lParam));
    return text;
}

bool Same(const Message& expected, const Message& actual)
{
    if (expected.hwnd != actual.hwnd || expected.message != actual.message) return false;
    if ((expected.flags & (kSent | kPosted)) != (actual.flags & (kSent | kPosted))) return false;
    if ((expected.flags & kWParam) && expected.wParam != actual.wParam) return false;
    if ((expected.flags & kLParam) && expected.lParam != actual.lParam) return false;
    return true;
}

}  // namespace

MessageRecorder::MessageRecorder() { g_recorder = this; }

MessageRecorder::~MessageRecorder() { g_recorder = nullptr; }

void MessageRecorder::Ignore(std::vector<UINT> messages)
{
    std::lock_guard guard(lock_);
    ignored_ = std::move(messages);
}

void MessageRecorder::SetAnswer(Answer answer)
{
    std::lock_guard guard(lock_);
    answer_ = std::move(answer);
}

void MessageRecorder::Clear()
{
    std::lock_guard guard(lock_);
    log_.clear();
}

std::vector<Message> MessageRecorder::Log()
{
    std::lock_guard guard(lock_);
    return log_;
}

::testing::AssertionResult MessageRecorder::Matches(const std::vector<Message>& expected)
{
    const std::vector<Message> actual = Log();
    bool same = actual.size() == expected.size();
    for (size_t i = 0; same && i < actual.size(); ++i) same = Same(expected[i], actual[i]);
    if (same) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << "\nexpected:\n";
    for (const Message& m : expected) failure << "  " << Describe(m) << "\n";
    failure << "actual:\n";
    for (const Message& m : actual) failure << "  " << Describe(m) << "\n";
    return failure;
}

LPCWSTR MessageRecorder::ClassName()
{
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &MessageRecorder::Proc;
        wc.cbWndExtra = 16;
        wc.lpszClassName = u"QelRecordingWindow";
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    return u"QelRecordingWindow";
}

HWND MessageRecorder::Create(HWND parent, DWORD style, RECT rect, LPCWSTR text, UINT_PTR id, void* param)
{
    if (parent) style |= WS_CHILD;
    return CreateWindowExW(0, ClassName(), text, style, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(id), nullptr, param);
}

int MessageRecorder::Pump(HWND filter)
{
    int count = 0;
    MSG msg;
    while (PeekMessageW(&msg, filter, 0, 0, PM_REMOVE)) {
        ++count;
        if (msg.message == WM_QUIT) break;
        TranslateMessage(&msg);
        t_fromLoop = true;
        DispatchMessageW(&msg);
        t_fromLoop = false;
    }
    return count;
}

LRESULT CALLBACK MessageRecorder::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const bool posted = t_depth == 0 && t_fromLoop;
    const bool outer = t_depth == 0;
    ++t_depth;
    if (outer) t_fromLoop = false;
    Answer answer;
    if (MessageRecorder* recorder = g_recorder) {
        std::lock_guard guard(recorder->lock_);
        if (std::find(recorder->ignored_.begin(), recorder->ignored_.end(), message) == recorder->ignored_.end())
            recorder->log_.push_back(Message{hwnd, message, posted ? kPosted : kSent, wParam, lParam});
        answer = recorder->answer_;
    }
    std::optional<LRESULT> result;
    if (answer) result = answer(hwnd, message, wParam, lParam);
    if (!result) result = DefWindowProcW(hwnd, message, wParam, lParam);
    --t_depth;
    return *result;
}

std::string MessageName(UINT message)
{
    switch (message) {
#define NAME(m) \
    case m:     \
        return #m;
        NAME(WM_NULL)
        NAME(WM_CREATE)
        NAME(WM_DESTROY)
        NAME(WM_MOVE)
        NAME(WM_SIZE)
        NAME(WM_SETFOCUS)
        NAME(WM_KILLFOCUS)
        NAME(WM_ENABLE)
        NAME(WM_SETTEXT)
        NAME(WM_GETTEXT)
        NAME(WM_GETTEXTLENGTH)
        NAME(WM_PAINT)
        NAME(WM_CLOSE)
        NAME(WM_QUIT)
        NAME(WM_ERASEBKGND)
        NAME(WM_SHOWWINDOW)
        NAME(WM_SETCURSOR)
        NAME(WM_WINDOWPOSCHANGING)
        NAME(WM_WINDOWPOSCHANGED)
        NAME(WM_NCCREATE)
        NAME(WM_NCDESTROY)
        NAME(WM_KEYDOWN)
        NAME(WM_KEYUP)
        NAME(WM_CHAR)
        NAME(WM_TIMER)
        NAME(WM_PARENTNOTIFY)
        NAME(WM_CAPTURECHANGED)
#undef NAME
    default:
        break;
    }
    char text[32];
    if (message >= WM_USER && message < WM_APP)
        std::snprintf(text, sizeof text, "WM_USER+%u", message - WM_USER);
    else
        std::snprintf(text, sizeof text, "%#x", message);
    return text;
}

}  // namespace wndtest
