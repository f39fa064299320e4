// The viewer's drawing: its logical coordinate system, the player's panel, the paint through
// the back buffer and the metafile picture the document keeps and prints.
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "QelIRViewer.h"
#include "ViewerGeometry.h"

namespace {

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

::testing::AssertionResult RectIs(const RECT& expected, const RECT& actual)
{
    if (SameRect(expected, actual)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected {" << expected.left << ", " << expected.top << ", "
                                         << expected.right << ", " << expected.bottom << "}, got {" << actual.left
                                         << ", " << actual.top << ", " << actual.right << ", " << actual.bottom << "}";
}

// ---- the viewport of the logical system ---------------------------------------------------

TEST(ViewerViewport, OneUnitIsATenthOfAMillimetreTruncatedAndAtLeastOne)
{
    struct Case {
        int logPixels;
        LONG num, den, window;
        LONG extent;
    } cases[] = {
        {96, 1, 1, 330, 124},           // 124.7: truncated
        {96, 1, 1, 254, 96},            // one inch
        {96, 1, 1, 253, 95},            // 95.6
        {200, 1, 1, 330, 259},          // the printed page's resolution
        {96, 660, 330, 330, 249},       // drawn twice the extent
        {96, 1, 1, 2, 1},               // 0.75 becomes 1
        {96, 1, 1, 0, 1},               // nothing becomes 1
        {96, -1, 1, 330, 1},            // an inverted zoom is not a negative viewport
        {600, 2000, 1000, 20000, 94488},  // 2.4e10 on the way: past 32 bits, not past 64
        {96, 1, 0, 254, 96},            // a zero denominator counts as 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.extent, qelviewer::ViewportExtent(c.logPixels, c.num, c.den, c.window))
            << c.logPixels << " dpi, zoom " << c.num << "/" << c.den << ", window " << c.window;
}

TEST(ViewerViewport, HugeProductsStayInsideALong)
{
    constexpr LONG most = std::numeric_limits<LONG>::max();
    constexpr LONG least = std::numeric_limits<LONG>::min();
    EXPECT_EQ(most, qelviewer::ViewportExtent(INT_MAX, most, 1, most));
    EXPECT_EQ(1, qelviewer::ViewportExtent(INT_MAX, most, 1, least));
    EXPECT_EQ(1, qelviewer::ViewportExtent(INT_MAX, most, least, most));
}

// ---- the player's panel --------------------------------------------------------------------

TEST(PlayerPanel, ShowsOnlyForASequenceWithItsWindowsInAFrameBigEnough)
{
    struct Case {
        LONG width, height;
        bool sequence, windows;
        bool shown;
    } cases[] = {
        {386, 200, true, true, true},   {385, 200, true, true, false}, {386, 61, true, true, true},
        {386, 60, true, true, false},   {386, 200, false, true, false}, {386, 200, true, false, false},
        {1000, 1000, false, false, false},
    };
    for (const Case& c : cases) {
        const RECT frame{0, 0, c.width, -c.height};
        const qelviewer::ViewerLayout p = qelviewer::ComputeViewerLayout(frame, c.sequence, c.windows);
        EXPECT_EQ(c.shown, p.hasPanel) << c.width << " x " << c.height << " sequence " << c.sequence << " windows "
                                    << c.windows;
        if (!c.shown) {
            EXPECT_TRUE(RectIs(frame, p.image));
        }
    }
}

TEST(PlayerPanel, TheBottomStripHoldsNineButtonsAndTheTrackbar)
{
    const RECT frame{0, 0, 1000, -300};
    const qelviewer::ViewerLayout p = qelviewer::ComputeViewerLayout(frame, true, true);
    ASSERT_TRUE(p.hasPanel);
    EXPECT_TRUE(RectIs(RECT{0, -240, 1000, -300}, p.panel));
    EXPECT_TRUE(RectIs(RECT{0, 0, 1000, -240}, p.image));
    EXPECT_TRUE(RectIs(RECT{10, -245, 60, -295}, p.buttons[0]));    // first image
    EXPECT_TRUE(RectIs(RECT{175, -245, 225, -295}, p.buttons[3]));  // play/pause
    EXPECT_TRUE(RectIs(RECT{450, -245, 500, -295}, p.buttons[8]));  // loop
    EXPECT_TRUE(RectIs(RECT{505, -255, 990, -295}, p.trackbar));
}

TEST(PlayerPanel, FollowsAFrameThatDoesNotStartAtTheOrigin)
{
    const RECT frame{-100, 50, 400, -61};
    const qelviewer::ViewerLayout p = qelviewer::ComputeViewerLayout(frame, true, true);
    ASSERT_TRUE(p.hasPanel);
    EXPECT_TRUE(RectIs(RECT{-100, -1, 400, -61}, p.panel));
    EXPECT_TRUE(RectIs(RECT{-100, 50, 400, -1}, p.image));
    EXPECT_TRUE(RectIs(RECT{-90, -6, -40, -56}, p.buttons[0]));
    EXPECT_TRUE(RectIs(RECT{405, -16, 390, -56}, p.trackbar));
}

}  // namespace
