// An object made inside an outer object: one identity for the pair, the outer object's
// reference count for every interface of the inner one, and the class factory's rules
// for an outer object.
#include <vector>

#include "com/atl.h"
#include "com/server.h"
#include "objbase.h"
#include "testing/support.h"
#include "testing/outer.h"

struct IPeel : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Thickness(LONG* mm) = 0;

protected:
    ~IPeel() = default;
};
QEL_DECLARE_IID(IPeel, "A1F0C2D3-0006-4000-8000-00000000A601")

namespace {

int g_peelsAlive = 0;

class CPeel : public IPeel {
public:
    static constexpr com::InterfaceEntry interfaces[] = {com::Entry<CPeel, IPeel>()};
    CPeel() { ++g_peelsAlive; }
    ~CPeel() { --g_peelsAlive; }
    HRESULT STDMETHODCALLTYPE Thickness(LONG* mm) override
    {
        if (!mm) return E_POINTER;
        *mm = 2;
        return S_OK;
    }
};

HRESULT CreatePeel(REFIID riid, void** ppv) { return com::CreatorOf<CPeel>(riid, ppv); }

TEST(Aggregation, ThePairHasOneIdentityAndTheOuterCount)
{
    qeltest::OuterUnknown outer;
    ASSERT_HR(S_OK, com::Aggregated<CPeel>::CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)));
    EXPECT_EQ(1, g_peelsAlive);
    EXPECT_EQ(1u, outer.refs);  // the inner object's own reference is not the outer's

    IPeel* peel = nullptr;
    ASSERT_HR(S_OK, outer.QueryInterface(IID_IPeel, reinterpret_cast<void**>(&peel)));
    EXPECT_EQ(2u, outer.refs);  // the interface took its reference from the outer object
    LONG mm = 0;
    EXPECT_HR(S_OK, peel->Thickness(&mm));
    EXPECT_EQ(2, mm);
    // Asked through the inner object's interface, IUnknown is the outer object.
    IUnknown* identity = nullptr;
    ASSERT_HR(S_OK, peel->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity);
    identity->Release();
    peel->Release();
    EXPECT_EQ(1u, outer.refs);

    // Only the inner IUnknown ends the inner object.
    EXPECT_EQ(0u, outer.inner->Release());
    EXPECT_EQ(0, g_peelsAlive);
}

TEST(Aggregation, TheFactoryTakesAnOuterObjectOnlyForAClassThatAllowsIt)
{
    qeltest::OuterUnknown outer;
    void* out = reinterpret_cast<void*>(1);

    CComPtr<IClassFactory> alone;
    alone.Attach(new com::ClassFactory(&CreatePeel));
    EXPECT_HR(CLASS_E_NOAGGREGATION, alone->CreateInstance(&outer, IID_IUnknown, &out));
    EXPECT_EQ(nullptr, out);

    CComPtr<IClassFactory> both;
    both.Attach(new com::ClassFactory(&CreatePeel, &com::AggregatedCreatorOf<CPeel>));
    // An outer object asks for the inner IUnknown and nothing else.
    EXPECT_HR(CLASS_E_NOAGGREGATION, both->CreateInstance(&outer, IID_IPeel, &out));
    EXPECT_EQ(0, g_peelsAlive);
    ASSERT_HR(S_OK, both->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)));
    EXPECT_EQ(1, g_peelsAlive);
    outer.inner->Release();
    // Alone it is made as before.
    CComPtr<IPeel> peel;
    ASSERT_HR(S_OK, both->CreateInstance(nullptr, IID_IPeel, reinterpret_cast<void**>(&peel)));
    EXPECT_EQ(1, g_peelsAlive);
}

}  // namespace
