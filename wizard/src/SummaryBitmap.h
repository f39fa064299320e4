// The page summary: a small picture per template page with an icon and the number of each
// kind of object on it (IR images, photos, result tables, profiles, histograms), or a page
// icon for a page without any, which also marks the page as a header page.
#pragma once

#include "win/gdi.h"

class CTemplatePage;

// The summary of the counts into a new bitmap of width x height compatible with the
// screen, replacing (and deleting) page.summaryBitmap; with border a two-pixel black frame
// around white. Non-zero when the bitmap was filled. Sets page.isHeader when nothing was
// counted.
int MakeSummaryBitmap(CTemplatePage& page, int width, int height, bool border);

namespace summary {

// The numbers a summary shows, in its row order.
struct Counts {
    int irImages = 0;
    int photos = 0;
    int tables = 0;
    int profiles = 0;
    int histograms = 0;
};

// Draws the summary of the counts into a new bitmap; header is set when nothing was
// drawn but the page icon. Null when no bitmap could be made.
HBITMAP Draw(const Counts& counts, int width, int height, bool border, bool& header, int& filled);

}  // namespace summary
