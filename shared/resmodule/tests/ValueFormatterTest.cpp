// Measured values as text, in both character forms, with the built-in names and with the
// names of the SDK's registered server.
#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ResmoduleTestSupport.h"
#include "resmodule/ValueFormatter.h"

namespace {

using restest::T;

// A returned text, or nothing for null, so a comparison never reads through null.
template <typename Ch>
std::optional<std::basic_string<Ch>> Text(const Ch* text)
{
    if (text == nullptr) return std::nullopt;
    return std::basic_string<Ch>(text);
}

template <typename Ch>
class ValueFormatterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The formatter's CResModule instance is made on first use; it must find the test
        // server as the SDK's.
        restest::RegisterSdkResources();
    }
};

using CharForms = ::testing::Types<char, char16_t>;
TYPED_TEST_SUITE(ValueFormatterTest, CharForms);

struct FormatCase {
    bool mark;
    bool unit;
    LONG precision;
    bool resourceNames;
    double value;
    LONG state;
    int unitIndex;
    const char16_t* text;
};

constexpr int kCelsius = 0;
constexpr int kSignal = 12;
constexpr int kNoUnit = 24;

TYPED_TEST(ValueFormatterTest, FormatsEachCase)
{
    using Ch = TypeParam;
    const FormatCase cases[] = {
        // mark unit prec res  value      state unit    text
        {true, true, 1, false, 21.5, 2, kCelsius, u"21.5 \u00B0C"},
        {true, true, 1, false, 21.5, 3, kCelsius, u"*21.5 \u00B0C"},
        {true, true, 1, false, 21.5, 1, kCelsius, u"INVALID"},
        {true, true, 1, false, 2.5e6, 2, kSignal, u"2.5e+06 S"},
        {true, true, 1, false, 21.5, 2, 1, u"21.5 \u00B0F"},
        {true, true, 1, false, 21.5, 2, 6, u"21.5 dK"},
        {true, true, 1, false, 21.5, 2, 20, u"21.5 W/m\u00B2"},
        {true, true, 1, false, 21.5, 2, 23, u"21.5 ?"},
        // Precision is clamped to 0..5.
        {false, false, 7, false, 1.0, 2, kCelsius, u"1.00000"},
        {false, false, 5, false, 1.0, 2, kCelsius, u"1.00000"},
        {false, false, -1, false, 2.6, 2, kCelsius, u"3"},
        {false, false, 2, false, 21.456, 2, kCelsius, u"21.46"},
        // One million exactly stays fixed; beyond it either way, the exponent form.
        {false, false, 1, false, 1e6, 2, kCelsius, u"1000000.0"},
        {false, false, 1, false, -1e6, 2, kCelsius, u"-1000000.0"},
        {false, false, 1, false, 1.5e6, 2, kCelsius, u"1.5e+06"},
        {false, false, 1, false, -1.5e6, 2, kCelsius, u"-1.5e+06"},
        {false, false, 0, false, 1000000.4, 2, kCelsius, u"1e+06"},
        {true, false, 3, false, 2e6, 5, kCelsius, u">2.000e+06"},
        {false, false, 5, false, 1e300, 2, kCelsius, u"1.00000e+300"},
        // States 0..5 with marks ...
        {true, false, 1, false, 21.5, 0, kCelsius, u"NONE"},
        {true, false, 1, false, 21.5, 1, kCelsius, u"INVALID"},
        {true, false, 1, false, 21.5, 2, kCelsius, u"21.5"},
        {true, false, 1, false, 21.5, 3, kCelsius, u"*21.5"},
        {true, false, 1, false, 21.5, 4, kCelsius, u"<21.5"},
        {true, false, 1, false, 21.5, 5, kCelsius, u">21.5"},
        // ... and without.
        {false, true, 1, false, 21.5, 0, kCelsius, u""},
        {false, true, 1, false, 21.5, 1, kCelsius, u""},
        {false, true, 1, false, 21.5, 2, kCelsius, u"21.5 \u00B0C"},
        {false, true, 1, false, 21.5, 3, kCelsius, u"21.5 \u00B0C"},
        {false, true, 1, false, 21.5, 4, kCelsius, u"21.5 \u00B0C"},
        {false, true, 1, false, 21.5, 5, kCelsius, u"21.5 \u00B0C"},
        // A state or unit out of range gives no mark or unit.
        {true, true, 1, false, 21.5, 6, kCelsius, u"21.5 \u00B0C"},
        {true, true, 1, false, 21.5, -2, 25, u"21.5"},
        {true, true, 1, false, 21.5, 2, -1, u"21.5"},
        // No unit: the built-in name is an empty text, so a blank still follows.
        {true, true, 1, false, 21.5, 2, kNoUnit, u"21.5 "},
        // With the names of the SDK's server: its unit 24 is no text at all, its 1023 is
        // missing, and its long unit name is cut to the formatter's 19 characters.
        {true, true, 1, true, 21.5, 2, kNoUnit, u"21.5"},
        {true, true, 1, true, 21.5, 2, 23, u"21.5"},
        {true, true, 1, true, 21.5, 2, kCelsius, u"21.5 \u00B0C"},
        {true, true, 1, true, 21.5, 4, 1, u"<21.5 degrees Fahrenheit,"},
        {true, true, 1, true, 21.5, 0, kCelsius, u"NONE"},
        {true, true, 1, true, 21.5, 7, kCelsius, u"21.5 \u00B0C"},
        {false, true, 1, true, 21.5, 1, kCelsius, u""},
        {true, true, 1, true, 2.5e6, 3, kSignal, u"*2.5e+06 S"},
    };
    CValueFormatter<Ch> formatter;
    for (const FormatCase& c : cases) {
        formatter.Init(c.mark, c.unit, c.precision, c.resourceNames);
        const Ch* text = formatter.Format({c.value, c.state}, c.unitIndex);
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(T<Ch>(c.text), std::basic_string<Ch>(text))
            << "mark " << c.mark << " unit " << c.unit << " precision " << c.precision << " resource names "
            << c.resourceNames << " value " << c.value << " state " << c.state << " unit index " << c.unitIndex;
    }
}

TYPED_TEST(ValueFormatterTest, UnitAndMarkTextsWithAndWithoutResourceNames)
{
    using Ch = TypeParam;
    CValueFormatter<Ch> formatter;
    formatter.Init(true, true, 1, false);
    EXPECT_EQ(T<Ch>(u""), Text(formatter.UnitText(kNoUnit)));
    EXPECT_EQ(T<Ch>(u"S"), Text(formatter.UnitText(kSignal)));
    EXPECT_EQ(std::nullopt, Text(formatter.UnitText(25)));
    EXPECT_EQ(std::nullopt, Text(formatter.UnitText(-1)));
    EXPECT_EQ(T<Ch>(u""), Text(formatter.MarkText(2)));
    EXPECT_EQ(T<Ch>(u"<"), Text(formatter.MarkText(4)));
    EXPECT_EQ(std::nullopt, Text(formatter.MarkText(6)));
    EXPECT_EQ(std::nullopt, Text(formatter.MarkText(-1)));

    formatter.Init(true, true, 1, true);
    EXPECT_EQ(std::nullopt, Text(formatter.UnitText(kNoUnit)));
    EXPECT_EQ(T<Ch>(u"S"), Text(formatter.UnitText(kSignal)));
    EXPECT_EQ(T<Ch>(u"degrees Fahrenheit,"), Text(formatter.UnitText(1)));
    EXPECT_EQ(std::nullopt, Text(formatter.MarkText(2)));
    EXPECT_EQ(T<Ch>(u">"), Text(formatter.MarkText(5)));
    EXPECT_EQ(std::nullopt, Text(formatter.MarkText(6)));
}

TYPED_TEST(ValueFormatterTest, ValuesThatAreNotNumbersStayWithinTheBuffers)
{
    using Ch = TypeParam;
    CValueFormatter<Ch> formatter;
    formatter.Init(true, true, 5, false);
    for (double value : {double(NAN), double(INFINITY), -double(INFINITY), -1e308, 1e-320}) {
        const std::basic_string<Ch> text = formatter.Format({value, 5}, 20);
        EXPECT_LE(text.size(), 1 + 19 + 1 + 4u) << value;
    }
    EXPECT_EQ(T<Ch>(u">inf W/m\u00B2"), std::basic_string<Ch>(formatter.Format({INFINITY, 5}, 20)));
}

TEST(ValueFormatter, EightBitTextsAreWindows1252)
{
    restest::RegisterSdkResources();
    CValueFormatterA formatter;
    formatter.Init(true, true, 1, false);
    EXPECT_STREQ("<-3.5 \xB0" "F", formatter.Format({-3.5, 4}, 1));
    EXPECT_STREQ("0.0 W/m\xB2", formatter.Format({0.0, 2}, 21));
    formatter.Init(true, true, 1, true);
    EXPECT_STREQ("<-3.5 \xB0" "C", formatter.Format({-3.5, 4}, 0));
}

}  // namespace
