// The palette colours: the default palette, colour conversions, special colours,
// inversion and the FFF palette block.
#include <gtest/gtest.h>

#include "PaletteFixtures.h"
#include "QelError.h"
#include "palette/PaletteSet.h"
#include "testing/support.h"

namespace {

using namespace palettetest;

// Colour i is bytes 3i to 3i + 2, in stored blue, green, red order.
Bgr ColorAt(const CPaletteData& data, std::size_t i)
{
    const std::span<const BYTE> c = data.GetColors();
    return {c[i * 3], c[i * 3 + 1], c[i * 3 + 2]};
}

TEST(PaletteDataTest, DefaultPaletteRunsThroughItsCheckpoints)
{
    // A freshly constructed palette holds the default palette.
    const CPaletteData data;
    ASSERT_EQ(224, data.GetCount());
    EXPECT_EQ(2, data.m_nKind);
    EXPECT_TRUE(data.m_bKindFlag);
    EXPECT_FALSE(data.m_bInverted);
    EXPECT_TRUE(data.GetFileName().empty());
    // Red, green, blue 0 17 24; 78 0 154; 255 117 31; 248 255 255; stored blue first.
    EXPECT_EQ((Bgr{24, 17, 0}), ColorAt(data, 0));
    EXPECT_EQ((Bgr{154, 0, 78}), ColorAt(data, 32));
    EXPECT_EQ((Bgr{31, 117, 255}), ColorAt(data, 128));
    EXPECT_EQ((Bgr{255, 255, 248}), ColorAt(data, 223));
}

TEST(PaletteDataTest, YCbCrConversionsLimitAndTruncate)
{
    // The inputs are floats, so these cases check rounding down as well as limiting.
    const struct {
        float y, cr, cb;
        qelsdk::RgbBytes rgb;
    } toRgb[] = {
        {16, 128, 128, {0, 0, 0}},
        {16, 240, 16, {178, 0, 0}},      // 178.75; green and blue below 0
        {235, 240, 240, {255, 120, 255}},  // red and blue above 255; green 120.07
        {144, 195, 70, {255, 117, 31}},
    };
    // Each failure message names the Y, Cr, Cb input that caused it.
    for (const auto& c : toRgb) {
        const qelsdk::RgbBytes rgb = qelsdk::YCbCrToRgb(c.y, c.cr, c.cb);
        EXPECT_EQ(c.rgb.red, rgb.red) << c.y << " " << c.cr << " " << c.cb;
        EXPECT_EQ(c.rgb.green, rgb.green) << c.y << " " << c.cr << " " << c.cb;
        EXPECT_EQ(c.rgb.blue, rgb.blue) << c.y << " " << c.cr << " " << c.cb;
    }
    const struct {
        BYTE red, green, blue;
        qelsdk::YCrCbBytes ycc;
    } toYcc[] = {
        {0, 0, 0, {16, 128, 128}},
        {255, 0, 0, {81, 239, 90}},   // 81.5, 239.9, 90.3
        {0, 255, 0, {144, 34, 53}},   // 144.5, 34.2, 53.8
        {0, 0, 255, {40, 109, 239}},  // 41.0 less a little, 109.9, 239.9
    };
    // The reverse direction takes red, green and blue in that argument order.
    for (const auto& c : toYcc) {
        const qelsdk::YCrCbBytes ycc = qelsdk::RgbToYCbCr(c.red, c.green, c.blue);
        EXPECT_EQ(c.ycc.y, ycc.y) << int(c.red) << " " << int(c.green) << " " << int(c.blue);
        EXPECT_EQ(c.ycc.cr, ycc.cr) << int(c.red) << " " << int(c.green) << " " << int(c.blue);
        EXPECT_EQ(c.ycc.cb, ycc.cb) << int(c.red) << " " << int(c.green) << " " << int(c.blue);
    }
}

TEST(PaletteDataTest, SpecialColoursHaveTheirDefaultsAndBlackOutsideTheEight)
{
    const CSpecialColors special;
    // Eight colours of 3 bytes each in index order, blue first in each.
    EXPECT_BYTES((Bytes{0, 0, 0, 255, 0, 0, 0, 0, 199, 100, 100, 100, 150, 150, 150, 45, 153, 72, 22, 160, 229, 255, 255, 0}),
                 special.Bytes());
    // An index outside 0 to 7 gives black rather than failing.
    EXPECT_EQ((std::array<BYTE, 3>{0, 0, 0}), special.Get(8));
    EXPECT_EQ((std::array<BYTE, 3>{0, 0, 0}), special.Get(-1));
    // Stored 255 255 0 is blue 255, green 255: blue << 16 | green << 8 | red.
    EXPECT_EQ(0xFFFF00u, qelsdk::BgrToColorRef(special.Get(7).data()));
}

TEST(PaletteDataTest, InvertReversesTheColoursAndTogglesTheFlag)
{
    CPaletteData data;
    // Three colours of 3 bytes; inversion moves whole colours, not single bytes.
    data.SetColors({1, 2, 3, 4, 5, 6, 7, 8, 9});
    data.Invert();
    EXPECT_TRUE(data.m_bInverted);
    EXPECT_BYTES((Bytes{7, 8, 9, 4, 5, 6, 1, 2, 3}), data.GetColors());
    data.Invert();
    EXPECT_FALSE(data.m_bInverted);
    EXPECT_BYTES((Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}), data.GetColors());

    // A single colour stays where it is, but the flag still toggles.
    data.SetColors({1, 2, 3});
    data.Invert();
    EXPECT_TRUE(data.m_bInverted);
    EXPECT_BYTES((Bytes{1, 2, 3}), data.GetColors());

    // A palette without colours is left alone, flag included.
    data.SetColors({});
    data.Invert();
    EXPECT_TRUE(data.m_bInverted);
    EXPECT_EQ(0, data.GetCount());
}

TEST(PaletteDataTest, FffBlockHoldsHeaderAndColoursAsYCrCb)
{
    // Bgr values are blue first, so kBlue is 255, 0, 0.
    constexpr Bgr kBlue{255, 0, 0}, kGreen{0, 255, 0}, kRed{0, 0, 255};
    CPaletteData data;
    data.SetColors({kBlue[0], kBlue[1], kBlue[2], kGreen[0], kGreen[1], kGreen[2], kRed[0], kRed[1], kRed[2]});
    data.m_bInverted = TRUE;
    data.m_nKind = 7;
    CSpecialColors special;
    // Clear turns every special colour black, so the roles not set below write 16, 128, 128 into
    // the block.
    special.Clear();
    special.Set(4, kRed.data());
    special.Set(1, kGreen.data());
    special.Set(6, kBlue.data());
    // Colour 7 is never written into the block.
    special.Set(7, kRed.data());  // not in the block

    std::vector<BYTE> block;
    DWORD size = 0;
    // TRUE for PresentationOfUf shows up as the byte at offset 5.
    ASSERT_EQ(QERR_OK, data.BuildFffBlock(special, TRUE, &block, &size));
    Le expected;
    // The two special colours set below land in the header in kFffSpecialOrder; the colours follow
    // from 112 in their own order.
    expected.u16(3).u16(0).u8(1).u8(1)        // count, 0, inverted, PresentationOfUf
        .u8(81).u8(239).u8(90)                // 6: special colour 4, red
        .u8(16).u8(128).u8(128)               // 9: special colour 3, black
        .u8(16).u8(128).u8(128)               // 12: special colour 2
        .u8(144).u8(34).u8(53)                // 15: special colour 1, green
        .u8(16).u8(128).u8(128)               // 18: special colour 5
        .u8(40).u8(109).u8(239)               // 21: special colour 6, blue
        .u8(0).u8(0).u8(0).u8(7).u16(53)      // 24: zeros, kind at 27, byte-order mark at 28
        .zerosTo(112)
        .u8(40).u8(109).u8(239)               // blue
        .u8(144).u8(34).u8(53)                // green
        .u8(81).u8(239).u8(90);               // red
    EXPECT_BYTES(expected.b, block);
    // 112 header bytes plus 3 colours × 3 = 121.
    EXPECT_EQ(121u, size);
}

TEST(PaletteDataTest, FffBlockNeedsSomewhereToPutItsSize)
{
    const CPaletteData data;
    std::vector<BYTE> block{1, 2};
    DWORD size = 99;
    // A missing size pointer is refused with 43.
    EXPECT_EQ(QERR_BAD_CHAR, data.BuildFffBlock(CSpecialColors(), FALSE, &block, nullptr));
    // A missing block pointer is refused the same way.
    EXPECT_EQ(QERR_BAD_CHAR, data.BuildFffBlock(CSpecialColors(), FALSE, nullptr, &size));
    // The refused calls leave both the size and the block as they were.
    EXPECT_EQ(99u, size);
    EXPECT_BYTES((Bytes{1, 2}), block);
    ASSERT_EQ(QERR_OK, data.BuildFffBlock(CSpecialColors(), FALSE, &block, &size));
    // The default palette's 224 colours give 224 × 3 + 112 = 784 bytes.
    EXPECT_EQ(224u * 3 + 112, size);
}

}  // namespace
