// The scale's lookup table: its range, when it keeps or replaces its arrays, and its
// isotherm flags, which always cover exactly the entries of the index array.
#include <gtest/gtest.h>

#include "QelError.h"
#include "scale/LutBuffer.h"

TEST(LutBuffer, AnEmptyRangeIsRefusedAndKeepsTheTable)
{
    CLutBuffer lut;
    EXPECT_EQ(QERR_OUT_OF_RANGE, lut.Alloc(5, 5));
    EXPECT_EQ(QERR_OUT_OF_RANGE, lut.Alloc(6, 5));
    EXPECT_TRUE(lut.IsEmpty());
    ASSERT_EQ(QERR_OK, lut.Alloc(10, 19));
    EXPECT_EQ(QERR_OUT_OF_RANGE, lut.Alloc(3, 3));
    EXPECT_EQ(10, lut.First());
    EXPECT_EQ(19, lut.Last());
    EXPECT_EQ(10, lut.Count());
    EXPECT_EQ(QERR_OUT_OF_RANGE, CLutBuffer().ClearFlags());
}

TEST(LutBuffer, ContainsIsStrictAtBothEnds)
{
    CLutBuffer lut;
    EXPECT_FALSE(lut.Contains(0));
    ASSERT_EQ(QERR_OK, lut.Alloc(10, 20));
    EXPECT_FALSE(lut.Contains(10));
    EXPECT_TRUE(lut.Contains(11));
    EXPECT_TRUE(lut.Contains(19));
    EXPECT_FALSE(lut.Contains(20));
}

TEST(LutBuffer, ArraysAreReusedBetweenHalfAndFullCapacity)
{
    struct Case {
        LONG count;
        bool reused;
    };
    // Held: 100 entries.
    const Case cases[] = {{100, true}, {50, true}, {49, false}, {101, false}, {75, true}};
    for (const Case& c : cases) {
        CLutBuffer lut;
        ASSERT_EQ(QERR_OK, lut.Alloc(0, 99));
        lut.Indices()[0] = 77;
        ASSERT_EQ(QERR_OK, lut.ClearFlags());
        lut.Flags()[0] = 3;
        const WORD* before = lut.Indices();
        ASSERT_EQ(QERR_OK, lut.Alloc(1000, 1000 + c.count - 1)) << c.count;
        // A replaced array may come back at the same address; only a kept one must.
        if (c.reused) {
            EXPECT_EQ(before, lut.Indices()) << c.count;
        }
        EXPECT_EQ(c.reused ? 100u : static_cast<std::size_t>(c.count), lut.Capacity()) << c.count;
        // Kept or not, the table starts from zero.
        EXPECT_EQ(0, lut.Indices()[0]) << c.count;
        if (lut.Flags()) {
            EXPECT_EQ(0, lut.Flags()[0]) << c.count;
        }
    }
}

// A table that grew after isotherms were applied must not write flags past the old array.
TEST(LutBuffer, FlagsFollowTheIndexArrayWhenTheRangeGrows)
{
    CLutBuffer lut;
    ASSERT_EQ(QERR_OK, lut.Alloc(0, 9));
    ASSERT_EQ(QERR_OK, lut.ClearFlags());
    ASSERT_EQ(QERR_OK, lut.Alloc(0, 9999));
    ASSERT_EQ(QERR_OK, lut.ClearFlags());
    ASSERT_NE(nullptr, lut.Flags());
    // Under the address sanitizer a flag array of the old size would fail here.
    for (LONG i = 0; i < lut.Count(); ++i) lut.Flags()[i] = 1;
    EXPECT_EQ(1, lut.Flags()[9999]);
    // Shrinking below half replaces both arrays as well.
    ASSERT_EQ(QERR_OK, lut.Alloc(0, 99));
    ASSERT_EQ(QERR_OK, lut.ClearFlags());
    for (LONG i = 0; i < lut.Count(); ++i) EXPECT_EQ(0, lut.Flags()[i]);
}

TEST(LutBuffer, ACopyHoldsItsOwnArrays)
{
    CLutBuffer lut;
    ASSERT_EQ(QERR_OK, lut.Alloc(5, 8));
    ASSERT_EQ(QERR_OK, lut.ClearFlags());
    for (LONG i = 0; i < 4; ++i) {
        lut.Indices()[i] = static_cast<WORD>(100 + i);
        lut.Flags()[i] = static_cast<BYTE>(i);
    }
    CLutBuffer copy(lut);
    lut.Indices()[0] = 0;
    lut.Flags()[3] = 0;
    ASSERT_EQ(5, copy.First());
    ASSERT_EQ(8, copy.Last());
    EXPECT_EQ(100, copy.Indices()[0]);
    EXPECT_EQ(103, copy.Indices()[3]);
    EXPECT_EQ(3, copy.Flags()[3]);
    CLutBuffer empty;
    copy = empty;
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(nullptr, copy.Flags());
}
