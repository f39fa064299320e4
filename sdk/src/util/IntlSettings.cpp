/*
 * Reads the regional entries of the [intl] profile section and builds date and time text from
 * them. Get reads the profile once per process into a shared Values, and Read reads it afresh on
 * each call. Both FormatDate and FormatTime come as a pair: one overload takes explicit settings
 * and the other takes the cached ones. FormatImageDate and FormatImageTime turn a seconds count
 * into a UTC calendar with gmtime_r and pass its fields to the cached overloads.
 */
#include "util/IntlSettings.h"

#include <ctime>
#include <mutex>

#include "resmodule/UnitNames.h"
#include "win/profile.h"
#include "win/text.h"

namespace {

constexpr char16_t kIntl[] = u"intl";

// A text entry read into a buffer of `chars` characters, so at most chars - 1 are kept.
std::u16string profile_text(LPCWSTR key, LPCWSTR fallback, DWORD chars)
{
    // GetProfileStringW returns the number of characters it copied, without the terminator.
    // Resizing to that count drops the unused tail, so with chars 16 at most 15 characters remain.
    std::u16string buffer(chars, u'\0');
    const DWORD n = GetProfileStringW(kIntl, key, fallback, buffer.data(), chars);
    buffer.resize(n);
    return buffer;
}

// A separator is the entry's first character; an empty entry keeps the default.
std::u16string profile_separator(LPCWSTR key, const std::u16string& fallback)
{
    // A buffer of 2 keeps only the first character. A result of 0, which is an empty entry, falls
    // back to the default.
    const std::u16string text = profile_text(key, fallback.c_str(), 2);
    return text.empty() ? fallback : text;
}

// Runs of one pattern letter, either case.
size_t run_length(std::u16string_view pattern, size_t start, char16_t lower, char16_t upper)
{
    // Counts the run from start. The result is 0 when pattern[start] is neither letter, which lets
    // FormatDate try the next letter.
    size_t end = start;
    while (end < pattern.size() && (pattern[end] == lower || pattern[end] == upper)) ++end;
    return end - start;
}

bool utc_calendar(std::int64_t imageTime, std::tm& out)
{
    const std::time_t t = static_cast<std::time_t>(imageTime);
    // If time_t cannot hold the value, the round trip differs and the conversion is refused.
    // gmtime_r can still fail for years beyond what tm holds.
    if (static_cast<std::int64_t>(t) != imageTime) return false;
    return gmtime_r(&t, &out) != nullptr;
}

}  // namespace

const CIntlSettings::Values& CIntlSettings::Get()
{
    static Values values;
    static std::once_flag loaded;
    // The first caller reads the profile while any concurrent callers wait. Later changes to the
    // profile are never seen by Get.
    std::call_once(loaded, [] { values = Read(); });
    return values;
}

CIntlSettings::Values CIntlSettings::Read()
{
    // Default-built Values supply the fallbacks. morning and afternoon fall back to empty text
    // instead.
    const Values defaults;
    Values v;
    v.shortDate = profile_text(u"sShortDate", defaults.shortDate.c_str(), 16);
    v.morning = profile_text(u"s1159", u"", 8);
    v.afternoon = profile_text(u"s2359", u"", 8);
    v.timeSep = profile_separator(u"sTime", defaults.timeSep);
    v.dateSep = profile_separator(u"sDate", defaults.dateSep);
    v.decimalSep = profile_separator(u"sDecimal", defaults.decimalSep);
    v.listSep = profile_separator(u"sList", defaults.listSep);
    // GetProfileIntW gives 0 for a missing key, and any nonzero value counts as true.
    v.clock24 = GetProfileIntW(kIntl, u"iTime", 0) != 0;
    v.leadingZero = GetProfileIntW(kIntl, u"iTLZero", 0) != 0;
    return v;
}

namespace qelsdk {

std::u16string FormatDate(const CIntlSettings::Values& settings, int year, int month, int day)
{
    const std::u16string_view pattern = settings.shortDate;
    std::u16string out;
    for (size_t i = 0; i < pattern.size();) {
        // Day runs are tried first, then month runs, then year runs. Any other character, taken
        // one at a time, is replaced by dateSep, not copied, so "dd/MM" gives day, dateSep, month
        // whatever the slash.
        if (const size_t n = run_length(pattern, i, u'd', u'D')) {
            out += win::FormatW(n == 1 ? "%d" : "%02d", day);
            i += n;
        } else if (const size_t m = run_length(pattern, i, u'm', u'M')) {
            out += win::FormatW(m == 1 ? "%d" : "%02d", month);
            i += m;
        } else if (const size_t y = run_length(pattern, i, u'y', u'Y')) {
            // Only a run of exactly two gives two digits: year 123 gives "23" under "yy" and "123"
            // under "y" or "yyyy".
            out += y == 2 ? win::FormatW("%02d", year % 100) : win::FormatW("%d", year);
            i += y;
        } else {
            out += settings.dateSep;
            ++i;
        }
    }
    return out;
}

std::u16string FormatDate(int year, int month, int day)
{
    return FormatDate(CIntlSettings::Get(), year, month, day);
}

std::u16string FormatTime(const CIntlSettings::Values& settings, int hour, int minute, int second, int millisecond)
{
    // leadingZero affects the hour only. Minutes and seconds always get two digits.
    const char* hourFormat = settings.leadingZero ? "%02d" : "%d";
    std::u16string suffix;
    int shownHour = hour;
    if (!settings.clock24) {
        shownHour = hour % 12;
        // Hour 0 shows as 12 and hour 13 as 1. Hours 12 to 23 take the afternoon text, and an
        // empty text leaves a lone trailing blank.
        if (shownHour == 0) shownHour = 12;
        suffix = u" " + (hour > 11 ? settings.afternoon : settings.morning);
    }
    std::u16string out = win::FormatW(hourFormat, shownHour);
    // Each field is added only after the one before it, so an out-of-range minute drops the
    // seconds and milliseconds too.
    if (minute >= 0 && minute <= 59) {
        out += settings.timeSep + win::FormatW("%02d", minute);
        if (second >= 0 && second <= 59) {
            out += settings.timeSep + win::FormatW("%02d", second);
            // %03d pads only below 1000: 5 gives "005", while 1234 keeps four digits.
            if (millisecond >= 0 && millisecond <= 9999) out += settings.decimalSep + win::FormatW("%03d", millisecond);
        }
    }
    return out + suffix;
}

std::u16string FormatTime(int hour, int minute, int second, int millisecond)
{
    return FormatTime(CIntlSettings::Get(), hour, minute, second, millisecond);
}

std::u16string FormatImageDate(std::int64_t imageTime)
{
    std::tm tm{};
    // A time the calendar cannot hold gives empty text, not a date.
    if (!utc_calendar(imageTime, tm)) return {};
    // tm counts years from 1900 and months from 0, so both are shifted.
    return FormatDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::u16string FormatImageTime(std::int64_t imageTime)
{
    std::tm tm{};
    if (!utc_calendar(imageTime, tm)) return {};
    // A millisecond of -1 leaves the decimal part out.
    return FormatTime(tm.tm_hour, tm.tm_min, tm.tm_sec, -1);
}

std::u16string GetDistUnitText(LONG unit)
{
    // Units other than 0 and 1 never index the name table.
    if (unit != 0 && unit != 1) return {};
    return QelUnitNamesW[kQelFirstDistUnitName + unit];
}

}  // namespace qelsdk
