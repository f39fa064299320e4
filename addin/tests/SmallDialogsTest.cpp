// The units holder and the add-in's small dialogs, scripted by control id: the units read
// and written as the per-user defaults, Select Units with its feet-first list, the image
// folder and database dialog with its browsers, About and the component versions; the
// filter conversion and the version reader on the build's own modules.
#include "SmallDialogs.h"

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "AddinDialogTestSupport.h"
#include "testing/uitest.h"
#include "win/commdlg.h"
#include "win/registry.h"
#include "win/text.h"
#include "win/uiscript.h"

namespace {

using addintest::ResLibrary;
using win::ui::Dialog;

// Per-user settings key that every registry helper and test below reads or writes under
// HKEY_CURRENT_USER.
constexpr const char* kSettingsKey = "SOFTWARE\\Zeltrava\\Dovrant7.0\\Settings";

// Writes text as REG_SZ, counting size + 1 so the terminator is stored. If the key cannot be
// created, ASSERT_EQ returns from this helper.
void WriteValue(const char* name, const std::string& text)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

// A value's registry type plus its raw bytes. The defaulted == lets whole values be compared in
// one EXPECT_EQ.
struct RawValue {
    DWORD type = 0;
    std::vector<BYTE> bytes;
    bool operator==(const RawValue&) const = default;
};

// Asks once for the size and once for the bytes. Returns nullopt when the key or the value is
// missing, or when either query fails.
std::optional<RawValue> ReadValue(const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
    RawValue value;
    DWORD size = 0;
    LONG rc = RegQueryValueExA(key, name, nullptr, &value.type, nullptr, &size);
    if (rc == ERROR_SUCCESS) {
        value.bytes.resize(size);
        rc = RegQueryValueExA(key, name, nullptr, &value.type, value.bytes.data(), &size);
    }
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    return value;
}

// Builds the expected REG_SZ bytes, terminator included. Sz("C") is type REG_SZ with the two bytes
// 'C', 0, and Sz("") is a single zero byte.
RawValue Sz(const std::string& text)
{
    RawValue value{REG_SZ, {}};
    value.bytes.assign(text.begin(), text.end());
    value.bytes.push_back(0);
    return value;
}

// Units holder

TEST(UnitsHolder, ReadsThePerUserDefaults)
{
    struct Case {
        const char* name;
        std::optional<std::string> dunit, tunit;
        LONG temp, dist;
        bool noBytes = false;
    };
    // The cases give the letter mapping: TUnit C→0, F→1, K→2 and DUnit M→0, F→1. Anything else,
    // including lower case, an empty value or a missing value, reads as 0.
    const Case cases[] = {
        {"values of no bytes at all", std::nullopt, std::nullopt, 0, 0, true},
        {"feet without a temperature", "F", std::nullopt, 0, 1},
        {"kelvin and metres", "M", "K", 2, 0},
        {"Fahrenheit", "M", "F", 1, 0},
        {"letters other than the known ones", "X", "Q", 0, 0},
        {"empty values", "", "", 0, 0},
        {"lower case is not a unit", "f", "k", 0, 0},
        // Read whole: a longer text than the letter still counts by its first letter.
        {"long texts", "Feet, as the user typed them", "Kelvin degrees", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qeltest::ScopedRegistry registry;
        // Only an existing \Settings key is the user's: make it with just these values.
        HKEY key = nullptr;
        // The key is created empty first, so a case with no values still finds the key present.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        if (c.dunit) WriteValue("DUnit", *c.dunit);
        if (c.tunit) WriteValue("TUnit", *c.tunit);
        // Overwrites both values with zero-length REG_SZ data, so neither has even a terminator to
        // read.
        if (c.noBytes) {
            HKEY settings = nullptr;
            ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_SET_VALUE, &settings), ERROR_SUCCESS);
            RegSetValueExA(settings, "DUnit", 0, REG_SZ, nullptr, 0);
            RegSetValueExA(settings, "TUnit", 0, REG_SZ, nullptr, 0);
            RegCloseKey(settings);
        }
        // Only constructing the holder reads the defaults; no dialog is shown.
        CUnitsDlg units;
        EXPECT_EQ(units.m_tempUnit, c.temp);
        EXPECT_EQ(units.m_distUnit, c.dist);
    }
}

// A zero-byte REG_SZ and a zero-byte REG_BINARY both fall back to 0, the same as a missing letter.
TEST(UnitsHolder, ValuesOfNoBytesAtAllReadAsMissingLetters)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "TUnit", 0, REG_SZ, nullptr, 0), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "DUnit", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    RegCloseKey(key);
    CUnitsDlg units;
    EXPECT_EQ(units.m_tempUnit, 0);
    EXPECT_EQ(units.m_distUnit, 0);
}

// With no values stored at all, construction both picks Celsius and metres and writes C and M back
// for the user.
TEST(UnitsHolder, AFreshUserStartsAtCelsiusAndMetresWithTheDefaultsWritten)
{
    CUnitsDlg units;
    EXPECT_EQ(units.m_tempUnit, 0);
    EXPECT_EQ(units.m_distUnit, 0);
    EXPECT_EQ(ReadValue("TUnit"), Sz("C"));
    EXPECT_EQ(ReadValue("DUnit"), Sz("M"));
}

TEST(UnitsHolder, SavesTwoByteLettersAndAnEmptyValueForAUnitNotSet)
{
    struct Case {
        LONG temp, dist;
        const char* tunit;
        const char* dunit;
    };
    // Each unit in range is stored as its letter plus terminator. Values outside the ranges, such
    // as -1, 7 or 3, are stored as an empty string, which is one zero byte.
    const Case cases[] = {{2, 1, "K", "F"}, {1, 0, "F", "M"}, {0, 1, "C", "F"}, {-1, -1, "", ""}, {7, 3, "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.temp) + " " + std::to_string(c.dist));
        CUnitsDlg units;
        units.m_tempUnit = c.temp;
        units.m_distUnit = c.dist;
        units.SaveDefaultUnits();
        EXPECT_EQ(ReadValue("TUnit"), Sz(c.tunit));
        EXPECT_EQ(ReadValue("DUnit"), Sz(c.dunit));
    }
}

// Select Units (202)

TEST(UnitsDlg, OpensWithItsTextsAndTheCurrentUnitsSelected)
{
    ResLibrary res;
    struct Case {
        LONG temp, dist;
        int tempSelection, distSelection;
    };
    // The distance list holds feet first.
    const Case cases[] = {{2, 1, 2, 0}, {0, 0, 0, 1}, {1, 1, 1, 0}, {-1, -1, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.temp) + " " + std::to_string(c.dist));
        CUnitsDlg units;
        units.SetResModule(res.h);
        units.m_tempUnit = c.temp;
        units.m_distUnit = c.dist;
        qeltest::StrictScript script;
        script.dialog(IDD_UNITS, [&](Dialog& d) {
            EXPECT_EQ(d.caption(), u"Select Units");
            EXPECT_EQ(d.text(IDC_UNITS_TEMP_LABEL), u"Temperature:");
            EXPECT_EQ(d.text(IDC_UNITS_DIST_LABEL), u"Distance:");
            EXPECT_EQ(d.items(IDC_UNITS_TEMP),
                      (std::vector<std::u16string>{u"Celsius (\u00B0C)", u"Fahrenheit (\u00B0F)", u"Kelvin (K)"}));
            EXPECT_EQ(d.items(IDC_UNITS_DIST), (std::vector<std::u16string>{u"Feet (ft)", u"Metres (m)"}));
            EXPECT_EQ(d.selection(IDC_UNITS_TEMP), c.tempSelection);
            EXPECT_EQ(d.selection(IDC_UNITS_DIST), c.distSelection);
            EXPECT_EQ(d.text(IDC_UNITS_SAVE), u"Use these units as my default");
            EXPECT_EQ(d.checked(IDC_UNITS_SAVE), static_cast<UINT>(BST_UNCHECKED));
            EXPECT_EQ(d.text(IDOK), u"OK");
            EXPECT_EQ(d.text(IDCANCEL), u"Cancel");
            d.click(IDCANCEL);
        });
        EXPECT_EQ(units.DoModal(), IDCANCEL);
    }
}

TEST(UnitsDlg, TickedSaveWritesKelvinAndFeet)
{
    ResLibrary res;
    CUnitsDlg units;
    units.SetResModule(res.h);
    qeltest::StrictScript script;
    script.dialog(IDD_UNITS, [&](Dialog& d) {
        // Picks by item text, so the test does not depend on the row order.
        d.pick(IDC_UNITS_TEMP, u"Kelvin (K)");
        d.pick(IDC_UNITS_DIST, u"Feet (ft)");
        d.click(IDC_UNITS_SAVE);
        qeltest::PngPixels png;
        EXPECT_TRUE(addintest::DrawToPng(d.hwnd(), "units_202.png", png));
        d.click(IDOK);
    });
    EXPECT_EQ(units.DoModal(), IDOK);
    // OK maps the chosen rows back to unit numbers, Kelvin 2 and feet 1. The ticked save box then
    // writes them as K and F.
    EXPECT_EQ(units.m_tempUnit, 2);
    EXPECT_EQ(units.m_distUnit, 1);
    EXPECT_EQ(ReadValue("TUnit"), Sz("K"));
    EXPECT_EQ(ReadValue("DUnit"), Sz("F"));
}

TEST(UnitsDlg, EnterKeepsTheUnitsAndWritesNothingUnticked)
{
    ResLibrary res;
    CUnitsDlg units;  // writes the defaults C and M of a fresh user
    units.SetResModule(res.h);
    units.m_tempUnit = 1;
    units.m_distUnit = 1;
    qeltest::StrictScript script;
    script.dialog(IDD_UNITS, [](Dialog& d) { d.enter(); });
    EXPECT_EQ(units.DoModal(), IDOK);
    EXPECT_EQ(units.m_tempUnit, 1);
    EXPECT_EQ(units.m_distUnit, 1);
    // The registry still holds the C and M written when the holder was constructed, because the
    // save box was left unticked.
    EXPECT_EQ(ReadValue("TUnit"), Sz("C"));
    EXPECT_EQ(ReadValue("DUnit"), Sz("M"));
}

TEST(UnitsDlg, OkWithNothingSelectedClearsTheTemperatureOnly)
{
    ResLibrary res;
    CUnitsDlg units;
    units.SetResModule(res.h);
    units.m_tempUnit = -1;
    units.m_distUnit = -1;
    qeltest::StrictScript script;
    // The temperature list is left unselected, and row 1 of the distance list is picked before OK.
    script.dialog(IDD_UNITS, [](Dialog& d) { d.pick(IDC_UNITS_DIST, 1); d.click(IDOK); });
    EXPECT_EQ(units.DoModal(), IDOK);
    // With no temperature row selected, OK leaves m_tempUnit at -1. The distance row is mapped
    // back to its unit.
    EXPECT_EQ(units.m_tempUnit, -1);
    EXPECT_EQ(units.m_distUnit, 0);  // metres, the second item
}

TEST(UnitsDlg, CancelChangesNothing)
{
    ResLibrary res;
    CUnitsDlg units;
    units.SetResModule(res.h);
    qeltest::StrictScript script;
    script.dialog(IDD_UNITS, [](Dialog& d) {
        d.pick(IDC_UNITS_TEMP, 2);
        d.pick(IDC_UNITS_DIST, 0);
        d.click(IDC_UNITS_SAVE);
        d.click(IDCANCEL);
    });
    EXPECT_EQ(units.DoModal(), IDCANCEL);
    // After Cancel, the fresh user's units from construction remain and the ticked save box writes
    // nothing.
    EXPECT_EQ(units.m_tempUnit, 0);
    EXPECT_EQ(units.m_distUnit, 0);
    EXPECT_EQ(ReadValue("TUnit"), Sz("C"));
}

// Image folder and database (209)

struct DbFixture {
    // A temporary folder with a real database file in it, so an open-file request with
    // OFN_FILEMUSTEXIST names a file that exists.
    qeltest::TempDir dir;
    std::string database = (dir / "images.mdb").string();
    DbFixture() { std::ofstream(database) << "db"; }
};

TEST(DbSettingsDlg, BrowsersFillTheEditsAndOkStoresThemWhenTicked)
{
    ResLibrary res;
    DbFixture fixture;
    // Stored values the dialog should show in its read-only edits before any browsing.
    WriteValue("DbImageDir", "/old/images");
    WriteValue("Db", "/old/old.mdb");
    CDbSettingsDlg dlg(res.h);
    HWND dialog = nullptr;
    qeltest::StrictScript script;
    script.dialog(IDD_DB_SETTINGS, [&](Dialog& d) {
        dialog = d.hwnd();
        EXPECT_EQ(d.caption(), u"Image Database");
        EXPECT_EQ(d.text(IDC_DB_IMAGE_LABEL), u"Image folder:");
        EXPECT_EQ(d.text(IDC_DB_FILE_LABEL), u"Database file:");
        EXPECT_EQ(d.text(IDC_DB_SAVE), u"Keep image directory and database as default");
        // This dialog opens with its save box ticked, unlike Select Units.
        EXPECT_EQ(d.checked(IDC_DB_SAVE), static_cast<UINT>(BST_CHECKED));
        EXPECT_EQ(d.text(IDC_DB_IMAGE_DIR), u"/old/images");
        EXPECT_EQ(d.text(IDC_DB_FILE), u"/old/old.mdb");
        EXPECT_TRUE(GetWindowLongW(d.item(IDC_DB_IMAGE_DIR), GWL_STYLE) & ES_READONLY);
        EXPECT_TRUE(GetWindowLongW(d.item(IDC_DB_FILE), GWL_STYLE) & ES_READONLY);
        d.click(IDC_DB_IMAGE_BROWSE);
        EXPECT_EQ(d.text(IDC_DB_IMAGE_DIR), u"/new/images");
        d.click(IDC_DB_FILE_BROWSE);
        EXPECT_EQ(d.text(IDC_DB_FILE), win::AnsiToWide(fixture.database));
        qeltest::PngPixels png;
        EXPECT_TRUE(addintest::DrawToPng(d.hwnd(), "dbsettings_209.png", png));
        d.click(IDOK);
    });
    // Answers the folder browser opened by the image Browse button. Its owner must be this
    // dialog's window.
    script.browseFolder([&](const win::ui::FolderRequest& request) {
        EXPECT_EQ(request.owner, dialog);
        EXPECT_EQ(request.title, u"Choose the folder of the images");
        EXPECT_EQ(request.flags, 0u);
        return std::optional<std::u16string>(u"/new/images");
    });
    // Answers the open-file request of the database Browse button with the fixture's file.
    script.openFile([&](const win::ui::FileRequest& request) {
        EXPECT_EQ(request.owner, dialog);
        using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;
        EXPECT_EQ(request.filters, (Pairs{{u"Image databases (*.mdb)", u"*.mdb"}, {u"All files (*.*)", u"*.*"}}));
        EXPECT_EQ(request.flags & (OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST),
                  static_cast<DWORD>(OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST));
        // The file dialog is given a 2048-character buffer for the chosen path.
        EXPECT_EQ(request.bufferSize, 2048u);
        return win::ui::FileAnswer::Path(win::AnsiToWide(fixture.database));
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_imageDir, "/new/images");
    EXPECT_EQ(dlg.m_database, fixture.database);
    // Because the save box was still ticked at OK, both new values replace the old ones in the
    // registry.
    EXPECT_EQ(ReadValue("DbImageDir"), Sz("/new/images"));
    EXPECT_EQ(ReadValue("Db"), Sz(fixture.database));
}

// A cancelled folder browser empties the folder edit, but a cancelled file dialog keeps the
// database shown. Unticking the save box keeps the registry as it was.
TEST(DbSettingsDlg, CancelledBrowsersClearTheFolderAndKeepTheDatabase)
{
    ResLibrary res;
    WriteValue("DbImageDir", "/old/images");
    WriteValue("Db", "/old/old.mdb");
    CDbSettingsDlg dlg(res.h);
    qeltest::StrictScript script;
    script.dialog(IDD_DB_SETTINGS, [&](Dialog& d) {
        d.click(IDC_DB_IMAGE_BROWSE);
        EXPECT_EQ(d.text(IDC_DB_IMAGE_DIR), u"");
        d.click(IDC_DB_FILE_BROWSE);
        EXPECT_EQ(d.text(IDC_DB_FILE), u"/old/old.mdb");
        d.click(IDC_DB_SAVE);  // untick: the registry keeps its values
        d.click(IDOK);
    });
    script.browseFolder([](const win::ui::FolderRequest&) { return std::optional<std::u16string>(); });
    script.openFile([](const win::ui::FileRequest&) { return win::ui::FileAnswer::Cancel(); });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_imageDir, "");
    EXPECT_EQ(dlg.m_database, "/old/old.mdb");
    EXPECT_EQ(ReadValue("DbImageDir"), Sz("/old/images"));
    EXPECT_EQ(ReadValue("Db"), Sz("/old/old.mdb"));
}

TEST(DbSettingsDlg, MissingOrLongValuesAndCancel)
{
    ResLibrary res;
    // A path longer than the 260 bytes of a fixed buffer is read whole.
    const std::string longPath = "/" + std::string(300, 'd') + "/images.mdb";
    WriteValue("Db", longPath);
    CDbSettingsDlg dlg(res.h);
    qeltest::StrictScript script;
    script.dialog(IDD_DB_SETTINGS, [&](Dialog& d) {
        EXPECT_EQ(d.text(IDC_DB_IMAGE_DIR), u"");
        EXPECT_EQ(d.text(IDC_DB_FILE), win::AnsiToWide(longPath));
        d.click(IDCANCEL);
    });
    // Cancel leaves both members empty, even though the edit showed the stored database path.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_imageDir, "");
    EXPECT_EQ(dlg.m_database, "");
}

// About (210) and component versions (211)

void RegisterServer(const std::string& progId, const std::string& classId, const std::string& path)
{
    // Registers a server in two places: the ProgID's CLSID default value under HKEY_CLASSES_ROOT,
    // then the class's InprocServer32 path under HKEY_LOCAL_MACHINE.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, (progId + "\\CLSID").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(classId.c_str()),
                   static_cast<DWORD>(classId.size() + 1));
    RegCloseKey(key);
    const std::string server = "SOFTWARE\\CLASSES\\CLSID\\" + classId + "\\InprocServer32";
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, server.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>(path.size() + 1));
    RegCloseKey(key);
}

// Path of a module built next to the tests.
std::string BinPath(const std::string& name) { return (qeltest::BinDir() / name).string(); }

TEST(VersionsDlg, ListsEveryServerAndLeavesTheUnregisteredEmpty)
{
    ResLibrary res;
    qeltest::TempDir dir;
    // A file that exists but holds no version record. The listing expects its component line to
    // end empty after the colon.
    const std::string noRecord = (dir / "QelGraphics.so").string();
    std::ofstream(noRecord) << "not a module";
    RegisterServer("TavWordAddin.TavWordAddinObject.1", "{B995C6E2-0000-4000-8000-000000000001}",
                   BinPath("TavWordAddin.so"));
    // Any module of the build stands for the SDK's server.
    RegisterServer("QELSDK.QelIRSDK.1", "{B995C6E2-0000-4000-8000-000000000002}", BinPath("TavResources.so"));
    RegisterServer("QelGraphics.QelIRViewer.1", "{B995C6E2-0000-4000-8000-000000000003}", noRecord);
    const std::string product = QEL_TEST_PRODUCT_VERSION;
    // One CRLF-terminated line per component, in a fixed order. A component with no registered or
    // readable server keeps its label with nothing after ": ".
    const std::u16string expected = win::AnsiToWide("Dovrant version " + product + "\r\n" +
                                                    "TavWordAddin.dll: " QEL_TEST_ADDIN_FILE_VERSION "\r\n" +
                                                    "QelSDK.dll: " + product + "\r\n" +
                                                    "QelGraphics.dll: \r\n"
                                                    "QelTables.dll: \r\n"
                                                    "QelWizards.dll: \r\n"
                                                    "QelIRDlgMgr.dll: \r\n"
                                                    "QelQuickReport.dll: \r\n");
    CVersionsDlg dlg(res.h);
    qeltest::StrictScript script;
    script.dialog(IDD_VERSIONS, [&](Dialog& d) {
        EXPECT_EQ(d.caption(), u"Component Versions");
        EXPECT_EQ(d.text(IDC_VERSIONS_TITLE), u"Zeltrava Dovrant 7.0 Service Release 1");
        EXPECT_EQ(d.text(IDC_VERSIONS_LABEL), u"Installed components:");
        EXPECT_EQ(d.text(IDC_VERSIONS_LIST), expected);
        const LONG style = GetWindowLongW(d.item(IDC_VERSIONS_LIST), GWL_STYLE);
        EXPECT_TRUE(style & ES_MULTILINE);
        EXPECT_TRUE(style & ES_READONLY);
        qeltest::PngPixels png;
        EXPECT_TRUE(addintest::DrawToPng(d.hwnd(), "versions_211.png", png));
        d.close();  // the close box: Cancel
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST(AboutDlg, ShowsItsPictureAndOpensTheVersionsOverItself)
{
    ResLibrary res;
    CAboutDlg dlg(res.h);
    HWND about = nullptr;
    qeltest::StrictScript script;
    script.dialog(IDD_ABOUT, [&](Dialog& d) {
        about = d.hwnd();
        EXPECT_EQ(d.caption(), u"About Dovrant");
        EXPECT_EQ(d.text(IDC_ABOUT_VERSIONS), u"&Versions...");
        EXPECT_EQ(d.text(IDC_ABOUT_TITLE),
                  u"Zeltrava Dovrant 7.0 Service Release 1\r\nCopyright \u00A9 Zeltrava. All rights reserved.");
        EXPECT_FALSE(d.text(IDC_ABOUT_TEXT).empty());
        EXPECT_EQ(d.text(IDOK), u"OK");
        // STM_GETIMAGE returns the bitmap the static control shows. Null here would mean no
        // picture was set.
        const auto picture = reinterpret_cast<HBITMAP>(SendMessageW(d.item(IDC_ABOUT_PICTURE), STM_GETIMAGE, IMAGE_BITMAP, 0));
        EXPECT_NE(picture, nullptr);
        qeltest::PngPixels png;
        ASSERT_TRUE(addintest::DrawToPng(d.hwnd(), "about_210.png", png));
        // The picture's background is the dialog's own face; its image is drawn.
        RECT rc{};
        GetWindowRect(d.item(IDC_ABOUT_PICTURE), &rc);
        POINT tl{rc.left, rc.top};
        ScreenToClient(d.hwnd(), &tl);
        // A pixel just inside the picture control's corner must match the button-face colour, and
        // DrawnPixels measured against that colour must exceed 5000.
        EXPECT_EQ(png.At(tl.x + 2, tl.y + 2), GetSysColor(COLOR_BTNFACE));
        EXPECT_GT(addintest::DrawnPixels(png, GetSysColor(COLOR_BTNFACE)), 5000);
        // Versions opens the second scripted dialog modally over About. When it closes, About is
        // still open.
        d.click(IDC_ABOUT_VERSIONS);
        EXPECT_TRUE(d.isOpen());
        d.click(IDOK);
    });
    script.dialog(IDD_VERSIONS, [&](Dialog& d) {
        // The versions dialog must be owned by the About window, not by the desktop.
        EXPECT_EQ(d.owner(), about);
        // Nothing is registered here: every label stands alone.
        const std::u16string list = d.text(IDC_VERSIONS_LIST);
        EXPECT_NE(list.find(u"\r\nQelQuickReport.dll: \r\n"), std::u16string::npos);
        d.click(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

// Free functions

TEST(PrepareFilterString, TurnsSeparatorsIntoTerminatorsWhenItFits)
{
    struct Case {
        const char* name;
        std::string text;
        size_t size;
        bool converted;
        std::string bytes;  // the buffer's first bytes afterwards
    };
    using namespace std::string_literals;
    // For "A|*.a" (5 bytes), size 7 converts to A\0*.a\0\0: each '|' becomes a terminator and one
    // more terminator is appended. Size 6 is one byte short and leaves the text unchanged.
    const Case cases[] = {
        {"one pair", "Db (*.mdb)|*.mdb", 260, true, "Db (*.mdb)\0*.mdb\0\0"s},
        {"two pairs", "A|*.a|B|*.b", 260, true, "A\0*.a\0B\0*.b\0\0"s},
        {"exactly fits: text, one more and the terminator", "A|*.a", 7, true, "A\0*.a\0\0"s},
        {"one byte short", "A|*.a", 6, false, "A|*.a\0"s},
        {"an empty text", "", 2, true, "\0\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Four extra 'x' bytes past the given size show whether anything was written beyond it.
        std::vector<char> buffer(c.size + 4, 'x');
        std::memcpy(buffer.data(), c.text.c_str(), c.text.size() + 1);
        EXPECT_EQ(PrepareFilterString(buffer.data(), c.size), c.converted);
        EXPECT_EQ(std::string(buffer.data(), c.bytes.size()), c.bytes);
        // Nothing is written past the size given.
        EXPECT_EQ(std::string(buffer.data() + c.size, 4), "xxxx");
    }
    // A buffer without a terminator within its size is not read past its end.
    char unterminated[4] = {'a', '|', 'b', 'c'};
    // No terminator within the 4 bytes: the call refuses and leaves every byte as it was.
    EXPECT_FALSE(PrepareFilterString(unterminated, sizeof unterminated));
    EXPECT_EQ(std::string(unterminated, 4), "a|bc");
    // A null buffer is refused whatever size is given.
    EXPECT_FALSE(PrepareFilterString(nullptr, 10));
}

TEST(GetFileVersion, ReadsTheRecordOfAModuleAsData)
{
    const std::string addin = BinPath("TavWordAddin.so");
    // false reads the module's file version; true reads its product version.
    EXPECT_EQ(GetFileVersion(addin, false), QEL_TEST_ADDIN_FILE_VERSION);
    EXPECT_EQ(GetFileVersion(addin, true), QEL_TEST_PRODUCT_VERSION);
    // The platform's name for it reads the same file.
    EXPECT_EQ(GetFileVersion(BinPath("TavWordAddin.dll"), false), QEL_TEST_ADDIN_FILE_VERSION);
    qeltest::TempDir dir;
    const std::string text = (dir / "plain.so").string();
    std::ofstream(text) << "no module";
    // A non-module file, a missing file and an empty path all give an empty string, for both kinds
    // of version.
    for (const std::string& unreadable : {text, (dir / "absent.so").string(), std::string()}) {
        SCOPED_TRACE(unreadable);
        EXPECT_EQ(GetFileVersion(unreadable, false), "");
        EXPECT_EQ(GetFileVersion(unreadable, true), "");
    }
}

}  // namespace
