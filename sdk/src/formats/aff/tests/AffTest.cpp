/*
 * Exercises the AFF reader and writer through a Harness that opens synthetic files from MakeAff.
 * Calibration results are compared with Expected, which recomputes the conversion from the
 * recipe's own values. Other tests check both byte orders and saving byte for byte with directory
 * offsets and checksum, along with frames of a sequence and analysis blocks read and written. They
 * also check that corrupted sizes, offsets and prefixes are refused, plus a hand-made type-51
 * record and a measurement with its own parameters. Several tests run in both byte orders so the
 * decoding is checked for each.
 */
#include <cmath>
#include <cstring>

#include "anashapes/ImageAnaItem.h"
#include "anatools/AnaTool.h"
#include "formats/aff/AffFile.h"
#include "formats/aff/AnaBlock.h"
#include "formats/fixed/tests/LegacyHarness.h"
#include "image/ImageScale.h"
#include "imagefile/ImageTypeDetector.h"
#include "isotherm/Isotherm.h"
#include "radiometry/FastLn.h"

using legacysynth::AffRecipe;
using legacysynth::MakeAff;
using legacytest::Bytes;
using legacytest::Harness;

namespace {

// Big-endian word at a byte offset. Bytes::at throws past the end, so a short saved file fails the
// test instead of reading out of bounds.
std::uint32_t be32(const Bytes& b, std::size_t at)
{
    return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 | std::uint32_t{b.at(at + 2)} << 8 |
           b.at(at + 3);
}

// Little-endian 16-bit value, used for the analysis block, which is little-endian in every
// container.
std::uint16_t le16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8); }

// The conversion as the format states it, worked out here from the format's own values.
struct Expected {
    // gain and offset are the linearisation the conversion applies; r, b and f are the recipe's
    // Planck constants.
    double gain, offset, r, b, f;

    // R / (exp(B/t) - F), with the exponential held to at least 1.0002.
    static double Signal(const AffRecipe& s, double t)
    {
        const double e = std::max(std::exp(double{s.planckB} / t), 1.0002);
        return s.planckR / (e - s.planckF);
    }

    // The same formula as AtmTransmission, but without its clamp of the Celsius value or its
    // 0.4..1 guards.
    static double Transmission(const AffRecipe& s)
    {
        const double t = double{s.atmTemp} - 273.15;
        const double H = double{s.humidity} * std::exp(1.5587 + 0.06939 * t - 0.00027816 * t * t + 6.8455e-7 * t * t * t);
        const double h = std::min(std::sqrt(H), 6.2365);
        const double d = std::sqrt(double{s.distance});
        const double u = double{s.alpha1} + double{s.beta1} * h;
        const double w = double{s.alpha2} + double{s.beta2} * h;
        return s.atmX * std::exp(-d * u) + (1.0 - s.atmX) * std::exp(-d * w);
    }

    static Expected From(const AffRecipe& s)
    {
        // The preset transmission is kept as a 32-bit float.
        const double tau = static_cast<float>(s.transmission ? s.transmission * 0.001 : Transmission(s));
        // A recipe transmission of 900 is read as thousandths, so it gives 0.9 (rounded through a
        // float), which replaces the computed value.
        const double e = s.emissivity;
        Expected x{};
        // For example tau 0.9 and emissivity 0.95 give 0.5 / 0.855, about 0.585.
        x.gain = 0.5 / (tau * e);
        // This removes the reflected ambient signal and the air's own signal, each scaled by the
        // 1/e and 1/(e*tau) factors of the same model.
        x.offset = (1 - e) / e * Signal(s, s.ambTemp) + (1 - tau) / (e * tau) * Signal(s, s.atmTemp);
        x.r = s.planckR;
        x.b = s.planckB;
        x.f = s.planckF;
        return x;
    }

    // Linearisation gain 1, no offsets: the linear signal is the raw value.
    double Kelvin(int raw) const { return b / qelrad::FastLn(f + r / (raw * gain - offset)); }
};

}  // namespace

TEST(AffFormat, DetectorFindsTheImageEntryWithinTheFourSlots)
{
    AffRecipe s;
    // Found with both a single image and a two-frame sequence.
    EXPECT_EQ(QIMG_AFF, legacytest::Detect(MakeAff(s)));
    s.seqKind = true;
    s.frames = 2;
    EXPECT_EQ(QIMG_AFF, legacytest::Detect(MakeAff(s)));
    Bytes file = MakeAff(AffRecipe{});
    // One changed magic byte is enough to leave the file unrecognised.
    file[2] = 'X';
    EXPECT_EQ(0, legacytest::Detect(file));
    // A scan count that is not above 0 finds nothing.
    file = MakeAff(AffRecipe{});
    // Offset 32 holds the scan count, per the comment above; zeroing it makes detection fail.
    std::memset(&file[32], 0, 4);
    EXPECT_EQ(0, legacytest::Detect(file));
}

TEST(AffFormat, BigAndLittleEndianRecordsOpenAlike)
{
    for (bool big : {true, false}) {
        AffRecipe s;
        s.bigEndian = big;
        s.x0 = 2;
        s.x1 = 29;
        s.y0 = 1;
        s.y1 = 20;
        s.sound = {1, 2, 3, 4, 5};
        s.texts = {{"Site", "Hall 2"}, {"Empty", ""}};
        Harness h(QIMG_AFF);
        ASSERT_EQ(0, h.Open(MakeAff(s))) << big;
        CIRImage& img = h.image();
        // The crop x 2..29 and y 1..20 gives 28 by 20 pixels, while the frame width keeps the
        // record's full 32.
        EXPECT_EQ(28, img.GetWidth());
        EXPECT_EQ(20, img.GetHeight());
        EXPECT_EQ(32, img.GetFrameWidth());
        // Image pixel (0,0) is source pixel (x0, y0) = (2,1). Likewise (10,5) maps to (12,6).
        EXPECT_EQ(s.sample(2, 1, 0), *img.GetSample16(POINT{0, 0}));
        EXPECT_EQ(s.sample(12, 6, 0), *img.GetSample16(POINT{10, 5}));
        EXPECT_EQ(900000000, img.GetImageTime());
        EXPECT_EQ("AFF Cam 9", img.GetCamera());
        EXPECT_EQ("SN77", img.GetSerial());
        EXPECT_EQ("24 deg", img.GetLens());
        EXPECT_EQ("NOF", img.GetFilter());
        float zoom = 0, px = 0, py = 0;
        img.GetZoom(zoom, px, py);
        EXPECT_FLOAT_EQ(1.5f, zoom);
        EXPECT_FLOAT_EQ(0.95f, h.params().GetEmissivity());
        EXPECT_FLOAT_EQ(2.0f, h.params().GetDistance());
        EXPECT_FLOAT_EQ(293.15f, h.params().GetAmbTemp());
        EXPECT_FLOAT_EQ(288.15f, h.params().GetAtmTemp());
        EXPECT_EQ(0x1234u, h.imageAs<CAffImage>().GetInfoWord());
        EXPECT_EQ(2, h.image().GetSampleLayout());
        // Sound and comments.
        EXPECT_EQ(5, h.file().GetSoundSize());
        EXPECT_EQ(2, h.file().GetSoundFormat());
        BYTE sound[5] = {};
        EXPECT_EQ(0, h.file().GetSound(sound, 5));
        EXPECT_EQ(4, sound[3]);
        ASSERT_EQ(2, h.comments().GetCount());
        std::u16string label, value;
        EXPECT_EQ(0, h.comments().GetAt(0, label, value));
        EXPECT_EQ(u"Site", label);
        EXPECT_EQ(u"Hall 2", value);
        EXPECT_EQ(0, h.comments().GetAt(1, label, value));
        EXPECT_EQ(u"", value);
    }
}

TEST(AffFormat, TemperaturesFollowTheRecordsCalibration)
{
    for (bool big : {true, false}) {
        AffRecipe s;
        s.bigEndian = big;
        Harness h(QIMG_AFF);
        ASSERT_EQ(0, h.Open(MakeAff(s)));
        const Expected x = Expected::From(s);
        // Two corners and one inner pixel, each checked to 1e-9 against the independent formula.
        for (auto [px, py] : {std::pair{0, 0}, std::pair{31, 23}, std::pair{10, 7}}) {
            const int raw = s.sample(px, py, 0);
            const AnaValue v = h.Convert(static_cast<WORD>(raw));
            EXPECT_EQ(VSTATE_VALUE, v.state);
            EXPECT_NEAR(x.Kelvin(raw), v.value, 1e-9) << raw;
        }
        EXPECT_NEAR(Expected::Transmission(s), h.params().GetComputedTransmission(), 1e-6);
        // A raw sample of 0 has no value.
        AnaValue none{};
        EXPECT_NE(0, h.image().RawToValue(0, none, nullptr));
        EXPECT_EQ(VSTATE_INVALID, none.state);
        // Back from temperature to raw.
        EXPECT_NEAR(18000, h.image().ValueToRaw(x.Kelvin(18000)), 1.0);
    }
}

TEST(AffFormat, LinearSignalSaturatesNearTheNonlinearPole)
{
    AffCalibration c;
    c.gain = 1.0;
    c.nonlinearity = 0.001;
    // Raw 1000 times nonlinearity 0.001 gives a product of 1, and raw 1500 lies beyond it. Both
    // saturate at 0xFFFFF, and a negative nonlinearity mirrors this at -1000.
    EXPECT_EQ(0xFFFFF, qelaff::RawToLin(c, 1000.0));
    EXPECT_EQ(0xFFFFF, qelaff::RawToLin(c, 1500.0));
    c.nonlinearity = -0.001;
    EXPECT_EQ(0xFFFFF, qelaff::RawToLin(c, -1000.0));
    // Raw 0 has no linear value, and kNoValue maps back to raw 0.
    EXPECT_EQ(qelaff::kNoValue, qelaff::RawToLin(c, 0.0));
    EXPECT_EQ(0, qelaff::LinToRaw(c, qelaff::kNoValue));
    c.nonlinearity = 0.0;
    c.signalOffset = 7;
    // Without nonlinearity only the offset is added: 500 + 7 = 507, and LinToRaw takes it off
    // again.
    EXPECT_EQ(507, qelaff::RawToLin(c, 500.0));
    EXPECT_EQ(500, qelaff::LinToRaw(c, 507));
}

TEST(AffFormat, BigEndianRecordIsSavedInItsOwnOrderAndReopensTheSame)
{
    AffRecipe s;
    s.bigEndian = true;
    s.texts = {{"Site", "Hall 2"}};
    s.sound = {9, 8, 7};
    const Bytes original = MakeAff(s);
    Harness h(QIMG_AFF);
    ASSERT_EQ(0, h.Open(original));
    LONG r = -1;
    const Bytes saved = h.Save("saved.img", &r);
    ASSERT_EQ(0, r);
    // Header, written from the format's table.
    EXPECT_EQ(0, std::memcmp(saved.data(), "AFF\0KULPA", 10));
    EXPECT_EQ(100u, be32(saved, 20));
    EXPECT_EQ(64u, be32(saved, 24));
    EXPECT_EQ(3u, be32(saved, 28));
    EXPECT_EQ(4u, be32(saved, 32));
    std::uint32_t check = 0;
    // The checksum XORs big-endian words 0..14 of the header (offset 60 itself is skipped) and the
    // 32 words of the directory from 64.
    for (std::size_t i = 0; i < 15; ++i) check ^= be32(saved, 4 * i);
    for (std::size_t i = 0; i < 32; ++i) check ^= be32(saved, 64 + 4 * i);
    EXPECT_EQ(check, be32(saved, 60));
    // Directory: image at 192, then sound and text each 4-aligned.
    EXPECT_EQ(0x10000u, be32(saved, 64));
    EXPECT_EQ(103u, be32(saved, 68));
    // Directory entries are 32 bytes apart from 64, with the offset at +12 and the size at +16.
    EXPECT_EQ(192u, be32(saved, 76));
    // A 568-byte header plus 2 bytes for each of 32 x 24 samples gives 2104.
    const std::uint32_t recordSize = 568 + 2 * 32 * 24;
    EXPECT_EQ(recordSize, be32(saved, 80));
    EXPECT_EQ(0x20001u, be32(saved, 96));
    EXPECT_EQ(100u, be32(saved, 100));
    EXPECT_EQ(192 + recordSize, be32(saved, 108));
    EXPECT_EQ(0x40000u, be32(saved, 128));
    // Three sound bytes end at 2299, which rounds up to 2300 for the text entry.
    EXPECT_EQ((192 + recordSize + 3 + 3) / 4 * 4, be32(saved, 140));
    // The record goes out as it came, big-endian, byte for byte.
    EXPECT_EQ(Bytes(original.begin() + 192, original.begin() + 192 + recordSize),
              Bytes(saved.begin() + 192, saved.begin() + 192 + recordSize));

    Harness again(QIMG_AFF);
    ASSERT_EQ(0, again.Open(saved));
    EXPECT_EQ(s.sample(3, 2, 0), *again.image().GetSample16(POINT{3, 2}));
    EXPECT_DOUBLE_EQ(h.Convert(17000).value, again.Convert(17000).value);
    EXPECT_EQ(3, again.file().GetSoundSize());
    EXPECT_EQ(1, again.comments().GetCount());
    // A second save of the reopened file reproduces the first one byte for byte.
    EXPECT_EQ(saved, again.Save("again.img"));
}

// Big-endian records whose first word reads above 16 in host order too: the order is
// decided once from the file's bytes, so neither a second decode nor the saved file nor the
// stored state converts them again.
TEST(AffFormat, ABigEndianRecordIsConvertedOnceWhateverItsFirstWord)
{
    for (const std::uint16_t mark : {std::uint16_t{2}, std::uint16_t{17}, std::uint16_t{0x1234}}) {
        SCOPED_TRACE(mark);
        AffRecipe s;
        Bytes file = MakeAff(s);
        // The mark goes big-endian into the record's first word. 17 and 0x1234 also read above 16
        // as little-endian, which is the case under test.
        file[192] = static_cast<std::uint8_t>(mark >> 8);
        file[193] = static_cast<std::uint8_t>(mark);
        Harness h(QIMG_AFF);
        ASSERT_EQ(0, h.Open(file));
        const WORD sample = s.sample(5, 7, 0);
        EXPECT_EQ(sample, *h.image().GetSample16(POINT{5, 7}));
        const double kelvin = h.Convert(17000).value;
        EXPECT_NEAR(Expected::From(s).Kelvin(17000), kelvin, 1e-9);
        // Decoding the held bytes again leaves them as they are.
        ASSERT_EQ(0, h.file().ReloadImage());
        EXPECT_EQ(sample, *h.image().GetSample16(POINT{5, 7}));

        LONG r = -1;
        const Bytes saved = h.Save("saved.img", &r);
        ASSERT_EQ(0, r);
        // Everything from the record onward is unchanged in the saved file.
        EXPECT_EQ(Bytes(file.begin() + 192, file.end()), Bytes(saved.begin() + 192, saved.begin() + 192 + (file.size() - 192)));
        Harness again(QIMG_AFF);
        ASSERT_EQ(0, again.Open(saved));
        EXPECT_EQ(sample, *again.image().GetSample16(POINT{5, 7}));
        EXPECT_DOUBLE_EQ(kelvin, again.Convert(17000).value);

        // The raw data a stored state keeps are the record as the file has it.
        std::vector<BYTE> raw(h.file().GetRawDataSize());
        ASSERT_EQ(0, h.file().GetRawData(raw.data(), static_cast<DWORD>(raw.size())));
        EXPECT_EQ(Bytes(file.begin() + 192, file.end()), Bytes(raw.begin(), raw.end()));
        Harness restored(QIMG_AFF);
        DWORD n = static_cast<DWORD>(raw.size());
        // Restoring from those bytes must decode the same samples and temperatures without
        // converting them a second time.
        ASSERT_EQ(0, restored.file().SetRawData(raw.data(), n, TRUE));
        EXPECT_EQ(sample, *restored.image().GetSample16(POINT{5, 7}));
        EXPECT_DOUBLE_EQ(kelvin, restored.Convert(17000).value);
    }
}

TEST(AffFormat, FramesAreReadOneByOne)
{
    AffRecipe s;
    s.seqKind = true;
    s.frames = 3;
    Harness h(QIMG_AFF);
    ASSERT_EQ(0, h.Open(MakeAff(s)));
    EXPECT_TRUE(h.file().IsSeqFile());
    EXPECT_EQ(3, h.file().GetNumberOfImages());
    EXPECT_EQ(s.sample(4, 4, 0), *h.image().GetSample16(POINT{4, 4}));
    ASSERT_EQ(0, h.file().MoveTo(2));
    EXPECT_EQ(s.sample(4, 4, 2), *h.image().GetSample16(POINT{4, 4}));
    // Frames are numbered from 0, so with three frames index 3 is past the last one.
    EXPECT_EQ(QERR_NO_NEXT_IMAGE, h.file().MoveTo(3));
}

TEST(AffFormat, AFrameCountBeyondTheFileIsRefused)
{
    AffRecipe s;
    s.seqKind = true;
    s.frames = 3;
    Bytes file = MakeAff(s);
    file[64 + 24 + 3] = 4;  // four frames announced, three stored
    Harness h(QIMG_AFF);
    EXPECT_EQ(QERR_BAD_FORMAT, h.Open(file));
}

TEST(AffFormat, AnalysisBlockItemsBecomeStoredItems)
{
    using namespace legacysynth;
    AffRecipe s;
    s.analysis = MakeAnaBlock({AnaSpot(1, 5, 6, 14, 0.8, 3.0, 0, "Hot"), AnaBox(2, 1, 2, 11, 12, 0, "B"),
                               AnaCircle(3, 5, 5, 6, 2), AnaLine(4, 2, 3, 20, 5, 1, 9, 0),
                               AnaPoly(false, 5, {{1, 1}, {8, 2}, {4, 9}}),
                               AnaPoly(true, 6, {{0, 0}, {3, 3}, {6, 0}}, 1, 2), AnaIso(5, 1, 300.0, 0.0),
                               AnaIso(6, 2, 310.0, 4.0), AnaIso(7, 3, 290.0, 0.0), AnaIso(9, 4, 305.0, 2.0),
                               AnaIso(10, 6, 295.0, 3.0), AnaIso(42, 9, 1.0, 1.0)},
                              1);
    Harness h(QIMG_AFF);
    ASSERT_EQ(0, h.Open(MakeAff(s)));
    const auto& ana = h.file().GetAnaItems();
    // Six shapes. The isotherms come to 7: codes 5, 6 and 7 give one each, the paired codes 9 and
    // 10 give two each, and the unknown code 42 is passed over.
    ASSERT_EQ(6u, ana.size());
    const auto at = [&](std::size_t i) -> const CImageAnaItem& { return static_cast<const CImageAnaItem&>(*ana[i]); };
    EXPECT_EQ(ANA_SPOT, at(0).nType);
    EXPECT_EQ(1, at(0).nNumber);
    EXPECT_EQ(u"Hot", at(0).label);
    EXPECT_EQ(0x0000FFu, at(0).shapeColor);
    EXPECT_EQ(0x0000FFu, at(0).labelTextColor);  // no solid label: text in the shape colour
    EXPECT_EQ(1, at(0).bOwnObjParams);
    EXPECT_FLOAT_EQ(0.8f, at(0).objParams.GetEmissivity());
    EXPECT_FLOAT_EQ(3.0f, at(0).objParams.GetDistance());
    EXPECT_EQ(ANA_BOX, at(1).nType);
    EXPECT_EQ(0xFFFF00u, at(1).shapeColor);  // index 0: no colour set
    EXPECT_EQ(11, at(1).points[1].x);
    // The circle comes back as an ellipse item held by its bounding box.
    EXPECT_EQ(ANA_ELLIPSE, at(2).nType);
    EXPECT_EQ(0, at(2).points[0].x);
    EXPECT_EQ(10, at(2).points[1].y);
    EXPECT_EQ(ANA_LINE, at(3).nType);
    EXPECT_EQ(1, at(3).bCursor);
    EXPECT_EQ(7, at(3).nCursorIndex);
    EXPECT_EQ(ANA_POLYGON, at(4).nType);
    ASSERT_EQ(3u, at(4).points.size());
    EXPECT_EQ(9, at(4).points[2].y);
    EXPECT_EQ(ANA_POLYLINE, at(5).nType);
    EXPECT_EQ(2, at(5).nCursorIndex);

    const auto& iso = h.file().GetIsoItems();
    ASSERT_EQ(7u, iso.size());
    const auto isoAt = [&](std::size_t i) -> const CImageIsoItem& { return static_cast<const CImageIsoItem&>(*iso[i]); };
    EXPECT_EQ(ISO_ABOVE, isoAt(0).nType);
    EXPECT_DOUBLE_EQ(300.0, isoAt(0).dLow);
    EXPECT_EQ(ISO_APPEAR_RAMP, isoAt(0).nAppearance);
    EXPECT_EQ(ISO_INTERVAL, isoAt(1).nType);
    EXPECT_DOUBLE_EQ(310.0, isoAt(1).dHigh);
    // An interval from 310 with width 4 runs from 306 to 310.
    EXPECT_DOUBLE_EQ(306.0, isoAt(1).dLow);
    EXPECT_EQ(ISO_BELOW, isoAt(2).nType);
    // A paired isotherm above: the outer one at level + width (ramp 1), then the level (ramp 3).
    EXPECT_EQ(4, isoAt(3).nId);
    EXPECT_DOUBLE_EQ(307.0, isoAt(3).dLow);
    EXPECT_EQ(1, isoAt(3).nRampKind);
    EXPECT_EQ(5, isoAt(4).nId);
    EXPECT_DOUBLE_EQ(305.0, isoAt(4).dLow);
    EXPECT_EQ(3, isoAt(4).nRampKind);
    // Paired below 295 with width 3: the outer level is 295 - 3 = 292, with ramp kind 2.
    EXPECT_DOUBLE_EQ(292.0, isoAt(5).dHigh);
    EXPECT_EQ(2, isoAt(5).nRampKind);
}

TEST(AffFormat, StoredAnalysesReopenTheSame)
{
    using namespace legacysynth;
    AffRecipe s;
    s.analysis = MakeAnaBlock({AnaBox(7, 1, 2, 11, 12, 3, "Area"), AnaSpot(1, 5, 6, 14, 0.8, 0, 1, "S"),
                               AnaCircle(2, 5, 5, 6, 2), AnaLine(4, 20, 3, 2, 5, 1, 11, 0),
                               AnaPoly(true, 6, {{0, 0}, {3, 3}, {6, 0}}, 1, 2), AnaIso(6, 2, 310.0, 4.0),
                               AnaIso(5, 1, 300.0, 0.0)});
    Harness h(QIMG_AFF);
    ASSERT_EQ(0, h.Open(MakeAff(s)));
    // The lists are moved out so StoreAnalyses can reorder them in place and the checks can see
    // the new order.
    StoredItemList ana = std::move(h.file().GetAnaItems());
    StoredItemList iso = std::move(h.file().GetIsoItems());
    ASSERT_EQ(0, h.file().StoreAnalyses(ana, iso));
    // Point and line tools first, then the areas by number; the isotherms reversed.
    EXPECT_EQ(ANA_SPOT, static_cast<const CImageAnaItem&>(*ana[0]).nType);
    EXPECT_EQ(ANA_ELLIPSE, static_cast<const CImageAnaItem&>(*ana[3]).nType);
    EXPECT_EQ(ANA_BOX, static_cast<const CImageAnaItem&>(*ana[4]).nType);
    // The isotherms were given with ids 2 then 1; reversing them puts id 1 first.
    EXPECT_EQ(1, static_cast<const CImageIsoItem&>(*iso[0]).nId);
    LONG r = -1;
    const Bytes saved = h.Save("saved.img", &r);
    ASSERT_EQ(0, r);
    // The block's header, by hand: "ANA", version 100, 0, 16, total, count.
    const std::size_t block = be32(saved, 64 + 32 + 12);
    EXPECT_EQ(0, std::memcmp(&saved[block], "ANA", 4));
    EXPECT_EQ(100, le16(saved, block + 4));
    EXPECT_EQ(16, le16(saved, block + 8));
    // The polyline takes 100 bytes (see the circle offset below), and each of the two isotherm
    // items takes 28. The count of 7 is five analyses plus two isotherms.
    EXPECT_EQ(16 + 68 + 84 + 88 + 12 + 76 + 80 + 2 * 28, le16(saved, block + 10));
    EXPECT_EQ(7, le16(saved, block + 12));
    // The circle with the box 0..10 is stored with centre (5, 5) and radius 6.
    const std::size_t circle = block + 16 + 68 + 84 + 100;
    EXPECT_EQ(4, le16(saved, circle));
    EXPECT_EQ(5, le16(saved, circle + 8));
    EXPECT_EQ(6, le16(saved, circle + 12));
    // The line runs right to left: its cursor is x0 - index.
    const std::size_t line = block + 16 + 68;
    EXPECT_EQ(11, le16(saved, line + 18));

    Harness again(QIMG_AFF);
    ASSERT_EQ(0, again.Open(saved));
    const auto& reread = again.file().GetAnaItems();
    // All five analyses survive the save and reopen, with type, number, label, colour, cursor and
    // every point unchanged.
    ASSERT_EQ(5u, reread.size());
    for (std::size_t i = 0; i < 5; ++i) {
        const auto& a = static_cast<const CImageAnaItem&>(*ana[i]);
        const auto& b = static_cast<const CImageAnaItem&>(*reread[i]);
        EXPECT_EQ(a.nType, b.nType) << i;
        EXPECT_EQ(a.nNumber, b.nNumber) << i;
        EXPECT_EQ(a.label, b.label) << i;
        EXPECT_EQ(a.shapeColor, b.shapeColor) << i;
        EXPECT_EQ(a.bCursor, b.bCursor) << i;
        EXPECT_EQ(a.nCursorIndex, b.nCursorIndex) << i;
        ASSERT_EQ(a.points.size(), b.points.size()) << i;
        for (std::size_t k = 0; k < a.points.size(); ++k) {
            EXPECT_EQ(a.points[k].x, b.points[k].x) << i;
            EXPECT_EQ(a.points[k].y, b.points[k].y) << i;
        }
    }
    ASSERT_EQ(2u, again.file().GetIsoItems().size());
    // After the round trip the interval isotherm is second and keeps its low level of 310 - 4 =
    // 306.
    EXPECT_DOUBLE_EQ(306.0, static_cast<const CImageIsoItem&>(*again.file().GetIsoItems()[1]).dLow);
}

TEST(AffFormat, CameraEntriesAreNumberedByCategory)
{
    AffRecipe s;
    s.hasAnalyses = 1;
    s.diffFlags = 1;
    s.x0 = 1;
    s.y0 = 1;
    s.entries[0] = {2, 0, 10, 11, 0, 0, 0};    // spot 1
    s.entries[1] = {0, 0, 3, 3, 0, 0, 0};      // inactive spot: advances the count
    s.entries[2] = {2, 0, 12, 13, 0, 0, 0};    // spot 3
    s.entries[3] = {2, 1, 4, 5, 6, 0, 0x2};    // box 1, at least 1 high, operand code 8
    s.entries[4] = {2, 3, 7, 9, 1, 0, 0x10};   // horizontal line 1
    s.entries[5] = {2, 4, 0, 0, 0, 0, 3, 21000, 23000, true};  // interval isotherm number 2
    s.entries[6] = {2, 4, 0, 0, 0, 0, 5, 21000, 23000, true};  // paired: numbers 3 and 4
    Harness h(QIMG_AFF);
    ASSERT_EQ(0, h.Open(MakeAff(s)));
    const auto& ana = h.file().GetAnaItems();
    ASSERT_EQ(5u, ana.size());
    const auto at = [&](std::size_t i) -> const CImageAnaItem& { return static_cast<const CImageAnaItem&>(*ana[i]); };
    EXPECT_EQ(1, at(0).nNumber);
    // The recipe's x0 of 1 shifts camera position 10 to image x 9.
    EXPECT_EQ(9, at(0).points[0].x);
    EXPECT_EQ(3, at(1).nNumber);
    EXPECT_EQ(ANA_BOX, at(2).nType);
    EXPECT_EQ(at(2).points[0].y, at(2).points[1].y);
    EXPECT_EQ(ANA_LINE, at(3).nType);
    EXPECT_EQ(0, at(3).points[0].x);
    // A horizontal line spans the whole image, from 0 to width - 1.
    EXPECT_EQ(h.image().GetWidth() - 1, at(3).points[1].x);
    EXPECT_EQ(6, at(3).nCursorIndex);
    // The difference: spot 1 (code 2) against spot 3 (code 2), at the image's centre.
    EXPECT_EQ(ANA_DIFF, at(4).nType);
    EXPECT_EQ(1, at(4).nNumber);
    EXPECT_EQ(1, at(4).operandBlock[12]);
    EXPECT_EQ(3, at(4).operandBlock[24]);
    EXPECT_EQ(2, at(4).operandBlock[28]);
    const auto& iso = h.file().GetIsoItems();
    // Three isotherms: the interval one, and the paired entry split into numbers 3 and 4.
    ASSERT_EQ(3u, iso.size());
    const auto isoAt = [&](std::size_t i) -> const CImageIsoItem& { return static_cast<const CImageIsoItem&>(*iso[i]); };
    EXPECT_EQ(2, isoAt(0).nId);
    EXPECT_EQ(ISO_INTERVAL, isoAt(0).nType);
    // The entry's levels are raw values, converted through the image's own conversion.
    EXPECT_NEAR(h.Convert(21000).value, isoAt(0).dLow, 1e-6);
    EXPECT_NEAR(h.Convert(23000).value, isoAt(0).dHigh, 1e-6);
    EXPECT_EQ(3, isoAt(1).nId);
    EXPECT_EQ(2, isoAt(1).nRampKind);
    EXPECT_EQ(4, isoAt(2).nId);
    EXPECT_EQ(3, isoAt(2).nRampKind);
}

TEST(AffFormat, LyingSizesAndOffsetsAreRefused)
{
    const Bytes good = MakeAff(AffRecipe{});
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        LONG code;
    };
    const Case cases[] = {
        {"directory offset past the end", 24, 0x7FFFFFF0, QERR_BAD_FORMAT},
        {"image offset past the end", 64 + 12, 0x7FFFFFF0, QERR_BAD_FORMAT},
        {"image size past the end", 64 + 16, 0x7FFFFFF0, QERR_BAD_FORMAT},
        {"image size below its header", 64 + 16, 100, QERR_FAILED},
        {"no image entry", 64, 0x00050000, QERR_BAD_FORMAT},
        {"type-51 record in a type-2 file", 64, 0x000F0000, QERR_BAD_FORMAT},
        {"huge scan count", 32, 0x7FFFFFFF, QERR_OK},
    };
    for (const Case& c : cases) {
        Bytes file = good;
        // Each value is written big-endian over four bytes at its offset.
        for (int i = 0; i < 4; ++i) file[c.at + i] = static_cast<std::uint8_t>(c.value >> (24 - 8 * i));
        Harness h(QIMG_AFF);
        EXPECT_EQ(c.code, h.Open(file)) << c.what;
    }
    // Width and height that the record cannot hold: nothing is swapped.
    for (bool big : {true, false}) {
        AffRecipe s;
        s.bigEndian = big;
        Bytes file = MakeAff(s);
        // This sets the high byte of the 16-bit field at record offset 2 to 0x7F, in whichever
        // byte order the record uses.
        file[192 + (big ? 2 : 3)] = 0x7F;
        Harness h(QIMG_AFF);
        EXPECT_EQ(QERR_FAILED, h.Open(file)) << big;
    }
}

TEST(AffFormat, AnalysisItemsThatLieAreDropped)
{
    using namespace legacysynth;
    const auto open_with = [](Bytes block) {
        AffRecipe s;
        s.analysis = std::move(block);
        Harness h(QIMG_AFF);
        EXPECT_EQ(0, h.Open(MakeAff(s)));
        return h.file().GetAnaItems().size() + h.file().GetIsoItems().size();
    };
    Bytes block = MakeAnaBlock({AnaSpot(1, 1, 1, 0, 0, 0, 0, "a"), AnaSpot(2, 1, 1, 0, 0, 0, 0, "b")});
    EXPECT_EQ(2u, open_with(block));
    Bytes zero = block;
    // The item size is the little-endian 16-bit value at item offset 2. A size of 0 ends the walk
    // at the first item.
    zero[16 + 2] = 0;  // size 0
    zero[16 + 3] = 0;
    EXPECT_EQ(0u, open_with(zero));
    Bytes small = block;
    small[16 + 2] = 20;  // smaller than a spot
    EXPECT_EQ(0u, open_with(small));
    Bytes poly = MakeAnaBlock({AnaPoly(false, 1, {{1, 1}, {2, 2}})});
    // The point count at item offset 18 is set beyond what the item holds, so the polygon is
    // dropped.
    poly[16 + 18] = 0xFF;  // more points than the item holds
    EXPECT_EQ(0u, open_with(poly));
    Bytes label = block;
    std::memset(&label[16 + 36], 'x', 32);  // no terminator
    // A label filling all 32 bytes without a terminator still reads, and both items stay.
    EXPECT_EQ(2u, open_with(label));
    Bytes version = block;
    version[4] = 99;
    // A version other than 100 makes the whole block invalid, yet the file itself still opens.
    EXPECT_EQ(0u, open_with(version));
}

TEST(AffFormat, EveryPrefixOfAFileIsRefusedCleanly)
{
    using namespace legacysynth;
    AffRecipe s;
    // A 4 x 3 image keeps the file short, with every kind of block present.
    s.width = 4;
    s.height = 3;
    s.x1 = 3;
    s.y1 = 2;
    s.analysis = MakeAnaBlock({AnaSpot(1, 1, 1, 0, 0, 0, 0, "a"), AnaIso(5, 1, 300.0, 0.0)});
    s.sound = {1, 2, 3};
    s.texts = {{"a", "b"}};
    const Bytes file = MakeAff(s);
    const std::vector<LONG> codes = legacytest::OpenPrefixes(QIMG_AFF, file);
    // Every code the prefix openings return must be non-zero.
    for (std::size_t n = 0; n < codes.size(); ++n) EXPECT_NE(0, codes[n]) << n;
}

TEST(AffFormat, SequenceImagesScaleTheirValuesLinearly)
{
    // A type-51 record by hand: little-endian fields of its 3200-byte header.
    const std::size_t w = 4, h = 2;
    Bytes rec(3200 + 2 * w * h, 0);
    const auto put16 = [&](std::size_t at, std::uint16_t v) { rec[at] = v & 0xFF, rec[at + 1] = v >> 8; };
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) rec[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    const auto putf64 = [&](std::size_t at, double v) { std::memcpy(&rec[at], &v, 8); };
    put16(108, w);
    put16(110, h);
    put32(276, 0);  // difference temperature
    put16(816, 1000);
    put16(818, 3000);
    putf64(824, 20.0);
    putf64(832, -20.0);
    // The low 16 bits give level 2000; with span 400 at 916, the stored raw range is 2000 ± 200.
    put32(912, 0x00010000 | 2000);  // the low 16 bits are the level
    put32(916, 400);
    put32(988, 12345);
    for (std::size_t i = 0; i < w * h; ++i) put16(3200 + 2 * i, static_cast<std::uint16_t>(500 + 500 * i));
    Bytes file(192, 0);
    const auto be = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    std::memcpy(file.data(), "AFF", 4);
    be(24, 64);
    be(28, 1);
    be(32, 2);
    be(64, 0x000F0000);
    be(76, 192);
    be(80, static_cast<std::uint32_t>(rec.size()));
    file.insert(file.end(), rec.begin(), rec.end());
    // The AFF detector does not take a type-51 record; only QIMG_AFF_SEQ opens it.
    EXPECT_EQ(0, legacytest::Detect(file));

    Harness hs(QIMG_AFF_SEQ);
    ASSERT_EQ(0, hs.Open(file));
    // Field 276 is 0 here, and the output is a difference temperature in kelvin.
    EXPECT_EQ(OUT_DTEMP + LONG{TUNIT_K}, hs.image().GetOutputType());
    EXPECT_EQ(12345, hs.image().GetImageTime());
    LONG lo = 0, hi = 0;
    hs.image().GetStoredRawRange(lo, hi);
    EXPECT_EQ(1800, lo);
    EXPECT_EQ(2200, hi);
    // Inside the raw range the value runs from -20 at 1000 to 20 at 3000.
    EXPECT_NEAR(-20.0, hs.Convert(1000).value, 1e-9);
    EXPECT_NEAR(0.0, hs.Convert(2000).value, 1e-4);
    EXPECT_NEAR(20.0, hs.Convert(3000).value, 1e-4);
    // Raw 500 lies below 1000 and raw 3500 above 3000, so they report states rather than values.
    EXPECT_EQ(VSTATE_BELOW, hs.Convert(500).state);
    EXPECT_EQ(VSTATE_ABOVE, hs.Convert(3500).state);
    EXPECT_EQ(2000, hs.image().ValueToRaw(hs.Convert(2000).value));
    AnaValue none{};
    EXPECT_NE(0, hs.image().RawToValue(0, none, nullptr));
}

TEST(AffFormat, AMeasurementsOwnParametersGetTheirOwnConversion)
{
    AffRecipe s;
    s.transmission = 900;  // a preset transmission both conversions share
    Harness h(QIMG_AFF);
    ASSERT_EQ(0, h.Open(MakeAff(s)));
    CQelObjParams own = h.params();
    // Only the copy gets emissivity 0.5; the image's parameters stay at the recipe's.
    ASSERT_EQ(0, own.SetEmissivity(0.5));
    CConversionContext* ctx = nullptr;
    ASSERT_EQ(0, h.image().PrepareConversion(ctx, own));
    ASSERT_NE(nullptr, ctx);
    AnaValue v{};
    ASSERT_EQ(0, h.image().RawToValue(18000, v, ctx));
    AffRecipe half = s;
    half.emissivity = 0.5f;
    // The result must equal the recipe recomputed with emissivity 0.5, sharing the preset
    // transmission of 0.9.
    EXPECT_NEAR(Expected::From(half).Kelvin(18000), v.value, 1e-9);
    // The image's own conversion is untouched.
    EXPECT_NEAR(Expected::From(s).Kelvin(18000), h.Convert(18000).value, 1e-9);
}
