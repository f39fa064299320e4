// The check of a numeric edit field on the graphs' settings pages: one number, written in
// the C convention whatever the user's regional settings, with nothing but blanks around
// it, inside the page's limits.
//
// A refused field is selected whole and given the focus, so that the user can type over it
// once the page has told what was wrong.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "QelError.h"
#include "win/dialog.h"

class CNumberFieldCheck {
public:
    // The line buffer's size in characters (the line itself takes at most one less).
    static constexpr int kLineChars = 520;

    // Line 0 of the edit. With nothing in it the field is selected and focused and nothing
    // is returned.
    std::optional<std::u16string> ReadLine(HWND edit);

    // 0 with the value, or QERR_NUM_INVALID: for an empty field after a warning beep, for
    // anything not a number with the field selected and focused.
    long ParseFloat(HWND edit, float& value);

    // ParseFloat, then the limits: QERR_NUM_BELOW_MIN under the minimum, QERR_NUM_ABOVE_MAX
    // over the maximum (the field selected and focused), else 0 with the value. The value
    // is left alone unless the answer is 0.
    long CheckRange(HWND edit, float minimum, float maximum, float& value);

    // The number a text holds, when it holds exactly one: [blanks] [sign] digits [. digits]
    // [e [sign] digits] [blanks], or with the digits only after the point. Not "nan", "inf"
    // or hexadecimal forms, which no page can take as a limit. A number too large for a float
    // comes back as an infinity of its sign, so that the limits refuse it as too large or
    // too small.
    static std::optional<float> Parse(std::u16string_view text);

private:
    static void Refuse(HWND edit);
    char16_t line_[kLineChars] = {};
};
