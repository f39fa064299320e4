// The older formats in qeldemo: one synthetic file of each (fixed-size, AFF, AI, DI, two
// TIFF-based camera files and a structured-storage file) written to a folder, opened
// through the SDK object's image interface and printed.
#pragma once

#include <filesystem>

#include "objbase.h"

namespace qeldemo {

// 0 when every file was written, opened and read; otherwise the first failure's exit code
// (1 files, 2 COM calls, 3 SDK errors), after the remaining files were still tried.
int ShowLegacyImages(const std::filesystem::path& folder, const CLSID& clsid);

}  // namespace qeldemo
