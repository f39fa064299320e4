// The FFF image: where its object parameters come from, when its conversion is rebuilt,
// the output types, the extension beyond the calibrated range, stored pixels, turning,
// measurements with their own parameters, and the archive.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "../../../imagefile/tests/TestFileFormat.h"
#include "FffTestSupport.h"
#include "formats/fff/FffLayout.h"

using namespace ffftest;

namespace {

// Writes the float's bit pattern into the camera block at byte offset `at`, lowest byte first. It
// goes straight into the record without any setter, so a test can change the conversion's inputs
// under an open image.
void PutCameraF32(Harness& h, std::size_t at, float v)
{
    BYTE* p = h.file().CameraBlock().Data() + at;
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(bits >> (8 * i));
}

// Reads four bytes at `at` back into a float, lowest byte first, which is the same order
// PutCameraF32 writes.
float CameraF32(Harness& h, std::size_t at)
{
    const BYTE* p = h.file().CameraBlock().Data() + at;
    return std::bit_cast<float>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                std::uint32_t{p[3]} << 24);
}

// Drops RawToValue's return code; callers look only at the value and its state.
AnaValue Convert(CFffImage& img, WORD raw)
{
    AnaValue v;
    img.RawToValue(raw, v);
    return v;
}

}  // namespace

TEST(FffImage, CurrentParametersWithoutOpticsGiveTheEngineTransmissionOne)
{
    // Emissivity is set before Open, and it still ends up in the camera record and the engine's
    // object parameters. So with this harness the image's parameters win over the file's.
    Harness h(false);
    ASSERT_EQ(0, h.params().SetEmissivity(0.9));
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(fffsynth::Options{})));
    EXPECT_FALSE(h.params().GetUseExtOpt());
    // Without external optics, the optics transmission is 1 in both the converter and the camera
    // record.
    EXPECT_FLOAT_EQ(1.0f, h.image().GetConverter().ObjPar().extOptTrans);
    EXPECT_FLOAT_EQ(1.0f, CameraF32(h, qelfff::kCamExtOptTrans));
    // The image's parameters went into the camera record.
    EXPECT_FLOAT_EQ(0.9f, CameraF32(h, qelfff::kCamEmissivity));
    EXPECT_FLOAT_EQ(0.9f, h.image().GetConverter().ObjPar().emissivity);
    // With the estimated transmission the computed one is what the engine used.
    EXPECT_FLOAT_EQ(static_cast<float>(h.image().GetConverter().GetTransmission()),
                    h.params().GetComputedTransmission());
}

TEST(FffImage, FileParametersOutsideTheirLimitsAreNotTaken)
{
    fffsynth::Options o;
    // 1.5 is outside the emissivity limits, so the file's value is ignored and the parameter stays
    // at 0.98.
    o.camera.emissivity = 1.5f;
    Harness h(true);
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(o)));
    EXPECT_FLOAT_EQ(0.98f, h.params().GetEmissivity());
}

TEST(FffImage, ConversionIsRebuiltWhenItsInputsChange)
{
    Harness h(true);
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(fffsynth::Options{})));
    EXPECT_FALSE(h.image().ConversionOutdated());
    const float eps = CameraF32(h, qelfff::kCamEmissivity);
    // A change of 0.0005 does not outdate the conversion, but 0.01 does, so the threshold lies
    // between them.
    PutCameraF32(h, qelfff::kCamEmissivity, eps - 0.0005f);
    EXPECT_FALSE(h.image().ConversionOutdated());
    PutCameraF32(h, qelfff::kCamEmissivity, eps - 0.01f);
    EXPECT_TRUE(h.image().ConversionOutdated());
    // ComputeRange rebuilds the conversion and clears the outdated state. The Planck B change
    // below must then be seen as a fresh change.
    ASSERT_EQ(0, h.image().ComputeRange());
    EXPECT_FALSE(h.image().ConversionOutdated());
    PutCameraF32(h, qelfff::kCamPlanckB, 1401.0f);
    EXPECT_TRUE(h.image().ConversionOutdated());
    ASSERT_EQ(0, h.image().ComputeRange());

    // With the image's current parameters, a change of them outdates the conversion too.
    Harness cur(false);
    ASSERT_EQ(0, cur.Open(fffsynth::BuildFff(fffsynth::Options{})));
    EXPECT_FALSE(cur.image().ConversionOutdated());
    ASSERT_EQ(0, cur.params().SetEmissivity(0.5));
    EXPECT_TRUE(cur.image().ConversionOutdated());
    // Read before the rebuild, so it still comes from the old conversion. Halving the emissivity
    // then raises the spot's value by more than 5.
    const double before = cur.ValueAt(16, 12).value;
    ASSERT_EQ(0, cur.image().ComputeRange());
    EXPECT_GT(cur.ValueAt(16, 12).value, before + 5.0);
}

TEST(FffImage, OutputTypes)
{
    fffsynth::Options o;
    Harness h;
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(o)));
    CFffImage& img = h.image();
    // The raw signal the synthetic camera gives the spot temperature; each output type below
    // converts this same raw value.
    const WORD warm = fffsynth::RawForTemp(o.camera, o.spotK);
    const struct {
        LONG code;
        double expected;
        double tolerance;
    } cases[] = {
        {2, o.spotK, 0.1},
        {0, o.spotK - 273.15, 0.1},
        {1, o.spotK * 1.8 - 459.67, 0.2},
        {12, static_cast<double>(warm), 0.0},
        {16, static_cast<double>(warm), 1e-6},  // emissivity and transmissions 1: object signal = signal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        LONG code = c.code;
        ASSERT_EQ(0, img.SetOutputType(code, TRUE));
        AnaValue v;
        ASSERT_EQ(0, img.RawToValue(warm, v, nullptr));
        EXPECT_NEAR(c.expected, v.value, c.tolerance);
        EXPECT_EQ(VSTATE_VALUE, v.state);
        // ValueToRaw inverts each output type to within one raw count.
        EXPECT_NEAR(warm, img.ValueToRaw(v.value), 1.0);
    }
    // Other outputs keep the output type and take the unit.
    LONG code = 9;
    // The code is passed by reference, and on rejection it comes back rewritten: 9 becomes 17 and
    // 20 becomes 16.
    EXPECT_EQ(QERR_OUTPUT_REJECTED, img.SetOutputType(code, TRUE));
    EXPECT_EQ(17, code);
    code = 20;
    EXPECT_EQ(QERR_OUTPUT_REJECTED, img.SetOutputType(code, TRUE));
    EXPECT_EQ(16, code);
}

TEST(FffImage, ValuesBeyondTheHardLimitsFollowAStraightLine)
{
    fffsynth::Options o;
    o.camera.highRaw = 20000;
    o.camera.lowRaw = 3000;
    Harness h;
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(o)));
    CFffImage& img = h.image();
    double vLow = 0;
    double rLow = 0;
    double vHigh = 0;
    double rHigh = 0;
    // GetExtension reports the raw limits as rLow and rHigh, with the values they convert to in
    // vLow and vHigh.
    img.GetExtension(vLow, rLow, vHigh, rHigh);
    EXPECT_EQ(20000.0, rHigh);
    EXPECT_EQ(3000.0, rLow);
    const AnaValue a = Convert(img, 25000);
    const AnaValue b = Convert(img, 30000);
    EXPECT_EQ(VSTATE_ABOVE, a.state);
    EXPECT_EQ(VSTATE_ABOVE, b.state);
    // Raw 20000→25000 and 25000→30000 are equal steps, and their value steps match. This shows the
    // curve is a straight line past the high limit.
    EXPECT_NEAR(b.value - a.value, a.value - vHigh, 1e-6);
    EXPECT_GT(a.value, vHigh);
    const AnaValue c = Convert(img, 2000);
    EXPECT_EQ(VSTATE_BELOW, c.state);
    EXPECT_LT(c.value, vLow);
    // The inverse follows the same line, so the extended value maps back to exactly 30000.
    EXPECT_NEAR(img.ValueToRaw(b.value, img.GetOutputType()), 30000.0, 1e-6);

    // Signal outputs extend as the raw value itself.
    LONG code = 12;
    ASSERT_EQ(0, img.SetOutputType(code, TRUE));
    img.GetExtension(vLow, rLow, vHigh, rHigh);
    // For signal output the extension covers the whole WORD range, 0 to 65535.
    EXPECT_EQ(0.0, vLow);
    EXPECT_EQ(65535.0, vHigh);
}

TEST(FffImage, StorePixelsChecksSizeAndWindow)
{
    Harness h;
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(fffsynth::Options{})));
    CFffImage& img = h.image();
    std::vector<WORD> wide(32 * 24, 7000);
    std::vector<BYTE> narrow(32 * 24, 77);
    const std::size_t bytes = wide.size() * 2;
    // 32 × 23 is not the 768 samples the buffer holds, so the call fails with a size mismatch.
    EXPECT_EQ(QERR_SIZE_MISMATCH, img.StorePixels(2, wide.data(), bytes, 32, 23, 0, 0, 0, 0));
    EXPECT_EQ(QERR_OUT_OF_RANGE, img.StorePixels(2, wide.data(), bytes, 24, 32, 0, 0, 24, 31));
    EXPECT_EQ(QERR_OUT_OF_RANGE, img.StorePixels(2, wide.data(), bytes, 24, 32, 5, 0, 4, 31));
    // A buffer two bytes short of 768 two-byte samples fails.
    EXPECT_EQ(QERR_FAILED, img.StorePixels(2, wide.data(), bytes - 2, 32, 24, 0, 0, 0, 0));
    // A 24-wide frame is accepted with these window arguments, and the visible width becomes 23.
    ASSERT_EQ(0, img.StorePixels(2, wide.data(), bytes, 24, 32, 1, 2, 0, 0));
    EXPECT_EQ(24, img.GetFrameWidth());
    EXPECT_EQ(23, img.GetWidth());
    EXPECT_EQ(7000, h.Sample(0, 0));
    ASSERT_EQ(0, img.StorePixels(1, narrow.data(), narrow.size(), 32, 24, 0, 0, 0, 0));
    EXPECT_EQ(77, h.Sample(3, 3));
    const Bytes saved = [&] {
        EXPECT_EQ(0, h.file().SaveFile(h.dir().wide("stored.fff").c_str()));
        return h.Read("stored.fff");
    }();
    // The saved camera record carries 32 at word 2, 31 at word 12, and bit 4 set in byte 972.
    const Bytes camera = RecordOf(saved, 32);
    EXPECT_EQ(4, camera[972] & 4);
    EXPECT_EQ(32, U16(camera, 2));
    EXPECT_EQ(31, U16(camera, 12));
    Harness back;
    ASSERT_EQ(0, back.Open(saved));
    // The last stored frame, the 1-byte samples of 77, reopens at the far corner of the 32 × 24
    // image.
    EXPECT_EQ(77, back.Sample(31, 23));
}

TEST(FffImage, TurningTwiceByAQuarterEachWayRestoresTheImage)
{
    fffsynth::Options o;
    o.pattern = fffsynth::Pattern::Gradient;
    Harness h;
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(o)));
    // A quarter turn swaps 32 × 24 into 24 × 32.
    ASSERT_EQ(0, h.image().Turn(1));
    EXPECT_EQ(24, h.image().GetWidth());
    EXPECT_EQ(32, h.image().GetHeight());
    // (x, y) goes to (H - 1 - y, x).
    EXPECT_EQ(fffsynth::SampleAt(o, 0, 5, 2), h.Sample(24 - 1 - 2, 5));
    // A quarter turn plus three quarters makes a full turn. The check samples every third column
    // of every fifth row.
    ASSERT_EQ(0, h.image().Turn(3));
    for (int y = 0; y < 24; y += 5)
        for (int x = 0; x < 32; x += 3) EXPECT_EQ(fffsynth::SampleAt(o, 0, x, y), h.Sample(x, y));
}

TEST(FffImage, MeasurementWithItsOwnParameters)
{
    fffsynth::Options o;
    Harness h;
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(o)));
    CQelObjParams own;
    ASSERT_EQ(0, own.SetEmissivity(0.5));
    AnaValues values{};
    const POINT spot{16, 12};
    // The item's own emissivity of 0.5 raises the spot's value by over 10 without touching the
    // image's parameters.
    ASSERT_EQ(0, h.image().GetValueAt(&spot, values, &own));
    EXPECT_GT(values.slot[ANASLOT_MIN].value, o.spotK + 10.0);
    CConversionContext* ctx = nullptr;
    // PrepareConversion fills in the context pointer, and the context's converter takes the given
    // parameters.
    ASSERT_EQ(0, h.image().PrepareConversion(ctx, own));
    ASSERT_NE(nullptr, ctx);
    EXPECT_FLOAT_EQ(1.0f, static_cast<CFffConversionContext*>(ctx)->converter.ObjPar().extOptTrans);
    EXPECT_EQ(61, static_cast<CFffConversionContext*>(ctx)->ImageType());
}

TEST(FffImage, SampleLayoutFollowsTheCameraRecord)
{
    fffsynth::Options o;
    // Layout 3 in the camera record comes back from the image as sample layout 1.
    o.camera.layout = 3;
    Harness h;
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(o)));
    EXPECT_EQ(1, h.image().GetSampleLayout());
}

TEST(FffImage, ArchiveKeepsTheFileData)
{
    fffsynth::Options o;
    o.png = true;
    o.halfResolution = true;
    o.width = 8;
    o.height = 6;
    Harness h;
    ASSERT_EQ(0, h.Open(fffsynth::BuildFff(o)));
    const imgfiletest::Bytes archive = imgfiletest::StoreInArchive(h.file());
    Harness back;
    // The archive brings back the file's path, but the pixels come only from ReloadImage. So
    // samples are read after that call.
    ASSERT_EQ(0, imgfiletest::LoadFromArchive(back.file(), archive));
    EXPECT_EQ(h.file().GetPath(), back.file().GetPath());
    ASSERT_EQ(0, back.file().ReloadImage());
    // The half-resolution 8 × 6 file is doubled on reading, so both images are 16 × 12.
    EXPECT_EQ(16, back.image().GetWidth());
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(h.Sample(x, y), back.Sample(x, y));
    EXPECT_EQ(TRUE, back.file().WasDoubled());
    EXPECT_EQ(TRUE, back.file().IsPng());
}
