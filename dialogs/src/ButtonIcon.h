// Icon buttons: the resource library's icon shown in place of the button's label.
#pragma once

#include "win/dialog.h"

// Shows the library's icon (16 x 16, shared: it needs no freeing) on the button. Without
// the library or the icon the button keeps its template label, so it still says what it
// does.
void SetButtonIcon(HWND button, HMODULE resources, UINT iconId);
