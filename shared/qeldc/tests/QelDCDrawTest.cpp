// The wrapper's drawing operations the controls use, drawn into bitmaps and read back by
// pixel, and the drag frame of the resize tracker.
#include <gtest/gtest.h>

#include "qeldc/QelDC.h"

#include "Bitmap.h"

namespace {

using qeldctest::BitmapDC;
using qeldctest::kBlack;
using qeldctest::kWhite;

constexpr COLORREF kRed = RGB(255, 0, 0);

TEST(QelDCDrawTest, RectangleOfFourCoordinatesOutlinesWithThePenAndFillsWithTheBrush)
{
    BitmapDC bmp(10, 8);
    HBRUSH red = ::CreateSolidBrush(kRed);
    // The previous brush and pen are selected back before the red brush is deleted, so it is not
    // deleted while selected.
    HGDIOBJ oldBrush = bmp.dc.SelectObject(red);
    HGDIOBJ oldPen = bmp.dc.SelectObject(::GetStockObject(BLACK_PEN));
    // With corners (2, 1) and (8, 6), the outline covers columns 2 to 7 and rows 1 to 5, and the
    // red interior covers columns 3 to 6 and rows 2 to 4.
    EXPECT_TRUE(bmp.dc.Rectangle(2, 1, 8, 6));
    bmp.dc.SelectObject(oldPen);
    bmp.dc.SelectObject(oldBrush);
    ::DeleteObject(red);
    // Right and bottom edges are not drawn.
    EXPECT_EQ("..........\n"
              "..######..\n"
              "..#....#..\n"
              "..#....#..\n"
              "..#....#..\n"
              "..######..\n"
              "..........\n",
              bmp.picture(kBlack, RECT{0, 0, 10, 7}));
    EXPECT_EQ(kRed, bmp.at(3, 2));
    EXPECT_EQ(kRed, bmp.at(6, 4));
}

TEST(QelDCDrawTest, PolylineJoinsThePointsWithoutTheLastOne)
{
    BitmapDC bmp(8, 6);
    const POINT points[] = {{1, 1}, {5, 1}, {5, 4}};
    // The segment (1,1)-(5,1) draws columns 1 to 4 of row 1, and the segment (5,1)-(5,4) draws
    // rows 1 to 3 of column 5, leaving (5,4) itself blank.
    EXPECT_TRUE(bmp.dc.Polyline(points, 3));
    EXPECT_EQ("........\n"
              ".#####..\n"
              ".....#..\n"
              ".....#..\n"
              "........\n",
              bmp.picture(kBlack, RECT{0, 0, 8, 5}));
}

TEST(QelDCDrawTest, FillSolidRectPaintsExactlyTheRectangleAndKeepsTheColourAsBackground)
{
    BitmapDC bmp(8, 6);
    // The rectangle {2, 1, 5, 4} covers columns 2 to 4 and rows 1 to 3, a 3-by-3 block.
    bmp.dc.FillSolidRect(RECT{2, 1, 5, 4}, kRed);
    EXPECT_EQ("........\n"
              "..###...\n"
              "..###...\n"
              "..###...\n"
              "........\n",
              bmp.picture(kRed, RECT{0, 0, 8, 5}));
    EXPECT_EQ(kRed, ::GetBkColor(bmp.dc.m_hDC));
}

TEST(QelDCDrawTest, BitBltCopiesFromTheOtherWrappersOutput)
{
    BitmapDC source(4, 4);
    BitmapDC target(10, 10);
    // The red pixels sit at source (1,1) and (1,2). The blit offset is (5,4), so they land at
    // (6,5) and (6,6).
    source.dc.FillSolidRect(RECT{1, 1, 2, 3}, kRed);
    EXPECT_TRUE(target.dc.BitBlt(5, 4, 4, 4, &source.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(kRed, target.at(6, 5));
    EXPECT_EQ(kRed, target.at(6, 6));
    EXPECT_EQ(2, target.count(kRed));
    // Without a source there is nothing to copy.
    EXPECT_FALSE(target.dc.BitBlt(0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
}

// A wrapper whose output and attribute contexts are two different memory DCs.
struct TwoContexts {
    TwoContexts()
    {
        // `m_hDC` is set by hand because `Attach` would make both contexts the same handle.
        output = ::CreateCompatibleDC(nullptr);
        attribute = ::CreateCompatibleDC(nullptr);
        dc.m_hDC = output;
        dc.SetAttribDC(attribute);
    }
    ~TwoContexts()
    {
        // Detaching clears both handles, so the wrapper's destructor deletes neither, and the two
        // deletes that follow are the only ones.
        dc.Detach();
        ::DeleteDC(output);
        ::DeleteDC(attribute);
    }
    HDC output;
    HDC attribute;
    CQelDC dc;
};

TEST(QelDCDrawTest, SetROP2ActsOnBothContextsAndAnswersTheAttributeContexts)
{
    TwoContexts two;
    ::SetROP2(two.attribute, R2_NOT);
    // The attribute DC was put in R2_NOT first, so the answer shows that the previous mode comes
    // from the attribute DC and not from the output DC.
    EXPECT_EQ(R2_NOT, two.dc.SetROP2(R2_XORPEN));
    EXPECT_EQ(R2_XORPEN, ::GetROP2(two.output));
    EXPECT_EQ(R2_XORPEN, ::GetROP2(two.attribute));
}

TEST(QelDCDrawTest, GetDeviceCapsAsksTheAttributeContext)
{
    CQelDC dc;
    dc.m_hDC = ::CreateMetaFileW(nullptr);
    HDC display = win::CreateDisplayDC();
    // The wrapper is not attached, so the attribute DC is still null from the constructor, and the
    // test expects 0 from it.
    EXPECT_EQ(0, dc.GetDeviceCaps(LOGPIXELSX));  // no attribute context yet
    dc.SetAttribDC(display);
    EXPECT_EQ(DT_RASDISPLAY, dc.GetDeviceCaps(TECHNOLOGY));
    EXPECT_EQ(96, dc.GetDeviceCaps(LOGPIXELSY));
    dc.ReleaseAttribDC();
    ::DeleteMetaFile(::CloseMetaFile(dc.m_hDC));
    // The metafile was closed and deleted above, so the handle is cleared to keep the destructor
    // from deleting it again.
    dc.m_hDC = nullptr;
    ::DeleteDC(display);
}

TEST(QelDCDrawTest, PointsConvertOnTheOutputContextAndRectanglesOnTheAttributeContext)
{
    TwoContexts two;
    // Two device pixels to a logical unit on the output context only.
    ::SetMapMode(two.output, MM_ANISOTROPIC);
    ::SetWindowExtEx(two.output, 10, 10, nullptr);
    ::SetViewportExtEx(two.output, 20, 20, nullptr);
    // A window extent of 10 and a viewport extent of 20 halve device values, so (20,40) becomes
    // (10,20) and (4,-6) becomes (2,-3).
    POINT points[3] = {{20, 40}, {4, -6}, {0, 0}};
    EXPECT_TRUE(two.dc.DPtoLP(points, 3));
    EXPECT_EQ(10, points[0].x);
    EXPECT_EQ(20, points[0].y);
    EXPECT_EQ(2, points[1].x);
    EXPECT_EQ(-3, points[1].y);
    EXPECT_EQ(0, points[2].x);

    RECT rect{20, 40, 60, 80};
    // The attribute DC keeps its default mapping, so both rectangle conversions leave {20, 40, 60,
    // 80} unchanged.
    EXPECT_TRUE(two.dc.DPtoLP(&rect));
    EXPECT_EQ(20, rect.left);
    EXPECT_EQ(80, rect.bottom);
    EXPECT_TRUE(two.dc.LPtoDP(&rect));
    EXPECT_EQ(60, rect.right);
}

// The frame pixels of a 1-pixel drag frame, inverted by a white brush.
TEST(QelDCDrawTest, DragFrameInvertsTheBorderOnly)
{
    BitmapDC bmp(12, 10);
    HBRUSH white = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    const RECT frame{2, 2, 9, 7};
    // A border of 1 shrinks the hole to {3, 3, 8, 6}. PATINVERT through white turns the white
    // frame pixels black, which gives columns 2 to 8 of rows 2 to 6 in outline.
    bmp.dc.DrawDragRect(&frame, SIZE{1, 1}, nullptr, SIZE{}, white);
    EXPECT_EQ("............\n"
              "............\n"
              "..#######...\n"
              "..#.....#...\n"
              "..#.....#...\n"
              "..#.....#...\n"
              "..#######...\n"
              "............\n",
              bmp.picture(kBlack, RECT{0, 0, 12, 8}));
}

TEST(QelDCDrawTest, DragFrameOfTwoPixelsLeavesTheInsideAlone)
{
    BitmapDC bmp(12, 10);
    HBRUSH white = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    const RECT frame{1, 1, 8, 8};
    bmp.dc.DrawDragRect(&frame, SIZE{2, 2}, nullptr, SIZE{}, white);
    // The outer 7-by-7 square minus the 3-by-3 hole {3, 3, 6, 6} leaves 40 inverted pixels.
    EXPECT_EQ(7 * 7 - 3 * 3, bmp.count(kBlack));
    EXPECT_EQ(kWhite, bmp.at(4, 4));
    EXPECT_EQ(kBlack, bmp.at(2, 2));
    // The clip region is gone afterwards.
    RECT box{};
    // After the clip region is removed, the clip box is the whole 12-by-10 bitmap again.
    EXPECT_EQ(SIMPLEREGION, ::GetClipBox(bmp.dc.m_hDC, &box));
    EXPECT_EQ(12, box.right);
}

TEST(QelDCDrawTest, TheDefaultDragFrameInvertsEveryOtherPixel)
{
    BitmapDC bmp(12, 10);
    const RECT frame{2, 2, 9, 7};
    bmp.dc.DrawDragRect(&frame, SIZE{1, 1}, nullptr, SIZE{});
    // The halftone pattern from the brush origin (0, 0): pixels with x + y odd.
    EXPECT_EQ("............\n"
              "............\n"
              "...#.#.#....\n"
              "..#.....#...\n"
              "............\n"
              "..#.....#...\n"
              "...#.#.#....\n"
              "............\n",
              bmp.picture(kBlack, RECT{0, 0, 12, 8}));
}

TEST(QelDCDrawTest, DragFrameDrawnTwiceLeavesNoTrace)
{
    // Through the default (halftone) brush, whatever its pattern.
    BitmapDC bmp(20, 16);
    BitmapDC untouched(20, 16);
    // Half the bitmap is red, so the check that two inversions cancel covers both background
    // colours.
    bmp.dc.FillSolidRect(RECT{0, 0, 10, 16}, kRed);
    untouched.dc.FillSolidRect(RECT{0, 0, 10, 16}, kRed);
    const RECT frame{3, 2, 15, 12};
    bmp.dc.DrawDragRect(&frame, SIZE{1, 1}, nullptr, SIZE{});
    EXPECT_FALSE(bmp.same(untouched));
    bmp.dc.DrawDragRect(&frame, SIZE{1, 1}, nullptr, SIZE{});
    EXPECT_TRUE(bmp.same(untouched));
    // The same frame as the last one: nothing changes in one pass.
    bmp.dc.DrawDragRect(&frame, SIZE{1, 1}, nullptr, SIZE{});
    // With the last frame the same as this one and one brush, their exclusive-or is empty, so this
    // call paints nothing and the calls before and after it cancel.
    bmp.dc.DrawDragRect(&frame, SIZE{1, 1}, &frame, SIZE{1, 1});
    bmp.dc.DrawDragRect(&frame, SIZE{1, 1}, nullptr, SIZE{});
    EXPECT_TRUE(bmp.same(untouched));
}

TEST(QelDCDrawTest, DragFrameMovedFromTheLastOneShowsOnlyTheNewOne)
{
    BitmapDC moved(20, 16);
    BitmapDC fresh(20, 16);
    const RECT first{2, 2, 12, 10};
    const RECT second{4, 3, 17, 14};
    moved.dc.DrawDragRect(&first, SIZE{1, 1}, nullptr, SIZE{});
    // Inverting the exclusive-or of the two frames turns pixels only in the first frame back and
    // pixels only in the second frame on, so the result matches a single fresh second frame.
    moved.dc.DrawDragRect(&second, SIZE{2, 2}, &first, SIZE{1, 1});
    fresh.dc.DrawDragRect(&second, SIZE{2, 2}, nullptr, SIZE{});
    EXPECT_TRUE(moved.same(fresh));
    // The final erase: an empty frame taking the last one away.
    moved.dc.DrawDragRect(&second, SIZE{0, 0}, &second, SIZE{2, 2});
    EXPECT_EQ(20 * 16, moved.count(kWhite));
}

TEST(QelDCDrawTest, DragFrameWithAnotherLastBrushErasesTheOldFrameFirst)
{
    BitmapDC bmp(20, 16);
    HBRUSH white = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    HBRUSH grey = static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH));
    const RECT first{2, 2, 12, 10};
    const RECT second{2, 2, 12, 10};
    bmp.dc.DrawDragRect(&first, SIZE{1, 1}, nullptr, SIZE{}, grey);
    // The grey frame is inverted back through grey first, and then the same place is inverted
    // through white, which turns it black.
    bmp.dc.DrawDragRect(&second, SIZE{1, 1}, &first, SIZE{1, 1}, white, grey);
    // The grey frame is taken off and the same place inverted through white.
    EXPECT_EQ(kBlack, bmp.at(2, 2));
    // A 10-by-8 frame with a 1-pixel border has 2 rows of 10 and 2 columns of 6 pixels, 32 in all.
    EXPECT_EQ(2 * 10 + 2 * 6, bmp.count(kBlack));
}

}  // namespace
