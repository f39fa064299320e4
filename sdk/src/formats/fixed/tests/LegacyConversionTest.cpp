#include <functional>

#include "formats/fixed/tests/LegacyHarness.h"
#include "imagefile/ImageTypeDetector.h"

using legacytest::Bytes;
using legacytest::Harness;

namespace {

struct Format {
    const char* name;
    LONG type;
    Bytes bytes;
    // Whether a humidity change of 0.0004 is within what the format compares at.
    bool humidityTolerated;
};

std::vector<Format> Formats()
{
    return {
        {"aff", QIMG_AFF, legacysynth::MakeAff(legacysynth::AffSpec{}), true},
        {"aidi", QIMG_DI, legacysynth::MakeAiDi(legacysynth::AiDiSpec{}), false},
    };
}

}  // namespace

// The conversion is built again only when the parameters it was built from change, and
// after the image's data went.
TEST(LegacyConversion, OutdatedFollowsTheParametersInForce)
{
    for (const Format& f : Formats()) {
        SCOPED_TRACE(f.name);
        Harness h(f.type, false);
        ASSERT_EQ(0, h.Open(f.bytes));
        CIRImage& image = h.image();
        ASSERT_EQ(0, image.UpdateConversion());
        EXPECT_FALSE(image.ConversionOutdated());

        ASSERT_EQ(0, h.params().SetRelHum(h.params().GetRelHum() + 0.0004));
        EXPECT_EQ(!f.humidityTolerated, image.ConversionOutdated() != FALSE);

        ASSERT_EQ(0, h.params().SetEmissivity(0.5));
        EXPECT_TRUE(image.ConversionOutdated());
        ASSERT_EQ(0, image.UpdateConversion());
        EXPECT_FALSE(image.ConversionOutdated());

        // Turning to the image's own parameters is a change of its own.
        image.SetUseImageObjParams(TRUE);
        EXPECT_TRUE(image.ConversionOutdated());

        image.ClearData();
        EXPECT_TRUE(image.ConversionOutdated());
    }
}
