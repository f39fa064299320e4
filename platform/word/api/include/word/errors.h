// The word processor's error results: 0x800A0000 | n. Callers only ever ask "is it an
// error", so the numbers are this stand-in's own.
#pragma once

#include "win/types.h"

namespace word {

constexpr HRESULT WordError(unsigned n) { return static_cast<HRESULT>(0x800A0000u | n); }

}  // namespace word

#define WDE_NO_MEMBER word::WordError(5941)    // no such item, name or cell
#define WDE_DELETED word::WordError(5825)      // the element behind a handle was removed
#define WDE_NO_DOC word::WordError(4248)       // no document is open
#define WDE_NOT_AVAIL word::WordError(4605)    // the structure is not allowed here
#define WDE_BAD_NAME word::WordError(5828)     // a bookmark name breaks the naming rule
#define WDE_EXISTS word::WordError(5903)       // a variable of that name exists
#define WDE_NO_FILE word::WordError(5174)      // the file is not there
#define WDE_BAD_FILE word::WordError(5792)     // the file is not a document or is damaged
#define WDE_CMD_FAILED word::WordError(4198)   // the command was cancelled or failed
#define WDE_MIXED word::WordError(5992)        // rows of unequal cells, or a non-contiguous set
#define WDE_VBA_REFUSED word::WordError(6068)  // programmatic access to the project is refused

// A call on an object whose server has ended (an Application after Quit).
#ifndef RPC_E_DISCONNECTED
#define RPC_E_DISCONNECTED static_cast<HRESULT>(0x80010108u)
#endif
