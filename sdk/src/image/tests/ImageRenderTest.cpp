// Rendering into colour indices and colours, and the colour allotment of histogram
// equalisation.
#include <algorithm>
#include <numeric>

#include <gtest/gtest.h>

#include "QelError.h"
#include "TestImage.h"
#include "testing/support.h"

using imagetest::RandomFrame;

namespace {

// Fill value that marks output bytes the render must leave alone, such as row pads.
constexpr BYTE kUntouched = 0xEE;

// Calibrated raw range 10..20; the scale's table covers it with index raw - 2 (8..18).
void Prepare(CTestImage& image, CTestScale& scale, std::vector<WORD> frame, LONG width, LONG height)
{
    // Gain 1 over raw 10 .. 20; the 11-entry table starts at raw 10, so raw 12 maps to 10 and raw
    // 15 to 13. ASSERT in this void helper only returns from it, so a failed computation does not
    // stop the calling test.
    image.SetCalibration(10, 20, 1.0, 273.15);
    image.SetFrame(width, height, std::move(frame));
    image.SetScale(&scale);
    std::vector<WORD> lut(11);
    for (LONG raw = 10; raw <= 20; ++raw) lut[static_cast<std::size_t>(raw - 10)] = static_cast<WORD>(raw - 2);
    scale.SetLut(10, lut);
    ASSERT_EQ(QERR_OK, image.ComputeRange());
}

}  // namespace

TEST(ImageRender, RowsBottomUpWithPadAndOutOfRangeIndices)
{
    CTestImage image;
    CTestScale scale;
    // Row 0: 12 15 10; row 1: 20 25 5.
    Prepare(image, scale, {12, 15, 10, 20, 25, 5}, 3, 2);
    std::vector<BYTE> out(8, kUntouched);
    // Pad 1 gives rows of 4 bytes, written bottom row first. Raw 20 at the table's high end and 25
    // above it both give index 2; raw 5 below and raw 10 at the low end give 1, not the table's
    // entries 18 and 8.
    ASSERT_EQ(QERR_OK, image.RenderIndices(out, 1, {}));
    const std::vector<BYTE> expected = {
        2, 2, 1, kUntouched,    // row 1: the table's high end and above it, then below it
        10, 13, 1, kUntouched,  // row 0: inside, inside, the table's low end
    };
    EXPECT_BYTES(expected, out);
}

TEST(ImageRender, IsothermsReplaceTheScaleIndex)
{
    CTestImage image;
    CTestScale scale;
    Prepare(image, scale, {12, 15, 10, 20, 25, 5}, 3, 2);
    const IsoIndexMap maps[] = {
        {ISO_ABOVE, 100, 109, 1.0, 87.0},   // raw 13 .. 20 flagged: index raw + 87, at most 109
        {ISO_BELOW, 200, 205, 0.0, 200.0},  // raw 10 .. 11 flagged
    };
    // As the expected output shows, flag 1 on raw 13 .. 20 selects the first map and flag 2 on raw
    // 10 and 11 the second.
    for (LONG raw = 13; raw <= 20; ++raw) scale.SetIsoFlag(raw, 1);
    scale.SetIsoFlag(10, 2);
    scale.SetIsoFlag(11, 2);
    std::vector<BYTE> out(6, kUntouched);
    ASSERT_EQ(QERR_OK, image.RenderIndices(out, 0, maps));
    // Worked: raw 15 gives 15 × 1.0 + 87 = 102; raw 20 would give 107 but, lying at the table's
    // end, takes the last index 109.
    const std::vector<BYTE> expected = {
        109, 109, 200,  // above the table: the "above" isotherm's last colour; below: the "below" one's first
        10, 102, 200,   // 12 keeps the scale's index; 15 is the isotherm's 15 + 87
    };
    EXPECT_BYTES(expected, out);

    // An isotherm at the table's end that is not of the matching kind changes nothing there.
    const IsoIndexMap interval[] = {{ISO_INTERVAL, 100, 109, 1.0, 87.0}};
    // Only raw 10 and 11 are cleared; raw 13 .. 20 keep flag 1, which now points at an interval
    // map.
    scale.SetIsoFlag(10, 0);
    scale.SetIsoFlag(11, 0);
    ASSERT_EQ(QERR_OK, image.RenderIndices(out, 0, interval));
    // Raw 20 and raw 5 fall back to 2 and 1, while raw 15 inside the table still takes the
    // interval map's 102.
    EXPECT_EQ(2, out[0]);
    EXPECT_EQ(1, out[2]);
    EXPECT_EQ(102, out[4]);
}

TEST(ImageRender, RgbCopiesTheColourTableEntries)
{
    CTestImage image;
    CTestScale scale;
    Prepare(image, scale, {12, 25}, 2, 1);
    std::vector<BYTE> colours(3 * 20);
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<BYTE>(i);
    std::vector<BYTE> out(8, kUntouched);
    // Each pixel copies three bytes starting at entry index × 3. Raw 12 has index 10 and gives
    // bytes 30 .. 32; raw 25 lies above the table, has index 2 and gives bytes 6 .. 8. Pad 2
    // leaves the last two bytes alone.
    ASSERT_EQ(QERR_OK, image.RenderRGB(out, colours, 2, {}));
    const std::vector<BYTE> expected = {30, 31, 32, 6, 7, 8, kUntouched, kUntouched};  // entries 10 and 2
    EXPECT_BYTES(expected, out);
}

TEST(ImageRender, TooSmallBuffersAndTablesAreRefusedUntouched)
{
    CTestImage image;
    CTestScale scale;
    Prepare(image, scale, {12, 25, 13, 14}, 2, 2);
    std::vector<BYTE> colours(3 * 20, 0);
    struct Case {
        const char* name;
        std::size_t bufferSize;
        std::size_t colourEntries;
        LONG pad;
    };
    // Two rows of 2 × 3 colour bytes plus one pad byte need 14 bytes. The third case is refused
    // although these pixels use only entries 2, 10, 11 and 12, so the check does not depend on
    // which entries the pixels use.
    const Case cases[] = {
        {"buffer one byte short", 2 * (6 + 1) - 1, 20, 1},
        {"negative pad", 100, 20, -1},
        {"colour table without entry 17 (raw 19)", 100, 17, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> out(c.bufferSize, kUntouched);
        EXPECT_EQ(QERR_FAILED, image.RenderRGB(out, std::span(colours).first(3 * c.colourEntries), c.pad, {}));
        // A refused render leaves the buffer untouched.
        EXPECT_EQ(std::vector<BYTE>(c.bufferSize, kUntouched), out);
    }
    std::vector<BYTE> small(3, kUntouched);
    // Index output for 2 × 2 pixels needs 4 bytes.
    EXPECT_EQ(QERR_FAILED, image.RenderIndices(small, 0, {}));

    CTestImage noScale;
    noScale.SetFrame(2, 2, {1, 2, 3, 4});
    ASSERT_EQ(QERR_OK, noScale.ComputeRange());
    std::vector<BYTE> out(4);
    // Without a scale, index rendering fails even after a successful range computation.
    EXPECT_EQ(QERR_FAILED, noScale.RenderIndices(out, 0, {}));
}

TEST(ImageRender, TableWalkMatchesThePixelByPixelRules)
{
    CTestImage image;
    CTestScale scale;
    const LONG w = 33;
    const LONG h = 21;
    image.SetCalibration(1000, 1200, 0.01, 273.15);
    image.SetFrame(w, h, RandomFrame(w, h, 990, 1210, 8));
    image.SetScale(&scale);
    std::vector<WORD> lut(201);
    // Entries 8 + i % 200 cover raw 1000 .. 1200.
    for (std::size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<WORD>(8 + i % 200);
    scale.SetLut(1000, lut);
    for (LONG raw = 1100; raw <= 1200; ++raw) scale.SetIsoFlag(raw, 1);
    // The "above" map turns raw r into 0.3 r − 120, so raw 1100 gives 210.
    const IsoIndexMap maps[] = {{ISO_ABOVE, 210, 240, 0.3, -120.0}};
    ASSERT_EQ(QERR_OK, image.ComputeRange());

    std::vector<BYTE> out(static_cast<std::size_t>(w + 3) * h);
    ASSERT_EQ(QERR_OK, image.RenderIndices(out, 3, maps));
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) {
            const LONG raw = *image.GetSample16(POINT{x, y});
            LONG index = 0;
            // The table's low end and everything below it give 1.
            if (raw <= 1000) index = 1;
            else if (raw >= 1200) index = maps[0].lastIndex;  // the last entry is flagged "above"
            else if (raw >= 1100) index = maps[0].IndexOf(raw);
            else index = lut[static_cast<std::size_t>(raw - 1000)];
            // Output row h − 1 − y in rows of w + 3 bytes, because rendering runs bottom-up with a
            // pad of 3.
            ASSERT_EQ(index, out[static_cast<std::size_t>(h - 1 - y) * (w + 3) + x]) << x << ", " << y;
        }
}

TEST(ImageRender, EightBitSamples)
{
    CTestImage image;
    CTestScale scale;
    image.SetCalibration(10, 20, 1.0, 273.15);
    image.SetFrame8(2, 1, {15, 200});
    image.SetScale(&scale);
    scale.SetLut(10, std::vector<WORD>(11, 77));
    ASSERT_EQ(QERR_OK, image.ComputeRange());
    std::vector<BYTE> out(2);
    ASSERT_EQ(QERR_OK, image.RenderIndices(out, 0, {}));
    // Raw 15 lies inside the table and takes its entry 77; raw 200 lies above it and takes 2.
    EXPECT_EQ((std::vector<BYTE>{77, 2}), out);
}

// ---- colour allotment ----

namespace {

// 32 bins of 32 table entries over raw 0 .. 1023.
std::vector<LONG> Edges()
{
    // Edges 0, 32, ..., 1024: 33 edges bound 32 bins.
    std::vector<LONG> edges(33);
    for (LONG k = 0; k <= 32; ++k) edges[static_cast<std::size_t>(k)] = k * 32;
    return edges;
}

// Sums in int, starting from the literal 0.
LONG Sum(const std::vector<LONG>& v) { return std::accumulate(v.begin(), v.end(), 0); }

}  // namespace

TEST(ImageColorMapping, EvenAllotmentForMethodZeroAndWideBins)
{
    CTestImage image;
    image.SetCalibration(0, 1023, 0.01, 273.15);
    image.SetFrame(64, 64, RandomFrame(64, 64, 0, 1023, 1));
    ASSERT_EQ(QERR_OK, image.ComputeRange());
    std::vector<LONG> colours(32);

    image.SetEqualisation(EQUALISE_EVEN);
    ASSERT_EQ(QERR_OK, image.BuildColorMapping(colours, Edges(), 224));
    // EQUALISE_EVEN splits the colours evenly: 224 / 32 = 7 per bin.
    EXPECT_EQ(std::vector<LONG>(32, 7), colours);

    // Sampled method, but 3n / (2 × 32) = 33 is not below the first bin's width 32.
    image.SetEqualisation(EQUALISE_SAMPLED);
    ASSERT_EQ(QERR_OK, image.BuildColorMapping(colours, Edges(), 704));
    // 704 / 32 = 22 per bin.
    EXPECT_EQ(std::vector<LONG>(32, 22), colours);

    // Edges that do not match the bins.
    EXPECT_EQ(QERR_FAILED, image.BuildColorMapping(colours, std::vector<LONG>(32), 224));
    EXPECT_EQ(QERR_FAILED, image.BuildColorMapping({}, std::vector<LONG>(1), 224));
}

TEST(ImageColorMapping, SampledMethodGivesCrowdedBinsMoreColours)
{
    // Nine pixels in ten sit in bin 5; the others are spread.
    CTestImage image;
    image.SetCalibration(0, 1023, 0.01, 273.15);
    std::vector<WORD> frame = RandomFrame(80, 80, 0, 1023, 2);
    for (std::size_t i = 0; i < frame.size(); ++i)
        if (i % 10) frame[i] = static_cast<WORD>(5 * 32 + i % 32);
    image.SetFrame(80, 80, frame);
    image.SetEqualisation(EQUALISE_SAMPLED);
    ASSERT_EQ(QERR_OK, image.ComputeRange());
    std::vector<LONG> colours(32, -1);
    ASSERT_EQ(QERR_OK, image.BuildColorMapping(colours, Edges(), 224));
    EXPECT_EQ(224, Sum(colours));
    EXPECT_EQ(*std::max_element(colours.begin(), colours.end()), colours[5]);
    // Each bin keeps at least 224 / 64 = 3 colours.
    for (LONG c : colours) EXPECT_GE(c, 224 / 64);
}

TEST(ImageColorMapping, SampledMethodSurvivesTinyImagesAndRawValuesBeyondTheCalibration)
{
    CTestImage tiny;
    tiny.SetCalibration(0, 1023, 0.01, 273.15);
    tiny.SetFrame(3, 2, {1, 2, 3, 4, 5, 6});  // 6 samples over 32 bins: no bin threshold
    tiny.SetEqualisation(EQUALISE_SAMPLED);
    ASSERT_EQ(QERR_OK, tiny.ComputeRange());
    std::vector<LONG> colours(32);
    ASSERT_EQ(QERR_OK, tiny.BuildColorMapping(colours, Edges(), 224));
    // The sampled method falls back to the even 7 per bin here.
    EXPECT_EQ(std::vector<LONG>(32, 7), colours);

    // Most samples lie above the calibrated range; they have no bin.
    CTestImage beyond;
    beyond.SetCalibration(0, 1023, 0.01, 273.15);
    std::vector<WORD> frame = RandomFrame(60, 60, 2000, 60000, 3);
    // Every third sample is set to 100 .. 119, inside bin 3; the rest lie above the calibrated 0
    // .. 1023 and no bin counts them.
    for (std::size_t i = 0; i < frame.size(); i += 3) frame[i] = static_cast<WORD>(100 + i % 20);
    beyond.SetFrame(60, 60, frame);
    beyond.SetEqualisation(EQUALISE_SAMPLED);
    ASSERT_EQ(QERR_OK, beyond.ComputeRange());
    ASSERT_EQ(QERR_OK, beyond.BuildColorMapping(colours, Edges(), 224));
    EXPECT_EQ(224, Sum(colours));
}

TEST(ImageColorMapping, SquareRootMethodSharesByWeightWithinFloorAndCeiling)
{
    CTestImage image;
    image.SetCalibration(0, 1023, 0.01, 273.15);
    std::vector<WORD> frame = RandomFrame(64, 64, 0, 1023, 4);
    // Every second index i is even, so these samples take the even values 600 .. 628: four of them
    // in bin 18 and eleven in bin 19.
    for (std::size_t i = 0; i < frame.size(); i += 2) frame[i] = static_cast<WORD>(600 + i % 30);
    image.SetFrame(64, 64, frame);
    image.SetEqualisation(EQUALISE_SQRT);
    ASSERT_EQ(QERR_OK, image.ComputeRange());
    std::vector<LONG> colours(32);
    ASSERT_EQ(QERR_OK, image.BuildColorMapping(colours, Edges(), 224));
    EXPECT_EQ(224, Sum(colours));
    // Floor: max(2, 7 × 224 / 1025) = 2; bin 19 (608 .. 639) holds most samples.
    for (LONG c : colours) EXPECT_GE(c, 2);
    EXPECT_EQ(*std::max_element(colours.begin(), colours.end()), colours[19]);

    // No sample anywhere in the bins: the first bin gets one colour fewer.
    CTestImage empty;
    empty.SetCalibration(0, 1023, 0.01, 273.15);
    empty.SetFrame(2, 2, {0, 0, 0, 0});  // only the table's first entry, which no bin counts
    empty.SetEqualisation(EQUALISE_SQRT);
    ASSERT_EQ(QERR_OK, empty.ComputeRange());
    ASSERT_EQ(QERR_OK, empty.BuildColorMapping(colours, Edges(), 224));
    // 6 + 31 × 7 = 223 colours in all, one short of 224.
    EXPECT_EQ(6, colours[0]);
    EXPECT_EQ(7, colours[31]);
}
