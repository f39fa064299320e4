/*
 * Holds one temperature in kelvin, with a unit code and a difference flag. Set converts a value in
 * a given unit into kelvin, and Get converts it back out; QTEMP_OWN stands for the stored unit. A
 * difference converts by scale alone, so 10 K of difference reads as 18 °F, while an absolute 300
 * K reads as (300 − 273.15) × 1.8 + 32 = 80.33 °F.
 */
#include "radiometry/QelTemp.h"

#include "radiometry/QelUnits.h"

using namespace qelrad;

CQelTemp::CQelTemp(int unit, bool bDifference) : m_nUnit(unit), m_bDifference(bDifference) {}

CQelTemp::CQelTemp(double kelvin) : m_dValue(kelvin) {}

CQelTemp& CQelTemp::operator=(double kelvin)
{
    m_dValue = kelvin;
    return *this;
}

void CQelTemp::FromFloat(const float* pValue)
{
    if (pValue) m_dValue = *pValue;
}

void CQelTemp::Set(double value, int unit)
{
    switch (unit) {
    case QTEMP_KELVIN: m_dValue = value; break;
    // A Celsius difference equals the kelvin difference; only an absolute value gains 273.15, so
    // 20 becomes 293.15.
    case QTEMP_CELSIUS: m_dValue = m_bDifference ? value : value + kKelvinOffset; break;
    case QTEMP_FAHRENHEIT: m_dValue = FahrenheitToKelvin(value, m_bDifference); break;
    default: break;
    }
}

double CQelTemp::Get(int unit) const
{
    if (unit == QTEMP_OWN) unit = m_nUnit;
    switch (unit) {
    case QTEMP_CELSIUS: return m_bDifference ? m_dValue : m_dValue - kKelvinOffset;
    case QTEMP_FAHRENHEIT: return KelvinToFahrenheit(m_dValue, m_bDifference);
    default: return m_dValue;
    }
}

double CQelTemp::KelvinToFahrenheit(double x, bool bDifference)
{
    const double scaled = (bDifference ? x : x - kKelvinOffset) * kFahrenheitScale;
    return bDifference ? scaled : scaled + kFahrenheitOffset;
}

double CQelTemp::FahrenheitToKelvin(double x, bool bDifference)
{
    const double scaled = (bDifference ? x : x - kFahrenheitOffset) * kFahrenheitToKelvinScale;
    return bDifference ? scaled : scaled + kKelvinOffset;
}
