// Code pages and formatting: the bytes 8-bit text is stored as, and numbers printed the
// same whatever the process locale is.
#include <clocale>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "win/file.h"
#include "win/text.h"

namespace {

// Windows-1252 0x80-0x9F, written out from the code page's chart. The five unassigned
// bytes stand for the C1 control of the same number.
const char16_t kChart80[32] = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',
};

// The loop covers all 256 byte values, so every one must decode to exactly one UTF-16 unit and
// encode back to the same single byte.
TEST(AnsiCodePage, EveryByteMapsToItsCodePointAndBack)
{
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        // Outside 0x80-0x9F the expected code point equals the byte. For example, 0xE9 gives
        // U+00E9, while 0x80 takes kChart80[0], which is U+20AC.
        const char16_t expected = (b >= 0x80 && b < 0xA0) ? kChart80[b - 0x80] : static_cast<char16_t>(b);
        const std::u16string wide = win::AnsiToWide(std::string_view(&byte, 1));
        ASSERT_EQ(1u, wide.size()) << b;
        EXPECT_EQ(expected, wide[0]) << "byte " << b;
        // Converting the one unit back must give the original byte, so no two bytes may share a
        // code point.
        EXPECT_EQ(std::string(1, byte), win::WideToAnsi(wide)) << "byte " << b;
    }
}

TEST(AnsiCodePage, UnmappableTextBecomesTheDefaultCharacter)
{
    // U+0080 is a C1 control the code page does not carry; U+4E2D is not in it either; a
    // surrogate pair is one character, so one '?'.
    const std::u16string wide = u"a\u0080b\u4E2Dc\U0001F600d";
    // Four plain letters and three replacements make seven bytes. The emoji's two surrogate units
    // produce one '?', not two.
    EXPECT_EQ("a?b?c?d", win::WideToAnsi(wide));

    char out[16] = {};
    BOOL usedDefault = FALSE;
    // Passing "#" as the default character replaces the '?' that WideToAnsi uses, and usedDefault
    // reports that a replacement happened.
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), out, sizeof out, "#",
                                      &usedDefault);
    EXPECT_EQ(7, n);
    EXPECT_EQ("a#b#c#d", std::string(out, 7));
    EXPECT_TRUE(usedDefault);

    // usedDefault starts as TRUE so the test shows that a fully mappable text clears it. With
    // length -1 the terminator is counted: 0xB0, 'C' and NUL make 3.
    usedDefault = TRUE;
    EXPECT_EQ(3, WideCharToMultiByte(CP_ACP, 0, u"\u00B0C", -1, out, sizeof out, nullptr, &usedDefault));
    EXPECT_STREQ("\xB0" "C", out);
    EXPECT_FALSE(usedDefault);
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::u16string wide;
};

TEST(Utf8, DecodesAndReplacesEachIllFormedPart)
{
    // Ill-formed input yields one U+FFFD per maximal ill-formed part. "\xE2\x82" is a valid start
    // cut short, so it gives one. "\xE0\x80\xAF" gives three, because 0x80 cannot follow 0xE0,
    // which leaves each byte on its own.
    const Utf8Case cases[] = {
        {"ascii", "Az", u"Az"},
        {"two bytes", "\xC3\xA9", u"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"lone continuation", "a\x80" "b", u"a\uFFFDb"},
        {"overlong two bytes", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"truncated at the end", "\xE2\x82", u"\uFFFD"},
        {"truncated before ASCII", "\xE2\x82" "A", u"\uFFFDA"},
        {"invalid lead byte", "\xFF" "x", u"\uFFFDx"},
        {"embedded null kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    // The name is streamed into the message so a failing row can be told apart.
    for (const Utf8Case& c : cases) EXPECT_EQ(c.wide, win::Utf8ToWide(c.bytes)) << c.name;
}

TEST(Utf8, EncodesPairsAndReplacesUnpairedSurrogates)
{
    // The surrogate pair must become one four-byte sequence, not two three-byte encodings of each
    // half.
    EXPECT_EQ("\xF0\x9F\x98\x80", win::WideToUtf8(u"\U0001F600"));
    EXPECT_EQ("\xC2\xB0" "C", win::WideToUtf8(u"\u00B0C"));
    // Each unpaired surrogate becomes EF BF BD, the UTF-8 form of U+FFFD, and the text around it
    // is kept.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    EXPECT_EQ("a\xEF\xBF\xBD" "b\xEF\xBF\xBD", win::WideToUtf8(lone));
    // A low surrogate followed by a high one is not a pair, so each half is replaced separately.
    const char16_t swapped[] = {0xDC00, 0xD800, 0};
    EXPECT_EQ("\xEF\xBF\xBD\xEF\xBF\xBD", win::WideToUtf8(swapped));
}

// Names that must not be renamed cross with the exact forms: a replacement character
// that stood in the input is kept, one the conversion would have made is a refusal.
TEST(Utf8, ExactFormsRefuseWhatTheyWouldReplace)
{
    // These rows must convert both ways unchanged, including a U+FFFD that was already in the
    // input and a null in the middle.
    const Utf8Case wellFormed[] = {
        {"ascii", "Az", u"Az"},
        {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"a replacement character of its own", "\xEF\xBF\xBD", u"\uFFFD"},
        {"embedded null", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Utf8Case& c : wellFormed) {
        EXPECT_EQ(c.wide, win::Utf8ToWideExact(c.bytes)) << c.name;
        EXPECT_EQ(c.bytes, win::WideToUtf8Exact(c.wide)) << c.name;
    }
    // Each of these byte strings gets a U+FFFD from Utf8ToWide, so the exact form must return an
    // empty optional instead.
    for (const char* bytes : {"a\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\xFFx"})
        EXPECT_FALSE(win::Utf8ToWideExact(bytes).has_value()) << bytes;
    const char16_t loneHigh[] = {u'a', 0xD800, 0};
    const char16_t loneLow[] = {0xDC00, u'b', 0};
    const char16_t swapped[] = {0xDC00, 0xD800, 0};
    // Lone high, lone low and reversed surrogates are refused in the same way as on the UTF-8
    // side.
    for (const char16_t* wide : {loneHigh, loneLow, swapped})
        EXPECT_FALSE(win::WideToUtf8Exact(wide).has_value());
}

TEST(MultiByteToWideChar, SizesAndTerminators)
{
    // -1: the terminator is converted and counted.
    EXPECT_EQ(4, MultiByteToWideChar(CP_ACP, 0, "\x80" "ab", -1, nullptr, 0));
    // An explicit length: no terminator.
    EXPECT_EQ(3, MultiByteToWideChar(CP_ACP, 0, "\x80" "ab", 3, nullptr, 0));

    char16_t out[8];
    std::fill(std::begin(out), std::end(out), u'#');
    // The terminator is written as the fourth unit. The fifth unit stays '#', which shows nothing
    // is written past the count.
    EXPECT_EQ(4, MultiByteToWideChar(CP_1252, 0, "\x80" "ab", -1, out, 8));
    EXPECT_EQ(std::u16string(u"\u20ACab\0#", 5), std::u16string(out, 5));

    std::fill(std::begin(out), std::end(out), u'#');
    EXPECT_EQ(3, MultiByteToWideChar(CP_ACP, 0, "\x80" "ab", 3, out, 8));
    // out[3] is the slot just after the three converted units.
    EXPECT_EQ(u'#', out[3]) << "no terminator is added to an explicit length";

    SetLastError(0);
    // "abc" with its terminator needs 4 units, so a 3-unit target fails with nothing counted.
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "abc", -1, out, 3));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());

    // UTF-8: a four-byte character is two units.
    EXPECT_EQ(3, MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", -1, nullptr, 0));
}

// Every row is refused with ERROR_INVALID_PARAMETER. Code page 437 is included because only the
// code pages this layer knows are accepted.
TEST(MultiByteToWideChar, RefusesBadArguments)
{
    char16_t out[4];
    struct {
        const char* name;
        UINT page;
        const char* source;
        int sourceLength;
        char16_t* target;
        int targetLength;
    } cases[] = {
        {"no source", CP_ACP, nullptr, -1, out, 4},
        {"empty length", CP_ACP, "a", 0, out, 4},
        {"negative length", CP_ACP, "a", -2, out, 4},
        {"no target with a size", CP_ACP, "a", -1, nullptr, 4},
        {"negative target size", CP_ACP, "a", -1, out, -1},
        {"unknown code page", 437, "a", -1, out, 4},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(0, MultiByteToWideChar(c.page, 0, c.source, c.sourceLength, c.target, c.targetLength)) << c.name;
        EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError()) << c.name;
    }
}

TEST(WideCharToMultiByte, SizesAndUtf8Rules)
{
    // U+20AC takes three UTF-8 bytes, and the terminator makes 4.
    EXPECT_EQ(4, WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", -1, nullptr, 0, nullptr, nullptr));
    // An explicit length of 2 converts U+20AC to the single byte 0x80 and 'x' to one byte, with no
    // terminator.
    EXPECT_EQ(2, WideCharToMultiByte(CP_ACP, 0, u"\u20ACx", 2, nullptr, 0, nullptr, nullptr));

    char out[4];
    SetLastError(0);
    // Three bytes hold the euro sign but leave no room for the terminator that length -1 requires.
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", -1, out, 3, nullptr, nullptr));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());

    // UTF-8 has no default character.
    BOOL used = FALSE;
    SetLastError(0);
    // Only passing a used-default pointer makes this call fail, because CP_UTF8 takes no default
    // character.
    EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, u"a", -1, out, 4, nullptr, &used));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST(CodePages, AnsiIs1252AndOemIs850)
{
    EXPECT_EQ(1252u, GetACP());
    EXPECT_EQ(850u, GetOEMCP());
}

TEST(PathToUtf8, TurnsBackslashesIntoSlashes)
{
    // Backslashes become '/' and U+00E9 becomes C3 A9. A null path gives an empty string rather
    // than failing.
    EXPECT_EQ("/tmp/a/b\xC3\xA9.txt", win::PathToUtf8(u"/tmp\\a/b\u00E9.txt"));
    EXPECT_EQ("", win::PathToUtf8(nullptr));
}

TEST(WideCompareNoCase, FoldsAsciiAndLatin1)
{
    struct {
        std::u16string a, b;
        int sign;
    } cases[] = {
        {u"SOFTWARE", u"software", 0},
        {u"\u00C9T\u00C9", u"\u00E9t\u00E9", 0},
        {u"\u00D7", u"\u00F7", -1},  // multiplication and division signs are not a case pair
        {u"abc", u"abd", -1},
        {u"abc", u"ab", 1},
        {u"", u"", 0},
    };
    for (const auto& c : cases) {
        const int got = win::WideCompareNoCase(c.a, c.b);
        // Only the sign of the result is specified, so it is reduced to -1, 0 or 1 before
        // comparing. A proper prefix sorts first: "ab" is less than "abc".
        EXPECT_EQ(c.sign, (got > 0) - (got < 0));
    }
    // A null pointer counts as an empty string.
    EXPECT_EQ(0u, win::WideLength(nullptr));
    EXPECT_EQ(3u, win::WideLength(u"abc"));
}

TEST(Format, PrintsTheFormsTheSystemUses)
{
    // The output must match the platform's printf forms, including the exponent written as "e+07".
    EXPECT_EQ("42 Hz", win::FormatA("%d Hz", 42));
    EXPECT_EQ("-3.14", win::FormatA("%.*f", 2, -3.14159));
    EXPECT_EQ("1.50e+07", win::FormatA("%.2e", 1.5e7));
    // The narrow %s argument is widened through the code page, so byte 0xB0 becomes U+00B0.
    EXPECT_EQ(u"36.6 \u00B0C", win::FormatW("%.1f %s", 36.6, "\xB0" "C"));
    const std::string longText(1000, 'x');
    // A result of 1001 characters comes back whole, so the output is not cut at a fixed size.
    EXPECT_EQ(longText + "!", win::FormatA("%s!", longText.c_str()));
}

TEST(Format, UsesTheDecimalPointWhateverTheProcessLocale)
{
    const char* const names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8"};
    // The name is copied because the pointer setlocale returns can be overwritten by the next
    // setlocale call.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const char* chosen = nullptr;
    for (const char* name : names) {
        if (std::setlocale(LC_NUMERIC, name)) {
            chosen = name;
            break;
        }
    }
    // The test needs a locale whose decimal separator is a comma, and installed locales differ
    // between machines.
    if (!chosen) GTEST_SKIP() << "no locale with a decimal comma is installed";
    char probe[16];
    // The probe is printed while the comma locale is active, to confirm that the locale really
    // changes snprintf.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    const std::string a = win::FormatA("%.2f", 1234.5);
    const std::u16string w = win::FormatW("%.1f", 0.5);
    // The previous locale is restored before the checks, so later tests run under the locale they
    // started with.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_STREQ("1,5", probe) << "the locale " << chosen << " should print a decimal comma";
    // The probe showed that snprintf prints a comma here, so the dots in a and w show that FormatA
    // and FormatW ignore LC_NUMERIC.
    EXPECT_EQ("1234.50", a);
    EXPECT_EQ(u"0.5", w);
}

}  // namespace

namespace {

struct MulDivCase {
    int number, numerator, denominator, expected;
};

// Rounding half away from zero in either sign, a product beyond 32 bits that divides back
// into range, and the answers for no denominator and a result too large.
TEST(MulDiv, RoundsAndRefusesAsThePlatform)
{
    // A 64-bit product is rounded half away from zero. For example, 1000*96/2540 = 37.795 gives
    // 38, and 0x40000000*8 = 2^33 divided by 16 gives 0x20000000. A zero denominator gives -1. So
    // does INT32_MIN*-1, because 2^31 does not fit in an int.
    const MulDivCase cases[] = {
        {1, 1, 2, 1},
        {-1, 1, 2, -1},
        {1, -1, 2, -1},
        {5, 1, 4, 1},
        {3, 1, 2, 2},
        {2540, 96, 2540, 96},
        {1000, 96, 2540, 38},  // 37.795... rounds up
        {-7, 3, -2, 11},       // 10.5 away from zero
        {0x40000000, 8, 16, 0x20000000},
        {7, 3, 0, -1},
        {0x40000000, 4, 1, -1},
        {INT32_MIN, 1, 1, INT32_MIN},
        {INT32_MIN, -1, 1, -1},
    };
    for (const MulDivCase& c : cases)
        EXPECT_EQ(c.expected, MulDiv(c.number, c.numerator, c.denominator))
            << c.number << " * " << c.numerator << " / " << c.denominator;
}

}  // namespace
