// The generated declarations keep the IDL's vtable order: callers in other modules reach
// a method by its slot, so a member out of place would call the wrong method.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "QELSDK.h"
#include "SampleObjects.h"
#include "testing/support.h"
#include "testing/vtable.h"

namespace {

using qeltest::Slot;

// IUnknown takes slots 0 to 2, IDispatch 3 to 6.
constexpr std::ptrdiff_t kFirstDual = 7;
constexpr std::ptrdiff_t kFirstPlain = 3;

TEST(VtableTest, SampleMembersStandInDeclarationOrder)
{
    EXPECT_EQ(0, Slot(&ISample2::QueryInterface));
    EXPECT_EQ(6, Slot(&ISample2::Invoke));
    EXPECT_EQ(kFirstDual + 0, Slot(&ISample2::Combine));
    EXPECT_EQ(kFirstDual + 1, Slot(&ISample2::Order));
    EXPECT_EQ(kFirstDual + 2, Slot(&ISample2::get_Level));
    EXPECT_EQ(kFirstDual + 3, Slot(&ISample2::put_Level));
    EXPECT_EQ(kFirstDual + 4, Slot(&ISample2::Exchange));
    EXPECT_EQ(kFirstDual + 8, Slot(&ISample2::Nothing));
    // The derived interface continues after its base.
    EXPECT_EQ(kFirstDual + 9, Slot(&ISample2::Later));
    EXPECT_EQ(kFirstDual + 10, Slot(&ISample2::get_Name));
    EXPECT_EQ(kFirstDual + 11, Slot(&ISample2::put_Name));
    EXPECT_EQ(kFirstDual + 12, Slot(&ISample2::Peer));
    EXPECT_EQ(kFirstDual + 13, Slot(&ISample2::get_Tint));
    EXPECT_EQ(kFirstDual + 14, Slot(&ISample2::put_Tint));
    EXPECT_EQ(kFirstPlain + 0, Slot(&IPlain::Add));
    EXPECT_EQ(kFirstPlain + 1, Slot(&IPlain::get_Size));
}

TEST(VtableTest, ADerivedPointerCallsTheBaseMethod)
{
    idltest::SampleObject obj;
    ISample2* derived = &obj;
    ISample* base = derived;
    LONG code = 0;
    EXPECT_HR(S_OK, derived->Order(4, 5, 6, &code));
    EXPECT_EQ(456, code);
    EXPECT_HR(S_OK, base->put_Level(12));
    LONG level = 0;
    EXPECT_HR(S_OK, derived->get_Level(&level));
    EXPECT_EQ(12, level);
    EXPECT_EQ((std::vector<std::string>{"Order(4,5,6)", "put_Level(12)", "get_Level"}), obj.calls);
}

TEST(VtableTest, SdkFamiliesKeepTheirOrder)
{
    EXPECT_EQ(kFirstDual + 0, Slot(&IQelIRSDK::PersistStreamLoad));
    EXPECT_EQ(kFirstDual + 2, Slot(&IQelIRSDK::put_HWNDForUpdates));
    EXPECT_EQ(kFirstDual + 4, Slot(&IQelIRSDK::GetVersion));
    // IQelImage has 68 slots (50 ids, 18 of them properties with get and put), IQelImage2
    // 5, IQelImage3 20, IQelImage4 2, IQelImage5 6.
    EXPECT_EQ(kFirstDual + 0, Slot(&IQelImage6::OpenImgFile));
    EXPECT_EQ(kFirstDual + 67, Slot(&IQelImage6::get_CurOutputTypeAndTUnit));
    EXPECT_EQ(kFirstDual + 68, Slot(&IQelImage6::GetRefValue));
    EXPECT_EQ(kFirstDual + 73, Slot(&IQelImage6::GetMinMaxEmissivity));
    EXPECT_EQ(kFirstDual + 92, Slot(&IQelImage6::put_DisableItems));
    EXPECT_EQ(kFirstDual + 93, Slot(&IQelImage6::get_ImageDescription));
    EXPECT_EQ(kFirstDual + 101, Slot(&IQelImage6::Turn));
    EXPECT_EQ(kFirstDual + 103, Slot(&IQelImage6::put_UserComment));
    // The put of DisableSelect stands before its get.
    EXPECT_EQ(kFirstDual + 49, Slot(&IQelAnalysis4::put_DisableSelect));
    EXPECT_EQ(kFirstDual + 50, Slot(&IQelAnalysis4::get_DisableSelect));
    EXPECT_EQ(kFirstDual + 15, Slot(&IQelGUI3::KeyDown));
    EXPECT_EQ(kFirstDual + 5, Slot(&IQelSound2::SetOwnerHwnd));
    EXPECT_EQ(kFirstDual + 0, Slot(&IQelDib4::AddISO));
    EXPECT_EQ(kFirstDual + 38, Slot(&IQelDib4::get_ShowCommentIcon));
    // The vtable-only interfaces follow IUnknown directly.
    EXPECT_EQ(kFirstPlain + 0, Slot(&IQelPalette::LoadFromFile));
    EXPECT_EQ(kFirstPlain + 14, Slot(&IQelPalette::get_NumberOfColors));
    EXPECT_EQ(kFirstPlain + 0, Slot(&IQelIsotherm::Add));
    EXPECT_EQ(kFirstPlain + 18, Slot(&IQelIsotherm::SetTemp));
}

}  // namespace
