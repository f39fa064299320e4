// Small services of the image formats: the system's last file error as a QelError code,
// and bounded text copies.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>

#include "errmsgbox/LastError.h"
#include "win/types.h"

namespace qelsdk {

// The calling thread's last system error as a QelError, and the same for a given system
// error code (shared with the report wizard).
using qel::MapLastError;
using qel::MapSystemError;

// Copies at most n characters of the source, ending at its first 0 or its end, into the
// target and terminates the copy; never writes past the target (which must hold at least
// the terminator). Returns the number of characters copied.
template <class Ch>
std::size_t CopyText(std::span<Ch> target, std::span<const Ch> source, std::size_t n)
{
    if (target.empty()) return 0;
    std::size_t count = std::min({n, source.size(), target.size() - 1});
    const auto end = std::find(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(count), Ch{0});
    count = static_cast<std::size_t>(end - source.begin());
    std::copy(source.begin(), end, target.begin());
    target[count] = Ch{0};
    return count;
}

}  // namespace qelsdk
