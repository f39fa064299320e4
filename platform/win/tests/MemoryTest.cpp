// VirtualAlloc blocks handed between modules and freed by whoever holds them, and the
// global memory behind memory streams.
#include <sys/resource.h>

#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "win/file.h"
#include "win/memory.h"

namespace {

bool all_zero(const BYTE* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

TEST(VirtualAlloc, GivesZeroedWritableMemoryReleasedFromAnyThread)
{
    auto* p = static_cast<BYTE*>(VirtualAlloc(nullptr, 100000, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(all_zero(p, 100000));
    std::memset(p, 0xAB, 100000);
    BOOL released = FALSE;
    std::thread([&] { released = VirtualFree(p, 0, MEM_RELEASE); }).join();
    EXPECT_TRUE(released);
}

TEST(VirtualFree, RefusesWhatIsNotARegionBase)
{
    auto* p = static_cast<BYTE*>(VirtualAlloc(nullptr, 8192, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(nullptr, p);
    int onStack = 0;
    void* onHeap = std::malloc(16);
    struct {
        const char* name;
        void* address;
        SIZE_T size;
        DWORD type;
    } cases[] = {
        {"null", nullptr, 0, MEM_RELEASE},
        {"inside the region", p + 16, 0, MEM_RELEASE},
        {"a size with release", p, 8192, MEM_RELEASE},
        {"a stack address", &onStack, 0, MEM_RELEASE},
        {"a heap address", onHeap, 0, MEM_RELEASE},
        {"no free type", p, 0, 0},
        {"both free types", p, 0, MEM_RELEASE | MEM_DECOMMIT},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(VirtualFree(c.address, c.size, c.type)) << c.name;
        EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError()) << c.name;
    }
    std::free(onHeap);
    p[0] = 1;  // still ours after all the refusals
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
    SetLastError(0);
    EXPECT_FALSE(VirtualFree(p, 0, MEM_RELEASE)) << "released twice";
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST(VirtualAlloc, RefusesBadArguments)
{
    SetLastError(0);
    EXPECT_EQ(nullptr, VirtualAlloc(nullptr, 0, MEM_COMMIT, PAGE_READWRITE));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
    EXPECT_EQ(nullptr, VirtualAlloc(nullptr, 4096, 0, PAGE_READWRITE));
    EXPECT_EQ(nullptr, VirtualAlloc(nullptr, 4096, MEM_COMMIT, 0x40 /* executable */));
    SetLastError(0);
    EXPECT_EQ(nullptr, VirtualAlloc(nullptr, SIZE_MAX - 10, MEM_COMMIT, PAGE_READWRITE));
    EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), GetLastError());
}

TEST(VirtualAlloc, CommitsPagesOfAReservedRegionAndDecommitZeroesThem)
{
    auto* base = static_cast<BYTE*>(VirtualAlloc(nullptr, 1 << 20, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(nullptr, base);
    auto* page = static_cast<BYTE*>(VirtualAlloc(base + 8192, 100, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_EQ(base + 8192, page);
    page[99] = 7;
    EXPECT_TRUE(VirtualFree(page, 4096, MEM_DECOMMIT));
    ASSERT_EQ(page, VirtualAlloc(page, 4096, MEM_COMMIT, PAGE_READWRITE));
    EXPECT_EQ(0, page[99]);

    int outside = 0;
    SetLastError(0);
    EXPECT_EQ(nullptr, VirtualAlloc(&outside, 4, MEM_COMMIT, PAGE_READWRITE));
    EXPECT_EQ(DWORD(ERROR_INVALID_ADDRESS), GetLastError());
    EXPECT_EQ(nullptr, VirtualAlloc(base + (1 << 20) - 4096, 8192, MEM_COMMIT, PAGE_READWRITE)) << "runs past the end";
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
}

TEST(VirtualAlloc, ARegionReleasedAndTakenAgainIsZeroedAndWholeAgain)
{
    // A size no other test asks for, so that a kept region of it is this test's.
    const SIZE_T size = 37 * 4096 + 5;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto* p = static_cast<BYTE*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(all_zero(p, size));
        std::memset(p, 0xCD, size);
        // A region whose pages changed is given back to the system, not kept half usable.
        if (round == 1) {
            EXPECT_TRUE(VirtualFree(p + 4096, 4096, MEM_DECOMMIT));
        }
        EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
        EXPECT_FALSE(VirtualFree(p, 0, MEM_RELEASE)) << "released twice";
    }
    // Every page of the next one is writable and zero.
    auto* q = static_cast<BYTE*>(VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(nullptr, q);
    EXPECT_TRUE(all_zero(q, size));
    std::memset(q, 1, size);
    EXPECT_TRUE(VirtualFree(q, 0, MEM_RELEASE));
}

long minor_faults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// A program that has held many regions at once, as a report of many images does, takes
// them all back from the kept ones when it asks again: no fresh mapping to fault in, for
// more regions than a fixed 32 MB would have kept.
TEST(VirtualAlloc, AWorkingSetBeyond32MbIsTakenBackWithoutFreshPages)
{
    // Sizes no other test asks for; about 50 MB in all.
    const SIZE_T size = 257 * 4096 + 3;
    const long pagesEach = static_cast<long>((size + 4095) / 4096);
    constexpr int kCount = 48;
    std::vector<BYTE*> regions;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const long faultsBefore = minor_faults();
        for (int i = 0; i < kCount; ++i) {
            auto* p = static_cast<BYTE*>(VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE));
            ASSERT_NE(nullptr, p);
            regions.push_back(p);
        }
        for (BYTE* p : regions) {
            ASSERT_TRUE(all_zero(p, size));
            std::memset(p, 0x5A, size);
        }
        const long faults = minor_faults() - faultsBefore;
        if (round == 0) {
            EXPECT_GE(faults, kCount * pagesEach / 2) << "the first round maps fresh pages";
        } else {
            // What other tests left kept may take the room of a region or two, and the
            // sanitizers' own bookkeeping faults in a few pages of its own; a fixed 32 MB
            // would have mapped some 17 regions afresh.
            EXPECT_LT(faults, 4 * pagesEach) << "regions were mapped afresh";
        }
        for (BYTE* p : regions) EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
        regions.clear();
    }
}

TEST(GlobalMemory, MoveableBlockGrowsKeepingItsBytesAndHandle)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(4u, GlobalSize(h));
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    ASSERT_NE(nullptr, p);
    EXPECT_NE(static_cast<void*>(p), h) << "a moveable block is a handle, not its address";
    std::memcpy(p, "WROM", 4);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(DWORD(ERROR_SUCCESS), GetLastError()) << "unlocked, not failed";

    EXPECT_EQ(h, GlobalReAlloc(h, 300000, GMEM_MOVEABLE));
    EXPECT_EQ(300000u, GlobalSize(h));
    p = static_cast<BYTE*>(GlobalLock(h));
    EXPECT_EQ(0, std::memcmp(p, "WROM", 4));
    EXPECT_TRUE(all_zero(p + 4, 300000 - 4));
    EXPECT_TRUE(GlobalLock(h) != nullptr);
    EXPECT_TRUE(GlobalUnlock(h)) << "still locked once";
    EXPECT_FALSE(GlobalUnlock(h));
    SetLastError(0);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(DWORD(ERROR_NOT_LOCKED), GetLastError());

    EXPECT_EQ(h, GlobalReAlloc(h, 2, 0));
    EXPECT_EQ(2u, GlobalSize(h));
    EXPECT_EQ(nullptr, GlobalFree(h));
}

TEST(GlobalMemory, EmptyMoveableBlockStillLocksToAnAddress)
{
    HGLOBAL h = GlobalAlloc(GHND, 0);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(0u, GlobalSize(h));
    EXPECT_NE(nullptr, GlobalLock(h));
    GlobalUnlock(h);
    EXPECT_EQ(nullptr, GlobalFree(h));
}

TEST(GlobalMemory, FixedBlockIsItsAddressAndMovesOnlyWhenAllowed)
{
    HGLOBAL h = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 16);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(h, GlobalLock(h));
    static_cast<BYTE*>(h)[0] = 9;
    SetLastError(0);
    EXPECT_EQ(nullptr, GlobalReAlloc(h, 1 << 20, 0));
    EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), GetLastError());
    HGLOBAL moved = GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE);
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(9, static_cast<BYTE*>(moved)[0]);
    if (moved != h) {
        EXPECT_EQ(0u, GlobalSize(h)) << "the old address is no block any more";
    }
    EXPECT_EQ(nullptr, GlobalFree(moved));
}

// A metafile picture's header goes out in a block marked for sharing, fixed or moveable.
TEST(GlobalMemory, ShareableBlocksAreFixedOrMoveableAsAsked)
{
    HGLOBAL fixed = GlobalAlloc(GMEM_DDESHARE, 16);
    ASSERT_NE(nullptr, fixed);
    EXPECT_EQ(fixed, GlobalLock(fixed));  // without GMEM_MOVEABLE the handle is the address
    EXPECT_EQ(16u, GlobalSize(fixed));
    EXPECT_EQ(0, static_cast<BYTE*>(fixed)[15]);
    EXPECT_EQ(nullptr, GlobalFree(fixed));

    HGLOBAL moveable = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE, 16);
    ASSERT_NE(nullptr, moveable);
    auto* bytes = static_cast<BYTE*>(GlobalLock(moveable));
    ASSERT_NE(nullptr, bytes);
    EXPECT_NE(static_cast<void*>(bytes), moveable);
    bytes[0] = 7;
    GlobalUnlock(moveable);
    HGLOBAL grown = GlobalReAlloc(moveable, 4096, GMEM_DDESHARE | GMEM_MOVEABLE);
    EXPECT_EQ(moveable, grown);
    EXPECT_EQ(7, static_cast<BYTE*>(GlobalLock(grown))[0]);
    GlobalUnlock(grown);
    EXPECT_EQ(nullptr, GlobalFree(grown));
}

TEST(GlobalMemory, BadHandlesAreRefused)
{
    int notABlock = 0;
    SetLastError(0);
    EXPECT_EQ(0u, GlobalSize(&notABlock));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_EQ(nullptr, GlobalLock(&notABlock));
    EXPECT_EQ(nullptr, GlobalReAlloc(&notABlock, 4, GMEM_MOVEABLE));
    EXPECT_EQ(static_cast<HGLOBAL>(&notABlock), GlobalFree(&notABlock)) << "a failed free gives the handle back";
    EXPECT_EQ(nullptr, GlobalFree(nullptr));

    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
    EXPECT_EQ(nullptr, GlobalFree(h));
    EXPECT_EQ(h, GlobalFree(h)) << "freed twice";
}

}  // namespace
