// The records every archive user shares: the text, rectangle and point records, and the
// record writer.
#include "Fixtures.h"
#include "QelError.h"
#include "TestStreams.h"

using namespace archivetest;

namespace {

// A record as ReadRecord hands it over.
QelRecord RecordOf(const Bytes& b)
{
    // Fills size, tag, version and the two reserved fields from the first five u32 words, in that
    // order, and keeps every byte. The size is taken as written and never computed, so malformed
    // sizes reach the readers unchanged.
    QelRecord r;
    r.bytes = b;
    qel::ByteReader head(b);
    r.size = head.u32();
    r.tag = head.u32();
    r.version = head.u32();
    r.reserved1 = head.u32();
    r.reserved2 = head.u32();
    return r;
}

}  // namespace

TEST(RecordWriter, FillsInTheSizeAndTheCommonHead)
{
    // The size is not given to the constructor. It comes out as the 20-byte head plus the 4 bytes
    // appended through out(), giving 24.
    QelRecordWriter w(1000, 1, 7, 8);
    w.out().u32(0xAABBCCDD);
    const Bytes expected = {
        24, 0, 0, 0,              // size
        0xE8, 0x03, 0, 0,         // tag 1000
        1, 0, 0, 0,               // version 1
        7, 0, 0, 0,               // reserved (component id)
        8, 0, 0, 0,               // reserved
        0xDD, 0xCC, 0xBB, 0xAA,   // the record's own field
    };
    EXPECT_BYTES(expected, w.bytes());
}

TEST(StringRecord, IsTwoNPlus22Bytes)
{
    // n counts the text units without the closing 0: a 20-byte head + 2 × 2 for the text + 2 for
    // the 0 = 26.
    const Bytes expected = {
        26, 0, 0, 0,    // size 2 * 2 + 22
        103, 0, 0, 0,   // tag 103
        1, 0, 0, 0,     // version 1
        0, 0, 0, 0,     // reserved
        0, 0, 0, 0,     // reserved
        'A', 0,         // text
        0xB0, 0,        //   U+00B0
        0, 0,           // closing 0
    };
    EXPECT_BYTES(expected, qel::CStringRecord(u"A\u00B0").Bytes());
    EXPECT_EQ(u"A\u00B0", qel::CStringRecord::FromRecord(RecordOf(expected)).Text());
    // An empty text is the 20-byte head plus only the closing 0, 22 bytes.
    const Bytes empty = {22, 0, 0, 0, 103, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_BYTES(empty, qel::CStringRecord().Bytes());
    EXPECT_EQ(u"", qel::CStringRecord::FromRecord(RecordOf(empty)).Text());
}

TEST(StringRecord, TheLengthComesFromTheSizeNotFromATerminator)
{
    // Without its closing 0 the text is still the n units the size gives.
    const Bytes unterminated = Le().u32(26).u32(103).u32(1).u32(0).u32(0).u16('a').u16('b').u16('c').b;
    EXPECT_EQ(u"ab", qel::CStringRecord::FromRecord(RecordOf(unterminated)).Text());
    // A 0 inside ends the text, as it always has for its readers.
    const Bytes inner0 = Le().u32(28).u32(103).u32(1).u32(0).u32(0).u16('a').u16(0).u16('c').u16(0).b;
    EXPECT_EQ(u"a", qel::CStringRecord::FromRecord(RecordOf(inner0)).Text());
}

TEST(StringRecord, ImpossibleSizesAre36)
{
    struct Case {
        const char* name;
        Bytes bytes;
        const char* rule;
    };
    // Each case breaks one rule: a size of 20 is below 22, a size of 23 is odd, and a well-formed
    // 22-byte record carries tag 104.
    const Case cases[] = {
        {"shorter than 22", Le().u32(20).u32(103).u32(1).u32(0).u32(0).b, "a text record is 2n + 22 bytes"},
        {"odd size", Le().u32(23).u32(103).u32(1).u32(0).u32(0).u16(0).u8(0).b, "a text record is 2n + 22 bytes"},
        {"another tag", Le().u32(22).u32(104).u32(1).u32(0).u32(0).u16(0).b, "a text record has tag 103"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Thrown t = Catch([&] { (void)qel::CStringRecord::FromRecord(RecordOf(c.bytes)); });
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, t.code);
        EXPECT_EQ(c.rule, t.rule);
    }
}

TEST(RectRecord, Is40Bytes)
{
    // The record is the 20-byte head, a word 1, then the four edges as signed 32-bit values: 20 +
    // 4 + 16 = 40.
    const Bytes expected = {
        40, 0, 0, 0,                // size
        105, 0, 0, 0,               // tag 105
        1, 0, 0, 0,                 // version 1
        0, 0, 0, 0,                 // reserved
        0, 0, 0, 0,                 // reserved
        1, 0, 0, 0,                 // u32 1
        10, 0, 0, 0,                // left
        0xEC, 0xFF, 0xFF, 0xFF,     // top -20
        0x40, 0x01, 0, 0,           // right 320
        0xF0, 0, 0, 0,              // bottom 240
    };
    EXPECT_BYTES(expected, qel::MakeRectRecord(RECT{10, -20, 320, 240}));
    const RECT r = qel::ReadRectRecord(RecordOf(expected));
    EXPECT_EQ(10, r.left);
    EXPECT_EQ(-20, r.top);
    EXPECT_EQ(320, r.right);
    EXPECT_EQ(240, r.bottom);
}

TEST(PointRecord, Is32Bytes)
{
    // The record is the 20-byte head, a word 1, then x and y: 20 + 4 + 8 = 32.
    const Bytes expected = {
        32, 0, 0, 0,                // size
        111, 0, 0, 0,               // tag 111
        1, 0, 0, 0,                 // version 1
        0, 0, 0, 0,                 // reserved
        0, 0, 0, 0,                 // reserved
        1, 0, 0, 0,                 // u32 1
        0x40, 0x01, 0, 0,           // x 320
        0xFF, 0xFF, 0xFF, 0xFF,     // y -1
    };
    EXPECT_BYTES(expected, qel::MakePointRecord(POINT{320, -1}));
    const POINT p = qel::ReadPointRecord(RecordOf(expected));
    EXPECT_EQ(320, p.x);
    EXPECT_EQ(-1, p.y);
}

TEST(RectAndPointRecords, ShortRecordsAre36AndLongerOnesAreReadByTheirKnownFields)
{
    // Each record breaks one rule. shortRect (36) lacks the bottom and shortPoint (28) lacks y.
    // pointAsRect has the rectangle size but tag 111. shortRect is long enough for the point
    // reader but has tag 105.
    const Bytes shortRect = Le().u32(36).u32(105).u32(1).u32(0).u32(0).u32(1).i32(1).i32(2).i32(3).b;
    const Bytes shortPoint = Le().u32(28).u32(111).u32(1).u32(0).u32(0).u32(1).i32(1).b;
    const Bytes pointAsRect = Le().u32(40).u32(111).u32(1).u32(0).u32(0).u32(1).i32(1).i32(2).i32(3).i32(4).b;
    EXPECT_EQ("a rectangle record is 40 bytes", Catch([&] { (void)qel::ReadRectRecord(RecordOf(shortRect)); }).rule);
    EXPECT_EQ("a point record is 32 bytes", Catch([&] { (void)qel::ReadPointRecord(RecordOf(shortPoint)); }).rule);
    EXPECT_EQ("a rectangle record has tag 105", Catch([&] { (void)qel::ReadRectRecord(RecordOf(pointAsRect)); }).rule);
    EXPECT_EQ("a point record has tag 111", Catch([&] { (void)qel::ReadPointRecord(RecordOf(shortRect)); }).rule);

    // Version 2 records with a trailing u32 99 are accepted: only the known fields are read and
    // the extra word is ignored.
    const Bytes laterRect = Le().u32(44).u32(105).u32(2).u32(0).u32(0).u32(1).i32(1).i32(2).i32(3).i32(4).u32(99).b;
    const RECT r = qel::ReadRectRecord(RecordOf(laterRect));
    EXPECT_EQ(1, r.left);
    EXPECT_EQ(4, r.bottom);
    const Bytes laterPoint = Le().u32(36).u32(111).u32(2).u32(0).u32(0).u32(1).i32(5).i32(6).u32(99).b;
    EXPECT_EQ(6, qel::ReadPointRecord(RecordOf(laterPoint)).y);
}

TEST(SharedRecords, PassThroughAnArchive)
{
    MemStream s;
    {
        CQelArchive ar(true, "zoom");
        ASSERT_TRUE(ar.Attach(s));
        ar.WriteBeginObject();
        ar.WriteRecord(qel::CStringRecord(u"Kommentar").Bytes());
        ar.WriteRecord(qel::MakeRectRecord(RECT{1, 2, 3, 4}));
        ar.WriteRecord(qel::MakePointRecord(POINT{5, 6}));
        ar.WriteEndObject();
        ar.Finish();
    }
    s.rewind();
    CQelArchive ar(false, "zoom");
    ASSERT_TRUE(ar.Attach(s));
    // The three records come back in the order they were written, each through its own reader.
    // Only the first read passes true.
    EXPECT_EQ(u"Kommentar", qel::CStringRecord::FromRecord(ar.ReadRecord(true)).Text());
    EXPECT_EQ(3, qel::ReadRectRecord(ar.ReadRecord(false)).right);
    EXPECT_EQ(5, qel::ReadPointRecord(ar.ReadRecord(false)).x);
    // After the last record, the next read reports the end of the object as TAG_END.
    EXPECT_EQ(TAG_END, ar.ReadRecord(false).tag);
}
