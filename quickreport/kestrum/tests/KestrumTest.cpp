// Kestrum run as its user would: the main window's loop under a script that types, chooses
// menu commands and keys, and answers the file dialogs and questions the commands bring.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ChooserFile.h"
#include "FormMain.h"
#include "LayerCalls.h"
#include "com/combase.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/commdlg.h"
#include "win/file.h"
#include "win/icon.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/shell.h"
#include "win/text.h"
#include "win/version.h"
#include "word/wrappers.h"

namespace {

using namespace kestrum;
using win::ui::FileAnswer;
using win::ui::FileRequest;

// Loads the module from the test binaries folder, calls its DllRegisterServer export and frees it
// again; CO_E_DLLNOTFOUND when it will not load, CO_E_ERRORINDLL when the export is absent,
// otherwise the export's own result.
HRESULT RegisterModule(const char* file)
{
    const std::u16string path = win::Utf8ToWide((qeltest::BinDir() / file).string());
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) return CO_E_DLLNOTFOUND;
    auto reg = reinterpret_cast<DllRegisterServerProc>(GetProcAddress(module, "DllRegisterServer"));
    const HRESULT hr = reg ? reg() : CO_E_ERRORINDLL;
    FreeLibrary(module);
    return hr;
}

// Whole file as raw bytes; a missing file reads as an empty string.
std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const std::filesystem::path& path, std::string_view text)
{
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Captions longer than 511 characters come back cut.
std::u16string Caption(HWND hwnd)
{
    char16_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    return text;
}

// Sets the word processor's UserTemplates value for the current user, the folder the Browse tests
// expect to be reported. The size counts the terminating NUL in bytes: a 6-character folder takes
// 14.
void SetUserTemplates(const std::u16string& folder)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Office\\Word\\Options", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, u"UserTemplates", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
}

class Kestrum : public ::testing::Test {
protected:
    // Registers both modules once for the whole suite; SetUp then fails each test with a message
    // when that did not work.
    static void SetUpTestSuite()
    {
        registered_ = SUCCEEDED(RegisterModule("ComDlg32.so")) && SUCCEEDED(RegisterModule("QelWord.so"));
    }
    void SetUp() override
    {
        ASSERT_TRUE(registered_) << "the common-dialog control and the word processor could not be registered";
        // Save As and Open propose this folder, so every test needs a real one.
        desktop = DesktopFolder();
        ASSERT_FALSE(desktop.empty());
    }
    // A write failure armed but never hit would otherwise reach the next test.
    void TearDown() override { win::ClearWriteFailures(); }

    // The main window as a script step sees it.
    win::ui::Dialog Window() const { return win::ui::Dialog(form.hwnd()); }
    // Fails the test when the command cannot be chosen from the window's menu.
    void Command(UINT id) const { EXPECT_TRUE(win::ui::ChooseMenuCommand(form.hwnd(), id)); }
    std::u16string OnDesktop(const std::u16string& name) const { return desktop + u"/" + name; }
    std::filesystem::path DesktopPath(const std::string& name) const
    {
        // The desktop string is UTF-16; it is turned into UTF-8 to build a filesystem path.
        return std::filesystem::path(win::WideToUtf8(desktop)) / name;
    }
    // The loop until the window has closed; fails the test when it does not end.
    void RunToEnd()
    {
        EXPECT_EQ(form.Run(), 0);
        // IsWindow being false confirms the window was destroyed, not just hidden.
        EXPECT_FALSE(IsWindow(form.hwnd()));
        // A step left over means the program skipped a dialog or question the test expected.
        EXPECT_EQ(script.stepsLeft(), 0u);
    }

    // Shared by all tests of the suite and set only in SetUpTestSuite.
    static inline bool registered_ = false;
    qeltest::TempDir dir;
    std::u16string desktop;
    qeltest::StrictScript script;
    // Declared last, so it is destroyed before the script, the desktop string and the temporary
    // folder.
    FormMain form;
};

TEST_F(Kestrum, StartedWithAQuotedPathShowsTheFileAndItsTitle)
{
    // The path splits at its last slash into folder "/srv/t" and name "Plant.dot".
    WriteText(dir / "plant.ksm", "Word\r\nTemplate=/srv/t/Plant.dot\r\n");
    // The surrounding quotes are removed before reading; the caption shows the file title without
    // extension, whereas a file saved or opened later shows its full name, as the Save As and Open
    // tests check.
    ASSERT_TRUE(form.Load(u"\"" + dir.wide("plant.ksm") + u"\""));
    EXPECT_EQ(form.TemplateName(), u"Plant.dot");
    EXPECT_EQ(form.TemplateFolder(), u"/srv/t");
    EXPECT_EQ(form.FilePath(), dir.wide("plant.ksm"));
    EXPECT_FALSE(form.Changed()) << "loading a file is no change";
    EXPECT_EQ(Caption(form.hwnd()), u"plant - Kestrum");
    // Nothing changed: Exit closes without a question.
    script.idle([&] { Command(ID_MENUFILEEXIT); });
    RunToEnd();
}

TEST_F(Kestrum, StartedWithAFileThatCannotBeReadSaysSoAndStartsANewFile)
{
    script.messageBox([&](const win::ui::MessageBoxRecord& box) {
        // The message comes from the string resources, with the program name as caption and only
        // an OK button.
        EXPECT_EQ(box.text, LoadResString(nullptr, IDS_CANNOT_READ));
        EXPECT_EQ(box.caption, u"Kestrum");
        EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
        return IDOK;
    });
    // Load still succeeds after the message, leaving an untitled new file.
    ASSERT_TRUE(form.Load(dir.wide("missing.ksm")));
    EXPECT_EQ(form.FilePath(), u"");
    EXPECT_EQ(form.TemplateName(), u"");
    EXPECT_EQ(Caption(form.hwnd()), u"Untitled - Kestrum");
    script.idle([&] { Window().close(); });
    RunToEnd();
}

TEST_F(Kestrum, ShortFileNamesShowWholeInTheCaption)
{
    // FileTitleOf keeps the part after the last slash or backslash less its extension: "/d/.ksm"
    // leaves nothing, while names without an extension such as "abc" or "ab" stay whole.
    EXPECT_EQ(FileTitleOf(u"/d/plant.ksm"), u"plant");
    EXPECT_EQ(FileTitleOf(u"C:\\d\\a.ksm"), u"a");
    EXPECT_EQ(FileTitleOf(u"/d/.ksm"), u"");
    EXPECT_EQ(FileTitleOf(u"/d/abc"), u"abc");
    EXPECT_EQ(FileTitleOf(u"ab"), u"ab");
}

TEST_F(Kestrum, SaveAsProposesTheTemplateNameOnTheDesktopAndAppendsTheExtensionAfterAsking)
{
    // An existing plant.ksm on the desktop makes the program's own replace question appear.
    WriteText(DesktopPath("plant.ksm"), "old");
    ASSERT_TRUE(form.Load(u""));
    script.idle([&] { Window().type(IDC_TXTTEMPLATE, u"Report.dot"); })
        .idle([&] {
            // Typing into the edit marks the form changed.
            EXPECT_TRUE(form.Changed());
            Command(ID_MENUFILESAVEAS);
        })
        .saveFile([&](const FileRequest& r) {
            EXPECT_EQ(r.owner, form.hwnd());
            EXPECT_EQ(r.title, u"Save");
            EXPECT_EQ(r.initialDir, desktop);
            // The proposed name is the template name less its extension, "Report" from
            // "Report.dot".
            EXPECT_EQ(r.file, u"Report");
            using Pair = std::pair<std::u16string, std::u16string>;
            EXPECT_EQ(r.filters, (std::vector<Pair>{{u"KSM Files (*.ksm)", u"*.ksm"}}));
            const DWORD expected = OFN_HIDEREADONLY | OFN_EXPLORER | OFN_LONGNAMES | OFN_PATHMUSTEXIST |
                                   OFN_FILEMUSTEXIST | OFN_OVERWRITEPROMPT;
            EXPECT_EQ(r.flags, expected);
            // One path's worth of buffer: Save As never allows multiple selection.
            EXPECT_EQ(r.bufferSize, 261u);
            // The answer lacks the extension, so the program appends .ksm and, since the dialog's
            // prompt only saw "plant", asks about replacing the file itself.
            return FileAnswer::Path(OnDesktop(u"plant"));
        })
        .messageBox([&](const win::ui::MessageBoxRecord& box) {
            EXPECT_EQ(box.text, OnDesktop(u"plant.ksm") + u" already exists.\nDo you want to replace it?");
            EXPECT_EQ(box.caption, u"Kestrum");
            EXPECT_EQ(box.type, static_cast<UINT>(MB_YESNO));
            return IDYES;
        })
        .idle([&] {
            // Only a name was typed, so the folder is empty and the writer puts just the slash
            // before the name.
            EXPECT_EQ(FileText(DesktopPath("plant.ksm")), "Word\r\nTemplate=/Report.dot\r\n");
            EXPECT_EQ(form.FilePath(), OnDesktop(u"plant.ksm"));
            EXPECT_FALSE(form.Changed());
            EXPECT_EQ(Caption(form.hwnd()), u"plant.ksm - Kestrum");
            // Saved again: no dialog, the same file.
            Window().setText(IDC_TXTTEMPLATE, u"Other.dot");
            // Ctrl+S with a file path saves straight to it; no save dialog is scripted for it.
            win::ui::PostKey('S', FCONTROL);
        })
        .idle([&] {
            EXPECT_EQ(FileText(DesktopPath("plant.ksm")), "Word\r\nTemplate=/Other.dot\r\n");
            EXPECT_FALSE(form.Changed());
            Command(ID_MENUFILEEXIT);
        });
    RunToEnd();
}

TEST_F(Kestrum, ANameTypedWithTheExtensionIsSavedAsTypedAfterTheDialogsOwnQuestion)
{
    // An existing site.ksm makes the scripted dialog raise its own replace question.
    WriteText(DesktopPath("site.ksm"), "old");
    ASSERT_TRUE(form.Load(u""));
    script.idle([&] {
              Window().setText(IDC_TXTTEMPLATE, u"Plant.dot");
              Command(ID_MENUFILESAVEAS);
          })
        .saveFile([&](const FileRequest&) { return FileAnswer::Path(OnDesktop(u"site.ksm")); })
        .messageBox(IDYES)  // the dialog's own: the file exists
        .idle([&] {
            // Only the scripted box counts: with the extension typed, the program adds no question
            // of its own.
            EXPECT_EQ(script.messageBoxes().size(), 1u);
            EXPECT_EQ(FileText(DesktopPath("site.ksm")), "Word\r\nTemplate=/Plant.dot\r\n");
            // No second extension is appended to a name that already ends in .ksm.
            EXPECT_FALSE(std::filesystem::exists(DesktopPath("site.ksm.ksm")));
            EXPECT_EQ(Caption(form.hwnd()), u"site.ksm - Kestrum");
            Command(ID_MENUFILESAVEAS);
        })
        .saveFile([&](const FileRequest& r) {
            EXPECT_EQ(r.file, OnDesktop(u"site.ksm")) << "with a file, Save As proposes its path";
            return FileAnswer::Cancel();
        })
        .idle([&] { Command(ID_MENUFILEEXIT); });
    RunToEnd();
}

TEST_F(Kestrum, AnsweringNoToReplacingOrCancellingTheDialogSavesNothing)
{
    WriteText(DesktopPath("plant.ksm"), "old");
    ASSERT_TRUE(form.Load(u""));
    script.idle([&] {
              Window().setText(IDC_TXTTEMPLATE, u"Report.dot");
              Command(ID_MENUFILESAVEAS);
          })
        .saveFile([&](const FileRequest&) { return FileAnswer::Path(OnDesktop(u"plant")); })
        .messageBox(IDNO)
        .idle([&] {
            EXPECT_EQ(FileText(DesktopPath("plant.ksm")), "old");
            EXPECT_TRUE(form.Changed());
            // Declining the replacement keeps the form untitled and changed.
            EXPECT_EQ(form.FilePath(), u"");
            Command(ID_MENUFILESAVE);  // no file yet: Save As
        })
        .saveFile([&](const FileRequest&) { return FileAnswer::Cancel(); })
        .idle([&] {
            // A cancelled Save As leaves the form changed.
            EXPECT_TRUE(form.Changed());
            Command(ID_MENUFILEEXIT);
        })
        .messageBox(IDNO);  // the close check: leave without saving
    RunToEnd();
}

TEST_F(Kestrum, AFourCharacterTemplateNameCannotBeSavedAndTheWindowStaysUntilNo)
{
    ASSERT_TRUE(form.Load(u""));
    // Setting a four-character name and choosing Save As must open nothing, as no dialog or
    // message is scripted before the close; the close question then repeats until No.
    script.idle([&] {
              Window().setText(IDC_TXTTEMPLATE, u"a.dt");
              Command(ID_MENUFILESAVEAS);  // nothing at all: no dialog, no message
          })
        .idle([&] { Window().close(); })
        .messageBox([&](const win::ui::MessageBoxRecord& box) {
            EXPECT_EQ(box.text, LoadResString(nullptr, IDS_SAVE_CHANGES));
            EXPECT_EQ(box.type, static_cast<UINT>(MB_YESNOCANCEL));
            return IDYES;  // the save does nothing, so the window stays
        })
        .idle([&] {
            EXPECT_TRUE(IsWindow(form.hwnd()));
            Window().close();
        })
        .messageBox(IDCANCEL)
        .idle([&] {
            EXPECT_TRUE(IsWindow(form.hwnd()));
            Window().close();
        })
        .messageBox(IDNO);
    RunToEnd();
}

TEST_F(Kestrum, NewAsksAboutChangesAndKeepsTheTemplateFolder)
{
    WriteText(dir / "plant.ksm", "Word\r\nTemplate=/srv/t/Plant.dot\r\n");
    ASSERT_TRUE(form.Load(dir.wide("plant.ksm")));
    script.idle([&] {
              Window().setText(IDC_TXTTEMPLATE, u"Changed.dot");
              win::ui::PostKey('N', FCONTROL);
          })
        .messageBox(IDCANCEL)
        .idle([&] {
            // Cancel leaves the changed name and the file path in place.
            EXPECT_EQ(form.TemplateName(), u"Changed.dot");
            EXPECT_EQ(form.FilePath(), dir.wide("plant.ksm"));
            Command(ID_MENUFILENEW);
        })
        .messageBox(IDNO)
        .idle([&] {
            EXPECT_EQ(form.TemplateName(), u"");
            EXPECT_EQ(form.FilePath(), u"");
            // New clears name, path and changed flag but keeps the template folder, and the file
            // on disk stays as loaded.
            EXPECT_EQ(form.TemplateFolder(), u"/srv/t");
            EXPECT_FALSE(form.Changed());
            EXPECT_EQ(Caption(form.hwnd()), u"Untitled - Kestrum");
            EXPECT_EQ(FileText(dir / "plant.ksm"), "Word\r\nTemplate=/srv/t/Plant.dot\r\n");
            Window().setText(IDC_TXTTEMPLATE, u"Third.dot");
            Command(ID_MENUFILENEW);
        })
        .messageBox(IDYES)  // save first: no file yet, so Save As, which is cancelled
        .saveFile([&](const FileRequest&) { return FileAnswer::Cancel(); })
        .idle([&] {
            EXPECT_EQ(form.TemplateName(), u"Third.dot") << "a save that did not happen stops New";
            Command(ID_MENUFILEEXIT);
        })
        .messageBox(IDNO);
    RunToEnd();
}

TEST_F(Kestrum, OpenGivesUpUnsavedChangesWithoutAskingAndSaysWhenAFileCannotBeRead)
{
    WriteText(DesktopPath("hall.ksm"), "Word\r\nTemplate=/srv/t/Hall.dot\r\n");
    // A folder named like a chooser file gives a path the dialog returns but that cannot be read.
    std::filesystem::create_directory(DesktopPath("folder.ksm"));
    WriteText(DesktopPath("word-only.ksm"), "Word\r\n");
    ASSERT_TRUE(form.Load(u""));
    script.idle([&] {
              Window().setText(IDC_TXTTEMPLATE, u"Unsaved.dot");
              win::ui::PostKey('O', FCONTROL);
          })
        .openFile([&](const FileRequest& r) {
            // Open starts on the desktop with the chooser-file filter.
            EXPECT_EQ(r.initialDir, desktop);
            EXPECT_EQ(r.title, u"Open");
            using Pair = std::pair<std::u16string, std::u16string>;
            EXPECT_EQ(r.filters, (std::vector<Pair>{{u"KSM Files (*.ksm)", u"*.ksm"}}));
            return FileAnswer::Path(OnDesktop(u"hall.ksm"));
        })
        .idle([&] {
            // No message box was shown before the open dialog, although the template had been
            // changed.
            EXPECT_TRUE(script.messageBoxes().empty());
            EXPECT_EQ(form.TemplateName(), u"Hall.dot");
            EXPECT_EQ(form.TemplateFolder(), u"/srv/t");
            EXPECT_FALSE(form.Changed());
            EXPECT_EQ(Caption(form.hwnd()), u"hall.ksm - Kestrum");
            Command(ID_MENUFILEOPEN);
        })
        .openFile([&](const FileRequest&) { return FileAnswer::Path(OnDesktop(u"folder.ksm")); })
        .messageBox([&](const win::ui::MessageBoxRecord& box) {
            EXPECT_EQ(box.text, LoadResString(nullptr, IDS_CANNOT_READ));
            EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
            return IDOK;
        })
        .idle([&] {
            // After the failed read the path already names the chosen folder, while the template
            // and caption keep the last good file.
            EXPECT_EQ(form.FilePath(), OnDesktop(u"folder.ksm"));
            EXPECT_EQ(form.TemplateName(), u"Hall.dot");
            EXPECT_EQ(Caption(form.hwnd()), u"hall.ksm - Kestrum");
            Command(ID_MENUFILEOPEN);
        })
        .openFile([&](const FileRequest&) { return FileAnswer::Cancel(); })
        .idle([&] {
            // A cancelled Open changes nothing.
            EXPECT_EQ(form.FilePath(), OnDesktop(u"folder.ksm"));
            Command(ID_MENUFILEOPEN);
        })
        .openFile([&](const FileRequest&) { return FileAnswer::Path(OnDesktop(u"word-only.ksm")); })
        .idle([&] {
            // A file without a template line leaves the template as it was.
            EXPECT_EQ(form.TemplateName(), u"Hall.dot");
            EXPECT_EQ(form.TemplateFolder(), u"/srv/t");
            // The path and caption still move to the file that was read.
            EXPECT_EQ(form.FilePath(), OnDesktop(u"word-only.ksm"));
            EXPECT_EQ(Caption(form.hwnd()), u"word-only.ksm - Kestrum");
            Command(ID_MENUFILEEXIT);
        });
    RunToEnd();
}

TEST_F(Kestrum, AFailedWriteKeepsTheChangedFlagAndTheOldFile)
{
    const std::string old = "Word\r\nTemplate=/srv/t/Plant.dot\r\n";
    WriteText(dir / "plant.ksm", old);
    ASSERT_TRUE(form.Load(dir.wide("plant.ksm")));
    script.idle([&] {
              Window().setText(IDC_TXTTEMPLATE, u"New.dot");
              // Arming the folder makes the write of a new file beside plant.ksm fail, as in the
              // chooser-file writer tests.
              win::FailNextWrite(win::Utf8ToWide(dir.path().string()), ERROR_ACCESS_DENIED);
              win::ui::PostKey('S', FCONTROL);
          })
        .messageBox([&](const win::ui::MessageBoxRecord& box) {
            EXPECT_EQ(box.text, u"The file " + dir.wide("plant.ksm") + u" cannot be saved. Your changes are kept.");
            EXPECT_EQ(box.caption, u"Kestrum");
            return IDOK;
        })
        .idle([&] {
            // Changed stays set and the old bytes remain, so nothing was lost.
            EXPECT_TRUE(form.Changed());
            EXPECT_EQ(FileText(dir / "plant.ksm"), old);
            // This time the failure is armed on the file itself, for the save that the close
            // question starts.
            win::FailNextWrite(dir.wide("plant.ksm"), ERROR_ACCESS_DENIED);
            Window().close();
        })
        .messageBox(IDYES)  // save and close: the save fails, so the window stays
        .messageBox(IDOK)
        .idle([&] {
            EXPECT_TRUE(IsWindow(form.hwnd()));
            EXPECT_TRUE(form.Changed());
            EXPECT_EQ(FileText(dir / "plant.ksm"), old);
            Window().close();
        })
        .messageBox(IDYES);  // now it saves, and the window closes
    RunToEnd();
    // The last save wrote the new template to the same file.
    EXPECT_EQ(FileText(dir / "plant.ksm"), "Word\r\nTemplate=/srv/t/New.dot\r\n");
}

TEST_F(Kestrum, BrowseWithoutARunningWordProcessorStartsOneOnceAndQuitsIt)
{
    qeltest::TempDir templates;
    const std::u16string folder = win::Utf8ToWide(templates.path().string());
    WriteText(templates / "Report.dot", "dot");
    SetUserTemplates(folder);
    ASSERT_TRUE(form.Load(u""));
    script.idle([&] { Window().click(IDC_CMDBROWSE); })
        .openFile([&](const FileRequest& r) {
            EXPECT_EQ(r.title, u"Choose a Report Template");
            EXPECT_EQ(r.initialDir, folder);
            using Pair = std::pair<std::u16string, std::u16string>;
            EXPECT_EQ(r.filters, (std::vector<Pair>{{u"Template files (*.dot)", u"*.dot"}}));
            // The template dialog asks for an existing path and file and has no overwrite prompt.
            EXPECT_EQ(r.flags, OFN_HIDEREADONLY | OFN_EXPLORER | OFN_LONGNAMES | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
            return FileAnswer::Cancel();
        })
        .idle([&] {
            // The flag is set after the first Browse found no running word processor.
            EXPECT_TRUE(form.FolderFromStartedWord());
            EXPECT_EQ(form.TemplateFolder(), folder) << "a cancelled Browse keeps the folder asked of Word";
            // No window of the word processor's class may remain after Browse.
            EXPECT_EQ(FindWindowW(u"OpusApp", nullptr), nullptr) << "the word processor it started is gone";
            // Changing the registry now must not move the next dialog: the folder is kept from the
            // first ask.
            SetUserTemplates(u"/elsewhere");
            Window().click(IDC_CMDBROWSE);
        })
        .openFile([&](const FileRequest& r) {
            EXPECT_EQ(r.initialDir, folder) << "Word is not started again";
            // Choosing the file sets the name and folder from the full path.
            return FileAnswer::Path(win::Utf8ToWide((templates / "Report.dot").string()));
        })
        .idle([&] {
            EXPECT_EQ(form.TemplateName(), u"Report.dot");
            EXPECT_EQ(form.TemplateFolder(), folder);
            // A chosen template counts as a change, hence the close question answered No.
            EXPECT_TRUE(form.Changed());
            Command(ID_MENUFILEEXIT);
        })
        .messageBox(IDNO);
    RunToEnd();
}

TEST_F(Kestrum, BrowseAsksARunningWordProcessorEveryTimeAndLeavesItRunning)
{
    SetUserTemplates(u"/first");
    CLSID clsid{};
    // Starts the word processor here, before Kestrum, so Browse finds it running.
    ASSERT_HR(S_OK, CLSIDFromProgID(u"Word.Application", &clsid));
    CComPtr<Word::_Application> word;
    ASSERT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_ALL, Word::IID__Application, reinterpret_cast<void**>(&word)));
    const HWND opus = FindWindowW(u"OpusApp", nullptr);
    ASSERT_NE(opus, nullptr);
    SendMessageW(opus, WM_USER + 18, 0, 0);
    ASSERT_TRUE(form.Load(u""));
    script.idle([&] { Window().click(IDC_CMDBROWSE); })
        .openFile([&](const FileRequest& r) {
            // Each Browse reads the folder afresh from the running word processor, /first then
            // /second.
            EXPECT_EQ(r.initialDir, u"/first");
            return FileAnswer::Cancel();
        })
        .idle([&] {
            SetUserTemplates(u"/second");
            Window().click(IDC_CMDBROWSE);
        })
        .openFile([&](const FileRequest& r) {
            EXPECT_EQ(r.initialDir, u"/second");
            return FileAnswer::Cancel();
        })
        .idle([&] {
            // With a word processor already running the flag stays clear and that process is left
            // alive.
            EXPECT_FALSE(form.FolderFromStartedWord());
            CComPtr<IUnknown> running;
            EXPECT_HR(S_OK, GetActiveObject(clsid, nullptr, &running));  // the user's word processor still runs
            Command(ID_MENUFILEEXIT);
        });
    RunToEnd();
    // The test quits the word processor it started, passing missing for each optional argument.
    CComVariant missing = Word::vtMissing();
    word->Quit(&missing, &missing, &missing);
}

TEST_F(Kestrum, BrowseWithoutAWordProcessorOpensInTheFolderHeldSoFar)
{
    // No word processor registered at all.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Word.Application");
    ASSERT_TRUE(form.Load(u""));
    script.idle([&] { Window().click(IDC_CMDBROWSE); })
        .openFile([&](const FileRequest& r) {
            // With nothing to ask, the dialog opens in the folder held so far, still empty for a
            // new file.
            EXPECT_EQ(r.initialDir, u"");
            return FileAnswer::Cancel();
        })
        .idle([&] {
            // The flag is set here too, as after a first Browse with no running word processor.
            EXPECT_TRUE(form.FolderFromStartedWord());
            Command(ID_MENUFILEEXIT);
        });
    RunToEnd();
}

TEST_F(Kestrum, MenusAndLabelsComeFromTheResourceLibrary)
{
    ASSERT_TRUE(form.Load(u""));
    const HMENU bar = GetMenu(form.hwnd());
    ASSERT_NE(bar, nullptr);
    // Reads one menu item's text, cut at 127 characters.
    auto text = [](HMENU menu, UINT item, UINT flags) {
        char16_t buffer[128] = {};
        GetMenuStringW(menu, item, buffer, 128, flags);
        return std::u16string(buffer);
    };
    EXPECT_EQ(text(bar, 0, MF_BYPOSITION), LoadResString(nullptr, IDS_FILE));
    EXPECT_EQ(text(bar, 1, MF_BYPOSITION), LoadResString(nullptr, IDS_HELP));
    // Shortcut items carry the key after a tab.
    EXPECT_EQ(text(bar, ID_MENUFILENEW, MF_BYCOMMAND), LoadResString(nullptr, IDS_NEW) + u"\tCtrl+N");
    EXPECT_EQ(text(bar, ID_MENUFILEOPEN, MF_BYCOMMAND), LoadResString(nullptr, IDS_OPEN) + u"\tCtrl+O");
    EXPECT_EQ(text(bar, ID_MENUFILESAVE, MF_BYCOMMAND), LoadResString(nullptr, IDS_SAVE) + u"\tCtrl+S");
    EXPECT_EQ(text(bar, ID_MENUFILESAVEAS, MF_BYCOMMAND), LoadResString(nullptr, IDS_SAVE_AS));
    EXPECT_EQ(text(bar, ID_MENUFILEEXIT, MF_BYCOMMAND), LoadResString(nullptr, IDS_EXIT));
    EXPECT_EQ(text(bar, ID_MENUHELPABOUT, MF_BYCOMMAND), LoadResString(nullptr, IDS_ABOUT));
    // Five commands and the separator at position 4 make the six File items.
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(bar, 0)), 6);
    EXPECT_NE(GetMenuState(GetSubMenu(bar, 0), 4, MF_BYPOSITION) & MF_SEPARATOR, 0u);
    EXPECT_EQ(Window().text(IDC_LBLTEMPLATE), LoadResString(nullptr, IDS_LABEL));
    EXPECT_EQ(Window().text(IDC_CMDBROWSE), u"&Browse...");
    EXPECT_EQ(Caption(form.hwnd()), u"Untitled - Kestrum");
    // The window's client area is 4680 x 795 twips, the controls in their places.
    RECT client{};
    GetClientRect(form.hwnd(), &client);
    // At 15 twips a pixel, 4680 x 795 twips is 312 x 53 pixels.
    EXPECT_EQ(client.right - client.left, 312);
    EXPECT_EQ(client.bottom - client.top, 53);
    RECT edit{};
    GetWindowRect(GetDlgItem(form.hwnd(), IDC_TXTTEMPLATE), &edit);
    EXPECT_EQ(edit.right - edit.left, 201);
    script.idle([&] { Window().close(); });
    RunToEnd();
}

TEST_F(Kestrum, TheAboutWindowShowsTitleVersionAndDescription)
{
    ASSERT_TRUE(form.Load(u""));
    script.idle([&] { Command(ID_MENUHELPABOUT); })
        .dialog(kAboutTemplate,
                [&](win::ui::Dialog& about) {
                    EXPECT_EQ(about.owner(), form.hwnd());
                    EXPECT_EQ(about.caption(), u"About Kestrum");
                    EXPECT_EQ(about.text(IDC_LBLTITLE), u"Kestrum");
                    EXPECT_EQ(about.text(IDC_LBLVERSION), u"Version 7.0.4");
                    EXPECT_EQ(about.text(IDC_LBLDESCRIPTION), LoadResString(nullptr, IDS_DESCRIPTION));
                    EXPECT_NE(SendMessageW(about.item(IDC_PICICON), STM_GETICON, 0, 0), 0);
                    RECT client{};
                    GetClientRect(about.hwnd(), &client);
                    EXPECT_EQ(client.right - client.left, 391);
                    EXPECT_EQ(client.bottom - client.top, 210);
                    about.escape();  // OK is the cancel button too
                })
        .idle([&] { Command(ID_MENUFILEEXIT); });
    RunToEnd();
}


// On a null font the test fails and a zeroed record comes back, so the face-name checks fail too
// rather than crash.
LOGFONTW FontInfo(HFONT font)
{
    LOGFONTW lf{};
    EXPECT_NE(font, nullptr);
    if (font) {
        EXPECT_GT(GetObjectW(font, sizeof lf, &lf), 0);
    }
    return lf;
}

TEST_F(Kestrum, OnAJapaneseSystemTheWindowAndBrowseFontsAreTheJapaneseFont)
{
    // The expected Japanese face name, as UTF-16 escapes.
    const std::u16string japanese = u"\xFF2D\xFF33\x0020\xFF30\x30B4\x30B7\x30C3\x30AF";
    // Sets the locale id the form will find to 1041, the Japanese one.
    win::SetUserDefaultLCID(1041);
    ASSERT_TRUE(form.Load(u""));
    // Both the form's font and the Browse button's must be the Japanese face at 12 pixels high;
    // the label keeps MS Sans Serif.
    for (HFONT font : {form.Font(), reinterpret_cast<HFONT>(SendDlgItemMessageW(form.hwnd(), IDC_CMDBROWSE, WM_GETFONT, 0, 0))}) {
        const LOGFONTW lf = FontInfo(font);
        EXPECT_EQ(std::u16string(lf.lfFaceName), japanese);
        EXPECT_EQ(lf.lfCharSet, SHIFTJIS_CHARSET);
        // 9 points at 96 dots per inch is 12 pixels, stored as a negative character height.
        EXPECT_EQ(lf.lfHeight, -12);  // 9 points
    }
    EXPECT_EQ(std::u16string(FontInfo(reinterpret_cast<HFONT>(SendDlgItemMessageW(form.hwnd(), IDC_LBLTEMPLATE, WM_GETFONT, 0, 0))).lfFaceName),
              u"MS Sans Serif");
    EXPECT_EQ(Window().text(IDC_CMDBROWSE), LoadResString(nullptr, IDS_BROWSE)) << "the texts come as before";
    script.idle([&] { Command(ID_MENUHELPABOUT); })
        .dialog(kAboutTemplate,
                [&](win::ui::Dialog& about) {
                    // In the About window only version and description switch face; the title
                    // keeps MS Sans Serif.
                    for (int id : {IDC_LBLVERSION, IDC_LBLDESCRIPTION})
                        EXPECT_EQ(std::u16string(FontInfo(reinterpret_cast<HFONT>(SendMessageW(about.item(id), WM_GETFONT, 0, 0))).lfFaceName),
                                  japanese);
                    EXPECT_EQ(std::u16string(FontInfo(reinterpret_cast<HFONT>(SendMessageW(about.item(IDC_LBLTITLE), WM_GETFONT, 0, 0))).lfFaceName),
                              u"MS Sans Serif");
                    // Here OK is clicked rather than Escape pressed.
                    about.click(IDOK);
                })
        .idle([&] { Command(ID_MENUFILEEXIT); });
    RunToEnd();
    // Puts the default back for the following tests.
    win::SetUserDefaultLCID(0);
}

TEST_F(Kestrum, WithoutTheResourceLibraryTheDesignTextsStayAndLaterTextsAreEmpty)
{
    qeltest::TempDir nowhere;
    // With the module folder set to an empty directory, no resource library is found there.
    win::SetBareModuleFolder(win::Utf8ToWide(nowhere.path().string()));
    ASSERT_TRUE(form.Load(u""));
    EXPECT_EQ(Caption(form.hwnd()), u"Kestrum");
    EXPECT_EQ(Window().text(IDC_LBLTEMPLATE), u"&Use this template when creating the report:");
    EXPECT_EQ(Window().text(IDC_CMDBROWSE), u"&Browse...");
    char16_t item[64] = {};
    GetMenuStringW(GetMenu(form.hwnd()), ID_MENUFILESAVEAS, item, 64, MF_BYCOMMAND);
    EXPECT_EQ(std::u16string(item), u"Save &As...");
    script.idle([&] {
              Window().setText(IDC_TXTTEMPLATE, u"Report.dot");
              Command(ID_MENUFILENEW);
          })
        .messageBox([&](const win::ui::MessageBoxRecord& box) {
            // Texts loaded later come back empty: the question has no text, and after New the
            // untitled name is empty, giving " - Kestrum".
            EXPECT_EQ(box.text, u"");
            EXPECT_EQ(box.caption, u"Kestrum");
            return IDNO;
        })
        .idle([&] {
            EXPECT_EQ(Caption(form.hwnd()), u" - Kestrum");
            Command(ID_MENUFILEEXIT);
        });
    RunToEnd();
    // Restores the module folder for later tests.
    win::SetBareModuleFolder(u"");
}

TEST(KestrumProgram, CarriesItsVersionRecord)
{
    // Both builds, the first and the Japanese one, carry the same version.
    for (const char* name : {"Kestrum", "KestrumJ"}) {
        const std::u16string path = win::Utf8ToWide((qeltest::BinDir() / name).string());
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
        ASSERT_GT(size, 0u) << name;
        std::vector<BYTE> data(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        // The root query "\" gives the fixed-size part of the version record.
        ASSERT_TRUE(VerQueryValueW(data.data(), u"\\", reinterpret_cast<void**>(&fixed), &length));
        // 0x00070000 and 0x00000004 read as 7.0 and 0.4, that is version 7.0.0.4.
        EXPECT_EQ(fixed->dwFileVersionMS, 0x00070000u) << name;
        EXPECT_EQ(fixed->dwFileVersionLS, 0x00000004u) << name;
    }
}

}  // namespace
