// The font holder: its starting description by OEM code page, scaling of the nominal
// height, and ownership of the font handle.
#include <gtest/gtest.h>

#include "qeldc/QelDC.h"

namespace {

// Builds the face name from the null-terminated array in the description.
std::u16string Face(const LOGFONTW& font) { return std::u16string(font.lfFaceName); }

// QelFontDescription gives every code page the same height -32, width 15 and normal weight. The
// character set and face follow the code page, and only 932 also sets the precision, quality and
// pitch fields and a different face.
TEST(QelFontTest, StartingDescriptionFollowsTheOemCodePage)
{
    struct Case {
        UINT oemCodePage;
        BYTE charSet, outPrecision, clipPrecision, quality, pitchAndFamily;
        std::u16string face;
    };
    const Case cases[] = {
        {850, ANSI_CHARSET, 0, 0, 0, 0, u"Verdana"},
        {437, ANSI_CHARSET, 0, 0, 0, 0, u"Verdana"},
        {855, RUSSIAN_CHARSET, 0, 0, 0, 0, u"Verdana"},
        {866, RUSSIAN_CHARSET, 0, 0, 0, 0, u"Verdana"},
        {932, SHIFTJIS_CHARSET, OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, DRAFT_QUALITY, 0x32, u"MS PGothic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oemCodePage);
        const LOGFONTW font = QelFontDescription(c.oemCodePage);
        EXPECT_EQ(-32, font.lfHeight);
        EXPECT_EQ(15, font.lfWidth);
        EXPECT_EQ(FW_NORMAL, font.lfWeight);
        EXPECT_EQ(0, font.lfEscapement);
        EXPECT_EQ(0, font.lfItalic);
        EXPECT_EQ(c.charSet, font.lfCharSet);
        EXPECT_EQ(c.outPrecision, font.lfOutPrecision);
        EXPECT_EQ(c.clipPrecision, font.lfClipPrecision);
        EXPECT_EQ(c.quality, font.lfQuality);
        EXPECT_EQ(c.pitchAndFamily, font.lfPitchAndFamily);
        EXPECT_EQ(c.face, Face(font));
    }
}

// Constructing a holder creates a font from the starting description at scale 1 and keeps its
// nominal height and width. GetObjectW reads the created font back to show it was made from that
// description.
TEST(QelFontTest, NewHolderMakesItsFont)
{
    CQelFont font;
    ASSERT_NE(nullptr, font.m_hFont);
    EXPECT_EQ(static_cast<DWORD>(OBJ_FONT), GetObjectType(font.m_hFont));
    EXPECT_EQ(1.0f, font.m_fScale);
    EXPECT_EQ(-32, font.m_lNominalHeight);
    EXPECT_EQ(15, font.m_lNominalWidth);
    LOGFONTW made{};
    ASSERT_EQ(static_cast<int>(sizeof made), GetObjectW(font.m_hFont, sizeof made, &made));
    EXPECT_EQ(-32, made.lfHeight);
    EXPECT_EQ(u"Verdana", Face(made));
}

// CreateFromLogFont keeps the given height as the nominal height and stores that height times
// m_fScale, truncated toward zero: 0.7 x -15 = -10.5 gives -10, and 0.7 x 15 gives 10. The other
// fields pass through, and the font it replaces is deleted.
TEST(QelFontTest, HeightIsTheNominalHeightScaledTowardZero)
{
    struct Case {
        float scale;
        LONG nominal;
        LONG height;
    };
    const Case cases[] = {
        {1.0f, -20, -20}, {1.5f, -20, -30}, {0.7f, -15, -10}, {0.7f, 15, 10}, {2.0f, 0, 0},
        {1e20f, -32, -1000000000},  // far beyond a height: held at the end of the range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.scale << " x " << c.nominal);
        CQelFont font;
        font.m_fScale = c.scale;
        LOGFONTW description = QelFontDescription(850);
        description.lfHeight = c.nominal;
        description.lfWeight = FW_BOLD;
        HFONT previous = font.m_hFont;
        EXPECT_TRUE(font.CreateFromLogFont(description));
        EXPECT_EQ(c.nominal, font.m_lNominalHeight);
        EXPECT_EQ(c.height, font.m_logFont.lfHeight);
        EXPECT_EQ(FW_BOLD, font.m_logFont.lfWeight);
        EXPECT_EQ(0u, GetObjectType(previous));  // the previous font is deleted
    }
}

// SetHeight rebuilds the font from the held description with a new nominal height: -41 x 0.5 =
// -20.5, truncated to -20, while the face and width stay as they were.
TEST(QelFontTest, SetHeightKeepsTheRestOfTheDescription)
{
    CQelFont font;
    font.m_fScale = 0.5f;
    EXPECT_TRUE(font.SetHeight(-41));
    EXPECT_EQ(-41, font.m_lNominalHeight);
    EXPECT_EQ(-20, font.m_logFont.lfHeight);
    EXPECT_EQ(u"Verdana", Face(font.m_logFont));
    EXPECT_EQ(15, font.m_logFont.lfWidth);
}

// The destructor deletes the font handle, so GetObjectType reports 0 for it afterwards.
TEST(QelFontTest, HolderDeletesItsFont)
{
    HFONT held = nullptr;
    {
        CQelFont font;
        held = font.m_hFont;
        EXPECT_NE(0u, GetObjectType(held));
    }
    EXPECT_EQ(0u, GetObjectType(held));
}

}  // namespace
