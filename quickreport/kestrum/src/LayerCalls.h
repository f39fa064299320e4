// The two calls of the platform's shell and locale that the program makes, in one place.
#pragma once

#include <string>

#include "win/types.h"

namespace kestrum {

// The current user's desktop folder (SHGetFolderPath with CSIDL_DESKTOP, no access token,
// the current path), cut at its first NUL; empty when it cannot be had.
std::u16string DesktopFolder();

// The user's default locale id (GetUserDefaultLCID).
LCID UserLocale();

}  // namespace kestrum
