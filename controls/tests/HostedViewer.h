// A viewer hosted in the OLE test container, in place, showing the demo's warm spot: what the
// drawing and input tests start from.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "QelIRViewer.h"
#include "TablesRig.h"
#include "ViewerTestAccess.h"
#include "ViewerTesting.h"
#include "testing/support.h"
#include "win/gdi.h"
#include "win/text.h"
#include "win/window.h"

namespace viewertest {

inline bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline ::testing::AssertionResult RectIs(const RECT& expected, const RECT& actual)
{
    if (SameRect(expected, actual)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected {" << expected.left << ", " << expected.top << ", "
                                         << expected.right << ", " << expected.bottom << "}, got {" << actual.left
                                         << ", " << actual.top << ", " << actual.right << ", " << actual.bottom << "}";
}

// A hosted, active viewer showing the demo's warm spot.
class HostedViewer : public viewertest::ViewerTest {
protected:
    void SetUp() override
    {
        viewertest::ViewerTest::SetUp();
        BeforeActivation();
        ASSERT_HR(S_OK, host.Create());
        ASSERT_HR(S_OK, host.Activate());
        ASSERT_NE(nullptr, host.Window());
        rig = std::make_unique<tablestest::TablesRig>(host.Sdk(), tablestest::DemoImage("warm-spot.fff"),
                                                      "warm-spot.fff");
    }
    void TearDown() override
    {
        rig.reset();
        host.Remove();
    }
    // What a suite sets up in the test's registry before the viewer's window exists.
    virtual void BeforeActivation() {}
    CQelIRViewer& V() { return *host.Object(); }
    HWND Window() { return host.Window(); }
    // A paint of the whole window, now.
    void Paint() { RedrawWindow(Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }
    COLORREF Pixel(int x, int y)
    {
        HDC dc = GetDC(Window());
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(Window(), dc);
        return c;
    }
    // The window's pixels as a PNG in the test's folder.
    std::filesystem::path Snapshot(const std::string& name)
    {
        const std::filesystem::path path = dir / (name + ".png");
        HDC dc = GetDC(Window());
        EXPECT_HR(S_OK, win::WriteBitmapPng(dc, win::Utf8ToWide(path.string()).c_str()));
        ReleaseDC(Window(), dc);
        return path;
    }
    RECT Client()
    {
        RECT r{};
        GetClientRect(Window(), &r);
        return r;
    }

    qeltest::TempDir dir;
    viewertest::ViewerHost host;
    std::unique_ptr<tablestest::TablesRig> rig;
};

}  // namespace viewertest
