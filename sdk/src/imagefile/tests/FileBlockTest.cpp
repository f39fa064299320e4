// File blocks: growing keeps what it is asked to keep, never reading past the old area.
#include <gtest/gtest.h>

#include "imagefile/FileBlock.h"

namespace {

struct AllocCase {
    const char* name;
    DWORD first;   // size of the first area, filled with 1, 2, 3, ...
    DWORD second;  // size asked for next
    DWORD keep;
    DWORD keptBytes;  // how many of the first bytes come along
    bool sameArea;
};

TEST(FileBlock, AllocKeepsAtMostWhatTheOldAreaAndTheNewSizeHold)
{
    const AllocCase cases[] = {
        {"shrinking only changes the size", 64, 16, 0, 16, true},
        {"growing without keep keeps nothing", 16, 64, 0, 0, false},
        {"growing keeps the asked bytes", 16, 64, 8, 8, false},
        {"keep beyond the old area stops at its end", 16, 4096, 4096, 16, false},
        {"keep beyond the new size stops at the new size", 16, 32, 1000, 16, false},
    };
    for (const AllocCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFileBlock block;
        BYTE* first = block.Alloc(c.first, BLOCK_PIXELS, 0);
        ASSERT_NE(nullptr, first);
        for (DWORD i = 0; i < c.first; ++i) first[i] = static_cast<BYTE>(i + 1);
        BYTE* second = block.Alloc(c.second, BLOCK_TEXT, c.keep);
        ASSERT_NE(nullptr, second);
        EXPECT_EQ(c.sameArea, first == second);
        EXPECT_EQ(c.second, block.Size());
        EXPECT_EQ(BLOCK_TEXT, block.Id());
        EXPECT_EQ(c.sameArea ? c.first : c.second, block.Capacity());
        for (DWORD i = 0; i < c.keptBytes; ++i) ASSERT_EQ(static_cast<BYTE>(i + 1), second[i]) << i;
        // A new area starts zeroed past what was kept.
        if (!c.sameArea) {
            for (DWORD i = c.keptBytes; i < c.second; ++i) ASSERT_EQ(0, second[i]) << i;
        }
    }
}

TEST(FileBlock, ReleaseClearsEverySize)
{
    CFileBlock block;
    ASSERT_NE(nullptr, block.Alloc(100, BLOCK_SOUND, 0));
    block.Release();
    EXPECT_EQ(nullptr, block.Data());
    EXPECT_EQ(0u, block.Size());
    EXPECT_EQ(0u, block.Capacity());
    EXPECT_TRUE(block.Empty());
    // And it can be used again.
    EXPECT_NE(nullptr, block.Alloc(10, BLOCK_SOUND, 10));
}

}  // namespace
