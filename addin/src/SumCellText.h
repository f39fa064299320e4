// The value names of the codes a summary-table cell can show, and the masks of the
// measurement kinds the object codes look for.
#pragma once

#include <cstdint>

#include "win/types.h"

// Kind bits of the analysis records: spot, line and polyline, box ellipse and polygon,
// difference, formula.
inline constexpr LONG kSumSpotKinds = 1;
inline constexpr LONG kSumLineKinds = 192;
inline constexpr LONG kSumAreaKinds = 28;
inline constexpr LONG kSumDifferenceKinds = 1024;
inline constexpr LONG kSumFormulaKinds = 512;

// The TavResources number of a code's value name; 0 for a code the cells do not know.
UINT SumValueNameId(std::int32_t valueType);
// The kinds an object code looks its record up in; 0 for image codes, isotherms, text
// comments and unknown codes.
LONG SumObjectKinds(std::int32_t valueType);
