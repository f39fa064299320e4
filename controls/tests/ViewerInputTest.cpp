// The viewer's mouse and keys: window messages become the SDK's gestures in the viewer's
// logical coordinates; what the SDK leaves alone reaches the container; the tracker resizes
// the control keeping the image's aspect.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "HostedViewer.h"
#include "ole/site.h"
#include "testing/uitest.h"
#include "win/registry.h"
#include "win/uiscript.h"

namespace {

constexpr SHORT kToolSelect = 0;
constexpr SHORT kToolArea = 1;
constexpr SHORT kToolSpot = 6;
constexpr LONG kSpot = 1;
constexpr LONG kBox = 4;
constexpr SHORT kInfoType = 11;

// One measurement as the SDK lists it: its type and its rectangle in image pixels.
struct Item {
    LONG type = 0;
    RECT rect{};
};

bool operator==(const Item& a, const Item& b)
{
    return a.type == b.type && a.rect.left == b.rect.left && a.rect.top == b.rect.top &&
           a.rect.right == b.rect.right && a.rect.bottom == b.rect.bottom;
}

std::ostream& operator<<(std::ostream& os, const Item& i)
{
    return os << "type " << i.type << " {" << i.rect.left << ", " << i.rect.top << ", " << i.rect.right << ", "
              << i.rect.bottom << "}";
}

LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

class ViewerInput : public viewertest::HostedViewer {
protected:
    void SetUp() override
    {
        viewertest::HostedViewer::SetUp();
        if (HasFatalFailure()) return;
        Paint();  // the logical system of the mouse is the last paint's
        ASSERT_TRUE(SUCCEEDED(host.Sdk()->QueryInterface(IID_IQelAnalysis, reinterpret_cast<void**>(&analysis))));
        ASSERT_TRUE(SUCCEEDED(host.Sdk()->QueryInterface(IID_IQelGUI, reinterpret_cast<void**>(&gui))));
    }
    void TearDown() override
    {
        analysis.Release();
        gui.Release();
        viewertest::HostedViewer::TearDown();
    }
    void Tool(SHORT tool)
    {
        SHORT old = 0;
        ASSERT_HR(S_OK, analysis->SetDrawTool(tool, &old));
    }
    LRESULT Send(UINT msg, WPARAM keys, int x, int y) { return SendMessageW(Window(), msg, keys, At(x, y)); }
    void Click(int x, int y)
    {
        Send(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
        Send(WM_LBUTTONUP, 0, x, y);
    }
    void Drag(POINT from, POINT to)
    {
        Send(WM_LBUTTONDOWN, MK_LBUTTON, from.x, from.y);
        Send(WM_MOUSEMOVE, MK_LBUTTON, (from.x + to.x) / 2, (from.y + to.y) / 2);
        Send(WM_MOUSEMOVE, MK_LBUTTON, to.x, to.y);
        Send(WM_LBUTTONUP, 0, to.x, to.y);
    }
    std::vector<Item> Items()
    {
        LONG count = 0;
        analysis->GetAnalysisCount(&count);
        std::vector<Item> items;
        for (LONG i = 0; i < count; ++i) {
            Item item;
            LONG error = 0;
            LONG v[4] = {};
            analysis->GetAnalysisAsLong(i, kInfoType, &item.type, &error);
            for (SHORT k = 0; k < 4; ++k) analysis->GetAnalysisAsLong(i, static_cast<SHORT>(12 + k), &v[k], &error);
            item.rect = RECT{v[0], v[1], v[2], v[3]};
            items.push_back(item);
        }
        return items;
    }
    std::vector<Item> ItemsOf(LONG type)
    {
        std::vector<Item> out;
        for (const Item& i : Items())
            if (i.type == type) out.push_back(i);
        return out;
    }
    // A client point in the viewer's logical system, worked out here from its definition:
    // the window extent is the control's 330 x 208 pixels, the viewport 96 x 330 / 254 by
    // 96 x 208 / 254 pixels truncated (124 x -78), y up from the top-left corner; the DC
    // rounds to the nearest unit.
    static POINT Logical(POINT client)
    {
        return POINT{static_cast<LONG>(std::lround(client.x * 330.0 / 124.0)),
                     static_cast<LONG>(std::lround(client.y * 208.0 / -78.0))};
    }

    CComPtr<IQelAnalysis> analysis;
    CComPtr<IQelGUI> gui;
};

// The SDK as a direct client would drive it at logical points: what the viewer's messages
// must amount to.
void DirectClick(IQelGUI* gui, POINT at)
{
    LONG handled = 0;
    gui->MouseLButtonDown(MK_LBUTTON, at.x, at.y, &handled);
    gui->MouseLButtonUp(0, at.x, at.y, &handled);
}

void DirectDrag(IQelGUI* gui, POINT from, POINT to)
{
    LONG handled = 0;
    gui->MouseLButtonDown(MK_LBUTTON, from.x, from.y, &handled);
    gui->MouseMove(MK_LBUTTON, (from.x + to.x) / 2, (from.y + to.y) / 2, &handled);
    gui->MouseMove(MK_LBUTTON, to.x, to.y, &handled);
    gui->MouseLButtonUp(0, to.x, to.y, &handled);
}

TEST_F(ViewerInput, ScriptedGesturesPlaceASpotAndABoxAndMoveOne)
{
    const POINT spotAt{100, 80}, boxFrom{60, 50}, boxTo{140, 120}, movedTo{190, 110};
    Tool(kToolSpot);
    Click(spotAt.x, spotAt.y);
    Tool(kToolArea);
    Drag(boxFrom, boxTo);
    ASSERT_EQ(1u, ItemsOf(kSpot).size());
    ASSERT_EQ(1u, ItemsOf(kBox).size());
    const Item placed = ItemsOf(kSpot)[0];
    const Item box = ItemsOf(kBox)[0];
    Tool(kToolSelect);
    Drag(spotAt, movedTo);
    ASSERT_EQ(1u, ItemsOf(kSpot).size());
    const Item moved = ItemsOf(kSpot)[0];
    EXPECT_EQ(box, ItemsOf(kBox)[0]);
    Snapshot("measured");

    // The same gestures given straight to the SDK at the logical points make the same
    // measurements where the viewer's messages put them (the first spot's place is free again).
    Tool(kToolSpot);
    DirectClick(gui, Logical(spotAt));
    Tool(kToolArea);
    DirectDrag(gui, Logical(boxFrom), Logical(boxTo));
    const std::vector<Item> spots = ItemsOf(kSpot);
    const std::vector<Item> boxes = ItemsOf(kBox);
    ASSERT_EQ(2u, spots.size());
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ(placed, spots[1]);
    EXPECT_EQ(box, boxes[1]);
    // The spot went as far as the mouse, at the image's scale that the box shows.
    const double scaleX = double(box.rect.right - box.rect.left) / (boxTo.x - boxFrom.x);
    const double scaleY = double(box.rect.bottom - box.rect.top) / (boxTo.y - boxFrom.y);
    EXPECT_NEAR(placed.rect.left + (movedTo.x - spotAt.x) * scaleX, moved.rect.left, 1.5);
    EXPECT_NEAR(placed.rect.top + (movedTo.y - spotAt.y) * scaleY, moved.rect.top, 1.5);
}

// The container's window, subclassed to keep the context menus that reach it.
struct ContextMenus {
    static inline std::vector<std::pair<HWND, LPARAM>>* seen = nullptr;
    static inline WNDPROC previous = nullptr;
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l)
    {
        if (m == WM_CONTEXTMENU && seen) seen->emplace_back(reinterpret_cast<HWND>(w), l);
        return CallWindowProcW(previous, h, m, w, l);
    }
    explicit ContextMenus(HWND container) : window(container)
    {
        seen = &menus;
        previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(container, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ContextMenus::Proc)));
    }
    ~ContextMenus()
    {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        seen = nullptr;
    }
    HWND window;
    std::vector<std::pair<HWND, LPARAM>> menus;
};

// The SDK answers no release of the right button: each goes on to default processing, which
// hands the container its context menu.
TEST_F(ViewerInput, ARightButtonReleaseTheSdkLeavesAloneReachesTheContainersContextMenu)
{
    ContextMenus menus(host.Container().window);
    qeltest::StrictScript script;  // no menu of the viewer's own opens on a release
    Send(WM_RBUTTONUP, 0, 200, 40);
    ASSERT_EQ(1u, menus.menus.size());
    EXPECT_EQ(Window(), menus.menus[0].first);
}

// The commands of the menu a right click opens at a client point; the menu is dismissed.
std::vector<UINT> MenuAt(HWND window, int x, int y, HWND* owner)
{
    qeltest::StrictScript script;
    std::vector<UINT> ids;
    script.menu([&](const win::ui::MenuRequest& r) {
        for (const auto& item : r.items) ids.push_back(item.id);
        *owner = r.owner;
        return 0u;
    });
    SendMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, At(x, y));
    SendMessageW(window, WM_RBUTTONUP, 0, At(x, y));
    EXPECT_EQ(0u, script.stepsLeft()) << "no menu opened at " << x << ", " << y;
    return ids;
}

TEST_F(ViewerInput, ARightClickOnASpotOpensTheDialogManagersMenuForIt)
{
    Tool(kToolSpot);
    Click(100, 80);
    Tool(kToolSelect);
    ContextMenus menus(host.Container().window);
    HWND owner = nullptr;
    const std::vector<UINT> onSpot = MenuAt(Window(), 100, 80, &owner);
    EXPECT_FALSE(onSpot.empty());
    EXPECT_EQ(Window(), owner);
    // Away from the spot the image's own menu opens: another one.
    const std::vector<UINT> onImage = MenuAt(Window(), 200, 40, &owner);
    EXPECT_FALSE(onImage.empty());
    EXPECT_NE(onSpot, onImage);
    // The releases went on to the container all the same: the SDK answers none.
    EXPECT_EQ(2u, menus.menus.size());
}

}  // namespace
