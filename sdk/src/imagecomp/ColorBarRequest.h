// The colour-strip request of IQelImage::GetColorBar, read from the caller's memory with
// every size bounded before anything is written for it.
//
// The request: eight 32-bit header words (2 the number of palette colours, 3 the fill
// bytes after each row, the low byte of 4 a flag, 5 the rows, 6 the columns, 7 the number
// n of isotherms; 0 and 1 are not read), then n isotherm entries of 40 bytes: f64 low
// limit, f64 high limit, then 32-bit words at 20 (kind), 24 (first colour index), 28 (last
// colour index), 32 (first raw value) and 36 (raw count); 16 is not read.
//
// The caller's buffers: the colour table holds 3 bytes for each of `tableEntries` entries
// (the 8 special colours, the palette colours and every isotherm colour index named), the
// pixels `pixelBytes` bytes (rows × (columns × 3 + fill bytes)).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "scale/QelScale.h"
#include "win/types.h"

namespace imagecomp {

inline constexpr std::size_t kColorBarHeaderSize = 32;
inline constexpr std::size_t kColorBarEntrySize = 40;
// The limits a request is held to: a colour table of at most 256 palette colours, rows
// filled up to a 4-byte boundary, a strip of at most 4096 × 4096 pixels, and no more
// isotherms than the scale's table can tell apart.
inline constexpr LONG kColorBarMaxColours = 256;
inline constexpr LONG kColorBarMaxFill = 3;
inline constexpr LONG kColorBarMaxSide = 4096;
inline constexpr LONG kColorBarMaxIsotherms = static_cast<LONG>(CQelScale::kMaxIsotherms);
// Colour-table entries an isotherm may name: after the special and palette colours, room
// for as many colours as the isotherms can hold.
inline constexpr LONG kColorBarMaxIndex = 8 + kColorBarMaxColours + kColorBarMaxIsotherms * 256 - 1;

struct ColorBarRequest {
    LONG colours = 0;
    LONG fillBytes = 0;
    BYTE flag = 0;
    LONG rows = 0;
    LONG columns = 0;
    LONG isotherms = 0;
    // Filled by ReadColorBarHeader (pixels) and ReadColorBarIsotherms (colour table).
    std::size_t pixelBytes = 0;
    LONG tableEntries = 0;
};

// 0, or 9 for a header outside the limits.
LONG ReadColorBarHeader(std::span<const std::uint8_t> header, ColorBarRequest& request);
// The isotherm maps of the entries, their limits taken in outputCode. 0, or 9 for an
// entry of an unknown kind, or a colour index or raw range outside the limits.
LONG ReadColorBarIsotherms(std::span<const std::uint8_t> entries, ColorBarRequest& request, LONG outputCode,
                           std::vector<ScaleIsoMap>& maps);

}  // namespace imagecomp
