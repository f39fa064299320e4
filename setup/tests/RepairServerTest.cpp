/*
 * Drives the template-repair server directly. Each test points TMPDIR at a private folder and
 * builds a tree of copies of two templates, one with a viewer control and one with text only, plus
 * names and folders the search must skip or survive. Tests then set the server's path and flags,
 * call Initialize to start a hidden word processor, and call RepairTemplates while a sink records
 * the progress events. Results are read back through the listing, the events, file times, bytes,
 * permissions, the back-up folder and the registry. Objects made with com::Object are cast back to
 * CTavRepairTmpl for its test accessors.
 */
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TavOfficeTools.h"
#include "TavRepairTmpl.h"
#include "TemplateBuilder.h"
#include "com/atl.h"
#include "com/object.h"
#include "objbase.h"
#include "testing/support.h"
#include "win/file.h"
#include "win/registry.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;

bool RegisterModule(const char* module)
{
    return qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / module).string()}) == 0;
}

// Stores the folder as the Path value; the size counts the terminating null.
void SetInstallFolder(const fs::path& folder)
{
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zeltrava\\Dovrant7.0\\Settings", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key, nullptr);
    const std::string path = folder.string();
    RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>(path.size() + 1));
    RegCloseKey(key);
}

// The whole file is read as raw bytes, so a comparison shows any change at all.
std::string Bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class RecordingSink : public _ITavRepairTmplEventsSink {
public:
    void ReparingTemplate(BSTR name) override { lines.emplace_back(name ? name : u""); }
    std::vector<std::u16string> lines;
};

// The add-ins a word processor has connected.
long ConnectedAddins(Word::_Application* app)
{
    CComPtr<Office::COMAddIns> addins;
    Word::CheckHr(app->get_COMAddIns(&addins));
    const Office::COMAddInsPtr list(addins.p);
    long connected = 0;
    // The collection is indexed from 1 to its count inclusive; each add-in whose Connect is true
    // adds one.
    for (long i = 1; i <= list.GetCount(); ++i) connected += list.Item(CComVariant(static_cast<int>(i))).GetConnect() ? 1 : 0;
    return connected;
}

class RepairServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // && stops at the first failed registration, leaving registered_ false for every test.
        registered_ = wizardtest::RegisterTemplateServers() && RegisterModule("QelWord.so") &&
                      RegisterModule("TavOfficeTools.so");
    }

    void SetUp() override
    {
        ASSERT_TRUE(registered_) << "regsvr32 could not register the servers";
        // TMPDIR points at temp_ for the test; an earlier value that was set but empty is unset
        // rather than restored in TearDown.
        if (const char* previous = std::getenv("TMPDIR")) previousTmp_ = previous;
        setenv("TMPDIR", temp_.path().c_str(), 1);
        MakeTree();
    }

    void TearDown() override
    {
        if (previousTmp_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", previousTmp_.c_str(), 1);
        // A read-only file or folder is the test's to make writable again before its folder goes.
        for (const fs::path& locked : {root() / "ReadOnly.dot", root() / "Locked"})
            if (fs::exists(locked)) fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);
    }

    fs::path root() const { return tree_.path() / "Templates"; }

    // Templates with and without controls, and what the repair must pass over.
    void MakeTree()
    {
        // The viewer template gets text and a viewer control, the plain one text only, so only
        // copies of the first need repair.
        wizardtest::TemplateBuilder builder(work_.path());
        builder.text(u"Inspection").viewer();
        const fs::path viewer = win::WideToUtf8(builder.save("viewer.dot"));
        wizardtest::TemplateBuilder plainBuilder(work_.path());
        plainBuilder.text(u"Plain text only");
        const fs::path plain = win::WideToUtf8(plainBuilder.save("plain.dot"));
        fs::create_directories(root() / "Sub");
        fs::create_directories(root() / "Locked");
        // Normal.dot, the ~ name and the .doc copy carry a control too, but must be passed over:
        // the test expects no save and no listing of them.
        for (const char* name : {"Viewer.dot", "UPPER.DOT", "Normal.dot", "~Viewer.dot", "Viewer.doc", "ReadOnly.dot"})
            fs::copy_file(viewer, root() / name);
        fs::copy_file(plain, root() / "Plain.dot");
        fs::copy_file(plain, root() / "Locked" / "Kept.dot");
        fs::copy_file(viewer, root() / "Sub" / "Inner.dot");
        // A link from Sub back to the root; the expected listing holds no Loop entries, so the
        // search must not follow it.
        fs::create_directory_symlink(root(), root() / "Sub" / "Loop");
        // Read-only for its owner, writable for the group: the repair gives back exactly this.
        fs::permissions(root() / "ReadOnly.dot", kReadOnlyMode, fs::perm_options::replace);
        // A read-only folder is listed with more than the folder attribute: it is still a folder.
        fs::permissions(root() / "Locked", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        // An old time, so that a save shows.
        for (const auto& entry : fs::recursive_directory_iterator(root()))
            if (entry.is_regular_file() && !entry.is_symlink())
                fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(48));
    }

    // A save counts if the file was written within the last hour; MakeTree aged the files by 48
    // hours, so an untouched file fails this.
    bool Saved(const fs::path& file) const
    {
        return fs::last_write_time(file) > fs::file_time_type::clock::now() - std::chrono::hours(1);
    }

    // Owner read only, group read and write, others read; the check after a repair compares
    // against this exact set.
    static constexpr fs::perms kReadOnlyMode =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::group_write | fs::perms::others_read;

    qeltest::TempDir temp_;
    qeltest::TempDir work_;
    qeltest::TempDir tree_;
    std::string previousTmp_;
    static bool registered_;
};

bool RepairServer::registered_ = false;

TEST_F(RepairServer, PropertiesStartAtOneAndRefuseNullPointers)
{
    CComPtr<ITavRepairTmpl> repair;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_TavRepairTmpl, nullptr, CLSCTX_INPROC_SERVER, IID_ITavRepairTmpl,
                                     reinterpret_cast<void**>(&repair)));
    SHORT value = 0;
    EXPECT_HR(S_OK, repair->get_IncludeSubDir(&value));
    EXPECT_EQ(1, value);
    EXPECT_HR(S_OK, repair->get_BackupTemplates(&value));
    EXPECT_EQ(1, value);
    // A value other than 0 or 1 is stored as given, not folded to a flag.
    EXPECT_HR(S_OK, repair->put_IncludeSubDir(-7));
    EXPECT_HR(S_OK, repair->get_IncludeSubDir(&value));
    EXPECT_EQ(-7, value);
    // The sentinel 1 shows the getter writes null when no path is set.
    BSTR path = reinterpret_cast<BSTR>(1);
    EXPECT_HR(S_OK, repair->get_TemplatePath(&path));
    EXPECT_EQ(nullptr, path);
    EXPECT_HR(E_POINTER, repair->get_TemplatePath(nullptr));
    EXPECT_HR(E_POINTER, repair->get_IncludeSubDir(nullptr));
    EXPECT_HR(E_POINTER, repair->get_BackupTemplates(nullptr));
    EXPECT_HR(E_POINTER, repair->Initialize(nullptr));
    EXPECT_HR(E_POINTER, repair->BrowseForDir(nullptr));

    CComQIPtr<IConnectionPointContainer> container(repair.p);
    ASSERT_TRUE(container);
    CComPtr<IConnectionPoint> point;
    EXPECT_HR(S_OK, container->FindConnectionPoint(IID__ITavRepairTmplEvents, &point));
}

TEST_F(RepairServer, InitializeStartsAPrivateWordProcessorWithoutTheAddin)
{
    SetInstallFolder(qeltest::BinDir());
    ASSERT_TRUE(RegisterModule("TavWordAddin.so"));
    // The cache sits under TMPDIR, which SetUp pointed at temp_, so Initialize works on these
    // files.
    const fs::path cache = temp_.path() / "Word8.0";
    fs::create_directories(cache);
    for (const char* name : {"QELGRAPHICSLIB.exd", "QELTABLESLIB.exd", "OTHER.exd"}) std::ofstream(cache / name) << name;

    CComPtr<ITavRepairTmpl> repair;
    // Made directly rather than through CoCreateInstance, so the pointer can be cast back to
    // CTavRepairTmpl for WordApplication.
    ASSERT_HR(S_OK, com::Object<CTavRepairTmpl>::CreateInstance(IID_ITavRepairTmpl, reinterpret_cast<void**>(&repair)));
    LONG result = -1;
    ASSERT_HR(S_OK, repair->Initialize(&result));
    EXPECT_EQ(0, result);
    CComPtr<Word::_Application> word = static_cast<CTavRepairTmpl*>(repair.p)->WordApplication();
    ASSERT_TRUE(word);
    EXPECT_FALSE(Word::_ApplicationPtr(word.p).GetVisible());
    // The add-in was away while the instance started, and is registered again now.
    EXPECT_EQ(0, ConnectedAddins(word));
    EXPECT_NE(u"<missing>", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"TavWordAddin.TavWordAddinObject.1\\CLSID"));
    // Only the two named cache files are deleted; OTHER.exd stays.
    EXPECT_FALSE(fs::exists(cache / "QELGRAPHICSLIB.exd"));
    EXPECT_FALSE(fs::exists(cache / "QELTABLESLIB.exd"));
    EXPECT_TRUE(fs::exists(cache / "OTHER.exd"));
    BSTR path = nullptr;
    ASSERT_HR(S_OK, repair->get_TemplatePath(&path));
    // Without a put, the path is the word processor's DefaultFilePath(2).
    EXPECT_EQ(Word::_ApplicationPtr(word.p).DefaultFilePath(2), std::u16string(path));
    SysFreeString(path);

    // The last reference quits the instance.
    repair.Release();
    CComPtr<Office::COMAddIns> addins;
    // After the last release the word processor is gone, so a call on the kept pointer fails as
    // disconnected.
    EXPECT_HR(RPC_E_DISCONNECTED, word->get_COMAddIns(&addins));
}

TEST_F(RepairServer, RepairsEveryTemplateWithAControlAndBacksTheTreeUp)
{
    CComPtr<ITavRepairTmpl> repair;
    ASSERT_HR(S_OK, com::Object<CTavRepairTmpl>::CreateInstance(IID_ITavRepairTmpl, reinterpret_cast<void**>(&repair)));
    auto* object = static_cast<CTavRepairTmpl*>(repair.p);
    LONG result = -1;
    ASSERT_HR(S_OK, repair->Initialize(&result));
    ASSERT_EQ(0, result);
    const std::u16string top = win::Utf8ToWide(root().string());
    ASSERT_HR(S_OK, repair->put_TemplatePath(CComBSTR(top.c_str())));

    RecordingSink sink;
    CComQIPtr<IConnectionPointContainer> container(repair.p);
    CComPtr<IConnectionPoint> point;
    ASSERT_HR(S_OK, container->FindConnectionPoint(IID__ITavRepairTmplEvents, &point));
    DWORD cookie = 0;
    // The sink is advised before RepairTemplates so that its events from that run are recorded.
    ASSERT_HR(S_OK, point->Advise(&sink, &cookie));
    const std::string plainBefore = Bytes(root() / "Plain.dot");

    ASSERT_HR(S_OK, repair->RepairTemplates());

    std::vector<std::u16string> names;
    // Root-relative names: the root's length plus one drops the separator.
    for (const std::u16string& path : object->Templates()) names.push_back(path.substr(top.size() + 1));
    // In the listing's order, each sub-folder's templates where the sub-folder is listed.
    std::vector<std::u16string> expectedNames = {u"Locked/Kept.dot", u"Plain.dot",  u"ReadOnly.dot",
                                                 u"Sub/Inner.dot",   u"UPPER.DOT",  u"Viewer.dot"};
    EXPECT_EQ(expectedNames, names);
    // The back-up event comes first, then one upgrade line per template with a control, named
    // without folder or extension, in listing order, so Kept and Plain give none.
    const std::vector<std::u16string> expectedLines = {
        u"Backup templates", u"Upgrade template: ReadOnly", u"Upgrade template: Inner", u"Upgrade template: UPPER",
        u"Upgrade template: Viewer"};
    EXPECT_EQ(expectedLines, sink.lines);

    // Saved in place, the read-only one left read-only; the one without controls untouched.
    for (const char* name : {"ReadOnly.dot", "UPPER.DOT", "Viewer.dot", "Sub/Inner.dot"}) EXPECT_TRUE(Saved(root() / name)) << name;
    for (const char* name : {"Normal.dot", "~Viewer.dot", "Viewer.doc"}) EXPECT_FALSE(Saved(root() / name)) << name;
    // A template without controls is not rewritten: its bytes match those read before the repair.
    EXPECT_EQ(plainBefore, Bytes(root() / "Plain.dot"));
    // Saving in place gives the read-only file back its exact mode.
    EXPECT_EQ(kReadOnlyMode, fs::status(root() / "ReadOnly.dot").permissions());

    // The repaired template holds what it held: its text and one viewer, no photo.
    const Word::_DocumentPtr doc =
        Word::_ApplicationPtr(object->WordApplication()).GetDocuments().Open(win::Utf8ToWide((root() / "Viewer.dot").string()));
    EXPECT_NE(std::u16string::npos, doc.GetContent().GetText().find(u"Inspection"));
    // One inline shape: the viewer, with nothing added.
    EXPECT_EQ(1, doc.GetInlineShapes().GetCount());
    doc.Close(CComVariant(false));

    // The backup mirrors the tree and is never searched itself.
    const fs::path backup = root() / "BACKUP Dovrant Templates";
    for (const char* name : {"Plain.dot", "ReadOnly.dot", "UPPER.DOT", "Viewer.dot", "Sub/Inner.dot", "Locked/Kept.dot"})
        EXPECT_TRUE(fs::exists(backup / name)) << name;
    // Skipped templates are not backed up either.
    EXPECT_FALSE(fs::exists(backup / "Normal.dot"));
    sink.lines.clear();
    // A second run lists the same six templates: the back-up folder inside the root is not
    // searched, and the listing replaces the last one rather than growing to twelve.
    ASSERT_HR(S_OK, repair->RepairTemplates());
    EXPECT_EQ(6u, object->Templates().size());
    point->Unadvise(cookie);
}

TEST_F(RepairServer, WithoutAWordProcessorTheAddinIsBackAndNoFolderIsSearched)
{
    SetInstallFolder(qeltest::BinDir());
    ASSERT_TRUE(RegisterModule("TavWordAddin.so"));
    // The word processor's class is gone: its creation fails.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{000209FF-0000-0000-C000-000000000046}"));

    CComPtr<ITavRepairTmpl> repair;
    ASSERT_HR(S_OK, com::Object<CTavRepairTmpl>::CreateInstance(IID_ITavRepairTmpl, reinterpret_cast<void**>(&repair)));
    auto* object = static_cast<CTavRepairTmpl*>(repair.p);
    LONG result = -1;
    ASSERT_HR(S_OK, repair->Initialize(&result));
    // Initialize reports 1 when the word processor cannot be created, and keeps no application.
    EXPECT_EQ(1, result);
    EXPECT_EQ(nullptr, object->WordApplication());
    // Taken away for the start, and given back although the start failed.
    EXPECT_NE(u"<missing>", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"TavWordAddin.TavWordAddinObject.1\\CLSID"));
    BSTR path = reinterpret_cast<BSTR>(1);
    ASSERT_HR(S_OK, repair->get_TemplatePath(&path));
    EXPECT_EQ(nullptr, path);

    // The upgrade program repairs the server's own folder next, which is empty now. Sub-folders
    // are off so that a search that did start would stay in the root's top level.
    ASSERT_HR(S_OK, repair->put_IncludeSubDir(0));
    RecordingSink sink;
    CComQIPtr<IConnectionPointContainer> container(repair.p);
    CComPtr<IConnectionPoint> point;
    ASSERT_HR(S_OK, container->FindConnectionPoint(IID__ITavRepairTmplEvents, &point));
    DWORD cookie = 0;
    ASSERT_HR(S_OK, point->Advise(&sink, &cookie));
    // A null path must not lead to a back-up folder at the file-system root; if the run made one
    // where none existed, it is removed here.
    const fs::path rootBackup = "/BACKUP Dovrant Templates";
    const bool rootBackupBefore = fs::exists(rootBackup);
    ASSERT_HR(S_OK, repair->RepairTemplates());
    EXPECT_TRUE(object->Templates().empty());
    // Not even the back-up was begun.
    EXPECT_EQ(std::vector<std::u16string>{}, sink.lines);
    if (!rootBackupBefore) {
        EXPECT_FALSE(fs::exists(rootBackup));
        std::error_code ignored;
        fs::remove(rootBackup, ignored);
    }
    point->Unadvise(cookie);
    EXPECT_TRUE(RegisterModule("QelWord.so"));
}

TEST_F(RepairServer, WithoutSubFoldersOrBackupOnlyTheTopIsListed)
{
    CComPtr<ITavRepairTmpl> repair;
    ASSERT_HR(S_OK, com::Object<CTavRepairTmpl>::CreateInstance(IID_ITavRepairTmpl, reinterpret_cast<void**>(&repair)));
    auto* object = static_cast<CTavRepairTmpl*>(repair.p);
    ASSERT_HR(S_OK, repair->put_TemplatePath(CComBSTR(win::Utf8ToWide(root().string()).c_str())));
    ASSERT_HR(S_OK, repair->put_IncludeSubDir(0));
    ASSERT_HR(S_OK, repair->put_BackupTemplates(0));
    // Before Initialize nothing is repaired, but the templates are listed.
    ASSERT_HR(S_OK, repair->RepairTemplates());
    // Four top-level templates (Plain, ReadOnly, UPPER and Viewer); Sub and Locked are not
    // entered.
    EXPECT_EQ(4u, object->Templates().size());
    EXPECT_FALSE(fs::exists(root() / "BACKUP Dovrant Templates"));
    EXPECT_FALSE(Saved(root() / "Viewer.dot"));
}

TEST_F(RepairServer, BrowseForDirTakesTheChosenFolder)
{
    CComPtr<ITavRepairTmpl> repair;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_TavRepairTmpl, nullptr, CLSCTX_INPROC_SERVER, IID_ITavRepairTmpl,
                                     reinterpret_cast<void**>(&repair)));
    win::ui::Script script;
    std::u16string title;
    // The dialog answers are used in order: the first returns the root and records the title, the
    // second cancels.
    script.browseFolder([&](const win::ui::FolderRequest& request) -> std::optional<std::u16string> {
        title = request.title;
        return win::Utf8ToWide(root().string());
    });
    script.browseFolder([](const win::ui::FolderRequest&) -> std::optional<std::u16string> { return std::nullopt; });
    LONG result = -1;
    ASSERT_HR(S_OK, repair->BrowseForDir(&result));
    EXPECT_EQ(0, result);
    EXPECT_EQ(u"Select template directory", title);
    ASSERT_HR(S_OK, repair->BrowseForDir(&result));
    // A cancelled dialog reports 1 and leaves the path chosen by the first call.
    EXPECT_EQ(1, result);
    CComBSTR path;
    ASSERT_HR(S_OK, repair->get_TemplatePath(&path));
    EXPECT_EQ(win::Utf8ToWide(root().string()), std::u16string(path.m_str));
}

}  // namespace
