// Structured-storage files that carry a radiometric source: the fixed-size legacy picture
// (source type 1) and the TIFF-based kinds (32, 33, 35, 36). The picture is "Image Block",
// the source's header or camera block is the parameter block of "Camera Details", and the
// calibration of the 16-bit camera is the parameter block of "Temperature Information".
#include <cmath>
#include <cstring>

#include "LegacySynth.h"
#include "TiffSynth.h"
#include "formats/fixed/FixedFile.h"
#include "formats/fixed/tests/LegacyHarness.h"
#include "formats/stg/tests/StgTestSupport.h"
#include "formats/tiff/TiffFile.h"
#include "imagefile/ImageTypeDetector.h"
#include "radiometry/QelUnits.h"

using stgtest::Bytes;
using stgtest::Element;
using stgtest::Harness;
using stgtest::Obj;

namespace {

// "Camera Details": the class record, 4 bytes, the display name, the compared bytes, then
// the source's own block.
Bytes CameraDetails(const std::string& cls, const std::string& display, const Bytes& after, const Bytes& block)
{
    Obj o;
    o.cls(cls).zeros(4).text(display);
    o.b.insert(o.b.end(), after.begin(), after.end());
    o.b.insert(o.b.end(), block.begin(), block.end());
    return o.b;
}

// "Temperature Information" of the 12-bit camera: its class record (name length 13), the
// compared characters, then the calibration block, room for the 523-entry table and the
// 12-byte tail.
Bytes TemperatureInfo(const Bytes& calibration)
{
    Obj o;
    o.u16(0xFFFF).u16(1).u16(13).raw("Zeltrava12Bi");
    Bytes params = calibration;
    params.resize(std::max<std::size_t>(params.size(), 18 + 523 * 2), 0);
    o.b.insert(o.b.end(), params.begin(), params.end());
    o.zeros(12);
    return o.b;
}

std::uint16_t FixedRows(int, int y) { return static_cast<std::uint16_t>(y); }
std::uint16_t Fine16(int x, int y) { return static_cast<std::uint16_t>(1500 + 10 * x + 20 * y); }
std::uint16_t Ramp8(int x, int y) { return static_cast<std::uint16_t>((3 + 7 * x + 11 * y) % 256); }

double PlainKelvin(double s) { return 253.15 + (s - 1000.0) / 100.0; }

}  // namespace

TEST(StgSource, AFixedSizePictureComesFromTwoStreams)
{
    legacysynth::FixedRecipe camera;
    camera.emissivity = 0.9;
    camera.estTrans = 0.95;
    camera.ambTemp = 290.0;
    camera.atmTemp = 285.0;
    const Bytes fixed = legacysynth::MakeFixed(camera);
    const Bytes header(fixed.begin() + 2, fixed.begin() + 846);
    const std::vector<Element> elements = {
        {0, false, "Camera Details", CameraDetails("KulpaParams", "Kulpa", {0, 0}, header)},
        {0, false, "Image Block", stgtest::Picture(140, 140, 140, 1, &FixedRows)},
    };
    Harness h;
    h.image().SetUseImageObjParams(TRUE);
    ASSERT_EQ(0, h.Open(elements));
    EXPECT_EQ(QIMG_FIXED, h.file().GetSourceType());
    EXPECT_EQ(QIMG_FIXED, h.image().GetImageType());
    EXPECT_EQ(17, h.Sample(3, 17));
    EXPECT_EQ(139, h.Sample(0, 139));

    // The same header gives the same temperatures as the file of its own format.
    legacytest::Harness plain(QIMG_FIXED);
    ASSERT_EQ(0, plain.Open(fixed));
    for (WORD v : {20, 100, 200}) {
        AnaValue a{}, b{};
        ASSERT_EQ(0, h.image().RawToValue(v, a, nullptr));
        b = plain.Convert(v);
        EXPECT_DOUBLE_EQ(b.value, a.value) << v;
    }
    EXPECT_EQ(plain.image().GetCamera(), h.image().GetCamera());

    // Parameters written back land in the header stream and come back from the saved file.
    h.image().SetUseImageObjParams(FALSE);
    ASSERT_EQ(0, h.image().GetObjParams()->SetEmissivity(0.5));
    ASSERT_EQ(0, h.image().UpdateConversion());
    ASSERT_EQ(0, h.file().SaveFile(h.Path("saved.tmw").c_str()));
    Harness again;
    again.image().SetUseImageObjParams(TRUE);
    ASSERT_EQ(0, again.file().Open(h.Path("saved.tmw").c_str()));
    EXPECT_EQ(QIMG_FIXED, again.file().GetSourceType());
    EXPECT_FLOAT_EQ(0.5f, again.image().GetObjParams()->GetEmissivity());
    EXPECT_EQ(17, again.Sample(3, 17));
}

TEST(StgSource, AShortHeaderOrPictureIsRefused)
{
    const Bytes fixed = legacysynth::MakeFixed({});
    const Bytes header(fixed.begin() + 2, fixed.begin() + 845);  // one byte short
    Harness h;
    EXPECT_EQ(QERR_BAD_FORMAT, h.Open({{0, false, "Camera Details", CameraDetails("KulpaParams", "Kulpa", {0, 0}, header)},
                                       {0, false, "Image Block", stgtest::Picture(140, 140, 140, 1, &FixedRows)}}));
    const Bytes whole(fixed.begin() + 2, fixed.begin() + 846);
    Harness h2;
    EXPECT_EQ(QERR_BAD_FORMAT, h2.Open({{0, false, "Camera Details", CameraDetails("KulpaParams", "Kulpa", {0, 0}, whole)},
                                        {0, false, "Image Block", stgtest::Picture(140, 140, 139, 1, &FixedRows)}}));
}

TEST(StgSource, TheSixteenBitCamerasSamplesAreEightTimesFiner)
{
    legacysynth::TiffCamera camera;
    camera.emissivity100 = 100;
    camera.lensFilter = 0x21;  // a filter: no atmospheric estimate
    const std::vector<Element> elements = {
        {0, false, "Camera Details",
         CameraDetails("ZeltravaParams", "Zeltrava - 12 Bit", {0, 0}, legacysynth::TiffCameraBytes(camera))},
        {0, false, "Temperature Information", TemperatureInfo(legacysynth::TiffCalibrationBytes({}))},
        {0, false, "Image Block", stgtest::Picture(12, 10, 6, 2, &Fine16)},
    };
    Harness h;
    h.image().SetUseImageObjParams(TRUE);
    ASSERT_EQ(0, h.Open(elements));
    EXPECT_EQ(QIMG_TIFF33, h.file().GetSourceType());
    auto& image = static_cast<CTiffImage33&>(h.image());
    EXPECT_TRUE(image.IsStreamSource());
    EXPECT_EQ(10, image.GetWidth());
    EXPECT_EQ(6, image.GetHeight());
    EXPECT_EQ(Fine16(4, 5), h.Sample(4, 5));
    LONG lo = 0, hi = 0;
    image.GetStoredRawRange(lo, hi);
    EXPECT_EQ(10000 / 8, lo);
    EXPECT_EQ(30000 / 8, hi);
    for (WORD v : {1500, 2000}) {
        AnaValue out{};
        ASSERT_EQ(0, image.RawToValue(v, out, nullptr));
        EXPECT_NEAR(PlainKelvin(8.0 * v), out.value, 1e-9) << v;
        EXPECT_EQ(v, image.ValueToRaw(out.value)) << v;
    }

    // Without a filter the built-in atmospheric table gives the transmission.
    camera.lensFilter = 0x01;
    std::vector<Element> withTable = elements;
    withTable[0].data = CameraDetails("ZeltravaParams", "Zeltrava - 12 Bit", {0, 0}, legacysynth::TiffCameraBytes(camera));
    Harness h2;
    h2.image().SetUseImageObjParams(TRUE);
    ASSERT_EQ(0, h2.Open(withTable));
    const double tau = h2.image().GetObjParams()->GetComputedTransmission();
    EXPECT_LT(tau, 1.0);
    EXPECT_GT(tau, 0.9);
}

TEST(StgSource, TheEightBitKindsReadTheirPictureAndCameraBlock)
{
    // Type 35: samples stand for the camera's scale, without the finer steps.
    {
        legacysynth::TiffCamera camera;
        camera.emissivity100 = 100;
        camera.lensFilter = 0x21;
        Harness h;
        h.image().SetUseImageObjParams(TRUE);
        ASSERT_EQ(0, h.Open({{0, false, "Camera Details",
                              CameraDetails("ZeltravaParams", "Zeltrava - 8 Bit", {0, 0}, legacysynth::TiffCameraBytes(camera))},
                             {0, false, "Temperature Information", TemperatureInfo(legacysynth::TiffCalibrationBytes({}))},
                             {0, false, "Image Block", stgtest::Picture(8, 7, 5, 1, &Ramp8)}}));
        EXPECT_EQ(QIMG_TIFF35, h.image().GetImageType());
        EXPECT_EQ(Ramp8(6, 4), h.Sample(6, 4));
        AnaValue out{};
        ASSERT_EQ(0, h.image().RawToValue(100, out, nullptr));
        EXPECT_NEAR(PlainKelvin(100 * 20000.0 / 255.0 + 10000.0), out.value, 1e-9);
    }
    // Type 32: the camera block with its signal table.
    {
        legacysynth::TiffCamera32 camera;
        Harness h;
        h.image().SetUseImageObjParams(TRUE);
        ASSERT_EQ(0, h.Open({{0, false, "Camera Details",
                              CameraDetails("OstriParams", "Ostri TIFF", {0}, legacysynth::TiffCamera32Bytes(camera))},
                             {0, false, "Image Block", stgtest::Picture(8, 7, 5, 1, &Ramp8)}}));
        auto& image = static_cast<CTiffImage32&>(h.image());
        EXPECT_EQ(QIMG_TIFF32, image.GetImageType());
        ASSERT_TRUE(image.IsRadiometric());
        EXPECT_EQ("BEEF", image.GetSerial());
        const double e = static_cast<float>(0.9);
        const double gain = 2560.0 / (e * 256.0);
        const double offset = (12800.0 - 1280.0) / e - (1 - e) * 10546.875 / e;
        AnaValue out{};
        ASSERT_EQ(0, image.RawToValue(100, out, nullptr));
        EXPECT_NEAR((100 * gain + offset) / 100.0 * 2.56 - 250.0 + 273.15, out.value, 1e-4);
    }
    // Type 36: the samples themselves.
    {
        Harness h;
        ASSERT_EQ(0, h.Open({{0, false, "Camera Details", CameraDetails("Tiff8BitParams", "TIFF 8 Bit", {0, 0}, {})},
                             {0, false, "Image Block", stgtest::Picture(8, 7, 5, 1, &Ramp8)}}));
        EXPECT_EQ(QIMG_TIFF36, h.image().GetImageType());
        AnaValue out{};
        ASSERT_EQ(0, h.image().RawToValue(42, out, nullptr));
        EXPECT_EQ(42.0, out.value);
        EXPECT_EQ(Ramp8(2, 3), h.Sample(2, 3));
    }
}

TEST(StgSource, StoredPixelsRebuildThePictureStream)
{
    Harness h;
    ASSERT_EQ(0, h.Open({{0, false, "Camera Details", CameraDetails("Tiff8BitParams", "TIFF 8 Bit", {0, 0}, {})},
                         {0, false, "Image Block", stgtest::Picture(8, 7, 5, 1, &Ramp8)}}));
    // A 5 x 7 picture; its area x 1..3, y 2..6 becomes the new picture, 3 wide.
    std::vector<BYTE> picture(35);
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<BYTE>(100 + i);
    ASSERT_EQ(0, h.image().StorePixels(SAMPLES_8BIT, picture.data(), picture.size(), 5, 7, 1, 2, 3, 6));
    EXPECT_EQ(3, h.image().GetWidth());
    EXPECT_EQ(5, h.image().GetHeight());
    EXPECT_EQ(100 + 2 * 5 + 1, h.Sample(0, 0));
    const CFileBlock* block = h.file().FindStream(u"Image Block");
    ASSERT_TRUE(block);
    const Bytes stream(block->Data(), block->Data() + block->Size());
    // {row stride 4, width 3, height 5, 10 bytes, 1 byte per sample}, rows bottom-up with one
    // zero of padding each.
    ASSERT_EQ(24u + 4 * 5, stream.size());
    EXPECT_EQ(4, stream[0]);
    EXPECT_EQ(3, stream[4]);
    EXPECT_EQ(5, stream[8]);
    EXPECT_EQ(1, stream[22]);
    EXPECT_EQ(100 + 6 * 5 + 1, stream[24]);  // the bottom row first
    EXPECT_EQ(0, stream[24 + 3]);
    EXPECT_EQ(100 + 2 * 5 + 3, stream[24 + 4 * 4 + 2]);
    EXPECT_EQ(QERR_SIZE_MISMATCH, h.image().StorePixels(SAMPLES_8BIT, picture.data(), picture.size(), 5, 6, 0, 0, 4, 5));
    EXPECT_EQ(QERR_OUT_OF_RANGE, h.image().StorePixels(SAMPLES_8BIT, picture.data(), 15, 3, 5, 0, 0, 3, 4));

    ASSERT_EQ(0, h.file().SaveFile(h.Path("saved.tmw").c_str()));
    Harness again;
    ASSERT_EQ(0, again.file().Open(h.Path("saved.tmw").c_str()));
    EXPECT_EQ(3, again.image().GetWidth());
    EXPECT_EQ(100 + 6 * 5 + 3, again.Sample(2, 4));
}
