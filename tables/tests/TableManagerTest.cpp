// The table manager as the viewer and the add-in meet it: registered by regsvr32 into the
// test's registry, created through the registry, and driven through its interfaces' vtables
// and through IDispatch::Invoke, with a real SDK object and the word processor's stand-in.
// Sleeps are recorded, not slept, so the word processor's lookup costs no time.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "QELSDK.h"
#include "QelTableManager.h"
#include "QelTables.h"
#include "FieldContentsDlg.h"
#include "ResultField.h"
#include "ResultTable.h"
#include "TableDump.h"
#include "TableRecords.h"
#include "TablesRig.h"
#include "ViewerDouble.h"
#include "archive/QelArchive.h"
#include "com/atl.h"
#include "objbase.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/dialog.h"
#include "win/registry.h"
#include "win/sync.h"
#include "win/text.h"
#include "win/window.h"

namespace {

using tablestest::TablesRig;
using tablestest::TablesWord;

constexpr LONG kUnset = 0x5EED;

// The word processor running in this process until the test ends; quitting takes it out of
// the running object table again.
class RunningWord : public TablesWord {
public:
    ~RunningWord()
    {
        try {
            app().Quit(CComVariant(0));
        } catch (const _com_error&) {
        }
    }
    // A document field over its variable, as a result field leaves them.
    RunningWord& resultField(LONG id, std::u16string_view value)
    {
        const std::u16string name = u"_Tb" + win::Utf8ToWide(std::to_string(id));
        variable(name, value);
        field(u" DOCVARIABLE " + name + u" \\* MERGEFORMAT ", value);
        paragraph(u" ");
        return *this;
    }
    std::u16string VariableValue(LONG id) const
    {
        const std::u16string name = u"_Tb" + win::Utf8ToWide(std::to_string(id));
        return doc().GetVariables().Item(CComVariant(CComBSTR(name))).GetValue();
    }
    bool HasBookmark(LONG id) const
    {
        Word::BookmarksPtr marks = doc().GetBookmarks();
        marks.PutShowHidden(VARIANT_TRUE);
        try {
            marks.Item(CComVariant(CComBSTR(u"_Tb" + win::Utf8ToWide(std::to_string(id)))));
            return true;
        } catch (const _com_error&) {
            return false;
        }
    }
};

bool WordIsInRunningObjectTable()
{
    CComPtr<IUnknown> active;
    return SUCCEEDED(GetActiveObject(Word::CLSID_Application, nullptr, &active)) && active;
}

// A "TABLE" archive of stored tables and fields, as a viewer's stream holds it.
CComPtr<IStream> StoredObjects(const std::vector<LONG>& tableIds, const std::vector<LONG>& fieldIds)
{
    CComPtr<IStream> stream;
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    {
        CQelArchive archive(true, "TABLE");
        EXPECT_TRUE(archive.Attach(stream));
        archive.WriteBeginObject();
        for (LONG id : tableIds) {
            TableRecord record;
            record.id = id;
            archive.WriteRecord(EncodeTableRecord(record));
        }
        for (LONG id : fieldIds) {
            FieldRecord record;
            record.id = id;
            record.kind = 0;
            archive.WriteRecord(EncodeFieldRecord(record));
        }
        archive.WriteEndObject();
        archive.Finish();
    }
    LARGE_INTEGER start{};
    EXPECT_EQ(S_OK, stream->Seek(start, STREAM_SEEK_SET, nullptr));
    return stream;
}

// Which way a call reaches the manager.
enum class Path { Vtable, Dispatch };

std::string PathName(const ::testing::TestParamInfo<Path>& info)
{
    return info.param == Path::Vtable ? "Vtable" : "Dispatch";
}

// The manager's methods over either path. An out value reached through Invoke comes back
// in the result VARIANT, which holds 0 when the method left it unwritten.
class Manager {
public:
    Manager(IQelTableManager3* manager, Path path) : m_(manager), path_(path)
    {
        if (path == Path::Dispatch) manager->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d_));
    }

    // What the caller's out value holds after a call that does not write it.
    LONG Unwritten() const { return path_ == Path::Vtable ? kUnset : 0; }

    HRESULT AddWordTable(IUnknown* viewer, LONG* id) { return Out(1, {Unk(viewer)}, id, [&] { return m_->AddWordTable(viewer, id); }); }
    HRESULT DeleteWordTable(LONG id) { return In(2, {CComVariant(id)}, [&] { return m_->DeleteWordTable(id); }); }
    HRESULT WordApplication(IUnknown* app) { return Put(4, Unk(app), [&] { return m_->put_WordApplication(app); }); }
    HRESULT GetNumOfTables(LONG* n) { return Out(5, {}, n, [&] { return m_->GetNumOfTables(n); }); }
    HRESULT GetTableID(LONG index, LONG* id) { return Out(6, {CComVariant(index)}, id, [&] { return m_->GetTableID(index, id); }); }
    HRESULT GetViewerID(LONG* id) { return Out(7, {CComVariant(0)}, id, [&] { return m_->GetViewerID(0, id); }); }
    HRESULT ReplaceTable(LONG oldId, IUnknown* viewer, LONG* newId)
    {
        return Out(10, {CComVariant(oldId), Unk(viewer)}, newId, [&] { return m_->ReplaceTable(oldId, viewer, newId); });
    }
    HRESULT ShowFieldPopUp(const std::u16string& code, LONG* result)
    {
        CComBSTR b(code);
        return Out(19, {CComVariant(b)}, result, [&] { return m_->ShowFieldPopUp(b, result); });
    }
    HRESULT ShowTablePopUp(LONG id, LONG* result)
    {
        return Out(18, {CComVariant(id)}, result, [&] { return m_->ShowTablePopUp(id, result); });
    }
    HRESULT SetIRSDK(IUnknown* sdk, LONG viewerId)
    {
        return In(21, {Unk(sdk), CComVariant(viewerId)}, [&] { return m_->SetIRSDK(sdk, viewerId); });
    }
    HRESULT UpdateTableMgr(LONG id, LONG lParam, LONG wParam, LONG events, LONG kind)
    {
        return In(17, {CComVariant(id), CComVariant(lParam), CComVariant(wParam), CComVariant(events), CComVariant(kind)},
                  [&] { return m_->UpdateTableMgr(id, lParam, wParam, events, kind); });
    }

private:
    static CComVariant Unk(IUnknown* p)
    {
        CComVariant v;
        v.vt = VT_UNKNOWN;
        v.punkVal = p;
        if (p) p->AddRef();
        return v;
    }
    // Arguments in declared order; Invoke takes them last first.
    HRESULT Invoke(DISPID id, WORD flags, std::vector<CComVariant> args, VARIANT* result)
    {
        std::vector<VARIANTARG> reversed(args.rbegin(), args.rend());
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS params{reversed.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr,
                          static_cast<UINT>(reversed.size()), flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
        UINT argErr = 0;
        return d_->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, &argErr);
    }
    template <class Call>
    HRESULT In(DISPID id, std::vector<CComVariant> args, Call call)
    {
        if (path_ == Path::Vtable) return call();
        return Invoke(id, DISPATCH_METHOD, std::move(args), nullptr);
    }
    template <class Call>
    HRESULT Put(DISPID id, CComVariant value, Call call)
    {
        if (path_ == Path::Vtable) return call();
        return Invoke(id, DISPATCH_PROPERTYPUT, {value}, nullptr);
    }
    template <class Call>
    HRESULT Out(DISPID id, std::vector<CComVariant> args, LONG* out, Call call)
    {
        if (path_ == Path::Vtable) return call();
        CComVariant result;
        const HRESULT hr = Invoke(id, DISPATCH_METHOD, std::move(args), &result);
        if (result.vt == VT_I4 && out) *out = result.lVal;
        return hr;
    }

    IQelTableManager3* m_;
    CComPtr<IDispatch> d_;
    Path path_;
};

std::vector<DWORD> TenLookups() { return std::vector<DWORD>(10, 1000); }

// A registry value's text, or "<missing>".
std::u16string RegistryText(const std::u16string& key, const char16_t* name)
{
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return u"<missing>";
    char16_t buffer[300] = {};
    DWORD size = sizeof(buffer) - sizeof(char16_t);
    DWORD type = 0;
    const LONG r = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(k);
    return r == ERROR_SUCCESS ? std::u16string(buffer) : u"<missing>";
}

ULONG References(IUnknown* p)
{
    p->AddRef();
    return p->Release();
}

class TableManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registered = qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / "QelTables.so").string()}) == 0 &&
                     qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / "QelWord.so").string()}) == 0;
    }
    void SetUp() override
    {
        ASSERT_TRUE(registered) << "regsvr32 could not register the servers";
        win::SetSleepRecording(true);
        CLSID clsid{};
        ASSERT_EQ(S_OK, CLSIDFromProgID(u"QelTables.QelTableManager", &clsid));
        ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQelTableManager3,
                                         reinterpret_cast<void**>(&mgr)));
    }
    void TearDown() override
    {
        mgr.Release();
        word.reset();
        win::SetSleepRecording(false);
    }

    RunningWord& StartWord()
    {
        word.emplace();
        return *word;
    }
    // Stored tables and fields read in; the lookup of the word processor on the way is
    // forgotten.
    void Load(const std::vector<LONG>& tableIds, const std::vector<LONG>& fieldIds)
    {
        CComPtr<IStream> stream = StoredObjects(tableIds, fieldIds);
        ASSERT_EQ(S_OK, mgr->PersistLoad(reinterpret_cast<LONG*>(stream.p), nullptr));
        win::SetSleepRecording(true);
    }
    std::vector<LONG> Ids()
    {
        LONG n = 0;
        EXPECT_EQ(S_OK, mgr->GetNumOfTables(&n));
        std::vector<LONG> ids;
        for (LONG i = 1; i <= n; ++i) {
            LONG id = kUnset;
            EXPECT_EQ(S_OK, mgr->GetTableID(i, &id));
            ids.push_back(id);
        }
        return ids;
    }
    // The field dialog's next showing answered: a field of the value of the spot so named.
    void AnswerSpotValueField(const char16_t* spotName)
    {
        script.dialog(IDD_FIELD_CONTENTS, [spotName](win::ui::Dialog& d) {
            d.select(IDC_FC_OBJECTS, CFieldContents::FK_SPOT);
            d.pick(IDC_FC_ANALYSIS, spotName);
            d.select(IDC_FC_VALUES, 0);  // the spot's value
            d.click(IDOK);
        });
    }

    static inline bool registered = false;
    qeltest::StrictScript script;
    TablesRig rig;
    std::optional<RunningWord> word;
    CComPtr<IQelTableManager3> mgr;
};

TEST_F(TableManagerTest, RegistrationMakesAnApartmentControlClass)
{
    const std::u16string clsid = u"{4C592B9F-AE6F-4B5D-8FBC-054D3AB2907A}";
    const std::u16string key = u"CLSID\\" + clsid;
    EXPECT_EQ(clsid, qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"QelTables.QelTableManager\\CLSID"));
    EXPECT_EQ(clsid, qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"QelTables.QelTableManager.1\\CLSID"));
    EXPECT_EQ(u"QelTables.QelTableManager.1",
              qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"QelTables.QelTableManager\\CurVer"));
    const std::u16string server = qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, key + u"\\InprocServer32");
    EXPECT_TRUE(server.ends_with(u"/QelTables.so")) << win::WideToUtf8(server);
    EXPECT_EQ(u"Apartment", RegistryText(key + u"\\InprocServer32", u"ThreadingModel"));
    EXPECT_NE(u"<missing>", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, key + u"\\Programmable"));
    EXPECT_NE(u"<missing>", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, key + u"\\Control"));
    EXPECT_NE(u"<missing>", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, key + u"\\Insertable"));
    EXPECT_EQ(server + u", 105", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, key + u"\\ToolboxBitmap32"));
    EXPECT_EQ(u"131473", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, key + u"\\MiscStatus\\1"));
    EXPECT_EQ(u"1.0", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, key + u"\\Version"));
    EXPECT_EQ(u"{7F247822-DEB5-487B-8627-4E18C1EB472E}", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, key + u"\\TypeLib"));
    EXPECT_NE(u"<missing>",
              qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"TypeLib\\{7F247822-DEB5-487B-8627-4E18C1EB472E}\\1.0"));
}

// Each interface of the family reaches the same object; IDispatch answers every dispid of
// the three; the event interface has its connection point, with nothing ever fired on it.
TEST_F(TableManagerTest, AnswersItsInterfacesAndTheEventConnectionPoint)
{
    for (const IID* iid : {&IID_IQelTableManager, &IID_IQelTableManager2, &IID_IQelTableManager3, &IID_IDispatch}) {
        CComPtr<IUnknown> p;
        EXPECT_EQ(S_OK, mgr->QueryInterface(*iid, reinterpret_cast<void**>(&p)));
    }
    CComQIPtr<IDispatch> dispatch(mgr.p);
    ASSERT_TRUE(dispatch);
    for (auto [name, expected] : {std::pair{u"AddWordTable", 1}, {u"ShowExcelTableInfo", 16}, {u"SetIRSDK", 21},
                                  {u"Reset", 22}}) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = 0;
        EXPECT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
        EXPECT_EQ(expected, id);
    }
    CComQIPtr<IConnectionPointContainer> container(mgr.p);
    ASSERT_TRUE(container);
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(S_OK, container->FindConnectionPoint(IID__IQelTableManagerEvents, &point));
    CComQIPtr<IProvideClassInfo2> info(mgr.p);
    ASSERT_TRUE(info);
    GUID source{};
    EXPECT_EQ(S_OK, info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source));
    EXPECT_EQ(IID__IQelTableManagerEvents, source);
}

TEST_F(TableManagerTest, NullOutPointers)
{
    EXPECT_HR(S_OK, mgr->GetNumOfTables(nullptr));
    EXPECT_HR(E_POINTER, mgr->GetViewerID(0, nullptr));
    EXPECT_HR(E_POINTER, mgr->GetVersion(nullptr));
    EXPECT_HR(E_POINTER, mgr->ShowTablePopUp(1, nullptr));
    EXPECT_HR(E_POINTER, mgr->ShowFieldPopUp(nullptr, nullptr));
    EXPECT_HR(E_POINTER, mgr->PersistSave(nullptr, nullptr));
    EXPECT_HR(E_POINTER, mgr->PersistLoad(nullptr, nullptr));
}

// The version text is the resource library's text 5075.
TEST_F(TableManagerTest, VersionIsTheResourceText)
{
    HMODULE resources = LoadLibraryW(win::Utf8ToWide((qeltest::BinDir() / "TavResources.so").string()).c_str());
    ASSERT_TRUE(resources);
    char16_t expected[260] = {};
    LoadStringW(resources, 5075, expected, 260);
    FreeLibrary(resources);
    CComBSTR version;
    ASSERT_EQ(S_OK, mgr->GetVersion(&version));
    EXPECT_EQ(u"QelTables 7.0", std::u16string(expected));
    EXPECT_EQ(std::u16string(expected), std::u16string(version.View()));
}

// Members that do nothing: they succeed and leave their out values.
TEST_F(TableManagerTest, MembersThatDoNothing)
{
    LONG id = kUnset;
    EXPECT_HR(S_OK, mgr->AddExcelTable(&id));
    EXPECT_EQ(kUnset, id);
    EXPECT_HR(S_OK, mgr->put_ExcelApplication(rig.Sdk()));
    EXPECT_HR(S_OK, mgr->ShowExcelTableInfo());
    EXPECT_HR(S_OK, mgr->put_IRViewer(rig.Sdk()));
    EXPECT_HR(S_OK, mgr->ConnectTableToViewer(1, rig.Sdk()));
    EXPECT_TRUE(win::RecordedSleeps().empty());
}

class TableManagerPathTest : public TableManagerTest, public ::testing::WithParamInterface<Path> {
protected:
    Manager m() { return Manager(mgr, GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(BothPaths, TableManagerPathTest, ::testing::Values(Path::Vtable, Path::Dispatch), PathName);

// Tables count first, in ascending id order, then the fields.
TEST_P(TableManagerPathTest, CountsAndIndexesTablesThenFields)
{
    Load({500}, {123456, 123});
    Manager c = m();
    LONG n = kUnset;
    ASSERT_HR(S_OK, c.GetNumOfTables(&n));
    EXPECT_EQ(3, n);
    for (auto [index, expected] : {std::pair<LONG, LONG>{1, 500}, {2, 123}, {3, 123456}}) {
        LONG id = kUnset;
        EXPECT_HR(S_OK, c.GetTableID(index, &id));
        EXPECT_EQ(expected, id) << "index " << index;
    }
    for (LONG index : {0L, 4L, -1L}) {
        LONG id = kUnset;
        EXPECT_HR(S_OK, c.GetTableID(index, &id));
        EXPECT_EQ(c.Unwritten(), id) << "index " << index;
    }
}

// A field's id deletes the field; an id of neither map changes nothing.
TEST_P(TableManagerPathTest, DeleteFindsTablesThenFields)
{
    Load({500}, {123, 123456});
    Manager c = m();
    EXPECT_HR(S_OK, c.DeleteWordTable(123));
    EXPECT_EQ((std::vector<LONG>{500, 123456}), Ids());
    EXPECT_HR(S_OK, c.DeleteWordTable(77));
    EXPECT_EQ((std::vector<LONG>{500, 123456}), Ids());
    EXPECT_HR(S_OK, c.DeleteWordTable(500));
    EXPECT_EQ((std::vector<LONG>{123456}), Ids());
}

// A second SDK is ignored: the manager keeps the first and takes no reference to the
// second, and does not look the word processor up again; the viewer id is taken anyway.
TEST_P(TableManagerPathTest, SecondSdkIsIgnoredButTheViewerIdIsTaken)
{
    Manager c = m();
    ASSERT_HR(S_OK, c.SetIRSDK(rig.Sdk(), 3));
    win::SetSleepRecording(true);
    TablesRig second;
    const ULONG firstRefs = References(rig.Sdk());
    const ULONG secondRefs = References(second.Sdk());
    EXPECT_HR(S_OK, c.SetIRSDK(second.Sdk(), 7));
    EXPECT_EQ(secondRefs, References(second.Sdk()));
    EXPECT_EQ(firstRefs, References(rig.Sdk()));
    EXPECT_TRUE(win::RecordedSleeps().empty());
    LONG viewer = kUnset;
    EXPECT_HR(S_OK, c.GetViewerID(&viewer));
    EXPECT_EQ(7, viewer);
    // Detaching lets the first go.
    EXPECT_HR(S_OK, c.SetIRSDK(nullptr, 8));
    EXPECT_GT(firstRefs, References(rig.Sdk()));
}

TEST_P(TableManagerPathTest, DetachWithoutSdkChangesOnlyTheViewerId)
{
    Load({500}, {123});
    Manager c = m();
    EXPECT_HR(S_OK, c.SetIRSDK(nullptr, 9));
    LONG viewer = kUnset;
    EXPECT_HR(S_OK, c.GetViewerID(&viewer));
    EXPECT_EQ(9, viewer);
    EXPECT_EQ((std::vector<LONG>{500, 123}), Ids());
    EXPECT_TRUE(win::RecordedSleeps().empty());
}

// Without an SDK nothing is made, the id is left, and the control still wants saving.
TEST_P(TableManagerPathTest, AddWordTableWithoutSdkMakesNothing)
{
    RunningWord& w = StartWord();
    Manager c = m();
    LONG id = kUnset;
    EXPECT_HR(S_OK, c.AddWordTable(nullptr, &id));
    EXPECT_EQ(c.Unwritten(), id);
    EXPECT_TRUE(w.Tables().empty());
    EXPECT_TRUE(Ids().empty());
}

// The report builder's way: the word processor handed over, the viewer argument null.
TEST_P(TableManagerPathTest, AddWordTableWithNullViewerMakesATableAtTheSelection)
{
    RunningWord& w = StartWord();
    w.paragraph(u"Report");
    Manager c = m();
    ASSERT_HR(S_OK, mgr->SetIRSDK(rig.Sdk(), 1));
    ASSERT_HR(S_OK, c.WordApplication(w.App().GetInterfacePtr()));
    LONG id = kUnset;
    ASSERT_HR(S_OK, c.AddWordTable(nullptr, &id));
    ASSERT_NE(kUnset, id);
    ASSERT_NE(0, id);
    EXPECT_EQ(std::vector<LONG>{id}, Ids());
    ASSERT_EQ(1u, w.Tables().size());
    EXPECT_TRUE(w.HasBookmark(id));
    EXPECT_FALSE(tablestest::DumpTable(w.Tables()[0]).empty());
}

// The field the code names answers, not one whose id merely occurs in the code.
TEST_P(TableManagerPathTest, FieldPopUpTakesTheFieldTheCodeNames)
{
    RunningWord& w = StartWord();
    w.resultField(123, u"old").resultField(123456, u"old");
    Load({}, {123, 123456});
    ASSERT_HR(S_OK, mgr->SetIRSDK(rig.Sdk(), 1));
    ASSERT_EQ((std::vector<LONG>{123, 123456}), Ids());
    Manager c = m();
    HWND owner = nullptr;
    script.menu([&](const win::ui::MenuRequest& r) {
        owner = r.owner;
        char16_t caption[64] = {};
        GetWindowTextW(r.owner, caption, 64);
        EXPECT_EQ(std::u16string(u"Dummy Field Window"), caption);
        return static_cast<UINT>(FIELD_CMD_REFRESH);
    });
    LONG shown = kUnset;
    EXPECT_HR(S_OK, c.ShowFieldPopUp(u" DOCVARIABLE _Tb123456 \\* MERGEFORMAT ", &shown));
    EXPECT_EQ(1, shown);
    EXPECT_FALSE(IsWindow(owner));
    EXPECT_NE(u"old", w.VariableValue(123456)) << "the named field was not refreshed";
    EXPECT_EQ(u"old", w.VariableValue(123)) << "another field answered";

    // The field deleted while its menu is open lives on until its menu is done.
    script.menu([&](const win::ui::MenuRequest&) {
        EXPECT_HR(S_OK, mgr->DeleteWordTable(123));
        return static_cast<UINT>(FIELD_CMD_REFRESH);
    });
    EXPECT_HR(S_OK, c.ShowFieldPopUp(u" DOCVARIABLE _Tb123 \\* MERGEFORMAT ", &shown));
    EXPECT_EQ(1, shown);
    EXPECT_EQ(std::vector<LONG>{123456}, Ids());

    // A code that names no field of this manager shows nothing.
    for (const char16_t* code : {u" DOCVARIABLE _Tb12345 ", u" DOCVARIABLE _Tb1234567 ", u" DOCVARIABLE X_Tb123 ",
                                 u" DOCVARIABLE _Tb123a ", u"", u" DOCVARIABLE _Tb "}) {
        shown = kUnset;
        EXPECT_HR(S_OK, c.ShowFieldPopUp(code, &shown));
        EXPECT_EQ(0, shown) << win::WideToUtf8(code);
    }
}

// Every table and field gets a new id, the tables are rebuilt under their new bookmarks,
// the fields renamed in the document; the out value is never written.
TEST_P(TableManagerPathTest, ReplaceTableRenumbersEveryObject)
{
    RunningWord& w = StartWord();
    w.paragraph(u"Report");
    ASSERT_HR(S_OK, mgr->SetIRSDK(rig.Sdk(), 1));
    LONG tableId = 0;
    ASSERT_HR(S_OK, mgr->AddWordTable(nullptr, &tableId));
    const tablestest::TableDump before = tablestest::DumpTable(w.Tables().at(0));
    w.resultField(123, u"old").resultField(124, u"old");
    {
        CComPtr<IStream> stream = StoredObjects({}, {123, 124});
        ASSERT_EQ(S_OK, mgr->PersistLoad(reinterpret_cast<LONG*>(stream.p), nullptr));
    }
    const std::vector<LONG> old = Ids();
    ASSERT_EQ((std::vector<LONG>{tableId, 123, 124}), old);

    Manager c = m();
    LONG out = kUnset;
    ASSERT_HR(S_OK, c.ReplaceTable(0, rig.Sdk(), &out));
    EXPECT_EQ(c.Unwritten(), out);
    const std::vector<LONG> renumbered = Ids();
    ASSERT_EQ(3u, renumbered.size());
    for (LONG id : renumbered) {
        EXPECT_EQ(old.end(), std::find(old.begin(), old.end(), id)) << id << " kept its id";
        EXPECT_GT(id, 0);
    }
    EXPECT_TRUE(w.HasBookmark(renumbered[0]));
    EXPECT_FALSE(w.HasBookmark(tableId));
    EXPECT_EQ(before, tablestest::DumpTable(w.Tables().at(0)));
    const std::u16string text = w.doc().GetContent().GetText();
    for (LONG id : {renumbered[1], renumbered[2]}) {
        Word::FieldPtr field = w.doc().GetFields().Item(1);
        bool found = false;
        for (; field && !found; field = field.GetNext())
            found = field.GetCode().GetText().find(u"_Tb" + win::Utf8ToWide(std::to_string(id))) != std::u16string::npos;
        EXPECT_TRUE(found) << "no field names " << id;
    }
}

// Word registered but not running and no main window of it: one look at the running object
// table and no wait, so that a host without the word processor does not freeze; the manager
// goes on without it and keeps every object.
TEST_F(TableManagerTest, SetIrSdkWithoutRunningWordLooksOnceWithoutWaiting)
{
    Load({500}, {123});
    ASSERT_FALSE(WordIsInRunningObjectTable());
    ASSERT_EQ(nullptr, FindWindowW(u"OpusApp", nullptr));
    ASSERT_HR(S_OK, mgr->SetIRSDK(rig.Sdk(), 1));
    EXPECT_TRUE(win::RecordedSleeps().empty());
    EXPECT_EQ((std::vector<LONG>{500, 123}), Ids());
    // Without the word processor there is nothing to show a popup over.
    LONG shown = kUnset;
    EXPECT_HR(S_OK, mgr->ShowTablePopUp(500, &shown));
    EXPECT_EQ(0, shown);

    // Handed over later, it relinks the fields: one whose document field is gone goes.
    win::SetSleepRecording(true);
    RunningWord& w = StartWord();
    w.resultField(123, u"old");
    Load({}, {321});
    ASSERT_HR(S_OK, mgr->put_WordApplication(w.App().GetInterfacePtr()));
    EXPECT_EQ((std::vector<LONG>{500, 123}), Ids());
    EXPECT_TRUE(win::RecordedSleeps().empty());
}

// A failed look is not remembered: the word processor started after it is found by the next
// lookup (a load here), and the tables are made in it.
TEST_F(TableManagerTest, AWordProcessorStartedAfterAFailedLookIsFoundLater)
{
    ASSERT_HR(S_OK, mgr->SetIRSDK(rig.Sdk(), 1));
    EXPECT_TRUE(win::RecordedSleeps().empty());
    RunningWord& w = StartWord();
    w.paragraph(u"Report");
    ASSERT_FALSE(WordIsInRunningObjectTable());
    Load({}, {});
    EXPECT_TRUE(WordIsInRunningObjectTable());
    LONG id = 0;
    ASSERT_HR(S_OK, mgr->AddWordTable(nullptr, &id));
    EXPECT_EQ(1u, w.Tables().size());
}

// A main window that does not answer (a word processor still starting): ten lookups, each
// followed by a second's sleep, as long as it takes the word processor to register.
TEST_F(TableManagerTest, SetIrSdkWaitsForAWordProcessorWhoseWindowExists)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"OpusApp";
    RegisterClassW(&wc);  // the word processor's module may have the class already
    HWND starting = CreateWindowExW(0, u"OpusApp", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(starting);
    ASSERT_HR(S_OK, mgr->SetIRSDK(rig.Sdk(), 1));
    EXPECT_EQ(TenLookups(), win::RecordedSleeps());
    DestroyWindow(starting);
}

// Attached while another report is in front: the fields of the report behind keep their
// link, and the first update after it is written into their own document.
TEST_F(TableManagerTest, AttachWithAnotherDocumentInFrontKeepsTheFieldsBehind)
{
    RunningWord& w = StartWord();
    w.resultField(123, u"old");
    Load({}, {123});
    Word::_DocumentPtr front = w.newDocument();
    ASSERT_HR(S_OK, mgr->SetIRSDK(rig.Sdk(), 1));
    EXPECT_EQ((std::vector<LONG>{123}), Ids());
    ASSERT_HR(S_OK, mgr->put_WordApplication(w.App().GetInterfacePtr()));
    EXPECT_EQ((std::vector<LONG>{123}), Ids());
    EXPECT_EQ(0, front.GetVariables().GetCount());
}

// A report and its copy open, the copy in front: both hold the same table bookmark and the
// same field. Each viewer's tables and fields are read as its document opens, before that
// document joins the open ones, and are found in that document: a change of the report's
// image is written into the report behind, and the copy in front keeps what it showed.
TEST_F(TableManagerTest, AReportBehindItsCopyKeepsItsTablesAndFieldsToItself)
{
    RunningWord& w = StartWord();
    w.paragraph(u"Report");
    const long spot = rig.AddSpot(2, 2, u"Sp1");
    ASSERT_HR(S_OK, mgr->SetIRSDK(rig.Sdk(), 1));
    LONG tableId = 0;
    ASSERT_HR(S_OK, mgr->AddWordTable(nullptr, &tableId));
    w.App().GetSelection().EndKey(CComVariant(static_cast<int>(Word::wdStory)));
    AnswerSpotValueField(u"Sp1");
    LONG fieldId = 0;
    ASSERT_HR(S_OK, mgr->AddWordField(nullptr, &fieldId));

    // The viewer's stream, and the report saved, copied and closed.
    CComPtr<IStream> stored;
    ASSERT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stored));
    ASSERT_HR(S_OK, mgr->PersistSave(reinterpret_cast<LONG*>(stored.p), nullptr));
    mgr.Release();
    qeltest::TempDir dir;
    const std::filesystem::path reportPath = dir.path() / "report.doc";
    const std::filesystem::path copyPath = dir.path() / "copy.doc";
    w.doc().SaveAs(win::Utf8ToWide(reportPath.string()));
    w.doc().Close(CComVariant(0));
    std::filesystem::copy_file(reportPath, copyPath);

    // Each document opened with its viewer's manager, which reads the stream as the
    // document's controls are loaded.
    struct Opened {
        CComPtr<IQelTableManager3> manager;
        Word::_DocumentPtr doc;
    };
    const auto open = [&](const std::filesystem::path& path) {
        Opened opened;
        CLSID clsid{};
        EXPECT_EQ(S_OK, CLSIDFromProgID(u"QelTables.QelTableManager", &clsid));
        EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQelTableManager3,
                                         reinterpret_cast<void**>(&opened.manager)));
        LARGE_INTEGER start{};
        EXPECT_EQ(S_OK, stored->Seek(start, STREAM_SEEK_SET, nullptr));
        EXPECT_HR(S_OK, opened.manager->PersistLoad(reinterpret_cast<LONG*>(stored.p), nullptr));
        opened.doc = w.App().GetDocuments().Open(win::Utf8ToWide(path.string()));
        return opened;
    };
    const Opened report = open(reportPath);
    const Opened copy = open(copyPath);
    TablesRig copyRig;
    ASSERT_HR(S_OK, report.manager->SetIRSDK(rig.Sdk(), 1));
    ASSERT_HR(S_OK, copy.manager->SetIRSDK(copyRig.Sdk(), 2));
    for (const Opened* o : {&report, &copy}) {
        ASSERT_HR(S_OK, o->manager->put_WordApplication(w.App().GetInterfacePtr()));
    }
    ASSERT_EQ(copy.doc.GetFullName(), w.App().GetActiveDocument().GetFullName()) << "the copy is in front";

    const auto tableOf = [](const Word::_DocumentPtr& doc) { return tablestest::DumpTable(doc.GetTables().Item(1)); };
    const auto fieldOf = [](const Word::_DocumentPtr& doc) { return doc.GetFields().Item(1).GetResult().GetText(); };
    const tablestest::TableDump reportTable = tableOf(report.doc);
    const std::u16string reportField = fieldOf(report.doc);
    const tablestest::TableDump copyTable = tableOf(copy.doc);
    const std::u16string copyField = fieldOf(copy.doc);

    tablestest::ViewerDouble viewer(rig.Sdk(), 1, [&](long nID, long lParam, long wParam, long events, long kind) {
        EXPECT_HR(S_OK, report.manager->UpdateTableMgr(nID, lParam, wParam, events, kind));
    });
    rig.MoveSpot(spot, 16, 12);
    EXPECT_NE(reportTable, tableOf(report.doc)) << "the spot's move did not reach the report's table";
    EXPECT_NE(reportField, fieldOf(report.doc)) << "the spot's move did not reach the report's field";
    EXPECT_EQ(copyTable, tableOf(copy.doc)) << "the report's values were written into its copy";
    EXPECT_EQ(copyField, fieldOf(copy.doc)) << "the report's values were written into its copy";
    EXPECT_EQ((std::vector<LONG>{tableId, fieldId}), [&] {
        std::vector<LONG> ids;
        LONG n = 0;
        EXPECT_HR(S_OK, report.manager->GetNumOfTables(&n));
        for (LONG i = 1; i <= n; ++i) {
            LONG id = 0;
            EXPECT_HR(S_OK, report.manager->GetTableID(i, &id));
            ids.push_back(id);
        }
        return ids;
    }()) << "the report's objects are all still there";
}

// Not even registered: no lookup at all.
TEST_F(TableManagerTest, SetIrSdkWithoutRegisteredWordDoesNotLookUp)
{
    ASSERT_EQ(0, qeltest::RunProgram("regsvr32", {"/s", "/u", (qeltest::BinDir() / "QelWord.so").string()}));
    ASSERT_HR(S_OK, mgr->SetIRSDK(rig.Sdk(), 1));
    EXPECT_TRUE(win::RecordedSleeps().empty());
}

// Running: its main window is asked to register, and the running object table answers at
// the first try; the manager's application sink is never subscribed.
TEST_F(TableManagerTest, SetIrSdkFindsRunningWordThroughTheRunningObjectTable)
{
    RunningWord& w = StartWord();
    w.paragraph(u"Report");
    ASSERT_FALSE(WordIsInRunningObjectTable());
    ASSERT_HR(S_OK, mgr->SetIRSDK(rig.Sdk(), 1));
    EXPECT_TRUE(WordIsInRunningObjectTable());
    EXPECT_TRUE(win::RecordedSleeps().empty());
    // The word processor found is the one the tables are made in.
    LONG id = 0;
    ASSERT_HR(S_OK, mgr->AddWordTable(nullptr, &id));
    EXPECT_EQ(1u, w.Tables().size());

    CComQIPtr<IConnectionPointContainer> container(w.App().GetInterfacePtr());
    ASSERT_TRUE(container);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(S_OK, container->FindConnectionPoint(Word::IID_ApplicationEvents2, &point));
    CComPtr<IEnumConnections> connections;
    ASSERT_EQ(S_OK, point->EnumConnections(&connections));
    CONNECTDATA data{};
    ULONG fetched = 0;
    EXPECT_EQ(S_FALSE, connections->Next(1, &data, &fetched));
    EXPECT_EQ(0u, fetched);
}

// The popup's owner exists only while the menu is open: hidden, top-level, captioned, of
// the given style; items 1 and 2 open the word processor's dialogs 189 and 828.
TEST_F(TableManagerTest, TablePopUpOpensTheWordDialogsOverAHiddenOwner)
{
    RunningWord& w = StartWord();
    w.paragraph(u"Report");
    ASSERT_HR(S_OK, mgr->SetIRSDK(rig.Sdk(), 1));
    LONG id = 0;
    ASSERT_HR(S_OK, mgr->AddWordTable(nullptr, &id));
    struct Case {
        UINT item;
        const char* journal;
    };
    for (const Case& k : {Case{1, "dialog 189 shown\ndialog 189 updated\n"}, Case{2, "dialog 828 shown\ndialog 828 updated\n"},
                          Case{0, ""}}) {
        SetCursorPos(321, 123);
        HWND owner = nullptr;
        script.menu([&](const win::ui::MenuRequest& r) {
            owner = r.owner;
            EXPECT_TRUE(IsWindow(r.owner));
            EXPECT_FALSE(IsWindowVisible(r.owner));
            EXPECT_EQ(nullptr, GetParent(r.owner));
            EXPECT_EQ(0x00C00080u, static_cast<DWORD>(GetWindowLongW(r.owner, GWL_STYLE)) & 0x00C00080u);
            EXPECT_EQ(0, GetWindowLongW(r.owner, GWL_EXSTYLE));
            char16_t caption[64] = {};
            GetWindowTextW(r.owner, caption, 64);
            EXPECT_EQ(std::u16string(u"Dummy Table Window"), caption);
            EXPECT_EQ(321, r.point.x);
            EXPECT_EQ(123, r.point.y);
            return k.item;
        });
        const std::u16string journalBefore = w.trace();
        LONG shown = kUnset;
        EXPECT_HR(S_OK, mgr->ShowTablePopUp(id, &shown));
        EXPECT_EQ(1, shown);
        EXPECT_NE(nullptr, owner);
        EXPECT_FALSE(IsWindow(owner)) << "the owner outlived the menu";
        EXPECT_EQ(win::Utf8ToWide(k.journal), w.trace().substr(journalBefore.size())) << "item " << k.item;
    }
    // An id that is not a table's shows nothing.
    LONG shown = kUnset;
    EXPECT_HR(S_OK, mgr->ShowTablePopUp(id + 1, &shown));
    EXPECT_EQ(0, shown);

    // The host lets every table go while the menu is open: the one showing it lives on
    // until its menu is done.
    script.menu([&](const win::ui::MenuRequest&) {
        EXPECT_HR(S_OK, mgr->Reset());
        return static_cast<UINT>(TABLE_CMD_REBUILD);
    });
    EXPECT_HR(S_OK, mgr->ShowTablePopUp(id, &shown));
    EXPECT_EQ(1, shown);
    EXPECT_TRUE(Ids().empty());
}

// The viewer passes the SDK's updates on; a table whose document content went is dropped at
// the next update.
TEST_F(TableManagerTest, UpdatesReachTheTablesAndDeadOnesAreDropped)
{
    RunningWord& w = StartWord();
    w.paragraph(u"Report");
    ASSERT_HR(S_OK, mgr->SetIRSDK(rig.Sdk(), 1));
    LONG id = 0;
    ASSERT_HR(S_OK, mgr->AddWordTable(nullptr, &id));
    ASSERT_EQ(1u, w.Tables().size());
    tablestest::ViewerDouble viewer(rig.Sdk(), 1, [&](long nID, long lParam, long wParam, long events, long kind) {
        EXPECT_HR(S_OK, mgr->UpdateTableMgr(nID, lParam, wParam, events, kind));
    });
    ASSERT_TRUE(viewer.Connected());
    const tablestest::TableDump before = tablestest::DumpTable(w.Tables()[0]);
    const long spot = rig.AddSpot(5, 4, u"Sp1");
    EXPECT_FALSE(viewer.Seen().empty());
    EXPECT_NE(before, tablestest::DumpTable(w.Tables()[0])) << "the spot did not reach the table";

    // The table deleted by the user: the next update drops its object.
    w.Tables()[0].Delete();
    EXPECT_EQ(std::vector<LONG>{id}, Ids());
    rig.MoveSpot(spot, 6, 4);
    EXPECT_TRUE(Ids().empty());
}

// The fields of one update read the measurements once between them; each still shows the
// spot's new value, also when written again on its own afterwards from its popup.
TEST_F(TableManagerTest, EveryFieldOfAnUpdateShowsTheSpotsNewValue)
{
    RunningWord& w = StartWord();
    w.paragraph(u"Report");
    const long spot = rig.AddSpot(2, 2, u"Sp1");
    ASSERT_HR(S_OK, mgr->SetIRSDK(rig.Sdk(), 1));
    std::vector<LONG> ids;
    for (int i = 0; i < 3; ++i) {
        AnswerSpotValueField(u"Sp1");
        LONG id = 0;
        ASSERT_HR(S_OK, mgr->AddWordField(nullptr, &id));
        ids.push_back(id);
        w.App().GetSelection().EndKey(CComVariant(static_cast<int>(Word::wdStory)));
        w.App().GetSelection().TypeParagraph();
    }
    const auto result = [&](LONG id) {
        Word::FieldsPtr fields = w.doc().GetFields();
        for (long i = 1; i <= fields.GetCount(); ++i)
            if (fields.Item(i).GetCode().GetText() == CResultField::FieldCode(id))
                return fields.Item(i).GetResult().GetText();
        return std::u16string(u"<no field>");
    };
    const std::u16string cool = result(ids[0]);

    tablestest::ViewerDouble viewer(rig.Sdk(), 1, [&](long nID, long lParam, long wParam, long events, long kind) {
        EXPECT_HR(S_OK, mgr->UpdateTableMgr(nID, lParam, wParam, events, kind));
    });
    rig.MoveSpot(spot, 16, 12);
    const std::u16string warm = result(ids[0]);
    EXPECT_NE(cool, warm) << "the spot's move did not reach the fields";
    for (LONG id : ids) {
        EXPECT_EQ(warm, result(id)) << id;
        EXPECT_EQ(warm, w.VariableValue(id)) << id;
    }

    for (LONG id : ids) {
        script.menu(FIELD_CMD_REFRESH);
        LONG shown = kUnset;
        EXPECT_HR(S_OK, mgr->ShowFieldPopUp(CComBSTR(CResultField::FieldCode(id)), &shown));
        EXPECT_EQ(1, shown);
        EXPECT_EQ(warm, result(id)) << id;
    }
}

}  // namespace

// ---- inside the object ----------------------------------------------------------------------

namespace {

CComPtr<com::Object<CQelTableManager>> MakeManager()
{
    com::Object<CQelTableManager>* raw = nullptr;
    EXPECT_EQ(S_OK, com::Object<CQelTableManager>::CreateInstance(&raw));
    CComPtr<com::Object<CQelTableManager>> p;
    p.Attach(raw);
    return p;
}

TEST(TableManagerInside, FieldIdOfCodeReadsTheWholeToken)
{
    struct Case {
        const char16_t* code;
        bool found;
        LONG id;
    };
    for (const Case& k : {
             Case{u" DOCVARIABLE _Tb123456 \\* MERGEFORMAT ", true, 123456},
             Case{u" DOCVARIABLE _Tb123 \\* MERGEFORMAT ", true, 123},
             Case{u" docvariable _TB42 ", true, 42},
             Case{u" DOCVARIABLE _Tb-5 ", true, -5},
             Case{u"_Tb7", true, 7},
             Case{u" DOCVARIABLE X_Tb123 _Tb9 ", true, 9},
             Case{u" DOCVARIABLE _Tb123a ", false, 0},
             Case{u" DOCVARIABLE _Tb ", false, 0},
             Case{u" DOCVARIABLE _Tb- ", false, 0},
             Case{u" DOCVARIABLE _Tb2147483647 ", true, 2147483647},
             Case{u" DOCVARIABLE _Tb2147483648 ", false, 0},
             Case{u" DOCVARIABLE _Tb99999999999999999999999 ", false, 0},
             Case{u"", false, 0},
         }) {
        LONG id = kUnset;
        EXPECT_EQ(k.found, FieldIdOfCode(k.code, &id)) << win::WideToUtf8(k.code);
        EXPECT_EQ(k.found ? k.id : kUnset, id) << win::WideToUtf8(k.code);
    }
}

TEST(TableManagerInside, AddingMarksTheControlDirtyEvenWithoutSdk)
{
    CComPtr<com::Object<CQelTableManager>> m = MakeManager();
    EXPECT_FALSE(m->dirty);
    LONG id = kUnset;
    EXPECT_HR(S_OK, m->AddWordTable(nullptr, &id));
    EXPECT_EQ(kUnset, id);
    EXPECT_TRUE(m->dirty);
    m->dirty = false;
    EXPECT_HR(S_OK, m->AddWordField(nullptr, &id));
    EXPECT_EQ(kUnset, id);
    EXPECT_TRUE(m->dirty);
}

// A stream whose every write fails (a full disk).
class RefusingStream final : public IStream {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IStream) return E_NOINTERFACE;
        *ppv = static_cast<IStream*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* read) override
    {
        if (read) *read = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG* written) override
    {
        if (written) *written = 0;
        return STG_E_WRITEFAULT;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER* position) override
    {
        if (position) position->QuadPart = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_WRITEFAULT; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream** clone) override
    {
        if (clone) *clone = nullptr;
        return E_NOTIMPL;
    }
};

// A save that reached the stream clears the flag; one that did not keeps it and fails.
TEST(TableManagerInside, SaveClearsDirtyOnlyWhenItWorked)
{
    CComPtr<com::Object<CQelTableManager>> m = MakeManager();
    m->dirty = true;
    RefusingStream full;
    EXPECT_TRUE(FAILED(m->PersistSave(reinterpret_cast<LONG*>(static_cast<IStream*>(&full)), nullptr)));
    EXPECT_TRUE(m->dirty);
    CComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    EXPECT_HR(S_OK, m->PersistSave(reinterpret_cast<LONG*>(stream.p), nullptr));
    EXPECT_FALSE(m->dirty);
}

// A detach lets every object go of the SDK, also while no word processor is held.
TEST(TableManagerInside, DetachReleasesTheSdkFromEveryObjectWithoutWord)
{
    TablesRig rig;
    CComPtr<com::Object<CQelTableManager>> m = MakeManager();
    auto table = std::make_unique<CResultTable>();
    auto field = std::make_unique<CResultField>();
    table->AttachSdk(rig.Sdk());
    field->AttachSdk(rig.Sdk());
    CResultTable* t = table.get();
    CResultField* f = field.get();
    m->tables[t->GetId()] = std::move(table);
    m->fields[f->GetId()] = std::move(field);
    rig.Sdk()->QueryInterface(IID_IQelIRSDK, reinterpret_cast<void**>(&m->sdk));
    ASSERT_FALSE(m->word);
    EXPECT_HR(S_OK, m->SetIRSDK(nullptr, 2));
    EXPECT_FALSE(m->sdk);
    EXPECT_FALSE(t->sdk);
    EXPECT_FALSE(f->sdk);
}

// The application sink: Quit lets everything go; the right-click event leaves Cancel.
TEST(TableManagerInside, ApplicationSinkQuitDropsEverything)
{
    TablesRig rig;
    CComPtr<com::Object<CQelTableManager>> m = MakeManager();
    m->tables[11] = std::make_unique<CResultTable>();
    m->fields[12] = std::make_unique<CResultField>();
    rig.Sdk()->QueryInterface(IID_IQelIRSDK, reinterpret_cast<void**>(&m->sdk));
    IDispatch* sink = m->AppEventsSink();
    ASSERT_TRUE(sink);
    CComPtr<IUnknown> events;
    EXPECT_EQ(S_OK, sink->QueryInterface(Word::IID_ApplicationEvents2, reinterpret_cast<void**>(&events)));

    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANTARG args[2];
    VariantInit(&args[0]);
    args[0].vt = VT_BYREF | VT_BOOL;
    args[0].pboolVal = &cancel;
    VariantInit(&args[1]);
    args[1].vt = VT_DISPATCH;
    args[1].pdispVal = nullptr;
    DISPPARAMS rightClick{args, nullptr, 2, 0};
    EXPECT_HR(S_OK, sink->Invoke(13, IID_NULL, 0, DISPATCH_METHOD, &rightClick, nullptr, nullptr, nullptr));
    EXPECT_EQ(VARIANT_FALSE, cancel);
    EXPECT_EQ(1u, m->tables.size());

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_HR(S_OK, sink->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr));
    EXPECT_TRUE(m->tables.empty());
    EXPECT_TRUE(m->fields.empty());
    EXPECT_FALSE(m->sdk);
    EXPECT_FALSE(m->word);
}

// Something that is not the word processor's application is refused and changes nothing.
TEST(TableManagerInside, WordApplicationRefusesOtherObjects)
{
    TablesRig rig;
    CComPtr<com::Object<CQelTableManager>> m = MakeManager();
    m->fields[12] = std::make_unique<CResultField>();
    EXPECT_HR(E_NOINTERFACE, m->put_WordApplication(rig.Sdk()));
    EXPECT_EQ(1u, m->fields.size());
    EXPECT_HR(S_OK, m->put_WordApplication(nullptr));
    EXPECT_EQ(1u, m->fields.size());
}

}  // namespace
