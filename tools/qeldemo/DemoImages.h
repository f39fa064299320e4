// The image part of qeldemo: synthetic FFF scenes written to a folder, then opened, read,
// stepped, played and saved as bitmaps through the SDK object's interfaces.
#pragma once

#include <filesystem>

#include "objbase.h"

namespace qeldemo {

// Writes the scenes into `folder` and shows each through a new object of `clsid`.
// 0 when every step worked; otherwise the first failure's exit code (1 files, 2 COM calls,
// 3 SDK errors), after the remaining scenes were still tried.
int ShowImages(const std::filesystem::path& folder, const CLSID& clsid);

}  // namespace qeldemo
