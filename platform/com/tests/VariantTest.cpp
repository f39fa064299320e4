// VARIANT copy, clear and conversion: what the dispatch thunks use to coerce arguments.
#include <clocale>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <string>

#include "TestObjects.h"
#include "com/variant.h"
#include "objbase.h"
#include "testing/support.h"

namespace {

CComVariant text(const char16_t* s) { return CComVariant(s); }
CComVariant i2(SHORT v) { return CComVariant(v); }
// The cast picks CComVariant's int constructor, which gives VT_I4; the table's destination of 77
// is built the same way and is checked to be VT_I4.
CComVariant i4(LONG v) { return CComVariant(static_cast<int>(v)); }
CComVariant i8(LONGLONG v) { return CComVariant(v); }
CComVariant ui1(BYTE v) { return CComVariant(v); }
CComVariant ui2(USHORT v) { return CComVariant(v); }
// The cast picks the unsigned int constructor; uinteger below passes VT_UINT explicitly to get the
// other tag for the same C++ type.
CComVariant ui4(ULONG v) { return CComVariant(static_cast<unsigned int>(v)); }
CComVariant r4(float v) { return CComVariant(v); }
CComVariant r8(double v) { return CComVariant(v); }
CComVariant boolean(bool v) { return CComVariant(v); }
CComVariant empty() { return CComVariant(); }
// The explicit type argument gives VT_INT, where i4 gets VT_I4 from the same int value.
CComVariant integer(int v) { return CComVariant(v, VT_INT); }
CComVariant uinteger(unsigned v) { return CComVariant(v, VT_UINT); }

// Takes its length from SysStringLen rather than from a terminator, so a text with an embedded
// zero keeps all its characters.
std::u16string text_of(const VARIANT& v) { return std::u16string(v.bstrVal, SysStringLen(v.bstrVal)); }

// Two values are the same when their types and values are; texts compare by content.
::testing::AssertionResult same_value(const VARIANT& expected, const VARIANT& actual)
{
    // The types are checked first so that the switch below reads the union member matching the tag
    // on both sides.
    if (expected.vt != actual.vt)
        return ::testing::AssertionFailure() << "vt " << actual.vt << ", expected " << expected.vt;
    bool same = false;
    switch (expected.vt) {
    case VT_I2: same = expected.iVal == actual.iVal; break;
    case VT_I4: same = expected.lVal == actual.lVal; break;
    case VT_INT: same = expected.intVal == actual.intVal; break;
    case VT_I8: same = expected.llVal == actual.llVal; break;
    case VT_UI1: same = expected.bVal == actual.bVal; break;
    case VT_UI2: same = expected.uiVal == actual.uiVal; break;
    case VT_UI4: same = expected.ulVal == actual.ulVal; break;
    case VT_UINT: same = expected.uintVal == actual.uintVal; break;
    case VT_R4: same = expected.fltVal == actual.fltVal; break;
    // Reals compare with ==, so an expected value must be exactly the converted result: R8 0.1
    // narrowed is expected as r4(0.1f), not as 0.1.
    case VT_R8: same = expected.dblVal == actual.dblVal; break;
    case VT_BOOL: same = expected.boolVal == actual.boolVal; break;
    // Texts compare by content, so equal texts in separate allocations match.
    case VT_BSTR: same = text_of(expected) == text_of(actual); break;
    case VT_EMPTY: same = true; break;
    // Any type not listed, such as VT_DISPATCH, leaves same false and is reported as a mismatch.
    default: break;
    }
    if (same) return ::testing::AssertionSuccess();
    // Copies are converted for the message so the caller's variants stay as they were; each
    // char16_t is narrowed to one char, which keeps ASCII text readable.
    CComVariant a(actual);
    CComVariant e(expected);
    a.ChangeType(VT_BSTR);
    e.ChangeType(VT_BSTR);
    return ::testing::AssertionFailure() << "value "
                                         << std::string(a.bstrVal, a.bstrVal + SysStringLen(a.bstrVal))
                                         << ", expected "
                                         << std::string(e.bstrVal, e.bstrVal + SysStringLen(e.bstrVal));
}

// One row of the ChangeType table; source and expected are lambdas, so every row builds fresh
// variants when it runs. expected is called only when hr is S_OK, which is why failure rows hold
// nullptr. flags is passed as VariantChangeType's flags: 0 on every row except the
// VARIANT_ALPHABOOL one, which expects the word True instead of -1.
struct Conversion {
    const char* name;
    std::function<CComVariant()> source;
    VARTYPE target;
    HRESULT hr;
    std::function<CComVariant()> expected;  // for S_OK only
    USHORT flags = 0;
};

// Only the NaN row uses this; a NaN has no integer value, and converting it to I4 is expected to
// fail with DISP_E_OVERFLOW.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Worked edges: R8 2147483647.5 rounds half to even to 2147483648, one past the I4 maximum, so it
// overflows; -2147483648.5 rounds to the even -2147483648, which fits. R8 255.5 becomes 256 and
// overflows UI1, while 254.5 becomes 254 and -0.5 becomes 0. VARIANT_TRUE is -1, so true reads as
// 255 in UI1 and 65535 in UI2. 123456789012345678 cut to 15 significant digits gives
// 1.23456789012346E+17.
const Conversion kConversions[] = {
    // Integers narrow only when the value fits.
    {"I4 32767 to I2", [] { return i4(32767); }, VT_I2, S_OK, [] { return i2(32767); }},
    {"I4 32768 to I2", [] { return i4(32768); }, VT_I2, DISP_E_OVERFLOW, nullptr},
    {"I4 -32768 to I2", [] { return i4(-32768); }, VT_I2, S_OK, [] { return i2(-32768); }},
    {"I4 -32769 to I2", [] { return i4(-32769); }, VT_I2, DISP_E_OVERFLOW, nullptr},
    {"I4 255 to UI1", [] { return i4(255); }, VT_UI1, S_OK, [] { return ui1(255); }},
    {"I4 256 to UI1", [] { return i4(256); }, VT_UI1, DISP_E_OVERFLOW, nullptr},
    {"I4 -1 to UI1", [] { return i4(-1); }, VT_UI1, DISP_E_OVERFLOW, nullptr},
    {"I4 -1 to UI4", [] { return i4(-1); }, VT_UI4, DISP_E_OVERFLOW, nullptr},
    {"I4 -1 to UINT", [] { return i4(-1); }, VT_UINT, DISP_E_OVERFLOW, nullptr},
    {"UI4 max to I4", [] { return ui4(0xFFFFFFFFu); }, VT_I4, DISP_E_OVERFLOW, nullptr},
    {"UI4 max to I8", [] { return ui4(0xFFFFFFFFu); }, VT_I8, S_OK, [] { return i8(0xFFFFFFFFLL); }},
    {"I8 2^40 to I4", [] { return i8(1LL << 40); }, VT_I4, DISP_E_OVERFLOW, nullptr},
    {"I8 2^40 to R8", [] { return i8(1LL << 40); }, VT_R8, S_OK, [] { return r8(1099511627776.0); }},
    {"UI2 65535 to I2", [] { return ui2(65535); }, VT_I2, DISP_E_OVERFLOW, nullptr},
    {"I2 -5 to INT", [] { return i2(-5); }, VT_INT, S_OK, [] { return integer(-5); }},
    {"INT 7 to UINT", [] { return integer(7); }, VT_UINT, S_OK, [] { return uinteger(7); }},
    {"UI1 200 to I2", [] { return ui1(200); }, VT_I2, S_OK, [] { return i2(200); }},
    // Reals round half to even, then must fit.
    {"R8 2.5 to I4", [] { return r8(2.5); }, VT_I4, S_OK, [] { return i4(2); }},
    {"R8 3.5 to I4", [] { return r8(3.5); }, VT_I4, S_OK, [] { return i4(4); }},
    {"R8 -2.5 to I4", [] { return r8(-2.5); }, VT_I4, S_OK, [] { return i4(-2); }},
    {"R8 1.49 to I2", [] { return r8(1.49); }, VT_I2, S_OK, [] { return i2(1); }},
    {"R8 -1.51 to I2", [] { return r8(-1.51); }, VT_I2, S_OK, [] { return i2(-2); }},
    {"R8 2147483647.4 to I4", [] { return r8(2147483647.4); }, VT_I4, S_OK, [] { return i4(2147483647); }},
    {"R8 2147483647.5 to I4", [] { return r8(2147483647.5); }, VT_I4, DISP_E_OVERFLOW, nullptr},
    {"R8 -2147483648.5 to I4", [] { return r8(-2147483648.5); }, VT_I4, S_OK, [] { return i4(-2147483647 - 1); }},
    {"R8 254.5 to UI1", [] { return r8(254.5); }, VT_UI1, S_OK, [] { return ui1(254); }},
    {"R8 255.5 to UI1", [] { return r8(255.5); }, VT_UI1, DISP_E_OVERFLOW, nullptr},
    {"R8 -0.5 to UI1", [] { return r8(-0.5); }, VT_UI1, S_OK, [] { return ui1(0); }},
    {"R8 NaN to I4", [] { return r8(kNaN); }, VT_I4, DISP_E_OVERFLOW, nullptr},
    {"R8 9.3e18 to I8", [] { return r8(9.3e18); }, VT_I8, DISP_E_OVERFLOW, nullptr},
    {"R8 1e300 to R4", [] { return r8(1e300); }, VT_R4, DISP_E_OVERFLOW, nullptr},
    {"R8 0.1 to R4", [] { return r8(0.1); }, VT_R4, S_OK, [] { return r4(0.1f); }},
    {"R4 0.5 to R8", [] { return r4(0.5f); }, VT_R8, S_OK, [] { return r8(0.5); }},
    // Numbers to text: 15 significant digits for doubles, 7 for floats, C locale.
    {"R8 0.1 to BSTR", [] { return r8(0.1); }, VT_BSTR, S_OK, [] { return text(u"0.1"); }},
    {"R8 1e20 to BSTR", [] { return r8(1e20); }, VT_BSTR, S_OK, [] { return text(u"1E+20"); }},
    {"R8 1e-5 to BSTR", [] { return r8(1e-5); }, VT_BSTR, S_OK, [] { return text(u"1E-05"); }},
    {"R8 1/3 to BSTR", [] { return r8(1.0 / 3.0); }, VT_BSTR, S_OK, [] { return text(u"0.333333333333333"); }},
    {"R8 -0 to BSTR", [] { return r8(-0.0); }, VT_BSTR, S_OK, [] { return text(u"0"); }},
    {"R8 -12.75 to BSTR", [] { return r8(-12.75); }, VT_BSTR, S_OK, [] { return text(u"-12.75"); }},
    {"R8 big to BSTR", [] { return r8(123456789012345678.0); }, VT_BSTR, S_OK,
     [] { return text(u"1.23456789012346E+17"); }},
    {"R4 0.1 to BSTR", [] { return r4(0.1f); }, VT_BSTR, S_OK, [] { return text(u"0.1"); }},
    {"I4 -42 to BSTR", [] { return i4(-42); }, VT_BSTR, S_OK, [] { return text(u"-42"); }},
    {"I8 min to BSTR", [] { return i8(std::numeric_limits<LONGLONG>::min()); }, VT_BSTR, S_OK,
     [] { return text(u"-9223372036854775808"); }},
    {"UI1 200 to BSTR", [] { return ui1(200); }, VT_BSTR, S_OK, [] { return text(u"200"); }},
    // True is all bits set.
    {"BOOL true to I2", [] { return boolean(true); }, VT_I2, S_OK, [] { return i2(-1); }},
    {"BOOL true to UI1", [] { return boolean(true); }, VT_UI1, S_OK, [] { return ui1(255); }},
    {"BOOL true to UI2", [] { return boolean(true); }, VT_UI2, S_OK, [] { return ui2(65535); }},
    {"BOOL true to R8", [] { return boolean(true); }, VT_R8, S_OK, [] { return r8(-1.0); }},
    {"BOOL false to I4", [] { return boolean(false); }, VT_I4, S_OK, [] { return i4(0); }},
    {"BOOL true to BSTR", [] { return boolean(true); }, VT_BSTR, S_OK, [] { return text(u"-1"); }},
    {"BOOL false to BSTR", [] { return boolean(false); }, VT_BSTR, S_OK, [] { return text(u"0"); }},
    {"BOOL true to BSTR alpha", [] { return boolean(true); }, VT_BSTR, S_OK, [] { return text(u"True"); },
     VARIANT_ALPHABOOL},
    {"I4 5 to BOOL", [] { return i4(5); }, VT_BOOL, S_OK, [] { return boolean(true); }},
    {"R8 0 to BOOL", [] { return r8(0.0); }, VT_BOOL, S_OK, [] { return boolean(false); }},
    // Text to numbers: blanks around, sign, fraction, exponent; nothing else.
    {"BSTR ' 42 ' to I4", [] { return text(u" 42 "); }, VT_I4, S_OK, [] { return i4(42); }},
    {"BSTR '+7' to I2", [] { return text(u"+7"); }, VT_I2, S_OK, [] { return i2(7); }},
    {"BSTR '2.5' to I4", [] { return text(u"2.5"); }, VT_I4, S_OK, [] { return i4(2); }},
    {"BSTR '1e3' to I2", [] { return text(u"1e3"); }, VT_I2, S_OK, [] { return i2(1000); }},
    {"BSTR '40000' to I2", [] { return text(u"40000"); }, VT_I2, DISP_E_OVERFLOW, nullptr},
    {"BSTR '-1' to UI4", [] { return text(u"-1"); }, VT_UI4, DISP_E_OVERFLOW, nullptr},
    {"BSTR I8 max to I8", [] { return text(u"9223372036854775807"); }, VT_I8, S_OK,
     [] { return i8(std::numeric_limits<LONGLONG>::max()); }},
    {"BSTR I8 max+1 to I8", [] { return text(u"9223372036854775808"); }, VT_I8, DISP_E_OVERFLOW, nullptr},
    {"BSTR '3.25' to R8", [] { return text(u"3.25"); }, VT_R8, S_OK, [] { return r8(3.25); }},
    {"BSTR '.5' to R8", [] { return text(u".5"); }, VT_R8, S_OK, [] { return r8(0.5); }},
    {"BSTR '1e400' to R8", [] { return text(u"1e400"); }, VT_R8, DISP_E_OVERFLOW, nullptr},
    {"BSTR 'abc' to I4", [] { return text(u"abc"); }, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"BSTR '' to I4", [] { return text(u""); }, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"BSTR '1,5' to R8", [] { return text(u"1,5"); }, VT_R8, DISP_E_TYPEMISMATCH, nullptr},
    {"BSTR '0x10' to I4", [] { return text(u"0x10"); }, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"BSTR '1e' to R8", [] { return text(u"1e"); }, VT_R8, DISP_E_TYPEMISMATCH, nullptr},
    {"BSTR 'inf' to R8", [] { return text(u"inf"); }, VT_R8, DISP_E_TYPEMISMATCH, nullptr},
    {"BSTR 'true' to BOOL", [] { return text(u"true"); }, VT_BOOL, S_OK, [] { return boolean(true); }},
    {"BSTR 'False' to BOOL", [] { return text(u"False"); }, VT_BOOL, S_OK, [] { return boolean(false); }},
    {"BSTR '2' to BOOL", [] { return text(u"2"); }, VT_BOOL, S_OK, [] { return boolean(true); }},
    {"BSTR 'yes' to BOOL", [] { return text(u"yes"); }, VT_BOOL, DISP_E_TYPEMISMATCH, nullptr},
    // Empty converts to zero, the empty text and false; null converts to nothing.
    {"EMPTY to I4", [] { return empty(); }, VT_I4, S_OK, [] { return i4(0); }},
    {"EMPTY to BSTR", [] { return empty(); }, VT_BSTR, S_OK, [] { return text(u""); }},
    {"EMPTY to BOOL", [] { return empty(); }, VT_BOOL, S_OK, [] { return boolean(false); }},
    {"NULL to I4", [] { CComVariant v; v.vt = VT_NULL; return v; }, VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    // Targets this layer does not convert to, and types that do not exist.
    {"I4 to DATE", [] { return i4(1); }, VT_DATE, DISP_E_TYPEMISMATCH, nullptr},
    {"I4 to BYREF I4", [] { return i4(1); }, VT_BYREF | VT_I4, DISP_E_TYPEMISMATCH, nullptr},
    {"I4 to 0x0FFF", [] { return i4(1); }, 0x0FFF, DISP_E_BADVARTYPE, nullptr},
    {"I4 to VARIANT", [] { return i4(1); }, VT_VARIANT, DISP_E_BADVARTYPE, nullptr},
};

TEST(VariantTest, ChangeTypeTable)
{
    for (const Conversion& c : kConversions) {
        // All rows run inside one test, so the trace attaches the row's name to any failure it
        // causes.
        SCOPED_TRACE(c.name);
        CComVariant source = c.source();
        // A failed conversion leaves the destination as it was.
        CComVariant dest(static_cast<int>(77));
        // The row's flags and target go straight through, so the same loop covers the alpha-bool
        // row and the rows with bad or by-reference target types.
        ASSERT_HR(c.hr, VariantChangeType(&dest, &source, c.flags, c.target));
        if (c.hr == S_OK) {
            // Compares type and value together through same_value, so a result with the right
            // number but the wrong VARTYPE also fails.
            EXPECT_TRUE(same_value(c.expected(), dest));
        } else {
            EXPECT_EQ(VT_I4, dest.vt);
            EXPECT_EQ(77, dest.lVal);
        }
    }
}

TEST(VariantTest, ChangeTypeReadsThroughReferences)
{
    // 300 fits in I4 but not in UI1 (0 to 255), so one referenced value checks both a success and
    // an overflow read through the reference.
    SHORT shortValue = 300;
    VARIANT byRefShort;
    VariantInit(&byRefShort);
    byRefShort.vt = VT_BYREF | VT_I2;
    byRefShort.piVal = &shortValue;
    // dest is reused for every conversion in this test; each successful call replaces what it held
    // before.
    CComVariant dest;
    ASSERT_HR(S_OK, VariantChangeType(&dest, &byRefShort, 0, VT_I4));
    EXPECT_TRUE(same_value(i4(300), dest));
    ASSERT_HR(DISP_E_OVERFLOW, VariantChangeType(&dest, &byRefShort, 0, VT_UI1));

    CComBSTR number(u"12");
    VARIANT byRefText;
    VariantInit(&byRefText);
    byRefText.vt = VT_BYREF | VT_BSTR;
    // Points at the CComBSTR's own slot, so the reference reads number's text while number keeps
    // ownership of it.
    byRefText.pbstrVal = &number.m_str;
    ASSERT_HR(S_OK, VariantChangeType(&dest, &byRefText, 0, VT_I2));
    EXPECT_TRUE(same_value(i2(12), dest));
    // By-reference text to text: a copy the destination owns.
    ASSERT_HR(S_OK, VariantChangeType(&dest, &byRefText, 0, VT_BSTR));
    EXPECT_NE(number.m_str, dest.bstrVal);
    EXPECT_EQ(u"12", text_of(dest));

    // Reading through a VARIANT reference gives 2.5, which rounds half to even to 2, not 3.
    CComVariant inner = r8(2.5);
    VARIANT byRefVariant;
    VariantInit(&byRefVariant);
    byRefVariant.vt = VT_BYREF | VT_VARIANT;
    byRefVariant.pvarVal = &inner;
    ASSERT_HR(S_OK, VariantChangeType(&dest, &byRefVariant, 0, VT_I4));
    EXPECT_TRUE(same_value(i4(2), dest));

    // A reference to nowhere is refused, not followed.
    VARIANT nowhere;
    VariantInit(&nowhere);
    nowhere.vt = VT_BYREF | VT_I4;
    nowhere.plVal = nullptr;
    EXPECT_HR(E_INVALIDARG, VariantChangeType(&dest, &nowhere, 0, VT_I2));
}

TEST(VariantTest, ChangeTypeInPlaceFreesTheOldValue)
{
    // Source and destination are the same variant, so the text 1234 must be read before v is
    // overwritten with the I4; converting back to BSTR then checks the digits survived the round
    // trip.
    CComVariant v = text(u"1234");
    ASSERT_HR(S_OK, VariantChangeType(&v, &v, 0, VT_I4));
    EXPECT_TRUE(same_value(i4(1234), v));
    ASSERT_HR(S_OK, v.ChangeType(VT_BSTR));
    EXPECT_EQ(u"1234", text_of(v));
}

TEST(VariantTest, ChangeTypeBetweenInterfaces)
{
    comtest::CountedUnknown unknownOnly;
    // CComVariant takes its own reference, so refs goes from 1 to 2 and stays there until v is
    // destroyed after the last check.
    CComVariant v(static_cast<IUnknown*>(&unknownOnly));
    CComVariant dest;
    // CountedUnknown's QueryInterface refuses IID_IDispatch, so there is no dispatch to convert
    // to, and an object has no number either.
    EXPECT_HR(DISP_E_TYPEMISMATCH, VariantChangeType(&dest, &v, 0, VT_DISPATCH));
    EXPECT_HR(DISP_E_TYPEMISMATCH, VariantChangeType(&dest, &v, 0, VT_I4));

    comtest::CountedDispatch dispatch;
    {
        CComVariant asUnknown(static_cast<IUnknown*>(&dispatch));
        // The conversion queries asUnknown for IDispatch: the object's own 1, plus asUnknown's 1,
        // plus the queried 1 held by dest makes 3.
        ASSERT_HR(S_OK, VariantChangeType(&dest, &asUnknown, 0, VT_DISPATCH));
        EXPECT_EQ(static_cast<IDispatch*>(&dispatch), dest.pdispVal);
        EXPECT_EQ(3u, dispatch.refs);
        // Clearing dest gives back the queried reference, and asUnknown gives back its own at the
        // closing brace, which leaves 1.
        dest.Clear();
    }
    EXPECT_EQ(1u, dispatch.refs);
    // v still holds its one reference; the two failed conversions neither kept nor released one.
    EXPECT_EQ(2u, unknownOnly.refs);
}

TEST(VariantTest, CopyDuplicatesTextAndReferencesInterfaces)
{
    // The zero at index 1 is inside the text, so a copy that stopped at a terminator would have
    // length 1 instead of 3 and no 'b' at index 2.
    const OLECHAR raw[] = {u'a', 0, u'b'};
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocStringLen(raw, 3);
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_HR(S_OK, VariantCopy(&copy, &source));
    // A different pointer means the copy allocated its own BSTR, so copy and source can each be
    // cleared below without touching the other.
    EXPECT_NE(source.bstrVal, copy.bstrVal);
    EXPECT_EQ(3u, SysStringLen(copy.bstrVal));
    EXPECT_EQ(u'b', copy.bstrVal[2]);
    EXPECT_HR(S_OK, VariantClear(&copy));
    EXPECT_EQ(VT_EMPTY, copy.vt);
    EXPECT_HR(S_OK, VariantClear(&source));

    // refs is 1 at construction, 2 after the manual AddRef that gives holder its reference, and 3
    // once the copy adds its own.
    comtest::CountedUnknown object;
    VARIANT holder;
    VariantInit(&holder);
    holder.vt = VT_UNKNOWN;
    holder.punkVal = &object;
    object.AddRef();
    ASSERT_HR(S_OK, VariantCopy(&copy, &holder));
    EXPECT_EQ(3u, object.refs);
    // Copying over a value clears it first.
    ASSERT_HR(S_OK, VariantCopy(&copy, &holder));
    // Still 3: the old copy's reference is released as the new one is added, so the count does not
    // climb to 4.
    EXPECT_EQ(3u, object.refs);
    VariantClear(&copy);
    VariantClear(&holder);
    // Each VariantClear releases one reference: 3 minus 2 leaves 1, the object's own.
    EXPECT_EQ(1u, object.refs);
}

TEST(VariantTest, ReferencesAreCopiedAsPointersAndNotFreed)
{
    CComBSTR owned(u"kept");
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &owned.m_str;
    VARIANT copy;
    VariantInit(&copy);
    // The copy keeps the same BSTR* instead of duplicating the text, and clearing either
    // by-reference variant frees nothing, so owned still reads kept after both clears.
    ASSERT_HR(S_OK, VariantCopy(&copy, &ref));
    EXPECT_EQ(&owned.m_str, copy.pbstrVal);
    EXPECT_HR(S_OK, VariantClear(&copy));
    EXPECT_HR(S_OK, VariantClear(&ref));
    EXPECT_TRUE(owned == u"kept");
}

TEST(VariantTest, BadTypesAreRefused)
{
    VARIANT bad;
    VariantInit(&bad);
    // 0x0FFF is no type these functions handle, and copy, clear and change each report
    // DISP_E_BADVARTYPE for it rather than treating it as an error in the arguments.
    bad.vt = 0x0FFF;
    VARIANT copy;
    VariantInit(&copy);
    EXPECT_HR(DISP_E_BADVARTYPE, VariantCopy(&copy, &bad));
    EXPECT_HR(DISP_E_BADVARTYPE, VariantClear(&bad));
    EXPECT_HR(DISP_E_BADVARTYPE, VariantChangeType(&copy, &bad, 0, VT_I4));
    bad.vt = VT_VARIANT;  // only by reference
    EXPECT_HR(DISP_E_BADVARTYPE, VariantClear(&bad));
    // A null variant pointer is reported as E_INVALIDARG, not as a type error.
    EXPECT_HR(E_INVALIDARG, VariantClear(nullptr));
    EXPECT_HR(E_INVALIDARG, VariantCopy(nullptr, &copy));
    EXPECT_HR(E_INVALIDARG, VariantChangeType(nullptr, &copy, 0, VT_I4));
}

TEST(VariantTest, NumbersIgnoreTheProcessLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copies the name at once, because the string setlocale returns can be overwritten by the next
    // setlocale call.
    const std::string saved = previous ? previous : "C";
    // Both locales write the decimal point as a comma; when neither is installed the test is
    // skipped instead of failing.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    CComVariant half = r8(0.5);
    CComVariant dest;
    // Results are only recorded here and checked after the locale has been put back, so the checks
    // run under the original locale.
    const HRESULT toText = VariantChangeType(&dest, &half, 0, VT_BSTR);
    const std::u16string halfText = SUCCEEDED(toText) ? text_of(dest) : u"";
    CComVariant parsed = text(u"0.25");
    const HRESULT toReal = VariantChangeType(&dest, &parsed, 0, VT_R8);
    const double quarter = dest.dblVal;
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_HR(S_OK, toText);
    // In a comma locale, text from the C library's formatting would read 0,5 instead.
    EXPECT_EQ(u"0.5", halfText);
    EXPECT_HR(S_OK, toReal);
    EXPECT_EQ(0.25, quarter);
}

}  // namespace
