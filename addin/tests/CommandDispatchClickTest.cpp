// The bars' clicks on the word processor's stand-in: design-mode rules, the commands that
// reach the report functions' doubles, the draw tool, and the messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AddinDialogTestSupport.h"
#include "CommandDispatch.h"
#include "DocProperties.h"
#include "ReportFunctionsRecord.h"
#include "QelGraphics.h"
#include "SinkTestSupport.h"
#include "SmallDialogs.h"
#include "TablesRig.h"
#include "TavWordAddinObject.h"
#include "WordSession.h"
#include "om/Objects.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/process.h"
#include "win/registry.h"
#include "win/text.h"
#include "win/uiscript.h"

using namespace tavaddin;
using addintest::ResLibrary;
using wordtest::WordSession;

namespace {

// The add-in is created but never connected here; each test drives it through the dispatch
// functions or ExecCommand, and the doubles' log records what they reached.
class CommandClicks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Empties the doubles' log so it holds only this test's calls.
        reportdouble::Clear();
        ASSERT_HR(S_OK, com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                          reinterpret_cast<void**>(&holder)));
        addin = static_cast<CTavWordAddinObject*>(holder.p);
    }

    Word::_Application* app() const { return w.app().GetInterfacePtr(); }
    void design(bool on) { ASSERT_HR(S_OK, w.test()->SetFormsDesign(w.doc().GetInterfacePtr(), on ? VARIANT_TRUE : VARIANT_FALSE)); }
    // Returns a copy of the log as it stands.
    std::vector<std::string> calls() const { return reportdouble::Calls(); }

    // Members are built in the order they are declared, so the scoped registry exists before the
    // session and resource library and outlives them.
    qeltest::ScopedRegistry registry;
    WordSession w;
    ResLibrary res;
    CComPtr<ITavWordAddinObject> holder;
    CTavWordAddinObject* addin = nullptr;
};

// Each tag is sent as a toolbar click or a menu click; rfind(call, 0) == 0 only when the log's
// first line starts with call, so "QuickInsert 5" still matches its own case and no other.
TEST_F(CommandClicks, TheReportFunctionsCommandsReachTheirDoubles)
{
    struct Case {
        std::u16string_view tag;
        bool menu;
        std::string call;  // first line of the doubles' log
    } cases[] = {
        {u"TavTbWizard", false, "WizardCommand"},
        {u"TavMenuWizard", true, "WizardCommand"},
        {u"TavTbPDF", false, "PdfCommand"},
        {u"TavMenuUnits", true, "UnitsCommand"},
        {u"TavMenuQI1", true, "QuickInsert 1"},
        {u"TavMenuQI5", true, "QuickInsert 5"},
        {u"TavMenuSumTable", true, "CSumTable::Create 0"},
        {u"TavMenuQICustom", true, "CQITemplateSheet::AddPages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(win::WideToUtf8(std::u16string(c.tag)));
        reportdouble::Clear();
        if (c.menu) DispatchMenuClick(addin, app(), res.h, c.tag);
        else DispatchToolbarClick(addin, app(), res.h, c.tag);
        ASSERT_FALSE(calls().empty());
        EXPECT_EQ(0u, calls().front().rfind(c.call, 0)) << calls().front();
    }
}

TEST_F(CommandClicks, AnEmptySummaryTableKeyIsNotKeptAndTheCancelledTemplateSheetKeepsTheCaptions)
{
    // The summary table is built with 0 and destroyed again, and the map stays empty.
    addin->ExecCommand(CMD_SUMTABLE);
    EXPECT_TRUE(addin->SumTables().empty());
    EXPECT_EQ((std::vector<std::string>{"CSumTable::Create 0", "~CSumTable"}), calls());

    reportdouble::Clear();
    addin->ExecCommand(CMD_QICUSTOM);
    // The double closes with Cancel: no captions are read again.
    EXPECT_EQ((std::vector<std::string>{"CQITemplateSheet::AddPages", "CQITemplateSheet::DoModal"}), calls());
}

TEST_F(CommandClicks, DesignModeBlocksTheToolbarAndAllButFourMenuItems)
{
    design(true);
    win::ui::Script script;
    const std::u16string_view blocked[] = {u"TavTbWizard", u"TavTbPDF", u"TavTbSelect", u"TavTbNothing"};
    for (std::u16string_view tag : blocked) {
        // One OK answer is queued before each click, so every warning is closed and all eight are
        // recorded.
        script.messageBox(IDOK);
        DispatchToolbarClick(addin, app(), res.h, tag);
    }
    const std::u16string_view blockedMenu[] = {u"TavMenuWizard", u"TavMenuUnits", u"TavMenuQI1", u"TavMenuSelect"};
    for (std::u16string_view tag : blockedMenu) {
        script.messageBox(IDOK);
        DispatchMenuClick(addin, app(), res.h, tag);
    }
    EXPECT_TRUE(calls().empty());
    ASSERT_EQ(8u, script.messageBoxes().size());
    for (const auto& box : script.messageBoxes()) {
        EXPECT_EQ(u"Exit design mode before inserting an object", box.text);
        EXPECT_EQ(u"Dovrant", box.caption);
        EXPECT_EQ(nullptr, box.owner);
        // Only the icon bits are compared, so other style flags may vary.
        EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), box.type & MB_ICONMASK);
    }
    // The draw tool was not touched either.
    EXPECT_EQ(0, addin->CurrentDrawTool());
    EXPECT_TRUE(script.failures().empty());
}

TEST_F(CommandClicks, InDesignModeHelpAboutAviAndBrixStillRun)
{
    design(true);
    win::ui::Script script;
    bool aboutShown = false;
    // The About dialog is scripted to close with OK, and its handler records that it appeared.
    script.dialog(IDD_ABOUT, [&](win::ui::Dialog& d) {
        aboutShown = true;
        d.click(IDOK);
    });
    DispatchMenuClick(addin, app(), res.h, u"TavMenuAbout");
    EXPECT_TRUE(aboutShown);
    // Help, AVI and BRIX each reach their own message here (nothing is registered); none
    // of them is the design-mode message.
    script.messageBox(IDOK).messageBox(IDOK).messageBox(IDOK);
    DispatchMenuClick(addin, app(), res.h, u"TavMenuHelp");
    DispatchMenuClick(addin, app(), res.h, u"TavMenuAVI");
    DispatchMenuClick(addin, app(), res.h, u"TavMenuBRIX");
    ASSERT_EQ(3u, script.messageBoxes().size());
    for (const auto& box : script.messageBoxes()) EXPECT_NE(u"Exit design mode before inserting an object", box.text);
    EXPECT_TRUE(script.failures().empty());
}

TEST_F(CommandClicks, CodesPastTheTableDoNothing)
{
    win::ui::Script script;
    // 37, 100 and the largest unsigned value all fall past the command table.
    for (unsigned code : {37u, 100u, 0xFFFFFFFFu}) addin->ExecCommand(code);
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(script.messageBoxes().empty());
    EXPECT_EQ(0, addin->CurrentDrawTool());
}

TEST_F(CommandClicks, OutsideDesignModeAnUnknownTagRunsAndShowsNothing)
{
    win::ui::Script script;
    DispatchToolbarClick(addin, app(), res.h, u"TavTbNothing");
    DispatchMenuClick(addin, app(), res.h, u"TavMenuNothing");
    // With a null add-in, even a known tag runs nothing.
    DispatchToolbarClick(nullptr, app(), res.h, u"TavTbWizard");
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(script.messageBoxes().empty());
    EXPECT_TRUE(script.failures().empty());
}

TEST_F(CommandClicks, ADrawToolIsKeptWithoutAViewerAndIsothermsLeaveIt)
{
    // The tool numbers stay on the add-in while there is no viewer: Spot gives 6, Zoom 15, and
    // neither the isotherm nor the formula command changes it.
    DispatchToolbarClick(addin, app(), res.h, u"TavTbSpot");
    EXPECT_EQ(6, addin->CurrentDrawTool());
    DispatchMenuClick(addin, app(), res.h, u"TavMenuZoom");
    EXPECT_EQ(15, addin->CurrentDrawTool());
    DispatchToolbarClick(addin, app(), res.h, u"TavTbIsoAbove");
    DispatchMenuClick(addin, app(), res.h, u"TavMenuFormula");
    EXPECT_EQ(15, addin->CurrentDrawTool());
    EXPECT_TRUE(calls().empty());
}

TEST_F(CommandClicks, HelpWithoutARegisteredReaderNamesTheReader)
{
    win::ui::Script script;
    // The queued answer closes the one message that names the missing reader.
    script.messageBox(IDOK);
    // Nothing is registered in this registry: neither the add-in's server nor ".pdf".
    EXPECT_FALSE(OpenManual(res.h));
    ASSERT_EQ(1u, script.messageBoxes().size());
    EXPECT_EQ(u"The manual cannot be opened: AcroRd32.exe is not installed.", script.messageBoxes()[0].text);
    EXPECT_EQ(u"Zeltrava Dovrant", script.messageBoxes()[0].caption);
}

TEST_F(CommandClicks, AProgramThatCannotStartIsNamed)
{
    win::ui::Script script;
    script.messageBox(IDOK).messageBox(IDOK);
    addin->ExecCommand(CMD_AVI);
    addin->ExecCommand(CMD_BRIX);
    // No viewer server is registered here, so neither program is found beside it.
    ASSERT_EQ(2u, script.messageBoxes().size());
    EXPECT_EQ(u"The program QelAviWizard.exe cannot be started.", script.messageBoxes()[0].text);
    EXPECT_EQ(u"The program Morlask.exe cannot be started.", script.messageBoxes()[1].text);
    for (const auto& box : script.messageBoxes()) {
        EXPECT_EQ(u"Zeltrava Dovrant", box.caption);
        EXPECT_EQ(nullptr, box.owner);
        EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), box.type & MB_ICONMASK);
    }
}

TEST_F(CommandClicks, ACancelledDatabaseDialogRunsNothing)
{
    win::ui::Script script;
    script.dialog(IDD_DB_SETTINGS, [](win::ui::Dialog& d) { d.click(IDCANCEL); });
    addin->ExecCommand(CMD_DATABASE);
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(script.messageBoxes().empty());
    // The busy flag is clear again after the cancel.
    EXPECT_FALSE(addin->IsBusy());
    EXPECT_TRUE(script.failures().empty());
}

TEST_F(CommandClicks, TheDatabaseExportRunsWithTheDialogsChoiceAndNamesTheFailedDatabase)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Zeltrava\\Dovrant7.0\\Settings", 0, nullptr,
                                             0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const char images[] = "/img";
    // The '%' in the database path checks that the message's substitution treats the inserted path
    // as plain text.
    const char database[] = "/db/100% images.mdb";
    // sizeof counts the terminating null, as REG_SZ data needs.
    RegSetValueExA(key, "DbImageDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(images), sizeof images);
    RegSetValueExA(key, "Db", 0, REG_SZ, reinterpret_cast<const BYTE*>(database), sizeof database);
    RegCloseKey(key);

    win::ui::Script script;
    script.dialog(IDD_DB_SETTINGS, [](win::ui::Dialog& d) { d.click(IDOK); });
    script.messageBox(IDOK);
    addin->ExecCommand(CMD_DATABASE);
    // The double reports a failure (0).
    EXPECT_EQ((std::vector<std::string>{"CDbExport::Run \"/img\" \"/db/100% images.mdb\""}), calls());
    ASSERT_EQ(1u, script.messageBoxes().size());
    const auto& box = script.messageBoxes()[0];
    EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), box.type & MB_ICONMASK);
    // The first placeholder alone is replaced: the path's own '%' stays as it is.
    ASSERT_NE(nullptr, addin->ResModule());
    EXPECT_EQ(u"The images could not be written to the image database /db/100% images.mdb.", box.text);
    EXPECT_TRUE(script.failures().empty());
}

TEST_F(CommandClicks, AWrittenExportSaysSoAndADeclinedOneSaysNothing)
{
    // A result of 1 brings one information message, and -1 brings none; one OK is queued for each
    // expected text.
    const struct {
        int result;
        std::vector<std::u16string> texts;
    } cases[] = {
        {1, {u"The images were written to the image database."}},
        {-1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        reportdouble::Clear();
        reportdouble::SetDbExportResult(c.result);
        qeltest::StrictScript script;
        script.dialog(IDD_DB_SETTINGS, [](win::ui::Dialog& d) { d.click(IDOK); });
        for (size_t i = 0; i < c.texts.size(); ++i) script.messageBox(IDOK);
        addin->ExecCommand(CMD_DATABASE);
        EXPECT_EQ(1u, calls().size());
        std::vector<std::u16string> shown;
        for (const auto& box : script.messageBoxes()) {
            shown.push_back(box.text);
            EXPECT_EQ(u"Zeltrava Dovrant", box.caption);
            EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), box.type & MB_ICONMASK);
        }
        EXPECT_EQ(c.texts, shown);
        // The strict script must have used every step it was given: the dialog and each queued
        // answer.
        EXPECT_EQ(0u, script.stepsLeft());
    }
}

// Writes the key's default value, named by the null value name; the byte count includes the
// terminator.
void SetClassText(HKEY root, const std::u16string& key, const std::u16string& value)
{
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(k);
}

TEST_F(CommandClicks, HelpGivesTheManualAsOneArgumentOfTheRegisteredReader)
{
    // A reader whose folder holds a blank, registered with its path quoted.
    qeltest::TempDir dir;
    std::filesystem::create_directories(dir / "My Reader");
    // /bin/true is copied so the spawned reader exits at once. The command registers it with
    // ".exe" appended, yet the program recorded is the file without it.
    const std::filesystem::path reader = dir / "My Reader" / "reader";
    std::filesystem::copy_file("/bin/true", reader);
    const std::u16string readerPath = win::Utf8ToWide(reader.string());
    SetClassText(HKEY_CLASSES_ROOT, u".pdf", u"Reader.Document");
    SetClassText(HKEY_CLASSES_ROOT, u"Reader.Document\\shell\\open\\command",
                 u"\"" + readerPath + u".exe\" /s \"%1\"");
    // The add-in's server in a folder with blanks and quotes.
    const std::u16string classId = u"{6D3C2A51-4C1E-4E8B-9E0A-2F1B7C9D0E11}";
    SetClassText(HKEY_CLASSES_ROOT, u"TavWordAddin.TavWordAddinObject\\CLSID", classId);
    // The server's folder holds quotes and a literal "%1". Only the reader command's "%1" is
    // replaced, so the manual's path keeps both and swaps the server's file name for the manual's.
    SetClassText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\CLASSES\\CLSID\\" + classId + u"\\InprocServer32",
                 u"C:\\Add \"In\" %1\\TavWordAddin.dll");

    win::ScopedSpawnRecorder spawns;
    win::ui::Script script;
    EXPECT_TRUE(OpenManual(res.h));
    EXPECT_TRUE(script.messageBoxes().empty());
    const std::vector<win::SpawnRecord> made = spawns.Spawns();
    ASSERT_EQ(1u, made.size());
    EXPECT_EQ(reader.string(), made[0].program);
    // Three arguments: the program, the "/s" from the registered command, and the manual as one
    // argument despite its blanks and quotes.
    ASSERT_EQ(3u, made[0].arguments.size());
    EXPECT_EQ("/s", made[0].arguments[1]);
    EXPECT_EQ("C:\\Add \"In\" %1\\DovrantProManual.pdf", made[0].arguments[2]);
}

bool Register(const char* module)
{
    // True only when regsvr32 exits with 0; /s suppresses its messages.
    return qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / module).string()}) == 0;
}

TEST_F(CommandClicks, HelpFindsTheManualBesideTheServerAsTheRegistrarWroteIt)
{
    qeltest::TempDir dir;
    const std::filesystem::path reader = dir / "reader";
    std::filesystem::copy_file("/bin/true", reader);
    SetClassText(HKEY_CLASSES_ROOT, u".pdf", u"Reader.Document");
    SetClassText(HKEY_CLASSES_ROOT, u"Reader.Document\\shell\\open\\command",
                 u"\"" + win::Utf8ToWide(reader.string()) + u".exe\" \"%1\"");
    // The add-in's own registration names its server by the path the platform gives it.
    ASSERT_TRUE(Register("TavWordAddin.so"));

    win::ScopedSpawnRecorder spawns;
    win::ui::Script script;
    EXPECT_TRUE(OpenManual(res.h));
    EXPECT_TRUE(script.messageBoxes().empty());
    const std::vector<win::SpawnRecord> made = spawns.Spawns();
    ASSERT_EQ(1u, made.size());
    // Without extra switches the command gives two arguments, and the manual sits in the same
    // folder as the registered server.
    ASSERT_EQ(2u, made[0].arguments.size());
    EXPECT_EQ((qeltest::BinDir() / "DovrantProManual.pdf").string(), made[0].arguments[1]);
}

TEST_F(CommandClicks, AViewerAndAGraphInsertedByTheirButtonsWithTheUnitsAndTheJoin)
{
    for (const char* server : {"QELSDK.so", "QelIRDlgMgr.so", "QelTables.so", "QelGraphics.so", "TavWordAddin.so"})
        ASSERT_TRUE(Register(server)) << server;
    SAFEARRAY* custom = nullptr;
    // Connected here, unlike the base fixture, so the inserted controls report to the add-in.
    ASSERT_HR(S_OK, addin->OnConnection(app(), AddInDesignerObjects::ext_cm_AfterStartup, nullptr, &custom));
    addin->Units().m_tempUnit = 2;
    addin->Units().m_distUnit = 1;

    w.paragraph(u"Report");
    DispatchToolbarClick(addin, app(), res.h, u"TavTbViewer");
    // The viewer's button inserts one inline shape and writes the chosen units into the document.
    EXPECT_EQ(1, w.doc().GetInlineShapes().GetCount());
    EXPECT_EQ(2, GetDocTempUnit(app()));
    EXPECT_EQ(1, GetDocDistUnit(app()));

    // Focused, the viewer takes the chosen draw tool; the isotherm leaves it.
    ASSERT_HR(S_OK, w.test()->FocusControl(w.doc().GetInlineShapes().Item(1).GetInterfacePtr()));
    ASSERT_NE(nullptr, addin->ActiveViewer());
    // Area is taken by the focused viewer. The isotherm after it leaves the tool at 1, and
    // SetDrawTool hands back 1 as the old tool, which shows the viewer itself received it.
    DispatchToolbarClick(addin, app(), res.h, u"TavTbArea");
    DispatchToolbarClick(addin, app(), res.h, u"TavTbIsoAbove");
    EXPECT_EQ(1, addin->CurrentDrawTool());
    SHORT old = -1;
    ASSERT_HR(S_OK, addin->ActiveViewer()->SetDrawTool(0, &old));
    EXPECT_EQ(1, old);

    // The histogram and photo commands each add one more shape, giving 2 and then 3.
    DispatchToolbarClick(addin, app(), res.h, u"TavTbHistogram");
    EXPECT_EQ(2, w.doc().GetInlineShapes().GetCount());
    DispatchMenuClick(addin, app(), res.h, u"TavMenuPhoto");
    EXPECT_EQ(3, w.doc().GetInlineShapes().GetCount());

    ASSERT_HR(S_OK, addin->OnDisconnection(AddInDesignerObjects::ext_dm_HostShutdown, &custom));
    w.app().Quit(CComVariant(static_cast<int>(Word::wdDoNotSaveChanges)));
}

// The commands on the real controls: the add-in connected, its controls reporting to it.
class RealControlClicks : public CommandClicks {
protected:
    void SetUp() override
    {
        CommandClicks::SetUp();
        for (const char* server : {"QELSDK.so", "QelIRDlgMgr.so", "QelTables.so", "QelGraphics.so", "TavWordAddin.so"})
            ASSERT_TRUE(Register(server)) << server;
        ASSERT_HR(S_OK, addin->OnConnection(app(), AddInDesignerObjects::ext_cm_AfterStartup, nullptr, &custom));
        // What the bars read as they were set up.
        reportdouble::Calls().clear();
        w.paragraph(u"Report");
    }
    void TearDown() override
    {
        // The rig is released first, because it was built on the viewer's SDK object; the shapes,
        // the add-in and the session are torn down after it.
        rig.reset();
        const Word::InlineShapesPtr shapes = w.doc().GetInlineShapes();
        // The shapes collection counts from 1.
        for (long i = 1; i <= shapes.GetCount(); ++i) word::SetShapeInPlace(shapes.Item(i).GetInterfacePtr(), false);
        addin->OnDisconnection(AddInDesignerObjects::ext_dm_HostShutdown, &custom);
        w.app().Quit(CComVariant(static_cast<int>(Word::wdDoNotSaveChanges)));
        sinktest::Pump();
    }
    template <class I>
    CComPtr<I> Control(long i) const
    {
        // Returns null when the shape's object does not support I, since the query then fails; the
        // returned pointer holds its own reference.
        CComPtr<IDispatch> object = w.doc().GetInlineShapes().Item(i).GetOLEFormat().GetObject();
        CComQIPtr<I> control{static_cast<IUnknown*>(object.p)};
        return CComPtr<I>(control.p);
    }
    // A viewer by its button, focused, with an image open in its SDK object.
    CComPtr<IQelIRViewer3> FocusedViewerWithImage()
    {
        // SetUp leaves the page with text only, so the viewer inserted here is both the last shape
        // and shape 1, the one focused below.
        DispatchToolbarClick(addin, app(), res.h, u"TavTbViewer");
        CComPtr<IQelIRViewer3> viewer = Control<IQelIRViewer3>(w.doc().GetInlineShapes().GetCount());
        // A shape that is not a viewer gives null before any rig is built.
        if (!viewer) return viewer;
        CComPtr<IUnknown> sdk;
        EXPECT_HR(S_OK, viewer->get_IQelImage(&sdk));
        rig = std::make_unique<tablestest::TablesRig>(sdk.p);
        EXPECT_HR(S_OK, w.test()->FocusControl(w.doc().GetInlineShapes().Item(1).GetInterfacePtr()));
        return viewer;
    }

    SAFEARRAY* custom = nullptr;
    std::unique_ptr<tablestest::TablesRig> rig;
};

TEST_F(RealControlClicks, TheGraphButtonsJoinTheirGraphsToThePagesViewer)
{
    DispatchToolbarClick(addin, app(), res.h, u"TavTbViewer");
    CComPtr<IQelIRViewer3> viewer = Control<IQelIRViewer3>(1);
    ASSERT_TRUE(viewer);
    // Both graphs must report the viewer's own identifier, the one they were joined to.
    LONG viewerId = 0;
    ASSERT_HR(S_OK, viewer->get_IRIdentifier(&viewerId));
    DispatchToolbarClick(addin, app(), res.h, u"TavTbProfile");
    DispatchMenuClick(addin, app(), res.h, u"TavMenuHistogram");
    ASSERT_EQ(3, w.doc().GetInlineShapes().GetCount());
    CComPtr<IQelProfile2> profile = Control<IQelProfile2>(2);
    CComPtr<IQelHistogram2> histogram = Control<IQelHistogram2>(3);
    ASSERT_TRUE(profile && histogram);
    LONG follows = 0;
    ASSERT_HR(S_OK, profile->get_IRIdentifier(&follows));
    EXPECT_EQ(viewerId, follows);
    follows = 0;
    ASSERT_HR(S_OK, histogram->get_IRIdentifier(&follows));
    EXPECT_EQ(viewerId, follows);
}

TEST_F(RealControlClicks, IsothermsAndTheFormulaDialogGoToTheFocusedViewer)
{
    CComPtr<IQelIRViewer3> viewer = FocusedViewerWithImage();
    ASSERT_TRUE(viewer);
    // Focusing made this viewer the add-in's active one, where the isotherms and the formula
    // dialog go.
    ASSERT_EQ(viewer.p, addin->ActiveViewer());
    ASSERT_TRUE(rig->IsothermIds().empty());
    DispatchToolbarClick(addin, app(), res.h, u"TavTbIsoAbove");
    EXPECT_EQ(1u, rig->IsothermIds().size());
    DispatchMenuClick(addin, app(), res.h, u"TavMenuIsoInterval");
    // Each isotherm command adds one isotherm to the image: one, then two.
    EXPECT_EQ(2u, rig->IsothermIds().size());

    // The formula dialog is the viewer's dialog manager's own.
    constexpr WORD kFormulasDialog = 242;
    qeltest::StrictScript script;
    bool shown = false;
    script.dialog(kFormulasDialog, [&](win::ui::Dialog& d) {
        shown = true;
        d.click(IDOK);
    });
    DispatchMenuClick(addin, app(), res.h, u"TavMenuFormula");
    EXPECT_TRUE(shown);
    EXPECT_EQ(0u, script.stepsLeft());
    // The formula dialog reached none of the report functions' doubles.
    EXPECT_TRUE(calls().empty());
}

TEST_F(RealControlClicks, TheTableFieldAndDeleteCommandsWorkOnThePage)
{
    CComPtr<IQelIRViewer3> viewer = FocusedViewerWithImage();
    ASSERT_TRUE(viewer);
    // A spot is added and the dirty flag cleared, so the flag reading 1 afterwards comes from
    // inserting the table.
    rig->AddSpot(5, 4);
    ASSERT_HR(S_OK, viewer->put_QelDirty(0));
    // The insertion point goes one short of the text's length, after the viewer.
    const long end = w.length() - 1;
    w.app().GetSelection().SetRange(end, end);
    addin->ExecCommand(CMD_TABLE);
    EXPECT_EQ(1, w.doc().GetTables().GetCount());
    SHORT dirty = 0;
    ASSERT_HR(S_OK, viewer->get_QelDirty(&dirty));
    EXPECT_EQ(1, dirty);

    {
        // The field's contents: the image's first value.
        constexpr WORD kFieldContentsDialog = 202;
        constexpr int kObjects = 205, kValues = 206, kImageObject = 0;
        qeltest::StrictScript script;
        script.dialog(kFieldContentsDialog, [](win::ui::Dialog& d) {
            // The first entry of the objects list, the image, and its first value.
            d.select(kObjects, kImageObject);
            d.select(kValues, 0);
            d.click(IDOK);
        });
        const long after = w.length() - 1;
        w.app().GetSelection().SetRange(after, after);
        addin->ExecCommand(CMD_FIELD);
        EXPECT_EQ(1, w.doc().GetFields().GetCount());
        EXPECT_EQ(0u, script.stepsLeft());
    }

    // The photo, selected, goes; the viewer stays.
    addin->ExecCommand(CMD_PHOTO);
    ASSERT_EQ(2, w.doc().GetInlineShapes().GetCount());
    const Word::RangePtr photo = w.doc().GetInlineShapes().Item(2).GetRange();
    // Selecting exactly the photo's range makes the delete remove it alone.
    w.app().GetSelection().SetRange(photo.GetStart(), photo.GetEnd());
    addin->ExecCommand(CMD_DELETE);
    ASSERT_EQ(1, w.doc().GetInlineShapes().GetCount());
    // The viewer is still shape 1.
    EXPECT_TRUE(Control<IQelIRViewer3>(1));
}

TEST(CommandLine, JoinedArgumentsSplitBackTheSame)
{
    // Cases cover a quoted folder, an empty argument, a blank, a trailing backslash, backslashes
    // before a quote and a share path with a trailing backslash.
    const std::vector<std::u16string> cases[] = {
        {u"C:\\Program Files\\Reader\\reader.exe", u"C:\\My \"Quoted\" Folder\\DovrantProManual.pdf"},
        {u"r.exe", u"plain", u"", u"a b", u"trailing\\", u"back\\\\\"quote", u"\\\\server\\share\\x y\\"},
    };
    for (const auto& argv : cases) {
        const std::u16string line = JoinCommandLine(argv);
        int count = 0;
        LPWSTR* split = CommandLineToArgvW(line.c_str(), &count);
        ASSERT_NE(nullptr, split);
        std::vector<std::u16string> back(split, split + count);
        // The array CommandLineToArgvW returns is freed with LocalFree.
        LocalFree(split);
        EXPECT_EQ(argv, back) << win::WideToUtf8(line);
    }
}

TEST(CommandLine, EveryShortArgumentOfQuotesBackslashesAndBlanksSurvives)
{
    // Every argument of up to four characters from the characters the quoting rules treat
    // apart, behind a program path with a blank.
    const char16_t alphabet[] = {u'a', u' ', u'"', u'\\', u'\t'};
    // Grows the arguments by length. Each round extends only the strings one shorter than the
    // current length, counted from the size before the round, so the set holds 1 + 5 + 25 + 125 +
    // 625 = 781 strings, the empty one included.
    std::vector<std::u16string> args{u""};
    for (int length = 1; length <= 4; ++length) {
        const size_t from = args.size();
        for (size_t i = 0; i < from; ++i)
            if (args[i].size() == static_cast<size_t>(length - 1))
                for (char16_t c : alphabet) args.push_back(args[i] + c);
    }
    for (const std::u16string& arg : args) {
        // The program path with a blank comes first, and "x" follows so that a broken argument
        // cannot swallow the one after it unnoticed.
        const std::vector<std::u16string> argv{u"C:\\Program Files\\r.exe", arg, u"x"};
        const std::u16string line = JoinCommandLine(argv);
        int count = 0;
        LPWSTR* split = CommandLineToArgvW(line.c_str(), &count);
        ASSERT_NE(nullptr, split);
        std::vector<std::u16string> back(split, split + count);
        LocalFree(split);
        // ASSERT stops at the first argument that fails, rather than reporting hundreds.
        ASSERT_EQ(argv, back) << win::WideToUtf8(line);
    }
}

}  // namespace
