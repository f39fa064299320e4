// A stream over a block of global memory. Clones share the block and its size and keep
// a position of their own; the block is freed with the last of them when the creator
// asked for it. Sizes and positions stay within 32 bits, as the platform's do.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "com/objidl.h"
#include "stream_copy.h"
#include "win/memory.h"

namespace {

// Answered only by the streams made here, so GetHGlobalFromStream can tell them apart.
constexpr IID kIidHGlobalStream = com::MakeGuid("6C1B7E42-93D5-4F0A-B8E1-2A4C5D7F9013");

// The largest size or position, 2^32 - 1 bytes.
constexpr ULONGLONG kMaxSize = 0xFFFFFFFFull;

// The memory all clones share, kept alive by a count of the streams using it. size is the stream's
// logical size and can be smaller than the block itself. Every access to handle, size and the
// streams' positions takes mutex.
struct SharedBlock {
    std::mutex mutex;
    HGLOBAL handle = nullptr;
    ULONG size = 0;
    bool deleteOnRelease = false;
    // The stream that creates the block holds the first reference, and each clone adds one.
    std::atomic<int> refs{1};

    void add_ref() { refs.fetch_add(1, std::memory_order_relaxed); }
    void release()
    {
        // acq_rel ensures the last release sees every write the other streams made before the
        // block is freed.
        if (refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        if (deleteOnRelease && handle) GlobalFree(handle);
        delete this;
    }

    // Grows (the new bytes zero-filled) or shrinks the block to newSize.
    HRESULT resize_locked(ULONG newSize)
    {
        // The caller holds mutex. GlobalReAlloc may move the block, which is why handle is
        // replaced.
        if (newSize == size) return S_OK;
        HGLOBAL resized = GlobalReAlloc(handle, newSize, GMEM_MOVEABLE);
        if (!resized) {
            // A shrink that the allocator refused leaves a block larger than needed.
            if (newSize < size) {
                size = newSize;
                return S_OK;
            }
            return STG_E_MEDIUMFULL;
        }
        handle = resized;
        // The new tail is zeroed, so bytes skipped by a write beyond the end read back as 0.
        if (newSize > size) {
            BYTE* data = static_cast<BYTE*>(GlobalLock(handle));
            if (!data) return STG_E_MEDIUMFULL;
            std::memset(data + size, 0, newSize - size);
            GlobalUnlock(handle);
        }
        size = newSize;
        return S_OK;
    }
};

// Each stream keeps its own reference count and position and owns one reference to the block,
// dropped in the private destructor, so a stream is deleted only through Release.
class HGlobalStream final : public com::MemoryStreamCommon {
public:
    HGlobalStream(SharedBlock* block, ULONG position) : block_(block), position_(position) {}
    HGlobalStream(const HGlobalStream&) = delete;
    HGlobalStream& operator=(const HGlobalStream&) = delete;

    SharedBlock* block() const { return block_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // The private IID hands back the same IStream pointer, which GetHGlobalFromStream casts
        // back.
        if (riid != IID_IUnknown && riid != IID_ISequentialStream && riid != IID_IStream && riid != kIidHGlobalStream)
            return E_NOINTERFACE;
        AddRef();
        *ppv = static_cast<IStream*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        if (pcbRead) *pcbRead = 0;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        // The lock is held across the copy so that another clone cannot resize and move the block
        // meanwhile.
        std::lock_guard lock(block_->mutex);
        // A position past the size, after a seek beyond the end or a shrink, reads nothing and
        // returns S_OK. With size 10, position 8 and cb 5, the read returns 2 bytes.
        const ULONG available = position_ < block_->size ? block_->size - position_ : 0;
        const ULONG n = std::min(cb, available);
        if (n) {
            const BYTE* data = static_cast<const BYTE*>(GlobalLock(block_->handle));
            if (!data) return STG_E_READFAULT;
            std::memcpy(pv, data + position_, n);
            GlobalUnlock(block_->handle);
        }
        position_ += n;
        if (pcbRead) *pcbRead = n;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (pcbWritten) *pcbWritten = 0;
        if (cb == 0) return S_OK;
        if (!pv) return STG_E_INVALIDPOINTER;
        std::lock_guard lock(block_->mutex);
        // Computed in 64 bits so that a position near 2^32 plus cb cannot wrap.
        const ULONGLONG end = ULONGLONG{position_} + cb;
        if (end > kMaxSize) return STG_E_MEDIUMFULL;
        // With size 4, position 10 and cb 3, the block grows to 13 and bytes 4 to 9 are
        // zero-filled before the copy.
        if (end > block_->size) {
            const HRESULT hr = block_->resize_locked(static_cast<ULONG>(end));
            if (FAILED(hr)) return hr;
        }
        BYTE* data = static_cast<BYTE*>(GlobalLock(block_->handle));
        if (!data) return STG_E_WRITEFAULT;
        std::memcpy(data + position_, pv, cb);
        GlobalUnlock(block_->handle);
        position_ = static_cast<ULONG>(end);
        if (pcbWritten) *pcbWritten = cb;
        return S_OK;
    }

    // A position before the start or beyond 32 bits is refused and the position kept;
    // the out value then holds the unchanged position.
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override
    {
        std::lock_guard lock(block_->mutex);
        HRESULT hr = S_OK;
        LONGLONG base = 0;
        switch (dwOrigin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = position_; break;
        // The end counts from the shared size, so one clone sees another clone's writes.
        case STREAM_SEEK_END: base = block_->size; break;
        default: hr = STG_E_INVALIDFUNCTION; break;
        }
        if (SUCCEEDED(hr)) {
            // base is below 2^32, so the sum cannot overflow unless the move is near the
            // limits of 64 bits; those are out of range either way.
            const LONGLONG move = dlibMove.QuadPart;
            // Positions past the end are accepted up to 2^32 - 1. With size 100, STREAM_SEEK_END
            // and a move of -30, the position becomes 70.
            if (move > static_cast<LONGLONG>(kMaxSize) || move < -static_cast<LONGLONG>(kMaxSize) ||
                base + move < 0 || base + move > static_cast<LONGLONG>(kMaxSize))
                hr = STG_E_INVALIDFUNCTION;
            else
                position_ = static_cast<ULONG>(base + move);
        }
        if (plibNewPosition) plibNewPosition->QuadPart = position_;
        return hr;
    }

    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) override
    {
        // Every clone's position is left as it is, even one beyond the new size.
        if (libNewSize.QuadPart > kMaxSize) return STG_E_INVALIDFUNCTION;
        std::lock_guard lock(block_->mutex);
        return block_->resize_locked(static_cast<ULONG>(libNewSize.QuadPart));
    }

    HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) override
    {
        if (!pstatstg) return STG_E_INVALIDPOINTER;
        if (grfStatFlag != STATFLAG_DEFAULT && grfStatFlag != STATFLAG_NONAME) return STG_E_INVALIDFLAG;
        // Only type and size are filled in; pwcsName stays zeroed under either flag.
        std::memset(pstatstg, 0, sizeof *pstatstg);
        pstatstg->type = STGTY_STREAM;
        std::lock_guard lock(block_->mutex);
        pstatstg->cbSize.QuadPart = block_->size;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override
    {
        if (!ppstm) return STG_E_INVALIDPOINTER;
        *ppstm = nullptr;
        ULONG position = 0;
        {
            std::lock_guard lock(block_->mutex);
            // The clone starts where this stream stands and then moves on its own.
            position = position_;
        }
        HGlobalStream* clone = new (std::nothrow) HGlobalStream(block_, position);
        if (!clone) return E_OUTOFMEMORY;
        // add_ref comes after the new succeeds, so a failed clone leaves the block's count
        // unchanged.
        block_->add_ref();
        *ppstm = clone;
        return S_OK;
    }

private:
    ~HGlobalStream() { block_->release(); }

    SharedBlock* block_;
    ULONG position_;
    std::atomic<ULONG> refs_{1};
};

}  // namespace

// A null hGlobal gets a new empty moveable block; a given block starts the stream's size at its
// GlobalSize. fDeleteOnRelease decides, for either kind, whether the last stream frees the block.
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm)
{
    if (!ppstm) return E_INVALIDARG;
    *ppstm = nullptr;
    SIZE_T size = 0;
    if (hGlobal) {
        size = GlobalSize(hGlobal);
        // Blocks larger than 2^32 - 1 bytes are refused, since sizes stay within 32 bits.
        if (size > kMaxSize) return E_INVALIDARG;
    }
    SharedBlock* block = new (std::nothrow) SharedBlock;
    if (!block) return E_OUTOFMEMORY;
    block->handle = hGlobal ? hGlobal : GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!block->handle) {
        delete block;
        return E_OUTOFMEMORY;
    }
    block->size = static_cast<ULONG>(size);
    block->deleteOnRelease = fDeleteOnRelease != FALSE;
    HGlobalStream* stream = new (std::nothrow) HGlobalStream(block, 0);
    if (!stream) {
        // The caller's block stays the caller's; one made here goes again.
        if (!hGlobal) GlobalFree(block->handle);
        delete block;
        return E_OUTOFMEMORY;
    }
    *ppstm = stream;
    return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* pstm, HGLOBAL* phglobal)
{
    if (!phglobal) return E_INVALIDARG;
    *phglobal = nullptr;
    if (!pstm) return E_INVALIDARG;
    IStream* own = nullptr;
    // Only streams made here answer the private IID, so any other IStream gives E_INVALIDARG.
    if (FAILED(pstm->QueryInterface(kIidHGlobalStream, reinterpret_cast<void**>(&own))) || !own) return E_INVALIDARG;
    // The static_cast undoes the cast to IStream that QueryInterface made.
    SharedBlock* block = static_cast<HGlobalStream*>(own)->block();
    {
        // The handle is read under the lock because a resize can replace it. It is handed out
        // without any reference, so a later write or SetSize can replace it again.
        std::lock_guard lock(block->mutex);
        *phglobal = block->handle;
    }
    // Drops the reference that QueryInterface took.
    own->Release();
    return S_OK;
}
