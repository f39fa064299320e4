// Outgoing interfaces: the generated fire helpers put the arguments into DISPPARAMS in the
// standard reversed order and call every connected sink; the generated sink bases decode
// them back into their declared order.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QELSDK.h"
#include "SampleObjects.h"
#include "com/atl.h"
#include "testing/support.h"

using idltest::Text;

namespace {

// A connection-point container with two points; its interface map lists only
// IConnectionPointContainer, and the tests reach the points directly as members rather than
// through FindConnectionPoint.
class CEventSource : public com::ConnectionPointContainer {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CEventSource, IConnectionPointContainer>(),
    };
    // Each point is bound to its container and to one outgoing interface id; the Fire_ helpers
    // take the point and call every sink currently advised on it.
    com::ConnectionPoint sampleEvents{*this, IID__ISampleEvents};
    com::ConnectionPoint otherEvents{*this, IID__IOtherEvents};
};
using EventSource = com::Object<CEventSource>;

// The SDK object's two outgoing interfaces.
class CSdkSource : public com::ConnectionPointContainer {
public:
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CSdkSource, IConnectionPointContainer>(),
    };
    com::ConnectionPoint mgr{*this, IID__IQelMgrEvents};
    com::ConnectionPoint gui{*this, IID__IQelGUIEvents};
};

// The generated _ISampleEventsSink base decodes Invoke's DISPPARAMS and calls these overrides with
// the arguments in declared order; each override appends one log line, so a test can compare both
// the order and the values of the events.
class RecordingSink : public _ISampleEventsSink {
public:
    std::vector<std::string> log;

    void Changed(LONG kind, LONG mask, LONG wParam, LONG lParam) override
    {
        // Fire_Changed(point, 1, 2, 3, 4) ends up here as the line "Changed(1,2,3,4)", even though
        // the helper passed rgvarg as {4, 3, 2, 1}.
        log.push_back("Changed(" + std::to_string(kind) + "," + std::to_string(mask) + "," + std::to_string(wParam) +
                      "," + std::to_string(lParam) + ")");
    }
    void Named(BSTR text, SHORT code) override
    {
        // Each char16_t becomes one char, which leaves the ASCII text used by these tests
        // unchanged.
        const std::u16string t = Text(text);
        log.push_back("Named(" + std::string(t.begin(), t.end()) + "," + std::to_string(code) + ")");
    }
    void Poked() override { log.push_back("Poked"); }
    void Handed(IUnknown* pObject, LONG_PTR h) override
    {
        // Only whether the pointer is null is logged, so the expected text does not depend on an
        // address; the handle is printed in decimal.
        log.push_back(std::string("Handed(") + (pObject ? "object" : "null") + "," + std::to_string(h) + ")");
    }
};

// A sink that keeps what Invoke was given, to check the call itself.
class RawSink final : public IDispatch {
public:
    // One Invoke as RawSink saw it: the scalar arguments, the argument list, and whether the
    // optional out pointers were non-null.
    struct Call {
        DISPID dispid;
        IID riid;
        LCID lcid;
        WORD flags;
        std::vector<VARIANT> args;  // rgvarg as given (shallow)
        UINT cNamedArgs;
        bool hadResult;
        bool hadExcepInfo;
        bool hadArgErr;
    };
    std::vector<Call> calls;
    // Every Invoke returns this value; setting it to E_FAIL checks that a failing sink does not
    // stop the sinks after it.
    HRESULT answer = S_OK;
    // Starts at 1 for the stack object; AddRef and Release only move this count and never delete.
    ULONG refs = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        // Both outgoing interface ids are answered, so the same class can be advised on either
        // connection point.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID__ISampleEvents || riid == IID__IOtherEvents) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* excep, UINT* argErr) override
    {
        // Only the presence of the result, EXCEPINFO and argErr pointers is kept; the firing test
        // expects the helpers to pass none of them.
        Call c{dispid, riid, lcid, flags, {}, params->cNamedArgs, result != nullptr, excep != nullptr,
               argErr != nullptr};
        // The VARIANTs are copied bitwise without VariantCopy, so any BSTR or interface inside
        // still belongs to the caller; the tests afterwards read only vt, scalars and the pointer
        // value.
        for (UINT i = 0; i < params->cArgs; ++i) c.args.push_back(params->rgvarg[i]);
        calls.push_back(c);
        return answer;
    }
};

// Each test gets a fresh EventSource and a fresh set of stack sinks.
class EventsTest : public ::testing::Test {
protected:
    // TearDown's single Release pairs with the reference that CreateInstance hands out here.
    void SetUp() override { ASSERT_HR(S_OK, EventSource::CreateInstance(&source)); }
    void TearDown() override { source->Release(); }

    // Returns the cookie that Unadvise needs; a test that never unadvises leaves the connection to
    // the source, which drops it when it goes away.
    DWORD Advise(com::ConnectionPoint& cp, IUnknown* sink)
    {
        DWORD cookie = 0;
        EXPECT_HR(S_OK, cp.Advise(sink, &cookie));
        return cookie;
    }

    // The sinks outlive the source, which releases those still connected when it goes.
    RecordingSink sink, first, last, gone;
    RawSink raw, failing;
    // It is released in TearDown, which gtest runs before the fixture members are destroyed, so
    // the sinks that are still connected are alive when the source lets them go.
    EventSource* source = nullptr;
};

TEST_F(EventsTest, ASinkReceivesTheEventsInDeclaredOrder)
{
    // Both the Fire_ helpers and Unadvise need the cookie later.
    const DWORD cookie = Advise(source->sampleEvents, &sink);
    BSTR text = SysAllocString(u"word");
    // The stream starts with one reference; the later check that it is still 1 shows that firing
    // gives back any reference it takes.
    idltest::FakeStream object(1);

    _ISampleEvents::Fire_Changed(source->sampleEvents, 1, 2, 3, 4);
    Fire_Named(source->sampleEvents, text, -7);
    Fire_Poked(source->sampleEvents);
    // On a 64-bit build this value needs more than 32 bits, so it arrives intact only if the
    // LONG_PTR is not narrowed to a LONG on the way.
    Fire_Handed(source->sampleEvents, &object, LONG_PTR(0x123456789AB));

    EXPECT_EQ((std::vector<std::string>{"Changed(1,2,3,4)", "Named(word,-7)", "Poked",
                                        "Handed(object," + std::to_string(0x123456789ABLL) + ")"}),
              sink.log);
    // Firing neither frees nor changes the caller's BSTR; freeing it stays the caller's job.
    EXPECT_EQ(u"word", Text(text)) << "the caller's text stays the caller's";
    EXPECT_EQ(1u, object.refs());
    SysFreeString(text);
    EXPECT_HR(S_OK, source->sampleEvents.Unadvise(cookie));
    // The sink base's count starts at 0, so AddRef returning 1 shows that Unadvise released the
    // reference the connection had taken.
    EXPECT_EQ(1u, sink.AddRef()) << "the connection's reference was given back";
    sink.Release();
}

TEST_F(EventsTest, FiringBuildsTheStandardCall)
{
    // RawSink records the raw Invoke, so this test sees exactly what the generated helpers build.
    Advise(source->sampleEvents, &raw);
    _ISampleEvents::Fire_Changed(source->sampleEvents, 11, 22, 33, 44);
    idltest::FakeStream object(1);
    Fire_Handed(source->sampleEvents, &object, LONG_PTR(-2));
    Fire_Poked(source->sampleEvents);

    ASSERT_EQ(3u, raw.calls.size());
    const RawSink::Call& c = raw.calls[0];
    EXPECT_EQ(_ISampleEvents::DISPID_Changed, c.dispid);
    // A fire helper calls with IID_NULL, the user default locale, DISPATCH_METHOD, no named
    // arguments and null result, EXCEPINFO and argErr pointers.
    EXPECT_EQ(IID_NULL, c.riid);
    EXPECT_EQ(LOCALE_USER_DEFAULT, c.lcid);
    EXPECT_EQ(DISPATCH_METHOD, c.flags);
    EXPECT_EQ(0u, c.cNamedArgs);
    EXPECT_FALSE(c.hadResult);
    EXPECT_FALSE(c.hadExcepInfo);
    EXPECT_FALSE(c.hadArgErr);
    ASSERT_EQ(4u, c.args.size());
    // rgvarg[cArgs - 1] is the first declared argument.
    const LONG expected[] = {44, 33, 22, 11};
    // Changed(11, 22, 33, 44) arrives as rgvarg {44, 33, 22, 11}, each a VT_I4.
    for (UINT i = 0; i < 4; ++i) {
        EXPECT_EQ(VT_I4, c.args[i].vt);
        EXPECT_EQ(expected[i], c.args[i].lVal);
    }
    const RawSink::Call& h = raw.calls[1];
    // Handed is dispid 4; its last declared argument, the LONG_PTR, comes first as VT_I8 with -2,
    // and the object comes second as VT_UNKNOWN.
    EXPECT_EQ(4, h.dispid);
    ASSERT_EQ(2u, h.args.size());
    EXPECT_EQ(VT_I8, h.args[0].vt);
    EXPECT_EQ(-2, h.args[0].llVal);
    EXPECT_EQ(VT_UNKNOWN, h.args[1].vt);
    // The very pointer the caller gave is passed on, not a pointer to another interface of the
    // object.
    EXPECT_EQ(static_cast<IUnknown*>(&object), h.args[1].punkVal);
    // Poked is dispid 3 and carries no arguments.
    EXPECT_EQ(3, raw.calls[2].dispid);
    EXPECT_TRUE(raw.calls[2].args.empty());
}

TEST_F(EventsTest, EachDispinterfaceFiresWithItsOwnLocale)
{
    // This sink lives only in this test, so it is unadvised before the test returns.
    RawSink other;
    Advise(source->sampleEvents, &raw);
    const DWORD otherCookie = Advise(source->otherEvents, &other);
    Fire_Poked(source->sampleEvents);
    // The call is qualified because both outgoing interfaces declare a Changed.
    _IOtherEvents::Fire_Changed(source->otherEvents, 5);
    ASSERT_EQ(1u, raw.calls.size());
    ASSERT_EQ(1u, other.calls.size());
    EXPECT_EQ(LOCALE_USER_DEFAULT, raw.calls[0].lcid);
    // Each dispinterface fires with the locale declared for it, here 0 as against the user default
    // locale of _ISampleEvents.
    EXPECT_EQ(0u, other.calls[0].lcid);  // declared lcid(0)
    EXPECT_HR(S_OK, source->otherEvents.Unadvise(otherCookie));  // before the local sink goes
}

TEST_F(EventsTest, EverySinkIsCalledInConnectionOrderWhateverTheyAnswer)
{
    failing.answer = E_FAIL;
    // Connection order is first, failing, gone, last; gone is unadvised again before anything is
    // fired.
    Advise(source->sampleEvents, &first);
    Advise(source->sampleEvents, &failing);
    const DWORD goneCookie = Advise(source->sampleEvents, &gone);
    Advise(source->sampleEvents, &last);
    EXPECT_HR(S_OK, source->sampleEvents.Unadvise(goneCookie));

    Fire_Poked(source->sampleEvents);
    EXPECT_EQ(std::vector<std::string>{"Poked"}, first.log);
    // failing was called once and answered E_FAIL, yet last was still called after it.
    EXPECT_EQ(1u, failing.calls.size());
    EXPECT_EQ(std::vector<std::string>{"Poked"}, last.log);
    // A sink that was unadvised gets nothing.
    EXPECT_TRUE(gone.log.empty());

    // The other outgoing interface has a Changed of its own, fired on its own point.
    _IOtherEvents::Fire_Changed(source->otherEvents, 5);
    // No sink is advised on otherEvents, so that call reaches no one, and the sinks on
    // sampleEvents are not touched.
    EXPECT_EQ(std::vector<std::string>{"Poked"}, first.log);
}

TEST_F(EventsTest, TheSinkDecodesWhatAClientSends)
{
    // The sink base's Invoke is called directly, as a client that fires by hand would call it.
    IDispatch* d = &sink;
    idltest::Args changed;
    changed.I2(1).I4(2).Str(u"3").R8(4.0);  // coerced to the declared longs
    // Dispid 1 is Changed; the I2, BSTR and R8 values are coerced to its four LONGs, giving
    // "Changed(1,2,3,4)".
    EXPECT_HR(S_OK, d->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, changed.params(), nullptr, nullptr,
                              nullptr));
    EXPECT_EQ(std::vector<std::string>{"Changed(1,2,3,4)"}, sink.log);

    idltest::Args three;
    three.I4(1).I4(2).I4(3);
    // Three arguments for the four-argument Changed are rejected before the override runs, so
    // nothing is logged.
    EXPECT_HR(DISP_E_BADPARAMCOUNT, d->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, three.params(),
                                              nullptr, nullptr, nullptr));
    idltest::Args none;
    // Dispid 9 is not a member of the interface.
    EXPECT_HR(DISP_E_MEMBERNOTFOUND,
              d->Invoke(9, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, none.params(), nullptr, nullptr, nullptr));
    idltest::Args badText;
    // Named takes a BSTR and a SHORT; a null IUnknown cannot become the BSTR, so the call fails
    // with a type mismatch.
    badText.Unk(nullptr).I2(1);
    UINT argErr = 99;
    EXPECT_HR(DISP_E_TYPEMISMATCH, d->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, badText.params(),
                                             nullptr, nullptr, &argErr));
    // argErr is an rgvarg index: the first declared of two arguments sits at rgvarg[1].
    EXPECT_EQ(1u, argErr);
    // Neither failed call reached an override; the log still holds only the Changed line.
    EXPECT_EQ(1u, sink.log.size());

    LPOLESTR names[] = {const_cast<LPOLESTR>(u"pOkEd")};
    DISPID id = 0;
    // The lookup ignores case: "pOkEd" resolves to Poked's dispid 3.
    EXPECT_HR(S_OK, d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    EXPECT_EQ(3, id);
}

TEST_F(EventsTest, TheSinkAnswersItsInterfacesAndCountsReferences)
{
    void* p = nullptr;
    // All three ids give back the same _ISampleEvents pointer, each adding one reference, so the
    // count goes from 0 to 3.
    for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &IID__ISampleEvents}) {
        EXPECT_HR(S_OK, sink.QueryInterface(*iid, &p));
        EXPECT_EQ(static_cast<_ISampleEvents*>(&sink), p);
    }
    // Three QueryInterface calls minus this Release leave 2.
    EXPECT_EQ(2u, sink.Release());
    p = &sink;
    // p is preset to non-null to show that a failed QueryInterface clears it.
    EXPECT_HR(E_NOINTERFACE, sink.QueryInterface(IID__IOtherEvents, &p));
    EXPECT_EQ(nullptr, p);
    EXPECT_HR(E_POINTER, sink.QueryInterface(IID_IUnknown, nullptr));
    EXPECT_EQ(1u, sink.Release());
    EXPECT_EQ(0u, sink.Release());
    EXPECT_EQ(0u, sink.Release()) << "no count below zero, and no delete";
}

TEST_F(EventsTest, SdkEventsTravelThroughTheGeneratedSinks)
{
    // Only some of _IQelGUIEvents' methods are overridden; the rest fall back to the generated
    // base, which does nothing for them.
    class GuiSink : public _IQelGUIEventsSink {
    public:
        std::vector<std::string> log;
        void QelInvalidate(SHORT left, SHORT top, SHORT right, SHORT bottom) override
        {
            log.push_back("QelInvalidate(" + std::to_string(left) + "," + std::to_string(top) + "," +
                          std::to_string(right) + "," + std::to_string(bottom) + ")");
        }
        void SetQelMouseCursor(SHORT nCursor) override { log.push_back("Cursor(" + std::to_string(nCursor) + ")"); }
        void QelIRSDKHint(LONG nHint, LONG wParam, LONG lParam) override
        {
            log.push_back("Hint(" + std::to_string(nHint) + "," + std::to_string(wParam) + "," +
                          std::to_string(lParam) + ")");
        }
    };
    class MgrSink : public _IQelMgrEventsSink {
    public:
        std::vector<LONG> got;
        // Each Updated call replaces the whole record, so only the last event is kept.
        void Updated(LONG nMsg, LONG nEvents, LONG wParam, LONG lParam) override { got = {nMsg, nEvents, wParam, lParam}; }
    };
    com::Object<CSdkSource>* sdk = nullptr;
    ASSERT_HR(S_OK, com::Object<CSdkSource>::CreateInstance(&sdk));
    GuiSink gui;
    MgrSink mgr;
    // Each SDK outgoing interface has its own point, and a sink can be advised only on the point
    // of its own interface.
    const DWORD guiCookie = Advise(sdk->gui, &gui);
    const DWORD mgrCookie = Advise(sdk->mgr, &mgr);

    Fire_QelInvalidate(sdk->gui, 1, -2, 3, -4);
    Fire_SetMouseCapture(sdk->gui);  // not overridden: nothing happens
    Fire_SetQelMouseCursor(sdk->gui, 14);
    Fire_QelIRSDKHint(sdk->gui, 7, 1, 0);
    EXPECT_EQ((std::vector<std::string>{"QelInvalidate(1,-2,3,-4)", "Cursor(14)", "Hint(7,1,0)"}), gui.log);

    // The values given in this order land in rgvarg[3] to rgvarg[0].
    Fire_Updated(sdk->mgr, 100, 7, 0, 0);
    // The generated base puts the four values back into declared order.
    EXPECT_EQ((std::vector<LONG>{100, 7, 0, 0}), mgr.got);
    // The local sinks are unadvised before the object is released, so the object never calls back
    // into a sink that has already gone.
    EXPECT_HR(S_OK, sdk->gui.Unadvise(guiCookie));
    EXPECT_HR(S_OK, sdk->mgr.Unadvise(mgrCookie));
    sdk->Release();
}

}  // namespace
