// Files: the system error codes callers turn into their own, the platform's creation
// dispositions, and share modes within the process.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "testing/support.h"
#include "win/file.h"
#include "win/sync.h"
#include "win/text.h"

namespace {

void write_text(const std::filesystem::path& path, const std::string& text)
{
    // Binary mode keeps the bytes exact, so the comparisons of content see no newline translation.
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Several errno values share one code, and an errno outside the table, such as 123456, falls back
// to ERROR_GEN_FAILURE.
TEST(ErrnoToWin32, MapsTheCodesCallersTestFor)
{
    const struct {
        int err;
        DWORD code;
    } table[] = {
        {0, ERROR_SUCCESS},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {EISDIR, ERROR_ACCESS_DENIED},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {ENOSPC, ERROR_DISK_FULL},
        {EDQUOT, ERROR_DISK_FULL},
        {EROFS, ERROR_WRITE_PROTECT},
        {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
        {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {EEXIST, ERROR_FILE_EXISTS},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {EBADF, ERROR_INVALID_HANDLE},
        {EINVAL, ERROR_INVALID_PARAMETER},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
        {EXDEV, ERROR_NOT_SAME_DEVICE},
        {ETXTBSY, ERROR_SHARING_VIOLATION},
        {EAGAIN, ERROR_LOCK_VIOLATION},
        {EIO, ERROR_GEN_FAILURE},
        {EPIPE, ERROR_BROKEN_PIPE},
        {123456, ERROR_GEN_FAILURE},
    };
    for (const auto& row : table) EXPECT_EQ(row.code, ErrnoToWin32(row.err)) << "errno " << row.err;
}

// Each test gets its own temporary folder; wide() turns a name inside it into a UTF-16 path, and
// open() passes no security attributes and no template.
class FileTest : public ::testing::Test {
protected:
    qeltest::TempDir dir;
    std::u16string wide(const std::string& name) const { return dir.wide(name); }
    HANDLE open(const std::string& name, DWORD access, DWORD share, DWORD disposition)
    {
        return CreateFileW(wide(name).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
};

// The cases run in order against one folder and share the file "old". Because CREATE_ALWAYS
// empties it, that case rewrites it afterwards so that later cases still find "old bytes".
TEST_F(FileTest, DispositionsAsThePlatform)
{
    write_text(dir / "old", "old bytes");
    struct {
        const char* name;
        const char* file;
        DWORD disposition;
        bool opens;
        DWORD error;  // the last error after the call
        const char* contentAfter;
    } cases[] = {
        {"create new over a file", "old", CREATE_NEW, false, ERROR_FILE_EXISTS, "old bytes"},
        {"open existing", "old", OPEN_EXISTING, true, ERROR_SUCCESS, "old bytes"},
        {"open always, there", "old", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old bytes"},
        {"create always, there", "old", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        {"open existing, missing", "none", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"truncate existing, missing", "none", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"in a missing folder", "no/such", OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND, nullptr},
        {"open always, new", "new1", OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
        {"create new", "new2", CREATE_NEW, true, ERROR_SUCCESS, ""},
        {"unknown disposition", "old", 9, false, ERROR_INVALID_PARAMETER, "old bytes"},
    };
    for (const auto& c : cases) {
        // A value no call sets, so a disposition that succeeds must itself clear the last error to
        // ERROR_SUCCESS to pass.
        SetLastError(12345);
        HANDLE h = open(c.file, GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
        EXPECT_EQ(c.opens, h != INVALID_HANDLE_VALUE) << c.name;
        EXPECT_EQ(c.error, GetLastError()) << c.name;
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        // A null contentAfter marks a file that must not exist, so its content is not read.
        if (c.contentAfter) {
            EXPECT_EQ(c.contentAfter, read_text(dir / c.file)) << c.name;
        }
        if (std::string(c.name) == "create always, there") write_text(dir / "old", "old bytes");
    }

    write_text(dir / "old", "old bytes");
    HANDLE h = open("old", GENERIC_WRITE, 0, TRUNCATE_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    CloseHandle(h);
    EXPECT_EQ("", read_text(dir / "old"));
    // TRUNCATE_EXISTING with read-only access must be refused, even though the file exists.
    EXPECT_EQ(INVALID_HANDLE_VALUE, open("old", GENERIC_READ, 0, TRUNCATE_EXISTING)) << "truncating needs write access";
}

TEST_F(FileTest, ReadWriteSeekAndSize)
{
    HANDLE h = open("data", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(h, "0123456789", 10, &done, nullptr));
    EXPECT_EQ(10u, done);
    EXPECT_EQ(10u, GetFileSize(h, nullptr));

    LARGE_INTEGER to{}, at{};
    // Moving -4 from the end of the 10-byte file lands at 6, so the next read can return only
    // "6789".
    to.QuadPart = -4;
    EXPECT_TRUE(SetFilePointerEx(h, to, &at, FILE_END));
    EXPECT_EQ(6, at.QuadPart);
    char buffer[16] = {};
    EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(4u, done) << "a read past the end gives what there is";
    EXPECT_EQ("6789", std::string(buffer, 4));
    EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(0u, done) << "at the end: success with no bytes";

    // 10 - 11 = -1, a position before the start, so the seek fails with ERROR_NEGATIVE_SEEK.
    to.QuadPart = -11;
    SetLastError(0);
    EXPECT_FALSE(SetFilePointerEx(h, to, &at, FILE_END));
    EXPECT_EQ(DWORD(ERROR_NEGATIVE_SEEK), GetLastError());
    // SetFilePointer returns the new low position, 3, and SetEndOfFile cuts the file there, which
    // leaves "012".
    EXPECT_EQ(3u, SetFilePointer(h, 3, nullptr, FILE_BEGIN));
    EXPECT_TRUE(SetEndOfFile(h));
    LARGE_INTEGER size{};
    EXPECT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(3, size.QuadPart);
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_GE(FileHandleToFd(h), 0);
    CloseHandle(h);
    EXPECT_EQ("012", read_text(dir / "data"));
    // Once a handle is closed, it no longer maps to a descriptor.
    EXPECT_EQ(-1, FileHandleToFd(h));
}

// Both handles share reading and writing, so the second open succeeds and every failure comes from
// the access of the handle that is used. done starts at 99 to show that a refused write resets it
// to 0.
TEST_F(FileTest, AccessIsCheckedPerHandle)
{
    write_text(dir / "data", "abc");
    HANDLE reader = open("data", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    DWORD done = 99;
    SetLastError(0);
    EXPECT_FALSE(WriteFile(reader, "x", 1, &done, nullptr));
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_EQ(0u, done);
    HANDLE writer = open("data", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    char c;
    SetLastError(0);
    EXPECT_FALSE(ReadFile(writer, &c, 1, &done, nullptr));
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    CloseHandle(reader);
    CloseHandle(writer);

    SetLastError(0);
    EXPECT_FALSE(ReadFile(reader, &c, 1, &done, nullptr)) << "closed handle";
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_FALSE(ReadFile(event, &c, 1, &done, nullptr)) << "not a file";
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
    // Waiting on a closed file handle fails, just as reading from it does.
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(reader, 0));
    CloseHandle(event);
}

TEST_F(FileTest, ShareModesBetweenHandles)
{
    constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = GENERIC_READ | GENERIC_WRITE;
    constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SRW = FILE_SHARE_READ | FILE_SHARE_WRITE;
    // The second open succeeds only if the first handle's share mode allows the second's access
    // and the second's share mode allows the first's access. For example, in row 2 the first
    // shares only reading and the second asks to write, so it is refused. An access of 0 needs
    // nothing from anyone.
    const struct {
        DWORD access1, share1, access2, share2;
        bool secondOpens;
    } table[] = {
        {R, SR, R, SR, true},     // readers who let others read
        {R, 0, R, SRW, false},    // the first lets nobody in
        {R, SR, W, SRW, false},   // writing is not shared by the first
        {R, SRW, W, SRW, true},   // ... unless it is
        {R, SRW, R, 0, false},    // the second would exclude the first's reading
        {W, SRW, R, SR, false},   // the second would exclude the first's writing
        {W, SRW, R, SW, true},    // the second lets the first write, and reads shared
        {RW, SRW, RW, SRW, true}, // everybody shares everything
        {0, 0, RW, 0, true},      // a handle without access is in nobody's way...
        {RW, 0, 0, 0, true},      // ... and nothing is in its way
    };
    write_text(dir / "shared", "bytes");
    for (size_t i = 0; i < std::size(table); ++i) {
        const auto& row = table[i];
        // Each row opens both handles fresh and closes them, so the rows do not affect one
        // another.
        HANDLE first = open("shared", row.access1, row.share1, OPEN_EXISTING);
        ASSERT_NE(INVALID_HANDLE_VALUE, first) << "row " << i;
        SetLastError(0);
        HANDLE second = open("shared", row.access2, row.share2, OPEN_EXISTING);
        EXPECT_EQ(row.secondOpens, second != INVALID_HANDLE_VALUE) << "row " << i;
        if (second != INVALID_HANDLE_VALUE)
            CloseHandle(second);
        else
            EXPECT_EQ(DWORD(ERROR_SHARING_VIOLATION), GetLastError()) << "row " << i;
        CloseHandle(first);
    }
}

TEST_F(FileTest, RefusedOpenTruncatesNothingAndClosingLetsOthersIn)
{
    write_text(dir / "held", "precious");
    HANDLE holder = open("held", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    // The same file through another spelling of its path is still the same file.
    const std::u16string other = dir.wide("") + u"\\.\\held";
    HANDLE writer = CreateFileW(other.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    // The holder shares only reading, so the write open is refused. It is refused before
    // CREATE_ALWAYS can truncate, which the unchanged content shows.
    EXPECT_EQ(INVALID_HANDLE_VALUE, writer);
    EXPECT_EQ(DWORD(ERROR_SHARING_VIOLATION), GetLastError());
    EXPECT_EQ("precious", read_text(dir / "held"));
    CloseHandle(holder);
    // The same call succeeds once the holder is closed, so nothing is left holding the file.
    writer = CreateFileW(other.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, writer);
    CloseHandle(writer);
}

TEST_F(FileTest, FolderCannotBeOpenedAsAFile)
{
    std::filesystem::create_directory(dir / "folder");
    for (DWORD access : {DWORD(GENERIC_READ), DWORD(GENERIC_WRITE)}) {
        SetLastError(0);
        // Reading or writing a folder as a file is refused with ERROR_ACCESS_DENIED.
        EXPECT_EQ(INVALID_HANDLE_VALUE, open("folder", access, 0, OPEN_EXISTING));
        EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    }
}

TEST_F(FileTest, FullDiskIsReportedAsSuch)
{
    // /dev/full fails every write for lack of space; the test skips on systems without it.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    HANDLE h = CreateFileW(u"/dev/full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD done = 0;
    SetLastError(0);
    EXPECT_FALSE(WriteFile(h, "x", 1, &done, nullptr));
    EXPECT_EQ(DWORD(ERROR_DISK_FULL), GetLastError());
    CloseHandle(h);
}

TEST_F(FileTest, MoveCopyDeleteAndFolders)
{
    write_text(dir / "a", "A");
    write_text(dir / "b", "B");
    SetLastError(0);
    // Without MOVEFILE_REPLACE_EXISTING, moving onto an existing file fails. With it, "b" takes
    // A's content and "a" is gone, so a second move finds no source.
    EXPECT_FALSE(MoveFileExW(wide("a").c_str(), wide("b").c_str(), 0));
    EXPECT_EQ(DWORD(ERROR_ALREADY_EXISTS), GetLastError());
    EXPECT_TRUE(MoveFileExW(wide("a").c_str(), wide("b").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ("A", read_text(dir / "b"));
    EXPECT_FALSE(MoveFileExW(wide("a").c_str(), wide("c").c_str(), 0));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());

    // With TRUE for failing if the target exists, the first copy succeeds only because "c" is new,
    // and the next copy is refused with ERROR_FILE_EXISTS. FALSE overwrites.
    EXPECT_TRUE(CopyFileW(wide("b").c_str(), wide("c").c_str(), TRUE));
    EXPECT_EQ("A", read_text(dir / "c"));
    write_text(dir / "b", "BB");
    EXPECT_FALSE(CopyFileW(wide("b").c_str(), wide("c").c_str(), TRUE));
    EXPECT_EQ(DWORD(ERROR_FILE_EXISTS), GetLastError());
    EXPECT_TRUE(CopyFileW(wide("b").c_str(), wide("c").c_str(), FALSE));
    EXPECT_EQ("BB", read_text(dir / "c"));

    EXPECT_EQ(DWORD(FILE_ATTRIBUTE_NORMAL), GetFileAttributesW(wide("c").c_str()));
    EXPECT_TRUE(DeleteFileW(wide("c").c_str()));
    // After deleting, a query of the attributes also sets ERROR_FILE_NOT_FOUND, and so does
    // deleting again.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(wide("c").c_str()));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_FALSE(DeleteFileW(wide("c").c_str()));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());

    EXPECT_TRUE(CreateDirectoryW(wide("sub").c_str(), nullptr));
    EXPECT_EQ(DWORD(FILE_ATTRIBUTE_DIRECTORY), GetFileAttributesW(wide("sub").c_str()));
    EXPECT_FALSE(CreateDirectoryW(wide("sub").c_str(), nullptr));
    EXPECT_EQ(DWORD(ERROR_ALREADY_EXISTS), GetLastError());
    // A missing parent gives ERROR_PATH_NOT_FOUND; the folder is not created.
    EXPECT_FALSE(CreateDirectoryW(wide("none/sub").c_str(), nullptr));
    EXPECT_EQ(DWORD(ERROR_PATH_NOT_FOUND), GetLastError());
    write_text(dir / "sub" / "f", "");
    EXPECT_FALSE(RemoveDirectoryW(wide("sub").c_str()));
    EXPECT_EQ(DWORD(ERROR_DIR_NOT_EMPTY), GetLastError());
    EXPECT_FALSE(DeleteFileW(wide("sub").c_str()));
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError()) << "a folder is not deleted as a file";
    // A backslash in a wide path works as a separator.
    EXPECT_TRUE(DeleteFileW((wide("sub") + u"\\f").c_str()));
    EXPECT_TRUE(RemoveDirectoryW(wide("sub").c_str()));
}

TEST_F(FileTest, TempFileNamesAreCreatedExclusively)
{
    std::set<std::u16string> names;
    std::set<UINT> numbers;
    // Twenty calls with number 0 must each choose a new number and create an empty file. Only
    // "tmp", the first three letters of "tmpfile", starts the file name.
    for (int i = 0; i < 20; ++i) {
        WCHAR name[MAX_PATH] = {};
        const UINT number = GetTempFileNameW(dir.wide("").c_str(), u"tmpfile", 0, name);
        ASSERT_NE(0u, number);
        numbers.insert(number);
        names.insert(name);
        const std::string path = win::PathToUtf8(name);
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
        EXPECT_EQ(0u, std::filesystem::file_size(path));
        EXPECT_EQ("tmp", std::filesystem::path(path).filename().string().substr(0, 3)) << "three letters of the prefix";
    }
    EXPECT_EQ(20u, names.size());
    EXPECT_EQ(20u, numbers.size());

    // A number chosen by the caller only names a file.
    WCHAR name[MAX_PATH] = {};
    // A caller's number comes back as given, and no file is created. The name is the prefix, the
    // number in hex and ".tmp", so 0xABC gives "xABC.tmp".
    EXPECT_EQ(0xABCu, GetTempFileNameW(dir.wide("").c_str(), u"x", 0xABC, name));
    EXPECT_FALSE(std::filesystem::exists(win::PathToUtf8(name)));
    EXPECT_EQ(dir.wide("xABC.tmp"), std::u16string(name));

    SetLastError(0);
    // A missing folder makes the call return 0 with ERROR_DIRECTORY.
    EXPECT_EQ(0u, GetTempFileNameW(dir.wide("missing").c_str(), u"x", 0, name));
    EXPECT_EQ(DWORD(ERROR_DIRECTORY), GetLastError());
}

TEST(TempPath, EndsWithASeparatorAndReportsTheSizeNeeded)
{
    // A size query counts the terminating null. A large enough buffer gets the length without it,
    // ending in '/'. A buffer one short gets the needed size again.
    const DWORD needed = GetTempPathW(0, nullptr);
    ASSERT_GT(needed, 1u);
    std::u16string buffer(needed, u'#');
    EXPECT_EQ(needed - 1, GetTempPathW(needed, buffer.data()));
    EXPECT_EQ(u'/', buffer[needed - 2]);
    EXPECT_EQ(u'\0', buffer[needed - 1]);
    EXPECT_EQ(needed, GetTempPathW(needed - 1, buffer.data()));
}

TEST_F(FileTest, TheReadOnlyAttributeIsTheWritePermissionAndNothingElse)
{
    const std::string path = (dir / "custom.dot").string();
    std::ofstream(path) << "x";
    struct Case {
        mode_t before;
        DWORD attributes;
        mode_t after;
    };
    // READONLY removes every write bit (0664 becomes 0444). Without READONLY, only the owner's
    // write bit is added (0550 becomes 0750, 0 becomes 0200). Other bits are kept.
    const Case cases[] = {
        {0644, FILE_ATTRIBUTE_READONLY, 0444},
        {0664, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL, 0444},
        {0550, 0, 0750},
        {0444, FILE_ATTRIBUTE_NORMAL, 0644},
        // Bits the system does not keep change nothing.
        {0640, 0x2u /* hidden */ | 0x20u /* archive */, 0640},
        {0, 0, 0200},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(0, chmod(path.c_str(), c.before));
        EXPECT_TRUE(SetFileAttributesA(path.c_str(), c.attributes)) << std::oct << c.before;
        struct stat st {};
        ASSERT_EQ(0, stat(path.c_str(), &st));
        // The mask 07777 drops the file-type bits, leaving only the permission bits to compare.
        EXPECT_EQ(c.after, st.st_mode & 07777) << std::oct << c.before << " " << c.attributes;
        // The READONLY bit read back depends only on the owner's write bit.
        EXPECT_EQ((c.after & 0200) ? 0u : DWORD(FILE_ATTRIBUTE_READONLY),
                  GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY);
    }
    SetLastError(0);
    EXPECT_FALSE(SetFileAttributesA((dir / "missing").string().c_str(), 0));
    EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_FALSE(SetFileAttributesA(nullptr, 0));

    EXPECT_TRUE(PathFileExistsA(path.c_str()));
    EXPECT_TRUE(PathFileExistsA(dir.path().string().c_str()));
    EXPECT_FALSE(PathFileExistsA((dir / "missing").string().c_str()));
    // An empty path and a null path both count as not existing.
    EXPECT_FALSE(PathFileExistsA(""));
    EXPECT_FALSE(PathFileExistsA(nullptr));
}

TEST_F(FileTest, TheEightBitTempCallsNameWhatTheWideOnesDo)
{
    const DWORD needed = GetTempPathA(0, nullptr);
    ASSERT_GT(needed, 1u);
    std::string folder(needed, '#');
    EXPECT_EQ(needed - 1, GetTempPathA(needed, folder.data()));
    // The length returned excludes the null, so the resize drops it and the string can be compared
    // with the wide result.
    folder.resize(needed - 1);
    std::u16string wide(GetTempPathW(0, nullptr), u'\0');
    // The wide buffer is sized by a size query and then cut to the returned length, which drops
    // its terminator.
    wide.resize(GetTempPathW(static_cast<DWORD>(wide.size()), wide.data()));
    EXPECT_EQ(win::WideToUtf8(wide), folder);
    EXPECT_EQ(needed, GetTempPathA(needed - 1, folder.data()));

    // A folder named in Windows-1252: "\xE9" is e acute.
    const std::string accented = (dir / "caf\xC3\xA9").string();
    std::filesystem::create_directory(accented);
    // The folder is created under its UTF-8 name but passed to the 8-bit call in the 8-bit
    // encoding. The returned name must keep that spelling, and converting it back must find the
    // new file.
    const std::string ansiFolder = dir.path().string() + "/caf\xE9";
    char name[MAX_PATH] = {};
    const UINT number = GetTempFileNameA(ansiFolder.c_str(), "tav", 0, name);
    ASSERT_NE(0u, number);
    EXPECT_EQ(0u, std::string(name).find(ansiFolder + "/tav"));
    EXPECT_TRUE(std::filesystem::exists(win::PathToUtf8(win::AnsiToWide(name).c_str())));
    EXPECT_TRUE(DeleteFileA(name));
    EXPECT_FALSE(PathFileExistsA(name));
    // A missing folder and a null folder both return 0.
    EXPECT_EQ(0u, GetTempFileNameA((dir / "missing").string().c_str(), "tav", 0, name));
    EXPECT_EQ(0u, GetTempFileNameA(nullptr, "tav", 0, name));
}

// The paths are resolved as text. "." and ".." are removed, ".." above the root stays at the root,
// backslashes become '/', and a relative path is joined to the current folder. For example,
// "/tmp/a/../b/./c.img" gives "/tmp/b/c.img".
TEST(GetFullPathName, ResolvesTheTextOfAPath)
{
    char cwd[4096];
    ASSERT_NE(nullptr, ::getcwd(cwd, sizeof cwd));
    const std::u16string here = win::Utf8ToWide(cwd);
    const struct {
        const char16_t* given;
        std::u16string full;
        const char16_t* filePart;  // null: none
    } table[] = {
        {u"/tmp/a/../b/./c.img", u"/tmp/b/c.img", u"c.img"},
        {u"/tmp\\drop\\", u"/tmp/drop/", nullptr},
        {u"/../..", u"/", nullptr},
        {u"rel/x.jpg", here + u"/rel/x.jpg", u"x.jpg"},
    };
    for (const auto& row : table) {
        char16_t buffer[MAX_PATH];
        // filePart starts pointing at the buffer, so the test can tell when the call sets it to
        // null for a path that ends in a separator or is the root.
        LPWSTR filePart = buffer;
        const DWORD n = GetFullPathNameW(row.given, MAX_PATH, buffer, &filePart);
        // The count returned excludes the terminating null.
        ASSERT_EQ(row.full.size(), n) << win::WideToUtf8(row.given);
        EXPECT_EQ(row.full, std::u16string(buffer));
        if (row.filePart)
            EXPECT_EQ(std::u16string(row.filePart), std::u16string(filePart ? filePart : u"?"));
        else
            EXPECT_EQ(nullptr, filePart);
    }
    // Too small a buffer is told the size needed; no name is an error.
    char16_t small[4];
    // "/tmp/x/c.img" has 12 characters, so a buffer that is too small is told 13, which includes
    // the null.
    EXPECT_EQ(13u, GetFullPathNameW(u"/tmp/x/c.img", 4, small, nullptr));
    SetLastError(0);
    EXPECT_EQ(0u, GetFullPathNameW(u"", MAX_PATH, small, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME), GetLastError());
}

}  // namespace
