// The clipboard as the bars use it: a button's face can only be pasted from the
// clipboard, so the face passes through it, and what the user had there is put back.
#pragma once

#include <functional>

#include "win/clipboard.h"

namespace tavaddin {

// Puts the bitmap on the clipboard as CF_BITMAP (the clipboard takes it), calls paste
// with the clipboard closed, and then gives the clipboard back every format it held
// before, each as a copy of what was there. paste's result; E_ACCESSDENIED without
// calling it when the clipboard cannot be opened (the bitmap is then deleted and the
// clipboard untouched).
HRESULT PasteThroughClipboard(HBITMAP bitmap, const std::function<HRESULT()>& paste);

// Opens the clipboard with no owner window, empties it and closes it.
void ClearClipboard();

}  // namespace tavaddin
