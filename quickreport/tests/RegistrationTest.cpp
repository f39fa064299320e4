// The manager's registration: the drop handler of ".ksm" files, whose class key doubles as
// the file type's key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QelQuickReport.h"
#include "QuickReportTestSupport.h"
#include "RegistryTree.h"
#include "ShellDrop.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

using comtest::RegistryTree;
using qrtest::CallServerEntry;

#define MGR_CLSID "{85BD7775-686E-4D74-AA1C-DE8BA65FBE2E}"

const std::string kModule = (qeltest::BinDir() / "QelQuickReport.so").string();

std::vector<std::string> ClassKey() { return RegistryTree(HKEY_CLASSES_ROOT, u"CLSID\\" MGR_CLSID, kModule, "<module>"); }

// Template-chooser files show the icon DefaultIcon names: the module's first icon group.
TEST(QuickReportRegistration, TheChooserFilesIconIsTheModulesFirstIconGroup)
{
    ASSERT_HR(S_OK, CallServerEntry("QelQuickReport.so", "DllRegisterServer"));
    EXPECT_EQ(win::Utf8ToWide(kModule) + u",0",
              qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"CLSID\\" MGR_CLSID u"\\DefaultIcon"));
    EXPECT_TRUE(qeltest::ModuleHasFirstIconGroup(kModule));
}

TEST(QuickReportRegistration, RegisteringTwiceLeavesExactlyTheDropHandlersTree)
{
    ASSERT_HR(S_OK, CallServerEntry("QelQuickReport.so", "DllRegisterServer"));
    // What an earlier registration left, and the open command the add-in writes, go with
    // the class key when it is written again.
    qrtest::SetClassesDefault(u"CLSID\\" MGR_CLSID u"\\Stale", u"old");
    qrtest::SetClassesDefault(u"CLSID\\" MGR_CLSID u"\\shell\\open\\command", u"Kestrum.exe \"%1\"");
    ASSERT_HR(S_OK, CallServerEntry("QelQuickReport.so", "DllRegisterServer"));

    const std::vector<std::string> expected = {
        "",
        "DefaultIcon",
        "DefaultIcon|@=<module>,0",
        "InprocServer32",
        "InprocServer32|@=<module>",
        "InprocServer32|ThreadingModel=Apartment",
        "ProgID",
        "ProgID|@=QelQuickReport.QuickReportMgr.1",
        "Programmable",
        "TypeLib",
        "TypeLib|@={8AA9C2F5-BEF6-4D9B-9816-5A9F3C036579}",
        "VersionIndependentProgID",
        "VersionIndependentProgID|@=QelQuickReport.QuickReportMgr",
        "shellex",
        "shellex\\DropHandler",
        "shellex\\DropHandler|@=" MGR_CLSID,
        "|@=QuickReportMgr Class",
        "|NeverShowExt=",
    };
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, ClassKey());
    EXPECT_EQ(u"CLSID\\" MGR_CLSID, qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u".ksm"));
    EXPECT_EQ((std::vector<std::string>{"", "CLSID", "CLSID|@=" MGR_CLSID, "CurVer",
                                        "CurVer|@=QelQuickReport.QuickReportMgr.1", "|@=QuickReportMgr Class"}),
              RegistryTree(HKEY_CLASSES_ROOT, u"QelQuickReport.QuickReportMgr"));
    EXPECT_EQ((std::vector<std::string>{"", "CLSID", "CLSID|@=" MGR_CLSID, "|@=QuickReportMgr Class"}),
              RegistryTree(HKEY_CLASSES_ROOT, u"QelQuickReport.QuickReportMgr.1"));

    // The shell finds the handler through the name ".ksm" gives.
    CLSID handler{};
    EXPECT_HR(S_OK, shell::DropHandlerOf(u"/desk/Survey.ksm", &handler));
    EXPECT_EQ(CLSID_QuickReportMgr, handler);
}

// The open command is not the server's own: it goes first, deepest key first, even when
// the rest of the unregistration fails.
TEST(QuickReportRegistration, UnregisteringDeletesTheOpenCommandFirst)
{
    ASSERT_HR(S_OK, CallServerEntry("QelQuickReport.so", "DllRegisterServer"));
    qrtest::SetClassesDefault(u"CLSID\\" MGR_CLSID u"\\shell\\open\\command", u"Kestrum.exe \"%1\"");
    DenyRegistryWrites(HKEY_CLASSES_ROOT, u"QelQuickReport.QuickReportMgr");
    EXPECT_NE(S_OK, CallServerEntry("QelQuickReport.so", "DllUnregisterServer"));
    AllowRegistryWrites();
    const std::vector<std::string> left = ClassKey();
    for (const std::string& line : left) EXPECT_EQ(std::string::npos, line.find("shell\\")) << line;
    EXPECT_EQ(left.end(), std::find(left.begin(), left.end(), "shell"));

    ASSERT_HR(S_OK, CallServerEntry("QelQuickReport.so", "DllUnregisterServer"));
    EXPECT_TRUE(ClassKey().empty());
    EXPECT_EQ(u"<missing>", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u".ksm"));
    EXPECT_TRUE(RegistryTree(HKEY_CLASSES_ROOT, u"QelQuickReport.QuickReportMgr").empty());
    EXPECT_TRUE(RegistryTree(HKEY_CLASSES_ROOT, u"TypeLib\\{8AA9C2F5-BEF6-4D9B-9816-5A9F3C036579}").empty());
}

}  // namespace
