// GUID text form both ways: what the registry keys of every server are built from.
#include <iterator>
#include <string>

#include "objbase.h"
#include "testing/support.h"

namespace {

struct GuidCase {
    GUID guid;
    const char16_t* text;
};

const GuidCase kGuids[] = {
    {GUID_NULL, u"{00000000-0000-0000-0000-000000000000}"},
    {com::MakeGuid("3A98C988-7C3B-4153-8739-93E74838ABA9"), u"{3A98C988-7C3B-4153-8739-93E74838ABA9}"},
    {IID_IUnknown, u"{00000000-0000-0000-C000-000000000046}"},
    {IID_IDispatch, u"{00020400-0000-0000-C000-000000000046}"},
    {GUID{0xFFFFFFFFu, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
     u"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
    // Data4's first two bytes are the fourth group; the field order shows in the text.
    {GUID{0x01234567u, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
     u"{01234567-89AB-CDEF-0123-456789ABCDEF}"},
};

TEST(GuidTest, TextFormBothWays)
{
    for (const GuidCase& c : kGuids) {
        OLECHAR text[39];
        ASSERT_EQ(39, StringFromGUID2(c.guid, text, 39));
        EXPECT_EQ(std::u16string(c.text), std::u16string(text));
        EXPECT_EQ(std::u16string(c.text), com::GuidText(c.guid));
        CLSID parsed;
        EXPECT_HR(S_OK, CLSIDFromString(c.text, &parsed));
        EXPECT_EQ(c.guid, parsed);
        IID iid;
        EXPECT_HR(S_OK, IIDFromString(c.text, &iid));
        EXPECT_EQ(c.guid, iid);
    }
}

TEST(GuidTest, LowerCaseDigitsParse)
{
    CLSID parsed;
    EXPECT_HR(S_OK, CLSIDFromString(u"{3a98c988-7c3b-4153-8739-93e74838aba9}", &parsed));
    EXPECT_EQ(com::MakeGuid("3A98C988-7C3B-4153-8739-93E74838ABA9"), parsed);
}

TEST(GuidTest, ShortBufferGivesZeroAndWritesNothing)
{
    OLECHAR text[39];
    for (OLECHAR& c : text) c = u'#';
    EXPECT_EQ(0, StringFromGUID2(IID_IUnknown, text, 38));
    EXPECT_EQ(u'#', text[0]);
    EXPECT_EQ(0, StringFromGUID2(IID_IUnknown, nullptr, 39));
}

TEST(GuidTest, MalformedTextIsRefusedAndGivesNullGuid)
{
    const char16_t* bad[] = {
        u"",
        u"3A98C988-7C3B-4153-8739-93E74838ABA9",      // no braces
        u"{3A98C988-7C3B-4153-8739-93E74838ABA9",     // no closing brace
        u"{3A98C988-7C3B-4153-8739-93E74838ABA}",     // one digit short
        u"{3A98C988-7C3B-4153-8739-93E74838ABA99}",   // one digit long
        u"{3A98C988-7C3B-4153-8739-93E74838ABA9}x",   // text after the brace
        u"{3A98C988-7C3B-4153-873993E74838ABA9-}",    // a dash moved
        u"{3A98C988+7C3B-4153-8739-93E74838ABA9}",    // a dash replaced
        u"{3A98C98G-7C3B-4153-8739-93E74838ABA9}",    // not a hex digit
        u"{ 3A98C98-7C3B-4153-8739-93E74838ABA9}",    // a blank
        u"{3A98C988-7C3B-4153-8739-93E74838ABA\u0669}",  // a non-ASCII digit
        u"QELSDK.QelIRSDK",                           // a program id is not a class id text
    };
    for (size_t i = 0; i < std::size(bad); ++i) {
        const char16_t* text = bad[i];
        SCOPED_TRACE(i);
        CLSID parsed = IID_IDispatch;
        EXPECT_HR(CO_E_CLASSSTRING, CLSIDFromString(text, &parsed));
        EXPECT_EQ(GUID_NULL, parsed);
        IID iid = IID_IDispatch;
        EXPECT_HR(CO_E_IIDSTRING, IIDFromString(text, &iid));
        EXPECT_EQ(GUID_NULL, iid);
    }
}

TEST(GuidTest, TextWithEmbeddedTerminatorStopsThere)
{
    // The terminator comes before the closing brace: the text is short, whatever follows.
    const char16_t text[] = u"{3A98C988-7C3B-4153-8739-93E7\0838ABA9}";
    CLSID parsed;
    EXPECT_HR(CO_E_CLASSSTRING, CLSIDFromString(text, &parsed));
}

TEST(GuidTest, NullArguments)
{
    CLSID parsed = IID_IDispatch;
    EXPECT_HR(S_OK, CLSIDFromString(nullptr, &parsed));
    EXPECT_EQ(GUID_NULL, parsed);
    EXPECT_HR(E_INVALIDARG, CLSIDFromString(u"{00000000-0000-0000-0000-000000000000}", nullptr));
}

}  // namespace
