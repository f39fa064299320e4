// The string table is found by number with a binary search: a text put out of order, or a
// number given twice, reads as missing or as the other text. Every entry must read back
// as itself.
#include <string>

#include <gtest/gtest.h>

#include "win/module.h"

namespace {

TEST(StringTable, EveryEntryReadsBackByItsNumber)
{
    HMODULE library = LoadLibraryW(u"TavResources.dll");
    ASSERT_NE(library, nullptr);
    auto table = reinterpret_cast<const QEL_STRING_ENTRY* (*)(UINT*)>(GetProcAddress(library, QEL_STRING_TABLE_SYMBOL));
    ASSERT_NE(table, nullptr);
    UINT count = 0;
    const QEL_STRING_ENTRY* entries = table(&count);
    ASSERT_GT(count, 0u);
    for (UINT i = 0; i < count; ++i) {
        if (i > 0) {
            EXPECT_LT(entries[i - 1].id, entries[i].id) << "entry " << i;
        }
        char16_t buffer[2048] = {};
        const int n = LoadStringW(library, entries[i].id, buffer, 2048);
        EXPECT_EQ(std::u16string(entries[i].text), std::u16string(buffer, static_cast<size_t>(n > 0 ? n : 0)))
            << entries[i].id;
    }
    FreeLibrary(library);
}

}  // namespace
