// The user's regional settings for dates, times and numbers, read from the [intl] section
// of the system profile, and the date and time texts the SDK writes with them.
#pragma once

#include <cstdint>
#include <string>

#include "win/types.h"

class CIntlSettings {
public:
    struct Values {
        std::u16string shortDate = u"yy-MM-dd";  // at most 15 characters
        std::u16string morning;                   // s1159, at most 7 characters
        std::u16string afternoon;                 // s2359, at most 7 characters
        std::u16string timeSep = u":";            // the separators are one character each
        std::u16string dateSep = u"-";
        std::u16string decimalSep = u".";
        std::u16string listSep = u";";
        bool clock24 = false;                     // iTime
        bool leadingZero = false;                 // iTLZero

        bool operator==(const Values&) const = default;
    };

    // The process-wide settings, read from the profile on first use and never again.
    static const Values& Get();
    // The settings as the profile holds them now (no caching).
    static Values Read();
};

namespace qelsdk {

// The date in the short-date pattern: d/D runs give the day, M/m runs the month ("%d" for
// one letter, else "%02d"), y/Y runs the year (two digits for exactly "yy", else the full
// year); any other character of the pattern becomes the date separator.
std::u16string FormatDate(const CIntlSettings::Values& settings, int year, int month, int day);
std::u16string FormatDate(int year, int month, int day);

// Hours (12- or 24-hour clock, with or without a leading zero), then the minute, second
// and millisecond while each is in its range (0-59, 0-59, 0-9999; -1 leaves it out with
// everything after it), then on a 12-hour clock a blank and the morning or afternoon suffix.
std::u16string FormatTime(const CIntlSettings::Values& settings, int hour, int minute, int second, int millisecond);
std::u16string FormatTime(int hour, int minute, int second, int millisecond);

// The date and the time of day of an image time (seconds since 1970, taken as UTC, no
// milliseconds); empty when the time is beyond the calendar.
std::u16string FormatImageDate(std::int64_t imageTime);
std::u16string FormatImageTime(std::int64_t imageTime);

// "m" for distance unit 0, "ft" for 1, empty otherwise.
std::u16string GetDistUnitText(LONG unit);

}  // namespace qelsdk
