// What the viewer reads of a dropped virtual file's descriptor, apart from the drop, so that
// it can be tested and fuzzed on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qelviewer {

// The error OpenImage reports when its dialog was cancelled or failed: never 0, which
// means that a file was opened.
inline constexpr long kOpenImageNoFile = 23;

// The first file's name in the bytes of a file group descriptor, in the 8-bit layout
// (Windows-1252, 332-byte descriptors) or the wide one (592 bytes): the name field up to
// its first null, or whole when it has none. nullopt when the bytes hold no item count
// above 0 with a whole first descriptor behind it.
std::optional<std::u16string> FirstDescriptorName(std::span<const std::uint8_t> bytes, bool wide);

// The name a dropped virtual file is stored under: the last part of the source's name
// (after the last '\' or '/'). nullopt for a last part that is empty, "." or "..".
std::optional<std::u16string> DroppedFileLeaf(std::u16string_view name);

// Removes a dropped virtual file's copy and the folder made for it (the folder only when
// nothing else is in it).
void RemoveDropCopy(const std::u16string& path);

}  // namespace qelviewer
