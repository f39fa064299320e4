// The memory stream the record archive and the persistence calls write into: reads and
// writes, seek edge cases, size changes, clones, copies and the block behind it.
#include <cstring>
#include <string>
#include <vector>

#include "com/ptr.h"
#include "objbase.h"
#include "testing/support.h"

namespace {

// Out values are preset to this before each call, so a call that leaves them untouched shows up as
// a mismatch.
constexpr ULONG kSentinel = 0xDEADBEEFu;

LARGE_INTEGER move_by(LONGLONG n)
{
    LARGE_INTEGER li;
    li.QuadPart = n;
    return li;
}

ULARGE_INTEGER size_of(ULONGLONG n)
{
    ULARGE_INTEGER ui;
    ui.QuadPart = n;
    return ui;
}

ULONGLONG position_of(IStream* stream)
{
    ULARGE_INTEGER pos;
    pos.QuadPart = kSentinel;
    // Moving by zero from the current position only reports where the stream is.
    EXPECT_HR(S_OK, stream->Seek(move_by(0), STREAM_SEEK_CUR, &pos));
    return pos.QuadPart;
}

ULONGLONG stat_size(IStream* stream)
{
    STATSTG stat;
    // Filling with 0xCC makes any field Stat leaves unset visible; with STATFLAG_NONAME the name
    // must come back null rather than as leftover bytes.
    std::memset(&stat, 0xCC, sizeof stat);
    EXPECT_HR(S_OK, stream->Stat(&stat, STATFLAG_NONAME));
    EXPECT_EQ(STGTY_STREAM, stat.type);
    EXPECT_EQ(nullptr, stat.pwcsName);
    return stat.cbSize.QuadPart;
}

std::vector<BYTE> read_all(IStream* stream)
{
    EXPECT_HR(S_OK, stream->Seek(move_by(0), STREAM_SEEK_SET, nullptr));
    // Eight spare bytes ask for more than the stream holds, so a read that returned more than the
    // stated size would show; got trims the vector to what came back.
    std::vector<BYTE> bytes(static_cast<size_t>(stat_size(stream)) + 8);
    ULONG got = kSentinel;
    EXPECT_HR(S_OK, stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got));
    bytes.resize(got);
    return bytes;
}

CComPtr<IStream> new_stream()
{
    CComPtr<IStream> stream;
    // A null block with delete-on-release TRUE makes the stream allocate its own memory and free
    // it on the last release.
    EXPECT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    return stream;
}

TEST(StreamTest, WriteThenReadBack)
{
    CComPtr<IStream> stream = new_stream();
    ASSERT_TRUE(stream);
    EXPECT_EQ(0u, stat_size(stream));
    ULONG written = kSentinel;
    ASSERT_HR(S_OK, stream->Write("WROM", 4, &written));
    EXPECT_EQ(4u, written);
    EXPECT_EQ(4u, position_of(stream));
    EXPECT_EQ(4u, stat_size(stream));

    ASSERT_HR(S_OK, stream->Seek(move_by(1), STREAM_SEEK_SET, nullptr));
    char buffer[8] = {};
    ULONG got = kSentinel;
    // A read past the end gives what there is, and still S_OK.
    ASSERT_HR(S_OK, stream->Read(buffer, sizeof buffer, &got));
    // From position 1 of the 4 bytes written, only 3 remain for the 8-byte request.
    EXPECT_EQ(3u, got);
    EXPECT_EQ(0, std::memcmp(buffer, "ROM", 3));
    ASSERT_HR(S_OK, stream->Read(buffer, sizeof buffer, &got));
    EXPECT_EQ(0u, got);
}

TEST(StreamTest, OutCountsAreSetEvenOnFailure)
{
    CComPtr<IStream> stream = new_stream();
    ULONG count = kSentinel;
    EXPECT_HR(STG_E_INVALIDPOINTER, stream->Read(nullptr, 4, &count));
    EXPECT_EQ(0u, count);
    count = kSentinel;
    EXPECT_HR(STG_E_INVALIDPOINTER, stream->Write(nullptr, 4, &count));
    EXPECT_EQ(0u, count);
    // Nothing to write is no error, even without a buffer, and does not grow the stream.
    ASSERT_HR(S_OK, stream->Seek(move_by(10), STREAM_SEEK_SET, nullptr));
    count = kSentinel;
    EXPECT_HR(S_OK, stream->Write(nullptr, 0, &count));
    EXPECT_EQ(0u, count);
    // Seeking to 10 alone does not enlarge the stream, and the empty write keeps the size at 0.
    EXPECT_EQ(0u, stat_size(stream));
    EXPECT_HR(S_OK, stream->Read(nullptr, 0, nullptr));
}

TEST(StreamTest, SeekEdgeCases)
{
    struct Case {
        const char* name;
        LONGLONG startAt;
        LONGLONG move;
        DWORD origin;
        HRESULT hr;
        // Failing cases still write the unchanged position into the out value, since pos is
        // expected to equal position, not the sentinel.
        ULONGLONG position;  // after the call (unchanged on failure)
    } cases[] = {
        {"set to start", 5, 0, STREAM_SEEK_SET, S_OK, 0},
        {"set to end", 0, 10, STREAM_SEEK_SET, S_OK, 10},
        {"set beyond end", 0, 25, STREAM_SEEK_SET, S_OK, 25},
        {"set before start", 5, -1, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 5},
        {"cur forward", 3, 4, STREAM_SEEK_CUR, S_OK, 7},
        {"cur back to start", 3, -3, STREAM_SEEK_CUR, S_OK, 0},
        {"cur before start", 3, -4, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 3},
        {"end", 0, 0, STREAM_SEEK_END, S_OK, 10},
        {"end back", 0, -10, STREAM_SEEK_END, S_OK, 0},
        {"end before start", 2, -11, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, 2},
        {"end forward", 0, 5, STREAM_SEEK_END, S_OK, 15},
        {"beyond 32 bits", 4, 0x100000000LL, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 4},
        {"largest move", 4, 0x7FFFFFFFFFFFFFFFLL, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 4},
        {"smallest move", 4, -0x7FFFFFFFFFFFFFFFLL - 1, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, 4},
        {"bad origin", 4, 0, 3, STG_E_INVALIDFUNCTION, 4},
    };
    CComPtr<IStream> stream = new_stream();
    ASSERT_HR(S_OK, stream->Write("0123456789", 10, nullptr));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_HR(S_OK, stream->Seek(move_by(c.startAt), STREAM_SEEK_SET, nullptr));
        ULARGE_INTEGER pos;
        pos.QuadPart = kSentinel;
        // Each case starts from its own startAt, so no case depends on where the previous one left
        // the stream.
        EXPECT_HR(c.hr, stream->Seek(move_by(c.move), c.origin, &pos));
        EXPECT_EQ(c.position, pos.QuadPart);
        EXPECT_EQ(c.position, position_of(stream));
    }
    // None of the seeks, even to 25 or 15, changed the 10-byte size; only writes and SetSize do.
    EXPECT_EQ(10u, stat_size(stream));
}

TEST(StreamTest, WritingPastTheEndGrowsAndZeroFillsTheGap)
{
    CComPtr<IStream> stream = new_stream();
    ASSERT_HR(S_OK, stream->Write("ab", 2, nullptr));
    ASSERT_HR(S_OK, stream->Seek(move_by(5), STREAM_SEEK_SET, nullptr));
    ASSERT_HR(S_OK, stream->Write("z", 1, nullptr));
    // Positions 2 to 4 were never written and read back as zeros.
    const std::vector<BYTE> expected = {'a', 'b', 0, 0, 0, 'z'};
    EXPECT_BYTES(expected, read_all(stream));
}

TEST(StreamTest, SetSizeGrowsWithZerosShrinksAndKeepsThePosition)
{
    CComPtr<IStream> stream = new_stream();
    ASSERT_HR(S_OK, stream->Write("abcdef", 6, nullptr));
    ASSERT_HR(S_OK, stream->SetSize(size_of(3)));
    EXPECT_EQ(3u, stat_size(stream));
    // Shrinking to 3 leaves the position at 6, beyond the new end.
    EXPECT_EQ(6u, position_of(stream));
    ASSERT_HR(S_OK, stream->SetSize(size_of(5)));
    // The bytes cut off do not come back: growth is zero-filled.
    const std::vector<BYTE> expected = {'a', 'b', 'c', 0, 0};
    EXPECT_BYTES(expected, read_all(stream));
    // 0x100000000 is one past the 32-bit range; the request fails and the size stays 5.
    EXPECT_HR(STG_E_INVALIDFUNCTION, stream->SetSize(size_of(0x100000000ULL)));
    EXPECT_EQ(5u, stat_size(stream));
    ASSERT_HR(S_OK, stream->SetSize(size_of(0)));
    EXPECT_EQ(0u, stat_size(stream));
}

TEST(StreamTest, CloneSharesTheBytesAndKeepsItsOwnPosition)
{
    CComPtr<IStream> stream = new_stream();
    ASSERT_HR(S_OK, stream->Write("hello", 5, nullptr));
    ASSERT_HR(S_OK, stream->Seek(move_by(1), STREAM_SEEK_SET, nullptr));
    CComPtr<IStream> clone;
    ASSERT_HR(S_OK, stream->Clone(&clone));
    // The clone starts where the original stood, at 1.
    EXPECT_EQ(1u, position_of(clone));
    ASSERT_HR(S_OK, clone->Seek(move_by(0), STREAM_SEEK_END, nullptr));
    ASSERT_HR(S_OK, clone->Write(" world", 6, nullptr));
    EXPECT_EQ(1u, position_of(stream));
    // The clone's 6-byte write at its end, 5, grows the shared memory to 11 without moving the
    // original's position.
    EXPECT_EQ(11u, stat_size(stream));
    // The original stream goes; the clone keeps the memory alive.
    stream.Release();
    const std::string text(reinterpret_cast<const char*>(read_all(clone).data()), 11);
    EXPECT_EQ("hello world", text);
    EXPECT_HR(STG_E_INVALIDPOINTER, clone->Clone(nullptr));
}

TEST(StreamTest, CopyToAnotherStreamAndToItsOwnClone)
{
    CComPtr<IStream> source = new_stream();
    ASSERT_HR(S_OK, source->Write("0123456789", 10, nullptr));
    ASSERT_HR(S_OK, source->Seek(move_by(2), STREAM_SEEK_SET, nullptr));
    CComPtr<IStream> target = new_stream();
    ULARGE_INTEGER read;
    ULARGE_INTEGER written;
    read.QuadPart = written.QuadPart = kSentinel;
    ASSERT_HR(S_OK, source->CopyTo(target, size_of(5), &read, &written));
    EXPECT_EQ(5u, read.QuadPart);
    EXPECT_EQ(5u, written.QuadPart);
    // Copying advances the source by what was read: 2 + 5 = 7.
    EXPECT_EQ(7u, position_of(source));
    const std::vector<BYTE> expected = {'2', '3', '4', '5', '6'};
    EXPECT_BYTES(expected, read_all(target));

    // More than is left copies what is left.
    ASSERT_HR(S_OK, source->CopyTo(target, size_of(1000), &read, &written));
    // Only positions 7 to 9 remain, so 3 are read and appended after the 5 already in target.
    EXPECT_EQ(3u, read.QuadPart);

    // Into a clone of itself: the memory grows while it is being read.
    CComPtr<IStream> clone;
    ASSERT_HR(S_OK, source->Clone(&clone));
    ASSERT_HR(S_OK, clone->Seek(move_by(0), STREAM_SEEK_END, nullptr));
    ASSERT_HR(S_OK, source->Seek(move_by(0), STREAM_SEEK_SET, nullptr));
    // The copy is bounded by the requested 10, so it stops after the original bytes and does not
    // keep chasing the end the clone is extending.
    ASSERT_HR(S_OK, source->CopyTo(clone, size_of(10), &read, &written));
    EXPECT_EQ(10u, written.QuadPart);
    // Both pointers share the memory, so reading the source sees all 20 bytes.
    const std::string text(reinterpret_cast<const char*>(read_all(source).data()), 20);
    EXPECT_EQ("01234567890123456789", text);

    read.QuadPart = kSentinel;
    EXPECT_HR(STG_E_INVALIDPOINTER, source->CopyTo(nullptr, size_of(1), &read, nullptr));
    // Even with a null target, the read count is set to 0.
    EXPECT_EQ(0u, read.QuadPart);
}

TEST(StreamTest, StatAndTheCallsAMemoryStreamDoesNotHave)
{
    CComPtr<IStream> stream = new_stream();
    EXPECT_HR(STG_E_INVALIDPOINTER, stream->Stat(nullptr, STATFLAG_DEFAULT));
    STATSTG stat;
    // 7 is not a recognized Stat flag, so the call is refused with STG_E_INVALIDFLAG.
    EXPECT_HR(STG_E_INVALIDFLAG, stream->Stat(&stat, 7));
    // A memory stream has nothing to commit or revert, so both succeed without effect, while
    // region locking is refused.
    EXPECT_HR(S_OK, stream->Commit(STGC_DEFAULT));
    EXPECT_HR(S_OK, stream->Revert());
    EXPECT_HR(STG_E_INVALIDFUNCTION, stream->LockRegion(size_of(0), size_of(1), 0));
    EXPECT_HR(STG_E_INVALIDFUNCTION, stream->UnlockRegion(size_of(0), size_of(1), 0));
}

TEST(StreamTest, QueryInterface)
{
    CComPtr<IStream> stream = new_stream();
    CComPtr<ISequentialStream> sequential;
    ASSERT_HR(S_OK, stream.QueryInterface(&sequential));
    EXPECT_EQ(static_cast<ISequentialStream*>(stream.p), sequential.p);
    // other points at itself so it starts non-null, showing the failed query clears it.
    void* other = &other;
    EXPECT_HR(E_NOINTERFACE, stream->QueryInterface(IID_IDispatch, &other));
    EXPECT_EQ(nullptr, other);
    EXPECT_HR(E_POINTER, stream->QueryInterface(IID_IStream, nullptr));
}

TEST(StreamTest, OverAnExistingBlockAndBack)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(nullptr, block);
    std::memcpy(GlobalLock(block), "WROM", 4);
    GlobalUnlock(block);
    {
        CComPtr<IStream> stream;
        // FALSE: the stream does not free the caller's block when released.
        ASSERT_HR(S_OK, CreateStreamOnHGlobal(block, FALSE, &stream));
        EXPECT_EQ(4u, stat_size(stream));
        char head[4] = {};
        ASSERT_HR(S_OK, stream->Read(head, 4, nullptr));
        EXPECT_EQ(0, std::memcmp(head, "WROM", 4));
        ASSERT_HR(S_OK, stream->Write("!", 1, nullptr));
        HGLOBAL behind = nullptr;
        ASSERT_HR(S_OK, GetHGlobalFromStream(stream, &behind));
        // The handle is taken back from the stream because growing from 4 to 5 bytes may have
        // changed which block is current.
        block = behind;
        EXPECT_EQ(5u, GlobalSize(block));
    }
    // Not deleted on release: the caller's block outlives the stream, with its bytes.
    const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(block));
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ(0, std::memcmp(bytes, "WROM!", 5));
    GlobalUnlock(block);
    // GlobalFree returns null when the block is freed.
    EXPECT_EQ(nullptr, GlobalFree(block));
}

TEST(StreamTest, HGlobalOnlyFromMemoryStreams)
{
    // block starts non-null so the check below shows a failed call clears it.
    HGLOBAL block = reinterpret_cast<HGLOBAL>(&block);
    EXPECT_HR(E_INVALIDARG, GetHGlobalFromStream(nullptr, &block));
    EXPECT_EQ(nullptr, block);
    CComPtr<IStream> stream = new_stream();
    EXPECT_HR(E_INVALIDARG, GetHGlobalFromStream(stream, nullptr));
    EXPECT_HR(E_INVALIDARG, CreateStreamOnHGlobal(nullptr, TRUE, nullptr));
}

}  // namespace
