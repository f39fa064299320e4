// Locating modules through a server's registration, and the last resort beside the module
// that asks.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ResmoduleTestSupport.h"
#include "resmodule/ResourceLocator.h"
#include "testing/support.h"
#include "win/module.h"
#include "win/registry.h"

namespace {

namespace fs = std::filesystem;
using restest::T;

constexpr char16_t kClassId[] = u"{6D1B3A52-0C8E-4F0B-9E11-5A7C2B9D4E21}";
constexpr char16_t kProductName[] = u"Zeltrava Dovrant 7.0";
constexpr char16_t kTestServerName[] = u"resource test server";

// Frees a located module when the test ends.
class Module {
public:
    explicit Module(HMODULE module) : module_(module) {}
    ~Module()
    {
        if (module_) FreeLibrary(module_);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    HMODULE get() const { return module_; }

private:
    HMODULE module_;
};

template <typename Ch>
class ResourceLocatorTest : public ::testing::Test {
protected:
    qeltest::ScopedRegistry registry_;
    qeltest::TempDir dir_;
};

using CharForms = ::testing::Types<char, char16_t>;
TYPED_TEST_SUITE(ResourceLocatorTest, CharForms);

TYPED_TEST(ResourceLocatorTest, RegisteredProgramIdLoadsItsServer)
{
    using Ch = TypeParam;
    // The registration names the server as the platform would; the layer loads the .so.
    const fs::path server = restest::BinFile("ResmoduleTestServer.so");
    const std::u16string registered = restest::Wide(restest::BinFile("ResmoduleTestServer.dll"));
    restest::RegisterServer(u"Test.Server", kClassId, registered);

    Module module(LocateResourceDll(T<Ch>(u"Test.Server").c_str()));
    EXPECT_EQ(kTestServerName, restest::ModuleName(module.get()));
    EXPECT_TRUE(restest::SameFile(server, restest::ModuleFile(module.get())));
    EXPECT_EQ(T<Ch>(registered), GetServerPath(T<Ch>(u"Test.Server").c_str()));
}

TYPED_TEST(ResourceLocatorTest, EveryFailedStepFallsBackBesideTheCallingModule)
{
    using Ch = TypeParam;
    const fs::path beside = restest::BinFile("TavResources.so");
    const std::u16string missingFile = this->dir_.wide("NoSuchServer.dll");
    const struct {
        const char* what;
        const char16_t* classId;     // null: no CLSID key for the program id
        const char16_t* serverPath;  // null: no InprocServer32 key
        bool pathReadable;
    } cases[] = {
        {"unregistered program id", nullptr, nullptr, false},
        {"class without a server", kClassId, nullptr, false},
        {"empty class id", u"", nullptr, false},
        {"empty server path", kClassId, u"", false},
        {"server file missing", kClassId, missingFile.c_str(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qeltest::ScopedRegistry registry;
        if (c.classId) restest::SetDefaultValue(HKEY_CLASSES_ROOT, u"Test.Server\\CLSID", c.classId);
        if (c.classId && c.serverPath)
            restest::SetDefaultValue(HKEY_LOCAL_MACHINE,
                                     u"SOFTWARE\\CLASSES\\CLSID\\" + std::u16string(c.classId) + u"\\InprocServer32",
                                     c.serverPath);
        for (bool dev : {false, true}) {
            SCOPED_TRACE(dev ? "LocateResourceDllDev" : "LocateResourceDll");
            const std::basic_string<Ch> progId = T<Ch>(u"Test.Server");
            Module module(dev ? LocateResourceDllDev(progId.c_str()) : LocateResourceDll(progId.c_str()));
            EXPECT_EQ(kProductName, restest::ModuleName(module.get()));
            EXPECT_TRUE(restest::SameFile(beside, restest::ModuleFile(module.get())));
        }
        const std::basic_string<Ch> path = GetServerPath(T<Ch>(u"Test.Server").c_str());
        EXPECT_EQ(c.pathReadable ? T<Ch>(c.serverPath) : std::basic_string<Ch>(), path);
    }
}

TYPED_TEST(ResourceLocatorTest, NullOrEmptyProgramIdFallsBack)
{
    using Ch = TypeParam;
    Module none(LocateResourceDll(static_cast<const Ch*>(nullptr)));
    EXPECT_EQ(kProductName, restest::ModuleName(none.get()));
    Module empty(LocateResourceDllDev(T<Ch>(u"").c_str()));
    EXPECT_EQ(kProductName, restest::ModuleName(empty.get()));
    EXPECT_TRUE(GetServerPath(static_cast<const Ch*>(nullptr)).empty());
}

TYPED_TEST(ResourceLocatorTest, DevLocatorFindsTheLibraryOfEachTreeLayout)
{
    using Ch = TypeParam;
    const fs::path root = this->dir_.path();
    const struct {
        const char* server;   // registered server, below the temporary folder
        const char* library;  // where TavResources is put, empty for nowhere
        bool found;  // found by a development build; a release build finds only the last
    } cases[] = {
        {"src/proj/Viewer/Debug/QelIRDlgMgr.dll", "src/Morvil/TavResources/Debug/TavResources.so", kDevResourceFolders},
        {"src/proj/Viewer/debug/QelIRDlgMgr.dll", "src/Morvil/TavResources/Debug/TavResources.so", kDevResourceFolders},
        {"src/proj/Viewer/Release/QelIRDlgMgr.dll", "src/Morvil/TavResources/Release/TavResources.so",
         kDevResourceFolders},
        {"Apps/Viewer/QelIRDlgMgr.dll", "Apps/Viewer/TavResources.so", true},
        // In a release build a Release folder is an ordinary folder: the library beside the
        // server is the one taken.
        {"Apps/Release/QelIRDlgMgr.dll", "Apps/Release/TavResources.so", !kDevResourceFolders},
        // A debug tree without its library: the last resort.
        {"work/proj/Viewer/Debug/QelIRDlgMgr.dll", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        qeltest::ScopedRegistry registry;
        restest::RegisterServer(u"QelIRDlgMgr.QelIRDlg", kClassId, restest::Wide(root / c.server));
        if (*c.library) restest::CopyModule("ResmoduleTestServer.so", root / c.library);

        Module module(LocateResourceDllDev(T<Ch>(u"QelIRDlgMgr.QelIRDlg").c_str()));
        ASSERT_NE(nullptr, module.get());
        const fs::path expected = c.found ? root / c.library : restest::BinFile("TavResources.so");
        EXPECT_TRUE(restest::SameFile(expected, restest::ModuleFile(module.get())))
            << restest::ModuleFile(module.get());
    }
}

// The last resort looks only beside the module whose code asks: a server loaded from
// another folder never picks up a TavResources lying beside the program.
TEST(ResourceLocator, LastResortIsBesideTheCallingModuleOnly)
{
    qeltest::ScopedRegistry registry;
    qeltest::TempDir dir;
    const fs::path withLibrary = dir / "with";
    const fs::path withoutLibrary = dir / "without";
    restest::CopyModule("ResmoduleProbe.so", withLibrary / "ResmoduleProbe.so");
    restest::CopyModule("ResmoduleTestServer.so", withLibrary / "TavResources.so");
    restest::CopyModule("ResmoduleProbe.so", withoutLibrary / "ResmoduleProbe.so");
    // Sanity: the program's folder has a TavResources of its own.
    ASSERT_TRUE(fs::exists(restest::BinFile("TavResources.so")));

    for (const fs::path& folder : {withLibrary, withoutLibrary}) {
        SCOPED_TRACE(folder.string());
        Module probe(LoadLibraryW(restest::Wide(folder / "ResmoduleProbe.so").c_str()));
        ASSERT_NE(nullptr, probe.get());
        using LocateW = HMODULE (*)(const char16_t*);
        using LocateA = HMODULE (*)(const char*);
        const auto locate = reinterpret_cast<LocateW>(GetProcAddress(probe.get(), "ProbeLocateResourceDll"));
        const auto locateDev = reinterpret_cast<LocateA>(GetProcAddress(probe.get(), "ProbeLocateResourceDllDevA"));
        ASSERT_NE(nullptr, locate);
        ASSERT_NE(nullptr, locateDev);

        Module found(locate(u"No.Such.Program"));
        Module foundDev(locateDev("No.Such.Program"));
        if (folder == withLibrary) {
            EXPECT_TRUE(restest::SameFile(withLibrary / "TavResources.so", restest::ModuleFile(found.get())));
            EXPECT_EQ(kTestServerName, restest::ModuleName(found.get()));
            EXPECT_EQ(kTestServerName, restest::ModuleName(foundDev.get()));
        } else {
            EXPECT_EQ(nullptr, found.get()) << restest::ModuleFile(found.get());
            EXPECT_EQ(nullptr, foundDev.get()) << restest::ModuleFile(foundDev.get());
        }
    }
}

TEST(ResourceLocator, DevPathOfEachServerLayout)
{
    const struct {
        const char16_t* server;
        const char16_t* library;
    } cases[] = {
        // Development trees: four levels up, then the library's own project folder.
        {u"D:\\src\\proj\\Viewer\\Debug\\QelIRDlgMgr.dll", u"D:\\src/Morvil/TavResources/Debug/TavResources.dll"},
        {u"/src/proj/Viewer/Debug/QelIRDlgMgr.so", u"/src/Morvil/TavResources/Debug/TavResources.dll"},
        {u"/src/proj/Viewer/debug/QelIRDlgMgr.so", u"/src/Morvil/TavResources/Debug/TavResources.dll"},
        {u"D:\\src\\proj\\Viewer\\Release\\QelIRDlgMgr.dll", u"D:\\src/Morvil/TavResources/Release/TavResources.dll"},
        {u"/src/proj/Viewer/release/QelIRDlgMgr.so", u"/src/Morvil/TavResources/Release/TavResources.dll"},
        {u"D:\\src/proj\\Viewer/Debug\\QelIRDlgMgr.dll", u"D:\\src/Morvil/TavResources/Debug/TavResources.dll"},
        // Both words: the debug form.
        {u"/w/Release/Viewer/Debug/QelIRDlgMgr.so", u"/w/Morvil/TavResources/Debug/TavResources.dll"},
        // Installed: beside the server. The words count only as written.
        {u"C:\\Apps\\Viewer\\QelIRDlgMgr.dll", u"C:\\Apps\\Viewer/TavResources.dll"},
        {u"/opt/Apps/Viewer/QelIRDlgMgr.so", u"/opt/Apps/Viewer/TavResources.dll"},
        {u"/opt/Apps/DEBUG/QelIRDlgMgr.so", u"/opt/Apps/DEBUG/TavResources.dll"},
        // Too short for the form they call for.
        {u"/Viewer/Debug/QelIRDlgMgr.so", u""},
        {u"Debug\\QelIRDlgMgr.dll", u""},
        {u"QelIRDlgMgr.dll", u""},
        {u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::u16string(c.library), resource_dll_dev_path(std::u16string(c.server), true))
            << win::WideToUtf8(c.server);
        EXPECT_EQ(T<char>(c.library), resource_dll_dev_path(T<char>(c.server), true)) << win::WideToUtf8(c.server);
    }
}

// Without the development option every server, whatever its folders are called, finds the
// library in its own folder.
TEST(ResourceLocator, ReleaseBuildsTakeTheLibraryBesideTheServer)
{
    const struct {
        const char16_t* server;
        const char16_t* library;
    } cases[] = {
        {u"D:\\src\\proj\\Viewer\\Debug\\QelIRDlgMgr.dll", u"D:\\src\\proj\\Viewer\\Debug/TavResources.dll"},
        {u"/src/proj/Viewer/Release/QelIRDlgMgr.so", u"/src/proj/Viewer/Release/TavResources.dll"},
        {u"/opt/Apps/Viewer/QelIRDlgMgr.so", u"/opt/Apps/Viewer/TavResources.dll"},
        {u"QelIRDlgMgr.dll", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::u16string(c.library), resource_dll_dev_path(std::u16string(c.server), false))
            << win::WideToUtf8(c.server);
    }
}

}  // namespace
