/*
 * Reads one stream out of a compound file. It opens the root storage, walks each named sub-storage
 * in turn and opens the last name as a stream; any failure along the way gives an empty result.
 */
#include "WordTestSupport.h"

namespace wordtest {

std::vector<BYTE> StoredStreamBytes(const std::u16string& file, std::vector<std::u16string> path)
{
    CComPtr<IStorage> storage;
    if (path.empty() ||
        FAILED(StgOpenStorage(file.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage)))
        return {};
    // The path is taken by value because its last name is popped off here; the names left are
    // storages.
    const std::u16string last = path.back();
    path.pop_back();
    for (const std::u16string& name : path) {
        CComPtr<IStorage> inner;
        if (FAILED(storage->OpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &inner)))
            return {};
        storage = inner;
    }
    CComPtr<IStream> stream;
    if (FAILED(storage->OpenStream(last.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream))) return {};
    STATSTG stat{};
    // A stream larger than 1 << 26 bytes gives an empty result instead of a huge allocation.
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart > (1u << 26)) return {};
    std::vector<BYTE> bytes(static_cast<std::size_t>(stat.cbSize.QuadPart));
    ULONG got = 0;
    if (!bytes.empty() && FAILED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got))) return {};
    // Shrinks the buffer to what Read actually delivered.
    bytes.resize(got);
    return bytes;
}

}  // namespace wordtest
