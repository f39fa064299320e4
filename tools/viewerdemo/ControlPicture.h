// The picture a display control gives its document (a metafile through its data object),
// played at a printer's resolution into a PNG file: what the demos show of a control as a
// printed report holds it.
#pragma once

#include <filesystem>

#include "com/unknown.h"
#include "windows.h"

namespace qeldemo {

// S_OK with the picture's size in pixels, or the failing call's code.
HRESULT WriteControlPicture(IUnknown* control, const std::filesystem::path& png, int dpi, SIZE& pixels);

}  // namespace qeldemo
