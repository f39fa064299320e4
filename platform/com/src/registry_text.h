// Reading and writing the text values COM keeps in the registry.
#pragma once

#include <optional>
#include <string>

#include "win/registry.h"

namespace com::detail {

// The REG_SZ (or REG_EXPAND_SZ) value `name` (null: the default value) of root\subKey,
// without its terminator; nothing when the key or value is missing or not text.
std::optional<std::u16string> read_registry_text(HKEY root, const std::u16string& subKey, LPCWSTR name = nullptr);

// Creates root\subKey and sets its value `name` (null: the default value) to text.
LONG write_registry_text(HKEY root, const std::u16string& subKey, LPCWSTR name, std::u16string_view text);

}  // namespace com::detail
