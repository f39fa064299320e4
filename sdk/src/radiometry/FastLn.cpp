#include "radiometry/FastLn.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qelrad {

double FastLn(double x)
{
    if (!(x > 0.0)) return x == 0.0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    if (std::isinf(x)) return x;
    // frexp of a normal number taken from its bits (the same mantissa and exponent, without
    // the library call that dominated table builds); subnormal numbers go to frexp.
    int e = 0;
    double m = 0.0;
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const auto field = static_cast<int>((bits >> 52) & 0x7FF);
    if (field != 0) {
        e = field - 1022;
        m = std::bit_cast<double>((bits & ~(std::uint64_t{0x7FF} << 52)) | (std::uint64_t{0x3FE} << 52));
    } else {
        m = std::frexp(x, &e);
    }
    const double z = (m - 0.7071067811865476) / (m + 0.7071067811865476);
    const double z2 = z * z;
    return (z * (z2 * (z2 * 0.598978649 + 0.961470632) + 2.88539129) - 0.5 + e) * 0.6931471805599453;
}

}  // namespace qelrad
