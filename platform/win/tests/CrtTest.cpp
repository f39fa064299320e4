// The C runtime's path split and folder listing, the desktop folder, the user's locale and
// the test hook for bare module names: what the quick-report tools rely on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/support.h"
#include "win/crt.h"
#include "win/module.h"
#include "win/shell.h"
#include "win/text.h"

namespace {

namespace fs = std::filesystem;

// Each case is checked part by part and also rejoined, so a split that drops or repeats a
// character fails even when every part looks right. For example, "a.b.c" splits at its last dot
// into "a.b" and ".c", and "/dir.d/noext" shows that a dot inside the folder is not taken as an
// extension.
TEST(SplitPath, GivesDriveFolderNameAndExtensionThatJoinBackToThePath)
{
    struct Case {
        const char* path;
        const char* drive;
        const char* dir;
        const char* name;
        const char* ext;
    };
    const Case cases[] = {
        {"C:\\Images\\IR_0001.fff", "C:", "\\Images\\", "IR_0001", ".fff"},
        {"/home/u/site/DC_0002.jpg", "", "/home/u/site/", "DC_0002", ".jpg"},
        {"/home/u/site", "", "/home/u/", "site", ""},
        {"/home/u/site/", "", "/home/u/site/", "", ""},
        {"a.b.c", "", "", "a.b", ".c"},
        {"/dir.d/noext", "", "/dir.d/", "noext", ""},
        {"D:", "D:", "", "", ""},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        // The buffers start as "?" so that a part the call leaves unwritten is caught, because
        // every part must come back as a string, empty if nothing matched.
        char drive[_MAX_DRIVE] = "?";
        char dir[_MAX_DIR] = "?";
        char name[_MAX_FNAME] = "?";
        char ext[_MAX_EXT] = "?";
        _splitpath(c.path, drive, dir, name, ext);
        EXPECT_STREQ(c.drive, drive) << c.path;
        EXPECT_STREQ(c.dir, dir) << c.path;
        EXPECT_STREQ(c.name, name) << c.path;
        EXPECT_STREQ(c.ext, ext) << c.path;
        // Joining drive, dir, name and ext must give back the exact input, including for the empty
        // path and for "D:" alone.
        EXPECT_EQ(std::string(c.path), std::string(drive) + dir + name + ext);
    }
    char name[_MAX_FNAME];
    // A null output pointer skips that part, so a caller can ask for the name alone.
    _splitpath("/x/only.name", nullptr, nullptr, name, nullptr);
    EXPECT_STREQ("only", name);
}

// Parts longer than the runtime's buffers: SplitPath keeps each whole, _splitpath cuts
// each to its buffer.
TEST(SplitPath, LongPartsAreKeptWholeBySplitPathAndCutBySplitpath)
{
    const std::string folder = "C:/" + std::string(300, 'd') + "/";
    const std::string fname = "IR_" + std::string(290, 'n');
    const std::string ext = "." + std::string(270, 'e');
    const std::string path = folder + fname + ext;
    const win::PathParts parts = win::SplitPath(path);
    EXPECT_EQ("C:", parts.drive);
    // substr(2) drops the two-character "C:", so the expected folder keeps its leading and
    // trailing slashes.
    EXPECT_EQ(folder.substr(2), parts.dir);
    EXPECT_EQ(fname, parts.fname);
    EXPECT_EQ(ext, parts.ext);

    char dir[_MAX_DIR] = {};
    char name[_MAX_FNAME] = {};
    char extension[_MAX_EXT] = {};
    _splitpath(path.c_str(), nullptr, dir, name, extension);
    // The length one short of each buffer leaves room for the terminating null, so each expected
    // value is the first _MAX_x - 1 characters of that part.
    EXPECT_EQ(folder.substr(2, _MAX_DIR - 1), dir);
    EXPECT_EQ(fname.substr(0, _MAX_FNAME - 1), name);
    EXPECT_EQ(ext.substr(0, _MAX_EXT - 1), extension);
}

// Returns names in the order _findfirst and _findnext give them, with the optional attributes in
// step with the names (attributes[i] belongs to names[i]). When nothing matches it returns empty
// without closing, because the handle is -1; otherwise it closes the handle and expects 0.
std::vector<std::string> ListAll(const std::string& pattern, std::vector<unsigned>* attributes = nullptr)
{
    std::vector<std::string> names;
    _finddata_t entry{};
    const intptr_t find = _findfirst(pattern.c_str(), &entry);
    if (find == -1) return names;
    do {
        names.push_back(entry.name);
        if (attributes) attributes->push_back(entry.attrib);
    } while (_findnext(find, &entry) == 0);
    EXPECT_EQ(0, _findclose(find));
    return names;
}

// A walk must be the same on every machine: "." and ".." first, then the names in order.
TEST(FindFirst, ListsDotsFirstThenNamesInOrderWithTheirAttributes)
{
    qeltest::TempDir dir;
    for (const char* name : {"b.fff", "A.jpg", "c"}) std::ofstream(dir / name) << "x";
    fs::create_directory(dir / "sub");
    fs::create_directory(dir / "ro");
    // The link points at the folder itself, so it must be listed once as an entry and never walked
    // into.
    fs::create_directory_symlink(dir.path(), dir / "loop");
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    std::vector<unsigned> attributes;
    const std::vector<std::string> names = ListAll((dir.path() / "*.*").string(), &attributes);
    // Write permission is restored before any assertion can end the test, so TempDir can still
    // remove "ro".
    fs::permissions(dir / "ro", fs::perms::owner_all);
    ASSERT_EQ((std::vector<std::string>{".", "..", "A.jpg", "b.fff", "c", "loop", "ro", "sub"}), names);
    // The indices follow the expected list: 2 is A.jpg, 5 is loop, 6 is ro and 7 is sub.
    EXPECT_EQ(_A_NORMAL, attributes[2]);
    EXPECT_EQ(_A_SUBDIR | FILE_ATTRIBUTE_REPARSE_POINT, attributes[5]) << "a linked folder is flagged";
    EXPECT_EQ(_A_SUBDIR | _A_RDONLY, attributes[6]);
    EXPECT_EQ(_A_SUBDIR, attributes[7]);
    EXPECT_EQ((std::vector<std::string>{"b.fff"}), ListAll((dir.path() / "*.fff").string()));
}

TEST(FindFirst, NothingFoundAndBadHandlesGiveMinusOne)
{
    qeltest::TempDir dir;
    _finddata_t entry{};
    // A missing folder, a pattern with no match, a null pattern and an unknown handle all give -1
    // rather than crashing.
    EXPECT_EQ(-1, _findfirst((dir.path() / "missing" / "*.*").string().c_str(), &entry));
    EXPECT_EQ(-1, _findfirst((dir.path() / "*.dot").string().c_str(), &entry));
    EXPECT_EQ(-1, _findfirst(nullptr, &entry));
    EXPECT_EQ(-1, _findnext(12345, &entry));
    EXPECT_EQ(-1, _findclose(12345));
}

TEST(SHGetFolderPath, TheDesktopLiesBesideTheRegistryAndIsMade)
{
    // The desktop path comes from the scoped registry file's folder, and the call must create that
    // folder.
    qeltest::ScopedRegistry registry;
    char path[MAX_PATH] = "?";
    ASSERT_HR(S_OK, SHGetFolderPathA(nullptr, CSIDL_DESKTOP, nullptr, SHGFP_TYPE_CURRENT, path));
    EXPECT_EQ((registry.file().parent_path() / "Desktop").string(), path);
    EXPECT_TRUE(fs::is_directory(path));
    // Any other folder id, or a null output buffer, is refused with E_INVALIDARG.
    EXPECT_HR(E_INVALIDARG, SHGetFolderPathA(nullptr, 0x0005, nullptr, SHGFP_TYPE_CURRENT, path));
    EXPECT_HR(E_INVALIDARG, SHGetFolderPathA(nullptr, CSIDL_DESKTOP, nullptr, SHGFP_TYPE_CURRENT, nullptr));
}

TEST(GetUserDefaultLCID, IsEnglishUnlessATestSetsAnother)
{
    EXPECT_EQ(1033u, GetUserDefaultLCID());
    win::SetUserDefaultLCID(1041);
    EXPECT_EQ(1041u, GetUserDefaultLCID());
    // Setting 0 puts back the default, so this test leaves no locale behind for later tests.
    win::SetUserDefaultLCID(0);
    EXPECT_EQ(1033u, GetUserDefaultLCID());
}

TEST(LoadLibrary, ATestCanNameTheFolderOfBareModuleNames)
{
    qeltest::TempDir empty;
    // Pointing bare names at an empty folder makes the load fail. Setting an empty folder puts
    // back the default lookup, which finds the module, so it is freed only if it loaded.
    win::SetBareModuleFolder(win::Utf8ToWide(empty.path().string()));
    EXPECT_EQ(nullptr, LoadLibraryW(u"QelWinTestModule"));
    win::SetBareModuleFolder(u"");
    HMODULE found = LoadLibraryW(u"QelWinTestModule");
    EXPECT_NE(nullptr, found);
    if (found) FreeLibrary(found);
}

}  // namespace
