// The profile calls: [intl] is read from the user's regional settings in the registry,
// every other section gives the default.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testing/support.h"
#include "win/profile.h"
#include "win/registry.h"

namespace {

// Stores one value of any type under the user's Control Panel\International key, creating the key
// if needed. An ASSERT failure here returns only from this helper, so the calling test goes on.
void SetIntlValue(LPCWSTR name, DWORD type, const void* data, DWORD bytes)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Control Panel\\International", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes));
    RegCloseKey(key);
}

void SetIntlText(LPCWSTR name, std::u16string_view text)
{
    const std::u16string terminated(text);
    // The byte count covers the terminator at two bytes per unit: "," is stored as (1 + 1) * 2 = 4
    // bytes.
    SetIntlValue(name, REG_SZ, terminated.c_str(), static_cast<DWORD>((terminated.size() + 1) * 2));
}

std::u16string ProfileText(LPCWSTR section, LPCWSTR key, LPCWSTR fallback, DWORD size = 64)
{
    // The buffer is filled with '#' and is two units longer than the size the call is told, so a
    // missing terminator or a write past the limit stays visible.
    std::u16string buffer(size + 2, u'#');
    const DWORD n = GetProfileStringW(section, key, fallback, buffer.data(), size);
    // n is the count the call returns without the terminator, so buffer[n] must be the terminator.
    EXPECT_EQ(u'\0', buffer[n]) << "the copy is terminated";
    return buffer.substr(0, n);
}

TEST(ProfileTest, IntlSectionReadsTheRegionalSettingsKey)
{
    qeltest::ScopedRegistry registry;
    SetIntlText(u"sDecimal", u",");
    SetIntlText(u"sShortDate", u"dd.MM.yyyy");
    EXPECT_EQ(u",", ProfileText(u"intl", u"sDecimal", u"."));
    EXPECT_EQ(u"dd.MM.yyyy", ProfileText(u"INTL", u"SSHORTDATE", u""));  // names are case-insensitive
    EXPECT_EQ(u".", ProfileText(u"intl", u"sThousand", u"."));           // absent key: default
    // An empty entry is an entry: its empty text, not the default.
    SetIntlText(u"sList", u"");
    EXPECT_EQ(u"", ProfileText(u"intl", u"sList", u";"));
}

TEST(ProfileTest, OtherSectionsAndMissingKeyGiveTheDefault)
{
    qeltest::ScopedRegistry registry;
    // With the whole International key gone, even [intl] falls back to the default.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, u"Control Panel\\International"));
    EXPECT_EQ(u"yy-MM-dd", ProfileText(u"intl", u"sShortDate", u"yy-MM-dd"));
    SetIntlText(u"sDecimal", u",");
    // Trailing blanks are stripped from the default before it is copied.
    EXPECT_EQ(u"fallback", ProfileText(u"colors", u"sDecimal", u"fallback  "));  // trailing blanks removed
    // A null default gives an empty result.
    EXPECT_EQ(u"", ProfileText(u"intl", u"none", nullptr));
    // The integer reader ignores the [intl] value when asked for it under another section.
    EXPECT_EQ(7u, GetProfileIntW(u"windows", u"sDecimal", 7));
    EXPECT_EQ(7u, GetProfileIntW(u"colors", u"sDecimal", 7));
}

// The resize tracker's handle size is the [windows] key "oleinplaceborderwidth".
TEST(ProfileTest, WindowsSectionReadsWhereNTMapsIt)
{
    qeltest::ScopedRegistry registry;
    // Nothing under [windows] exists in a fresh registry, so the default 4 comes back.
    EXPECT_EQ(4u, GetProfileIntW(u"windows", u"oleinplaceborderwidth", 4));  // absent in a fresh registry
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows",
                                             0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    EXPECT_EQ(4u, GetProfileIntW(u"windows", u"oleinplaceborderwidth", 4));  // the key alone holds no value
    const std::u16string six = u"6";
    // Four bytes are the text "6" and its terminator in UTF-16.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"oleinplaceborderwidth", 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>(six.c_str()), 4));
    RegCloseKey(key);
    EXPECT_EQ(6u, GetProfileIntW(u"windows", u"oleinplaceborderwidth", 4));
    // Section and key names match without case, through both the wide and the 8-bit forms.
    EXPECT_EQ(6u, GetProfileIntW(u"Windows", u"OleInPlaceBorderWidth", 4));
    EXPECT_EQ(6u, GetProfileIntA("WINDOWS", "oleinplaceborderwidth", 4));
    EXPECT_EQ(u"6", ProfileText(u"windows", u"oleinplaceborderwidth", u""));
    // Each section reads its own key only.
    EXPECT_EQ(9u, GetProfileIntW(u"intl", u"oleinplaceborderwidth", 9));
    EXPECT_EQ(9u, GetProfileIntW(u"windows", u"sDecimal", 9));
}

TEST(ProfileTest, TextIsCutToTheBufferAndAlwaysTerminated)
{
    qeltest::ScopedRegistry registry;
    SetIntlText(u"s1159", u"vormittags");
    // A size of 8 leaves 7 units and the terminator, so "vormittags" is cut to "vormitt". A size
    // of 1 leaves only the terminator.
    EXPECT_EQ(u"vormitt", ProfileText(u"intl", u"s1159", u"", 8));
    EXPECT_EQ(u"", ProfileText(u"intl", u"s1159", u"", 1));
    char16_t untouched = u'#';
    // A size of 0 writes nothing at all and returns 0.
    EXPECT_EQ(0u, GetProfileStringW(u"intl", u"s1159", u"", &untouched, 0));
    EXPECT_EQ(u'#', untouched);
    // The default is cut the same way: "default" with a size of 5 gives "defa".
    EXPECT_EQ(u"defa", ProfileText(u"intl", u"none", u"default", 5));
}

TEST(ProfileTest, NullSectionOrKeyGivesAnEmptyList)
{
    qeltest::ScopedRegistry registry;
    SetIntlText(u"sDecimal", u",");
    char16_t buffer[4] = {u'#', u'#', u'#', u'#'};
    // A null key yields an empty list: the call returns 0 and writes two terminators.
    EXPECT_EQ(0u, GetProfileStringW(u"intl", nullptr, u"x", buffer, 4));
    EXPECT_EQ(u'\0', buffer[0]);
    EXPECT_EQ(u'\0', buffer[1]);
    // A null section also gives 0.
    EXPECT_EQ(0u, GetProfileStringW(nullptr, u"sDecimal", u"x", buffer, 4));
}

TEST(ProfileTest, NumbersAreLeadingDecimalDigits)
{
    qeltest::ScopedRegistry registry;
    const struct {
        std::u16string text;
        UINT value;
    } cases[] = {
        {u"1", 1}, {u"0", 0}, {u"  42", 42}, {u"12abc", 12}, {u"abc", 0}, {u"", 0},
        {u"-3", 0}, {u"+5", 5}, {u"4294967295", 4294967295u}, {u"99999999999", 4294967295u},
    };
    for (const auto& c : cases) {
        SetIntlText(u"iTime", c.text);
        EXPECT_EQ(c.value, GetProfileIntW(u"intl", u"iTime", 77)) << std::string(c.text.begin(), c.text.end());
    }
    // A key that is absent gives the default.
    EXPECT_EQ(77u, GetProfileIntW(u"intl", u"iFirstDayOfWeek", 77));
    // A value that is not text is not a profile entry.
    const DWORD one = 1;
    // A REG_DWORD is skipped as if absent, so the default 9 comes back rather than 1.
    SetIntlValue(u"iTLZero", REG_DWORD, &one, sizeof one);
    EXPECT_EQ(9u, GetProfileIntW(u"intl", u"iTLZero", 9));
}

TEST(ProfileTest, EightBitFormsConvertWindows1252)
{
    qeltest::ScopedRegistry registry;
    SetIntlText(u"s2359", u"n\u00E4chm");
    char buffer[16] = {};
    // U+00E4 becomes the single Windows-1252 byte 0xE4. The returned 5 counts the characters
    // without the terminator.
    EXPECT_EQ(5u, GetProfileStringA("intl", "s2359", "", buffer, sizeof buffer));
    EXPECT_EQ(std::string("n\xE4" "chm"), std::string(buffer));
    // The 8-bit default also loses its trailing blank, leaving 2 characters.
    EXPECT_EQ(2u, GetProfileStringA("other", "s2359", "\xB0" "C ", buffer, sizeof buffer));
    EXPECT_EQ(std::string("\xB0" "C"), std::string(buffer));
    SetIntlText(u"iTime", u"1");
    EXPECT_EQ(1u, GetProfileIntA("intl", "iTime", 0));
    EXPECT_EQ(3u, GetProfileIntA("intl", "iMissing", 3));
}

// A registry that does not exist yet has the regional settings a fresh installation
// writes for the user's locale: English (and the C locale) reads dates month first with a
// 12-hour clock; a locale without its table gets none, and the readers' defaults apply.
TEST(ProfileTest, AFreshRegistryHasTheLocalesRegionalSettings)
{
    // LC_ALL is saved so that the environment can be restored after the loop.
    const char* saved = std::getenv("LC_ALL");
    const std::string previous = saved ? saved : "";
    const struct {
        const char* locale;
        const char16_t* shortDate;
        const char16_t* morning;
        UINT clock24;
    } cases[] = {
        {"C", u"M/d/yyyy", u"AM", 0},
        {"POSIX", u"M/d/yyyy", u"AM", 0},
        {"en_US.UTF-8", u"M/d/yyyy", u"AM", 0},
        {"de_DE.UTF-8", u"none", u"none", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        setenv("LC_ALL", c.locale, 1);
        // The registry is created after LC_ALL is set, so each pass seeds a fresh registry from
        // that pass's locale.
        qeltest::ScopedRegistry registry;
        EXPECT_EQ(c.shortDate, ProfileText(u"intl", u"sShortDate", u"none"));
        EXPECT_EQ(c.morning, ProfileText(u"intl", u"s1159", u"none"));
        // s2359 is expected to be "PM" exactly when s1159 was "AM", and the default otherwise.
        EXPECT_EQ(c.morning == std::u16string(u"none") ? u"none" : u"PM", ProfileText(u"intl", u"s2359", u"none"));
        // iTime 0 means a 12-hour clock. For de_DE nothing is written, so the reader's default 9
        // comes back.
        EXPECT_EQ(c.clock24, GetProfileIntW(u"intl", u"iTime", 9));
    }
    // Restores LC_ALL: either its saved text or its absence.
    if (saved)
        setenv("LC_ALL", previous.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

}  // namespace
