#include "random/RandomId.h"

#include <chrono>
#include <random>

namespace qel {
namespace {

std::mt19937& Generator()
{
    static std::mt19937 gen(static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return gen;
}

}  // namespace

void SeedRandomId(std::uint32_t seed) { Generator().seed(seed); }

std::uint32_t DrawRandom15() { return Generator()() >> 17; }

DWORD CreateRandomId(bool (*isTaken)(DWORD id, void* context), void* context)
{
    // Identifiers below 1 mean "every item" to the callers, so 0 is never handed out; a
    // taken one is drawn again. 2^31 values make a long run of refusals a broken caller.
    for (int attempt = 0; attempt < 1 << 20; ++attempt) {
        const DWORD id = static_cast<DWORD>(Generator()() & 0x7FFFFFFFu);
        if (id == 0) continue;
        if (isTaken && isTaken(id, context)) continue;
        return id;
    }
    return 0;
}

}  // namespace qel
