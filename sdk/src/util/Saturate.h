// Converting a double that came from a file (or from arithmetic on file values) to an
// integer. A plain cast is undefined for NaN and for values outside the target's range, and
// file data can hold both; every such conversion in the SDK goes through here instead.
#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace qelsdk {

// Truncates toward zero like a cast; NaN gives the fallback, a value beyond the type's range
// (infinity included) gives the type's nearest limit.
template <std::integral T>
constexpr T SaturateCast(double value, T fallback = T{0}) noexcept
{
    if (value != value) return fallback;  // NaN
    // Both limits of every integral type up to 64 bits are exact powers of two (or zero) as
    // doubles, so the comparisons below are exact: lo is representable, hiExclusive is the
    // first value past the maximum.
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double hiExclusive = 2.0 * static_cast<double>(std::numeric_limits<T>::max() / 2 + 1);
    if (value <= lo) return std::numeric_limits<T>::min();
    if (value >= hiExclusive) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// Rounded half away from zero, then saturated as above.
template <std::integral T>
T SaturateRound(double value, T fallback = T{0}) noexcept
{
    if (std::isnan(value)) return fallback;
    return SaturateCast<T>(std::round(value), fallback);
}

// Drawing and layout add small offsets (a handle's half width, the row after a boundary)
// to coordinates computed from file values. Such a coordinate is held within
// ±kPixelLimit, far beyond any device or bitmap, so that those offsets cannot overflow
// where a coordinate saturated at the integer limits would.
inline constexpr std::int32_t kPixelLimit = 1 << 24;

// Truncated toward zero like a cast, then held within ±kPixelLimit; NaN gives the fallback.
constexpr std::int32_t PixelCast(double value, std::int32_t fallback = 0) noexcept
{
    if (value != value) return fallback;  // NaN
    return static_cast<std::int32_t>(std::clamp(value, -double{kPixelLimit}, double{kPixelLimit}));
}

}  // namespace qelsdk
