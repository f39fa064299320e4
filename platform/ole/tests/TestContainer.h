// The container the OLE tests host their controls in: a plain visible window, the place it
// gives the control, and counts of the moves and data changes its sites report.
#pragma once

#include "ole/site.h"
#include "windows.h"

namespace oletest {

inline LRESULT CALLBACK ContainerProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

class Container final : public ole::SiteContainer {
public:
    Container()
    {
        WNDCLASSW wc{};
        wc.style = CS_GLOBALCLASS;
        wc.lpfnWndProc = ContainerProc;
        wc.lpszClassName = u"OleTestContainer";
        RegisterClassW(&wc);  // already there from an earlier container of the run
        window = CreateWindowExW(0, u"OleTestContainer", u"", WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr, nullptr,
                                 nullptr);
    }
    ~Container() { DestroyWindow(window); }
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    HWND ContainerWindow() override { return window; }
    RECT PositionOf(ole::COleSite&) override { return place; }
    void PositionChanged(ole::COleSite&, const RECT& rect) override
    {
        place = rect;
        ++moves;
    }
    void DataChanged(ole::COleSite&) override { ++dataChanges; }

    HWND window = nullptr;
    RECT place{10, 20, 110, 70};
    int moves = 0;
    int dataChanges = 0;
};

}  // namespace oletest
