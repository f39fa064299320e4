// The viewer's stream: its archive with records 1000 and 110 and the two foreign blocks,
// checked against bytes written here from the stored layout, with doubles writing and
// reading the foreign blocks; the older layout; and the viewer's own Save and Load through
// the real servers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "TestStreams.h"
#include "ViewerStream.h"
#include "ViewerTestAccess.h"
#include "ViewerTesting.h"
#include "TableDump.h"
#include "anadata/AnaDataSubscription.h"
#include "TablesRig.h"
#include "WordSession.h"
#include "om/Objects.h"
#include "testing/support.h"

namespace {

using archivetest::Bytes;
using archivetest::Le;
using qelviewer::ViewerStreamState;

// The two foreign blocks' bodies here are six and eight bytes long, so the text each part reads
// back shows whether the loader gave it the right block.
const Bytes kTablesPart = {'T', 'A', 'B', 'L', 'E', 'S'};
const Bytes kSdkPart = {'S', 'D', 'K', '-', 'P', 'A', 'R', 'T'};

// The foreign blocks as markers: each writes its marker and reads its marker's length back,
// writing what it read into the journal.
class MarkerParts final : public qelviewer::ViewerStreamParts {
public:
    // Each save logs before it writes, even when it then fails, so the journal's length counts the
    // blocks a save asked for; the cut-short save table relies on this.
    HRESULT SaveTables(IStream* stream) override
    {
        journal.push_back("save tables");
        return Write(stream, kTablesPart, tablesSave);
    }
    HRESULT SaveSdk(IStream* stream, BOOL fClearDirty) override
    {
        // Records whether fClearDirty reached the SDK part, as "clear" or "keep"; the round-trip
        // test checks that the last entry is "save sdk clear".
        journal.push_back(std::string("save sdk ") + (fClearDirty ? "clear" : "keep"));
        return Write(stream, kSdkPart, sdkSave);
    }
    HRESULT LoadTables(IStream* stream) override
    {
        // Reads exactly the marker's length from wherever the stream stands, so a loader that
        // positions the stream wrongly shows the wrong text in the journal.
        journal.push_back("tables " + Read(stream, kTablesPart.size()));
        return tablesLoad;
    }
    HRESULT LoadSdk(IStream* stream, bool currentLayout) override
    {
        // The suffix tells calls made by the older-layout path from calls made by the current one.
        journal.push_back("sdk " + Read(stream, kSdkPart.size()) + (currentLayout ? "" : " (older layout)"));
        return sdkLoad;
    }
    // In the rows shown, only the older layout's "type 2025" row leads to this call.
    void MarkDirty() override { journal.push_back("dirty"); }

    // A failing save answer stops that block's marker from being written; a load answer is
    // returned only after the marker has been read.
    HRESULT tablesSave = S_OK, sdkSave = S_OK, tablesLoad = S_OK, sdkLoad = S_OK;
    std::vector<std::string> journal;

private:
    static HRESULT Write(IStream* stream, const Bytes& marker, HRESULT answer)
    {
        // Fails before writing, so a failed part leaves none of its bytes in the stream.
        if (FAILED(answer)) return answer;
        ULONG written = 0;
        // Passes the stream's own answer through, so a short write that still answers S_OK reaches
        // the saver, which has to compare counts itself.
        return stream->Write(marker.data(), static_cast<ULONG>(marker.size()), &written);
    }
    static std::string Read(IStream* stream, std::size_t n)
    {
        // The Read answer is ignored and the text is trimmed to the count actually read, so a
        // stream ending inside a marker gives a shorter string.
        std::string text(n, '\0');
        ULONG read = 0;
        stream->Read(text.data(), static_cast<ULONG>(n), &read);
        text.resize(read);
        return text;
    }
};

// The stream block header {20, id, 1, 0, 0}.
Bytes BlockHeader(std::uint32_t id) { return Le().u32(20).u32(id).u32(1).u32(0).u32(0).b; }

// The body is 24 bytes: five 32-bit words, then the identifier. That matches the 24 given both to
// the header and as the first word.
Bytes Record1000(std::int32_t identifier, std::uint32_t version = 1)
{
    return Le().header(102, 24).u32(24).u32(1000).u32(version).u32(0).u32(0).i32(identifier).b;
}

// The fields are written in the order declared, each as four bytes; version 0 is used to check
// that the loader leaves such a record's values unused.
struct Record110 {
    std::uint32_t version = 1;
    std::int32_t cx = 0, cy = 0, enableResize = 1;
    std::uint32_t color = 0;
    std::int32_t style = 0, visible = 1, width = 1;
    Bytes Bytes_() const
    {
        // Twelve four-byte words make up the 48 bytes named in the header and in the first word:
        // five leading words, then seven fields.
        return Le()
            .header(102, 48)
            .u32(48)
            .u32(110)
            .u32(version)
            .u32(0)
            .u32(0)
            .i32(cx)
            .i32(cy)
            .i32(enableResize)
            .u32(color)
            .i32(style)
            .i32(visible)
            .i32(width)
            .b;
    }
};

// The viewer's archive: begin, the records given, end; in its stored container.
Bytes ViewerArchive(const std::vector<Bytes>& records)
{
    // header(100, 0) opens and header(101, 0) closes, with the records copied raw between them;
    // the result is then wrapped in the container the loader expects.
    Le plain;
    plain.header(100, 0);
    for (const Bytes& r : records) plain.raw(r);
    plain.header(101, 0);
    return archivetest::Container(plain.b);
}

Bytes Cat(const std::vector<Bytes>& parts)
{
    // Joins the parts in order; an empty list gives no bytes.
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The older layout's 18-byte block header: type at 4, the tag at 10.
Bytes LegacyHeader(std::uint16_t type, const char* tag)
{
    // Four zero bytes, a two-byte type and four more zero bytes bring the tag to offset 10. Four
    // tag bytes and a closing zero word then make 18 bytes. Only the tag's first four characters
    // are read.
    Le h;
    h.u32(0).u16(type).u32(0);
    for (int i = 0; i < 4; ++i) h.u8(static_cast<std::uint8_t>(tag[i]));
    h.u32(0);
    return h.b;
}

Bytes LegacyStart(std::uint32_t identifier, std::uint32_t version, std::uint32_t cx, std::uint32_t cy)
{
    // Sixteen bytes: the identifier, version, width and height as four-byte words; the
    // older-layout rows cut this short at four and at twelve bytes.
    return Le().u32(identifier).u32(version).u32(cx).u32(cy).b;
}

ViewerStreamState SomeState()
{
    // Every field is set, so tests that start from this state and compare against a fresh copy can
    // tell a field a load left alone from one it overwrote.
    ViewerStreamState s;
    s.identifier = 0x1234567;
    s.control.extentWidth = 8731;
    s.control.extentHeight = 5503;
    s.control.enableResize = 0;
    s.control.borderColor = 0x00FF8040;
    s.control.borderStyle = 2;
    s.control.borderVisible = -1;
    s.control.borderWidth = 7;
    return s;
}

// Uses EXPECT rather than ASSERT, so one run reports every field that differs.
void ExpectSame(const ViewerStreamState& want, const ViewerStreamState& got)
{
    EXPECT_EQ(want.identifier, got.identifier);
    EXPECT_EQ(want.control.extentWidth, got.control.extentWidth);
    EXPECT_EQ(want.control.extentHeight, got.control.extentHeight);
    EXPECT_EQ(want.control.enableResize, got.control.enableResize);
    EXPECT_EQ(want.control.borderColor, got.control.borderColor);
    EXPECT_EQ(want.control.borderStyle, got.control.borderStyle);
    EXPECT_EQ(want.control.borderVisible, got.control.borderVisible);
    EXPECT_EQ(want.control.borderWidth, got.control.borderWidth);
}

HRESULT Load(const Bytes& bytes, ViewerStreamState& state, MarkerParts& parts)
{
    // The stream starts at offset zero over the given bytes, the same way a stored document would
    // be read.
    archivetest::VectorStream stream(bytes);
    return qelviewer::LoadViewerStream(&stream, state, parts);
}

// ---- the current layout ------------------------------------------------------------------------

TEST(ViewerStreamLayout, SaveWritesTheArchiveThenBothBlocks)
{
    const ViewerStreamState state = SomeState();
    archivetest::VectorStream stream;
    MarkerParts parts;
    // Passes FALSE for fClearDirty, so the journal must show "keep", and the tables block must be
    // saved before the SDK block.
    ASSERT_HR(S_OK, qelviewer::SaveViewerStream(&stream, state, FALSE, parts));
    EXPECT_EQ((std::vector<std::string>{"save tables", "save sdk keep"}), parts.journal);

    const Bytes& bytes = stream.bytes();
    // The container: head {107, "WROM", 32}, the information record, the zlib bytes, the end.
    ASSERT_GT(bytes.size(), 52u);
    // The container's head is its first 10 bytes; the 32-byte information record follows it, so
    // the compressed bytes start at 42.
    const Bytes head(bytes.begin(), bytes.begin() + 10);
    EXPECT_EQ(Le().header(107, 32).b, head);
    // Offsets 34 and 38 are the information record's words at 24 and 28 after the 10-byte head:
    // the packed length and the plain length.
    const std::uint32_t packed = archivetest::ReadLe32(bytes, 10 + 24);
    const std::uint32_t plain = archivetest::ReadLe32(bytes, 10 + 28);
    // For example, a packed length of 60 gives archiveEnd 112: 42 bytes of head and information
    // record, 60 packed bytes, and 10 bytes for the closing header(109, 0).
    const std::size_t archiveEnd = 42 + packed + 10;
    ASSERT_LE(archiveEnd, bytes.size());
    // Inflating must give back exactly begin, record 1000, record 110 and end, in that order.
    const Bytes inflated = archivetest::Inflate(bytes.data() + 42, packed, plain);
    // These are SomeState's values in Record110 field order: version 1, extent 8731 by 5503,
    // resize 0, colour, style 2, visible -1, width 7.
    Record110 r110{1, 8731, 5503, 0, 0x00FF8040, 2, -1, 7};
    const Bytes want = Le().header(100, 0).raw(Record1000(0x1234567)).raw(r110.Bytes_()).header(101, 0).b;
    EXPECT_EQ(want, inflated);
    EXPECT_EQ(Le().header(109, 0).b, Bytes(bytes.begin() + 42 + packed, bytes.begin() + archiveEnd));
    // Then the blocks, each behind its header.
    const Bytes rest(bytes.begin() + static_cast<std::ptrdiff_t>(archiveEnd), bytes.end());
    // After the archive, each block is a 20-byte header carrying id 1001 or 1002, followed by that
    // part's bytes, tables first.
    EXPECT_EQ(Cat({BlockHeader(1001), kTablesPart, BlockHeader(1002), kSdkPart}), rest);
}

TEST(ViewerStreamLayout, WhatIsSavedLoadsTheSame)
{
    archivetest::VectorStream stream;
    MarkerParts saving;
    // Passes TRUE this time, and the SDK part's journal entry shows that the flag was forwarded.
    ASSERT_HR(S_OK, qelviewer::SaveViewerStream(&stream, SomeState(), TRUE, saving));
    EXPECT_EQ("save sdk clear", saving.journal.back());
    ViewerStreamState loaded;
    MarkerParts parts;
    // A load of the saved bytes must restore every state field and give each part its own marker.
    ASSERT_HR(S_OK, Load(stream.bytes(), loaded, parts));
    ExpectSame(SomeState(), loaded);
    EXPECT_EQ((std::vector<std::string>{"tables TABLES", "sdk SDK-PART"}), parts.journal);
}

TEST(ViewerStreamLayout, BlocksLoadInEitherOrder)
{
    // The records are in reverse order and the blocks are swapped. The loader must pick records by
    // tag and blocks by id, and it calls the parts in stream order.
    Record110 r110{1, 100, 200, 1, 0xFF, 0, 1, 3};
    const Bytes bytes = Cat({ViewerArchive({r110.Bytes_(), Record1000(42)}), BlockHeader(1002), kSdkPart,
                             BlockHeader(1001), kTablesPart});
    ViewerStreamState state;
    MarkerParts parts;
    ASSERT_HR(S_OK, Load(bytes, state, parts));
    EXPECT_EQ((std::vector<std::string>{"sdk SDK-PART", "tables TABLES"}), parts.journal);
    EXPECT_EQ(42, state.identifier);
    EXPECT_EQ(200, state.control.extentHeight);
    EXPECT_EQ(3, state.control.borderWidth);
}

TEST(ViewerStreamLayout, AStreamEndingAfterTheTablesFailsAndKeepsWhatWasRead)
{
    // The archive holds only record 1000 with 77.
    const Bytes archive = ViewerArchive({Record1000(77)});
    const struct {
        const char* what;
        Bytes bytes;
        std::vector<std::string> journal;
    } table[] = {
        {"ends after block 1001", Cat({archive, BlockHeader(1001), kTablesPart}), {"tables TABLES"}},
        {"a header cut short", Cat({archive, BlockHeader(1001), kTablesPart, Bytes{20, 0, 0, 0, 0xEA, 3}}),
         {"tables TABLES"}},
        {"block id 1003", Cat({archive, BlockHeader(1003), kSdkPart}), {}},
        {"no blocks at all", archive, {}},
    };
    // Every row fails, yet identifier 77 is already applied, so the archive's state is kept even
    // when the blocks that follow are bad. Tables are read in the first two rows; a block with id
    // 1003, or no block at all, stops the load before either part is called.
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        ViewerStreamState state;
        MarkerParts parts;
        EXPECT_HR(E_FAIL, Load(row.bytes, state, parts));
        EXPECT_EQ(row.journal, parts.journal);
        EXPECT_EQ(77, state.identifier);
    }
}

TEST(ViewerStreamLayout, ARecord110OfVersion0KeepsTheViewersValues)
{
    // A version-0 record whose values all differ from SomeState's. The loader keeps the viewer's
    // control values and applies only record 1000's identifier, 5.
    Record110 r110{0, 1, 2, 0, 0xFF, 3, 0, 9};
    const Bytes bytes = Cat({ViewerArchive({Record1000(5), r110.Bytes_()}), BlockHeader(1001), kTablesPart,
                             BlockHeader(1002), kSdkPart});
    ViewerStreamState state = SomeState();
    MarkerParts parts;
    ASSERT_HR(S_OK, Load(bytes, state, parts));
    ViewerStreamState want = SomeState();
    want.identifier = 5;
    ExpectSame(want, state);
}

TEST(ViewerStreamLayout, RecordsTooShortForTheirFieldsAreRefused)
{
    // Data records whose size word matches their length, but that end before their fields.
    const Bytes short1000 = Le().header(102, 20).u32(20).u32(1000).u32(1).u32(0).u32(0).b;
    // 40 bytes: five leading words and five fields, so visible and width are missing.
    const Bytes short110 = Le().header(102, 40).u32(40).u32(110).u32(1).u32(0).u32(0).i32(1).i32(2).i32(3).i32(4)
                               .i32(5).b;
    for (const Bytes& record : {short1000, short110}) {
        // The load starts from SomeState and must leave it whole: a refused record changes
        // nothing, not even fields read before it, and neither part is asked.
        ViewerStreamState state = SomeState();
        MarkerParts parts;
        EXPECT_HR(E_FAIL, Load(Cat({ViewerArchive({record}), BlockHeader(1001), kTablesPart}), state, parts));
        ExpectSame(SomeState(), state);
        EXPECT_TRUE(parts.journal.empty());
    }
    // Other tags, nested objects and later, longer versions are passed over or read in part.
    const Bytes other = Le().header(102, 24).u32(24).u32(999).u32(1).u32(0).u32(0).i32(-1).b;
    const Bytes nested = Le().header(100, 0).raw(Record1000(-5)).header(101, 0).b;
    // Version 2 with 28 bytes: the identifier 31 is taken, and the trailing -9 beyond the known
    // field is left unread.
    const Bytes longer = Le().header(102, 28).u32(28).u32(1000).u32(2).u32(0).u32(0).i32(31).i32(-9).b;
    ViewerStreamState state;
    MarkerParts parts;
    ASSERT_HR(S_OK, Load(Cat({ViewerArchive({other, nested, longer}), BlockHeader(1001), kTablesPart,
                              BlockHeader(1002), kSdkPart}),
                         state, parts));
    // 31 comes from the record marked longer, the last one in the archive.
    EXPECT_EQ(31, state.identifier);
}

TEST(ViewerStreamLayout, AForeignBlockThatFailsEndsTheLoadQuietly)
{
    const Bytes bytes = Cat({ViewerArchive({Record1000(8)}), BlockHeader(1001), kTablesPart, BlockHeader(1002),
                             kSdkPart});
    ViewerStreamState state;
    MarkerParts parts;
    // The tables part fails; the load still answers S_OK, the SDK part is never called, and the
    // identifier 8 from the archive stays.
    parts.tablesLoad = E_UNEXPECTED;
    EXPECT_HR(S_OK, Load(bytes, state, parts));
    EXPECT_EQ((std::vector<std::string>{"tables TABLES"}), parts.journal);
    EXPECT_EQ(8, state.identifier);
}

// ---- the older layout ---------------------------------------------------------------------------

TEST(ViewerStreamLayout, OlderStreamsUpToVersion0x710Load)
{
    // The older layout is the 16-byte start followed by 18-byte headers, each followed by its
    // part's body. Type 2023 goes to the tables part and 2024 to the SDK part.
    const Bytes bytes = Cat({LegacyStart(0x2A2A, 0x710, 5000, 3000), LegacyHeader(2023, "COMP"), kTablesPart,
                             LegacyHeader(2024, "eOMP"), kSdkPart});
    ViewerStreamState state = SomeState();
    MarkerParts parts;
    ASSERT_HR(S_OK, Load(bytes, state, parts));
    EXPECT_EQ((std::vector<std::string>{"tables TABLES", "sdk SDK-PART (older layout)"}), parts.journal);
    // Only the identifier and the extent come from the start; the border and resize fields keep
    // SomeState's values.
    ViewerStreamState want = SomeState();
    want.identifier = 0x2A2A;
    want.control.extentWidth = 5000;
    want.control.extentHeight = 3000;
    ExpectSame(want, state);
}

TEST(ViewerStreamLayout, OlderStreamsAreReadAsFarAsTheyGo)
{
    const struct {
        const char* what;
        Bytes bytes;
        HRESULT hr;
        bool changed;
        std::vector<std::string> journal;
    } table[] = {
        {"version 0x711", LegacyStart(1, 0x711, 5, 6), E_FAIL, false, {}},
        {"nothing at all", {}, S_OK, false, {}},
        {"two bytes", {1, 2}, S_OK, false, {}},
        {"no version", Le().u32(1).b, E_FAIL, false, {}},
        {"no extent", Le().u32(1).u32(0x700).u32(5).b, E_FAIL, false, {}},
        {"a block of type 2025", Cat({LegacyStart(1, 0x700, 5, 6), LegacyHeader(2023, "COMP"), kTablesPart,
                                      LegacyHeader(2025, "COMP"), kSdkPart}),
         S_OK, true, {"tables TABLES", "dirty"}},
        {"headers without the tag are passed over", Cat({LegacyStart(1, 0x700, 5, 6), LegacyHeader(2023, "ZOMP"),
                                                         LegacyHeader(2024, "COMP"), kSdkPart}),
         S_OK, true, {"sdk SDK-PART (older layout)"}},
        {"no blocks", LegacyStart(1, 0, 5, 6), S_OK, true, {}},
    };
    // Version 0x711, 4 bytes and 12 bytes fail and change nothing; empty and two-byte streams
    // answer S_OK, also unchanged. A type-2025 header stops the read with MarkDirty instead of the
    // SDK part. A header with another tag is passed over, and the next header is read.
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        ViewerStreamState state = SomeState();
        MarkerParts parts;
        EXPECT_HR(row.hr, Load(row.bytes, state, parts));
        EXPECT_EQ(row.journal, parts.journal);
        // The changed rows take identifier 1 and height 6 from LegacyStart(1, ..., 5, 6); the
        // others keep SomeState's 0x1234567 and 5503.
        EXPECT_EQ(row.changed ? 1 : 0x1234567, state.identifier);
        EXPECT_EQ(row.changed ? 6 : 5503, state.control.extentHeight);
    }
}

// ---- failures while saving ----------------------------------------------------------------------

// A stream that takes only so many bytes: the write that reaches the limit is cut short.
class LimitedStream final : public IStream {
public:
    // limit_ is the total number of bytes accepted across all writes.
    explicit LimitedStream(std::size_t limit) : limit_(limit) {}
    virtual ~LimitedStream() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The stream lives on the stack, so the counts are fixed at 1 and Release never deletes it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Yields no bytes; this stream is used only for saving.
    HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* pcbRead) override
    {
        if (pcbRead) *pcbRead = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG cb, ULONG* pcbWritten) override
    {
        // For example, with limit 10, 8 bytes held and a 4-byte write, the room is 2: two bytes
        // are taken and the answer is still S_OK, so only the written count shows the shortfall.
        const std::size_t room = limit_ > size_ ? limit_ - size_ : 0;
        const ULONG n = static_cast<ULONG>(std::min<std::size_t>(cb, room));
        size_ += n;
        if (pcbWritten) *pcbWritten = n;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER* pos) override
    {
        // Ignores its arguments and reports the bytes accepted so far as the position.
        if (pos) pos->QuadPart = size_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    std::size_t limit_;
    std::size_t size_ = 0;
};

TEST(ViewerStreamLayout, ASaveThatDoesNotReachTheStreamWholeFails)
{
    archivetest::VectorStream whole;
    MarkerParts parts;
    ASSERT_HR(S_OK, qelviewer::SaveViewerStream(&whole, SomeState(), TRUE, parts));
    // The whole stream minus two 20-byte block headers and the 6 and 8 marker bytes leaves the
    // archive's size.
    const std::size_t archive = whole.bytes().size() - 40 - kTablesPart.size() - kSdkPart.size();
    const struct {
        const char* what;
        std::size_t limit;
        std::size_t parts;  // foreign blocks asked for
    } table[] = {
        {"the archive", archive - 1, 0},
        {"header 1001", archive + 19, 0},
        {"header 1002", archive + 20 + kTablesPart.size() + 5, 1},
    };
    // archive - 1 cuts the archive's last byte, and no part is asked. archive + 19 cuts header
    // 1001 one byte short. The last limit passes the tables part and stops five bytes into header
    // 1002, so one part was asked.
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        LimitedStream stream(row.limit);
        MarkerParts p;
        EXPECT_HR(E_FAIL, qelviewer::SaveViewerStream(&stream, SomeState(), TRUE, p));
        EXPECT_EQ(row.parts, p.journal.size());
    }
    archivetest::VectorStream failing;
    // Every write fails outright here, instead of coming up short.
    failing.failWrites = true;
    MarkerParts p;
    EXPECT_HR(E_FAIL, qelviewer::SaveViewerStream(&failing, SomeState(), TRUE, p));
    // A foreign block that fails fails the save.
    for (int which = 0; which < 2; ++which) {
        archivetest::VectorStream stream;
        MarkerParts q;
        (which == 0 ? q.tablesSave : q.sdkSave) = E_FAIL;
        // Whichever part answers E_FAIL, the whole save answers E_FAIL.
        EXPECT_HR(E_FAIL, qelviewer::SaveViewerStream(&stream, SomeState(), TRUE, q));
    }
}

// ---- the viewer through its servers ------------------------------------------------------------

using A = ViewerTestAccess;

class ViewerPersist : public viewertest::ViewerTest {
protected:
    // The memory stream frees its memory when the last reference goes, because fDeleteOnRelease is
    // TRUE.
    static CComPtr<IStream> NewStream()
    {
        CComPtr<IStream> stream;
        EXPECT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
        return stream;
    }
    static void Rewind(IStream* stream)
    {
        // A save leaves the position at the end, and Load reads from the current position, so the
        // stream is moved back to zero first.
        LARGE_INTEGER zero{};
        ASSERT_HR(S_OK, stream->Seek(zero, STREAM_SEEK_SET, nullptr));
    }
    static CComQIPtr<IPersistStreamInit> Persist(viewertest::ViewerHost& host)
    {
        // Null when the viewer does not expose IPersistStreamInit.
        return CComQIPtr<IPersistStreamInit>(host.Viewer());
    }
    static void Load(viewertest::ViewerHost& host, const Bytes& bytes)
    {
        // Writes the given bytes, rewinds, then loads through the viewer's own server.
        CComPtr<IStream> stream = NewStream();
        ULONG written = 0;
        ASSERT_HR(S_OK, stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written));
        Rewind(stream);
        ASSERT_HR(S_OK, Persist(host)->Load(stream));
    }
};

TEST_F(ViewerPersist, AViewerWithASequenceAndMeasurementsReopensWhole)
{
    viewertest::ViewerHost first;
    ASSERT_HR(S_OK, first.Create());
    fffsynth::Options sequence = tablestest::SmallImage();
    sequence.frames = 3;
    tablestest::TablesRig rig(first.Sdk(), sequence, "sequence.fff");
    rig.AddSpot(16, 12, u"Hot");
    rig.AddBox({2, 2}, {8, 6}, u"Cool");
    IQelIRViewer3* v = first.Viewer();
    ASSERT_HR(S_OK, v->put_BorderColor(0x00112233));
    ASSERT_HR(S_OK, v->put_BorderStyle(2));
    ASSERT_HR(S_OK, v->put_BorderWidth(6));
    ASSERT_HR(S_OK, v->put_BorderVisible(VARIANT_TRUE));
    CComQIPtr<IQelTracker> tracker{v};
    ASSERT_HR(S_OK, tracker->put_EnableResize(0));
    // The extent is set through test access, since it is not set through the viewer's properties
    // here.
    A::Extent(*first.Object()) = SIZEL{8731, 5503};
    // Marked dirty so that Save with TRUE has a flag to clear.
    ASSERT_HR(S_OK, v->put_QelDirty(1));
    LONG identifier = 0;
    ASSERT_HR(S_OK, v->get_IRIdentifier(&identifier));

    CComPtr<IStream> stream = NewStream();
    ASSERT_HR(S_OK, Persist(first)->Save(stream, TRUE));
    EXPECT_HR(S_FALSE, Persist(first)->IsDirty());
    Rewind(stream);

    viewertest::ViewerHost second;
    ASSERT_HR(S_OK, second.Create());
    // The second viewer's SDK is given a different image, so the matching records below can only
    // have come from the stream.
    tablestest::TablesRig other(second.Sdk(), tablestest::SmallImage(), "other.fff");
    ASSERT_HR(S_OK, Persist(second)->Load(stream));
    CQelIRViewer& w = *second.Object();
    EXPECT_EQ(identifier, w.Identifier());
    EXPECT_EQ(8731, A::Extent(w).cx);
    EXPECT_EQ(5503, A::Extent(w).cy);
    // Border visibility is read through test access and must come back as -1.
    EXPECT_EQ(-1, A::BorderVisible(w));
    OLE_COLOR colour = 0;
    LONG style = 0, width = 0;
    SHORT resize = 1;
    ASSERT_HR(S_OK, second.Viewer()->get_BorderColor(&colour));
    ASSERT_HR(S_OK, second.Viewer()->get_BorderStyle(&style));
    ASSERT_HR(S_OK, second.Viewer()->get_BorderWidth(&width));
    ASSERT_HR(S_OK, CComQIPtr<IQelTracker>(second.Viewer())->get_EnableResize(&resize));
    EXPECT_EQ(0x00112233u, colour);
    EXPECT_EQ(2, style);
    EXPECT_EQ(6, width);
    EXPECT_EQ(0, resize);
    // The sequence from the first viewer's SDK comes back as a sequence.
    EXPECT_EQ(1, A::IsSequence(w));
    // The SDK's whole state came along: the same measurements with the same values.
    const auto before = rig.Records();
    const auto after = other.Records();
    ASSERT_EQ(before.size(), after.size());
    ASSERT_GE(before.size(), 2u);
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].label, after[i].label);
        EXPECT_EQ(before[i].values, after[i].values);
    }
    // Loading leaves the dirty flag as it was.
    EXPECT_HR(S_FALSE, Persist(second)->IsDirty());
}

TEST_F(ViewerPersist, SavingClearsTheDirtyFlagOnlyWhenAskedTo)
{
    viewertest::ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    // Dirty first; a save with FALSE must leave the flag set, and only the later save with TRUE
    // clears it.
    ASSERT_HR(S_OK, host.Viewer()->put_QelDirty(1));
    CComPtr<IStream> copy = NewStream();
    ASSERT_HR(S_OK, Persist(host)->Save(copy, FALSE));
    EXPECT_HR(S_OK, Persist(host)->IsDirty());
    CComPtr<IStream> stream = NewStream();
    ASSERT_HR(S_OK, Persist(host)->Save(stream, TRUE));
    EXPECT_HR(S_FALSE, Persist(host)->IsDirty());
}

TEST_F(ViewerPersist, ASaveCutShortFailsAndTheViewerStaysDirty)
{
    viewertest::ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    ASSERT_HR(S_OK, host.Viewer()->put_QelDirty(1));
    CComPtr<IStream> whole = NewStream();
    ASSERT_HR(S_OK, Persist(host)->Save(whole, FALSE));
    STATSTG stat{};
    ASSERT_HR(S_OK, whole->Stat(&stat, STATFLAG_NONAME));
    // Short at every stretch: the archive, a header, the table manager's part, the SDK's.
    for (std::size_t limit : {std::size_t{10}, std::size_t{200}, static_cast<std::size_t>(stat.cbSize.QuadPart) - 1}) {
        SCOPED_TRACE(limit);
        LimitedStream stream(limit);
        EXPECT_HR(E_FAIL, Persist(host)->Save(&stream, TRUE));
        EXPECT_HR(S_OK, Persist(host)->IsDirty());
    }
}

TEST_F(ViewerPersist, AnOlderDocumentWithABlockOfAnotherTypeAsksToBeSavedAgain)
{
    viewertest::ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    // The block of type 2025 makes the viewer ask to be saved again; the identifier and the extent
    // from the start are still applied.
    Load(host, Cat({LegacyStart(0x1357, 0x700, 4000, 3000), LegacyHeader(2025, "COMP"), LegacyHeader(7, "ZZZZ")}));
    EXPECT_EQ(0x1357, host.Object()->Identifier());
    EXPECT_EQ(4000, A::Extent(*host.Object()).cx);
    EXPECT_HR(S_OK, Persist(host)->IsDirty());
}

class ViewerPersistDouble : public ViewerPersist {
protected:
    // gtest runs this once before the suite's first test. The registration result is kept so the
    // test itself can assert on it.
    static void SetUpTestSuite()
    {
        ViewerPersist::SetUpTestSuite();
        doubleRegistered_ = viewertest::RegisterTableManagerDouble();
    }
    static bool doubleRegistered_;
};
bool ViewerPersistDouble::doubleRegistered_ = false;

TEST_F(ViewerPersistDouble, ATableManagerThatCannotSaveFailsTheViewersSave)
{
    ASSERT_TRUE(doubleRegistered_);
    viewertest::ViewerHost host;
    ASSERT_HR(S_OK, host.Create());
    ASSERT_HR(S_OK, host.Viewer()->put_QelDirty(1));
    // The double answers PersistSave with E_NOTIMPL.
    CComPtr<IStream> stream = NewStream();
    // The double's E_NOTIMPL surfaces as E_FAIL from the viewer, and the viewer stays dirty.
    EXPECT_HR(E_FAIL, Persist(host)->Save(stream, TRUE));
    EXPECT_HR(S_OK, Persist(host)->IsDirty());
}

// ---- in a document -----------------------------------------------------------------------------

CComPtr<IQelIRViewer3> ViewerOfShape(const Word::InlineShapePtr& shape)
{
    // Gets the object behind the shape, casts it to IUnknown so CComQIPtr queries it, and gives
    // back null when it is not a viewer.
    CComPtr<IDispatch> object = shape.GetOLEFormat().GetObject();
    CComQIPtr<IQelIRViewer3> v{static_cast<IUnknown*>(object.p)};
    return CComPtr<IQelIRViewer3>(v.p);
}

// The measurements of the viewer's SDK as its analysis stream gives them.
std::vector<qel::anadata::AnaDataRecord> RecordsOf(IQelIRViewer3* viewer)
{
    CComPtr<IUnknown> sdk;
    // Subscribes to the SDK's analysis stream and reads it once, so the records reflect the SDK's
    // current measurements.
    EXPECT_HR(S_OK, viewer->get_IQelImage(&sdk));
    qel::anadata::CAnaDataSubscription subscription;
    EXPECT_HR(S_OK, subscription.Subscribe(sdk));
    EXPECT_HR(S_OK, subscription.Read());
    return subscription.Records();
}

TEST_F(ViewerPersist, AReportSavedWithAViewerAndItsTableReopensWithTheSameImageValuesAndRows)
{
    // The inner scope ends the first Word session before the second one opens the saved file, so
    // everything checked later comes from disk.
    qeltest::TempDir dir;
    const std::u16string path = dir.wide("report.doc");
    tablestest::TableDump rows;
    LONG tableId = 0;
    LONG identifier = 0;
    std::vector<qel::anadata::AnaDataRecord> records;
    {
        wordtest::WordSession w;
        // Controls are displayed before the viewer is inserted, and again after reopening, so the
        // shape's object can be reached as a viewer.
        ASSERT_HR(S_OK, static_cast<word::DocObj*>(w.doc().GetInterfacePtr())->displayControls());
        w.paragraph(u"Inspection report").control(u"QelGraphics.QelIRViewer.1").paragraph(u"Results");
        CComPtr<IQelIRViewer3> viewer = ViewerOfShape(w.doc().GetInlineShapes().Item(1));
        ASSERT_TRUE(viewer);
        CComPtr<IUnknown> sdk;
        ASSERT_HR(S_OK, viewer->get_IQelImage(&sdk));
        fffsynth::Options sequence = tablestest::SmallImage();
        sequence.frames = 3;
        tablestest::TablesRig rig(sdk.p, sequence, "sequence.fff");
        rig.AddSpot(16, 12, u"Hot");
        rig.AddBox({2, 2}, {8, 6}, u"Cool");
        records = rig.Records();
        CComPtr<IUnknown> tablesUnknown;
        ASSERT_HR(S_OK, viewer->get_IQelTableMgr(&tablesUnknown));
        CComQIPtr<IQelTableManager> tables{tablesUnknown.p};
        ASSERT_TRUE(tables);
        // The table manager is given Word's application before AddWordTable, and again in the new
        // session before the rows are rewritten.
        ASSERT_HR(S_OK, tables->put_WordApplication(w.app().GetInterfacePtr()));
        ASSERT_HR(S_OK, tables->AddWordTable(viewer, &tableId));
        ASSERT_NE(0, tableId);
        ASSERT_EQ(1, w.doc().GetTables().GetCount());
        // The table's rows are dumped before saving, for comparison after the reopen.
        rows = tablestest::DumpTable(w.doc().GetTables().Item(1));
        ASSERT_FALSE(rows.empty());
        ASSERT_HR(S_OK, viewer->get_IRIdentifier(&identifier));
        w.doc().SaveAs(path);
        // The viewer's window goes before the session does, with what its SDK made for it.
        ASSERT_HR(S_OK, word::SetShapeInPlace(w.doc().GetInlineShapes().Item(1).GetInterfacePtr(), false));
    }

    wordtest::WordSession other;
    Word::_DocumentPtr back = other.app().GetDocuments().Open(path);
    ASSERT_HR(S_OK, static_cast<word::DocObj*>(back.GetInterfacePtr())->displayControls());
    ASSERT_EQ(1, back.GetInlineShapes().GetCount());
    // This viewer was created from the saved document and loaded from its stream.
    CComPtr<IQelIRViewer3> viewer = ViewerOfShape(back.GetInlineShapes().Item(1));
    ASSERT_TRUE(viewer);
    LONG reopened = 0;
    ASSERT_HR(S_OK, viewer->get_IRIdentifier(&reopened));
    EXPECT_EQ(identifier, reopened);
    const auto after = RecordsOf(viewer);
    ASSERT_EQ(records.size(), after.size());
    ASSERT_GE(records.size(), 2u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].label, after[i].label);
        EXPECT_EQ(records[i].values, after[i].values);
    }
    CComPtr<IUnknown> tablesUnknown;
    ASSERT_HR(S_OK, viewer->get_IQelTableMgr(&tablesUnknown));
    CComQIPtr<IQelTableManager> tables{tablesUnknown.p};
    LONG count = 0;
    ASSERT_HR(S_OK, tables->GetNumOfTables(&count));
    EXPECT_EQ(1, count);
    LONG firstId = 0;
    ASSERT_HR(S_OK, tables->GetTableID(1, &firstId));
    // The reopened table manager keeps one table, under the same id.
    EXPECT_EQ(tableId, firstId);
    // The rows are written again from the reopened SDK's values: the same rows.
    ASSERT_HR(S_OK, tables->put_WordApplication(other.app().GetInterfacePtr()));
    LONG error = -1;
    // Rewrites the table from the reopened SDK's values; error starts at -1 so that an unwritten
    // value is not mistaken for zero.
    ASSERT_HR(S_OK, viewer->ReplaceAndUpdate(&error));
    ASSERT_EQ(1, back.GetTables().GetCount());
    EXPECT_EQ(rows, tablestest::DumpTable(back.GetTables().Item(1))) << tablestest::PrintDump(rows);
    // COM references are dropped before the document is closed without saving, so the viewer and
    // its table manager are not held past Close.
    viewer.Release();
    tables.Release();
    tablesUnknown.Release();
    back.Close(CComVariant(false));
}

}  // namespace
