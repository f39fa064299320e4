/*
 * Reads numbers typed into edit controls, and the regional separators and time settings from the
 * profile's "intl" section. Those settings are loaded once, on first use from any thread, and
 * CIntlSettings only reads that shared copy. The CEditNumber getters read the edit's first line
 * with GetLine, parse it strictly, and optionally check a range. Every failure selects the edit's
 * text and focuses it so it can be retyped, and the returned code is zero (kOk) only on success.
 */
#include "EditNumber.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

#include "win/profile.h"

namespace {

struct Intl {
    std::string shortDate;
    std::string am;
    std::string pm;
    char time = ':';
    char date = '-';
    char decimal = '.';
    char list = ';';
    int timeFormat = 0;
    int leadingZero = 0;
};

std::string profile(const char* key, const char* fallback, DWORD size)
{
    char text[64] = "";
    // The length is capped at the 64-byte buffer, and it includes the terminator, so separator's
    // size 2 keeps one character.
    GetProfileStringA("intl", key, fallback, text, std::min<DWORD>(size, sizeof text));
    return text;
}

// An empty separator counts as the default one.
char separator(const char* key, char fallback)
{
    const std::string text = profile(key, "", 2);
    return text.empty() ? fallback : text[0];
}

const Intl& intl()
{
    static Intl loaded;
    static std::once_flag once;
    // call_once keeps concurrent first calls from loading twice. Later changes to the profile are
    // not seen.
    std::call_once(once, [] {
        loaded.shortDate = profile("sShortDate", "yy-MM-dd", 16);
        loaded.am = profile("s1159", "", 8);
        loaded.pm = profile("s2359", "", 8);
        loaded.time = separator("sTime", ':');
        loaded.date = separator("sDate", '-');
        loaded.decimal = separator("sDecimal", '.');
        loaded.list = separator("sList", ';');
        loaded.timeFormat = static_cast<int>(GetProfileIntA("intl", "iTime", 0));
        loaded.leadingZero = static_cast<int>(GetProfileIntA("intl", "iTLZero", 0));
    });
    return loaded;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string Trimmed(const std::string& text)
{
    // Blanks are stripped from both ends; a text of only blanks becomes empty.
    size_t first = 0, last = text.size();
    while (first < last && blank(text[first])) ++first;
    while (last > first && blank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// Construction only forces the one-time load; each getter reads the shared copy.
CIntlSettings::CIntlSettings() { intl(); }
std::string CIntlSettings::ShortDate() const { return intl().shortDate; }
std::string CIntlSettings::AM() const { return intl().am; }
std::string CIntlSettings::PM() const { return intl().pm; }
char CIntlSettings::TimeSeparator() const { return intl().time; }
char CIntlSettings::DateSeparator() const { return intl().date; }
char CIntlSettings::DecimalSeparator() const { return intl().decimal; }
char CIntlSettings::ListSeparator() const { return intl().list; }
int CIntlSettings::TimeFormat() const { return intl().timeFormat; }
int CIntlSettings::TimeLeadingZero() const { return intl().leadingZero; }

bool CEditNumber::ParseFloat(const std::string& text, float& value)
{
    // [sign] digits [. digits] [e [sign] digits], or [sign] . digits: no "nan", "inf" or
    // hexadecimal forms, which would reach the SDK as limits or emissivities.
    const std::string t = Trimmed(text);
    size_t i = 0;
    // The grammar is checked by hand first: ".5" passes with one digit, "." fails at the digit
    // count, "1e" fails for its empty exponent, and "1.5x" fails for leftover text.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const size_t intStart = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    size_t digits = i - intStart;
    if (i < t.size() && t[i] == '.') {
        ++i;
        const size_t fracStart = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        digits += i - fracStart;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        const size_t expStart = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        if (i == expStart) return false;
    }
    if (i != t.size()) return false;
    // from_chars does not take a leading plus, so it is skipped; a minus stays for from_chars to
    // read.
    const char* begin = t.c_str() + (t[0] == '+' ? 1 : 0);
    double parsed = 0;
    const auto [end, ec] = std::from_chars(begin, t.c_str() + t.size(), parsed);
    // A value out of double's range such as "1e400" is reported as an error here.
    if (ec != std::errc() || end != t.c_str() + t.size()) return false;
    const auto narrowed = static_cast<float>(parsed);
    // Values that do not survive as a finite float are refused rather than returned.
    if (!std::isfinite(parsed) || !std::isfinite(narrowed)) return false;
    value = narrowed;
    return true;
}

bool CEditNumber::ParseInt(const std::string& text, int& value)
{
    const std::string t = Trimmed(text);
    // After trimming, an empty text fails here so t[0] below is valid.
    if (t.empty()) return false;
    const char* begin = t.c_str() + (t[0] == '+' ? 1 : 0);
    // Skipping the plus of "+" or "+-5" would leave "" or "-5" for from_chars, so both are refused
    // here.
    if (t[0] == '+' && (t.size() < 2 || t[1] == '-')) return false;
    int parsed = 0;
    const auto [end, ec] = std::from_chars(begin, t.c_str() + t.size(), parsed);
    // Values beyond int's range, such as "99999999999", fail with an error code; trailing text
    // such as "12a" fails the end check.
    if (ec != std::errc() || end != t.c_str() + t.size()) return false;
    value = parsed;
    return true;
}

void CEditNumber::Refuse(HWND edit) const
{
    // Selection from 0 to -1 selects all of the text.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SetFocus(edit);
}

std::string CEditNumber::GetLine(HWND edit)
{
    // A 260-byte line buffer: at most 259 characters.
    char line[260] = {};
    // EM_GETLINE reads the buffer size from its first WORD. 259 leaves a byte for the terminator,
    // which the message does not write.
    const WORD room = sizeof line - 1;
    std::memcpy(line, &room, sizeof room);
    const auto count = static_cast<size_t>(SendMessageA(edit, EM_GETLINE, 0, reinterpret_cast<LPARAM>(line)));
    // The count is clamped before terminating so the index stays inside the buffer.
    line[std::min<size_t>(count, sizeof line - 1)] = 0;
    // An empty line is refused here, and the callers also beep for it.
    if (count == 0) {
        Refuse(edit);
        return {};
    }
    return line;
}

long CEditNumber::GetFloat(HWND edit, float& value)
{
    const std::string line = GetLine(edit);
    if (line.empty()) {
        // Empty and unparsable lines both give kInvalid, but only an empty one beeps.
        MessageBeep(MB_ICONWARNING);
        return kInvalid;
    }
    if (!ParseFloat(line, value)) {
        Refuse(edit);
        return kInvalid;
    }
    return kOk;
}

long CEditNumber::GetInt(HWND edit, int& value)
{
    const std::string line = GetLine(edit);
    if (line.empty()) {
        MessageBeep(MB_ICONWARNING);
        return kInvalid;
    }
    if (!ParseInt(line, value)) {
        Refuse(edit);
        return kInvalid;
    }
    return kOk;
}

long CEditNumber::GetFloatInRange(HWND edit, float min, float max, float& value)
{
    float read = 0;
    // A read failure passes its code through, and value is left untouched.
    if (const long code = GetFloat(edit, read)) return code;
    // With min 0 and max 100, reading 150 gives kAboveMax, the text is selected again, and value
    // keeps its old contents.
    const long code = read < min ? kBelowMin : read > max ? kAboveMax : kOk;
    if (code) Refuse(edit);
    else value = read;
    return code;
}

long CEditNumber::GetIntInRange(HWND edit, int min, int max, int& value)
{
    int read = 0;
    // As in GetFloatInRange: a parse failure's code passes through, and value is written only when
    // the number is in range.
    if (const long code = GetInt(edit, read)) return code;
    const long code = read < min ? kBelowMin : read > max ? kAboveMax : kOk;
    if (code) Refuse(edit);
    else value = read;
    return code;
}
