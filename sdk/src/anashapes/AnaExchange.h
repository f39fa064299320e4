// The conversions every tool shares with the image items and the older stream's records.
#pragma once

#include "anashapes/ImageAnaItem.h"
#include "anatools/AnaTool.h"

class CAnaShape;

namespace qelana {

// Tool to item: type, number, the shape's points, own parameters when overriding, marker
// flags, display block, and with a label its text and colours.
void ToolToItem(CAnaTool& tool, CAnaShape& shape, CImageAnaItem& item);
// Item to tool. Marker flags that the item sets are added to showMax/showMin (a zero flag
// leaves the tool's); the caller stores them.
void ItemToTool(CAnaTool& tool, CAnaShape& shape, const CImageAnaItem& item, bool& showMax, bool& showMin);
// Applies a decoded legacy record; bColorFirst: the shape colour before the points
// (records held in memory) or after them (records read from a stream).
void ApplyLegacy(CAnaTool& tool, CAnaShape& shape, const CAnaLegacyRecord& rec, bool bColorFirst);

}  // namespace qelana
