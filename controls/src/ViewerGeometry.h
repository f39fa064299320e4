// The viewer's coordinate arithmetic, and the player's panel as it is painted.
#pragma once

#include "win/types.h"

class CQelDC;

namespace qelviewer {

// One axis of the viewport extent of the viewer's logical system (0.1 mm per unit):
// logPixels x zoomNum x windowExtent / (zoomDen x 254), truncated toward zero and at least
// 1. The products are taken wide enough for any arguments, and the result is kept inside a
// LONG; a zero denominator counts as 1.
LONG ViewportExtent(int logPixels, LONG zoomNum, LONG zoomDen, LONG windowExtent);

// The player's panel (logical units, y up) on a DC: button face, a 4-unit dark edge along
// its top and left, a 4-unit light edge along its bottom (from 5 units in) and right (from 4
// units down).
void DrawPlayerPanel(CQelDC& dc, const RECT& panel);

}  // namespace qelviewer
