// What the streams of the layer share.
#pragma once

#include "com/objidl.h"

namespace com {

// IStream::CopyTo for any stream: up to cb bytes from the source's position to the
// target's, through a buffer of its own, so the target may share (and reallocate) the
// source's memory. A short write ends the copy with STG_E_MEDIUMFULL.
HRESULT CopyStreamBytes(IStream* from, IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                        ULARGE_INTEGER* pcbWritten);

}  // namespace com
