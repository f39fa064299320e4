// Where the hottest and coldest pixel of a rectangle lie, for the extremum markers of the
// measurement tools.
#pragma once

#include "win/types.h"

class CIRImage;

namespace qelana {

// The first pixel, row by row and left to right within a row, of the rectangle (inclusive
// corners in either order, clipped to the image) whose value is the highest (bMax) or the
// lowest. The image's own values are used; invalid pixels are passed over. The search
// starts from the first valid pixel rather than from a fixed sentinel, so any range of
// values (signals, radiance) finds its extremum. False when the rectangle holds no valid
// pixel or the image has no values yet; `at` is then unchanged.
bool FindExtremum(CIRImage& image, const RECT& rect, bool bMax, POINT& at);
// Both searches in one pass; a null target is not searched. Each found flag tells whether
// its target was set.
struct ExtremaFound {
    bool max = false;
    bool min = false;
};
ExtremaFound FindExtrema(CIRImage& image, const RECT& rect, POINT* pMaxAt, POINT* pMinAt);

}  // namespace qelana
