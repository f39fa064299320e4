// Fonts and text: face mapping, heights, deterministic metrics and extents, alignment,
// background, clipping and glyphs that stay upright under the y-up mapping.
#include <string>

#include <gtest/gtest.h>

#include "GdiTestSupport.h"
#include "win/gdi.h"

namespace {

using gditest::Canvas;

constexpr COLORREF kBlack = RGB(0, 0, 0);

HFONT MakeFont(const char16_t* face, LONG height, LONG weight = FW_NORMAL, LONG width = 0)
{
    LOGFONTW lf = gditest::LogFont(face, height, weight);
    lf.lfWidth = width;
    return CreateFontIndirectW(&lf);
}

// A DC with a font selected for the life of the object.
class FontDC {
public:
    FontDC(const char16_t* face, LONG height, LONG weight = FW_NORMAL, LONG width = 0)
        : canvas_(200, 60), font_(MakeFont(face, height, weight, width))
    {
        old_ = SelectObject(canvas_.dc(), font_);
    }
    ~FontDC()
    {
        SelectObject(canvas_.dc(), old_);
        DeleteObject(font_);
    }
    HDC dc() const { return canvas_.dc(); }
    Canvas& canvas() { return canvas_; }
    TEXTMETRICW metrics() const
    {
        TEXTMETRICW tm{};
        EXPECT_TRUE(GetTextMetricsW(canvas_.dc(), &tm));
        return tm;
    }
    SIZE extent(const std::u16string& text) const
    {
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32W(canvas_.dc(), text.data(), static_cast<int>(text.size()), &size));
        return size;
    }

private:
    Canvas canvas_;
    HFONT font_;
    HGDIOBJ old_;
};

TEST(GdiFonts, HeightsNegativeForTheEmPositiveForTheCell)
{
    for (LONG em : {11, 16, 32}) {
        FontDC font(u"Verdana", -em);
        const TEXTMETRICW tm = font.metrics();
        EXPECT_EQ(em, tm.tmHeight - tm.tmInternalLeading) << em;
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent) << em;
        EXPECT_GT(tm.tmInternalLeading, 0) << em;
    }
    for (LONG cell : {12, 16, 37}) {
        FontDC font(u"Verdana", cell);
        const TEXTMETRICW tm = font.metrics();
        EXPECT_EQ(cell, tm.tmHeight) << cell;
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent) << cell;
    }
    // A zero height is the default 16-pixel cell.
    FontDC standard(u"Verdana", 0);
    EXPECT_EQ(16, standard.metrics().tmHeight);
}

TEST(GdiFonts, FaceNamesMapToTheDejaVuFamilies)
{
    // Verdana, Arial and unknown faces are DejaVu Sans: the same metrics.
    FontDC verdana(u"Verdana", -20), arial(u"Arial", -20), unknown(u"No Such Face", -20);
    const std::u16string sample = u"Temperature 36.6 \u00B0C";
    EXPECT_EQ(verdana.extent(sample).cx, arial.extent(sample).cx);
    EXPECT_EQ(verdana.extent(sample).cx, unknown.extent(sample).cx);
    // Courier is the mono face: every character as wide as another.
    FontDC courier(u"Courier New", -20);
    EXPECT_EQ(courier.extent(u"iiii").cx, courier.extent(u"MMMM").cx);
    EXPECT_LT(verdana.extent(u"iiii").cx, verdana.extent(u"MMMM").cx);
    // Times is the serif face: other widths than the sans one.
    FontDC times(u"Times New Roman", -20);
    EXPECT_NE(verdana.extent(sample).cx, times.extent(sample).cx);
    // The face reported is the one asked for.
    WCHAR face[LF_FACESIZE] = {};
    EXPECT_EQ(7, GetTextFaceW(verdana.dc(), LF_FACESIZE, face));
    EXPECT_EQ(std::u16string(u"Verdana"), std::u16string(face));
    // Bold is wider.
    FontDC bold(u"Verdana", -20, FW_BOLD);
    EXPECT_GT(bold.extent(sample).cx, verdana.extent(sample).cx);
}

TEST(GdiFonts, ExtentsAreDeterministicAndAdditive)
{
    FontDC font(u"Verdana", -32, FW_NORMAL, 15);
    const SIZE first = font.extent(u"Spot 1: 23.5");
    for (int i = 0; i < 5; ++i) {
        const SIZE again = font.extent(u"Spot 1: 23.5");
        EXPECT_EQ(first.cx, again.cx);
        EXPECT_EQ(first.cy, again.cy);
    }
    EXPECT_EQ(font.extent(u"Spot").cx + font.extent(u" 1: 23.5").cx, first.cx);
    EXPECT_EQ(font.metrics().tmHeight, first.cy);
    EXPECT_EQ(0, font.extent(u"").cx);
    // The given average width is kept.
    EXPECT_EQ(15, font.metrics().tmAveCharWidth);
    // A new font object with the same description measures the same.
    FontDC same(u"Verdana", -32, FW_NORMAL, 15);
    EXPECT_EQ(first.cx, same.extent(u"Spot 1: 23.5").cx);
}

TEST(GdiFonts, MetricsAreInLogicalUnits)
{
    // In 0.1 mm units (96 dpi) a font of -28 units is 28 * 96 / 254 = 10.6, so 11 pixels;
    // its metrics come back in units, and positive although y grows upward.
    FontDC font(u"Verdana", -28, FW_THIN);
    const TEXTMETRICW pixels = font.metrics();
    const SIZE pixelExtent = font.extent(u"100");
    (void)pixels;
    gditest::SetTenthMillimetreMapping(font.dc(), 254, 254);
    FontDC reference(u"Verdana", -11, FW_THIN);
    const TEXTMETRICW units = font.metrics();
    const TEXTMETRICW device = reference.metrics();
    EXPECT_NEAR(device.tmHeight * 254.0 / 96.0, units.tmHeight, 1.0);
    EXPECT_GT(units.tmHeight, 0);
    const SIZE extent = font.extent(u"100");
    EXPECT_NEAR(reference.extent(u"100").cx * 254.0 / 96.0, extent.cx, 1.0);
    EXPECT_GT(extent.cx, pixelExtent.cx);
}

// The ink of a string drawn with the given alignment at (100, 30).
RECT InkAt(UINT align, const std::u16string& text, SIZE* extent = nullptr, TEXTMETRICW* tm = nullptr)
{
    FontDC font(u"Verdana", -16);
    SetBkMode(font.dc(), TRANSPARENT);
    SetTextAlign(font.dc(), align);
    EXPECT_TRUE(TextOutW(font.dc(), 100, 30, text.data(), static_cast<int>(text.size())));
    if (extent) *extent = font.extent(text);
    if (tm) *tm = font.metrics();
    return font.canvas().changed();
}

TEST(GdiText, AlignmentPlacesTheCellAroundTheReferencePoint)
{
    const std::u16string text = u"Hg";
    SIZE size{};
    TEXTMETRICW tm{};
    const RECT topLeft = InkAt(TA_LEFT | TA_TOP, text, &size, &tm);
    // Ink lies within the cell: x .. x + cx, y .. y + height.
    EXPECT_GE(topLeft.left, 100);
    EXPECT_LE(topLeft.right, 100 + size.cx + 1);
    EXPECT_GE(topLeft.top, 30);
    EXPECT_LE(topLeft.bottom, 30 + tm.tmHeight);
    // The 'g' reaches below the baseline, the 'H' near the ascent.
    EXPECT_GT(topLeft.bottom, 30 + tm.tmAscent);

    const RECT right = InkAt(TA_RIGHT | TA_TOP, text);
    EXPECT_EQ(topLeft.left - size.cx, right.left);
    EXPECT_EQ(topLeft.top, right.top);
    const RECT centre = InkAt(TA_CENTER | TA_TOP, text);
    EXPECT_EQ(topLeft.left - size.cx / 2, centre.left);
    const RECT bottom = InkAt(TA_LEFT | TA_BOTTOM, text);
    EXPECT_EQ(topLeft.top - tm.tmHeight, bottom.top);
    EXPECT_LE(bottom.bottom, 30);
    const RECT baseline = InkAt(TA_LEFT | TA_BASELINE, text);
    EXPECT_EQ(topLeft.top - tm.tmAscent, baseline.top);
}

TEST(GdiText, GlyphsStayUprightUnderTheYUpMapping)
{
    // The same text at the same device point, once without mapping and once in y-up
    // units: the pixels are the same.
    Canvas plain(120, 40), flipped(120, 40);
    HFONT font = MakeFont(u"Verdana", -16);
    SelectObject(plain.dc(), font);
    SetBkMode(plain.dc(), TRANSPARENT);
    TextOutW(plain.dc(), 10, 5, u"Ty7", 3);

    SelectObject(flipped.dc(), font);
    SetBkMode(flipped.dc(), TRANSPARENT);
    SetMapMode(flipped.dc(), MM_ANISOTROPIC);
    SetWindowExtEx(flipped.dc(), 1, 1, nullptr);
    SetViewportExtEx(flipped.dc(), 1, -1, nullptr);
    SetViewportOrgEx(flipped.dc(), 0, 40, nullptr);
    // Height -16 in units of one pixel: the same font; device (10, 5) is logical (10, 35).
    TextOutW(flipped.dc(), 10, 35, u"Ty7", 3);
    EXPECT_EQ(plain.pixels(), flipped.pixels());
    EXPECT_GT(plain.count(kBlack), 20);
    SelectObject(plain.dc(), GetStockObject(SYSTEM_FONT));
    SelectObject(flipped.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

TEST(GdiText, UpdatingTheCurrentPosition)
{
    FontDC font(u"Verdana", -16);
    SetBkMode(font.dc(), TRANSPARENT);
    SetTextAlign(font.dc(), TA_UPDATECP);
    MoveToEx(font.dc(), 10, 5, nullptr);
    TextOutW(font.dc(), 999, 999, u"ab", 2);  // the given point is not used
    POINT position{};
    GetCurrentPositionEx(font.dc(), &position);
    EXPECT_EQ(10 + font.extent(u"ab").cx, position.x);
    EXPECT_EQ(5, position.y);
    EXPECT_GE(font.canvas().changed().left, 10);
    EXPECT_LT(font.canvas().changed().bottom, 40);
}

TEST(GdiText, BackgroundModeAndColours)
{
    FontDC font(u"Verdana", -16);
    SetTextColor(font.dc(), RGB(255, 0, 0));
    SetBkColor(font.dc(), RGB(0, 0, 255));
    SetBkMode(font.dc(), OPAQUE);
    TextOutW(font.dc(), 10, 10, u"ab", 2);
    const SIZE size = font.extent(u"ab");
    // Opaque: the whole cell is painted, background where there is no ink.
    EXPECT_EQ(size.cx * size.cy, font.canvas().count(RGB(0, 0, 255)) + font.canvas().count(RGB(255, 0, 0)));
    const RECT cell = font.canvas().changed();
    EXPECT_EQ(10, cell.left);
    EXPECT_EQ(10, cell.top);
    EXPECT_EQ(10 + size.cx, cell.right);
    EXPECT_EQ(10 + size.cy, cell.bottom);

    FontDC clear(u"Verdana", -16);
    SetTextColor(clear.dc(), RGB(255, 0, 0));
    SetBkMode(clear.dc(), TRANSPARENT);
    TextOutW(clear.dc(), 10, 10, u"ab", 2);
    EXPECT_EQ(0, clear.canvas().count(RGB(0, 0, 255)));
    EXPECT_GT(clear.canvas().count(RGB(255, 0, 0)), 10);
}

TEST(GdiText, ExtTextOutClipsAndFillsItsRectangle)
{
    FontDC font(u"Verdana", -16);
    SetBkMode(font.dc(), TRANSPARENT);
    SetBkColor(font.dc(), RGB(0, 255, 0));
    const RECT clip{10, 10, 20, 40};
    ASSERT_TRUE(ExtTextOutW(font.dc(), 10, 10, ETO_CLIPPED, &clip, u"WWWW", 4, nullptr));
    const RECT ink = font.canvas().changed();
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 20);

    // ETO_OPAQUE with no text: the rectangle in the background colour.
    ASSERT_TRUE(ExtTextOutW(font.dc(), 0, 0, ETO_OPAQUE, &clip, u"", 0, nullptr));
    EXPECT_EQ(300, font.canvas().count(RGB(0, 255, 0)));

    // Spacing places each character.
    FontDC spaced(u"Verdana", -16);
    SetBkMode(spaced.dc(), TRANSPARENT);
    const INT dx[] = {40, 40};
    ExtTextOutW(spaced.dc(), 10, 10, 0, nullptr, u"ii", 2, dx);
    const RECT wide = spaced.canvas().changed();
    EXPECT_GE(wide.right - wide.left, 40);
    EXPECT_FALSE(ExtTextOutW(spaced.dc(), 0, 0, 0, nullptr, nullptr, 3, nullptr));
}

TEST(GdiText, DrawTextBreaksWordsToTheRectanglesWidth)
{
    FontDC font(u"Verdana", -16);
    const TEXTMETRICW tm = font.metrics();
    const LONG room = std::max(font.extent(u"alpha beta").cx, font.extent(u"gamma delta").cx);
    struct Case {
        const char16_t* text;
        UINT format;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {u"alpha beta gamma delta", DT_WORDBREAK, {u"alpha beta", u"gamma delta"}},
        {u"alpha beta gamma delta", 0, {u"alpha beta gamma delta"}},
        {u"alpha beta gamma delta", DT_WORDBREAK | DT_SINGLELINE, {u"alpha beta gamma delta"}},
        {u"alphabetagammadeltaepsilon x", DT_WORDBREAK, {u"alphabetagammadeltaepsilon", u"x"}},  // a long word alone
        {u"alpha\r\nbeta gamma", DT_WORDBREAK, {u"alpha", u"beta gamma"}},
    };
    for (const Case& c : cases) {
        const std::u16string text = c.text;
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        LONG widest = 0;
        for (const auto& line : c.lines) widest = std::max(widest, font.extent(line).cx);
        RECT r{0, 0, room, 0};
        EXPECT_EQ(static_cast<int>(c.lines.size()) * tm.tmHeight, DrawTextW(font.dc(), c.text, -1, &r, DT_CALCRECT | c.format));
        EXPECT_EQ(widest, r.right);
    }
}

TEST(GdiText, DrawTextMeasuresAsTheExtentsDo)
{
    FontDC font(u"Verdana", -16);
    const TEXTMETRICW tm = font.metrics();
    RECT r{5, 7, 5, 7};
    EXPECT_EQ(tm.tmHeight, DrawTextW(font.dc(), u"Max 40.0", -1, &r, DT_CALCRECT | DT_SINGLELINE));
    EXPECT_EQ(5, r.left);
    EXPECT_EQ(7, r.top);
    EXPECT_EQ(5 + font.extent(u"Max 40.0").cx, r.right);
    EXPECT_EQ(7 + tm.tmHeight, r.bottom);
    EXPECT_EQ(0, font.canvas().count(kBlack));  // measuring draws nothing

    RECT two{0, 0, 0, 0};
    EXPECT_EQ(2 * tm.tmHeight, DrawTextW(font.dc(), u"Min\r\n-20.5 \u00B0C", -1, &two, DT_CALCRECT));
    EXPECT_EQ(font.extent(u"-20.5 \u00B0C").cx, two.right);

    // '&' marks a prefix and is not drawn; "&&" is one '&'.
    RECT prefix{0, 0, 0, 0};
    DrawTextW(font.dc(), u"&Open && close", -1, &prefix, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(font.extent(u"Open & close").cx, prefix.right);

    // In the y-up mapping the rectangle grows downward on the device.
    gditest::SetTenthMillimetreMapping(font.dc(), 254, 254);
    RECT mapped{0, 0, 0, 0};
    const int height = DrawTextW(font.dc(), u"x", 1, &mapped, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_GT(height, 0);
    EXPECT_LT(mapped.bottom, 0);
    EXPECT_GT(mapped.right, 0);

    // Drawn text lands in its rectangle, centred.
    FontDC draw(u"Verdana", -16);
    SetBkMode(draw.dc(), TRANSPARENT);
    RECT box{20, 10, 180, 50};
    DrawTextW(draw.dc(), u"mid", 3, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const RECT ink = draw.canvas().changed();
    const LONG middle = (ink.left + ink.right) / 2;
    EXPECT_NEAR(100, middle, 3);
    EXPECT_GE(ink.top, 10);
    EXPECT_LE(ink.bottom, 50);
}

TEST(GdiText, TheDisplayDCMeasuresWithItsDefaultFont)
{
    HDC screen = win::CreateDisplayDC();
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(screen, &tm));
    EXPECT_EQ(16, tm.tmHeight);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(screen, u"abc", 3, &size));
    EXPECT_GT(size.cx, 0);
    EXPECT_EQ(16, size.cy);
    EXPECT_TRUE(TextOutW(screen, 0, 0, u"abc", 3));
    DeleteDC(screen);
}

}  // namespace
