// The user's folders after a newer installation, on a file tree of their own, and the
// start of the outside programs through the spawn recorder.
#include <clocale>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UserFolders.h"
#include "WordSession.h"
#include "testing/support.h"
#include "win/process.h"
#include "win/registry.h"

namespace {

namespace fs = std::filesystem;

// Installed version 'Version' is read from this key under HKEY_LOCAL_MACHINE. The same path under
// HKEY_CURRENT_USER holds the per-user 'OpenedImagePath'.
constexpr const char* kProductKey = "SOFTWARE\\Zeltrava\\Dovrant7.0";
// Per-user 'Version' that the setup writes after each run. It is compared with the installed one
// to decide whether shipped files are copied.
constexpr const char* kUserSettingsKey = "SOFTWARE\\Zeltrava\\Dovrant7.0\\Settings";
// 'Personal' is read under HKEY_CURRENT_USER and 'Common Documents' under HKEY_LOCAL_MACHINE;
// SetUp points both at the temporary tree.
constexpr const char* kShellFolders = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// 'UserTemplates' names the templates root; the setup copies shipped templates into its "IR"
// subfolder.
constexpr const char* kWordOptions = "Software\\Microsoft\\Office\\Word\\Options";
// HasImageDatabase looks at the 'WindowPos' value under this key.
constexpr const char* kImageDatabase = "Software\\VOKR Systems\\Zeltrava Database 99\\Settings";

// Creates the key if it is missing and stores a terminated string, since the size counts the
// trailing null. An ASSERT failing here returns only from this helper: the test is marked failed
// but its body goes on.
void set_text(HKEY root, const char* key, const char* name, const std::string& text)
{
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                            static_cast<DWORD>(text.size() + 1)));
    RegCloseKey(k);
}

// The value as text, "<missing>" when it is not there.
std::string get_text(HKEY root, const char* key, const char* name)
{
    HKEY k = nullptr;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return "<missing>";
    // The first query passes no buffer and only learns the size in bytes. The extra zeroed byte
    // keeps the text terminated even if the stored value lacks its null. If either query fails,
    // "<missing>" is returned.
    DWORD size = 0;
    std::string text = "<missing>";
    if (RegQueryValueExA(k, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        std::vector<char> buffer(size + 1, 0);
        if (RegQueryValueExA(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &size) == ERROR_SUCCESS)
            text = buffer.data();
    }
    RegCloseKey(k);
    return text;
}

// Makes the parent folders first, so a test can place a user's file in a folder the setup has not
// made yet. Binary mode keeps the bytes exactly as read_file compares them.
void write_file(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Uses the error_code overload, so a folder that does not exist yields an empty set instead of
// throwing. Only direct children are listed.
std::set<std::string> names_in(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.insert(entry.path().filename().string());
    return names;
}

// Every file and folder below the tree, as paths relative to it.
std::set<std::string> tree(const fs::path& root)
{
    std::set<std::string> paths;
    // Records names only, not contents, so equality shows that nothing was added or removed
    // anywhere below root. It throws if root does not exist.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.insert(fs::relative(entry.path(), root).string());
    return paths;
}

// A machine with the product installed: the common folder holds the shipped images,
// palettes and a template; the user has a Personal folder and a user-templates folder.
class UserFoldersTest : public ::testing::Test {
protected:
    // Each test starts from a tree with six shipped images, one palette and one template, plus
    // registry values pointing into it. The installed version is 7.1 and no per-user version is
    // set.
    void SetUp() override
    {
        root = dir.path();
        personal = root / "My Documents";
        common = root / "Common Documents";
        templates = root / "Templates";
        fs::create_directories(personal);
        fs::create_directories(templates);
        const fs::path shipped = common / "Dovrant 7.0";
        // "noext" has no dot; the first-connection test expects it to be the one image left
        // behind.
        for (const char* name : {"a.jpg", "b.img", "c.seq", "d.bmp", "noext", "x.png"})
            write_file(shipped / "Images" / name, std::string("shipped ") + name);
        write_file(shipped / "Palette" / "iron.pal", "shipped iron");
        write_file(shipped / "Template" / "Report.dot", "shipped report");

        set_text(HKEY_CURRENT_USER, kShellFolders, "Personal", personal.string());
        set_text(HKEY_LOCAL_MACHINE, kShellFolders, "Common Documents", common.string());
        set_text(HKEY_CURRENT_USER, kWordOptions, "UserTemplates", templates.string());
        // With no per-user Version present, the first RunSetup treats the installation as newer
        // and copies.
        set_text(HKEY_LOCAL_MACHINE, kProductKey, "Version", "7.1");
    }

    // Hands the setup the word processor's application interface. Passing nullptr instead means
    // there is no word processor.
    void RunSetup() { SetupUserFolders(word.app().GetInterfacePtr()); }

    fs::path userBase() const { return personal / "Zeltrava Dovrant 7.0"; }
    fs::path userImages() const { return userBase() / "Images"; }
    // Templates go into an "IR" subfolder of the word processor's user-templates folder, not into
    // the user base.
    fs::path templateTarget() const { return templates / "IR"; }
    // Returns "<missing>" when the setup has written no per-user Version.
    std::string userVersion() const { return get_text(HKEY_CURRENT_USER, kUserSettingsKey, "Version"); }

    qeltest::TempDir dir;
    wordtest::WordSession word;
    fs::path root, personal, common, templates;
};

TEST_F(UserFoldersTest, FirstConnectionFillsTheUsersFolders)
{
    RunSetup();
    // Every shipped image with an extension arrives, whatever the extension; the file without one
    // stays behind.
    EXPECT_EQ((std::set<std::string>{"a.jpg", "b.img", "x.png", "c.seq", "d.bmp"}), names_in(userImages()));
    EXPECT_EQ("shipped a.jpg", read_file(userImages() / "a.jpg"));
    EXPECT_EQ((std::set<std::string>{"iron.pal"}), names_in(userBase() / "Palette"));
    EXPECT_EQ((std::set<std::string>{"Report.dot"}), names_in(templateTarget()));
    // The user base's template folder is never made.
    EXPECT_EQ((std::set<std::string>{"Images", "Palette"}), names_in(userBase()));
    // With no 'OpenedImagePath' set beforehand, the setup points it at the user's new images
    // folder.
    EXPECT_EQ(userImages().string(), get_text(HKEY_CURRENT_USER, kProductKey, "OpenedImagePath"));
    // The per-user Version is written as the installed text.
    EXPECT_EQ("7.1", userVersion());
}

TEST_F(UserFoldersTest, SecondConnectionCopiesNothingButWritesTheVersionAgain)
{
    RunSetup();
    // Removing one copied image and the copied template makes any second copy visible.
    fs::remove(userImages() / "a.jpg");
    fs::remove(templateTarget() / "Report.dot");
    // "7.10" reads as 7.1: the same installation.
    set_text(HKEY_CURRENT_USER, kUserSettingsKey, "Version", "7.10");
    RunSetup();
    EXPECT_FALSE(fs::exists(userImages() / "a.jpg"));
    EXPECT_TRUE(names_in(templateTarget()).empty());
    EXPECT_EQ("7.1", userVersion());
}

TEST_F(UserFoldersTest, VersionsAreComparedAsNumbers)
{
    // Copying happens only when the installed number is strictly above the user's, with a missing
    // or empty user value reading as 0. For example, "8" over "7.9.5" compares 8 with 7.9 and
    // copies. Whatever the outcome, the user value becomes the installed text, or empty when no
    // installed value exists.
    const struct {
        const char* installed;  // nullptr: no value
        const char* user;       // nullptr: no value
        bool copies;
        const char* userAfter;
    } table[] = {
        {"7.10", "7.9", false, "7.10"},  // 7.1 is below 7.9
        {"7.9", "7.10", true, "7.9"},
        {"7.2", "7.1", true, "7.2"},
        {"7.1", "7.1", false, "7.1"},
        {"7.1", nullptr, true, "7.1"},
        {"7.1", "", true, "7.1"},
        {"8", "7.9.5", true, "8"},
        {"7,5", "7", false, "7,5"},  // read in the C locale: 7
        {nullptr, "7.1", false, ""},
        {"..\\x", nullptr, false, "..\\x"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.installed ? row.installed : "<none>") + " over " + (row.user ? row.user : "<none>"));
        // Each row starts clean, so leftovers from the previous row cannot make a copy look
        // skipped or done.
        fs::remove_all(userBase());
        fs::remove_all(templateTarget());
        // Deleting the whole per-user product tree removes both the user Version and
        // 'OpenedImagePath'.
        RegDeleteTreeW(HKEY_CURRENT_USER, u"SOFTWARE\\Zeltrava");
        HKEY machine = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_ALL_ACCESS, &machine));
        RegDeleteValueA(machine, "Version");
        RegCloseKey(machine);
        // A null entry leaves the value absent rather than empty.
        if (row.installed) set_text(HKEY_LOCAL_MACHINE, kProductKey, "Version", row.installed);
        if (row.user) set_text(HKEY_CURRENT_USER, kUserSettingsKey, "Version", row.user);

        RunSetup();
        EXPECT_EQ(row.copies, fs::exists(userImages() / "a.jpg"));
        EXPECT_EQ(row.copies, fs::exists(templateTarget() / "Report.dot"));
        EXPECT_EQ(row.userAfter, userVersion());
    }
}

TEST_F(UserFoldersTest, WhatTheUserHasIsKept)
{
    // Files already in place must survive, and the user's own 'OpenedImagePath' must not be
    // overwritten.
    write_file(userImages() / "a.jpg", "the user's a.jpg");
    write_file(templateTarget() / "Report.dot", "the user's report");
    set_text(HKEY_CURRENT_USER, kProductKey, "OpenedImagePath", "/somewhere/else");
    RunSetup();
    EXPECT_EQ("the user's a.jpg", read_file(userImages() / "a.jpg"));
    EXPECT_EQ("shipped b.img", read_file(userImages() / "b.img"));
    // Images never get a second copy; a template does, under its versioned name.
    EXPECT_FALSE(fs::exists(userImages() / "a7.1.jpg"));
    EXPECT_EQ("the user's report", read_file(templateTarget() / "Report.dot"));
    // The shipped template lands beside the user's one, with the installed version put into its
    // name.
    EXPECT_EQ("shipped report", read_file(templateTarget() / "Report7.1.dot"));
    EXPECT_EQ("/somewhere/else", get_text(HKEY_CURRENT_USER, kProductKey, "OpenedImagePath"));
}

TEST_F(UserFoldersTest, TheVersionedNameOnceThenNothing)
{
    const std::string shipped = (common / "Dovrant 7.0" / "Template").string();
    write_file(templateTarget() / "Report.dot", "the user's report");
    write_file(common / "Dovrant 7.0" / "Template" / "plain", "no dot");
    write_file(templateTarget() / "plain", "the user's plain");

    // The true flag asks for a versioned name when the target already exists. Report.dot clashes
    // and becomes Report7.1.dot. "plain" also clashes but has no dot, so it is not copied at all.
    CopyFolderFiles("*", shipped, templateTarget().string(), true, "7.1");
    EXPECT_EQ("shipped report", read_file(templateTarget() / "Report7.1.dot"));
    // A name without a dot has no place for the version: the copy to the same name fails.
    EXPECT_EQ((std::set<std::string>{"Report.dot", "Report7.1.dot", "plain"}), names_in(templateTarget()));
    EXPECT_EQ("the user's plain", read_file(templateTarget() / "plain"));

    // On a second run, Report7.1.dot already exists. Neither file is overwritten and no third name
    // appears, so the folder still holds three files.
    write_file(common / "Dovrant 7.0" / "Template" / "Report.dot", "shipped again");
    CopyFolderFiles("*.dot", shipped, templateTarget().string(), true, "7.1");
    EXPECT_EQ("the user's report", read_file(templateTarget() / "Report.dot"));
    EXPECT_EQ("shipped report", read_file(templateTarget() / "Report7.1.dot"));
    EXPECT_EQ(3u, names_in(templateTarget()).size());

    // The version goes in front of the first dot.
    write_file(common / "Dovrant 7.0" / "Template" / "Two.part.dot", "two parts");
    write_file(templateTarget() / "Two.part.dot", "the user's");
    CopyFolderFiles("*.dot", shipped, templateTarget().string(), true, "7.1");
    // The version goes before ".part.dot", not before the last extension.
    EXPECT_EQ("two parts", read_file(templateTarget() / "Two7.1.part.dot"));
}

TEST_F(UserFoldersTest, AVersionThatIsNoNumberNeverBecomesAName)
{
    const std::string shipped = (common / "Dovrant 7.0" / "Template").string();
    // Report.dot exists in both folders, so the only possible copy is a versioned one. Each suffix
    // below is refused without writing anything under root.
    write_file(templateTarget() / "Report.dot", "the user's report");
    const std::set<std::string> before = tree(root);
    for (const char* suffix : {"..\\x", "../x", "7.1/..", "/tmp/x", "7.1a", "", "7 1"}) {
        CopyFolderFiles("*.dot", shipped, templateTarget().string(), true, suffix);
        EXPECT_EQ(before, tree(root)) << suffix;
    }

    // A setup with such a version still copies what is missing, and only that.
    set_text(HKEY_LOCAL_MACHINE, kProductKey, "Version", "7.2/../../x");
    // 7.2 as a number exceeds the missing user version (0), so missing images are copied. The text
    // is still no valid name, so no versioned template is made.
    RunSetup();
    EXPECT_TRUE(fs::exists(userImages() / "a.jpg"));
    EXPECT_EQ((std::set<std::string>{"Report.dot"}), names_in(templateTarget()));
    EXPECT_EQ("the user's report", read_file(templateTarget() / "Report.dot"));
    // The raw installed text is stored as the per-user Version.
    EXPECT_EQ("7.2/../../x", userVersion());
}

TEST_F(UserFoldersTest, TheImagePatternTakesNamesWithADotEndingInG)
{
    // With the false flag, clashes get no versioned copy. Only a.jpg, b.img and x.png match;
    // c.seq, d.bmp and noext do not.
    CopyFolderFiles("*.*g", (common / "Dovrant 7.0" / "Images").string(), personal.string(), false, "7.1");
    EXPECT_EQ((std::set<std::string>{"a.jpg", "b.img", "x.png"}), names_in(personal));
}

TEST_F(UserFoldersTest, LongValuesAreReadWhole)
{
    // Folder names far beyond the 260 characters a fixed buffer would take.
    fs::path deep = root;
    // Four 90-character folder names give a path well over 360 characters.
    for (int i = 0; i < 4; ++i) deep /= std::string(90, static_cast<char>('a' + i));
    fs::create_directories(deep / "Personal");
    fs::create_directories(deep / "Templates");
    set_text(HKEY_CURRENT_USER, kShellFolders, "Personal", (deep / "Personal").string());
    set_text(HKEY_CURRENT_USER, kWordOptions, "UserTemplates", (deep / "Templates").string());
    RunSetup();
    const fs::path images = deep / "Personal" / "Zeltrava Dovrant 7.0" / "Images";
    EXPECT_TRUE(fs::exists(images / "a.jpg"));
    EXPECT_TRUE(fs::exists(deep / "Templates" / "IR" / "Report.dot"));
    // 'OpenedImagePath' holds the long path whole.
    EXPECT_EQ(images.string(), get_text(HKEY_CURRENT_USER, kProductKey, "OpenedImagePath"));
}

TEST_F(UserFoldersTest, UnknownFoldersAreLeftOutNotMadeAtTheRoot)
{
    // No Personal folder: nothing for the user's folders, the templates still go.
    HKEY key = nullptr;
    // Removing 'Personal' must not make the setup join an empty folder with the product name,
    // which would land at the file-system root.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kShellFolders, 0, KEY_ALL_ACCESS, &key));
    RegDeleteValueA(key, "Personal");
    RegCloseKey(key);
    RunSetup();
    EXPECT_FALSE(fs::exists("/Zeltrava Dovrant 7.0"));
    EXPECT_EQ("<missing>", get_text(HKEY_CURRENT_USER, kProductKey, "OpenedImagePath"));
    EXPECT_TRUE(fs::exists(templateTarget() / "Report.dot"));
    EXPECT_EQ("7.1", userVersion());

    // No word processor to name the templates folder: the images still go.
    set_text(HKEY_CURRENT_USER, kShellFolders, "Personal", personal.string());
    // A per-user 7.0 is below the installed 7.1, so the second run copies again.
    set_text(HKEY_CURRENT_USER, kUserSettingsKey, "Version", "7.0");
    // Removing the target first means its absence afterwards shows that no templates were placed.
    fs::remove_all(templateTarget());
    SetupUserFolders(nullptr);
    EXPECT_TRUE(fs::exists(userImages() / "a.jpg"));
    EXPECT_FALSE(fs::exists(templateTarget()));
    EXPECT_FALSE(fs::exists("/IR"));
}

TEST_F(UserFoldersTest, TheCommonFolderIsTheOneOfTheSystemsVersion)
{
    // The system answers as version 5 or more: "Common AppData" is not asked.
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kShellFolders, 0, KEY_ALL_ACCESS, &key));
    // With only 'Common AppData' pointing at the shipped files, the setup still makes the user's
    // images folder but finds nothing to copy.
    RegDeleteValueA(key, "Common Documents");
    RegCloseKey(key);
    set_text(HKEY_LOCAL_MACHINE, kShellFolders, "Common AppData", common.string());
    RunSetup();
    EXPECT_TRUE(fs::exists(userImages()));
    EXPECT_TRUE(names_in(userImages()).empty());
    EXPECT_TRUE(names_in(templateTarget()).empty());
}

TEST(VersionNumber, ReadsAsAtofInTheCLocale)
{
    const struct {
        const char* text;
        double value;
    } table[] = {
        {"7.1", 7.1}, {"7.10", 7.1}, {"7.9", 7.9}, {" 7.5x", 7.5}, {"7,5", 7.0}, {"", 0.0},
        {"..\\x", 0.0}, {"-1", -1.0}, {".5", 0.5}, {"7.", 7.0}, {"1e2", 100.0}, {"x7", 0.0},
    };
    // A locale with a decimal comma, where the system has one, changes nothing.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const auto& row : table) EXPECT_DOUBLE_EQ(row.value, userfolders::VersionNumber(row.text)) << row.text;
    std::setlocale(LC_NUMERIC, previous.c_str());
    // As numbers, 7.10 reads as 7.1 and so sorts below 7.9.
    EXPECT_LT(userfolders::VersionNumber("7.10"), userfolders::VersionNumber("7.9"));
}

// The viewer's server registered at serverPath (HKCR program id, HKLM class key).
void register_viewer(const std::string& serverPath)
{
    // The program id maps to a class id, and that class's InprocServer32 default value (a null
    // name) gives the server path.
    set_text(HKEY_CLASSES_ROOT, "QelGraphics.QelIRViewer.1\\CLSID", nullptr, "{A1B2C3D4-0000-0000-0000-000000000001}");
    set_text(HKEY_LOCAL_MACHINE, "SOFTWARE\\CLASSES\\CLSID\\{A1B2C3D4-0000-0000-0000-000000000001}\\InprocServer32",
             nullptr, serverPath);
}

TEST(LaunchProgram, StartsTheProgramBesideTheViewerByItsPath)
{
    qeltest::TempDir dir;
    const fs::path folder = dir / "Program Files" / "Zeltrava";
    // The file beside the registered path has another extension; only the folder of the server
    // path is used to find the program.
    write_file(folder / "QelGraphics.so", "server");
    // The program file has no ".exe", and the recorded spawn targets this file. The ".exe" name is
    // passed whole as the one argument.
    write_file(folder / "QelAviWizard", "program");
    register_viewer((folder / "QelGraphics.dll").string());
    // Spawns are read back from the recorder while it is in scope.
    win::ScopedSpawnRecorder recorder;

    EXPECT_TRUE(LaunchProgram("QelAviWizard.exe"));
    const std::vector<win::SpawnRecord> spawns = recorder.Spawns();
    ASSERT_EQ(1u, spawns.size());
    EXPECT_EQ((folder / "QelAviWizard").string(), spawns[0].program);
    // No arguments: the path alone, whole, spaces and all.
    EXPECT_EQ(std::vector<std::string>{(folder / "QelAviWizard.exe").string()}, spawns[0].arguments);

    // A program that is not there is not started, nor is anything else.
    EXPECT_FALSE(LaunchProgram("Morlask.exe"));
    // A name that climbs out of the server's folder is refused, as are empty and null names.
    EXPECT_FALSE(LaunchProgram("../Zeltrava/QelAviWizard.exe"));
    EXPECT_FALSE(LaunchProgram(""));
    EXPECT_FALSE(LaunchProgram(nullptr));
    // After FailWith, the spawn fails and LaunchProgram reports false. The recorder still holds
    // only the first spawn.
    recorder.FailWith(ERROR_ACCESS_DENIED);
    EXPECT_FALSE(LaunchProgram("QelAviWizard.exe"));
    EXPECT_EQ(1u, recorder.Spawns().size());
}

TEST(LaunchProgram, WithoutARegisteredViewerNothingIsStarted)
{
    qeltest::TempDir dir;
    // The program exists, but no server is registered to say which folder to start it from.
    write_file(dir / "QelAviWizard", "program");
    win::ScopedSpawnRecorder recorder;
    EXPECT_FALSE(LaunchProgram("QelAviWizard.exe"));
    // A server path without a folder is no place to start from either.
    register_viewer("QelGraphics.dll");
    EXPECT_FALSE(LaunchProgram("QelAviWizard.exe"));
    register_viewer("");
    EXPECT_FALSE(LaunchProgram("QelAviWizard.exe"));
    EXPECT_TRUE(recorder.Spawns().empty());
}

TEST(HasImageDatabase, IsTheProgramsWindowPosition)
{
    // True only when 'WindowPos' holds some text. A missing key, a bare key, an empty string and a
    // value of no bytes all give false.
    EXPECT_FALSE(HasImageDatabase());
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_CURRENT_USER, kImageDatabase, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);
    EXPECT_FALSE(HasImageDatabase());
    set_text(HKEY_CURRENT_USER, kImageDatabase, "WindowPos", "");
    EXPECT_FALSE(HasImageDatabase());
    set_text(HKEY_CURRENT_USER, kImageDatabase, "WindowPos", "10,10,600,400");
    EXPECT_TRUE(HasImageDatabase());
    // However long it is.
    set_text(HKEY_CURRENT_USER, kImageDatabase, "WindowPos", std::string(400, '9'));
    EXPECT_TRUE(HasImageDatabase());
    // A value of no bytes at all, as another program may leave it.
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, kImageDatabase, 0, KEY_SET_VALUE, &k));
    // Writes a REG_EXPAND_SZ value with a null buffer and zero length.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(k, "WindowPos", 0, REG_EXPAND_SZ, nullptr, 0));
    RegCloseKey(k);
    EXPECT_FALSE(HasImageDatabase());
}

}  // namespace
