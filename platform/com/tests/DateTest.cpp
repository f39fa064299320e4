// Dates as text and in MS-DOS form, as the image database's writer stores a document's
// last save time: the date alone and the time alone in the user's regional forms, and the
// two-second MS-DOS form that becomes seconds since 1970.
#include <gtest/gtest.h>

#include "com/oleauto.h"
#include "com/variant.h"
#include "testing/support.h"
#include "win/registry.h"

namespace {

// 15 December 2026 14:05:09 and the same day at midnight.
constexpr DATE kAfternoon = 46371.0 + (14 * 3600 + 5 * 60 + 9) / 86400.0;
// With no fractional part there is no time of day, so a conversion with flags 0 gives the date
// alone, as checked below.
constexpr DATE kMidnight = 46371.0;

// Converts with the user's default locale, which reads the values SetIntl writes. A null BSTR
// becomes an empty string, so a failed conversion shows up as a mismatch rather than a crash. The
// BSTR is freed here, so the caller only ever holds the copy; SysStringLen gives its length.
std::u16string Text(DATE d, ULONG flags)
{
    BSTR b = nullptr;
    EXPECT_HR(S_OK, VarBstrFromDate(d, LOCALE_USER_DEFAULT, flags, &b));
    std::u16string s(b ? b : u"", b ? SysStringLen(b) : 0);
    SysFreeString(b);
    return s;
}

// Writes one REG_SZ value under the current user's regional key. The byte size counts the
// terminator: "M/d/yyyy" is 8 characters, so (8 + 1) * 2 gives 18 bytes. The values stay set after
// a test ends, so each test sets every value its results depend on.
void SetIntl(const char16_t* name, const std::u16string& value)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Control Panel\\International", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
}

// These values match the outputs below: a 12-hour clock, no leading zero on the hour, ':' between
// fields and the AM/PM markers.
TEST(VarBstrFromDate, DateOnlyTimeOnlyAndBothInTheDefaultEnglishForms)
{
    SetIntl(u"sShortDate", u"M/d/yyyy");
    SetIntl(u"iTime", u"0");
    SetIntl(u"iTLZero", u"0");
    SetIntl(u"sTime", u":");
    SetIntl(u"s1159", u"AM");
    SetIntl(u"s2359", u"PM");
    EXPECT_EQ(u"12/15/2026", Text(kAfternoon, VAR_DATEVALUEONLY));
    EXPECT_EQ(u"2:05:09 PM", Text(kAfternoon, VAR_TIMEVALUEONLY));
    EXPECT_EQ(u"12/15/2026 2:05:09 PM", Text(kAfternoon, 0));
    EXPECT_EQ(u"12/15/2026", Text(kMidnight, 0));            // no time of day: the date alone
    EXPECT_EQ(u"12:00:00 AM", Text(kMidnight, VAR_TIMEVALUEONLY));
    // The fraction alone is 50709 / 86400 of a day, because (14 * 3600 + 5 * 60 + 9) = 50709
    // seconds.
    EXPECT_EQ(u"2:05:09 PM", Text(kAfternoon - 46371.0, 0));  // on the zero day: the time alone
}

// Each case sets both patterns, so nothing carries over from the case before. Text in single
// quotes is copied as it stands, so 'h' gives h and ', ' gives a comma and a space.
TEST(VarBstrFromDate, FollowsTheRegionalValues)
{
    struct Case {
        const char16_t* shortDate;
        const char16_t* timeFormat;
        const char16_t* date;
        const char16_t* time;
    } cases[] = {
        {u"dd.MM.yyyy", u"HH:mm:ss", u"15.12.2026", u"14:05:09"},
        {u"yyyy-MM-dd", u"H.mm", u"2026-12-15", u"14.05"},
        {u"d MMM yy", u"hh:mm tt", u"15 Dec 26", u"02:05 PM"},
        {u"dddd', 'MMMM d", u"h 'h' m", u"Tuesday, December 15", u"2 h 5"},
    };
    for (const Case& c : cases) {
        SetIntl(u"sShortDate", c.shortDate);
        SetIntl(u"sTimeFormat", c.timeFormat);
        EXPECT_EQ(c.date, Text(kAfternoon, VAR_DATEVALUEONLY));
        EXPECT_EQ(c.time, Text(kAfternoon, VAR_TIMEVALUEONLY));
    }
}

TEST(VarBstrFromDate, OutOfRangeAndNullPointer)
{
    BSTR b = nullptr;
    // A day number past the range gives DISP_E_OVERFLOW and leaves the out pointer null.
    EXPECT_HR(DISP_E_OVERFLOW, VarBstrFromDate(3000000.0, LOCALE_USER_DEFAULT, 0, &b));
    EXPECT_EQ(nullptr, b);
    EXPECT_HR(E_INVALIDARG, VarBstrFromDate(kAfternoon, LOCALE_USER_DEFAULT, 0, nullptr));
}

TEST(VariantChangeType, ADateBecomesRegionalTextAndStaysANumber)
{
    SetIntl(u"sShortDate", u"yyyy-MM-dd");
    SetIntl(u"sTimeFormat", u"HH:mm:ss");
    // Converting to VT_BSTR joins the regional date and time with a space. Converting to VT_R8
    // keeps the day number unchanged.
    CComVariant date(kAfternoon, VT_DATE), text, number;
    ASSERT_HR(S_OK, VariantChangeType(&text, &date, 0, VT_BSTR));
    EXPECT_EQ(u"2026-12-15 14:05:09", std::u16string(text.bstrVal));
    ASSERT_HR(S_OK, VariantChangeType(&number, &date, 0, VT_R8));
    EXPECT_DOUBLE_EQ(kAfternoon, number.dblVal);
    CComVariant flag(true), flagText;
    // VARIANT_ALPHABOOL gives the word True instead of a number in text.
    ASSERT_HR(S_OK, VariantChangeType(&flagText, &flag, VARIANT_ALPHABOOL, VT_BSTR));
    EXPECT_EQ(u"True", std::u16string(flagText.bstrVal));
}

// The date packs years since 1980 into bits 9 to 15, the month into bits 5 to 8 and the day into
// bits 0 to 4. The time packs the hour into bits 11 to 15, minutes into bits 5 to 10 and seconds /
// 2 into bits 0 to 4. Seven year bits hold offsets 0 to 127, so days before the range or past it
// return false.
TEST(VariantTimeToDosDateTime, TwoSecondUnitsAndTheYearsItHolds)
{
    USHORT date = 0, time = 0;
    ASSERT_TRUE(VariantTimeToDosDateTime(kAfternoon, &date, &time));
    EXPECT_EQ((46 << 9) | (12 << 5) | 15, date);  // years since 1980, month, day
    // 9 / 2 truncates to 4, so an odd second is lost.
    EXPECT_EQ((14 << 11) | (5 << 5) | 4, time);   // 9 seconds kept as four two-second units
    ASSERT_TRUE(VariantTimeToDosDateTime(29221.0, &date, &time));  // 1 January 1980
    EXPECT_EQ((0 << 9) | (1 << 5) | 1, date);
    EXPECT_EQ(0, time);
    EXPECT_FALSE(VariantTimeToDosDateTime(29220.0, &date, &time));  // 31 December 1979
    EXPECT_FALSE(VariantTimeToDosDateTime(76000.0, &date, &time));  // 2108
    // A null date pointer is refused.
    EXPECT_FALSE(VariantTimeToDosDateTime(kAfternoon, nullptr, &time));
}

}  // namespace
