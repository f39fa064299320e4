/*
 * Checks, for each synthetic legacy format, that an image's conversion is marked outdated exactly
 * when the parameters it was built from change, that the parameters a file stores come into force
 * on conversion, and that samples handed in through StorePixels replace the picture and survive a
 * save and reopen. Each case builds its own Harness, so one case's parameters and files never
 * reach another, and SCOPED_TRACE names the format or row in any failure.
 */
#include <cstring>
#include <functional>

#include "formats/fixed/tests/LegacyHarness.h"
#include "imagefile/ImageTypeDetector.h"

using legacytest::Bytes;
using legacytest::Harness;

namespace {

// One format under test: its factory type, a default synthetic file of that type, and how it
// reacts to a small humidity step.
struct Format {
    const char* name;
    LONG type;
    Bytes bytes;
    // Whether a humidity change of 0.0004 is within what the format compares at.
    bool humidityTolerated;
};

// Both files use default recipes; the flags say the AFF conversion ignores a 0.0004 humidity step
// while the AiDi one does not.
std::vector<Format> Formats()
{
    return {
        {"aff", QIMG_AFF, legacysynth::MakeAff(legacysynth::AffRecipe{}), true},
        {"aidi", QIMG_DI, legacysynth::MakeAiDi(legacysynth::AiDiRecipe{}), false},
    };
}

}  // namespace

// The conversion is built again only when the parameters it was built from change, and
// after the image's data went.
TEST(LegacyConversion, OutdatedFollowsTheParametersInForce)
{
    for (const Format& f : Formats()) {
        SCOPED_TRACE(f.name);
        // Passing false makes the image follow the harness's own parameter object, so edits
        // through h.params() are what the conversion is checked against.
        Harness h(f.type, false);
        ASSERT_EQ(0, h.Open(f.bytes));
        CIRImage& image = h.image();
        // Building once first gives a known starting point where nothing is outdated.
        ASSERT_EQ(0, image.UpdateConversion());
        EXPECT_FALSE(image.ConversionOutdated());

        ASSERT_EQ(0, h.params().SetRelHum(h.params().GetRelHum() + 0.0004));
        // For AFF, humidityTolerated is true, so the expectation is !true, i.e. not outdated; for
        // AiDi it is false, so the conversion must be outdated.
        EXPECT_EQ(!f.humidityTolerated, image.ConversionOutdated() != FALSE);

        // A large emissivity step must outdate the conversion in every format, tolerant or not.
        ASSERT_EQ(0, h.params().SetEmissivity(0.5));
        EXPECT_TRUE(image.ConversionOutdated());
        ASSERT_EQ(0, image.UpdateConversion());
        EXPECT_FALSE(image.ConversionOutdated());

        // Turning to the image's own parameters is a change of its own.
        image.SetUseImageObjParams(TRUE);
        EXPECT_TRUE(image.ConversionOutdated());

        // Dropping the image data outdates the conversion even though no parameter changed.
        image.ClearData();
        EXPECT_TRUE(image.ConversionOutdated());
    }
}

// The parameters an image stores become the ones in force, each format telling stored
// optics and a stored transmission by its own fields.
TEST(LegacyConversion, StoredParametersComeIntoForce)
{
    using legacysynth::AffRecipe;
    using legacysynth::AiDiRecipe;
    // The rows expect AFF to store transmissions in thousandths and optics temperature in tenths
    // of a kelvin: 900 gives 0.9, 800 gives 0.8, 2950 gives 295.0.
    const auto aff = [](std::uint16_t trans, std::uint16_t opticsTrans, std::uint16_t opticsTemp) {
        AffRecipe s;
        s.refTemp = 300.0f;
        s.transmission = trans;
        s.opticsTrans = opticsTrans;
        s.opticsTemp = opticsTemp;
        return legacysynth::MakeAff(s);
    };
    const auto aidi = [](double est, float opticsTrans, float opticsTemp) {
        AiDiRecipe s;
        s.estTrans = est;
        s.opticsTrans = opticsTrans;
        s.opticsTemp = opticsTemp;
        return legacysynth::MakeAiDi(s);
    };
    struct Row {
        const char* name;
        LONG type;
        Bytes bytes;
        bool useEst;
        float est, opticsTrans, opticsTemp;  // opticsTemp 0: the atmosphere's
    };
    // The "plain" rows store no optics transmission, and the expectation is then a transmission of
    // 1.0 with the optics at the atmosphere's temperature, whatever temperature the file holds.
    const Row rows[] = {
        {"aff plain", QIMG_AFF, aff(0, 0, 2950), false, 0, 1.0f, 0},
        {"aff optics", QIMG_AFF, aff(900, 800, 2950), true, 0.9f, 0.8f, 295.0f},
        {"aidi plain", QIMG_DI, aidi(0.0, 0.7f, 0.0f), false, 0, 1.0f, 0},
        {"aidi optics", QIMG_DI, aidi(0.85, 0.7f, 300.0f), true, 0.85f, 0.7f, 300.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Passing true makes UpdateConversion bring the file's stored values into force; the test
        // then reads them back through the harness's parameter object.
        Harness h(r.type, true);
        ASSERT_EQ(0, h.Open(r.bytes));
        ASSERT_EQ(0, h.image().UpdateConversion());
        const CQelObjParams& p = h.params();
        EXPECT_EQ(r.useEst, p.GetUseEstTransmission());
        if (r.useEst) {
            EXPECT_FLOAT_EQ(r.est, p.GetEstTransmission());
        }
        EXPECT_FLOAT_EQ(r.opticsTrans, p.GetExtOptTrans());
        // A zero opticsTemp in a row means the expected optics temperature is whatever atmosphere
        // temperature is in force.
        EXPECT_FLOAT_EQ(r.opticsTemp != 0 ? r.opticsTemp : p.GetAtmTemp(), p.GetExtOptTemp());
        // The atmosphere temperature is 288.15 in every row, while emissivity and reference
        // temperature differ by format.
        EXPECT_FLOAT_EQ(288.15f, p.GetAtmTemp());
        if (r.type == QIMG_AFF) {
            EXPECT_FLOAT_EQ(300.0f, p.GetRefTemp());
            EXPECT_FLOAT_EQ(0.95f, p.GetEmissivity());
        } else {
            EXPECT_FLOAT_EQ(0.9f, p.GetEmissivity());
        }
    }
}

// A client's samples, 16-bit or 8-bit, replace the picture and are what a save keeps.
TEST(LegacyConversion, StoredPixelsReplaceThePictureAndAreSaved)
{
    for (const Format& f : Formats()) {
        // Each format is run with both sample widths; the 8-bit samples are read back through
        // GetSample16 as the same values.
        for (const LONG mode : {LONG{SAMPLES_16BIT}, LONG{SAMPLES_8BIT}}) {
            SCOPED_TRACE(std::string(f.name) + (mode == SAMPLES_8BIT ? " 8-bit" : " 16-bit"));
            Harness h(f.type);
            ASSERT_EQ(0, h.Open(f.bytes));
            const LONG w = h.image().GetFrameWidth();
            const LONG hgt = h.image().GetFrameHeight();
            const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(hgt);
            // Sample i is (i*7)&0xFF in 8-bit mode (i=40 gives 280&0xFF = 24) and 1000+3i in
            // 16-bit mode (i=5 gives 1015).
            const auto expected = [&](std::size_t i) {
                return static_cast<WORD>(mode == SAMPLES_8BIT ? (i * 7) & 0xFF : 1000 + 3 * i);
            };
            // One byte per sample in 8-bit mode, two in host byte order in 16-bit mode.
            Bytes in(count * (mode == SAMPLES_8BIT ? 1 : 2));
            for (std::size_t i = 0; i < count; ++i) {
                const WORD v = expected(i);
                if (mode == SAMPLES_8BIT)
                    in[i] = static_cast<BYTE>(v);
                else
                    std::memcpy(in.data() + 2 * i, &v, 2);
            }
            // Too few bytes leave the picture as it was.
            EXPECT_NE(0, h.image().StorePixels(mode, in.data(), in.size() - 1, w, hgt, 0, 0, 0, 0));
            ASSERT_EQ(0, h.image().StorePixels(mode, in.data(), in.size(), w, hgt, 0, 0, 0, 0));
            const POINT last{w - 1, hgt - 1};
            ASSERT_NE(nullptr, h.image().GetSample16(last));
            EXPECT_EQ(expected(count - 1), *h.image().GetSample16(last));
            // In row-major order, the point (1,1) is sample index w+1.
            EXPECT_EQ(expected(w + 1), *h.image().GetSample16(POINT{1, 1}));

            LONG code = -1;
            // A fresh harness reopens the saved bytes under another name, so the values checked
            // come from the file and not from the first image's memory.
            const Bytes saved = h.Save("stored.img", &code);
            ASSERT_EQ(0, code);
            Harness again(f.type);
            ASSERT_EQ(0, again.Open(saved, "again.img"));
            for (const POINT pt : {POINT{0, 0}, POINT{1, 1}, last}) {
                // Row-major index y*w+x, matching how the input buffer was filled.
                const std::size_t i = static_cast<std::size_t>(pt.y) * w + pt.x;
                ASSERT_NE(nullptr, again.image().GetSample16(pt));
                EXPECT_EQ(expected(i), *again.image().GetSample16(pt));
            }
        }
    }
}
