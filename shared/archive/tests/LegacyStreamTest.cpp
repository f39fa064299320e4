// The older raw record stream, on each of its four backends.
#include <cstring>
#include <memory>

#include "Fixtures.h"
#include "QelError.h"
#include "TestStreams.h"
#include "testing/support.h"
#include "windows.h"

using namespace archivetest;

namespace {

// These are the backend selectors for Source. Name returns "chunks" for any value outside the
// first three.
enum { kStream = 1, kFile = 2, kMemory = 3, kChunks = 4 };
constexpr int kBackends[] = {kStream, kFile, kMemory, kChunks};

// What a read past the end gives: the stream and file backends report a failed read,
// the memory and chunk backends know they have run out.
LONG EndCode(int backend) { return backend == kMemory || backend == kChunks ? QERR_ARCHIVE_EOF : QERR_ARCHIVE_FORMAT; }

const char* Name(int backend)
{
    switch (backend) {
    case kStream: return "stream";
    case kFile: return "file";
    case kMemory: return "memory";
    default: return "chunks";
    }
}

// A loading legacy stream of the given backend holding bytes.
class Source {
public:
    // buffer_ holds a copy of the bytes that lives as long as the Source, because the memory
    // backend reads straight from it.
    Source(int backend, const Bytes& bytes) : buffer_(bytes)
    {
        switch (backend) {
        case kStream:
            // The MemStream is owned here too, so the IStream it hands out stays alive as long as
            // stream_.
            mem_ = std::make_unique<MemStream>(bytes);
            stream_ = std::make_unique<CLegacyStream>(mem_->get(), false);
            break;
        // The file backend first writes the bytes to a file in the temporary directory, closes it,
        // and then opens it again for reading.
        case kFile: {
            const std::u16string path = dir_.wide("legacy.bin");
            HANDLE w = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            EXPECT_NE(INVALID_HANDLE_VALUE, w);
            DWORD written = 0;
            EXPECT_TRUE(WriteFile(w, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
            EXPECT_TRUE(CloseHandle(w));
            HANDLE r = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                   nullptr);
            EXPECT_NE(INVALID_HANDLE_VALUE, r);
            stream_ = std::make_unique<CLegacyStream>(r, true, false);
            break;
        }
        case kMemory:
            // Reserving gives data() a block even for an empty vector. A memory backend given a
            // null pointer reports QERR_ARCHIVE_FORMAT, which would not match EndCode in the
            // "nothing at all" case.
            buffer_.reserve(1);  // a block of its own even when empty
            stream_ = std::make_unique<CLegacyStream>(buffer_.data(), buffer_.size(), false);
            break;
        default:
            // A single Write puts every byte in one chunk, so reads are never cut at a chunk edge.
            stream_ = std::make_unique<CLegacyStream>(false);
            EXPECT_EQ(QERR_OK, stream_->Write(bytes.data(), bytes.size()));
            break;
        }
    }
    CLegacyStream& operator*() { return *stream_; }
    CLegacyStream* operator->() { return stream_.get(); }

private:
    // Members are destroyed in reverse order, so stream_ and mem_ go before buffer_ and dir_,
    // which they may refer to.
    qeltest::TempDir dir_;
    Bytes buffer_;
    std::unique_ptr<MemStream> mem_;
    std::unique_ptr<CLegacyStream> stream_;
};

// A 20-byte component record: id at 4, a word at 6, "VOKR" at 10.
Bytes ComponentRecord(std::uint16_t id, std::uint32_t word)
{
    // The layout is u32 0 at 0, id at 4, word at 6, "VOKR" at 10 to 13, u32 0 at 14 and u16 0 at
    // 18, 20 bytes in all.
    return Le().u32(0).u16(id).u32(word).u8('V').u8('O').u8('K').u8('R').u32(0).u16(0).b;
}

// An 18-byte item header: id at 4, "VOKR" at 10.
Bytes ItemHeader(std::uint16_t id) { return Le().u32(0).u16(id).u32(0).u8('V').u8('O').u8('K').u8('R').u32(0).b; }

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

TEST(LegacyStream, ComponentRecordsItemHeadersAndSizedBlocksOnEveryBackend)
{
    // The length word counts its own four bytes: 4 + 3 = 7.
    const Bytes block = {7, 0, 0, 0, 'a', 'b', 'c'};  // sized block: length 7, then 3 bytes
    const Bytes stream = Concat({ComponentRecord(3, 0), ItemHeader(2001), block, ComponentRecord(20, 1)});
    for (const int backend : kBackends) {
        SCOPED_TRACE(Name(backend));
        Source s(backend, stream);
        EXPECT_FALSE(s->IsStoring());
        std::uint8_t record[20];
        // The reads consume 20 + 18 + 7 + 20 = 65 bytes, the whole stream, so the final record
        // read finds nothing and gives the backend's end code.
        ASSERT_EQ(QERR_OK, s->ReadComponentRecord(record));
        EXPECT_BYTES(ComponentRecord(3, 0), Bytes(record, record + 20));
        std::uint8_t item[18];
        ASSERT_EQ(QERR_OK, s->ReadItemHeader(item));
        EXPECT_BYTES(ItemHeader(2001), Bytes(item, item + 18));
        // got starts with a stray byte but ends equal to the block, length word included, so
        // ReadSizedBlock replaces the buffer's contents rather than appending.
        Bytes got = {0xEE};
        ASSERT_EQ(QERR_OK, s->ReadSizedBlock(got));
        EXPECT_BYTES(block, got);
        ASSERT_EQ(QERR_OK, s->ReadComponentRecord(record));
        EXPECT_BYTES(ComponentRecord(20, 1), Bytes(record, record + 20));
        EXPECT_EQ(EndCode(backend), s->ReadComponentRecord(record));
    }
}

TEST(LegacyStream, SizedBlockLengthsBelowFourAre36)
{
    for (const int backend : kBackends) {
        // A length of 0 to 3 cannot cover its own word. The read and the skip both refuse it, even
        // though eight more bytes follow.
        for (std::uint32_t length = 0; length < 4; ++length) {
            SCOPED_TRACE(std::string(Name(backend)) + " length " + std::to_string(length));
            const Bytes stream = Le().u32(length).u32(0xAAAAAAAA).u32(0xAAAAAAAA).b;
            {
                Source s(backend, stream);
                Bytes got = {0xEE};
                EXPECT_EQ(QERR_ARCHIVE_FORMAT, s->ReadSizedBlock(got));
                // On refusal the buffer is cleared, not left holding the stray byte.
                EXPECT_TRUE(got.empty());
            }
            {
                // A second Source is used, because the first has already consumed part of the
                // stream.
                Source s(backend, stream);
                EXPECT_EQ(QERR_ARCHIVE_FORMAT, s->SkipSizedBlock());
            }
        }
    }
}

TEST(LegacyStream, ABlockOfOnlyItsLengthWordIsFine)
{
    for (const int backend : kBackends) {
        SCOPED_TRACE(Name(backend));
        // The first length-4 block is only its word. After it is read, the second length-4 block
        // is skipped, so 0x11223344 is next.
        const Bytes stream = Le().u32(4).u32(4).u32(0x11223344).b;
        Source s(backend, stream);
        Bytes got;
        EXPECT_EQ(QERR_OK, s->ReadSizedBlock(got));
        EXPECT_BYTES(Le().u32(4).b, got);
        EXPECT_EQ(QERR_OK, s->SkipSizedBlock());
        std::uint8_t rest[4];
        EXPECT_EQ(QERR_OK, s->Read(rest, 4));
        EXPECT_BYTES(Le().u32(0x11223344).b, Bytes(rest, rest + 4));
    }
}

TEST(LegacyStream, HugeAndTruncatedBlocksGiveNoBuffer)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Each case lacks the bytes its length promises: a length near 2^32, a length of 100 over 12
    // bytes, a length word cut to two bytes, and no bytes at all.
    const Case cases[] = {
        {"length 4 GiB", Le().u32(0xFFFFFFFF).u32(1).u32(2).b},
        {"length beyond the end", Le().u32(100).u32(1).u32(2).b},
        {"length word cut short", Bytes{100, 0}},
        {"nothing at all", Bytes{}},
    };
    for (const int backend : kBackends) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(Name(backend)) + ": " + c.name);
            {
                Source s(backend, c.bytes);
                Bytes got = {0xEE};
                // Reading gives the backend's end code and an empty buffer. Skipping gives
                // QERR_ARCHIVE_FORMAT on every backend.
                EXPECT_EQ(EndCode(backend), s->ReadSizedBlock(got));
                EXPECT_TRUE(got.empty());
            }
            {
                Source s(backend, c.bytes);
                EXPECT_EQ(QERR_ARCHIVE_FORMAT, s->SkipSizedBlock());
            }
        }
    }
}

TEST(LegacyStream, SkipSizedBlockLandsOnTheNextBlock)
{
    // Two sized blocks written as one piece, so that every backend holds them alike.
    const Bytes stream = Concat({Le().u32(9).u8(1).u8(2).u8(3).u8(4).u8(5).b, Le().u32(6).u8('o').u8('k').b});
    for (const int backend : kBackends) {
        SCOPED_TRACE(Name(backend));
        Source s(backend, stream);
        EXPECT_EQ(QERR_OK, s->SkipSizedBlock());
        Bytes got;
        EXPECT_EQ(QERR_OK, s->ReadSizedBlock(got));
        EXPECT_BYTES(Le().u32(6).u8('o').u8('k').b, got);
    }
}

TEST(LegacyStream, ReadBlockPrefixesTheLength)
{
    for (const int backend : kBackends) {
        SCOPED_TRACE(Name(backend));
        Source s(backend, Bytes{'x', 'y', 'z', 'w'});
        // ReadBlock(0) yields nothing and consumes nothing, since the next call still starts at
        // 'x'.
        EXPECT_TRUE(s->ReadBlock(0).empty());
        // ReadBlock(n) reads n bytes and puts the length n + 4 in front, so 3 gives 7 followed by
        // "xyz".
        EXPECT_BYTES((Bytes{7, 0, 0, 0, 'x', 'y', 'z'}), s->ReadBlock(3));
        // More than is left, or more than a length word can count: nothing.
        EXPECT_TRUE(s->ReadBlock(2).empty());
        // 0xFFFFFFFC plus the 4-byte word is 2^32, one more than a u32 length can hold.
        EXPECT_TRUE(s->ReadBlock(0xFFFFFFFC).empty());
        EXPECT_TRUE(s->ReadBlock(0xFFFFFFFB).empty());
    }
}

TEST(LegacyStream, MemoryBackendReadsOnlyWhatItHolds)
{
    Bytes memory = {1, 2, 3, 4, 5};
    CLegacyStream s(memory.data(), memory.size(), false);
    std::uint8_t out[8];
    std::memset(out, 0xEE, sizeof out);
    // A 6-byte read from 5 held bytes fails as a whole, before any byte is copied.
    EXPECT_EQ(QERR_ARCHIVE_EOF, s.Read(out, 6));
    EXPECT_EQ(0xEE, out[0]);  // nothing copied
    EXPECT_EQ(QERR_OK, s.Read(out, 5));
    EXPECT_BYTES(memory, Bytes(out, out + 5));
    EXPECT_EQ(QERR_ARCHIVE_EOF, s.Read(out, 1));

    Bytes target(6, 0);
    CLegacyStream w(target.data(), target.size(), true);
    EXPECT_TRUE(w.IsStoring());
    EXPECT_EQ(QERR_OK, w.Write("abcd", 4));
    // With 2 of the 6 bytes left, a 3-byte write gives QERR_ARCHIVE_FORMAT rather than the end
    // code reads give, and a 2-byte write still fits.
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, w.Write("efg", 3));
    EXPECT_EQ(QERR_OK, w.Write("ef", 2));
    EXPECT_BYTES((Bytes{'a', 'b', 'c', 'd', 'e', 'f'}), target);

    // A null pointer paired with a size of 100 gives QERR_ARCHIVE_FORMAT, not QERR_ARCHIVE_EOF.
    CLegacyStream none(static_cast<std::uint8_t*>(nullptr), 100, false);
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, none.Read(out, 1));
}

TEST(LegacyStream, ChunkListReadsEachChunkInTurn)
{
    // Each nonempty Write adds a chunk, so "abcd" and "ef" are two chunks, and ChunkBytes joins
    // them in order.
    CLegacyStream s(true);
    EXPECT_EQ(QERR_OK, s.Write("abcd", 4));
    EXPECT_EQ(QERR_OK, s.Write("", 0));  // adds nothing
    EXPECT_EQ(QERR_OK, s.Write("ef", 2));
    EXPECT_BYTES((Bytes{'a', 'b', 'c', 'd', 'e', 'f'}), s.ChunkBytes());

    std::uint8_t out[6];
    EXPECT_EQ(QERR_OK, s.Read(out, 2));
    // A read is served by one chunk: two bytes are left in the first, so three fail.
    EXPECT_EQ(QERR_ARCHIVE_EOF, s.Read(out, 3));
    // The failed 3-byte read consumed nothing. This read gets "cd" and ends the first chunk, and
    // the next one gets "ef".
    EXPECT_EQ(QERR_OK, s.Read(out, 2));
    EXPECT_EQ(QERR_OK, s.Read(out, 2));
    EXPECT_EQ('e', out[0]);
    EXPECT_EQ(QERR_ARCHIVE_EOF, s.Read(out, 1));
}

TEST(LegacyStream, StreamBackendFailuresAre36)
{
    const Bytes stream = ComponentRecord(3, 0);
    std::uint8_t record[20];
    {
        VectorStream shortReads(stream);
        shortReads.readPiece = 7;
        CLegacyStream s(&shortReads, false);
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, s.ReadComponentRecord(record));
    }
    {
        VectorStream throwing(stream);
        // An exception thrown by the stream's Read comes back as a QERR_ARCHIVE_FORMAT result and
        // does not escape.
        throwing.throwOnRead = true;
        CLegacyStream s(&throwing, false);
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, s.ReadComponentRecord(record));
    }
    {
        CLegacyStream s(static_cast<IStream*>(nullptr), false);
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, s.ReadComponentRecord(record));
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, s.SkipSizedBlock());
    }
    {
        VectorStream full;
        full.failWrites = true;
        CLegacyStream s(&full, true);
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, s.Write(stream.data(), stream.size()));
    }
    {
        VectorStream partial;
        partial.shortWrites = true;
        CLegacyStream s(&partial, true);
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, s.Write(stream.data(), stream.size()));
    }
    {
        // A block whose bytes stop part way is a failed read, and no buffer.
        VectorStream cut(Le().u32(40).u32(1).u32(2).b);
        CLegacyStream s(&cut, false);
        Bytes got = {0xEE};
        // On the stream backend, a length of 40 over 12 bytes is a failed read, which matches
        // EndCode for kStream.
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, s.ReadSizedBlock(got));
        EXPECT_TRUE(got.empty());
    }
}

TEST(LegacyStream, WritesReachEveryStoringBackend)
{
    const Bytes closing = ComponentRecord(20, 1);
    {
        MemStream m;
        CLegacyStream s(m.get(), true);
        EXPECT_EQ(QERR_OK, s.Write(closing.data(), closing.size()));
        EXPECT_BYTES(closing, m.bytes());
    }
    {
        qeltest::TempDir dir;
        const std::u16string path = dir.wide("out.bin");
        {
            // The writer sits in an inner scope, so its handle is closed before the file is opened
            // again for reading.
            HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, h);
            CLegacyStream s(h, true, true);  // closes the handle
            EXPECT_EQ(QERR_OK, s.Write(closing.data(), closing.size()));
        }
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        CLegacyStream s(h, true, false);
        std::uint8_t record[20];
        // Reading back through a file backend returns the same 20 bytes that were written.
        EXPECT_EQ(QERR_OK, s.ReadComponentRecord(record));
        EXPECT_BYTES(closing, Bytes(record, record + 20));
    }
    {
        // A write through INVALID_HANDLE_VALUE gives QERR_ARCHIVE_FORMAT.
        CLegacyStream s(INVALID_HANDLE_VALUE, false, true);
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, s.Write(closing.data(), closing.size()));
    }
}
