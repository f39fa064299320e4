// File times (100-nanosecond units since 1 January 1601) from MS-DOS dates and from
// local time.
#include <cstdint>
#include <ctime>

#include "win/file.h"

namespace {

int64_t days_from_civil(int64_t y, unsigned m, unsigned d)
{
    // January and February count as months 13 and 14 of the year before, so the year runs from
    // March and a leap day falls at its end.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The day within that March-based year: March 1 is 0 and February's last day is 364 or 365.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The result counts days from 1 January 1970. For example, 1970-01-01 gives y=1969, era=4,
    // yoe=369, doy=306 and doe=135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool leap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

void put(uint64_t ticks, FILETIME* ft)
{
    ft->dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    ft->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

uint64_t get(const FILETIME* ft) { return (static_cast<uint64_t>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime; }

}  // namespace

BOOL DosDateTimeToFileTime(WORD wFatDate, WORD wFatTime, FILETIME* lpFileTime)
{
    if (!lpFileTime) return FALSE;
    // FAT date bits: day in 0-4, month in 5-8, and years after 1980 in 9-15.
    const unsigned day = wFatDate & 0x1F, month = (wFatDate >> 5) & 0x0F, year = 1980u + (wFatDate >> 9);
    // FAT time keeps seconds halved in bits 0-4, so only even seconds can be stored.
    const unsigned second = (wFatTime & 0x1F) * 2u, minute = (wFatTime >> 5) & 0x3F, hour = wFatTime >> 11;
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return FALSE;
    if (day > kDays[month - 1] + (month == 2 && leap(year) ? 1u : 0u)) return FALSE;
    if (hour > 23 || minute > 59 || second > 59) return FALSE;
    // No time zone is applied, so the fields are taken as UTC.
    const int64_t seconds = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    put(static_cast<uint64_t>((seconds + kSecondsFrom1601To1970) * kTicksPerSecond), lpFileTime);
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, FILETIME* lpFileTime)
{
    if (!lpLocalFileTime || !lpFileTime) return FALSE;
    const uint64_t ticks = get(lpLocalFileTime);
    // Whole seconds from 1970 as the local clock read; sub-second ticks stay in rest and are added
    // back unchanged.
    const int64_t local = static_cast<int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970;
    const uint64_t rest = ticks % kTicksPerSecond;
    // The local clock reading, broken down as written, placed by the time zone's rules.
    const time_t asWritten = static_cast<time_t>(local);
    std::tm parts{};
    // gmtime_r breaks the value into calendar fields with no offset, and mktime then reads those
    // fields as local time.
    if (!gmtime_r(&asWritten, &parts)) return FALSE;
    // With -1, mktime decides for itself whether daylight saving applies to that date.
    parts.tm_isdst = -1;
    const time_t utc = mktime(&parts);
    if (utc == static_cast<time_t>(-1) && local != -1) return FALSE;
    const int64_t shifted = static_cast<int64_t>(utc) + kSecondsFrom1601To1970;
    // A result before 1601 cannot be held in unsigned ticks.
    if (shifted < 0) return FALSE;
    put(static_cast<uint64_t>(shifted) * kTicksPerSecond + rest, lpFileTime);
    return TRUE;
}
