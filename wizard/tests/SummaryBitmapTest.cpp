// The page summary, pixel by pixel: the icons of the counted objects in their rows, their
// numbers beside them, the frame, and the page icon that makes a header page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SummaryBitmap.h"
#include "TemplateReader.h"
#include "WizardResources.h"
#include "win/gdi.h"
#include "win/text.h"
#include "win/window.h"

namespace {

// GetPixel returns a COLORREF, so these two constants let the tests compare colours exactly.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The pixels of a bitmap, read once.
struct Picture {
    // Both sizes stay 0, and pixels stays empty, when Read gets no bitmap or cannot query it.
    int width = 0;
    int height = 0;
    // Holds the pixels row by row, so pixel (x, y) sits at index y * width + x.
    std::vector<COLORREF> pixels;
    // Does no bounds check, so callers must keep 0 <= x < width and 0 <= y < height. The index is
    // computed in size_t.
    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Copies every pixel with GetPixel after selecting the bitmap into a memory DC. A null handle or a
// failed GetObjectW gives a 0 x 0 Picture.
Picture Read(HBITMAP bitmap)
{
    Picture p;
    BITMAP info{};
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return p;
    p.width = info.bmWidth;
    p.height = info.bmHeight;
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) p.pixels.push_back(GetPixel(dc, x, y));
    // The old object goes back before DeleteDC. A GDI bitmap can be selected into only one DC at a
    // time, so this frees it for the caller's later DeleteObject or Read.
    SelectObject(dc, old);
    DeleteDC(dc);
    return p;
}

// Loads the bitmap resource from the wizard module and reads it. If loading fails, Read returns 0
// x 0 and IconAt reports the wrong size instead of crashing.
Picture Icon(UINT id)
{
    const HBITMAP bitmap = LoadBitmapW(wizres::WizardModule(), MAKEINTRESOURCEW(id));
    Picture p = Read(bitmap);
    DeleteObject(bitmap);
    return p;
}

// The number as the summary writes it, alone on white: what its number column must hold.
Picture Number(int n, int width, int height, int x, int y)
{
    // The screen DC only provides the bitmap format, so it is released as soon as the compatible
    // bitmap and DC exist.
    const HDC screen = GetDC(nullptr);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    const HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT all{0, 0, width, height};
    // Starts from all white so the reference can be compared with the white summary background
    // pixel for pixel.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    // Writes the decimal digits in SYSTEM_FONT at (x, y), the same font and origin the summary is
    // expected to use.
    const std::u16string text = win::AnsiToWide(std::to_string(n));
    TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
    SelectObject(dc, oldFont);
    // Deselects the bitmap so that Read can select it into its own DC.
    SelectObject(dc, old);
    DeleteDC(dc);
    Picture p = Read(bitmap);
    DeleteObject(bitmap);
    return p;
}

// The 12 x 12 square at (x, y) of the summary equals the icon.
::testing::AssertionResult IconAt(const Picture& summary, UINT id, int x, int y)
{
    // A failed load, or an icon that is not kSummaryIconSize square, fails here before any pixel
    // comparison.
    const Picture icon = Icon(id);
    if (icon.width != wizres::kSummaryIconSize || icon.height != wizres::kSummaryIconSize)
        return ::testing::AssertionFailure() << "icon " << id << " is " << icon.width << "x" << icon.height;
    // Reports the first mismatch in icon coordinates. The square starts at (x, y) in the summary.
    for (int j = 0; j < icon.height; ++j)
        for (int i = 0; i < icon.width; ++i)
            if (summary.At(x + i, y + j) != icon.At(i, j))
                return ::testing::AssertionFailure() << "icon " << id << " differs at " << i << "," << j;
    return ::testing::AssertionSuccess();
}

// Columns [x0, x1) of rows [y0, y1) of the summary equal those of the reference.
::testing::AssertionResult SameArea(const Picture& summary, const Picture& reference, int x0, int x1, int y0, int y1)
{
    // Records whether the reference has any non-white pixel in the area. An all-white reference
    // would match any blank summary and prove nothing.
    bool ink = false;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if (summary.At(x, y) != reference.At(x, y))
                return ::testing::AssertionFailure() << "differs at " << x << "," << y;
            ink = ink || reference.At(x, y) != kWhite;
        }
    if (!ink) return ::testing::AssertionFailure() << "the reference has nothing there";
    return ::testing::AssertionSuccess();
}

// An empty range has nothing to check and returns true.
bool AllWhite(const Picture& p, int x0, int x1, int y0, int y1)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (p.At(x, y) != kWhite) return false;
    return true;
}

// Sets only the counts the summary reads. The IR places are default items and the photo paths are
// empty strings, one per photo.
void Fill(CTemplatePage& page, int ir, int photos, LONG tables, LONG profiles, LONG histograms)
{
    page.irPlaces.clear();
    for (int i = 0; i < ir; ++i) page.irPlaces.emplace_back();
    page.photoPaths.assign(static_cast<size_t>(photos), u"");
    page.numTables = tables;
    page.numProfiles = profiles;
    page.numHistograms = histograms;
}

TEST(SummaryBitmap, EachCountedKindHasItsRowInTheFixedOrder)
{
    const struct {
        const char* name;
        int ir, photos;
        LONG tables, profiles, histograms;
        std::vector<std::pair<UINT, int>> rows;  // icon and number, top to bottom
        // The isHeader value the page must get. Only the cases that count nothing expect 1.
        LONG header;
    } cases[] = {
        {"two viewers and a photo", 2, 1, 0, 0, 0, {{203, 2}, {204, 1}}, 0},
        {"only a result table", 0, 0, 1, 0, 0, {{210, 1}}, 0},
        {"everything", 3, 2, 4, 5, 12, {{203, 3}, {204, 2}, {210, 4}, {208, 5}, {209, 12}}, 0},
        {"graphs without places", 0, 0, 0, 1, 2, {{208, 1}, {209, 2}}, 0},
        {"nothing counted", 0, 0, 0, 0, 0, {{211, 0}}, 1},
        {"negative counters count nothing", 0, 0, -3, -1, -7, {{211, 0}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTemplatePage page;
        Fill(page, c.ir, c.photos, c.tables, c.profiles, c.histograms);
        // A nonzero return means success, and the new bitmap is left in page.summaryBitmap.
        EXPECT_NE(MakeSummaryBitmap(page, 48, 80, true), 0);
        ASSERT_NE(page.summaryBitmap, nullptr);
        EXPECT_EQ(page.isHeader, c.header);
        const Picture summary = Read(page.summaryBitmap);
        ASSERT_EQ(summary.width, 48);
        ASSERT_EQ(summary.height, 80);
        // The first row's icon is at y = 4 and each following row is 14 lower. For example, the
        // fifth row of "everything" starts at 4 + 4 * 14 = 60.
        int y = 4;
        for (const auto& [icon, number] : c.rows) {
            EXPECT_TRUE(IconAt(summary, icon, 15, y)) << "row at " << y;
            // A number of 0 marks the row of the page icon alone. Its whole number column, from x
            // = 28, must stay white.
            if (number > 0) {
                // The number at (32, y - 2); the frame covers the two right columns.
                EXPECT_TRUE(SameArea(summary, Number(number, 48, 80, 32, y - 2), 32, 46, y - 2, y + 12))
                    << "number of the row at " << y;
            } else {
                EXPECT_TRUE(AllWhite(summary, 28, 46, y - 2, y + 12)) << "the page icon has no number";
            }
            // 12 pixels of icon plus a 2-pixel gap.
            y += 14;
        }
        // Below the last row nothing is drawn.
        EXPECT_TRUE(AllWhite(summary, 2, 46, y, 78)) << "below " << y;
    }
}

// With a frame, the two outermost pixels of every edge are black and the third is white. Without
// one, those same corner pixels are white.
TEST(SummaryBitmap, TheFrameIsTwoPixelsOfBlackOrNone)
{
    CTemplatePage framed;
    Fill(framed, 1, 0, 0, 0, 0);
    ASSERT_NE(MakeSummaryBitmap(framed, 48, 80, true), 0);
    const Picture p = Read(framed.summaryBitmap);
    // Covers the corners, the inner corner pixels and points midway along each edge.
    for (const auto& [x, y] : {std::pair{0, 0}, {1, 1}, {47, 79}, {46, 78}, {0, 40}, {46, 40}, {24, 1}, {24, 78}})
        EXPECT_EQ(p.At(x, y), kBlack) << x << "," << y;
    for (const auto& [x, y] : {std::pair{2, 2}, {45, 77}, {2, 40}, {45, 2}})
        EXPECT_EQ(p.At(x, y), kWhite) << x << "," << y;

    CTemplatePage plain;
    Fill(plain, 1, 0, 0, 0, 0);
    ASSERT_NE(MakeSummaryBitmap(plain, 48, 80, false), 0);
    const Picture q = Read(plain.summaryBitmap);
    for (const auto& [x, y] : {std::pair{0, 0}, {1, 1}, {47, 79}, {46, 78}})
        EXPECT_EQ(q.At(x, y), kWhite) << x << "," << y;
    // The icon keeps its place at (15, 4) without the frame, so the frame does not shift the
    // content.
    EXPECT_TRUE(IconAt(q, 203, 15, 4));
}

// For 60 x 40 the icon column is 60 / 2 - 9 = 21 and the number column is 60 - 60 / 3 = 40. The
// same formulas give 15 and 32 for the 48 x 80 of the other tests.
TEST(SummaryBitmap, OtherSizesMoveTheColumns)
{
    // x = w / 2 - 9 for the icons, w - w / 3 for the numbers.
    CTemplatePage page;
    Fill(page, 0, 1, 0, 0, 0);
    ASSERT_NE(MakeSummaryBitmap(page, 60, 40, true), 0);
    const Picture p = Read(page.summaryBitmap);
    ASSERT_EQ(p.width, 60);
    ASSERT_EQ(p.height, 40);
    EXPECT_TRUE(IconAt(p, 204, 21, 4));
    // The row is at y = 4, so the number area runs from y - 2 = 2 to 16, and its columns stop at
    // 58, before the two-pixel frame.
    EXPECT_TRUE(SameArea(p, Number(1, 60, 40, 40, 2), 40, 58, 2, 16));
}

TEST(SummaryBitmap, MakingItAgainReplacesTheOldBitmap)
{
    CTemplatePage page;
    Fill(page, 1, 0, 0, 0, 0);
    ASSERT_NE(MakeSummaryBitmap(page, 48, 80, true), 0);
    const HBITMAP first = page.summaryBitmap;
    // The second fill counts nothing, so the new summary must show only the page icon and mark the
    // page as a header.
    Fill(page, 0, 0, 0, 0, 0);
    ASSERT_NE(MakeSummaryBitmap(page, 48, 80, true), 0);
    EXPECT_NE(page.summaryBitmap, first);
    BITMAP info{};
    // GetObjectW fails on a deleted handle, which shows the first bitmap was deleted.
    EXPECT_EQ(GetObjectW(first, sizeof info, &info), 0) << "the first summary is deleted";
    EXPECT_EQ(page.isHeader, 1);
    EXPECT_TRUE(IconAt(Read(page.summaryBitmap), 211, 15, 4));
}

}  // namespace
