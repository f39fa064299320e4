/*
 * Tests the fixed format end to end on files built by MakeFixed from a FixedRecipe and opened
 * through Harness. They cover detection, the interlaced and bottom-up sample orders, header
 * information and time, conversions checked against Expected, which recomputes gain and offset on
 * its own, difference images, and revision-dependent spots and isotherms. Saving, refusals,
 * two-stream attaching and archive persistence are covered too. The BlockFile tests check the
 * file-start, size and offset read helpers the older formats' readers use.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "anashapes/ImageAnaItem.h"
#include "anatools/AnaTool.h"
#include "formats/fixed/FixedFile.h"
#include "formats/fixed/tests/LegacyHarness.h"
#include "image/ImageScale.h"
#include "imagefile/ImageTypeDetector.h"
#include "imagefile/tests/TestFileFormat.h"
#include "isotherm/Isotherm.h"

using legacysynth::FixedRecipe;
using legacysynth::MakeFixed;
using legacytest::Bytes;
using legacytest::Harness;
using legacytest::ScopedZone;

namespace {

// The conversion as the format states it, worked out here from the format's own values.
struct Expected {
    double gain, offset;
    double r, b, f;

    static Expected From(const FixedRecipe& s, double tau)
    {
        // Emissivity and temperatures are rounded to float, matching the precision the image's
        // parameters arrive at.
        const double e = static_cast<float>(s.emissivity);
        const auto signal = [&](double t) { return s.planckR / (std::exp(s.planckB / t) - s.planckF); };
        const double samb = signal(static_cast<float>(s.ambTemp));
        const double satm = signal(static_cast<float>(s.atmTemp));
        Expected x{};
        x.gain = s.span / (254.0 * tau * e);
        x.offset = (s.signalOffset + s.level - s.span * 128.0 / 254.0 - (1 - tau) * satm - tau * (1 - e) * samb) /
                   (tau * e);
        x.r = s.planckR;
        x.b = s.planckB;
        x.f = s.planckF;
        return x;
    }
    // The in-range path of RawToValue without clamping, so only samples 2..254 match it directly.
    double Kelvin(int v) const { return b / std::log(f + r / (v * gain + offset)); }
};

// Emissivity, transmission and temperatures chosen inside the ranges ComputeGain accepts.
FixedRecipe Plausible()
{
    FixedRecipe s;
    s.emissivity = 0.9;
    s.estTrans = 0.95;
    s.ambTemp = 290.0;
    s.atmTemp = 285.0;
    return s;
}

}  // namespace

TEST(FixedFormat, DetectorTakesOnlyTheExactSizeAndMark)
{
    Bytes file = MakeFixed({});
    EXPECT_EQ(QIMG_FIXED, legacytest::Detect(file));
    // A wrong mark byte, then a file one byte too long, then one byte too short, must each be
    // refused.
    file[0] = 2;
    EXPECT_EQ(0, legacytest::Detect(file));
    file[0] = 1;
    file.push_back(0);
    EXPECT_EQ(0, legacytest::Detect(file));
    file.resize(20445);
    EXPECT_EQ(0, legacytest::Detect(file));
}

TEST(FixedFormat, ImageRowsAreInterlacedInTwoFields)
{
    FixedRecipe s;
    // Row 0 varies with x, row 1 is 100, and every other row is 7, so a misplaced row shows at
    // once.
    s.sample = [](int x, int y) { return static_cast<std::uint8_t>(y == 0 ? 200 + x % 50 : y == 1 ? 100 : 7); };
    const Bytes file = MakeFixed(s);
    // Image row 0 is stored row 70, image row 1 stored row 0: written here by hand.
    ASSERT_EQ(200 + 5, file[846 + 70 * 140 + 5]);
    ASSERT_EQ(100, file[846 + 0 * 140 + 5]);
    Harness h(QIMG_FIXED);
    ASSERT_EQ(0, h.Open(file));
    EXPECT_EQ(140, h.image().GetWidth());
    EXPECT_EQ(140, h.image().GetHeight());
    EXPECT_EQ(SAMPLES_8BIT, h.image().GetSampleKind());
    EXPECT_EQ(205, *h.image().GetSample8(POINT{5, 0}));
    EXPECT_EQ(100, *h.image().GetSample8(POINT{5, 1}));
    EXPECT_EQ(7, *h.image().GetSample8(POINT{139, 139}));
    // Column 140 lies just outside the picture.
    EXPECT_EQ(nullptr, h.image().GetSample8(POINT{140, 0}));
    EXPECT_EQ(3, h.image().GetSampleInfo());
    LONG lo = 0, hi = 0;
    // The stored range is the full byte, unlike the calibrated 2..254.
    h.image().GetStoredRawRange(lo, hi);
    EXPECT_EQ(0, lo);
    EXPECT_EQ(255, hi);
}

TEST(FixedFormat, InformationComesFromTheHeader)
{
    // In UTC the standard offset is 0, so the time is the header's clock plus the added hour.
    ScopedZone utc("UTC");
    FixedRecipe s;
    s.level = 123.4;
    s.span = 37.0;
    Harness h(QIMG_FIXED);
    ASSERT_EQ(0, h.Open(MakeFixed(s)));
    EXPECT_EQ("Ostrava M20", h.image().GetCamera());
    EXPECT_EQ("12345", h.image().GetSerial());
    EXPECT_EQ("L24", h.image().GetLens());
    EXPECT_EQ("F1", h.image().GetFilter());
    // 1998-07-14, the stored hour 9 read as 10.
    EXPECT_EQ(900412215, h.image().GetImageTime());
    EXPECT_EQ(u"img", h.file().GetDefaultExtension());
}

TEST(FixedFormat, ImageTimeIsLocalStandardTime)
{
    // EST lies five hours west in standard time.
    ScopedZone eastern("EST5EDT");
    Harness h(QIMG_FIXED);
    ASSERT_EQ(0, h.Open(MakeFixed({})));
    // July is daylight-saving time there, but the camera's clock ran on standard time.
    EXPECT_EQ(900412215 + 5 * 3600, h.image().GetImageTime());
    FixedRecipe s;
    // Year 5 reads as 2005: seven years of 365 days plus the leap days of 2000 and 2004.
    s.year = 5;
    Harness h2(QIMG_FIXED);
    ASSERT_EQ(0, h2.Open(MakeFixed(s)));
    EXPECT_EQ(900412215 + 5 * 3600 + (2005 - 1998) * 365LL * 86400 + 2 * 86400, h2.image().GetImageTime());
}

TEST(FixedFormat, TemperaturesFollowTheGainAndOffset)
{
    const FixedRecipe s = Plausible();
    Harness h(QIMG_FIXED);
    ASSERT_EQ(0, h.Open(MakeFixed(s)));
    // The transmission is taken through float like the stored estimate.
    const Expected x = Expected::From(s, static_cast<float>(s.estTrans));
    for (int v : {2, 40, 128, 200, 254}) {
        const AnaValue got = h.Convert(static_cast<WORD>(v));
        EXPECT_NEAR(x.Kelvin(v) , got.value, 1e-9) << v;
    }
    EXPECT_EQ(VSTATE_VALUE, h.Convert(128).state);
    // The edges of the sample range stand for everything beyond them.
    const AnaValue below = h.Convert(1);
    EXPECT_EQ(VSTATE_BELOW, below.state);
    EXPECT_NEAR(x.Kelvin(2) , below.value, 1e-9);
    const AnaValue above = h.Convert(255);
    EXPECT_EQ(VSTATE_ABOVE, above.state);
    EXPECT_NEAR(x.Kelvin(254) , above.value, 1e-9);
    // The pixel path gives the same temperature.
    AnaValues out{};
    const POINT pt{60, 30};
    ASSERT_EQ(0, h.image().GetValueAt(&pt, out, nullptr));
    // The default recipe fills pixel (x, y) with (x + 2y) mod 256; the pixel path gets a looser
    // tolerance.
    const int v = (60 + 2 * 30) % 256;
    EXPECT_NEAR(x.Kelvin(v) , out.slot[ANASLOT_MIN].value, 1e-3);
}

TEST(FixedFormat, SignalOutputGivesEverySampleBack)
{
    Harness h(QIMG_FIXED);
    ASSERT_EQ(0, h.Open(MakeFixed(Plausible())));
    LONG code = OUT_SIGNAL;
    ASSERT_EQ(0, h.image().SetOutputType(code, TRUE));
    // Signal output returns every byte unchanged, including the values outside the calibrated
    // range.
    for (int v = 0; v < 256; ++v) {
        const AnaValue got = h.Convert(static_cast<WORD>(v));
        EXPECT_EQ(VSTATE_VALUE, got.state);
        EXPECT_EQ(v, h.image().ValueToRaw(got.value)) << v;
    }
}

TEST(FixedFormat, TemperatureGoesBackToItsSample)
{
    Harness h(QIMG_FIXED);
    ASSERT_EQ(0, h.Open(MakeFixed(Plausible())));
    // Each sample survives the round trip through TempToSignal and ValueToRaw.
    for (int v : {10, 77, 128, 250}) EXPECT_EQ(v, h.image().ValueToRaw(h.Convert(static_cast<WORD>(v)).value)) << v;
}

TEST(FixedFormat, WithoutAnEstimateTheReferenceDistanceModelGivesTheTransmission)
{
    FixedRecipe s = Plausible();
    s.estTrans = 0.0;
    s.distance = 9.0;
    s.refDistance = 4.0;
    s.transA = 0.02;
    s.transB = 0.001;
    Harness h(QIMG_FIXED);
    ASSERT_EQ(0, h.Open(MakeFixed(s)));
    // exp(-0.02 - 0.005) ≈ 0.9753, inside the accepted window.
    const double tau = std::exp((std::sqrt(4.0) - std::sqrt(9.0)) * 0.02 + (4.0 - 9.0) * 0.001);
    const Expected x = Expected::From(s, tau);
    EXPECT_NEAR(x.Kelvin(100) , h.Convert(100).value, 1e-9);
    EXPECT_NEAR(tau, h.params().GetComputedTransmission(), 1e-6);
}

TEST(FixedFormat, ATransmissionModelBelowitsFloorKeepsThePreviousConversion)
{
    FixedRecipe s = Plausible();
    Harness h(QIMG_FIXED);
    ASSERT_EQ(0, h.Open(MakeFixed(s)));
    const double before = h.Convert(100).value;
    // Now the model gives far below 0.1: the gain and offset of before stay.
    s.estTrans = 0.0;
    // With estTrans 0, the model gives exp((2 - 10)·(-5) + ...) style growth far outside the
    // window; reloading through SetRawData keeps the earlier gain and offset.
    s.transA = -5.0;
    s.distance = 100.0;
    Bytes second = MakeFixed(s);
    DWORD n = static_cast<DWORD>(second.size());
    ASSERT_EQ(0, h.file().SetRawData(second.data(), n, TRUE));
    EXPECT_DOUBLE_EQ(before, h.Convert(100).value);
}

TEST(FixedFormat, DifferenceImagesScaleTheirSamples)
{
    FixedRecipe s;
    s.kind = 1;
    s.diffOffset = -12.5;
    s.diffStep = 0.1;
    Harness h(QIMG_FIXED);
    ASSERT_EQ(0, h.Open(MakeFixed(s)));
    // A difference image maps its default output to a Kelvin difference.
    EXPECT_EQ(OUT_DTEMP + LONG{TUNIT_K}, h.image().GetOutputType());
    EXPECT_NEAR(-12.5 + 0.1 * 100, h.Convert(100).value, 1e-12);
    // Sample 0 clamps to 2 and reports below.
    EXPECT_EQ(VSTATE_BELOW, h.Convert(0).state);
    LONG code = OUT_DTEMP + LONG{TUNIT_F};
    ASSERT_EQ(0, h.image().SetOutputType(code, TRUE));
    EXPECT_NEAR((-12.5 + 0.1 * 100) * 1.8, h.Convert(100).value, 1e-12);
    // ValueToRaw converts the Fahrenheit value back before using offset and step.
    EXPECT_EQ(100, h.image().ValueToRaw(h.Convert(100).value));
    code = 0;
    // Code 0 is rejected and rewritten to a Celsius difference.
    EXPECT_EQ(QERR_OUTPUT_REJECTED, h.image().SetOutputType(code, TRUE));
    EXPECT_EQ(OUT_DTEMP + LONG{TUNIT_C}, code);
}

TEST(FixedFormat, CameraSpotAndIsothermsOfTheNewerLayout)
{
    FixedRecipe s = Plausible();
    // From revision 54 on, the spot takes the stored X and Y, and isotherm levels are samples.
    s.revision = 54;
    s.spotMode = 2;
    s.spotX = 33;
    s.spotY = 44;
    s.isoCount = 2;
    s.isoLevel1 = 120;
    s.isoLevel2 = 180;
    Harness h(QIMG_FIXED);
    ASSERT_EQ(0, h.Open(MakeFixed(s)));
    ASSERT_EQ(1u, h.file().GetAnaItems().size());
    const auto& spot = static_cast<const CImageAnaItem&>(*h.file().GetAnaItems()[0]);
    EXPECT_EQ(ANA_SPOT, spot.nType);
    EXPECT_EQ(1, spot.nNumber);
    ASSERT_EQ(1u, spot.points.size());
    EXPECT_EQ(33, spot.points[0].x);
    EXPECT_EQ(44, spot.points[0].y);
    ASSERT_EQ(2u, h.file().GetIsoItems().size());
    const auto& iso2 = static_cast<const CImageIsoItem&>(*h.file().GetIsoItems()[1]);
    EXPECT_EQ(2, iso2.nId);
    EXPECT_EQ(ISO_INTERVAL, iso2.nType);
    // Levels are samples, converted to the image's temperatures: level - 10 .. level.
    EXPECT_NEAR(h.Convert(180).value, iso2.dHigh, 1e-6);
    EXPECT_NEAR(h.Convert(170).value, iso2.dLow, 1e-6);
}

TEST(FixedFormat, OlderLayoutSpotsAreCentredAndItsIsothermNeedsItsColour)
{
    FixedRecipe s = Plausible();
    // Below revision 54, the spot is centred at 70,70, and the one isotherm appears only with a
    // colour in the parameter text.
    s.revision = 53;
    s.spotMode = 2;
    s.spotX = 33;
    s.isoCount = 2;
    s.oldIsoLevel = 90;
    Harness h(QIMG_FIXED);
    ASSERT_EQ(0, h.Open(MakeFixed(s)));
    const auto& spot = static_cast<const CImageAnaItem&>(*h.file().GetAnaItems()[0]);
    EXPECT_EQ(70, spot.points[0].x);
    EXPECT_EQ(70, spot.points[0].y);
    EXPECT_TRUE(h.file().GetIsoItems().empty());
    s.paramText = "Cal=std IsoCol=WHITE";
    s.spotMode = 0;
    Harness h2(QIMG_FIXED);
    ASSERT_EQ(0, h2.Open(MakeFixed(s)));
    EXPECT_TRUE(h2.file().GetAnaItems().empty());
    ASSERT_EQ(1u, h2.file().GetIsoItems().size());
    EXPECT_NEAR(h2.Convert(90).value, static_cast<const CImageIsoItem&>(*h2.file().GetIsoItems()[0]).dHigh, 1e-6);
}

TEST(FixedFormat, AParameterTextWithoutTerminatorEndsWithTheHeader)
{
    FixedRecipe s;
    s.revision = 10;
    Bytes file = MakeFixed(s);
    // Fills every byte from the parameter text to the header's end, leaving no terminator.
    for (std::size_t i = 62; i < 846; ++i) file[i] = 'x';
    Harness h(QIMG_FIXED);
    ASSERT_EQ(0, h.Open(file));
    EXPECT_TRUE(h.file().GetIsoItems().empty());
}

TEST(FixedFormat, SavingWritesTheBlockWithStoredPixelsAndParameters)
{
    Harness h(QIMG_FIXED, false);
    const Bytes original = MakeFixed(Plausible());
    ASSERT_EQ(0, h.Open(original));
    std::vector<BYTE> picture(140 * 140);
    // Each picture row holds its row index, so stored rows identify themselves.
    for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<BYTE>(i / 140);
    ASSERT_EQ(0, h.image().StorePixels(SAMPLES_8BIT, picture.data(), picture.size(), 140, 140, 0, 0, 139, 139));
    ASSERT_EQ(0, h.params().SetEmissivity(0.5));
    ASSERT_EQ(0, h.image().UpdateConversion());
    LONG r = -1;
    const Bytes saved = h.Save("saved.img", &r);
    ASSERT_EQ(0, r);
    ASSERT_EQ(20446u, saved.size());
    // Image row 3 is stored row 1; the mode-1 flag and the emissivity (f64 at 626) are in
    // the header.
    EXPECT_EQ(3, saved[846 + 1 * 140 + 9]);
    EXPECT_EQ(0, saved[846 + 70 * 140]);
    EXPECT_EQ(0x20, saved[465] & 0x20);
    double e = 0;
    std::memcpy(&e, &saved[626], 8);
    // The emissivity passes through float on its way into the header.
    EXPECT_EQ(static_cast<double>(0.5f), e);
    // Bytes the writer does not own are carried over unchanged.
    for (std::size_t i : {std::size_t{0}, std::size_t{62}, std::size_t{570}, std::size_t{762}})
        EXPECT_EQ(original[i], saved[i]) << i;

    Harness again(QIMG_FIXED);
    ASSERT_EQ(0, again.Open(saved));
    EXPECT_EQ(3, *again.image().GetSample8(POINT{9, 3}));
    EXPECT_FLOAT_EQ(0.5f, again.params().GetEmissivity());
    // Saving the reopened file reproduces it byte for byte.
    EXPECT_EQ(saved, again.Save("again.img"));
}

TEST(FixedFormat, PicturesOfAnotherSizeAreRefused)
{
    Harness h(QIMG_FIXED);
    ASSERT_EQ(0, h.Open(MakeFixed({})));
    std::vector<BYTE> picture(196 * 100, 9);
    EXPECT_EQ(QERR_SIZE_MISMATCH, h.image().StorePixels(SAMPLES_8BIT, picture.data(), picture.size(), 196, 100, 0, 0, 195, 99));
    EXPECT_EQ(QERR_SIZE_MISMATCH, h.image().StorePixels(SAMPLES_8BIT, picture.data(), picture.size(), 100, 196, 0, 0, 99, 195));
    // y1 = 140 lies past the last row; 100 bytes cannot hold a 140 x 140 picture; after all four
    // refusals, nothing was written.
    EXPECT_EQ(QERR_OUT_OF_RANGE, h.image().StorePixels(SAMPLES_8BIT, picture.data(), 19600, 140, 140, 0, 5, 139, 140));
    EXPECT_EQ(QERR_FAILED, h.image().StorePixels(SAMPLES_8BIT, picture.data(), 100, 140, 140, 0, 0, 139, 139));
    EXPECT_NE(9, *h.image().GetSample8(POINT{0, 0}));
}

TEST(FixedFormat, SavingWithoutDataOrIntoAMissingFolderFails)
{
    Harness h(QIMG_FIXED);
    // With nothing opened there is no data to save, and a missing folder is neither written into
    // nor created.
    EXPECT_EQ(QERR_NO_IMAGE_DATA, h.file().SaveFile(h.dir().wide("x.img").c_str()));
    ASSERT_EQ(0, h.Open(MakeFixed({})));
    EXPECT_NE(0, h.file().SaveFile(h.dir().wide("missing/x.img").c_str()));
    EXPECT_FALSE(std::filesystem::exists(h.dir() / "missing"));
}

TEST(FixedFormat, EveryShortFileIsRefused)
{
    const Bytes file = MakeFixed({});
    // Opens prefixes of the file in 97-byte steps; each must be refused.
    const std::vector<LONG> codes = legacytest::OpenPrefixes(QIMG_FIXED, file, 97);
    for (std::size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(QERR_BAD_FORMAT, codes[i]) << i * 97;
    // In memory, a block cut anywhere decodes to nothing.
    Harness h(QIMG_FIXED);
    // Each in-memory block shorter than the file leaves the image without header and samples, so
    // decoding fails.
    for (DWORD n = 1; n < file.size(); ++n) {
        DWORD size = n;
        ASSERT_EQ(QERR_FAILED, h.file().SetRawData(file.data(), size, TRUE)) << n;
    }
}

TEST(FixedFormat, TwoStreamPicturesAreBottomUpBehindAShiftedHeader)
{
    Harness h(QIMG_FIXED);
    Bytes file = MakeFixed(Plausible());
    // The header stream starts at format offset 2, and the samples are written bottom-up.
    std::vector<BYTE> header(file.begin() + 2, file.begin() + 846);
    std::vector<BYTE> samples(19600);
    for (std::size_t y = 0; y < 140; ++y)
        for (std::size_t x = 0; x < 140; ++x) samples[(139 - y) * 140 + x] = static_cast<BYTE>(y);
    auto& image = h.imageAs<CFixedImage>();
    // 843 bytes is one short of 846 - 2.
    EXPECT_EQ(QERR_BAD_FORMAT, image.AttachStreams(std::span<BYTE>(header).first(843), samples, TRUE));
    ASSERT_EQ(0, image.AttachStreams(header, samples, TRUE));
    ASSERT_EQ(0, image.LoadImage(FALSE));
    EXPECT_EQ(17, *image.GetSample8(POINT{3, 17}));
    // Offset 2 is the first stream byte, the revision; offset 0 lies below the base and reads as
    // 0.
    EXPECT_EQ(1, image.HeaderByte(2) >= 54);
    EXPECT_EQ(0, image.HeaderByte(0));
    const Expected x = Expected::From(Plausible(), static_cast<float>(0.95));
    EXPECT_NEAR(x.Kelvin(100) , h.Convert(100).value, 1e-9);
}

TEST(FixedFormat, TheParametersTheFileLacksTravelWithTheStoredState)
{
    Harness h(QIMG_FIXED, false);
    ASSERT_EQ(0, h.Open(MakeFixed(Plausible())));
    // Humidity and external optics temperature have no header field, so they travel in the archive
    // record written from m_kept.
    ASSERT_EQ(0, h.params().SetRelHum(0.25));
    ASSERT_EQ(0, h.params().SetExtOptTemp(280.0));
    ASSERT_EQ(0, h.image().UpdateConversion());
    const Bytes archive = imgfiletest::StoreInArchive(h.file());
    // Record 1035, version 1.
    const std::uint8_t tagAndVersion[] = {0x0B, 0x04, 0, 0, 1, 0, 0, 0};
    EXPECT_NE(archive.end(), std::search(archive.begin(), archive.end(), std::begin(tagAndVersion), std::end(tagAndVersion)));

    Harness restored(QIMG_FIXED, true);
    ASSERT_EQ(0, imgfiletest::LoadFromArchive(restored.file(), archive));
    // The stored view state chose the image's own parameters; take the file's instead.
    restored.image().SetUseImageObjParams(TRUE);
    ASSERT_EQ(0, restored.file().ReloadImage());
    EXPECT_FLOAT_EQ(0.25f, restored.params().GetRelHum());
    EXPECT_FLOAT_EQ(280.0f, restored.params().GetExtOptTemp());
}

// The older formats' header readers take the file's size and first bytes through these;
// a short file must come back short, never padded, and an unopened handle as a failure.
TEST(BlockFile, FileStartAndSizeOfShortAndEmptyFiles)
{
    qeltest::TempDir dir;
    struct Row {
        const char* name;
        std::size_t fileBytes;
        std::size_t asked;
        std::size_t expected;
    };
    const Row rows[] = {
        {"empty", 0, 8, 0},
        {"shorter than asked", 5, 8, 5},
        {"exactly asked", 8, 8, 8},
        {"longer than asked", 600, 512, 512},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes bytes(row.fileBytes);
        // A non-zero pattern, so unread bytes in the 0xEE-filled output stand out.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
        ASSERT_TRUE(legacysynth::WriteFile((dir / "start.bin").string(), bytes));
        const std::u16string path = dir.wide("start.bin");
        const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        // Sentinels of 99 show whether the helpers set their outputs.
        std::uint64_t size = 99;
        EXPECT_TRUE(qelsdk::FileSizeOf(h, size));
        EXPECT_EQ(size, row.fileBytes);
        // Read twice: each read starts again at the start, wherever the last one left off.
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<BYTE> out(row.asked, 0xEE);
            std::size_t got = 99;
            EXPECT_TRUE(qelsdk::ReadFileStart(h, out, got));
            EXPECT_EQ(got, row.expected);
            EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got), bytes.begin()));
            EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(), [](BYTE b) { return b == 0xEE; }));
        }
        CloseHandle(h);
    }
    std::uint64_t size = 0;
    // Invalid and null handles must fail.
    EXPECT_FALSE(qelsdk::FileSizeOf(INVALID_HANDLE_VALUE, size));
    EXPECT_FALSE(qelsdk::FileSizeOf(nullptr, size));
    std::vector<BYTE> out(4);
    std::size_t got = 0;
    EXPECT_FALSE(qelsdk::ReadFileStart(INVALID_HANDLE_VALUE, out, got));
    EXPECT_EQ(got, 0u);
}

// The readers take blocks at offsets the file's own words give: a read is whole or fails,
// whatever the offset and the read before it.
TEST(BlockFile, ReadAtTakesWholeRunsOrNothing)
{
    qeltest::TempDir dir;
    Bytes bytes(600);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    ASSERT_TRUE(legacysynth::WriteFile((dir / "at.bin").string(), bytes));
    const std::u16string path = dir.wide("at.bin");
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    struct Row {
        const char* name;
        std::uint64_t offset;
        std::size_t asked;
        bool whole;
    };
    // Offsets beyond the end, including 1<<63 and the largest 64-bit value, must fail without
    // partial reads.
    const Row rows[] = {
        {"the start", 0, 16, true},
        {"inside", 300, 200, true},
        {"up to the end", 590, 10, true},
        {"nothing at the end", 600, 0, true},
        {"across the end", 590, 11, false},
        {"past the end", 601, 1, false},
        {"beyond what a position holds", std::uint64_t{1} << 63, 1, false},
        {"the top", ~std::uint64_t{0}, 1, false},
    };
    // Backwards too: each read goes to its own offset wherever the last one left off.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            // The second pass runs the rows in reverse, so no read depends on the position left by
            // the one before.
            const Row& row = rows[pass == 0 ? i : std::size(rows) - 1 - i];
            SCOPED_TRACE(row.name);
            std::vector<BYTE> out(row.asked, 0xEE);
            ASSERT_EQ(row.whole, qelsdk::ReadFileAt(h, row.offset, out));
            if (row.whole) {
                EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(row.offset)));
            }
        }
    }
    CloseHandle(h);
    std::vector<BYTE> out(4);
    EXPECT_FALSE(qelsdk::ReadFileAt(INVALID_HANDLE_VALUE, 0, out));
}
