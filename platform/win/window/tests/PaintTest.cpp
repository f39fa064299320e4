// Invalidation and WM_PAINT, the DCs on window surfaces, and a window written to PNG.

#include <gtest/gtest.h>

#include "MessageRecorder.h"
#include "testing/png.h"
#include "testing/support.h"
#include "win/file.h"
#include "win/window.h"

using namespace wndtest;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A DC is taken and released for every read, so each read sees whatever is on the window's surface
// at that moment.
COLORREF PixelOf(HWND hwnd, int x, int y)
{
    HDC dc = GetDC(hwnd);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return c;
}

// The brush is created and deleted within each call, so callers hold no GDI objects afterwards.
void Fill(HDC dc, RECT rc, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

// Each test gets a visible 100 by 80 window whose first paint has already been pumped and cleared
// from the log.
class PaintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hwnd = MessageRecorder::Create(nullptr, WS_VISIBLE, {0, 0, 100, 80});
        MessageRecorder::Pump();  // the first paint after showing
        recorder.Clear();
    }
    void TearDown() override { DestroyWindow(hwnd); }

    MessageRecorder recorder;
    HWND hwnd = nullptr;
};

TEST_F(PaintTest, InvalidatedWindowIsPaintedOnlyByTheLoop)
{
    // Invalidating only marks the window, and nothing is dispatched until the loop runs.
    EXPECT_TRUE(InvalidateRect(hwnd, nullptr, TRUE));
    EXPECT_TRUE(recorder.Matches({}));
    EXPECT_EQ(1, MessageRecorder::Pump());
    // The paint comes from the queue. BeginPaint then sends WM_ERASEBKGND, because the
    // invalidation asked for erasing.
    EXPECT_TRUE(recorder.Matches({{hwnd, WM_PAINT, kPosted}, {hwnd, WM_ERASEBKGND}}));
    // Painting validated the window: nothing more comes.
    EXPECT_EQ(0, MessageRecorder::Pump());
}

TEST_F(PaintTest, UpdateWindowPaintsAtOnceAndOnlyWhenNeeded)
{
    // The window is valid here, so UpdateWindow sends nothing.
    EXPECT_TRUE(UpdateWindow(hwnd));
    EXPECT_TRUE(recorder.Matches({}));
    InvalidateRect(hwnd, nullptr, FALSE);
    // After an invalidation without erasing, UpdateWindow sends WM_PAINT directly. It sends no
    // erase and leaves nothing for the loop.
    EXPECT_TRUE(UpdateWindow(hwnd));
    EXPECT_TRUE(recorder.Matches({{hwnd, WM_PAINT}}));
    EXPECT_EQ(0, MessageRecorder::Pump());
}

TEST_F(PaintTest, HiddenWindowKeepsNothingToRepaintUntilShown)
{
    ShowWindow(hwnd, SW_HIDE);
    RECT rc{1, 1, 1, 1};
    EXPECT_TRUE(InvalidateRect(hwnd, nullptr, TRUE));
    // A hidden window keeps no update area. GetUpdateRect empties rc, so its right edge becomes 0.
    EXPECT_FALSE(GetUpdateRect(hwnd, &rc, FALSE));
    EXPECT_EQ(0, rc.right);
    ShowWindow(hwnd, SW_SHOW);
    // Showing the window invalidates the whole client area, 100 by 80.
    EXPECT_TRUE(GetUpdateRect(hwnd, &rc, FALSE));
    EXPECT_EQ(100, rc.right);
    EXPECT_EQ(80, rc.bottom);
}

TEST_F(PaintTest, UpdateAreaGrowsAndPaintingIsClippedToIt)
{
    RECT painted{};
    // The erase is answered as done, and the paint fills the entire client area black. Only the
    // pixels inside the clip are expected to change.
    recorder.SetAnswer([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_ERASEBKGND) return 1;
        if (m != WM_PAINT) return std::nullopt;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        painted = ps.rcPaint;
        Fill(dc, RECT{0, 0, 100, 80}, kBlack);
        EndPaint(h, &ps);
        return 0;
    });
    HDC dc = GetDC(hwnd);
    Fill(dc, RECT{0, 0, 100, 80}, kWhite);
    ReleaseDC(hwnd, dc);

    const RECT first{10, 10, 20, 20};
    const RECT second{30, 5, 40, 15};
    InvalidateRect(hwnd, &first, FALSE);
    InvalidateRect(hwnd, &second, FALSE);
    const RECT outside{200, 200, 300, 300};
    InvalidateRect(hwnd, &outside, FALSE);  // beyond the client area: nothing
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(hwnd, &update, FALSE));
    // The update area is the bounding rectangle of the two invalidated rectangles. {10,10,20,20}
    // joined with {30,5,40,15} gives {10,5,40,20}, and the rectangle outside the client area adds
    // nothing.
    EXPECT_TRUE(EqualRect(&update, std::data({RECT{10, 5, 40, 20}})));
    UpdateWindow(hwnd);
    EXPECT_TRUE(EqualRect(&painted, &update));

    struct Case {
        int x, y;
        COLORREF expected;
    };
    // The point (25, 12) lies between the two invalidated rectangles yet turns black, because the
    // bounding box is painted. The right and bottom edges are exclusive, so (40, 19) and (39, 20)
    // stay white.
    const Case cases[] = {{10, 5, kBlack}, {39, 19, kBlack}, {25, 12, kBlack}, {40, 19, kWhite},
                          {39, 20, kWhite}, {9, 10, kWhite},  {10, 4, kWhite},  {0, 0, kWhite}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(c.expected, PixelOf(hwnd, c.x, c.y));
    }
}

TEST_F(PaintTest, BeginPaintSaysWhetherTheBackgroundIsLeftToErase)
{
    struct Case {
        BOOL eraseAsked;
        std::optional<LRESULT> eraseAnswer;  // nullopt: the default procedure (no class brush: 0)
        bool eraseSent;
        BOOL leftToErase;
    };
    // First case: erasing was asked and the default procedure answered 0, so the background is
    // left for the painter. Second case: the answer 1 means the background was erased. Third case:
    // no erase was asked, so no WM_ERASEBKGND is sent at all.
    const Case cases[] = {
        {TRUE, std::nullopt, true, TRUE},
        {TRUE, 1, true, FALSE},
        {FALSE, std::nullopt, false, FALSE},
    };
    for (const Case& c : cases) {
        recorder.Clear();
        // The callback refers to this iteration's case, so it is set again on each pass.
        recorder.SetAnswer([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (m == WM_ERASEBKGND) return c.eraseAnswer;
            return std::nullopt;
        });
        InvalidateRect(hwnd, nullptr, c.eraseAsked);
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        ASSERT_NE(nullptr, dc);
        EXPECT_EQ(dc, ps.hdc);
        EXPECT_EQ(c.leftToErase, ps.fErase);
        EXPECT_EQ(c.eraseSent, !recorder.Log().empty());
        EndPaint(hwnd, &ps);
        // EndPaint leaves the window without an update area, so the next case starts from a valid
        // window.
        EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE));
    }
}

TEST_F(PaintTest, RedrawWindowReachesTheChildrenWhenAsked)
{
    HWND child = MessageRecorder::Create(hwnd, WS_VISIBLE, {10, 10, 30, 30});
    MessageRecorder::Pump();
    recorder.Clear();
    // Without RDW_ALLCHILDREN and with RDW_NOERASE, only the parent gets a paint, and it gets no
    // erase.
    ASSERT_TRUE(RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_UPDATENOW));
    EXPECT_TRUE(recorder.Matches({{hwnd, WM_PAINT}}));
    recorder.Clear();
    ASSERT_TRUE(RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN));
    // The parent is painted before the child, and each one's erase is sent from inside its own
    // paint.
    EXPECT_TRUE(recorder.Matches({
        {hwnd, WM_PAINT},
        {hwnd, WM_ERASEBKGND},
        {child, WM_PAINT},
        {child, WM_ERASEBKGND},
    }));
    // Regions are not kept: a call with one is refused.
    HRGN region = CreateRectRgn(0, 0, 5, 5);
    EXPECT_FALSE(RedrawWindow(hwnd, nullptr, region, RDW_INVALIDATE));
    DeleteObject(region);
    DestroyWindow(child);
}

TEST_F(PaintTest, DefaultPaintValidatesSoTheLoopDoesNotSpin)
{
    WNDCLASSW wc{};
    // The class uses the default procedure for everything, including WM_PAINT.
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"QelPlainWindow";
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND plain = CreateWindowExW(0, u"QelPlainWindow", u"", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                 nullptr);
    // Only the first paint comes through. Because the default handling validates the window, the
    // second pump finds nothing.
    EXPECT_EQ(1, MessageRecorder::Pump());
    EXPECT_EQ(0, MessageRecorder::Pump());
    DestroyWindow(plain);
    // Unregistering lets another test register the same class name again.
    UnregisterClassW(u"QelPlainWindow", nullptr);
}

TEST_F(PaintTest, ADcOutlivesAResizeAndTheWindow)
{
    HDC dc = GetDC(hwnd);
    Fill(dc, RECT{0, 0, 10, 10}, kBlack);
    // The window grows from 100 by 80 to 300 by 200, while dc still points at the old surface.
    MoveWindow(hwnd, 0, 0, 300, 200, TRUE);
    // The old DC still draws into the surface it was given; the window shows what was
    // drawn before the resize where the new size still covers it.
    Fill(dc, RECT{0, 0, 100, 80}, kBlack);
    EXPECT_EQ(kBlack, PixelOf(hwnd, 5, 5));
    // The black fill made after the resize went to the old surface, so (50, 50) on the new surface
    // is still white. The point (250, 150) lies outside the old size altogether.
    EXPECT_EQ(kWhite, PixelOf(hwnd, 50, 50));
    EXPECT_EQ(kWhite, PixelOf(hwnd, 250, 150));
    HWND dead = hwnd;
    DestroyWindow(hwnd);
    hwnd = nullptr;
    // Drawing through the DC after the window is gone still works, and ReleaseDC with the dead
    // handle still takes the DC back.
    Fill(dc, RECT{0, 0, 100, 80}, kRed);
    EXPECT_EQ(1, ReleaseDC(dead, dc));
}

TEST_F(PaintTest, ReleaseDcTakesBackOnlyWhatWasHandedOut)
{
    HWND other = MessageRecorder::Create();
    HDC dc = GetDC(hwnd);
    // ReleaseDC returns 1 only for a DC that GetDC handed out for that same window, and only the
    // first time it is released.
    EXPECT_EQ(0, ReleaseDC(nullptr, nullptr));
    EXPECT_EQ(0, ReleaseDC(hwnd, nullptr));
    EXPECT_EQ(0, ReleaseDC(other, dc));
    EXPECT_EQ(1, ReleaseDC(hwnd, dc));
    EXPECT_EQ(0, ReleaseDC(hwnd, dc));
    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_EQ(0, ReleaseDC(nullptr, memory));  // not a window's: left to its owner
    DeleteDC(memory);
    DestroyWindow(other);
}

TEST_F(PaintTest, ScreenDcMeasuresAsTheDisplay)
{
    HDC screen = GetDC(nullptr);
    ASSERT_NE(nullptr, screen);
    EXPECT_EQ(96, GetDeviceCaps(screen, LOGPIXELSX));
    EXPECT_EQ(96, GetDeviceCaps(screen, LOGPIXELSY));
    EXPECT_EQ(1, ReleaseDC(nullptr, screen));
}

using qeltest::PngPixels;
using qeltest::ReadPng;

// This procedure paints a green block at 10..30 by 10..20 over whatever background the erase left,
// and passes every other message to the default procedure.
LRESULT CALLBACK MarkingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Fill(dc, RECT{10, 10, 30, 20}, kGreen);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(PaintTest, PngShowsTheWindowWithItsVisibleChildren)
{
    HBRUSH red = CreateSolidBrush(kRed);
    HBRUSH blue = CreateSolidBrush(kBlue);
    WNDCLASSW wc{};
    wc.lpfnWndProc = MarkingProc;
    wc.hbrBackground = red;
    wc.lpszClassName = u"QelRedWindow";
    ASSERT_TRUE(RegisterClassW(&wc));
    wc.lpfnWndProc = DefWindowProcW;
    wc.hbrBackground = blue;
    wc.lpszClassName = u"QelBlueWindow";
    ASSERT_TRUE(RegisterClassW(&wc));

    HWND top = CreateWindowExW(0, u"QelRedWindow", u"", WS_VISIBLE, 0, 0, 60, 40, nullptr, nullptr, nullptr, nullptr);
    // The blue child covers 40..54 by 20..29. The later red sibling covers 50..59 by 25..39, so
    // the two overlap in 50..54 by 25..29.
    HWND shown = CreateWindowExW(0, u"QelBlueWindow", u"", WS_CHILD | WS_VISIBLE, 40, 20, 15, 10, top, nullptr, nullptr,
                                 nullptr);
    // A later sibling lies under an earlier one where they overlap.
    HWND under = CreateWindowExW(0, u"QelRedWindow", u"", WS_CHILD | WS_VISIBLE, 50, 25, 10, 15, top, nullptr, nullptr,
                                 nullptr);
    // Without WS_VISIBLE, this child must not appear in the image.
    HWND hidden = CreateWindowExW(0, u"QelBlueWindow", u"", WS_CHILD, 0, 30, 10, 10, top, nullptr, nullptr, nullptr);
    ASSERT_TRUE(top && shown && under && hidden);
    // The window is painted before it is written, so the PNG shows its painted content.
    UpdateWindow(top);

    qeltest::TempDir dir;
    ASSERT_HR(S_OK, win::WriteWindowPng(top, dir.wide("window.png").c_str()));
    PngPixels png;
    ASSERT_TRUE(ReadPng((dir / "window.png").string(), png));
    EXPECT_EQ(60, png.width);
    EXPECT_EQ(40, png.height);
    struct Case {
        int x, y;
        COLORREF expected;
    };
    const Case cases[] = {
        {0, 0, kRed},     {10, 10, kGreen}, {29, 19, kGreen}, {30, 19, kRed},  // the parent's own painting
        {40, 20, kBlue},  {54, 29, kBlue},                                     // the first child
        {55, 30, kRed},   {59, 39, kRed},                                      // the second, under it
        {5, 35, kRed},                                                         // the hidden child is not seen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(c.expected, png.At(c.x, c.y));
    }

    // A null path is refused with E_INVALIDARG, and a destroyed window with E_HANDLE.
    EXPECT_HR(E_INVALIDARG, win::WriteWindowPng(top, nullptr));
    DestroyWindow(top);
    EXPECT_HR(E_HANDLE, win::WriteWindowPng(top, dir.wide("dead.png").c_str()));
    UnregisterClassW(u"QelRedWindow", nullptr);
    UnregisterClassW(u"QelBlueWindow", nullptr);
    DeleteObject(red);
    DeleteObject(blue);
}

TEST(RectTest, RectangleHelpers)
{
    struct Case {
        RECT a, b;
        RECT intersection;
        RECT united;
    };
    // When both rectangles are empty, the union is {0,0,0,0} as well, and UnionRect reports it as
    // empty.
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, {5, 5, 10, 10}, {0, 0, 15, 15}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, {0, 0, 20, 10}},  // touching edges do not overlap
        {{0, 0, 10, 10}, {3, 3, 3, 8}, {0, 0, 0, 0}, {0, 0, 10, 10}},     // an empty one is left out
        {{5, 5, 5, 5}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        RECT r;
        // Both helpers return nonzero exactly when the rectangle they produce is not empty.
        EXPECT_EQ(!IsRectEmpty(&c.intersection), IntersectRect(&r, &c.a, &c.b) != 0);
        EXPECT_TRUE(EqualRect(&r, &c.intersection));
        EXPECT_EQ(!IsRectEmpty(&c.united), UnionRect(&r, &c.a, &c.b) != 0);
        EXPECT_TRUE(EqualRect(&r, &c.united));
    }
    const RECT rc{0, 0, 10, 10};
    // Right and bottom are exclusive: (9, 9) is inside the rectangle, but (10, 5) is not.
    EXPECT_TRUE(PtInRect(&rc, POINT{0, 0}));
    EXPECT_TRUE(PtInRect(&rc, POINT{9, 9}));
    EXPECT_FALSE(PtInRect(&rc, POINT{10, 5}));
    EXPECT_FALSE(PtInRect(&rc, POINT{5, -1}));
    RECT moved = rc;
    OffsetRect(&moved, 3, -2);
    InflateRect(&moved, 1, 2);
    // The offset turns {0,0,10,10} into {3,-2,13,8}. Inflating by 1 and 2 then gives {2,-4,14,10}.
    EXPECT_TRUE(EqualRect(&moved, std::data({RECT{2, -4, 14, 10}})));
}

}  // namespace

namespace {

// The resize tracker draws its drag frame on a window's cached DC.
TEST_F(PaintTest, GetDCExGivesADcOnTheClientSurfaceWhateverTheFlagsAsk)
{
    // Every one of these flag sets is expected to give a fresh DC that draws on the client
    // surface.
    for (DWORD flags : {DCX_CACHE, DCX_CACHE | DCX_CLIPSIBLINGS | DCX_LOCKWINDOWUPDATE, DCX_WINDOW | DCX_CACHE,
                        DCX_NORESETATTRS | DCX_CLIPCHILDREN | DCX_PARENTCLIP, 0u}) {
        HDC plain = GetDC(hwnd);
        // The surface is whitened before each pass, so the blue seen afterwards comes from this
        // pass's DC.
        Fill(plain, RECT{0, 0, 100, 80}, kWhite);
        ReleaseDC(hwnd, plain);
        HDC dc = GetDCEx(hwnd, nullptr, flags);
        ASSERT_NE(nullptr, dc) << flags;
        EXPECT_EQ(MM_TEXT, GetMapMode(dc));  // attributes fresh
        Fill(dc, RECT{10, 10, 20, 20}, kBlue);
        EXPECT_EQ(kBlue, PixelOf(hwnd, 15, 15)) << flags;
        EXPECT_EQ(kWhite, PixelOf(hwnd, 25, 25)) << flags;
        EXPECT_EQ(0, ReleaseDC(nullptr, dc));  // only its window takes it back
        EXPECT_EQ(1, ReleaseDC(hwnd, dc)) << flags;
    }
    HDC screen = GetDCEx(nullptr, nullptr, DCX_CACHE);
    ASSERT_NE(nullptr, screen);
    EXPECT_EQ(96, GetDeviceCaps(screen, LOGPIXELSX));
    EXPECT_EQ(1, ReleaseDC(nullptr, screen));

    // Flags that ask for a clip region, and an unrecognized bit, are refused with
    // ERROR_INVALID_FLAGS.
    for (DWORD flags : {DCX_CACHE | DCX_INTERSECTRGN, DCX_EXCLUDERGN, 0x00100000u}) {
        SetLastError(0);
        EXPECT_EQ(nullptr, GetDCEx(hwnd, nullptr, flags)) << flags;
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_FLAGS), GetLastError());
    }
    // An unknown window handle yields no DC.
    EXPECT_EQ(nullptr, GetDCEx(reinterpret_cast<HWND>(0x4321), nullptr, DCX_CACHE));
}

}  // namespace
