// The SDK's fast natural logarithm. Every radiometric conversion that turns a signal into a
// temperature uses it, so that temperatures match those that stored images and earlier
// versions report; it is an approximation (about 1e-4 relative), never to be replaced by
// std::log where a temperature is computed.
#pragma once

namespace qelrad {

// For x > 0: with x = m * 2^e and m in [0.5, 1), z = (m - sqrt(1/2)) / (m + sqrt(1/2)) and
// ln x = (z * (z^2 * (z^2 * 0.598978649 + 0.961470632) + 2.88539129) - 0.5 + e) * ln 2.
// Outside its domain it answers as std::log does: -inf for 0, NaN for a negative value
// or NaN, +inf for +inf. Pure.
double FastLn(double x);

}  // namespace qelrad
