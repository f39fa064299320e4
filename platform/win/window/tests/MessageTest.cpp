// Sent and posted messages, the loop calls and their order, quitting, and messages
// between threads.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "MessageRecorder.h"
#include "win/file.h"
#include "win/sync.h"
#include "win/window.h"

using namespace wndtest;

namespace {

class MessageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hwnd = MessageRecorder::Create();
        ASSERT_TRUE(hwnd);
        recorder.Clear();
    }
    void TearDown() override
    {
        DestroyWindow(hwnd);
        MessageRecorder::Pump();  // leaves nothing for the next test
    }

    MessageRecorder recorder;
    HWND hwnd = nullptr;
};

// Both messages are in flight at once, and the posted one goes first. The sent one still reaches
// the window straight from SendMessageW, while the posted one waits in the queue until something
// pumps it.
TEST_F(MessageTest, SentArriveAtOncePostedOnlyWhenALoopRuns)
{
    ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 1, 10, 11));
    EXPECT_EQ(0, SendMessageW(hwnd, WM_USER + 2, 20, 21));
    // Only the send is logged here, so the post, though made earlier, has not been dispatched yet.
    EXPECT_TRUE(recorder.Matches({{hwnd, WM_USER + 2, kSent | kWParam | kLParam, 20, 21}}));

    // The expected count is 1. Only the posted message comes through the queue, because the sent
    // one was handled inside SendMessageW.
    EXPECT_EQ(1, MessageRecorder::Pump());
    // Matches checks the whole log from the start. Entries without kWParam or kLParam match on
    // window, message and kind only, so the send matches here without restating 20 and 21.
    EXPECT_TRUE(recorder.Matches({
        {hwnd, WM_USER + 2, kSent},
        {hwnd, WM_USER + 1, kPosted | kWParam | kLParam, 10, 11},
    }));
}

TEST_F(MessageTest, PostedMessagesKeepTheirOrder)
{
    // Each post carries its index as wParam. The expected list is built the same way, so any
    // reordering fails the match.
    for (UINT i = 0; i < 5; ++i) PostMessageW(hwnd, WM_USER + i, i, 0);
    MessageRecorder::Pump();
    std::vector<Message> expected;
    for (UINT i = 0; i < 5; ++i) expected.push_back({hwnd, WM_USER + i, kPosted | kWParam, i});
    EXPECT_TRUE(recorder.Matches(expected));
}

TEST_F(MessageTest, PeekWithoutRemovingLeavesTheMessage)
{
    PostMessageW(hwnd, WM_USER + 1, 0, 0);
    MSG msg{};
    // PM_NOREMOVE lets the next peek see the same message again. The third peek then finds the
    // queue empty.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(WM_USER + 1, msg.message);
    EXPECT_EQ(hwnd, msg.hwnd);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(WM_USER + 1, msg.message);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(recorder.Matches({}));  // peeking dispatches nothing
}

TEST_F(MessageTest, FiltersByWindowAndRange)
{
    // The queue holds four messages in a known order: one for an unrelated window, one for a child
    // of hwnd, one for the thread, and one for hwnd itself.
    HWND child = MessageRecorder::Create(hwnd);
    HWND other = MessageRecorder::Create();
    PostMessageW(other, WM_USER + 1, 0, 0);
    PostMessageW(child, WM_USER + 2, 0, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 3, 0, 0);
    PostMessageW(hwnd, WM_USER + 4, 0, 0);

    MSG msg{};
    // A window filter takes the window's messages and its children's.
    ASSERT_TRUE(PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE));
    // The child's message comes first because it was posted before hwnd's. The unrelated and
    // thread messages are skipped, not removed.
    EXPECT_EQ(WM_USER + 2, msg.message);
    ASSERT_TRUE(PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE));
    EXPECT_EQ(WM_USER + 4, msg.message);
    EXPECT_FALSE(PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE));
    // (HWND)-1 takes only what was posted to the thread.
    const HWND threadOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
    ASSERT_TRUE(PeekMessageW(&msg, threadOnly, 0, 0, PM_REMOVE));
    EXPECT_EQ(WM_USER + 3, msg.message);
    // A message posted to the thread carries no window.
    EXPECT_EQ(nullptr, msg.hwnd);
    // A range leaves out what lies outside it.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_USER + 2, WM_USER + 9, PM_REMOVE));
    // After the earlier removals, only the unrelated window's WM_USER + 1 is left, and this range
    // takes it.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER, WM_USER + 1, PM_REMOVE));
    EXPECT_EQ(other, msg.hwnd);
    // The fixture destroys only hwnd, so the extra windows are destroyed here.
    DestroyWindow(child);
    DestroyWindow(other);
}

TEST_F(MessageTest, QuitComesAfterThePostedMessages)
{
    PostMessageW(hwnd, WM_USER + 1, 0, 0);
    PostQuitMessage(3);
    PostMessageW(hwnd, WM_USER + 2, 0, 0);
    MSG msg{};
    EXPECT_EQ(TRUE, GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(WM_USER + 1, msg.message);
    EXPECT_EQ(TRUE, GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(WM_USER + 2, msg.message);
    // The quit request is taken whatever the filter asks for.
    EXPECT_EQ(FALSE, GetMessageW(&msg, hwnd, WM_USER, WM_USER));
    EXPECT_EQ(WM_QUIT, msg.message);
    // The quit message's wParam carries the code given to PostQuitMessage.
    EXPECT_EQ(3u, msg.wParam);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // it is taken once
}

TEST_F(MessageTest, PostedComeBeforePaintAndPaintBeforeTimers)
{
    ShowWindow(hwnd, SW_SHOW);
    // Showing queues a first paint. It is pumped and cleared so that the only paint left later
    // comes from InvalidateRect.
    MessageRecorder::Pump();  // the first paint after showing
    recorder.Clear();
    SetTimer(hwnd, 9, 10, nullptr);
    // The 30 ms sleep lets the 10 ms timer fall due before the loop runs. All three messages are
    // then waiting together, so the order seen comes from their kind, not from when they arrived.
    Sleep(30);
    InvalidateRect(hwnd, nullptr, FALSE);
    PostMessageW(hwnd, WM_USER + 1, 0, 0);
    MSG msg{};
    std::vector<UINT> order;
    // Each message is dispatched, because a WM_PAINT that is never dispatched leaves the window
    // invalid. The loop also stops early if GetMessageW returns FALSE.
    for (int i = 0; i < 3 && GetMessageW(&msg, nullptr, 0, 0); ++i) {
        order.push_back(msg.message);
        DispatchMessageW(&msg);
    }
    // The timer is killed before the check so it cannot keep firing into teardown.
    KillTimer(hwnd, 9);
    EXPECT_EQ((std::vector<UINT>{WM_USER + 1, WM_PAINT, WM_TIMER}), order);
}

TEST_F(MessageTest, PostThreadMessageNeedsAThreadWithAQueue)
{
    // The error is cleared first, so the code read afterwards can only come from this call.
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0u, WM_USER, 0, 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_THREAD_ID), GetLastError());
}

TEST_F(MessageTest, PostFromAnotherThreadWakesAWaitingLoop)
{
    std::thread poster([&] {
        Sleep(30);
        PostMessageW(hwnd, WM_USER + 7, 1, 2);
    });
    MSG msg{};
    // This blocks until the other thread posts, about 30 ms in. The join comes after it, since the
    // thread reads hwnd by reference.
    EXPECT_EQ(TRUE, GetMessageW(&msg, nullptr, 0, 0));
    poster.join();
    EXPECT_EQ(WM_USER + 7, msg.message);
    EXPECT_EQ(hwnd, msg.hwnd);
}

TEST_F(MessageTest, WaitMessageReturnsWhenSomethingArrives)
{
    std::thread poster([&] {
        Sleep(30);
        PostMessageW(hwnd, WM_USER + 8, 0, 0);
    });
    // WaitMessage only wakes the thread and removes nothing. The peek below still finds the
    // message.
    EXPECT_TRUE(WaitMessage());
    poster.join();
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(WM_USER + 8, msg.message);
}

TEST_F(MessageTest, SendFromAnotherThreadRunsOnTheWindowsThread)
{
    const DWORD mine = GetCurrentThreadId();
    DWORD handledOn = 0;
    // Only WM_USER + 3 is answered, by doubling wParam: 21 becomes 42. The thread that runs the
    // handler is recorded.
    recorder.SetAnswer([&](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_USER + 3) return std::nullopt;
        handledOn = GetCurrentThreadId();
        return static_cast<LRESULT>(w * 2);
    });
    // Both the result and the flag are written by the sender thread and read here, so they are
    // atomic.
    std::atomic<LRESULT> result{0};
    std::atomic<bool> done{false};
    std::thread sender([&] {
        result = SendMessageW(hwnd, WM_USER + 3, 21, 0);
        done = true;
        PostMessageW(hwnd, WM_NULL, 0, 0);  // wakes the loop below
    });
    MSG msg{};
    while (!done && GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    sender.join();
    EXPECT_EQ(42, result.load());
    // The handler ran on the test thread, which owns hwnd, not on the sender.
    EXPECT_EQ(mine, handledOn);
}

TEST_F(MessageTest, ThreadsSendingToEachOtherDoNotLockUp)
{
    // The worker's window answers a message by sending one back to this thread's window,
    // while this thread is still waiting for its first send to return.
    std::atomic<HWND> workerWindow{nullptr};
    // This is a manual-reset event that starts unsignalled. It holds the main thread back until
    // the worker's window exists.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    recorder.SetAnswer([&](HWND h, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        // Trace: the main thread sends w = 4 to the worker's window. The worker sends 5 back to
        // hwnd, the main thread answers 50 while still blocked in its own send, and the worker
        // returns 50 + 100 = 150.
        if (m == WM_USER + 1 && h == workerWindow.load()) return SendMessageW(hwnd, WM_USER + 2, w + 1, 0) + 100;
        if (m == WM_USER + 2 && h == hwnd) return static_cast<LRESULT>(w * 10);
        return std::nullopt;
    });
    std::thread worker([&] {
        // The window is created on the worker thread, so sends to it are handled by this loop.
        HWND mine = MessageRecorder::Create();
        workerWindow = mine;
        SetEvent(ready);
        MSG msg{};
        while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
        DestroyWindow(mine);
    });
    WaitForSingleObject(ready, INFINITE);
    EXPECT_EQ(150, SendMessageW(workerWindow.load(), WM_USER + 1, 4, 0));
    // WM_QUIT is posted straight to the worker thread, which makes its GetMessageW return FALSE
    // and end the loop.
    PostThreadMessageW(GetWindowThreadProcessId(workerWindow.load(), nullptr), WM_QUIT, 0, 0);
    worker.join();
    CloseHandle(ready);
}

TEST_F(MessageTest, WindowsOfAnEndedThreadAreGone)
{
    HWND orphan = nullptr;
    std::thread creator([&] { orphan = MessageRecorder::Create(); });
    // Joining first means the creating thread has ended before anything about its window is
    // checked.
    creator.join();
    ASSERT_NE(nullptr, orphan);
    EXPECT_FALSE(IsWindow(orphan));
    EXPECT_EQ(0, SendMessageW(orphan, WM_USER, 0, 0));  // answered at once, not waited for
}

TEST_F(MessageTest, DispatchRefusesWhatItCannotDeliver)
{
    // A WM_TIMER whose lParam is not a live timer's procedure is not called through.
    MSG forged{nullptr, WM_TIMER, 1, 0x1234, 0, {}};
    EXPECT_EQ(0, DispatchMessageW(&forged));
    // Null pointers are refused: dispatching returns 0, GetMessageW returns -1, and PeekMessageW
    // returns FALSE.
    EXPECT_EQ(0, DispatchMessageW(nullptr));
    EXPECT_EQ(-1, GetMessageW(nullptr, nullptr, 0, 0));
    EXPECT_FALSE(PeekMessageW(nullptr, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageTest, PostedMessagesOfADestroyedWindowAreDropped)
{
    HWND doomed = MessageRecorder::Create();
    PostMessageW(doomed, WM_USER + 1, 0, 0);
    PostMessageW(hwnd, WM_USER + 2, 0, 0);
    // The doomed window's post was queued before hwnd's. After the destroy, only hwnd's post is
    // expected to be dispatched.
    DestroyWindow(doomed);
    // The log is cleared after the destroy so that the destroy messages are not part of the match.
    recorder.Clear();
    MessageRecorder::Pump();
    EXPECT_TRUE(recorder.Matches({{hwnd, WM_USER + 2, kPosted}}));
}

TEST_F(MessageTest, TranslateMessagePostsTheCharacterOfAKey)
{
    struct Case {
        WPARAM key;
        WPARAM ch;  // 0: none
    };
    // With no shift key down, a letter gives its lower case. Digits, space and return give
    // themselves, while the arrow and shift keys give no character.
    const Case cases[] = {{'A', 'a'}, {'7', '7'}, {VK_SPACE, ' '}, {VK_RETURN, '\r'}, {VK_LEFT, 0}, {VK_SHIFT, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        recorder.Clear();
        // lParam 1 is passed as the key data, and the WM_CHAR is expected to carry the same
        // lParam.
        PostMessageW(hwnd, WM_KEYDOWN, c.key, 1);
        // The WM_CHAR turns up within this same pump. That means Pump translates each key message
        // and the resulting post is dispatched before it returns.
        MessageRecorder::Pump();
        std::vector<Message> expected{{hwnd, WM_KEYDOWN, kPosted | kWParam, c.key}};
        if (c.ch) expected.push_back({hwnd, WM_CHAR, kPosted | kWParam | kLParam, c.ch, 1});
        EXPECT_TRUE(recorder.Matches(expected));
    }
}

}  // namespace
