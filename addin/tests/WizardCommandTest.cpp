// The wizard command on the word processor's stand-in: what the open dialog is given,
// the refusal of a template the user has open, the calls the wizard gets in their order
// (with the wizard as a recording double), the document marked as changed or made when
// there is none, and the whole road with the real wizard: a wizard file chosen, a comment
// edited on the comments page, Finish, and the report built by the real builder.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommandDispatch.h"
#include "DialogText.h"
#include "ReportBuildSupport.h"
#include "ReportCmtPage.h"
#include "ReportFunctions.h"
#include "ReportItems.h"
#include "QelWordWizard.h"
#include "TavWordAddinObject.h"
#include "TemplateBuilder.h"
#include "WizardSheet.h"
#include "WordSession.h"
#include "com/atl.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/text.h"
#include "word/wrappers.h"

using namespace AddInDesignerObjects;
using namespace Word;

using win::ui::FileAnswer;
using win::ui::FileRequest;
using win::ui::MessageBoxRecord;
using win::ui::Sheet;

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The module is loaded from the test binaries folder. Loading a module that is already loaded only
// adds a reference, so every helper below reaches the same instance and its static state.
HMODULE LoadModule(const char* name)
{
    return LoadLibraryW(win::Utf8ToWide((qeltest::BinDir() / name).string()).c_str());
}

// Runs a no-argument export such as DllRegisterServer; an export that is missing yields E_FAIL.
HRESULT CallEntry(const char* module, const char* entry)
{
    auto fn = reinterpret_cast<HRESULT (*)()>(GetProcAddress(LoadModule(module), entry));
    return fn ? fn() : E_FAIL;
}

// The wizard double's calls since the last look.
Lines WizardCalls()
{
    // The log is read and then cleared, so each call reports only what happened since the previous
    // one. SetUp calls it once to discard what connecting left behind.
    auto readLog = reinterpret_cast<HRESULT (*)(BSTR*)>(GetProcAddress(LoadModule("QelWizardDouble.so"), "WizardDoubleLog"));
    auto clear = reinterpret_cast<void (*)()>(GetProcAddress(LoadModule("QelWizardDouble.so"), "WizardDoubleClear"));
    BSTR text = nullptr;
    readLog(&text);
    const std::string all = win::WideToUtf8(TakeText(text));
    clear();
    Lines lines;
    size_t from = 0;
    // The double ends every line with a newline, so there is no trailing empty entry and an empty
    // log gives an empty list. For example, "ShowWizard\nreleased\n" gives {"ShowWizard",
    // "released"}.
    for (size_t at = all.find('\n'); at != std::string::npos; at = all.find('\n', from)) {
        lines.push_back(all.substr(from, at - from));
        from = at + 1;
    }
    return lines;
}

// These answers hold for every wizard made afterwards, until they are set again.
void AnswerWizard(int show, const char16_t* templateName)
{
    auto answer = reinterpret_cast<void (*)(int, const char16_t*)>(
        GetProcAddress(LoadModule("QelWizardDouble.so"), "WizardDoubleAnswer"));
    answer(show, templateName);
}

// Names the double's call that returns E_FAIL from now on; null clears it.
void FailWizard(const char* call)
{
    auto fail = reinterpret_cast<void (*)(const char*)>(GetProcAddress(LoadModule("QelWizardDouble.so"), "WizardDoubleFail"));
    fail(call);
}

// Creates the key if it is missing and writes a string value. The byte count includes the
// terminator at two bytes per unit, so "0,0" is written as 8 bytes. An ASSERT failure returns from
// this helper before the value is written.
void SetText(HKEY root, const char16_t* key, const char16_t* name, const std::u16string& value)
{
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * 2));
    RegCloseKey(k);
}

std::u16string Wide(const fs::path& p) { return win::Utf8ToWide(p.string()); }

// An add-in connected to a word processor of the test's own, the user-templates folder in
// the test's folder.
class WizardCommandBase : public ::testing::Test {
protected:
    // Registration comes first because the add-in finds its texts through it. The user-templates
    // option must point into the test folder before the word processor session starts.
    // OnConnection then runs as for an add-in loaded after startup.
    void Connect()
    {
        // The add-in finds its texts through its own registration.
        ASSERT_HR(S_OK, CallEntry("TavWordAddin.so", "DllRegisterServer"));
        fs::create_directories(templates);
        SetText(HKEY_CURRENT_USER, u"Software\\Microsoft\\Office\\Word\\Options", u"UserTemplates", Wide(templates));
        w = std::make_unique<wordtest::WordSession>();
        ASSERT_HR(S_OK, com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                          reinterpret_cast<void**>(&addIn)));
        object = static_cast<CTavWordAddinObject*>(addIn.p);
        ASSERT_HR(S_OK, object->OnConnection(w->app().GetInterfacePtr(), ext_cm_AfterStartup, nullptr, &custom));
    }
    // Each step is guarded because a Connect that stopped early can leave any of these unset.
    // Quitting without saving keeps the test's documents from prompting.
    void TearDown() override
    {
        if (object) object->OnDisconnection(ext_dm_HostShutdown, &custom);
        object = nullptr;
        addIn.Release();
        if (w) {
            CComVariant save(static_cast<int>(wdDoNotSaveChanges));
            w->app()->Quit(&save, nullptr, nullptr);
        }
        w.reset();
    }
    // The command as the dispatcher runs it, and whether it let go of the busy flag.
    int Run()
    {
        // Every run is also checked to leave the busy flag down, whichever way it ended.
        const int result = WizardCommand(object);
        EXPECT_FALSE(object->IsBusy());
        return result;
    }

    qeltest::ScopedRegistry registry;
    qeltest::TempDir dir;
    // templates is initialised from dir, which must be declared before it because members
    // initialise in declaration order.
    fs::path templates = dir / "templates";
    std::unique_ptr<wordtest::WordSession> w;
    CComPtr<ITavWordAddinObject> addIn;
    CTavWordAddinObject* object = nullptr;
    // The custom array handed to OnConnection and OnDisconnection; it stays null here.
    SAFEARRAY* custom = nullptr;
};

class WizardCommandTest : public WizardCommandBase {
protected:
    // The double's answers, failure and log live in the loaded module and outlive a test. So each
    // test resets them after connecting and drops the calls logged so far. a.irw and a.dot exist
    // so that the dialog's must-exist rule lets them through.
    void SetUp() override
    {
        ASSERT_HR(S_OK, CallEntry("QelWizardDouble.so", "DllRegisterServer"));
        Connect();
        AnswerWizard(0, u"");
        FailWizard(nullptr);
        (void)WizardCalls();
        // The dialog takes only files that exist; what they hold is the wizard's business.
        for (const char* name : {"a.irw", "a.dot"}) std::ofstream(templates / name) << "x";
    }
    qeltest::StrictScript script;
};

// Both passes share one session; only the IR folder created on the second pass changes the
// dialog's initial folder.
TEST_F(WizardCommandTest, TheDialogOpensInTheIRSubfolderWhenThereIsOneAndCancelChangesNothing)
{
    for (const bool withIR : {false, true}) {
        SCOPED_TRACE(withIR ? "with IR" : "without IR");
        if (withIR) fs::create_directories(templates / "IR");
        FileRequest seen;
        script.openFile([&](const FileRequest& request) {
            seen = request;
            return FileAnswer::Cancel();
        });
        EXPECT_EQ(0, Run());
        EXPECT_EQ(Wide(withIR ? templates / "IR" : templates), seen.initialDir);
        ASSERT_FALSE(seen.filters.empty());
        EXPECT_EQ(u"*.dot;*.irw", seen.filters[0].second);
        // The filter index is 1-based, so 1 selects the first filter, the combined .dot/.irw
        // pattern.
        EXPECT_EQ(1u, seen.filterIndex);
        EXPECT_EQ(u"", seen.file);
        EXPECT_EQ(2048u, seen.bufferSize);
        EXPECT_EQ(static_cast<DWORD>(OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY),
                  seen.flags);
        // The owner must be the word processor's main window, found by its window class.
        EXPECT_EQ(FindWindowW(u"OpusApp", nullptr), seen.owner);
        EXPECT_EQ(Lines{}, WizardCalls());
        // Saved is compared against false, not true, since any nonzero value counts as saved.
        EXPECT_NE(VARIANT_FALSE, w->doc().GetSaved());
    }
}

// The open document is itself saved as the chosen template, so its full name equals the path
// exactly. The command refuses it with an information box that has no owner, returns 0 and makes
// no wizard.
TEST_F(WizardCommandTest, ATemplateOpenUnderTheSameNameIsRefusedButOneDifferingInCaseIsNot)
{
    const std::u16string path = Wide(templates / "Survey.dot");
    w->paragraph(u"Survey");
    w->doc().SaveAs(path, wdFormatTemplate);
    ASSERT_EQ(path, w->doc().GetFullName());

    script.openFile([&](const FileRequest&) { return FileAnswer::Path(path); });
    script.messageBox(IDOK);
    EXPECT_EQ(0, Run());
    ASSERT_EQ(1u, script.messageBoxes().size());
    const MessageBoxRecord& box = script.messageBoxes()[0];
    EXPECT_EQ(nullptr, box.owner);
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONINFORMATION), box.type);
    // The text and caption come from the add-in's resource module by id. The non-empty check below
    // keeps the test from passing when both sides load nothing.
    EXPECT_EQ(win::Utf8ToWide(LoadResText(object->ResModule(), 2358)), box.text);
    EXPECT_EQ(win::Utf8ToWide(LoadResText(object->ResModule(), 2367)), box.caption);
    EXPECT_FALSE(box.text.empty());
    // No wizard was made.
    EXPECT_EQ(Lines{}, WizardCalls());

    // The same letters in another case name another file here.
    std::ofstream(templates / "survey.dot") << "x";
    const std::u16string lower = Wide(templates / "survey.dot");
    script.openFile([&](const FileRequest&) { return FileAnswer::Path(lower); });
    // The box count stays at one: the lowercase file passes the check, and the double, answering 0
    // from SetUp, is released right after ShowWizard.
    EXPECT_EQ(0, Run());
    EXPECT_EQ(1u, script.messageBoxes().size());
    EXPECT_EQ((Lines{"WordApplication application", "ImportEnabled 0", "LoadTemplate \"" + win::WideToUtf8(lower) + "\" 0",
                     "ShowWizard", "released"}),
              WizardCalls());
}

// Each case marks the document saved first and expects it unsaved afterwards. The document count
// never changes, even in the finished case, because an empty template name builds nothing.
TEST_F(WizardCommandTest, TheWizardIsDrivenInOrderAndTheActiveDocumentMarkedChangedFirst)
{
    struct Case {
        const char* name;
        bool database;
        int show;  // ShowWizard's answer in its low 16 bits
        const char16_t* templateName;
        int result;
        Lines calls;
    };
    const std::string load = "LoadTemplate \"" + win::WideToUtf8(Wide(templates / "a.irw")) + "\" 0";
    // The double stores only the low 16 bits, so 1 stays 1 while -1 becomes 0xFFFF. Only -1 leads
    // to a TemplateName call and a result of 1.
    const Case cases[] = {
        {"cancelled", false, 0, u"", 0, {"WordApplication application", "ImportEnabled 0", load, "ShowWizard", "released"}},
        // Only the 16-bit true counts as finished.
        {"answer 1", false, 1, u"", 0, {"WordApplication application", "ImportEnabled 0", load, "ShowWizard", "released"}},
        {"finished without a template name", true, -1, u"", 1,
         {"WordApplication application", "ImportEnabled -1", load, "ShowWizard", "TemplateName", "released"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The key is set only in the last case and stays set, and there the wizard is given
        // ImportEnabled -1 instead of 0.
        if (c.database)
            SetText(HKEY_CURRENT_USER, u"Software\\VOKR Systems\\Zeltrava Database 99\\Settings", u"WindowPos", u"0,0");
        w->doc().PutSaved(VARIANT_TRUE);
        AnswerWizard(c.show, c.templateName);
        const long documents = w->app().GetDocuments().GetCount();
        script.openFile([&](const FileRequest&) { return FileAnswer::Path(Wide(templates / "a.irw")); });
        EXPECT_EQ(c.result, Run());
        EXPECT_EQ(c.calls, WizardCalls());
        EXPECT_EQ(VARIANT_FALSE, w->doc().GetSaved());
        EXPECT_EQ(documents, w->app().GetDocuments().GetCount()) << "nothing is built";
    }
}

TEST_F(WizardCommandTest, AFailingWizardCallEndsTheRunQuietlyWithNothingBuilt)
{
    // The wizard would finish with a template to build from: only the failure stops it.
    const std::u16string templ = Wide(templates / "a.dot");
    const std::string load = "LoadTemplate \"" + win::WideToUtf8(Wide(templates / "a.irw")) + "\" 0";
    const Lines start = {"WordApplication application", "ImportEnabled 0", load};
    // Each case fails one call; the log stops right after that call and then shows the release.
    // The three start lines are common to every case.
    const struct {
        const char* failing;
        Lines rest;
    } cases[] = {
        {"LoadTemplate", {"released"}},
        {"ShowWizard", {"ShowWizard", "released"}},
        {"TemplateName", {"ShowWizard", "TemplateName", "released"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        AnswerWizard(-1, templ.c_str());
        // Setting the failure again each pass replaces the previous case's failure, so only one
        // call fails per case.
        FailWizard(c.failing);
        w->doc().PutSaved(VARIANT_TRUE);
        const long documents = w->app().GetDocuments().GetCount();
        script.openFile([&](const FileRequest&) { return FileAnswer::Path(Wide(templates / "a.irw")); });
        EXPECT_EQ(0, Run());
        Lines calls = start;
        calls.insert(calls.end(), c.rest.begin(), c.rest.end());
        EXPECT_EQ(calls, WizardCalls());
        // Marked before the template was loaded; nothing built, nothing said.
        EXPECT_EQ(VARIANT_FALSE, w->doc().GetSaved());
        EXPECT_EQ(documents, w->app().GetDocuments().GetCount());
        EXPECT_TRUE(script.messageBoxes().empty());
    }
}

TEST_F(WizardCommandTest, WithoutADocumentABlankOneIsMadeAndMarkedChanged)
{
    // Closing the only document leaves the session with none.
    w->doc().Close(CComVariant(static_cast<int>(wdDoNotSaveChanges)));
    ASSERT_EQ(0, w->app().GetDocuments().GetCount());
    script.openFile([&](const FileRequest&) { return FileAnswer::Path(Wide(templates / "a.dot")); });
    EXPECT_EQ(0, Run());
    ASSERT_EQ(1, w->app().GetDocuments().GetCount());
    EXPECT_EQ(VARIANT_FALSE, w->app().GetActiveDocument().GetSaved());
    // Five calls: WordApplication, ImportEnabled, LoadTemplate, ShowWizard and released. There is
    // no TemplateName call because the double answers 0.
    EXPECT_EQ(5u, WizardCalls().size());
}

TEST_F(WizardCommandTest, CommandZeroOfTheBarsRunsIt)
{
    bool asked = false;
    script.openFile([&](const FileRequest&) {
        asked = true;
        return FileAnswer::Cancel();
    });
    // The bars' command reaches the same run; reaching the open dialog proves it, and Cancel ends
    // it.
    object->ExecCommand(tavaddin::CMD_WIZARD);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(object->IsBusy());
}

// A word processor whose add-in finds no wizard: its class is not registered.
class WizardCommandUnregistered : public WizardCommandBase {
protected:
    // The double is not registered here, so the wizard's program id resolves to no class.
    void SetUp() override
    {
        Connect();
        std::ofstream(templates / "a.dot") << "x";
    }
    qeltest::StrictScript script;
};

TEST_F(WizardCommandUnregistered, NoWizardEndsTheRunBeforeTheDocumentIsTouched)
{
    CLSID clsid{};
    ASSERT_NE(S_OK, CLSIDFromProgID(u"QelWizards.QelWordWizard.1", &clsid));
    w->doc().PutSaved(VARIANT_TRUE);
    const long documents = w->app().GetDocuments().GetCount();
    script.openFile([&](const FileRequest&) { return FileAnswer::Path(Wide(templates / "a.dot")); });
    // The run ends with 0 before the document is marked: it stays saved, no document is added and
    // no box is shown.
    EXPECT_EQ(0, Run());
    EXPECT_NE(VARIANT_FALSE, w->doc().GetSaved());
    EXPECT_EQ(documents, w->app().GetDocuments().GetCount());
    EXPECT_TRUE(script.messageBoxes().empty());
}

// ---- the whole road with the real wizard and builder -----------------------------------

class WizardCommandRoad : public WizardCommandBase {
protected:
    void SetUp() override
    {
        // The template servers and the real wizard are registered before connecting. TMPDIR points
        // at the test folder so temporary files land there; its old value is kept for TearDown.
        ASSERT_TRUE(wizardtest::RegisterTemplateServers());
        ASSERT_HR(S_OK, CallEntry("QelWizards.so", "DllRegisterServer"));
        if (const char* previous = std::getenv("TMPDIR")) previousTmp_ = previous;
        setenv("TMPDIR", dir.path().c_str(), 1);
        Connect();
    }
    void TearDown() override
    {
        // The base teardown runs first, so the session has quit while TMPDIR still points at the
        // test folder.
        WizardCommandBase::TearDown();
        if (previousTmp_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", previousTmp_.c_str(), 1);
    }
    // This is empty when TMPDIR was unset, and TearDown then removes the variable instead of
    // setting it to an empty value.
    std::string previousTmp_;
};

TEST_F(WizardCommandRoad, AWizardFileChosenACommentEditedFinishAndTheReportIsBuilt)
{
    // A cover and an inspection page whose viewer names a location.
    fs::create_directories(templates / "IR");
    wizardtest::TemplateBuilder b(templates / "IR");
    // Two pages split by a page break; the second has a viewer whose Location comment is Roof. The
    // image below carries Location=Garage and Note=dry.
    b.text(u"Cover").pageBreak().text(u"Inspection").viewer({{"Location", "Roof"}}).text(u"");
    const std::u16string templ = b.save("inspection.dot");
    const std::u16string image =
        wizardtest::WriteCommentedImage(dir.path(), {{"Location", "Garage"}, {"Note", "dry"}});

    // The wizard file: the inspection page with the image, written by a wizard of the
    // test's own.
    const std::u16string file = Wide(templates / "IR" / "inspection.irw");
    {
        // A real wizard, made directly rather than through the command, loads the template and
        // adds template page 1 as the first report row. It opens the image in that row's first IR
        // place and writes the wizard file the command will choose.
        CComPtr<IQelWordWizard2> author;
        ASSERT_HR(S_OK, com::Object<CQelWordWizard>::CreateInstance(IID_IQelWordWizard2,
                                                                     reinterpret_cast<void**>(&author)));
        ASSERT_HR(S_OK, author->put_WordApplication(w->app().GetInterfacePtr()));
        ASSERT_HR(S_OK, author->LoadTemplate(CComBSTR(templ.c_str()), FALSE));
        CWizardSheet* sheet = static_cast<CQelWordWizard*>(author.p)->Sheet();
        // AddPage must return 0 here, the index of the first row.
        ASSERT_EQ(1, sheet->ReportList().AddPage(*sheet->TemplatePage(1), true, false, false) + 1);
        sheet->ReportList().Row(0)->irImages.at(0)->Open(image, false, 0, 0, true);
        ASSERT_EQ(1, sheet->WriteWizardFile(file));
    }
    const long documents = w->app().GetDocuments().GetCount();

    // The builder's progress window pumps as often as it likes; everything else the user
    // meets is scripted.
    win::ui::Script script;
    // Only the progress window's own pumping is tolerated; any other unscripted interface event
    // fails the test.
    script.setFailureHandler([](const std::string& message) {
        if (message.find("pump of modeless dialog") == std::string::npos) ADD_FAILURE() << "user interface: " << message;
    });
    FileRequest seen;
    script.openFile([&](const FileRequest& request) {
        seen = request;
        return FileAnswer::Path(file);
    });
    script.sheet([&](Sheet& s) {
        // The test steps forward at most five times and then asserts it reached the comments page,
        // so a changed page order fails instead of looping.
        for (int i = 0; i < 5 && s.page().templateId() != IDD_WIZ_COMMENTS; ++i) s.next();
        win::ui::Dialog d = s.page();
        ASSERT_EQ(IDD_WIZ_COMMENTS, d.templateId());
        // The add-in's own handlers keep still while the wizard runs.
        EXPECT_TRUE(object->IsBusy());
        // One report page with one IR place: the image is the first cell.
        d.clickCell(IDC_CMT_REPORT_LIST, 0, 0);
        // The image's two comments: Location at row 0 and Note at row 1.
        ASSERT_EQ(2u, d.items(IDC_CMT_LIST).size());
        EXPECT_EQ(u"Note", d.cell(IDC_CMT_LIST, 1, 0));
        d.select(IDC_CMT_LIST, 1);
        // F2 opens the selected row for editing in place, the typed text replaces its value, and
        // Return commits it before Finish.
        d.key(IDC_CMT_LIST, VK_F2);
        d.typeFocused(u"wet corner");
        d.keyFocused(VK_RETURN);
        s.finish();
    });
    // A result of 1 means finished and built. The dialog opened in the IR subfolder because it
    // exists.
    EXPECT_EQ(1, Run());
    EXPECT_EQ(Wide(templates / "IR"), seen.initialDir);

    ASSERT_EQ(documents + 1, w->app().GetDocuments().GetCount());
    const std::string report = buildtest::ReportDump(w->app().GetActiveDocument()).Text();
    // The edited note must sit beside the image's location and the old value must be gone. The
    // page's text shows that the template page was used.
    EXPECT_NE(std::string::npos, report.find("Location=Garage Note=wet corner]")) << report;
    EXPECT_EQ(std::string::npos, report.find("Note=dry")) << report;
    EXPECT_NE(std::string::npos, report.find("Inspection")) << report;
}

// A plain text file passes the dialog, but the real wizard cannot load it. The run returns 0 and
// adds no document, and every unscripted event recorded must be a message box.
TEST_F(WizardCommandRoad, AFileTheWizardCannotReadEndsTheRunWithoutAWizardShown)
{
    const fs::path notes = templates / "notes.txt";
    std::ofstream(notes) << "not a template";
    const long documents = w->app().GetDocuments().GetCount();
    std::vector<std::string> failures;
    win::ui::Script script;
    script.setFailureHandler([&](const std::string& message) { failures.push_back(message); });
    script.openFile([&](const FileRequest&) { return FileAnswer::Path(Wide(notes)); });
    EXPECT_EQ(0, Run());
    EXPECT_EQ(documents, w->app().GetDocuments().GetCount());
    // What the wizard says about the file is its own business; its sheet never opens.
    for (const std::string& f : failures) EXPECT_NE(std::string::npos, f.find("message box")) << f;
}

}  // namespace
