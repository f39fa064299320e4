// A measured value as text: [state mark] number [blank unit], with 0 to 5 decimals, and in
// exponent form beyond plus or minus one million. Numbers are printed in the C locale.
//
// Written once for both character forms: CValueFormatterA (8-bit, Windows-1252) and
// CValueFormatterW (UTF-16).
#pragma once

#include "win/types.h"

// A value as the measurement data report it, with its state: 0 none, 1 invalid, 2 plain
// value, 3 uncertain ("*"), 4 below the trusted range ("<"), 5 above it (">").
struct QelValueWithState {
    double value;
    LONG state;
};

template <typename Ch>
class CValueFormatter {
public:
    CValueFormatter();

    // Clamps the precision to 0..5. With resource names, the unit and mark texts come from
    // the module's CResModule instance instead of the built-in table.
    void Init(bool showMark, bool showUnit, LONG precision, bool resourceNames);
    // The text of the value; it lives in the formatter until the next call.
    const Ch* Format(const QelValueWithState& value, int unitIndex);
    // Unit index 0 to 23 (output type + temperature unit) or 24 for no unit; null when
    // there is no text.
    const Ch* UnitText(int index);
    // Value state 0 to 5; null when there is no text.
    const Ch* MarkText(LONG state);

private:
    static constexpr size_t kResultChars = 200;
    static constexpr size_t kShortChars = 20;

    bool showMark_ = false;
    bool showUnit_ = false;
    bool resourceNames_ = false;
    LONG precision_ = 0;
    double value_ = 0.0;
    Ch result_[kResultChars] = {};
    Ch mark_[kShortChars] = {};
    Ch unit_[kShortChars] = {};
    char numberFormat_[kShortChars] = {};
    Ch number_[kShortChars] = {};
};

using CValueFormatterA = CValueFormatter<char>;
using CValueFormatterW = CValueFormatter<char16_t>;
