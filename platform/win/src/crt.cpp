// The C runtime's path splitting and folder listing.
#include "win/crt.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Copies at most capacity - 1 characters and always adds a terminator: with a capacity of 4, a
// 6-character part keeps 3. A null output skips that part.
void put_part(char* out, size_t capacity, const char* from, size_t length)
{
    if (!out) return;
    length = std::min(length, capacity - 1);
    std::memcpy(out, from, length);
    out[length] = '\0';
}

// The whole listing is read at _findfirst; next is the index of the entry _findnext hands out.
struct Listing {
    std::vector<_finddata_t> entries;
    size_t next = 0;
};

std::mutex g_listingsLock;
std::map<intptr_t, Listing> g_listings;
intptr_t g_nextListing = 1;

// FILETIME counts 100-nanosecond steps from 1601. Dividing by 10,000,000 gives seconds, and
// 11644473600 seconds lie between 1601 and 1970.
std::int64_t unix_time(const FILETIME& time)
{
    const std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<std::int64_t>(ticks / 10000000ull) - 11644473600ll;
}

bool dot_entry(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

}  // namespace

// The drive is the first two characters when index 1 is a colon, dir runs to the last slash or
// backslash, and ext starts at the last dot of the name. C:\dir\name.tar.gz gives C:, \dir\,
// name.tar and .gz. For \.profile the name is empty and ext is .profile.
win::PathParts win::SplitPath(std::string_view path)
{
    const size_t length = path.size();
    size_t at = 0;
    if (length >= 2 && path[1] == ':') at = 2;
    size_t lastSeparator = std::string::npos;
    for (size_t i = at; i < length; ++i)
        if (path[i] == '\\' || path[i] == '/') lastSeparator = i;
    const size_t nameStart = lastSeparator == std::string::npos ? at : lastSeparator + 1;
    size_t dot = std::string::npos;
    for (size_t i = nameStart; i < length; ++i)
        if (path[i] == '.') dot = i;
    const size_t nameEnd = dot == std::string::npos ? length : dot;
    return {std::string(path.substr(0, at)), std::string(path.substr(at, nameStart - at)),
            std::string(path.substr(nameStart, nameEnd - nameStart)), std::string(path.substr(nameEnd))};
}

void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext)
{
    const win::PathParts parts = win::SplitPath(path ? path : "");
    put_part(drive, _MAX_DRIVE, parts.drive.data(), parts.drive.size());
    put_part(dir, _MAX_DIR, parts.dir.data(), parts.dir.size());
    put_part(fname, _MAX_FNAME, parts.fname.data(), parts.fname.size());
    put_part(ext, _MAX_EXT, parts.ext.data(), parts.ext.size());
}

intptr_t _findfirst(const char* filespec, _finddata_t* fileinfo)
{
    if (!filespec || !fileinfo) {
        errno = EINVAL;
        return -1;
    }
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA(filespec, &data);
    if (find == INVALID_HANDLE_VALUE) {
        errno = ENOENT;
        return -1;
    }
    Listing listing;
    do {
        _finddata_t entry{};
        entry.attrib = data.dwFileAttributes == FILE_ATTRIBUTE_NORMAL ? _A_NORMAL : data.dwFileAttributes;
        entry.time_create = unix_time(data.ftCreationTime);
        entry.time_access = unix_time(data.ftLastAccessTime);
        entry.time_write = unix_time(data.ftLastWriteTime);
        // A size of 4 GiB or more does not fit the field and reads as 0xFFFFFFFF.
        entry.size = data.nFileSizeHigh ? 0xFFFFFFFFu : data.nFileSizeLow;
        std::memcpy(entry.name, data.cFileName, sizeof entry.name);
        entry.name[_MAX_PATH - 1] = '\0';
        listing.entries.push_back(entry);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    // The . and .. entries sort first and everything else by the byte order of its name.
    std::stable_sort(listing.entries.begin(), listing.entries.end(), [](const _finddata_t& a, const _finddata_t& b) {
        const bool aDot = dot_entry(a.name);
        const bool bDot = dot_entry(b.name);
        if (aDot != bDot) return aDot;
        return std::strcmp(a.name, b.name) < 0;
    });
    *fileinfo = listing.entries[0];
    listing.next = 1;
    std::lock_guard guard(g_listingsLock);
    // Handles count up from 1 under the lock, so -1, the failure value, is never handed out.
    const intptr_t handle = g_nextListing++;
    g_listings.emplace(handle, std::move(listing));
    return handle;
}

int _findnext(intptr_t handle, _finddata_t* fileinfo)
{
    std::lock_guard guard(g_listingsLock);
    const auto it = g_listings.find(handle);
    if (it == g_listings.end() || !fileinfo) {
        errno = EINVAL;
        return -1;
    }
    Listing& listing = it->second;
    // An exhausted listing fails with ENOENT but stays registered until _findclose.
    if (listing.next >= listing.entries.size()) {
        errno = ENOENT;
        return -1;
    }
    *fileinfo = listing.entries[listing.next++];
    return 0;
}

int _findclose(intptr_t handle)
{
    std::lock_guard guard(g_listingsLock);
    if (g_listings.erase(handle) == 0) {
        errno = EINVAL;
        return -1;
    }
    return 0;
}
