/*
 * Turns a value with its state into text held in fixed buffers owned by the formatter. Init sets
 * the options and, with resource names, loads the shared CResModule lists once. Format then picks
 * the unit and mark texts through UnitText and MarkText, prints the number with a format built
 * from the precision, and joins the parts into result_. Each returned pointer stays valid only
 * until the next call that writes the same buffer.
 */
#include "resmodule/ValueFormatter.h"

#include <algorithm>
#include <string>
#include <type_traits>

#include "resmodule/ResModule.h"
#include "resmodule/UnitNames.h"
#include "win/text.h"

namespace {

constexpr LONG kMaxPrecision = 5;
// Beyond these the fixed form would grow too long: the exponent form takes over.
constexpr double kFixedFormLimit = 1e6;

// Copies at most size - 1 characters of text and a terminator into the buffer.
template <typename Ch, size_t N>
void copy_bounded(Ch (&buffer)[N], std::basic_string_view<Ch> text)
{
    // Text that does not fit is cut, never overrun: with N of 20, a 25-character text keeps its
    // first 19 characters.
    const size_t length = std::min(text.size(), N - 1);
    std::copy_n(text.data(), length, buffer);
    buffer[length] = Ch{};
}

template <typename Ch>
std::basic_string<Ch> print_number(const char* format, double value)
{
    if constexpr (std::is_same_v<Ch, char>)
        return win::FormatA(format, value);
    else
        return win::FormatW(format, value);
}

// The printf format of a precision from a pattern such as "%%.%df"; the precision is
// already within 0..5, so the result always fits.
template <size_t N>
void build_format(char (&buffer)[N], const char* pattern, LONG precision)
{
    // With the pattern %%.%df and precision 2, the result is %.2f.
    const std::string format = win::FormatA(pattern, static_cast<int>(precision));
    copy_bounded(buffer, std::string_view(format));
}

}  // namespace

template <typename Ch>
CValueFormatter<Ch>::CValueFormatter()
{
    build_format(numberFormat_, "%%.%df", precision_);
}

template <typename Ch>
void CValueFormatter<Ch>::Init(bool showMark, bool showUnit, LONG precision, bool resourceNames)
{
    showMark_ = showMark;
    showUnit_ = showUnit;
    resourceNames_ = resourceNames;
    // A precision of 9 becomes 5 and -1 becomes 0, which keeps the built format and the printed
    // number short.
    precision_ = std::clamp<LONG>(precision, 0, kMaxPrecision);
    if (resourceNames_) CResModule<Ch>::Instance().LoadStrings();
    value_ = 0.0;
    build_format(numberFormat_, "%%.%df", precision_);
    result_[0] = Ch{};
    mark_[0] = Ch{};
    unit_[0] = Ch{};
    number_[0] = Ch{};
}

template <typename Ch>
const Ch* CValueFormatter<Ch>::UnitText(int index)
{
    if (!resourceNames_) {
        // With built-in names, index 0 reads entry 6 of the table and 24 reads entry 30, the
        // no-unit text. The table's own pointer is returned, so unit_ stays untouched.
        if (index < 0 || index > kQelNoUnitName - kQelFirstUnitName) return nullptr;
        return QelUnitNames<Ch>[static_cast<size_t>(kQelFirstUnitName + index)];
    }
    // Resource names are copied into unit_, so the returned text changes with the next UnitText
    // call.
    const std::basic_string<Ch> name = CResModule<Ch>::Instance().GetUnitName(index);
    if (name.empty()) return nullptr;
    copy_bounded(unit_, std::basic_string_view<Ch>(name));
    return unit_;
}

template <typename Ch>
const Ch* CValueFormatter<Ch>::MarkText(LONG state)
{
    if (!resourceNames_) {
        if (state < 0 || state >= kQelFirstUnitName) return nullptr;
        return QelUnitNames<Ch>[static_cast<size_t>(state)];
    }
    const std::basic_string<Ch> name = CResModule<Ch>::Instance().GetMarkName(state);
    if (name.empty()) return nullptr;
    copy_bounded(mark_, std::basic_string_view<Ch>(name));
    return mark_;
}

template <typename Ch>
const Ch* CValueFormatter<Ch>::Format(const QelValueWithState& value, int unitIndex)
{
    value_ = value.value;
    const Ch* unit = showUnit_ ? UnitText(unitIndex) : nullptr;
    const Ch* mark = showMark_ ? MarkText(value.state) : nullptr;

    std::basic_string<Ch> text;
    // No value and an invalid value have no number: only their mark, when marks are shown.
    if (value.state == 0 || value.state == 1) {
        // With marks off, or no mark text for the state, the result is empty.
        if (mark != nullptr) text = mark;
        copy_bounded(result_, std::basic_string_view<Ch>(text));
        return result_;
    }

    char exponentFormat[kShortChars] = {};
    const char* format = numberFormat_;
    // Only magnitudes strictly above one million switch form: 1234567 with precision 2 prints as
    // 1.23e+06, while exactly 1000000 stays fixed.
    if (value_ > kFixedFormLimit || value_ < -kFixedFormLimit) {
        build_format(exponentFormat, "%%.%de", precision_);
        format = exponentFormat;
    }
    copy_bounded(number_, std::basic_string_view<Ch>(print_number<Ch>(format, value_)));

    // With marks on and built-in names, state 3 with value 21.46, precision 1 and unit index 2
    // gives *21.5 K. State 2 has an empty mark, so the number leads.
    if (mark != nullptr) text = mark;
    text += number_;
    if (unit != nullptr) {
        text += Ch(' ');
        text += unit;
    }
    copy_bounded(result_, std::basic_string_view<Ch>(text));
    return result_;
}

template class CValueFormatter<char>;
template class CValueFormatter<char16_t>;
