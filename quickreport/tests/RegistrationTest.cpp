// The manager's registration: the drop handler of ".ksm" files, whose class key doubles as
// the file type's key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QelQuickReport.h"
#include "QuickReportTestSupport.h"
#include "RegistryTree.h"
#include "ShellDrop.h"
#include "win/icon.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

using comtest::RegistryTree;
using qrtest::CallServerEntry;

#define MGR_CLSID "{85BD7775-686E-4D74-AA1C-DE8BA65FBE2E}"

const std::string kModule = (qeltest::BinDir() / "QelQuickReport.so").string();

std::vector<std::string> ClassKey() { return RegistryTree(HKEY_CLASSES_ROOT, u"CLSID\\" MGR_CLSID, kModule, "<module>"); }

// The icon that "<module>,0" names: the module's first icon group, loaded by its id; null
// when the module has none.
HICON FirstIconGroup(HMODULE module)
{
    const auto table = reinterpret_cast<QEL_RESOURCE_TABLE_PROC>(GetProcAddress(module, QEL_RESOURCE_TABLE_SYMBOL));
    if (!table) return nullptr;
    UINT count = 0;
    const QEL_RESOURCE_ENTRY* entries = table(&count);
    for (UINT i = 0; i < count; ++i)
        if (entries[i].type == 14 /* RT_GROUP_ICON */) return LoadIconW(module, MAKEINTRESOURCEW(entries[i].id));
    return nullptr;
}

// Template-chooser files show the icon DefaultIcon names: the module's first icon group.
TEST(QuickReportRegistration, TheChooserFilesIconIsTheModulesFirstIconGroup)
{
    ASSERT_HR(S_OK, CallServerEntry("QelQuickReport.so", "DllRegisterServer"));
    EXPECT_EQ(win::Utf8ToWide(kModule) + u",0",
              qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"CLSID\\" MGR_CLSID u"\\DefaultIcon"));
    const HMODULE module = LoadLibraryW(win::Utf8ToWide(kModule).c_str());
    ASSERT_TRUE(module);
    const HICON icon = FirstIconGroup(module);
    EXPECT_TRUE(icon) << "the module has no icon group for DefaultIcon to name";
    if (icon) {
        EXPECT_GT(win::IconSize(icon).cx, 0);
        DestroyIcon(icon);
    }
    FreeLibrary(module);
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
