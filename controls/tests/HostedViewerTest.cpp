// The IR viewer in the control-hosting window, as a program of its own hosts one (the AVI
// export wizard): made by its program id while the window is made, filling the window and
// following its size, reported to the add-in, and gone with the window; no window at all
// when the viewer cannot be made.
#include <gtest/gtest.h>

#include "ViewerTesting.h"
#include "ole/host.h"
#include "testing/support.h"

namespace {

class HostedViewerTest : public viewertest::ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        ASSERT_TRUE(ole::InitControlHosting());
    }
    HWND host()
    {
        return CreateWindowExW(0, ole::kControlHostClass, u"QelGraphics.QelIRViewer.1", WS_CHILD | WS_VISIBLE, 8, 8,
                               400, 300, parent.window, nullptr, nullptr, nullptr);
    }

    oletest::Container parent;
};

TEST_F(HostedViewerTest, TheViewerLivesAndDiesWithItsHostWindow)
{
    viewertest::RecordingAddIn addIn;
    ASSERT_TRUE(addIn.Registered());
    const HWND h = host();
    ASSERT_TRUE(h) << qeltest::HResultText(ole::LastControlHostResult());

    CComPtr<IUnknown> control;
    ASSERT_HR(S_OK, ole::GetHostedControl(h, &control));
    CComQIPtr<IQelIRViewer3> viewer{static_cast<IUnknown*>(control.p)};
    ASSERT_TRUE(viewer);
    SHORT created = 0;
    ASSERT_HR(S_OK, viewer->get_WindowCreated(&created));
    EXPECT_EQ(1, created);
    ASSERT_EQ(1u, addIn.Reports().size());
    CComPtr<IUnknown> reported;
    addIn.Reports()[0]->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&reported));
    EXPECT_EQ(control.p, reported.p);

    const HWND window = GetWindow(h, GW_CHILD);
    ASSERT_TRUE(window);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(400, client.right);
    EXPECT_EQ(300, client.bottom);
    MoveWindow(h, 8, 8, 500, 250, TRUE);
    GetClientRect(window, &client);
    EXPECT_EQ(500, client.right);
    EXPECT_EQ(250, client.bottom);
    SIZEL extent{};
    CComQIPtr<IOleObject> object{static_cast<IUnknown*>(control.p)};
    ASSERT_HR(S_OK, object->GetExtent(DVASPECT_CONTENT, &extent));
    EXPECT_EQ(ole::PixelsToHimetric(500), extent.cx);
    EXPECT_EQ(ole::PixelsToHimetric(250), extent.cy);

    viewertest::ViewerEventRecorder events;
    ASSERT_HR(S_OK, events.Connect(viewer));
    LONG id = 0;
    viewer->get_IRIdentifier(&id);
    DestroyWindow(h);
    EXPECT_EQ(std::vector<std::string>{"Destroyed " + std::to_string(id)}, events.LinesOf("Destroyed"));
    events.Disconnect();
    ASSERT_HR(S_OK, viewer->get_WindowCreated(&created));
    EXPECT_EQ(0, created);
}

TEST_F(HostedViewerTest, WithoutTheTableManagerServerNoWindowIsMade)
{
    viewertest::UnregisterTableManager();
    EXPECT_EQ(nullptr, host());
    EXPECT_TRUE(FAILED(ole::LastControlHostResult()));
    EXPECT_EQ(nullptr, GetWindow(parent.window, GW_CHILD));
}

}  // namespace
