// The 8-bit file calls and finding files with the platform's wildcards.
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "testing/support.h"
#include "win/file.h"
#include "win/sync.h"
#include "win/text.h"

namespace {

// Writes in binary so the file's size is exactly the text's byte count; the default "x" gives the
// one-byte size checked for d.bmp.
void touch(const std::filesystem::path& path, const std::string& text = "x")
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_all(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the file's raw bytes, used to tell whether a copy overwrote its target.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file names the A form finds for a pattern (Windows-1252), "." and ".." left out.
std::set<std::string> find_a(const std::string& pattern)
{
    // An empty set comes back both when nothing matches and when the search fails; the tests of
    // error codes call FindFirstFileA directly.
    std::set<std::string> names;
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = data.cFileName;
        if (name != "." && name != "..") names.insert(name);
    } while (FindNextFileA(find, &data));
    // Once the enumeration stops, the last error must be ERROR_NO_MORE_FILES, which shows it ran
    // out of entries rather than failing part way.
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_FILES), GetLastError());
    EXPECT_TRUE(FindClose(find));
    return names;
}

TEST(FilePattern, MatchesAsThePlatformDoes)
{
    // Each row matches a pattern against a bare name, with no file on disk, and gives the expected
    // answer.
    const struct {
        const char16_t* pattern;
        const char16_t* name;
        bool match;
    } table[] = {
        // "*.*g": a dot somewhere and the letter g at the end.
        {u"*.*g", u"a.jpg", true},
        {u"*.*g", u"b.img", true},
        {u"*.*g", u"x.png", true},
        {u"*.*g", u"A.JPG", true},
        {u"*.*g", u"a.b.cg", true},
        {u"*.*g", u".g", true},
        {u"*.*g", u"noext", false},
        {u"*.*g", u"noextg", false},
        {u"*.*g", u"a.jpeg", true},
        {u"*.*g", u"a.gif", false},
        {u"*.*g", u"a.g.x", false},
        {u"*.seq", u"C.SEQ", true},
        {u"*.dot", u"Report.dotx", false},
        {u"*.bmp", u"d.bmp.bak", false},
        {u"*.pal", u"a.b.pal", true},
        // "*.*" and a pattern ending in ".*" also take names without a dot.
        {u"*.*", u"noext", true},
        {u"*.*", u"a.b", true},
        {u"x.*", u"x", true},
        {u"x.*", u"x.txt", true},
        {u"x.*", u"xy", false},
        // "*." takes only names without a dot.
        {u"*.", u"noext", true},
        {u"*.", u"a.b", false},
        // A "?" before a dot may stand for nothing; elsewhere it is one character.
        {u"a?.txt", u"ab.txt", true},
        {u"a?.txt", u"a.txt", true},
        {u"a?.txt", u"abc.txt", false},
        {u"?b", u"ab", true},
        {u"?b", u"b", false},
        {u"*", u"anything.at.all", true},
    };
    for (const auto& row : table) {
        // Both strings are printed as UTF-8 so a failing row can be identified.
        EXPECT_EQ(row.match, win::MatchFilePattern(row.pattern, row.name))
            << win::WideToUtf8(row.pattern) << " / " << win::WideToUtf8(row.name);
    }
}

TEST(FindFile, FindsTheMatchingEntriesOfAFolder)
{
    qeltest::TempDir dir;
    for (const char* name : {"a.jpg", "b.img", "c.seq", "d.bmp", "noext", "x.png"}) touch(dir / name);
    std::filesystem::create_directory(dir / "sub.img");
    const std::string folder = dir.path().string();

    // "*.*g" also takes the folder sub.img, so the search returns folders as well as files; noext,
    // c.seq and d.bmp do not end in g and are left out.
    EXPECT_EQ((std::set<std::string>{"a.jpg", "b.img", "sub.img", "x.png"}), find_a(folder + "/*.*g"));
    // A backslash separates as well.
    EXPECT_EQ((std::set<std::string>{"c.seq"}), find_a(folder + "\\*.seq"));

    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA((folder + "/d.bmp").c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    EXPECT_STREQ("d.bmp", data.cFileName);
    // d.bmp was written with touch's default of one byte.
    EXPECT_EQ(1u, data.nFileSizeLow);
    EXPECT_EQ(0u, data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    // A name without wildcards matches at most one entry, so the next call at once reports no more
    // files.
    EXPECT_FALSE(FindNextFileA(find, &data));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_FILES), GetLastError());
    EXPECT_TRUE(FindClose(find));
    // A handle is no good once closed: a second close fails and sets ERROR_INVALID_HANDLE.
    EXPECT_FALSE(FindClose(find));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());

    find = FindFirstFileA((folder + "/sub.*").c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    EXPECT_NE(0u, data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    FindClose(find);
}

TEST(FindFile, NothingFoundAndNoFolderAreTold)
{
    qeltest::TempDir dir;
    touch(dir / "a.txt");
    WIN32_FIND_DATAA data{};
    // No match in an existing folder and a missing folder are told apart: ERROR_FILE_NOT_FOUND for
    // the first, ERROR_PATH_NOT_FOUND for the second.
    EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileA((dir.path().string() + "/*.dot").c_str(), &data));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileA((dir.path().string() + "/missing/*.*").c_str(), &data));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
    // A null pattern and a null result struct are both refused with INVALID_HANDLE_VALUE.
    EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileA(nullptr, &data));
    EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileA("*.*", nullptr));
    EXPECT_FALSE(FindNextFileA(nullptr, &data));
}

TEST(FindFile, EightBitNamesAreWindows1252)
{
    qeltest::TempDir dir;
    touch(dir / "caf\xC3\xA9.jpg");        // "café" in UTF-8 on disk
    touch(dir / "\xE4\xB8\xAD.jpg");       // a character Windows-1252 has not
    const std::string folder = dir.path().string();
    // The A form turns the on-disk UTF-8 name into Windows-1252, so the two bytes C3 A9 become the
    // single byte E9. A name with a character that code page lacks is left out of the A results.
    EXPECT_EQ((std::set<std::string>{"caf\xE9.jpg"}), find_a(folder + "/*.jpg"));

    WIN32_FIND_DATAW wide{};
    // The W form sees both names, in UTF-16.
    HANDLE find = FindFirstFileW(win::Utf8ToWide(folder + "/*.jpg").c_str(), &wide);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    std::set<std::u16string> names{wide.cFileName};
    while (FindNextFileW(find, &wide)) names.insert(wide.cFileName);
    FindClose(find);
    EXPECT_EQ((std::set<std::u16string>{u"caf\u00E9.jpg", u"\u4E2D.jpg"}), names);

    // The A calls take the same names.
    const std::string source = folder + "/caf\xE9.jpg";
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(source.c_str()));
    // A names go the other way on the way in: each E9 becomes C3 A9 on disk, as the exists check
    // shows.
    ASSERT_TRUE(CopyFileA(source.c_str(), (folder + "/copie \xE9t\xE9.jpg").c_str(), TRUE));
    EXPECT_TRUE(std::filesystem::exists(dir / "copie \xC3\xA9t\xC3\xA9.jpg"));
    ASSERT_TRUE(CreateDirectoryA((folder + "/dossier \xE9").c_str(), nullptr));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "dossier \xC3\xA9"));
}

TEST(FileA, CopyKeepsWhatIsThereAndRefusesFolders)
{
    qeltest::TempDir dir;
    touch(dir / "a.dot", "new");
    touch(dir / "b.dot", "old");
    const std::string a = (dir / "a.dot").string();
    const std::string b = (dir / "b.dot").string();

    // When the third argument is TRUE and the target exists, the copy is refused and b.dot keeps
    // its old bytes; FALSE overwrites it.
    EXPECT_FALSE(CopyFileA(a.c_str(), b.c_str(), TRUE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), GetLastError());
    EXPECT_EQ("old", read_all(dir / "b.dot"));
    EXPECT_TRUE(CopyFileA(a.c_str(), b.c_str(), FALSE));
    EXPECT_EQ("new", read_all(dir / "b.dot"));

    std::filesystem::create_directory(dir / "folder.dot");
    // A folder given as the source is refused with ERROR_ACCESS_DENIED, and no target is left
    // behind.
    EXPECT_FALSE(CopyFileA((dir / "folder.dot").string().c_str(), (dir / "c.dot").string().c_str(), TRUE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_FALSE(std::filesystem::exists(dir / "c.dot"));

    EXPECT_FALSE(CopyFileA((dir / "none").string().c_str(), (dir / "d").string().c_str(), TRUE));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST(FileA, DirectoriesAndAttributes)
{
    qeltest::TempDir dir;
    const std::string folder = (dir / "made").string();
    EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    // Creating an existing folder fails with ERROR_ALREADY_EXISTS. A missing parent gives
    // ERROR_PATH_NOT_FOUND, because only the last level is created.
    EXPECT_FALSE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    EXPECT_FALSE(CreateDirectoryA((dir / "no/such").string().c_str(), nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
    // A plain folder's attributes are exactly FILE_ATTRIBUTE_DIRECTORY, with no other bit set.
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY), GetFileAttributesA(folder.c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir / "none").string().c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST(ShortPath, IsThePathItself)
{
    qeltest::TempDir dir;
    const std::string folder = (dir / "A Long Folder Name").string();
    std::filesystem::create_directory(folder);

    // In place, as callers shorten a buffer into itself.
    std::string buffer = folder;
    // The NUL padding gives room past the path so one buffer can serve as both input and output;
    // the return is the length without the terminator.
    buffer.resize(folder.size() + 10, '\0');
    EXPECT_EQ(folder.size(), GetShortPathNameA(buffer.c_str(), buffer.data(), static_cast<DWORD>(buffer.size())));
    EXPECT_STREQ(folder.c_str(), buffer.c_str());

    // Too small a buffer is told the size it needs, terminator included.
    char small[4] = "abc";
    // When the buffer is too small, the count includes the terminator (the length plus one) and
    // small keeps "abc", so nothing is partly written. A null buffer of size 0 gets the same
    // answer.
    EXPECT_EQ(folder.size() + 1, GetShortPathNameA(folder.c_str(), small, sizeof small));
    EXPECT_STREQ("abc", small);
    EXPECT_EQ(folder.size() + 1, GetShortPathNameA(folder.c_str(), nullptr, 0));

    // A missing path returns 0 with ERROR_FILE_NOT_FOUND, not the path unchanged.
    EXPECT_EQ(0u, GetShortPathNameA((dir / "missing").string().c_str(), small, sizeof small));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());

    const std::u16string wide = win::Utf8ToWide(folder);
    std::u16string out(wide.size() + 1, u'\0');
    // The W form returns the same path in UTF-16; out has exactly one slot more than needed, for
    // the terminator.
    EXPECT_EQ(wide.size(), GetShortPathNameW(wide.c_str(), out.data(), static_cast<DWORD>(out.size())));
    EXPECT_EQ(wide, std::u16string(out.c_str()));
}

TEST(FindFile, SymbolicLinksAreFlaggedWithTheAttributesOfWhatTheyPointTo)
{
    qeltest::TempDir dir;
    std::filesystem::create_directory(dir / "real");
    touch(dir / "file.txt");
    // One link points to a folder and one to a file, so every combination of directory and link
    // bit is present.
    std::filesystem::create_directory_symlink(dir / "real", dir / "linkdir");
    std::filesystem::create_symlink(dir / "file.txt", dir / "linkfile");
    std::map<std::u16string, DWORD> found;
    WIN32_FIND_DATAW data{};
    const std::u16string pattern = dir.wide("*");
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    do found[data.cFileName] = data.dwFileAttributes;
    while (FindNextFileW(find, &data));
    FindClose(find);
    const DWORD link = FILE_ATTRIBUTE_REPARSE_POINT;
    // Only the directory and reparse bits are compared. The real folder has the directory bit
    // alone, the folder link has both, the file has neither, and the file link has the reparse bit
    // alone.
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, found[u"real"] & (FILE_ATTRIBUTE_DIRECTORY | link));
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY | link, found[u"linkdir"] & (FILE_ATTRIBUTE_DIRECTORY | link));
    EXPECT_EQ(0u, found[u"file.txt"] & (FILE_ATTRIBUTE_DIRECTORY | link));
    EXPECT_EQ(link, found[u"linkfile"] & (FILE_ATTRIBUTE_DIRECTORY | link));
}

TEST(FindFile, PathIsDirectoryTellsFoldersFromFilesAndMissingPaths)
{
    qeltest::TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    touch(dir / "file.txt");
    // For a folder the answer is the attribute value itself, not 1. Files, missing paths, the
    // empty string and null all give FALSE.
    EXPECT_EQ(static_cast<BOOL>(FILE_ATTRIBUTE_DIRECTORY), PathIsDirectoryW(dir.wide("sub").c_str()));
    EXPECT_EQ(static_cast<BOOL>(FILE_ATTRIBUTE_DIRECTORY), PathIsDirectoryA((dir / "sub").string().c_str()));
    EXPECT_FALSE(PathIsDirectoryW(dir.wide("file.txt").c_str()));
    EXPECT_FALSE(PathIsDirectoryA((dir / "missing").string().c_str()));
    EXPECT_FALSE(PathIsDirectoryW(u""));
    EXPECT_FALSE(PathIsDirectoryA(nullptr));
}

}  // namespace
