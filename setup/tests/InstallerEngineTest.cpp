#include "SetupMedium.h"

namespace fs = std::filesystem;
using setup::CInstaller;
using setup::CInstallItem;
using namespace setuptest;

namespace {

class InstallerEngine : public SetupMedium {};

TEST_F(InstallerEngine, FoldersFollowTheLanguageAndThePlatform)
{
    struct Case {
        std::optional<DWORD> language;
        bool win9x;
        const char* programSource;
        const char* resources;
        const char* templates;
        const char* japanese;  // relative to the medium; empty when not set
    };
    // Language 8 and a missing language both fall back to the English folders; only Japanese sets
    // a chooser folder, and on 9x it stays beside the Japanese program folder.
    const Case cases[] = {
        {0, false, "ProUnicode/", "ResourcesENG/", "ProTemplates/TemplateENG/", ""},
        {2, true, "ProMBCS/", "ResourcesDEU/", "ProTemplates/TemplateDEU/", ""},
        {7, false, "ProUnicode/", "ResourcesRUS/", "ProTemplates/TemplateRUS/", ""},
        {5, false, "ProUnicode/", "ResourcesJAP/", "ProTemplates/TemplateJAP/", "ProUnicode/JapaneseVondal/"},
        {5, true, "ProMBCS/Japanese/", "ResourcesJAP/", "ProTemplates/TemplateJAP/", "ProMBCS/JapaneseVondal/"},
        {8, false, "ProUnicode/", "ResourcesENG/", "ProTemplates/TemplateENG/", ""},
        {std::nullopt, false, "ProUnicode/", "ResourcesENG/", "ProTemplates/TemplateENG/", ""},
    };
    // The program folder is expected to be the medium with a trailing separator, so every source
    // folder is checked relative to it.
    const std::string medium = Utf8(medium_.path()) + "/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language ? std::to_string(*c.language) : "none");
        // A missing value exercises ReadLanguage's failure path.
        if (c.language) SetLanguage(*c.language);
        else DeleteValue(HKEY_LOCAL_MACHINE, kProductKey, "Language");
        std::optional<win::ScopedSystemVersion> nine;
        // While in scope the platform reports 9x with version 4.10; major version 4 also switches
        // the common folder to the application-data one.
        if (c.win9x) nine.emplace(VER_PLATFORM_WIN32_WINDOWS, 4, 10);
        CInstaller installer;
        installer.CheckPlatform();
        installer.BuildFolders();
        EXPECT_EQ(c.win9x, installer.IsWin9x());
        EXPECT_EQ(medium, installer.ProgramFolder());
        EXPECT_EQ(medium + c.programSource, installer.ProgramSourceFolder());
        EXPECT_EQ(medium + c.resources, installer.ResourceSourceFolder());
        EXPECT_EQ(medium + c.templates, installer.TemplateSourceFolder());
        // An empty expected chooser folder means BuildFolders cleared it.
        EXPECT_EQ(*c.japanese ? medium + c.japanese : std::string(), installer.JapaneseChooserFolder());
        // Before version 5 the common folder is the application data one.
        EXPECT_EQ(Utf8(c.win9x ? common_.path() / "appdata" : common_.path()) + "/Dovrant 7.0/Template/",
                  installer.TemplateTargetFolder());
        // Without a value GetStoredLanguage gives -1, so only a set language is compared.
        if (c.language) {
            EXPECT_EQ(static_cast<long>(*c.language), CInstaller::GetStoredLanguage());
        }
    }
}

TEST_F(InstallerEngine, ALanguageValueOfAnotherTypeReadsAsNone)
{
    // A REG_SZ "5" and an eight-byte REG_DWORD are both refused by ReadLanguage's type and size
    // checks.
    SetText(HKEY_LOCAL_MACHINE, kProductKey, "Language", "5");
    EXPECT_EQ(-1, CInstaller::GetStoredLanguage());
    const BYTE wide[8] = {5, 0, 0, 0, 0, 0, 0, 0};
    SetValue(HKEY_LOCAL_MACHINE, kProductKey, "Language", REG_DWORD, wide, sizeof wide);
    EXPECT_EQ(-1, CInstaller::GetStoredLanguage());
    CInstaller installer;
    // For the unreadable language BuildFolders falls back to the English resource folder.
    installer.BuildFolders();
    EXPECT_EQ(Utf8(medium_.path()) + "/ResourcesENG/", installer.ResourceSourceFolder());
}

TEST_F(InstallerEngine, TheAddinsVersionGatesThePlan)
{
    struct Case {
        setup::VersionPair installed, fresh;
        bool filled;
    };
    // Cases 1 and 2 keep the high half 0x00020000 with a fresh low half not below the installed
    // one; case 3 fails on 0x00020001 against 0x00020000; case 4 fails because 0x00030002 is below
    // 0x0004000A; case 5 passes because 0x00010000 is above 0x0000FFFF.
    const Case cases[] = {
        {Version(2, 0, 4, 10), Version(2, 0, 5, 2), true},
        {Version(2, 0, 5, 2), Version(2, 0, 5, 2), true},
        {Version(2, 0, 5, 2), Version(2, 1, 0, 0), false},
        {Version(2, 0, 4, 10), Version(2, 0, 3, 2), false},
        {Version(2, 0, 0, 0xFFFF), Version(2, 0, 1, 0), true},  // the low half unsigned
    };
    for (const Case& c : cases) {
        AddinVersions(c.installed, c.fresh);
        CInstaller installer;
        installer.Prepare();
        EXPECT_EQ(c.filled, !installer.Plan().empty()) << std::hex << c.installed.low << " " << c.fresh.high;
        // BuildPlan resets both flags before its gate, so a refused plan never carries them.
        if (!c.filled) {
            EXPECT_FALSE(installer.CopyTemplatesFlag());
            EXPECT_FALSE(installer.UpgradeTemplatesFlag());
        }
    }
}

TEST_F(InstallerEngine, PlansTheComponentsInOrderByLanguageAndPlatform)
{
    FillMedium();
    AddinVersions(Version(2, 0, 4, 10), Version(2, 0, 5, 2));
    // The expected order is BuildPlan's push order, with the SDK included.
    const std::vector<std::string> english = {"TavWordAddin.dll", "QELSDK.dll",    "FendrelControl.dll", "QelWizards.dll",
                                              "Kestrum.exe",      "Readme.txt",    "QelIRDlgMgr.dll",    "QelGraphics.dll",
                                              "QelTables.dll",    "Grismer.exe",   "TavOfficeTools.dll"};
    CInstaller installer;
    installer.Prepare();
    EXPECT_EQ(english, PlanNames(installer));

    SetLanguage(5);
    installer.Prepare();
    std::vector<std::string> japanese = english;
    // Index 4 is the chooser, which the Japanese plan leaves out.
    japanese.erase(japanese.begin() + 4);
    EXPECT_EQ(japanese, PlanNames(installer));

    // On the 9x family the Japanese medium's files lie in their own folder.
    win::ScopedSystemVersion nine(VER_PLATFORM_WIN32_WINDOWS, 4, 10);
    // On 9x Japanese the program source folder moves, so the add-in and the SDK must be there; a
    // missing add-in would read as 0.0, and its high half would close the gate.
    WriteVersioned(medium_.path() / "ProMBCS/Japanese/TavWordAddin.so", Version(2, 0, 5, 2));
    WriteVersioned(medium_.path() / "ProMBCS/Japanese/QELSDK.so", Version(7, 0, 0, 2));
    installer.Prepare();
    // The wizard is planned only for Japanese on 9x, after every other item.
    japanese.push_back("QelAviWizard.exe");
    EXPECT_EQ(japanese, PlanNames(installer));

    const CInstallItem& addin = installer.Plan().front();
    EXPECT_TRUE(addin.registerFlag);
    EXPECT_EQ(Utf8(install_.path()) + "/", addin.folder);
    EXPECT_EQ(0x00020000u, addin.versionHigh);
    EXPECT_EQ(0x0004000Au, addin.versionLow);
}

TEST_F(InstallerEngine, TheSdkIsReplacedWhenItsWholeVersionIsNotOlder)
{
    AddinVersions(Version(2, 0, 4, 10), Version(2, 0, 5, 2));
    WriteVersioned(install_.path() / "sdk/QELSDK.so", Version(7, 0, 0, 5));
    Register("QELSDK.QelIRSDK.1", install_.path() / "sdk/QELSDK.dll");
    const struct {
        setup::VersionPair fresh;
        bool planned;
    } cases[] = {
        {Version(7, 0, 0, 5), true},
        {Version(7, 0, 0, 6), true},
        {Version(8, 0, 0, 4), true},  // the larger high half decides; the smaller low half does not count
        {Version(7, 0, 0, 4), false},
        {Version(6, 9, 0, 9), false},  // nor does a larger low half make up for a smaller high one
    };
    for (const auto& c : cases) {
        WriteVersioned(Source("QELSDK.so"), c.fresh);
        CInstaller installer;
        installer.Prepare();
        const std::vector<std::string> names = PlanNames(installer);
        EXPECT_EQ(c.planned, std::find(names.begin(), names.end(), "QELSDK.dll") != names.end())
            << std::hex << c.fresh.high << "." << c.fresh.low;
    }
    // Found where its registration says, with that file's version.
    const CInstallItem sdk("QELSDK.dll", true, "QELSDK.QelIRSDK.1");
    // The registered path's folder with its separator, and the low half 5 of 7.0.0.5.
    EXPECT_EQ(Utf8(install_.path()) + "/sdk/", sdk.folder);
    EXPECT_EQ(0x00000005u, sdk.versionLow);
}

TEST_F(InstallerEngine, TemplateFlagsComeFromTheInstalledAddinAndTheLanguage)
{
    struct Case {
        setup::VersionPair installed;
        std::optional<DWORD> language;
        bool copy, upgrade;
    };
    const Case cases[] = {
        {Version(2, 0, 2, 4), std::nullopt, true, true},  {Version(2, 0, 3, 2), std::nullopt, false, true},
        {Version(2, 0, 3, 3), 0, false, false},           {Version(2, 0, 3, 3), 5, true, false},
        {Version(2, 0, 3, 3), 6, true, true},             {Version(2, 0, 3, 3), 7, true, true},
        {Version(2, 0, 3, 2), 5, true, true},
    };
    for (const Case& c : cases) {
        if (c.language) SetLanguage(*c.language);
        else DeleteValue(HKEY_LOCAL_MACHINE, kProductKey, "Language");
        AddinVersions(c.installed, Version(2, 0, 9, 9));
        CInstaller installer;
        installer.Prepare();
        EXPECT_EQ(c.copy, installer.CopyTemplatesFlag()) << std::hex << c.installed.low;
        EXPECT_EQ(c.upgrade, installer.UpgradeTemplatesFlag()) << std::hex << c.installed.low;
    }
}

TEST_F(InstallerEngine, CopiesAndRegistersInOrderAndWritesTheOpenCommand)
{
    FillMedium();
    AddinVersions(Version(2, 0, 4, 10), Version(2, 0, 5, 2));
    CInstaller installer;
    installer.Prepare();
    // From here each spawned program is recorded with its arguments.
    win::ScopedSpawnRecorder spawns;
    ASSERT_TRUE(installer.CopyItems());

    const std::string install = Utf8(install_.path()) + "/";
    std::vector<std::vector<std::string>> expected;
    // Only the add-in is installed beforehand, so only it is unregistered; every server is
    // registered after its copy, in plan order.
    for (const char* server : {"TavWordAddin", "QELSDK", "FendrelControl", "QelWizards", "QelIRDlgMgr", "QelGraphics",
                               "QelTables"}) {
        const std::string path = install + server + ".so";
        // The unregistration only of a file that is there already.
        if (std::string(server) == "TavWordAddin") expected.push_back({"regsvr32", "/u", "/s", path});
        expected.push_back({"regsvr32", "/s", path});
    }
    std::vector<std::vector<std::string>> actual;
    for (const win::SpawnRecord& spawn : spawns.Spawns()) {
        EXPECT_EQ(qeltest::BinDir() / "regsvr32", fs::path(spawn.program));
        actual.push_back(spawn.arguments);
    }
    EXPECT_EQ(expected, actual);

    for (const char* file : {"TavWordAddin.so", "QELSDK.so", "Kestrum", "Readme.txt", "Grismer", "TavOfficeTools.so"})
        EXPECT_TRUE(fs::exists(install_.path() / file)) << file;
    // Not planned for English.
    EXPECT_FALSE(fs::exists(install_.path() / "QelAviWizard"));
    // The resource library's text shows that it came from the English resource folder.
    EXPECT_EQ("ResourcesENG", ReadText(install_.path() / "TavResources.so"));
    EXPECT_EQ(u"\"" + win::Utf8ToWide(install) + u"Kestrum.exe\" \"%1\"",
              qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, win::Utf8ToWide(kOpenCommandKey)));
}

TEST_F(InstallerEngine, AFailedCopyEndsTheLoopAndRegistersTheOldFileAgain)
{
    FillMedium();
    AddinVersions(Version(2, 0, 4, 10), Version(2, 0, 5, 2));
    // The wizard is installed and registered in its own subfolder, and its medium file is removed
    // so that its copy fails.
    WriteVersioned(install_.path() / "wiz/QelWizards.so", Version(7, 0, 0, 1));
    Register("QelWizards.QelWordWizard.1", install_.path() / "wiz/QelWizards.dll");
    fs::remove(Source("QelWizards.so"));
    CInstaller installer;
    installer.Prepare();

    win::ui::Script script;
    script.messageBox(IDOK);
    win::ScopedSpawnRecorder spawns;
    EXPECT_FALSE(installer.CopyItems());

    ASSERT_EQ(1u, script.messageBoxes().size());
    EXPECT_EQ(u"Error", script.messageBoxes()[0].caption);
    EXPECT_EQ(u"Failed to copy: " + win::Utf8ToWide(installer.ProgramSourceFolder()) + u"QelWizards.dll to " +
                  win::Utf8ToWide(Utf8(install_.path())) + u"/wiz/QelWizards.dll",
              script.messageBoxes()[0].text);
    const std::string wizard = Utf8(install_.path()) + "/wiz/QelWizards.so";
    const std::vector<win::SpawnRecord> records = spawns.Spawns();
    ASSERT_GE(records.size(), 2u);
    // The last two spawns are the old file's unregistration and its registration again after the
    // failed copy.
    EXPECT_EQ((std::vector<std::string>{"regsvr32", "/u", "/s", wizard}), records[records.size() - 2].arguments);
    EXPECT_EQ((std::vector<std::string>{"regsvr32", "/s", wizard}), records.back().arguments);
    // Nothing after the failure, but the resource library and the open command still.
    EXPECT_FALSE(fs::exists(install_.path() / "Kestrum"));
    EXPECT_TRUE(fs::exists(install_.path() / "TavResources.so"));
    EXPECT_NE(u"<missing>", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, win::Utf8ToWide(kOpenCommandKey)));
}

TEST_F(InstallerEngine, ARegistrationThatFailsIsShownAndTheCopyGoesOn)
{
    FillMedium();
    AddinVersions(Version(2, 0, 4, 10), Version(2, 0, 5, 2));
    CInstaller installer;
    installer.Prepare();
    const std::string addin = Utf8(install_.path()) + "/TavWordAddin.dll";

    {  // regsvr32 cannot start
        win::ui::Script script;
        for (int i = 0; i < 8; ++i) script.messageBox(IDOK);
        win::ScopedSpawnRecorder spawns;
        spawns.FailWith(ERROR_FILE_NOT_FOUND);
        // Registration failures do not count against CopyItems' result, so the copy still
        // succeeds.
        EXPECT_TRUE(installer.CopyItems());
        ASSERT_EQ(8u, script.messageBoxes().size());  // the add-in twice, six servers once
        EXPECT_EQ(u"Registration Error", script.messageBoxes()[0].caption);
        EXPECT_EQ(u"Failed to register: " + win::Utf8ToWide(addin), script.messageBoxes()[0].text);
        EXPECT_TRUE(fs::exists(install_.path() / "QelTables.so"));
    }
    {  // the real regsvr32 finds no server in the file: its exit code is a failure
        win::ui::Script script;
        script.messageBox(IDOK);
        EXPECT_FALSE(installer.RegisterItem(addin, false));
        ASSERT_EQ(1u, script.messageBoxes().size());
        EXPECT_EQ(u"Failed to register: " + win::Utf8ToWide(addin), script.messageBoxes()[0].text);
    }
    // A missing file is refused before anything runs.
    win::ScopedSpawnRecorder spawns;
    EXPECT_FALSE(installer.RegisterItem(Utf8(install_.path() / "Nothing.dll"), false));
    EXPECT_FALSE(installer.RegisterItem("", true));
    EXPECT_TRUE(spawns.Spawns().empty());
}

TEST_F(InstallerEngine, AServerNotRegisteredGoesToTheInstallFolderAndANameFindsItsFileInAnyCase)
{
    FillMedium();
    AddinVersions(Version(2, 0, 4, 10), Version(2, 0, 5, 2));
    // Registered under a name in another case than the file's.
    Register("TavWordAddin.TavWordAddinObject.1", install_.path() / "tavwordaddin.dll");
    // The lookup goes through the registered path, so the add-in's version is still found.
    const CInstallItem addin("TavWordAddin.dll", true, "TavWordAddin.TavWordAddinObject.1");
    EXPECT_EQ(0x0004000Au, addin.versionLow);
    const CInstallItem dialogs("QelIRDlgMgr.dll", true, "QelIRDlgMgr.QelIRDlg.1");
    // Not registered: the install folder and version 0.0, as Probe's fallback gives.
    EXPECT_EQ(Utf8(install_.path()) + "/", dialogs.folder);
    EXPECT_EQ(0u, dialogs.versionHigh);
    EXPECT_EQ(0u, dialogs.versionLow);
}

TEST_F(InstallerEngine, WithoutAnInstallFolderNothingLandsAtTheRoot)
{
    FillMedium();
    AddinVersions(Version(2, 0, 4, 10), Version(2, 0, 5, 2));
    // With the settings' path removed, InstallPath gives an empty folder.
    DeleteValue(HKEY_LOCAL_MACHINE, std::string(kProductKey) + "\\Settings", "Path");

    CInstaller installer;
    installer.Prepare();
    EXPECT_EQ("", installer.InstallFolder());
    // The add-in is registered, so the plan is made; the plain files have no folder.
    ASSERT_FALSE(installer.Plan().empty());
    win::ui::Script script;
    script.messageBox(IDOK);
    win::ScopedSpawnRecorder spawns;
    // The first plan item without a folder fails its copy, which shows one Error box and ends the
    // loop.
    EXPECT_FALSE(installer.CopyItems());
    ASSERT_EQ(1u, script.messageBoxes().size());
    EXPECT_EQ(u"Error", script.messageBoxes()[0].caption);
    // With no install folder the open command is not written.
    EXPECT_FALSE(installer.WriteOpenCommand());
    EXPECT_EQ(u"<missing>", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, win::Utf8ToWide(kOpenCommandKey)));
}

TEST_F(InstallerEngine, TheJapaneseTemplateChooserComesFromItsOwnFolder)
{
    FillMedium();
    SetLanguage(5);
    AddinVersions(Version(2, 0, 4, 10), Version(2, 0, 5, 2));
    CInstaller installer;
    installer.Prepare();
    win::ScopedSpawnRecorder spawns;
    EXPECT_TRUE(installer.CopyItems());
    // The chooser's text shows that it came from the Japanese chooser folder, not from the plan.
    EXPECT_EQ("japanese chooser", ReadText(install_.path() / "Kestrum"));
    EXPECT_EQ("ResourcesJAP", ReadText(install_.path() / "TavResources.so"));
}

TEST_F(InstallerEngine, CopiesTheLanguagesTemplatesButNotItsFolders)
{
    const fs::path source = medium_.path() / "ProTemplates/TemplateENG";
    const fs::path target = common_.path() / "Dovrant 7.0/Template";
    CInstaller installer;
    installer.Prepare();
    // Missing or empty: nothing to copy is a success.
    EXPECT_TRUE(installer.CopyTemplates());
    fs::create_directories(source);
    EXPECT_TRUE(installer.CopyTemplates());

    WriteText(source / "Report.dot", "report");
    WriteText(source / "Sub/Inner.dot", "inner");
    // The target folder is not made: its copy fails.
    EXPECT_FALSE(installer.CopyTemplates());
    fs::create_directories(target);
    EXPECT_TRUE(installer.CopyTemplates());
    EXPECT_EQ("report", ReadText(target / "Report.dot"));
    // Subfolders are skipped, and so are the files inside them.
    EXPECT_FALSE(fs::exists(target / "Sub"));
    EXPECT_FALSE(fs::exists(target / "Inner.dot"));

    // Without a common folder the templates have nowhere to go.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kShellFolders);
    // BuildFolders runs again, so the missing common folder empties the target.
    installer.BuildFolders();
    EXPECT_EQ("", installer.TemplateTargetFolder());
    EXPECT_FALSE(installer.CopyTemplates());
}

}  // namespace
