// The metafile wrapper: printing, recording through the metafile while the target device
// answers the coordinate questions and takes the viewport, and playing the picture back.
#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qeldc/QelDC.h"

#include "Bitmap.h"

namespace {

using qeldctest::BitmapDC;
using qeldctest::kBlack;

// Fill colour of the recorded solid rectangle, counted pixel by pixel after playback.
constexpr COLORREF kRed = RGB(255, 0, 0);

// Lists each record's function in record order; a failed read fails the current test through
// EXPECT_TRUE.
std::vector<win::MetaFunction> functions(HMETAFILE metafile)
{
    std::vector<win::MetaRecord> records;
    EXPECT_TRUE(win::GetMetaFileRecords(metafile, records));
    std::vector<win::MetaFunction> names;
    for (const auto& record : records) names.push_back(record.function);
    return names;
}

// Whether any entry of the list is the function; order and repeats do not matter.
bool has(const std::vector<win::MetaFunction>& names, win::MetaFunction function)
{
    return std::find(names.begin(), names.end(), function) != names.end();
}

// SetUp gives each test a fresh display context to use as the target device, and TearDown deletes
// it after the test.
class QelMetaFileDCTest : public ::testing::Test {
protected:
    void SetUp() override { display = win::CreateDisplayDC(); }
    void TearDown() override { ::DeleteDC(display); }
    HDC display = nullptr;
};

TEST_F(QelMetaFileDCTest, IsPrintingAndStartsWithoutContexts)
{
    // The SDK reads a metafile wrapper's fields as any other wrapper's.
    static_assert(sizeof(CQelMetaFileDC) == sizeof(CQelDC));
    // The wrapper reports printing through its CQelDC base even before Create gives it a recording
    // context.
    CQelMetaFileDC dc;
    CQelDC& base = dc;
    EXPECT_TRUE(base.IsPrinting());
    EXPECT_EQ(nullptr, dc.m_hDC);
    // Close before Create has no metafile to hand over and returns null.
    EXPECT_EQ(nullptr, dc.Close());
    ASSERT_TRUE(dc.Create());
    EXPECT_NE(nullptr, dc.m_hDC);
    // Create sets no target device: m_hAttribDC stays null until SetAttribDC is given one.
    EXPECT_EQ(nullptr, dc.m_hAttribDC);
    EXPECT_FALSE(dc.Create());  // one metafile at a time
    // Close ends the recording, clears m_hDC and hands the metafile to the caller, who deletes it;
    // a second Close returns null.
    HMETAFILE metafile = dc.Close();
    EXPECT_NE(nullptr, metafile);
    EXPECT_EQ(nullptr, dc.m_hDC);
    EXPECT_EQ(nullptr, dc.Close());
    EXPECT_TRUE(::DeleteMetaFile(metafile));
}

TEST_F(QelMetaFileDCTest, TakesAnAttributeContextOnlyWhenItIsNotTheMetafile)
{
    CQelMetaFileDC dc;
    ASSERT_TRUE(dc.Create());
    CQelDC& base = dc;
    // The metafile's own handle is refused as its target device, so m_hAttribDC stays null.
    base.SetAttribDC(dc.m_hDC);
    EXPECT_EQ(nullptr, dc.m_hAttribDC);
    base.SetAttribDC(display);
    EXPECT_EQ(display, dc.m_hAttribDC);
    // Refusing the own handle leaves an earlier target in place rather than clearing it.
    base.SetAttribDC(dc.m_hDC);
    EXPECT_EQ(display, dc.m_hAttribDC);
    base.ReleaseAttribDC();
    EXPECT_EQ(nullptr, dc.m_hAttribDC);
}

TEST_F(QelMetaFileDCTest, ViewportGoesToTheTargetDeviceAndConversionsUseIt)
{
    CQelMetaFileDC dc;
    ASSERT_TRUE(dc.Create());
    CQelDC& base = dc;
    base.SetAttribDC(display);
    base.SetMapMode(MM_ANISOTROPIC);
    base.SetWindowExt(100, 100);
    // The viewport calls go to the target device. Extent 50 by -50 scaled by 2/1 gives 100 by
    // -100, and origin 7, 9 offset by 1, 1 gives 8, 10, which is what the display then reports.
    base.SetViewportExt(50, -50);
    base.SetViewportOrg(7, 9);
    base.OffsetViewportOrg(1, 1);
    base.ScaleViewportExt(2, 1, 2, 1);
    SIZE viewport{};
    ::GetViewportExtEx(display, &viewport);
    EXPECT_EQ(100, viewport.cx);
    EXPECT_EQ(-100, viewport.cy);
    POINT origin{};
    ::GetViewportOrgEx(display, &origin);
    EXPECT_EQ(8, origin.x);
    EXPECT_EQ(10, origin.y);
    // Device (8, 10) is the logical origin on the target device; y grows upward.
    RECT rect{8, 10, 108, 110};
    // Window extent 100 over viewport extent 100 and -100 is one logical unit per pixel with y
    // flipped. So device (8, 10) maps to (0, 0), and (108, 110) maps to (100, -100).
    EXPECT_TRUE(dc.DPtoLP(&rect));
    EXPECT_EQ(0, rect.left);
    EXPECT_EQ(0, rect.top);
    EXPECT_EQ(100, rect.right);
    EXPECT_EQ(-100, rect.bottom);
    base.ReleaseAttribDC();

    // The map mode and window extent are recorded. None of the four viewport calls reach the
    // metafile, because the target device took them.
    HMETAFILE metafile = dc.Close();
    const std::vector<win::MetaFunction> names = functions(metafile);
    EXPECT_TRUE(has(names, win::MetaFunction::SetMapMode));
    EXPECT_TRUE(has(names, win::MetaFunction::SetWindowExtEx));
    EXPECT_FALSE(has(names, win::MetaFunction::SetViewportExtEx));
    EXPECT_FALSE(has(names, win::MetaFunction::SetViewportOrgEx));
    EXPECT_FALSE(has(names, win::MetaFunction::OffsetViewportOrgEx));
    EXPECT_FALSE(has(names, win::MetaFunction::ScaleViewportExtEx));
    ::DeleteMetaFile(metafile);
}

TEST_F(QelMetaFileDCTest, WithoutATargetDeviceTheViewportIsRecorded)
{
    CQelMetaFileDC dc;
    ASSERT_TRUE(dc.Create());
    CQelDC& base = dc;
    base.SetMapMode(MM_ANISOTROPIC);
    // With no target device, the viewport call is written to the metafile.
    base.SetViewportExt(20, 20);
    HMETAFILE metafile = dc.Close();
    EXPECT_TRUE(has(functions(metafile), win::MetaFunction::SetViewportExtEx));
    ::DeleteMetaFile(metafile);
}

TEST_F(QelMetaFileDCTest, RecordedDrawingPlaysBackAtThePlayersScale)
{
    CQelMetaFileDC dc;
    ASSERT_TRUE(dc.Create());
    CQelDC& base = dc;
    base.SetAttribDC(display);
    base.SetMapMode(MM_ANISOTROPIC);
    // Window and viewport extents of 50 give the conversions a 1:1 scale. Only the window extent
    // is recorded, so the player decides the viewport.
    base.SetWindowExt(50, 50);
    base.SetViewportExt(50, 50);
    dc.FillSolidRect(RECT{5, 5, 15, 10}, kRed);
    // The null brush leaves the rectangle hollow, so its inside keeps the background; the old
    // brush goes back before Close.
    HGDIOBJ oldBrush = dc.SelectObject(::GetStockObject(NULL_BRUSH));
    dc.Rectangle(20, 20, 30, 30);
    const POINT line[] = {{40, 0}, {40, 45}};
    dc.Polyline(line, 2);
    dc.SelectObject(oldBrush);
    base.ReleaseAttribDC();
    HMETAFILE metafile = dc.Close();
    ASSERT_NE(nullptr, metafile);

    // Played into a 100 x 100 picture: two pixels to a unit.
    BitmapDC picture(100, 100);
    ::SetMapMode(picture.dc.m_hDC, MM_ANISOTROPIC);
    ::SetViewportExtEx(picture.dc.m_hDC, 100, 100, nullptr);
    // Window extent 50 from the metafile over the player's viewport of 100 gives two pixels per
    // unit, so the fill 5..15 by 5..10 becomes pixels 10..30 by 10..20.
    EXPECT_TRUE(::PlayMetaFile(picture.dc.m_hDC, metafile));
    ::SetMapMode(picture.dc.m_hDC, MM_TEXT);
    // 20 by 10 pixels are red. Column 29 is the last red one, and 30 lies outside because the
    // right edge is exclusive.
    EXPECT_EQ(20 * 10, picture.count(kRed));
    EXPECT_EQ(kRed, picture.at(10, 10));
    EXPECT_EQ(kRed, picture.at(29, 19));
    EXPECT_NE(kRed, picture.at(30, 19));
    // The rectangle's outline at 40 and the line at 80 pixels.
    EXPECT_EQ(kBlack, picture.at(40, 50));
    // Units 20..30 become pixels 40..60, so pixel 50 lies inside the hollow rectangle and is not
    // drawn on.
    EXPECT_NE(kBlack, picture.at(50, 50));
    // The line at unit x 40 from y 0 to 45 covers pixel x 80 for y 0 to 90, so (80, 40) lies on
    // it.
    EXPECT_EQ(kBlack, picture.at(80, 40));
    ::DeleteMetaFile(metafile);
}

TEST_F(QelMetaFileDCTest, AMetafileNotClosedIsDiscardedWithTheWrapper)
{
    auto dc = std::make_unique<CQelMetaFileDC>();
    ASSERT_TRUE(dc->Create());
    dc->Rectangle(0, 0, 4, 4);
    HDC recording = dc->m_hDC;
    // Destroying the wrapper without Close deletes the recording context, which GetObjectType then
    // reports as no object (0).
    dc.reset();
    EXPECT_EQ(0u, ::GetObjectType(recording));
}

}  // namespace
