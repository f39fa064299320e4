#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "TiffSynth.h"
#include "anashapes/ImageAnaItem.h"
#include "anatools/AnaTool.h"
#include "formats/fixed/tests/LegacyHarness.h"
#include "formats/tiff/TiffFile.h"
#include "formats/tiff/TiffTags.h"
#include "imagefile/ImageTypeDetector.h"
#include "imagefile/tests/TestFileFormat.h"

using legacysynth::MakeTiff;
using legacysynth::TiffLayout;
using legacysynth::TiffRecipe;
using legacytest::Bytes;
using legacytest::Harness;
using legacytest::ScopedZone;

namespace {

void put16(Bytes& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    put16(b, at, static_cast<std::uint16_t>(v));
    put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

std::uint16_t get16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

TiffRecipe Recipe(int kind)
{
    TiffRecipe s;
    s.kind = kind;
    if (kind == 32 || kind == 36) {
        s.make = "VOKR 32";
        s.sample = [](int x, int y, int) { return static_cast<std::uint32_t>((7 * x + 13 * y) % 256); };
    } else if (kind == 35) {
        s.sample = [](int x, int y, int) { return static_cast<std::uint32_t>((5 + 9 * x + 17 * y) % 256); };
    }
    return s;
}

// A camera whose 16-bit raw values are the object signal itself: emissivity 1, no
// atmosphere, optics or window; the table rises by 100 per kelvin from -20 C to 235 C.
TiffRecipe Plain33()
{
    TiffRecipe s = Recipe(33);
    s.camera.emissivity100 = 100;
    return s;
}

// The table's temperature (kelvin) of an object signal between its first and last entry.
double PlainKelvin(double s) { return 253.15 + (s - 1000.0) / 100.0; }

}  // namespace

// ---- tag access -------------------------------------------------------------------------

TEST(TiffTags, EntriesAreFoundOnlyInsideTheDirectory)
{
    // "II", 42, directory at 8 with three entries written out of order:
    //   258 SHORT 1 = 16;  256 LONG 1 = 640;  270 ASCII 3 "ab\0" inline;  then next 0.
    Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0,                 //
               3, 0,                                        // entry count
               0x02, 0x01, 3, 0, 1, 0, 0, 0, 16, 0, 0, 0,   // 258
               0x00, 0x01, 4, 0, 1, 0, 0, 0, 0x80, 2, 0, 0, // 256
               0x0E, 0x01, 2, 0, 3, 0, 0, 0, 'a', 'b', 0, 0, // 270
               0, 0, 0, 0,                                  // next directory
               0, 0, 0, 0, 0, 0, 0, 0};                     // the room the search asks for
    using namespace qeltiff;
    // The ascending search stops at 258 before it reaches 256; the linear one finds it.
    EXPECT_FALSE(TiffFindTag(256, b, 0, false));
    ASSERT_TRUE(TiffFindTag(256, b, 0, true));
    EXPECT_EQ(640u, TiffGetInt(256, b, 0, true, 7));
    EXPECT_EQ(16u, TiffGetInt(258, b, 0, false, 7));
    EXPECT_EQ(7u, TiffGetInt(259, b, 0, true, 7));
    EXPECT_EQ("ab", TiffGetText(270, b, 0, true).value_or("?"));
    // A text of 5 bytes lies at its offset; an offset past the end gives none.
    b.insert(b.end(), {'h', 'e', 'l', 'l', 'o'});
    const std::size_t textEntry = 10 + 24;
    put32(b, textEntry + 4, 5);
    put32(b, textEntry + 8, 58);
    EXPECT_EQ("hello", TiffGetText(270, b, 0, true).value_or("?"));
    put32(b, textEntry + 8, 59);
    EXPECT_FALSE(TiffGetText(270, b, 0, true));
    put32(b, textEntry + 8, 0xFFFFFFFE);
    EXPECT_FALSE(TiffGetText(270, b, 0, true));
    // A count of 2 is no single value.
    put32(b, 10 + 4, 2);
    EXPECT_EQ(7u, TiffGetInt(258, b, 0, false, 7));

    // Directories that do not fit: an entry count past the end, an offset near 2^32.
    Bytes lying = b;
    put16(lying, 8, 4);
    lying.resize(8 + 2 + 36 + 4 + 8 + 5);
    EXPECT_FALSE(TiffFindTag(258, lying, 0, true));
    put32(lying, 4, 0xFFFFFFF8);
    EXPECT_FALSE(TiffFindTag(258, lying, 0, true));
    EXPECT_FALSE(TiffDirectoryEnd(lying, 0));
    EXPECT_FALSE(IsLittleEndianTiff(Bytes{'M', 'M', 0, 42, 0, 0, 0, 8}));
}

// ---- detection --------------------------------------------------------------------------

TEST(TiffFormat, DetectorTellsTheFourKindsApart)
{
    struct Row {
        const char* what;
        Bytes bytes;
        LONG type;
    };
    Bytes bigEndian = MakeTiff(Recipe(33));
    bigEndian[0] = bigEndian[1] = 'M';
    // The 8-bit variant of the 16-bit camera with a one-character description still is
    // that camera: its block near the start has the camera's pattern.
    TiffRecipe withDescription = Recipe(35);
    withDescription.description = "";
    TiffLayout layout;
    Bytes described = MakeTiff(withDescription, &layout);
    // Turn the Make entry into an ImageDescription of count 1 (the tags stay ascending).
    put16(described, layout.EntryOf(271), 270);
    put32(described, layout.EntryOf(271) + 4, 1);
    put32(described, layout.EntryOf(271) + 8, 0);
    // A directory beyond the first 512 bytes is not looked at.
    Bytes farDirectory = MakeTiff(Recipe(33));
    put32(farDirectory, 4, 600);
    const Row rows[] = {
        {"type 32", MakeTiff(Recipe(32)), QIMG_TIFF32},
        {"type 33", MakeTiff(Recipe(33)), QIMG_TIFF33},
        {"type 35", MakeTiff(Recipe(35)), QIMG_TIFF35},
        {"type 36", MakeTiff(Recipe(36)), QIMG_TIFF36},
        {"35 with a one-character description", described, QIMG_TIFF35},
        {"big-endian", bigEndian, 0},
        {"directory past 512", farDirectory, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.type, legacytest::Detect(row.bytes));
    }
    // A sequence of three frames.
    TiffRecipe seq = Recipe(33);
    seq.frames = 3;
    const Bytes three = MakeTiff(seq);
    LONG frames = 0;
    EXPECT_EQ(QIMG_TIFF33, qeltiff::DetectTiffBytes(std::span(three).first(512), three.size(), &frames));
    EXPECT_EQ(3, frames);
}

// ---- type 33 ----------------------------------------------------------------------------

TEST(TiffFormat, Type33OpensWithItsCameraInformation)
{
    ScopedZone utc("UTC");
    TiffRecipe s = Plain33();
    s.camera.model = 3;
    s.camera.lensFilter = 0x23;
    s.zoom50 = 0;
    s.camera.zoomRate = (2 << 5) | 0x10;
    Harness h(QIMG_TIFF33);
    ASSERT_EQ(0, h.Open(MakeTiff(s), "image.tif"));
    CIRImage& image = h.image();
    EXPECT_EQ(16, image.GetWidth());
    EXPECT_EQ(12, image.GetHeight());
    EXPECT_EQ(SAMPLES_16BIT, image.GetSampleKind());
    EXPECT_EQ(12000 + 500 * 5 + 300 * 7, *image.GetSample16(POINT{5, 7}));
    EXPECT_EQ(nullptr, image.GetSample16(POINT{16, 0}));
    EXPECT_EQ("ZT ZT 200", image.GetCamera());
    EXPECT_EQ("4711", image.GetSerial());
    EXPECT_EQ("2", image.GetLens());
    EXPECT_EQ("5.1 Glass", image.GetFilter());
    // 1998-07-14, the stored hour 9 read as 10:30:15.
    EXPECT_EQ(900412215, image.GetImageTime());
    float zoom = 0, px = 0, py = 0;
    image.GetZoom(zoom, px, py);
    EXPECT_FLOAT_EQ(2.0f, zoom);
    LONG lo = 0, hi = 0;
    image.GetStoredRawRange(lo, hi);
    EXPECT_EQ(10000, lo);
    EXPECT_EQ(30000, hi);
    EXPECT_EQ(u"tif", h.file().GetDefaultExtension());

    // Model names, lens and filter texts by their codes.
    struct Row {
        BYTE model, lensFilter;
        const char* camera;
        const char* lens;
        const char* filter;
    };
    const Row rows[] = {
        {10, 0x01, "ZT", "32", "-"},         {14, 0x12, "-", "16", "3.9"},       {18, 0x31, "ZT ZT 600", "25", "Flame"},
        {19, 0x83, "ZT ZT 610", "55", "ND"}, {0, 0xF6, "ZT ZT 100", "Microscope", "Custom"},
        {1, 0x48, "ZT ZT 110", "4", "3.4"},  {2, 0x5F, "ZT ZT 120", "Custom", "-"}, {3, 0x05, "ZT ZT 200", "-", "-"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.camera);
        s.camera.model = row.model;
        s.camera.lensFilter = row.lensFilter;
        Harness h2(QIMG_TIFF33);
        ASSERT_EQ(0, h2.Open(MakeTiff(s), "image.tif"));
        EXPECT_EQ(row.camera, h2.image().GetCamera());
        EXPECT_EQ(row.lens, h2.image().GetLens());
        EXPECT_EQ(row.filter, h2.image().GetFilter());
    }
}

TEST(TiffFormat, Type33TemperaturesFollowTheCalibrationTable)
{
    Harness h(QIMG_TIFF33);
    ASSERT_EQ(0, h.Open(MakeTiff(Plain33()), "image.tif"));
    EXPECT_EQ(OUT_TEMP + LONG{TUNIT_K}, h.image().GetOutputType());
    // Raw = object signal; the table gives 1 K per 100.
    for (WORD raw : {3000, 12000, 12345, 25000}) {
        SCOPED_TRACE(raw);
        const AnaValue v = h.Convert(raw);
        EXPECT_NEAR(PlainKelvin(raw), v.value, 1e-9);
        EXPECT_EQ(VSTATE_VALUE, v.state);
    }
    struct Row {
        WORD raw;
        double kelvin;
        LONG state;
    };
    const Row states[] = {
        {900, 253.15, VSTATE_BELOW},             // at or below the table's low temperature
        {1500, PlainKelvin(1500), VSTATE_UNCERTAIN},  // below the lower valid temperature (0 C)
        {26500, 508.15, VSTATE_ABOVE},           // at or above the high temperature
    };
    for (const Row& row : states) {
        SCOPED_TRACE(row.raw);
        const AnaValue v = h.Convert(row.raw);
        EXPECT_NEAR(row.kelvin, v.value, 1e-9);
        EXPECT_EQ(row.state, v.state);
    }
    LONG code = OUT_TEMP + LONG{TUNIT_C};
    ASSERT_EQ(0, h.image().SetOutputType(code, TRUE));
    EXPECT_NEAR(PlainKelvin(12000) - 273.15, h.Convert(12000).value, 1e-9);
    EXPECT_EQ(12000, h.image().ValueToRaw(PlainKelvin(12000) - 273.15));
    code = OUT_TEMP + LONG{TUNIT_F};
    ASSERT_EQ(0, h.image().SetOutputType(code, TRUE));
    EXPECT_NEAR(PlainKelvin(12000) * 1.8 - 459.67, h.Convert(12000).value, 1e-9);
    code = OUT_OBJSIG;
    ASSERT_EQ(0, h.image().SetOutputType(code, TRUE));
    EXPECT_NEAR(12000.0, h.Convert(12000).value, 1e-9);
    EXPECT_EQ(VSTATE_ABOVE, h.Convert(40000).state);
    code = OUT_SIGNAL;
    ASSERT_EQ(0, h.image().SetOutputType(code, TRUE));
    EXPECT_EQ(777.0, h.Convert(777).value);
    // The pixel path reads the same table.
    code = OUT_TEMP + LONG{TUNIT_K};
    ASSERT_EQ(0, h.image().SetOutputType(code, TRUE));
    AnaValues out{};
    const POINT pt{3, 4};
    ASSERT_EQ(0, h.image().GetValueAt(&pt, out, nullptr));
    EXPECT_NEAR(PlainKelvin(12000 + 1500 + 1200), out.slot[ANASLOT_MIN].value, 1e-3);
}

TEST(TiffFormat, Type33ObjectParametersEnterGainAndOffset)
{
    TiffRecipe s = Plain33();
    s.camera.emissivity100 = 80;
    s.camera.ambC = 40;        // table signal 1000 + 100 x 60
    s.camera.window43 = 100;   // window transmission 100 x 90 x 0.0001
    s.camera.window44 = 90;
    s.camera.windowC = 30;     // 30.25 C: table signal 1000 + 100 x 50.25
    s.camera.windowHundredths = 25;
    s.estTrans100 = 100;
    Harness h(QIMG_TIFF33);
    ASSERT_EQ(0, h.Open(MakeTiff(s), "image.tif"));
    EXPECT_FLOAT_EQ(0.8f, h.params().GetEmissivity());
    const double e = static_cast<float>(0.8);
    const double tw = 0.9;
    const double samb = 7000.0;
    const double swin = 6025.0;
    const double gain = 1.0 / (e * tw);
    const double offset = (1 - e) / e * samb + (1 - tw) / (e * tw) * swin;
    for (WORD raw : {10000, 14000}) {
        SCOPED_TRACE(raw);
        EXPECT_NEAR(PlainKelvin(gain * raw - offset), h.Convert(raw).value, 1e-5);
    }
    // A temperature goes back to its raw value.
    EXPECT_EQ(14000, h.image().ValueToRaw(h.Convert(14000).value));
}

TEST(TiffFormat, AFallingCalibrationEntryTakesItsPredecessorsValue)
{
    TiffRecipe s = Plain33();
    s.calibration.table = [](int i) { return static_cast<std::uint16_t>(i == 50 ? 0 : 1000 + 100 * i); };
    Harness h(QIMG_TIFF33);
    ASSERT_EQ(0, h.Open(MakeTiff(s), "image.tif"));
    // Entry 50 reads 5900 (entry 49): 5950 lies a quarter into the segment 50..51.
    EXPECT_NEAR(253.15 + 50.25, h.Convert(5950).value, 1e-9);
    EXPECT_NEAR(253.15 + 50.0, h.Convert(5900).value, 1e-9);
}

TEST(TiffFormat, TheAtmosphericTableGivesTheTransmission)
{
    legacysynth::TiffAtmRecipe atm;
    TiffRecipe s = Plain33();
    s.atmTable = legacysynth::MakeTiffAtmTable(atm);
    s.camera.atmC = 15;
    s.camera.humidity100 = 50;
    s.camera.distance = 2;
    // 15 C lies 1.75 points up the curve (5 .. 10): 8.75; water 0.5 x 8.75 = 4.375 is
    // 0.4375 of the first water step; 2 m = 20 tenths is 0.2 of the first distance step.
    // Row 0: 1000 - 20 x 0.4375 = 991.25; row 1: 891.25; blended: 971.25 per mille.
    const double tau = 0.97125;
    Harness h(QIMG_TIFF33);
    ASSERT_EQ(0, h.Open(MakeTiff(s), "image.tif"));
    EXPECT_NEAR(tau, h.params().GetComputedTransmission(), 1e-6);
    const double satm = 1000.0 + 100.0 * 35.0;
    const double expected = PlainKelvin(12000.0 / tau - (1 - tau) / tau * satm);
    EXPECT_NEAR(expected, h.Convert(12000).value, 1e-4);

    struct Row {
        const char* what;
        std::function<void(TiffRecipe&)> change;
    };
    const Row ones[] = {
        {"a filter that does not ask for the table", [](TiffRecipe& t) { t.camera.lensFilter = 0x21; }},
        {"a table of another kind", [](TiffRecipe& t) { t.atmTable[2] = 1; }},
        {"a curve of one point", [](TiffRecipe& t) { t.atmTable[14] = 1; }},
        {"a distance grid past the table", [](TiffRecipe& t) { t.atmTable[22] = 0xF0; }},
        {"a transmission table past the end", [](TiffRecipe& t) { t.atmTable[35] = 0x7F; }},
    };
    for (const Row& row : ones) {
        SCOPED_TRACE(row.what);
        TiffRecipe t = s;
        row.change(t);
        Harness other(QIMG_TIFF33);
        ASSERT_EQ(0, other.Open(MakeTiff(t), "image.tif"));
        EXPECT_NEAR(1.0, other.params().GetComputedTransmission(), 1e-6);
    }
    // With a filter code of 8x the table still counts.
    TiffRecipe nd = s;
    nd.camera.lensFilter = 0x81;
    Harness h3(QIMG_TIFF33);
    ASSERT_EQ(0, h3.Open(MakeTiff(nd), "image.tif"));
    EXPECT_NEAR(tau, h3.params().GetComputedTransmission(), 1e-6);
}

TEST(TiffFormat, Type33SpotsBecomeItemsWithTheirDifference)
{
    TiffRecipe s = Plain33();
    s.camera.spotsValid = 2;
    s.camera.spot1[0] = 1, s.camera.spot1[1] = 3, s.camera.spot1[2] = 4;
    s.camera.spot2[0] = 1, s.camera.spot2[1] = 9, s.camera.spot2[2] = 10;
    s.camera.refRaw = 12000;
    Harness h(QIMG_TIFF33);
    ASSERT_EQ(0, h.Open(MakeTiff(s), "image.tif"));
    auto& items = h.file().GetAnaItems();
    ASSERT_EQ(3u, items.size());
    const auto& diff = static_cast<const CImageAnaItem&>(*items[2]);
    EXPECT_EQ(ANA_DIFF, diff.nType);
    EXPECT_EQ(6, diff.points[0].x);
    EXPECT_EQ(7, diff.points[0].y);
    // Absolute 0, two analyses, spot types, numbers 1 and 2, value codes 2.
    const std::uint32_t words[] = {0, 1, 1, ANA_SPOT, ANA_SPOT, 1, 2, 2, 2};
    EXPECT_EQ(0, std::memcmp(words, diff.operandBlock.data(), sizeof words));
    EXPECT_EQ(2, static_cast<const CImageAnaItem&>(*items[1]).nNumber);
    EXPECT_EQ(9, static_cast<const CImageAnaItem&>(*items[1]).points[0].x);
    // The reference temperature is the table's temperature of the raw value at 61.
    EXPECT_NEAR(PlainKelvin(12000), h.params().GetRefTemp(), 1e-3);

    s.camera.spotsValid = 1;
    Harness h2(QIMG_TIFF33);
    ASSERT_EQ(0, h2.Open(MakeTiff(s), "image.tif"));
    EXPECT_TRUE(h2.file().GetAnaItems().empty());
}

TEST(TiffFormat, ASequenceOfFramesIsReadFrameByFrame)
{
    TiffRecipe s = Plain33();
    s.frames = 3;
    Harness h(QIMG_TIFF33);
    ASSERT_EQ(0, h.Open(MakeTiff(s), "seq.tif"));
    EXPECT_TRUE(h.file().IsSeqFile());
    EXPECT_EQ(3, h.file().GetNumberOfImages());
    EXPECT_EQ(12000, *h.image().GetSample16(POINT{0, 0}));
    ASSERT_EQ(0, h.file().MoveTo(2));
    EXPECT_EQ(12000 + 22, *h.image().GetSample16(POINT{0, 0}));
    EXPECT_EQ(QERR_NO_NEXT_IMAGE, h.file().MoveTo(3));
}

// Every frame is cut at the stride the first frame's layout gives; saved on its own it is
// read by its own layout. A frame whose own layout gives another size, or whose strip lies
// over its header or directory, would open and save, and the saved file would not open:
// such a frame is refused when it is read.
TEST(TiffFormat, AFrameWhoseOwnLayoutDoesNotFitTheSequenceIsRefused)
{
    TiffLayout l;
    const Bytes good = MakeTiff([] {
        TiffRecipe s = Plain33();
        s.frames = 3;
        return s;
    }(), &l);
    const std::size_t stride = l.frameSize;
    const std::size_t dirBytes = 2 + 12 * l.entryCount + 4;
    ASSERT_EQ(3 * stride, good.size());
    ASSERT_EQ(1u, l.strips.size());
    // The frame saved on its own opens again.
    {
        Harness h(QIMG_TIFF33);
        ASSERT_EQ(0, h.Open(good, "seq.tif"));
        ASSERT_EQ(0, h.file().MoveTo(1));
        LONG r = -1;
        const Bytes saved = h.Save("frame.tif", &r);
        ASSERT_EQ(0, r);
        EXPECT_EQ(stride, saved.size());
        Harness again(QIMG_TIFF33);
        EXPECT_EQ(0, again.Open(saved, "frame.tif"));
    }
    struct Row {
        const char* what;
        std::size_t frame;
        std::function<void(Bytes&, std::size_t)> lie;  // given the frame's offset in the file
    };
    const Row rows[] = {
        {"strip inside its own directory", 1,
         [&](Bytes& b, std::size_t at) { put32(b, at + l.EntryOf(273) + 8, static_cast<std::uint32_t>(l.ifd + 2)); }},
        {"strip two bytes early: a frame two bytes short", 2,
         [&](Bytes& b, std::size_t at) { put32(b, at + l.EntryOf(273) + 8, static_cast<std::uint32_t>(l.strips[0] - 2)); }},
        {"directory moved into its strip", 1,
         [&](Bytes& b, std::size_t at) {
             std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(at + l.ifd), dirBytes,
                         b.begin() + static_cast<std::ptrdiff_t>(at + l.strips[0]));
             put32(b, at + 4, static_cast<std::uint32_t>(l.strips[0]));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Bytes bytes = good;
        row.lie(bytes, row.frame * stride);
        Harness h(QIMG_TIFF33);
        ASSERT_EQ(0, h.Open(bytes, "seq.tif"));
        // The other frames read as before.
        ASSERT_EQ(0, h.file().MoveTo(row.frame == 1 ? 2 : 1));
        EXPECT_EQ(QERR_BAD_FORMAT, h.file().MoveTo(static_cast<LONG>(row.frame)));
    }
}

TEST(TiffFormat, StripsAreReadWhereverTheyLie)
{
    // Seventeen strips of one row and one of the rest: every row is where its strip says.
    for (std::uint32_t rows : {1u, 5u}) {
        SCOPED_TRACE(rows);
        TiffRecipe s = Plain33();
        s.height = 17;
        s.rowsPerStrip = rows;
        Harness h(QIMG_TIFF33);
        ASSERT_EQ(0, h.Open(MakeTiff(s), "strips.tif"));
        for (LONG y : {0, 5, 16}) EXPECT_EQ(12000 + 500 * 2 + 300 * y, *h.image().GetSample16(POINT{2, y})) << y;
        // Samples in several strips are not replaced in place.
        std::vector<WORD> samples(16 * 17, 1);
        EXPECT_EQ(QERR_SIZE_MISMATCH, h.image().StorePixels(SAMPLES_16BIT, samples.data(), samples.size() * 2, 16, 17, 0, 0, 15, 16));
    }
}

// ---- type 35 ----------------------------------------------------------------------------

TEST(TiffFormat, Type35SamplesStandForTheCamerasScale)
{
    TiffRecipe s = Recipe(35);
    s.camera.emissivity100 = 100;
    Harness h(QIMG_TIFF35);
    ASSERT_EQ(0, h.Open(MakeTiff(s), "image.tif"));
    EXPECT_EQ(SAMPLES_8BIT, h.image().GetSampleKind());
    EXPECT_EQ(nullptr, h.image().GetSample16(POINT{0, 0}));
    EXPECT_EQ((5 + 9 * 3 + 17 * 2) % 256, *h.image().GetSample8(POINT{3, 2}));
    const double k = 20000.0 / 255.0;
    for (WORD v : {2, 100, 150, 200}) {
        SCOPED_TRACE(v);
        const AnaValue got = h.Convert(v);
        EXPECT_NEAR(PlainKelvin(v * k + 10000.0), got.value, 1e-9);
        EXPECT_EQ(VSTATE_VALUE, got.state);
        EXPECT_EQ(v, h.image().ValueToRaw(got.value));
    }
    EXPECT_EQ(VSTATE_BELOW, h.Convert(1).state);
    EXPECT_EQ(VSTATE_ABOVE, h.Convert(255).state);
    LONG lo = 0, hi = 0;
    h.image().GetStoredRawRange(lo, hi);
    EXPECT_EQ(1, lo);
    EXPECT_EQ(255, hi);
}

// ---- type 32 ----------------------------------------------------------------------------

TEST(TiffFormat, Type32ConvertsThroughItsSignalTable)
{
    ScopedZone utc("UTC");
    TiffRecipe s = Recipe(32);
    Harness h(QIMG_TIFF32);
    ASSERT_EQ(0, h.Open(MakeTiff(s), "image.tif"));
    auto& image = h.imageAs<CTiffImage32>();
    ASSERT_TRUE(image.IsRadiometric());
    EXPECT_EQ("ZT", image.GetCamera());
    EXPECT_EQ("BEEF", image.GetSerial());
    EXPECT_EQ("1X", image.GetLens());
    EXPECT_EQ("OPEN  NORM", image.GetFilter());
    EXPECT_EQ(900412215, image.GetImageTime());
    // The table's ends: -250 C is entry 0; 402.8 C and above the top signal.
    EXPECT_NEAR(0.0, image.TableSignal(23.15), 1e-9);
    EXPECT_DOUBLE_EQ(65535.0, image.TableSignal(402.8 + 273.15));
    EXPECT_DOUBLE_EQ(65535.0, image.TableSignal(500 + 273.15));
    EXPECT_NEAR(100.0 * 105.46875, image.TableSignal(20 + 273.15), 1e-9);

    // Emissivity 0.9 and the block's ambient 20 C (no transmission): the sample's signal is
    // sample x span / (0.9 x 256) + (level - span / 2) / 0.9 - 0.1 x Samb / 0.9.
    const double e = static_cast<float>(0.9);
    const double samb = 10546.875;
    const double gain = 2560.0 / (e * 256.0);
    const double offset = (12800.0 - 1280.0) / e - (1 - e) * samb / e;
    EXPECT_NEAR(293.15, h.params().GetAmbTemp(), 1e-4);
    EXPECT_FLOAT_EQ(293.15f, image.KeptValue(CTiffImage::KEPT_ATM));
    for (WORD v : {10, 100, 250}) {
        SCOPED_TRACE(v);
        const double signal = v * gain + offset;
        EXPECT_NEAR(signal / 100.0 * 2.56 - 250.0 + 273.15, h.Convert(v).value, 1e-4);
        EXPECT_EQ(v, h.image().ValueToRaw(h.Convert(v).value));
    }
    LONG code = OUT_OBJSIG;
    ASSERT_EQ(0, h.image().SetOutputType(code, TRUE));
    EXPECT_NEAR(100 * gain + offset, h.Convert(100).value, 1e-3);

    // Extended range, other lens and an empty Model text.
    s.camera32.flags = 0x04;
    s.camera32.lensBits = 0x0200;
    s.model = "";
    s.camera32.layout = 7;
    s.camera32.second = 2;
    Harness h2(QIMG_TIFF32);
    ASSERT_EQ(0, h2.Open(MakeTiff(s), "image.tif"));
    auto& image2 = h2.imageAs<CTiffImage32>();
    EXPECT_EQ("OPEN  XT RNG", image2.GetFilter());
    EXPECT_EQ("-", image2.GetLens());
    EXPECT_EQ("-", image2.GetCamera());
    EXPECT_DOUBLE_EQ(0.0, image2.TableSignal(273.15 - 2500.0));
    EXPECT_NEAR(100.0 * 100.0, image2.TableSignal(273.15 + 60.0), 1e-9);
}

TEST(TiffFormat, OnlyTheCameraMakersMakeTextsPass)
{
    struct Row {
        const char* make;
        bool withMake;
        LONG code;
    };
    const Row rows[] = {
        {"VOKR ", true, 0}, {"Ostrin Inc", true, 0}, {"", false, 0}, {"VOKR", true, QERR_BAD_FORMAT},
        {"Other", true, QERR_BAD_FORMAT},
    };
    for (int kind : {32, 36}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::to_string(kind) + " " + row.make);
            TiffRecipe s = Recipe(kind);
            s.make = row.make;
            s.withMake = row.withMake;
            Harness h(kind);
            EXPECT_EQ(row.code, h.Open(MakeTiff(s), "image.tif"));
        }
    }
}

// ---- type 36 ----------------------------------------------------------------------------

TEST(TiffFormat, Type36ShowsItsSamples)
{
    Harness h(QIMG_TIFF36);
    ASSERT_EQ(0, h.Open(MakeTiff(Recipe(36)), "image.tif"));
    EXPECT_EQ(OUT_SIGNAL + LONG{TUNIT_K}, h.image().GetOutputType());
    EXPECT_EQ(40.0, h.Convert(40).value);
    EXPECT_EQ("*", h.image().GetCamera());
    // Every request is answered with signal in the unit asked for: the samples are never
    // shown as a temperature or an object signal.
    for (const LONG asked : {LONG{OUT_TEMP}, LONG{OUT_TEMP} + TUNIT_F, LONG{OUT_OBJSIG} + TUNIT_K, LONG{OUT_DTEMP}}) {
        LONG code = asked;
        EXPECT_EQ(QERR_OUTPUT_REJECTED, h.image().SetOutputType(code, TRUE)) << asked;
        EXPECT_EQ(OUT_SIGNAL + qelrad::TempUnitOf(asked), code) << asked;
        EXPECT_EQ(40.0, h.Convert(40).value) << asked;
    }
    EXPECT_NEAR(static_cast<double>(std::time(nullptr)), static_cast<double>(h.image().GetImageTime()), 60.0);
}

// ---- saving in place ----------------------------------------------------------------------

TEST(TiffFormat, SavingEditsTheFilesBytesInPlaceAndReopensTheSame)
{
    for (int kind : {32, 33, 35, 36}) {
        SCOPED_TRACE(kind);
        TiffLayout layout;
        const Bytes original = MakeTiff(Recipe(kind), &layout);
        Harness h(kind, false);
        ASSERT_EQ(0, h.Open(original, "image.tif"));
        // The picture turned: 12 columns of 16 rows.
        const std::size_t bps = kind == 33 ? 2 : 1;
        std::vector<BYTE> picture(12 * 16 * bps);
        for (std::size_t i = 0; i < 12 * 16; ++i) {
            picture[i * bps] = static_cast<BYTE>(i % 251);
            if (bps == 2) picture[i * bps + 1] = static_cast<BYTE>(0x30 + i % 7);
        }
        const LONG mode = bps == 2 ? SAMPLES_16BIT : SAMPLES_8BIT;
        ASSERT_EQ(0, h.image().StorePixels(mode, picture.data(), picture.size(), 12, 16, 0, 0, 11, 15));
        ASSERT_EQ(0, h.params().SetEmissivity(0.5));
        ASSERT_EQ(0, h.image().UpdateConversion());
        LONG r = -1;
        const Bytes saved = h.Save("saved.tif", &r);
        ASSERT_EQ(0, r);
        ASSERT_EQ(original.size(), saved.size());
        // Width and length entries, samples and (radiometric kinds) the emissivity byte.
        EXPECT_EQ(12u, get16(saved, layout.EntryOf(256) + 8));
        EXPECT_EQ(16u, get16(saved, layout.EntryOf(257) + 8));
        EXPECT_EQ(0, std::memcmp(picture.data(), saved.data() + layout.strips[0], picture.size()));
        if (kind == 33 || kind == 35) {
            EXPECT_EQ(50, saved[layout.camera + 12]);
            EXPECT_EQ(16u, get16(saved, layout.EntryOf(278) + 8));
        }
        if (kind == 32) {
            EXPECT_EQ(50, saved[layout.camera32 + 2 + 14]);
        }
        // Nothing else moved.
        std::size_t changed = 0;
        for (std::size_t i = 0; i < saved.size(); ++i) changed += saved[i] != original[i];
        EXPECT_LE(changed, picture.size() + 16);

        Harness again(kind);
        ASSERT_EQ(0, again.Open(saved, "again.tif"));
        EXPECT_EQ(12, again.image().GetWidth());
        EXPECT_EQ(16, again.image().GetHeight());
        const POINT pt{5, 9};
        const std::size_t i = 9 * 12 + 5;
        if (bps == 2) {
            EXPECT_EQ(picture[2 * i] | (picture[2 * i + 1] << 8), *again.image().GetSample16(pt));
        } else {
            EXPECT_EQ(picture[i], *again.image().GetSample8(pt));
        }
        if (kind != 36) {
            EXPECT_FLOAT_EQ(0.5f, again.params().GetEmissivity());
        }
        EXPECT_EQ(saved, again.Save("again2.tif"));
    }
}

TEST(TiffFormat, PicturesOfAnotherSizeAreRefused)
{
    Harness h(QIMG_TIFF32);
    ASSERT_EQ(0, h.Open(MakeTiff(Recipe(32)), "image.tif"));
    std::vector<BYTE> picture(16 * 13, 1);
    EXPECT_EQ(QERR_SIZE_MISMATCH, h.image().StorePixels(SAMPLES_8BIT, picture.data(), picture.size(), 16, 13, 0, 0, 15, 12));
    EXPECT_EQ(QERR_OUT_OF_RANGE, h.image().StorePixels(SAMPLES_8BIT, picture.data(), 192, 16, 12, 0, 3, 15, 12));
    EXPECT_EQ(QERR_FAILED, h.image().StorePixels(SAMPLES_8BIT, picture.data(), 100, 16, 12, 0, 0, 15, 11));
    Harness empty(QIMG_TIFF33);
    EXPECT_EQ(QERR_NO_IMAGE_DATA, empty.file().SaveFile(empty.dir().wide("x.tif").c_str()));
}

TEST(TiffFormat, AShortMakeTextAsParameterBlockIsWrittenOnlyInsideItself)
{
    // Without the parameter tag the Make text holds the parameters; a text of three
    // characters lies inside its entry, and the zoom written back must not reach the
    // directory.
    TiffRecipe s = Plain33();
    s.withParamBlock = false;
    s.make = "VOK";
    s.camera.zoomRate = 3 << 5;
    TiffLayout layout;
    const Bytes original = MakeTiff(s, &layout);
    Harness h(QIMG_TIFF33, false);
    ASSERT_EQ(0, h.Open(original, "image.tif"));
    float zoom = 0, px = 0, py = 0;
    h.image().GetZoom(zoom, px, py);
    EXPECT_FLOAT_EQ(3.0f, zoom);
    ASSERT_EQ(0, h.image().UpdateConversion());
    LONG r = -1;
    const Bytes saved = h.Save("saved.tif", &r);
    ASSERT_EQ(0, r);
    for (std::size_t i = 0; i < layout.camera; ++i) EXPECT_EQ(original[i], saved[i]) << i;

    // A long Make text takes the zoom (x 50) at its byte 8; bytes 6.. are cleared only in
    // the parameters read from it.
    s.make = "VOKR param text!!";
    const Bytes longMake = MakeTiff(s, &layout);
    Harness h2(QIMG_TIFF33);
    ASSERT_EQ(0, h2.Open(longMake, "image.tif"));
    const Bytes saved2 = h2.Save("saved2.tif");
    EXPECT_EQ(150, saved2[layout.make + 8]);
    EXPECT_EQ(longMake[layout.make + 7], saved2[layout.make + 7]);
}

TEST(TiffFormat, KeptParametersOfType32TravelWithTheStoredState)
{
    Harness h(QIMG_TIFF32, false);
    ASSERT_EQ(0, h.Open(MakeTiff(Recipe(32)), "image.tif"));
    ASSERT_EQ(0, h.params().SetRelHum(0.25));
    ASSERT_EQ(0, h.params().SetDistance(7.0));
    ASSERT_EQ(0, h.image().UpdateConversion());
    const Bytes archive = imgfiletest::StoreInArchive(h.file());
    // Record 1008, version 1.
    const std::uint8_t tagAndVersion[] = {0xF0, 0x03, 0, 0, 1, 0, 0, 0};
    EXPECT_NE(archive.end(), std::search(archive.begin(), archive.end(), std::begin(tagAndVersion), std::end(tagAndVersion)));
    Harness restored(QIMG_TIFF32, true);
    ASSERT_EQ(0, imgfiletest::LoadFromArchive(restored.file(), archive));
    restored.image().SetUseImageObjParams(TRUE);
    ASSERT_EQ(0, restored.file().ReloadImage());
    EXPECT_FLOAT_EQ(0.25f, restored.params().GetRelHum());
    EXPECT_FLOAT_EQ(7.0f, restored.params().GetDistance());
}

// ---- lying files ------------------------------------------------------------------------------

TEST(TiffFormat, LyingCountsAndOffsetsAreRefused)
{
    struct Row {
        const char* what;
        int kind;
        std::function<void(Bytes&, const TiffLayout&)> lie;
        LONG code;
    };
    const auto entry = [](const TiffLayout& l, std::uint16_t tag) { return l.EntryOf(tag); };
    const Row rows[] = {
        {"strip past the end", 33, [&](Bytes& b, const TiffLayout& l) { put32(b, entry(l, 273) + 8, 0xFFFFFF00); }, QERR_BAD_FORMAT},
        {"no StripOffsets value", 33, [&](Bytes& b, const TiffLayout& l) { put32(b, entry(l, 273) + 8, 0); }, QERR_FAILED},
        {"no StripOffsets", 32, [&](Bytes& b, const TiffLayout& l) { put16(b, entry(l, 273), 274); }, QERR_FAILED},
        {"width beyond the file", 33, [&](Bytes& b, const TiffLayout& l) { put32(b, entry(l, 256) + 8, 0x7FFFFFFF); }, QERR_BAD_FORMAT},
        {"width and height that wrap", 32,
         [&](Bytes& b, const TiffLayout& l) {
             put32(b, entry(l, 256) + 8, 0x10000);
             put32(b, entry(l, 257) + 8, 0x10000);
         },
         QERR_BAD_FORMAT},
        {"zero height", 35, [&](Bytes& b, const TiffLayout& l) { put32(b, entry(l, 257) + 8, 0); }, QERR_BAD_FORMAT},
        {"camera block past the end", 33, [&](Bytes& b, const TiffLayout& l) { put32(b, entry(l, 34530) + 8, static_cast<std::uint32_t>(b.size() - 10)); }, QERR_BAD_FORMAT},
        {"camera block at 2^32 - 4", 35, [&](Bytes& b, const TiffLayout& l) { put32(b, entry(l, 34530) + 8, 0xFFFFFFFC); }, QERR_BAD_FORMAT},
        {"camera block marked", 33, [&](Bytes& b, const TiffLayout& l) { b[l.camera] = 1; }, QERR_BAD_FORMAT},
        {"calibration past the end", 33, [&](Bytes& b, const TiffLayout& l) { put32(b, entry(l, 34531) + 8, static_cast<std::uint32_t>(b.size() - 100)); }, QERR_BAD_FORMAT},
        {"calibration without range", 33, [&](Bytes& b, const TiffLayout& l) { put16(b, l.calibration + 22, static_cast<std::uint16_t>(-20)); }, QERR_BAD_FORMAT},
        {"no rows per strip", 33, [&](Bytes& b, const TiffLayout& l) { put32(b, entry(l, 278) + 8, 0); }, QERR_BAD_FORMAT},
        {"sixteen bits in an 8-bit kind", 36, [&](Bytes& b, const TiffLayout& l) { put16(b, entry(l, 258) + 8, 16); }, QERR_BAD_FORMAT},
        {"camera block after a far directory end", 32, [&](Bytes& b, const TiffLayout& l) { put16(b, l.camera32 + 2, 0xFFFF); put16(b, l.camera32, 9); }, QERR_BAD_FORMAT},
        {"directory past the file", 32, [&](Bytes& b, const TiffLayout&) { put32(b, 4, 0xFFFFFFF0); }, QERR_FAILED},
        {"entry count past the file", 33, [&](Bytes& b, const TiffLayout&) { put16(b, 8, 0xFFFF); }, QERR_FAILED},
        {"strip count too small", 33,
         [&](Bytes& b, const TiffLayout& l) { put32(b, entry(l, 278) + 8, 1); }, QERR_BAD_FORMAT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TiffLayout layout;
        Bytes bytes = MakeTiff(Recipe(row.kind), &layout);
        row.lie(bytes, layout);
        Harness h(row.kind);
        EXPECT_EQ(row.code, h.Open(bytes, "lying.tif"));
    }
}

TEST(TiffFormat, EveryPrefixOfAFileIsRefusedCleanly)
{
    for (int kind : {32, 33, 35, 36}) {
        SCOPED_TRACE(kind);
        TiffRecipe s = Recipe(kind);
        s.height = 40;
        if (kind == 33) s.atmTable = legacysynth::MakeTiffAtmTable({});
        const Bytes file = MakeTiff(s);
        const std::vector<LONG> codes = legacytest::OpenPrefixes(kind, file, 7);
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const std::size_t n = i * 7;
            // A single type-33 frame may lack its closing byte.
            if (kind == 33 && n + 1 == file.size()) continue;
            EXPECT_NE(0, codes[i]) << n;
        }
    }
}

// The zoom and the estimated transmission are written back into the parameter block, the
// object parameters into the camera block and stored pixels into the strip: a block that
// lies over the header or the directory would have them rewrite it, and the saved file
// would not open. Such a file is refused on opening.
TEST(TiffFormat, BlocksWrittenBackMayNotLieOverTheDirectory)
{
    struct Row {
        const char* what;
        std::function<void(Bytes&, const TiffLayout&)> lie;
    };
    const Row rows[] = {
        {"parameter block inline in its entry",
         [](Bytes& b, const TiffLayout& l) {
             put16(b, l.EntryOf(34221) + 2, 1);  // BYTE
             put32(b, l.EntryOf(34221) + 4, 4);
         }},
        {"parameter block at the directory", [](Bytes& b, const TiffLayout& l) { put32(b, l.EntryOf(34221) + 8, static_cast<std::uint32_t>(l.ifd)); }},
        {"parameter block over the directory's end",
         [](Bytes& b, const TiffLayout& l) {
             put32(b, l.EntryOf(34221) + 8, static_cast<std::uint32_t>(l.ifd + 2 + 12 * l.entryCount - 4));
         }},
        {"parameter block at the header", [](Bytes& b, const TiffLayout& l) { put32(b, l.EntryOf(34221) + 8, 0); }},
        {"camera block inside an entry", [](Bytes& b, const TiffLayout& l) { put32(b, l.EntryOf(34530) + 8, static_cast<std::uint32_t>(l.EntryOf(256) + 3)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TiffLayout layout;
        Bytes bytes = MakeTiff(Plain33(), &layout);
        row.lie(bytes, layout);
        Harness h(QIMG_TIFF33);
        EXPECT_EQ(QERR_FAILED, h.Open(bytes, "lying.tif"));
    }
    // The Make text stands for a missing parameter block: a long one over the directory is
    // refused too; a short one lies inline and takes none of the written-back bytes.
    TiffRecipe noBlock = Plain33();
    noBlock.withParamBlock = false;
    noBlock.make = "VOKR param text!!";
    TiffLayout layout;
    Bytes bytes = MakeTiff(noBlock, &layout);
    put32(bytes, layout.EntryOf(271) + 8, static_cast<std::uint32_t>(layout.ifd + 6));
    Harness h(QIMG_TIFF33);
    EXPECT_EQ(QERR_FAILED, h.Open(bytes, "lying.tif"));

    // A strip over the directory opens (its samples are only read), but storing pixels
    // into it is refused and leaves the bytes as they were.
    // (A type-33 file's strip offset also sets its frame size, so the 8-bit kind shows it.)
    Bytes strip = MakeTiff(Recipe(36), &layout);
    put32(strip, layout.EntryOf(273) + 8, static_cast<std::uint32_t>(layout.ifd));
    Harness hs(QIMG_TIFF36);
    ASSERT_EQ(0, hs.Open(strip, "strip.tif"));
    std::vector<BYTE> picture(16 * 12, 0x11);
    EXPECT_EQ(QERR_FAILED, hs.image().StorePixels(SAMPLES_8BIT, picture.data(), picture.size(), 16, 12, 0, 0, 15, 11));
    LONG r = -1;
    const Bytes saved = hs.Save("strip-saved.tif", &r);
    EXPECT_EQ(0, r);
    const std::size_t dirEnd = layout.ifd + 2 + 12 * layout.entryCount + 4;
    ASSERT_GE(saved.size(), dirEnd);
    EXPECT_EQ(Bytes(strip.begin(), strip.begin() + dirEnd), Bytes(saved.begin(), saved.begin() + dirEnd));
}
