#include <algorithm>
#include <cmath>
#include <cstring>

#include "anashapes/ImageAnaItem.h"
#include "anatools/AnaTool.h"
#include "formats/aidi/AiDiFile.h"
#include "formats/aidi/AiDiLayout.h"
#include "formats/fixed/tests/LegacyHarness.h"
#include "imagefile/ImageTypeDetector.h"
#include "imagefile/tests/TestFileFormat.h"
#include "isotherm/Isotherm.h"
#include "radiometry/FastLn.h"

using legacysynth::AiDiRecipe;
using legacysynth::MakeAiDi;
using legacytest::Bytes;
using legacytest::Harness;

namespace {

std::uint32_t u32(const Bytes& b, std::size_t at, bool big)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{b.at(at + i)} << (big ? 24 - 8 * i : 8 * i);
    return v;
}

AiDiRecipe Line21()
{
    AiDiRecipe s;
    s.camera = "QVX-417 wide";
    return s;
}

// The conversion as the format states it, worked out here from the format's own values.
struct Expected {
    double gain, offset, r, b, f;

    static std::int32_t Signal(const AiDiRecipe& s, double t)
    {
        const double e = std::max(std::exp(double{s.calib[1]} / t), 1.0002);
        return static_cast<std::int32_t>(s.calib[0] / (e - s.calib[2]) + 0.5);
    }

    static double Transmission(const AiDiRecipe& s)
    {
        const double t = double{static_cast<float>(s.atmTemp)} - 273.15;
        const double H = double{static_cast<float>(s.humidity)} *
                         std::exp(1.5587 + 0.06939 * t - 0.00027816 * t * t + 6.8455e-7 * t * t * t);
        const double h = std::min(std::sqrt(H), 6.2365);
        const double d = std::sqrt(double{static_cast<float>(s.distance)});
        const double u = double{s.calib[5]} + double{s.calib[7]} * h;
        const double w = double{s.calib[6]} + double{s.calib[8]} * h;
        return s.calib[9] * std::exp(-d * u) + (1.0 - s.calib[9]) * std::exp(-d * w);
    }

    static Expected From(const AiDiRecipe& s)
    {
        const double tau = Transmission(s);
        const double e = static_cast<float>(s.emissivity);
        Expected x{};
        x.gain = 1.0 / (tau * e);
        x.offset = (1 - e) / e * Signal(s, static_cast<float>(s.ambTemp)) +
                   (1 - tau) / (e * tau) * Signal(s, static_cast<float>(s.atmTemp));
        x.r = s.calib[0];
        x.b = s.calib[1];
        x.f = s.calib[2];
        return x;
    }

    double Kelvin(int raw) const
    {
        const double s = std::round(raw * gain - offset);
        return b / qelrad::FastLn(f + r / s);
    }
};

}  // namespace

TEST(AiDiFormat, DetectorsTellTheCameraLines)
{
    EXPECT_EQ(QIMG_DI, legacytest::Detect(MakeAiDi(AiDiRecipe{})));
    AiDiRecipe ai;
    ai.id = "AI02";
    EXPECT_EQ(QIMG_DI, legacytest::Detect(MakeAiDi(ai)));
    EXPECT_EQ(QIMG_AI, legacytest::Detect(MakeAiDi(Line21())));
    AiDiRecipe other;
    other.camera = "Quarvelix2000";
    EXPECT_EQ(QIMG_AI, legacytest::Detect(MakeAiDi(other)));
    other.id = "DI03";
    EXPECT_EQ(0, legacytest::Detect(MakeAiDi(other)));
}

TEST(AiDiFormat, BothByteOrdersOpenAlike)
{
    for (const char* id : {"DI01", "AI01"}) {
        AiDiRecipe s;
        s.id = id;
        Harness h(QIMG_DI);
        ASSERT_EQ(0, h.Open(MakeAiDi(s))) << id;
        CIRImage& img = h.image();
        EXPECT_EQ(40, img.GetWidth());
        EXPECT_EQ(30, img.GetHeight());
        EXPECT_EQ(s.sample(7, 9, 0), *img.GetSample16(POINT{7, 9}));
        EXPECT_EQ(950000000 - 21600, img.GetImageTime());
        EXPECT_EQ("Wrenlow IR 3", img.GetCamera());
        EXPECT_EQ("A-1002", img.GetSerial());
        EXPECT_EQ("20 deg", img.GetLens());
        EXPECT_EQ("LW", img.GetFilter());
        EXPECT_EQ(u"Roof east", h.file().GetDescription());
        float zoom = 0, px = 0, py = 0;
        img.GetZoom(zoom, px, py);
        EXPECT_FLOAT_EQ(2.5f, zoom) << id;
        EXPECT_FLOAT_EQ(0.9f, h.params().GetEmissivity());
        EXPECT_FLOAT_EQ(293.15f, h.params().GetAmbTemp());
        LONG lo = 0, hi = 0;
        img.GetStoredRawRange(lo, hi);
        EXPECT_EQ(2000, lo);
        EXPECT_EQ(3999, hi);
        const Expected x = Expected::From(s);
        for (int raw : {1500, 2200, 4000}) {
            const AnaValue v = h.Convert(static_cast<WORD>(raw));
            EXPECT_EQ(VSTATE_VALUE, v.state) << raw;
            EXPECT_NEAR(x.Kelvin(raw), v.value, 1e-9) << raw;
        }
        EXPECT_NEAR(Expected::Transmission(s), h.params().GetComputedTransmission(), 1e-6);
        // Raw 0 is no value.
        EXPECT_EQ(VSTATE_INVALID, h.Convert(0).state);
        EXPECT_NEAR(2200, h.image().ValueToRaw(x.Kelvin(2200)), 1.0);
    }
}

TEST(AiDiFormat, AnAiBlockIsWrittenBackBigEndianWithItsAnalyses)
{
    using namespace legacysynth;
    AiDiRecipe s;
    s.id = "AI02";
    s.analysis = MakeAnaBlock({AnaSpot(1, 4, 5, 14, 0, 0, 1, "P1"), AnaIso(5, 1, 300.0, 0.0)});
    const Bytes file = MakeAiDi(s);
    Harness h(QIMG_DI);
    ASSERT_EQ(0, h.Open(file));
    ASSERT_EQ(1u, h.file().GetAnaItems().size());
    ASSERT_EQ(1u, h.file().GetIsoItems().size());
    EXPECT_DOUBLE_EQ(300.0, static_cast<const CImageIsoItem&>(*h.file().GetIsoItems()[0]).dLow);
    StoredItemList ana = std::move(h.file().GetAnaItems());
    StoredItemList iso = std::move(h.file().GetIsoItems());
    ASSERT_EQ(0, h.file().StoreAnalyses(ana, iso));
    LONG r = -1;
    const Bytes saved = h.Save("saved.img", &r);
    ASSERT_EQ(0, r);
    // As stored by the camera: big-endian, the analysis behind the block and its offset at 360.
    const std::size_t blockSize = 512 + 2 * 40 * 30 + 4608;
    EXPECT_EQ(0, std::memcmp(saved.data(), "AI02", 5));
    EXPECT_EQ(1u, u32(saved, 10, true));
    EXPECT_EQ(512u + 2 * 40 * 30, u32(saved, 14, true));
    EXPECT_EQ(blockSize, u32(saved, 360, true));
    EXPECT_EQ(0, std::memcmp(&saved[blockSize], "ANA", 4));
    EXPECT_EQ(Bytes(file.begin(), file.begin() + blockSize), Bytes(saved.begin(), saved.begin() + blockSize));
    // The block held stays in host order: a second save gives the same bytes.
    Harness again(QIMG_DI);
    ASSERT_EQ(0, again.Open(saved));
    EXPECT_EQ(1u, again.file().GetAnaItems().size());
    EXPECT_EQ(s.sample(3, 3, 0), *again.image().GetSample16(POINT{3, 3}));
}

TEST(AiDiFormat, ADiBlockIsNeverSwapped)
{
    const Bytes file = MakeAiDi(AiDiRecipe{});
    Harness h(QIMG_DI);
    ASSERT_EQ(0, h.Open(file));
    EXPECT_EQ(file, h.Save("saved.img"));
}

TEST(AiDiFormat, TwoBlocksMakeASequenceEvenWithVersionTwo)
{
    AiDiRecipe s;
    s.id = "DI02";
    s.frames = 2;
    Harness h(QIMG_DI);
    ASSERT_EQ(0, h.Open(MakeAiDi(s)));
    EXPECT_TRUE(h.file().IsSeqFile());
    EXPECT_EQ(2, h.file().GetNumberOfImages());
    ASSERT_EQ(0, h.file().MoveTo(1));
    EXPECT_EQ(s.sample(5, 5, 1), *h.image().GetSample16(POINT{5, 5}));
    EXPECT_TRUE(h.file().GetAnaItems().empty());
}

TEST(AiDiFormat, ValueImagesKeepTheirValuesOnTheThirteenBitScale)
{
    AiDiRecipe s;
    s.kind = 2;
    s.level = 0;
    s.span = 0;
    Harness h(QIMG_DI);
    ASSERT_EQ(0, h.Open(MakeAiDi(s)));
    EXPECT_EQ(OUT_DTEMP + LONG{TUNIT_K}, h.image().GetOutputType());
    EXPECT_NEAR((5000 - 4096) * 0.1, h.Convert(5000).value, 1e-12);
    EXPECT_EQ(5000, h.image().ValueToRaw(h.Convert(5000).value));
    EXPECT_EQ(VSTATE_BELOW, h.Convert(1).state);
    // Level and span 0 read as 17 and 30.
    LONG lo = 0, hi = 0;
    h.image().GetStoredRawRange(lo, hi);
    EXPECT_EQ(2, lo);
    EXPECT_EQ(31, hi);
}

TEST(AiDiFormat, ResamplingIsExactToTheStep)
{
    std::vector<std::uint16_t> in(800 * 2);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint16_t>((i * 37) % 8000 + 1);
    std::vector<std::uint16_t> out;
    ASSERT_EQ(590, qelaidi::ResampleRows(in, 800, 2, out));
    ASSERT_EQ(590u * 2, out.size());
    for (int y = 0; y < 2; ++y) {
        const std::uint16_t* row = in.data() + 800 * y;
        EXPECT_EQ(row[0], out[590 * y]);
        double p = 0.0;
        for (int i = 1; i < 590; ++i) {
            p += static_cast<double>(1.3550136f);
            const int k = static_cast<int>(p);
            const double f = p - k;
            EXPECT_EQ(static_cast<std::uint16_t>((1 - f) * row[k] + f * row[k + 1]), out[590 * y + i]) << i;
        }
    }
}

TEST(AiDiFormat, WidePicturesOfTheLineAreResampledOnce)
{
    using namespace legacysynth;
    AiDiRecipe s = Line21();
    s.id = "AI02";
    s.width = 800;
    s.height = 3;
    s.analysis = MakeAnaBlock({AnaSpot(1, 4, 2, 0, 0, 0, 1, "")});
    Harness h(QIMG_AI);
    ASSERT_EQ(0, h.Open(MakeAiDi(s)));
    EXPECT_EQ(590, h.image().GetWidth());
    EXPECT_EQ(2u * 590 * 3 + 5120, h.file().GetRawDataSize());
    EXPECT_EQ(s.sample(0, 2, 0), *h.image().GetSample16(POINT{0, 2}));
    LONG r = -1;
    const Bytes saved = h.Save("saved.img", &r);
    ASSERT_EQ(0, r);
    ASSERT_EQ(2u * 590 * 3 + 5120 + 16 + 68, saved.size());
    // The trailer moved and says so; the analysis follows the block.
    const std::size_t p = 512 + 2 * 590 * 3;
    EXPECT_EQ(p, u32(saved, 14, true));
    EXPECT_EQ(0x08, saved[p + 2012 + 2] & 0x08);  // byte 1 of the flags, big-endian
    Harness again(QIMG_AI);
    ASSERT_EQ(0, again.Open(saved));
    EXPECT_EQ(590, again.image().GetWidth());
    EXPECT_EQ(*h.image().GetSample16(POINT{100, 1}), *again.image().GetSample16(POINT{100, 1}));
    EXPECT_EQ(1u, again.file().GetAnaItems().size());
}

TEST(AiDiFormat, LeapDayTimeFix)
{
    struct Case {
        std::int32_t t;
        std::uint16_t w3, w0, w2;
        std::uint32_t expected;
    };
    const Case cases[] = {
        // Not the marked clock: unchanged.
        {-5, 900, 1, 1, static_cast<std::uint32_t>(-5)},
        {1000000000, 900, 1, 0, 1000000000},
        // A negative count: shifted back into the calendar; 2000-03-15 is past 59 days of a
        // leap year and gains a day; 2001-03-15 does not.
        {static_cast<std::int32_t>(953078400u + 1139293696u), 900, 1, 0, 953078400u + 86400},
        {static_cast<std::int32_t>(984614400u + 1139293696u), 900, 1, 0, 984614400u},
        // 2000-02-10 is within the first 59 days.
        {static_cast<std::int32_t>(950140800u + 1139293696u), 900, 1, 0, 950140800u},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, qelaidi::FixLeapDayTime(c.t, c.w3, c.w0, c.w2)) << c.t;
}

TEST(AiDiFormat, LyingGeometryIsRefused)
{
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        int width;
    };
    const Case cases[] = {
        {"trailer past the end", 14, 0x7FFFFF00, 4},
        {"trailer near 2^32", 14, 0xFFFFF000, 4},
        {"trailer inside the picture", 14, 600, 4},
        {"negative width", 28, 0xFFF6, 2},
        {"height beyond the block", 26, 0x7000, 2},
    };
    for (const char* id : {"DI01", "AI01"}) {
        const bool big = id[0] == 'A';
        for (const Case& c : cases) {
            AiDiRecipe s;
            s.id = id;
            Bytes file = MakeAiDi(s);
            for (int i = 0; i < c.width; ++i)
                file[c.at + i] = static_cast<std::uint8_t>(c.value >> (big ? 8 * (c.width - 1 - i) : 8 * i));
            Harness h(QIMG_DI);
            EXPECT_EQ(QERR_FAILED, h.Open(file)) << id << " " << c.what;
        }
    }
}

TEST(AiDiFormat, EveryPrefixOfAFileIsRefusedCleanly)
{
    AiDiRecipe s;
    s.id = "AI02";
    s.width = 3;
    s.height = 2;
    s.analysis = legacysynth::MakeAnaBlock({legacysynth::AnaSpot(1, 1, 1, 0, 0, 0, 0, "a")});
    const Bytes file = MakeAiDi(s);
    const std::vector<LONG> codes = legacytest::OpenPrefixes(QIMG_DI, file);
    for (std::size_t n = 0; n < codes.size(); ++n) {
        // The block alone is a whole image; only the analysis may be cut.
        if (n >= 512 + 12 + 4608) continue;
        EXPECT_NE(0, codes[n]) << n;
    }
}

TEST(AiDiFormat, TheResampledSizeTravelsWithTheStoredState)
{
    AiDiRecipe s = Line21();
    s.width = 800;
    s.height = 3;
    Harness h(QIMG_AI);
    ASSERT_EQ(0, h.Open(MakeAiDi(s)));
    const DWORD resampled = 2u * 590 * 3 + 5120;
    ASSERT_EQ(resampled, h.file().GetRawDataSize());
    const Bytes archive = imgfiletest::StoreInArchive(h.file());
    // Record 1034, version 2, holds the size as its one field.
    const std::uint8_t tagAndVersion[] = {0x0A, 0x04, 0, 0, 2, 0, 0, 0};
    EXPECT_NE(archive.end(), std::search(archive.begin(), archive.end(), std::begin(tagAndVersion), std::end(tagAndVersion)));

    Harness restored(QIMG_AI);
    ASSERT_EQ(0, imgfiletest::LoadFromArchive(restored.file(), archive));
    EXPECT_EQ(resampled, restored.file().GetRawDataSize());
    ASSERT_EQ(0, restored.file().ReloadImage());
    EXPECT_EQ(590, restored.image().GetWidth());
    EXPECT_EQ(*h.image().GetSample16(POINT{300, 2}), *restored.image().GetSample16(POINT{300, 2}));
}

TEST(AiDiFormat, TheLinesClockAndItsNonRadiometricPictures)
{
    AiDiRecipe s = Line21();
    s.id = "AI01";
    // 2000-03-15 00:00:00 as the marked clock stored it.
    s.time = 953078400u + 1139293696u;
    s.sub3Word = 900;
    s.sub2Word0 = 1;
    s.sub2Word2 = 0;
    s.flags = 0x1000;
    Harness h(QIMG_AI);
    ASSERT_EQ(0, h.Open(MakeAiDi(s)));
    EXPECT_EQ(953078400 + 86400 - 21600, h.image().GetImageTime());
    // Only signal output for a picture that is not radiometric.
    EXPECT_EQ(OUT_SIGNAL + LONG{TUNIT_K}, h.image().GetOutputType());
    EXPECT_EQ(s.sample(2, 2, 0), h.Convert(s.sample(2, 2, 0)).value);
    // The other camera line keeps the time as stored.
    AiDiRecipe other = s;
    other.camera = "Wrenlow";
    Harness h11(QIMG_DI);
    ASSERT_EQ(0, h11.Open(MakeAiDi(other)));
    EXPECT_EQ(953078400LL + 1139293696LL - 21600, h11.image().GetImageTime());
}

// "AI" blocks whose probe word reads 65536 or more in both byte orders: the order is
// decided once from the file's bytes, so neither a second decode nor the saved file nor
// the stored state converts them again.
TEST(AiDiFormat, AnAiBlockIsConvertedOnceWhateverItsProbe)
{
    for (const std::uint32_t probe : {1u, 0x00010001u, 0x12345678u}) {
        SCOPED_TRACE(probe);
        AiDiRecipe s;
        s.id = "AI01";
        s.probe = probe;
        const Bytes file = MakeAiDi(s);
        Harness h(QIMG_DI);
        ASSERT_EQ(0, h.Open(file));
        const WORD sample = s.sample(7, 9, 0);
        EXPECT_EQ(sample, *h.image().GetSample16(POINT{7, 9}));
        const double kelvin = h.Convert(2200).value;
        EXPECT_NEAR(Expected::From(s).Kelvin(2200), kelvin, 1e-9);
        ASSERT_EQ(0, h.file().ReloadImage());
        EXPECT_EQ(sample, *h.image().GetSample16(POINT{7, 9}));
        float zoom = 0, px = 0, py = 0;
        h.image().GetZoom(zoom, px, py);
        EXPECT_FLOAT_EQ(2.5f, zoom);

        LONG r = -1;
        const Bytes saved = h.Save("saved.img", &r);
        ASSERT_EQ(0, r);
        EXPECT_EQ(file, saved);
        Harness again(QIMG_DI);
        ASSERT_EQ(0, again.Open(saved));
        EXPECT_EQ(sample, *again.image().GetSample16(POINT{7, 9}));
        EXPECT_DOUBLE_EQ(kelvin, again.Convert(2200).value);

        // The raw data a stored state keeps are the block as the file has it.
        std::vector<BYTE> raw(h.file().GetRawDataSize());
        ASSERT_EQ(0, h.file().GetRawData(raw.data(), static_cast<DWORD>(raw.size())));
        EXPECT_EQ(file, Bytes(raw.begin(), raw.end()));
        Harness restored(QIMG_DI);
        DWORD n = static_cast<DWORD>(raw.size());
        ASSERT_EQ(0, restored.file().SetRawData(raw.data(), n, TRUE));
        EXPECT_EQ(sample, *restored.image().GetSample16(POINT{7, 9}));
        EXPECT_DOUBLE_EQ(kelvin, restored.Convert(2200).value);
    }
}

// The stored byte order, from hand-written headers: only an "AI" block whose probe word
// reads 65536 or more little-endian is big-endian.
TEST(AiDiFormat, TheStoredByteOrderIsToldByTheIdAndTheProbe)
{
    struct Row {
        const char* id;
        BYTE probe[4];
        std::size_t size;
        bool big;
    };
    const Row rows[] = {
        {"AI01", {0, 0, 0, 1}, 372, true},        // 1 big-endian
        {"AI02", {0x01, 0, 0x01, 0}, 372, true},  // 65537 either way
        {"AI01", {0, 0, 0, 0x80}, 400, true},
        {"AI01", {1, 0, 0, 0}, 372, false},       // 1 little-endian
        {"AI01", {0xFF, 0xFF, 0, 0}, 372, false}, // 65535
        {"AI01", {0, 0, 0, 0}, 372, false},
        {"DI01", {0, 0, 0, 1}, 372, false},
        {"DI02", {0x78, 0x56, 0x34, 0x12}, 372, false},
        {"AI01", {0, 0, 0, 1}, 371, false},       // shorter than a header
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.id) + " " + std::to_string(row.size));
        std::vector<BYTE> head(row.size, 0);
        std::memcpy(head.data(), row.id, 4);
        std::memcpy(head.data() + 10, row.probe, 4);
        EXPECT_EQ(row.big, qelaidi::StoredBigEndian(head));
    }
}

// A block of a raw camera signal stores isotherm levels in kelvin whatever the image
// shows: a signal or object-signal level is converted through the image, and read back
// to the level it was.
TEST(AiDiFormat, IsothermLevelsAreStoredInKelvinUnderEveryOutput)
{
    using namespace legacysynth;
    for (const LONG code : {LONG{OUT_SIGNAL}, LONG{OUT_OBJSIG}, LONG{OUT_TEMP} + TUNIT_K}) {
        SCOPED_TRACE(code);
        AiDiRecipe s;
        s.id = "DI02";
        s.analysis = MakeAnaBlock({AnaIso(5, 1, 300.0, 0.0)});
        Harness h(QIMG_DI);
        LONG asked = code;
        ASSERT_EQ(0, h.image().SetOutputType(asked, FALSE));
        ASSERT_EQ(0, h.Open(MakeAiDi(s)));
        ASSERT_EQ(code, h.image().GetOutputType());
        ASSERT_EQ(1u, h.file().GetIsoItems().size());
        const double level = static_cast<const CImageIsoItem&>(*h.file().GetIsoItems()[0]).dLow;
        // The level is the image's value of the raw value 300 K stands for.
        const Expected x = Expected::From(s);
        const double raw = h.image().ValueToRaw(level);
        EXPECT_NEAR(300.0, x.Kelvin(static_cast<int>(raw)), 0.1);

        StoredItemList ana;
        StoredItemList iso = std::move(h.file().GetIsoItems());
        ASSERT_EQ(0, h.file().StoreAnalyses(ana, iso));
        LONG r = -1;
        const Bytes saved = h.Save("saved.img", &r);
        ASSERT_EQ(0, r);
        const std::size_t block = 512 + 2 * 40 * 30 + 4608;
        ASSERT_GT(saved.size(), block + 16 + 20);
        double stored = 0.0;
        std::memcpy(&stored, &saved[block + 16 + 12], 8);
        EXPECT_NEAR(300.0, stored, 0.1);

        Harness again(QIMG_DI);
        asked = code;
        ASSERT_EQ(0, again.image().SetOutputType(asked, FALSE));
        ASSERT_EQ(0, again.Open(saved));
        ASSERT_EQ(1u, again.file().GetIsoItems().size());
        const double reread = static_cast<const CImageIsoItem&>(*again.file().GetIsoItems()[0]).dLow;
        EXPECT_NEAR(raw, again.image().ValueToRaw(reread), 1.0);
    }
}

namespace {

// One spot at (x, y), as the image component hands its analyses over before a save.
StoredItemList AiDiSpotAt(LONG x, LONG y)
{
    StoredItemList ana;
    auto spot = std::make_unique<CImageAnaItem>();
    spot->nType = ANA_SPOT;
    spot->nNumber = 1;
    spot->points = {POINT{x, y}};
    ana.push_back(std::move(spot));
    return ana;
}

// The open file saved after one spot at (x, y) was stored on it; the store and the save
// must both succeed.
Bytes AiDiSavedWithSpot(Harness& h, LONG x, LONG y, const char* name)
{
    StoredItemList ana = AiDiSpotAt(x, y);
    StoredItemList iso;
    EXPECT_EQ(0, h.file().StoreAnalyses(ana, iso));
    LONG r = -1;
    Bytes saved = h.Save(name, &r);
    EXPECT_EQ(0, r);
    return saved;
}

// The reopened file is a single image holding the one spot it was saved with, at `at`.
void ExpectOneSpot(Harness& reopened, POINT at)
{
    EXPECT_FALSE(reopened.file().IsSeqFile());
    ASSERT_EQ(1u, reopened.file().GetAnaItems().size());
    const auto& spot = static_cast<const CImageAnaItem&>(*reopened.file().GetAnaItems()[0]);
    ASSERT_EQ(1u, spot.points.size());
    EXPECT_EQ(at.x, spot.points[0].x);
    EXPECT_EQ(at.y, spot.points[0].y);
}

void PutAiDiWord(Bytes& b, std::size_t at, std::uint32_t v, bool big)
{
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (big ? 24 - 8 * i : 8 * i));
}

// The recipe's file written little-endian throughout under an "AI" id in every block: its
// probe word reads 1 little-endian, and so does every other field.
Bytes LittleEndianAi(AiDiRecipe s)
{
    s.id.at(0) = 'D';
    Bytes file = MakeAiDi(s);
    const std::size_t stride = legacysynth::MakeAiDiBlock(s, 0).size();
    for (std::size_t f = 0; f < s.frames; ++f) file.at(f * stride) = 'A';
    return file;
}

}  // namespace

// Raw data handed over and saved before they were decoded are still in their own order:
// the analysis block's offset goes into word 360 in that order too.
TEST(AiDiFormat, ABlockSavedBeforeItIsDecodedKeepsItsOrder)
{
    AiDiRecipe s;
    s.id = "AI01";
    const Bytes file = MakeAiDi(s);
    Harness h(QIMG_DI);
    DWORD n = static_cast<DWORD>(file.size());
    ASSERT_EQ(0, h.file().SetRawData(file.data(), n, FALSE));
    const Bytes saved = AiDiSavedWithSpot(h, 3, 4, "saved.img");
    EXPECT_EQ(0, std::memcmp(saved.data(), "AI02", 5));
    EXPECT_EQ(file.size(), u32(saved, 360, true));
    EXPECT_EQ(Bytes(file.begin() + 372, file.end()), Bytes(saved.begin() + 372, saved.begin() + static_cast<std::ptrdiff_t>(file.size())));
    Harness again(QIMG_DI);
    ASSERT_EQ(0, again.Open(saved));
    EXPECT_EQ(1u, again.file().GetAnaItems().size());
    EXPECT_EQ(s.sample(3, 3, 0), *again.image().GetSample16(POINT{3, 3}));
}

// Frames are cut at the stride the first header gives. A frame whose own header puts its
// trailer earlier would be saved at the stride with its analysis block behind it, and read
// again by its own header, which looks for that block at its own, earlier end: such a
// frame is refused when it is reached, and the frames that fit keep what is stored on them.
TEST(AiDiFormat, AFrameWhoseOwnTrailerEndsBeforeTheStrideIsRefused)
{
    struct Row {
        const char* what;
        const char* id;
        std::int16_t width, height;  // frame 1's own picture
    };
    const Row rows[] = {
        {"one column narrower", "DI01", 79, 60},
        {"one column narrower, big-endian", "AI02", 79, 60},
        {"at most half the stride", "DI02", 10, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        AiDiRecipe s;
        s.id = row.id;
        s.width = 80;
        s.height = 60;
        s.frames = 3;
        const std::size_t stride = 512 + 2 * 80 * 60 + 4608;
        Bytes file = MakeAiDi(s);
        ASSERT_EQ(3 * stride, file.size());
        // Frame 1 is a block of its own smaller picture, padded out to the stride.
        AiDiRecipe small = s;
        small.width = row.width;
        small.height = row.height;
        const Bytes own = legacysynth::MakeAiDiBlock(small, 1);
        ASSERT_LT(own.size(), stride);
        std::fill(file.begin() + static_cast<std::ptrdiff_t>(stride), file.begin() + static_cast<std::ptrdiff_t>(2 * stride), 0);
        std::copy(own.begin(), own.end(), file.begin() + static_cast<std::ptrdiff_t>(stride));

        Harness h(QIMG_DI);
        ASSERT_EQ(0, h.Open(file, "seq.img"));
        ASSERT_EQ(3, h.file().GetNumberOfImages());
        EXPECT_EQ(QERR_BAD_FORMAT, h.file().MoveTo(1));

        // A frame that fits keeps a spot stored on it.
        Harness seq(QIMG_DI);
        ASSERT_EQ(0, seq.Open(file, "seq.img"));
        ASSERT_EQ(0, seq.file().MoveTo(2));
        const Bytes saved = AiDiSavedWithSpot(seq, 7, 9, "frame.img");
        const bool big = row.id[0] == 'A';
        EXPECT_EQ(stride, u32(saved, 360, big));
        ASSERT_GT(saved.size(), stride + 4);
        EXPECT_EQ(0, std::memcmp(&saved[stride], "ANA", 4));
        Harness again(QIMG_DI);
        ASSERT_EQ(0, again.Open(saved));
        ASSERT_EQ(1u, again.file().GetAnaItems().size());
        EXPECT_EQ(7, static_cast<const CImageAnaItem&>(*again.file().GetAnaItems()[0]).points.at(0).x);
        EXPECT_EQ(s.sample(5, 5, 2), *again.image().GetSample16(POINT{5, 5}));
    }
}

// A single image with bytes behind its trailer is one block up to the file's end; saved
// with a spot, the analysis block follows those bytes and header word 360 says where. The
// reader takes the block there when the word points at one inside the file.
TEST(AiDiFormat, ASingleImageWithBytesBehindItsTrailerKeepsItsSpot)
{
    const std::size_t imageSize = 512 + 2 * 40 * 30 + 4608;
    struct Row {
        const char* id;
        std::size_t tail;
        // An "AI" block written little-endian, its probe word reading 1 so: it is read and
        // saved little-endian throughout, its trailer's offset and word 360 too.
        bool littleEndianAi = false;
    };
    // The longest tail makes the saved file more than two image sizes long.
    const Row rows[] = {{"DI01", 100}, {"AI01", 100}, {"DI02", 100}, {"DI01", imageSize - 20}, {"AI01", 0, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.id) + " + " + std::to_string(row.tail));
        AiDiRecipe s;
        s.id = row.littleEndianAi ? "DI01" : row.id;
        Bytes file = MakeAiDi(s);
        file.resize(imageSize + row.tail, 0x5A);
        file[0] = static_cast<std::uint8_t>(row.id[0]);
        const bool big = row.id[0] == 'A' && !row.littleEndianAi;

        Harness h(QIMG_DI);
        ASSERT_EQ(0, h.Open(file));
        ASSERT_FALSE(h.file().IsSeqFile());
        const Bytes saved = AiDiSavedWithSpot(h, 11, 4, "saved.img");
        // A version-1 block is the whole file; a version-2 block ends at its trailer.
        const std::size_t block = row.id[3] == '1' ? file.size() : imageSize;
        ASSERT_GT(saved.size(), block + 16);
        EXPECT_EQ(0, std::memcmp(saved.data(), row.id[0] == 'A' ? "AI02" : "DI02", 5));
        EXPECT_EQ(block, u32(saved, 360, big));
        EXPECT_EQ(0, std::memcmp(&saved[block], "ANA", 4));
        EXPECT_EQ(Bytes(file.begin() + 372, file.begin() + static_cast<std::ptrdiff_t>(block)),
                  Bytes(saved.begin() + 372, saved.begin() + static_cast<std::ptrdiff_t>(block)));

        Harness again(QIMG_DI);
        ASSERT_EQ(0, again.Open(saved));
        ExpectOneSpot(again, POINT{11, 4});
        EXPECT_EQ(s.sample(3, 3, 0), *again.image().GetSample16(POINT{3, 3}));
        // Saved once more as it was read, the file stays as it is.
        EXPECT_EQ(saved, again.Save("again.img"));
    }
}

// A version-2 file whose word 360 does not point at an analysis block inside the file
// still has its analysis block right behind the trailer.
TEST(AiDiFormat, AnAnalysisOffsetThatPointsAtNoBlockIsPassedOver)
{
    using namespace legacysynth;
    const std::size_t imageSize = 512 + 2 * 40 * 30 + 4608;
    const Bytes ana = MakeAnaBlock({AnaSpot(1, 4, 5, 14, 0, 0, 1, "P1")});
    struct Row {
        const char* what;
        std::uint32_t at;
    };
    const Row rows[] = {
        {"zero", 0},
        {"past the end", static_cast<std::uint32_t>(imageSize + ana.size())},
        {"into the block's items", static_cast<std::uint32_t>(imageSize + 16)},
        {"inside the picture", 600},
        {"near 2^32", 0xFFFFFFF0u},
    };
    struct Order {
        const char* id;
        bool big;
    };
    // The last: an "AI" file written little-endian, its trailer's offset read so too.
    for (const Order order : {Order{"DI02", false}, Order{"AI02", true}, Order{"AI02", false}}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(order.id) + (order.big ? " big-endian " : " little-endian ") + row.what);
            AiDiRecipe s;
            s.id = order.id;
            s.analysis = ana;
            Bytes file = order.big || order.id[0] == 'D' ? MakeAiDi(s) : LittleEndianAi(s);
            PutAiDiWord(file, 360, row.at, order.big);
            Harness h(QIMG_DI);
            ASSERT_EQ(0, h.Open(file));
            ASSERT_EQ(1u, h.file().GetAnaItems().size());
            EXPECT_EQ(4, static_cast<const CImageAnaItem&>(*h.file().GetAnaItems()[0]).points.at(0).x);
        }
    }
}

// An "AI" sequence written little-endian throughout is cut at the stride its first header
// gives in that order, and a frame saved with a spot stays little-endian.
TEST(AiDiFormat, ALittleEndianAiSequenceIsReadInItsOwnOrder)
{
    AiDiRecipe s;
    s.id = "AI01";
    s.frames = 3;
    const Bytes file = LittleEndianAi(s);
    const std::size_t stride = 512 + 2 * 40 * 30 + 4608;
    ASSERT_EQ(3 * stride, file.size());
    Harness h(QIMG_DI);
    ASSERT_EQ(0, h.Open(file, "seq.img"));
    EXPECT_TRUE(h.file().IsSeqFile());
    ASSERT_EQ(3, h.file().GetNumberOfImages());
    ASSERT_EQ(0, h.file().MoveTo(1));
    EXPECT_EQ(s.sample(7, 9, 1), *h.image().GetSample16(POINT{7, 9}));
    EXPECT_EQ(40, h.image().GetWidth());
    EXPECT_EQ(950000000 - 21600, h.image().GetImageTime());
    EXPECT_NEAR(Expected::From(s).Kelvin(2200), h.Convert(2200).value, 1e-9);

    const Bytes saved = AiDiSavedWithSpot(h, 7, 9, "frame.img");
    // The frame as it was stored, version 2 now, word 360 little-endian behind the block.
    Bytes frame(file.begin() + static_cast<std::ptrdiff_t>(stride), file.begin() + static_cast<std::ptrdiff_t>(2 * stride));
    frame[3] = '2';
    PutAiDiWord(frame, 360, static_cast<std::uint32_t>(stride), false);
    ASSERT_GT(saved.size(), stride + 4);
    EXPECT_EQ(frame, Bytes(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(stride)));
    EXPECT_EQ(0, std::memcmp(&saved[stride], "ANA", 4));

    Harness again(QIMG_DI);
    ASSERT_EQ(0, again.Open(saved));
    ExpectOneSpot(again, POINT{7, 9});
    EXPECT_EQ(s.sample(7, 9, 1), *again.image().GetSample16(POINT{7, 9}));
}

// A frame of the camera line that needs no resampling is saved whole, even when the frame
// before it was resampled.
TEST(AiDiFormat, AFrameAfterAResampledOneIsSavedWhole)
{
    AiDiRecipe s = Line21();
    s.width = 800;
    s.height = 3;
    s.frames = 2;
    Bytes file = MakeAiDi(s);
    const std::size_t stride = 512 + 2 * 800 * 3 + 4608;
    ASSERT_EQ(2 * stride, file.size());
    // Frame 1 says it was resampled already (bit 3 of byte 1 of the trailer flags).
    file[stride + 512 + 2 * 800 * 3 + 2013] |= 0x08;
    Harness h(QIMG_AI);
    ASSERT_EQ(0, h.Open(file, "seq.img"));
    ASSERT_EQ(590, h.image().GetWidth());
    ASSERT_EQ(0, h.file().MoveTo(1));
    ASSERT_EQ(800, h.image().GetWidth());
    EXPECT_EQ(stride, h.file().GetRawDataSize());
    LONG r = -1;
    const Bytes saved = h.Save("frame.img", &r);
    ASSERT_EQ(0, r);
    EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(stride), file.end()), saved);
    Harness again(QIMG_AI);
    ASSERT_EQ(0, again.Open(saved));
    EXPECT_EQ(800, again.image().GetWidth());
    EXPECT_EQ(s.sample(700, 2, 1), *again.image().GetSample16(POINT{700, 2}));
}

// The camera line is told by the first header. A frame that names the other line would be
// a file of the other type once saved on its own (the one line's wide pictures are
// resampled, the other's are not): such a frame is refused when it is reached.
TEST(AiDiFormat, AFrameOfTheOtherCameraLineIsRefused)
{
    struct Row {
        const char* first;
        const char* second;
        LONG type;
    };
    const Row rows[] = {{"Wrenlow IR 3", "QVX-417 wide", QIMG_DI}, {"QVX-417 wide", "Wrenlow IR 3", QIMG_AI}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.second);
        AiDiRecipe s;
        s.width = 800;
        s.height = 2;
        s.frames = 3;
        s.camera = row.first;
        Bytes file = MakeAiDi(s);
        const std::size_t stride = file.size() / 3;
        AiDiRecipe other = s;
        other.camera = row.second;
        const Bytes own = legacysynth::MakeAiDiBlock(other, 1);
        ASSERT_EQ(stride, own.size());
        std::copy(own.begin(), own.end(), file.begin() + static_cast<std::ptrdiff_t>(stride));
        ASSERT_EQ(row.type, legacytest::Detect(file));
        Harness h(row.type);
        ASSERT_EQ(0, h.Open(file, "seq.img"));
        ASSERT_EQ(0, h.file().MoveTo(2));
        EXPECT_EQ(QERR_BAD_FORMAT, h.file().MoveTo(1));
    }
}
