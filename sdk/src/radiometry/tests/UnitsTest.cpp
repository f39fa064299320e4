/*
 * Checks the radiometry unit helpers. Temperatures are converted both ways for each output code,
 * distances use the SDK's feet factors, and an output code is split into an output type and a
 * temperature unit.
 */
#include <gtest/gtest.h>

#include "radiometry/QelUnits.h"

using namespace qelrad;

namespace {

TEST(QelUnits, KelvinToUnitFollowsTheLowBitsOfTheOutputCode)
{
    struct Case {
        LONG code;
        double kelvin;
        double inUnit;
    };
    // Each case is checked in both directions. Codes 16 and 21 give the same conversions as codes
    // 0 and 1, because only their lowest two bits (0 and 1) choose the unit.
    const Case cases[] = {
        {0, 300.0, 26.850000000000023},    // Celsius
        {1, 300.0, 80.32999999999998},     // Fahrenheit: K x 1.8 - 459.67
        {2, 300.0, 300.0},                 // kelvin
        {3, 300.0, 300.0},                 // the unused unit field reads as kelvin
        {16, 273.15, 0.0},                 // object signal in Celsius: the unit bits alone count
        {21, 255.37222222222223, 0.0},     // radiance in Fahrenheit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_NEAR(c.inUnit, KelvinToUnit(c.kelvin, c.code), 1e-12);
        EXPECT_NEAR(c.kelvin, UnitToKelvin(c.inUnit, c.code), 1e-12);
    }
    // The exact constants: (F + 459.67) x 0.5555555555555556.
    EXPECT_DOUBLE_EQ((32.0 + 459.67) * 0.5555555555555556, UnitToKelvin(32.0, TUNIT_F));
    // 0 K × 1.8 − 459.67 leaves exactly −459.67.
    EXPECT_DOUBLE_EQ(-459.67, KelvinToUnit(0.0, TUNIT_F));
}

TEST(QelUnits, FeetUseTheSdkFactorsNotTheInternationalFoot)
{
    // 3 m gives 9.849 ft, about 3.283 ft per metre rather than the international foot's 3.281. The
    // feet-to-metres factor is the inverse of this one.
    EXPECT_DOUBLE_EQ(9.84913606911447, MetresToFeet(3.0));
    EXPECT_DOUBLE_EQ(3.045952435775139, FeetToMetres(10.0));
    EXPECT_DOUBLE_EQ(3.0, MetresToDistUnit(3.0, DUNIT_M));
    EXPECT_DOUBLE_EQ(9.84913606911447, MetresToDistUnit(3.0, DUNIT_FT));
    EXPECT_DOUBLE_EQ(3.045952435775139, DistUnitToMetres(10.0, DUNIT_FT));
}

TEST(QelUnits, OutputCodeCombinesTypeAndUnit)
{
    EXPECT_EQ(OUT_OBJSIG, OutputTypeOf(18));
    EXPECT_EQ(TUNIT_K, TempUnitOf(18));
    // Codes −1 and 20 … 24 lie outside every block, so each predicate is shown to be false beyond
    // its four codes.
    for (LONG code = -1; code <= 24; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(code >= 0 && code <= 3, IsTemperatureOutput(code));
        EXPECT_EQ(code >= 12 && code <= 15, IsSignalOutput(code));
        EXPECT_EQ(code >= 16 && code <= 19, IsObjSigOutput(code));
    }
}

}  // namespace
