// Regional settings from the [intl] profile section, and the date and time texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>

#include "util/IntlSettings.h"
#include "testing/support.h"
#include "win/registry.h"

// Lets a failed expectation print a whole Values instead of raw bytes. The lambda turns each
// UTF-16 unit into one char, so only ASCII settings print as they are.
void PrintTo(const CIntlSettings::Values& v, std::ostream* os)
{
    auto narrow = [](const std::u16string& t) { return std::string(t.begin(), t.end()); };
    *os << "{" << narrow(v.shortDate) << " | " << narrow(v.morning) << " | " << narrow(v.afternoon) << " | "
        << narrow(v.timeSep) << narrow(v.dateSep) << narrow(v.decimalSep) << narrow(v.listSep) << " | 24h "
        << v.clock24 << " | lead " << v.leadingZero << "}";
}

namespace {

using qelsdk::FormatDate;
using qelsdk::FormatTime;

// Writes the values into the user's regional settings key, where the [intl] section lives.
void SeedIntl(const std::map<std::u16string, std::u16string>& values)
{
    HKEY key = nullptr;
    // Creates the key if the current user has none, so seeding also works after
    // DefaultsWithoutRegionalSettings has deleted it.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Control Panel\\International", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    for (const auto& [name, text] : values) {
        // REG_SZ data is measured in bytes and includes the terminator. For example, "PM" is 3
        // units, which is 6 bytes.
        const auto bytes = static_cast<DWORD>((text.size() + 1) * 2);
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name.c_str(), 0, REG_SZ,
                                                static_cast<const BYTE*>(static_cast<const void*>(text.c_str())), bytes));
    }
    RegCloseKey(key);
}

// With the International key gone, every field Read returns comes from CIntlSettings' own
// fallbacks. None comes from the registry.
TEST(IntlSettingsTest, DefaultsWithoutRegionalSettings)
{
    qeltest::ScopedRegistry registry;
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, u"Control Panel\\International"));
    CIntlSettings::Values expected;
    expected.shortDate = u"yy-MM-dd";
    expected.morning = expected.afternoon = u"";
    expected.timeSep = u":";
    expected.dateSep = u"-";
    expected.decimalSep = u".";
    expected.listSep = u";";
    expected.clock24 = expected.leadingZero = false;
    EXPECT_EQ(expected, CIntlSettings::Read());
}

// Where the user has set nothing, a fresh registry of an English or C locale reads as the
// installation wrote it: month first, four-digit years, a 12-hour clock with AM and PM.
TEST(IntlSettingsTest, AFreshEnglishInstallationReadsMonthFirst)
{
    // getenv's pointer may not survive setenv, so the old value is copied into a string first. An
    // unset LC_ALL is told apart by the null pointer, so it is unset again rather than set to an
    // empty value.
    const char* saved = std::getenv("LC_ALL");
    const std::string previous = saved ? saved : "";
    setenv("LC_ALL", "C", 1);
    qeltest::ScopedRegistry registry;
    // Read runs while LC_ALL is C. The variable is put back before any expectation runs, and the
    // expectations then look only at the captured Values.
    const CIntlSettings::Values v = CIntlSettings::Read();
    if (saved)
        setenv("LC_ALL", previous.c_str(), 1);
    else
        unsetenv("LC_ALL");
    EXPECT_EQ(u"M/d/yyyy", v.shortDate);
    EXPECT_EQ(u"AM", v.morning);
    EXPECT_EQ(u"PM", v.afternoon);
    EXPECT_EQ(u"/", v.dateSep);
    EXPECT_FALSE(v.clock24);
}

TEST(IntlSettingsTest, SeededSettingsAreCutToTheirWidths)
{
    qeltest::ScopedRegistry registry;
    // Each value is cut to the width of its field. The 18-character short date keeps 15 characters
    // ("dddd, d. MMMM y"), "vormittags" keeps 7, and the time separator keeps its first character.
    SeedIntl({
        {u"sShortDate", u"dddd, d. MMMM yyyy"},  // 18 characters, 15 kept
        {u"s1159", u"vormittags"},               // 7 kept
        {u"s2359", u"PM"},
        {u"sTime", u"h."},                       // first character
        {u"sDate", u""},                         // empty keeps the default
        {u"sDecimal", u","},
        {u"sList", u""},
        {u"iTime", u"1"},
        {u"iTLZero", u"1"},
    });
    // Fields not set here (dateSep, listSep) keep Values' own defaults. The empty sDate and sList
    // must therefore read as those defaults and not as empty texts.
    CIntlSettings::Values expected;
    expected.shortDate = u"dddd, d. MMMM y";
    expected.morning = u"vormitt";
    expected.afternoon = u"PM";
    expected.timeSep = u"h";
    expected.decimalSep = u",";
    expected.clock24 = expected.leadingZero = true;
    EXPECT_EQ(expected, CIntlSettings::Read());
}

TEST(IntlSettingsTest, ProcessWideSettingsAreReadOnce)
{
    // Get hands out a reference to one process-wide Values. The test seeds a different short date
    // after the first Get. The same address and the unchanged pattern show that nothing is read
    // again.
    const CIntlSettings::Values& first = CIntlSettings::Get();
    const std::u16string pattern = first.shortDate;
    qeltest::ScopedRegistry registry;
    SeedIntl({{u"sShortDate", pattern + u"/d"}});
    EXPECT_EQ(&first, &CIntlSettings::Get());
    EXPECT_EQ(pattern, CIntlSettings::Get().shortDate);
}

TEST(IntlSettingsTest, DatePatterns)
{
    CIntlSettings::Values s;
    const struct {
        std::u16string pattern;
        std::u16string sep;
        int year, month, day;
        std::u16string text;
    } cases[] = {
        {u"yy-MM-dd", u"-", 2024, 3, 5, u"24-03-05"},
        {u"d/M/yyyy", u"-", 2024, 3, 5, u"5-3-2024"},   // other characters become the separator
        {u"d/M/yyyy", u".", 2024, 11, 25, u"25.11.2024"},
        {u"yyy", u"-", 2005, 1, 1, u"2005"},
        {u"yy", u"-", 2005, 1, 1, u"05"},
        {u"y", u"-", 2005, 1, 1, u"2005"},
        {u"DD mM YY", u"/", 1999, 7, 4, u"04/07/99"},     // either case, mixed runs too
        {u"dddd", u"-", 2024, 3, 5, u"05"},
        {u"", u"-", 2024, 3, 5, u""},
    };
    // One Values is reused, and only the pattern and the separator change per case. The example
    // "DD mM YY" with "/" gives "04/07/99": a run of d, m or y in either case is one field, and
    // the spaces become the separator.
    for (const auto& c : cases) {
        s.shortDate = c.pattern;
        s.dateSep = c.sep;
        EXPECT_EQ(c.text, FormatDate(s, c.year, c.month, c.day)) << std::string(c.pattern.begin(), c.pattern.end());
    }
}

TEST(IntlSettingsTest, TimesOnBothClocks)
{
    CIntlSettings::Values h12;
    h12.morning = u"AM";
    h12.afternoon = u"PM";
    // h24 copies the AM/PM suffixes from h12. It then switches to the 24-hour clock with leading
    // zeros, and its texts show no suffix.
    CIntlSettings::Values h24 = h12;
    h24.clock24 = true;
    h24.leadingZero = true;
    h24.timeSep = u".";
    h24.decimalSep = u",";

    const struct {
        const CIntlSettings::Values* s;
        int h, m, sec, ms;
        std::u16string text;
    } cases[] = {
        {&h12, 0, 5, 9, -1, u"12:05:09 AM"},
        {&h12, 12, 0, 0, -1, u"12:00:00 PM"},
        {&h12, 11, 59, 59, -1, u"11:59:59 AM"},
        {&h12, 13, 7, 0, 42, u"1:07:00.042 PM"},
        {&h12, 23, -1, 30, 5, u"11 PM"},          // no minute: nothing after the hour
        {&h12, 9, 60, 0, 0, u"9 AM"},
        {&h12, 9, 30, 60, 0, u"9:30 AM"},
        {&h12, 9, 30, 15, 10000, u"9:30:15 AM"},
        {&h12, 9, 30, 15, 9999, u"9:30:15.9999 AM"},
        {&h24, 0, 5, 9, -1, u"00.05.09"},
        {&h24, 7, 5, 9, 7, u"07.05.09,007"},
        {&h24, 23, 0, 0, -1, u"23.00.00"},
    };
    // For example, (13, 7, 0, 42) on h12 gives "1:07:00.042 PM": the hour is 1 on the 12-hour
    // clock and the milliseconds take three digits. A minute outside 0 to 59 ends the text after
    // the hour, and a second of 60 ends it after the minute. Milliseconds of -1 or 10000 are left
    // out, while 9999 is printed as it stands.
    for (const auto& c : cases) EXPECT_EQ(c.text, FormatTime(*c.s, c.h, c.m, c.sec, c.ms)) << c.h << ":" << c.m;

    CIntlSettings::Values noSuffix;  // the defaults: 12-hour clock without suffixes
    // A default Values is on the 12-hour clock, so 15 becomes 3. Its suffixes are empty, so the
    // space before the suffix is all that follows the seconds.
    EXPECT_EQ(u"3:04:05 ", FormatTime(noSuffix, 15, 4, 5, -1));
}

TEST(IntlSettingsTest, ImageTimesAreUtc)
{
    // Set a zone far from UTC: the image's texts must not move with it.
    const char* oldTz = getenv("TZ");
    const std::string saved = oldTz ? oldTz : "";
    // tzset makes the C library read the new TZ before the conversions run. The zone is restored
    // and read again at the end.
    setenv("TZ", "America/Los_Angeles", 1);
    tzset();

    // In Los Angeles this moment is still February 29 but at 15:59:59, so a conversion through
    // local time would give a different time text.
    const std::int64_t lastSecondOfLeapDay = 1709251199;  // 2024-02-29 23:59:59 UTC
    const CIntlSettings::Values& s = CIntlSettings::Get();
    EXPECT_EQ(FormatDate(s, 2024, 2, 29), qelsdk::FormatImageDate(lastSecondOfLeapDay));
    EXPECT_EQ(FormatTime(s, 23, 59, 59, -1), qelsdk::FormatImageTime(lastSecondOfLeapDay));
    EXPECT_EQ(FormatDate(s, 1970, 1, 1), qelsdk::FormatImageDate(0));
    // One second before the epoch must give the previous day, so negative times are converted as
    // well.
    EXPECT_EQ(FormatDate(s, 1969, 12, 31), qelsdk::FormatImageDate(-1));
    // Values beyond what can be converted to a date give an empty text rather than a failure.
    EXPECT_EQ(u"", qelsdk::FormatImageDate(INT64_MAX));
    EXPECT_EQ(u"", qelsdk::FormatImageTime(INT64_MIN));

    if (oldTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(IntlSettingsTest, DistanceUnitTexts)
{
    EXPECT_EQ(u"m", qelsdk::GetDistUnitText(0));
    EXPECT_EQ(u"ft", qelsdk::GetDistUnitText(1));
    // Only 0 and 1 name a unit; any other value, negative ones included, gives an empty text.
    EXPECT_EQ(u"", qelsdk::GetDistUnitText(2));
    EXPECT_EQ(u"", qelsdk::GetDistUnitText(-1));
}

}  // namespace
