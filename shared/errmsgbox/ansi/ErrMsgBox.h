// The error box of the dialog manager and the report wizard: a QelError code returned by
// the SDK shown as its message, with a warning icon and an OK button, in 8-bit text.
#pragma once

#include "errmsgbox/ErrMsgBox.h"

using CErrMsgBox = qel::ErrMsgBox<char>;
