// SAFEARRAY vectors: bounds, element types and what destroying an array frees.
#include <limits>

#include "TestObjects.h"
#include "objbase.h"
#include "testing/support.h"

namespace {

// The upper bound is lower + count - 1: from 5 with 3 elements gives 7, and 0 elements from 0
// gives -1. Dimensions are numbered from 1, so dimensions 0 and 2 give DISP_E_BADINDEX.
TEST(SafeArray, AVectorReportsOneDimensionItsBoundsAndItsElementType)
{
    struct Case {
        VARTYPE vt;
        LONG lower;
        ULONG count;
        ULONG elementSize;
        LONG upper;
    };
    const Case cases[] = {
        {VT_VARIANT, 0, 0, sizeof(VARIANT), -1},  // the empty array an add-in is given
        {VT_I4, 0, 3, 4, 2},
        {VT_I2, 5, 3, 2, 7},
        {VT_UI1, -2, 1, 1, -2},
        {VT_R8, 1, 4, 8, 4},
        {VT_BSTR, 1, 2, sizeof(BSTR), 2},
        {VT_DISPATCH, 0, 1, sizeof(IDispatch*), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vt " << c.vt << " from " << c.lower << " count " << c.count);
        SAFEARRAY* array = SafeArrayCreateVector(c.vt, c.lower, c.count);
        ASSERT_NE(nullptr, array);
        EXPECT_EQ(1u, SafeArrayGetDim(array));
        EXPECT_EQ(c.elementSize, array->cbElements);
        LONG lower = 99, upper = 99;
        EXPECT_HR(S_OK, SafeArrayGetLBound(array, 1, &lower));
        EXPECT_HR(S_OK, SafeArrayGetUBound(array, 1, &upper));
        EXPECT_EQ(c.lower, lower);
        EXPECT_EQ(c.upper, upper);
        VARTYPE vt = VT_EMPTY;
        EXPECT_HR(S_OK, SafeArrayGetVartype(array, &vt));
        EXPECT_EQ(c.vt, vt);
        EXPECT_HR(DISP_E_BADINDEX, SafeArrayGetLBound(array, 0, &lower));
        EXPECT_HR(DISP_E_BADINDEX, SafeArrayGetUBound(array, 2, &upper));
        EXPECT_HR(S_OK, SafeArrayDestroy(array));
    }
}

// The element memory starts zeroed, and VT_EMPTY is zero, so every VARIANT starts empty.
TEST(SafeArray, ElementsStartZeroedSoVariantsAreEmpty)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    ASSERT_NE(nullptr, array);
    const auto* items = static_cast<const VARIANT*>(array->pvData);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(VT_EMPTY, items[i].vt) << i;
    EXPECT_HR(S_OK, SafeArrayDestroy(array));
}

// Destroy frees BSTR elements and releases interface elements, whether they are held directly or
// inside variants. Null slots, such as the unset first and second entries here, are skipped. Each
// counted object ending at 1 shows the extra AddRef was released exactly once.
TEST(SafeArray, DestroyFreesTextsAndReleasesReferencesHeldDirectlyOrInVariants)
{
    comtest::CountedUnknown unknown;
    comtest::CountedDispatch dispatch;

    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_NE(nullptr, texts);
    static_cast<BSTR*>(texts->pvData)[0] = SysAllocString(u"kept until the array goes");
    EXPECT_HR(S_OK, SafeArrayDestroy(texts));  // the sanitizer's leak check sees a missed free

    SAFEARRAY* objects = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
    ASSERT_NE(nullptr, objects);
    unknown.AddRef();
    static_cast<IUnknown**>(objects->pvData)[1] = &unknown;
    EXPECT_HR(S_OK, SafeArrayDestroy(objects));
    EXPECT_EQ(1u, unknown.refs);

    SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    ASSERT_NE(nullptr, variants);
    auto* items = static_cast<VARIANT*>(variants->pvData);
    dispatch.AddRef();
    items[0].vt = VT_DISPATCH;
    items[0].pdispVal = &dispatch;
    items[1].vt = VT_BSTR;
    items[1].bstrVal = SysAllocString(u"text");
    EXPECT_HR(S_OK, SafeArrayDestroy(variants));
    EXPECT_EQ(1u, dispatch.refs);

    // Destroying a null array succeeds.
    EXPECT_HR(S_OK, SafeArrayDestroy(nullptr));
}

TEST(SafeArray, ImpossibleArraysAndNullArgumentsAreRefused)
{
    // Types an array cannot hold, a last index past LONG, a size past the address range.
    EXPECT_EQ(nullptr, SafeArrayCreateVector(VT_EMPTY, 0, 1));
    EXPECT_EQ(nullptr, SafeArrayCreateVector(VT_NULL, 0, 1));
    EXPECT_EQ(nullptr, SafeArrayCreateVector(VT_I4 | VT_BYREF, 0, 1));
    // With 2 elements the last index would be LONG max + 1, which cannot be represented.
    EXPECT_EQ(nullptr, SafeArrayCreateVector(VT_I4, std::numeric_limits<LONG>::max(), 2));
    // ULONG max elements times the VARIANT size exceeds the address range.
    EXPECT_EQ(nullptr, SafeArrayCreateVector(VT_VARIANT, 0, std::numeric_limits<ULONG>::max()));
    // A single element at LONG max is allowed, because its upper bound equals its lower bound.
    SAFEARRAY* last = SafeArrayCreateVector(VT_I4, std::numeric_limits<LONG>::max(), 1);
    ASSERT_NE(nullptr, last);
    LONG upper = 0;
    EXPECT_HR(S_OK, SafeArrayGetUBound(last, 1, &upper));
    EXPECT_EQ(std::numeric_limits<LONG>::max(), upper);
    EXPECT_HR(E_INVALIDARG, SafeArrayGetUBound(last, 1, nullptr));
    EXPECT_HR(E_INVALIDARG, SafeArrayGetVartype(last, nullptr));
    SafeArrayDestroy(last);

    LONG bound = 0;
    VARTYPE vt = VT_EMPTY;
    // A null array reports zero dimensions, and the bound and type queries on it give
    // E_INVALIDARG.
    EXPECT_EQ(0u, SafeArrayGetDim(nullptr));
    EXPECT_HR(E_INVALIDARG, SafeArrayGetLBound(nullptr, 1, &bound));
    EXPECT_HR(E_INVALIDARG, SafeArrayGetUBound(nullptr, 1, &bound));
    EXPECT_HR(E_INVALIDARG, SafeArrayGetVartype(nullptr, &vt));
}

}  // namespace
