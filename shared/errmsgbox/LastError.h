// The system's file errors as the QelError codes the SDK returns and the error boxes show.
#pragma once

#include "win/types.h"

namespace qel {

// The calling thread's last system error as a QelError: success 0; access denied, write
// fault, lock violation 57; not enough memory, out of memory, a full handle table or disk
// handle table 5; write protect 73; sharing violation 58; disk full 74; anything else 4.
LONG MapLastError();
// The same for a given system error code.
LONG MapSystemError(DWORD error);

}  // namespace qel
