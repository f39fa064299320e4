// Where the image, the colour scale and the slider go in a client rectangle (0.1 mm units,
// y up), the rectangles of a bitmap with colour scale, and the output sizes of GetBitmap.
#include <ostream>

#include <gtest/gtest.h>

#include "dib/DibLayout.h"

namespace {

using namespace dib;

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

::testing::AssertionResult RectIs(const RECT& expected, const RECT& actual)
{
    if (Same(expected, actual)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected (" << expected.left << ", " << expected.top << ", "
                                         << expected.right << ", " << expected.bottom << "), got (" << actual.left
                                         << ", " << actual.top << ", " << actual.right << ", " << actual.bottom << ")";
}

struct LayoutCase {
    const char* name;
    RECT client;
    bool slider;
    LONG placement;
    LONG alignment;
    bool comment;
    bool scaleLaidOut;
    RECT image;
    RECT scale;
    RECT sliderRect;
    RECT covered;
    // Named by its case in test listings, not dumped as bytes.
    friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
};

const LayoutCase kLayouts[] = {
    // 835 × 600 left after the scale is wider than 4:3, so the width gives way: 1.3333334 × 600.
    {"scale beside the image", {0, 0, 1000, -600}, false, 0, 0, false, true,
     {0, 0, 800, -600}, {800, 0, 965, -600}, {0, 0, 0, 0}, {0, 0, 800, -600}},
    // The scale does not fit in 165 units: the image takes the full width.
    {"client of 165 units has no scale", {0, 0, 165, -600}, false, 0, 0, false, false,
     {0, 0, 165, -124}, {165, 0, 330, -124}, {0, 0, 0, 0}, {0, 0, 165, -124}},
    {"client of 166 units has the scale", {0, 0, 166, -600}, false, 0, 0, false, true,
     {0, 0, 1, -1}, {1, 0, 166, -1}, {0, 0, 0, 0}, {0, 0, 1, -1}},
    // Bottom slider: 20 units under the image.
    {"slider below", {0, 0, 1000, -600}, true, kSliderBottom, 0, false, true,
     {0, 0, 773, -580}, {773, 0, 938, -580}, {0, -580, 773, -600}, {0, 0, 938, -600}},
    {"slider left", {0, 0, 1000, -600}, true, kSliderLeft, 0, false, true,
     {43, 0, 835, -594}, {835, 0, 1000, -594}, {0, 0, 43, -594}, {0, 0, 1000, -594}},
    // Right slider: the scale strip grows to 208 and the slider stands after its 165 units.
    {"slider right", {0, 0, 1000, -600}, true, kSliderRight, 0, false, true,
     {0, 0, 792, -594}, {792, 0, 1000, -594}, {957, 0, 1000, -594}, {0, 0, 1000, -594}},
    {"slider on top", {0, 0, 1000, -600}, true, kSliderTop, 0, false, true,
     {0, -43, 742, -600}, {742, -43, 907, -600}, {0, 0, 742, -43}, {0, 0, 907, -600}},
    // Centred: moved right by (1000 − 800 − 165) / 2.
    {"centred across", {0, 0, 1000, -600}, false, 0, 1, false, true,
     {17, 0, 817, -600}, {817, 0, 982, -600}, {0, 0, 0, 0}, {17, 0, 817, -600}},
    // Centred in a tall client: moved by (−1200 + 776 + 20) / 2 = −202.
    {"centred down", {0, 0, 1200, -1200}, false, 0, 1, false, true,
     {0, -202, 1035, -978}, {1035, -202, 1200, -978}, {0, 0, 0, 0}, {0, -202, 1035, -978}},
    // A comment leaves room for its icons under the scale.
    {"comment icons under the scale", {0, 0, 1000, -600}, false, 0, 0, true, true,
     {0, 0, 800, -600}, {800, 0, 965, -577}, {0, 0, 0, 0}, {0, 0, 800, -600}},
};

class DibLayoutCases : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DibLayoutCases, RectanglesAsTheRulesPlaceThem)
{
    const LayoutCase& c = GetParam();
    LayoutInput in;
    in.client = c.client;
    in.sliderVisible = c.slider;
    in.sliderPlacement = c.placement;
    in.alignment = c.alignment;
    in.hasComment = c.comment;
    const LayoutResult r = Layout(in);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(c.scaleLaidOut, r.scaleLaidOut);
    EXPECT_TRUE(RectIs(c.image, r.image));
    EXPECT_TRUE(RectIs(c.scale, r.scale));
    if (c.slider) {
        EXPECT_TRUE(RectIs(c.sliderRect, r.slider));
    }
    EXPECT_TRUE(RectIs(c.covered, r.covered));
}

INSTANTIATE_TEST_SUITE_P(Cases, DibLayoutCases, ::testing::ValuesIn(kLayouts), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (ch == ' ' || ch == '-') ch = '_';
    return n;
});

TEST(DibLayout, NothingIsLaidOutWithoutHeightOrImageSize)
{
    LayoutInput in;
    in.client = RECT{0, 0, 1000, 0};
    EXPECT_FALSE(Layout(in).ok);
    in.client = RECT{0, 0, 1000, -600};
    in.imageWidth = 0;
    EXPECT_FALSE(Layout(in).ok);
    in.imageWidth = 320;
    in.imageHeight = 0;
    EXPECT_FALSE(Layout(in).ok);
    // A host's rectangle at the ends of the range is refused before any arithmetic.
    in.imageHeight = 240;
    in.client = RECT{-2147483647 - 1, 2147483647, 2147483647, -2147483647 - 1};
    EXPECT_FALSE(Layout(in).ok);
    EXPECT_FALSE(LayoutOffscreen(in.client, 320, 240, true).ok);
}

TEST(DibLayout, WithoutAspectTheImageFillsWhatTheScaleLeaves)
{
    LayoutInput in;
    in.client = RECT{0, 0, 1000, -600};
    in.keepAspect = false;
    const LayoutResult r = Layout(in);
    EXPECT_TRUE(RectIs(RECT{0, 0, 835, -600}, r.image));
}

// A pixel's centre maps to pixel × s + o.
TEST(DibLayout, TheViewTransformMapsPixelCentres)
{
    LayoutInput in;
    in.client = RECT{0, 0, 1000, -600};
    const LayoutResult r = Layout(in);
    EXPECT_DOUBLE_EQ(2.5, r.transform.sx);
    EXPECT_DOUBLE_EQ(1.25, r.transform.ox);
    EXPECT_DOUBLE_EQ(-2.5, r.transform.sy);
    EXPECT_DOUBLE_EQ(-1.25, r.transform.oy);
    EXPECT_TRUE(RectIs(r.image, r.transform.image));
}

TEST(DibLayout, OffscreenKeepsTheAspectOnTheWholeRectangle)
{
    const LayoutResult r = LayoutOffscreen(RECT{0, 0, 848, -635}, 320, 240, true);
    EXPECT_TRUE(RectIs(RECT{0, 0, 846, -635}, r.image));
    EXPECT_DOUBLE_EQ(846.0 / 320, r.transform.sx);
}

TEST(DibLayout, BitmapWithScaleRectangles)
{
    const BitmapLayoutResult withScale = BitmapLayout(RECT{0, 0, 848, -635}, true);
    EXPECT_TRUE(RectIs(RECT{0, 0, 1013, -650}, withScale.bitmap));
    EXPECT_TRUE(RectIs(RECT{848, -15, 1013, -635}, withScale.scale));
    EXPECT_TRUE(RectIs(RECT{15, -15, 848, -635}, withScale.image));
    const BitmapLayoutResult without = BitmapLayout(RECT{0, 0, 848, -635}, false);
    EXPECT_TRUE(RectIs(RECT{0, 0, 848, -650}, without.bitmap));
}

TEST(DibLayout, OutputSizesAndRounding)
{
    struct {
        LONG dims, w, h, cx, cy;
    } const cases[] = {{1, 320, 240, 160, 120}, {2, 320, 240, 640, 480}, {3, 320, 240, 800, 600},
                       {3, 321, 241, 802, 602}, {7, 320, 240, 320, 240}, {0, 321, 241, 321, 241}};
    for (const auto& c : cases) {
        const SIZE s = OutputSize(c.dims, c.w, c.h);
        EXPECT_EQ(c.cx, s.cx) << c.dims;
        EXPECT_EQ(c.cy, s.cy) << c.dims;
    }
    EXPECT_EQ(320, RoundUpTo4(320));
    EXPECT_EQ(324, RoundUpTo4(321));
    EXPECT_EQ(52, RoundUpTo4(50));
    EXPECT_EQ(40, RoundUpTo4(37));
    EXPECT_EQ(0, RoundUpTo4(0));
}

TEST(DibLayout, HitRectanglesAreStrictOnEveryEdge)
{
    const RECT rc{10, 0, 20, -30};
    EXPECT_TRUE(InsideStrict(rc, POINT{11, -1}));
    EXPECT_FALSE(InsideStrict(rc, POINT{10, -5}));
    EXPECT_FALSE(InsideStrict(rc, POINT{20, -5}));
    EXPECT_FALSE(InsideStrict(rc, POINT{15, 0}));
    EXPECT_FALSE(InsideStrict(rc, POINT{15, -30}));
}

}  // namespace
