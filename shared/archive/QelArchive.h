// The tagged record archive in which persistent objects store their state, and the older
// raw record stream that earlier versions wrote.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "objbase.h"
#include "bytes/ByteCursor.h"

// Record kinds of the archive's 10-byte headers.
enum QelRecKind : WORD {
    REC_BEGIN = 100,
    REC_END = 101,
    REC_DATA = 102,
    REC_ZBLOCK = 107,
    REC_ZEND = 109,
};

// Tags of the records every archive user shares.
enum QelRecTag : DWORD {
    TAG_BEGIN = 100,            // pseudo record returned for a begin header
    TAG_END = 101,              // pseudo record returned for an end header
    TAG_STRING = 103,           // CStringRecord
    TAG_RECT = 105,
    TAG_ZINFO = 108,
    TAG_POINT = 111,
    TAG_COMPONENT = 1000,       // component marker (and the first record of many objects)
    TAG_SDK_HEADER = 1001,
    TAG_EMPTY = 7777,
};

// Thrown inside a server only; caught at the COM boundary and turned into its code.
struct CQelArchiveError {
    LONG code;
};

// One data record as read: the whole record (its 20-byte common head included).
struct QelRecord {
    std::span<const std::uint8_t> bytes;
    DWORD size = 0;
    DWORD tag = 0;
    DWORD version = 0;
    DWORD reserved1 = 0;  // the component id in a component marker
    DWORD reserved2 = 0;
    // A reader over the record-specific fields (after the common 20 bytes).
    qel::ByteReader fields() const;
};

// Builds one data record: the common head, then the fields the caller appends; bytes()
// fills in the size.
class QelRecordWriter {
public:
    QelRecordWriter(DWORD tag, DWORD version, DWORD reserved1 = 0, DWORD reserved2 = 0);
    qel::ByteWriter& out() { return out_; }
    std::vector<std::uint8_t> bytes();

private:
    qel::ByteWriter out_;
};

class CQelArchive {
public:
    CQelArchive(bool bStoring, const char* name);
    // A storing archive that was finished writes nothing more; one that was not finished
    // (an exception unwound through its serialize) writes nothing at all.
    ~CQelArchive();
    CQelArchive(const CQelArchive&) = delete;
    CQelArchive& operator=(const CQelArchive&) = delete;

    // Loading: false when the stream holds no archive at its position (the position is
    // left as it was); throws CQelArchiveError(36) for a damaged archive.
    bool Attach(IStream* target);
    bool IsStoring() const;

    void WriteBeginObject();
    void WriteEndObject();
    // The record's first u32 is its size and must equal the span's size (at least 20).
    void WriteRecord(std::span<const std::uint8_t> record);
    // Compresses the archive and writes the container to the target. Throws
    // CQelArchiveError(36) when that fails.
    void Finish();

    // The next data record, or a pseudo record with tag 100 (begin) or 101 (end). With
    // bFirst a leading begin header is consumed. Valid until the next call.
    QelRecord ReadRecord(bool bFirst);
    // Reads up to and including the end record of the current object.
    void SkipObject();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Stored legacy stream records and their reader. Every call returns 0 or a QelError code.
class CLegacyStream {
public:
    // Backend 1: a stream (borrowed).
    CLegacyStream(IStream* stream, bool bStoring);
    // Backend 2: a file handle, closed by the stream when it owns it.
    CLegacyStream(HANDLE file, bool ownsHandle, bool bStoring);
    // Backend 3: a memory block of the given size (borrowed).
    CLegacyStream(std::uint8_t* memory, std::size_t size, bool bStoring);
    // Backend 4: a chunk list, written by appending chunks and read back from the start.
    explicit CLegacyStream(bool bStoring);
    ~CLegacyStream();
    CLegacyStream(const CLegacyStream&) = delete;
    CLegacyStream& operator=(const CLegacyStream&) = delete;

    bool IsStoring() const;
    LONG Read(void* buffer, std::size_t n);
    LONG Write(const void* buffer, std::size_t n);
    LONG ReadComponentRecord(std::uint8_t (&record)[20]);
    LONG ReadItemHeader(std::uint8_t (&header)[18]);
    // 4 + n bytes whose first u32 is 4 + n; empty when n is 0 or the read fails.
    std::vector<std::uint8_t> ReadBlock(std::uint32_t n);
    // A sized block laid out as stored (its first u32 the total length).
    LONG ReadSizedBlock(std::vector<std::uint8_t>& block);
    LONG SkipSizedBlock();
    // Bytes of the chunk list, in order (backend 4).
    std::vector<std::uint8_t> ChunkBytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
