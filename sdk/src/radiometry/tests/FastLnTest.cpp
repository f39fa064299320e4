#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "radiometry/FastLn.h"

using qelrad::FastLn;

namespace {

// x = m x 2^e, z = (m - 0.7071067811865476) / (m + 0.7071067811865476), then the
// polynomial in z^2; each value below was worked through those steps one by one.
TEST(FastLn, ReproducesTheDescribedApproximation)
{
    struct Case {
        double x;
        double expected;
    };
    const Case cases[] = {
        {1.0002, 0.00020000006893358829},      // m 0.5001, e 1
        {0.5, -0.6931471599223392},            // m 0.5, e 0
        {1.0, 2.0637606041847884e-08},         // not exactly 0: the approximation shows
        {2.0, 0.6931472011975514},
        {3.0, 1.0986123078859362},
        {10.0, 2.3025850817617464},
        {0.7071067811865476, -0.34657359027997264},  // z = 0: only -0.5 + e remain
        {1e-10, -23.025850947866008},
        {123456.789, 11.723646497991238},
        // Mantissa and exponent taken from the bits on both sides of the smallest normal
        // number, and at the largest one.
        {2.2250738585072014e-308, -708.3964185116265},     // 2^-1022: m 0.5, e -1021
        {2.225073858507201e-308, -708.3964185529017},      // the largest subnormal
        {8.691694759794e-311, -713.9415959561061},         // 2^-1030, subnormal
        {1.7976931348623157e+308, 709.7827128727464},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_DOUBLE_EQ(c.expected, FastLn(c.x));
    }
}

TEST(FastLn, StaysWithinItsToleranceOfTheLibraryLogarithm)
{
    // The polynomial errs by at most about 2.1e-8 (absolute) over a mantissa range; the
    // exponent adds only rounding.
    double worst = 0.0;
    for (double x = 1e-300; x < 1e300; x *= 1.0137) {
        const double err = std::fabs(FastLn(x) - std::log(x));
        worst = std::max(worst, err - 1e-15 * std::fabs(std::log(x)));
    }
    for (int i = 0; i < 100000; ++i) {
        const double x = 0.5 + i / 200000.0;
        worst = std::max(worst, std::fabs(FastLn(x) - std::log(x)));
    }
    EXPECT_LT(worst, 2.2e-8);
}

TEST(FastLn, AnswersLikeTheLibraryOutsideItsDomain)
{
    EXPECT_EQ(-std::numeric_limits<double>::infinity(), FastLn(0.0));
    EXPECT_TRUE(std::isnan(FastLn(-1.0)));
    EXPECT_TRUE(std::isnan(FastLn(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(std::numeric_limits<double>::infinity(), FastLn(std::numeric_limits<double>::infinity()));
    EXPECT_NEAR(std::log(4.9e-324), FastLn(4.9e-324), 1e-7);  // the smallest subnormal
}

}  // namespace
