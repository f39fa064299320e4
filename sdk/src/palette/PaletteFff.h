// The layout of the FFF palette block, shared by its writer and its reader: a 112-byte
// header, then the colours as Y, Cr, Cb.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelsdk {

inline constexpr std::size_t kFffHeaderSize = 112;
inline constexpr std::size_t kFffInvertedOffset = 4;
inline constexpr std::size_t kFffPresentationOffset = 5;
// Six special colours from offset 6, 3 bytes each, in this order of roles.
inline constexpr std::size_t kFffSpecialOffset = 6;
inline constexpr int kFffSpecialOrder[6] = {4, 3, 2, 1, 5, 6};
inline constexpr std::size_t kFffKindOffset = 27;
inline constexpr std::size_t kFffByteOrderOffset = 28;
inline constexpr std::uint16_t kFffByteOrderMark = 53;
// The palette's name, 8-bit text up to the end of the header.
inline constexpr std::size_t kFffNameOffset = 80;

}  // namespace qelsdk
