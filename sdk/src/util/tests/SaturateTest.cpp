// Saturating conversion of doubles from files to integers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "util/Saturate.h"

namespace {

using qelsdk::SaturateCast;
using qelsdk::SaturateRound;

// Usable where a constant is needed.
static_assert(SaturateCast<int>(1e10) == INT32_MAX);
static_assert(SaturateCast<unsigned char>(-3.0) == 0);

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

template <class T>
struct Case {
    double in;
    T out;
};

TEST(SaturateTest, Int32)
{
    const Case<std::int32_t> cases[] = {
        {kNaN, 0},
        {kInf, INT32_MAX},
        {-kInf, INT32_MIN},
        {1e300, INT32_MAX},
        {-1e300, INT32_MIN},
        {2147483647.0, INT32_MAX},
        {2147483647.9, INT32_MAX},
        {2147483648.0, INT32_MAX},
        {-2147483648.0, INT32_MIN},
        {-2147483648.9, INT32_MIN},
        {-2147483649.0, INT32_MIN},
        {2.9, 2},
        {-2.9, -2},  // truncation toward zero, as a cast
        {-0.0, 0},
        {std::numeric_limits<double>::denorm_min(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.out, SaturateCast<std::int32_t>(c.in)) << c.in;
}

TEST(SaturateTest, NarrowAndUnsignedTypes)
{
    const Case<std::uint8_t> u8[] = {{kNaN, 0}, {-1.0, 0}, {-0.9, 0}, {255.0, 255}, {255.99, 255}, {256.0, 255}, {kInf, 255}, {-kInf, 0}};
    for (const auto& c : u8) EXPECT_EQ(c.out, SaturateCast<std::uint8_t>(c.in)) << c.in;

    const Case<std::int16_t> i16[] = {{kNaN, 0}, {32767.5, 32767}, {32768.0, 32767}, {-32768.0, -32768}, {-32769.0, -32768}, {-kInf, -32768}};
    for (const auto& c : i16) EXPECT_EQ(c.out, SaturateCast<std::int16_t>(c.in)) << c.in;

    const Case<std::uint32_t> u32[] = {{4294967295.0, UINT32_MAX}, {4294967296.0, UINT32_MAX}, {-5.0, 0}, {kNaN, 0}};
    for (const auto& c : u32) EXPECT_EQ(c.out, SaturateCast<std::uint32_t>(c.in)) << c.in;
}

TEST(SaturateTest, SixtyFourBitLimitsAreNotRoundedPast)
{
    // 2^63 is the first double beyond INT64_MAX; the largest double below it converts exactly.
    const double below = std::nextafter(9223372036854775808.0, 0.0);
    EXPECT_EQ(static_cast<std::int64_t>(below), SaturateCast<std::int64_t>(below));
    EXPECT_EQ(INT64_MAX, SaturateCast<std::int64_t>(9223372036854775808.0));
    EXPECT_EQ(INT64_MIN, SaturateCast<std::int64_t>(-9223372036854775808.0));
    EXPECT_EQ(INT64_MIN, SaturateCast<std::int64_t>(-1e19));
    EXPECT_EQ(UINT64_MAX, SaturateCast<std::uint64_t>(18446744073709551616.0));
    EXPECT_EQ(std::uint64_t{1} << 63, SaturateCast<std::uint64_t>(9223372036854775808.0));
}

TEST(SaturateTest, NaNGivesTheCallersFallback)
{
    EXPECT_EQ(-1, SaturateCast<int>(kNaN, -1));
    EXPECT_EQ(7, SaturateRound<int>(kNaN, 7));
    EXPECT_EQ(INT32_MAX, SaturateCast<int>(kInf, -1));  // infinity is not NaN
}

TEST(SaturateTest, RoundingIsHalfAwayFromZero)
{
    const Case<int> cases[] = {{2.5, 3}, {-2.5, -3}, {2.49, 2}, {-0.5, -1}, {2147483647.4, INT32_MAX}, {2147483647.5, INT32_MAX}, {-kInf, INT32_MIN}};
    for (const auto& c : cases) EXPECT_EQ(c.out, SaturateRound<int>(c.in)) << c.in;
}

// A pixel coordinate stops at the pixel limit, so that a layout offset of a few units
// beside it stays within the integer range; inside the limit it truncates like a cast.
TEST(SaturateTest, PixelCoordinatesStopAtThePixelLimit)
{
    const std::int32_t limit = qelsdk::kPixelLimit;
    const Case<std::int32_t> cases[] = {
        {0.0, 0},        {12.9, 12},      {-12.9, -12},    {16777215.5, 16777215}, {16777216.0, limit},
        {5.6e15, limit}, {-5.6e15, -limit}, {kInf, limit}, {-kInf, -limit},         {2147483647.0, limit},
    };
    for (const auto& c : cases) EXPECT_EQ(c.out, qelsdk::PixelCast(c.in)) << c.in;
    EXPECT_EQ(-3, qelsdk::PixelCast(kNaN, -3));
}

}  // namespace
