// The colour strip beside the image: 16 segments between the bar samples, one colour per
// row, bottom row first, each row followed by its fill bytes.
#include <vector>

#include "../../../tests/SdkTestSupport.h"
#include "FffSynth.h"
#include "ScaleTestSupport.h"
#include "testing/support.h"

using scaletest::Load;

namespace {

constexpr LONG kKelvin = 2;

// Entry k of the colour table is (k, 100 + k, 200 - k).
std::vector<BYTE> ColourTable(int entries)
{
    std::vector<BYTE> t;
    for (int k = 0; k < entries; ++k) {
        t.push_back(static_cast<BYTE>(k));
        t.push_back(static_cast<BYTE>(100 + k));
        t.push_back(static_cast<BYTE>(200 - k));
    }
    return t;
}

// The strip's bytes when row r (from the bottom) shows colour entry rows[r].
std::vector<BYTE> Strip(const std::vector<int>& rows, int columns, int fill)
{
    std::vector<BYTE> out;
    for (int k : rows) {
        for (int x = 0; x < columns; ++x) {
            out.push_back(static_cast<BYTE>(k));
            out.push_back(static_cast<BYTE>(100 + k));
            out.push_back(static_cast<BYTE>(200 - k));
        }
        out.insert(out.end(), static_cast<std::size_t>(fill), 0);
    }
    return out;
}

// Kelvin = raw over raw 0 … 1000.
void Prepare(CTestImage& image, CQelScale& scale, double lo, double hi, LONG distr)
{
    Load(image, scale, {100, 900}, 0, 1000, 1.0, 0.0, kKelvin);
    ASSERT_EQ(QERR_OK, scale.SetFixedScale(lo, hi));
    ASSERT_EQ(QERR_OK, scale.SetColorDistr(distr));
}

}  // namespace

// Output linear: the rows between the table's ends spread the palette evenly.
TEST(ColorBar, OutputLinearRowsRunThroughThePalette)
{
    CTestImage image;
    CQelScale scale;
    Prepare(image, scale, 200.0, 360.0, DISTR_OUTPUT_LINEAR);
    const auto table = ColourTable(8 + 32);
    std::vector<BYTE> bits(32 * (2 * 3 + 2), 0xEE);
    ASSERT_EQ(QERR_OK, scale.RenderColorBar(bits, table, 32, 32, 2, 2, {}));
    std::vector<int> rows;
    for (int r = 0; r < 32; ++r) rows.push_back(8 + r);
    EXPECT_BYTES(Strip(rows, 2, 2), bits);
}

// Raw values at or beyond the table's ends show the overflow colour.
TEST(ColorBar, RowsBeyondTheTableShowOverflow)
{
    CTestImage image;
    CQelScale scale;
    Prepare(image, scale, 500.0, 1500.0, DISTR_OUTPUT_LINEAR);
    const auto table = ColourTable(8 + 8);
    std::vector<BYTE> bits(16 * 3);
    ASSERT_EQ(QERR_OK, scale.RenderColorBar(bits, table, 8, 16, 1, 0, {}));
    // One row per segment: row r shows raw 500 + 62.5 r; from raw 1000 on the table ends.
    EXPECT_BYTES(Strip({8, 9, 10, 11, 12, 13, 14, 15, 2, 2, 2, 2, 2, 2, 2, 2}, 1, 0), bits);
}

// Other distributions show the table's own index; isotherm flags replace it.
TEST(ColorBar, OtherDistributionsShowTheTableAndItsIsotherms)
{
    CTestImage image;
    CQelScale scale;
    Prepare(image, scale, 200.0, 360.0, DISTR_SIGNAL_LINEAR);
    ASSERT_EQ(QERR_OK, scale.ComputeColorDistr(32));
    ScaleIsoMap iso;
    iso.type = ISO_INTERVAL;
    iso.low = 250.0;
    iso.high = 300.0;
    iso.outputType = kKelvin;
    iso.firstIndex = iso.lastIndex = 40;
    ScaleIsoMap* maps[] = {&iso};
    ASSERT_EQ(QERR_OK, scale.ApplyIsotherms(maps));
    const IsoIndexMap indexMaps[] = {iso.IndexMap()};
    const auto table = ColourTable(41);
    std::vector<BYTE> bits(32 * 3);
    ASSERT_EQ(QERR_OK, scale.RenderColorBar(bits, table, 32, 32, 1, 0, indexMaps));
    // Two rows per segment: row r shows raw 200 + 5 r.
    std::vector<int> rows;
    for (int r = 0; r < 32; ++r) {
        const LONG raw = 200 + 5 * r;
        rows.push_back(raw >= 250 && raw <= 300 ? 40 : scale.GetTable().Indices()[raw]);
    }
    EXPECT_BYTES(Strip(rows, 1, 0), bits);
}

TEST(ColorBar, WithoutBarSamplesEveryRowTakesEntryOne)
{
    CQelScale scale;
    const auto table = ColourTable(12);
    std::vector<BYTE> bits(4 * (3 * 3 + 3), 0xEE);
    ASSERT_EQ(QERR_OK, scale.RenderColorBar(bits, table, 4, 4, 3, 3, {}));
    EXPECT_BYTES(Strip({1, 1, 1, 1}, 3, 3), bits);
}

TEST(ColorBar, ABufferOrColourTableTooSmallWritesNothing)
{
    CTestImage image;
    CQelScale scale;
    Prepare(image, scale, 200.0, 360.0, DISTR_OUTPUT_LINEAR);
    std::vector<BYTE> bits(32 * 3 - 1, 0xEE);
    EXPECT_EQ(QERR_FAILED, scale.RenderColorBar(bits, ColourTable(40), 32, 32, 1, 0, {}));
    // The palette's last colour (entry 39) is missing from the table.
    std::vector<BYTE> enough(32 * 3, 0xEE);
    EXPECT_EQ(QERR_FAILED, scale.RenderColorBar(enough, ColourTable(39), 32, 32, 1, 0, {}));
    EXPECT_EQ(std::vector<BYTE>(32 * 3, 0xEE), enough);
    EXPECT_EQ(QERR_FAILED, scale.RenderColorBar(enough, ColourTable(40), 32, -1, 1, 0, {}));
}

// A camera record with absurd calibration values (Planck B 2.4e8, F 1.3e-14, J1 -2.6e-29)
// maps the ends of the scale's table far beyond the integer range of the strip's rows.
// Opening such a file renders the strip on the hint that follows, and again on every
// later one; each time the strip is drawn.
TEST(ColorBar, AnImageWithAbsurdCalibrationStillGetsItsStrip)
{
    fffsynth::Options o;
    o.width = 8;
    o.height = 6;
    o.camera.planckB = 2.4e8f;
    o.camera.planckF = 1.3e-14f;
    o.camera.j1 = -2.6e-29f;
    qeltest::TempDir dir;
    ASSERT_TRUE(fffsynth::WriteFile((dir / "absurd.fff").string(), fffsynth::BuildFff(o)));
    sdktest::Sdk sdk;
    CComBSTR path(dir.wide("absurd.fff"));
    LONG error = -1;
    ASSERT_HR(S_OK, sdk->CQelImage::OpenImgFile(path, &error));
    ASSERT_EQ(QERR_OK, error);
    ASSERT_HR(S_OK, sdk->CQelImage::SetScale(20.0f, 40.0f, 1, &error));
    // The image shown with its colour scale, at its own size.
    LONG_PTR bitmap = 0;
    ASSERT_HR(S_OK, sdk->CQelDib::GetBitmap(1 | 4, 0, &bitmap));
    EXPECT_NE(0, bitmap);
    if (bitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
}
