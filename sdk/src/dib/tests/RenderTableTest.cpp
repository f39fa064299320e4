// The raw-value-to-colour table of the image bitmap: the same pixels as the image's own
// per-pixel rendering, built once for the same inputs, refused when a colour is missing.
#include <cctype>

#include <ostream>

#include <gtest/gtest.h>

#include "DibTestSupport.h"
#include "QelError.h"
#include "dib/RenderTable.h"
#include "testing/support.h"

using imagetest::RandomFrame;

namespace {

// A colour table of n entries whose entry i is (i, 2i, 3i) (mod 256) as B, G, R.
std::vector<BYTE> ColourTable(std::size_t n)
{
    std::vector<BYTE> t(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        t[3 * i] = static_cast<BYTE>(i);
        t[3 * i + 1] = static_cast<BYTE>(2 * i);
        t[3 * i + 2] = static_cast<BYTE>(3 * i);
    }
    return t;
}

// Calibrated raws lo … hi; the scale's table covers first … first + n − 1 with indices
// 8 + (raw − first) % colours.
void Prepare(CTestImage& image, CTestScale& scale, LONG width, LONG height, std::vector<WORD> frame, LONG lo,
             LONG hi, LONG first, LONG count, LONG colours)
{
    image.SetCalibration(lo, hi, 0.01, 273.15);
    image.SetFrame(width, height, std::move(frame));
    image.SetScale(&scale);
    std::vector<WORD> lut(static_cast<std::size_t>(count));
    for (LONG i = 0; i < count; ++i) lut[static_cast<std::size_t>(i)] = static_cast<WORD>(8 + i % colours);
    scale.SetLut(first, lut);
    ASSERT_EQ(QERR_OK, image.ComputeRange());
}

struct ReferenceCase {
    const char* name;
    LONG width, height;
    LONG frameLo, frameHi;  // raw values of the frame
    LONG calLo, calHi;      // calibrated range
    LONG lutFirst, lutCount;
    bool isotherms;
    // Named by its case in test listings, not dumped as bytes.
    friend void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.name; }
};

const ReferenceCase kReferenceCases[] = {
    {"inside the table", 17, 9, 200, 900, 100, 1000, 100, 901, false},
    {"odd width with fill bytes", 321, 3, 0, 2000, 100, 1000, 100, 901, false},
    {"table narrower than the image's range", 40, 20, 0, 3000, 10, 3000, 500, 1000, false},
    {"isotherms at both ends and inside", 33, 11, 0, 2000, 100, 1500, 100, 1401, true},
};

class RenderTableReference : public ::testing::TestWithParam<ReferenceCase> {};

// The table path gives the bytes the image's own per-pixel rendering gives.
TEST_P(RenderTableReference, SameBytesAsThePerPixelRendering)
{
    const ReferenceCase& c = GetParam();
    CTestImage image;
    CTestScale scale;
    Prepare(image, scale, c.width, c.height, RandomFrame(c.width, c.height, c.frameLo, c.frameHi, 7), c.calLo,
            c.calHi, c.lutFirst, c.lutCount, 224);
    std::vector<IsoIndexMap> maps;
    if (c.isotherms) {
        // 1 "below" from the table's start, 2 an interval, 3 "above" up to the table's end.
        maps = {{ISO_BELOW, 232, 241, 0.05, 230.0}, {ISO_INTERVAL, 242, 242, 0.0, 242.0},
                {ISO_ABOVE, 243, 262, 0.02, 220.0}};
        for (LONG raw = c.lutFirst; raw < c.lutFirst + 100; ++raw) scale.SetIsoFlag(raw, 1);
        for (LONG raw = 700; raw < 760; ++raw) scale.SetIsoFlag(raw, 2);
        for (LONG raw = 1300; raw < c.lutFirst + c.lutCount; ++raw) scale.SetIsoFlag(raw, 3);
    }
    const std::vector<BYTE> colours = ColourTable(263);
    const LONG fill = (4 - (c.width * 3) % 4) % 4;
    const std::size_t size = static_cast<std::size_t>(c.width * 3 + fill) * c.height;

    std::vector<BYTE> reference(size, 0);
    ASSERT_EQ(QERR_OK, image.RenderRGB(reference, colours, fill, maps));
    CRenderTable table;
    ASSERT_EQ(QERR_OK, table.Build(scale.GetLut(), colours, maps, image.GetValueTable().Lo(),
                                   image.GetValueTable().Len()));
    std::vector<BYTE> out(size, 0xEE);
    ASSERT_EQ(QERR_OK, table.Render(image, out, 3, fill));
    EXPECT_BYTES(reference, out);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderTableReference, ::testing::ValuesIn(kReferenceCases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// Rows go bottom-up, each pixel is its raw value's colour, the fill bytes are 0; the 32-bit
// form writes B, G, R, 0.
TEST(RenderTable, RowsBottomUpWithFillAndTheFourByteForm)
{
    CTestImage image;
    CTestScale scale;
    // Row 0: 12 15 10; row 1: 20 25 5. Table over 10 … 20: index raw − 2.
    image.SetCalibration(10, 20, 1.0, 273.15);
    image.SetFrame(3, 2, {12, 15, 10, 20, 25, 5});
    image.SetScale(&scale);
    std::vector<WORD> lut;
    for (LONG raw = 10; raw <= 20; ++raw) lut.push_back(static_cast<WORD>(raw - 2));
    scale.SetLut(10, lut);
    ASSERT_EQ(QERR_OK, image.ComputeRange());
    const std::vector<BYTE> colours = ColourTable(19);
    CRenderTable table;
    ASSERT_EQ(QERR_OK, table.Build(scale.GetLut(), colours, {}, image.GetValueTable().Lo(),
                                   image.GetValueTable().Len()));
    // Row 1 first: 20 and 25 are at or above the high end (index 2), 5 below the low end (1).
    const std::vector<BYTE> expected = {2, 4, 6, 2, 4, 6, 1, 2, 3, 0, 0, 0,
                                        // Row 0: 12 → 10, 15 → 13, 10 is the low end → 1.
                                        10, 20, 30, 13, 26, 39, 1, 2, 3, 0, 0, 0};
    std::vector<BYTE> out(24, 0xEE);
    ASSERT_EQ(QERR_OK, table.Render(image, out, 3, 3));
    EXPECT_BYTES(expected, out);

    std::vector<BYTE> wide(24, 0xEE);
    ASSERT_EQ(QERR_OK, table.Render(image, wide, 4, 0));
    const std::vector<BYTE> expectedWide = {2, 4, 6, 0, 2, 4, 6, 0, 1, 2, 3, 0,
                                            10, 20, 30, 0, 13, 26, 39, 0, 1, 2, 3, 0};
    EXPECT_BYTES(expectedWide, wide);
}

// The table is built again only when what it folds together changed.
TEST(RenderTable, RebuiltOnlyWhenAnInputChanged)
{
    CTestImage image;
    CTestScale scale;
    Prepare(image, scale, 8, 8, RandomFrame(8, 8, 100, 400, 3), 100, 400, 100, 301, 50);
    std::vector<BYTE> colours = ColourTable(80);
    std::vector<IsoIndexMap> maps = {{ISO_ABOVE, 70, 79, 0.1, 50.0}};
    const LONG lo = image.GetValueTable().Lo();
    const LONG len = image.GetValueTable().Len();
    CRenderTable table;
    const auto build = [&] { return table.Build(scale.GetLut(), colours, maps, lo, len); };

    ASSERT_EQ(QERR_OK, build());
    ASSERT_EQ(QERR_OK, build());
    EXPECT_EQ(1u, table.Builds());

    colours[9 * 3] ^= 0xFF;  // a palette colour
    ASSERT_EQ(QERR_OK, build());
    EXPECT_EQ(2u, table.Builds());
    EXPECT_EQ(colours[9 * 3], table.ColourOf(101) & 0xFF);

    scale.SetIsoFlag(300, 1);  // an isotherm flag of the scale's table
    ASSERT_EQ(QERR_OK, build());
    EXPECT_EQ(3u, table.Builds());

    maps[0].offset = 45.0;  // an isotherm's mapping
    ASSERT_EQ(QERR_OK, build());
    EXPECT_EQ(4u, table.Builds());

    ASSERT_EQ(QERR_OK, table.Build(scale.GetLut(), colours, maps, lo, len - 1));  // the image's range
    EXPECT_EQ(5u, table.Builds());
}

// A colour index without an entry in the colour table renders nothing.
TEST(RenderTable, AnIndexOutsideTheColourTableIsRefused)
{
    CTestImage image;
    CTestScale scale;
    Prepare(image, scale, 4, 4, RandomFrame(4, 4, 100, 200, 1), 100, 200, 100, 101, 60);
    const std::vector<BYTE> colours = ColourTable(40);  // indices up to 67 occur
    CRenderTable table;
    EXPECT_EQ(QERR_FAILED, table.Build(scale.GetLut(), colours, {}, image.GetValueTable().Lo(),
                                       image.GetValueTable().Len()));
    EXPECT_TRUE(table.Empty());
    std::vector<BYTE> out(48, 0xEE);
    EXPECT_EQ(QERR_FAILED, table.Render(image, out, 3, 0));
    EXPECT_EQ(0xEE, out[0]);

    // An isotherm map pointing past the table is refused the same way.
    const std::vector<BYTE> enough = ColourTable(68);
    const IsoIndexMap maps[] = {{ISO_INTERVAL, 68, 68, 0.0, 68.0}};
    scale.SetIsoFlag(150, 1);
    EXPECT_EQ(QERR_FAILED, table.Build(scale.GetLut(), enough, maps, image.GetValueTable().Lo(),
                                       image.GetValueTable().Len()));
}

// Eight-bit samples go through the same table.
TEST(RenderTable, EightBitSamplesMatchThePerPixelRendering)
{
    CTestImage image;
    CTestScale scale;
    image.SetCalibration(0, 255, 0.5, 273.15);
    std::vector<BYTE> frame(7 * 5);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<BYTE>(i * 37);
    image.SetFrame8(7, 5, frame);
    image.SetScale(&scale);
    std::vector<WORD> lut;
    for (LONG raw = 0; raw <= 255; ++raw) lut.push_back(static_cast<WORD>(8 + raw / 4));
    scale.SetLut(0, lut);
    ASSERT_EQ(QERR_OK, image.ComputeRange());
    const std::vector<BYTE> colours = ColourTable(72);
    std::vector<BYTE> reference(24 * 5, 0);
    ASSERT_EQ(QERR_OK, image.RenderRGB(reference, colours, 3, {}));
    CRenderTable table;
    ASSERT_EQ(QERR_OK, table.Build(scale.GetLut(), colours, {}, image.GetValueTable().Lo(),
                                   image.GetValueTable().Len()));
    std::vector<BYTE> out(24 * 5, 0);
    ASSERT_EQ(QERR_OK, table.Render(image, out, 3, 3));
    EXPECT_BYTES(reference, out);
}

TEST(RenderTable, ABufferTooSmallIsRefused)
{
    CTestImage image;
    CTestScale scale;
    Prepare(image, scale, 5, 3, RandomFrame(5, 3, 100, 200, 1), 100, 200, 100, 101, 60);
    const std::vector<BYTE> colours = ColourTable(68);
    CRenderTable table;
    ASSERT_EQ(QERR_OK, table.Build(scale.GetLut(), colours, {}, image.GetValueTable().Lo(),
                                   image.GetValueTable().Len()));
    std::vector<BYTE> out(3 * 16 - 1, 0xEE);  // one byte short of three rows of 16
    EXPECT_EQ(QERR_FAILED, table.Render(image, out, 3, 1));
    EXPECT_EQ(0xEE, out[0]);
}

}  // namespace
