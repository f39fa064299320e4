/*
 * Checks CQelTemp, which holds a temperature in kelvin and converts it to and from Celsius and
 * Fahrenheit. When its second constructor argument is true, it treats the value as a difference,
 * so the conversion scales without an offset. Each test builds its own objects, and the static
 * Fahrenheit helpers are checked against the same formulas written out.
 */
#include <gtest/gtest.h>

#include "radiometry/QelTemp.h"

using namespace qelrad;

namespace {

TEST(QelTemp, ReadsKelvinInEachUnit)
{
    CQelTemp t(300.0);
    EXPECT_EQ(QTEMP_KELVIN, t.Unit());
    EXPECT_DOUBLE_EQ(300.0, t.Get(QTEMP_KELVIN));
    // 300 − 273.15 = 26.85, and 26.85 × 1.8 + 32 = 80.33; the tolerance absorbs the rounding of
    // 273.15 in binary.
    EXPECT_NEAR(26.85, t.Get(QTEMP_CELSIUS), 1e-12);
    EXPECT_NEAR(80.33, t.Get(QTEMP_FAHRENHEIT), 1e-12);
    EXPECT_DOUBLE_EQ(300.0, t.Get(QTEMP_OWN));

    // Built from a unit alone, the object starts at 0 K; assigning a double then sets kelvin,
    // which Get(QTEMP_OWN) reports back in the object's own unit.
    CQelTemp c(QTEMP_CELSIUS, false);
    EXPECT_DOUBLE_EQ(0.0, c.Kelvin());
    c = 300.0;
    EXPECT_NEAR(26.85, c.Get(QTEMP_OWN), 1e-12);
    CQelTemp f(QTEMP_FAHRENHEIT, false);
    f = 300.0;
    EXPECT_NEAR(80.33, f.Get(QTEMP_OWN), 1e-12);
}

TEST(QelTemp, DifferenceConvertsByScaleAlone)
{
    CQelTemp d(QTEMP_KELVIN, true);
    // As a difference, 10 K reads 18 °F (10 × 1.8) and 10 °C, with no 273.15 or 32 offset, and Set
    // divides the same way.
    d = 10.0;
    EXPECT_DOUBLE_EQ(18.0, d.Get(QTEMP_FAHRENHEIT));
    EXPECT_DOUBLE_EQ(10.0, d.Get(QTEMP_CELSIUS));
    d.Set(18.0, QTEMP_FAHRENHEIT);
    EXPECT_DOUBLE_EQ(10.0, d.Kelvin());
    d.Set(7.0, QTEMP_CELSIUS);
    EXPECT_DOUBLE_EQ(7.0, d.Kelvin());
}

TEST(QelTemp, SetTakesEachUnitAndIgnoresOthers)
{
    struct Case {
        int unit;
        double value;
        double kelvin;
    };
    const Case cases[] = {
        {QTEMP_KELVIN, 250.0, 250.0},
        {QTEMP_CELSIUS, 20.0, 293.15},
        {QTEMP_FAHRENHEIT, 32.0, 273.15},
        {QTEMP_FAHRENHEIT, 212.0, 373.15},
        {0, 99.0, 123.0},           // unknown unit: value unchanged
        {QTEMP_OWN, 99.0, 123.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        // Every case starts from 123 K, so a unit that Set ignores, such as 0 or QTEMP_OWN, shows
        // up as that value left unchanged.
        CQelTemp t(123.0);
        t.Set(c.value, c.unit);
        EXPECT_NEAR(c.kelvin, t.Kelvin(), 1e-12);
    }
}

TEST(QelTemp, FromFloatTakesTheStoredSinglePrecisionValue)
{
    CQelTemp t(1.0);
    const float stored = 293.15f;
    t.FromFloat(&stored);
    // The expected value is the float widened to double, not the decimal 293.15, so FromFloat
    // keeps the single-precision value exactly.
    EXPECT_EQ(static_cast<double>(293.15f), t.Kelvin());
    // A null pointer leaves the value from the previous call in place.
    t.FromFloat(nullptr);
    EXPECT_EQ(static_cast<double>(293.15f), t.Kelvin());
    CQelTemp copy(t);
    EXPECT_EQ(t.Kelvin(), copy.Kelvin());
}

TEST(QelTemp, FahrenheitFormulas)
{
    // (x - 273.15) x 1.8 + 32 and (x - 32) x 0.5555555555555556 + 273.15.
    EXPECT_DOUBLE_EQ((300.0 - 273.15) * 1.8 + 32.0, CQelTemp::KelvinToFahrenheit(300.0, false));
    EXPECT_DOUBLE_EQ(18.0, CQelTemp::KelvinToFahrenheit(10.0, true));
    EXPECT_DOUBLE_EQ((100.0 - 32.0) * 0.5555555555555556 + 273.15, CQelTemp::FahrenheitToKelvin(100.0, false));
    EXPECT_DOUBLE_EQ(18.0 * 0.5555555555555556, CQelTemp::FahrenheitToKelvin(18.0, true));
}

}  // namespace
