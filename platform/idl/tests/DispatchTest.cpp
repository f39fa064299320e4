// IDispatch::Invoke and GetIDsOfNames through the generated tables: a call made the way
// an automation client makes it must end in the right vtable method with the arguments in
// their declared order, and every malformed call must be refused with its code.
#include <type_traits>

#include <gtest/gtest.h>

#include "SampleObjects.h"
#include "testing/support.h"

using idltest::Args;
using idltest::PartialObject;
using idltest::SampleObject;
using idltest::Text;

namespace {

// Stored in argErr before a call, so a test can tell whether Invoke wrote an index into it.
constexpr UINT kUntouched = 0xDEAD;

// Every call goes with IID_NULL and no EXCEPINFO; result and argErr stay null unless a test passes
// them.
HRESULT Call(IDispatch* d, DISPID id, WORD flags, Args& args, VARIANT* result = nullptr, UINT* argErr = nullptr)
{
    return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, args.params(), result, nullptr, argErr);
}

TEST(DispatchTest, ReversedArgumentsReachTheMethodInDeclaredOrder)
{
    SampleObject obj;
    LONG code = -1;
    Args args;
    args.I4(1).I4(2).I4(3).Ref(VT_I4, &code);
    // The caller's array is reversed: the first declared argument is the last element.
    ASSERT_EQ(1, args.params()->rgvarg[3].lVal);

    // The dispatcher undoes the reversal, so Order records its arguments as 1,2,3 and writes 123
    // through the by-reference code.
    EXPECT_HR(S_OK, Call(&obj, ISample::DISPID_Order, DISPATCH_METHOD, args));
    ASSERT_EQ(1u, obj.calls.size());
    EXPECT_EQ("Order(1,2,3)", obj.calls[0]);
    EXPECT_EQ(123, code);
}

TEST(DispatchTest, RetvalGoesToTheResultAndValuesAreCoerced)
{
    SampleObject obj;
    VARIANT result;
    VariantInit(&result);
    Args args;
    // short a given as I4, long b given as I2, double c given as a number text.
    args.I4(-7).I2(300).Str(u"0.5").Str(u"tail");
    EXPECT_HR(S_OK, Call(&obj, ISample::DISPID_Combine, DISPATCH_METHOD, args, &result));
    ASSERT_EQ(VT_BSTR, result.vt);
    // 0.5 prints as 0.500000, showing that c arrived as a double; -7 fits the short a, and the I2
    // 300 widens into the long b.
    EXPECT_EQ(u"-7|300|0.500000|tail", Text(result.bstrVal));
    VariantClear(&result);
}

TEST(DispatchTest, ByReferenceSourcesAreReadThrough)
{
    SampleObject obj;
    LONG b = 40000;
    BSTR s = SysAllocString(u"ref");
    VARIANT result;
    VariantInit(&result);
    Args args;
    // b holds 40000 by reference, more than a short holds but within the long it fills; s is read
    // through its BSTR pointer.
    args.I2(1).Ref(VT_I4, &b).R8(2.0).Ref(VT_BSTR, &s);
    EXPECT_HR(S_OK, Call(&obj, ISample::DISPID_Combine, DISPATCH_METHOD, args, &result));
    EXPECT_EQ(u"1|40000|2.000000|ref", Text(result.bstrVal));
    EXPECT_EQ(u"ref", Text(s)) << "an [in] argument by reference is not changed";
    VariantClear(&result);
    // The caller still owns s, because the [in] reference was only read.
    SysFreeString(s);
}

TEST(DispatchTest, AValueThatDoesNotCoerceIsRefusedWithItsIndex)
{
    struct Case {
        const char* what;
        void (*build)(Args&);
        UINT index;  // in rgvarg: the first declared of four arguments is 3
    };
    // Each index is 3 minus the declared position counted from 0: a is 3, b is 2, c is 1 and s is
    // 0.
    const Case cases[] = {
        {"text for long b", [](Args& a) { a.I2(1).Str(u"abc").R8(1).Str(u"s"); }, 2},
        {"number beyond short a", [](Args& a) { a.I4(100000).I4(1).R8(1).Str(u"s"); }, 3},
        {"text that is no number for double c", [](Args& a) { a.I2(1).I4(1).Str(u"1.5x").Str(u"s"); }, 1},
        {"object for BSTR s", [](Args& a) { a.I2(1).I4(1).R8(1).Unk(nullptr); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleObject obj;
        Args args;
        c.build(args);
        VARIANT result;
        VariantInit(&result);
        UINT argErr = kUntouched;
        EXPECT_HR(DISP_E_TYPEMISMATCH, Call(&obj, ISample::DISPID_Combine, DISPATCH_METHOD, args, &result, &argErr));
        EXPECT_EQ(c.index, argErr);
        EXPECT_TRUE(obj.calls.empty()) << "the method must not run";
        // A refused call writes no return value, so result is still empty.
        EXPECT_EQ(VT_EMPTY, result.vt);
    }
}

TEST(DispatchTest, WrongArgumentCountIsRefused)
{
    SampleObject obj;
    // Order declares four arguments; 0, 3 and 5 cover no arguments, one too few and one too many.
    for (int count : {0, 3, 5}) {
        SCOPED_TRACE(count);
        Args args;
        for (int i = 0; i < count; ++i) args.I4(i);
        UINT argErr = kUntouched;
        EXPECT_HR(DISP_E_BADPARAMCOUNT, Call(&obj, ISample::DISPID_Order, DISPATCH_METHOD, args, nullptr, &argErr));
        // A count error names no single argument, so argErr keeps the marker value.
        EXPECT_EQ(kUntouched, argErr);
    }
    Args one;
    one.I4(1);
    // Nothing declares no arguments, so even one extra value is refused.
    EXPECT_HR(DISP_E_BADPARAMCOUNT, Call(&obj, ISample::DISPID_Nothing, DISPATCH_METHOD, one));
    EXPECT_TRUE(obj.calls.empty());
}

TEST(DispatchTest, UnknownMemberAndWrongKindAreNotFound)
{
    SampleObject obj;
    Args none;
    EXPECT_HR(DISP_E_MEMBERNOTFOUND, Call(&obj, 99, DISPATCH_METHOD, none));
    // SampleObject answers no property get on DISPID_VALUE, so that id is not found either.
    EXPECT_HR(DISP_E_MEMBERNOTFOUND, Call(&obj, DISPID_VALUE, DISPATCH_PROPERTYGET, none));
    // Level is a property: there is no method with its id, and Nothing has no get.
    EXPECT_HR(DISP_E_MEMBERNOTFOUND, Call(&obj, ISample::DISPID_Level, DISPATCH_METHOD, none));
    EXPECT_HR(DISP_E_MEMBERNOTFOUND, Call(&obj, ISample::DISPID_Nothing, DISPATCH_PROPERTYGET, none));
    EXPECT_TRUE(obj.calls.empty());
}

TEST(DispatchTest, PropertyGetAndPut)
{
    SampleObject obj;
    obj.level = 41;
    VARIANT result;
    VariantInit(&result);
    Args none;
    EXPECT_HR(S_OK, Call(&obj, ISample::DISPID_Level, DISPATCH_PROPERTYGET, none, &result));
    EXPECT_EQ(VT_I4, result.vt);
    EXPECT_EQ(41, result.lVal);
    // Clients of the basic kind ask with both flags.
    VariantInit(&result);
    EXPECT_HR(S_OK, Call(&obj, ISample::DISPID_Level, DISPATCH_METHOD | DISPATCH_PROPERTYGET, none, &result));
    EXPECT_EQ(41, result.lVal);

    Args put;
    // An I2 of -5 is widened into the long Level property.
    put.I2(-5).Put();
    EXPECT_HR(S_OK, Call(&obj, ISample::DISPID_Level, DISPATCH_PROPERTYPUT, put));
    EXPECT_EQ(-5, obj.level);

    Args name;
    name.Str(u"Zeta").Put();
    EXPECT_HR(S_OK, Call(&obj, ISample2::DISPID_Name, DISPATCH_PROPERTYPUT, name));
    EXPECT_EQ(u"Zeta", obj.name);
    VARIANT got;
    VariantInit(&got);
    EXPECT_HR(S_OK, Call(&obj, ISample2::DISPID_Name, DISPATCH_PROPERTYGET, none, &got));
    EXPECT_EQ(u"Zeta", Text(got.bstrVal));
    VariantClear(&got);
    // Without a place for the result the returned text is freed (the sanitizer sees a leak
    // otherwise).
    EXPECT_HR(S_OK, Call(&obj, ISample2::DISPID_Name, DISPATCH_PROPERTYGET, none, nullptr));
}

TEST(DispatchTest, PropertyPutNeedsItsNamedArgument)
{
    SampleObject obj;
    Args unnamed;
    unnamed.I4(3);
    // Without the named argument, the value is not taken as the property's new value, so the put
    // is refused with DISP_E_PARAMNOTFOUND.
    EXPECT_HR(DISP_E_PARAMNOTFOUND, Call(&obj, ISample::DISPID_Level, DISPATCH_PROPERTYPUT, unnamed));

    Args wrongName;
    wrongName.I4(3);
    DISPPARAMS* p = wrongName.params();
    // DISPID 0 names an argument, but not the value a put needs, so the value is still not found.
    DISPID other = 0;
    p->rgdispidNamedArgs = &other;
    p->cNamedArgs = 1;
    EXPECT_HR(DISP_E_PARAMNOTFOUND,
              obj.Invoke(ISample::DISPID_Level, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, p, nullptr,
                         nullptr, nullptr));

    Args twoValues;
    twoValues.I4(3).I4(4).Put();
    // Two values with one name: a put takes exactly one value, so the count is refused rather than
    // the name.
    EXPECT_HR(DISP_E_BADPARAMCOUNT, Call(&obj, ISample::DISPID_Level, DISPATCH_PROPERTYPUT, twoValues));

    // A method takes no named argument at all.
    LONG code = 0;
    Args method;
    method.I4(1).I4(2).I4(3).Ref(VT_I4, &code).Put();
    EXPECT_HR(DISP_E_NONAMEDARGS, Call(&obj, ISample::DISPID_Order, DISPATCH_METHOD, method));
    EXPECT_TRUE(obj.calls.empty());
}

TEST(DispatchTest, OutAndInOutArgumentsAreWrittenThrough)
{
    SampleObject obj;
    LONG count = 21;
    BSTR text = SysAllocString(u"abc");
    DOUBLE value = -1;
    Args args;
    // All three arguments go by reference: count comes back doubled from 21 to 42, text gains a
    // '!', and value is replaced by 2.5.
    args.Ref(VT_I4, &count).Ref(VT_BSTR, &text).Ref(VT_R8, &value);
    EXPECT_HR(S_OK, Call(&obj, ISample::DISPID_Exchange, DISPATCH_METHOD, args));
    EXPECT_EQ(42, count);
    EXPECT_EQ(u"abc!", Text(text)) << "the new text belongs to the caller";
    EXPECT_EQ(2.5, value);
    SysFreeString(text);
}

TEST(DispatchTest, OutArgumentsMustBeByReferenceOfTheirType)
{
    SampleObject obj;
    LONG count = 1;
    BSTR text = nullptr;
    DOUBLE value = 0;
    SHORT wrong = 0;
    struct Case {
        const char* what;
        Args args;
        UINT index;
    };
    // Indexes count from the end of the array: count is declared first and sits at 2, text at 1,
    // value at 0.
    Case byValue{"count by value", {}, 2};
    byValue.args.I4(1).Ref(VT_BSTR, &text).Ref(VT_R8, &value);
    Case otherType{"double by reference as short", {}, 0};
    otherType.args.Ref(VT_I4, &count).Ref(VT_BSTR, &text).Ref(VT_I2, &wrong);
    Case nullRef{"null reference", {}, 1};
    nullRef.args.Ref(VT_I4, &count).Ref(VT_BSTR, nullptr).Ref(VT_R8, &value);
    for (Case* c : {&byValue, &otherType, &nullRef}) {
        SCOPED_TRACE(c->what);
        UINT argErr = kUntouched;
        EXPECT_HR(DISP_E_TYPEMISMATCH, Call(&obj, ISample::DISPID_Exchange, DISPATCH_METHOD, c->args, nullptr, &argErr));
        EXPECT_EQ(c->index, argErr);
    }
    // Each of the three cases is refused before Exchange runs, so no call is recorded and count
    // keeps its 1.
    EXPECT_TRUE(obj.calls.empty());
    EXPECT_EQ(1, count);
}

TEST(DispatchTest, PointerSizedIntegersTravelAsI8)
{
    SampleObject obj;
    // big needs more than 32 bits, so an I4 could not carry it; the call writes big into the slot
    // and returns the slot's old value as the result.
    const LONGLONG big = 0x123456789ABLL;
    LONGLONG slot = 0x7FFF00001111LL;
    VARIANT result;
    VariantInit(&result);
    Args args;
    args.I8(big).Ref(VT_I8, &slot);
    EXPECT_HR(S_OK, Call(&obj, ISample::DISPID_Handle, DISPATCH_METHOD, args, &result));
    EXPECT_EQ(big, slot);
    ASSERT_EQ(VT_I8, result.vt);
    EXPECT_EQ(0x7FFF00001111LL, result.llVal);

    // An I4 handle is taken and sign-extended.
    Args small;
    small.I4(-5).Ref(VT_I8, &slot);
    EXPECT_HR(S_OK, Call(&obj, ISample::DISPID_Handle, DISPATCH_METHOD, small, &result));
    // The I4 -5 arrives as -5 in the 64-bit slot, not as 4294967291.
    EXPECT_EQ(-5, slot);

    // By reference only an I8 can take a pointer back.
    LONG narrow = 0;
    Args byRefI4;
    byRefI4.I8(1).Ref(VT_I4, &narrow);
    UINT argErr = kUntouched;
    EXPECT_HR(DISP_E_TYPEMISMATCH, Call(&obj, ISample::DISPID_Handle, DISPATCH_METHOD, byRefI4, &result, &argErr));
    // The by-reference slot is the last declared argument, so its index is 0.
    EXPECT_EQ(0u, argErr);
}

TEST(DispatchTest, BooleanFloatUnsignedAndVariantResult)
{
    SampleObject obj;
    VARIANT result;
    VariantInit(&result);
    Args args;
    args.Bool(VARIANT_TRUE).R4(1.25f).I4(7);
    EXPECT_HR(S_OK, Call(&obj, ISample::DISPID_Flags, DISPATCH_METHOD, args, &result));
    // -1 is VARIANT_TRUE's value, 1.25 is widened and printed with six decimals, and the I4 7 is
    // taken as the unsigned 7.
    EXPECT_EQ("Flags(-1,1.250000,7)", obj.calls.at(0));
    ASSERT_EQ(VT_R8, result.vt);
    EXPECT_EQ(2.5, result.dblVal);
}

TEST(DispatchTest, InterfaceArgumentsAreQueriedAndOwnershipIsKept)
{
    SampleObject obj;
    // Each fake stream starts with one reference; the number given to its constructor is what
    // Streams records for it.
    idltest::FakeStream in(1), both(2), out(3);
    obj.handOut = &out;

    IUnknown* outSlot = nullptr;
    IUnknown* bothSlot = &both;
    both.AddRef();  // the slot's reference, handed over to the call
    Args args;
    // in goes by value, outSlot starts empty, and bothSlot carries both in and out, so Streams
    // records 1 and 2 and hands out back through both slots.
    args.Unk(&in).Ref(VT_UNKNOWN, &outSlot).Ref(VT_UNKNOWN, &bothSlot);
    EXPECT_HR(S_OK, Call(&obj, ISample::DISPID_Streams, DISPATCH_METHOD, args));
    EXPECT_EQ("Streams(1,2)", obj.calls.at(0));
    EXPECT_EQ(static_cast<IUnknown*>(&out), outSlot);
    EXPECT_EQ(static_cast<IUnknown*>(&out), bothSlot);
    EXPECT_EQ(1u, both.refs()) << "the replaced stream's reference was released";
    EXPECT_EQ(3u, out.refs()) << "both slots own a reference";
    EXPECT_EQ(2u, in.refs()) << "only the argument array holds the [in] stream";
    // The test's own cleanup of the two slot references, which brings out back to 1.
    outSlot->Release();
    bothSlot->Release();

    // An object that is no stream is refused where a stream is declared.
    SampleObject notAStream;
    Args wrong;
    IUnknown* slot2 = nullptr;
    IUnknown* slot3 = nullptr;
    wrong.Unk(static_cast<ISample2*>(&notAStream)).Ref(VT_UNKNOWN, &slot2).Ref(VT_UNKNOWN, &slot3);
    UINT argErr = kUntouched;
    EXPECT_HR(DISP_E_TYPEMISMATCH, Call(&obj, ISample::DISPID_Streams, DISPATCH_METHOD, wrong, nullptr, &argErr));
    // The stream argument is the first of three declared, hence index 2.
    EXPECT_EQ(2u, argErr);
    // Still one recorded call: the refused call did not reach Streams.
    EXPECT_EQ(1u, obj.calls.size());

    // An empty argument and null slots are null streams.
    Args nulls;
    nulls.Empty().Ref(VT_UNKNOWN, &slot2).Ref(VT_UNKNOWN, &slot3);
    obj.handOut = nullptr;
    EXPECT_HR(S_OK, Call(&obj, ISample::DISPID_Streams, DISPATCH_METHOD, nulls));
    EXPECT_EQ("Streams(0,0)", obj.calls.at(1));
}

TEST(DispatchTest, InterfaceRetvalIsADispatchForADualInterface)
{
    SampleObject obj, other;
    VARIANT result;
    VariantInit(&result);
    Args args;
    args.Unk(static_cast<ISample2*>(&other));
    EXPECT_HR(S_OK, Call(&obj, ISample2::DISPID_Peer, DISPATCH_METHOD, args, &result));
    ASSERT_EQ(VT_DISPATCH, result.vt);
    // The result is other's ISample2 base seen as its IDispatch; VariantClear then gives back the
    // reference the result held.
    EXPECT_EQ(static_cast<IDispatch*>(static_cast<ISample2*>(&other)), result.pdispVal);
    VariantClear(&result);
    EXPECT_EQ(2u, other.refs());  // the argument array's reference only
}

TEST(DispatchTest, TheMethodsResultIsInvokesResult)
{
    SampleObject obj;
    obj.nothingResult = E_ACCESSDENIED;
    Args none;
    // Invoke returns the method's HRESULT unchanged, including a success code other than S_OK such
    // as S_FALSE.
    EXPECT_HR(E_ACCESSDENIED, Call(&obj, ISample::DISPID_Nothing, DISPATCH_METHOD, none));
    obj.nothingResult = S_FALSE;
    EXPECT_HR(S_FALSE, Call(&obj, ISample::DISPID_Nothing, DISPATCH_METHOD, none));
}

TEST(DispatchTest, AFamilyTableCoversTheBaseMembers)
{
    SampleObject obj;
    IDispatch* asBase = static_cast<ISample*>(&obj);
    LONG y = 0;
    Args later;
    later.I4(9).Ref(VT_I4, &y);
    // Later is an ISample2 member, yet the call through the ISample base still finds it: the 9
    // passed in comes back as 10.
    EXPECT_HR(S_OK, Call(asBase, ISample2::DISPID_Later, DISPATCH_METHOD, later));
    EXPECT_EQ(10, y);
    const com::DispTable& table = com::disp_table_of<ISample2>::value;
    EXPECT_EQ(&IID_ISample2, table.iid);
    EXPECT_EQ(15u, table.count);  // ISample's 9 entries and ISample2's 6
    EXPECT_EQ(9u, com::disp_table_of<ISample>::value.count);
}

TEST(DispatchTest, StubAnswersNotImplementedForWhatIsNotWritten)
{
    PartialObject obj;
    LONG y = 0;
    Args later;
    later.I4(5).Ref(VT_I4, &y);
    // Later is the member PartialObject writes itself: the 5 passed in comes back as 15.
    EXPECT_HR(S_OK, Call(&obj, ISample2::DISPID_Later, DISPATCH_METHOD, later));
    EXPECT_EQ(15, y);
    Args none;
    EXPECT_HR(E_NOTIMPL, Call(&obj, ISample::DISPID_Nothing, DISPATCH_METHOD, none));
    VARIANT result;
    VariantInit(&result);
    EXPECT_HR(E_NOTIMPL, Call(&obj, ISample2::DISPID_Name, DISPATCH_PROPERTYGET, none, &result));
    // A get that answers E_NOTIMPL leaves result empty.
    EXPECT_EQ(VT_EMPTY, result.vt);
    LONG code = 0;
    // The vtable method itself answers E_NOTIMPL, not only the dispatch path.
    EXPECT_HR(E_NOTIMPL, static_cast<ISample*>(&obj)->Order(1, 2, 3, &code));
}

TEST(DispatchTest, GetIDsOfNamesIgnoresCase)
{
    SampleObject obj;
    struct Case {
        const char16_t* name;
        DISPID id;
    };
    // Ids from the interface declarations: Combine 1, Order 2, Level 3, Later 9, Name 10; any mix
    // of case maps to the same id.
    const Case cases[] = {
        {u"Combine", 1}, {u"cOmBiNe", 1}, {u"LEVEL", 3}, {u"level", 3}, {u"order", 2}, {u"later", 9}, {u"NAME", 10},
    };
    for (const Case& c : cases) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
        DISPID id = -99;
        EXPECT_HR(S_OK, obj.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
        // The name is narrowed one char16_t at a time for the message; every name here is ASCII.
        EXPECT_EQ(c.id, id) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    }
}

TEST(DispatchTest, GetIDsOfNamesRefusesUnknownNames)
{
    SampleObject obj;
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"Combined")};
    DISPID id = 5;
    EXPECT_HR(DISP_E_UNKNOWNNAME, obj.GetIDsOfNames(IID_NULL, unknown, 1, LOCALE_USER_DEFAULT, &id));
    // A failed lookup writes DISPID_UNKNOWN over the 5 put there.
    EXPECT_EQ(DISPID_UNKNOWN, id);

    // Argument names are not resolved; the member still is.
    LPOLESTR withArg[] = {const_cast<LPOLESTR>(u"Order"), const_cast<LPOLESTR>(u"first")};
    DISPID ids[2] = {5, 5};
    EXPECT_HR(DISP_E_UNKNOWNNAME, obj.GetIDsOfNames(IID_NULL, withArg, 2, LOCALE_USER_DEFAULT, ids));
    EXPECT_EQ(2, ids[0]);
    EXPECT_EQ(DISPID_UNKNOWN, ids[1]);

    // A prefix or an IDispatch method is no member.
    for (const char16_t* n : {u"Comb", u"Invoke", u""}) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(n)};
        EXPECT_HR(DISP_E_UNKNOWNNAME, obj.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    }
}

TEST(DispatchTest, ReservedInterfaceIdAndNullArgumentsAreRefused)
{
    SampleObject obj;
    Args none;
    // Invoke and GetIDsOfNames accept only IID_NULL as their reserved interface id; any other,
    // even the object's own IID_ISample, gives DISP_E_UNKNOWNINTERFACE.
    const IID other = IID_ISample;
    EXPECT_HR(DISP_E_UNKNOWNINTERFACE, obj.Invoke(ISample::DISPID_Nothing, other, LOCALE_USER_DEFAULT,
                                                  DISPATCH_METHOD, none.params(), nullptr, nullptr, nullptr));
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"Nothing")};
    DISPID id = 0;
    EXPECT_HR(DISP_E_UNKNOWNINTERFACE, obj.GetIDsOfNames(other, names, 1, LOCALE_USER_DEFAULT, &id));
    EXPECT_HR(E_INVALIDARG, obj.Invoke(ISample::DISPID_Nothing, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                       nullptr, nullptr, nullptr, nullptr));
    // cArgs claims 2 while rgvarg is null, so there are no arguments to read.
    DISPPARAMS missingArray{nullptr, nullptr, 2, 0};
    EXPECT_HR(E_INVALIDARG, obj.Invoke(ISample::DISPID_Order, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                       &missingArray, nullptr, nullptr, nullptr));
    // A null array for the ids is E_POINTER, where Invoke's null params was E_INVALIDARG.
    EXPECT_HR(E_POINTER, obj.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, nullptr));
    EXPECT_TRUE(obj.calls.empty());
}

TEST(DispatchTest, NoTypeInformation)
{
    SampleObject obj;
    UINT count = 7;
    EXPECT_HR(S_OK, obj.GetTypeInfoCount(&count));
    EXPECT_EQ(0u, count);
    // info starts as a non-null dummy so the test can see GetTypeInfo set it to null; the test
    // only compares the pointer.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(&count);
    EXPECT_HR(E_NOTIMPL, obj.GetTypeInfo(0, LOCALE_USER_DEFAULT, &info));
    EXPECT_EQ(nullptr, info);
}

}  // namespace

namespace {

// A colour property keeps its C++ name, is an unsigned 32-bit value, and travels as VT_UI4
// (a script's VT_I4 is taken too).
TEST(DispatchTest, ColourPropertiesAreUnsigned32BitValues)
{
    // OLE_COLOR must be ULONG and four bytes for the VT_UI4 result below to hold it exactly.
    static_assert(std::is_same_v<OLE_COLOR, ULONG> && sizeof(OLE_COLOR) == 4);
    SampleObject obj;
    Args put;
    // A script's VT_I4 0x0000FF is taken as the unsigned 255.
    put.I4(0x0000FF).Put();
    EXPECT_HR(S_OK, Call(&obj, ISample2::DISPID_Tint, DISPATCH_PROPERTYPUT, put));
    EXPECT_EQ("put_Tint(255)", obj.calls.at(0));
    obj.tint = 0x00C08040u;
    Args none;
    VARIANT result;
    VariantInit(&result);
    EXPECT_HR(S_OK, Call(&obj, ISample2::DISPID_Tint, DISPATCH_PROPERTYGET, none, &result));
    ASSERT_EQ(VT_UI4, result.vt);
    // 0x00C08040 comes back unchanged, tagged VT_UI4 rather than VT_I4.
    EXPECT_EQ(0x00C08040u, result.ulVal);
    // Through the vtable, as the drawing code reads it.
    OLE_COLOR direct = 0;
    EXPECT_HR(S_OK, static_cast<ISample2&>(obj).get_Tint(&direct));
    EXPECT_EQ(0x00C08040u, direct);
}

}  // namespace
