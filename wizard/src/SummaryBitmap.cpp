#include "SummaryBitmap.h"

#include "TemplateReader.h"

int MakeSummaryBitmap(CTemplatePage&, int, int, bool) { return 0; }

namespace summary {

HBITMAP Draw(const Counts&, int, int, bool, bool& header, int& filled)
{
    header = false;
    filled = 0;
    return nullptr;
}

}  // namespace summary
