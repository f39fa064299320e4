// The image bitmap and the colour scale: row layout of the 24-bit bitmap, rendering through
// the colours, the scale's strip, its ticks and texts, and their stored objects.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "../../../tests/SdkTestSupport.h"
#include "DibTestSupport.h"
#include "QelError.h"
#include "dib/DibBitmap.h"
#include "testing/support.h"

namespace {

using namespace dibtest;
using win::MetaFunction;

// Colours: 8 special entries (i, i, i), then n palette colours (10 + i, 100, 200 − i).
DibColours MakeColours(LONG n)
{
    DibColours c;
    c.nPaletteColours = n;
    for (LONG i = 0; i < 8; ++i)
        c.table.insert(c.table.end(), {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i)});
    for (LONG i = 0; i < n; ++i)
        c.table.insert(c.table.end(), {static_cast<BYTE>(10 + i), 100, static_cast<BYTE>(200 - i)});
    return c;
}

TEST(DibBitmap, RowsEndOnFourBytes)
{
    struct {
        LONG w, h, bytesPerRow, fill;
    } const cases[] = {{320, 240, 960, 0}, {321, 241, 964, 1}, {1, 1, 4, 1}, {2, 3, 8, 2}, {16, 224, 48, 0}};
    for (const auto& c : cases) {
        CImageBitmap bmp;
        ASSERT_EQ(QERR_OK, bmp.Resize(c.w, c.h)) << c.w;
        EXPECT_EQ(c.bytesPerRow, bmp.BytesPerRow()) << c.w;
        EXPECT_EQ(c.fill, bmp.FillBytes()) << c.w;
        EXPECT_EQ(static_cast<DWORD>(c.bytesPerRow * c.h), bmp.ImageSize()) << c.w;
        const BITMAPINFOHEADER& h = bmp.Header();
        EXPECT_EQ(40u, h.biSize);
        EXPECT_EQ(c.w, h.biWidth);
        EXPECT_EQ(c.h, h.biHeight);  // positive: bottom-up rows
        EXPECT_EQ(1, h.biPlanes);
        EXPECT_EQ(24, h.biBitCount);
        EXPECT_EQ(0u, h.biCompression);
        EXPECT_EQ(bmp.ImageSize(), h.biSizeImage);
    }
}

TEST(DibBitmap, TheBitsStayWhileTheSizeStays)
{
    CImageBitmap bmp;
    ASSERT_EQ(QERR_OK, bmp.Resize(10, 10));
    bmp.Bits()[5] = 77;
    const BYTE* before = bmp.Bits().data();
    ASSERT_EQ(QERR_OK, bmp.Resize(10, 10));
    EXPECT_EQ(before, bmp.Bits().data());
    EXPECT_EQ(77, bmp.Bits()[5]);
    EXPECT_EQ(QERR_OUT_OF_RANGE, bmp.Resize(0, 10));
    EXPECT_FALSE(bmp.HasBits());
}

// The image bitmap holds the colour of each pixel's raw value, bottom row first.
TEST(DibBitmap, ImageBitmapRendersThroughTheColours)
{
    CTestImage image;
    PrepareImage(image, 3, 2, {100, 101, 102, 103, 104, 105}, 100, 105);
    TestScale scale;
    scale.SetLut(100, {8, 9, 10, 11, 12, 13});
    CImageBitmap bmp;
    ASSERT_EQ(QERR_OK, bmp.Render(image, scale.GetLut(), MakeColours(6)));
    // Raw 100 and 105 are the range's ends: below (1) and above (2) the table.
    const std::vector<BYTE> expected = {
        13, 100, 197, 14, 100, 196, 2, 2, 2, 0, 0, 0,  // row 1: 103, 104, 105, 3 fill bytes
        1, 1, 1, 11, 100, 199, 12, 100, 198, 0, 0, 0,  // row 0: 100, 101, 102
    };
    EXPECT_BYTES(expected, std::vector<BYTE>(bmp.Bits().begin(), bmp.Bits().end()));
}

// Without palette colours nothing is drawn and the previous pixels stay.
TEST(DibBitmap, AnEmptyPaletteKeepsThePreviousPixels)
{
    CTestImage image;
    PrepareImage(image, 2, 2, {100, 101, 102, 103}, 100, 103);
    TestScale scale;
    scale.SetLut(100, {8, 9, 10, 11});
    CImageBitmap bmp;
    ASSERT_EQ(QERR_OK, bmp.Render(image, scale.GetLut(), MakeColours(4)));
    const std::vector<BYTE> before(bmp.Bits().begin(), bmp.Bits().end());
    DibColours none;
    EXPECT_EQ(QERR_FAILED, bmp.Render(image, scale.GetLut(), none));
    EXPECT_BYTES(before, std::vector<BYTE>(bmp.Bits().begin(), bmp.Bits().end()));
}

// A rendering asked for now and made later holds the pixels of the moment it was asked
// for: the image's samples and the scale's table may change in between (nothing tells
// the bitmap), and a later request that stops part-way leaves what the earlier one made,
// as two renderings made at once do.
TEST(DibBitmap, ADeferredRenderingIsTheOneOfItsMoment)
{
    const std::vector<WORD> frame = {100, 101, 102, 103, 104, 105};
    const std::vector<WORD> indices = {8, 9, 10, 11, 12, 13};
    struct Case {
        const char* name;
        std::vector<WORD> laterFrame;    // the image's samples after the request (empty: kept)
        std::vector<WORD> laterIndices;  // the scale's table after it (empty: kept)
        std::vector<WORD> nextIndices;   // a second request's table (empty: none)
    } const cases[] = {
        {"nothing changes", {}, {}, {}},
        {"the samples change", {105, 104, 103, 102, 101, 100}, {}, {}},
        {"the scale's table changes", {}, {13, 12, 11, 10, 9, 8}, {}},
        {"a second request overtakes", {}, {}, {13, 12, 11, 10, 9, 8}},
        // Index 40 names no colour: that rendering stops, the first one's pixels stay.
        {"a second request fails", {}, {}, {8, 40, 10, 11, 12, 13}},
    };
    for (const Case& c : cases) {
        CTestImage image;
        PrepareImage(image, 3, 2, frame, 100, 105);
        TestScale scale;
        scale.SetLut(100, indices);
        const DibColours colours = MakeColours(6);

        CImageBitmap eager;
        ASSERT_EQ(QERR_OK, eager.Render(image, scale.GetLut(), colours)) << c.name;
        CImageBitmap lazy;
        ASSERT_EQ(QERR_OK, lazy.Defer(image, scale.GetLut(), colours)) << c.name;
        EXPECT_TRUE(lazy.IsStale()) << c.name;
        EXPECT_FALSE(lazy.HasBits()) << c.name << ": nothing is made before it is needed";
        if (!c.nextIndices.empty()) {
            TestScale next;
            next.SetLut(100, c.nextIndices);
            const LONG expected = eager.Render(image, next.GetLut(), colours);
            EXPECT_EQ(QERR_OK, lazy.Defer(image, next.GetLut(), colours)) << c.name;
            EXPECT_EQ(expected, lazy.Realize()) << c.name;
        }
        if (!c.laterFrame.empty()) PrepareImage(image, 3, 2, c.laterFrame, 100, 105);
        if (!c.laterIndices.empty()) scale.SetLut(100, c.laterIndices);

        (void)lazy.Realize();
        EXPECT_FALSE(lazy.IsStale()) << c.name;
        EXPECT_BYTES(std::vector<BYTE>(eager.Bits().begin(), eager.Bits().end()),
                     std::vector<BYTE>(lazy.Bits().begin(), lazy.Bits().end()))
            << c.name;
    }
}

// A request that cannot start (no palette colours, no samples) is refused at once and
// leaves the waiting rendering as it was.
TEST(DibBitmap, ARefusedRequestLeavesTheWaitingRendering)
{
    CTestImage image;
    PrepareImage(image, 2, 2, {100, 101, 102, 103}, 100, 103);
    TestScale scale;
    scale.SetLut(100, {8, 9, 10, 11});
    CImageBitmap eager;
    ASSERT_EQ(QERR_OK, eager.Render(image, scale.GetLut(), MakeColours(4)));
    CImageBitmap lazy;
    ASSERT_EQ(QERR_OK, lazy.Defer(image, scale.GetLut(), MakeColours(4)));
    EXPECT_EQ(QERR_FAILED, lazy.Defer(image, scale.GetLut(), DibColours{}));
    CTestImage empty;
    EXPECT_EQ(QERR_NO_IMAGE_DATA, lazy.Defer(empty, scale.GetLut(), MakeColours(4)));
    EXPECT_EQ(QERR_OK, lazy.Realize());
    EXPECT_BYTES(std::vector<BYTE>(eager.Bits().begin(), eager.Bits().end()),
                 std::vector<BYTE>(lazy.Bits().begin(), lazy.Bits().end()));
    EXPECT_EQ(QERR_OK, lazy.Realize()) << "nothing waits any more";
}

// ---- colour scale ------------------------------------------------------------------------

// Before a scale exists the strip shows the palette, its first colour at the bottom.
TEST(ScaleBar, WithoutAScaleTheStripIsThePalette)
{
    CScaleBar bar;
    ASSERT_EQ(QERR_OK, bar.Render(u"20", u"40", 20, 40, MakeColours(5), nullptr));
    EXPECT_EQ(16, bar.Width());
    EXPECT_EQ(5, bar.Height());
    const std::span<const BYTE> bits = bar.Bits();
    for (LONG row = 0; row < 5; ++row)
        for (LONG x = 0; x < 16; ++x) {
            const BYTE* p = bits.data() + row * bar.BytesPerRow() + 3 * x;
            EXPECT_EQ(Bgr(MakeColours(5).table.data() + (8 + row) * 3), Bgr(p)) << row << "," << x;
        }
}

TEST(ScaleBar, TheScaleRendersTheStrip)
{
    CScaleBar bar;
    TestScale scale;
    ASSERT_EQ(QERR_OK, bar.Render(u"a", u"b", 0, 1, MakeColours(3), &scale));
    EXPECT_EQ(3, bar.Height());
    EXPECT_EQ(Bgr(MakeColours(3).table.data() + 10 * 3), Bgr(bar.Bits().data() + 2 * bar.BytesPerRow()));
}

struct TickRow {
    double value;
    int y;
    int length;
    bool label;
};

// 20 … 40 over 520 units: 20 / 520 × 20 ≈ 0.77 picks the pair (1, 5).
TEST(ScaleBar, TicksOfATwentyDegreeSpan)
{
    const std::vector<dib::ScaleTick> ticks = dib::ComputeScaleTicks(20, 40, -40, -560);
    ASSERT_EQ(21u, ticks.size());
    const TickRow expected[] = {{20, -560, 10, true}, {21, -534, 5, false}, {24, -456, 5, false},
                                {25, -430, 10, true}, {30, -300, 10, true}, {40, -40, 10, true}};
    for (const TickRow& e : expected) {
        const auto& t = ticks.at(static_cast<std::size_t>(e.value - 20));
        EXPECT_DOUBLE_EQ(e.value, t.value);
        EXPECT_EQ(e.y, t.y) << e.value;
        EXPECT_EQ(e.length, t.length) << e.value;
        EXPECT_EQ(e.label, t.label) << e.value;
    }
}

// Small spans get tenths: non-integral values get the shortest tick.
TEST(ScaleBar, TenthsBetweenWholeDegrees)
{
    const std::vector<dib::ScaleTick> ticks = dib::ComputeScaleTicks(0.25, 2.05, 0, -1000);
    ASSERT_FALSE(ticks.empty());
    EXPECT_NEAR(0.3, ticks.front().value, 1e-12);
    EXPECT_EQ(3, ticks.front().length);
    // 1.0 is a label step; 2.0 too; the last tick is 2.0.
    EXPECT_NEAR(2.0, ticks.back().value, 1e-12);
    EXPECT_TRUE(ticks.back().label);
    EXPECT_EQ(18u, ticks.size());
}

// The tick loop ends whatever the limits: huge, non-finite, inverted, on an axis of no
// length, and with a span that would need more ticks than can be drawn.
TEST(ScaleBar, TheTickLoopIsBounded)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(dib::ComputeScaleTicks(1e17, 1e17 + 1000, -40, -560).empty());
    EXPECT_TRUE(dib::ComputeScaleTicks(-inf, 40, -40, -560).empty());
    EXPECT_TRUE(dib::ComputeScaleTicks(20, inf, -40, -560).empty());
    EXPECT_TRUE(dib::ComputeScaleTicks(nan, 40, -40, -560).empty());
    EXPECT_TRUE(dib::ComputeScaleTicks(40, 20, -40, -560).empty());
    EXPECT_TRUE(dib::ComputeScaleTicks(20, 40, -300, -300).empty());
    EXPECT_TRUE(dib::ComputeScaleTicks(-1e308, 1e308, -40, -560).empty());
    const auto many = dib::ComputeScaleTicks(0, 1e12, -40, -560);
    EXPECT_EQ(static_cast<std::size_t>(dib::kMaxScaleTicks), many.size());
    // Equal limits: the span counts as 0.1 for placing the one tick.
    const auto one = dib::ComputeScaleTicks(30, 30, -40, -560);
    ASSERT_EQ(1u, one.size());
    EXPECT_EQ(-560, one[0].y);
}

// What the scale draws: strip, texts, axis, frame and ticks, in the wrapper's units.
TEST(ScaleBar, DrawsStripTextsAxisFrameAndTicks)
{
    CScaleBar bar;
    ASSERT_EQ(QERR_OK, bar.Render(u"20.0 C", u"40.0 C", 20, 40, MakeColours(4), nullptr));
    RecordingDC dc;
    bar.Draw(dc, 800, 0, 165, -600);
    const std::vector<win::MetaRecord> records = dc.Records();

    const auto strips = OfKind(records, MetaFunction::StretchDIBits);
    ASSERT_EQ(1u, strips.size());
    EXPECT_EQ((std::vector<LONG>{815, -40, 30, -520}), std::vector<LONG>(strips[0].params.begin(),
                                                                          strips[0].params.begin() + 4));
    const auto frames = OfKind(records, MetaFunction::Rectangle);
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ((std::vector<LONG>{815, -40, 845, -560}), frames[0].params);

    const std::vector<DrawnText> texts = Texts(records);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(u"20.0 C", texts[0].text);
    EXPECT_EQ(815, texts[0].x);
    EXPECT_EQ(-565, texts[0].y);
    EXPECT_EQ(u"40.0 C", texts[1].text);
    EXPECT_EQ(815, texts[1].x);
    EXPECT_EQ(0, texts[1].y);
    // Labels between the ends only: 25, 30, 35, at x = left + 75.
    std::vector<std::u16string> labels;
    for (std::size_t i = 2; i < texts.size(); ++i) {
        labels.push_back(texts[i].text);
        EXPECT_EQ(875, texts[i].x);
    }
    EXPECT_EQ((std::vector<std::u16string>{u"25", u"30", u"35"}), labels);
    // The axis and one line per tick.
    EXPECT_EQ(22u, OfKind(records, MetaFunction::LineTo).size());
}

TEST(ScaleBar, BothBitmapsStoreTwoEmptyObjects)
{
    CScaleBar bar;
    CImageBitmap image;
    sdktest::ArchiveBuilder scale;
    scale.Begin().Record(1001, 1).End().Begin().Record(1003, 1).End();
    EXPECT_BYTES(scale.bytes(), Save(bar));
    sdktest::ArchiveBuilder img;
    img.Begin().Record(1001, 1).End().Begin().Record(1002, 1).End();
    EXPECT_BYTES(img.bytes(), Save(image));
    // Reading takes nothing from the objects, whatever they hold.
    sdktest::ArchiveBuilder stored;
    stored.Begin().Record(1001, 7, 0, 0, {1, 2, 3}).End().Begin().Record(5, 1).Begin().Record(9, 1).End().End();
    EXPECT_EQ(QERR_OK, Load(image, stored.bytes()));
}

}  // namespace
