// The dialog manager's view of the analysis data stream: the header's count, the record
// of one analysis and every record, over streams written byte by byte.
#include <gtest/gtest.h>

#include "AnaDataStream.h"
#include "anadata/tests/HandBytes.h"

namespace {

using anadatatest::HandBytes;
using anadatatest::StreamOf;

constexpr std::uint32_t kSlot = 1656;  // record head and data
constexpr std::uint32_t Slot(std::uint32_t i) { return 28 + i * kSlot; }

// Three slots, the first one freed: the chain runs from slot 1 to slot 2.
HandBytes ChainWithAFreeSlot()
{
    HandBytes h(Slot(3));
    h.header(Slot(3), 1640, 2, Slot(1), Slot(2));
    h.head(Slot(1), 501, 0, Slot(2)).minimalRecord(Slot(1) + 16, 501, 1, u"Sp1");
    h.head(Slot(2), 77, Slot(1), 0).minimalRecord(Slot(2) + 16, 77, 2, u"Ar2");
    return h;
}

TEST(AnaDataStreamTest, CountAndRecords)
{
    CAnaDataReader reader(StreamOf(ChainWithAFreeSlot().b));
    EXPECT_EQ(2u, reader.GetCount());
    const auto* ar2 = reader.FindRecord(77);
    ASSERT_NE(nullptr, ar2);
    EXPECT_EQ(u"Ar2", ar2->label);
    ASSERT_NE(nullptr, reader.FindRecord(501));
    EXPECT_EQ(1, reader.FindRecord(501)->number);
    EXPECT_EQ(nullptr, reader.FindRecord(0));
    EXPECT_EQ(2u, reader.GetCount());  // read again from the start

    // Every record, in chain order rather than slot order.
    const auto& records = reader.Records();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(501, records[0].id);
    EXPECT_EQ(77, records[1].id);
    EXPECT_EQ(u"Sp1", records[0].label);
}

TEST(AnaDataStreamTest, StreamsThatCannotBeRead)
{
    CAnaDataReader none(nullptr);
    EXPECT_EQ(0u, none.GetCount());
    EXPECT_EQ(nullptr, none.FindRecord(77));

    HandBytes shortHeader = ChainWithAFreeSlot();
    shortHeader.b.resize(27);
    CAnaDataReader cut(StreamOf(shortHeader.b));
    EXPECT_EQ(0u, cut.GetCount());
    EXPECT_EQ(nullptr, cut.FindRecord(77));

    // A header with no first record, and a chain that runs past the stream's end.
    HandBytes noFirst = ChainWithAFreeSlot();
    noFirst.u32(20, 0);
    EXPECT_EQ(nullptr, CAnaDataReader(StreamOf(noFirst.b)).FindRecord(501));
    HandBytes pastEnd = ChainWithAFreeSlot();
    pastEnd.u32(Slot(1) + 8, Slot(3) + 100);
    EXPECT_EQ(nullptr, CAnaDataReader(StreamOf(pastEnd.b)).FindRecord(77));
    // A chain that loops back on itself ends.
    HandBytes loop = ChainWithAFreeSlot();
    loop.u32(Slot(2) + 8, Slot(1));
    EXPECT_EQ(nullptr, CAnaDataReader(StreamOf(loop.b)).FindRecord(12345));

    // A stream that does not add up gives no records at all, not the ones before the fault.
    EXPECT_TRUE(none.Records().empty());
    EXPECT_TRUE(CAnaDataReader(StreamOf(pastEnd.b)).Records().empty());
    EXPECT_TRUE(CAnaDataReader(StreamOf(loop.b)).Records().empty());
}

}  // namespace
