#include "WizardSheetFixtures.h"

#include <zlib.h>

namespace wiztest {

Bytes Inflate(const Bytes& container)
{
    // The container: a 10-byte head, the 32-byte information record (the compressed and
    // uncompressed sizes at its offsets 24 and 28), the zlib bytes, a 10-byte end.
    constexpr size_t kHead = 10;
    constexpr size_t kInfo = 32;
    if (container.size() < kHead + kInfo + kHead) return {};
    auto u32At = [&](size_t at) {
        std::uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(container[at + i]) << (8 * i);
        return v;
    };
    const std::uint32_t packed = u32At(kHead + 24);
    const std::uint32_t plain = u32At(kHead + 28);
    if (packed > container.size() - kHead - kInfo) return {};
    Bytes out(plain);
    uLongf outSize = plain;
    if (uncompress(out.data(), &outSize, container.data() + kHead + kInfo, packed) != Z_OK) return {};
    out.resize(outSize);
    return out;
}

}  // namespace wiztest
