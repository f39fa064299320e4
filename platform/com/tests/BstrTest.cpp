// BSTR layout: the byte length in the four bytes before the text, a terminator after it,
// the block 8-byte aligned; embedded zeros survive.
#include <cstdint>
#include <cstring>

#include "com/bstr.h"
#include "objbase.h"
#include "testing/support.h"

namespace {

// Reads the four-byte length word stored just before the text, copying the bytes rather than
// casting the address to a DWORD pointer.
DWORD prefix_of(BSTR b)
{
    DWORD length;
    std::memcpy(&length, reinterpret_cast<const BYTE*>(b) - 4, 4);
    return length;
}

TEST(BstrTest, LayoutOfAllocatedText)
{
    BSTR b = SysAllocString(u"abc");
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(3u, SysStringLen(b));
    // Three UTF-16 units of two bytes each give 3 * 2 = 6, the same value the prefix holds.
    EXPECT_EQ(6u, SysStringByteLen(b));
    EXPECT_EQ(6u, prefix_of(b));
    // The terminator follows the counted text and is not part of the length.
    EXPECT_EQ(0, b[3]);
    // The block (length word first) is 8-byte aligned.
    EXPECT_EQ(0u, (reinterpret_cast<std::uintptr_t>(b) - 4) % 8);
    SysFreeString(b);
}

TEST(BstrTest, LengthsTable)
{
    struct Case {
        const OLECHAR* text;
        UINT chars;
    } cases[] = {{u"", 0}, {u"x", 1}, {u"IRSDK Ver. 1.1", 14}, {u"\u00B0C", 2}};
    for (const Case& c : cases) {
        BSTR b = SysAllocString(c.text);
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(c.chars, SysStringLen(b));
        EXPECT_EQ(c.chars * 2, SysStringByteLen(b));
        // Compares chars + 1 units so the terminator is checked too; for the empty case only the
        // terminator is compared.
        EXPECT_EQ(0, std::memcmp(b, c.text, (c.chars + 1) * 2));
        SysFreeString(b);
    }
}

TEST(BstrTest, EmbeddedZerosAreKept)
{
    const OLECHAR text[] = {u'a', 0, u'b', 0, 0};
    // Because the length is given, the zeros at indexes 1 and 3 stay part of the text instead of
    // ending it.
    BSTR b = SysAllocStringLen(text, 4);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(4u, SysStringLen(b));
    EXPECT_EQ(u'b', b[2]);
    EXPECT_EQ(0, b[4]);
    // A copy through CComBSTR keeps all four characters.
    CComBSTR holder;
    // Attach hands ownership of b to holder, so no SysFreeString is called here and holder frees
    // it when it leaves scope.
    holder.Attach(b);
    CComBSTR copy(holder);
    EXPECT_EQ(4u, copy.Length());
    // Comparing the views compares all four units, the zeros included.
    EXPECT_EQ(holder.View(), copy.View());
}

TEST(BstrTest, NullMeansEmpty)
{
    // SysAllocString of null returns null rather than an empty string.
    EXPECT_EQ(nullptr, SysAllocString(nullptr));
    EXPECT_EQ(0u, SysStringLen(nullptr));
    EXPECT_EQ(0u, SysStringByteLen(nullptr));
    SysFreeString(nullptr);
    // A length with no source: that many zero characters.
    BSTR b = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(3u, SysStringLen(b));
    for (int i = 0; i <= 3; ++i) EXPECT_EQ(0, b[i]);
    SysFreeString(b);
}

TEST(BstrTest, ByteLengthMayBeOdd)
{
    // With an odd byte count, 3 bytes give SysStringLen 1 (3 / 2 rounded down), and two zero bytes
    // follow the text, as the five-byte compare shows.
    BSTR b = SysAllocStringByteLen("abc", 3);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(3u, SysStringByteLen(b));
    EXPECT_EQ(1u, SysStringLen(b));
    EXPECT_EQ(0, std::memcmp(b, "abc\0\0", 5));
    SysFreeString(b);
}

TEST(BstrTest, HugeLengthsAreRefused)
{
    // For the largest 32-bit count, the size with the length word and terminator exceeds 32 bits,
    // and both calls are expected to return null.
    EXPECT_EQ(nullptr, SysAllocStringLen(nullptr, 0xFFFFFFFFu));
    EXPECT_EQ(nullptr, SysAllocStringByteLen(nullptr, 0xFFFFFFFFu));
}

TEST(BstrTest, ReAllocFromInsideTheOldText)
{
    BSTR b = SysAllocString(u"hello world");
    // The source points six units into b itself, so the text has to be read before the old block
    // is released.
    ASSERT_TRUE(SysReAllocString(&b, b + 6));
    EXPECT_EQ(std::u16string(u"world"), std::u16string(b, SysStringLen(b)));
    SysFreeString(b);
    // A null BSTR address is refused with FALSE.
    EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}

TEST(BstrTest, HolderAppendAndCompare)
{
    CComBSTR a(u"IRSDK");
    ASSERT_HR(S_OK, a.Append(u" Ver. 1.1"));
    EXPECT_TRUE(a == u"IRSDK Ver. 1.1");
    CComBSTR empty;
    // An empty holder, whose string is null, compares equal both to empty text and to a holder
    // made from empty text.
    EXPECT_TRUE(empty == u"");
    EXPECT_TRUE(empty == CComBSTR(u""));
    BSTR out = nullptr;
    ASSERT_HR(S_OK, a.CopyTo(&out));
    // CopyTo allocates a separate string, so the test frees out while a keeps its own.
    EXPECT_NE(a.m_str, out);
    EXPECT_EQ(a.View(), std::u16string_view(out, SysStringLen(out)));
    SysFreeString(out);
    EXPECT_HR(E_POINTER, a.CopyTo(nullptr));
}

TEST(BstrTest, HolderAddressMustBeEmpty)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CComBSTR full(u"x");
    // Taking the address of a holder that already owns text is expected to fail a debug check. The
    // threadsafe style runs the death test in a freshly started process.
    EXPECT_DEBUG_DEATH((void)&full, "");
}

}  // namespace
