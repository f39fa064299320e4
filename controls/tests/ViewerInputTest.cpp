// The viewer's mouse and keys: window messages become the SDK's gestures in the viewer's
// logical coordinates; what the SDK leaves alone reaches the container; the tracker resizes
// the control keeping the image's aspect.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ContainerMenu.h"
#include "HostedViewer.h"
#include "ole/site.h"
#include "testing/uitest.h"
#include "win/registry.h"
#include "win/uiscript.h"

namespace {

using viewertest::RectIs;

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

constexpr COLORREF kBlackPixel = RGB(0, 0, 0);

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
    // (The SDK lists its measurements by identifier, which is random.)
    EXPECT_TRUE((placed == spots[0] && moved == spots[1]) || (placed == spots[1] && moved == spots[0]))
        << placed << " and " << moved << " against " << spots[0] << " and " << spots[1];
    EXPECT_EQ(box, boxes[0]);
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
    // Each menu took the release of its press, as a menu's loop does: the container showed
    // no menu of its own after either.
    EXPECT_TRUE(menus.menus.empty());
    // The release after them is a release of its own again.
    Send(WM_RBUTTONUP, 0, 200, 40);
    EXPECT_EQ(1u, menus.menus.size());
}

// One right click on the image, a press and its release, opens the viewer's menu alone,
// also before a container that answers the release with a menu of its own; a release on
// its own still reaches that menu.
TEST_F(ViewerInput, ARightClickOpensOneMenu)
{
    controlstest::ExpectARightClickOpensOneMenu(Window(), host.Container().window, POINT{200, 40});
}

// A press that opens no menu (here it ends the drawing of a box) leaves its release to the
// container.
TEST_F(ViewerInput, ARightPressThatOpensNoMenuLeavesItsReleaseToTheContainer)
{
    Tool(kToolArea);
    ContextMenus menus(host.Container().window);
    qeltest::StrictScript script;  // any menu would fail the script
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 60, 50);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 120, 100);
    Send(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 120, 100);
    Send(WM_RBUTTONUP, MK_LBUTTON, 120, 100);
    Send(WM_LBUTTONUP, 0, 120, 100);
    EXPECT_TRUE(ItemsOf(kBox).empty());
    ASSERT_EQ(1u, menus.menus.size());
    EXPECT_EQ(Window(), menus.menus[0].first);
}

// The viewer's own window procedure, subclassed to keep the hover messages it is given.
struct HoverMessages {
    static inline int* count = nullptr;
    static inline WNDPROC previous = nullptr;
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l)
    {
        if (m == WM_MOUSEHOVER && count) ++*count;
        return CallWindowProcW(previous, h, m, w, l);
    }
    explicit HoverMessages(HWND viewer) : window(viewer)
    {
        count = &hovers;
        previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(viewer, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HoverMessages::Proc)));
    }
    ~HoverMessages()
    {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        count = nullptr;
    }
    HWND window;
    int hovers = 0;
};

TRACKMOUSEEVENT TrackingNow()
{
    TRACKMOUSEEVENT query{};
    query.cbSize = sizeof query;
    query.dwFlags = TME_QUERY;
    TrackMouseEvent(&query);
    return query;
}

TEST_F(ViewerInput, HoverComesAfterTwoSecondsOfRestAndIsAskedForAgainWhenUnanswered)
{
    win::ui::FakeClock clock;
    HoverMessages messages(Window());
    Send(WM_MOUSEMOVE, 0, 200, 40);
    EXPECT_EQ(1, ViewerTestAccess::HoverTracking(V()));
    TRACKMOUSEEVENT t = TrackingNow();
    EXPECT_EQ(Window(), t.hwndTrack);
    EXPECT_EQ(TME_HOVER | TME_LEAVE, t.dwFlags);
    EXPECT_EQ(2000u, t.dwHoverTime);
    // Another move asks for nothing more while the request stands.
    Send(WM_MOUSEMOVE, 0, 201, 40);
    EXPECT_EQ(1, ViewerTestAccess::HoverTracking(V()));

    clock.advance(1999);
    win::ui::PumpMessages();
    EXPECT_EQ(0, messages.hovers);
    clock.advance(1);
    win::ui::PumpMessages();
    EXPECT_EQ(1, messages.hovers);
    // Nothing there to answer the hover: the next move asks again.
    EXPECT_EQ(0, ViewerTestAccess::HoverTracking(V()));
    Send(WM_MOUSEMOVE, 0, 202, 40);
    EXPECT_EQ(1, ViewerTestAccess::HoverTracking(V()));
    EXPECT_EQ(static_cast<DWORD>(TME_HOVER | TME_LEAVE), TrackingNow().dwFlags);

    // Leaving ends it.
    SendMessageW(Window(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(0, ViewerTestAccess::HoverTracking(V()));
    TRACKMOUSEEVENT cancel{sizeof(TRACKMOUSEEVENT), TME_CANCEL | TME_HOVER | TME_LEAVE, Window(), 0};
    TrackMouseEvent(&cancel);
}

TEST_F(ViewerInput, KeysGoToTheSdk)
{
    Tool(kToolSpot);
    Click(100, 80);
    Tool(kToolSelect);
    Click(100, 80);  // selected
    const Item placed = ItemsOf(kSpot).at(0);
    Send(WM_KEYDOWN, VK_RIGHT, 0, 0);
    Send(WM_KEYUP, VK_RIGHT, 0, 0);
    ASSERT_EQ(1u, ItemsOf(kSpot).size());
    EXPECT_EQ(placed.rect.left + 1, ItemsOf(kSpot)[0].rect.left);
    EXPECT_EQ(placed.rect.top, ItemsOf(kSpot)[0].rect.top);
    Send(WM_KEYDOWN, VK_DELETE, 0, 0);
    Send(WM_KEYUP, VK_DELETE, 0, 0);
    EXPECT_TRUE(ItemsOf(kSpot).empty());
}

// Drawn twice its extent, the viewer takes the mouse in that zoom: twice as far from the
// corner is the same place of the image.
TEST_F(ViewerInput, AZoomedViewerTakesTheMouseInTheZoomOfItsLastPaint)
{
    Tool(kToolSpot);
    Click(100, 80);
    ASSERT_EQ(1u, ItemsOf(kSpot).size());
    const Item unzoomed = ItemsOf(kSpot)[0];
    Tool(kToolSelect);
    Click(100, 80);
    Send(WM_KEYDOWN, VK_DELETE, 0, 0);
    ASSERT_TRUE(ItemsOf(kSpot).empty());

    ASSERT_HR(S_OK, host.Site()->Move(RECT{10, 20, 670, 436}));
    Paint();
    ASSERT_EQ(660, ViewerTestAccess::ZoomNum(V()).cx);
    ASSERT_EQ(330, ViewerTestAccess::ZoomDen(V()).cx);
    Tool(kToolSpot);
    Click(200, 160);
    ASSERT_EQ(1u, ItemsOf(kSpot).size());
    const Item zoomed = ItemsOf(kSpot)[0];
    EXPECT_NEAR(unzoomed.rect.left, zoomed.rect.left, 1);
    EXPECT_NEAR(unzoomed.rect.top, zoomed.rect.top, 1);
}

// ---- resizing through the tracker -----------------------------------------------------------------

// The image's best fit, as the SDK gives it, into a size of the viewer's client pixels.
SIZE BestFitPixels(IQelIRSDK* sdk, SIZE dragged)
{
    CComQIPtr<IQelDib3> dib{static_cast<IUnknown*>(sdk)};
    EXPECT_NE(nullptr, dib.p);
    if (!dib) return SIZE{};
    LONG l = 0, t = 0;
    LONG r = static_cast<LONG>(std::lround(dragged.cx * 330.0 / 124.0));
    LONG b = static_cast<LONG>(std::lround(dragged.cy * 208.0 / -78.0));
    EXPECT_HR(S_OK, dib->GetBestFit(&l, &t, &r, &b));
    return SIZE{static_cast<LONG>(std::lround(r * 124.0 / 330.0)), static_cast<LONG>(std::lround(b * -78.0 / 208.0))};
}

// A drag from a client point to another through the tracker's own loop.
bool TrackerDrag(HWND window, POINT from, POINT to)
{
    qeltest::StrictScript script;
    script.popup([to](win::ui::Popup& p) { p.click(to); });
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(from.x, from.y));
    return script.stepsLeft() == 0;
}

TEST_F(ViewerInput, ADragToAnotherAspectGivesTheImagesAspectAtOnce)
{
    SetFocus(Window());
    const int movesBefore = host.Container().moves;
    RECT handle{};
    ViewerTestAccess::Tracker(V())->GetHandleRect(CResizeTracker::hitBottomRight, &handle);
    const POINT from{(handle.left + handle.right) / 2, (handle.top + handle.bottom) / 2};
    // Wider and lower: 500 x 150 pixels.
    const POINT to{from.x + 170, from.y - 58};
    ASSERT_TRUE(TrackerDrag(Window(), from, to));

    // The image's fit into it, not the dragged rectangle: narrower than dragged.
    const SIZE fit = BestFitPixels(host.Sdk(), SIZE{500, 150});
    const RECT client = Client();
    EXPECT_EQ(fit.cx, client.right);
    EXPECT_EQ(fit.cy, client.bottom);
    EXPECT_LT(client.right, 500);
    EXPECT_LE(client.bottom, 150);
    EXPECT_LT(client.right, 330);
    // The container placed it, the extent follows the client size, the tracker too.
    EXPECT_EQ(movesBefore + 1, host.Container().moves);
    const RECT place = host.Container().place;
    EXPECT_EQ(10, place.left);
    EXPECT_EQ(20, place.top);
    EXPECT_EQ(client.right, place.right - place.left);
    EXPECT_EQ(client.bottom, place.bottom - place.top);
    SIZEL extent{};
    ASSERT_HR(S_OK, host.Site()->GetExtent(&extent));
    EXPECT_EQ(ole::PixelsToHimetric(client.right), extent.cx);
    EXPECT_EQ(ole::PixelsToHimetric(client.bottom), extent.cy);
    EXPECT_TRUE(RectIs(client, ViewerTestAccess::Tracker(V())->m_rect));
    EXPECT_EQ(S_OK, host.Site()->IsDirty());
    // The next paint fills the new size.
    Paint();
    EXPECT_TRUE(RectIs(client, ViewerTestAccess::BackBufferRect(V())));
    Snapshot("resized");
}

TEST_F(ViewerInput, AClickInTheMiddleOfTheTrackerIsTheSdksAndAnEscapedDragChangesNothing)
{
    SetFocus(Window());
    const int movesBefore = host.Container().moves;
    Tool(kToolSpot);
    Click(100, 80);  // the middle: no drag, a spot
    EXPECT_EQ(1u, ItemsOf(kSpot).size());
    RECT handle{};
    ViewerTestAccess::Tracker(V())->GetHandleRect(CResizeTracker::hitBottomRight, &handle);
    qeltest::StrictScript script;
    script.popup([](win::ui::Popup& p) {
        p.move(POINT{250, 150});
        p.key(VK_ESCAPE);
    });
    SendMessageW(Window(), WM_LBUTTONDOWN, MK_LBUTTON, At(handle.left + 1, handle.top + 1));
    EXPECT_EQ(0u, script.stepsLeft());
    EXPECT_EQ(movesBefore, host.Container().moves);
    EXPECT_TRUE(RectIs(RECT{0, 0, 330, 208}, Client()));
    EXPECT_EQ(1u, ItemsOf(kSpot).size());  // the cancelled drag went nowhere else either
}

// [windows] "oleinplaceborderwidth" 6: read when the first tracker of the process is made.
class ViewerSixPixelHandles : public ViewerInput {
protected:
    void BeforeActivation() override
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER,
                                                 u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", 0,
                                                 nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        const std::u16string six = u"6";
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"oleinplaceborderwidth", 0, REG_SZ,
                                                reinterpret_cast<const BYTE*>(six.c_str()), 4));
        RegCloseKey(key);
    }
};

TEST_F(ViewerSixPixelHandles, HandlesAreSixPixelsAndDragFromTheirInnerEdge)
{
    SetFocus(Window());
    const CResizeTracker& tracker = *ViewerTestAccess::Tracker(V());
    EXPECT_EQ(6, tracker.m_nHandleSize);
    RECT handle{};
    tracker.GetHandleRect(CResizeTracker::hitBottom, &handle);
    EXPECT_EQ(6, handle.bottom - handle.top);
    EXPECT_EQ(kBlackPixel, Pixel((handle.left + handle.right) / 2, handle.top));
    // Its inner row: on a 4-pixel handle this would be the image, a click for the SDK.
    ASSERT_TRUE(TrackerDrag(Window(), POINT{(handle.left + handle.right) / 2, handle.top}, POINT{165, 150}));
    EXPECT_LT(Client().bottom, 160);
    EXPECT_LT(Client().right, 330);
}

// A tracker rectangle with no width or height changes nothing but asks for a repaint; with
// no zoom known the resize does nothing at all.
TEST_F(ViewerInput, AnEmptyTrackerRectangleOrAnUnknownZoomResizesNothing)
{
    const int movesBefore = host.Container().moves;
    ASSERT_HR(S_OK, V().put_QelDirty(0));
    SIZEL before{};
    ASSERT_HR(S_OK, host.Site()->GetExtent(&before));
    CResizeTracker& tracker = *ViewerTestAccess::Tracker(V());
    for (const RECT r : {RECT{0, 0, 0, 208}, RECT{0, 0, 330, -5}}) {
        tracker.m_rect = r;
        SendMessageW(Window(), WM_TRACKER_RESIZED, 0, 0);
    }
    tracker.m_rect = RECT{0, 0, 200, 100};
    ViewerTestAccess::ZoomNum(V()) = SIZE{0, 0};
    SendMessageW(Window(), WM_TRACKER_RESIZED, 0, 0);
    EXPECT_EQ(movesBefore, host.Container().moves);
    SIZEL after{};
    ASSERT_HR(S_OK, host.Site()->GetExtent(&after));
    EXPECT_EQ(before.cx, after.cx);
    EXPECT_EQ(before.cy, after.cy);
    EXPECT_EQ(S_FALSE, host.Site()->IsDirty());
    EXPECT_TRUE(RectIs(RECT{0, 0, 330, 208}, Client()));
}

}  // namespace
