/*
 * Renders a template page's summary into an off-screen bitmap and hangs it on the page. Draw
 * creates a screen-compatible bitmap and two memory DCs, one to draw into and one to blit icons
 * from. It fills the bitmap white, inside a black frame when asked, then writes one row per
 * positive count: the count's icon and its number. When no count is positive it draws the page
 * icon instead. MakeSummaryBitmap gathers the counts from a CTemplatePage, frees the page's
 * previous bitmap, stores the new one and marks the page a header when only the page icon was
 * drawn.
 */
#include "SummaryBitmap.h"

#include <string>

#include "TemplateReader.h"
#include "WizardResources.h"
#include "win/text.h"
#include "win/window.h"

namespace {

// The places of a summary: the icon column left of the middle, the numbers in the last
// third, a row every 14 pixels from 4 down.
constexpr int kFirstRowY = 4;
// With five rows the tops fall at 4, 18, 32, 46 and 60, so at a height of 80 the last 12-pixel
// icon ends at 72, inside a 2-pixel frame.
constexpr int kRowStep = 14;
// The number's text starts 2 pixels above its icon's top, at y - 2.
constexpr int kNumberRaise = 2;

// Copies the 12 x 12 icon of the wizard's resources to (x, y); false when it is missing.
bool DrawIcon(HDC dc, HDC iconDc, UINT id, int x, int y)
{
    // The icon is loaded on each call and deleted after the blit. It is selected out of iconDc
    // first, because a bitmap still selected into a DC should not be deleted.
    const HBITMAP icon = LoadBitmapW(wizres::WizardModule(), MAKEINTRESOURCEW(id));
    if (!icon) return false;
    const HGDIOBJ old = SelectObject(iconDc, icon);
    const BOOL done = BitBlt(dc, x, y, wizres::kSummaryIconSize, wizres::kSummaryIconSize, iconDc, 0, 0, SRCCOPY);
    SelectObject(iconDc, old);
    DeleteObject(icon);
    return done != FALSE;
}

}  // namespace

namespace summary {

// Both outputs are reset first, so every null return leaves header false and filled 0.
HBITMAP Draw(const Counts& counts, int width, int height, bool border, bool& header, int& filled)
{
    header = false;
    filled = 0;
    if (width <= 0 || height <= 0) return nullptr;
    const HDC screen = GetDC(nullptr);
    if (!screen) return nullptr;
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    // Each object is only created when the one before it was, so the single check of iconDc below
    // covers all three failures.
    const HDC dc = bitmap ? CreateCompatibleDC(screen) : nullptr;
    const HDC iconDc = dc ? CreateCompatibleDC(screen) : nullptr;
    // The screen DC only serves as the model for the compatible objects and is released before any
    // drawing.
    ReleaseDC(nullptr, screen);
    if (!iconDc) {
        if (dc) DeleteDC(dc);
        if (bitmap) DeleteObject(bitmap);
        return nullptr;
    }
    // Drawing on dc now lands in bitmap; oldBitmap is put back before dc is deleted, so the
    // returned bitmap is no longer selected anywhere.
    const HGDIOBJ oldBitmap = SelectObject(dc, bitmap);

    const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const auto white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    const RECT all{0, 0, width, height};
    if (border) {
        FillRect(dc, &all, black);
        const RECT inside{2, 2, width - 2, height - 2};
        // filled takes the white fill's result, non-zero on success; the black fill's result is
        // not kept.
        filled = FillRect(dc, &inside, white);
    } else {
        filled = FillRect(dc, &all, white);
    }

    // For a width of 48 the icons start at x = 15 and the numbers at tx = 48 - 16 = 32.
    const int x = width / 2 - 9;
    const int tx = width - width / 3;
    int y = kFirstRowY;
    const HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    const struct {
        int count;
        UINT icon;
    } rows[] = {
        {counts.irImages, wizres::kIrImageBitmap},   {counts.photos, wizres::kPhotoBitmap},
        {counts.tables, wizres::kTableBitmap},       {counts.profiles, wizres::kProfileBitmap},
        {counts.histograms, wizres::kHistogramBitmap},
    };
    bool drawn = false;
    for (const auto& row : rows) {
        // Rows close up: with no IR images and no photos, a page with 2 tables gets its table row
        // at y = 4.
        if (row.count <= 0) continue;
        DrawIcon(dc, iconDc, row.icon, x, y);
        const std::u16string number = win::AnsiToWide(std::to_string(row.count));
        TextOutW(dc, tx, y - kNumberRaise, number.c_str(), static_cast<int>(number.size()));
        y += kRowStep;
        drawn = true;
    }
    // The page icon goes in the first row's place only when no count was positive.
    if (!drawn) {
        DrawIcon(dc, iconDc, wizres::kHeaderPageBitmap, x, y);
        header = true;
    }
    // Font and bitmap are restored before the DCs are deleted. The stock font needs no deleting.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteDC(iconDc);
    DeleteDC(dc);
    return bitmap;
}

}  // namespace summary

int MakeSummaryBitmap(CTemplatePage& page, int width, int height, bool border)
{
    // A summary made again replaces the old one rather than losing its handle.
    if (page.summaryBitmap) DeleteObject(page.summaryBitmap);
    page.summaryBitmap = nullptr;
    summary::Counts counts;
    counts.irImages = static_cast<int>(page.NumIR());
    counts.photos = static_cast<int>(page.NumPhotos());
    counts.tables = static_cast<int>(page.numTables);
    counts.profiles = static_cast<int>(page.numProfiles);
    counts.histograms = static_cast<int>(page.numHistograms);
    bool header = false;
    int filled = 0;
    page.summaryBitmap = summary::Draw(counts, width, height, border, header, filled);
    if (header) page.isHeader = 1;
    // Draw's fill result, which is 0 whenever no bitmap was made.
    return filled;
}
