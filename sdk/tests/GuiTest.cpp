// The GUI component as far as it exists now: the element list, repaint requests and the
// part of Draw that concerns them.
#include <gtest/gtest.h>

#include "SdkTestSupport.h"
#include "testing/support.h"

namespace {

using namespace sdktest;

TEST(GuiTest, ElementsFollowConstructionOrder)
{
    Sdk sdk;
    CClientList& list = *sdk->Gui().GetElementList();
    const LONG expected[] = {COMP_EVENTMGR, COMP_DIB, COMP_SCALESLIDER, COMP_ANALYSIS};
    ASSERT_EQ(std::size(expected), list.GetCount());
    size_t i = 0;
    for (CClient* element = list.GetFirst(); element; element = list.GetNext(), ++i) {
        ASSERT_LT(i, std::size(expected));
        EXPECT_EQ(expected[i], element->GetOwner()->GetComponentId()) << i;
        EXPECT_EQ(&list, element->GetRegistry());
    }
    EXPECT_EQ(std::size(expected), i);
}

TEST(GuiTest, BaseElementHandlesNothing)
{
    Sdk sdk;
    CGuiElement element(&sdk->Gui(), nullptr);
    const POINT pt{10, 20};
    EXPECT_EQ(0, element.HitTest(pt));
    EXPECT_EQ(0, element.OnLButtonDown(pt, 1, 0));
    EXPECT_EQ(0, element.OnLButtonUp(pt, 1, 0));
    EXPECT_EQ(0, element.OnLButtonDblClk(pt, 1, 0));
    EXPECT_EQ(0, element.OnMouseMove(pt, 1, 0));
    EXPECT_EQ(0, element.OnRButtonDblClk(pt, 1, 0));
    EXPECT_EQ(0, element.OnRButtonDown(pt, 1, 0));
    EXPECT_EQ(0, element.OnRButtonUp(pt, 1, 0));
    EXPECT_EQ(0, element.OnMouseHover(pt, 1, 0));
    EXPECT_EQ(0, element.OnKeyUp(13, 0, 0));
    EXPECT_EQ(0, element.OnKeyDown(13, 0, 0));
    EXPECT_EQ(5u, sdk->Gui().GetElementList()->GetCount()) << "registered at the end of the list";
}

class GuiEventsTest : public ::testing::Test {
protected:
    GuiEventsTest() { cookie = Advise(sdk.Unknown(), IID__IQelGUIEvents, &sink); }
    ~GuiEventsTest() override { Unadvise(sdk.Unknown(), IID__IQelGUIEvents, cookie); }
    IQelGUI3* Gui() { return &sdk->Gui(); }

    Sdk sdk;
    GuiEventsSink sink;
    DWORD cookie = 0;
    int dc = 0;
};

TEST_F(GuiEventsTest, InvalidateViewIsCoalescedUntilDraw)
{
    sdk->Gui().InvalidateView(nullptr);
    const RECT part{1, 2, 3, 4};
    sdk->Gui().InvalidateView(&part);
    EXPECT_EQ(1u, sink.Invalidates());
    EXPECT_TRUE(sdk->Gui().IsInvalidated());

    LONG error = -1;
    ASSERT_HR(S_OK, Gui()->Draw(reinterpret_cast<LONG_PTR>(&dc), 0, 0, 640, 480, &error));
    EXPECT_EQ(0, error);
    EXPECT_FALSE(sdk->Gui().IsInvalidated());
    sdk->Gui().InvalidateView(&part);
    EXPECT_EQ(2u, sink.Invalidates());
}

TEST_F(GuiEventsTest, WithAdviseClientsOffTheRequestWaitsForDraw)
{
    IQelEventMgr* evm = &sdk->EventMgr();
    ASSERT_HR(S_OK, evm->put_AdviseClients(0));
    sdk->Gui().InvalidateView(nullptr);
    EXPECT_EQ(0u, sink.Invalidates());
    EXPECT_TRUE(sdk->Gui().IsInvalidated());
    ASSERT_HR(S_OK, evm->put_AdviseClients(1));
    sdk->Gui().InvalidateView(nullptr);
    EXPECT_EQ(0u, sink.Invalidates()) << "the swallowed request still counts until the next Draw";
    LONG error = -1;
    ASSERT_HR(S_OK, Gui()->Draw(reinterpret_cast<LONG_PTR>(&dc), 0, 0, 1, 1, &error));
    sdk->Gui().InvalidateView(nullptr);
    EXPECT_EQ(1u, sink.Invalidates());
}

TEST_F(GuiEventsTest, DrawRefusesNullPointers)
{
    sdk->Gui().InvalidateView(nullptr);
    LONG error = -1;
    EXPECT_HR(E_POINTER, Gui()->Draw(0, 0, 0, 10, 10, &error));
    EXPECT_EQ(-1, error);
    EXPECT_HR(E_POINTER, Gui()->Draw(reinterpret_cast<LONG_PTR>(&dc), 0, 0, 10, 10, nullptr));
    EXPECT_TRUE(sdk->Gui().IsInvalidated()) << "a refused Draw clears nothing";
}

TEST(GuiTest, PerformanceTextStartsAtZero)
{
    Sdk sdk;
    EXPECT_EQ(u"0 Hz", sdk->Gui().GetPerformanceText());
}

}  // namespace
