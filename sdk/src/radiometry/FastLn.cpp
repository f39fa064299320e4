#include "radiometry/FastLn.h"

#include <cmath>
#include <limits>

namespace qelrad {

double FastLn(double x)
{
    if (!(x > 0.0)) return x == 0.0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    if (std::isinf(x)) return x;
    int e = 0;
    const double m = std::frexp(x, &e);
    const double z = (m - 0.7071067811865476) / (m + 0.7071067811865476);
    const double z2 = z * z;
    return (z * (z2 * (z2 * 0.598978649 + 0.961470632) + 2.88539129) - 0.5 + e) * 0.6931471805599453;
}

}  // namespace qelrad
