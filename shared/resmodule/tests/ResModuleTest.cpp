// The unit and mark names a module takes from a server's string table.
#include <string>

#include <gtest/gtest.h>

#include "ResmoduleTestSupport.h"
#include "resmodule/ResModule.h"
#include "resmodule/UnitNames.h"
#include "win/module.h"

namespace {

using restest::T;

template <typename Ch>
class ResModuleTest : public ::testing::Test {};

using CharForms = ::testing::Types<char, char16_t>;
TYPED_TEST_SUITE(ResModuleTest, CharForms);

TYPED_TEST(ResModuleTest, NamesComeFromTheModulesStringTable)
{
    using Ch = TypeParam;
    CResModule<Ch> names(LoadLibraryW(restest::Wide(restest::BinFile("ResmoduleTestServer.so")).c_str()));
    // Nothing is read before the strings are loaded.
    EXPECT_TRUE(names.GetUnitName(0).empty());
    EXPECT_TRUE(names.GetMarkName(0).empty());
    EXPECT_TRUE(names.LoadStrings());
    EXPECT_TRUE(names.LoadStrings());

    const struct {
        int index;
        const char16_t* text;
    } units[] = {
        {0, u"\u00B0C"},
        {1, u"degrees Fahrenheit, long form"},  // a module's text is kept whole here
        {2, u"K"},
        {3, u"?"},
        {8, u"dOS"},
        {20, u"W/m\u00B2"},
        {22, u"W/m\u00B2"},
        {23, u""},  // the module lacks 1023
        {24, u""},
        {-1, u""},
    };
    for (const auto& u : units) EXPECT_EQ(T<Ch>(u.text), names.GetUnitName(u.index)) << u.index;

    const char16_t* marks[] = {u"NONE", u"INVALID", u"", u"*", u"<", u">"};
    for (int state = 0; state < 6; ++state) EXPECT_EQ(T<Ch>(marks[state]), names.GetMarkName(state)) << state;
    EXPECT_TRUE(names.GetMarkName(6).empty());
    EXPECT_TRUE(names.GetMarkName(-1).empty());
}

TEST(ResModule, EightBitNamesAreWindows1252)
{
    CResModuleA names(LoadLibraryW(restest::Wide(restest::BinFile("ResmoduleTestServer.so")).c_str()));
    names.LoadStrings();
    EXPECT_EQ("\xB0" "C", names.GetUnitName(0));
    EXPECT_EQ("W/m\xB2", names.GetUnitName(21));
}

TYPED_TEST(ResModuleTest, WithoutAModuleOnlyTheMarksAreKnown)
{
    using Ch = TypeParam;
    CResModule<Ch> names(nullptr);
    names.LoadStrings();
    for (int index = 0; index < 24; ++index) EXPECT_TRUE(names.GetUnitName(index).empty()) << index;
    EXPECT_EQ(T<Ch>(u"INVALID"), names.GetMarkName(1));
}

TYPED_TEST(ResModuleTest, InstanceFindsTheSdksRegisteredServer)
{
    using Ch = TypeParam;
    restest::RegisterSdkResources();
    CResModule<Ch>& names = CResModule<Ch>::Instance();
    EXPECT_EQ(&names, &CResModule<Ch>::Instance());
    names.LoadStrings();
    EXPECT_EQ(T<Ch>(u"degrees Fahrenheit, long form"), names.GetUnitName(1));
    EXPECT_EQ(T<Ch>(u"dK"), names.GetUnitName(6));
}

TEST(UnitNames, TableRowsAndTheSdkStringsAgree)
{
    ASSERT_EQ(33u, QelUnitNamesA.size());
    // The 8-bit table is the wide table in Windows-1252.
    for (size_t i = 0; i < QelUnitNamesA.size(); ++i)
        EXPECT_EQ(win::WideToAnsi(QelUnitNamesW[i]), QelUnitNamesA[i]) << i;
    EXPECT_STREQ("\xB0" "F", QelUnitNamesA[7]);
    EXPECT_STREQ("W/m\xB2", QelUnitNamesA[26]);
    EXPECT_STREQ("", QelUnitNamesA[30]);
    EXPECT_STREQ("m", QelUnitNamesA[31]);
    EXPECT_STREQ("ft", QelUnitNamesA[32]);

    const auto entries = QelUnitStringEntries();
    const struct {
        UINT id;
        const char16_t* text;
    } expected[] = {
        {1000, u"\u00B0C"}, {1001, u"\u00B0F"}, {1002, u"K"},   {1003, u"?"}, {1004, u"dC"},
        {1005, u"dF"},      {1006, u"dK"},      {1007, u"?"},   {1008, u"dOS"}, {1009, u"dOS"},
        {1010, u"dOS"},     {1011, u"?"},       {1012, u"S"},   {1013, u"S"}, {1014, u"S"},
        {1015, u"?"},       {1016, u"OS"},      {1017, u"OS"},  {1018, u"OS"}, {1019, u"?"},
        {1020, u"W/m\u00B2"}, {1021, u"W/m\u00B2"}, {1022, u"W/m\u00B2"}, {1023, u"?"},
        {1100, u"m"},       {1101, u"ft"},
    };
    ASSERT_EQ(std::size(expected), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(expected[i].id, entries[i].id);
        EXPECT_EQ(std::u16string(expected[i].text), std::u16string(entries[i].text)) << expected[i].id;
    }
}

}  // namespace
