// The registry as servers and settings use it: one tree per process kept in its file,
// keys without case, the classes root as an alias, and the platform's size answers.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/support.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, because the stream iterator then
    // yields nothing.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Encodes text as UTF-16LE followed by a two-byte terminator. For example, "ab" becomes 61 00 62
// 00 00 00.
std::vector<BYTE> wide_bytes(std::u16string_view text)
{
    std::vector<BYTE> bytes;
    for (char16_t u : text) {
        bytes.push_back(static_cast<BYTE>(u & 0xFF));
        bytes.push_back(static_cast<BYTE>(u >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// Points the registry at another file for the life of the object.
class RegistryFile {
public:
    // Sets QEL_REGISTRY to the given file for the object's life; the destructor writes the saved
    // text back.
    explicit RegistryFile(const fs::path& file) : previous_(std::getenv("QEL_REGISTRY"))
    {
        setenv("QEL_REGISTRY", file.c_str(), 1);
    }
    ~RegistryFile() { setenv("QEL_REGISTRY", previous_.c_str(), 1); }

private:
    std::string previous_;
};

// Each test gets its own ScopedRegistry, so the tree and its file start fresh.
class Registry : public ::testing::Test {
protected:
    qeltest::ScopedRegistry registry;

    // Creates or opens the key, records a failure with the path named, and returns null if the
    // call failed.
    HKEY create(HKEY root, const char16_t* path)
    {
        HKEY key = nullptr;
        DWORD disposition = 0;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                                 nullptr, &key, &disposition))
            << win::WideToUtf8(path);
        return key;
    }
    LONG set_string(HKEY key, const char16_t* name, std::u16string_view text)
    {
        const std::vector<BYTE> bytes = wide_bytes(text);
        // The size given covers the terminator that wide_bytes appends.
        return RegSetValueExW(key, name, 0, REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    // The string value, or "<error N>".
    std::u16string get_string(HKEY root, const char16_t* path, const char16_t* name)
    {
        HKEY key = nullptr;
        // Any nonzero result is a failure, since ERROR_SUCCESS is 0.
        if (LONG rc = RegOpenKeyExW(root, path, 0, KEY_READ, &key))
            return u"<error " + win::Utf8ToWide(std::to_string(rc)) + u">";
        // The size passed is in bytes (520), not units. The zeroed buffer means a value stored
        // without a terminator still ends.
        char16_t text[260] = {};
        DWORD size = sizeof text;
        DWORD type = 0;
        const LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(key);
        if (rc) return u"<error " + win::Utf8ToWide(std::to_string(rc)) + u">";
        return std::u16string(text);
    }
};

TEST_F(Registry, QuerySizeSemantics)
{
    HKEY key = create(HKEY_CURRENT_USER, u"SOFTWARE\\Zeltrava\\Dovrant7.0\\Settings");
    ASSERT_EQ(ERROR_SUCCESS, set_string(key, u"DUnit", u"M"));

    DWORD type = 0, size = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"DUnit", nullptr, &type, nullptr, &size));
    EXPECT_EQ(DWORD(REG_SZ), type);
    EXPECT_EQ(4u, size) << "the size alone, terminator included";

    BYTE data[8];
    std::memset(data, 0xEE, sizeof data);
    // A size of 3 is below the 4 needed, so the call refuses and reports the size it needs.
    size = 3;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(key, u"DUnit", nullptr, &type, data, &size));
    EXPECT_EQ(4u, size) << "a short buffer learns the size it needs";
    EXPECT_EQ(0xEE, data[0]) << "and gets nothing";

    size = sizeof data;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"DUnit", nullptr, &type, data, &size));
    EXPECT_EQ(4u, size);
    const BYTE expected[] = {'M', 0, 0, 0};
    EXPECT_BYTES(std::span<const BYTE>(expected), std::span<const BYTE>(data, size));

    // A data buffer without a size pointer is refused.
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExW(key, u"DUnit", nullptr, &type, data, nullptr));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, u"TUnit", nullptr, &type, nullptr, &size));
    // A null name asks for the key's default value.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size))
        << "the default value is not set";
    RegCloseKey(key);
}

TEST_F(Registry, KeysAndValueNamesIgnoreCaseAndKeepIt)
{
    // Without the shell's folders a fresh registry starts with.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Microsoft"));
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Zeltrava");
    DWORD disposition = 0;
    HKEY again = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\ZELTRAVA", 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &again, &disposition));
    // The upper-case path found the key made earlier, so the disposition says the key was opened
    // rather than created.
    EXPECT_EQ(DWORD(REG_OPENED_EXISTING_KEY), disposition);
    EXPECT_EQ(ERROR_SUCCESS, set_string(again, u"Personal", u"/home/x"));
    EXPECT_EQ(u"/home/x", get_string(HKEY_CURRENT_USER, u"software\\zeltrava", u"PERSONAL"));

    WCHAR name[32];
    DWORD length = 32;
    HKEY software = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE", 0, KEY_READ, &software));
    // Index 0 under SOFTWARE is the key created above only because the other subtree was removed
    // first.
    EXPECT_EQ(ERROR_SUCCESS, RegEnumKeyExW(software, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(u"Zeltrava", std::u16string(name, length)) << "the name keeps the case it was created with";
    length = 32;
    EXPECT_EQ(ERROR_SUCCESS, RegEnumValueW(again, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(u"Personal", std::u16string(name, length));
    RegCloseKey(software);
    RegCloseKey(again);
    RegCloseKey(key);
}

TEST_F(Registry, ClassesRootIsTheMachineClassesKey)
{
    // Writing through the classes root must be readable under HKEY_LOCAL_MACHINE\SOFTWARE\Classes,
    // and the reverse is tested next.
    HKEY server = create(HKEY_CLASSES_ROOT, u"CLSID\\{3A98C988-0000-0000-0000-000000000001}\\InprocServer32");
    ASSERT_EQ(ERROR_SUCCESS, set_string(server, nullptr, u"/opt/QELSDK.so"));
    RegCloseKey(server);
    EXPECT_EQ(u"/opt/QELSDK.so",
              get_string(HKEY_LOCAL_MACHINE,
                         u"SOFTWARE\\CLASSES\\CLSID\\{3A98C988-0000-0000-0000-000000000001}\\InprocServer32", nullptr));

    HKEY progid = create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\QELSDK.QelIRSDK\\CLSID");
    // An empty name, like null, denotes the default value.
    ASSERT_EQ(ERROR_SUCCESS, set_string(progid, u"", u"{3A98C988-0000-0000-0000-000000000001}"));
    RegCloseKey(progid);
    EXPECT_EQ(u"{3A98C988-0000-0000-0000-000000000001}", get_string(HKEY_CLASSES_ROOT, u"QELSDK.QelIRSDK\\CLSID", u""));

    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes"));
    // Error 2 is ERROR_FILE_NOT_FOUND: the alias shows the deletion at once.
    EXPECT_EQ(u"<error 2>", get_string(HKEY_CLASSES_ROOT, u"QELSDK.QelIRSDK\\CLSID", u""));
    // The classes root itself is still there to open and to enumerate, empty.
    HKEY root = nullptr;
    // A null subkey opens the root itself.
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, nullptr, 0, KEY_READ, &root));
    WCHAR name[8];
    DWORD length = 8;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyExW(root, 0, name, &length, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(root));
}

TEST_F(Registry, FileHoldsTheTreeInItsTextForm)
{
    // Without the regional settings a fresh registry starts with.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, u"Control Panel"));
    // Nor the shell's folders.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, u"Software"));
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft"));
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Zeltrava");
    ASSERT_EQ(ERROR_SUCCESS, set_string(key, u"Path", u"ab"));
    const DWORD count = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), 4));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"a b%", 0, REG_BINARY, nullptr, 0));
    RegCloseKey(key);
    key = create(HKEY_CLASSES_ROOT, u".qel");
    ASSERT_EQ(ERROR_SUCCESS, set_string(key, nullptr, u"Q"));
    RegCloseKey(key);

    // Format: a version header, one K line per key (roots and every intermediate key included),
    // one V line per value giving its type, its data in hex or "-" when empty, and its escaped
    // name, then END. Escapes are % and four hex digits of a UTF-16 unit. Type 1 is REG_SZ, 4 is
    // REG_DWORD and 3 is REG_BINARY.
    const std::string expected =
        "QELREG 1\n"
        "K HKCU\n"
        "K HKCU Software\n"
        "K HKCU Software\\Zeltrava\n"
        "V 1 610062000000 Path\n"     // "ab" and its terminator, UTF-16LE
        "V 4 01000000 Count\n"        // a DWORD's four bytes
        "V 3 - a%0020b%0025\n"        // empty data; a space and a percent sign escaped
        "K HKLM\n"
        "K HKLM SOFTWARE\n"
        "K HKLM SOFTWARE\\Classes\n"
        "K HKLM SOFTWARE\\Classes\\.qel\n"
        "V 1 51000000\n"              // the default value: no name
        "END\n";
    EXPECT_EQ(expected, read_text(registry.file()));
}

TEST_F(Registry, ReadsAHandWrittenFile)
{
    qeltest::TempDir dir;
    // The first file has a raw blank inside the last key's name, so the whole file is refused
    // rather than read in part.
    write_text(dir / "hand",
               "QELREG 1\n"
               "K HKCU Software\\Zeltrava\\Dovrant7.0\\Settings\n"
               "V 1 430000000000 TUnit\n"  // "C" and two terminators' worth of bytes
               "K HKLM SOFTWARE\\Classes\\CLSID\\{X}\\InprocServer32\n"
               "V 1 2f0061002e0073006f000000\n"
               "K HKLM SOFTWARE\\%00C9t%00E9 %0025\n"
               "END\n");
    // The file cannot have a raw space in a name, so the last key line is broken: the
    // whole file is refused.
    {
        RegistryFile use(dir / "hand");
        // The refused file leaves an empty tree, so even the classes entry earlier in the file is
        // not found.
        EXPECT_EQ(u"<error 2>", get_string(HKEY_CLASSES_ROOT, u"CLSID\\{X}\\InprocServer32", nullptr));
    }
    // The refused file is kept aside under its name plus ".corrupt".
    EXPECT_TRUE(fs::exists(dir / "hand.corrupt"));

    write_text(dir / "hand2",
               "QELREG 1\n"
               "K HKCU Software\\Zeltrava\\Dovrant7.0\\Settings\n"
               "V 1 4300000000 TUnit\n"
               "K HKLM SOFTWARE\\Classes\\CLSID\\{X}\\InprocServer32\n"
               "V 1 2f0061002e0073006f000000\n"
               "K HKLM SOFTWARE\\%00C9t%00E9%0020%0025%005C\n"
               "END\n");
    RegistryFile use(dir / "hand2");
    // Keys and value names read back without regard to case.
    EXPECT_EQ(u"C", get_string(HKEY_CURRENT_USER, u"SOFTWARE\\ZELTRAVA\\DOVRANT7.0\\SETTINGS", u"tunit"));
    EXPECT_EQ(u"/a.so", get_string(HKEY_CLASSES_ROOT, u"CLSID\\{X}\\InprocServer32", nullptr));
    HKEY software = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software", 0, KEY_READ, &software));
    WCHAR name[32];
    DWORD length = 32;
    // Under SOFTWARE the escaped name sorts after Classes, so it is at index 1.
    ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExW(software, 1, name, &length, nullptr, nullptr, nullptr, nullptr));
    // The escapes give É, é, a blank, a percent sign and a backslash inside one name.
    EXPECT_EQ(u"\u00C9t\u00E9 %\\", std::u16string(name, length)) << "a name may even hold a backslash";
    RegCloseKey(software);
}

// Key lines that share the start of their paths, go back up, change case, switch roots and
// come back: every value lands in the key its own line names.
TEST_F(Registry, KeyLinesSharingTheirPathsEachReachTheirOwnKey)
{
    qeltest::TempDir dir;
    // Each K line names its path from the root, so later lines can go up, sideways or to the other
    // root. The line with different case reaches the existing A\B. %0042 is the escape for B, so
    // its value w lands beside the first line's v.
    write_text(dir / "paths",
               "QELREG 1\n"
               "K HKCU A\\B\\C\n"
               "V 1 3100 v\n"   // "1"
               "K HKCU A\\B\n"
               "V 1 3200 v\n"
               "K HKCU A\\D\\C\n"
               "V 1 3300 v\n"
               "K HKLM A\\B\\C\n"
               "V 1 3400 v\n"
               "K HKCU a\\b\\E\n"
               "V 1 3500 v\n"
               "K HKCU A\\%0042\\C\n"
               "V 1 3600 w\n"
               "K HKCU A\n"
               "V 1 3700 v\n"
               "END\n");
    RegistryFile use(dir / "paths");
    const struct {
        HKEY root;
        const char16_t* key;
        const char16_t* value;
        const char16_t* expected;
    } cases[] = {
        {HKEY_CURRENT_USER, u"A\\B\\C", u"v", u"1"}, {HKEY_CURRENT_USER, u"A\\B", u"v", u"2"},
        {HKEY_CURRENT_USER, u"A\\D\\C", u"v", u"3"}, {HKEY_LOCAL_MACHINE, u"A\\B\\C", u"v", u"4"},
        {HKEY_CURRENT_USER, u"A\\B\\E", u"v", u"5"}, {HKEY_CURRENT_USER, u"A\\B\\C", u"w", u"6"},
        {HKEY_CURRENT_USER, u"A", u"v", u"7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, get_string(c.root, c.key, c.value)) << win::WideToUtf8(c.key);
    // Nothing else was made on the way: A holds B and D only, B holds C and E.
    HKEY a = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"A", 0, KEY_READ, &a));
    WCHAR name[32];
    DWORD length = 32;
    // A has exactly two subkeys, B and D: index 1 exists and index 2 does not.
    EXPECT_EQ(ERROR_SUCCESS, RegEnumKeyExW(a, 1, name, &length, nullptr, nullptr, nullptr, nullptr));
    length = 32;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyExW(a, 2, name, &length, nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(a);
}

TEST_F(Registry, SurvivesAReloadFromItsFile)
{
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Zeltrava\\Dovrant7.0\\QI1");
    // A value name with an unpaired surrogate, a line break and a blank must survive the text
    // form's escaping.
    const char16_t odd[] = {u'x', 0xD800, u'\n', u' ', 0};  // an unpaired surrogate and a line break
    ASSERT_EQ(ERROR_SUCCESS, set_string(key, odd, u"value"));
    const BYTE blob[] = {0, 1, 2, 0xFF, '\n', ' '};
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"Blob", 0, REG_BINARY, blob, sizeof blob));
    RegCloseKey(key);

    qeltest::TempDir dir;
    // Reading a copy through RegistryFile proves the values came back from the file and not from
    // memory.
    fs::copy_file(registry.file(), dir / "copy");
    RegistryFile use(dir / "copy");
    EXPECT_EQ(u"value", get_string(HKEY_CURRENT_USER, u"Software\\Zeltrava\\Dovrant7.0\\QI1", odd));
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Zeltrava\\Dovrant7.0\\QI1", 0, KEY_READ, &key));
    BYTE data[16];
    DWORD size = sizeof data, type = 0;
    // The lower-case "blob" finds "Blob", and the bytes come back with their type.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"blob", nullptr, &type, data, &size));
    EXPECT_EQ(DWORD(REG_BINARY), type);
    EXPECT_BYTES(std::span<const BYTE>(blob), std::span<const BYTE>(data, size));
    RegCloseKey(key);
}

TEST_F(Registry, SeesWhatAnotherProcessWrote)
{
    HKEY key = create(HKEY_CLASSES_ROOT, u"CLSID\\{A}");
    ASSERT_EQ(ERROR_SUCCESS, set_string(key, nullptr, u"before"));

    // The forked child writes the same file. The parent must see that write on its next read.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child is another process writing the same file, as regsvr32 does.
        HKEY k = nullptr;
        LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{A}\\InprocServer32", 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &k, nullptr);
        const std::vector<BYTE> bytes = wide_bytes(u"/srv/a.so");
        if (rc == ERROR_SUCCESS) rc = RegSetValueExW(k, nullptr, 0, REG_SZ, bytes.data(), DWORD(bytes.size()));
        // _exit ends the child without running the parent's test teardown a second time.
        _exit(rc == ERROR_SUCCESS ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(u"/srv/a.so", get_string(HKEY_CLASSES_ROOT, u"CLSID\\{A}\\InprocServer32", nullptr));
    // The handle opened before still names its key, and a change through it keeps the
    // other process's work.
    EXPECT_EQ(ERROR_SUCCESS, set_string(key, nullptr, u"after"));
    // Writing through the handle opened before the fork keeps the child's subkey, as the next
    // check shows.
    EXPECT_EQ(u"after", get_string(HKEY_CLASSES_ROOT, u"CLSID\\{A}", nullptr));
    EXPECT_EQ(u"/srv/a.so", get_string(HKEY_CLASSES_ROOT, u"CLSID\\{A}\\InprocServer32", nullptr));
    RegCloseKey(key);
}

TEST_F(Registry, FollowsTheSettingToAnotherFile)
{
    HKEY key = create(HKEY_CURRENT_USER, u"A");
    RegCloseKey(key);
    {
        // The nested ScopedRegistry points at a new file, where A does not exist. Once it ends,
        // the first file is used again.
        qeltest::ScopedRegistry fresh;
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, u"A", 0, KEY_READ, &key));
    }
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"A", 0, KEY_READ, &key));
    RegCloseKey(key);
}

TEST_F(Registry, UnreadableFileIsKeptAsideAndTheTreeStartsEmpty)
{
    // Each case is a file that must be refused as a whole: wrong header or version, no END,
    // odd-length or non-hex data, a non-numeric type, a value before any key, an unknown root, an
    // empty path part, an escape short of four digits, an unknown line, lines after END, or raw
    // binary.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"not the format", "garbage\n"},
        {"a later version", "QELREG 2\nK HKCU A\nEND\n"},
        {"cut short", "QELREG 1\nK HKCU A\n"},
        {"odd hex", "QELREG 1\nK HKCU A\nV 1 123 x\nEND\n"},
        {"not hex", "QELREG 1\nK HKCU A\nV 1 zz x\nEND\n"},
        {"type not a number", "QELREG 1\nK HKCU A\nV x 00 x\nEND\n"},
        {"value before any key", "QELREG 1\nV 1 00 x\nK HKCU A\nEND\n"},
        {"unknown root", "QELREG 1\nK HKXX A\nEND\n"},
        {"empty key name", "QELREG 1\nK HKCU A\\\\B\nEND\n"},
        {"short escape", "QELREG 1\nK HKCU A%00\nEND\n"},
        {"unknown line", "QELREG 1\nX\nEND\n"},
        {"lines after the end", "QELREG 1\nK HKCU A\nEND\nK HKCU B\n"},
        {"binary", std::string("\0\1\2\3", 4)},
    };
    for (const auto& c : cases) {
        qeltest::TempDir dir;
        write_text(dir / "registry", c.text);
        RegistryFile use(dir / "registry");
        HKEY key = nullptr;
        // A refused file leaves an empty tree, and its exact text is kept in registry.corrupt.
        EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, u"A", 0, KEY_READ, &key)) << c.name;
        EXPECT_EQ(c.text, read_text(dir / "registry.corrupt")) << c.name;
        // The next change writes a good file; the bad one is not overwritten.
        key = create(HKEY_CURRENT_USER, u"B");
        RegCloseKey(key);
        // rfind with position 0 returns 0 only when the file starts with the header.
        EXPECT_EQ(0u, read_text(dir / "registry").rfind("QELREG 1\n", 0)) << c.name;
        EXPECT_EQ(c.text, read_text(dir / "registry.corrupt")) << c.name;
    }
}

TEST_F(Registry, AFormsConvertStringsFromAndTo1252)
{
    HKEY key = create(HKEY_CURRENT_USER, u"Software");
    const char text[] = "\xB0" "C \x80";
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Unit\xE9", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text));
    BYTE data[32];
    DWORD size = sizeof data, type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"UNIT\u00C9", nullptr, &type, data, &size));
    // 0x80 maps to U+20AC, stored as AC 20, so 5 bytes in become 10.
    const BYTE stored[] = {0xB0, 0x00, 'C', 0x00, ' ', 0x00, 0xAC, 0x20, 0x00, 0x00};
    EXPECT_BYTES(std::span<const BYTE>(stored), std::span<const BYTE>(data, size));

    size = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "unit\xC9", nullptr, &type, nullptr, &size));
    // The 8-bit query reports the 8-bit size, 5, not the stored 10.
    EXPECT_EQ(sizeof text, size) << "the 8-bit size";
    size = sizeof data;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "unit\xC9", nullptr, &type, data, &size));
    EXPECT_BYTES(std::span<const BYTE>(reinterpret_cast<const BYTE*>(text), sizeof text), std::span<const BYTE>(data, size));

    // Other types pass as they are.
    const BYTE raw[] = {0xB0, 0x80};
    // REG_BINARY data is copied byte for byte, with no conversion.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "Raw", 0, REG_BINARY, raw, sizeof raw));
    size = sizeof data;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "Raw", nullptr, &type, data, &size));
    EXPECT_BYTES(std::span<const BYTE>(raw), std::span<const BYTE>(data, size));

    HKEY sub = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(key, "Caf\xE9", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr));
    RegCloseKey(sub);
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key, u"CAF\u00C9", 0, KEY_READ, &sub));
    RegCloseKey(sub);
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(key, "caf\xC9"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, "RAW"));
    RegCloseKey(key);
}

TEST_F(Registry, DeletingKeysAndTrees)
{
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Zeltrava\\Dovrant7.0\\TableSettings\\ResultTable");
    ASSERT_EQ(ERROR_SUCCESS, set_string(key, u"Columns", u"3"));
    HKEY product = create(HKEY_CURRENT_USER, u"Software\\Zeltrava\\Dovrant7.0");

    // A key with a subkey is refused with ERROR_ACCESS_DENIED rather than removed with its
    // children.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(product, u"TableSettings")) << "it has a sub key";
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(product, u"NoSuchKey"));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegDeleteKeyW(product, nullptr));
    // An empty name on a root would delete the root, and that is refused.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_CURRENT_USER, u"")) << "a root stays";

    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(product, u"TableSettings"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteTreeW(product, u"TableSettings"));
    // The handle to a deleted key is an error to use, not a crash, and creates nothing.
    DWORD size = 0;
    // A handle to a key removed with its tree answers ERROR_KEY_DELETED on every use and creates
    // nothing.
    EXPECT_EQ(ERROR_KEY_DELETED, RegQueryValueExW(key, u"Columns", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_KEY_DELETED, set_string(key, u"Columns", u"4"));
    HKEY child = nullptr;
    EXPECT_EQ(ERROR_KEY_DELETED, RegCreateKeyExW(key, u"X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Zeltrava\\Dovrant7.0\\TableSettings", 0, KEY_READ, &child));
    // Closing such a handle still succeeds.
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));

    // Without a sub key, the contents go and the key stays.
    ASSERT_EQ(ERROR_SUCCESS, set_string(product, u"Version", u"7"));
    RegCloseKey(create(product, u"Settings"));
    // A null subkey empties the handle's own key of values and subkeys but keeps the key.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(product, nullptr));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(product, u"Version", nullptr, nullptr, nullptr, &size));
    WCHAR name[16];
    DWORD length = 16;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyExW(product, 0, name, &length, nullptr, nullptr, nullptr, nullptr));

    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(product, u"Version"));
    // An empty subkey name deletes the handle's own key. Later uses of the handle then answer
    // ERROR_KEY_DELETED.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(product, u""));  // the key of the handle itself
    EXPECT_EQ(ERROR_KEY_DELETED, RegDeleteValueW(product, u"Version"));
    RegCloseKey(product);
}

TEST_F(Registry, EnumeratesInOrderAndAnswersShortBuffers)
{
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Zeltrava\\Dovrant7.0");
    // Subkeys are created out of order and in mixed case, so the enumeration's sort is visible.
    for (const char16_t* name : {u"QI2", u"Settings", u"qi1", u"AVIPath"}) RegCloseKey(create(key, name));
    for (const char16_t* name : {u"Zeta", u"Alpha"}) ASSERT_EQ(ERROR_SUCCESS, set_string(key, name, u"value"));

    std::vector<std::u16string> keys;
    WCHAR name[64];
    for (DWORD i = 0;; ++i) {
        DWORD length = 64;
        const LONG rc = RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(ERROR_SUCCESS, rc);
        keys.emplace_back(name, length);
    }
    EXPECT_EQ((std::vector<std::u16string>{u"AVIPath", u"qi1", u"QI2", u"Settings"}), keys) << "sorted without case";

    // "Settings" has 8 units and needs 9 with its terminator, so a length of 8 gets
    // ERROR_MORE_DATA.
    DWORD length = 8;  // "Settings" needs 9 with its terminator
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyExW(key, 3, name, &length, nullptr, nullptr, nullptr, nullptr));

    // Values come in the order they were first set.
    length = 64;
    BYTE data[4];
    DWORD size = sizeof data, type = 0;
    // The data "value" needs 12 bytes, (5 + 1) * 2, so a 4-byte buffer gets ERROR_MORE_DATA along
    // with the needed size.
    EXPECT_EQ(ERROR_MORE_DATA, RegEnumValueW(key, 0, name, &length, nullptr, &type, data, &size));
    EXPECT_EQ(12u, size);
    length = 64;
    size = 0;
    // Null data with a size pointer asks only for the size.
    EXPECT_EQ(ERROR_SUCCESS, RegEnumValueW(key, 1, name, &length, nullptr, &type, nullptr, &size));
    EXPECT_EQ(u"Alpha", std::u16string(name, length));
    EXPECT_EQ(12u, size);
    length = 64;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValueW(key, 2, name, &length, nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(key);
}

TEST_F(Registry, BadHandlesAndPaths)
{
    HKEY key = create(HKEY_CURRENT_USER, u"A");
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
    DWORD size = 0;
    // A closed handle answers ERROR_INVALID_HANDLE, and so does closing it again.
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryValueExW(key, u"x", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));
    int notAKey = 0;
    // A pointer that was never a key is recognised as invalid.
    EXPECT_EQ(ERROR_INVALID_HANDLE, set_string(reinterpret_cast<HKEY>(&notAKey), u"x", u"y"));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(nullptr));
    // Closing a root succeeds and leaves it usable.
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_CLASSES_ROOT)) << "the roots are always open";

    HKEY out = reinterpret_cast<HKEY>(&notAKey);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, u"A\\B", 0, KEY_READ, &out));
    EXPECT_EQ(nullptr, out) << "a failed open leaves no handle behind";
    // A leading separator is a bad path, while a trailing one is accepted.
    EXPECT_EQ(ERROR_BAD_PATHNAME, RegOpenKeyExW(HKEY_CURRENT_USER, u"\\A", 0, KEY_READ, &out));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegOpenKeyExW(HKEY_CURRENT_USER, u"A", 0, KEY_READ, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"A\\", 0, KEY_READ, &out)) << "a trailing separator";
    RegCloseKey(out);
    // Null data with a nonzero size is refused with ERROR_NOACCESS.
    EXPECT_EQ(ERROR_NOACCESS, RegSetValueExW(HKEY_CURRENT_USER, u"x", 0, REG_BINARY, nullptr, 4));
}

TEST_F(Registry, ChangeThatCannotBeWrittenIsNotKept)
{
    qeltest::TempDir dir;
    write_text(dir / "file", "");
    // The registry file's folder is a plain file, so every write to it fails.
    RegistryFile use(dir / "file" / "registry");  // its folder is a file: nothing can be written there
    HKEY key = nullptr;
    EXPECT_EQ(ERROR_CANTWRITE,
              RegCreateKeyExW(HKEY_CURRENT_USER, u"A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    EXPECT_EQ(nullptr, key);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CURRENT_USER, u"A", 0, KEY_READ, &key));
    // A value set on a root fails the same way and leaves no value behind.
    EXPECT_EQ(ERROR_CANTWRITE, set_string(HKEY_CURRENT_USER, u"x", u"y"));
    DWORD size = 0;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(HKEY_CURRENT_USER, u"x", nullptr, nullptr, nullptr, &size));
}

TEST_F(Registry, ThreadsWritingAtOnceLoseNothing)
{
    std::vector<std::thread> threads;
    // Four threads create 25 keys each. Afterwards all 100 must be there.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i) {
                const std::u16string path = win::FormatW("Threads\\T%d\\K%d", t, i);
                HKEY key = nullptr;
                if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                    nullptr) == ERROR_SUCCESS)
                    RegCloseKey(key);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    qeltest::TempDir dir;
    // Reopening a copy of the file proves that every key reached the file, not just the memory of
    // this process.
    fs::copy_file(registry.file(), dir / "copy");
    RegistryFile use(dir / "copy");
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i) {
            HKEY key = nullptr;
            const std::u16string path = win::FormatW("Threads\\T%d\\K%d", t, i);
            EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key));
            RegCloseKey(key);
        }
    }
}

}  // namespace

namespace {

// The denial belongs to the process, not to the file: every test lifts it again.
class RegistryDenial : public Registry {
protected:
    // Runs even when a test stops early on an ASSERT, so the next test never starts with writes
    // denied.
    void TearDown() override { AllowRegistryWrites(); }
};

TEST_F(RegistryDenial, ChangesBelowADeniedKeyFailAndReadingStillWorks)
{
    HKEY key = create(HKEY_CURRENT_USER, u"SOFTWARE\\Zeltrava\\Dovrant7.0\\QI1");
    ASSERT_EQ(ERROR_SUCCESS, set_string(key, u"Name", u"Mine"));
    RegCloseKey(key);
    // The denied path is given in lower case, and it still covers the key created in mixed case.
    DenyRegistryWrites(HKEY_CURRENT_USER, u"software\\zeltrava\\dovrant7.0");

    HKEY opened = nullptr;
    // A read-only open below the denied key succeeds. Each change through that handle is then
    // refused.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Zeltrava\\Dovrant7.0\\QI1", 0,
                                           KEY_QUERY_VALUE, &opened));
    EXPECT_EQ(LONG(ERROR_ACCESS_DENIED), set_string(opened, u"Name", u"Other"));
    EXPECT_EQ(LONG(ERROR_ACCESS_DENIED), RegDeleteValueW(opened, u"Name"));
    EXPECT_EQ(LONG(ERROR_ACCESS_DENIED), RegDeleteTreeW(opened, nullptr));
    RegCloseKey(opened);
    EXPECT_EQ(u"Mine", get_string(HKEY_CURRENT_USER, u"SOFTWARE\\Zeltrava\\Dovrant7.0\\QI1", u"Name"));

    struct Case {
        const char16_t* path;
        LONG expected;
    };
    // Denial covers the key and everything below it, matched by whole path parts. A sibling that
    // only shares the text prefix, and the keys above, stay writable.
    const Case cases[] = {
        {u"SOFTWARE\\Zeltrava\\Dovrant7.0\\QI1", ERROR_ACCESS_DENIED},      // existing key, asked for all access
        {u"SOFTWARE\\Zeltrava\\Dovrant7.0\\QI2", ERROR_ACCESS_DENIED},      // a new key below
        {u"SOFTWARE\\Zeltrava\\Dovrant7.0", ERROR_ACCESS_DENIED},           // the key itself
        {u"SOFTWARE\\Zeltrava\\Dovrant7.0x", ERROR_SUCCESS},                // a neighbour of the same prefix
        {u"SOFTWARE\\Zeltrava", ERROR_SUCCESS},                             // above it
    };
    for (const Case& c : cases) {
        HKEY made = nullptr;
        EXPECT_EQ(c.expected, RegCreateKeyExW(HKEY_CURRENT_USER, c.path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                              KEY_ALL_ACCESS, nullptr, &made, nullptr))
            << win::WideToUtf8(c.path);
        if (made) RegCloseKey(made);
    }
    HKEY stillMissing = nullptr;
    // The refused create made nothing, so the key is still missing.
    EXPECT_EQ(LONG(ERROR_FILE_NOT_FOUND), RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Zeltrava\\Dovrant7.0\\QI2", 0,
                                                        KEY_QUERY_VALUE, &stillMissing));
    EXPECT_EQ(LONG(ERROR_ACCESS_DENIED), RegDeleteKeyW(HKEY_CURRENT_USER, u"SOFTWARE\\Zeltrava\\Dovrant7.0\\QI1"));
    HKEY machine = nullptr;
    // The denial names one root, so the same path under the other root can be created.
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Zeltrava\\Dovrant7.0", 0, nullptr,
                                             REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &machine, nullptr))
        << "the other root is not denied";
    RegCloseKey(machine);

    // Once writes are allowed again, the same key opens with all access and takes the change.
    AllowRegistryWrites();
    key = create(HKEY_CURRENT_USER, u"SOFTWARE\\Zeltrava\\Dovrant7.0\\QI1");
    EXPECT_EQ(ERROR_SUCCESS, set_string(key, u"Name", u"Other"));
    RegCloseKey(key);
}

}  // namespace
