// Files over open(2), with the platform's share modes kept within the process.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <list>
#include <map>
#include <optional>
#include <vector>
#include <string>

#include "internal.h"
#include "win/file.h"
#include "win/sync.h"
#include "win/text.h"

using win::detail::KernelObject;
using win::detail::ObjectKind;
using win::detail::set_last_error;

// Translates an errno value into the nearest Win32 error code. Several errno values share one
// code; EIO and anything not listed become ERROR_GEN_FAILURE, and zero maps to ERROR_SUCCESS.
DWORD ErrnoToWin32(int err)
{
    switch (err) {
    case 0:
        return ERROR_SUCCESS;
    case EPERM:
    case EACCES:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
        return ERROR_PATH_NOT_FOUND;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    // Busy files report ERROR_SHARING_VIOLATION, the same code the in-process share check gives.
    case ETXTBSY:
    case EBUSY:
        return ERROR_SHARING_VIOLATION;
    case EAGAIN:
        return ERROR_LOCK_VIOLATION;
    case ESPIPE:
        return ERROR_SEEK;
    case EPIPE:
        return ERROR_BROKEN_PIPE;
    case EFAULT:
        return ERROR_NOACCESS;
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
        return ERROR_NOT_READY;
    case ENOSYS:
    case ENOTSUP:
        return ERROR_NOT_SUPPORTED;
    case EIO:
    default:
        return ERROR_GEN_FAILURE;
    }
}

namespace {

void fail_errno(int err) { set_last_error(ErrnoToWin32(err)); }

// A missing file is FILE_NOT_FOUND when its folder exists and PATH_NOT_FOUND when not.
void fail_missing(const std::string& path)
{
    // For /a/b/c.txt the folder checked is /a/b; for c.txt it is the working folder; for /c.txt it
    // is the root.
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    set_last_error(stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
}

void fail_path_errno(int err, const std::string& path)
{
    if (err == ENOENT)
        fail_missing(path);
    else
        fail_errno(err);
}

// Share modes. Every open handle of a file (by device and inode) is listed with the
// access it has and the access it lets others have.
struct Opening {
    // Only the GENERIC_READ and GENERIC_WRITE bits, as CreateFileW masks them.
    DWORD access;
    // The FILE_SHARE_ bits exactly as the caller passed them.
    DWORD share;
};
using FileId = std::pair<dev_t, ino_t>;

// Openings live in a std::list because each FileObject keeps an iterator to its own entry, and
// list iterators stay valid while other entries are added or erased.
struct ShareTable {
    std::mutex lock;
    std::map<FileId, std::list<Opening>> files;
};

ShareTable& shares()
{
    // Never deleted, so FileObject destructors that run late in process exit still find the table.
    static ShareTable* instance = new ShareTable;
    return *instance;
}

constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;

// Checks both ways: the new access must be allowed by the other handle's share mode, and the
// other's access by the new share mode. An existing reader that shares only FILE_SHARE_READ
// refuses a new writer at the second test. A new handle sharing nothing refuses any existing
// reader at the third.
bool conflicts(DWORD access, DWORD share, const Opening& other)
{
    if ((access & GENERIC_READ) && !(other.share & FILE_SHARE_READ)) return true;
    if ((access & GENERIC_WRITE) && !(other.share & FILE_SHARE_WRITE)) return true;
    if ((other.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return true;
    if ((other.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return true;
    return false;
}

// Under the share table's lock.
// A handle opened for neither reading nor writing takes no part in sharing: it is in
// nobody's way and nothing is in its way.
bool shared_with(ShareTable& t, const FileId& id, DWORD access, DWORD share)
{
    auto it = t.files.find(id);
    // A file with no list has no handle open in this process.
    if (it == t.files.end() || access == 0) return true;
    for (const Opening& other : it->second)
        if (other.access != 0 && conflicts(access, share, other)) return false;
    return true;
}

// A handle to an open file: it owns the descriptor and one entry in the share table, and its
// destructor gives both back.
class FileObject : public KernelObject {
public:
    FileObject(int fd, FileId id, DWORD access, std::list<Opening>::iterator entry, std::string path)
        : KernelObject(ObjectKind::File), fd(fd), id(id), access(access), entry(entry), path(std::move(path))
    {
    }
    ~FileObject() override
    {
        ::close(fd);
        // The descriptor is closed before the lock is taken. Then this entry is erased, and the
        // file's list too when it empties, so an inode number reused later starts with no
        // openings.
        ShareTable& t = shares();
        std::lock_guard guard(t.lock);
        auto it = t.files.find(id);
        if (it != t.files.end()) {
            it->second.erase(entry);
            if (it->second.empty()) t.files.erase(it);
        }
    }
    const int fd;
    const FileId id;
    const DWORD access;
    // Points at this handle's Opening in the share table list for id.
    const std::list<Opening>::iterator entry;
    const std::string path;  // as opened, made absolute and normal
};

// The failures tests have armed: each the next create for writing of, or write to, a file
// at its path (or directly in its folder), once.
struct ArmedWriteFailure {
    // Normal as normal_path makes it; it names either a file or the folder that directly holds the
    // files it covers.
    std::string path;
    // Never 0, since FailNextWrite arms nothing for 0.
    DWORD error;
};
std::mutex g_armedLock;
std::vector<ArmedWriteFailure> g_armed;

// A relative path is joined to the working folder. Then . and .. are resolved on the text without
// following links, and trailing slashes are dropped except on the root. With /w as working folder,
// dir/../a/./b/ becomes /w/a/b. If the working folder cannot be read, the path stays relative.
std::string normal_path(const std::string& path)
{
    std::filesystem::path p(path);
    std::error_code ec;
    if (p.is_relative()) p = std::filesystem::current_path(ec) / p;
    std::string normal = p.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

// The error armed for a write to the file at that (normal) path, taken away; 0 for none.
DWORD take_armed_failure(const std::string& normal)
{
    std::lock_guard guard(g_armedLock);
    if (g_armed.empty()) return 0;
    const std::string folder = std::filesystem::path(normal).parent_path().string();
    for (auto it = g_armed.begin(); it != g_armed.end(); ++it) {
        // An entry matches the file itself or the folder directly holding it: one armed on /w/out
        // fires for /w/out/x.bin but not for /w/out/sub/x.bin. The earliest armed match is used up
        // first.
        if (it->path == normal || it->path == folder) {
            const DWORD error = it->error;
            g_armed.erase(it);
            return error;
        }
    }
    return 0;
}

// Lets callers skip building a normal path when nothing is armed.
bool any_armed_failure()
{
    std::lock_guard guard(g_armedLock);
    return !g_armed.empty();
}

std::shared_ptr<FileObject> file_of(HANDLE hFile)
{
    return win::detail::lookup_as<FileObject>(hFile, ObjectKind::File);
}

}  // namespace

// Maps the Windows create call onto open(2), in a fixed order. Arguments are checked first, then
// any armed write failure, then the open flags are built from access and disposition. Under the
// share lock come the share check, the folder check, the open itself and the listing of the new
// handle.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, const void*,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE)
{
    if (!lpFileName || !*lpFileName) {
        // A null name is a bad parameter; an empty one is a path that cannot be found.
        set_last_error(lpFileName ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string path = win::detail::system_path(lpFileName);
    // Other access bits are dropped. A handle with neither bit opens read-only and takes no part
    // in sharing.
    const DWORD access = dwDesiredAccess & kReadWrite;
    const std::string normal = normal_path(path);
    if (access & GENERIC_WRITE) {
        // An armed failure is used up here, before any share or existence check, so it fires even
        // when the open would have failed for another reason.
        if (const DWORD armed = take_armed_failure(normal)) {
            set_last_error(armed);
            return INVALID_HANDLE_VALUE;
        }
    }

    // O_CLOEXEC keeps the descriptor out of programs started with exec.
    int flags = O_CLOEXEC;
    if ((access & kReadWrite) == kReadWrite)
        flags |= O_RDWR;
    else if (access & GENERIC_WRITE)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    switch (dwCreationDisposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        // Truncating needs write access; asking for it read-only fails before the file is touched.
        if (!(access & GENERIC_WRITE)) {
            set_last_error(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default:
        set_last_error(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // The mode matters only when the file is created, and the process umask still applies to it.
    const mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

    // The share check comes before the open, so that a refused open truncates nothing;
    // the lock keeps another thread's open of the same file out until this one is listed.
    ShareTable& t = shares();
    std::lock_guard guard(t.lock);
    struct stat before {};
    // stat follows links, so the id checked is the file's own, the same one fstat gives after the
    // open. A file that does not exist yet has no openings to clash with.
    const bool existed = stat(path.c_str(), &before) == 0;
    if (existed && !shared_with(t, {before.st_dev, before.st_ino}, access, dwShareMode)) {
        set_last_error(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    // A folder is refused here because open(2) would accept it read-only.
    if (existed && S_ISDIR(before.st_mode)) {
        set_last_error(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    const int fd = ::open(path.c_str(), flags, mode);
    if (fd < 0) {
        const int err = errno;
        if (err == EEXIST)
            set_last_error(ERROR_FILE_EXISTS);
        else
            fail_path_errno(err, path);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st {};
    // The opened object is checked again, since a path that was missing at the stat may now name a
    // folder.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        set_last_error(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    const FileId id{st.st_dev, st.st_ino};
    // operator[] makes the list on the first opening of this file.
    std::list<Opening>& openings = t.files[id];
    auto entry = openings.insert(openings.end(), Opening{access, dwShareMode});
    // The normal path is kept so that WriteFile can match armed failures against this handle.
    HANDLE handle = win::detail::insert_handle(std::make_shared<FileObject>(fd, id, access, entry, normal));
    // Opening a file that was there already says so, as the platform does.
    const bool reportsExisting = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS;
    // CREATE_NEW never gets here for an existing file, since O_EXCL fails with EEXIST. OPEN_ALWAYS
    // on an existing file returns a handle with ERROR_ALREADY_EXISTS set.
    set_last_error(existed && reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

// Reads in a loop until the count is met or the file ends, since read(2) may return fewer bytes.
// The byte count is zeroed first and set to what was read, even on failure. Overlapped I/O is
// refused.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
              void* lpOverlapped)
{
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    auto file = file_of(hFile);
    if (!file) return FALSE;
    if (lpOverlapped || (!lpBuffer && nNumberOfBytesToRead > 0)) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!(file->access & GENERIC_READ)) {
        set_last_error(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto* out = static_cast<BYTE*>(lpBuffer);
    DWORD done = 0;
    while (done < nNumberOfBytesToRead) {
        const ssize_t n = ::read(file->fd, out + done, nNumberOfBytesToRead - done);
        // Interrupted calls retry. EIO is reported as ERROR_READ_FAULT and other errors through
        // the table, with the bytes read so far still counted.
        if (n < 0) {
            if (errno == EINTR) continue;
            set_last_error(errno == EIO ? ERROR_READ_FAULT : ErrnoToWin32(errno));
            if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
            return FALSE;
        }
        if (n == 0) break;  // end of file: success with fewer bytes
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
    return TRUE;
}

// Writes the whole buffer in a loop, in the same way as ReadFile.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten,
               void* lpOverlapped)
{
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    auto file = file_of(hFile);
    if (!file) return FALSE;
    if (lpOverlapped || (!lpBuffer && nNumberOfBytesToWrite > 0)) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!(file->access & GENERIC_WRITE)) {
        set_last_error(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // An armed failure for this file, or for its folder, fails the call before any byte is
    // written.
    if (any_armed_failure()) {
        if (const DWORD armed = take_armed_failure(file->path)) {
            set_last_error(armed);
            return FALSE;
        }
    }
    const auto* in = static_cast<const BYTE*>(lpBuffer);
    DWORD done = 0;
    while (done < nNumberOfBytesToWrite) {
        const ssize_t n = ::write(file->fd, in + done, nNumberOfBytesToWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            set_last_error(errno == EIO ? ERROR_WRITE_FAULT : ErrnoToWin32(errno));
            if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
    return TRUE;
}

// Works out the absolute target itself and seeks there with SEEK_SET. At position 10, FILE_CURRENT
// with -20 gives a base of 10 plus -20, which is below zero, so the call fails with
// ERROR_NEGATIVE_SEEK. FILE_END takes its base from the size fstat reports.
BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, LARGE_INTEGER* lpNewFilePointer, DWORD dwMoveMethod)
{
    auto file = file_of(hFile);
    if (!file) return FALSE;
    int whence;
    switch (dwMoveMethod) {
    case FILE_BEGIN:
        whence = SEEK_SET;
        break;
    case FILE_CURRENT:
        whence = SEEK_CUR;
        break;
    case FILE_END:
        whence = SEEK_END;
        break;
    default:
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A position before the start of the file is refused without moving.
    off_t base = 0;
    if (whence == SEEK_CUR) {
        base = lseek(file->fd, 0, SEEK_CUR);
    } else if (whence == SEEK_END) {
        struct stat st {};
        base = fstat(file->fd, &st) == 0 ? st.st_size : -1;
    }
    if (whence != SEEK_SET) {
        // A failed lseek or fstat leaves its errno, which is what gets reported.
        if (base < 0) {
            fail_errno(errno);
            return FALSE;
        }
    }
    const LONGLONG distance = liDistanceToMove.QuadPart;
    // A positive distance that would carry the target past INT64_MAX is refused before the
    // addition can overflow.
    if ((distance < 0 && base + distance < 0) || (distance > 0 && base > INT64_MAX - distance)) {
        set_last_error(distance < 0 ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const off_t position = lseek(file->fd, base + distance, SEEK_SET);
    if (position < 0) {
        fail_errno(errno);
        return FALSE;
    }
    if (lpNewFilePointer) lpNewFilePointer->QuadPart = position;
    return TRUE;
}

// Builds a 64-bit distance from the two halves when a high part is given: high 1 and low 0x10 give
// 0x100000010. Without a high part the low value is taken as signed, so -1 moves back one byte.
// The high half of the new position is written back and the low half returned.
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh, DWORD dwMoveMethod)
{
    LARGE_INTEGER distance;
    if (lpDistanceToMoveHigh)
        distance.QuadPart = static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32) |
                                                  static_cast<DWORD>(lDistanceToMove));
    else
        distance.QuadPart = lDistanceToMove;
    LARGE_INTEGER position;
    if (!SetFilePointerEx(hFile, distance, &position, dwMoveMethod)) return INVALID_SET_FILE_POINTER;
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = position.u.HighPart;
    // INVALID_SET_FILE_POINTER is also a valid low part; the cleared error tells them apart.
    set_last_error(ERROR_SUCCESS);
    return position.u.LowPart;
}

// The size comes from fstat and does not depend on the file position.
BOOL GetFileSizeEx(HANDLE hFile, LARGE_INTEGER* lpFileSize)
{
    auto file = file_of(hFile);
    if (!file) return FALSE;
    if (!lpFileSize) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st {};
    if (fstat(file->fd, &st) != 0) {
        fail_errno(errno);
        return FALSE;
    }
    lpFileSize->QuadPart = st.st_size;
    return TRUE;
}

DWORD GetFileSize(HANDLE hFile, DWORD* lpFileSizeHigh)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
    if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size.u.HighPart);
    // A size whose low half equals INVALID_FILE_SIZE is told apart from failure by the cleared
    // error.
    set_last_error(ERROR_SUCCESS);
    return size.u.LowPart;
}

// Cuts or extends the file to the current position, and the position does not move. ftruncate
// fills an extension with zero bytes.
BOOL SetEndOfFile(HANDLE hFile)
{
    auto file = file_of(hFile);
    if (!file) return FALSE;
    if (!(file->access & GENERIC_WRITE)) {
        set_last_error(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const off_t position = lseek(file->fd, 0, SEEK_CUR);
    if (position < 0 || ftruncate(file->fd, position) != 0) {
        fail_errno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile)
{
    auto file = file_of(hFile);
    if (!file) return FALSE;
    // fsync fails with EINVAL on descriptors that cannot be synced; that case counts as success.
    if (fsync(file->fd) != 0 && errno != EINVAL) {
        set_last_error(errno == EIO ? ERROR_WRITE_FAULT : ErrnoToWin32(errno));
        return FALSE;
    }
    return TRUE;
}

// The descriptor stays owned by the handle. -1 means the handle is not an open file.
int FileHandleToFd(HANDLE hFile)
{
    auto file = file_of(hFile);
    return file ? file->fd : -1;
}

// Derives only two attributes: folder, and read-only, which means the owner write bit is clear.
// With neither, it returns FILE_ATTRIBUTE_NORMAL. stat follows links.
DWORD GetFileAttributesW(LPCWSTR lpFileName)
{
    if (!lpFileName) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    const std::string path = win::detail::system_path(lpFileName);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        fail_path_errno(errno, path);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Only FILE_ATTRIBUTE_READONLY is used. Setting it clears all three write bits; clearing it
// restores only the owner's. So 0664 becomes 0444, and then 0644. chmod is skipped when nothing
// changes.
BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes)
{
    if (!lpFileName) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string path = win::detail::system_path(lpFileName);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        fail_path_errno(errno, path);
        return FALSE;
    }
    const mode_t permissions = st.st_mode & 07777;
    const mode_t wanted = (dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? permissions & ~static_cast<mode_t>(0222)
                                                                       : permissions | S_IWUSR;
    if (wanted != permissions && ::chmod(path.c_str(), wanted) != 0) {
        fail_path_errno(errno, path);
        return FALSE;
    }
    return TRUE;
}

// Any kind of entry counts. stat follows links, so a link that points at nothing reads as missing.
BOOL PathFileExistsW(LPCWSTR pszPath)
{
    if (!pszPath || !*pszPath) return FALSE;
    struct stat st {};
    return stat(win::detail::system_path(pszPath).c_str(), &st) == 0 ? TRUE : FALSE;
}

BOOL PathIsDirectoryW(LPCWSTR pszPath)
{
    if (!pszPath || !*pszPath) return FALSE;
    struct stat st {};
    if (stat(win::detail::system_path(pszPath).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return FALSE;
    // A folder returns the directory attribute value, which is nonzero, as its BOOL.
    return static_cast<BOOL>(FILE_ATTRIBUTE_DIRECTORY);
}

// The share table is not consulted, so a file open through these handles can still be deleted. A
// folder makes unlink fail with EISDIR or EPERM, and both map to ERROR_ACCESS_DENIED.
BOOL DeleteFileW(LPCWSTR lpFileName)
{
    if (!lpFileName) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string path = win::detail::system_path(lpFileName);
    if (::unlink(path.c_str()) != 0) {
        fail_path_errno(errno, path);
        return FALSE;
    }
    return TRUE;
}

// Flags other than MOVEFILE_REPLACE_EXISTING are ignored. An armed failure keyed on the target's
// normal path is used up before anything moves.
BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags)
{
    if (!lpExistingFileName || !lpNewFileName) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string from = win::detail::system_path(lpExistingFileName);
    const std::string to = win::detail::system_path(lpNewFileName);
    if (any_armed_failure()) {
        if (const DWORD armed = take_armed_failure(normal_path(to))) {
            set_last_error(armed);
            return FALSE;
        }
    }
    if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) {
        // RENAME_NOREPLACE makes the check and the rename one step. EINVAL or ENOSYS means the
        // file system or kernel lacks it, and the code falls back to the check below.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return TRUE;
        if (errno != EINVAL && errno != ENOSYS) {
            // ENOENT is put on the source when the source is missing and on the target otherwise.
            // That way fail_missing checks the folder of the path that is really at fault.
            if (errno == EEXIST)
                set_last_error(ERROR_ALREADY_EXISTS);
            else
                fail_path_errno(errno, errno == ENOENT && access(from.c_str(), F_OK) != 0 ? from : to);
            return FALSE;
        }
        // A file system without the exclusive rename: look first.
        struct stat st {};
        // lstat is used, so a link at the target counts as existing even when it points at
        // nothing.
        if (lstat(to.c_str(), &st) == 0) {
            set_last_error(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
    }
    // With MOVEFILE_REPLACE_EXISTING, rename(2) replaces an existing target file in one step.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int err = errno;
        fail_path_errno(err, err == ENOENT && access(from.c_str(), F_OK) != 0 ? from : to);
        return FALSE;
    }
    return TRUE;
}

// Copies through CreateFileW, ReadFile and WriteFile, so share modes and armed write failures
// apply as they would to any caller. The source is opened with FILE_SHARE_READ, so it is refused
// while another handle has it open for writing. The target is opened sharing nothing.
BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists)
{
    if (!lpExistingFileName || !lpNewFileName) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HANDLE source = CreateFileW(lpExistingFileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (source == INVALID_HANDLE_VALUE) return FALSE;
    // A folder is no file to copy: refused before anything is made at the target.
    struct stat sourceStat {};
    if (fstat(FileHandleToFd(source), &sourceStat) == 0 && S_ISDIR(sourceStat.st_mode)) {
        CloseHandle(source);
        set_last_error(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // bFailIfExists selects CREATE_NEW, which fails on an existing target with ERROR_FILE_EXISTS;
    // otherwise an existing target is truncated.
    HANDLE target = CreateFileW(lpNewFileName, GENERIC_WRITE, 0, nullptr, bFailIfExists ? CREATE_NEW : CREATE_ALWAYS, 0,
                                nullptr);
    if (target == INVALID_HANDLE_VALUE) {
        // The error is saved before the source is closed and set again afterwards, so the caller
        // sees why the target failed.
        const DWORD error = GetLastError();
        CloseHandle(source);
        SetLastError(error);
        return FALSE;
    }
    // Copied in 64 KiB pieces on the stack; a read that returns 0 bytes marks the end.
    BYTE buffer[65536];
    BOOL ok = TRUE;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(source, buffer, sizeof buffer, &got, nullptr)) {
            ok = FALSE;
            break;
        }
        if (got == 0) break;
        DWORD put = 0;
        if (!WriteFile(target, buffer, got, &put, nullptr)) {
            ok = FALSE;
            break;
        }
    }
    // Saved before the handles are closed, so a failed read or write keeps its error.
    const DWORD error = GetLastError();
    struct stat st {};
    // On success the target gets the source's permission bits, read-only state included.
    if (ok && fstat(FileHandleToFd(source), &st) == 0) fchmod(FileHandleToFd(target), st.st_mode & 07777);
    CloseHandle(source);
    CloseHandle(target);
    SetLastError(ok ? ERROR_SUCCESS : error);
    return ok;
}

// Makes one folder. Missing parents are not created, and their absence gives ERROR_PATH_NOT_FOUND.
// The 0777 mode is reduced by the umask.
BOOL CreateDirectoryW(LPCWSTR lpPathName, const void*)
{
    if (!lpPathName) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string path = win::detail::system_path(lpPathName);
    if (::mkdir(path.c_str(), 0777) != 0) {
        const int err = errno;
        if (err == EEXIST)
            set_last_error(ERROR_ALREADY_EXISTS);
        else if (err == ENOENT)
            set_last_error(ERROR_PATH_NOT_FOUND);
        else
            fail_errno(err);
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR lpPathName)
{
    if (!lpPathName) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string path = win::detail::system_path(lpPathName);
    if (::rmdir(path.c_str()) != 0) {
        const int err = errno;
        // A path that names a file gives ERROR_DIRECTORY. A folder that still has entries fails
        // through the table as ERROR_DIR_NOT_EMPTY.
        if (err == ENOTDIR)
            set_last_error(ERROR_DIRECTORY);
        else
            fail_path_errno(err, path);
        return FALSE;
    }
    return TRUE;
}

// Uses TMPDIR when it is set and not empty, else /tmp, always ending in a slash. /tmp becomes
// /tmp/, 5 characters. A buffer of 5 gets back 6; a buffer of 6 or more gets the path and the
// answer 5.
DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    if (folder.back() != '/') folder.push_back('/');
    const std::u16string wide = win::Utf8ToWide(folder);
    // Too small a buffer gets the size it needs, terminator included.
    if (!lpBuffer || nBufferLength <= wide.size()) return static_cast<DWORD>(wide.size() + 1);
    std::memcpy(lpBuffer, wide.data(), wide.size() * sizeof(char16_t));
    lpBuffer[wide.size()] = 0;
    return static_cast<DWORD>(wide.size());
}

DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart)
{
    if (lpFilePart) *lpFilePart = nullptr;
    if (!lpFileName || !*lpFileName) {
        set_last_error(ERROR_INVALID_NAME);
        return 0;
    }
    std::u16string given(lpFileName, win::WideLength(lpFileName));
    for (char16_t& c : given)
        if (c == u'\\') c = u'/';
    const bool endsInSeparator = given.back() == u'/';
    std::string path = win::WideToUtf8(given);
    if (path.front() != '/') {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd)) {
            set_last_error(ERROR_INVALID_NAME);
            return 0;
        }
        path = std::string(cwd) + "/" + path;
    }
    // Resolved on the text: ".." above the root stays at the root, as on the system.
    std::vector<std::string> parts;
    size_t start = 0;
    // The loop runs one step past the last slash so that the final part is read. Empty parts from
    // doubled slashes, and . parts, are dropped.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string full;
    for (const std::string& part : parts) full += "/" + part;
    // When every part was removed, as for /.., the result is the root.
    if (full.empty() || endsInSeparator) full.push_back('/');
    const std::u16string wide = win::Utf8ToWide(full);
    if (!lpBuffer || nBufferLength <= wide.size()) return static_cast<DWORD>(wide.size() + 1);
    std::memcpy(lpBuffer, wide.data(), wide.size() * sizeof(char16_t));
    lpBuffer[wide.size()] = 0;
    // The file part points into lpBuffer just after the last slash, and stays null when the path
    // ends in one.
    if (lpFilePart && wide.back() != u'/') *lpFilePart = lpBuffer + wide.rfind(u'/') + 1;
    return static_cast<DWORD>(wide.size());
}

// A name is the folder, up to three prefix characters, the low 16 bits of the number in upper-case
// hex, and .tmp. Folder /tmp, prefix abcd and uUnique 0x1234A give /tmp/abc234A.tmp and return
// 0x234A.
UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName)
{
    if (!lpPathName || !lpTempFileName) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string folder(lpPathName, win::WideLength(lpPathName));
    if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\') folder.push_back(u'/');
    // At most three characters of the prefix are used.
    const std::u16string prefix(lpPrefixString ? lpPrefixString : u"",
                                std::min<size_t>(3, win::WideLength(lpPrefixString)));
    auto name_for = [&](UINT number) { return folder + prefix + win::FormatW("%X", number & 0xFFFFu) + u".tmp"; };
    auto give = [&](const std::u16string& name) {
        if (name.size() >= MAX_PATH) {
            set_last_error(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        std::memcpy(lpTempFileName, name.c_str(), (name.size() + 1) * sizeof(char16_t));
        return true;
    };

    if (uUnique != 0) {
        // A chosen number only names the file; nothing is created.
        return give(name_for(uUnique)) ? (uUnique & 0xFFFFu) : 0;
    }
    // Without a chosen number the folder must exist; an empty folder name means the working
    // folder.
    const std::string folderPath = win::detail::system_path(folder.c_str());
    struct stat st {};
    if (stat(folderPath.empty() ? "." : folderPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        set_last_error(ERROR_DIRECTORY);
        return 0;
    }
    // The starting number mixes the process id with the time. Up to 0xFFFF numbers are then tried
    // in turn, and a low half of 0 becomes 1, because 0 means failure.
    UINT number = static_cast<UINT>((static_cast<unsigned>(getpid()) * 2654435761u) ^ static_cast<unsigned>(std::time(nullptr)));
    for (UINT attempt = 0; attempt < 0xFFFFu; ++attempt, ++number) {
        const UINT unique = (number & 0xFFFFu) == 0 ? 1 : (number & 0xFFFFu);
        const std::u16string name = name_for(unique);
        if (name.size() >= MAX_PATH) {
            set_last_error(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        const std::string path = win::detail::system_path(name.c_str());
        // O_EXCL makes finding a free name and creating it one step; the empty file is left for
        // the caller.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            give(name);
            return unique;
        }
        // Any error other than a taken name stops the search at once.
        if (errno != EEXIST) {
            fail_path_errno(errno, path);
            return 0;
        }
    }
    // Every number tried was already taken.
    set_last_error(ERROR_FILE_EXISTS);
    return 0;
}

// The 8-bit forms.

namespace {

std::u16string ansi_path(LPCSTR path) { return win::AnsiToWide(path); }

}  // namespace

// Each 8-bit form rejects null itself before converting the name, then calls the wide form.
DWORD GetFileAttributesA(LPCSTR lpFileName)
{
    if (!lpFileName) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    return GetFileAttributesW(ansi_path(lpFileName).c_str());
}

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists)
{
    if (!lpExistingFileName || !lpNewFileName) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return CopyFileW(ansi_path(lpExistingFileName).c_str(), ansi_path(lpNewFileName).c_str(), bFailIfExists);
}

BOOL CreateDirectoryA(LPCSTR lpPathName, const void* lpSecurityAttributes)
{
    if (!lpPathName) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return CreateDirectoryW(ansi_path(lpPathName).c_str(), lpSecurityAttributes);
}

BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes)
{
    if (!lpFileName) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return SetFileAttributesW(ansi_path(lpFileName).c_str(), dwFileAttributes);
}

BOOL PathFileExistsA(LPCSTR pszPath)
{
    if (!pszPath) return FALSE;
    return PathFileExistsW(ansi_path(pszPath).c_str());
}

BOOL PathIsDirectoryA(LPCSTR pszPath)
{
    if (!pszPath) return FALSE;
    return PathIsDirectoryW(ansi_path(pszPath).c_str());
}

namespace {

// The 8-bit form of a name the system gave, or nothing when it has none.
std::optional<std::string> ansi_name(const std::u16string& wide)
{
    std::string ansi = win::WideToAnsi(wide);
    // The round trip through the 8-bit form must give the same text back. A name with a character
    // that form cannot hold gives nothing.
    if (win::AnsiToWide(ansi) != wide) return std::nullopt;
    return ansi;
}

#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#endif

}  // namespace

DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer)
{
    // The first call asks for the size, terminator included. The second fills a string that large
    // and returns the length without the terminator, which the resize keeps.
    const DWORD needed = GetTempPathW(0, nullptr);
    std::u16string wide(needed, u'\0');
    const DWORD length = GetTempPathW(needed, wide.data());
    wide.resize(length);
    const auto ansi = ansi_name(wide);
    if (!ansi) {
        set_last_error(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (!lpBuffer || nBufferLength <= ansi->size()) return static_cast<DWORD>(ansi->size() + 1);
    std::memcpy(lpBuffer, ansi->c_str(), ansi->size() + 1);
    return static_cast<DWORD>(ansi->size());
}

UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName)
{
    if (!lpPathName || !lpTempFileName) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string folder = ansi_path(lpPathName);
    const std::u16string prefix = lpPrefixString ? win::AnsiToWide(lpPrefixString) : std::u16string();
    // GetTempFileNameW refuses names of MAX_PATH characters or more, so this buffer holds any name
    // it gives back.
    char16_t wide[MAX_PATH] = {};
    const UINT unique = GetTempFileNameW(folder.c_str(), prefix.c_str(), uUnique, wide);
    if (unique == 0) return 0;
    // The folder and prefix came in Windows-1252, so the name has that form too; it is
    // no longer than MAX_PATH characters, as the buffer is.
    const std::string name = win::WideToAnsi(wide);
    // The copy is cut to MAX_PATH bytes, and the last byte of the buffer is always a terminator.
    std::memcpy(lpTempFileName, name.c_str(), std::min<size_t>(name.size() + 1, MAX_PATH));
    lpTempFileName[MAX_PATH - 1] = 0;
    return unique;
}

BOOL DeleteFileA(LPCSTR lpFileName)
{
    if (!lpFileName) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return DeleteFileW(ansi_path(lpFileName).c_str());
}

// No short names exist here. Once the path is found, it comes back unchanged, under the same
// buffer-size rule as GetTempPathW. memmove allows the output to be the input buffer.
DWORD GetShortPathNameW(LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer)
{
    if (!lpszLongPath) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (GetFileAttributesW(lpszLongPath) == INVALID_FILE_ATTRIBUTES) return 0;
    const std::u16string path(lpszLongPath, win::WideLength(lpszLongPath));
    if (!lpszShortPath || cchBuffer <= path.size()) return static_cast<DWORD>(path.size() + 1);
    std::memmove(lpszShortPath, path.c_str(), (path.size() + 1) * sizeof(char16_t));
    return static_cast<DWORD>(path.size());
}

// Works the same way on the bytes as given.
DWORD GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer)
{
    if (!lpszLongPath) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (GetFileAttributesA(lpszLongPath) == INVALID_FILE_ATTRIBUTES) return 0;
    const std::string path(lpszLongPath);
    if (!lpszShortPath || cchBuffer <= path.size()) return static_cast<DWORD>(path.size() + 1);
    std::memmove(lpszShortPath, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

// Finding files.

namespace {

// The platform turns a pattern's wildcards into these before matching: a "*" before a
// "." stops at the name's last dot, a "." before a wildcard (or at the end) also matches
// the end of a name without one, and a "?" before a dot or at the end may match nothing.
constexpr char16_t kDosStar = 0xE000;
constexpr char16_t kDosDot = 0xE001;
constexpr char16_t kDosQm = 0xE002;

// *.* becomes a plain *. In *.txt the star becomes the dos star. In file. the dot becomes the dos
// dot. In a?.c the ? becomes the dos question mark. A . or ? anywhere else stays as written.
std::u16string dos_pattern(std::u16string_view pattern)
{
    if (pattern == u"*.*") return u"*";
    std::u16string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char16_t c = pattern[i];
        const char16_t next = i + 1 < pattern.size() ? pattern[i + 1] : 0;
        if (c == u'*' && next == u'.')
            out.push_back(kDosStar);
        else if (c == u'.' && (next == u'*' || next == u'?' || next == 0))
            out.push_back(kDosDot);
        else if (c == u'?' && (next == u'.' || next == 0))
            out.push_back(kDosQm);
        else
            out.push_back(c);
    }
    return out;
}

// Walks the pattern once, keeping the set of name positions the pattern so far can reach; the name
// matches when its end is reachable at the close. Ordinary characters compare through fold_case.
// Take the dos star then .txt against a.b.txt: the star reaches 0 to 3, stopping at the last dot,
// index 3. The dot moves 3 to 4, and txt moves from 4 to 7, the end.
bool match_dos(std::u16string_view p, std::u16string_view n)
{
    const size_t lastDot = n.rfind(u'.');
    // reach[j]: the pattern consumed so far can end just before name position j.
    std::vector<char> reach(n.size() + 1, 0), next(n.size() + 1, 0);
    reach[0] = 1;
    for (const char16_t c : p) {
        std::fill(next.begin(), next.end(), 0);
        for (size_t j = 0; j <= n.size(); ++j) {
            if (!reach[j]) continue;
            switch (c) {
            case u'*':
                // * may take any run, the empty one included, so every later position becomes
                // reachable.
                for (size_t k = j; k <= n.size(); ++k) next[k] = 1;
                break;
            case kDosStar: {
                // Any run that does not take the last dot.
                const size_t limit = lastDot == std::u16string_view::npos || lastDot < j ? n.size() : lastDot;
                for (size_t k = j; k <= limit; ++k) next[k] = 1;
                break;
            }
            // The dos dot takes a real dot, or nothing at the end of the name.
            case kDosDot:
                if (j == n.size())
                    next[j] = 1;
                else if (n[j] == u'.')
                    next[j + 1] = 1;
                break;
            // The dos question mark takes one character that is not a dot, or nothing before a dot
            // or at the end.
            case kDosQm:
                if (j == n.size() || n[j] == u'.')
                    next[j] = 1;
                else
                    next[j + 1] = 1;
                break;
            case u'?':
                if (j < n.size()) next[j + 1] = 1;
                break;
            default:
                if (j < n.size() && win::detail::fold_case(n[j]) == win::detail::fold_case(c)) next[j + 1] = 1;
                break;
            }
        }
        reach.swap(next);
    }
    return reach[n.size()] != 0;
}

// written is the only time kept, and it fills all three times of the find data.
struct FoundEntry {
    std::u16string name;
    DWORD attributes = 0;
    uint64_t size = 0;
    FILETIME written{};
};

// Holds a snapshot taken when the search starts. next is the index the next call hands out, read
// and advanced under lock, so two threads on one handle never get the same entry.
class FindObject : public KernelObject {
public:
    explicit FindObject(std::vector<FoundEntry> entries) : KernelObject(ObjectKind::Find), entries(std::move(entries)) {}
    std::mutex lock;
    std::vector<FoundEntry> entries;
    size_t next = 0;
};

FILETIME to_filetime(const struct timespec& ts)
{
    // 100-nanosecond steps since 1601.
    const uint64_t ticks = (static_cast<uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull +
                           static_cast<uint64_t>(ts.tv_nsec) / 100;
    // A ts of 0 gives 11644473600 times 10,000,000, or 116444736000000000 ticks, split into low
    // and high halves.
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

// The matching entries of the pattern's folder, in the listing's order; nothing with the
// last error set when the folder cannot be read or nothing matches.
std::optional<std::vector<FoundEntry>> find_entries(LPCWSTR pattern, bool ansi)
{
    if (!pattern || !*pattern) {
        set_last_error(pattern ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    const std::u16string_view whole(pattern, win::WideLength(pattern));
    // The pattern is split at its last slash or backslash, so only the last part holds wildcards.
    // logs\*.txt lists logs with *.txt, a bare name lists the working folder, and /x lists the
    // root.
    const size_t cut = whole.find_last_of(u"/\\");
    const std::u16string folder(cut == std::u16string_view::npos ? u"." : cut == 0 ? u"/" : whole.substr(0, cut));
    const std::u16string last(cut == std::u16string_view::npos ? whole : whole.substr(cut + 1));
    const std::string folderPath = win::detail::system_path(folder.c_str());
    DIR* dir = opendir(folderPath.c_str());
    if (!dir) {
        // Any failure to open the folder is reported as ERROR_PATH_NOT_FOUND.
        set_last_error(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    const std::u16string dosPattern = dos_pattern(last);
    // A pattern that matches everything skips the matcher; . and .. come back like any other
    // entry.
    const bool everything = dosPattern == u"*";
    const int folderFd = dirfd(dir);
    std::vector<FoundEntry> entries;
    while (const dirent* entry = readdir(dir)) {
        // Names that are not valid UTF-8, or that are MAX_PATH characters or longer, are left out.
        // For the 8-bit calls, so are names with no exact 8-bit form.
        const auto name = win::Utf8ToWideExact(entry->d_name);
        if (!name || name->size() >= MAX_PATH) continue;
        if (ansi && win::AnsiToWide(win::WideToAnsi(*name)) != *name) continue;
        if (!everything && !match_dos(dosPattern, *name)) continue;
        FoundEntry found;
        found.name = *name;
        // Looked up beside the open folder, not by the whole path again, and followed only
        // when it is a link: a listing costs one lookup of one name per entry.
        struct stat st {};
        bool known = fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (known && S_ISLNK(st.st_mode)) {
            // A link is flagged, so that a walk of folders can keep out of loops.
            found.attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
            known = fstatat(folderFd, entry->d_name, &st, 0) == 0;
        }
        // A link to nothing stays unknown: it keeps only the reparse flag, with size 0 and a zero
        // time.
        if (known) {
            if (S_ISDIR(st.st_mode)) found.attributes |= FILE_ATTRIBUTE_DIRECTORY;
            if (!(st.st_mode & S_IWUSR)) found.attributes |= FILE_ATTRIBUTE_READONLY;
            found.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
            found.written = to_filetime(st.st_mtim);
        }
        if (found.attributes == 0) found.attributes = FILE_ATTRIBUTE_NORMAL;
        entries.push_back(std::move(found));
    }
    closedir(dir);
    if (entries.empty()) {
        set_last_error(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    return entries;
}

// Clears the whole structure first, which also leaves the name buffer zeroed for the 8-bit fill.
template <typename Data>
void fill_common(const FoundEntry& entry, Data* data)
{
    *data = Data{};
    data->dwFileAttributes = entry.attributes;
    data->ftCreationTime = entry.written;
    data->ftLastAccessTime = entry.written;
    data->ftLastWriteTime = entry.written;
    data->nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(entry.size & 0xFFFFFFFFu);
}

void fill(const FoundEntry& entry, WIN32_FIND_DATAW* data)
{
    fill_common(entry, data);
    // The terminator is copied too; find_entries keeps names under MAX_PATH characters.
    std::memcpy(data->cFileName, entry.name.c_str(), (entry.name.size() + 1) * sizeof(char16_t));
}

void fill(const FoundEntry& entry, WIN32_FIND_DATAA* data)
{
    fill_common(entry, data);
    const std::string name = win::WideToAnsi(entry.name);
    // No terminator is copied: the zeroed buffer ends the name, which is cut to MAX_PATH - 1
    // bytes.
    std::memcpy(data->cFileName, name.c_str(), std::min<size_t>(name.size(), MAX_PATH - 1));
}

// The first entry is filled at once and the handle keeps the rest, starting at index 1.
template <typename Data>
HANDLE find_first(LPCWSTR pattern, Data* data, bool ansi)
{
    if (!data) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto entries = find_entries(pattern, ansi);
    if (!entries) return INVALID_HANDLE_VALUE;
    auto find = std::make_shared<FindObject>(std::move(*entries));
    fill(find->entries[0], data);
    find->next = 1;
    return win::detail::insert_handle(find);
}

template <typename Data>
BOOL find_next(HANDLE handle, Data* data)
{
    auto find = win::detail::lookup_as<FindObject>(handle, ObjectKind::Find);
    if (!find) return FALSE;
    if (!data) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard guard(find->lock);
    // Past the last entry the call fails with ERROR_NO_MORE_FILES, and the handle stays open until
    // FindClose.
    if (find->next >= find->entries.size()) {
        set_last_error(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    fill(find->entries[find->next++], data);
    return TRUE;
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR lpFileName, WIN32_FIND_DATAA* lpFindFileData)
{
    if (!lpFileName) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return find_first(ansi_path(lpFileName).c_str(), lpFindFileData, true);
}

BOOL FindNextFileA(HANDLE hFindFile, WIN32_FIND_DATAA* lpFindFileData) { return find_next(hFindFile, lpFindFileData); }

HANDLE FindFirstFileW(LPCWSTR lpFileName, WIN32_FIND_DATAW* lpFindFileData)
{
    return find_first(lpFileName, lpFindFileData, false);
}

BOOL FindNextFileW(HANDLE hFindFile, WIN32_FIND_DATAW* lpFindFileData) { return find_next(hFindFile, lpFindFileData); }

// The kind check keeps FindClose from closing a handle of any other kind.
BOOL FindClose(HANDLE hFindFile)
{
    if (!win::detail::lookup_as<FindObject>(hFindFile, ObjectKind::Find)) return FALSE;
    return CloseHandle(hFindFile);
}

namespace win {

// Matches by the same rules as the find calls, without touching the file system.
bool MatchFilePattern(std::u16string_view pattern, std::u16string_view name)
{
    return match_dos(dos_pattern(pattern), name);
}

}  // namespace win

namespace win {

// Normalises the path as CreateFileW does, drops any failure armed on that path, and arms the new
// one unless error is 0, so 0 disarms it. A folder's path arms a failure for the next write to any
// file directly inside it.
void FailNextWrite(std::u16string_view path, DWORD error)
{
    const std::u16string text(path);
    const std::string normal = normal_path(win::detail::system_path(text.c_str()));
    std::lock_guard guard(g_armedLock);
    g_armed.erase(std::remove_if(g_armed.begin(), g_armed.end(),
                                 [&](const ArmedWriteFailure& a) { return a.path == normal; }),
                  g_armed.end());
    if (error) g_armed.push_back(ArmedWriteFailure{normal, error});
}

// Disarms every path at once.
void ClearWriteFailures()
{
    std::lock_guard guard(g_armedLock);
    g_armed.clear();
}

}  // namespace win
