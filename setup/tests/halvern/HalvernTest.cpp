// Halvern run in this process under a script, from a medium in a temporary folder over an
// installation in another: its main loop, its lines, what it writes and what it starts.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "SetupMedium.h"
#include "TavOfficeTools.h"
#include "TemplateBuilder.h"
#include "UpgradeDlg.h"
#include "testing/png.h"
#include "testing/uitest.h"
#include "win/commctrl.h"
#include "win/icon.h"
#include "win/token.h"
#include "win/window.h"

namespace halverntest {

namespace fs = std::filesystem;
using namespace setuptest;
using halvern::IDC_LANGUAGES;
using halvern::IDC_PROGRESS;
using halvern::IDC_UPGRADE;
using Lines = std::vector<std::string>;

// SetUp creates both RunOnce keys. The upgrade writes the key's default value, which the tests
// read through a null name.
constexpr char kRunOnce[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// The restart question exactly as the message box must show it.
constexpr char kRestartText[] =
    "You must restart the computer to finish the installation.\n\nPress yes to restart the computer.";

bool RegisterBuiltModule(const char* module)
{
    // True only when regsvr32 exits with 0 for the module in the build folder.
    return qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / module).string()}) == 0;
}

Lines ToAnsi(const std::vector<std::u16string>& lines)
{
    Lines out;
    // Turns list box lines into narrow strings so they compare with the literals below.
    for (const std::u16string& line : lines) out.push_back(win::WideToAnsi(line));
    return out;
}

std::string RegistryText(HKEY root, const char* key, const char* name)
{
    HKEY h = nullptr;
    // A missing key or value reads as "<missing>", and any other type as "<type N>".
    if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return "<missing>";
    // A value over 1024 bytes fails the query for lack of room and so also reads as "<missing>".
    char buffer[1024]{};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    const LONG rc = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS) return "<missing>";
    if (type != REG_SZ) return "<type " + std::to_string(type) + ">";
    // Returns the raw bytes with the byte count after a bar. Stored text keeps its terminator, so
    // "ab" comes back as "ab", a NUL byte, then "|3".
    return std::string(buffer, size) + "|" + std::to_string(size);
}

long LanguageValue()
{
    DWORD language = 0;
    // -1 stands for a language that could not be read; the tests use it to show nothing was
    // written.
    return setup::ReadLanguage(language) ? static_cast<long>(language) : -1;
}

void MakeKey(HKEY root, const char* key)
{
    HKEY h = nullptr;
    // Opens the key, or creates it when it is missing.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr));
    RegCloseKey(h);
}

// A PNG of the window in QEL_KEEP_PNG_DIR when that is set, else in a temporary folder; the
// picture's pixels.
qeltest::PngPixels Draw(HWND hwnd, const std::string& name)
{
    qeltest::PngPixels png;
    // Paints any pending update so the picture shows the current lines.
    UpdateWindow(hwnd);
    qeltest::TempDir dir;
    const fs::path file = dir.path() / name;
    EXPECT_EQ(S_OK, win::WriteWindowPng(hwnd, win::Utf8ToWide(file.string()).c_str()));
    // The copy is made before the picture is read, so a kept PNG exists even when reading fails.
    if (const char* keep = std::getenv("QEL_KEEP_PNG_DIR"))
        fs::copy_file(file, fs::path(keep) / name, fs::copy_options::overwrite_existing);
    EXPECT_TRUE(qeltest::ReadPng(file.string(), png));
    return png;
}

class Halvern : public SetupMedium {
protected:
    static void SetUpTestSuite()
    {
        // Runs once for the whole suite. && stops at the first server that fails, and the result
        // is kept for SetUp to check in each test.
        registered_ = wizardtest::RegisterTemplateServers() && RegisterBuiltModule("QelWord.so") &&
                      RegisterBuiltModule("TavOfficeTools.so");
    }

    void SetUp() override
    {
        ASSERT_TRUE(registered_) << "regsvr32 could not register the servers";
        // A leftover window of this class would make the program report the word processor as
        // running, which the first case of EndsEarlyWhenTheInstallationCannotBeUpgraded arranges
        // on purpose.
        ASSERT_EQ(nullptr, FindWindowW(u"OpusApp", nullptr)) << "a word processor of an earlier test is open";
        // TMPDIR is pointed at this test's temp_ and restored in TearDown; previousTmp_ stays
        // empty when TMPDIR was unset.
        if (const char* previous = std::getenv("TMPDIR")) previousTmp_ = previous;
        setenv("TMPDIR", temp_.path().c_str(), 1);
        // Both RunOnce keys must exist: the upgrade writes only into an existing key, the user's
        // first, as RunOnceFallsBackToTheMachineWhenTheUsersKeyIsMissing shows.
        MakeKey(HKEY_CURRENT_USER, kRunOnce);
        MakeKey(HKEY_LOCAL_MACHINE, kRunOnce);
    }

    void TearDown() override
    {
        // An empty previous value is treated as unset and removed.
        if (previousTmp_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", previousTmp_.c_str(), 1);
    }

    // The suite registered the build's servers for the repair's word processor: the plan's
    // program ids now name fixtures in the install folder, so that the copy never goes
    // into the build's folder. The controls of a template keep their classes.
    void RedirectPlanServers()
    {
        const struct {
            const char* progId;
            const char* file;
        } servers[] = {
            {"QELSDK.QelIRSDK.1", "QELSDK.dll"},
            {"FendrelControl.Fendrel.1", "FendrelControl.dll"},
            {"QelWizards.QelWordWizard.1", "QelWizards.dll"},
            {"QelIRDlgMgr.QelIRDlg.1", "QelIRDlgMgr.dll"},
            {"QelGraphics.QelIRViewer.1", "QelGraphics.dll"},
            {"QelTables.QelTableManager.1", "QelTables.dll"},
        };
        // Only the registrations are written; the fixture files themselves are not created here.
        for (const auto& server : servers) Register(server.progId, install_.path() / server.file);
    }

    // An installation of add-in 2.0.2.4 (both template flags) and a medium with 2.0.2.5, the
    // English resources and templates, and a template with a viewer in each of the three
    // folders the repair visits.
    void Installation()
    {
        // A 2.0.2.x add-in is accepted, and the full run's lines show that its upgrade includes
        // copying templates.
        AddinVersions(Version(2, 0, 2, 4), Version(2, 0, 2, 5));
        FillMedium();
        // The common template folder must exist for the repair to visit it.
        fs::create_directories(common_.path() / "Dovrant 7.0/Template");
        fs::path viewer;
        {
            // The builder's scope ends after Quit, before the saved template is copied anywhere.
            wizardtest::TemplateBuilder builder(work_.path());
            builder.text(u"Inspection").viewer();
            viewer = win::WideToUtf8(builder.save("viewer.dot"));
            // The word processor's user template folder, which is the first folder repaired.
            userTemplates_ = win::WideToUtf8(builder.app().DefaultFilePath(2));
            // Its window would read as the user's word processor.
            builder.app().Quit(CComVariant(false));
        }
        fs::create_directories(medium_.path() / "ProTemplates/TemplateENG");
        // The English template that choosing English copies into the common folder.
        fs::copy_file(viewer, medium_.path() / "ProTemplates/TemplateENG/Inspection.dot");
        fs::create_directories(install_.path() / "templates");
        fs::copy_file(viewer, install_.path() / "templates/Summary.dot");
        fs::create_directories(userTemplates_);
        // Overwrites any Report.dot an earlier test left in the shared user template folder.
        fs::copy_file(viewer, userTemplates_ / "Report.dot", fs::copy_options::overwrite_existing);
        RedirectPlanServers();
        // A word processor that is still running would make the upgrade stop at its first check.
        ASSERT_EQ(nullptr, FindWindowW(u"OpusApp", nullptr)) << "the template builder's word processor is still running";
    }

    // Starts the program; the steps given run at its first idle point, inside the click on
    // Upgrade, then the test looks at the window once the upgrade returned and closes it.
    struct Run {
        // Stays -1 if the test ends before RunHalvern returns.
        int exitCode = -1;
        Lines lines;
        bool upgradeEnabled = false;
        bool windowGoneEarly = false;
    };
    Run Upgrade(qeltest::StrictScript& script, const std::function<void(qeltest::StrictScript&)>& during,
                bool closesDuringRun = false)
    {
        Run run;
        // Steps run in the order they are queued. This idle click starts the upgrade, during adds
        // the steps met inside that click, and the last idle reads the window after the click
        // returns.
        script.idle([&] {
            const HWND main = FindMain();
            ASSERT_NE(nullptr, main);
            win::ui::Dialog(main).click(IDC_UPGRADE);
        });
        during(script);
        // When the test's own steps close the window there is nothing left to read, so the final
        // step is left out and lines stays empty.
        if (!closesDuringRun) {
            script.idle([&] {
                const HWND main = FindMain();
                ASSERT_NE(nullptr, main);
                win::ui::Dialog dialog(main);
                run.lines = ToAnsi(dialog.items(IDC_PROGRESS));
                run.upgradeEnabled = dialog.enabled(IDC_UPGRADE);
                dialog.click(IDCANCEL);
            });
        }
        // Runs the program's main loop here until it ends. The lambdas above capture run by
        // reference, which stays valid until this returns.
        run.exitCode = halvern::RunHalvern(SW_SHOWNORMAL);
        return run;
    }

    // Null once the main dialog is gone; the tests use this to check that it closed.
    static HWND FindMain() { return FindWindowW(WC_DIALOG, win::AnsiToWide(halvern::kTitle).c_str()); }

    static void ChooseLanguage(qeltest::StrictScript& script, int row)
    {
        script.dialog(halvern::IDD_LANGUAGE, [row](win::ui::Dialog& d) {
            // Rows follow the order English, French, German, Italian, Spanish, Japanese, Chinese,
            // Russian, so row 0 is English and row 7 Russian.
            d.select(IDC_LANGUAGES, row);
            d.click(IDOK);
        });
    }

    std::string Installed(const char* name) const { return Utf8(install_.path() / name); }

    // temp_ becomes TMPDIR, work_ holds the template builder's files, and only Installation sets
    // userTemplates_.
    qeltest::TempDir temp_;
    qeltest::TempDir work_;
    fs::path userTemplates_;
    std::string previousTmp_;
    // Shared by every test of the suite.
    static bool registered_;
};

bool Halvern::registered_ = false;


TEST_F(Halvern, StartsWithTheGreetingAndIconAndClosesWithItsIdentifier)
{
    qeltest::StrictScript script;
    Lines lines;
    script.idle([&] {
        const HWND main = FindMain();
        ASSERT_NE(nullptr, main);
        win::ui::Dialog dialog(main);
        lines = ToAnsi(dialog.items(IDC_PROGRESS));
        EXPECT_TRUE(dialog.enabled(IDC_UPGRADE));
        EXPECT_TRUE(IsWindowVisible(main));
        const HICON big = reinterpret_cast<HICON>(SendMessageW(main, WM_GETICON, ICON_BIG, 0));
        const HICON small = reinterpret_cast<HICON>(SendMessageW(main, WM_GETICON, ICON_SMALL, 0));
        // The small icon is half the size of the big one.
        EXPECT_EQ(QEL_ICON_SIZE, win::IconSize(big).cx);
        EXPECT_EQ(QEL_ICON_SIZE / 2, win::IconSize(small).cx);
        const qeltest::PngPixels png = Draw(main, "halvern-main.png");
        EXPECT_GT(png.width, 500);
        // Escape is the loop's: it closes the window with Close's identifier.
        win::ui::PostKey(VK_ESCAPE);
    });
    // The script's idle step runs inside this loop, so lines is filled by the time it returns.
    EXPECT_EQ(IDCANCEL, halvern::RunHalvern(SW_SHOWNORMAL));
    EXPECT_EQ((Lines{"This program will update Zeltrava Dovrant 7.0 to", halvern::kTitle, "Click Upgrade to begin."}),
              lines);
    // The loop destroys its window before returning.
    EXPECT_EQ(nullptr, FindMain());
}

TEST_F(Halvern, EndsEarlyWhenTheInstallationCannotBeUpgraded)
{
    // The cases run in order inside one test and share the fixture, so each one builds on what the
    // last left behind.
    const struct {
        const char* name;
        std::function<void()> arrange;
        const char* line;
        bool enabledAgain;
    } cases[] = {
        {"word processor running", [this] { AddinVersions(Version(2, 0, 2, 4), Version(2, 0, 2, 5)); },
         "Please close Microsoft Word before upgrading", true},
        {"add-in not registered", [] {}, "Installation not found", false},
        {"add-in file missing",
         [this] { Register("TavWordAddin.TavWordAddinObject.1", install_.path() / "TavWordAddin.dll"); },
         "Installation not found", false},
        {"add-in 2.1", [this] { AddinVersions(Version(2, 1, 0, 0), Version(2, 1, 0, 1)); },
         "Unknown Installation", false},
    };
    // A bare window of the class name the program looks for makes it report a running word
    // processor.
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"OpusApp";
    RegisterClassW(&wc);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        HWND word = nullptr;
        // Only the first case opens such a window, and only it leaves Upgrade enabled again.
        if (c.enabledAgain) word = CreateWindowExW(0, u"OpusApp", nullptr, WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                                                   nullptr, nullptr, nullptr);
        win::ScopedSpawnRecorder spawns;
        qeltest::StrictScript script;
        const Run run = Upgrade(script, [](qeltest::StrictScript&) {});
        if (word) DestroyWindow(word);
        fs::remove(install_.path() / "TavWordAddin.so");
        EXPECT_EQ(IDCANCEL, run.exitCode);
        // Every early end shows the check line, the reason and the closing line.
        EXPECT_EQ((Lines{"Verifing installation...", c.line, "Unable to upgrade."}), run.lines);
        EXPECT_EQ(c.enabledAgain, run.upgradeEnabled);
        // Nothing is written and nothing is started before the check passes.
        EXPECT_EQ(-1, LanguageValue());
        EXPECT_EQ("<missing>", RegistryText(HKEY_CURRENT_USER, kRunOnce, nullptr));
        EXPECT_TRUE(spawns.Spawns().empty());
        // Removes the class value so the next case starts unregistered; the server path value
        // stays.
        DeleteValue(HKEY_CLASSES_ROOT, "TavWordAddin.TavWordAddinObject.1\\CLSID", nullptr);
    }
}

TEST_F(Halvern, CancellingTheLanguageWritesNothingAndEnablesUpgradeAgain)
{
    AddinVersions(Version(2, 0, 2, 4), Version(2, 0, 2, 5));
    FillMedium();
    win::ScopedSpawnRecorder spawns;
    qeltest::StrictScript script;
    Lines rows;
    int selected = -1;
    const Run run = Upgrade(script, [&](qeltest::StrictScript& s) {
        s.dialog(halvern::IDD_LANGUAGE, [&](win::ui::Dialog& d) {
            EXPECT_EQ(u"Language", d.caption());
            rows = ToAnsi(d.items(IDC_LANGUAGES));
            selected = d.selection(IDC_LANGUAGES);
            EXPECT_EQ(IDC_LANGUAGES, d.focusId());
            const qeltest::PngPixels png = Draw(d.hwnd(), "halvern-language.png");
            EXPECT_GT(png.width, 100);
            // Escape cancels the language choice, which ends the upgrade without writing the
            // language.
            d.escape();
        });
    });
    EXPECT_EQ((Lines{"English", "French", "German", "Italian", "Spanish", "Japanese", "Chinese", "Russian"}), rows);
    // The first row, English, is selected when the dialog opens.
    EXPECT_EQ(0, selected);
    EXPECT_EQ((Lines{"Verifing installation...", "Installation found", "You have to choose a language",
                     "Unable to upgrade."}),
              run.lines);
    // Unlike a failed check, a cancelled choice leaves Upgrade enabled for another attempt.
    EXPECT_TRUE(run.upgradeEnabled);
    EXPECT_EQ(-1, LanguageValue());
    EXPECT_TRUE(spawns.Spawns().empty());
}

TEST_F(Halvern, AFailedTemplatePhaseStillSchedulesTrelvikAndOffersTheRestart)
{
    AddinVersions(Version(2, 0, 2, 4), Version(2, 0, 2, 5));
    FillMedium();
    // The medium gets Russian resources but no Russian templates.
    WriteText(medium_.path() / "ResourcesRUS/TavResources.so", "ResourcesRUS");
    RedirectPlanServers();
    // The repair server's class is gone: its creation fails.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{F13B617D-4D85-4941-9035-8CE96ED98216}"));
    win::ScopedSpawnRecorder spawns;
    win::ScopedSessionRecorder session;
    qeltest::StrictScript script;
    const Run run = Upgrade(script, [&](qeltest::StrictScript& s) {
        s.dialog(halvern::IDD_LANGUAGE, [&](win::ui::Dialog& d) {
            // Without a selected row OK keeps the dialog open; a double click on a row ends it.
            LVITEMW none{};
            none.stateMask = LVIS_SELECTED;
            // Index -1 applies the cleared state to every row of the list view.
            SendDlgItemMessageW(d.hwnd(), IDC_LANGUAGES, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                                reinterpret_cast<LPARAM>(&none));
            d.click(IDOK);
            EXPECT_TRUE(d.isOpen());
            // Row 7 is Russian.
            d.doubleClickRow(IDC_LANGUAGES, 7);
        });
        // Declining the restart leaves the session recorder empty.
        s.messageBox(IDNO);
    });
    EXPECT_EQ(7, LanguageValue());
    // Russian copies the templates (the medium has none for it) and upgrades them.
    EXPECT_EQ((Lines{"Verifing installation...", "Installation found", "Upgrading application", "Copy templates",
                     "Upgrading templates", "Failed to upgrade templates"}),
              run.lines);
    // Once the application phase has run, Upgrade stays disabled even after the templates fail.
    EXPECT_FALSE(run.upgradeEnabled);
    const std::string trelvik = "\"" + Utf8(medium_.path()) + "/Trelvik.exe\"";
    // The value is the quoted path of Trelvik.exe on the medium, stored with its terminator, hence
    // the extra byte in the count.
    EXPECT_EQ(trelvik + std::string(1, '\0') + "|" + std::to_string(trelvik.size() + 1),
              RegistryText(HKEY_CURRENT_USER, kRunOnce, nullptr));
    ASSERT_EQ(1u, script.messageBoxes().size());
    EXPECT_EQ(win::AnsiToWide(kRestartText), script.messageBoxes()[0].text);
    EXPECT_EQ(win::AnsiToWide(halvern::kTitle), script.messageBoxes()[0].caption);
    EXPECT_EQ(UINT(MB_YESNO | MB_ICONINFORMATION), script.messageBoxes()[0].type);
    EXPECT_TRUE(session.Calls().empty());
    // Without a registered server its file on the medium is registered, and waited for.
    const std::vector<win::SpawnRecord> started = spawns.Spawns();
    ASSERT_FALSE(started.empty());
    EXPECT_EQ((std::vector<std::string>{"regsvr32", "/s", Utf8(medium_.path()) + "/ProUnicode/TavOfficeTools.so"}),
              started.back().arguments);
}

TEST_F(Halvern, RunOnceFallsBackToTheMachineWhenTheUsersKeyIsMissing)
{
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, win::AnsiToWide(kRunOnce).c_str()));
    // The dialog is used without its window or loop; its writes are called directly.
    halvern::CUpgradeDlg dialog;
    // With the user's key deleted, the machine's key made by SetUp receives the value.
    EXPECT_TRUE(dialog.WriteRunOnce());
    EXPECT_EQ("<missing>", RegistryText(HKEY_CURRENT_USER, kRunOnce, nullptr));
    const std::string trelvik = "\"" + Utf8(medium_.path()) + "/Trelvik.exe\"";
    EXPECT_EQ(trelvik + std::string(1, '\0') + "|" + std::to_string(trelvik.size() + 1),
              RegistryText(HKEY_LOCAL_MACHINE, kRunOnce, nullptr));
    // Neither key: nothing is created.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_LOCAL_MACHINE, win::AnsiToWide(kRunOnce).c_str()));
    // With neither key present, the write reports failure and creates no key.
    EXPECT_FALSE(dialog.WriteRunOnce());
    EXPECT_EQ("<missing>", RegistryText(HKEY_LOCAL_MACHINE, kRunOnce, nullptr));
    // The language key is opened, never created.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_LOCAL_MACHINE, win::AnsiToWide(kProductKey).c_str()));
    // The product key is deleted last, so the language write fails and LanguageValue reads -1.
    EXPECT_FALSE(halvern::CUpgradeDlg::WriteLanguage(3));
    EXPECT_EQ(-1, LanguageValue());
}

TEST_F(Halvern, TheRestartIsAskedForOnlyWhenTheSystemAllowsIt)
{
    // Each expected call list is the start of the NT sequence, cut off where the system stops it.
    // A denied token ends after OpenProcessToken, a missing privilege ends after the adjustment,
    // and the 9x platform skips the token steps.
    const struct {
        const char* name;
        int answer;
        DWORD platform;
        bool deny;
        bool withoutPrivilege;
        std::vector<std::string> calls;
    } cases[] = {
        {"no", IDNO, VER_PLATFORM_WIN32_NT, false, false, {}},
        {"nt",
         IDYES,
         VER_PLATFORM_WIN32_NT,
         false,
         false,
         {"OpenProcessToken 0x28", "LookupPrivilegeValue SeShutdownPrivilege",
          "AdjustTokenPrivileges SeShutdownPrivilege on", "ExitWindowsEx 0x2 0"}},
        {"nt without the privilege",
         IDYES,
         VER_PLATFORM_WIN32_NT,
         false,
         true,
         {"OpenProcessToken 0x28", "LookupPrivilegeValue SeShutdownPrivilege",
          "AdjustTokenPrivileges SeShutdownPrivilege on"}},
        {"nt without the token", IDYES, VER_PLATFORM_WIN32_NT, true, false, {"OpenProcessToken 0x28"}},
        {"9x", IDYES, VER_PLATFORM_WIN32_WINDOWS, false, false, {"ExitWindowsEx 0x2 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // NT cases report major version 5 and 9x cases 4, both with minor version 10.
        win::ScopedSystemVersion system(c.platform, c.platform == VER_PLATFORM_WIN32_NT ? 5 : 4, 10);
        win::ScopedSessionRecorder session;
        if (c.deny) session.DenyToken();
        if (c.withoutPrivilege) session.WithoutShutdownPrivilege();
        halvern::CUpgradeDlg dialog;
        ASSERT_NE(nullptr, dialog.Create());
        qeltest::StrictScript script;
        // One answer is queued for the single restart question.
        script.messageBox(c.answer);
        dialog.OfferRestart();
        EXPECT_EQ(c.calls, session.Calls());
        // A restart happened only when the last call starts with ExitWindowsEx. rfind at position
        // 0 tests that prefix, so the "nt without the privilege" case expects no exit.
        const bool restarted = !c.calls.empty() && c.calls.back().rfind("ExitWindowsEx", 0) == 0;
        EXPECT_EQ(restarted ? std::vector<UINT>{EWX_REBOOT} : std::vector<UINT>{}, session.Exits());
        ASSERT_EQ(1u, script.messageBoxes().size());
        // The question is owned by the dialog's window.
        EXPECT_EQ(dialog.Window(), script.messageBoxes()[0].owner);
    }
}

TEST_F(Halvern, AFullRunReplacesTheComponentsRepairsThreeFoldersAndSchedulesTrelvik)
{
    Installation();
    // Installation's fatal assertions return only from Installation itself, so the test has to
    // stop here on its own.
    if (HasFatalFailure()) return;
    win::ScopedSpawnRecorder spawns;
    win::ScopedSessionRecorder session;
    qeltest::StrictScript script;
    int pumps = 0;
    const Run run = Upgrade(script, [&](qeltest::StrictScript& s) {
        ChooseLanguage(s, 0);
        // One pump of the main window for each line the repair server reports.
        for (int i = 0; i < 4; ++i)
            s.pump(halvern::IDD_UPGRADE, [&](win::ui::Dialog& d) {
                ++pumps;
                EXPECT_FALSE(d.enabled(IDC_UPGRADE));
            });
        s.messageBox(IDYES);
    });
    EXPECT_EQ(4, pumps);
    const std::string common = Utf8(common_.path()) + "/Dovrant 7.0/Template";
    // Folders come in this order: user templates, common templates, install templates. Only the
    // first shows a backup line.
    const Lines expected = {"Verifing installation...",
                            "Installation found",
                            "Upgrading application",
                            "Copy templates",
                            "Upgrading templates",
                            "Template folder:",
                            Utf8(userTemplates_),
                            "Backup templates",
                            "Upgrade template: Report",
                            "Done",
                            "Template folder:",
                            common,
                            "Upgrade template: Inspection",
                            "Done",
                            "Template folder:",
                            Utf8(install_.path()) + "/templates",
                            "Upgrade template: Summary",
                            "Done"};
    EXPECT_EQ(expected, run.lines);
    EXPECT_FALSE(run.upgradeEnabled);
    EXPECT_EQ(IDCANCEL, run.exitCode);

    // Components replaced, the language's resources and templates copied.
    setup::VersionPair addin;
    ASSERT_TRUE(setup::GetFileVersionPair(Installed("TavWordAddin.so"), false, addin));
    EXPECT_EQ(Version(2, 0, 2, 5).low, addin.low);
    for (const char* name : {"QelTables.so", "QelGraphics.so", "FendrelControl.so", "Kestrum", "Grismer"})
        EXPECT_TRUE(fs::exists(install_.path() / name)) << name;
    // The English library was installed, not the Japanese one.
    EXPECT_EQ("ResourcesENG", ReadText(install_.path() / "TavResources.so"));
    EXPECT_TRUE(fs::exists(common_.path() / "Dovrant 7.0/Template/Inspection.dot"));
    // Backups only in the first folder.
    EXPECT_TRUE(fs::exists(userTemplates_ / "BACKUP Dovrant Templates/Report.dot"));
    EXPECT_FALSE(fs::exists(install_.path() / "templates/BACKUP Dovrant Templates"));
    EXPECT_FALSE(fs::exists(common_.path() / "Dovrant 7.0/Template/BACKUP Dovrant Templates"));

    // 0 is the first row, English.
    EXPECT_EQ(0, LanguageValue());
    const std::string trelvik = "\"" + Utf8(medium_.path()) + "/Trelvik.exe\"";
    EXPECT_EQ(trelvik + std::string(1, '\0') + "|" + std::to_string(trelvik.size() + 1),
              RegistryText(HKEY_CURRENT_USER, kRunOnce, nullptr));
    // The user's key existed, so the machine's key is left untouched.
    EXPECT_EQ("<missing>", RegistryText(HKEY_LOCAL_MACHINE, kRunOnce, nullptr));
    // Answering yes restarted once, with EWX_REBOOT.
    EXPECT_EQ(std::vector<UINT>{EWX_REBOOT}, session.Exits());

    // The repair server registered before its creation and unregistered after its release.
    const std::string server = Utf8(qeltest::BinDir() / "TavOfficeTools.so");
    std::vector<std::vector<std::string>> repairCalls;
    for (const win::SpawnRecord& spawn : spawns.Spawns())
        if (spawn.arguments.back() == server) repairCalls.push_back(spawn.arguments);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"regsvr32", "/s", server}, {"regsvr32", "/u", "/s", server}}),
              repairCalls);
    // Unregistering is the last process the run starts.
    EXPECT_EQ(server, spawns.Spawns().back().arguments.back());
    EXPECT_EQ(nullptr, FindWindowW(u"OpusApp", nullptr)) << "the server's word processor is still running";
}

TEST_F(Halvern, AnUnknownCommonFolderIsPassedOverNotTakenAtTheRoot)
{
    Installation();
    if (HasFatalFailure()) return;
    // Add-in 2.0.3.2 asks for the repair alone, so the missing common folder is first met there.
    AddinVersions(Version(2, 0, 3, 2), Version(2, 0, 3, 3));
    // Without Common Documents the common folder is unknown: its lines are missing from the
    // expected list, and no folder at the root is used instead.
    DeleteValue(HKEY_LOCAL_MACHINE, kShellFolders, "Common Documents");
    win::ScopedSpawnRecorder spawns;
    win::ScopedSessionRecorder session;
    qeltest::StrictScript script;
    const Run run = Upgrade(script, [&](qeltest::StrictScript& s) {
        ChooseLanguage(s, 0);
        for (int i = 0; i < 3; ++i) s.pump(halvern::IDD_UPGRADE, {});
        s.messageBox(IDNO);
    });
    const Lines expected = {"Verifing installation...",
                            "Installation found",
                            "Upgrading application",
                            "Upgrading templates",
                            "Template folder:",
                            Utf8(userTemplates_),
                            "Backup templates",
                            "Upgrade template: Report",
                            "Done",
                            "Template folder:",
                            Utf8(install_.path()) + "/templates",
                            "Upgrade template: Summary",
                            "Done"};
    EXPECT_EQ(expected, run.lines);
}

TEST_F(Halvern, CloseDuringTheTemplatePhaseLetsTheSequenceEndWithoutItsWindow)
{
    Installation();
    if (HasFatalFailure()) return;
    win::ScopedSpawnRecorder spawns;
    win::ScopedSessionRecorder session;
    qeltest::StrictScript script;
    // true means the test closes the window itself, so Upgrade reads nothing after the run.
    const Run run = Upgrade(
        script,
        [&](qeltest::StrictScript& s) {
            ChooseLanguage(s, 0);
            // Cancel during the first pump closes the main window while the template phase is
            // still running.
            s.pump(halvern::IDD_UPGRADE, [](win::ui::Dialog& d) { d.click(IDCANCEL); });
        },
        true);
    EXPECT_EQ(IDCANCEL, run.exitCode);
    EXPECT_EQ(nullptr, FindMain());
    // The phase went on: every folder was repaired, Trelvik is scheduled, but no restart
    // could be offered.
    EXPECT_TRUE(fs::exists(userTemplates_ / "BACKUP Dovrant Templates/Report.dot"));
    // Trelvik was still scheduled after the window closed.
    EXPECT_NE("<missing>", RegistryText(HKEY_CURRENT_USER, kRunOnce, nullptr));
    EXPECT_TRUE(script.messageBoxes().empty());
    EXPECT_TRUE(session.Calls().empty());
    const std::string server = Utf8(qeltest::BinDir() / "TavOfficeTools.so");
    // The server was still unregistered, as the last process started.
    EXPECT_EQ((std::vector<std::string>{"regsvr32", "/u", "/s", server}), spawns.Spawns().back().arguments);
}

TEST_F(Halvern, TheBuildsMediumAndInstalledAddinsReadAsTheUpgradeChecksThem)
{
    // Files that the build puts in its setup-media folder, checked before the upgrade reads its
    // add-ins.
    const fs::path media = qeltest::BinDir() / "setup-media";
    for (const char* file : {"medium/Halvern", "medium/Trelvik", "medium/ProUnicode/TavOfficeTools.so",
                             "medium/ProUnicode/Readme.txt", "medium/ResourcesENG/TavResources.so"})
        EXPECT_TRUE(fs::exists(media / file)) << file;
    setup::VersionPair fresh;
    ASSERT_TRUE(setup::GetFileVersionPair(Utf8(media / "medium/ProUnicode/TavWordAddin.so"), false, fresh));
    EXPECT_EQ(Version(2, 0, 2, 5).high, fresh.high);
    EXPECT_EQ(Version(2, 0, 2, 5).low, fresh.low);

    const struct {
        const char* file;
        bool found;
        const char* line;
    } cases[] = {
        {"TavWordAddin-2.0.so", true, "Installation found"},
        {"TavWordAddin-2.1.so", false, "Unknown Installation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case replaces the installed add-in with the build's copy of that version.
        fs::copy_file(media / "installed" / c.file, install_.path() / "TavWordAddin.so",
                      fs::copy_options::overwrite_existing);
        Register("TavWordAddin.TavWordAddinObject.1", install_.path() / "TavWordAddin.dll");
        halvern::CUpgradeDlg dialog;
        ASSERT_NE(nullptr, dialog.Create());
        // Starts true so that the false afterwards is seen to come from the call.
        bool reenable = true;
        EXPECT_EQ(c.found, dialog.VerifyInstallation(reenable));
        EXPECT_FALSE(reenable);
        const Lines lines = ToAnsi(win::ui::Dialog(dialog.Window()).items(IDC_PROGRESS));
        ASSERT_FALSE(lines.empty());
        // The last progress line is the verdict: found for 2.0, unknown for 2.1.
        EXPECT_EQ(c.line, lines.back());
    }
}

}  // namespace halverntest
