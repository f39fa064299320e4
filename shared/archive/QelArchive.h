// The tagged record archive in which persistent objects store their state, and the older
// raw record stream that earlier versions wrote.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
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
    // What refused the call: the stored-format rule in the format's words, or the misuse.
    // For diagnostics and tests, never shown to a user; may be null.
    const char* rule = nullptr;
};

namespace qel {

// The most uncompressed bytes one archive may hold, written or read. Far above any
// state the system stores, and low enough that a damaged size cannot exhaust memory.
inline constexpr std::uint32_t kArchiveMaxBytes = 1u << 30;
// The most that zlib can expand its input (a long run of one byte inflates about
// 1032-fold); a declared size beyond it cannot be honest.
inline constexpr std::uint32_t kZlibMaxRatio = 1032;

// The stored container of uncompressed archive bytes: its head, the information record,
// the bytes as one zlib stream, its end. Throws CQelArchiveError(36) for no bytes or more
// than an archive may hold.
std::vector<std::uint8_t> PackArchive(std::span<const std::uint8_t> plain);

}  // namespace qel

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

// Every failure about stored bytes or the target stream throws CQelArchiveError(36).
// Loading holds the stored form to its rules: the container head announces exactly 32
// bytes (a longer information record is refused, not skipped); the information record
// has tag 108 and method 1; the compressed bytes are all in the stream (read in pieces,
// never allocated from the declared size up front); the uncompressed size is between 1
// byte and 1 GiB and within zlib's reach of the compressed size; the compressed bytes
// are one zlib stream that inflates to exactly that size; the container ends with
// {109, "WROM", 0}. Inside, begin and end headers carry no payload, a data record is at
// least 20 bytes, lies inside the archive and its size word equals its length, and a
// container head or end is refused like any unknown kind.
// Using an archive out of turn (writing before Attach or after Finish, reading from a
// storing archive, writing to a loading one, attaching twice) throws
// CQelArchiveError(4) and reads or writes nothing.
class CQelArchive {
public:
    CQelArchive(bool bStoring, const char* name);
    // A storing archive that was finished writes nothing more; one that was not finished
    // (an exception unwound through its serialize) writes nothing at all.
    ~CQelArchive();
    CQelArchive(const CQelArchive&) = delete;
    CQelArchive& operator=(const CQelArchive&) = delete;

    // Storing: binds the target (false for a null target). Loading: false when the stream
    // holds no archive at its position (a null stream, a short read, or a head without the
    // tag "WROM"; the position is left as it was); throws CQelArchiveError(36) for an
    // archive that is not in compressed form or is damaged. After true the whole
    // container has been read and the target stands behind it.
    bool Attach(IStream* target);
    bool IsStoring() const;

    void WriteBeginObject();
    void WriteEndObject();
    // The record's first u32 is its size and must equal the span's size (at least 20).
    void WriteRecord(std::span<const std::uint8_t> record);
    // Compresses the archive and writes the container to the target, once. Throws
    // CQelArchiveError(36) when that fails or nothing was written to the archive.
    void Finish();

    // The next data record, or a pseudo record {20, 100 or 101, 0, 0, 0} for a begin or
    // an end header. With bFirst the begin headers standing first are consumed. The
    // bytes stay valid until the next call.
    QelRecord ReadRecord(bool bFirst);
    // Reads up to and including the record that closes the current object, skipping
    // nested objects whole. Begin and end are told by the tag of what ReadRecord returns,
    // so a data record of tag 101 closes an object as an end header does.
    void SkipObject();

    // Reads the current object the way every persistent object does: its begin is
    // consumed, each record up to its end goes to onRecord, and a nested object that
    // onRecord did not claim is skipped whole. onRecord may hand the object that follows
    // a marker record to that object's own Serialize.
    template <class OnRecord>
    void ReadObject(OnRecord&& onRecord)
    {
        for (QelRecord rec = ReadRecord(true); rec.tag != TAG_END; rec = ReadRecord(false)) {
            if (rec.tag == TAG_BEGIN) {
                SkipObject();
                continue;
            }
            onRecord(rec);
        }
    }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

namespace qel {

// The text record (tag 103, version 1): n UTF-16 units and a 16-bit 0, 2n + 22 bytes in
// all. Reading takes n from the record's size; the text ends at its first 0 unit.
class CStringRecord {
public:
    CStringRecord() = default;
    explicit CStringRecord(std::u16string text) : text_(std::move(text)) {}

    const std::u16string& Text() const { return text_; }
    std::vector<std::uint8_t> Bytes() const;
    // Throws CQelArchiveError(36) when the record is not a text record of a possible size.
    static CStringRecord FromRecord(const QelRecord& record);

private:
    std::u16string text_;
};

// The rectangle record (tag 105, version 1, 40 bytes): u32 1, then left, top, right, bottom.
std::vector<std::uint8_t> MakeRectRecord(const RECT& rect);
// Throws CQelArchiveError(36) for another tag or a record shorter than 40 bytes.
RECT ReadRectRecord(const QelRecord& record);

// The point record (tag 111, version 1, 32 bytes): u32 1, then x, y.
std::vector<std::uint8_t> MakePointRecord(const POINT& point);
// Throws CQelArchiveError(36) for another tag or a record shorter than 32 bytes.
POINT ReadPointRecord(const QelRecord& record);

}  // namespace qel

// The older stream's 20-byte component records and 18-byte item headers share their
// layout: a u16 id at offset 4, a u32 word at 6 and the magic "VOKR" at 10.
inline constexpr std::uint32_t kLegacyMagic = 0x524b4f56;
struct LegacyHeader {
    WORD id = 0;
    DWORD word = 0;
    bool marked = false;  // carries the magic
};
LegacyHeader ParseLegacyHeader(std::span<const std::uint8_t> header);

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
