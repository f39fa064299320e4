#include "NumberFieldCheck.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

// Blanks are trimmed only from the ends, so a blank inside the number, as in "1 5", fails the
// grammar.
bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The C locale, made once: the decimal point is a point whatever the process's locale is.
locale_t CLocale()
{
    // Made on the first call only; if newlocale fails the result stays null and every later Parse
    // refuses.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

}  // namespace

std::optional<float> CNumberFieldCheck::Parse(std::u16string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    // Example: u"  1.5\t" leaves t = u"1.5".
    const std::u16string_view t = text.substr(begin, end - begin);

    size_t i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
    size_t digits = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
    }
    // Digits are counted on both sides of the point, so ".5" and "5." pass but "." or "-" alone do
    // not.
    if (digits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
        const size_t exponentStart = i;
        while (i < t.size() && IsDigit(t[i])) ++i;
        // "1e" and "1e+" are refused: an exponent needs at least one digit.
        if (i == exponentStart) return std::nullopt;
    }
    // Trailing text such as "1.5x" is refused here.
    if (i != t.size()) return std::nullopt;

    // Every character is ASCII now.
    std::string ascii(t.begin(), t.end());
    const locale_t c = CLocale();
    if (!c) return std::nullopt;
    char* stop = nullptr;
    // Overflow gives an infinity of the number's sign and underflow a zero, both fine here:
    // the limits refuse the one and take the other.
    const double parsed = strtod_l(ascii.c_str(), &stop, c);
    // The whole string must be consumed, so the strict grammar and strtod_l agree.
    if (stop != ascii.c_str() + ascii.size() || std::isnan(parsed)) return std::nullopt;
    return static_cast<float>(parsed);
}

void CNumberFieldCheck::Refuse(HWND edit)
{
    // Start 0 and end -1 select all of the text.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SetFocus(edit);
}

std::optional<std::u16string> CNumberFieldCheck::ReadLine(HWND edit)
{
    *reinterpret_cast<WORD*>(line_) = kLineChars - 1;
    // EM_GETLINE reads the buffer size from its first WORD, written just above, and does not
    // terminate the copied text.
    const LRESULT length = SendMessageW(edit, EM_GETLINE, 0, reinterpret_cast<LPARAM>(line_));
    // Example: "12.5" returns 4 and line_[4] becomes 0; an empty line returns 0 and is refused.
    if (length > 0 && length < kLineChars) {
        line_[length] = 0;
        return std::u16string(line_, static_cast<size_t>(length));
    }
    Refuse(edit);
    return std::nullopt;
}

long CNumberFieldCheck::ParseFloat(HWND edit, float& value)
{
    const std::optional<std::u16string> line = ReadLine(edit);
    if (!line) {
        MessageBeep(MB_ICONWARNING);
        return QERR_NUM_INVALID;
    }
    const std::optional<float> number = Parse(*line);
    if (!number) {
        Refuse(edit);
        return QERR_NUM_INVALID;
    }
    value = *number;
    return 0;
}

long CNumberFieldCheck::CheckRange(HWND edit, float minimum, float maximum, float& value)
{
    float read = 0;
    if (const long code = ParseFloat(edit, read)) return code;
    // Example: limits 0 and 100 with "150" give QERR_NUM_ABOVE_MAX; "1e39" becomes +infinity and
    // is refused the same way.
    if (read < minimum) {
        Refuse(edit);
        return QERR_NUM_BELOW_MIN;
    }
    if (read > maximum) {
        Refuse(edit);
        return QERR_NUM_ABOVE_MAX;
    }
    value = read;
    return 0;
}
