// File times from MS-DOS dates and from local time, as the image database's writer turns
// a document's last save time into seconds since 1970.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "win/file.h"

namespace {

int64_t UnixSeconds(const FILETIME& ft)
{
    // Rebuilds the 64-bit FILETIME from its two halves. It counts 100-nanosecond ticks since 1601,
    // so dividing by ten million gives seconds, and subtracting 11644473600 (the seconds from 1601
    // to 1970) gives Unix time.
    const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return static_cast<int64_t>(ticks / 10000000) - 11644473600;
}

// The process's time zone for one test.
class ScopedTz {
public:
    explicit ScopedTz(const char* tz)
    {
        // Remembers whether TZ was set and to what, so the destructor can put the same value back
        // or remove the variable again.
        if (const char* old = std::getenv("TZ")) previous_ = old, had_ = true;
        setenv("TZ", tz, 1);
        // tzset makes the C library's local-time conversions reread TZ; without it, the new zone
        // would not reach them.
        tzset();
    }
    ~ScopedTz()
    {
        if (had_)
            setenv("TZ", previous_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string previous_;
    bool had_ = false;
};

TEST(DosDateTimeToFileTime, FieldsBecomeTheirMoment)
{
    FILETIME ft{};
    // 15 December 2026 14:05:08.
    ASSERT_TRUE(DosDateTimeToFileTime((46 << 9) | (12 << 5) | 15, (14 << 11) | (5 << 5) | 4, &ft));
    EXPECT_EQ(1797343508, UnixSeconds(ft));
    ASSERT_TRUE(DosDateTimeToFileTime((0 << 9) | (1 << 5) | 1, 0, &ft));
    // The first day DOS dates can hold is 3652 days after 1970 (ten years, two of them leap): 3652
    // × 86400 = 315532800.
    EXPECT_EQ(315532800, UnixSeconds(ft));  // 1 January 1980
    ASSERT_TRUE(DosDateTimeToFileTime((20 << 9) | (2 << 5) | 29, 0, &ft));  // 29 February 2000
}

TEST(DosDateTimeToFileTime, FieldsOutOfRangeAreRefused)
{
    FILETIME ft{};
    const struct {
        WORD date, time;
    } bad[] = {
        {(46 << 9) | (0 << 5) | 1, 0},                  // month 0
        {(46 << 9) | (13 << 5) | 1, 0},                 // month 13
        {(46 << 9) | (4 << 5) | 31, 0},                 // 31 April
        {(21 << 9) | (2 << 5) | 29, 0},                 // 29 February 2001
        {(46 << 9) | (1 << 5) | 0, 0},                  // day 0
        {(46 << 9) | (1 << 5) | 1, (24 << 11)},         // hour 24
        {(46 << 9) | (1 << 5) | 1, (1 << 11) | (60 << 5)},  // minute 60
        {(46 << 9) | (1 << 5) | 1, 30},                 // second 60
    };
    // The last row's time of 30 is a halved-seconds field meaning 60 seconds, one past the largest
    // valid value.
    for (const auto& b : bad) EXPECT_FALSE(DosDateTimeToFileTime(b.date, b.time, &ft)) << b.date << " " << b.time;
    EXPECT_FALSE(DosDateTimeToFileTime((46 << 9) | (1 << 5) | 1, 0, nullptr));
}

TEST(LocalFileTimeToFileTime, UsesTheProcessTimeZoneWithItsSummerTime)
{
    // The zone holds only while tz lives, so later tests see the TZ the process had before.
    ScopedTz tz("Europe/Berlin");
    FILETIME local{}, utc{};
    ASSERT_TRUE(DosDateTimeToFileTime((46 << 9) | (12 << 5) | 15, (14 << 11), &local));  // winter: UTC+1
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
    // Berlin is an hour ahead of UTC in winter, so UTC is the local reading less 3600 seconds; in
    // July it is two hours ahead.
    EXPECT_EQ(UnixSeconds(local) - 3600, UnixSeconds(utc));
    ASSERT_TRUE(DosDateTimeToFileTime((46 << 9) | (7 << 5) | 1, (14 << 11), &local));  // summer: UTC+2
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
    EXPECT_EQ(UnixSeconds(local) - 7200, UnixSeconds(utc));
    EXPECT_FALSE(LocalFileTimeToFileTime(nullptr, &utc));
}

TEST(LocalFileTimeToFileTime, UtcLeavesTheTimeAlone)
{
    ScopedTz tz("UTC");
    FILETIME local{}, utc{};
    ASSERT_TRUE(DosDateTimeToFileTime((46 << 9) | (12 << 5) | 15, (14 << 11) | 1, &local));
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
    EXPECT_EQ(UnixSeconds(local), UnixSeconds(utc));
}

}  // namespace
