// The built-in isotherm palette: the colours a palette isotherm shows without a palette
// file, rising from black through dark red, red, orange and yellow to white. The SDK draws
// with it and the isotherm page previews with it.
#pragma once

#include <span>

#include "win/types.h"

namespace qel::palette {

inline constexpr LONG kIsothermPaletteColors = 120;
// 120 colours of 3 bytes (blue, green, red).
std::span<const BYTE> IsothermPalette();

}  // namespace qel::palette
