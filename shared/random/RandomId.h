// Fresh identifiers for measurements, controls, tables, fields and item lists: random
// 31-bit numbers. Each module that links this library has its own generator, seeded once
// from the clock, so identifiers drawn in one process do not repeat a fixed sequence.
#pragma once

#include <cstdint>

#include "win/types.h"

namespace qel {

// A fresh, non-zero identifier that `isTaken` does not refuse; 0 only when every attempt
// was refused.
DWORD CreateRandomId(bool (*isTaken)(DWORD id, void* context) = nullptr, void* context = nullptr);
// Makes the following identifiers a reproducible sequence (tests, benchmarks).
void SeedRandomId(std::uint32_t seed);
// One draw of 15 bits (0 to 32767) from the same generator, for the identifiers that are
// put together from such draws.
std::uint32_t DrawRandom15();

}  // namespace qel
