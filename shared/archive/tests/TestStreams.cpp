/*
 * Implements two IStream test doubles. VectorStream keeps its bytes in a vector with a position of
 * its own, and its public switches make Read, Write and Seek fail, come up short or throw.
 * MemStream wraps the platform's memory stream: the constructor fills it and the destructor
 * releases it. VectorStream counts every delivered byte in delivered_, so readBudget caps the
 * output of the whole stream rather than of one call. MemStream's bytes() reads the entire stream
 * through Stat, a rewind and one Read, then seeks back to where the caller left it.
 */
#include "TestStreams.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace archivetest {

HRESULT VectorStream::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    // All three identities hand back the same IStream pointer; no AddRef is needed because AddRef
    // and Release only return 1.
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
        *ppv = static_cast<IStream*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT VectorStream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    // The count is zeroed first, so a caller sees 0 even when the call fails or throws.
    if (pcbRead != nullptr) *pcbRead = 0;
    if (throwOnRead) throw std::runtime_error("stream broke");
    // These are the bytes left past pos_, or zero when a Seek moved pos_ beyond the end; 10 bytes
    // at position 7 with cb 8 give 3.
    std::size_t n = std::min<std::size_t>(cb, pos_ < bytes_.size() ? bytes_.size() - pos_ : 0);
    n = std::min(n, readPiece);
    // The budget is checked after the clamps, so once delivered_ reaches readBudget every call
    // fails, even one asking for 0 bytes.
    if (delivered_ >= readBudget) return E_FAIL;
    // With a budget of 5 and 3 bytes delivered, a request for 4 gets 2 bytes and S_FALSE, and the
    // next call gets E_FAIL.
    n = std::min(n, readBudget - delivered_);
    if (n != 0) std::memcpy(pv, bytes_.data() + pos_, n);
    pos_ += n;
    delivered_ += n;
    if (pcbRead != nullptr) *pcbRead = static_cast<ULONG>(n);
    // S_OK comes only when all cb bytes came; a read cut short by the data's end, by readPiece or
    // by the budget gives S_FALSE.
    return n == cb ? S_OK : S_FALSE;
}

HRESULT VectorStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    if (pcbWritten != nullptr) *pcbWritten = 0;
    if (failWrites) return STG_E_MEDIUMFULL;
    // shortWrites keeps half, rounded down, so a 5-byte write stores 2 bytes and still returns
    // S_OK.
    const std::size_t n = shortWrites ? cb / 2 : cb;
    // Writing past the end grows the vector and zero-fills any gap left by a Seek beyond the end.
    if (pos_ + n > bytes_.size()) bytes_.resize(pos_ + n);
    if (n != 0) std::memcpy(bytes_.data() + pos_, pv, n);
    pos_ += n;
    if (pcbWritten != nullptr) *pcbWritten = static_cast<ULONG>(n);
    return S_OK;
}

HRESULT VectorStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos)
{
    if (failSeek) return STG_E_SEEKERROR;
    LONGLONG base = 0;
    // The base is the current position, the size, or 0 for STREAM_SEEK_SET; any other origin is
    // rejected.
    if (origin == STREAM_SEEK_CUR) base = static_cast<LONGLONG>(pos_);
    else if (origin == STREAM_SEEK_END) base = static_cast<LONGLONG>(bytes_.size());
    else if (origin != STREAM_SEEK_SET) return STG_E_INVALIDFUNCTION;
    const LONGLONG to = base + move.QuadPart;
    // Only negative targets are refused; a target past the end is kept, and later reads there
    // return 0 bytes.
    if (to < 0) return STG_E_INVALIDFUNCTION;
    pos_ = static_cast<std::size_t>(to);
    if (newPos != nullptr) newPos->QuadPart = static_cast<ULONGLONG>(to);
    return S_OK;
}

HRESULT VectorStream::SetSize(ULARGE_INTEGER size)
{
    // Growing fills with zeros, and pos_ is left as it is, even past the new end.
    bytes_.resize(static_cast<std::size_t>(size.QuadPart));
    return S_OK;
}

HRESULT VectorStream::Stat(STATSTG* stat, DWORD)
{
    if (stat == nullptr) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = bytes_.size();
    return S_OK;
}

}  // namespace archivetest

namespace archivetest {

MemStream::MemStream(const std::vector<std::uint8_t>& bytes)
{
    // TRUE lets the stream free its memory on its final Release, which the destructor issues.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream_)) || stream_ == nullptr)
        throw std::runtime_error("no memory stream");
    if (!bytes.empty()) {
        ULONG written = 0;
        // A short write counts as a failure, so a constructed MemStream holds every given byte.
        if (FAILED(stream_->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) || written != bytes.size())
            throw std::runtime_error("memory stream write failed");
    }
    // Writing leaves the position at the end, so rewinding is what makes a new stream read from
    // byte 0.
    rewind();
}

MemStream::~MemStream()
{
    if (stream_ != nullptr) stream_->Release();
}

ULONGLONG MemStream::position() const
{
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    ULARGE_INTEGER pos;
    pos.QuadPart = 0;
    if (FAILED(stream_->Seek(zero, STREAM_SEEK_CUR, &pos))) throw std::runtime_error("seek failed");
    return pos.QuadPart;
}

void MemStream::rewind() const
{
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    if (FAILED(stream_->Seek(zero, STREAM_SEEK_SET, nullptr))) throw std::runtime_error("seek failed");
}

std::vector<std::uint8_t> MemStream::bytes() const
{
    // The caller's position is saved because the full read below moves it.
    const ULONGLONG was = position();
    STATSTG stat{};
    if (FAILED(stream_->Stat(&stat, STATFLAG_NONAME))) throw std::runtime_error("stat failed");
    std::vector<std::uint8_t> all(static_cast<std::size_t>(stat.cbSize.QuadPart));
    rewind();
    ULONG got = 0;
    // An empty stream skips Read; otherwise anything short of the full size throws.
    if (!all.empty() && (FAILED(stream_->Read(all.data(), static_cast<ULONG>(all.size()), &got)) || got != all.size()))
        throw std::runtime_error("memory stream read failed");
    LARGE_INTEGER back;
    back.QuadPart = static_cast<LONGLONG>(was);
    // Restoring the saved position keeps bytes() from moving a stream that is under test.
    if (FAILED(stream_->Seek(back, STREAM_SEEK_SET, nullptr))) throw std::runtime_error("seek failed");
    return all;
}

}  // namespace archivetest
