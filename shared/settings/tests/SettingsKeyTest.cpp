// The settings key in both character forms, against a fresh registry per test.
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "settings/SettingsKey.h"
#include "testing/support.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

// The product key under both user and machine roots that every folder value and key path in these
// tests is built on.
constexpr char16_t kProduct[] = u"SOFTWARE\\Zeltrava\\Dovrant7.0";
// The default folder of each folder kind starts from this key's Personal value; tests write it so
// that the expected default is known.
constexpr char16_t kShellFolders[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// SetQuickReportOpenCommand writes this key's default value; tests read it back with a null value
// name.
constexpr char16_t kQuickReportCommand[] = u"CLSID\\{85BD7775-686E-4D74-AA1C-DE8BA65FBE2E}\\shell\\open\\command";
// A Personal folder with a letter outside ASCII, so the 8-bit form shows its conversion.
constexpr char16_t kPersonal[] = u"/home/Jos\u00E9/Documents";

// A text of the test in the character form under test (Windows-1252 for the 8-bit form).
template <typename Ch>
std::basic_string<Ch> T(std::u16string_view text)
{
    // The 8-bit form goes through win::WideToAnsi, so an expectation built here compares the same
    // bytes the key holds; the wide text is returned as it is.
    if constexpr (std::is_same_v<Ch, char>)
        return win::WideToAnsi(text);
    else
        return std::u16string(text);
}

// Writes REG_SZ through the W call, with the size counting the terminator: "ab" takes 3
// characters, 6 bytes. A null name sets the key's default value. ASSERT_EQ returns only from this
// helper, though the failure is still recorded for the test.
void SetString(HKEY root, const std::u16string& key, const char16_t* name, std::u16string_view value)
{
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                             nullptr, &handle, nullptr));
    const std::u16string data(value);
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                            static_cast<DWORD>((data.size() + 1) * sizeof(char16_t))));
    RegCloseKey(handle);
}

// Returns nullopt when the key or the value is missing, so a stored empty text reads as u"" and
// not as absent.
std::optional<std::u16string> GetString(HKEY root, const std::u16string& key, const char16_t* name)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return std::nullopt;
    char16_t buffer[1024] = {};
    // One character short of the zeroed buffer, so the last character stays a terminator even when
    // the stored bytes carry none.
    DWORD size = sizeof buffer - sizeof(char16_t);
    const LONG rc = RegQueryValueExW(handle, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(handle);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    return std::u16string(buffer);
}

// Lets a test show whether the code under test created a key.
bool KeyExists(HKEY root, const std::u16string& key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

// The part below begins with its own backslash.
std::u16string Product(std::u16string_view below = u"") { return std::u16string(kProduct) + std::u16string(below); }

template <typename Ch>
class SettingsKeyTest : public ::testing::Test {
protected:
    qeltest::ScopedRegistry registry_;
};

using CharForms = ::testing::Types<char, char16_t>;
// Each TYPED_TEST below runs twice, with Ch as char (the A calls) and as char16_t (the W calls).
TYPED_TEST_SUITE(SettingsKeyTest, CharForms);

struct KindCase {
    // A LONG and not a QelSettingsKind, so that 13 and -1, outside the enum, can be listed and
    // cast at construction.
    LONG kind;
    const char16_t* valueName;  // the folder value of a folder kind, null for a key kind
    std::u16string value;       // the folder, or the key path
};

// Folder kinds expect Personal plus their sub-folder and a trailing slash; key kinds expect their
// key path; the two kinds outside the enum expect an empty value.
TYPED_TEST(SettingsKeyTest, EachKindBuildsItsKeyOrLoadsItsDefaultFolder)
{
    using Ch = TypeParam;
    const std::u16string personal = kPersonal;
    const KindCase cases[] = {
        {SK_PALETTE_PATH, u"PalettePath", personal + u"/Zeltrava Dovrant 7.0/Palette/"},
        {SK_AVI_PATH, u"AVIPath", personal + u"/Zeltrava Dovrant 7.0/Avi/"},
        {SK_ROOT, nullptr, Product()},
        {SK_SETTINGS, nullptr, Product(u"\\Settings")},
        {SK_TABLE_SETTINGS, nullptr, Product(u"\\TableSettings")},
        {SK_RESULT_TABLE, nullptr, Product(u"\\TableSettings\\ResultTable")},
        {SK_QI1, nullptr, Product(u"\\QI1")},
        {SK_QI2, nullptr, Product(u"\\QI2")},
        {SK_QI3, nullptr, Product(u"\\QI3")},
        {SK_QI4, nullptr, Product(u"\\QI4")},
        {SK_QI5, nullptr, Product(u"\\QI5")},
        // The photo folder shares the image folder.
        {SK_OPENED_IMAGE_PATH, u"OpenedImagePath", personal + u"/Zeltrava Dovrant 7.0/Images/"},
        {SK_OPENED_PHOTO_PATH, u"OpenedPhotoPath", personal + u"/Zeltrava Dovrant 7.0/Images/"},
        {13, nullptr, u""},
        {-1, nullptr, u""},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each case gets its own scoped registry, so a folder stored by one case is not present
        // for the next.
        qeltest::ScopedRegistry registry;
        SetString(HKEY_CURRENT_USER, kShellFolders, u"Personal", personal);
        {
            CSettingsKey<Ch> key(static_cast<QelSettingsKind>(c.kind));
            EXPECT_EQ(T<Ch>(c.value), key.GetValue());
            // The folder is stored when the key object goes, not before.
            if (c.valueName) {
                EXPECT_FALSE(GetString(HKEY_CURRENT_USER, Product(), c.valueName));
            }
        }
        // The default folder differs from what the registry held, so the destructor writes it, and
        // the wide text read back equals the expected folder.
        if (c.valueName) {
            EXPECT_EQ(c.value, GetString(HKEY_CURRENT_USER, Product(), c.valueName));
        } else if (c.kind == SK_SETTINGS) {
            // Among the key kinds, only SK_SETTINGS writes on construction: it creates its key on
            // first start.
            EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, Product(u"\\Settings")));
        } else {
            // A key kind reads and writes nothing by itself.
            EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Product()));
        }
    }
}

// Personal is set so that a default exists; the stored AVIPath must win over it.
TYPED_TEST(SettingsKeyTest, FolderValueInTheRegistryWinsOverTheDefault)
{
    using Ch = TypeParam;
    SetString(HKEY_CURRENT_USER, kShellFolders, u"Personal", kPersonal);
    SetString(HKEY_CURRENT_USER, Product(), u"AVIPath", u"/srv/films/");
    CSettingsKey<Ch> key(SK_AVI_PATH);
    EXPECT_EQ(T<Ch>(u"/srv/films/"), key.GetValue());
}

TYPED_TEST(SettingsKeyTest, FirstStartCreatesSettingsWithMetresAndCelsius)
{
    using Ch = TypeParam;
    { CSettingsKey<Ch> key(SK_SETTINGS); }
    // The unit values are one letter and its terminator in the 8-bit form.
    for (const char* name : {"DUnit", "TUnit"}) {
        HKEY handle = nullptr;
        // Read through the A call whichever form wrote the value, so the expected bytes are the
        // same for both forms.
        ASSERT_EQ(ERROR_SUCCESS,
                  RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Zeltrava\\Dovrant7.0\\Settings", 0, KEY_QUERY_VALUE, &handle));
        BYTE data[8] = {};
        DWORD size = sizeof data;
        DWORD type = REG_NONE;
        ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(handle, name, nullptr, &type, data, &size)) << name;
        RegCloseKey(handle);
        EXPECT_EQ(REG_SZ, type);
        const BYTE expected[2] = {static_cast<BYTE>(name[0] == 'D' ? 'M' : 'C'), 0};
        // Comparing against the returned size also checks that exactly two bytes were stored, with
        // no second terminator.
        EXPECT_BYTES(std::span<const BYTE>(expected), std::span<const BYTE>(data, size));
    }
}

TYPED_TEST(SettingsKeyTest, ExistingSettingsKeyIsNeverCompleted)
{
    using Ch = TypeParam;
    // Only DUnit exists, with a value first start would not write. The first-start filling depends
    // on the key being absent, not on each value in it.
    SetString(HKEY_CURRENT_USER, Product(u"\\Settings"), u"DUnit", u"F");
    { CSettingsKey<Ch> key(SK_SETTINGS); }
    EXPECT_EQ(u"F", GetString(HKEY_CURRENT_USER, Product(u"\\Settings"), u"DUnit"));
    EXPECT_FALSE(GetString(HKEY_CURRENT_USER, Product(u"\\Settings"), u"TUnit"));
}

TYPED_TEST(SettingsKeyTest, TwoKeysOfOneKindKeepTheChangeOfEither)
{
    using Ch = TypeParam;
    // With the reader destroyed last, a write of its unchanged copy would put the stale
    // /srv/palettes/ back; with the changer last, the changer must still win.
    for (bool changerGoesFirst : {true, false}) {
        SCOPED_TRACE(changerGoesFirst);
        SetString(HKEY_CURRENT_USER, Product(), u"PalettePath", u"/srv/palettes/");
        auto changer = std::make_unique<CSettingsKey<Ch>>(SK_PALETTE_PATH);
        auto reader = std::make_unique<CSettingsKey<Ch>>(SK_PALETTE_PATH);
        changer->SetFolder(T<Ch>(u"/home/ana/my palettes/"));
        if (changerGoesFirst) {
            changer.reset();
            reader.reset();
        } else {
            reader.reset();
            changer.reset();
        }
        EXPECT_EQ(u"/home/ana/my palettes/", GetString(HKEY_CURRENT_USER, Product(), u"PalettePath"));
    }
}

TYPED_TEST(SettingsKeyTest, UnchangedFolderDoesNotOverwriteAnotherProgramsChange)
{
    using Ch = TypeParam;
    SetString(HKEY_CURRENT_USER, Product(), u"OpenedImagePath", u"/data/images/");
    {
        CSettingsKey<Ch> key(SK_OPENED_IMAGE_PATH);
        EXPECT_EQ(T<Ch>(u"/data/images/"), key.GetValue());
        // Another writer replaces the value while the key lives. The key's loaded value is
        // unchanged, so its destructor writes nothing.
        SetString(HKEY_CURRENT_USER, Product(), u"OpenedImagePath", u"/data/elsewhere/");
    }
    EXPECT_EQ(u"/data/elsewhere/", GetString(HKEY_CURRENT_USER, Product(), u"OpenedImagePath"));
}

// Without Personal there is no default folder: the value stays empty and DefaultFolder reports
// false, yet the empty folder is still stored.
TYPED_TEST(SettingsKeyTest, MissingPersonalGivesAnEmptyFolderThatIsStored)
{
    using Ch = TypeParam;
    // A fresh registry names the user's documents: this user has none.
    HKEY shell = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, KEY_ALL_ACCESS, &shell));
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(shell, u"Personal"));
    RegCloseKey(shell);
    {
        CSettingsKey<Ch> key(SK_AVI_PATH);
        EXPECT_TRUE(key.GetValue().empty());
        EXPECT_FALSE(key.DefaultFolder());
    }
    // u"" and not nullopt: the value exists and is empty.
    EXPECT_EQ(u"", GetString(HKEY_CURRENT_USER, Product(), u"AVIPath"));
    // From then on the stored empty folder is what the user has.
    SetString(HKEY_CURRENT_USER, kShellFolders, u"Personal", kPersonal);
    // The stored empty value counts as the user's folder, so the default is not used even though
    // Personal can now be read.
    CSettingsKey<Ch> again(SK_AVI_PATH);
    EXPECT_TRUE(again.GetValue().empty());
}

TYPED_TEST(SettingsKeyTest, FolderLongerThanItsBufferIsNotRead)
{
    using Ch = TypeParam;
    SetString(HKEY_CURRENT_USER, kShellFolders, u"Personal", kPersonal);
    // 302 characters, too long for the buffer the folder is read into, so the read fails and the
    // key falls back to the default folder.
    const std::u16string longFolder = u"/" + std::u16string(300, u'x') + u"/";
    SetString(HKEY_CURRENT_USER, Product(), u"PalettePath", longFolder);
    CSettingsKey<Ch> key(SK_PALETTE_PATH);
    EXPECT_EQ(T<Ch>(std::u16string(kPersonal) + u"/Zeltrava Dovrant 7.0/Palette/"), key.GetValue());
}

TYPED_TEST(SettingsKeyTest, DefaultConstructedKeyWritesNothing)
{
    using Ch = TypeParam;
    {
        // With no kind given there are no folder names, so SetFolder changes only the object, and
        // not even the product key is created.
        CSettingsKey<Ch> key;
        EXPECT_TRUE(key.GetValue().empty());
        key.SetFolder(T<Ch>(u"/tmp/somewhere/"));
    }
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Product()));
}

TYPED_TEST(SettingsKeyTest, KeyKindValuesNeedTheKeyToExist)
{
    using Ch = TypeParam;
    CSettingsKey<Ch> key(SK_QI3);
    const std::basic_string<Ch> name = T<Ch>(u"Template");
    const std::basic_string<Ch> text = T<Ch>(u"Quick \u00E9t\u00E9.dot");
    // In bytes, counting the terminator: the 14 characters take 14 bytes in the 8-bit form and 28
    // in the wide form.
    const DWORD textBytes = static_cast<DWORD>((text.size() + 1) * sizeof(Ch));

    // SetValue does not create the key, so it fails while QI3 is absent and leaves it absent.
    EXPECT_FALSE(key.SetValue(HKEY_CURRENT_USER, name.c_str(), REG_SZ, text.c_str(), textBytes));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Product(u"\\QI3")));
    ASSERT_TRUE(key.CreateKey(HKEY_CURRENT_USER));
    ASSERT_TRUE(key.SetValue(HKEY_CURRENT_USER, name.c_str(), REG_SZ, text.c_str(), textBytes));
    // The letters outside ASCII read back the same through the W call, so the 8-bit text was
    // stored as Windows-1252 and converted.
    EXPECT_EQ(u"Quick \u00E9t\u00E9.dot", GetString(HKEY_CURRENT_USER, Product(u"\\QI3"), u"Template"));

    Ch buffer[64] = {};
    DWORD size = sizeof buffer;
    ASSERT_TRUE(key.QueryValue(HKEY_CURRENT_USER, name.c_str(), buffer, &size));
    EXPECT_EQ(text, std::basic_string<Ch>(buffer));
    // QueryValue sets size to the value's size: the same textBytes that were written.
    EXPECT_EQ(textBytes, size);

    // A missing value leaves the caller's buffer as it was.
    Ch untouched[4] = {Ch('a'), Ch('b'), Ch('c'), Ch{}};
    // Reset, because the read above replaced it with the value's size.
    size = sizeof untouched;
    EXPECT_FALSE(key.QueryValue(HKEY_CURRENT_USER, T<Ch>(u"Missing").c_str(), untouched, &size));
    EXPECT_EQ(T<Ch>(u"abc"), std::basic_string<Ch>(untouched));
    // An existing key is opened again, not replaced.
    EXPECT_TRUE(key.CreateKey(HKEY_CURRENT_USER));
    EXPECT_EQ(u"Quick \u00E9t\u00E9.dot", GetString(HKEY_CURRENT_USER, Product(u"\\QI3"), u"Template"));
}

TYPED_TEST(SettingsKeyTest, InstallPathComesFromTheMachineSettings)
{
    using Ch = TypeParam;
    CSettingsKey<Ch> key;
    // Nothing is installed yet, so the result is empty and not a failure.
    EXPECT_TRUE(key.GetInstallPath().empty());
    SetString(HKEY_LOCAL_MACHINE, Product(u"\\Settings"), u"Path", u"/opt/Zeltrava/Dovrant 7.0");
    // The per-user key of the same name is not the install folder.
    SetString(HKEY_CURRENT_USER, Product(u"\\Settings"), u"Path", u"/home/ana");
    EXPECT_EQ(T<Ch>(u"/opt/Zeltrava/Dovrant 7.0"), key.GetInstallPath());
    // GetInstallPath leaves the machine Settings key path as the key's value.
    EXPECT_EQ(T<Ch>(Product(u"\\Settings")), key.GetValue());

    // A folder deeper than any fixed buffer is read whole, not dropped.
    std::u16string deep = u"/opt";
    while (deep.size() < 700) deep += u"/Zeltrava \u00E9t\u00E9";
    // Each step adds 13 characters to the starting 4, so the loop stops at 4 + 13 × 54 = 706
    // characters, and all of them must come back in both forms.
    SetString(HKEY_LOCAL_MACHINE, Product(u"\\Settings"), u"Path", deep);
    EXPECT_EQ(T<Ch>(deep), key.GetInstallPath());
}

TYPED_TEST(SettingsKeyTest, QuickReportOpenCommandCreatesTheClassKey)
{
    using Ch = TypeParam;
    CSettingsKey<Ch> key;
    EXPECT_FALSE(key.SetQuickReportOpenCommand(nullptr));
    // A null command fails before anything is written, and the class key is not created.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kQuickReportCommand));

    const std::basic_string<Ch> command = T<Ch>(u"\"/opt/Dovrant/Trelvik\" \"%1\"");
    EXPECT_TRUE(key.SetQuickReportOpenCommand(command.c_str()));
    // The command becomes the command key's default value, read here with a null name.
    EXPECT_EQ(u"\"/opt/Dovrant/Trelvik\" \"%1\"", GetString(HKEY_CLASSES_ROOT, kQuickReportCommand, nullptr));

    // An existing key takes the new command.
    const std::basic_string<Ch> other = T<Ch>(u"/usr/bin/other \"%1\"");
    EXPECT_TRUE(key.SetQuickReportOpenCommand(other.c_str()));
    EXPECT_EQ(u"/usr/bin/other \"%1\"", GetString(HKEY_CLASSES_ROOT, kQuickReportCommand, nullptr));
}

TYPED_TEST(SettingsKeyTest, OpenCommandOfAFileType)
{
    using Ch = TypeParam;
    SetString(HKEY_CLASSES_ROOT, u".tcf", nullptr, u"Dovrant.Chooser");
    SetString(HKEY_CLASSES_ROOT, u"Dovrant.Chooser\\shell\\open\\command", nullptr, u"\"/opt/Dovrant/chooser\" \"%1\"");
    // .half names a class with no open command; .xyz, below, is not registered at all.
    SetString(HKEY_CLASSES_ROOT, u".half", nullptr, u"Half.Registered");

    // The command is found from the extension's default value, through the class it names, to that
    // class's shell\open\command.
    EXPECT_EQ(T<Ch>(u"\"/opt/Dovrant/chooser\" \"%1\""), GetOpenCommand(T<Ch>(u".tcf").c_str()));
    EXPECT_TRUE(GetOpenCommand(T<Ch>(u".xyz").c_str()).empty());
    EXPECT_TRUE(GetOpenCommand(T<Ch>(u".half").c_str()).empty());
    // A null extension gives an empty text; the cast picks the overload for the form under test.
    EXPECT_TRUE(GetOpenCommand(static_cast<const Ch*>(nullptr)).empty());
}

TYPED_TEST(SettingsKeyTest, QueryRegValueReadsOneValue)
{
    using Ch = TypeParam;
    SetString(HKEY_LOCAL_MACHINE, Product(), u"Language", u"ENU");
    Ch buffer[16] = {};
    DWORD size = sizeof buffer;
    EXPECT_TRUE(QueryRegValue(HKEY_LOCAL_MACHINE, T<Ch>(Product()).c_str(), T<Ch>(u"Language").c_str(), buffer, &size));
    EXPECT_EQ(T<Ch>(u"ENU"), std::basic_string<Ch>(buffer));
    // Reset, because the read above set it to the value's size: 8 bytes in the wide form and 4 in
    // the 8-bit form.
    size = sizeof buffer;
    // The value exists only under the machine root, so the user root fails, and a null size
    // pointer fails as well.
    EXPECT_FALSE(QueryRegValue(HKEY_CURRENT_USER, T<Ch>(Product()).c_str(), T<Ch>(u"Language").c_str(), buffer, &size));
    EXPECT_FALSE(
        QueryRegValue(HKEY_LOCAL_MACHINE, T<Ch>(Product()).c_str(), T<Ch>(u"Language").c_str(), buffer, nullptr));
}

TEST(SettingsKey, EightBitFolderIsWindows1252)
{
    qeltest::ScopedRegistry registry;
    SetString(HKEY_CURRENT_USER, kShellFolders, u"Personal", kPersonal);
    CSettingsKeyA key(SK_PALETTE_PATH);
    // The Personal folder's one letter outside ASCII becomes its single Windows-1252 byte in the
    // 8-bit folder.
    EXPECT_EQ("/home/Jos\xE9/Documents/Zeltrava Dovrant 7.0/Palette/", key.GetValue());
}

TEST(SettingsKey, PathFolderSplitsAtEitherSeparator)
{
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"C:\\Reports\\Plant\\north.doc", "C:\\Reports\\Plant\\"},
        {"/home/ana/reports/north.doc", "/home/ana/reports/"},
        {"/home/ana\\reports/north.doc", "/home/ana\\reports/"},
        {"/home/ana/reports\\north.doc", "/home/ana/reports\\"},
        {"/home/ana/", "/home/ana/"},
        {"north.doc", "north.doc"},
        {"", ""},
    };
    // Each path is checked in both forms: a mixed path splits at whichever separator comes last,
    // and a path with none, including the empty one, comes back whole.
    for (const auto& c : cases) {
        EXPECT_EQ(c.folder, GetPathFolder(c.path)) << c.path;
        EXPECT_EQ(win::AnsiToWide(c.folder), GetPathFolder(win::AnsiToWide(c.path).c_str())) << c.path;
    }
}

}  // namespace
