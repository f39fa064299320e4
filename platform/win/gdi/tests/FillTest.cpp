// The pixels the layer writes itself: fills, raster operations, inversion, clipping,
// 1-pixel lines and rectangle outlines.
#include <gtest/gtest.h>

#include "GdiTestSupport.h"
#include "win/gdi.h"

namespace {

using gditest::Canvas;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

// A canvas whose pixels all differ, so that a wrong copy or a missed pixel shows.
void Pattern(Canvas& canvas)
{
    // With x and y under 16, the red and green channels alone give each pixel its own value; RGB
    // keeps only the low byte, so larger canvases would wrap. The tests here use at most 8 by 8.
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            SetPixel(canvas.dc(), x, y, RGB(x * 16, y * 16, (x + y) * 8));
}

TEST(GdiFill, FillRectCoversLeftTopAndLeavesRightBottom)
{
    // Each row fills one rectangle on a fresh white 6 by 4 canvas and compares the black pixels
    // with a picture. Left and top are included, right and bottom excluded, and parts outside the
    // bitmap are dropped: (-5,-5)-(2,1) leaves two pixels and (5,3)-(100,100) leaves one.
    const struct {
        RECT rect;
        const char* picture;
    } table[] = {
        {{1, 1, 4, 3}, "......\n.###..\n.###..\n......\n"},
        {{4, 3, 1, 1}, "......\n.###..\n.###..\n......\n"},  // corners given in any order
        {{2, 2, 2, 4}, "......\n......\n......\n......\n"},  // empty
        {{-5, -5, 2, 1}, "##....\n......\n......\n......\n"},
        {{5, 3, 100, 100}, "......\n......\n......\n.....#\n"},
    };
    for (const auto& row : table) {
        Canvas canvas(6, 4);
        FillRect(canvas.dc(), &row.rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EXPECT_EQ(row.picture, canvas.picture(kBlack, RECT{0, 0, 6, 4}))
            << row.rect.left << "," << row.rect.top << "," << row.rect.right << "," << row.rect.bottom;
    }
    // A hollow brush fills nothing.
    Canvas canvas(6, 4);
    RECT all{0, 0, 6, 4};
    // The call still reports 1 although no pixel changes, so all 24 pixels stay white.
    EXPECT_EQ(1, FillRect(canvas.dc(), &all, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))));
    EXPECT_EQ(24, canvas.count(kWhite));
}

TEST(GdiFill, InvertRectTwiceIsTheIdentity)
{
    Canvas canvas(8, 6);
    Pattern(canvas);
    // The snapshot of the distinct pattern lets each pixel be checked against its own starting
    // value.
    const std::vector<COLORREF> before = canvas.pixels();
    RECT r{1, 2, 7, 5};
    ASSERT_TRUE(InvertRect(canvas.dc(), &r));
    const std::vector<COLORREF> once = canvas.pixels();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const size_t i = static_cast<size_t>(y) * 8 + x;
            const bool inside = x >= 1 && x < 7 && y >= 2 && y < 5;
            // Inversion flips all 24 colour bits, which on a COLORREF is XOR with 0xFFFFFF. Pixel
            // (1,2) starts as RGB(16, 32, 24) and becomes RGB(239, 223, 231).
            EXPECT_EQ(inside ? (before[i] ^ 0xFFFFFFu) : before[i], once[i]) << x << "," << y;
        }
    ASSERT_TRUE(InvertRect(canvas.dc(), &r));
    EXPECT_EQ(before, canvas.pixels());
    // PatBlt with DSTINVERT is the same inversion.
    ASSERT_TRUE(PatBlt(canvas.dc(), 1, 2, 6, 3, DSTINVERT));
    // Origin and size (1, 2, 6, 3) cover the same pixels as (1,2)-(7,5). Starting from the
    // restored pattern, the PatBlt must therefore reproduce the first inversion exactly.
    EXPECT_EQ(once, canvas.pixels());
}

TEST(GdiFill, PatBltOperations)
{
    const struct {
        DWORD rop;
        COLORREF expected;  // over a 0x336699 destination with a 0x0F0F0F brush
    } table[] = {
        {PATCOPY, RGB(0x0F, 0x0F, 0x0F)},
        {PATINVERT, RGB(0x33 ^ 0x0F, 0x66 ^ 0x0F, 0x99 ^ 0x0F)},
        {DSTINVERT, RGB(0xCC, 0x99, 0x66)},
        {BLACKNESS, RGB(0, 0, 0)},
        {WHITENESS, RGB(255, 255, 255)},
    };
    for (const auto& row : table) {
        // A fresh canvas per row means no operation sees the result of the one before.
        Canvas canvas(3, 3, RGB(0x33, 0x66, 0x99));
        HBRUSH brush = CreateSolidBrush(RGB(0x0F, 0x0F, 0x0F));
        // The brush must be selected for PATCOPY and PATINVERT to use it. The old object is kept
        // so it can be put back before the brush is deleted.
        HGDIOBJ old = SelectObject(canvas.dc(), brush);
        ASSERT_TRUE(PatBlt(canvas.dc(), 1, 1, 1, 1, row.rop));
        EXPECT_EQ(row.expected, canvas.at(1, 1)) << std::hex << row.rop;
        // The corner keeps the destination colour, showing the 1 by 1 blit touched nothing else.
        EXPECT_EQ(RGB(0x33, 0x66, 0x99), canvas.at(0, 0));
        SelectObject(canvas.dc(), old);
        DeleteObject(brush);
    }
    Canvas canvas(3, 3);
    EXPECT_FALSE(PatBlt(canvas.dc(), 0, 0, 1, 1, SRCCOPY));  // needs a source
    // A code that is not one of the accepted operations is refused as well.
    EXPECT_FALSE(PatBlt(canvas.dc(), 0, 0, 1, 1, 0x12345678u));
}

TEST(GdiFill, ClipRegionsLimitEveryWrite)
{
    Canvas canvas(8, 4);
    // a and b do not touch, so their union is not one rectangle and is reported as COMPLEXREGION;
    // both starts empty and only receives the result.
    HRGN a = CreateRectRgn(0, 0, 3, 2);
    HRGN b = CreateRectRgn(5, 1, 8, 4);
    HRGN both = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(COMPLEXREGION, CombineRgn(both, a, b, RGN_OR));
    EXPECT_EQ(COMPLEXREGION, SelectClipRgn(canvas.dc(), both));
    // The DC keeps a copy: changing the region afterwards changes nothing.
    OffsetRgn(both, 1, 1);
    RECT all{0, 0, 8, 4};
    FillRect(canvas.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // Columns 0 to 2 of rows 0 and 1 come from a, and columns 5 to 7 of rows 1 to 3 come from b,
    // 15 black pixels in all. The offset region would have shifted each piece by one.
    EXPECT_EQ("###.....\n###..###\n.....###\n.....###\n", canvas.picture(kBlack, all));

    RECT box{};
    // The clip box is the bounding rectangle of both pieces; its top is not checked.
    EXPECT_EQ(COMPLEXREGION, GetClipBox(canvas.dc(), &box));
    EXPECT_EQ(0, box.left);
    EXPECT_EQ(8, box.right);
    EXPECT_EQ(4, box.bottom);

    // Clipping applies to inversion and lines too.
    InvertRect(canvas.dc(), &all);
    // Before this, 15 pixels are black and 17 white. Inversion turns only the 15 clipped pixels
    // white, so all 32 end up white.
    EXPECT_EQ(32, canvas.count(kWhite));
    MoveToEx(canvas.dc(), 0, 3, nullptr);
    LineTo(canvas.dc(), 8, 3);
    // The line from (0,3) to (8,3) reaches only columns 5 to 7 of row 3, the part inside b.
    EXPECT_EQ(".....###\n", canvas.picture(kBlack, RECT{0, 3, 8, 4}));

    // No clip region: the whole bitmap.
    EXPECT_EQ(SIMPLEREGION, SelectClipRgn(canvas.dc(), nullptr));
    FillRect(canvas.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // With no clip region, the fill reaches all 32 pixels.
    EXPECT_EQ(32, canvas.count(kBlack));

    // Intersect and exclude take logical rectangles.
    SetViewportOrgEx(canvas.dc(), 1, 0, nullptr);
    // After the clip was removed, intersecting starts from the whole bitmap. The viewport origin
    // (1,0) shifts logical x by one device column.
    IntersectClipRect(canvas.dc(), 0, 0, 6, 4);  // device 1..7
    ExcludeClipRect(canvas.dc(), 2, 1, 4, 3);    // device 3..5, rows 1..3
    FillRect(canvas.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The fill covers logical 0..8, which is device 1..9. Only device columns 1 to 6 outside the
    // excluded 2 by 2 block turn white; columns 0 and 7 and the block keep the earlier black.
    EXPECT_EQ("#......#\n#..##..#\n#..##..#\n#......#\n", canvas.picture(kBlack, RECT{0, 0, 8, 4}));

    // A bitmap handle is not a region, so selection fails.
    EXPECT_EQ(RGN_ERROR, SelectClipRgn(canvas.dc(), reinterpret_cast<HRGN>(canvas.bitmap())));
    for (HRGN r : {a, b, both}) EXPECT_TRUE(DeleteObject(r));
    // Once deleted, the handles no longer name regions, so combining them fails.
    EXPECT_EQ(RGN_ERROR, CombineRgn(both, a, b, RGN_OR));
}

TEST(GdiFill, RegionCombinations)
{
    HRGN a = CreateRectRgn(0, 0, 4, 4);
    HRGN b = CreateRectRgn(2, 2, 6, 6);
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    // Each mode combines a (0,0)-(4,4) and b (2,2)-(6,6) into r, checks the kind reported and then
    // probes points. Right and bottom edges lie outside, so (4,4) is in neither a nor the AND.
    const struct {
        int mode;
        int kind;
        std::vector<POINT> in;
        std::vector<POINT> out;
    } table[] = {
        {RGN_AND, SIMPLEREGION, {{2, 2}, {3, 3}}, {{1, 1}, {4, 4}, {5, 5}}},
        {RGN_OR, COMPLEXREGION, {{0, 0}, {3, 3}, {5, 5}}, {{5, 0}, {0, 5}, {6, 6}}},
        {RGN_XOR, COMPLEXREGION, {{0, 0}, {5, 5}}, {{2, 2}, {3, 3}, {5, 0}}},
        {RGN_DIFF, COMPLEXREGION, {{0, 0}, {3, 1}, {1, 3}}, {{2, 2}, {3, 3}, {5, 5}}},
        {RGN_COPY, SIMPLEREGION, {{0, 0}, {3, 3}}, {{4, 4}}},
    };
    for (const auto& row : table) {
        EXPECT_EQ(row.kind, CombineRgn(r, a, b, row.mode)) << row.mode;
        for (POINT p : row.in) EXPECT_TRUE(PtInRegion(r, p.x, p.y)) << row.mode << ": " << p.x << "," << p.y;
        for (POINT p : row.out) EXPECT_FALSE(PtInRegion(r, p.x, p.y)) << row.mode << ": " << p.x << "," << p.y;
    }
    // 9 is not one of the RGN_ combine modes.
    EXPECT_EQ(RGN_ERROR, CombineRgn(r, a, b, 9));
    HRGN far = CreateRectRgn(10, 10, 12, 12);
    EXPECT_EQ(NULLREGION, CombineRgn(r, a, far, RGN_AND));
    // The box starts at ones, so the check shows GetRgnBox wrote zeros for the empty result.
    RECT box{1, 1, 1, 1};
    EXPECT_EQ(NULLREGION, GetRgnBox(r, &box));
    EXPECT_EQ(0, box.right);
    for (HRGN h : {a, b, r, far}) DeleteObject(h);
}

TEST(GdiLines, OnePixelLinesLeaveOutTheirEndPoint)
{
    // Each row draws with the default black 1-pixel pen on a fresh canvas. On the (0,0)-(5,2) row,
    // each column takes the row nearest the exact line: x = 2 has y 0.8 and lands on row 1, and x
    // = 4 has y 1.6 and lands on row 2.
    const struct {
        POINT from;
        POINT to;
        const char* picture;
    } table[] = {
        {{0, 0}, {5, 0}, "#####.\n......\n......\n......\n"},
        {{5, 3}, {0, 3}, "......\n......\n......\n.#####\n"},
        {{0, 0}, {0, 3}, "#.....\n#.....\n#.....\n......\n"},
        {{0, 0}, {3, 3}, "#.....\n.#....\n..#...\n......\n"},
        {{0, 0}, {5, 2}, "##....\n..##..\n....#.\n......\n"},
        {{2, 2}, {2, 2}, "......\n......\n......\n......\n"},
    };
    for (const auto& row : table) {
        Canvas canvas(6, 4);
        MoveToEx(canvas.dc(), row.from.x, row.from.y, nullptr);
        ASSERT_TRUE(LineTo(canvas.dc(), row.to.x, row.to.y));
        EXPECT_EQ(row.picture, canvas.picture(kBlack, RECT{0, 0, 6, 4}))
            << row.from.x << "," << row.from.y << " -> " << row.to.x << "," << row.to.y;
        POINT position{};
        GetCurrentPositionEx(canvas.dc(), &position);
        // LineTo leaves the current position at its end point, where the next LineTo would start;
        // only x is checked.
        EXPECT_EQ(row.to.x, position.x);
    }
}

TEST(GdiLines, DottedPenAndBackgroundMode)
{
    Canvas canvas(16, 2);
    // For this 1-pixel dotted pen, the expected pictures show runs of 3 drawn and 3 skipped
    // pixels.
    HPEN pen = CreatePen(PS_DOT, 1, kRed);
    HGDIOBJ old = SelectObject(canvas.dc(), pen);
    SetBkColor(canvas.dc(), kBlack);
    SetBkMode(canvas.dc(), TRANSPARENT);
    MoveToEx(canvas.dc(), 0, 0, nullptr);
    LineTo(canvas.dc(), 14, 0);
    // Pixels 0 to 13 are covered: 0–2, 6–8 and 12–13 are red, and 14 is the excluded end point.
    EXPECT_EQ("###...###...##..\n", canvas.picture(kRed, RECT{0, 0, 16, 1}));
    // Row 0 keeps 8 white gap pixels and row 1 is still all white, 8 + 16 = 24.
    EXPECT_EQ(24, canvas.count(kWhite));  // the gaps stay white
    // Opaque: the gaps take the background colour.
    SetBkMode(canvas.dc(), OPAQUE);
    MoveToEx(canvas.dc(), 0, 1, nullptr);
    LineTo(canvas.dc(), 14, 1);
    // Only the gaps 3–5 and 9–11 are black; 12 and 13 are dots again.
    EXPECT_EQ("...###...###..\n", canvas.picture(kBlack, RECT{0, 1, 14, 2}));
    // A polyline carries the pattern across its corners.
    Canvas poly(8, 8);
    SelectObject(poly.dc(), pen);
    SetBkMode(poly.dc(), TRANSPARENT);
    const POINT points[] = {{0, 0}, {4, 0}, {4, 4}};
    // The pattern counts on across the corner. The first segment covers positions 0–3 (on, on, on,
    // off), and the second starts at position 4 on (4,0). So (4,0) and (4,1) are gaps, while (4,2)
    // and (4,3) are drawn.
    Polyline(poly.dc(), points, 3);
    EXPECT_EQ("###..\n.....\n....#\n....#\n", poly.picture(kRed, RECT{0, 0, 5, 4}));
    SelectObject(poly.dc(), old);
    // Both DCs must drop the pen before it is deleted.
    SelectObject(canvas.dc(), old);
    DeleteObject(pen);
}

TEST(GdiLines, XorPenTwiceIsTheIdentity)
{
    Canvas canvas(8, 8);
    Pattern(canvas);
    const std::vector<COLORREF> before = canvas.pixels();
    // As a COLORREF this colour is 0xFFAA55, with blue in the high byte; the XOR check below uses
    // that value.
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x55, 0xAA, 0xFF));
    SelectObject(canvas.dc(), pen);
    SetROP2(canvas.dc(), R2_XORPEN);
    for (int pass = 0; pass < 2; ++pass) {
        MoveToEx(canvas.dc(), 0, 7, nullptr);
        LineTo(canvas.dc(), 7, 0);
        if (pass == 0) {
            // Index 7 * 8 is pixel (0,7), the start point, which is drawn; the end point (7,0) is
            // left out.
            EXPECT_EQ(before[7 * 8] ^ 0xFFAA55u, canvas.pixels()[7 * 8]);
        }
    }
    EXPECT_EQ(before, canvas.pixels());
    SelectObject(canvas.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST(GdiLines, FarAwayEndPointsCostOnlyTheVisiblePart)
{
    Canvas canvas(10, 10);
    // Both ends lie far outside the 10 by 10 bitmap, and LineTo must still succeed and draw the
    // visible row.
    MoveToEx(canvas.dc(), -2000000000, 5, nullptr);
    ASSERT_TRUE(LineTo(canvas.dc(), 2000000000, 5));
    EXPECT_EQ("##########\n", canvas.picture(kBlack, RECT{0, 5, 10, 6}));
    // From INT32_MIN to INT32_MAX both coordinates change by the same amount, so the line is y = x
    // and must pass through (3,3).
    MoveToEx(canvas.dc(), INT32_MIN, INT32_MIN, nullptr);
    ASSERT_TRUE(LineTo(canvas.dc(), INT32_MAX, INT32_MAX));
    EXPECT_EQ(kBlack, canvas.at(3, 3));
    HPEN wide = CreatePen(PS_SOLID, 3, kRed);
    SelectObject(canvas.dc(), wide);
    MoveToEx(canvas.dc(), INT32_MIN, 1, nullptr);
    ASSERT_TRUE(LineTo(canvas.dc(), INT32_MAX, 1));
    // The 3-pixel pen covers row 1 around its centre, checked at (5,1).
    EXPECT_EQ(kRed, canvas.at(5, 1));
    SelectObject(canvas.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(wide);
}

TEST(GdiShapesExact, RectangleOutlineAndFill)
{
    Canvas canvas(7, 6);
    HBRUSH brush = CreateSolidBrush(kRed);
    SelectObject(canvas.dc(), brush);
    ASSERT_TRUE(Rectangle(canvas.dc(), 1, 1, 6, 5));
    // The outline occupies columns 1 to 5 and rows 1 to 4, so the pen stays inside the excluded
    // right and bottom edges.
    EXPECT_EQ(".......\n.#####.\n.#...#.\n.#...#.\n.#####.\n.......\n", canvas.picture(kBlack, RECT{0, 0, 7, 6}));
    // Inside the outline only columns 2–4 of rows 2–3 remain, 6 pixels of brush colour.
    EXPECT_EQ(6, canvas.count(kRed));
    // Without a pen the filled area is a pixel smaller on the right and at the bottom.
    Canvas hollow(7, 6);
    SelectObject(hollow.dc(), brush);
    SelectObject(hollow.dc(), GetStockObject(NULL_PEN));
    Rectangle(hollow.dc(), 1, 1, 6, 5);
    // With NULL_PEN the brush fills (1,1)-(5,4), 4 by 3 pixels.
    EXPECT_EQ(".......\n.####..\n.####..\n.####..\n.......\n.......\n", hollow.picture(kRed, RECT{0, 0, 7, 6}));
    // With a hollow brush only the outline is drawn.
    Canvas outline(7, 6);
    SelectObject(outline.dc(), GetStockObject(NULL_BRUSH));
    Rectangle(outline.dc(), 1, 1, 6, 5);
    // The outline of the 5 by 4 box has 2 × 5 + 2 × 2 = 14 pixels; the other 28 of 42 stay white.
    EXPECT_EQ(14, outline.count(kBlack));
    EXPECT_EQ(42 - 14, outline.count(kWhite));
    // The red brush is still selected in canvas and hollow, so it is swapped out before deletion;
    // outline never held it.
    SelectObject(canvas.dc(), GetStockObject(WHITE_BRUSH));
    SelectObject(hollow.dc(), GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

TEST(GdiShapesExact, SetPixelAndGetPixel)
{
    Canvas canvas(3, 3);
    // SetPixel returns the colour it actually set.
    EXPECT_EQ(RGB(1, 2, 3), SetPixel(canvas.dc(), 1, 2, RGB(1, 2, 3)));
    EXPECT_EQ(RGB(1, 2, 3), GetPixel(canvas.dc(), 1, 2));
    EXPECT_EQ(RGB(1, 2, 3), canvas.at(1, 2));
    // x = 3 is one past the last column, so the read fails; a negative x fails the same way for
    // writing.
    EXPECT_EQ(CLR_INVALID, GetPixel(canvas.dc(), 3, 0));
    EXPECT_EQ(CLR_INVALID, SetPixel(canvas.dc(), -1, 0, 0));
}

}  // namespace
