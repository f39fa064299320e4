// The heading panel: its fonts by the machine's OEM code page, its icon from the wizard's
// bitmaps, and where it draws its frame, heading, text and icon.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "InfoPanel.h"
#include "WizardResources.h"
#include "testing/png.h"
#include "testing/support.h"
#include "win/gdi.h"
#include "win/text.h"

namespace {

// The panel's background and frame colours that every pixel check compares against; GetPixel
// returns a COLORREF, so an RGB value compares directly.
constexpr COLORREF kPanelWhite = RGB(255, 255, 255);
constexpr COLORREF kPanelBlack = RGB(0, 0, 0);

// A 32-bit surface to paint on, black at first so that anything left unpainted shows.
class PanelCanvas {
public:
    // The buffer is w*h*4 zero bytes, so the whole surface starts black. Anything Paint does not
    // touch then differs from the white the panel fills.
    PanelCanvas(int w, int h) : w_(w), h_(h), pixels_(static_cast<size_t>(w) * h * 4, 0)
    {
        // The DC is made in the body because pixels_ has to exist first. The stride of w*4 bytes
        // matches the 32-bit rows of that buffer.
        dc_ = win::CreateSurfaceDC(pixels_.data(), w, h, static_cast<ptrdiff_t>(w) * 4);
    }
    // Only the DC is deleted here. The vector is a member, so it outlives the destructor body and
    // the DC never points at freed pixels.
    ~PanelCanvas() { DeleteDC(dc_); }
    HDC dc() const { return dc_; }
    COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }
    // The first row at or below y0 with a pixel other than white between x0 and x1; -1 for
    // none before y1.
    int firstInkRow(int x0, int x1, int y0, int y1) const
    {
        // The scan runs row by row, so the result is the topmost non-white row inside the box.
        // Unpainted black also counts as ink, so the boxes in the tests start at 1 to stay off the
        // frame.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (at(x, y) != kPanelWhite) return y;
        return -1;
    }
    // The same scan, column by column, giving the leftmost non-white column of the box, or -1.
    int firstInkColumn(int x0, int x1, int y0, int y1) const
    {
        for (int x = x0; x < x1; ++x)
            for (int y = y0; y < y1; ++y)
                if (at(x, y) != kPanelWhite) return x;
        return -1;
    }

private:
    int w_, h_;
    std::vector<BYTE> pixels_;
    HDC dc_ = nullptr;
};

// A failed GetObjectW is reported by the EXPECT, and the zeroed struct is still returned, so the
// comparisons that follow fail instead of reading garbage.
LOGFONTW FontOf(HFONT font)
{
    LOGFONTW lf{};
    EXPECT_NE(GetObjectW(font, sizeof lf, &lf), 0);
    return lf;
}

// The pixel height the panel lays its rows out by comes from the font's text metrics in a DC. The
// old object is selected back so the font is not left selected when the canvas deletes its DC.
int HeightOf(HFONT font)
{
    PanelCanvas c(4, 4);
    const HGDIOBJ old = SelectObject(c.dc(), font);
    TEXTMETRICW tm{};
    GetTextMetricsW(c.dc(), &tm);
    SelectObject(c.dc(), old);
    return static_cast<int>(tm.tmHeight);
}

TEST(InfoPanel, FontsFollowTheOemCodePage)
{
    // Code pages 850 and 1252 expect the same face and sizes. Page 932 expects another face,
    // taller fonts and a width of 0.
    const struct {
        UINT codePage;
        std::u16string face;
        LONG headingHeight, headingWidth, textHeight, textWidth;
    } cases[] = {
        {850, u"MS Sans Serif", 10, 10, 7, 7},
        {1252, u"MS Sans Serif", 10, 10, 7, 7},
        {932, u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF", 14, 0, 12, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        // The override has to be set before each CInfoPanel is made, because Init picks its fonts
        // by the code page in force.
        win::SetOemCodePageForTests(c.codePage);
        CInfoPanel panel;
        EXPECT_TRUE(panel.Init(u"Heading", u"Text", 0));
        const LOGFONTW heading = FontOf(panel.HeadingFont());
        const LOGFONTW text = FontOf(panel.TextFont());
        EXPECT_EQ(std::u16string(heading.lfFaceName), c.face);
        EXPECT_EQ(std::u16string(text.lfFaceName), c.face);
        EXPECT_EQ(heading.lfHeight, c.headingHeight);
        EXPECT_EQ(heading.lfWidth, c.headingWidth);
        EXPECT_EQ(heading.lfWeight, FW_BOLD);
        EXPECT_EQ(text.lfHeight, c.textHeight);
        EXPECT_EQ(text.lfWidth, c.textWidth);
        EXPECT_EQ(text.lfWeight, FW_NORMAL);
        // Whatever the code page, both fonts share the same character set, precisions, quality and
        // pitch.
        for (const LOGFONTW& lf : {heading, text}) {
            EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
            EXPECT_EQ(lf.lfOutPrecision, OUT_DEVICE_PRECIS);
            EXPECT_EQ(lf.lfClipPrecision, CLIP_CHARACTER_PRECIS);
            EXPECT_EQ(lf.lfQuality, DEFAULT_QUALITY);
            EXPECT_EQ(lf.lfPitchAndFamily, DEFAULT_PITCH);
        }
    }
    // Put back so that the last case's page 932 does not carry into later tests.
    win::SetOemCodePageForTests(0);
}

TEST(InfoPanel, TheIconIsTheWizardsBitmapOrNothing)
{
    CInfoPanel with;
    EXPECT_TRUE(with.Init(u"Properties", u"", wizres::kHeadingIconBitmap));
    EXPECT_TRUE(with.IsReady());
    // The bitmap's size becomes the icon's size, 28 by 40. The paint test places the icon by these
    // numbers.
    EXPECT_EQ(with.IconWidth(), 28);
    EXPECT_EQ(with.IconHeight(), 40);

    CInfoPanel without;
    EXPECT_TRUE(without.Init(u"Welcome", u"", 0));
    EXPECT_TRUE(without.IsReady());
    EXPECT_EQ(without.IconWidth(), 0);

    // A bitmap the wizard does not have: no panel to draw.
    CInfoPanel missing;
    // An unknown bitmap id makes Init fail and leaves the panel not ready, with no icon size.
    EXPECT_FALSE(missing.Init(u"Heading", u"Text", 4711));
    EXPECT_FALSE(missing.IsReady());
    EXPECT_EQ(missing.IconWidth(), 0);

    // Set up again, the panel forgets the icon it had.
    EXPECT_TRUE(with.Init(u"Again", u"", 0));
    EXPECT_EQ(with.IconWidth(), 0);
}

TEST(InfoPanel, PaintDrawsTheFrameTheTextsAndTheIconInTheirPlaces)
{
    CInfoPanel panel;
    ASSERT_TRUE(panel.Init(u"Document properties", u"Values typed here go into the report.",
                           wizres::kHeadingIconBitmap));
    // The heading font's height h is the unit of the layout: the heading is indented by h, the
    // text by 2h, and the text starts 5+h down.
    const int h = HeightOf(panel.HeadingFont());
    ASSERT_GT(h, 0);
    PanelCanvas canvas(300, 60);
    const RECT client{0, 0, 300, 60};
    panel.Paint(canvas.dc(), client);

    // The one-pixel frame around white.
    for (int x : {0, 150, 299}) {
        EXPECT_EQ(canvas.at(x, 0), kPanelBlack);
        EXPECT_EQ(canvas.at(x, 59), kPanelBlack);
    }
    EXPECT_EQ(canvas.at(0, 30), kPanelBlack);
    EXPECT_EQ(canvas.at(299, 30), kPanelBlack);
    EXPECT_EQ(canvas.at(1, 1), kPanelWhite);
    // Mid height, column h-1 is still white, so no text ink starts left of h.
    EXPECT_EQ(canvas.at(h - 1, 30), kPanelWhite) << "nothing left of the texts";

    // The heading from (h, 5); the text below it, indented by 2h.
    const int textRight = 300 - 28 - h;
    const int headingTop = canvas.firstInkRow(1, textRight, 1, 59);
    EXPECT_GE(headingTop, 5);
    EXPECT_LT(headingTop, 5 + h);
    EXPECT_GE(canvas.firstInkColumn(1, textRight, 1, 5 + h), h);
    // Scanning only from row 5+h skips the heading band. Only the text can be found there.
    const int textTop = canvas.firstInkRow(1, textRight, 5 + h, 59);
    EXPECT_GE(textTop, 5 + h);
    EXPECT_GE(canvas.firstInkColumn(1, textRight, textTop, 59), 2 * h);

    // The icon at the right, centred in height: x = 300 - 28 - 5, y = 30 - 20.
    const HBITMAP icon = LoadBitmapW(wizres::WizardModule(), MAKEINTRESOURCEW(wizres::kHeadingIconBitmap));
    ASSERT_NE(icon, nullptr);
    const HDC iconDc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(iconDc, icon);
    // Counts mismatches over all 28*40 = 1120 icon pixels. Zero means the bitmap was copied
    // unscaled to (267, 10).
    int differing = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 28; ++x)
            if (canvas.at(267 + x, 10 + y) != GetPixel(iconDc, x, y)) ++differing;
    // The old bitmap is selected back before the DC and the bitmap are deleted, because a bitmap
    // still selected into a DC cannot be deleted.
    SelectObject(iconDc, old);
    DeleteDC(iconDc);
    DeleteObject(icon);
    EXPECT_EQ(differing, 0);
}

TEST(InfoPanel, AnEmptyHeadingLetsTheTextStartFivePixelsDown)
{
    CInfoPanel panel;
    ASSERT_TRUE(panel.Init(u"", u"Only a text, no heading.", 0));
    // The indentation is measured in heading-font units even when there is no heading, so h comes
    // from the heading font here as well.
    const int h = HeightOf(panel.HeadingFont());
    const int textHeight = HeightOf(panel.TextFont());
    PanelCanvas canvas(300, 60);
    panel.Paint(canvas.dc(), RECT{0, 0, 300, 60});
    const int top = canvas.firstInkRow(1, 299, 1, 59);
    EXPECT_GE(top, 5);
    EXPECT_LT(top, 5 + textHeight);
    EXPECT_GE(canvas.firstInkColumn(1, 299, 1, 59), 2 * h);

    // With a heading the same text starts below it.
    CInfoPanel headed;
    ASSERT_TRUE(headed.Init(u"Heading", u"Only a text, no heading.", 0));
    PanelCanvas second(300, 60);
    headed.Paint(second.dc(), RECT{0, 0, 300, 60});
    // With a heading, the text's first ink at or right of 2h is at row 5+h or below.
    EXPECT_GE(second.firstInkRow(2 * h, 299, 5 + h, 59), 5 + h);
}

TEST(InfoPanel, OnAControlItPaintsOnlyWhenReadyAndNeverErases)
{
    qeltest::TempDir dir;
    // A visible popup parent of 320x80 holds the 300x60 child the panel takes over, so the paint
    // really reaches the screen.
    const HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 320, 80, nullptr, nullptr,
                                        nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    const HWND control = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 10, 10, 300, 60, parent, nullptr,
                                         nullptr, nullptr);
    CInfoPanel panel;
    ASSERT_TRUE(panel.SubclassWindow(control));
    // A second SubclassWindow on the same control returns false.
    EXPECT_FALSE(panel.SubclassWindow(control));
    // Before Init the panel answers WM_ERASEBKGND with 1, claiming the erase, so the background is
    // never erased by the default handler.
    EXPECT_EQ(SendMessageW(control, WM_ERASEBKGND, 0, 0), 1);

    ASSERT_TRUE(panel.Init(u"Finish", u"", wizres::kHeadingIconBitmap));
    // The invalidation plus UpdateWindow sends WM_PAINT at once, so the capture below sees the
    // painted panel.
    InvalidateRect(control, nullptr, TRUE);
    UpdateWindow(control);
    const std::string png = (dir / "panel.png").string();
    // The control is captured to a PNG and read back. Its corners must show the black frame and
    // (1,1) the white inside.
    ASSERT_EQ(win::WriteWindowPng(control, win::Utf8ToWide(png).c_str()), S_OK);
    qeltest::PngPixels pixels;
    ASSERT_TRUE(qeltest::ReadPng(png, pixels));
    EXPECT_EQ(pixels.At(0, 0), kPanelBlack);
    EXPECT_EQ(pixels.At(299, 59), kPanelBlack);
    EXPECT_EQ(pixels.At(1, 1), kPanelWhite);

    DestroyWindow(parent);
    // Destroying the parent destroys the subclassed child, and the panel then no longer holds its
    // handle.
    EXPECT_EQ(panel.GetHwnd(), nullptr);
}

}  // namespace
