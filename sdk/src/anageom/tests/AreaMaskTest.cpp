// The pixels an ellipse or polygon covers: hand-worked span lists, degenerate shapes, and
// the reuse of the last spans when a shape is only moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

#include "anageom/AreaMask.h"

static bool operator==(const AnaSpan& a, const AnaSpan& b) { return a.x == b.x && a.y == b.y && a.length == b.length; }

namespace {

using Spans = std::vector<AnaSpan>;

std::string Show(const Spans* s)
{
    if (!s) return "null";
    std::string out;
    for (const AnaSpan& a : *s)
        out += "(" + std::to_string(a.x) + "," + std::to_string(a.y) + "," + std::to_string(a.length) + ")";
    return out;
}

// Every covered pixel once; fails the test when a pixel is covered twice.
std::set<std::pair<LONG, LONG>> Pixels(const Spans* s)
{
    std::set<std::pair<LONG, LONG>> px;
    if (!s) return px;
    for (const AnaSpan& a : *s)
        for (LONG x = a.x; x < a.x + a.length; ++x) EXPECT_TRUE(px.insert({x, a.y}).second) << "twice: " << x << "," << a.y;
    return px;
}

Spans Shifted(Spans s, LONG dx, LONG dy)
{
    for (AnaSpan& a : s) {
        a.x += dx;
        a.y += dy;
    }
    return s;
}

}  // namespace

TEST(AreaMask, EllipseSpansRowByRowFromTheCentre)
{
    struct Case {
        RECT rc;
        Spans expected;  // empty: no spans at all
    };
    const Case cases[] = {
        // b = 3: rows 3, 4 and 2, 5 and 1; the centre row 3 starts at 5 - 5 = 0 with 10 pixels.
        {{0, 0, 10, 6}, {{0, 3, 10}, {0, 4, 9}, {0, 2, 9}, {1, 5, 7}, {1, 1, 7}}},
        // Corners in the other order describe the same ellipse.
        {{10, 6, 0, 0}, {{0, 3, 10}, {0, 4, 9}, {0, 2, 9}, {1, 5, 7}, {1, 1, 7}}},
        // A circle of radius 2 around (2, 2): m = 2, sqrt(3).
        {{0, 0, 4, 4}, {{0, 2, 4}, {0, 3, 3}, {0, 1, 3}}},
        // Odd height: b = 1.5, cy = 1.5 -> rows 1; 2, 0.
        {{0, 0, 2, 3}, {{0, 1, 2}, {0, 2, 1}, {0, 0, 1}}},
        {{0, 5, 10, 5}, {}},  // zero height
        {{5, 0, 5, 10}, {}},  // zero width: every row would hold no pixel
        {{3, 3, 3, 3}, {}},
        {{0, 0, 5000000, 6}, {}},  // wider than any image: damaged points cover nothing
        {{-2000000000, 0, -1999999990, 6}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rc.left << "," << c.rc.top << "," << c.rc.right << "," << c.rc.bottom);
        CAreaMask mask;
        const Spans* s = mask.FromEllipse(c.rc);
        if (c.expected.empty()) {
            EXPECT_EQ(nullptr, s) << Show(s);
            continue;
        }
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(c.expected, *s) << Show(s);
        Pixels(s);
    }
}

TEST(AreaMask, EllipseReusesItsSpansWhenOnlyMoved)
{
    CAreaMask mask;
    const Spans first = *mask.FromEllipse(RECT{0, 0, 10, 6});
    // Same rectangle: the very same list.
    EXPECT_EQ(first, *mask.FromEllipse(RECT{0, 0, 10, 6}));
    // Moved diagonally (all four corners change, size kept): the spans move along and are
    // the ones a fresh mask computes there.
    const Spans* moved = mask.FromEllipse(RECT{7, 5, 17, 11});
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(Shifted(first, 7, 5), *moved);
    CAreaMask fresh;
    EXPECT_EQ(*fresh.FromEllipse(RECT{7, 5, 17, 11}), *moved);
    // Resized: computed again.
    const Spans* bigger = mask.FromEllipse(RECT{7, 5, 19, 11});
    ASSERT_NE(nullptr, bigger);
    EXPECT_EQ(*CAreaMask().FromEllipse(RECT{7, 5, 19, 11}), *bigger);
    // A mask that converted a polygon in between does not hand its spans to the ellipse.
    (void)mask.FromPolygon({{0, 0}, {3, 0}, {3, 3}, {0, 0}});
    EXPECT_EQ(*CAreaMask().FromEllipse(RECT{7, 5, 19, 11}), *mask.FromEllipse(RECT{7, 5, 19, 11}));
}

TEST(AreaMask, PolygonFillsBetweenItsSidesByTheCrossingRule)
{
    struct Case {
        const char* name;
        std::vector<POINT> points;
        Spans expected;
    };
    const Case cases[] = {
        // Horizontal top and bottom sides add no boundary; their pixels lie on the runs of
        // the sides beside them.
        {"square", {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}},
         {{0, 0, 5}, {0, 1, 5}, {0, 2, 5}, {0, 3, 5}, {0, 4, 5}}},
        // The right vertex (6, 3) lies inside a chain running down: row 3 has two boundaries.
        {"monotone vertex", {{0, 0}, {6, 3}, {0, 6}, {0, 0}},
         {{0, 0, 2}, {0, 1, 4}, {0, 2, 6}, {0, 3, 7}, {0, 4, 5}, {0, 5, 3}, {0, 6, 1}}},
        // The same triangle given without repeating its first vertex.
        {"open list", {{0, 0}, {6, 3}, {0, 6}},
         {{0, 0, 2}, {0, 1, 4}, {0, 2, 6}, {0, 3, 7}, {0, 4, 5}, {0, 5, 3}, {0, 6, 1}}},
        // A top vertex (both sides start there) and a bottom side.
        {"triangle", {{2, 0}, {4, 2}, {0, 2}, {2, 0}}, {{2, 0, 1}, {1, 1, 3}, {0, 2, 5}}},
        // Self-intersecting: a left and a right triangle whose sides cross at (2, 2).
        {"bow tie", {{0, 0}, {4, 4}, {4, 0}, {0, 4}, {0, 0}},
         {{0, 0, 1}, {4, 0, 1}, {0, 1, 2}, {3, 1, 2}, {0, 2, 5}, {0, 3, 2}, {3, 3, 2}, {0, 4, 1}, {4, 4, 1}}},
        // Degenerate outlines still cover their own pixels.
        {"one point", {{3, 2}, {3, 2}}, {{3, 2, 1}}},
        {"flat", {{1, 5}, {6, 5}, {1, 5}}, {{1, 5, 6}}},
        {"line", {{0, 0}, {2, 4}, {0, 0}}, {{0, 0, 1}, {0, 1, 1}, {1, 2, 1}, {1, 3, 1}, {2, 4, 1}}},
        // Vertices outside the image are kept; the statistics clip the runs.
        {"outside", {{-2, -1}, {1, -1}, {1, 1}, {-2, 1}}, {{-2, -1, 4}, {-2, 0, 4}, {-2, 1, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAreaMask mask;
        const Spans* s = mask.FromPolygon(c.points);
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(c.expected, *s) << Show(s);
        Pixels(s);
    }
}

TEST(AreaMask, PolygonWithoutPixelsOrWithDamagedPointsGivesNull)
{
    const std::vector<std::vector<POINT>> lists = {
        {},
        {{0, 0}, {3000000, 0}, {0, 5}, {0, 0}},          // wider than any image
        {{0, 0}, {5, 0}, {0, 0x7FFFFFF0}, {0, 0}},      // taller
        {{-0x7FFFFFFF, 0}, {5, 0}, {0, 5}, {-0x7FFFFFFF, 0}},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.size());
        CAreaMask mask;
        EXPECT_EQ(nullptr, mask.FromPolygon(list));
    }
}

TEST(AreaMask, PolygonReusesItsSpansWhenEveryVertexMovedAlike)
{
    const std::vector<POINT> star = {{10, 0}, {13, 8}, {20, 8}, {14, 13}, {17, 21}, {10, 16},
                                     {3, 21}, {6, 13}, {0, 8},  {7, 8},   {10, 0}};
    CAreaMask mask;
    const Spans first = *mask.FromPolygon(star);
    Pixels(&first);
    EXPECT_EQ(first, *mask.FromPolygon(star));

    std::vector<POINT> moved = star;
    for (POINT& p : moved) p = POINT{p.x + 5, p.y + 9};
    const Spans* m = mask.FromPolygon(moved);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(Shifted(first, 5, 9), *m);
    EXPECT_EQ(*CAreaMask().FromPolygon(moved), *m);

    // Turned a quarter: computed again, so it covers as many pixels as a fresh mask says.
    std::vector<POINT> turned = star;
    for (POINT& p : turned) p = POINT{30 - p.y, p.x};
    const Spans* t = mask.FromPolygon(turned);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(*CAreaMask().FromPolygon(turned), *t);
}
