// The active objects of the process: how the add-in publishes itself and the controls
// and the quick-report manager find it by class id.
#include "TestObjects.h"
#include "com/ptr.h"
#include "objbase.h"
#include "testing/support.h"

namespace {

// Two distinct class ids, so a lookup of one can be checked not to return an object registered
// under the other.
const CLSID kClass = com::MakeGuid("B995C6E2-3633-435B-A6FE-CE3F0F8281F3");
const CLSID kOtherClass = com::MakeGuid("0D1E2F30-4152-4637-8899-AABBCCDDEEFF");

TEST(ActiveObjectTest, StrongRegistrationHoldsAReferenceUntilRevoked)
{
    comtest::CountedUnknown object;
    // Starts at zero so the check below sees that registration wrote a cookie.
    DWORD cookie = 0;
    ASSERT_HR(S_OK, RegisterActiveObject(&object, kClass, ACTIVEOBJECT_STRONG, &cookie));
    EXPECT_NE(0u, cookie);
    // The object starts with its own single reference, and a strong registration adds one: 1 + 1 =
    // 2.
    EXPECT_EQ(2u, object.refs);
    {
        CComPtr<IUnknown> found;
        ASSERT_HR(S_OK, GetActiveObject(kClass, nullptr, &found));
        EXPECT_EQ(static_cast<IUnknown*>(&object), found.p);
        // The lookup hands out an added reference, 2 + 1 = 3, which is dropped again when found
        // leaves the block.
        EXPECT_EQ(3u, object.refs);
    }
    ASSERT_HR(S_OK, RevokeActiveObject(cookie, nullptr));
    // Revoking drops the table's reference, so the count is back to the object's own 1.
    EXPECT_EQ(1u, object.refs);
    // Preset to a non-null value so the next check proves that a failed lookup clears the out
    // pointer.
    IUnknown* none = &object;
    EXPECT_HR(MK_E_UNAVAILABLE, GetActiveObject(kClass, nullptr, &none));
    EXPECT_EQ(nullptr, none);
    // A cookie is good for one revoke, and the second is refused.
    EXPECT_HR(E_INVALIDARG, RevokeActiveObject(cookie, nullptr));
}

TEST(ActiveObjectTest, WeakRegistrationHoldsNone)
{
    comtest::CountedUnknown object;
    DWORD cookie = 0;
    ASSERT_HR(S_OK, RegisterActiveObject(&object, kClass, ACTIVEOBJECT_WEAK, &cookie));
    // A weak registration keeps no reference, so the count stays at the object's own 1 while it is
    // registered.
    EXPECT_EQ(1u, object.refs);
    CComPtr<IUnknown> found;
    ASSERT_HR(S_OK, GetActiveObject(kClass, nullptr, &found));
    EXPECT_EQ(2u, object.refs);
    found.Release();
    ASSERT_HR(S_OK, RevokeActiveObject(cookie, nullptr));
    EXPECT_EQ(1u, object.refs);
}

TEST(ActiveObjectTest, EarliestRegistrationOfAClassAnswers)
{
    comtest::CountedUnknown first;
    comtest::CountedUnknown second;
    comtest::CountedUnknown other;
    DWORD c1 = 0;
    DWORD c2 = 0;
    DWORD c3 = 0;
    // Two objects go under kClass and one under kOtherClass, and each registration gets its own
    // cookie.
    ASSERT_HR(S_OK, RegisterActiveObject(&first, kClass, ACTIVEOBJECT_STRONG, &c1));
    ASSERT_HR(S_OK, RegisterActiveObject(&second, kClass, ACTIVEOBJECT_STRONG, &c2));
    ASSERT_HR(S_OK, RegisterActiveObject(&other, kOtherClass, ACTIVEOBJECT_STRONG, &c3));
    EXPECT_NE(c1, c2);
    EXPECT_NE(c2, c3);
    CComPtr<IUnknown> found;
    ASSERT_HR(S_OK, GetActiveObject(kClass, nullptr, &found));
    EXPECT_EQ(static_cast<IUnknown*>(&first), found.p);
    found.Release();
    // Once the first is revoked, the later registration of the same class answers.
    ASSERT_HR(S_OK, RevokeActiveObject(c1, nullptr));
    ASSERT_HR(S_OK, GetActiveObject(kClass, nullptr, &found));
    EXPECT_EQ(static_cast<IUnknown*>(&second), found.p);
    found.Release();
    ASSERT_HR(S_OK, GetActiveObject(kOtherClass, nullptr, &found));
    EXPECT_EQ(static_cast<IUnknown*>(&other), found.p);
    found.Release();
    ASSERT_HR(S_OK, RevokeActiveObject(c2, nullptr));
    ASSERT_HR(S_OK, RevokeActiveObject(c3, nullptr));
    // Each count back at 1 shows that every reference taken by registration and lookup was given
    // back.
    EXPECT_EQ(1u, first.refs);
    EXPECT_EQ(1u, second.refs);
    EXPECT_EQ(1u, other.refs);
}

TEST(ActiveObjectTest, NullArguments)
{
    comtest::CountedUnknown object;
    DWORD cookie = 5;
    // A null object is refused, and the cookie is still reset from 5 to 0.
    EXPECT_HR(E_INVALIDARG, RegisterActiveObject(nullptr, kClass, ACTIVEOBJECT_STRONG, &cookie));
    EXPECT_EQ(0u, cookie);
    EXPECT_HR(E_INVALIDARG, RegisterActiveObject(&object, kClass, ACTIVEOBJECT_STRONG, nullptr));
    // Refusing a null cookie pointer leaves no reference held on the object.
    EXPECT_EQ(1u, object.refs);
    EXPECT_HR(E_INVALIDARG, GetActiveObject(kClass, nullptr, nullptr));
}

}  // namespace
