// The dialog demo program against servers registered in the test's registry: it ends well
// and draws every menu and sheet tab it promises, each a picture with something in it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/png.h"
#include "testing/support.h"

namespace {

// How many colours a picture holds, up to a limit.
size_t Colours(const qeltest::PngPixels& png, size_t enough)
{
    std::set<COLORREF> seen;
    for (int y = 0; y < png.height && seen.size() < enough; ++y)
        for (int x = 0; x < png.width && seen.size() < enough; ++x) seen.insert(png.At(x, y));
    return seen.size();
}

TEST(DialogDemoTest, DrawsTheMenusAndEveryTabOfTheSheets)
{
    ASSERT_EQ(0, qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / "QELSDK.so").string()}));
    ASSERT_EQ(0, qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / "QelIRDlgMgr.so").string()}));
    qeltest::TempDir dir;
    ASSERT_EQ(0, qeltest::RunProgram("qeldlgdemo", {dir.path().string()}));

    struct Picture {
        const char* name;
        int minWidth, minHeight;
    };
    const Picture sheets[] = {
        {"dialogs-3-analysis-settings-1-label", 300, 200},
        {"dialogs-3-analysis-settings-2-object-parameters", 300, 200},
        {"dialogs-3-analysis-settings-3-position", 300, 200},
        {"dialogs-5-image-settings-1-colors", 300, 200},
        {"dialogs-5-image-settings-2-isotherms", 300, 200},
        {"dialogs-5-image-settings-3-text-comments", 300, 200},
        {"dialogs-5-image-settings-4-object-parameters", 300, 200},
        {"dialogs-5-image-settings-5-new-images", 300, 200},
        {"dialogs-6-comments-playing", 300, 200},
    };
    const Picture others[] = {
        {"dialogs-1-view", 640, 480},
        {"dialogs-2-analysis-menu", 60, 60},
        {"dialogs-4-viewer-menu", 60, 150},
    };
    for (const Picture& p : sheets) {
        SCOPED_TRACE(p.name);
        qeltest::PngPixels png;
        ASSERT_TRUE(qeltest::ReadPng((dir / (std::string(p.name) + ".png")).string(), png));
        EXPECT_GE(png.width, p.minWidth);
        EXPECT_GE(png.height, p.minHeight);
        EXPECT_GE(Colours(png, 6), 6u) << "controls drawn, not a blank window";
    }
    for (const Picture& p : others) {
        SCOPED_TRACE(p.name);
        qeltest::PngPixels png;
        ASSERT_TRUE(qeltest::ReadPng((dir / (std::string(p.name) + ".png")).string(), png));
        EXPECT_GE(png.width, p.minWidth);
        EXPECT_GE(png.height, p.minHeight);
        EXPECT_GE(Colours(png, 3), 3u);
    }
}

}  // namespace
