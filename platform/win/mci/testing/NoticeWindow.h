// The window a test gives its media devices for the end-of-playback notices.
#pragma once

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

}  // namespace mcitest
