// VirtualAlloc over mmap (released regions kept for reuse, within a limit) and the global
// memory blocks behind memory streams.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <mutex>
#include <unordered_map>

#include "internal.h"
#include "win/memory.h"

using win::detail::set_last_error;

namespace {

// Every region VirtualAlloc handed out, by base address, so that any module can release
// what another allocated and a pointer that is not a region base is refused.
struct RegionTable {
    std::mutex lock;
    std::map<std::uintptr_t, SIZE_T> regions;  // base -> size in bytes (whole pages)
    // Committed read-write regions released lately, kept mapped for the next request of the
    // same length: a file reopened or a picture decoded again takes back its areas without
    // a fresh mapping, page faults on every page and an unmap that stops every thread.
    std::multimap<SIZE_T, std::uintptr_t> spare;  // length -> base
    SIZE_T spareBytes = 0;
    // Regions committed read-write whole when allocated and never changed since: only
    // these may be kept.
    std::set<std::uintptr_t> plain;
    // Bytes of such regions in use now, and the most that were in use at one time.
    SIZE_T plainBytes = 0;
    SIZE_T plainPeak = 0;
};

// What is kept mapped for reuse follows what the process has needed at one time: a report
// of many images closed and built again takes all its areas back, where a fixed limit
// would have it map and fault in afresh whatever lay beyond the limit, a cost that grows
// with the report. The process never holds more in kept regions than it once had in use,
// with a floor for small programs and a ceiling for one that once needed a great deal.
constexpr SIZE_T kSpareFloor = SIZE_T{32} << 20;
constexpr SIZE_T kSpareCeiling = SIZE_T{256} << 20;
// No single region larger than this is kept.
constexpr SIZE_T kSpareLargest = SIZE_T{8} << 20;

// Under AddressSanitizer a kept region is poisoned, so that a use after VirtualFree is
// still reported as it was when the pages went away.
#if defined(__SANITIZE_ADDRESS__)
#define QEL_HAVE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_HAVE_ASAN 1
#endif
#endif
#ifdef QEL_HAVE_ASAN
extern "C" void __asan_poison_memory_region(void const volatile* addr, size_t size);
extern "C" void __asan_unpoison_memory_region(void const volatile* addr, size_t size);
void poison(std::uintptr_t base, SIZE_T length) { __asan_poison_memory_region(reinterpret_cast<void*>(base), length); }
void unpoison(std::uintptr_t base, SIZE_T length) { __asan_unpoison_memory_region(reinterpret_cast<void*>(base), length); }
#else
void poison(std::uintptr_t, SIZE_T) {}
void unpoison(std::uintptr_t, SIZE_T) {}
#endif

RegionTable& regions()
{
    static RegionTable* instance = new RegionTable;
    return *instance;
}

void note_plain(RegionTable& t, std::uintptr_t base, SIZE_T length)
{
    if (!t.plain.insert(base).second) return;
    t.plainBytes += length;
    t.plainPeak = std::max(t.plainPeak, t.plainBytes);
}

// Whether the region was a plain one (its bytes are no longer counted as in use).
bool forget_plain(RegionTable& t, std::uintptr_t base, SIZE_T length)
{
    if (t.plain.erase(base) == 0) return false;
    t.plainBytes -= length;
    return true;
}

SIZE_T spare_limit(const RegionTable& t) { return std::clamp(t.plainPeak, kSpareFloor, kSpareCeiling); }

SIZE_T page_size()
{
    static const SIZE_T size = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
    return size;
}

bool protection_of(DWORD flProtect, int* prot)
{
    switch (flProtect) {
    case PAGE_NOACCESS:
        *prot = PROT_NONE;
        return true;
    case PAGE_READONLY:
        *prot = PROT_READ;
        return true;
    case PAGE_READWRITE:
        *prot = PROT_READ | PROT_WRITE;
        return true;
    default:
        return false;
    }
}

// The region that holds [address, address + size), or end().
std::map<std::uintptr_t, SIZE_T>::iterator region_of(RegionTable& t, std::uintptr_t address, SIZE_T size)
{
    auto it = t.regions.upper_bound(address);
    if (it == t.regions.begin()) return t.regions.end();
    --it;
    const std::uintptr_t end = it->first + it->second;
    if (address >= end || size > end - address) return t.regions.end();
    return it;
}

}  // namespace

LPVOID VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect)
{
    int prot = PROT_NONE;
    if (dwSize == 0 || !(flAllocationType & (MEM_COMMIT | MEM_RESERVE)) ||
        (flAllocationType & ~(MEM_COMMIT | MEM_RESERVE)) || !protection_of(flProtect, &prot)) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const SIZE_T page = page_size();
    if (dwSize > SIZE_MAX - (page - 1)) {
        set_last_error(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    RegionTable& t = regions();

    if (lpAddress) {
        // Committing pages of a region reserved before; reserving at a chosen address is
        // not offered.
        const auto address = reinterpret_cast<std::uintptr_t>(lpAddress);
        const std::uintptr_t first = address & ~(page - 1);
        if (!(flAllocationType & MEM_COMMIT) || address > UINTPTR_MAX - dwSize) {
            set_last_error(ERROR_INVALID_ADDRESS);
            return nullptr;
        }
        const SIZE_T length = ((address + dwSize + page - 1) & ~(page - 1)) - first;
        std::lock_guard guard(t.lock);
        const auto region = region_of(t, first, length);
        if (region == t.regions.end()) {
            set_last_error(ERROR_INVALID_ADDRESS);
            return nullptr;
        }
        forget_plain(t, region->first, region->second);
        if (mprotect(reinterpret_cast<void*>(first), length, prot) != 0) {
            set_last_error(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        return reinterpret_cast<void*>(first);
    }

    const SIZE_T length = (dwSize + page - 1) & ~(page - 1);
    const bool commit = (flAllocationType & MEM_COMMIT) != 0;
    if (commit && prot == (PROT_READ | PROT_WRITE)) {
        std::unique_lock guard(t.lock);
        auto it = t.spare.find(length);
        if (it != t.spare.end()) {
            const std::uintptr_t base = it->second;
            t.spare.erase(it);
            t.spareBytes -= length;
            t.regions[base] = length;
            note_plain(t, base, length);
            guard.unlock();
            unpoison(base, length);
            // Committed pages read as zeros.
            std::memset(reinterpret_cast<void*>(base), 0, length);
            return reinterpret_cast<void*>(base);
        }
    }
    void* base = mmap(nullptr, length, commit ? prot : PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | (commit ? 0 : MAP_NORESERVE), -1, 0);
    if (base == MAP_FAILED) {
        set_last_error(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard guard(t.lock);
    t.regions[reinterpret_cast<std::uintptr_t>(base)] = length;
    if (commit && prot == (PROT_READ | PROT_WRITE)) note_plain(t, reinterpret_cast<std::uintptr_t>(base), length);
    return base;
}

BOOL VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType)
{
    const auto address = reinterpret_cast<std::uintptr_t>(lpAddress);
    RegionTable& t = regions();
    std::lock_guard guard(t.lock);

    if (dwFreeType == MEM_RELEASE) {
        auto it = t.regions.find(address);
        if (!lpAddress || dwSize != 0 || it == t.regions.end()) {
            set_last_error(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const SIZE_T length = it->second;
        t.regions.erase(it);
        // A whole committed read-write region is kept for reuse while there is room.
        const bool plain = forget_plain(t, address, length);
        if (plain && length <= kSpareLargest && t.spareBytes + length <= spare_limit(t)) {
            t.spare.emplace(length, address);
            t.spareBytes += length;
            poison(address, length);
            return TRUE;
        }
        munmap(lpAddress, length);
        return TRUE;
    }
    if (dwFreeType == MEM_DECOMMIT) {
        const SIZE_T page = page_size();
        const std::uintptr_t first = address & ~(page - 1);
        auto it = region_of(t, first, 1);
        if (!lpAddress || it == t.regions.end()) {
            set_last_error(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const std::uintptr_t regionEnd = it->first + it->second;
        forget_plain(t, it->first, it->second);
        // Size 0 decommits to the end of the region.
        std::uintptr_t last = regionEnd;
        if (dwSize != 0) {
            if (dwSize > regionEnd - address) {
                set_last_error(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            last = (address + dwSize + page - 1) & ~(page - 1);
        }
        void* start = reinterpret_cast<void*>(first);
        // Decommitted pages read back as zeros once committed again.
        madvise(start, last - first, MADV_DONTNEED);
        mprotect(start, last - first, PROT_NONE);
        return TRUE;
    }
    set_last_error(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// Global memory. A moveable block is a handle whose bytes may move when it is resized;
// a fixed block is its own address. Both are tracked, so a bad handle is refused.

namespace {

struct GlobalBlock {
    BYTE* data = nullptr;
    SIZE_T size = 0;
    SIZE_T capacity = 0;
    DWORD locks = 0;
    bool fixed = false;
};

struct GlobalTable {
    std::mutex lock;
    std::unordered_map<HGLOBAL, GlobalBlock*> blocks;
};

GlobalTable& globals()
{
    static GlobalTable* instance = new GlobalTable;
    return *instance;
}

// Blocks of size 0 still get storage, so that locking one yields a usable address.
BYTE* allocate_zeroed(SIZE_T size) { return static_cast<BYTE*>(std::calloc(size == 0 ? 1 : size, 1)); }

GlobalBlock* find_block(GlobalTable& t, HGLOBAL hMem)
{
    auto it = t.blocks.find(hMem);
    if (it == t.blocks.end()) {
        set_last_error(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    auto* block = new GlobalBlock;
    block->data = allocate_zeroed(dwBytes);
    if (!block->data) {
        delete block;
        set_last_error(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    block->size = dwBytes;
    block->capacity = dwBytes;
    block->fixed = !(uFlags & GMEM_MOVEABLE);
    HGLOBAL handle = block->fixed ? static_cast<HGLOBAL>(block->data) : static_cast<HGLOBAL>(block);
    GlobalTable& t = globals();
    std::lock_guard guard(t.lock);
    t.blocks[handle] = block;
    return handle;
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags)
{
    GlobalTable& t = globals();
    std::lock_guard guard(t.lock);
    GlobalBlock* block = find_block(t, hMem);
    if (!block) return nullptr;
    if (dwBytes <= block->capacity) {
        if (dwBytes > block->size) std::memset(block->data + block->size, 0, dwBytes - block->size);
        block->size = dwBytes;
        return hMem;
    }
    // A fixed block moves only when the caller allows it.
    if (block->fixed && !(uFlags & GMEM_MOVEABLE)) {
        set_last_error(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    BYTE* data = allocate_zeroed(dwBytes);
    if (!data) {
        set_last_error(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::memcpy(data, block->data, block->size);
    std::free(block->data);
    block->data = data;
    block->size = dwBytes;
    block->capacity = dwBytes;
    if (!block->fixed) return hMem;
    t.blocks.erase(hMem);
    t.blocks[data] = block;
    return data;
}

LPVOID GlobalLock(HGLOBAL hMem)
{
    GlobalTable& t = globals();
    std::lock_guard guard(t.lock);
    GlobalBlock* block = find_block(t, hMem);
    if (!block) return nullptr;
    if (!block->fixed) ++block->locks;
    return block->data;
}

BOOL GlobalUnlock(HGLOBAL hMem)
{
    GlobalTable& t = globals();
    std::lock_guard guard(t.lock);
    GlobalBlock* block = find_block(t, hMem);
    if (!block) return FALSE;
    if (block->fixed) return TRUE;
    if (block->locks == 0) {
        set_last_error(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (--block->locks > 0) return TRUE;
    set_last_error(ERROR_SUCCESS);
    return FALSE;
}

SIZE_T GlobalSize(HGLOBAL hMem)
{
    GlobalTable& t = globals();
    std::lock_guard guard(t.lock);
    GlobalBlock* block = find_block(t, hMem);
    return block ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    if (!hMem) return nullptr;
    GlobalBlock* block;
    {
        GlobalTable& t = globals();
        std::lock_guard guard(t.lock);
        block = find_block(t, hMem);
        if (!block) return hMem;
        t.blocks.erase(hMem);
    }
    std::free(block->data);
    delete block;
    return nullptr;
}
