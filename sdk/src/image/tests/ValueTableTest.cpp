#include <gtest/gtest.h>

#include "QelError.h"
#include "image/ValueTable.h"

TEST(ValueTable, AnEmptyRangeIsRefused)
{
    CValueTable t;
    EXPECT_EQ(QERR_OUT_OF_RANGE, t.Alloc(10, 10));
    EXPECT_EQ(QERR_OUT_OF_RANGE, t.Alloc(11, 10));
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(0, t.Len());
    EXPECT_EQ(QERR_OUT_OF_RANGE, t.AllocCounts());
}

TEST(ValueTable, ArraysAreKeptBetweenTheNeedAndTwiceItAndClearedOnReuse)
{
    CValueTable t;
    ASSERT_EQ(QERR_OK, t.Alloc(100, 199));  // 100 entries
    EXPECT_EQ(100, t.Len());
    const float* values = t.Values();
    t.Values()[99] = 5.0f;
    t.States()[99] = 2;
    t.Counts()[99] = 7;

    // 60 entries: 100 held is within twice the need, so the arrays stay and are cleared.
    ASSERT_EQ(QERR_OK, t.Alloc(0, 59));
    EXPECT_EQ(values, t.Values());
    EXPECT_EQ(0, t.Lo());
    EXPECT_EQ(59, t.Hi());
    EXPECT_EQ(0.0f, t.Values()[59]);
    EXPECT_EQ(0, t.States()[59]);
    EXPECT_EQ(0u, t.Counts()[59]);

    // 31 entries: below half of what is held, so new arrays of the right size.
    ASSERT_EQ(QERR_OK, t.Alloc(0, 30));
    EXPECT_EQ(31, t.Len());
    for (LONG i = 0; i < 31; ++i) EXPECT_EQ(0, t.States()[i]);

    // Growing always replaces them.
    ASSERT_EQ(QERR_OK, t.Alloc(0, 1000));
    EXPECT_EQ(0u, t.Counts()[1000]);
}

TEST(ValueTable, ClampedIndexKeepsRawValuesInsideTheTable)
{
    CValueTable t;
    ASSERT_EQ(QERR_OK, t.Alloc(10, 20));
    EXPECT_EQ(0, t.ClampedIndex(0));
    EXPECT_EQ(0, t.ClampedIndex(10));
    EXPECT_EQ(5, t.ClampedIndex(15));
    EXPECT_EQ(10, t.ClampedIndex(20));
    EXPECT_EQ(10, t.ClampedIndex(65535));
    EXPECT_TRUE(t.Contains(10));
    EXPECT_FALSE(t.Contains(21));
    t.Release();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_FALSE(t.Contains(10));
}
