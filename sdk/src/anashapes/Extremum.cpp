/*
 * Locates extreme pixels by asking the image's MeasureRect for a single RegionExtrema pass,
 * requesting only the targets that were supplied. FindExtremum wraps the same call for one target.
 * A target is written only when its extremum is found.
 */
#include "anashapes/Extremum.h"

#include "image/IRImage.h"

namespace qelana {

ExtremaFound FindExtrema(CIRImage& image, const RECT& rect, POINT* pMaxAt, POINT* pMinAt)
{
    // With no target, MeasureRect is not called at all.
    if (!pMaxAt && !pMinAt) return ExtremaFound{};
    RegionExtrema ex;
    ex.wantMax = pMaxAt != nullptr;
    ex.wantMin = pMinAt != nullptr;
    // A nonzero result from MeasureRect counts as nothing found and leaves both targets unchanged.
    if (image.MeasureRect(rect, nullptr, nullptr, &ex) != 0) return ExtremaFound{};
    if (ex.foundMax) *pMaxAt = ex.maxAt;
    if (ex.foundMin) *pMinAt = ex.minAt;
    return ExtremaFound{ex.foundMax, ex.foundMin};
}

bool FindExtremum(CIRImage& image, const RECT& rect, bool bMax, POINT& at)
{
    const ExtremaFound found = FindExtrema(image, rect, bMax ? &at : nullptr, bMax ? nullptr : &at);
    return bMax ? found.max : found.min;
}

}  // namespace qelana
