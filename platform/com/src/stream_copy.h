// What the streams of the layer share.
#pragma once

#include "com/objidl.h"

namespace com {

// IStream::CopyTo for any stream: up to cb bytes from the source's position to the
// target's, through a buffer of its own, so the target may share (and reallocate) the
// source's memory. A short write ends the copy with STG_E_MEDIUMFULL.
HRESULT CopyStreamBytes(IStream* from, IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                        ULARGE_INTEGER* pcbWritten);

// What the layer's memory streams answer alike: their bytes are already where they belong,
// so commit and revert have nothing to do; regions cannot be locked; CopyTo goes through
// Read and Write.
class MemoryStreamCommon : public IStream {
public:
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                     ULARGE_INTEGER* pcbWritten) override
    {
        // Not under any lock of the stream: the target may share its memory.
        return CopyStreamBytes(this, pstm, cb, pcbRead, pcbWritten);
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override
    {
        return STG_E_INVALIDFUNCTION;
    }

protected:
    ~MemoryStreamCommon() = default;
};

}  // namespace com
