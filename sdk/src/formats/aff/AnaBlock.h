// The analysis block of the older image files ("ANA" and a zero byte, little-endian in
// every container): a 16-byte header and items of spots, lines, boxes, circles, polygons,
// polylines and isotherms, read into and written from the stored analysis and isotherm
// items.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "imagefile/ImgFile.h"
#include "imagefile/RadIRImage.h"
#include "win/types.h"

namespace qelana {

inline constexpr std::size_t kAnaHeaderSize = 16;
inline constexpr std::uint16_t kAnaVersion = 100;
inline constexpr std::uint16_t kAnaFlagRampIsotherms = 0x1;

// Item codes.
enum AnaItemCode : std::uint16_t {
    ANAITEM_SPOT = 1,
    ANAITEM_LINE = 2,
    ANAITEM_BOX = 3,
    ANAITEM_CIRCLE = 4,
    ANAITEM_ISO_ABOVE = 5,
    ANAITEM_ISO_INTERVAL = 6,
    ANAITEM_ISO_BELOW = 7,
    ANAITEM_POLYGON = 8,
    ANAITEM_PAIRED_ABOVE = 9,
    ANAITEM_PAIRED_BELOW = 10,
    ANAITEM_POLYLINE = 11,
};

// How the block meets its image: isotherm levels go between the image's output code and
// the block's stored one, distances between metres and the current distance unit.
struct AnaBlockContext {
    std::function<double(double)> levelToImage;
    std::function<double(double)> levelToStored;
    LONG distUnit = 0;
    // The output code the image's isotherm items carry.
    LONG imageCode = 0;
};

// Converts a level between two output codes of one kind by their units; false (the level
// unchanged) for codes of different kinds.
bool ConvertLevelUnit(double& v, LONG from, LONG to);

// The twenty standard colours as 0x00BBGGRR; an index 1..20 selects one.
std::uint32_t StandardColor(std::uint16_t index);
// The index of a colour among them, or 0 when it is none of them.
std::uint16_t StandardColorIndex(std::uint32_t color);

// True when the bytes begin with a valid header (magic, version 100, word 6 zero, header
// size 16).
bool IsAnaBlock(std::span<const BYTE> block);

// The items of a block. A block that is not valid or has no items gives nothing and 0; an
// item whose size is smaller than its layout or runs past the block ends the walk; items of
// unknown codes are passed over. 4 when memory runs out.
LONG ReadAnaBlock(std::span<const BYTE> block, const AnaBlockContext& ctx, StoredItemList& ana, StoredItemList& iso);

// Reorders the analyses (point and line tools first in their order, then the area tools by
// ascending number, then the rest) and reverses the isotherms, both in place, then builds
// the block: empty when nothing is stored. Items that would not fit the block's 16-bit
// sizes are left out. 5 when memory runs out.
LONG BuildAnaBlock(StoredItemList& ana, StoredItemList& iso, const AnaBlockContext& ctx, std::vector<BYTE>& out);

// Builds the block from the lists and keeps it in the slot (an empty block releases the
// slot). 5 when memory runs out.
LONG StoreAnaBlock(StoredItemList& ana, StoredItemList& iso, const AnaBlockContext& ctx, RadBlockSlot& slot);

}  // namespace qelana
