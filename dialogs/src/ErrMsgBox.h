// The error box: a QelError code returned by the SDK shown as its message, with a warning
// icon and an OK button; the dialog manager's is the 8-bit form of the shared box.
#pragma once

#include "errmsgbox/ErrMsgBox.h"

using CErrMsgBox = qel::ErrMsgBox<char>;
