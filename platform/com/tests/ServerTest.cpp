// In-process servers end to end: registration through DllRegisterServer and through the
// regsvr32 program, creation by class id and program id through the registry, the class
// factory's rules, and unregistration.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "RegistryTree.h"
#include "TestServerApi.h"
#include "com/atl.h"
#include "objbase.h"
#include "testing/support.h"

// posix_spawn is given this array as the child's environment, so each regsvr32 run sees exactly
// the variables this test process has.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A class id that no registration writes; tests use it as an unknown class, as a neighbouring
// class key and as a class that takes over a program id, and each test that writes keys under it
// deletes them before it ends.
const CLSID kUnregistered = com::MakeGuid("00112233-4455-6677-8899-AABBCCDDEEFF");

std::string server_path() { return (qeltest::BinDir() / "ComTestServer.so").string(); }
// Going by the tests below, this library loads but has no DllGetClassObject or
// DllUnregisterServer, and its DllRegisterServer returns a failure code.
std::string failing_server_path() { return (qeltest::BinDir() / "ComTestFailingServer.so").string(); }

// Reads a REG_SZ value, or the key's default value when name is null, in two calls: the first gets
// the size in bytes and the second fills a buffer of size/2 units. It yields nullopt if the key
// cannot be opened, the value is absent or its type is not REG_SZ.
std::optional<std::u16string> read_text(HKEY root, const std::u16string& key, const char16_t* name = nullptr)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0;
    DWORD size = 0;
    std::optional<std::u16string> result;
    if (RegQueryValueExW(handle, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
        std::u16string text(size / 2, u'\0');
        if (RegQueryValueExW(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) ==
            ERROR_SUCCESS) {
            // The second call may report a different size; trailing terminators are stripped so
            // that, for example, "Apartment" stored as 20 bytes compares as 9 units.
            text.resize(size / 2);
            while (!text.empty() && text.back() == 0) text.pop_back();
            result = text;
        }
    }
    // Reached on every path after a successful open, so the handle is always closed.
    RegCloseKey(handle);
    return result;
}

// Yields nullopt unless the value exists and is REG_DWORD; the buffer holds exactly four bytes.
std::optional<DWORD> read_number(HKEY root, const std::u16string& key, const char16_t* name)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    const LONG status = RegQueryValueExW(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    // The key is closed before the status is checked, so neither failure branch needs its own
    // close.
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
    return value;
}

// Tests only whether the key opens for reading; it says nothing about the values under it.
bool key_exists(HKEY root, const std::u16string& key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

// RegCreateKeyExW also creates any absent keys along the path, as with "Stale\\Deeper" below. A
// failed ASSERT here returns only from this helper, and the test goes on.
void write_text(HKEY root, const std::u16string& key, const char16_t* name, const std::u16string& value)
{
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr));
    // The byte count includes the terminator: "old" is (3 + 1) * 2 = 8 bytes.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                            static_cast<DWORD>((value.size() + 1) * 2)));
    RegCloseKey(handle);
}

std::u16string wide(const std::string& s) { return win::Utf8ToWide(s); }

// weakly_canonical resolves links and "."/".." in the part of the path that exists, so a
// registered path and the build's path compare equal even when spelled differently.
std::u16string canonical(const std::u16string& path)
{
    return wide(fs::weakly_canonical(fs::path(win::WideToUtf8(path))).string());
}

const std::u16string kClsidText = com::GuidText(CLSID_TestCounter);
// Relative to HKEY_CLASSES_ROOT, like every class-root key in this file.
const std::u16string kClsidKey = u"CLSID\\" + kClsidText;
const std::u16string kLibidText = com::GuidText(LIBID_TestServerLib);
const std::u16string kControlClsidText = com::GuidText(CLSID_TestControl);
const std::u16string kControlKey = u"CLSID\\" + kControlClsidText;

// Every key and value the test server's registration writes, except the module path.
struct Expected {
    HKEY root;
    std::u16string key;
    // Null selects the key's default value.
    const char16_t* name;
    std::u16string value;
};

// Serves two checks: each entry must read back its exact value after registration, and each must
// be absent after unregistration.
std::vector<Expected> expected_registration()
{
    return {
        {HKEY_CLASSES_ROOT, kClsidKey, nullptr, u"TestCounter Class"},
        {HKEY_CLASSES_ROOT, kClsidKey + u"\\ProgID", nullptr, TEST_COUNTER_PROGID},
        {HKEY_CLASSES_ROOT, kClsidKey + u"\\VersionIndependentProgID", nullptr, TEST_COUNTER_VI_PROGID},
        {HKEY_CLASSES_ROOT, kClsidKey + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
        {HKEY_CLASSES_ROOT, kClsidKey + u"\\TypeLib", nullptr, kLibidText},
        {HKEY_CLASSES_ROOT, TEST_COUNTER_PROGID, nullptr, u"TestCounter Class"},
        {HKEY_CLASSES_ROOT, TEST_COUNTER_PROGID u"\\CLSID", nullptr, kClsidText},
        {HKEY_CLASSES_ROOT, TEST_COUNTER_VI_PROGID, nullptr, u"TestCounter Class"},
        {HKEY_CLASSES_ROOT, TEST_COUNTER_VI_PROGID u"\\CLSID", nullptr, kClsidText},
        {HKEY_CLASSES_ROOT, TEST_COUNTER_VI_PROGID u"\\CurVer", nullptr, TEST_COUNTER_PROGID},
        {HKEY_CLASSES_ROOT, u"TypeLib\\" + kLibidText + u"\\1.0", nullptr, u"TestServerLib"},
        {HKEY_CLASSES_ROOT, u"TypeLib\\" + kLibidText + u"\\1.0\\FLAGS", nullptr, u"0"},
        {HKEY_CLASSES_ROOT, u"Interface\\" + com::GuidText(IID_ITestCounter), nullptr, u"ITestCounter"},
        {HKEY_CLASSES_ROOT, u"Interface\\" + com::GuidText(IID_ITestCounter) + u"\\TypeLib", nullptr, kLibidText},
        {HKEY_CURRENT_USER, TEST_ADDIN_KEY, u"FriendlyName", u"Test counter"},
        {HKEY_CURRENT_USER, TEST_SHARED_KEY, u"Counter", u"registered"},
        {HKEY_CLASSES_ROOT, kControlKey, nullptr, u"TestControl Class"},
        {HKEY_CLASSES_ROOT, kControlKey + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
        {HKEY_CLASSES_ROOT, kControlKey + u"\\MiscStatus", nullptr, u"0"},
        {HKEY_CLASSES_ROOT, kControlKey + u"\\MiscStatus\\1", nullptr, u"131473"},
        {HKEY_CLASSES_ROOT, kControlKey + u"\\Version", nullptr, u"1.0"},
        {HKEY_CLASSES_ROOT, kControlKey + u"\\TypeLib", nullptr, kLibidText},
        {HKEY_CLASSES_ROOT, TEST_CONTROL_PROGID u"\\CLSID", nullptr, kControlClsidText},
        {HKEY_CLASSES_ROOT, TEST_CONTROL_VI_PROGID u"\\CurVer", nullptr, TEST_CONTROL_PROGID},
    };
}

void expect_registered(const std::string& modulePath)
{
    for (const Expected& e : expected_registration()) {
        SCOPED_TRACE(win::WideToUtf8(e.key));
        // An absent value reads as "<missing>", so the failure message shows the key instead of an
        // empty optional.
        EXPECT_EQ(e.value, read_text(e.root, e.key, e.name).value_or(u"<missing>"));
    }
    EXPECT_TRUE(key_exists(HKEY_CLASSES_ROOT, kClsidKey + u"\\Programmable"));
    // A LoadBehavior that is absent or is not a DWORD reads as 0 and fails.
    EXPECT_EQ(3u, read_number(HKEY_CURRENT_USER, TEST_ADDIN_KEY, u"LoadBehavior").value_or(0));
    // HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\SOFTWARE\Classes.
    const auto inproc = read_text(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\" + kClsidKey + u"\\InprocServer32");
    // ASSERT returns from this helper, so the dereference below never sees an empty optional.
    ASSERT_TRUE(inproc.has_value());
    EXPECT_EQ(canonical(wide(modulePath)), canonical(*inproc));
    const auto win32 = read_text(HKEY_CLASSES_ROOT, u"TypeLib\\" + kLibidText + u"\\1.0\\0\\win32");
    ASSERT_TRUE(win32.has_value());
    EXPECT_EQ(canonical(wide(modulePath)), canonical(*win32));

    // The control's keys; the counter, no control, has none of them.
    EXPECT_TRUE(key_exists(HKEY_CLASSES_ROOT, kControlKey + u"\\Control"));
    EXPECT_TRUE(key_exists(HKEY_CLASSES_ROOT, kControlKey + u"\\Insertable"));
    EXPECT_TRUE(key_exists(HKEY_CLASSES_ROOT, kControlKey + u"\\Programmable"));
    // The counter class must carry none of the control-only subkeys.
    for (const char16_t* sub : {u"\\Control", u"\\Insertable", u"\\ToolboxBitmap32", u"\\MiscStatus", u"\\Version"})
        EXPECT_FALSE(key_exists(HKEY_CLASSES_ROOT, kClsidKey + sub)) << win::WideToUtf8(sub);
    // "<the module's full path>, <bitmap number>"
    const auto bitmap = read_text(HKEY_CLASSES_ROOT, kControlKey + u"\\ToolboxBitmap32");
    ASSERT_TRUE(bitmap.has_value());
    const std::u16string suffix = u", 105";
    // Guarantees the substr calls below leave a non-empty module part before the five-unit suffix.
    ASSERT_GT(bitmap->size(), suffix.size());
    EXPECT_EQ(suffix, bitmap->substr(bitmap->size() - suffix.size()));
    const std::u16string bitmapModule = bitmap->substr(0, bitmap->size() - suffix.size());
    // On this platform a full path starts with '/'.
    EXPECT_EQ(u'/', bitmapModule.front()) << "a full path";
    EXPECT_EQ(canonical(wide(modulePath)), canonical(bitmapModule));
    // Compared as exact text, not canonically: the bitmap's module part must be the very string
    // written as the control's InprocServer32 default.
    EXPECT_EQ(read_text(HKEY_CLASSES_ROOT, kControlKey + u"\\InprocServer32"), bitmapModule);
}

// After checking each table value, it checks that the whole trees of both classes, their program
// ids, the type library and the interface are gone. Of the shared key, only the Counter value is
// checked, through the table.
void expect_unregistered()
{
    for (const Expected& e : expected_registration()) {
        SCOPED_TRACE(win::WideToUtf8(e.key));
        EXPECT_FALSE(read_text(e.root, e.key, e.name).has_value());
    }
    for (const std::u16string& key : {kClsidKey, std::u16string(TEST_COUNTER_PROGID), std::u16string(TEST_COUNTER_VI_PROGID),
                                      u"TypeLib\\" + kLibidText, u"Interface\\" + com::GuidText(IID_ITestCounter),
                                      kControlKey, std::u16string(TEST_CONTROL_PROGID),
                                      std::u16string(TEST_CONTROL_VI_PROGID)}) {
        EXPECT_FALSE(key_exists(HKEY_CLASSES_ROOT, key)) << win::WideToUtf8(key);
    }
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, TEST_ADDIN_KEY));
}

// Members stay null when the library does not load or an export is not found.
struct ServerEntries {
    HMODULE module = nullptr;
    DllGetClassObjectProc getClassObject = nullptr;
    DllCanUnloadNowProc canUnloadNow = nullptr;
    DllRegisterServerProc registerServer = nullptr;
    DllUnregisterServerProc unregisterServer = nullptr;
};

// Uses EXPECT rather than ASSERT, so it can return a partly filled struct; each caller ASSERTs the
// entry point it needs before calling it.
ServerEntries load_server()
{
    ServerEntries e;
    e.module = LoadLibraryW(wide(server_path()).c_str());
    EXPECT_NE(nullptr, e.module) << server_path();
    if (!e.module) return e;
    e.getClassObject = reinterpret_cast<DllGetClassObjectProc>(GetProcAddress(e.module, "DllGetClassObject"));
    e.canUnloadNow = reinterpret_cast<DllCanUnloadNowProc>(GetProcAddress(e.module, "DllCanUnloadNow"));
    e.registerServer = reinterpret_cast<DllRegisterServerProc>(GetProcAddress(e.module, "DllRegisterServer"));
    e.unregisterServer = reinterpret_cast<DllUnregisterServerProc>(GetProcAddress(e.module, "DllUnregisterServer"));
    EXPECT_TRUE(e.getClassObject && e.canUnloadNow && e.registerServer && e.unregisterServer);
    return e;
}

// EXPECT_HR records a failure without stopping, and the caller then gets whatever value holds,
// which starts at 0.
LONG increment(ITestCounter* counter)
{
    LONG value = 0;
    EXPECT_HR(S_OK, counter->Increment(&value));
    return value;
}

// exitCode stays -1 when the child cannot be started or does not exit normally.
struct ChildRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads the whole file; a file that cannot be opened gives an empty string.
std::string slurp(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a program of the build as a child process with an argument vector; it inherits
// this process's environment, and with it the test's registry file.
ChildRun run_program(const std::string& name, const std::vector<std::string>& args)
{
    // Each run gets its own directory, so its output files never hold another run's text.
    qeltest::TempDir dir;
    const std::string program = (qeltest::BinDir() / name).string();
    const std::string outFile = (dir / "out").string();
    const std::string errFile = (dir / "err").string();
    // posix_spawn needs argv[0] and a null terminator; the const_casts are needed only because of
    // its signature, and the strings outlive the call.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The file actions run in the child only: descriptors 1 and 2 become fresh, truncated files
    // with mode 0600.
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ChildRun run;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // Destroyed whether or not the spawn succeeded.
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn reports failure as a nonzero error number rather than -1.
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return run;
    }
    int status = 0;
    // Waiting for the child to end means both files are complete before they are read.
    waitpid(pid, &status, 0);
    // WEXITSTATUS is meaningful only after a normal exit; a child killed by a signal gives -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = slurp(outFile);
    run.err = slurp(errFile);
    return run;
}

// The counts are per object: each new object's first Increment returns 1. DllCanUnloadNow answers
// S_FALSE while any object lives and S_OK once the scope's CComPtrs have released them.
TEST(ServerTest, RegisterInProcessCreateAndUnregister)
{
    const ServerEntries server = load_server();
    ASSERT_TRUE(server.registerServer);
    ASSERT_HR(S_OK, server.registerServer());
    expect_registered(server_path());

    {
        CComPtr<ITestCounter> byClass;
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                                         reinterpret_cast<void**>(&byClass)));
        EXPECT_EQ(1, increment(byClass));
        EXPECT_EQ(2, increment(byClass));
        EXPECT_HR(S_FALSE, server.canUnloadNow());

        CComPtr<ITestCounter> byProgId;
        ASSERT_HR(S_OK, byProgId.CoCreateInstance(TEST_COUNTER_VI_PROGID));
        EXPECT_EQ(1, increment(byProgId));
        CComPtr<ITestCounter> byVersionedProgId;
        ASSERT_HR(S_OK, byVersionedProgId.CoCreateInstance(TEST_COUNTER_PROGID));

        LPOLESTR progId = nullptr;
        // The class id maps back to the versioned program id, in memory the caller frees with
        // CoTaskMemFree.
        ASSERT_HR(S_OK, ProgIDFromCLSID(CLSID_TestCounter, &progId));
        EXPECT_EQ(std::u16string(TEST_COUNTER_PROGID), std::u16string(progId));
        CoTaskMemFree(progId);
    }
    EXPECT_HR(S_OK, server.canUnloadNow());

    ASSERT_HR(S_OK, server.unregisterServer());
    expect_unregistered();
    // Twice is harmless.
    EXPECT_HR(S_OK, server.unregisterServer());

    // out is preset to a non-null value, so the check below shows that the failing call writes
    // null.
    void* out = &out;
    EXPECT_HR(REGDB_E_CLASSNOTREG,
              CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter, &out));
    EXPECT_EQ(nullptr, out);
    CLSID clsid = CLSID_TestCounter;
    // clsid is preset to the real class, so GUID_NULL afterwards shows that the failing call
    // overwrote it.
    EXPECT_HR(CO_E_CLASSSTRING, CLSIDFromProgID(TEST_COUNTER_VI_PROGID, &clsid));
    EXPECT_EQ(GUID_NULL, clsid);
    FreeLibrary(server.module);
}

// After registration, the version-independent program id is pointed at another class.
// Unregistration must leave that key and the shared key's Other value, but remove the versioned
// program id and the Counter value. The test then deletes the leftovers so later tests start
// without them.
TEST(ServerTest, UnregisteringLeavesWhatOthersOwn)
{
    const ServerEntries server = load_server();
    ASSERT_TRUE(server.registerServer);
    // Written before registering, so registration must keep it as well as unregistration.
    write_text(HKEY_CURRENT_USER, TEST_SHARED_KEY, u"Other", u"someone else's");
    ASSERT_HR(S_OK, server.registerServer());
    // Another class has taken the version-independent program id over since.
    const std::u16string otherClass = com::GuidText(kUnregistered);
    write_text(HKEY_CLASSES_ROOT, TEST_COUNTER_VI_PROGID u"\\CLSID", nullptr, otherClass);

    ASSERT_HR(S_OK, server.unregisterServer());
    EXPECT_EQ(otherClass, read_text(HKEY_CLASSES_ROOT, TEST_COUNTER_VI_PROGID u"\\CLSID").value_or(u""));
    EXPECT_FALSE(key_exists(HKEY_CLASSES_ROOT, TEST_COUNTER_PROGID));
    EXPECT_FALSE(read_text(HKEY_CURRENT_USER, TEST_SHARED_KEY, u"Counter").has_value());
    EXPECT_EQ(u"someone else's", read_text(HKEY_CURRENT_USER, TEST_SHARED_KEY, u"Other").value_or(u""));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CLASSES_ROOT, TEST_COUNTER_VI_PROGID));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, TEST_SHARED_KEY));
    FreeLibrary(server.module);
}

// Registering again rewrites each class key whole: what an earlier registration or anyone
// else left under it goes, the keys beside it stay.
TEST(ServerTest, RegisteringAgainLeavesExactlyOneCleanTree)
{
    const ServerEntries server = load_server();
    ASSERT_TRUE(server.registerServer);
    ASSERT_HR(S_OK, server.registerServer());
    // The module path as registered; RegistryTree replaces it with "<module>" so the expected
    // lines do not depend on where the build lives.
    const std::string module = win::WideToUtf8(read_text(HKEY_CLASSES_ROOT, kControlKey + u"\\InprocServer32").value_or(u""));
    ASSERT_FALSE(module.empty());
    const std::string libid = win::WideToUtf8(kLibidText);
    // Each line is a subkey path below the control key, or a value written as path|name=value with
    // @ for the default; the empty line is the key itself. The leading '*' is removed before
    // comparing.
    const std::vector<std::string> expected = {
        "",
        "*Control",
        "*Insertable",
        "*InprocServer32",
        "*InprocServer32|@=<module>",
        "*InprocServer32|ThreadingModel=Apartment",
        "*MiscStatus",
        "*MiscStatus\\1",
        "*MiscStatus\\1|@=131473",
        "*MiscStatus|@=0",
        "*ProgID",
        "*ProgID|@=QelTest.Control.1",
        "*Programmable",
        "*ToolboxBitmap32",
        "*ToolboxBitmap32|@=<module>, 105",
        "*TypeLib",
        "*TypeLib|@=" + libid,
        "*Version",
        "*Version|@=1.0",
        "*VersionIndependentProgID",
        "*VersionIndependentProgID|@=QelTest.Control",
        "|@=TestControl Class",
    };
    std::vector<std::string> tree;
    for (const std::string& line : expected) tree.push_back(line.starts_with("*") ? line.substr(1) : line);
    // Sorted because the tree is compared as one ordered list.
    std::sort(tree.begin(), tree.end());
    EXPECT_EQ(tree, comtest::RegistryTree(HKEY_CLASSES_ROOT, kControlKey, module, "<module>"));

    // Leftovers: a key of an older version, a category, a value of the class key, a status
    // of another aspect, and a class key beside ours.
    write_text(HKEY_CLASSES_ROOT, kControlKey + u"\\Stale\\Deeper", nullptr, u"old");
    write_text(HKEY_CLASSES_ROOT, kControlKey + u"\\Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}", nullptr, u"");
    write_text(HKEY_CLASSES_ROOT, kControlKey, u"AppID", u"{00000000-0000-0000-0000-000000000001}");
    write_text(HKEY_CLASSES_ROOT, kControlKey + u"\\MiscStatus\\4", nullptr, u"1");
    // An old module path; the second registration must write this build's path back.
    write_text(HKEY_CLASSES_ROOT, kControlKey + u"\\InprocServer32", nullptr, u"/elsewhere/Old.so");
    const std::u16string neighbour = u"CLSID\\" + com::GuidText(kUnregistered);
    write_text(HKEY_CLASSES_ROOT, neighbour, nullptr, u"someone else's");
    ASSERT_HR(S_OK, server.registerServer());
    // The same tree as after the first registration means every leftover written above is gone and
    // nothing new appeared.
    EXPECT_EQ(tree, comtest::RegistryTree(HKEY_CLASSES_ROOT, kControlKey, module, "<module>"));
    expect_registered(server_path());
    EXPECT_EQ(u"someone else's", read_text(HKEY_CLASSES_ROOT, neighbour).value_or(u""));

    ASSERT_HR(S_OK, server.unregisterServer());
    expect_unregistered();
    // Unregistering removes class keys but must not remove the CLSID key they sit under.
    EXPECT_TRUE(key_exists(HKEY_CLASSES_ROOT, u"CLSID"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CLASSES_ROOT, neighbour.c_str()));
    FreeLibrary(server.module);
}

TEST(ServerTest, ClassFactoryRules)
{
    const ServerEntries server = load_server();
    ASSERT_TRUE(server.getClassObject);
    // Preset to non-null, so that each failing call below can be seen to write null.
    void* out = &out;
    EXPECT_HR(CLASS_E_CLASSNOTAVAILABLE, server.getClassObject(kUnregistered, IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_HR(E_POINTER, server.getClassObject(CLSID_TestCounter, IID_IClassFactory, nullptr));

    CComPtr<IClassFactory> factory;
    ASSERT_HR(S_OK, server.getClassObject(CLSID_TestCounter, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    {
        CComPtr<IUnknown> outer;
        // An object of the class itself serves as the would-be outer; the factory must refuse to
        // aggregate it.
        ASSERT_HR(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&outer)));
        out = &out;
        EXPECT_HR(CLASS_E_NOAGGREGATION, factory->CreateInstance(outer, IID_IUnknown, &out));
        EXPECT_EQ(nullptr, out);
    }
    out = &out;
    EXPECT_HR(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IStream, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_HR(E_POINTER, factory->CreateInstance(nullptr, IID_IUnknown, nullptr));

    // A live factory or a lock keeps the module loaded.
    EXPECT_HR(S_FALSE, server.canUnloadNow());
    // The lock has to outlast the release of the factory it was taken through.
    ASSERT_HR(S_OK, factory->LockServer(TRUE));
    factory.Release();
    EXPECT_HR(S_FALSE, server.canUnloadNow());
    IClassFactory* again = nullptr;
    ASSERT_HR(S_OK, server.getClassObject(CLSID_TestCounter, IID_IClassFactory, reinterpret_cast<void**>(&again)));
    // The lock is released through a second factory object, so the lock count belongs to the
    // module, not to one factory.
    ASSERT_HR(S_OK, again->LockServer(FALSE));
    again->Release();
    EXPECT_HR(S_OK, server.canUnloadNow());
    FreeLibrary(server.module);
}

// The child registers through the shared registry file, and this process then creates the object
// by program id. The last run repeats unregistration with an upper-case, dash-style option and
// /s-style silence, and must still exit 0 with no output.
TEST(ServerTest, RegisteredWithTheProgramAsAChildProcess)
{
    const std::string path = server_path();
    ChildRun run = run_program("regsvr32", {path});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("DllRegisterServer in " + path + " succeeded.\n", run.out);
    expect_registered(path);
    {
        CComPtr<ITestCounter> counter;
        ASSERT_HR(S_OK, counter.CoCreateInstance(TEST_COUNTER_VI_PROGID));
        EXPECT_EQ(1, increment(counter));
    }

    run = run_program("regsvr32", {"/u", path});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("DllUnregisterServer in " + path + " succeeded.\n", run.out);
    expect_unregistered();
    run = run_program("regsvr32", {"-U", "-s", path});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("", run.out);
    EXPECT_EQ("", run.err);
}

// Exit codes by cause: 1 for bad usage (no path, an option alone, an unknown option, two paths), 3
// when the library does not load, 4 when the entry point is absent, 5 when it returns a failure.
// Standard output stays empty each time, and /s silences the error text.
TEST(ServerTest, ProgramFailures)
{
    const std::string missing = (qeltest::BinDir() / "NoSuchServer.so").string();
    const std::string failing = failing_server_path();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string errContains;
    } cases[] = {
        {{}, 1, "Usage"},
        {{"/u"}, 1, "Usage"},
        {{"/x", failing}, 1, "Usage"},
        {{failing, failing}, 1, "Usage"},
        {{missing}, 3, "LoadLibrary(\"" + missing + "\") failed."},
        {{"/s", missing}, 3, ""},
        {{"/u", failing}, 4, failing + " was loaded, but the DllUnregisterServer entry point was not found."},
        {{failing}, 5, "DllRegisterServer in " + failing + " failed.\nReturn code was: 0x80040201"},
        {{"/s", failing}, 5, ""},
    };
    for (const Case& c : cases) {
        // Traced by the last argument, or "(none)" when there is no argument.
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.back());
        const ChildRun run = run_program("regsvr32", c.args);
        EXPECT_EQ(c.exitCode, run.exitCode);
        EXPECT_EQ("", run.out);
        if (c.errContains.empty())
            EXPECT_EQ("", run.err);
        else
            EXPECT_NE(std::string::npos, run.err.find(c.errContains)) << run.err;
    }
}

TEST(ServerTest, ClassObjectFailures)
{
    void* out = &out;
    EXPECT_HR(REGDB_E_CLASSNOTREG, CoGetClassObject(kUnregistered, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
    // A null output pointer is E_INVALIDARG here, while CoCreateInstance below answers E_POINTER
    // for the same case.
    EXPECT_HR(E_INVALIDARG, CoGetClassObject(kUnregistered, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, nullptr));

    const std::u16string key = u"CLSID\\" + com::GuidText(kUnregistered) + u"\\InprocServer32";
    // An InprocServer32 default that names a file that does not exist.
    write_text(HKEY_CLASSES_ROOT, key, nullptr, wide((qeltest::BinDir() / "NoSuchServer.so").string()));
    out = &out;
    EXPECT_HR(CO_E_DLLNOTFOUND, CoGetClassObject(kUnregistered, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);

    // The library loads but has no DllGetClassObject.
    write_text(HKEY_CLASSES_ROOT, key, nullptr, wide(failing_server_path()));
    EXPECT_HR(CO_E_ERRORINDLL, CoGetClassObject(kUnregistered, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &out));
    EXPECT_HR(CO_E_ERRORINDLL, CoCreateInstance(kUnregistered, nullptr, CLSCTX_ALL, IID_IUnknown, &out));
    // Only in-process servers exist.
    EXPECT_HR(REGDB_E_CLASSNOTREG, CoGetClassObject(kUnregistered, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, &out));
    EXPECT_HR(E_POINTER, CoCreateInstance(kUnregistered, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CLASSES_ROOT, (u"CLSID\\" + com::GuidText(kUnregistered)).c_str()));
}

// Builds program ids by hand: a two-step CurVer chain, a CurVer loop and a CLSID value that is not
// a class id. Each case's expected result follows from those keys, and the test deletes them when
// it ends.
TEST(ServerTest, ProgramIdResolution)
{
    // Arbitrary; no server is registered for it.
    const CLSID target = com::MakeGuid("12345678-9ABC-4DEF-8123-456789ABCDEF");
    const std::u16string targetText = com::GuidText(target);
    // A version-independent id without a class key of its own follows its current version.
    write_text(HKEY_CLASSES_ROOT, u"Qel.Chain", nullptr, u"chain");
    write_text(HKEY_CLASSES_ROOT, u"Qel.Chain\\CurVer", nullptr, u"Qel.Chain.2");
    write_text(HKEY_CLASSES_ROOT, u"Qel.Chain.2\\CLSID", nullptr, targetText);
    // Current versions naming each other end in an error, not a hang.
    write_text(HKEY_CLASSES_ROOT, u"Qel.LoopA\\CurVer", nullptr, u"Qel.LoopB");
    write_text(HKEY_CLASSES_ROOT, u"Qel.LoopB\\CurVer", nullptr, u"Qel.LoopA");
    write_text(HKEY_CLASSES_ROOT, u"Qel.BadClass\\CLSID", nullptr, u"not a class id");

    struct Case {
        const char16_t* progId;
        HRESULT hr;
        CLSID clsid;
    } cases[] = {
        {u"Qel.Chain", S_OK, target},
        {u"Qel.Chain.2", S_OK, target},
        {u"Qel.LoopA", CO_E_CLASSSTRING, GUID_NULL},
        {u"Qel.BadClass", CO_E_CLASSSTRING, GUID_NULL},
        {u"Qel.Missing", CO_E_CLASSSTRING, GUID_NULL},
        {u"", CO_E_CLASSSTRING, GUID_NULL},
        {u"Qel.Chain\\CurVer", CO_E_CLASSSTRING, GUID_NULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(win::WideToUtf8(c.progId));
        // Preset to a non-null id, so that GUID_NULL after a failure shows the call overwrote it.
        CLSID clsid = IID_IDispatch;
        EXPECT_HR(c.hr, CLSIDFromProgID(c.progId, &clsid));
        EXPECT_EQ(c.clsid, clsid);
    }
    CLSID clsid = GUID_NULL;
    // The Ex form also accepts a braced class-id string and parses it directly.
    EXPECT_HR(S_OK, CLSIDFromProgIDEx(targetText.c_str(), &clsid));
    EXPECT_EQ(target, clsid);
    EXPECT_HR(S_OK, CLSIDFromProgIDEx(u"Qel.Chain", &clsid));
    EXPECT_EQ(target, clsid);
    EXPECT_HR(CO_E_CLASSSTRING, CLSIDFromProgIDEx(u"{not a class}", &clsid));
    EXPECT_HR(E_INVALIDARG, CLSIDFromProgID(nullptr, &clsid));
    EXPECT_HR(E_INVALIDARG, CLSIDFromProgID(u"Qel.Chain", nullptr));

    // Preset to a non-null value; the failing call must set it to null.
    LPOLESTR progId = reinterpret_cast<LPOLESTR>(&progId);
    EXPECT_HR(REGDB_E_CLASSNOTREG, ProgIDFromCLSID(target, &progId));
    EXPECT_EQ(nullptr, progId);
    // Qel.Missing was never written, so only the keys created above are deleted.
    for (const char16_t* key : {u"Qel.Chain", u"Qel.Chain.2", u"Qel.LoopA", u"Qel.LoopB", u"Qel.BadClass"})
        EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CLASSES_ROOT, key));
}

}  // namespace
