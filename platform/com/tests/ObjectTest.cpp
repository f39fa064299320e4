// The object base: QueryInterface from an ordered table (dual IDispatch, numbered
// families, identity), the reference count, the final hooks and the creator; and the
// smart pointers over it.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "TestObjects.h"
#include "com/atl.h"
#include "objbase.h"
#include "testing/support.h"

// A dual interface with two numbered successors, and an unrelated vtable interface.
struct IFruit : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE Name(BSTR* name) = 0;

protected:
    // The protected destructor means no one can delete the object through an interface pointer;
    // its lifetime goes only through Release.
    ~IFruit() = default;
};
QEL_DECLARE_IID(IFruit, "A1F0C2D3-0001-4000-8000-00000000F001")

struct IFruit2 : IFruit {
    virtual HRESULT STDMETHODCALLTYPE Weight(LONG* grams) = 0;

protected:
    ~IFruit2() = default;
};
QEL_DECLARE_IID(IFruit2, "A1F0C2D3-0002-4000-8000-00000000F002")

struct IFruit3 : IFruit2 {
    virtual HRESULT STDMETHODCALLTYPE Ripe(VARIANT_BOOL* ripe) = 0;

protected:
    ~IFruit3() = default;
};
QEL_DECLARE_IID(IFruit3, "A1F0C2D3-0003-4000-8000-00000000F003")

struct IBasket : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Count(LONG* count) = 0;

protected:
    ~IBasket() = default;
};
QEL_DECLARE_IID(IBasket, "A1F0C2D3-0004-4000-8000-00000000B001")

inline constexpr IID IID_IUnanswered = com::MakeGuid("A1F0C2D3-0005-4000-8000-0000000000FF");

namespace {

// Records the order in which the lifetime hooks and the destructor run. The fixture clears it
// before each test.
std::vector<std::string> g_events;

// Two vtables share one object: the IFruit3 chain, which also serves IDispatch, IFruit and
// IFruit2, and IBasket. The object therefore has two distinct interface pointers.
class CSample : public IFruit3, public IBasket {
public:
    // The rows are searched in order. The first row's pointer also answers IUnknown. Rows with a
    // third argument answer that IID with the IFruit3 pointer, as the test cases below expect.
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CSample, IFruit3>(),
        com::Entry<CSample, IFruit3, IDispatch>(),
        com::Entry<CSample, IFruit3, IFruit2>(),
        com::Entry<CSample, IFruit3, IFruit>(),
        com::Entry<CSample, IBasket>(),
    };

    // A test passes a failure code here to make FinalConstruct, and with it the creation, fail.
    explicit CSample(HRESULT constructResult = S_OK) : constructResult_(constructResult) {}
    ~CSample() { g_events.push_back("destroyed"); }

    HRESULT FinalConstruct()
    {
        g_events.push_back("constructed");
        return constructResult_;
    }
    // Runs when the count reaches zero, before the destructor. The AddRef/Release pair takes the
    // count from 0 to 1 and back to 0. The event lists expect a single "destroyed", so this second
    // zero must not delete the object again.
    void FinalRelease()
    {
        g_events.push_back("final release");
        // A reference taken and dropped here must not delete the object again.
        static_cast<IBasket*>(this)->AddRef();
        static_cast<IBasket*>(this)->Release();
    }

    // No type information is offered, so the count is 0 and the other IDispatch methods return
    // E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    // A new BSTR is allocated on each call, and the caller frees it; in the test a CComBSTR does
    // this.
    HRESULT STDMETHODCALLTYPE Name(BSTR* name) override
    {
        if (!name) return E_POINTER;
        *name = SysAllocString(u"apple");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Weight(LONG* grams) override
    {
        if (!grams) return E_POINTER;
        *grams = 150;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Ripe(VARIANT_BOOL* ripe) override
    {
        if (!ripe) return E_POINTER;
        *ripe = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Count(LONG* count) override
    {
        if (!count) return E_POINTER;
        *count = 3;
        return S_OK;
    }

private:
    HRESULT constructResult_;
};

using Sample = com::Object<CSample>;

class ObjectTest : public ::testing::Test {
protected:
    // Events from an earlier test would otherwise make the list comparisons fail.
    void SetUp() override { g_events.clear(); }
};

TEST_F(ObjectTest, QueryInterfaceAnswersTheTableInOrder)
{
    CComPtr<IUnknown> object;
    ASSERT_HR(S_OK, Sample::CreateInstance(IID_IUnknown, reinterpret_cast<void**>(&object)));
    // IUnknown is answered with the IFruit3 pointer, so casting back through IFruit3 recovers the
    // implementation. The expected address of each interface is then computed from it.
    Sample* impl = static_cast<Sample*>(static_cast<IFruit3*>(static_cast<IUnknown*>(object.p)));

    struct Case {
        const IID* iid;
        void* expected;
    } cases[] = {
        {&IID_IFruit3, static_cast<IFruit3*>(impl)},
        // The dual interface's IDispatch is the most derived member of the family.
        {&IID_IDispatch, static_cast<IFruit3*>(impl)},
        {&IID_IFruit2, static_cast<IFruit3*>(impl)},
        {&IID_IFruit, static_cast<IFruit3*>(impl)},
        {&IID_IBasket, static_cast<IBasket*>(impl)},
        // IUnknown is the first row's pointer, whichever interface is asked.
        {&IID_IUnknown, static_cast<IFruit3*>(impl)},
    };
    for (const Case& c : cases) {
        void* got = nullptr;
        ASSERT_HR(S_OK, object->QueryInterface(*c.iid, &got));
        EXPECT_EQ(c.expected, got);
        // Each hit added a reference, so each one is released here.
        static_cast<IUnknown*>(got)->Release();
    }

    CComPtr<IBasket> basket;
    ASSERT_HR(S_OK, object.QueryInterface(&basket));
    CComPtr<IUnknown> identity;
    ASSERT_HR(S_OK, basket.QueryInterface(&identity));
    // IUnknown reached through IBasket is the same pointer, which is what the identity rule needs.
    EXPECT_EQ(object.p, identity.p);
    EXPECT_TRUE(basket.IsEqualObject(object));
}

TEST_F(ObjectTest, FamilyPointerReachesTheMostDerivedMethods)
{
    CComPtr<IFruit> fruit;
    ASSERT_HR(S_OK, Sample::CreateInstance(IID_IFruit, reinterpret_cast<void**>(&fruit)));
    // The IFruit pointer is an IFruit3 pointer: its later vtable slots are there.
    VARIANT_BOOL ripe = VARIANT_FALSE;
    // The cast is valid because the IFruit row hands out the IFruit3 subobject.
    EXPECT_HR(S_OK, static_cast<IFruit3*>(fruit.p)->Ripe(&ripe));
    EXPECT_EQ(VARIANT_TRUE, ripe);
    CComBSTR name;
    EXPECT_HR(S_OK, fruit->Name(&name));
    EXPECT_TRUE(name == u"apple");
}

TEST_F(ObjectTest, MissAndNullOut)
{
    CComPtr<IBasket> basket;
    ASSERT_HR(S_OK, Sample::CreateInstance(IID_IBasket, reinterpret_cast<void**>(&basket)));
    // The sentinel is the variable's own address, which is not null, so the test proves a miss
    // sets it to null.
    void* out = &out;
    EXPECT_HR(E_NOINTERFACE, basket->QueryInterface(IID_IUnanswered, &out));
    EXPECT_EQ(nullptr, out);
    out = &out;
    EXPECT_HR(E_NOINTERFACE, basket->QueryInterface(IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_HR(E_POINTER, basket->QueryInterface(IID_IFruit, nullptr));
}

TEST_F(ObjectTest, AHitTakesAReference)
{
    Sample* object = nullptr;
    // This overload returns the implementation pointer holding one reference.
    ASSERT_HR(S_OK, Sample::CreateInstance(&object));
    EXPECT_EQ(2u, object->AddRef());
    EXPECT_EQ(1u, object->Release());
    IBasket* basket = nullptr;
    ASSERT_HR(S_OK, object->QueryInterface(IID_IBasket, reinterpret_cast<void**>(&basket)));
    // The QueryInterface hit raised the count to 2, so AddRef returns 3.
    EXPECT_EQ(3u, basket->AddRef());
    EXPECT_EQ(2u, basket->Release());
    EXPECT_EQ(1u, basket->Release());
    // Only "constructed" has been recorded; FinalRelease does not run while references remain.
    EXPECT_TRUE(g_events.size() == 1u);
    EXPECT_EQ(0u, object->Release());
    const std::vector<std::string> expected = {"constructed", "final release", "destroyed"};
    EXPECT_EQ(expected, g_events);
}

TEST_F(ObjectTest, FailedConstructionGivesTheFailureAndNoObject)
{
    void* out = &out;
    // The third argument reaches the constructor. Even when FinalConstruct fails, FinalRelease and
    // the destructor still run, and the out pointer is cleared.
    EXPECT_HR(E_OUTOFMEMORY, Sample::CreateInstance(IID_IUnknown, &out, E_OUTOFMEMORY));
    EXPECT_EQ(nullptr, out);
    const std::vector<std::string> expected = {"constructed", "final release", "destroyed"};
    EXPECT_EQ(expected, g_events);

    g_events.clear();
    out = &out;
    // A table miss after a successful construction also destroys the object, with the same three
    // events.
    EXPECT_HR(E_NOINTERFACE, Sample::CreateInstance(IID_IUnanswered, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(expected, g_events);
    EXPECT_HR(E_POINTER, Sample::CreateInstance(IID_IUnknown, static_cast<void**>(nullptr)));
}

TEST_F(ObjectTest, ObjectsCountInTheirModule)
{
    // Each live object adds one to the module count, and destruction at the end of the scope takes
    // it back off.
    const long before = com::ModuleLockCount();
    {
        CComPtr<IBasket> basket;
        ASSERT_HR(S_OK, Sample::CreateInstance(IID_IBasket, reinterpret_cast<void**>(&basket)));
        EXPECT_EQ(before + 1, com::ModuleLockCount());
    }
    EXPECT_EQ(before, com::ModuleLockCount());
}

// Four threads each make 20000 AddRef/Release pairs. A lost update would leave the count off its
// starting value of 1, and AddRef would then not return 2.
TEST_F(ObjectTest, ReferenceCountIsAtomic)
{
    Sample* object = nullptr;
    ASSERT_HR(S_OK, Sample::CreateInstance(&object));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([object] {
            for (int i = 0; i < 20000; ++i) {
                object->AddRef();
                object->Release();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(2u, object->AddRef());
    object->Release();
    object->Release();
    EXPECT_EQ("destroyed", g_events.back());
}

TEST_F(ObjectTest, ComPtrHoldsOneReference)
{
    comtest::CountedUnknown object;
    {
        // Building from a raw pointer adds a reference. The object's own reference explains the
        // starting 1, which returns at the end.
        CComPtr<IUnknown> a(&object);
        EXPECT_EQ(2u, object.refs);
        CComPtr<IUnknown> b = a;
        EXPECT_EQ(3u, object.refs);
        // A move transfers the reference and leaves b empty, so the count stays at 3.
        CComPtr<IUnknown> c = std::move(b);
        EXPECT_EQ(3u, object.refs);
        EXPECT_FALSE(b);
        c = nullptr;
        EXPECT_EQ(2u, object.refs);
        a = a.p;  // assigning itself keeps the one reference
        EXPECT_EQ(2u, object.refs);
        IUnknown* out = nullptr;
        EXPECT_HR(S_OK, a.CopyTo(&out));
        EXPECT_EQ(3u, object.refs);
        out->Release();
        // Detach hands over the reference without releasing it, and Attach takes it back without
        // AddRef, so the count stays at 2.
        IUnknown* detached = a.Detach();
        EXPECT_EQ(2u, object.refs);
        a.Attach(detached);
        EXPECT_EQ(2u, object.refs);
    }
    EXPECT_EQ(1u, object.refs);
}

TEST_F(ObjectTest, QiPtrAsksForItsInterface)
{
    CComPtr<IUnknown> object;
    ASSERT_HR(S_OK, Sample::CreateInstance(IID_IUnknown, reinterpret_cast<void**>(&object)));
    // The constructor queries for IBasket. A miss, such as IStream below, leaves the pointer null.
    CComQIPtr<IBasket> basket(object.p);
    ASSERT_TRUE(basket);
    LONG count = 0;
    EXPECT_HR(S_OK, basket->Count(&count));
    EXPECT_EQ(3, count);
    CComQIPtr<IStream> none(object.p);
    EXPECT_FALSE(none);
    CComQIPtr<IUnknown> identity(static_cast<IUnknown*>(basket.p));
    EXPECT_EQ(object.p, identity.p);
}

TEST_F(ObjectTest, ComPtrAddressMustBeEmpty)
{
    // The threadsafe style runs the death statement in a fresh process. EXPECT_DEBUG_DEATH only
    // expects a death in debug builds.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    comtest::CountedUnknown object;
    CComPtr<IUnknown> full(&object);
    // Taking the address of a pointer that is not empty trips a debug assertion, because an out
    // parameter written through it would overwrite the held reference.
    EXPECT_DEBUG_DEATH((void)&full, "");
}

TEST_F(ObjectTest, ComVariantCopiesAreIndependent)
{
    CComVariant a(u"text");
    CComVariant b = a;
    ASSERT_EQ(VT_BSTR, b.vt);
    // The copy has its own string, so the two pointers differ.
    EXPECT_NE(a.bstrVal, b.bstrVal);
    const CComVariant seventeen(u"17");
    // The "17" text is converted into b as VT_I4, while a keeps its text.
    ASSERT_HR(S_OK, b.ChangeType(VT_I4, &seventeen));
    EXPECT_EQ(17, b.lVal);
    EXPECT_EQ(VT_BSTR, a.vt);

    comtest::CountedUnknown object;
    {
        CComVariant holder(static_cast<IUnknown*>(&object));
        CComVariant copy(holder);
        // The holder and the copy each add a reference to the object's own one, giving 3.
        EXPECT_EQ(3u, object.refs);
        VARIANT out;
        VariantInit(&out);
        // Detach moves the content to out and leaves the copy empty; VariantClear then releases
        // out's reference.
        ASSERT_HR(S_OK, copy.Detach(&out));
        EXPECT_EQ(VT_EMPTY, copy.vt);
        VariantClear(&out);
    }
    EXPECT_EQ(1u, object.refs);
}

}  // namespace
