// Damaged archives: every one is refused with 36 and the rule that caught it, without a
// crash, a hang or an allocation that a damaged size asks for.
#include <random>

#include "Fixtures.h"
#include "QelError.h"
#include "TestStreams.h"

using namespace archivetest;

namespace {

// An object holding a 1001 record, a component marker for id 3 and a nested object with a 7777
// record; the two final end headers close the nested object, then the outer one.
const Bytes kPlain = Le().header(100, 0).record20(1001, 1).record20(1000, 0, 3).header(100, 0).record20(7777, 1)
                         .header(101, 0).header(101, 0).b;

// Offsets in a container.
constexpr std::size_t kHeadLength = 6;
// The container head is 10 bytes (a u16 kind, the four-byte tag, a u32 length at 6), so the
// 32-byte information record starts at 10 with its size word and has its tag at 14.
constexpr std::size_t kInfoSize = 10;
constexpr std::size_t kInfoTag = 14;
// After the information record's 20-byte common head (10 + 20 = 30) come the method, the
// compressed size and the uncompressed size; the compressed bytes follow at 10 + 32 = 42.
constexpr std::size_t kMethod = 30;
constexpr std::size_t kPackedSize = 34;
constexpr std::size_t kPlainSize = 38;
constexpr std::size_t kPacked = 42;

// Overwrites the four bytes at `at` with v, least significant byte first, so a case can change one
// field in place without moving any other byte.
void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A call that does not throw must return true, so a damaged container that Attach quietly reports
// as "no archive" fails the test instead of passing unnoticed.
Thrown Load(const Bytes& stream)
{
    MemStream s(stream);
    CQelArchive ar(false, "IRSDK");
    return Catch([&] { EXPECT_TRUE(ar.Attach(s)); });
}

// Reads an archive the way a serialize does: its records, skipping nested objects.
void ReadAll(CQelArchive& ar)
{
    // The 100000 cap bounds the walk, so a reader that never reaches the closing end fails the
    // test instead of hanging it.
    QelRecord r = ar.ReadRecord(true);
    for (int i = 0; i < 100000 && r.tag != TAG_END; ++i) {
        if (r.tag == TAG_BEGIN) ar.SkipObject();
        r = ar.ReadRecord(false);
    }
}

// Wraps the bytes in a well-formed container, so damage placed in the records gets past every
// container check and is caught by the record checks.
Thrown LoadAndRead(const Bytes& plain)
{
    MemStream s(Container(plain));
    CQelArchive ar(false, "IRSDK");
    return Catch([&] {
        EXPECT_TRUE(ar.Attach(s));
        ReadAll(ar);
    });
}

}  // namespace

// The baseline for the damage tests: without it, a refusal below could come from a broken fixture
// rather than from the damage itself.
TEST(ArchiveMalformed, TheValidFixtureLoads)
{
    const Thrown t = LoadAndRead(kPlain);
    EXPECT_FALSE(t.threw) << t.rule;
}

// Each case damages one field of a fresh copy of a valid container; the rule reported must be the
// one listed, which also shows the order of the checks.
TEST(ArchiveMalformed, DamagedContainersAre36)
{
    const Bytes valid = Container(kPlain);
    // The real sizes are read back so that cases can build values just off them, such as one more
    // or one less uncompressed byte.
    const std::uint32_t packed = ReadLe32(valid, kPackedSize);
    const std::uint32_t plain = ReadLe32(valid, kPlainSize);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        const char* rule;
    };
    // Compressed size 0xFFFFFFFF reports the 1 GiB rule, not the stream-length rule, so the limit
    // is checked before the stream is asked for that many bytes.
    const Case cases[] = {
        {"an uncompressed archive (head of kind 102)", [](Bytes& b) { b[0] = 102; },
         "an archive begins with a compressed container head"},
        {"a head of kind 100", [](Bytes& b) { b[0] = 100; }, "an archive begins with a compressed container head"},
        {"head length 31", [](Bytes& b) { Put32(b, kHeadLength, 31); }, "the container head announces 32 bytes"},
        {"head length 0", [](Bytes& b) { Put32(b, kHeadLength, 0); }, "the container head announces 32 bytes"},
        {"head length 33", [](Bytes& b) { Put32(b, kHeadLength, 33); }, "the container head announces 32 bytes"},
        {"information size 28", [](Bytes& b) { Put32(b, kInfoSize, 28); }, "the information record is 32 bytes"},
        {"information tag 107", [](Bytes& b) { Put32(b, kInfoTag, 107); }, "the information record has tag 108"},
        {"method 2", [](Bytes& b) { Put32(b, kMethod, 2); }, "the container is compressed by method 1"},
        {"compressed size beyond the stream", [&](Bytes& b) { Put32(b, kPackedSize, packed + 100); },
         "the compressed bytes are all in the stream"},
        {"compressed size 4 GiB", [](Bytes& b) { Put32(b, kPackedSize, 0xFFFFFFFF); }, "an archive holds at most 1 GiB"},
        {"compressed size 0", [](Bytes& b) { Put32(b, kPackedSize, 0); }, "the compressed bytes are one zlib stream"},
        {"uncompressed size 0", [](Bytes& b) { Put32(b, kPlainSize, 0); }, "an archive holds at least one byte"},
        {"uncompressed size 2 GiB", [](Bytes& b) { Put32(b, kPlainSize, 0x80000000); }, "an archive holds at most 1 GiB"},
        {"uncompressed size beyond zlib's ratio", [&](Bytes& b) { Put32(b, kPlainSize, packed * 1032 + 1); },
         "the uncompressed size is within zlib's reach"},
        {"uncompressed size one more", [&](Bytes& b) { Put32(b, kPlainSize, plain + 1); },
         "the compressed bytes inflate to the declared size"},
        {"uncompressed size one less", [&](Bytes& b) { Put32(b, kPlainSize, plain - 1); },
         "the compressed bytes inflate to the declared size"},
        {"truncated zlib stream",
         [&](Bytes& b) {
             // Removes the last four bytes of the zlib stream (its checksum) and shrinks the
             // declared size to match, so only the inflate check can fail.
             b.erase(b.begin() + kPacked + packed - 4, b.begin() + kPacked + packed);
             Put32(b, kPackedSize, packed - 4);
         },
         "the compressed bytes inflate to the declared size"},
        {"bytes after the zlib stream",
         [&](Bytes& b) {
             // The three extra bytes are counted in the compressed size, so the bytes are all
             // present; the refusal comes from stray input after the zlib stream ends.
             b.insert(b.begin() + kPacked + packed, {'x', 'y', 'z'});
             Put32(b, kPackedSize, packed + 3);
         },
         "the compressed bytes inflate to the declared size"},
        {"a damaged zlib checksum", [&](Bytes& b) { b[kPacked + packed - 1] ^= 0x5A; },
         "the compressed bytes inflate to the declared size"},
        {"end of kind 101", [](Bytes& b) { b[b.size() - 10] = 101; }, "the container ends with an end header"},
        {"end without its tag", [](Bytes& b) { b[b.size() - 8] = 'X'; }, "the container ends with an end header"},
        {"end with a length", [](Bytes& b) { b[b.size() - 4] = 1; }, "the container ends with an end header"},
        {"end missing", [](Bytes& b) { b.resize(b.size() - 10); }, "the container ends with an end header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case keeps one case's damage from leaking into the next.
        Bytes damaged = valid;
        c.damage(damaged);
        const Thrown t = Load(damaged);
        EXPECT_TRUE(t.threw);
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, t.code);
        EXPECT_EQ(c.rule, t.rule);
    }
}

// The begin header carries the archive's tag, so the stream is recognised as an archive and
// refused with 36, yet the position is still restored to its start.
TEST(ArchiveMalformed, AnUncompressedArchiveLeavesThePositionAtItsStart)
{
    MemStream s(Le().header(100, 0).record20(7777, 1).header(101, 0).b);
    CQelArchive ar(false, "IRSDK");
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, Catch([&] { (void)ar.Attach(s); }).code);
    EXPECT_EQ(0u, s.position());
}

// Cutting at every length from 0 up to one byte short of the whole container exercises every read
// that can run out of bytes.
TEST(ArchiveMalformed, TruncationAtEveryOffset)
{
    const Bytes valid = Container(kPlain);
    for (std::size_t cut = 0; cut < valid.size(); ++cut) {
        SCOPED_TRACE(cut);
        MemStream s(Bytes(valid.begin(), valid.begin() + cut));
        CQelArchive ar(false, "IRSDK");
        bool attached = true;
        const Thrown t = Catch([&] { attached = ar.Attach(s); });
        // Below 10 bytes not even a head can be read; from 10 on the head is complete and tagged,
        // so any shorter container is damaged. At 10, for example, the information record is
        // missing.
        if (cut < 10) {
            // Not even a head: no archive here, and the stream is where it was.
            EXPECT_FALSE(t.threw);
            EXPECT_FALSE(attached);
            EXPECT_EQ(0u, s.position());
        } else {
            EXPECT_TRUE(t.threw);
            EXPECT_EQ(QERR_ARCHIVE_FORMAT, t.code);
        }
    }
}

TEST(ArchiveMalformed, DamagedRecordsInsideAreRefused)
{
    struct Case {
        const char* name;
        Bytes plain;
        const char* rule;
    };
    // Each case is the archive's content only; LoadAndRead wraps it in a valid container, so the
    // checks under test are the record walk's, not the container's.
    const Case cases[] = {
        {"record length 19", Le().header(100, 0).header(102, 19).u32(19).u32(7777).u32(1).u32(0).u16(0).u8(0).header(101, 0).b,
         "a data record is at least 20 bytes"},
        {"record length 0", Le().header(100, 0).header(102, 0).header(101, 0).b, "a data record is at least 20 bytes"},
        {"size word differs from the length",
         Le().header(100, 0).header(102, 24).u32(20).u32(7777).u32(1).u32(0).u32(0).u32(0).header(101, 0).b,
         "a record's size word equals its length"},
        {"length beyond the archive", Le().header(100, 0).header(102, 4000).u32(4000).u32(7777).u32(1).u32(0).u32(0).b,
         "a data record lies inside the archive"},
        {"length 4 GiB", Le().header(100, 0).header(102, 0xFFFFFFFF).u32(0xFFFFFFFF).u32(7777).u32(1).u32(0).u32(0).b,
         "a data record lies inside the archive"},
        {"begin with a payload", Le().header(100, 4).u32(0).record20(7777, 1).header(101, 0).b,
         "begin and end headers carry no payload"},
        {"end with a payload", Le().header(100, 0).record20(7777, 1).header(101, 1).u8(0).b,
         "begin and end headers carry no payload"},
        {"a header without its tag", Le().header(100, 0).u16(102).u8('W').u8('R').u8('O').u8('X').u32(20).b,
         "every header carries the tag WROM"},
        {"a nested container head", Le().header(100, 0).header(107, 32).b,
         "a header inside an archive is a begin, an end or a data header"},
        {"a nested container end", Le().header(100, 0).header(109, 0).b,
         "a header inside an archive is a begin, an end or a data header"},
        {"kind 0", Le().header(100, 0).header(0, 0).b, "a header inside an archive is a begin, an end or a data header"},
        {"the archive ends before its end record", Le().header(100, 0).record20(7777, 1).b,
         "a record header is 10 bytes"},
        {"a nested object never closed", Le().header(100, 0).record20(5001, 1).header(100, 0).record20(6001, 1).b,
         "a record header is 10 bytes"},
        {"a header cut short", Le().header(100, 0).record20(7777, 1).u16(101).u8('W').b, "a record header is 10 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Thrown t = LoadAndRead(c.plain);
        EXPECT_TRUE(t.threw);
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, t.code);
        EXPECT_EQ(c.rule, t.rule);
    }
}

// 200000 begins followed by as many ends: SkipObject must count depth in a loop, because a walk
// that recursed once per level could run out of stack at this depth.
TEST(ArchiveMalformed, DeepNestingIsWalkedWithoutRecursion)
{
    constexpr int kDepth = 200000;
    Le balanced;
    balanced.header(100, 0).record20(5001, 1);
    for (int i = 0; i < kDepth; ++i) balanced.header(100, 0);
    for (int i = 0; i < kDepth; ++i) balanced.header(101, 0);
    balanced.record20(5002, 1).header(101, 0);
    {
        MemStream s(Container(balanced.b));
        CQelArchive ar(false, "IRSDK");
        ASSERT_TRUE(ar.Attach(s));
        // ReadRecord(true) consumes the outer begin; the next call returns the first nested begin
        // as a pseudo record, and SkipObject then consumes the other 199999 begins and all 200000
        // ends.
        EXPECT_EQ(5001u, ar.ReadRecord(true).tag);
        EXPECT_EQ(TAG_BEGIN, ar.ReadRecord(false).tag);
        ar.SkipObject();
        EXPECT_EQ(5002u, ar.ReadRecord(false).tag);
    }
    // Never closed, so the skip runs to the end of the data and asks for a 10-byte header that is
    // not there.
    Le unbalanced;
    unbalanced.header(100, 0).record20(5001, 1);
    for (int i = 0; i < kDepth; ++i) unbalanced.header(100, 0);
    const Thrown t = LoadAndRead(unbalanced.b);
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, t.code);
    EXPECT_EQ("a record header is 10 bytes", t.rule);
}

// Random damage to a valid archive, both to the stored container and to the archive
// inside it (compressed again, so that the records themselves are reached). Loading and
// reading either succeed or give 36; nothing else may happen.
TEST(ArchiveMalformed, RandomDamageGivesOnlySuccessOr36)
{
    // An object with a 1001 record and three component markers (ids 3, 2, 5), each followed by an
    // object with a 7777 record and a nested object holding a text record.
    Le inner;
    inner.header(100, 0).record20(1001, 1);
    for (std::uint32_t id : {3u, 2u, 5u}) {
        inner.record20(1000, 0, id).header(100, 0).record20(7777, 1);
        inner.header(100, 0).u16(102).wrom().u32(26).u32(26).u32(103).u32(1).u32(0).u32(0).u16('A').u16(0);
        inner.header(101, 0).header(101, 0);
    }
    inner.header(101, 0);
    const Bytes plain = inner.b;
    const Bytes container = Container(plain);

    // A fixed seed makes every run apply the same edits, so a failing round can be reproduced by
    // its number.
    std::mt19937 rng(20240611);
    // The bytes are taken by value, so `plain` and `container` stay intact. Each call makes 1 to 4
    // edits: flip one bit, overwrite a byte, delete a byte or insert a random byte.
    auto mutate = [&](Bytes b) {
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits && !b.empty(); ++e) {
            const std::size_t at = rng() % b.size();
            switch (rng() % 4) {
            case 0: b[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
            case 1: b[at] = static_cast<std::uint8_t>(rng()); break;
            case 2: b.erase(b.begin() + static_cast<std::ptrdiff_t>(at)); break;
            default: b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng())); break;
            }
        }
        return b;
    };
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        // Odd rounds damage the content and compress it again, so the container is valid and the
        // damage reaches the records; even rounds damage the stored container itself.
        const bool inside = round % 2 == 1;
        const Bytes stream = inside ? Container(mutate(plain)) : mutate(container);
        MemStream s(stream);
        CQelArchive ar(false, "IRSDK");
        // Any exception other than CQelArchiveError escapes this try and fails the test; a false
        // from Attach counts as neither loaded nor failed.
        try {
            if (ar.Attach(s)) {
                ReadAll(ar);
                ++loaded;
            }
        } catch (const CQelArchiveError& e) {
            ASSERT_EQ(QERR_ARCHIVE_FORMAT, e.code) << "round " << round << ": " << (e.rule ? e.rule : "");
        }
    }
    // Some damage leaves a readable archive (a changed tag or version); the loop must
    // have reached the records, not only the container's checks.
    EXPECT_GT(loaded, 0);
}
