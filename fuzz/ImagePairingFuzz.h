// The image-pairing target's two sides: the fuzz support's and the wizard's.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pairfuzz {

// The seeds: a name and the input's bytes each.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Seeds();
// One input; aborts with a line on stderr when a path is lost, doubled or changed, or the
// pages do not end.
void Check(std::span<const std::uint8_t> data);

}  // namespace pairfuzz
