// The system's version (Windows XP) and the version records of module files.
#include "win/version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>

#include "bytes/ByteCursor.h"
#include "internal.h"
#include "win/file.h"
#include "win/sync.h"
#include "win/text.h"

namespace {

// Values that replace the platform and version numbers GetVersionExW reports.
struct SystemVersion {
    DWORD platformId;
    DWORD major;
    DWORD minor;
};

std::mutex& version_lock()
{
    // Allocated and never destroyed, so the mutex remains usable from destructors of other static
    // objects.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::optional<SystemVersion>& version_override()
{
    // Empty means the built-in values are reported; allocated like the lock, for the same reason.
    static std::optional<SystemVersion>* version = new std::optional<SystemVersion>;
    return *version;
}

}  // namespace

// GetVersionEx compares dwOSVersionInfoSize against these sizes, so the structures must keep
// exactly the platform layout.
static_assert(sizeof(OSVERSIONINFOW) == 276);
static_assert(sizeof(OSVERSIONINFOEXW) == 284);

BOOL GetVersionExW(OSVERSIONINFOW* lpVersionInformation)
{
    if (!lpVersionInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD size = lpVersionInformation->dwOSVersionInfoSize;
    // The size must equal one of the two exactly; any other value fails with
    // ERROR_INSUFFICIENT_BUFFER, a larger one included.
    if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    OSVERSIONINFOW& info = *lpVersionInformation;
    // The built-in values are written first and the override replaces only platform, major and
    // minor; the build number is never overridden.
    info.dwMajorVersion = 5;
    info.dwMinorVersion = 1;
    info.dwBuildNumber = 2600;
    info.dwPlatformId = VER_PLATFORM_WIN32_NT;
    {
        std::lock_guard guard(version_lock());
        if (const auto& v = version_override()) {
            info.dwPlatformId = v->platformId;
            info.dwMajorVersion = v->major;
            info.dwMinorVersion = v->minor;
        }
    }
    // The whole array is zeroed before the text is copied with its terminator, so no earlier
    // content shows after it.
    std::fill(std::begin(info.szCSDVersion), std::end(info.szCSDVersion), WCHAR{0});
    constexpr char16_t kServicePack[] = u"Service Pack 3";
    std::copy(std::begin(kServicePack), std::end(kServicePack), info.szCSDVersion);
    // The extended fields are written only when the caller declared the larger structure.
    if (size == sizeof(OSVERSIONINFOEXW)) {
        auto& ex = reinterpret_cast<OSVERSIONINFOEXW&>(info);
        ex.wServicePackMajor = 3;
        ex.wServicePackMinor = 0;
        ex.wSuiteMask = 0;
        ex.wProductType = VER_NT_WORKSTATION;
        ex.wReserved = 0;
    }
    return TRUE;
}

BOOL GetVersionExA(OSVERSIONINFOA* lpVersionInformation)
{
    if (!lpVersionInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD size = lpVersionInformation->dwOSVersionInfoSize;
    if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    OSVERSIONINFOEXW wide{};
    wide.dwOSVersionInfoSize = sizeof wide;
    // The wide query is made with the extended size so the service-pack fields are available; with
    // a valid size and pointer it cannot fail, so its result is not checked.
    GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&wide));
    OSVERSIONINFOA& info = *lpVersionInformation;
    info.dwMajorVersion = wide.dwMajorVersion;
    info.dwMinorVersion = wide.dwMinorVersion;
    info.dwBuildNumber = wide.dwBuildNumber;
    info.dwPlatformId = wide.dwPlatformId;
    std::fill(std::begin(info.szCSDVersion), std::end(info.szCSDVersion), CHAR{0});
    // The wide text is converted through Windows-1252 and cut to leave room for the terminator.
    const std::string pack = win::WideToAnsi(wide.szCSDVersion);
    std::copy_n(pack.begin(), std::min<size_t>(pack.size(), sizeof info.szCSDVersion - 1), info.szCSDVersion);
    if (size == sizeof(OSVERSIONINFOEXA)) {
        auto& ex = reinterpret_cast<OSVERSIONINFOEXA&>(info);
        ex.wServicePackMajor = wide.wServicePackMajor;
        ex.wServicePackMinor = wide.wServicePackMinor;
        ex.wSuiteMask = wide.wSuiteMask;
        ex.wProductType = wide.wProductType;
        ex.wReserved = 0;
    }
    return TRUE;
}

// Version records.

namespace {

constexpr size_t kNodeHeader = 6;           // wLength, wValueLength, wType
constexpr size_t kMaxSectionTable = 1u << 22;  // far beyond any module's section headers
constexpr size_t kMaxNameTable = 1u << 24;

// Rounds up to a multiple of four: 5 gives 8, 8 stays 8.
constexpr size_t align4(size_t offset) { return (offset + 3) & ~size_t{3}; }

// Reads [offset, offset + size) of the image, or nothing when it does not lie within it.
using ReadAt = std::function<std::optional<std::vector<BYTE>>(uint64_t offset, size_t size)>;

// The record in the image that read_at reads, or nothing with the reason as last error.
std::optional<std::vector<BYTE>> record_of_image(const ReadAt& read_at)
{
    // 64 bytes is the ELF64 header; a shorter image fails with ERROR_BAD_FORMAT.
    const auto header = read_at(0, 64);
    if (!header) {
        SetLastError(ERROR_BAD_FORMAT);
        return std::nullopt;
    }
    qel::ByteReader h(*header);
    const auto magic = h.bytes(4);
    const BYTE elfClass = h.u8();
    const BYTE encoding = h.u8();
    static constexpr BYTE kMagic[4] = {0x7F, 'E', 'L', 'F'};
    // Besides the ELF magic, class 2 and encoding 1 are required, which the ELF standard defines
    // as 64-bit and little-endian.
    if (h.failed() || !std::equal(magic.begin(), magic.end(), std::begin(kMagic)) || elfClass != 2 || encoding != 1) {
        SetLastError(ERROR_BAD_FORMAT);
        return std::nullopt;
    }
    // In the ELF64 header, 0x28 holds the section header table's offset, and 0x3A starts three
    // 16-bit fields: entry size, entry count and the index of the section-name table.
    h.seek(0x28);
    const uint64_t tableOffset = h.u64();
    h.seek(0x3A);
    const size_t entrySize = h.u16();
    const size_t entries = h.u16();
    const size_t namesIndex = h.u16();
    auto no_record = [] {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return std::nullopt;
    };
    // Entries of at least 64 bytes make every 64-byte read in section() fit inside the table; the
    // cap keeps a corrupt count from causing a huge read.
    if (h.failed() || entrySize < 64 || entries == 0 || namesIndex >= entries ||
        entrySize * entries > kMaxSectionTable)
        return no_record();
    const auto table = read_at(tableOffset, entrySize * entries);
    if (!table) return no_record();

    struct Section {
        uint32_t name = 0;
        uint32_t type = 0;
        uint64_t offset = 0;
        uint64_t size = 0;
    };
    // Reads the name, type, offset and size fields of an ELF64 section header, skipping the flags
    // and address between them.
    auto section = [&](size_t index) {
        qel::ByteReader r = qel::ByteReader(*table).at(index * entrySize, 64);
        Section s;
        s.name = r.u32();
        s.type = r.u32();
        r.skip(16);
        s.offset = r.u64();
        s.size = r.u64();
        return s;
    };
    constexpr uint32_t kNoBits = 8;
    const Section names = section(namesIndex);
    // A names section without file bytes, or one past the cap, means no record can be found.
    if (names.type == kNoBits || names.size > kMaxNameTable) return no_record();
    const auto nameBytes = read_at(names.offset, static_cast<size_t>(names.size));
    if (!nameBytes) return no_record();
    const std::string_view wanted(QEL_VERSION_SECTION);
    for (size_t i = 0; i < entries; ++i) {
        const Section s = section(i);
        // A name offset outside the names table is skipped rather than trusted.
        if (s.name >= nameBytes->size()) continue;
        const size_t left = nameBytes->size() - s.name;
        const auto* start = reinterpret_cast<const char*>(nameBytes->data() + s.name);
        const size_t length = strnlen(start, left);
        // A name with no terminator inside the table is skipped.
        if (length == left || std::string_view(start, length) != wanted) continue;
        // The first section with the wanted name decides: if it is malformed the search ends there
        // instead of trying later sections.
        if (s.type == kNoBits || s.size < kNodeHeader) return no_record();
        const auto root = read_at(s.offset, 2);
        if (!root) return no_record();
        // The record length is the root node's first little-endian word, so a record never exceeds
        // 65535 bytes.
        const size_t recordLength = static_cast<size_t>((*root)[0]) | (static_cast<size_t>((*root)[1]) << 8);
        // The length must cover at least a node header and stay within the section.
        if (recordLength < kNodeHeader || recordLength > s.size) return no_record();
        auto record = read_at(s.offset, recordLength);
        if (!record) return no_record();
        return record;
    }
    return no_record();
}

ReadAt memory_reader(const BYTE* data, size_t size)
{
    return [data, size](uint64_t offset, size_t n) -> std::optional<std::vector<BYTE>> {
        // The offset is compared first so that size - offset cannot wrap: with size 100, offset 90
        // and n 20, 20 > 10 fails.
        if (offset > size || n > size - offset) return std::nullopt;
        return std::vector<BYTE>(data + offset, data + offset + n);
    };
}

// The file a module name stands for: ".dll" is read as ".so".
std::string module_file_path(LPCWSTR name)
{
    std::u16string wide(name, win::WideLength(name));
    // The suffix test ignores case, so "KERNEL32.DLL" becomes "KERNEL32.so" before it is turned
    // into a UTF-8 path.
    if (wide.size() >= 4 && win::WideCompareNoCase(std::u16string_view(wide).substr(wide.size() - 4), u".dll") == 0)
        wide.replace(wide.size() - 4, 4, u".so");
    return win::detail::system_path(wide.c_str());
}

std::optional<std::vector<BYTE>> record_of_file(LPCWSTR path)
{
    if (!path || !*path) {
        // A null name is an invalid parameter; an empty name is a missing path.
        SetLastError(path ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    const std::string file = module_file_path(path);
    const std::u16string widePath = win::Utf8ToWide(file);
    HANDLE handle = CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    // On failure the last error is left as CreateFileW set it.
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const int fd = FileHandleToFd(handle);
    struct stat st {};
    std::optional<std::vector<BYTE>> record;
    // Only a regular file is searched for a record.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        SetLastError(ERROR_BAD_FORMAT);
    } else {
        const auto fileSize = static_cast<uint64_t>(st.st_size);
        record = record_of_image([fd, fileSize](uint64_t offset, size_t n) -> std::optional<std::vector<BYTE>> {
            // Reads are bounded by the size fstat reported; short reads continue, EINTR is
            // retried, and end of file or any other error fails the read.
            if (offset > fileSize || n > fileSize - offset) return std::nullopt;
            std::vector<BYTE> bytes(n);
            size_t got = 0;
            while (got < n) {
                const ssize_t r = pread(fd, bytes.data() + got, n - got, static_cast<off_t>(offset + got));
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) return std::nullopt;
                got += static_cast<size_t>(r);
            }
            return bytes;
        });
    }
    // The reason set while searching is kept across CloseHandle and restored afterwards.
    const DWORD error = GetLastError();
    CloseHandle(handle);
    SetLastError(error);
    return record;
}

// Little-endian: byte 0 is the low half of the word.
uint16_t word_at(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// One node of a record: [start, start + length) lies within its parent.
struct Node {
    size_t start = 0;
    size_t length = 0;
    // The byte size derived from it is kept in valueBytes.
    size_t valueLength = 0;  // as stored: characters for text, bytes otherwise
    bool text = false;
    std::u16string key;
    size_t valueOffset = 0;
    size_t valueBytes = 0;
    // Where the first child would start, which is the node's end when there are no children.
    size_t childrenOffset = 0;
};

// Reads the node at start within [start, end) of the block; nothing when it does not fit.
std::optional<Node> node_at(const BYTE* block, size_t start, size_t end)
{
    // The three header words must fit before they are read.
    if (start > end || end - start < kNodeHeader) return std::nullopt;
    Node node;
    node.start = start;
    node.length = word_at(block + start);
    node.valueLength = word_at(block + start + 2);
    // Type 1 marks a text value; any other type is treated as binary.
    node.text = word_at(block + start + 4) == 1;
    // A node must be at least a header long and must not reach past its parent's end.
    if (node.length < kNodeHeader || node.length > end - start) return std::nullopt;
    const size_t nodeEnd = start + node.length;
    size_t at = start + kNodeHeader;
    for (;;) {
        // The key is a NUL-terminated UTF-16 string, and its terminator must also lie inside the
        // node.
        if (nodeEnd - at < 2) return std::nullopt;
        const char16_t c = word_at(block + at);
        at += 2;
        if (c == 0) break;
        node.key.push_back(c);
    }
    // Offsets are aligned from the block's start. For a root at 0 with a 15-character key, the key
    // and its terminator end at 6 + 32 = 38, so the value starts at 40.
    node.valueOffset = std::min(align4(at), nodeEnd);
    node.valueBytes = node.text ? node.valueLength * 2 : node.valueLength;
    // The value must fit between its aligned start and the node's end.
    if (node.valueBytes > nodeEnd - node.valueOffset) return std::nullopt;
    node.childrenOffset = std::min(align4(node.valueOffset + node.valueBytes), nodeEnd);
    return node;
}

}  // namespace

namespace win {

std::optional<std::vector<BYTE>> VersionRecordOfImage(const BYTE* data, size_t size)
{
    if (!data) return std::nullopt;
    return record_of_image(memory_reader(data, size));
}

}  // namespace win

DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, DWORD* lpdwHandle)
{
    // The handle output is always zero, even on failure.
    if (lpdwHandle) *lpdwHandle = 0;
    const auto record = record_of_file(lptstrFilename);
    if (!record) return 0;
    SetLastError(ERROR_SUCCESS);
    // The size comes from the record's root length, so it is at most 65535.
    return static_cast<DWORD>(record->size());
}

BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData)
{
    // A buffer smaller than one node header is refused before the file is read.
    if (!lpData || dwLen < kNodeHeader) {
        SetLastError(lpData ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The file is opened and searched again; nothing is kept from an earlier size query.
    const auto record = record_of_file(lptstrFilename);
    if (!record) return FALSE;
    // A short buffer gets the front of the record: for a 1000-byte record and dwLen 600, 600 bytes
    // are copied and the root length is rewritten to 600, so VerQueryValueW never reads past what
    // was copied.
    const size_t copied = std::min<size_t>(dwLen, record->size());
    auto* out = static_cast<BYTE*>(lpData);
    std::memcpy(out, record->data(), copied);
    // The root's length bounds every later look-up in the block.
    out[0] = static_cast<BYTE>(copied & 0xFF);
    out[1] = static_cast<BYTE>(copied >> 8);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen)
{
    // The outputs are cleared before anything else, so every failure leaves them null and zero.
    if (lplpBuffer) *lplpBuffer = nullptr;
    if (puLen) *puLen = 0;
    if (!pBlock || !lpSubBlock || !lplpBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* block = static_cast<const BYTE*>(pBlock);
    // All look-ups stay within the length the block's first word gives.
    const size_t rootLength = word_at(block);
    std::optional<Node> node = node_at(block, 0, rootLength);
    if (!node) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return FALSE;
    }
    const std::u16string_view path(lpSubBlock, win::WideLength(lpSubBlock));
    // What lies below StringFileInfo is read as text by every caller (its length in
    // characters): only a text node is handed out there.
    bool textOnly = false;
    size_t at = 0;
    while (at < path.size()) {
        // Separators are skipped, so an empty path or "\" resolves to the root and repeated
        // backslashes collapse.
        if (path[at] == u'\\') {
            ++at;
            continue;
        }
        const size_t next = std::min(path.find(u'\\', at), path.size());
        const std::u16string_view part = path.substr(at, next - at);
        // Only a StringFileInfo component directly under the root turns on the text-only rule.
        if (node->start == 0 && win::WideCompareNoCase(part, u"StringFileInfo") == 0) textOnly = true;
        at = next;
        const size_t end = node->start + node->length;
        std::optional<Node> found;
        // Siblings are walked from the first child, each starting at the aligned end of the one
        // before; the first node that does not fit ends the scan, and the first key match,
        // compared without case, wins.
        for (size_t child = node->childrenOffset; child < end;) {
            std::optional<Node> candidate = node_at(block, child, end);
            if (!candidate) break;
            if (win::WideCompareNoCase(candidate->key, part) == 0) {
                found = std::move(candidate);
                break;
            }
            // Every node is at least six bytes long, so the scan always moves forward.
            child = align4(child + candidate->length);
        }
        if (!found) {
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return FALSE;
        }
        node = std::move(found);
    }
    // The root is reached only when the path names no components.
    if (node->start == 0) {
        // The root's value is the fixed part, and only a whole one is given out.
        if (node->valueBytes < sizeof(VS_FIXEDFILEINFO)) {
            SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
            return FALSE;
        }
        *lplpBuffer = const_cast<BYTE*>(block + node->valueOffset);
        if (puLen) *puLen = sizeof(VS_FIXEDFILEINFO);
        return TRUE;
    }
    // A node without a value, such as a pure container, gives nothing.
    if (node->valueBytes == 0 || (textOnly && !node->text)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return FALSE;
    }
    // A text value holds at least one character here, so reading its last unit stays inside the
    // value.
    if (node->text) {
        // Only a text that ends within its value is handed out as text.
        const BYTE* last = block + node->valueOffset + node->valueBytes - 2;
        if (word_at(last) != 0) {
            SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
            return FALSE;
        }
    }
    *lplpBuffer = const_cast<BYTE*>(block + node->valueOffset);
    // For text the length is in characters, terminator included; otherwise it is in bytes.
    if (puLen) *puLen = static_cast<UINT>(node->valueLength);
    return TRUE;
}

DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, DWORD* lpdwHandle)
{
    if (!lptstrFilename) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The name is widened through Windows-1252 before the wide search.
    return GetFileVersionInfoSizeW(win::AnsiToWide(lptstrFilename).c_str(), lpdwHandle);
}

BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData)
{
    if (!lptstrFilename) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return GetFileVersionInfoW(win::AnsiToWide(lptstrFilename).c_str(), dwHandle, dwLen, lpData);
}

BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen)
{
    // A null sub-block fails without setting an error.
    if (!lpSubBlock) return FALSE;
    const std::u16string sub = win::AnsiToWide(lpSubBlock);
    // A text value would come back in UTF-16, which an 8-bit caller would misread.
    if (win::detail::fold_case(sub).rfind(u"\\stringfileinfo", 0) == 0) return FALSE;
    return VerQueryValueW(pBlock, sub.c_str(), lplpBuffer, puLen);
}

namespace win {

ScopedSystemVersion::ScopedSystemVersion(DWORD platformId, DWORD major, DWORD minor)
{
    std::lock_guard guard(version_lock());
    // Only one override is held, and a newer one replaces the older.
    version_override() = SystemVersion{platformId, major, minor};
}

ScopedSystemVersion::~ScopedSystemVersion()
{
    std::lock_guard guard(version_lock());
    // The destructor goes back to the built-in values, not to any earlier override, so a nested
    // ScopedSystemVersion ending also clears an outer one.
    version_override().reset();
}

}  // namespace win
