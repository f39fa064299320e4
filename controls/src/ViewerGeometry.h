// The viewer's coordinate arithmetic that needs no window or DC.
#pragma once

#include "win/types.h"

namespace qelviewer {

// One axis of the viewport extent of the viewer's logical system (0.1 mm per unit):
// logPixels x zoomNum x windowExtent / (zoomDen x 254), truncated toward zero and at least
// 1. The products are taken wide enough for any arguments, and the result is kept inside a
// LONG; a zero denominator counts as 1.
LONG ViewportExtent(int logPixels, LONG zoomNum, LONG zoomDen, LONG windowExtent);

}  // namespace qelviewer
