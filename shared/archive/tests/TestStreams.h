// Streams for the archive tests that the platform's memory stream cannot imitate: one
// that fails, delivers short reads, throws or refuses to seek on request.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "objbase.h"

namespace archivetest {

// An IStream over a byte vector. Lives on the stack; reference counting is nominal.
class VectorStream final : public IStream {
public:
    VectorStream() = default;
    explicit VectorStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    virtual ~VectorStream() = default;

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::size_t position() const { return pos_; }
    void setPosition(std::size_t pos) { pos_ = pos; }

    // Reads after this many bytes have been delivered fail with E_FAIL.
    std::size_t readBudget = std::numeric_limits<std::size_t>::max();
    // Each read call delivers at most this many bytes (and S_OK).
    std::size_t readPiece = std::numeric_limits<std::size_t>::max();
    // Writes fail with STG_E_MEDIUMFULL.
    bool failWrites = false;
    // Writes are accepted only partly (S_OK and fewer bytes written).
    bool shortWrites = false;
    // Read throws (a misbehaving stream implementation).
    bool throwOnRead = false;
    // Seek fails.
    bool failSeek = false;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    std::size_t delivered_ = 0;
};

}  // namespace archivetest

namespace archivetest {

// The platform's memory stream, holding the given bytes and positioned at its start.
class MemStream {
public:
    explicit MemStream(const std::vector<std::uint8_t>& bytes = {});
    ~MemStream();
    MemStream(const MemStream&) = delete;
    MemStream& operator=(const MemStream&) = delete;

    IStream* get() const { return stream_; }
    operator IStream*() const { return stream_; }
    // Everything the stream holds; the position is left where it was.
    std::vector<std::uint8_t> bytes() const;
    ULONGLONG position() const;
    void rewind() const;

private:
    IStream* stream_ = nullptr;
};

}  // namespace archivetest
