// Storing: the stored container byte for byte, the uncompressed archive inside it, and
// the rule that nothing reaches the target before Finish.
#include <stdexcept>

#include "Fixtures.h"
#include "QelError.h"
#include "TestStreams.h"

using namespace archivetest;

namespace {

// Builds only the 20-byte common head of a record: the size word 20, then the tag, the version and
// the two reserved words, each a little-endian u32. The data header that appears before it in the
// plain bytes is not part of what is passed to WriteRecord.
Bytes Record20(std::uint32_t tag, std::uint32_t version, std::uint32_t r1 = 0, std::uint32_t r2 = 0)
{
    return Le().u32(20).u32(tag).u32(version).u32(r1).u32(r2).b;
}

// The default stored form of an object with nothing to store.
void StoreEmptyObject(CQelArchive& ar)
{
    ar.WriteBeginObject();
    ar.WriteRecord(Record20(7777, 1));
    ar.WriteEndObject();
}

// The plain bytes StoreEmptyObject yields are a 10-byte begin header, a 10-byte data header, the
// 20-byte record and a 10-byte end header, 50 bytes in all.
Bytes EmptyObjectPlain() { return Le().header(100, 0).record20(7777, 1).header(101, 0).b; }

}  // namespace

TEST(ArchiveWrite, ObjectWithNothingToStoreIsBeginRecord7777End)
{
    MemStream target;
    {
        // The archive lives in its own scope, so it is destroyed before the target is read. Finish
        // is still called explicitly, because nothing reaches the target before it.
        CQelArchive ar(true, "IRSDK");
        ASSERT_TRUE(ar.Attach(target));
        EXPECT_TRUE(ar.IsStoring());
        StoreEmptyObject(ar);
        ar.Finish();
    }
    const Bytes stored = target.bytes();
    const Bytes plain = {
        100, 0,             // begin: kind 100
        'W', 'R', 'O', 'M', //        tag
        0, 0, 0, 0,         //        length 0
        102, 0,             // data: kind 102
        'W', 'R', 'O', 'M', //       tag
        20, 0, 0, 0,        //       length 20
        20, 0, 0, 0,        // record: size 20
        0x61, 0x1E, 0, 0,   //         tag 7777
        1, 0, 0, 0,         //         version 1
        0, 0, 0, 0,         //         reserved
        0, 0, 0, 0,         //         reserved
        101, 0,             // end: kind 101
        'W', 'R', 'O', 'M', //      tag
        0, 0, 0, 0,         //      length 0
    };
    ASSERT_EQ(plain.size(), 50u);
    ASSERT_GE(stored.size(), 52u);
    // The container is a 42-byte front (a 10-byte head header plus a 32-byte information record),
    // then the zlib payload, then a 10-byte end header. So the payload length is the stored size
    // minus 52.
    const std::uint32_t packedSize = static_cast<std::uint32_t>(stored.size() - 52);
    // Only the low two bytes of the compressed size come from packedSize and the upper two are
    // fixed at 0. This holds while the payload for the 50-byte input stays under 65536 bytes.
    const Bytes front = {
        107, 0,                              // head: kind 107
        'W', 'R', 'O', 'M',                  //       tag
        32, 0, 0, 0,                         //       length 32
        32, 0, 0, 0,                         // information: size 32
        108, 0, 0, 0,                        //              tag 108
        1, 0, 0, 0,                          //              version 1
        0, 0, 0, 0,                          //              reserved
        0, 0, 0, 0,                          //              reserved
        1, 0, 0, 0,                          //              method 1 (zlib)
        static_cast<std::uint8_t>(packedSize), static_cast<std::uint8_t>(packedSize >> 8), 0, 0,  // compressed size
        50, 0, 0, 0,                         //              uncompressed size
    };
    EXPECT_BYTES(front, Bytes(stored.begin(), stored.begin() + 42));
    const Bytes end = {
        109, 0,             // end of container: kind 109
        'W', 'R', 'O', 'M', //                   tag
        0, 0, 0, 0,         //                   length 0
    };
    EXPECT_BYTES(end, Bytes(stored.end() - 10, stored.end()));
    EXPECT_BYTES(plain, Inflate(stored.data() + 42, packedSize, plain.size()));
    // Level 9: the compressed bytes are exactly what compress2 at level 9 makes.
    EXPECT_BYTES(Compress9(plain), Bytes(stored.begin() + 42, stored.end() - 10));
}

TEST(ArchiveWrite, SdkStateFramingWithComponentMarkers)
{
    MemStream target;
    CQelArchive ar(true, "IRSDK");
    ASSERT_TRUE(ar.Attach(target));
    ar.WriteBeginObject();
    ar.WriteRecord(Record20(1001, 1));
    // The ids are not in sorted order, so the expected bytes show that markers are stored in the
    // order of the calls.
    for (const std::uint32_t id : {3u, 2u, 5u, 4u, 1u, 8u}) {
        ar.WriteRecord(Record20(1000, 0, id, 0));
        StoreEmptyObject(ar);
    }
    ar.WriteEndObject();
    ar.Finish();

    // The expected size is 10 for the begin header, 30 for the SDK header record, six times 80
    // (marker 30, begin 10, record 30, end 10) and 10 for the end header: 530 bytes.
    Le expected;
    expected.header(100, 0);           // begin of the SDK object
    expected.record20(1001, 1);        // SDK header {20, 1001, 1, 0, 0}
    for (const std::uint32_t id : {3u, 2u, 5u, 4u, 1u, 8u}) {
        expected.record20(1000, 0, id); // component marker {20, 1000, 0, id, 0}
        expected.header(100, 0);       // the component's object: begin
        expected.record20(7777, 1);    //   nothing to store
        expected.header(101, 0);       //   end
    }
    expected.header(101, 0);           // end of the SDK object
    const Bytes stored = target.bytes();
    ASSERT_GE(stored.size(), 52u);
    // The information record starts at offset 10, and its seventh and eighth words hold the
    // compressed size at 34 and the uncompressed size at 38.
    EXPECT_EQ(expected.b.size(), ReadLe32(stored, 38));
    EXPECT_BYTES(expected.b, Inflate(stored.data() + 42, ReadLe32(stored, 34), expected.b.size()));
    // Container rebuilds the front, a level-9 payload and the end header from the expected plain
    // bytes, so this compares every stored byte.
    EXPECT_BYTES(Container(expected.b), stored);
}

TEST(ArchiveWrite, TheNameIsNotStored)
{
    MemStream a, b;
    {
        CQelArchive ar(true, "IRSDK");
        ASSERT_TRUE(ar.Attach(a));
        StoreEmptyObject(ar);
        ar.Finish();
    }
    {
        CQelArchive ar(true, "something else");
        ASSERT_TRUE(ar.Attach(b));
        StoreEmptyObject(ar);
        ar.Finish();
    }
    // The same object stored under two different names gives identical bytes, so the name passed
    // to the constructor never enters the container.
    EXPECT_BYTES(a.bytes(), b.bytes());
}

TEST(ArchiveWrite, TheTargetIsUntouchedUntilFinish)
{
    MemStream target;
    CQelArchive ar(true, "IRSDK");
    ASSERT_TRUE(ar.Attach(target));
    StoreEmptyObject(ar);
    EXPECT_TRUE(target.bytes().empty());
    ar.Finish();
    EXPECT_FALSE(target.bytes().empty());
}

TEST(ArchiveWrite, AnUnfinishedArchiveWritesNothingWhenASerializeFails)
{
    MemStream target;
    // The target already holds four bytes, with its position after them, before any archive is
    // attached.
    const Bytes before = {'k', 'e', 'e', 'p'};
    ULONG written = 0;
    ASSERT_HR(S_OK, target.get()->Write(before.data(), 4, &written));
    try {
        // The archive is inside the try, so the throw destroys it unfinished, after a begin header
        // and a record.
        CQelArchive ar(true, "IRSDK");
        ASSERT_TRUE(ar.Attach(target));
        ar.WriteBeginObject();
        ar.WriteRecord(Record20(1001, 1));
        throw std::runtime_error("a component failed half way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_BYTES(before, target.bytes());
    // The target keeps its own four bytes and position 4: destruction without Finish neither
    // appends nor seeks.
    EXPECT_EQ(4u, target.position());
}

TEST(ArchiveWrite, UseOutOfTurnIsRefusedAndWritesNothing)
{
    const Bytes rec = Record20(7777, 1);
    struct Case {
        const char* name;
        std::function<void(CQelArchive&, IStream*)> act;
        LONG code;
        // finishedOnce marks the cases where one Finish succeeded before the refused call, so
        // exactly one container must be in the target.
        bool finishedOnce = false;
    };
    // Every case must throw. Finishing an attached archive that holds nothing is the only one
    // refused with QERR_ARCHIVE_FORMAT rather than QERR_FAILED.
    const Case cases[] = {
        {"write before attach", [](CQelArchive& ar, IStream*) { ar.WriteBeginObject(); }, QERR_FAILED},
        {"record before attach", [&](CQelArchive& ar, IStream*) { ar.WriteRecord(rec); }, QERR_FAILED},
        {"finish before attach", [](CQelArchive& ar, IStream*) { ar.Finish(); }, QERR_FAILED},
        {"read from a storing archive",
         [](CQelArchive& ar, IStream* s) {
             ASSERT_TRUE(ar.Attach(s));
             (void)ar.ReadRecord(true);
         },
         QERR_FAILED},
        {"attach twice",
         [](CQelArchive& ar, IStream* s) {
             ASSERT_TRUE(ar.Attach(s));
             (void)ar.Attach(s);
         },
         QERR_FAILED},
        {"write after finish",
         [&](CQelArchive& ar, IStream* s) {
             ASSERT_TRUE(ar.Attach(s));
             StoreEmptyObject(ar);
             ar.Finish();
             ar.WriteEndObject();
         },
         QERR_FAILED, true},
        {"finish twice",
         [&](CQelArchive& ar, IStream* s) {
             ASSERT_TRUE(ar.Attach(s));
             StoreEmptyObject(ar);
             ar.Finish();
             ar.Finish();
         },
         QERR_FAILED, true},
        {"finish with nothing written",
         [](CQelArchive& ar, IStream* s) {
             ASSERT_TRUE(ar.Attach(s));
             ar.Finish();
         },
         QERR_ARCHIVE_FORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh target and a fresh storing archive, so no case sees bytes or
        // state left by another.
        MemStream target;
        CQelArchive ar(true, "IRSDK");
        // Catch records only a CQelArchiveError; any other exception type passes through it.
        const Thrown t = Catch([&] { c.act(ar, target); });
        EXPECT_TRUE(t.threw);
        EXPECT_EQ(c.code, t.code);
        // Only a finished archive reached the target, and then as exactly one container.
        if (c.finishedOnce)
            EXPECT_BYTES(Container(EmptyObjectPlain()), target.bytes());
        else
            EXPECT_TRUE(target.bytes().empty());
    }
}

TEST(ArchiveWrite, AttachWithoutATargetFails)
{
    CQelArchive ar(true, "IRSDK");
    // A null target is refused by a false return, not by a throw. The archive stays unattached, so
    // the next write fails just as a write before attach does.
    EXPECT_FALSE(ar.Attach(nullptr));
    EXPECT_EQ(QERR_FAILED, Catch([&] { ar.WriteBeginObject(); }).code);
}

TEST(ArchiveWrite, ARecordWhoseSizeWordDisagreesIsRefusedAndNotWritten)
{
    MemStream target;
    CQelArchive ar(true, "IRSDK");
    ASSERT_TRUE(ar.Attach(target));
    ar.WriteBeginObject();
    // These 16 bytes fall short of the 20-byte common head.
    const Bytes shortRecord = Le().u32(16).u32(7777).u32(1).u32(0).b;          // 16 bytes
    // The size word says 24, but the record holds only 20 bytes.
    const Bytes wrongWord = Le().u32(24).u32(7777).u32(1).u32(0).u32(0).b;      // says 24, has 20
    const Thrown a = Catch([&] { ar.WriteRecord(shortRecord); });
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, a.code);
    EXPECT_EQ("a data record is at least 20 bytes", a.rule);
    const Thrown b = Catch([&] { ar.WriteRecord(wrongWord); });
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, b.code);
    EXPECT_EQ("a record's size word equals its length", b.rule);
    ar.WriteEndObject();
    ar.Finish();
    // The plain bytes hold only the begin and end headers, so neither refused record was written
    // even in part, and the archive stayed usable after both refusals.
    const Bytes plain = Le().header(100, 0).header(101, 0).b;
    EXPECT_BYTES(Container(plain), target.bytes());
}

TEST(ArchiveWrite, AFailingOrShortTargetWriteIs36)
{
    for (const bool shortWrite : {false, true}) {
        SCOPED_TRACE(shortWrite ? "short write" : "failed write");
        VectorStream target;
        // One pass uses writes that fail outright and the other uses writes that accept fewer
        // bytes. Both passes must report the same rule.
        target.failWrites = !shortWrite;
        target.shortWrites = shortWrite;
        CQelArchive ar(true, "IRSDK");
        ASSERT_TRUE(ar.Attach(&target));
        StoreEmptyObject(ar);
        // The error comes from Finish, because Finish is the first call that writes to the target.
        const Thrown t = Catch([&] { ar.Finish(); });
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, t.code);
        EXPECT_EQ("the container is written whole", t.rule);
    }
}

TEST(ArchiveWrite, AnArchiveLargerThanTheInitialCapacityRoundTrips)
{
    // Several hundred kilobytes in many small records, as an image's raw data would be.
    Bytes expectedPlain;
    MemStream target;
    {
        CQelArchive ar(true, "IRSDK");
        ASSERT_TRUE(ar.Attach(target));
        ar.WriteBeginObject();
        expectedPlain = Le().header(100, 0).b;
        // Each record is 120 bytes: the 20-byte head and 25 words. Its tag cycles through 5000 to
        // 5006, and the first reserved word carries i for the read-back check.
        for (std::uint32_t i = 0; i < 3000; ++i) {
            Le rec;
            rec.u32(120).u32(5000 + i % 7).u32(1).u32(i).u32(0);
            for (std::uint32_t k = 0; k < 25; ++k) rec.u32(i * 2654435761u + k);
            ar.WriteRecord(rec.b);
            Le h;
            // The expected plain bytes mirror what the archive adds: a data header of kind 102 and
            // length 120, then the record itself.
            h.header(102, 120).raw(rec.b);
            expectedPlain.insert(expectedPlain.end(), h.b.begin(), h.b.end());
        }
        ar.WriteEndObject();
        Le e;
        e.header(101, 0);
        expectedPlain.insert(expectedPlain.end(), e.b.begin(), e.b.end());
        ar.Finish();
    }
    // The plain size is 10 + 3000 × (10 + 120) + 10 = 390020 bytes.
    ASSERT_GT(expectedPlain.size(), 200000u);
    EXPECT_BYTES(Container(expectedPlain), target.bytes());

    target.rewind();
    CQelArchive in(false, "IRSDK");
    ASSERT_TRUE(in.Attach(target));
    for (std::uint32_t i = 0; i < 3000; ++i) {
        // The flag is true only on the first read after Attach, as in the shared-records round
        // trip.
        const QelRecord r = in.ReadRecord(i == 0);
        ASSERT_EQ(120u, r.size);
        ASSERT_EQ(5000 + i % 7, r.tag);
        ASSERT_EQ(i, r.reserved1);
    }
    // After the 3000 records, the next read reports the end of the object through the tag TAG_END.
    EXPECT_EQ(TAG_END, in.ReadRecord(false).tag);
}
