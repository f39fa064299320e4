// The measurement part of qeldemo: on every scene file of a folder, measurements placed,
// read and followed through the SDK object's analysis interfaces and its data stream.
#pragma once

#include <filesystem>

#include "objbase.h"

namespace qeldemo {

// Measures every .fff file of `folder` with a new object of `clsid` and saves each with its
// measurements beside it as <name>-measured.png. 0 when every step worked; otherwise the
// first failure's exit code (1 files, 2 COM calls, 3 SDK errors).
int ShowAnalyses(const std::filesystem::path& folder, const CLSID& clsid);

}  // namespace qeldemo
