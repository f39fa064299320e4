// Shapes cairo rasterises: checked by their bounds and by what lies inside and outside,
// not by exact pixels.
#include <gtest/gtest.h>

#include "GdiTestSupport.h"
#include "win/gdi.h"

namespace {

using gditest::Canvas;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

// Each edge is compared on its own so a failure names the edge that differs, with the label of the
// shape.
void ExpectRect(const RECT& expected, const RECT& actual, const char* what)
{
    EXPECT_EQ(expected.left, actual.left) << what;
    EXPECT_EQ(expected.top, actual.top) << what;
    EXPECT_EQ(expected.right, actual.right) << what;
    EXPECT_EQ(expected.bottom, actual.bottom) << what;
}

TEST(GdiShapes, EllipseFillsItsBoxAndNoMore)
{
    Canvas canvas(40, 30);
    HBRUSH brush = CreateSolidBrush(kRed);
    HGDIOBJ old = SelectObject(canvas.dc(), brush);
    ASSERT_TRUE(Ellipse(canvas.dc(), 5, 4, 35, 24));
    // Right and bottom are exclusive as in GDI, so the changed area is expected to be exactly the
    // box passed to Ellipse.
    ExpectRect(RECT{5, 4, 35, 24}, canvas.changed(), "ellipse bounds");
    EXPECT_EQ(kRed, canvas.at(20, 14));    // centre: the brush
    EXPECT_EQ(kBlack, canvas.at(5, 14));   // left edge, middle: the pen
    EXPECT_EQ(kBlack, canvas.at(20, 4));   // top edge, middle
    // The corners of the bounding box lie outside the ellipse, so they keep the white background.
    EXPECT_EQ(kWhite, canvas.at(5, 4));    // corners stay
    EXPECT_EQ(kWhite, canvas.at(34, 23));
    SelectObject(canvas.dc(), old);
    DeleteObject(brush);

    // The box in any corner order, and a hollow brush.
    Canvas outline(40, 30);
    SelectObject(outline.dc(), GetStockObject(NULL_BRUSH));
    // The corners are given in reverse order; the drawn box must be the same 5..35 by 4..24.
    Ellipse(outline.dc(), 35, 24, 5, 4);
    ExpectRect(RECT{5, 4, 35, 24}, outline.changed(), "outline bounds");
    EXPECT_EQ(kWhite, outline.at(20, 14));
}

TEST(GdiShapes, PolygonFillModes)
{
    // A five-pointed star drawn in one stroke: its centre is wound twice, so it is
    // filled with WINDING and left empty with ALTERNATE.
    const POINT star[] = {{20, 2}, {31, 36}, {2, 15}, {38, 15}, {9, 36}};
    // Each mode gets a fresh canvas, so the centre pixel reflects that mode alone.
    for (int mode : {ALTERNATE, WINDING}) {
        Canvas canvas(40, 40);
        HBRUSH brush = CreateSolidBrush(kRed);
        SelectObject(canvas.dc(), brush);
        // With NULL_PEN there is no outline, so only the fill rule decides whether the centre (20,
        // 20) is painted.
        SelectObject(canvas.dc(), GetStockObject(NULL_PEN));
        SetPolyFillMode(canvas.dc(), mode);
        ASSERT_TRUE(Polygon(canvas.dc(), star, 5));
        EXPECT_EQ(mode == WINDING ? kRed : kWhite, canvas.at(20, 20)) << mode;
        EXPECT_EQ(kRed, canvas.at(20, 8)) << mode;   // in a point
        EXPECT_EQ(kWhite, canvas.at(3, 35)) << mode;  // outside
        const RECT bounds = canvas.changed();
        // The bounds are checked loosely because of rasterisation: the vertices span x 2..38 and y
        // 2..36, and the exclusive right and bottom may be one past them.
        EXPECT_GE(bounds.left, 2);
        EXPECT_LE(bounds.right, 39);
        EXPECT_GE(bounds.top, 2);
        EXPECT_LE(bounds.bottom, 37);
        // The brush is deselected before it is deleted, so the DC never holds a deleted object.
        SelectObject(canvas.dc(), GetStockObject(WHITE_BRUSH));
        DeleteObject(brush);
    }
    Canvas canvas(4, 4);
    // A single point or a null array makes no polygon, so both calls must fail.
    EXPECT_FALSE(Polygon(canvas.dc(), star, 1));
    EXPECT_FALSE(Polygon(canvas.dc(), nullptr, 3));
}

TEST(GdiShapes, TriangleWithOutline)
{
    Canvas canvas(20, 20);
    HBRUSH brush = CreateSolidBrush(kRed);
    SelectObject(canvas.dc(), brush);
    const POINT triangle[] = {{2, 2}, {17, 2}, {2, 17}};
    Polygon(canvas.dc(), triangle, 3);
    // The pen covers the vertex pixels at 17, so the exclusive right and bottom are 18.
    ExpectRect(RECT{2, 2, 18, 18}, canvas.changed(), "triangle bounds");
    // The outline is the 1-pixel pen on the vertices' pixels.
    EXPECT_EQ(kBlack, canvas.at(2, 2));
    EXPECT_EQ(kBlack, canvas.at(17, 2));
    EXPECT_EQ(kBlack, canvas.at(2, 17));
    EXPECT_EQ(kBlack, canvas.at(9, 2));
    EXPECT_EQ(kRed, canvas.at(5, 5));
    // (15, 15) lies beyond the hypotenuse from (17, 2) to (2, 17), where x + y = 19, so it stays
    // white.
    EXPECT_EQ(kWhite, canvas.at(15, 15));
    SelectObject(canvas.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

TEST(GdiShapes, WidePensScaleWithTheMapping)
{
    // A 12-unit pen in 0.1 mm units is 12 * 96 / 254 = 4.5, so 5 pixels wide.
    Canvas canvas(60, 30);
    gditest::SetTenthMillimetreMapping(canvas.dc(), 254, 254);
    HPEN pen = CreatePen(PS_SOLID, 12, kBlack);
    SelectObject(canvas.dc(), pen);
    MoveToEx(canvas.dc(), 27, -40, nullptr);   // device (10, 15)
    LineTo(canvas.dc(), 106, -40);             // device (40, 15)
    const RECT bounds = canvas.changed();
    // A 5-pixel pen centred on device row 15 covers rows 13..17, so the top is 13 and the
    // exclusive bottom is 18.
    EXPECT_EQ(13, bounds.top);
    EXPECT_EQ(18, bounds.bottom);
    // The ends of the line may overhang device x 10 and 40 by up to three pixels, which allows for
    // how the wide pen is capped.
    EXPECT_GE(bounds.left, 7);
    EXPECT_LE(bounds.left, 10);
    EXPECT_GE(bounds.right, 41);
    EXPECT_LE(bounds.right, 44);
    EXPECT_EQ(kBlack, canvas.at(25, 13));
    EXPECT_EQ(kBlack, canvas.at(25, 17));
    SelectObject(canvas.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(pen);

    // Width 0 and 1 are one device pixel whatever the mapping.
    for (int width : {0, 1}) {
        Canvas thin(60, 30);
        gditest::SetTenthMillimetreMapping(thin.dc(), 254, 254);
        HPEN p = CreatePen(PS_SOLID, width, kBlack);
        SelectObject(thin.dc(), p);
        MoveToEx(thin.dc(), 27, -40, nullptr);
        LineTo(thin.dc(), 106, -40);
        // A thin line covers device x 10..39, because LineTo leaves out its last point, and the
        // single row 15.
        ExpectRect(RECT{10, 15, 40, 16}, thin.changed(), "thin line");
        SelectObject(thin.dc(), GetStockObject(BLACK_PEN));
        DeleteObject(p);
    }
}

TEST(GdiShapes, WideRectangleOutlineIsCentredOnTheEdge)
{
    Canvas canvas(30, 30);
    HPEN pen = CreatePen(PS_SOLID, 3, kBlack);
    SelectObject(canvas.dc(), pen);
    SelectObject(canvas.dc(), GetStockObject(NULL_BRUSH));
    Rectangle(canvas.dc(), 5, 5, 25, 25);
    // A 3-pixel pen is centred on the outline: the left and top edges at 5 span 4..6, and the far
    // edges at 24 span 23..25, so the exclusive corner is 26.
    ExpectRect(RECT{4, 4, 26, 26}, canvas.changed(), "wide outline");
    EXPECT_EQ(kWhite, canvas.at(15, 15));
    EXPECT_EQ(kBlack, canvas.at(15, 4));
    EXPECT_EQ(kBlack, canvas.at(15, 6));
    // Row 7 lies past the pen's inner edge at row 6, so it keeps the white background.
    EXPECT_EQ(kWhite, canvas.at(15, 7));
    SelectObject(canvas.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST(GdiShapes, ShapesRespectTheClipRegion)
{
    Canvas canvas(20, 20);
    // Only x below 10 can be painted, so the ellipse spanning 2..18 is cut at 10 on the right.
    IntersectClipRect(canvas.dc(), 0, 0, 10, 20);
    HBRUSH brush = CreateSolidBrush(kRed);
    SelectObject(canvas.dc(), brush);
    Ellipse(canvas.dc(), 2, 2, 18, 18);
    const RECT bounds = canvas.changed();
    EXPECT_EQ(2, bounds.left);
    EXPECT_EQ(10, bounds.right);
    SelectObject(canvas.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

}  // namespace
