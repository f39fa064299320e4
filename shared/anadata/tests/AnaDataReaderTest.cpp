/*
 * Checks CAnaDataReader against streams built byte by byte: a 28-byte header, then slots of a
 * 16-byte head and a 1640-byte record, chained through the heads' offsets. Each test loads either
 * a byte span or an IStream and checks the count, access by index in stream order, and lookups by
 * id and by kind and number. It also checks that every refused load leaves the reader empty. The
 * lying and truncation cases change one word of a good stream, or cut its bytes, so that each
 * check in the loader is reached alone.
 */
#include <gtest/gtest.h>

#include <functional>

#include "anadata/AnaDataReader.h"
#include "anadata/tests/HandBytes.h"
#include "archive/tests/TestStreams.h"
#include "com/ptr.h"
#include "testing/support.h"

using namespace qel::anadata;
using anadatatest::HandBytes;
using anadatatest::StreamOf;

namespace {

// One slot is a 16-byte head plus 1640 bytes of record data; Slot(i) places slot i right after the
// 28-byte header, so Slot(2) is 28 + 2 × 1656 = 3340.
constexpr std::uint32_t kSlot = 1656;
constexpr std::uint32_t Slot(std::uint32_t i) { return 28 + i * kSlot; }

// Three slots of which the middle one is free: the chain runs from slot 0 to slot 2.
HandBytes TwoRecordsWithAGap()
{
    HandBytes h(Slot(10));
    // The stated size Slot(10) = 16588 leaves room for ten slots, with count 2, first Slot(0) and
    // last Slot(2); each head takes its offset, id, predecessor and successor, and 0 ends the
    // chain on either side.
    h.header(Slot(10), 1640, 2, Slot(0), Slot(2));
    h.head(Slot(0), 501, 0, Slot(2)).minimalRecord(Slot(0) + 16, 501, 1, u"Sp1");
    h.head(Slot(2), 77, Slot(0), 0).minimalRecord(Slot(2) + 16, 77, 2, u"Ar2");
    return h;
}


}  // namespace

TEST(AnaDataReader, WalksCountsAndFinds)
{
    CAnaDataReader reader;
    ASSERT_HR(S_OK, reader.Load(TwoRecordsWithAGap().b));
    ASSERT_EQ(2u, reader.Count());
    EXPECT_EQ(501, reader.At(0)->id);
    EXPECT_EQ(u"Sp1", reader.At(0)->label);
    EXPECT_EQ(77, reader.At(1)->id);
    EXPECT_EQ(nullptr, reader.At(2));
    ASSERT_NE(nullptr, reader.Find(77));
    EXPECT_EQ(u"Ar2", reader.Find(77)->label);
    EXPECT_EQ(2, reader.Find(77)->number);
    EXPECT_EQ(nullptr, reader.Find(78));
    // The decoded header stays available after the load.
    EXPECT_EQ(Slot(2), reader.Header().last);
}

// Objects are found by kind and the number the user sees, not by id: a box and a spot
// both numbered 1, a polyline numbered 2.
TEST(AnaDataReader, FindRecordMatchesKindBitsAndObjectNumber)
{
    HandBytes h(Slot(3));
    h.header(Slot(3), 1640, 3, Slot(0), Slot(2));
    // The word at 12 of each record's data holds its kind bit: 4 for the box, 1 for the spot and
    // 128 for the polyline.
    h.head(Slot(0), 10, 0, Slot(1)).minimalRecord(Slot(0) + 16, 10, 1, u"Bx1").i32(Slot(0) + 16 + 12, 4);
    h.head(Slot(1), 11, Slot(0), Slot(2)).minimalRecord(Slot(1) + 16, 11, 1, u"Sp1").i32(Slot(1) + 16 + 12, 1);
    h.head(Slot(2), 12, Slot(1), 0).minimalRecord(Slot(2) + 16, 12, 2, u"Li2").i32(Slot(2) + 16 + 12, 128);
    CAnaDataReader reader;
    ASSERT_HR(S_OK, reader.Load(h.b));
    struct Case {
        std::int32_t mask, number, id;
    } cases[] = {
        {1, 1, 11},    // the spot, though the box comes first with the same number
        {28, 1, 10},   // any area kind
        {192, 2, 12},  // a polyline answers the line mask
        {192, 1, 0},   // no line numbered 1
        {1, 2, 0},     // no spot numbered 2
        {0, 1, 0},     // an empty mask finds nothing
        {1, -1, 0},
    };
    // Mask 28 is 4 | 8 | 16 and so takes the box's 4, and mask 192 is 64 | 128 and takes the
    // polyline's 128; for {1, 1} the box is passed over because 4 & 1 is 0.
    for (const Case& c : cases) {
        const AnaDataRecord* r = reader.FindRecord(c.mask, c.number);
        EXPECT_EQ(c.id, r ? r->id : 0) << "mask " << c.mask << " number " << c.number;
    }
}

TEST(AnaDataReader, ReadsAStreamFromItsStart)
{
    CComPtr<IStream> s = StreamOf(TwoRecordsWithAGap().b);  // seek position at the end
    CAnaDataReader reader;
    ASSERT_HR(S_OK, reader.Load(s));
    EXPECT_EQ(2u, reader.Count());
    // A null stream is refused with E_POINTER and also drops the reading loaded just before it.
    EXPECT_HR(E_POINTER, reader.Load(static_cast<IStream*>(nullptr)));
    EXPECT_EQ(0u, reader.Count());
}

TEST(AnaDataReader, EmptyStreamHasNoRecords)
{
    HandBytes h(Slot(10));
    // Count 0 with first and last both 0 is a valid empty stream, and id 0 finds nothing in it.
    h.header(Slot(10), 1640, 0, 0, 0);
    CAnaDataReader reader;
    ASSERT_HR(S_OK, reader.Load(h.b));
    EXPECT_EQ(0u, reader.Count());
    EXPECT_EQ(nullptr, reader.Find(0));
}

// A stream stops wherever its memory ends, even inside the header or a record.
TEST(AnaDataReader, RefusesEveryTruncation)
{
    const HandBytes full = TwoRecordsWithAGap();
    // Slot(3) = 4996 is where the record in slot 2 ends, so the chain needs no more bytes,
    // although the header states 16588.
    const std::size_t needed = Slot(3);
    CAnaDataReader reader;
    // Every length within the first and last 64 bytes is tried, and every 97th one in between, so
    // cuts fall inside the header, the first head and the last record without trying all 4996
    // lengths.
    for (std::size_t n = 0; n < needed; n += (n < 64 || n > needed - 64) ? 1 : 97) {
        SCOPED_TRACE(n);
        ASSERT_HR(E_FAIL, reader.Load(std::span(full.b).first(n)));
        EXPECT_EQ(0u, reader.Count());
    }
    EXPECT_HR(S_OK, reader.Load(std::span(full.b).first(needed)));
}

TEST(AnaDataReader, RefusesLyingStreams)
{
    struct Case {
        const char* name;
        std::function<void(HandBytes&)> lie;
    };
    // Each lie changes one word. The header words are at 8 (head size), 12 (data size), 16
    // (count), 20 (first) and 24 (last). A head's words are at +4 (predecessor), +8 (successor)
    // and +12 (its own offset), and a record's size word is at +16.
    const Case cases[] = {
        {"count too large", [](HandBytes& h) { h.u32(16, 3); }},
        {"count too small", [](HandBytes& h) { h.u32(16, 1); }},
        {"count without a first record", [](HandBytes& h) { h.u32(20, 0); }},
        {"first record inside the header", [](HandBytes& h) { h.u32(20, 12); }},
        {"first record past the end", [](HandBytes& h) { h.u32(20, Slot(10)); }},
        {"first record near the top of the offsets", [](HandBytes& h) { h.u32(20, 0xFFFFFFF0u); }},
        {"last offset wrong", [](HandBytes& h) { h.u32(24, Slot(1)); }},
        {"head size not 16", [](HandBytes& h) { h.u32(8, 8); }},
        {"data size too small", [](HandBytes& h) { h.u32(12, 100); }},
        {"data size beyond the memory", [](HandBytes& h) { h.u32(12, 0xFFFFFF00u); }},
        {"head names another offset", [](HandBytes& h) { h.u32(Slot(0) + 12, Slot(1)); }},
        {"head names a wrong predecessor", [](HandBytes& h) { h.u32(Slot(2) + 4, 28 + 4); }},
        {"chain points back to itself", [](HandBytes& h) { h.u32(Slot(2) + 8, Slot(2)); }},
        {"chain points backwards", [](HandBytes& h) { h.u32(Slot(2) + 8, Slot(0)); }},
        {"chain points past the end", [](HandBytes& h) { h.u32(Slot(2) + 8, Slot(9) + 1); }},
        {"record size word wrong", [](HandBytes& h) { h.u32(Slot(2) + 16, 1000); }},
        {"empty stream with a last record", [](HandBytes& h) { h.u32(16, 0).u32(20, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandBytes h = TwoRecordsWithAGap();
        c.lie(h);
        CAnaDataReader reader;
        EXPECT_HR(E_FAIL, reader.Load(h.b));
        EXPECT_EQ(0u, reader.Count());
    }
}

TEST(AnaDataReader, ReadsAWiderRecordByItsFirstPart)
{
    // A stream whose records carry more data than this reader knows still names them.
    constexpr std::uint32_t wide = 1700;
    HandBytes h;
    // With 1700 data bytes per record a slot is 1716 bytes; the memory is grown only to the end of
    // the one record, 28 + 1716 = 1744, although the stated size is 3460.
    h.header(28 + 2 * (16 + wide), wide, 1, 28, 28);
    h.head(28, 5, 0, 0).minimalRecord(44, 5, 1, u"Sp1");
    h.grow(28 + 16 + wide);
    CAnaDataReader reader;
    ASSERT_HR(S_OK, reader.Load(h.b));
    EXPECT_EQ(1u, reader.Count());
}

TEST(AnaDataReader, StreamsThatDeliverInPiecesOrFail)
{
    const auto bytes = TwoRecordsWithAGap().b;
    CAnaDataReader reader;
    {
        archivetest::VectorStream pieces(bytes);
        pieces.readPiece = 5;
        // Pieces of 5 bytes take many Read calls for one header or record, so the load passes only
        // if it keeps reading until each request is filled.
        ASSERT_HR(S_OK, reader.Load(&pieces));
        EXPECT_EQ(2u, reader.Count());
    }
    {
        archivetest::VectorStream cut(bytes);
        // 100 bytes cover the header and the first head but end inside the first record, which
        // starts at 44.
        cut.readBudget = 100;
        EXPECT_HR(E_FAIL, reader.Load(&cut));
        EXPECT_EQ(0u, reader.Count());
    }
    {
        archivetest::VectorStream broken(bytes);
        broken.throwOnRead = true;
        EXPECT_HR(E_FAIL, reader.Load(&broken));
    }
    {
        archivetest::VectorStream noSeek(bytes);
        noSeek.failSeek = true;
        EXPECT_HR(E_FAIL, reader.Load(&noSeek));
    }
}
