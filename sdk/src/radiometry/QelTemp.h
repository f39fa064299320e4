// A temperature that carries its own unit code. The value is held in kelvin; the unit code
// says how it is set and read by default. The codes are this class's own (1 kelvin,
// 2 Celsius, 3 Fahrenheit, and 4 in a query for the value's own unit), not QelTempUnit.
// A difference converts by scale alone, without the 273.15 or 32 offsets.
#pragma once

namespace qelrad {
enum QelTempCode : int {
    QTEMP_KELVIN = 1,
    QTEMP_CELSIUS = 2,
    QTEMP_FAHRENHEIT = 3,
    QTEMP_OWN = 4,
};
}  // namespace qelrad

class CQelTemp {
public:
    // Value 0 K with the given unit code and difference flag.
    CQelTemp(int unit, bool bDifference);
    // A kelvin value: unit 1, no difference.
    explicit CQelTemp(double kelvin);
    CQelTemp(const CQelTemp&) = default;
    CQelTemp& operator=(const CQelTemp&) = default;
    // Takes a bare kelvin value; unit and difference flag stay.
    CQelTemp& operator=(double kelvin);

    // Takes the kelvin value of a stored f32; a null pointer leaves the value.
    void FromFloat(const float* pValue);
    // Unit 1 stores the value, 2 adds 273.15 unless a difference, 3 converts from
    // Fahrenheit; any other unit leaves the value unchanged.
    void Set(double value, int unit);
    // Unit 1 kelvin, 2 Celsius, 3 Fahrenheit, 4 the value in its own unit. Any other code
    // (or 4 with an own unit outside 1-3) returns the kelvin value.
    double Get(int unit) const;

    double Kelvin() const { return m_dValue; }
    int Unit() const { return m_nUnit; }
    bool IsDifference() const { return m_bDifference; }

    static double KelvinToFahrenheit(double x, bool bDifference);
    static double FahrenheitToKelvin(double x, bool bDifference);

private:
    double m_dValue = 0.0;
    int m_nUnit = qelrad::QTEMP_KELVIN;
    bool m_bDifference = false;
};
