/*
 * Reads and writes byte runs through one of four backends picked by the constructor: a borrowed
 * IStream, a file handle, a borrowed fixed memory block, or a list of chunks the object owns.
 * Every public read or write forwards to Impl::Read or Impl::Write, and failures come back as QERR
 * codes instead of exceptions. Sized blocks start with a 4-byte length word that counts itself;
 * the body is then appended with ReadAppend or dropped with Discard. Memory and chunk backends
 * know how many bytes remain, so an oversized length fails before anything is allocated; streams
 * and files are read in bounded pieces.
 */
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "QelError.h"
#include "archive/QelArchive.h"
#include "windows.h"

namespace {

// Impl::backend starts at 0, which matches none of these, so Usable is false and every call fails
// with QERR_ARCHIVE_FORMAT.
enum Backend { kStream = 1, kFile = 2, kMemory = 3, kChunks = 4 };

constexpr std::size_t kComponentRecordBytes = 20;
constexpr std::size_t kItemHeaderBytes = 18;
constexpr std::size_t kLengthWordBytes = 4;
// Backends that cannot tell how much is left are read in pieces of this size, so that a
// damaged length costs no more memory than the bytes that really arrive.
constexpr std::size_t kPiece = 1024 * 1024;
// The most one platform read or write call moves.
constexpr std::size_t kMaxCall = std::numeric_limits<LONG>::max();

// Decodes the four bytes as one u32 through qel::ByteReader.
std::uint32_t LittleU32(const std::uint8_t (&b)[4])
{
    return qel::ByteReader(std::span<const std::uint8_t>(b, 4)).u32();
}

}  // namespace

// Only the fields of the chosen backend are set; the rest keep their defaults.
struct CLegacyStream::Impl {
    int backend = 0;
    bool storing = false;
    IStream* stream = nullptr;  // backend 1, borrowed
    HANDLE file = nullptr;      // backend 2
    bool ownsHandle = false;
    std::uint8_t* memory = nullptr;  // backend 3, borrowed
    std::size_t memorySize = 0;
    std::size_t memoryPos = 0;
    std::vector<std::vector<std::uint8_t>> chunks;  // backend 4
    // No chunk is ever empty, because Write returns before emplace_back when n is 0. Reaching a
    // chunk's end moves to the next one, so chunkOffset stays below the current chunk's size.
    std::size_t chunk = 0;                          // the chunk being read
    std::size_t chunkOffset = 0;                    // the read offset inside it

    bool Usable() const
    {
        switch (backend) {
        case kStream: return stream != nullptr;
        case kFile: return file != nullptr && file != INVALID_HANDLE_VALUE;
        case kMemory: return memory != nullptr;
        case kChunks: return true;
        default: return false;
        }
    }

    // True when the backend knows how many bytes a read can still take; left is that number.
    bool KnowsLeft(std::size_t& left) const
    {
        // memoryPos only grows by amounts checked against what remains, so this subtraction cannot
        // wrap.
        if (backend == kMemory) {
            left = memorySize - memoryPos;
            return true;
        }
        if (backend == kChunks) {
            // Once every chunk has been read, chunk equals chunks.size() and nothing is left.
            left = chunk < chunks.size() ? chunks[chunk].size() - chunkOffset : 0;
            return true;
        }
        return false;
    }

    LONG Read(std::uint8_t* p, std::size_t n);
    LONG Write(const std::uint8_t* p, std::size_t n);
    LONG ReadAppend(std::vector<std::uint8_t>& out, std::size_t n);
    LONG Discard(std::size_t n);
};

LONG CLegacyStream::Impl::Read(std::uint8_t* p, std::size_t n)
{
    // The order matters. An unusable backend fails even for n == 0, while n == 0 on a usable
    // backend succeeds even with a null p.
    if (!Usable()) return QERR_ARCHIVE_FORMAT;
    if (n == 0) return QERR_OK;
    if (p == nullptr) return QERR_ARCHIVE_FORMAT;
    switch (backend) {
    case kStream:
        for (std::size_t done = 0; done < n;) {
            const ULONG ask = static_cast<ULONG>(std::min(n - done, kMaxCall));
            ULONG got = 0;
            HRESULT hr;
            try {
                hr = stream->Read(p + done, ask, &got);
            } catch (...) {
                return QERR_ARCHIVE_FORMAT;
            }
            // A short read, a failed HRESULT and a thrown exception all map to the same format
            // error.
            if (FAILED(hr) || got != ask) return QERR_ARCHIVE_FORMAT;
            done += got;
        }
        return QERR_OK;
    case kFile:
        for (std::size_t done = 0; done < n;) {
            const DWORD ask = static_cast<DWORD>(std::min(n - done, kMaxCall));
            DWORD got = 0;
            if (!ReadFile(file, p + done, ask, &got, nullptr) || got != ask) return QERR_ARCHIVE_FORMAT;
            done += got;
        }
        return QERR_OK;
    // Unlike stream and file, a short read here returns QERR_ARCHIVE_EOF and copies nothing.
    case kMemory:
        // The block ends where its size says; a read beyond it takes nothing.
        if (n > memorySize - memoryPos) return QERR_ARCHIVE_EOF;
        std::memcpy(p, memory + memoryPos, n);
        memoryPos += n;
        return QERR_OK;
    case kChunks: {
        // A read is served by the current chunk alone.
        if (chunk >= chunks.size()) return QERR_ARCHIVE_EOF;
        const std::vector<std::uint8_t>& c = chunks[chunk];
        // Reads never span chunks. After writes of 3 and then 5 bytes, Read(8) returns EOF,
        // because chunk 0 holds only 3.
        if (n > c.size() - chunkOffset) return QERR_ARCHIVE_EOF;
        std::memcpy(p, c.data() + chunkOffset, n);
        chunkOffset += n;
        // Advancing here keeps the invariant that chunkOffset is inside the current chunk.
        if (chunkOffset == c.size()) {
            ++chunk;
            chunkOffset = 0;
        }
        return QERR_OK;
    }
    default:
        return QERR_ARCHIVE_FORMAT;
    }
}

LONG CLegacyStream::Impl::Write(const std::uint8_t* p, std::size_t n)
{
    if (!Usable()) return QERR_ARCHIVE_FORMAT;
    if (n == 0) return QERR_OK;
    if (p == nullptr) return QERR_ARCHIVE_FORMAT;
    switch (backend) {
    case kStream:
        for (std::size_t done = 0; done < n;) {
            const ULONG ask = static_cast<ULONG>(std::min(n - done, kMaxCall));
            ULONG written = 0;
            HRESULT hr;
            try {
                hr = stream->Write(p + done, ask, &written);
            } catch (...) {
                return QERR_ARCHIVE_FORMAT;
            }
            if (FAILED(hr) || written != ask) return QERR_ARCHIVE_FORMAT;
            done += written;
        }
        return QERR_OK;
    case kFile:
        for (std::size_t done = 0; done < n;) {
            const DWORD ask = static_cast<DWORD>(std::min(n - done, kMaxCall));
            DWORD written = 0;
            if (!WriteFile(file, p + done, ask, &written, nullptr) || written != ask) return QERR_ARCHIVE_FORMAT;
            done += written;
        }
        return QERR_OK;
    case kMemory:
        // Writing past the block's end is a format error, not EOF.
        if (n > memorySize - memoryPos) return QERR_ARCHIVE_FORMAT;
        std::memcpy(memory + memoryPos, p, n);
        memoryPos += n;
        return QERR_OK;
    case kChunks:
        try {
            // Each Write call makes one chunk, so later reads must match the write sizes.
            chunks.emplace_back(p, p + n);
        } catch (const std::bad_alloc&) {
            return QERR_NO_MEMORY;
        }
        return QERR_OK;
    default:
        return QERR_ARCHIVE_FORMAT;
    }
}

// Appends n bytes read from the backend to out; on failure out is as it was.
LONG CLegacyStream::Impl::ReadAppend(std::vector<std::uint8_t>& out, std::size_t n)
{
    if (!Usable()) return QERR_ARCHIVE_FORMAT;
    const std::size_t start = out.size();
    try {
        std::size_t left = 0;
        if (KnowsLeft(left)) {
            // Nothing is allocated for bytes the backend does not hold.
            if (n > left) return QERR_ARCHIVE_EOF;
            // The whole run is sized at once; this is safe because n was checked against left.
            out.resize(start + n);
            const LONG r = Read(out.data() + start, n);
            // Shrinking back restores out, so the caller's earlier bytes stay intact.
            if (r != QERR_OK) out.resize(start);
            return r;
        }
        // With n = 3 MiB the loop reads three 1 MiB pieces. If a stream ends after 1.5 MiB, the
        // second piece fails after only 2 MiB were allocated, and out shrinks back.
        for (std::size_t done = 0; done < n;) {
            const std::size_t piece = std::min(n - done, kPiece);
            out.resize(start + done + piece);
            const LONG r = Read(out.data() + start + done, piece);
            if (r != QERR_OK) {
                out.resize(start);
                return r;
            }
            done += piece;
        }
    } catch (const std::bad_alloc&) {
        out.resize(start);
        return QERR_NO_MEMORY;
    }
    return QERR_OK;
}

LONG CLegacyStream::Impl::Discard(std::size_t n)
{
    if (!Usable()) return QERR_ARCHIVE_FORMAT;
    std::size_t left = 0;
    if (KnowsLeft(left)) {
        if (n > left) return QERR_ARCHIVE_EOF;
        // left counts only the current chunk, so a discard, like a read, never crosses a chunk
        // boundary.
        if (backend == kMemory) {
            memoryPos += n;
        } else if (n != 0) {
            chunkOffset += n;
            if (chunkOffset == chunks[chunk].size()) {
                ++chunk;
                chunkOffset = 0;
            }
        }
        return QERR_OK;
    }
    // Read and dropped rather than sought over: a seek past the end succeeds and would
    // hide a block cut short.
    std::uint8_t scratch[64 * 1024];
    // The 64 KiB scratch buffer lives on the stack, so skipping any length needs no allocation.
    for (std::size_t done = 0; done < n;) {
        const std::size_t piece = std::min(n - done, sizeof scratch);
        const LONG r = Read(scratch, piece);
        if (r != QERR_OK) return r;
        done += piece;
    }
    return QERR_OK;
}

CLegacyStream::CLegacyStream(IStream* stream, bool bStoring) : impl_(std::make_unique<Impl>())
{
    impl_->backend = kStream;
    impl_->stream = stream;
    impl_->storing = bStoring;
}

CLegacyStream::CLegacyStream(HANDLE file, bool ownsHandle, bool bStoring) : impl_(std::make_unique<Impl>())
{
    impl_->backend = kFile;
    impl_->file = file;
    impl_->ownsHandle = ownsHandle;
    impl_->storing = bStoring;
}

CLegacyStream::CLegacyStream(std::uint8_t* memory, std::size_t size, bool bStoring) : impl_(std::make_unique<Impl>())
{
    impl_->backend = kMemory;
    impl_->memory = memory;
    // A null block gets size 0. Usable is false for it anyway, so each call fails with a format
    // error.
    impl_->memorySize = memory != nullptr ? size : 0;
    impl_->storing = bStoring;
}

CLegacyStream::CLegacyStream(bool bStoring) : impl_(std::make_unique<Impl>())
{
    impl_->backend = kChunks;
    impl_->storing = bStoring;
}

CLegacyStream::~CLegacyStream()
{
    // Only a handle this object owns and that is neither null nor INVALID_HANDLE_VALUE gets
    // closed.
    if (impl_->backend == kFile && impl_->ownsHandle && impl_->Usable()) CloseHandle(impl_->file);
}

bool CLegacyStream::IsStoring() const { return impl_->storing; }

LONG CLegacyStream::Read(void* buffer, std::size_t n) { return impl_->Read(static_cast<std::uint8_t*>(buffer), n); }

LONG CLegacyStream::Write(const void* buffer, std::size_t n)
{
    return impl_->Write(static_cast<const std::uint8_t*>(buffer), n);
}

// On stream and file backends a short read may leave the array partly overwritten.
LONG CLegacyStream::ReadComponentRecord(std::uint8_t (&record)[20]) { return impl_->Read(record, kComponentRecordBytes); }

LONG CLegacyStream::ReadItemHeader(std::uint8_t (&header)[18]) { return impl_->Read(header, kItemHeaderBytes); }

// Any failure gives an empty vector, which is also what n == 0 gives. For n = 10 the result is 14
// bytes: the word 14, then 10 bytes read from the backend.
std::vector<std::uint8_t> CLegacyStream::ReadBlock(std::uint32_t n)
{
    // The block's first word holds 4 + n, so n leaves room for the word itself.
    if (n == 0 || n > std::numeric_limits<std::uint32_t>::max() - kLengthWordBytes) return {};
    std::vector<std::uint8_t> block;
    qel::ByteWriter length;
    // The length word is built here, not read. Only the n body bytes come from the backend.
    length.u32(n + static_cast<std::uint32_t>(kLengthWordBytes));
    try {
        block = length.data();
    } catch (const std::bad_alloc&) {
        return {};
    }
    if (impl_->ReadAppend(block, n) != QERR_OK) return {};
    return block;
}

// A length word of 4 is valid and yields a block holding only that word.
LONG CLegacyStream::ReadSizedBlock(std::vector<std::uint8_t>& block)
{
    block.clear();
    std::uint8_t word[kLengthWordBytes];
    const LONG r = impl_->Read(word, sizeof word);
    if (r != QERR_OK) return r;
    const std::uint32_t length = LittleU32(word);
    // A sized block's length counts its own 4-byte length word.
    if (length < kLengthWordBytes) return QERR_ARCHIVE_FORMAT;
    try {
        block.assign(word, word + sizeof word);
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
    const LONG body = impl_->ReadAppend(block, length - kLengthWordBytes);
    // On failure the caller never sees a partial block.
    if (body != QERR_OK) block.clear();
    return body;
}

// Every failure, EOF included, is reported as QERR_ARCHIVE_FORMAT.
LONG CLegacyStream::SkipSizedBlock()
{
    std::uint8_t word[kLengthWordBytes];
    if (impl_->Read(word, sizeof word) != QERR_OK) return QERR_ARCHIVE_FORMAT;
    const std::uint32_t length = LittleU32(word);
    // A sized block's length counts its own 4-byte length word.
    if (length < kLengthWordBytes) return QERR_ARCHIVE_FORMAT;
    if (impl_->Discard(length - kLengthWordBytes) != QERR_OK) return QERR_ARCHIVE_FORMAT;
    return QERR_OK;
}

// Concatenates every chunk written, whatever the read position; other backends have no chunks and
// yield an empty vector.
std::vector<std::uint8_t> CLegacyStream::ChunkBytes() const
{
    std::vector<std::uint8_t> all;
    for (const auto& c : impl_->chunks) all.insert(all.end(), c.begin(), c.end());
    return all;
}

// The layout is 4 skipped bytes, a u16 id, a u32 word, then a u32 compared with kLegacyMagic, 14
// bytes in all.
LegacyHeader ParseLegacyHeader(std::span<const std::uint8_t> header)
{
    qel::ByteReader r(header);
    r.skip(4);
    LegacyHeader parsed;
    parsed.id = r.u16();
    parsed.word = r.u32();
    parsed.marked = r.u32() == kLegacyMagic;
    // A span shorter than 14 bytes makes the reader fail, and a default LegacyHeader is returned.
    if (r.failed()) return {};
    return parsed;
}
