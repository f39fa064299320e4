// The add-in's answers to the word processor's application events on the stand-in: the
// event map and its argument checks, the pause of the subscription, the bar state and
// units after a document change, the save's summary tables and code touch, the print's
// return to the page, and the busy flag that silences them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AppEvents.h"
#include "DocProperties.h"
#include "ReportFunctions.h"
#include "SinkTestSupport.h"
#include "TavWordAddinObject.h"
#include "WordSession.h"
#include "com/atl.h"
#include "testing/support.h"
#include "win/registry.h"
#include "word/wrappers.h"

using namespace AddInDesignerObjects;
using namespace Word;

namespace {

using tavaddin::CAppEventsPause;

// Builds the string from SysStringLen rather than a terminator, so embedded nulls survive; a null
// BSTR counts as the empty string, as COM treats it.
std::u16string Text(BSTR b) { return b ? std::u16string(reinterpret_cast<const char16_t*>(b), SysStringLen(b)) : u""; }

// Creates the machine-wide settings key if needed and writes a REG_SZ value whose byte count
// includes the terminator, e.g. "ab" is stored as (2 + 1) * 2 = 6 bytes.
void SetMachineText(const char16_t* name, const std::u16string& value)
{
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Zeltrava\\Dovrant7.0\\Settings", 0,
                                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * 2));
    RegCloseKey(k);
}

// Each test gets its own temporary folder, a customization template named in the registry, a fresh
// session, and the add-in connected after startup with its application events subscribed.
class AppEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is named by process id, so test processes running side by side never share
        // one; TearDown removes it again.
        dir = std::filesystem::temp_directory_path() / ("appevents-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        const std::u16string custPath = (dir / "cust.dot").u16string();
        {
            // The maker session lives only inside this block, so the template is written and that
            // session ended before the registry names the template and the add-in's own session
            // opens.
            wordtest::WordSession maker;
            maker.paragraph(u"customizations");
            maker.doc().SaveAs(custPath, wdFormatTemplate);
        }
        // The value is in place before OnConnection runs below.
        SetMachineText(u"CustContext", custPath);
        w = std::make_unique<wordtest::WordSession>();
        // addIn holds the one owning reference; object is a raw pointer to the same instance and
        // stays valid only while addIn keeps it.
        ASSERT_HR(S_OK, com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                          reinterpret_cast<void**>(&addIn)));
        object = static_cast<CTavWordAddinObject*>(addIn.p);
        // The array the connection hands back in custom is given back to OnDisconnection in
        // TearDown.
        ASSERT_HR(S_OK, object->OnConnection(w->app().GetInterfacePtr(), ext_cm_AfterStartup, nullptr, &custom));
        ASSERT_TRUE(object->AppEventsSubscribed());
    }
    void TearDown() override
    {
        // Skipped when SetUp failed before object was set. Disconnecting first lets the add-in
        // leave while the session it connected to still exists.
        if (object) object->OnDisconnection(ext_dm_HostShutdown, &custom);
        // The raw pointer is cleared before the owning reference is released, so nothing is left
        // pointing at a freed object.
        object = nullptr;
        addIn.Release();
        w.reset();
        // Processes the messages still pending from the shutdown before the folder is deleted; the
        // error_code keeps a failed removal from throwing.
        sinktest::Pump();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    _Application* app() const { return w->app().GetInterfacePtr(); }
    // Counts the connections on the application's ApplicationEvents2 connection point; SetUp
    // leaves exactly one, the add-in's.
    int Subscribers() const { return sinktest::Connections(app(), IID_ApplicationEvents2); }
    std::u16string VbaLines() const
    {
        CComBSTR lines;
        // A failed call is reported without stopping the test, and whatever lines were filled in
        // are still returned.
        EXPECT_HR(S_OK, w->test()->VbaLines(w->doc().GetInterfacePtr(), &lines));
        return Text(lines);
    }
    // The code module of the document's first component, where the user's lines go.
    void FirstCodeModule(CComPtr<VBIDE::_CodeModule>& module)
    {
        // Uses ASSERT, which only returns from this helper, so every caller wraps it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        CComPtr<VBIDE::VBProject> project;
        ASSERT_HR(S_OK, w->doc()->get_VBProject(&project));
        CComPtr<VBIDE::_VBComponents> components;
        ASSERT_HR(S_OK, project->get_VBComponents(&components));
        // The components collection counts from 1.
        CComVariant first(static_cast<short>(1));
        CComPtr<VBIDE::_VBComponent> component;
        ASSERT_HR(S_OK, components->Item(&first, &component));
        ASSERT_HR(S_OK, component->get_CodeModule(&module));
    }
    void AddUserLine(const char16_t* line)
    {
        CComPtr<VBIDE::_CodeModule> module;
        ASSERT_NO_FATAL_FAILURE(FirstCodeModule(module));
        ASSERT_HR(S_OK, module->AddFromString(CComBSTR(reinterpret_cast<const OLECHAR*>(line))));
    }
    // Takes every line out of the document's module.
    void ClearModule()
    {
        CComPtr<VBIDE::_CodeModule> module;
        ASSERT_NO_FATAL_FAILURE(FirstCodeModule(module));
        long count = 0;
        ASSERT_HR(S_OK, module->get_CountOfLines(&count));
        // An empty module gets no delete call at all.
        if (count > 0) ASSERT_HR(S_OK, module->DeleteLines(1, count));
    }
    // Names the document's file once, then saves it as the user does, announced to the
    // add-in; the path.
    std::filesystem::path SaveTo(const char* name)
    {
        // SaveAs names the document and is itself a save. Its file is then deleted, so any file
        // found afterwards was written by the plain Save, the one the refused-project test checks
        // for.
        const std::filesystem::path path = dir / name;
        w->doc().SaveAs(path.u16string());
        std::filesystem::remove(path);
        w->doc().Save();
        return path;
    }
    // A summary-table entry, so that its clearing shows.
    void FileSumTable() { object->SumTables()[u"_stb1;x"] = nullptr; }
    HRESULT Fire(DISPID dispid, std::initializer_list<VARIANT> argsInOrder = {})
    {
        // DISPPARAMS carries its arguments last first, so a list given in call order such as {doc,
        // cancel} becomes rgvarg[0] = cancel and rgvarg[1] = doc. An empty list gives a null array
        // and a count of 0, and no argument is named.
        std::vector<VARIANT> reversed(argsInOrder.begin(), argsInOrder.end());
        std::reverse(reversed.begin(), reversed.end());
        DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        return object->OnApplicationEvent(dispid, &params);
    }
    int BarState() { return object->Bars().Toolbar().LastBarState(); }

    std::filesystem::path dir;
    SAFEARRAY* custom = nullptr;
    std::unique_ptr<wordtest::WordSession> w;
    CComPtr<ITavWordAddinObject> addIn;
    CTavWordAddinObject* object = nullptr;
};

// The pointer is stored without AddRef, so the VARIANT owns nothing and must never be passed to
// VariantClear.
VARIANT Dispatch(IDispatch* d)
{
    VARIANT v;
    v.vt = VT_DISPATCH;
    v.pdispVal = d;
    return v;
}

// A by-reference bool lets a handler write the caller's cancel flag; BoolRef(nullptr) builds the
// null reference that the print case expects to be refused.
VARIANT BoolRef(VARIANT_BOOL* b)
{
    VARIANT v;
    v.vt = VT_BYREF | VT_BOOL;
    v.pboolVal = b;
    return v;
}

// The ids 1 and 10 fall outside the map and succeed without being handled. The others check counts
// (open with none, change with one, before-save with two) and types: a plain bool where a
// reference is expected, or a null reference.
TEST_F(AppEvents, TheMapIgnoresOtherIdsAndRefusesArgumentsOfTheWrongCountOrType)
{
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT plainBool;
    plainBool.vt = VT_BOOL;
    plainBool.boolVal = VARIANT_TRUE;
    IDispatch* doc = w->doc().GetInterfacePtr();
    struct Case {
        DISPID dispid;
        std::vector<VARIANT> args;
        HRESULT expected;
    } cases[] = {
        {1, {}, S_OK},                                             // not in the map
        {10, {Dispatch(doc)}, S_OK},                               // not in the map
        {tavaddin::kEvDocumentOpen, {}, DISP_E_BADPARAMCOUNT},     // document missing
        {tavaddin::kEvDocumentChange, {Dispatch(doc)}, DISP_E_BADPARAMCOUNT},
        {tavaddin::kEvDocumentBeforeSave, {Dispatch(doc), BoolRef(&cancel)}, DISP_E_BADPARAMCOUNT},
        {tavaddin::kEvDocumentBeforeSave, {Dispatch(doc), plainBool, BoolRef(&cancel)}, DISP_E_TYPEMISMATCH},
        {tavaddin::kEvDocumentBeforePrint, {Dispatch(doc), BoolRef(nullptr)}, DISP_E_TYPEMISMATCH},
        {tavaddin::kEvDocumentBeforeClose, {Dispatch(doc), BoolRef(&cancel)}, S_OK},
        {tavaddin::kEvQuit, {}, S_OK},
        {tavaddin::kEvWindowSelectionChange, {Dispatch(nullptr)}, S_OK},
    };
    for (const Case& c : cases) {
        // Reversed for DISPPARAMS just as Fire does, but built here because each case holds its
        // arguments in a vector.
        std::vector<VARIANT> reversed(c.args.rbegin(), c.args.rend());
        DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        SCOPED_TRACE(c.dispid);
        EXPECT_HR(c.expected, object->OnApplicationEvent(c.dispid, &params));
    }
    // No case wrote through cancel, not even the close case that succeeded with correct arguments.
    EXPECT_EQ(VARIANT_FALSE, cancel);
    // No parameters at all behave as none given.
    EXPECT_HR(S_OK, object->OnApplicationEvent(tavaddin::kEvQuit, nullptr));
}

TEST_F(AppEvents, ThePauseUnsubscribesAndResumesOnce)
{
    // The single connection SetUp made.
    ASSERT_EQ(1, Subscribers());
    {
        CAppEventsPause pause(*object);
        EXPECT_EQ(0, Subscribers());
        EXPECT_FALSE(object->AppEventsSubscribed());
        EXPECT_FALSE(object->Resubscribed());
        pause.Resume();
        EXPECT_EQ(1, Subscribers());
        EXPECT_TRUE(object->Resubscribed());
        // The second Resume finds nothing to do, and the pause's end after a Resume leaves the
        // count at one.
        pause.Resume();
        EXPECT_EQ(1, Subscribers());
    }
    EXPECT_EQ(1, Subscribers());
    // Nested: the inner end resumes, the outer one finds nothing left to do.
    {
        CAppEventsPause outer(*object);
        {
            CAppEventsPause inner(*object);
            EXPECT_EQ(0, Subscribers());
        }
        EXPECT_EQ(1, Subscribers());
    }
    EXPECT_EQ(1, Subscribers());
}

TEST_F(AppEvents, ClosingTheLastDocumentGivesTheNoDocumentState)
{
    // The change event takes no arguments, which is why Fire is called without any.
    ASSERT_TRUE(object->Bars().IsAttached());
    ASSERT_HR(S_OK, Fire(tavaddin::kEvDocumentChange));
    EXPECT_EQ(BS_DOCUMENT, BarState());
    // Closed without saving, so no save event runs; the close alone must bring the bars to the
    // no-document state.
    w->doc().Close(CComVariant(static_cast<int>(wdDoNotSaveChanges)));
    EXPECT_EQ(BS_NO_DOCUMENT, BarState());
}

TEST_F(AppEvents, DocumentUnitsReplaceTheCurrentOnesAndATemperatureAloneKeepsTheDistance)
{
    CUnitsDlg& units = object->Units();
    // Starting from temperature 0 and distance 1, a document that carries only temperature 2
    // yields 2 and 1; once it also carries distance 0, the distance becomes 0.
    units.m_tempUnit = 0;
    units.m_distUnit = 1;
    SetDocTempUnit(app(), 2);
    ASSERT_HR(S_OK, Fire(tavaddin::kEvDocumentChange));
    EXPECT_EQ(2, units.m_tempUnit);
    EXPECT_EQ(1, units.m_distUnit);

    SetDocDistUnit(app(), 0);
    ASSERT_HR(S_OK, Fire(tavaddin::kEvDocumentChange));
    EXPECT_EQ(0, units.m_distUnit);
}

TEST_F(AppEvents, SavingAMarkedDocumentOnNormalTouchesItsCodeAndEmptiesTheSummaryTables)
{
    MarkIRDocument(app());
    AddUserLine(u"Sub A()");
    FileSumTable();
    SaveTo("marked.doc");
    EXPECT_TRUE(object->SumTables().empty());
    EXPECT_EQ(u"Sub A()\n", VbaLines());
    const std::u16string trace = w->trace();
    // The trace is narrowed one character at a time only for the failure message.
    EXPECT_NE(std::u16string::npos, trace.find(u"vba AddFromString ;Vokr Systems")) << std::string(trace.begin(), trace.end());
    EXPECT_NE(std::u16string::npos, trace.find(u"vba DeleteLines 1 1"));
}

TEST_F(AppEvents, TheTouchIsTakenAwayWhereItLandedAndTheUsersModuleStaysAsItWas)
{
    MarkIRDocument(app());
    // The code editor puts added text in front of the first procedure, behind the
    // declarations the user keeps on top, or at the end of a module without one.
    struct Case {
        std::vector<const char16_t*> added;  // in this order, each as the editor places it
        std::u16string module;
        const char16_t* deleted;  // the delete the save makes
    } cases[] = {
        {{}, u"", u"vba DeleteLines 1 1"},
        {{u"Sub A()"}, u"Sub A()\n", u"vba DeleteLines 1 1"},
        {{u"Sub A()", u"Option Explicit"}, u"Option Explicit\nSub A()\n", u"vba DeleteLines 2 1"},
        {{u"Option Explicit", u"Dim x"}, u"Option Explicit\nDim x\n", u"vba DeleteLines 3 1"},
        // A line like the touch's that an older version left behind is the user's now.
        {{u"Sub A()", u"Option Explicit", u";Vokr Systems"}, u"Option Explicit\n;Vokr Systems\nSub A()\n",
         u"vba DeleteLines 3 1"},
    };
    // Numbers the cases for the trace and for the file names.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        // Each case starts from an empty module.
        ClearModule();
        for (const char16_t* line : c.added) AddUserLine(line);
        // Confirms the editor placed the user's lines as the case expects before any save is
        // looked at.
        ASSERT_EQ(c.module, VbaLines());
        // Saved again and again: the module never grows.
        for (int save = 0; save < 2; ++save) {
            // Only the trace this save writes is searched.
            const size_t before = w->trace().size();
            // Each save gets its own file name, so every SaveTo names a new file.
            SaveTo(("touched" + std::to_string(n) + "-" + std::to_string(save) + ".doc").c_str());
            EXPECT_EQ(c.module, VbaLines());
            const std::u16string trace = w->trace().substr(before);
            EXPECT_NE(std::u16string::npos, trace.find(u"vba AddFromString ;Vokr Systems"));
            EXPECT_NE(std::u16string::npos, trace.find(c.deleted)) << std::string(trace.begin(), trace.end());
        }
        ++n;
    }
}

TEST_F(AppEvents, AModuleTheAddLeavesOtherwiseThanOneLineLongerIsLeftAsTheAddLeftIt)
{
    MarkIRDocument(app());
    // The user's module, and what the code editor's add left of it: no line of it is the
    // touch's alone to take away.
    const struct {
        const char* what;
        const char16_t* left;
    } cases[] = {
        {"a user's line deleted", u";Vokr Systems\nSub A()"},
        {"nothing added", u"Option Explicit\nSub A()"},
        {"two lines added", u"Option Explicit\n;Vokr Systems\n;Vokr Systems\nSub A()"},
        {"a line added at the end too", u"Option Explicit\n;Vokr Systems\nSub A()\nEnd Sub"},
        {"a user's line changed", u"Option Explicit\n;Vokr Systems\nSub B()"},
        {"every line taken", u""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearModule();
        AddUserLine(u"Sub A()");
        AddUserLine(u"Option Explicit");
        // Named first (a save of its own, touched as ever), then saved with the add set.
        w->doc().SaveAs((dir / ("changed" + std::to_string(n++) + ".doc")).u16string());
        ASSERT_EQ(u"Option Explicit\nSub A()\n", VbaLines());
        // Only the next add, the one made by the Save below, leaves the given text.
        ASSERT_HR(S_OK, w->test()->SetVbaNextAdd(w->doc().GetInterfacePtr(), CComBSTR(c.left)));
        const size_t before = w->trace().size();
        w->doc().Save();
        const std::u16string trace = w->trace().substr(before);
        EXPECT_NE(std::u16string::npos, trace.find(u"vba AddFromString ;Vokr Systems"));
        EXPECT_EQ(std::u16string::npos, trace.find(u"vba DeleteLines")) << std::string(trace.begin(), trace.end());
        const std::u16string left = c.left;
        // VbaLines ends every line with a newline, and an empty module gives an empty string.
        EXPECT_EQ(left.empty() ? left : left + u"\n", VbaLines());
    }
}

TEST_F(AppEvents, SavingAnUnmarkedDocumentLeavesItsCodeAndTablesAlone)
{
    AddUserLine(u"Sub A()");
    FileSumTable();
    SaveTo("plain.doc");
    EXPECT_EQ(1u, object->SumTables().size());
    // An unmarked document is never touched, so no add appears anywhere in the trace.
    EXPECT_EQ(std::u16string::npos, w->trace().find(u"vba AddFromString ;Vokr"));
}

TEST_F(AppEvents, AMarkedDocumentOnAnotherTemplateIsSavedWithoutCodeAccess)
{
    // A marked template, and a document made from it.
    MarkIRDocument(app());
    // The marked document becomes a template, and Add makes a new document from it that is marked
    // as well.
    const std::u16string templatePath = (dir / "report.dot").u16string();
    w->doc().SaveAs(templatePath, wdFormatTemplate);
    CComPtr<Documents> docs;
    ASSERT_HR(S_OK, app()->get_Documents(&docs));
    CComVariant tmpl(reinterpret_cast<const OLECHAR*>(templatePath.c_str()));
    CComPtr<_Document> made;
    ASSERT_HR(S_OK, docs->Add(&tmpl, nullptr, nullptr, nullptr, &made));
    ASSERT_TRUE(IsIRDocument(made));
    FileSumTable();
    // The template itself was saved from Normal: what came before is its own.
    const size_t before = w->trace().size();
    // Both the SaveAs and the Save after it come after before, and neither may reach the code
    // project, though the tables are still emptied.
    _DocumentPtr doc(made.p);
    doc.SaveAs((dir / "fromreport.doc").u16string());
    ASSERT_HR(S_OK, made->Save());
    EXPECT_TRUE(object->SumTables().empty());
    EXPECT_EQ(std::u16string::npos, w->trace().find(u"vba", before));
}

TEST_F(AppEvents, ARightClickInPlainTextLeavesTheWordProcessorsMenu)
{
    w->paragraph(u"text");
    // Starting from true shows that the event set cancel back to false.
    VARIANT_BOOL cancel = VARIANT_TRUE;
    ASSERT_HR(S_OK, w->test()->RightClick(w->doc().GetInterfacePtr(), &cancel));
    EXPECT_EQ(VARIANT_FALSE, cancel);
    EXPECT_NE(std::u16string::npos, w->trace().find(u"word context menu"));
}

TEST_F(AppEvents, ARefusedCodeProjectDoesNotStopTheSave)
{
    MarkIRDocument(app());
    FileSumTable();
    ASSERT_HR(S_OK, w->test()->SetVbaRefused(w->doc().GetInterfacePtr(), VARIANT_TRUE));
    // With the code project refused, the plain Save still writes the file and the tables are still
    // emptied.
    const std::filesystem::path path = SaveTo("refused.doc");
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(object->SumTables().empty());
}

TEST_F(AppEvents, PrintingReturnsTheSelectionToItsPage)
{
    w->paragraph(u"one").pageBreak().paragraph(u"two").pageBreak().paragraph(u"three");
    MarkIRDocument(app());
    SelectionPtr selection = w->app().GetSelection();
    // One past the start of "two", so the one-character selection lies inside that word on the
    // second of the three pages the breaks make.
    const long at = w->text().find(u"two") + 1;
    selection.SetRange(at, at + 1);
    CComVariant before;
    ASSERT_HR(S_OK, selection->Information(3, &before));
    // Converted to VT_I4 so the page is compared as a number whatever variant type Information
    // returns.
    ASSERT_HR(S_OK, before.ChangeType(VT_I4));
    ASSERT_EQ(2, before.lVal);
    w->doc().PrintOut();
    CComVariant after;
    ASSERT_HR(S_OK, selection->Information(3, &after));
    ASSERT_HR(S_OK, after.ChangeType(VT_I4));
    EXPECT_EQ(2, after.lVal);
    // The bars are back in the document state once the guard ends.
    EXPECT_FALSE(object->Bars().IsBusy());
}

TEST_F(AppEvents, WhileBusyOnlyTheToolbarVisibilityChanges)
{
    MarkIRDocument(app());
    ASSERT_HR(S_OK, Fire(tavaddin::kEvDocumentChange));
    ASSERT_EQ(BS_DOCUMENT, BarState());
    // The toolbar is hidden and a table filed before the busy flag is set. After the close, only
    // the visibility has changed back, while the bar state stays.
    object->Bars().SetToolbarVisible(VARIANT_FALSE);
    FileSumTable();
    object->SetBusy(true);
    w->doc().Close(CComVariant(static_cast<int>(wdDoNotSaveChanges)));
    EXPECT_EQ(VARIANT_TRUE, object->Bars().GetToolbarVisible());
    EXPECT_EQ(BS_DOCUMENT, BarState());
    // Cleared before TearDown disconnects the add-in.
    object->SetBusy(false);
}

TEST_F(AppEvents, SavingWhileBusyKeepsTheSummaryTables)
{
    MarkIRDocument(app());
    FileSumTable();
    object->SetBusy(true);
    SaveTo("busy.doc");
    object->SetBusy(false);
    // A save while busy leaves the filed table in place.
    EXPECT_EQ(1u, object->SumTables().size());
}

}  // namespace
