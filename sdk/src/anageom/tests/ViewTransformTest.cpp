// The image-to-view mapping: truncation toward zero both ways, the half added before
// truncating on the way back, rounding halves away from zero, and round trips through the
// bitmap component's layouts at several sizes, with and without a zoomed, panned view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ZoomRect.h"
#include "anageom/ViewTransform.h"
#include "dib/DibLayout.h"
#include "util/Saturate.h"

namespace {

constexpr LONG kLongMax = std::numeric_limits<LONG>::max();
constexpr LONG kLongMin = std::numeric_limits<LONG>::min();

TEST(AnaGeomRoundToLong, HalvesGoAwayFromZero)
{
    struct Case {
        double in;
        LONG out;
    };
    const Case cases[] = {
        {0.0, 0},  {0.49, 0},   {0.5, 1},     {1.5, 2},       {2.5, 3},   {-0.49, 0},
        {-0.5, -1}, {-1.5, -2}, {-2.4999, -2}, {7.0, 7},      {-7.0, -7},
        {1e20, kLongMax}, {-1e20, kLongMin}, {std::numeric_limits<double>::infinity(), kLongMax},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(RoundToLong(c.in), c.out) << c.in;
}

struct MapCase {
    CViewTransform vt;
    POINT image;
    POINT view;
};

TEST(AnaGeomViewTransform, ImageToViewTruncatesTowardZero)
{
    const MapCase cases[] = {
        {CViewTransform(0, 1, 0, 1), {5, 7}, {5, 7}},
        {CViewTransform(5, 10, -5, -10), {0, 0}, {5, -5}},
        {CViewTransform(5, 10, -5, -10), {3, 2}, {35, -25}},
        // 2.75 and -2.75 both truncate toward zero.
        {CViewTransform(0.25, 2.5, -0.25, -2.5), {1, 1}, {2, -2}},
        {CViewTransform(0, 1.5, 0, 1.5), {-1, -3}, {-1, -4}},
        // Far beyond any device the coordinate stops at the pixel limit rather than
        // wrapping, so that the handles drawn around it stay representable.
        {CViewTransform(0, 1e12, 0, -1e12), {1000, 1000}, {qelsdk::kPixelLimit, -qelsdk::kPixelLimit}},
        {CViewTransform(0, 1, 0, 1), {kLongMax, kLongMin}, {qelsdk::kPixelLimit, -qelsdk::kPixelLimit}},
    };
    for (const MapCase& c : cases) {
        const POINT v = c.vt.ImageToView(c.image);
        EXPECT_EQ(v.x, c.view.x) << c.image.x << "," << c.image.y;
        EXPECT_EQ(v.y, c.view.y) << c.image.x << "," << c.image.y;
    }
}

TEST(AnaGeomViewTransform, ViewToImageAddsAHalfThenTruncates)
{
    const MapCase cases[] = {
        {CViewTransform(0, 1, 0, 1), {5, 7}, {5, 7}},
        // (14 - 5) / 10 + 0.5 = 1.4; (-16 + 5) / -10 + 0.5 = 1.6.
        {CViewTransform(5, 10, -5, -10), {1, 1}, {14, -16}},
        // (0 - 5) / 10 + 0.5 = 0; (-1 - 5) / 10 + 0.5 = -0.1 truncates to 0, not -1.
        {CViewTransform(5, 10, 5, 10), {0, 0}, {0, -1}},
        {CViewTransform(5, 10, 5, 10), {-1, -1}, {-16, -16}},
        // A zero scale maps every view point to pixel 0 instead of dividing by zero.
        {CViewTransform(3, 0, 3, 0), {0, 0}, {100, -100}},
    };
    for (const MapCase& c : cases) {
        const POINT p = c.vt.ViewToImage(c.view);
        EXPECT_EQ(p.x, c.image.x) << c.view.x << "," << c.view.y;
        EXPECT_EQ(p.y, c.image.y) << c.view.x << "," << c.view.y;
    }
}

TEST(AnaGeomViewTransform, RectanglesMapCornerByCorner)
{
    const CViewTransform vt(5, 10, -5, -10);
    const RECT v = vt.ImageToView(RECT{1, 2, 3, 4});
    EXPECT_EQ(v.left, 15);
    EXPECT_EQ(v.top, -25);
    EXPECT_EQ(v.right, 35);
    EXPECT_EQ(v.bottom, -45);
    const RECT back = vt.ViewToImage(v);
    EXPECT_EQ(back.left, 1);
    EXPECT_EQ(back.top, 2);
    EXPECT_EQ(back.right, 3);
    EXPECT_EQ(back.bottom, 4);
}

TEST(AnaGeomViewTransform, TakesTheBitmapLayoutsTransform)
{
    const dib::ViewTransform t = dib::MakeTransform(RECT{100, -50, 3300, -2450}, 320, 240);
    const CViewTransform vt = t;
    EXPECT_EQ(vt.GetXOffset(), t.ox);
    EXPECT_EQ(vt.GetXScale(), t.sx);
    EXPECT_EQ(vt.GetYOffset(), t.oy);
    EXPECT_EQ(vt.GetYScale(), t.sy);
    // The first pixel's centre lies half a pixel inside the image rectangle.
    const POINT v = vt.ImageToView(POINT{0, 0});
    EXPECT_EQ(v.x, 105);
    EXPECT_EQ(v.y, -55);
}

// Every pixel's centre maps back to the pixel, for images drawn at one view unit per pixel
// and larger, at origins on either side of zero.
TEST(AnaGeomViewTransform, ImageAndViewRoundTripAtSeveralSizes)
{
    const RECT images[] = {
        {0, 0, 320, -240},        // one unit per pixel
        {0, 0, 640, -480},        // two
        {15, -15, 3215, -2415},   // ten, inset
        {-400, 300, 2160, -1620}, // eight, origin left of and above zero
        {7, -3, 1127, -843},      // 3.5
    };
    for (const RECT& rc : images) {
        const CViewTransform vt = dib::MakeTransform(rc, 320, 240);
        for (LONG y = 0; y < 240; y += 7) {
            for (LONG x = 0; x < 320; x += 9) {
                const POINT back = vt.ViewToImage(vt.ImageToView(POINT{x, y}));
                ASSERT_EQ(back.x, x) << rc.left << "," << rc.top << " pixel " << x << "," << y;
                ASSERT_EQ(back.y, y) << rc.left << "," << rc.top << " pixel " << x << "," << y;
            }
        }
    }
}

TEST(AnaGeomApplyZoom, LeavesThePointAloneWhileZoomIsOff)
{
    CZoomRect zoom(nullptr);
    const POINT p = ApplyZoom(POINT{123, 45}, zoom);
    EXPECT_EQ(p.x, 123);
    EXPECT_EQ(p.y, 45);
}

// Screen point -> whole-image pixel -> zoomed view pixel, at several factors and pans:
// every pixel shown in the view is found again from the centre of where it is drawn.
TEST(AnaGeomApplyZoom, ScreenToImageRoundTripsThroughZoomAndPan)
{
    struct Case {
        float factor;
        float panX;
        float panY;
    };
    const Case cases[] = {{2.0f, 0, 0}, {2.0f, 30, -20}, {4.0f, -200, 0}, {8.0f, 100, 100}, {3.0f, 0, 0}};
    const RECT bounds{0, 0, 320, 240};
    const CViewTransform vt = dib::MakeTransform(RECT{0, 0, 6400, -4800}, 320, 240);
    for (const Case& c : cases) {
        CZoomRect zoom(nullptr);
        ASSERT_EQ(zoom.SetZoom(c.factor, bounds, c.panX, c.panY), 1);
        const RECT& v = zoom.GetView();
        const double kx = 320.0 / (v.right - v.left);
        const double ky = 240.0 / (v.bottom - v.top);
        for (LONG y = v.top; y < v.bottom; y += 3) {
            for (LONG x = v.left; x < v.right; x += 5) {
                // The centre of the block the pixel covers on screen.
                const double wx = (x - v.left + 0.5) * kx;
                const double wy = (y - v.top + 0.5) * ky;
                const POINT screen{static_cast<LONG>(vt.GetXOffset() + (wx - 0.5) * vt.GetXScale()),
                                   static_cast<LONG>(vt.GetYOffset() + (wy - 0.5) * vt.GetYScale())};
                const POINT p = ApplyZoom(vt.ViewToImage(screen), zoom);
                ASSERT_EQ(p.x, x) << "factor " << c.factor << " pan " << c.panX << "," << c.panY;
                ASSERT_EQ(p.y, y) << "factor " << c.factor << " pan " << c.panX << "," << c.panY;
            }
        }
    }
}

TEST(AnaGeomApplyZoom, HalfZoomOfTheWholeImage)
{
    CZoomRect zoom(nullptr);
    ASSERT_EQ(zoom.SetZoom(2.0f, RECT{0, 0, 320, 240}, 0, 0), 1);
    // The view is (80, 60, 240, 180): the whole-image grid shows it at twice the size.
    const POINT corners[][2] = {{{0, 0}, {80, 60}}, {{319, 239}, {239, 179}}, {{160, 120}, {160, 120}}};
    for (const auto& c : corners) {
        const POINT p = ApplyZoom(c[0], zoom);
        EXPECT_EQ(p.x, c[1].x);
        EXPECT_EQ(p.y, c[1].y);
    }
}

}  // namespace
