// Mapping modes: the logical-to-device transform, its rounding, and the 0.1 mm y-up
// mapping the drawing code works in.
#include <gtest/gtest.h>

#include "GdiTestSupport.h"
#include "win/gdi.h"

namespace {

using gditest::Canvas;

// The same row serves both directions, although the two conversions round separately and need not
// invert each other.
struct PointCase {
    POINT logical;
    POINT device;
};

// Converts each row's one side and expects the other.
void ExpectConversions(HDC dc, const std::vector<PointCase>& table, bool toDevice)
{
    const char* name = toDevice ? "LPtoDP" : "DPtoLP";
    for (const PointCase& row : table) {
        POINT p = toDevice ? row.logical : row.device;
        const POINT expected = toDevice ? row.device : row.logical;
        // ASSERT_TRUE returns from this helper only, so a failed call skips the remaining rows
        // while the test goes on.
        ASSERT_TRUE(toDevice ? LPtoDP(dc, &p, 1) : DPtoLP(dc, &p, 1));
        EXPECT_EQ(expected.x, p.x) << name << " x of row (" << row.logical.x << ", " << row.logical.y << ")";
        EXPECT_EQ(expected.y, p.y) << name << " y of row (" << row.logical.x << ", " << row.logical.y << ")";
    }
}

void ExpectLPtoDP(HDC dc, const std::vector<PointCase>& table) { ExpectConversions(dc, table, true); }
void ExpectDPtoLP(HDC dc, const std::vector<PointCase>& table) { ExpectConversions(dc, table, false); }

TEST(GdiMapping, TenthMillimetreYUp)
{
    // Window (100, 50) at 96 dpi: viewport 96 * 100 / 254 = 37, 96 * 50 / 254 = 18, y negated.
    Canvas canvas(40, 20);
    gditest::SetTenthMillimetreMapping(canvas.dc(), 100, 50);
    SIZE ext{};
    GetViewportExtEx(canvas.dc(), &ext);
    EXPECT_EQ(37, ext.cx);
    EXPECT_EQ(-18, ext.cy);
    // Each coordinate is logical × viewport extent / window extent, rounded to nearest with halves
    // toward positive. For example, (265, -265) gives 265 × 37 / 100 = 98.05 → 98 and 265 × 18 /
    // 50 = 95.4 → 95.
    ExpectLPtoDP(canvas.dc(), {
                                  {{0, 0}, {0, 0}},
                                  {{100, -50}, {37, 18}},
                                  {{1, -1}, {0, 0}},      // 0.37, 0.36
                                  {{2, -2}, {1, 1}},      // 0.74, 0.72
                                  {{50, -25}, {19, 9}},   // 18.5 rounds up, 9 exactly
                                  {{-50, 25}, {-18, -9}}, // -18.5 rounds up too
                                  {{27, -28}, {10, 10}},  // 9.99, 10.08
                                  {{265, -265}, {98, 95}},
                              });
    // The reverse divides by the same ratio: device 1 gives 100 / 37 = 2.70 → 3 and 50 / 18 = 2.78
    // → -3. So logical (1,-1) maps to device (0,0), yet device (1,1) maps back to (3,-3).
    ExpectDPtoLP(canvas.dc(), {
                                  {{0, 0}, {0, 0}},
                                  {{100, -50}, {37, 18}},
                                  {{3, -3}, {1, 1}},      // 2.70, 2.78
                                  {{27, -28}, {10, 10}},  // 27.03, 27.78
                                  {{-27, 28}, {-10, -10}},
                              });
}

TEST(GdiMapping, OriginsAndScaledExtents)
{
    Canvas canvas(4, 4);
    HDC dc = canvas.dc();
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 2, 4, nullptr);
    SetViewportExtEx(dc, 1, -1, nullptr);
    SetWindowOrgEx(dc, 10, 20, nullptr);
    SetViewportOrgEx(dc, 100, 200, nullptr);
    // Device is the viewport origin plus (logical − window origin) × viewport / window extent,
    // here x × 1/2 and y × −1/4.
    ExpectLPtoDP(dc, {
                         {{10, 20}, {100, 200}},
                         {{11, 21}, {101, 200}},  // x 0.5 rounds up; y -0.25 rounds to 0
                         {{9, 19}, {100, 200}},   // x -0.5 rounds up to 0; y 0.25 to 0
                         {{12, 22}, {101, 200}},  // y -0.5 rounds up to 0
                         {{12, 23}, {101, 199}},  // y -0.75
                     });
    POINT previous{};
    // The viewport origin moves to (0,0), so the later conversion no longer adds 100 and 200.
    OffsetViewportOrgEx(dc, -100, -200, &previous);
    EXPECT_EQ(100, previous.x);
    EXPECT_EQ(200, previous.y);
    SIZE old{};
    // Each extent becomes extent × num / denom. The viewport becomes (1 × 4 / 1, −1 × 8 / 1) = (4,
    // −8), then the window becomes (2 × 1 / 2, 4 × 1 / 4) = (1, 1).
    ASSERT_TRUE(ScaleViewportExtEx(dc, 4, 1, 8, 1, &old));
    EXPECT_EQ(1, old.cx);
    ASSERT_TRUE(ScaleWindowExtEx(dc, 1, 2, 1, 4, &old));
    EXPECT_EQ(2, old.cx);
    // Viewport (4, -8) over window (1, 1).
    ExpectLPtoDP(dc, {{{11, 21}, {4, -8}}});
    // A zero numerator or denominator is refused, and a zero window extent is refused without
    // changing the stored one.
    EXPECT_FALSE(ScaleViewportExtEx(dc, 1, 0, 1, 1, nullptr));
    EXPECT_FALSE(ScaleViewportExtEx(dc, 0, 1, 1, 1, nullptr));
    EXPECT_FALSE(SetWindowExtEx(dc, 0, 5, nullptr));
    SIZE now{};
    GetWindowExtEx(dc, &now);
    EXPECT_EQ(1, now.cx);
}

TEST(GdiMapping, TextModeKeepsUnitExtents)
{
    Canvas canvas(4, 4);
    HDC dc = canvas.dc();
    // In the default MM_TEXT mode the extent setters report success but the extents stay 1. Only
    // the origin moves points: (5,6) + (3,4) = (8,10).
    EXPECT_TRUE(SetWindowExtEx(dc, 10, 10, nullptr));
    EXPECT_TRUE(SetViewportExtEx(dc, 20, 20, nullptr));
    SIZE ext{};
    GetViewportExtEx(dc, &ext);
    EXPECT_EQ(1, ext.cx);
    SetViewportOrgEx(dc, 3, 4, nullptr);
    ExpectLPtoDP(dc, {{{5, 6}, {8, 10}}});
    // Leaving the anisotropic mode gives back unit extents.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportExtEx(dc, 20, 20, nullptr);
    // SetMapMode returns the mode it replaces.
    EXPECT_EQ(MM_ANISOTROPIC, SetMapMode(dc, MM_TEXT));
    GetViewportExtEx(dc, &ext);
    EXPECT_EQ(1, ext.cx);
}

TEST(GdiMapping, ExtremeCoordinatesSaturate)
{
    Canvas canvas(4, 4);
    HDC dc = canvas.dc();
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1, 1, nullptr);
    SetViewportExtEx(dc, 1000, 1000, nullptr);
    POINT p{INT32_MAX, INT32_MIN};
    // Scaling by 1000 would overflow 32 bits, so results are clamped to the int32 range.
    ASSERT_TRUE(LPtoDP(dc, &p, 1));
    EXPECT_EQ(INT32_MAX, p.x);
    EXPECT_EQ(INT32_MIN, p.y);
    // A null point array or a negative count makes the conversion fail.
    EXPECT_FALSE(LPtoDP(dc, nullptr, 1));
    EXPECT_FALSE(LPtoDP(dc, &p, -1));
}

TEST(GdiMapping, DrawingFollowsTheMapping)
{
    // A rectangle given in 0.1 mm, y up, lands on the device pixels its corners map to.
    Canvas canvas(40, 20);
    gditest::SetTenthMillimetreMapping(canvas.dc(), 100, 50);
    // The corners convert as x 27 → 9.99 → 10 and 53 → 19.61 → 20, and y −28 → 10.08 → 10 and −2 →
    // 0.72 → 1.
    RECT r{27, -28, 53, -2};  // device (10, 1)-(20, 10) after rounding and ordering
    FillRect(canvas.dc(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const RECT changed = canvas.changed();
    EXPECT_EQ(10, changed.left);
    EXPECT_EQ(1, changed.top);
    EXPECT_EQ(20, changed.right);
    EXPECT_EQ(10, changed.bottom);
    // 10 columns by 9 rows gives 90 black pixels.
    EXPECT_EQ(90, canvas.count(RGB(0, 0, 0)));
}

}  // namespace
