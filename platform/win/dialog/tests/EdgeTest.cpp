// Edges, push-button frames and focus rectangles read back pixel by pixel, and the fixed
// metrics and parameters owner-drawn controls size themselves by.
#include <gtest/gtest.h>

#include <string>

#include "win/dialog.h"

namespace {

// The colour every surface starts with, so any pixel still showing it afterwards was left
// untouched by the call under test.
constexpr COLORREF kPaper = RGB(1, 2, 3);

// A 12 x 10 memory surface filled with a colour no system colour has.
class Surface {
public:
    // Makes a memory DC, selects a 12 x 10 bitmap into it and paints every pixel kPaper, so a test
    // can tell drawn pixels from untouched ones.
    Surface()
    {
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateCompatibleBitmap(dc_, 12, 10);
        // The DC's previous bitmap is kept so the destructor can select it back before bitmap_ is
        // deleted.
        old_ = SelectObject(dc_, bitmap_);
        HBRUSH brush = CreateSolidBrush(kPaper);
        RECT all{0, 0, 12, 10};
        FillRect(dc_, &all, brush);
        DeleteObject(brush);
    }
    // Undoes the constructor in reverse order: old bitmap back into the DC, then our bitmap
    // deleted, then the DC.
    ~Surface()
    {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    // Reads one pixel back; only 0..11 by 0..9 lie on the bitmap.
    COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// The system colour indexes expected on each side of an edge's two lines: the outer line's
// top-left and bottom-right, then the inner line's.
struct EdgeCase {
    const char* name;
    UINT edge;
    int outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight;
};

TEST(EdgeTest, EdgesDrawTwoLinesInTheirSystemColours)
{
    const EdgeCase cases[] = {
        {"raised", EDGE_RAISED, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW},
        {"sunken", EDGE_SUNKEN, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT},
        {"etched", EDGE_ETCHED, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Surface s;
        // A one-pixel margin all round lets (0,0) and (11,9) prove nothing is drawn outside the
        // rectangle.
        RECT rc{1, 1, 11, 9};
        ASSERT_TRUE(DrawEdge(s.dc(), &rc, c.edge, BF_RECT | BF_MIDDLE | BF_ADJUST));
        // Outer line sits at column 1 and row 1, and at column 10 and row 8 on the far sides; the
        // inner line is one pixel further in, at columns 2 and 9.
        EXPECT_EQ(s.at(1, 1), GetSysColor(c.outerTopLeft));  // the lit colour owns the corner
        EXPECT_EQ(s.at(5, 1), GetSysColor(c.outerTopLeft));
        EXPECT_EQ(s.at(10, 5), GetSysColor(c.outerBottomRight));
        EXPECT_EQ(s.at(5, 8), GetSysColor(c.outerBottomRight));
        EXPECT_EQ(s.at(2, 5), GetSysColor(c.innerTopLeft));
        EXPECT_EQ(s.at(9, 5), GetSysColor(c.innerBottomRight));
        // BF_MIDDLE fills what is left inside both lines with the button face.
        EXPECT_EQ(s.at(5, 5), GetSysColor(COLOR_BTNFACE));
        EXPECT_EQ(s.at(0, 0), kPaper);
        EXPECT_EQ(s.at(11, 9), kPaper);
        // BF_ADJUST shrinks the rectangle by both lines on each side: 1+2=3 on the left and top,
        // 11-2=9 on the right, 9-2=7 at the bottom.
        EXPECT_EQ(rc.left, 3);
        EXPECT_EQ(rc.top, 3);
        EXPECT_EQ(rc.right, 9);
        EXPECT_EQ(rc.bottom, 7);
    }
}

TEST(EdgeTest, EdgeDrawsOnlyTheSidesAskedAndKeepsTheRectangleWithoutAdjust)
{
    Surface s;
    RECT rc{1, 1, 11, 9};
    // Only the outer line and only the bottom side are asked for; without BF_ADJUST the rectangle
    // must come back as it went in.
    ASSERT_TRUE(DrawEdge(s.dc(), &rc, BDR_SUNKENOUTER, BF_BOTTOM));
    // The sunken outer line's bottom side is the highlight, matching the sunken row of the table
    // above.
    EXPECT_EQ(s.at(5, 8), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(s.at(5, 1), kPaper);
    EXPECT_EQ(s.at(1, 5), kPaper);
    EXPECT_EQ(s.at(5, 5), kPaper);
    EXPECT_EQ(rc.top, 1);
    EXPECT_EQ(rc.bottom, 9);
}

TEST(EdgeTest, PushButtonFrameIsRaisedOrSunkenOverTheFace)
{
    Surface up;
    RECT rc{0, 0, 12, 10};
    // The frame fills the whole surface so its corners land on (0,0) and (11,9); DFCS_ADJUSTRECT
    // moves each side in by two: 0+2=2 and 12-2=10.
    ASSERT_TRUE(DrawFrameControl(up.dc(), &rc, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT));
    EXPECT_EQ(up.at(0, 0), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(up.at(11, 9), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(up.at(6, 5), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(rc.left, 2);
    EXPECT_EQ(rc.right, 10);

    Surface down;
    rc = RECT{0, 0, 12, 10};
    // Pressed, the outer line is the shadow and the dark shadow lies inside it at (1,1).
    ASSERT_TRUE(DrawFrameControl(down.dc(), &rc, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED));
    EXPECT_EQ(down.at(0, 0), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(down.at(1, 1), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(down.at(6, 5), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(rc.left, 0);  // no DFCS_ADJUSTRECT

    Surface other;
    rc = RECT{0, 0, 12, 10};
    // Only the push button is drawn: another frame class or a check box returns FALSE and leaves
    // every pixel as it was.
    EXPECT_FALSE(DrawFrameControl(other.dc(), &rc, DFC_SCROLL, 0));
    EXPECT_FALSE(DrawFrameControl(other.dc(), &rc, DFC_BUTTON, DFCS_BUTTONCHECK));
    EXPECT_EQ(other.at(0, 0), kPaper);
}

TEST(EdgeTest, FocusRectangleDotsTheBorderAndTwiceRestoresIt)
{
    Surface s;
    // Left const: DrawFocusRect only reads the rectangle.
    const RECT rc{1, 1, 11, 9};
    // kPaper with each channel taken from 255 (255-1, 255-2, 255-3), since the focus rectangle
    // inverts the pixels it marks.
    const COLORREF inverted = RGB(254, 253, 252);
    ASSERT_TRUE(DrawFocusRect(s.dc(), &rc));
    // Dots alternate from the corner along both the top and the left side: (1,1) and (3,1) marked,
    // (2,1) skipped; (1,3) marked, (1,2) skipped.
    EXPECT_EQ(s.at(1, 1), inverted);
    EXPECT_EQ(s.at(2, 1), kPaper);
    EXPECT_EQ(s.at(3, 1), inverted);
    EXPECT_EQ(s.at(1, 2), kPaper);
    EXPECT_EQ(s.at(1, 3), inverted);
    EXPECT_EQ(s.at(10, 8), inverted);  // 9 + 7 from the corner: even, dotted
    // (10,7) is 9 + 6 = 15 from the corner, odd, so it is skipped.
    EXPECT_EQ(s.at(10, 7), kPaper);
    EXPECT_EQ(s.at(5, 5), kPaper);
    // Inverting the same dots a second time restores them, so the whole 12 x 10 surface must be
    // kPaper again.
    ASSERT_TRUE(DrawFocusRect(s.dc(), &rc));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) EXPECT_EQ(s.at(x, y), kPaper) << x << "," << y;
}

TEST(EdgeTest, SystemColoursOfTheEdgesAndTheMenuHighlight)
{
    // The drawing tests compare against GetSysColor and pass for any palette; this pins three of
    // the colours to fixed values.
    EXPECT_EQ(GetSysColor(COLOR_BTNHIGHLIGHT), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_3DDKSHADOW), RGB(105, 105, 105));
    EXPECT_EQ(GetSysColor(COLOR_MENUHILIGHT), RGB(0, 120, 215));
}

TEST(EdgeTest, MetricsAndParametersHaveFixedAnswers)
{
    EXPECT_EQ(GetSystemMetrics(SM_CXEDGE), 2);
    EXPECT_EQ(GetSystemMetrics(SM_CYEDGE), 2);
    // An index with no metric answers 0.
    EXPECT_EQ(GetSystemMetrics(9999), 0);

    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.left, 0);
    EXPECT_EQ(work.top, 0);
    EXPECT_EQ(work.right, 1920);
    EXPECT_EQ(work.bottom, 1040);

    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof m;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
    EXPECT_EQ(m.lfMessageFont.lfHeight, -12);
    EXPECT_EQ(std::u16string(m.lfMessageFont.lfFaceName), u"Segoe UI");
    EXPECT_EQ(std::u16string(m.lfMenuFont.lfFaceName), u"Segoe UI");
    EXPECT_EQ(m.iCaptionHeight, 23);

    NONCLIENTMETRICSW wrong{};
    // A cbSize four bytes short makes the call fail, as do a null buffer and an unknown action
    // code.
    wrong.cbSize = sizeof wrong - 4;
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 0, &wrong, 0));
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETWORKAREA, 0, nullptr, 0));
    EXPECT_FALSE(SystemParametersInfoW(0x1234, 0, &work, 0));
}

}  // namespace
