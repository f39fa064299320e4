/*
 * Exercises the analysis-data stream writer against exact byte layouts: `CAnaValueStore`
 * subscriptions, record chains, growth and shrinking, as well as `WriteAnaIRValues` and
 * `FillAnaFreqTable`. The helpers read a client's stream back whole and decode its 28-byte header
 * and 16-byte record heads, so each test checks what a subscriber would read. `Subscribed` makes
 * the first subscription, which the store needs before any record is written. `Cookies` feeds
 * chosen cookie values to test duplicates and exhaustion. Expected headers list a leading zero
 * word, the stream size, head size 16, data size 1640, the record count and the first and last
 * record offsets.
 */
#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "anadata/AnaDataReader.h"
#include "anadata/tests/HandBytes.h"
#include "anastream/AnaDataStream.h"
#include "QelError.h"
#include "testing/support.h"

using namespace qel::anadata;
using anadatatest::HandBytes;
using anadatatest::StreamOf;

namespace {

// One slot is a 16-byte head plus the 1640-byte analysis record, and slots start after the 28-byte
// header, so ten slots make the initial stream 28 + 10 * 1656 = 16588 bytes.
constexpr std::uint32_t kSlot = 1656;
constexpr std::uint32_t Slot(std::uint32_t i) { return 28 + i * kSlot; }

std::vector<std::uint8_t> Contents(IStream* s)
{
    std::vector<std::uint8_t> bytes;
    EXPECT_HR(S_OK, ReadWholeStream(s, bytes));
    return bytes;
}

StreamHeader HeaderOf(IStream* s)
{
    StreamHeader h;
    EXPECT_TRUE(DecodeHeader(Contents(s), h));
    return h;
}

// The bounds check fails the test rather than decoding past the end when the offset lies beyond
// the stream; expected heads below read as key, previous offset, next offset and the slot's own
// offset.
RecordHead HeadAt(IStream* s, std::uint32_t offset)
{
    const auto bytes = Contents(s);
    RecordHead h;
    EXPECT_TRUE(offset + 16 <= bytes.size() && DecodeHead(std::span(bytes).subspan(offset, 16), h));
    return h;
}

// The type is fixed at 4 so the hand-written bytes can place it 12 bytes into the record data.
AnaDataRecord Analysis(std::int32_t id, std::int32_t number, std::u16string label)
{
    AnaDataRecord r;
    r.id = id;
    r.number = number;
    r.type = 4;
    r.label = std::move(label);
    return r;
}

// The queue sits behind a shared_ptr so every copy of the std::function, including the one the
// store keeps, draws from one sequence; once it is empty each call returns 0, which makes
// Subscribe fail.
CAnaDataStore::CookieSource Cookies(std::deque<std::uint32_t> seq)
{
    auto q = std::make_shared<std::deque<std::uint32_t>>(std::move(seq));
    return [q] {
        if (q->empty()) return 0u;
        const std::uint32_t v = q->front();
        q->pop_front();
        return v;
    };
}

// Subscribes at construction and expects it to be reported as the first subscription, since the
// store has no stream before it.
struct Subscribed {
    CAnaValueStore store;
    CComPtr<IStream> client;
    std::uint32_t cookie = 0;

    explicit Subscribed(CAnaDataStore::CookieSource cookies = {}) : store(std::move(cookies))
    {
        bool first = false;
        EXPECT_HR(S_OK, store.Subscribe(&client, &cookie, &first));
        EXPECT_TRUE(first);
    }
    // Each id is also the record's key, as the heads expected in the tests below show.
    void Add(std::initializer_list<std::int32_t> ids)
    {
        for (std::int32_t id : ids) EXPECT_HR(S_OK, store.AddRecord(Analysis(id, id % 100, u"A")));
    }
};

}  // namespace

// The stream is allocated for ten slots at once, so its size stays 16588 while records 1 to 10
// fill it and last moves one slot per record, e.g. n = 3 gives 28 + 2 * 1656 = 3340.
TEST(AnaValueStore, HeaderForOneToTenRecords)
{
    Subscribed s;
    EXPECT_EQ((StreamHeader{0, 16588, 16, 1640, 0, 0, 0}), HeaderOf(s.client));
    for (std::uint32_t n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        ASSERT_HR(S_OK, s.store.AddRecord(Analysis(static_cast<std::int32_t>(n), 1, u"X")));
        EXPECT_EQ((StreamHeader{0, 16588, 16, 1640, n, 28, 28 + (n - 1) * kSlot}), HeaderOf(s.client));
        EXPECT_EQ(16588u, Contents(s.client).size());
    }
}

// Builds the expected stream byte by byte: the heads link the three slots both ways, id -3 appears
// as the key 0xFFFFFFFD, and type 4 and emissivity 0.5 sit 12 and 148 bytes into the record data.
TEST(AnaValueStore, RecordsMatchHandWrittenBytes)
{
    Subscribed s;
    AnaDataRecord first = Analysis(900, 1, u"Sp1");
    first.emissivity = 0.5f;
    ASSERT_HR(S_OK, s.store.AddRecord(first));
    ASSERT_HR(S_OK, s.store.AddRecord(Analysis(-3, 2, u"Ar2")));
    ASSERT_HR(S_OK, s.store.AddRecord(Analysis(44, 3, u"Li3")));

    HandBytes h(16588);
    h.header(16588, 1640, 3, Slot(0), Slot(2));
    h.head(Slot(0), 900, 0, Slot(1)).minimalRecord(Slot(0) + 16, 900, 1, u"Sp1").i32(Slot(0) + 16 + 12, 4);
    h.f32(Slot(0) + 16 + 148, 0.5f);
    h.head(Slot(1), 0xFFFFFFFDu, Slot(0), Slot(2)).minimalRecord(Slot(1) + 16, -3, 2, u"Ar2").i32(Slot(1) + 28, 4);
    h.head(Slot(2), 44, Slot(1), 0).minimalRecord(Slot(2) + 16, 44, 3, u"Li3").i32(Slot(2) + 28, 4);
    EXPECT_BYTES(h.b, Contents(s.client));
}

// An eleventh record does not fit in ten slots, so the stream grows by the growth step of ten
// slots to 20 * 1656 + 28 = 33148 bytes.
TEST(AnaValueStore, EleventhRecordGrowsTheStream)
{
    Subscribed s;
    s.Add({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    const std::uint32_t grown = 20 * kSlot + 28;
    EXPECT_EQ((StreamHeader{0, grown, 16, 1640, 11, 28, Slot(10)}), HeaderOf(s.client));
    EXPECT_EQ(grown, Contents(s.client).size());
    EXPECT_EQ(20u, s.store.Capacity());
}

// Removing the first record makes its successor lead with a zero previous offset; the next add
// takes the freed Slot(0) and, because chain order follows slot offsets, leads again, so a reader
// sees 40, 20, 30.
TEST(AnaValueStore, FreedFirstSlotIsReusedAndLeadsTheChain)
{
    Subscribed s;
    s.Add({10, 20, 30});
    ASSERT_HR(S_OK, s.store.RemoveRecord(10));
    EXPECT_EQ((StreamHeader{0, 16588, 16, 1640, 2, Slot(1), Slot(2)}), HeaderOf(s.client));
    EXPECT_EQ((RecordHead{20, 0, Slot(2), Slot(1)}), HeadAt(s.client, Slot(1)));

    ASSERT_HR(S_OK, s.store.AddRecord(Analysis(40, 4, u"A")));
    EXPECT_EQ((StreamHeader{0, 16588, 16, 1640, 3, Slot(0), Slot(2)}), HeaderOf(s.client));
    EXPECT_EQ((RecordHead{40, 0, Slot(1), Slot(0)}), HeadAt(s.client, Slot(0)));
    EXPECT_EQ((RecordHead{20, Slot(0), Slot(2), Slot(1)}), HeadAt(s.client, Slot(1)));

    CAnaDataReader reader;
    ASSERT_HR(S_OK, reader.Load(s.client));
    ASSERT_EQ(3u, reader.Count());
    EXPECT_EQ(40, reader.At(0)->id);
    EXPECT_EQ(30, reader.At(2)->id);
}

// Removing key 2 links slots 0 and 2 directly, removing key 4 leaves slot 2 last with a zero next
// offset, and removing the absent key 99 still succeeds.
TEST(AnaValueStore, RemovingInTheMiddleAndAtTheEndKeepsTheChain)
{
    Subscribed s;
    s.Add({1, 2, 3, 4});
    ASSERT_HR(S_OK, s.store.RemoveRecord(2));
    EXPECT_EQ((RecordHead{1, 0, Slot(2), Slot(0)}), HeadAt(s.client, Slot(0)));
    EXPECT_EQ((RecordHead{3, Slot(0), Slot(3), Slot(2)}), HeadAt(s.client, Slot(2)));
    ASSERT_HR(S_OK, s.store.RemoveRecord(4));
    EXPECT_EQ((StreamHeader{0, 16588, 16, 1640, 2, Slot(0), Slot(2)}), HeaderOf(s.client));
    EXPECT_EQ((RecordHead{3, Slot(0), 0, Slot(2)}), HeadAt(s.client, Slot(2)));
    EXPECT_HR(S_OK, s.store.RemoveRecord(99));

    // The freed slots come back smallest first, between the records still there.
    s.Add({5, 6});
    EXPECT_EQ((RecordHead{5, Slot(0), Slot(2), Slot(1)}), HeadAt(s.client, Slot(1)));
    EXPECT_EQ((RecordHead{6, Slot(2), 0, Slot(3)}), HeadAt(s.client, Slot(3)));
    CAnaDataReader reader;
    ASSERT_HR(S_OK, reader.Load(s.client));
    ASSERT_EQ(4u, reader.Count());
    const std::int32_t order[] = {1, 5, 3, 6};
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(order[i], reader.At(i)->id);
}

// When the count drops to zero, the stream goes back to its ten-slot size and the count and both
// offsets return to zero.
TEST(AnaValueStore, RemovingTheLastRecordShrinksTheStream)
{
    Subscribed s;
    s.Add({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    for (std::int32_t id = 1; id <= 11; ++id) ASSERT_HR(S_OK, s.store.RemoveRecord(static_cast<std::uint32_t>(id)));
    EXPECT_EQ((StreamHeader{0, 16588, 16, 1640, 0, 0, 0}), HeaderOf(s.client));
    EXPECT_EQ(16588u, Contents(s.client).size());
}

// After a reset the stream is back to ten slots: the eleventh record must grow it again,
// so that the header always covers every record.
TEST(AnaValueStore, HeaderCoversEveryRecordAfterAReset)
{
    // Reset keeps the subscriber's stream: its header drops back to 16588 bytes, and later records
    // land in the same client stream.
    Subscribed s;
    s.Add({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    s.store.Reset();
    EXPECT_EQ(16588u, HeaderOf(s.client).streamSize);
    s.Add({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    const auto bytes = Contents(s.client);
    const StreamHeader h = HeaderOf(s.client);
    EXPECT_EQ(20 * kSlot + 28, h.streamSize);
    EXPECT_EQ(bytes.size(), h.streamSize);
    // The last slot must end inside the stated stream size.
    EXPECT_LE(h.last + kSlot, h.streamSize);
}

// Updating key 2 replaces only its data bytes at Slot(1) + 16, leaving heads, header and the other
// record as they were; updating absent key 3 succeeds without writing anything.
TEST(AnaValueStore, UpdateRewritesTheDataOnly)
{
    Subscribed s;
    s.Add({1, 2});
    const auto before = Contents(s.client);
    AnaDataRecord changed = Analysis(2, 5, u"Renamed");
    changed.selected = 1;
    ASSERT_HR(S_OK, s.store.UpdateRecord(changed));
    EXPECT_HR(S_OK, s.store.UpdateRecord(Analysis(3, 1, u"absent")));
    auto expected = before;
    const auto record = EncodeRecord(changed);
    std::copy(record.begin(), record.end(), expected.begin() + Slot(1) + 16);
    EXPECT_BYTES(expected, Contents(s.client));
}

// Without a subscription there is no stream: adds and removes fail, an update still reports
// success, and unsubscribing any cookie fails.
TEST(AnaValueStore, NothingIsWrittenWithoutASubscriber)
{
    CAnaValueStore store;
    EXPECT_HR(E_FAIL, store.AddRecord(Analysis(1, 1, u"A")));
    EXPECT_HR(E_FAIL, store.RemoveRecord(1));
    EXPECT_HR(S_OK, store.UpdateRecord(Analysis(1, 1, u"A")));
    EXPECT_HR(E_FAIL, store.Unsubscribe(1));
    EXPECT_EQ(nullptr, store.Stream());
}

// A 100-byte record is neither added nor written over, so the count stays zero.
TEST(AnaValueStore, RefusesRecordsOfAnotherSize)
{
    Subscribed s;
    const std::vector<std::uint8_t> shortData(100);
    EXPECT_HR(E_INVALIDARG, s.store.AddRecord(shortData, 1));
    EXPECT_HR(E_INVALIDARG, s.store.UpdateRecord(shortData, 1));
    EXPECT_EQ(0u, HeaderOf(s.client).count);
}

// With cookies 5, 5, 7, the second subscription draws 5 again, finds it taken and takes 7; both
// clones show the same bytes, while each keeps its own seek position.
TEST(AnaValueStore, SubscribersShareTheMemoryWithTheirOwnPosition)
{
    Subscribed s(Cookies({5, 5, 7}));
    EXPECT_EQ(5u, s.cookie);
    s.Add({1, 2});

    CComPtr<IStream> second;
    std::uint32_t cookie = 0;
    bool first = true;
    ASSERT_HR(S_OK, s.store.Subscribe(&second, &cookie, &first));
    EXPECT_EQ(7u, cookie) << "a cookie already taken is drawn again";
    EXPECT_FALSE(first);
    EXPECT_EQ(Contents(s.client), Contents(second));

    LARGE_INTEGER zero{};
    ULARGE_INTEGER pos{};
    // Moving the first client to its end must leave the second at position 0.
    ASSERT_HR(S_OK, second->Seek(zero, STREAM_SEEK_SET, nullptr));
    ASSERT_HR(S_OK, s.client->Seek(zero, STREAM_SEEK_END, nullptr));
    ASSERT_HR(S_OK, second->Seek(zero, STREAM_SEEK_CUR, &pos));
    EXPECT_EQ(0u, pos.QuadPart);

    // The unknown cookie 6 fails, 5 leaves once and a second leave fails, and a record added
    // afterwards still reaches the remaining clone.
    EXPECT_HR(E_FAIL, s.store.Unsubscribe(6));
    ASSERT_HR(S_OK, s.store.Unsubscribe(5));
    EXPECT_HR(E_FAIL, s.store.Unsubscribe(5));
    s.Add({3});
    CAnaDataReader reader;
    ASSERT_HR(S_OK, reader.Load(second));
    EXPECT_EQ(3u, reader.Count());

    // The last subscriber leaves: its clone keeps the memory, which is written no more.
    ASSERT_HR(S_OK, s.store.Unsubscribe(7));
    EXPECT_EQ(nullptr, s.store.Stream());
    EXPECT_HR(E_FAIL, s.store.AddRecord(Analysis(4, 4, u"A")));
    ASSERT_HR(S_OK, reader.Load(second));
    EXPECT_EQ(3u, reader.Count());

    CComPtr<IStream> third;
    // The cookie source is exhausted: no cookie, no subscription.
    EXPECT_HR(E_FAIL, s.store.Subscribe(&third, &cookie, &first));
    EXPECT_EQ(nullptr, third.p);
}

// Once the last subscriber has left, the next subscription gets a new empty stream and is reported
// as first, so the caller refills it; the earlier clone keeps its one record.
TEST(AnaValueStore, FreshStreamAfterTheLastSubscriberLeft)
{
    Subscribed s(Cookies({8, 9}));
    s.Add({1});
    ASSERT_HR(S_OK, s.store.Unsubscribe(8));
    CComPtr<IStream> again;
    std::uint32_t cookie = 0;
    bool first = false;
    ASSERT_HR(S_OK, s.store.Subscribe(&again, &cookie, &first));
    EXPECT_TRUE(first);
    EXPECT_EQ((StreamHeader{0, 16588, 16, 1640, 0, 0, 0}), HeaderOf(again));
    EXPECT_EQ(1u, HeaderOf(s.client).count) << "the old clone keeps what it had";
}

// Null out-pointers give E_POINTER, and a source that yields only 0 leaves the store without a
// stream.
TEST(AnaValueStore, SubscribeChecksItsArguments)
{
    CAnaValueStore store;
    CComPtr<IStream> s;
    std::uint32_t cookie = 0;
    EXPECT_HR(E_POINTER, store.Subscribe(nullptr, &cookie));
    EXPECT_HR(E_POINTER, store.Subscribe(&s, nullptr));
    CAnaValueStore zeros(Cookies({0, 0, 0}));
    EXPECT_HR(E_FAIL, zeros.Subscribe(&s, &cookie));
    EXPECT_EQ(nullptr, zeros.Stream());
}

// --- IR values -------------------------------------------------------------------------

TEST(AnaIRValues, SpotWritesAnEmptyArray)
{
    // The 500 junk bytes must be gone afterwards: the stream is exactly 36 bytes, all zero except
    // the stream size at offset 4.
    CComPtr<IStream> s;
    ASSERT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &s));
    const std::vector<std::uint8_t> junk(500, 0xEE);
    ULONG put = 0;
    ASSERT_HR(S_OK, s->Write(junk.data(), 500, &put));
    ASSERT_HR(S_OK, WriteAnaIRValues(s, {}));
    HandBytes h(36);
    h.u32(4, 36);
    EXPECT_BYTES(h.b, Contents(s));
}

// The header names one record at offset 28, which holds the value count 3; from offset 32 each
// value takes 16 bytes, a double followed by two 32-bit integers, giving an 84-byte stream, and a
// null stream fails.
TEST(AnaIRValues, LineWritesItsValues)
{
    CComPtr<IStream> s;
    ASSERT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &s));
    const AnaDataValue values[] = {{1.0, 2, 0}, {2.0, 2, 0}, {-7.5, 4, 3}};
    ASSERT_HR(S_OK, WriteAnaIRValues(s, values));
    HandBytes h(84);
    h.u32(4, 84).u32(16, 1).u32(20, 28).u32(24, 28).u32(28, 3);
    h.f64(32, 1.0).i32(40, 2).f64(48, 2.0).i32(56, 2).f64(64, -7.5).i32(72, 4).i32(76, 3);
    EXPECT_BYTES(h.b, Contents(s));
    EXPECT_HR(E_FAIL, WriteAnaIRValues(nullptr, values));
}

// --- frequency tables ------------------------------------------------------------------

namespace {

// A frequency-table stream as a client builds it: one record holding the block.
std::vector<std::uint8_t> FreqStream(std::uint32_t dataSize, std::uint32_t classes, std::uint32_t magic = 100)
{
    // One record at offset 28 holds the block from offset 44: its size, the magic word (100 unless
    // given), the doubles 0.0 and 10.0 at block offsets 8 and 16, and the stated class count at
    // block offset 60.
    HandBytes h;
    h.header(28 + 16 + dataSize, dataSize, 1, 28, 28).head(28, 0, 0, 0);
    h.grow(28 + 16 + dataSize);
    h.u32(44, dataSize).u32(48, magic).f64(52, 0.0).f64(60, 10.0).u32(44 + 60, classes);
    return h.b;
}


}  // namespace

// Each block is sized 84 + 4 * classes; a stated count of 0 is filled as one class, as Case{0, 1}
// expects, and only the counted word at block offset 76 and the class words from 80 change.
TEST(AnaFreqTable, FillsBlocksOfEveryClassCount)
{
    struct Case {
        std::uint32_t stated;
        std::uint32_t classes;
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{4, 4}}) {
        SCOPED_TRACE(c.stated);
        const std::uint32_t size = 84 + 4 * c.classes;
        CComPtr<IStream> s = StreamOf(FreqStream(size, c.stated));
        std::size_t seen = 0;
        const LONG r = FillAnaFreqTable(s, [&](FreqTableBlock& b) {
            seen = b.classes.size();
            EXPECT_EQ(10.0, b.upper);
            b.counted = 33;
            for (std::size_t i = 0; i < b.classes.size(); ++i) b.classes[i] = static_cast<std::uint32_t>(i + 1);
            return 0;
        });
        EXPECT_EQ(0, r);
        EXPECT_EQ(c.classes, seen);
        HandBytes expected;
        expected.b = FreqStream(size, c.stated);
        expected.u32(44 + 76, 33);
        for (std::uint32_t i = 0; i < c.classes; ++i) expected.u32(44 + 80 + 4 * i, i + 1);
        EXPECT_BYTES(expected.b, Contents(s));
    }
}

// A non-zero result from the fill is returned unchanged.
TEST(AnaFreqTable, ReturnsTheToolsResult)
{
    CComPtr<IStream> s = StreamOf(FreqStream(88, 1));
    EXPECT_EQ(QERR_NO_FREQ_TABLE, FillAnaFreqTable(s, [](FreqTableBlock&) { return LONG{QERR_NO_FREQ_TABLE}; }));
}

// Every broken stream must give QERR_FAILED with the fill never called and no byte changed; bytes
// 8, 12 and 20 are the header's head size, data size and first offset, and five classes need 104
// bytes where the block has 100.
TEST(AnaFreqTable, RefusesBlocksItCannotFillSafely)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> noRecord = FreqStream(88, 1);
    noRecord[20] = 0;  // first offset 0
    std::vector<std::uint8_t> beyond = FreqStream(88, 1);
    beyond[12] = 0xFF;  // data size far beyond the stream
    beyond[13] = 0xFF;
    std::vector<std::uint8_t> wrongHeadSize = FreqStream(88, 1);
    wrongHeadSize[8] = 8;
    const Case cases[] = {
        {"class count beyond the block", FreqStream(100, 5)},
        {"huge class count", FreqStream(100, 0x40000000)},
        {"block shorter than its fixed part", FreqStream(80, 0)},
        {"second word not 100", FreqStream(88, 1, 99)},
        {"no first record", noRecord},
        {"record beyond the stream", beyond},
        {"head size not 16", wrongHeadSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CComPtr<IStream> s = StreamOf(c.bytes);
        bool called = false;
        EXPECT_EQ(QERR_FAILED, FillAnaFreqTable(s, [&](FreqTableBlock&) {
                      called = true;
                      return 0;
                  }));
        EXPECT_FALSE(called);
        EXPECT_BYTES(c.bytes, Contents(s));
    }
}

// Both a null stream and a three-byte stream are expected to give E_FAIL, not QERR_FAILED.
TEST(AnaFreqTable, StreamErrorsAreReturned)
{
    EXPECT_EQ(E_FAIL, FillAnaFreqTable(nullptr, [](FreqTableBlock&) { return 0; }));
    CComPtr<IStream> tiny = StreamOf({1, 2, 3});
    EXPECT_EQ(E_FAIL, FillAnaFreqTable(tiny, [](FreqTableBlock&) { return 0; }));
}

// With the default cookie source, twenty subscriptions in a row get twenty different non-zero
// cookies.
TEST(AnaValueStore, DrawnCookiesAreDistinctAndNonZero)
{
    CAnaValueStore store;
    std::set<std::uint32_t> cookies;
    std::vector<CComPtr<IStream>> clients(20);
    for (auto& client : clients) {
        std::uint32_t cookie = 0;
        ASSERT_HR(S_OK, store.Subscribe(&client, &cookie));
        EXPECT_NE(0u, cookie);
        cookies.insert(cookie);
    }
    EXPECT_EQ(clients.size(), cookies.size());
}
