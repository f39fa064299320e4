#include "QuickReportInstaller.h"
#include "SetupMedium.h"

namespace fs = std::filesystem;
using namespace setuptest;

namespace {

class QuickReportInstaller : public SetupMedium {
protected:
    QuickReportInstaller()
    {
        for (const char* folder : {"ProUnicode", "ProMBCS"}) {
            // Both folders hold the same server version, so only the readme path in the notepad
            // launch shows which folder the installer took.
            WriteVersioned(medium_.path() / folder / "QelQuickReport.so", Version(2, 1, 0, 0));
            WriteText(medium_.path() / folder / "Readme.txt", folder);
        }
        // Each resource file's text is its folder's name, so reading the installed copy tells
        // which language's resources were copied.
        WriteText(medium_.path() / "ResourcesENG/TavResources.so", "ResourcesENG");
        WriteText(medium_.path() / "ResourcesJAP/TavResources.so", "ResourcesJAP");
    }

    std::vector<std::vector<std::string>> Run()
    {
        // The recorder must exist before the installer runs; it records the launches made while it
        // lives.
        win::ScopedSpawnRecorder spawns;
        EXPECT_EQ(0, setup::RunQuickReportInstaller());
        std::vector<std::vector<std::string>> lines;
        for (const win::SpawnRecord& spawn : spawns.Spawns()) {
            EXPECT_EQ(qeltest::BinDir(), fs::path(spawn.program).parent_path()) << spawn.program;
            lines.push_back(spawn.arguments);
        }
        return lines;
    }

    std::string Readme(const char* folder) const { return Utf8(medium_.path()) + "/" + folder + "/Readme.txt"; }
};

TEST_F(QuickReportInstaller, ReplacesAnOlderManagerRegistersItAndOpensTheReadme)
{
    WriteVersioned(install_.path() / "qr/QelQuickReport.so", Version(2, 0, 0, 0));
    // The registration names a .dll in qr/, yet the expected unregister, register and version
    // check all use the .so in that same folder, so the installer is expected to work in the
    // registered server's folder.
    Register("QelQuickReport.QuickReportMgr.1", install_.path() / "qr/QelQuickReport.dll");
    const std::string server = Utf8(install_.path()) + "/qr/QelQuickReport.so";
    const std::vector<std::vector<std::string>> expected = {
        {"regsvr32", "/u", "/s", server},
        {"regsvr32", "/s", server},
        {"notepad.exe", Readme("ProUnicode")},
    };
    EXPECT_EQ(expected, Run());
    setup::VersionPair copied;
    ASSERT_TRUE(setup::GetFileVersionPair(server, false, copied));
    EXPECT_EQ(Version(2, 1, 0, 0).high, copied.high);
    EXPECT_EQ(Version(2, 1, 0, 0).low, copied.low);
    EXPECT_EQ("ResourcesENG", ReadText(install_.path() / "TavResources.so"));
    EXPECT_EQ(u"\"" + win::Utf8ToWide(Utf8(install_.path())) + u"/Kestrum.exe\" \"%1\"",
              qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, win::Utf8ToWide(kOpenCommandKey)));
}

// The installed version's low half is the larger one, yet a replacement is expected, so the
// comparison must not go by the low half alone.
TEST_F(QuickReportInstaller, ReplacesAManagerOlderAsAWholeThoughNewerInItsLowHalf)
{
    // 2.0.5.2 under the medium's 2.1.0.0.
    WriteVersioned(install_.path() / "QelQuickReport.so", Version(2, 0, 5, 2));
    Register("QelQuickReport.QuickReportMgr.1", install_.path() / "QelQuickReport.dll");
    const std::string server = Utf8(install_.path()) + "/QelQuickReport.so";
    const std::vector<std::vector<std::string>> expected = {
        {"regsvr32", "/u", "/s", server},
        {"regsvr32", "/s", server},
        {"notepad.exe", Readme("ProUnicode")},
    };
    EXPECT_EQ(expected, Run());
    setup::VersionPair copied;
    ASSERT_TRUE(setup::GetFileVersionPair(server, false, copied));
    EXPECT_EQ(Version(2, 1, 0, 0).high, copied.high);
    EXPECT_EQ(Version(2, 1, 0, 0).low, copied.low);
}

TEST_F(QuickReportInstaller, LeavesANewerManagerAloneButStillOpensTheReadme)
{
    WriteVersioned(install_.path() / "QelQuickReport.so", Version(2, 1, 0, 1));
    Register("QelQuickReport.QuickReportMgr.1", install_.path() / "QelQuickReport.dll");
    const std::vector<std::vector<std::string>> expected = {{"notepad.exe", Readme("ProUnicode")}};
    EXPECT_EQ(expected, Run());
    // Neither the resources nor the open-command key are written when the manager is kept, so the
    // skip covers the whole install, not only the server.
    EXPECT_FALSE(fs::exists(install_.path() / "TavResources.so"));
    EXPECT_EQ(u"<missing>", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, win::Utf8ToWide(kOpenCommandKey)));
}

TEST_F(QuickReportInstaller, InstallsAManagerNotRegisteredIntoTheInstallFolder)
{
    // With nothing registered, the server goes to the install folder root and is only registered,
    // with no /u call before it.
    const std::string server = Utf8(install_.path()) + "/QelQuickReport.so";
    const std::vector<std::vector<std::string>> expected = {
        {"regsvr32", "/s", server},
        {"notepad.exe", Readme("ProUnicode")},
    };
    EXPECT_EQ(expected, Run());
    EXPECT_TRUE(fs::exists(server));
}

TEST_F(QuickReportInstaller, TakesTheNineXFamilysFolderWithoutTheJapaneseCase)
{
    SetLanguage(5);
    win::ScopedSystemVersion nine(VER_PLATFORM_WIN32_WINDOWS, 4, 10);
    const std::string server = Utf8(install_.path()) + "/QelQuickReport.so";
    const std::vector<std::vector<std::string>> expected = {
        {"regsvr32", "/s", server},
        {"notepad.exe", Readme("ProMBCS")},
    };
    EXPECT_EQ(expected, Run());
    EXPECT_EQ("ResourcesJAP", ReadText(install_.path() / "TavResources.so"));
    EXPECT_FALSE(fs::exists(install_.path() / "Kestrum"));
}

// The notepad test program exits 0 for a readable file, 2 for a missing one and 1 when given no
// file.
TEST(Notepad, PrintsTheFileItIsGiven)
{
    qeltest::TempDir dir;
    std::ofstream(dir / "Readme.txt") << "read me";
    EXPECT_EQ(0, qeltest::RunProgram("notepad", {(dir / "Readme.txt").string()}));
    EXPECT_EQ(2, qeltest::RunProgram("notepad", {(dir / "Missing.txt").string()}));
    EXPECT_EQ(1, qeltest::RunProgram("notepad", {}));
}

}  // namespace
