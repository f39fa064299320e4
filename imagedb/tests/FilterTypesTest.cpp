// The filter types' names: from the resource library, the built-in text without it, and
// "N/A" for a type no search can use.
#include <gtest/gtest.h>

#include "FilterTypes.h"
#include "testing/support.h"
#include "win/text.h"

namespace {

TEST(FilterTypeName, BuiltInTextsByTypeAndNotAvailableOutsideZeroToSeven)
{
    const char16_t* expected[] = {u"Report", u"Report prop.", u"IR",   u"Text comment",
                                  u"Spot",   u"Area",         u"Line", u"Iso"};
    for (long type = 0; type < 8; ++type) EXPECT_EQ(expected[type], FilterTypeName(nullptr, type)) << type;
    for (long type : {-1L, 8L, 127L}) EXPECT_EQ(u"N/A", FilterTypeName(nullptr, type)) << type;
}

TEST(FilterTypeName, TheResourceLibraryHasEveryName)
{
    HMODULE resources = LoadLibraryW(win::Utf8ToWide((qeltest::BinDir() / "TavResources.so").string()).c_str());
    ASSERT_TRUE(resources);
    // Each type has its own string number; the comment type's comes last of the eight.
    const UINT strings[] = {2514, 2515, 2516, 2521, 2517, 2518, 2519, 2520};
    for (long type = 0; type < 8; ++type) {
        char16_t text[64] = {};
        ASSERT_GT(LoadStringW(resources, strings[type], text, 64), 0) << strings[type];
        EXPECT_EQ(std::u16string(text), FilterTypeName(resources, type)) << type;
    }
    EXPECT_EQ(u"N/A", FilterTypeName(resources, 8));
    FreeLibrary(resources);
}

}  // namespace
