// The window a test gives its media devices for the end-of-playback notices, and the loop
// that carries them to it.
#pragma once

#include <chrono>

#include "win/sync.h"
#include "win/window.h"

namespace mcitest {

// A window of a class of the test's own, its messages handled by `proc`.
inline HWND NoticeWindow(const char16_t* className, WNDPROC proc)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    return CreateWindowExW(0, className, u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// Runs the thread's message loop until `done` holds, for at most `ms` milliseconds;
// whether it holds.
template <class Done>
bool PumpUntil(Done done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    MSG msg{};
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(1);
    }
    return true;
}

}  // namespace mcitest
