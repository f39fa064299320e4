#include "anashapes/Extremum.h"

#include <algorithm>
#include <vector>

#include "image/IRImage.h"

namespace qelana {

namespace {

// One pass over the rectangle's rows with the value table: a raw value's value and state
// are looked up, never converted again (entries the range pass left empty are converted
// here, each once per call).
template <class Sample, class RowOf>
ExtremaFound Scan(CIRImage& image, const RECT& r, POINT* pMaxAt, POINT* pMinAt, RowOf&& rowOf)
{
    const CValueTable& table = image.GetValueTable();
    const LONG lo = table.Lo();
    const LONG last = table.Len() - 1;
    const float* values = table.Values();
    const BYTE* states = table.States();
    std::vector<AnaValue> filled;
    std::vector<BYTE> done;

    // The value of table entry i; false for an invalid one.
    const auto valueAt = [&](LONG i, double& v) -> bool {
        if (const LONG state = states[i]; state != 0) {
            v = values[i];
            return state != VSTATE_INVALID;
        }
        if (done.empty()) {
            filled.resize(static_cast<std::size_t>(last) + 1);
            done.resize(static_cast<std::size_t>(last) + 1);
        }
        const auto k = static_cast<std::size_t>(i);
        if (!done[k]) {
            image.RawToValue(static_cast<WORD>(lo + i), filled[k]);
            filled[k].value = static_cast<float>(filled[k].value);  // as the table holds it
            done[k] = 1;
        }
        v = filled[k].value;
        return filled[k].state != VSTATE_INVALID;
    };

    ExtremaFound found;
    double best = 0.0;
    double least = 0.0;
    POINT bestAt{};
    POINT leastAt{};
    for (LONG y = r.top; y <= r.bottom; ++y) {
        const Sample* row = rowOf(y);
        if (!row) return ExtremaFound{};
        for (LONG x = r.left; x <= r.right; ++x) {
            LONG i = static_cast<LONG>(row[x]) - lo;
            i = i < 0 ? 0 : (i > last ? last : i);
            double v = 0.0;
            if (!valueAt(i, v)) continue;
            // Strict comparisons: the first pixel in scan order keeps a tie.
            if (pMaxAt && (!found.max || v > best)) {
                found.max = true;
                best = v;
                bestAt = POINT{x, y};
            }
            if (pMinAt && (!found.min || v < least)) {
                found.min = true;
                least = v;
                leastAt = POINT{x, y};
            }
        }
    }
    if (found.max) *pMaxAt = bestAt;
    if (found.min) *pMinAt = leastAt;
    return found;
}

}  // namespace

ExtremaFound FindExtrema(CIRImage& image, const RECT& rect, POINT* pMaxAt, POINT* pMinAt)
{
    if ((!pMaxAt && !pMinAt) || image.GetValueTable().IsEmpty()) return ExtremaFound{};
    const RECT r{std::max<LONG>(std::min(rect.left, rect.right), 0), std::max<LONG>(std::min(rect.top, rect.bottom), 0),
                 std::min<LONG>(std::max(rect.left, rect.right), image.GetWidth() - 1),
                 std::min<LONG>(std::max(rect.top, rect.bottom), image.GetHeight() - 1)};
    if (r.left > r.right || r.top > r.bottom) return ExtremaFound{};
    if (image.GetSampleKind() == SAMPLES_16BIT)
        return Scan<WORD>(image, r, pMaxAt, pMinAt, [&image](LONG y) { return image.GetSample16(POINT{0, y}); });
    return Scan<BYTE>(image, r, pMaxAt, pMinAt, [&image](LONG y) { return image.GetSample8(POINT{0, y}); });
}

bool FindExtremum(CIRImage& image, const RECT& rect, bool bMax, POINT& at)
{
    const ExtremaFound found = FindExtrema(image, rect, bMax ? &at : nullptr, bMax ? nullptr : &at);
    return bMax ? found.max : found.min;
}

}  // namespace qelana
