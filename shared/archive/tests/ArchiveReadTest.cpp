// Loading: what Attach consumes, and what ReadRecord and SkipObject return for
// well-formed archives written out by hand.
#include "Fixtures.h"
#include "QelError.h"
#include "TestStreams.h"

using namespace archivetest;

namespace {

// A record with fields after the common head.
Bytes Record(std::uint32_t tag, std::uint32_t version, const Bytes& fields, std::uint32_t r1 = 0)
{
    // The size word is 20 plus the field bytes; one u32 field, for example, gives 24. r1 fills the
    // reserved1 word and reserved2 stays 0.
    return Le().u32(static_cast<std::uint32_t>(20 + fields.size())).u32(tag).u32(version).u32(r1).u32(0).raw(fields).b;
}

// The header's length is taken from the record itself, which keeps the rule that a data header's
// length equals the record's size word.
Le& Data(Le& le, const Bytes& record) { return le.header(102, static_cast<std::uint32_t>(record.size())).raw(record); }

// The 20 bytes ReadRecord returns for a begin or an end header: size 20, the tag, then three zero
// words.
Bytes Pseudo(std::uint32_t tag) { return Le().u32(20).u32(tag).u32(0).u32(0).u32(0).b; }

// Copies the bytes out, since a record's span stays valid only until the next ReadRecord call.
Bytes Span(const QelRecord& r) { return Bytes(r.bytes.begin(), r.bytes.end()); }

}  // namespace

// Four bytes follow the container; the position must equal the container's size, so Attach reads
// the whole container and nothing after it.
TEST(ArchiveRead, AttachConsumesTheWholeContainerAndStandsBehindIt)
{
    const Bytes plain = Le().header(100, 0).record20(7777, 1).header(101, 0).b;
    Bytes stream = Container(plain);
    const std::size_t containerSize = stream.size();
    stream.insert(stream.end(), {'n', 'e', 'x', 't'});
    MemStream s(stream);
    CQelArchive ar(false, "IRSDK");
    EXPECT_FALSE(ar.IsStoring());
    ASSERT_TRUE(ar.Attach(s));
    EXPECT_EQ(containerSize, s.position());
}

TEST(ArchiveRead, ReadRecordFirstConsumesTheObjectsBegin)
{
    const Bytes plain = Le().header(100, 0).record20(7777, 1).header(101, 0).b;
    MemStream s(Container(plain));
    CQelArchive ar(false, "IRSDK");
    ASSERT_TRUE(ar.Attach(s));
    const QelRecord first = ar.ReadRecord(true);
    EXPECT_EQ(20u, first.size);
    EXPECT_EQ(7777u, first.tag);
    EXPECT_EQ(1u, first.version);
    EXPECT_BYTES(Le().u32(20).u32(7777).u32(1).u32(0).u32(0).b, Span(first));
    // The end header comes back as the same 20-byte pseudo record that Pseudo builds.
    const QelRecord end = ar.ReadRecord(false);
    EXPECT_EQ(TAG_END, end.tag);
    EXPECT_BYTES(Pseudo(101), Span(end));
}

TEST(ArchiveRead, BeginAndEndHeadersComeAsPseudoRecords)
{
    Le plain;
    plain.header(100, 0);       // the object
    plain.record20(5001, 1);    //   its record
    plain.header(100, 0);       //   a nested object
    plain.record20(5002, 1);    //     its record
    plain.header(101, 0);       //   end of the nested object
    plain.header(101, 0);       // end of the object
    MemStream s(Container(plain.b));
    CQelArchive ar(false, "IRSDK");
    ASSERT_TRUE(ar.Attach(s));
    EXPECT_EQ(5001u, ar.ReadRecord(true).tag);
    const QelRecord begin = ar.ReadRecord(false);
    EXPECT_EQ(TAG_BEGIN, begin.tag);
    EXPECT_EQ(20u, begin.size);
    EXPECT_BYTES(Pseudo(100), Span(begin));
    EXPECT_EQ(5002u, ar.ReadRecord(false).tag);
    EXPECT_EQ(TAG_END, ar.ReadRecord(false).tag);
    EXPECT_EQ(TAG_END, ar.ReadRecord(false).tag);
}

// ReadRecord(true) consumes all three begins, but it consumes only begins: the end header after
// the data record still comes back, even with bFirst.
TEST(ArchiveRead, ReadRecordFirstConsumesEveryBeginStandingFirst)
{
    const Bytes plain = Le().header(100, 0).header(100, 0).header(100, 0).record20(5001, 1).header(101, 0).b;
    MemStream s(Container(plain));
    CQelArchive ar(false, "IRSDK");
    ASSERT_TRUE(ar.Attach(s));
    EXPECT_EQ(5001u, ar.ReadRecord(true).tag);
    EXPECT_EQ(TAG_END, ar.ReadRecord(true).tag);
}

// bFirst does not require a begin; a data record standing first is returned as is, and the begin
// after it arrives as a pseudo record.
TEST(ArchiveRead, ReadRecordFirstReturnsADataRecordStandingFirst)
{
    const Bytes plain = Le().record20(5001, 1).header(100, 0).header(101, 0).b;
    MemStream s(Container(plain));
    CQelArchive ar(false, "IRSDK");
    ASSERT_TRUE(ar.Attach(s));
    EXPECT_EQ(5001u, ar.ReadRecord(true).tag);
    EXPECT_EQ(TAG_BEGIN, ar.ReadRecord(false).tag);
}

// SkipObject is called after the begin pseudo record is returned and must count three levels of
// nesting to stop at the unknown object's own end, before 5002.
TEST(ArchiveRead, UnknownNestedObjectsAreSkippedWholeAtEveryDepth)
{
    Le plain;
    plain.header(100, 0);           // the object being read
    plain.record20(5001, 1);        //   a record it knows
    plain.header(100, 0);           //   an object it does not know
    plain.record20(6001, 1);        //     its record
    plain.header(100, 0);           //     nested deeper
    plain.record20(6002, 1);
    plain.header(100, 0);           //       and deeper still
    plain.record20(6003, 1);
    plain.header(101, 0);
    plain.header(101, 0);
    plain.record20(6004, 1);        //     after the nested ones
    plain.header(101, 0);           //   end of the unknown object
    plain.record20(5002, 1);        //   the next record of the object
    plain.header(101, 0);           // end
    MemStream s(Container(plain.b));
    CQelArchive ar(false, "IRSDK");
    ASSERT_TRUE(ar.Attach(s));
    EXPECT_EQ(5001u, ar.ReadRecord(true).tag);
    EXPECT_EQ(TAG_BEGIN, ar.ReadRecord(false).tag);
    ar.SkipObject();
    EXPECT_EQ(5002u, ar.ReadRecord(false).tag);
    EXPECT_EQ(TAG_END, ar.ReadRecord(false).tag);
}

// The skip stops at the data record of tag 101, so the next read is the second marker; its
// reserved1 (2) shows that nothing past it was consumed.
TEST(ArchiveRead, ADataRecordOfTag101ClosesAnObjectBeingSkipped)
{
    // An object may end with a data record {20, 101, 0, 0, 0} in place of an end header.
    Le plain;
    plain.header(100, 0);
    plain.record20(1000, 0, 3);     // a component marker
    plain.header(100, 0);           // the component's object
    plain.record20(5001, 1);
    plain.record20(101, 0);         //   closed by a data record of tag 101
    plain.record20(1000, 0, 2);     // the next marker
    plain.header(101, 0);
    MemStream s(Container(plain.b));
    CQelArchive ar(false, "IRSDK");
    ASSERT_TRUE(ar.Attach(s));
    const QelRecord marker = ar.ReadRecord(true);
    EXPECT_EQ(1000u, marker.tag);
    EXPECT_EQ(3u, marker.reserved1);
    EXPECT_EQ(TAG_BEGIN, ar.ReadRecord(false).tag);
    ar.SkipObject();
    const QelRecord next = ar.ReadRecord(false);
    EXPECT_EQ(1000u, next.tag);
    EXPECT_EQ(2u, next.reserved1);
}

// Versions 0 and 7 both come back byte for byte; fields() starts after the 20-byte common head, so
// the three u32 fields use up the reader.
TEST(ArchiveRead, RecordsOfOtherVersionsComeBackAsStored)
{
    // Which versions to take is the reader's rule; the archive hands every record over.
    const Bytes older = Record(5001, 0, Le().u32(11).b);
    const Bytes newer = Record(5001, 7, Le().u32(12).u32(13).u32(14).b, 9);
    Le plain;
    plain.header(100, 0);
    Data(plain, older);
    Data(plain, newer);
    plain.header(101, 0);
    MemStream s(Container(plain.b));
    CQelArchive ar(false, "IRSDK");
    ASSERT_TRUE(ar.Attach(s));
    const QelRecord a = ar.ReadRecord(true);
    EXPECT_EQ(0u, a.version);
    EXPECT_EQ(24u, a.size);
    EXPECT_BYTES(older, Span(a));
    const QelRecord b = ar.ReadRecord(false);
    EXPECT_EQ(7u, b.version);
    EXPECT_EQ(32u, b.size);
    EXPECT_EQ(9u, b.reserved1);
    EXPECT_BYTES(newer, Span(b));
    qel::ByteReader fields = b.fields();
    EXPECT_EQ(12u, fields.u32());
    EXPECT_EQ(13u, fields.u32());
    EXPECT_EQ(14u, fields.u32());
    EXPECT_EQ(0u, fields.remaining());
}

// Each stream starts three bytes in, so the check shows that Attach restores the position it
// found, not the stream's start. The legacy record has no archive tag after its first two bytes.
TEST(ArchiveRead, AttachIsFalseWithoutAnArchiveAndLeavesThePosition)
{
    const Bytes legacyRecord = Le().u32(0).u16(3).u32(0).u8('V').u8('O').u8('K').u8('R').u32(0).u16(0).b;
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"shorter than a header", {100, 0, 'W', 'R', 'O'}},
        {"another tag", Le().u16(107).u8('V').u8('R').u8('O').u8('M').u32(32).b},
        {"a legacy component record", legacyRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream = {'p', 'r', 'e'};
        stream.insert(stream.end(), c.bytes.begin(), c.bytes.end());
        MemStream s(stream);
        LARGE_INTEGER three;
        three.QuadPart = 3;
        ASSERT_HR(S_OK, s.get()->Seek(three, STREAM_SEEK_SET, nullptr));
        CQelArchive ar(false, "IRSDK");
        EXPECT_FALSE(ar.Attach(s));
        EXPECT_EQ(3u, s.position());
    }
    CQelArchive ar(false, "IRSDK");
    // A null target is reported as no archive, not thrown.
    EXPECT_FALSE(ar.Attach(nullptr));
}

// The stream hands over at most three bytes per read, so every read of the head, the information
// record and the compressed bytes must loop until it has all it asked for.
TEST(ArchiveRead, AStreamThatDeliversInSmallPiecesStillLoads)
{
    const Bytes plain = Le().header(100, 0).record20(7777, 1).header(101, 0).b;
    VectorStream s(Container(plain));
    s.readPiece = 3;
    CQelArchive ar(false, "IRSDK");
    ASSERT_TRUE(ar.Attach(&s));
    EXPECT_EQ(7777u, ar.ReadRecord(true).tag);
    EXPECT_EQ(s.bytes().size(), s.position());
}

// A read that fails or throws before any head is read means no archive; neither case is reported
// as the damaged-archive code.
TEST(ArchiveRead, AStreamThatFailsOrThrowsAtOnceHoldsNoArchive)
{
    VectorStream failing(Container(Le().header(100, 0).header(101, 0).b));
    failing.readBudget = 0;
    CQelArchive a(false, "IRSDK");
    EXPECT_FALSE(a.Attach(&failing));

    VectorStream throwing(Container(Le().header(100, 0).header(101, 0).b));
    throwing.throwOnRead = true;
    CQelArchive b(false, "IRSDK");
    EXPECT_FALSE(b.Attach(&throwing));
}

// These 11 bytes hold no archive head, so Attach must seek back to where it started; when that
// seek fails, it throws with the rule that names it.
TEST(ArchiveRead, AStreamThatCannotGoBackIs36)
{
    VectorStream s(Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k'});
    s.failSeek = true;
    CQelArchive ar(false, "IRSDK");
    const Thrown t = Catch([&] { (void)ar.Attach(&s); });
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, t.code);
    EXPECT_EQ("the stream goes back to the archive's start", t.rule);
}

// The roles are kept apart: a loading archive refuses writes and Finish, and an archive never
// attached refuses reads and skips.
TEST(ArchiveRead, ALoadingArchiveIsNotWrittenTo)
{
    MemStream s(Container(Le().header(100, 0).header(101, 0).b));
    CQelArchive ar(false, "IRSDK");
    ASSERT_TRUE(ar.Attach(s));
    EXPECT_EQ(QERR_FAILED, Catch([&] { ar.WriteBeginObject(); }).code);
    EXPECT_EQ(QERR_FAILED, Catch([&] { ar.Finish(); }).code);
    CQelArchive unattached(false, "IRSDK");
    EXPECT_EQ(QERR_FAILED, Catch([&] { (void)unattached.ReadRecord(true); }).code);
    EXPECT_EQ(QERR_FAILED, Catch([&] { unattached.SkipObject(); }).code);
}
