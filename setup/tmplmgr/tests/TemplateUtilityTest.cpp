// TavTmplMgr run in-process as its user would: its window's loop under a script that
// presses its buttons, answers its message boxes and the folder browser, and looks at the
// window while the server's repair pumps it.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TemplateBuilder.h"
#include "TemplateUtilityDlg.h"
#include "com/atl.h"
#include "objbase.h"
#include "testing/png.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/process.h"
#include "win/registry.h"
#include "win/text.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;
using namespace tmplmgr;
using win::ui::Dialog;

constexpr char16_t kServerProgId[] = u"TavOfficeTools.TavRepairTmpl.1\\CLSID";

bool RegisterBuilt(const char* module)
{
    return qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / module).string()}) == 0;
}

bool ServerRegistered() { return qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, kServerProgId) != u"<missing>"; }

void SetUserTemplates(const fs::path& folder)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Office\\Word\\Options", 0, nullptr,
                                             0, KEY_WRITE, nullptr, &key, nullptr));
    const std::u16string value = win::Utf8ToWide(folder.string());
    RegSetValueExW(key, u"UserTemplates", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
}

std::vector<std::u16string> Rows(const Dialog& d) { return d.items(IDC_PROGRESS_LIST); }

bool Topmost(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

class TemplateUtility : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registered_ = wizardtest::RegisterTemplateServers() && RegisterBuilt("QelWord.so"); }

    void SetUp() override
    {
        ASSERT_TRUE(registered_) << "regsvr32 could not register the servers";
        if (const char* previous = std::getenv("TMPDIR")) previousTmp_ = previous;
        setenv("TMPDIR", temp_.path().c_str(), 1);
        SetUserTemplates(templates());
        MakeTemplates();
    }

    void TearDown() override
    {
        if (previousTmp_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", previousTmp_.c_str(), 1);
    }

    fs::path templates() const { return tree_.path() / "Templates"; }

    // Two templates with a viewer (one a folder down) and one without any control.
    void MakeTemplates()
    {
        fs::create_directories(templates() / "Sub");
        wizardtest::TemplateBuilder viewer(work_.path());
        viewer.text(u"Inspection").viewer();
        const fs::path withViewer = win::WideToUtf8(viewer.save("viewer.dot"));
        wizardtest::TemplateBuilder plain(work_.path());
        plain.text(u"Plain text only");
        const fs::path withoutControls = win::WideToUtf8(plain.save("plain.dot"));
        // The builders' word processors must not pass for the user's.
        for (wizardtest::TemplateBuilder* builder : {&viewer, &plain})
            builder->app().Quit(CComVariant(static_cast<int>(Word::wdDoNotSaveChanges)));
        ASSERT_EQ(nullptr, FindWindowW(u"OpusApp", nullptr));
        fs::copy_file(withViewer, templates() / "Viewer.dot");
        fs::copy_file(withViewer, templates() / "Sub" / "Inner.dot");
        fs::copy_file(withoutControls, templates() / "Plain.dot");
        for (const char* name : {"Viewer.dot", "Sub/Inner.dot", "Plain.dot"})
            fs::last_write_time(templates() / name, fs::file_time_type::clock::now() - std::chrono::hours(48));
    }

    bool Saved(const char* name) const
    {
        return fs::last_write_time(templates() / name) > fs::file_time_type::clock::now() - std::chrono::hours(1);
    }

    // The program's own run; the script plays its user.
    static int Run() { return RunTemplateUtility(SW_SHOWNORMAL); }

    qeltest::TempDir temp_;
    qeltest::TempDir work_;
    qeltest::TempDir tree_;
    std::string previousTmp_;
    static bool registered_;
};

bool TemplateUtility::registered_ = false;

// The window, running: the one top-level window of its caption.
HWND MainWindow() { return FindWindowW(WC_DIALOG, u"Zeltrava Template Utility"); }

TEST_F(TemplateUtility, StartsWithTheServersFolderAndClosesWithClose)
{
    ASSERT_TRUE(RegisterBuilt("TavOfficeTools.so"));
    qeltest::StrictScript script;
    script.idle([&] {
        const HWND main = MainWindow();
        ASSERT_NE(nullptr, main);
        Dialog d(main);
        EXPECT_EQ(IDD_TEMPLATE_UTILITY, d.templateId());
        EXPECT_EQ(win::Utf8ToWide(templates().string()), d.text(IDC_TEMPLATE_PATH));
        EXPECT_EQ(BST_CHECKED, d.checked(IDC_BACKUP));
        EXPECT_TRUE(Rows(d).empty());
        EXPECT_TRUE(d.enabled(IDOK));
        EXPECT_FALSE(Topmost(main));
        // Both icons are set, the small one at its own size.
        const auto big = reinterpret_cast<HICON>(SendMessageW(main, WM_GETICON, ICON_BIG, 0));
        const auto small = reinterpret_cast<HICON>(SendMessageW(main, WM_GETICON, ICON_SMALL, 0));
        ASSERT_NE(nullptr, big);
        ASSERT_NE(nullptr, small);
        EXPECT_EQ(32, win::IconSize(big).cx);
        EXPECT_EQ(16, win::IconSize(small).cx);
        // The one column leaves 25 pixels of the list free.
        RECT list{};
        GetWindowRect(d.item(IDC_PROGRESS_LIST), &list);
        EXPECT_EQ(list.right - list.left - 25,
                  SendMessageW(d.item(IDC_PROGRESS_LIST), LVM_GETCOLUMNWIDTH, 0, 0));
        d.click(IDOK);
    });
    EXPECT_EQ(IDOK, Run());
    EXPECT_EQ(nullptr, MainWindow());
    // The server's word processor quit with the server.
    EXPECT_EQ(nullptr, FindWindowW(u"OpusApp", nullptr));
}

TEST_F(TemplateUtility, WithTheWordProcessorRunningItWarnsAndEndsWithoutTheServer)
{
    Word::_ApplicationPtr users;
    ASSERT_HR(S_OK, CoCreateInstance(Word::CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, Word::IID__Application,
                                     reinterpret_cast<void**>(&users)));
    ASSERT_NE(nullptr, FindWindowW(u"OpusApp", nullptr));
    win::ScopedSpawnRecorder spawns;
    qeltest::StrictScript script;
    script.messageBox(IDOK);
    EXPECT_EQ(IDCANCEL, Run());
    ASSERT_EQ(1u, script.messageBoxes().size());
    const win::ui::MessageBoxRecord& box = script.messageBoxes()[0];
    EXPECT_EQ(u"Please close Microsoft Word before upgrading", box.text);
    EXPECT_EQ(u"Zeltrava Template Utility", box.caption);
    EXPECT_EQ(MB_OK | MB_ICONWARNING, box.type);
    EXPECT_NE(nullptr, box.owner);
    // Nothing registered, nothing started.
    EXPECT_TRUE(spawns.Spawns().empty());
    EXPECT_FALSE(ServerRegistered());
    EXPECT_EQ(nullptr, MainWindow());
    users.Quit(CComVariant(false));
}

TEST_F(TemplateUtility, AnUnregisteredServerIsRegisteredFromTheProgramsFolder)
{
    ASSERT_FALSE(ServerRegistered());
    // The program lies beside the built server.
    win::ScopedProgramPath program((qeltest::BinDir() / "TavTmplMgr").string());
    qeltest::StrictScript script;
    script.idle([&] {
        Dialog d(MainWindow());
        EXPECT_EQ(win::Utf8ToWide(templates().string()), d.text(IDC_TEMPLATE_PATH));
        d.click(IDOK);
    });
    EXPECT_EQ(IDOK, Run());
    EXPECT_TRUE(ServerRegistered());
    EXPECT_TRUE(script.messageBoxes().empty());
}

TEST_F(TemplateUtility, AServerMissingFromTheProgramsFolderIsSaidSo)
{
    qeltest::TempDir medium;
    win::ScopedProgramPath program((medium.path() / "TavTmplMgr").string());
    qeltest::StrictScript script;
    script.messageBox(IDOK);
    EXPECT_EQ(IDCANCEL, Run());
    ASSERT_EQ(1u, script.messageBoxes().size());
    EXPECT_EQ(u"Couldn't find TavOfficeTools.dll", script.messageBoxes()[0].text);
    EXPECT_EQ(u"Zeltrava Template Utility", script.messageBoxes()[0].caption);
    EXPECT_EQ(MB_OK | MB_ICONWARNING, script.messageBoxes()[0].type);
    EXPECT_FALSE(ServerRegistered());
}

TEST_F(TemplateUtility, UpgradeRepairsTheFolderRowByRowOnTopAndHoldsOffASecondStart)
{
    ASSERT_TRUE(RegisterBuilt("TavOfficeTools.so"));
    std::vector<std::vector<std::u16string>> seen;  // the rows at each pump
    qeltest::StrictScript script;
    const auto duringRepair = [&](Dialog& d) {
        seen.push_back(Rows(d));
        EXPECT_TRUE(Topmost(d.hwnd()));
        EXPECT_FALSE(d.enabled(IDOK));
        // A second repair or a browse now would walk the list being repaired: both wait.
        // (A browse that went ahead would meet no folder step and fail the script.)
        d.click(IDC_UPGRADE);
        d.click(IDC_BROWSE);
    };
    script.idle([&] {
        Dialog d(MainWindow());
        d.click(IDC_UPGRADE);
        // Back from the repair.
        EXPECT_EQ((std::vector<std::u16string>{u"Backup templates", u"Upgrade template: Inner",
                                               u"Upgrade template: Viewer", u"Done"}),
                  Rows(d));
        EXPECT_EQ(3, d.selection(IDC_PROGRESS_LIST));
        EXPECT_FALSE(Topmost(d.hwnd()));
        EXPECT_TRUE(d.enabled(IDOK));
        d.click(IDOK);
    });
    // "Backup templates", the two templates and "Done": Close comes back after "Done".
    for (int i = 0; i < 4; ++i) script.pump(IDD_TEMPLATE_UTILITY, duringRepair);
    EXPECT_EQ(IDOK, Run());

    // One row more at each event, the newest selected as it came.
    ASSERT_EQ(4u, seen.size());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(i + 1, seen[i].size());
    EXPECT_TRUE(Saved("Viewer.dot"));
    EXPECT_TRUE(Saved("Sub/Inner.dot"));
    EXPECT_FALSE(Saved("Plain.dot"));
    EXPECT_TRUE(fs::exists(templates() / "BACKUP Dovrant Templates" / "Sub" / "Inner.dot"));
}

TEST_F(TemplateUtility, WithoutBackupNoBackupFolderIsMade)
{
    ASSERT_TRUE(RegisterBuilt("TavOfficeTools.so"));
    qeltest::StrictScript script;
    script.idle([&] {
        Dialog d(MainWindow());
        d.click(IDC_BACKUP);
        EXPECT_EQ(BST_UNCHECKED, d.checked(IDC_BACKUP));
        d.click(IDC_UPGRADE);
        EXPECT_EQ((std::vector<std::u16string>{u"Upgrade template: Inner", u"Upgrade template: Viewer", u"Done"}),
                  Rows(d));
        d.click(IDOK);
    });
    for (int i = 0; i < 3; ++i) script.pump(IDD_TEMPLATE_UTILITY, {});
    EXPECT_EQ(IDOK, Run());
    EXPECT_FALSE(fs::exists(templates() / "BACKUP Dovrant Templates"));
    EXPECT_TRUE(Saved("Viewer.dot"));
}

TEST_F(TemplateUtility, BrowseShowsTheChosenFolderAndCancelLeavesThePath)
{
    ASSERT_TRUE(RegisterBuilt("TavOfficeTools.so"));
    const fs::path other = tree_.path() / "Other";
    fs::create_directories(other);
    const std::u16string start = win::Utf8ToWide(templates().string());
    qeltest::StrictScript script;
    script.idle([&] {
        Dialog d(MainWindow());
        d.click(IDC_BROWSE);
        EXPECT_EQ(start, d.text(IDC_TEMPLATE_PATH));
        d.click(IDC_BROWSE);
        EXPECT_EQ(win::Utf8ToWide(other.string()), d.text(IDC_TEMPLATE_PATH));
        // The repair goes to the folder chosen, where there is nothing to repair.
        d.click(IDC_UPGRADE);
        EXPECT_EQ((std::vector<std::u16string>{u"Backup templates", u"Done"}), Rows(d));
        d.click(IDOK);
    });
    script.browseFolder([](const win::ui::FolderRequest& request) -> std::optional<std::u16string> {
        EXPECT_EQ(u"Select template directory", request.title);
        EXPECT_EQ(nullptr, request.owner);
        return std::nullopt;
    });
    script.browseFolder([&](const win::ui::FolderRequest&) -> std::optional<std::u16string> {
        return win::Utf8ToWide(other.string());
    });
    script.pump(IDD_TEMPLATE_UTILITY, {}).pump(IDD_TEMPLATE_UTILITY, {});
    EXPECT_EQ(IDOK, Run());
    EXPECT_FALSE(Saved("Viewer.dot"));
    EXPECT_TRUE(fs::exists(other / "BACKUP Dovrant Templates"));
}

TEST_F(TemplateUtility, ClosedDuringTheRepairTheRunEndsCleanlyAfterIt)
{
    ASSERT_TRUE(RegisterBuilt("TavOfficeTools.so"));
    qeltest::StrictScript script;
    script.idle([&] { Dialog(MainWindow()).click(IDC_UPGRADE); });
    // The close box still works while the server repairs: the window goes at once, the
    // repair runs to its end without it, and then the program ends.
    script.pump(IDD_TEMPLATE_UTILITY, [](Dialog& d) { d.close(); });
    EXPECT_EQ(IDCANCEL, Run());
    EXPECT_EQ(nullptr, MainWindow());
    EXPECT_TRUE(Saved("Viewer.dot"));
    EXPECT_TRUE(Saved("Sub/Inner.dot"));
    EXPECT_EQ(nullptr, FindWindowW(u"OpusApp", nullptr));
}

TEST_F(TemplateUtility, WithoutATemplateFolderUpgradeDoesNothing)
{
    // The server's word processor cannot start, so the server has no folder to offer.
    ASSERT_TRUE(RegisterBuilt("TavOfficeTools.so"));
    ASSERT_EQ(0, qeltest::RunProgram("regsvr32", {"/u", "/s", (qeltest::BinDir() / "QelWord.so").string()}));
    qeltest::StrictScript script;
    script.idle([&] {
        Dialog d(MainWindow());
        EXPECT_EQ(u"", d.text(IDC_TEMPLATE_PATH));
        // Nothing is walked: no row, no pump, the window as it was.
        d.click(IDC_UPGRADE);
        EXPECT_TRUE(Rows(d).empty());
        EXPECT_TRUE(d.enabled(IDOK));
        EXPECT_FALSE(Topmost(d.hwnd()));
        d.click(IDOK);
    });
    EXPECT_EQ(IDOK, Run());
    EXPECT_TRUE(script.messageBoxes().empty());
}

TEST_F(TemplateUtility, DrawsItsWindow)
{
    ASSERT_TRUE(RegisterBuilt("TavOfficeTools.so"));
    qeltest::TempDir out;
    const fs::path png = out.path() / "tmplmgr.png";
    qeltest::StrictScript script;
    script.idle([&] {
        Dialog d(MainWindow());
        d.click(IDC_UPGRADE);
        ASSERT_EQ(S_OK, win::WriteWindowPng(d.hwnd(), win::Utf8ToWide(png.string()).c_str()));
        d.click(IDOK);
    });
    for (int i = 0; i < 4; ++i) script.pump(IDD_TEMPLATE_UTILITY, {});
    EXPECT_EQ(IDOK, Run());
    if (const char* keep = std::getenv("QEL_KEEP_PNG")) fs::copy_file(png, keep, fs::copy_options::overwrite_existing);
    qeltest::PngPixels pixels;
    ASSERT_TRUE(qeltest::ReadPng(png.string(), pixels));
    // 292 x 206 dialog units of "MS Sans Serif" 8.
    EXPECT_GT(pixels.width, 400);
    EXPECT_GT(pixels.height, 280);
    // The last row is selected: a band of the highlight colour in the list's half.
    int highlight = 0;
    const COLORREF selected = GetSysColor(COLOR_HIGHLIGHT);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width * 3 / 4; ++x) highlight += pixels.At(x, y) == selected;
    EXPECT_GT(highlight, 100);
}

}  // namespace
