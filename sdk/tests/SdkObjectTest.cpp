// The SDK object built in the test process: its interfaces, its parts and the methods
// that later work fills in.
#include <gtest/gtest.h>

#include "SdkTestSupport.h"
#include "TextOutMode.h"
#include "testing/support.h"

namespace {

using namespace sdktest;

// Every interface the object answers, in the order QueryInterface walks them.
const IID* const kInterfaces[] = {
    &IID_IQelIRSDK,   &IID_IDispatch,     &IID_IConnectionPointContainer,
    &IID_IQelEventMgr, &IID_IQelImage6,   &IID_IQelImage5,
    &IID_IQelImage4,  &IID_IQelImage3,    &IID_IQelImage2,
    &IID_IQelImage,   &IID_IQelSound2,    &IID_IQelSound,
    &IID_IQelAnalysis4, &IID_IQelAnalysis3, &IID_IQelAnalysis2,
    &IID_IQelAnalysis, &IID_IQelDib4,     &IID_IQelDib3,
    &IID_IQelDib2,    &IID_IQelDib,       &IID_IQelGUI3,
    &IID_IQelGUI2,    &IID_IQelGUI,       &IID_IQelPalette,
    &IID_IQelIsotherm,
};

TEST(SdkObjectTest, EveryInterfaceIsTheSameObject)
{
    Sdk sdk;
    CComPtr<IUnknown> identity;
    // The pointer returned for IID_IUnknown is the object's identity, and the loop requires each
    // interface in kInterfaces to lead back to that same pointer when asked for IID_IUnknown.
    ASSERT_HR(S_OK, sdk.Unknown()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    for (const IID* iid : kInterfaces) {
        CComPtr<IUnknown> itf;
        ASSERT_HR(S_OK, sdk.Unknown()->QueryInterface(*iid, reinterpret_cast<void**>(&itf)));
        CComPtr<IUnknown> back;
        ASSERT_HR(S_OK, itf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)));
        EXPECT_EQ(identity.p, back.p);
    }
}

TEST(SdkObjectTest, NumberedFamiliesShareOnePointer)
{
    Sdk sdk;
    // query releases its reference at once and returns only the raw pointer. The pointer stays
    // meaningful because sdk still holds the object, so comparing two results shows whether both
    // IIDs get the same interface pointer.
    auto query = [&](REFIID iid) {
        void* p = nullptr;
        EXPECT_HR(S_OK, sdk.Unknown()->QueryInterface(iid, &p));
        static_cast<IUnknown*>(p)->Release();
        return p;
    };
    // Each pair expects the lower-numbered interface checked to come back as the very pointer of
    // its family's highest number, and IDispatch as IQelIRSDK's.
    EXPECT_EQ(query(IID_IQelIRSDK), query(IID_IDispatch)) << "IDispatch is IQelIRSDK's";
    EXPECT_EQ(query(IID_IQelImage6), query(IID_IQelImage));
    EXPECT_EQ(query(IID_IQelImage6), query(IID_IQelImage3));
    EXPECT_EQ(query(IID_IQelSound2), query(IID_IQelSound));
    EXPECT_EQ(query(IID_IQelAnalysis4), query(IID_IQelAnalysis));
    EXPECT_EQ(query(IID_IQelDib4), query(IID_IQelDib2));
    EXPECT_EQ(query(IID_IQelGUI3), query(IID_IQelGUI));
}

TEST(SdkObjectTest, OtherInterfacesAreRefused)
{
    Sdk sdk;
    // p starts non-null so that the next check proves a refused query writes null into the out
    // pointer instead of leaving it untouched.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_HR(E_NOINTERFACE, sdk.Unknown()->QueryInterface(IID_IStream, &p));
    EXPECT_EQ(nullptr, p);
    // The event interface is refused here too; it is reached only through FindConnectionPoint, as
    // the next test shows.
    EXPECT_HR(E_NOINTERFACE, sdk.Unknown()->QueryInterface(IID__IQelMgrEvents, &p));
    // A null out pointer gives E_POINTER even for an interface the object does have.
    EXPECT_HR(E_POINTER, sdk.Unknown()->QueryInterface(IID_IQelIRSDK, nullptr));
}

TEST(SdkObjectTest, ConnectionPointsForBothEventInterfaces)
{
    Sdk sdk;
    CComPtr<IConnectionPointContainer> container;
    ASSERT_HR(S_OK, sdk.Unknown()->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
    // Each connection point must report back the same IID it was found by.
    for (const IID* iid : {&IID__IQelMgrEvents, &IID__IQelGUIEvents}) {
        CComPtr<IConnectionPoint> point;
        ASSERT_HR(S_OK, container->FindConnectionPoint(*iid, &point));
        IID got{};
        EXPECT_HR(S_OK, point->GetConnectionInterface(&got));
        EXPECT_EQ(*iid, got);
    }
    CComPtr<IConnectionPoint> none;
    // An interface the object does implement still has no connection point, so the answer is
    // CONNECT_E_NOCONNECTION.
    EXPECT_HR(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_IQelImage, &none));
}

TEST(SdkObjectTest, ResourceMgrIsNotImplemented)
{
    Sdk sdk;
    // &*sdk is the CQelIRSDK itself, and the static_cast makes the call go through its IQelIRSDK
    // base.
    EXPECT_HR(E_NOTIMPL, static_cast<IQelIRSDK*>(&*sdk)->put_ResourceMgr(nullptr));
}

TEST(SdkObjectTest, HwndForUpdatesIsKeptInTheDocument)
{
    Sdk sdk;
    // A fresh document holds no handle for updates.
    EXPECT_EQ(0, sdk->Document().GetHwndForUpdates());
    // The value needs more than 32 bits, so the check below passes only if nothing narrows it
    // between put_HWNDForUpdates and the document.
    const LONG_PTR hwnd = static_cast<LONG_PTR>(0x123456789ALL);
    EXPECT_HR(S_OK, static_cast<IQelIRSDK*>(&*sdk)->put_HWNDForUpdates(hwnd));
    EXPECT_EQ(hwnd, sdk->Document().GetHwndForUpdates());
}

TEST(SdkObjectTest, TextIsDrawnWithExtTextOut)
{
    // The test process must report ExtTextOutW as the text output mode.
    EXPECT_EQ(QelTextOutMode::ExtTextOutW, GetQelTextOutMode());
}

}  // namespace
