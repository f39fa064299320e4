// The units the whole SDK shares: temperature, distance and output type, the output code
// that combines them, the state that travels with every value, and the exact conversions
// between the units. Temperatures are kelvin and distances metres inside the SDK; the
// interface units are applied only at the edge.
//
// Every function here is pure (no state, no side effect).
#pragma once

#include <cmath>

#include "win/types.h"

// Temperature unit; the low two bits of an output code. A unit field of 3 reads as kelvin.
enum QelTempUnit : SHORT {
    TUNIT_C = 0,
    TUNIT_F = 1,
    TUNIT_K = 2,
};

enum QelDistUnit : SHORT {
    DUNIT_M = 0,
    DUNIT_FT = 1,
};

// Output type; the bits of an output code above the unit.
enum QelOutputType : SHORT {
    OUT_TEMP = 0,
    OUT_DTEMP = 4,
    OUT_DOBJSIG = 8,
    OUT_SIGNAL = 12,
    OUT_OBJSIG = 16,
    OUT_RADIANCE = 20,
};

// The state of a measured value. The marks shown for 3, 4 and 5 are "*", "<" and ">".
enum QelValueState : LONG {
    VSTATE_NONE = 0,
    VSTATE_INVALID = 1,
    VSTATE_VALUE = 2,
    VSTATE_UNCERTAIN = 3,
    VSTATE_BELOW = 4,
    VSTATE_ABOVE = 5,
};

namespace qelrad {

// An output code is accepted from 0 up to this value.
inline constexpr LONG kMaxOutputCode = 23;

inline constexpr double kKelvinOffset = 273.15;
inline constexpr double kFahrenheitScale = 1.8;
inline constexpr double kFahrenheitOffset = 32.0;
inline constexpr double kRankineOffset = 459.67;
inline constexpr double kFahrenheitToKelvinScale = 0.5555555555555556;
// The SDK's own feet factors; the first is not the international 3.28084 and is kept for
// the distances that stored images and clients already hold.
inline constexpr double kMetresToFeet = 3.28304535637149;
inline constexpr double kFeetToMetres = 0.3045952435775139;

constexpr LONG OutputTypeOf(LONG code) { return code & ~LONG{3}; }
constexpr LONG TempUnitOf(LONG code) { return code & 3; }
constexpr bool IsTemperatureOutput(LONG code) { return code >= 0 && code <= 3; }
constexpr bool IsSignalOutput(LONG code) { return code >= OUT_SIGNAL && code <= OUT_SIGNAL + 3; }
constexpr bool IsObjSigOutput(LONG code) { return code >= OUT_OBJSIG && code <= OUT_OBJSIG + 3; }

constexpr double KelvinToCelsius(double k) { return k - kKelvinOffset; }
constexpr double CelsiusToKelvin(double c) { return c + kKelvinOffset; }
constexpr double KelvinToFahrenheit(double k) { return k * kFahrenheitScale - kRankineOffset; }
constexpr double FahrenheitToKelvin(double f) { return (f + kRankineOffset) * kFahrenheitToKelvinScale; }
constexpr double MetresToFeet(double m) { return m * kMetresToFeet; }
constexpr double FeetToMetres(double ft) { return ft * kFeetToMetres; }

// A kelvin value in the unit of an output code (its low two bits: 0 Celsius,
// 1 Fahrenheit, 2 and 3 kelvin), and back.
constexpr double KelvinToUnit(double k, LONG outputCode)
{
    switch (TempUnitOf(outputCode)) {
    case TUNIT_C: return KelvinToCelsius(k);
    case TUNIT_F: return KelvinToFahrenheit(k);
    default: return k;
    }
}

constexpr double UnitToKelvin(double v, LONG outputCode)
{
    switch (TempUnitOf(outputCode)) {
    case TUNIT_C: return CelsiusToKelvin(v);
    case TUNIT_F: return FahrenheitToKelvin(v);
    default: return v;
    }
}

// A distance in metres in the given distance unit (1 feet, any other metres), and back.
constexpr double MetresToDistUnit(double m, LONG distUnit) { return distUnit == DUNIT_FT ? MetresToFeet(m) : m; }
constexpr double DistUnitToMetres(double v, LONG distUnit) { return distUnit == DUNIT_FT ? FeetToMetres(v) : v; }

}  // namespace qelrad
