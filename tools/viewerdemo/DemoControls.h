// What the demos of the display controls, the add-in and the wizard share: their failure,
// the message pump, and the user's mouse on a control's window.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "windows.h"

namespace qeldemo {

class Failed {
public:
    explicit Failed(std::string what) : what_(std::move(what)) {}
    const std::string& what() const { return what_; }

private:
    std::string what_;
};

// A failed call, or one that reports an error of its own, ends the demo's part.
inline void Check(HRESULT hr, LONG error, const std::string& what)
{
    if (FAILED(hr)) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        throw Failed(what + " failed (" + code + ")");
    }
    if (error != 0) throw Failed(what + ": error " + std::to_string(error));
}

inline void Check(HRESULT hr, const std::string& what) { Check(hr, 0, what); }

// The entry of a demo that writes into one folder (made when missing): the usage line
// without one, and a failure of the demo's part printed under the program's name.
template <class Run>
int DemoMain(int argc, char** argv, const char* name, Run run)
{
    if (argc != 2 || !*argv[1]) {
        std::fprintf(stderr, "Usage: %s FOLDER\n", name);
        return 1;
    }
    const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    try {
        return run(folder);
    } catch (const Failed& failed) {
        std::fprintf(stderr, "%s: %s\n", name, failed.what().c_str());
        return 2;
    }
}

inline void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// A point of a window's client area at fractions of its size.
inline POINT At(HWND window, double fx, double fy)
{
    RECT client{};
    GetClientRect(window, &client);
    return POINT{static_cast<LONG>(client.right * fx), static_cast<LONG>(client.bottom * fy)};
}

// The user with the mouse, in the client coordinates of a control's window.
class Mouse {
public:
    explicit Mouse(HWND window) : window_(window) {}
    void Click(POINT at)
    {
        Send(WM_MOUSEMOVE, 0, at);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, at);
        Send(WM_LBUTTONUP, 0, at);
    }
    void Drag(POINT from, POINT to)
    {
        Send(WM_MOUSEMOVE, 0, from);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, from);
        constexpr int kSteps = 8;
        for (int i = 1; i <= kSteps; ++i) {
            const POINT p{from.x + (to.x - from.x) * i / kSteps, from.y + (to.y - from.y) * i / kSteps};
            Send(WM_MOUSEMOVE, MK_LBUTTON, p);
        }
        Send(WM_LBUTTONUP, 0, to);
    }
    POINT At(double fx, double fy) const { return qeldemo::At(window_, fx, fy); }

private:
    void Send(UINT msg, WPARAM keys, POINT at)
    {
        // The window holding the capture takes the mouse, as the system routes it.
        const HWND target = GetCapture() ? GetCapture() : window_;
        SendMessageW(target, msg, keys, MAKELPARAM(at.x, at.y));
        Pump();
    }

    HWND window_;
};

}  // namespace qeldemo
