// Timers: due on a monotonic clock, delivered only by the loop of their thread, in due
// order, never more than one WM_TIMER waiting per timer, and without spinning.
#include <chrono>
#include <ctime>

#include <gtest/gtest.h>

#include "MessageRecorder.h"
#include "win/file.h"
#include "win/sync.h"
#include "win/window.h"

using namespace wndtest;

namespace {

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hwnd = MessageRecorder::Create();
        recorder.Clear();
    }
    void TearDown() override { DestroyWindow(hwnd); }

    MessageRecorder recorder;
    HWND hwnd = nullptr;
};

TEST_F(TimerTest, FiresOnlyFromTheLoopAndDoesNotPileUp)
{
    ASSERT_EQ(5u, SetTimer(hwnd, 5, 10, nullptr));
    Sleep(60);  // several periods pass with no loop running
    EXPECT_TRUE(recorder.Matches({}));
    EXPECT_EQ(1, MessageRecorder::Pump());
    EXPECT_TRUE(recorder.Matches({{hwnd, WM_TIMER, kPosted | kWParam | kLParam, 5, 0}}));
    // After delivery it is due again one period later, not at once.
    EXPECT_EQ(0, MessageRecorder::Pump());
    KillTimer(hwnd, 5);
}

TEST_F(TimerTest, TimersComeInTheOrderTheyAreDue)
{
    SetTimer(hwnd, 1, 90, nullptr);
    SetTimer(hwnd, 2, 30, nullptr);
    SetTimer(hwnd, 3, 60, nullptr);
    std::vector<WPARAM> ids;
    MSG msg{};
    while (ids.size() < 3 && GetMessageW(&msg, nullptr, 0, 0)) {
        if (msg.message != WM_TIMER) continue;
        ids.push_back(msg.wParam);
        KillTimer(hwnd, msg.wParam);  // each is looked at once
    }
    EXPECT_EQ((std::vector<WPARAM>{2, 3, 1}), ids);
}

TEST_F(TimerTest, GetMessageSleepsUntilTheTimerIsDue)
{
    const auto start = std::chrono::steady_clock::now();
    SetTimer(hwnd, 1, 200, nullptr);
    const std::clock_t cpuStart = std::clock();
    MSG msg{};
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(WM_TIMER, msg.message);
    EXPECT_GE(waited, std::chrono::milliseconds(190));
    EXPECT_LT(cpuMs, 100.0);  // a waiting loop, not a spinning one
    KillTimer(hwnd, 1);
}

TEST_F(TimerTest, SettingAnIdAgainReplacesTheTimer)
{
    SetTimer(hwnd, 4, 10, nullptr);
    SetTimer(hwnd, 4, 10000, nullptr);
    Sleep(40);
    EXPECT_EQ(0, MessageRecorder::Pump());
    EXPECT_TRUE(KillTimer(hwnd, 4));
    SetLastError(0);
    EXPECT_FALSE(KillTimer(hwnd, 4));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST_F(TimerTest, KilledTimersAndTimersOfDestroyedWindowsStop)
{
    HWND doomed = MessageRecorder::Create();
    SetTimer(doomed, 1, 10, nullptr);
    SetTimer(hwnd, 2, 10, nullptr);
    KillTimer(hwnd, 2);
    DestroyWindow(doomed);
    recorder.Clear();
    Sleep(30);
    EXPECT_EQ(0, MessageRecorder::Pump());
    EXPECT_TRUE(recorder.Matches({}));
}

std::vector<UINT_PTR> g_fired;
void CALLBACK TimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD)
{
    EXPECT_EQ(nullptr, hwnd);
    EXPECT_EQ(WM_TIMER, message);
    g_fired.push_back(id);
}

TEST_F(TimerTest, ThreadTimerWithAProcedureGetsItsOwnId)
{
    g_fired.clear();
    const UINT_PTR first = SetTimer(nullptr, 0, 10, &TimerProc);
    const UINT_PTR second = SetTimer(nullptr, 0, 10, &TimerProc);
    ASSERT_NE(0u, first);
    ASSERT_NE(0u, second);
    EXPECT_NE(first, second);
    Sleep(30);
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    EXPECT_EQ((std::vector<UINT_PTR>{first, second}), g_fired);
    EXPECT_TRUE(KillTimer(nullptr, first));
    EXPECT_TRUE(KillTimer(nullptr, second));
}

TEST_F(TimerTest, TooShortAPeriodIsRaisedToTheMinimum)
{
    // Taken before the timer is set: a thread preempted between the two would
    // otherwise see the timer fire "early".
    const auto start = std::chrono::steady_clock::now();
    SetTimer(hwnd, 1, 0, nullptr);
    MSG msg{};
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(WM_TIMER, msg.message);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(USER_TIMER_MINIMUM - 1));
    KillTimer(hwnd, 1);
}

}  // namespace
