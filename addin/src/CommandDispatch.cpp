/*
 * Turns toolbar and menu clicks into command codes and runs them. Each click handler first asks
 * the word processor whether the active document is in forms design mode; in that mode the toolbar
 * does nothing but warn, and the menu allows only a few commands. The code found is passed through
 * RunGuarded to ExecCommand, which either handles it in its switch or falls through to draw tools,
 * isotherms or quick inserts. The help command builds a command line from the registered PDF open
 * command, with its own argument quoting, and starts the reader with CreateProcessW.
 */
#include "CommandDispatch.h"

#include <array>
#include <exception>
#include <memory>

#include "AppEvents.h"
#include "ControlInsert.h"
#include "DialogText.h"
#include "DocProperties.h"
#include "QELSDK.h"
#include "QelIRDlgMgr.h"
#include "ReportFunctions.h"
#include "SmallDialogs.h"
#include "TavWordAddinObject.h"
#include "UserFolders.h"
#include "insertctrl/InsertCtrl.h"
#include "resmodule/ResourceLocator.h"
#include "settings/SettingsKey.h"
#include "win/dialog.h"
#include "win/process.h"
#include "win/sync.h"

namespace tavaddin {
namespace {

// One row per command: the tag of its toolbar button and the tag of its menu item. The row's
// position in kTags is the command code that both lookups return.
struct TagRow {
    std::u16string_view toolbar;  // empty: the command has no button
    std::u16string_view menu;
};

// Indexed by command code.
constexpr std::array<TagRow, 37> kTags = {{
    {u"TavTbWizard", u"TavMenuWizard"},
    {u"TavTbViewer", u"TavMenuViewer"},
    {u"TavTbProfile", u"TavMenuProfile"},
    {u"TavTbHistogram", u"TavMenuHistogram"},
    {u"TavTbTable", u"TavMenuTable"},
    {u"TavTbField", u"TavMenuField"},
    {u"TavTbPhoto", u"TavMenuPhoto"},
    {u"TavTbSumTable", u"TavMenuSumTable"},
    {u"TavTbDelete", u"TavMenuDelete"},
    {u"TavTbSelect", u"TavMenuSelect"},
    {u"TavTbFlyingSpot", u"TavMenuFlyingSpot"},
    {u"TavTbSpot", u"TavMenuSpot"},
    {u"TavTbArea", u"TavMenuArea"},
    {u"TavTbEllipse", u"TavMenuEllipse"},
    {u"TavTbPolyArea", u"TavMenuPolyArea"},
    {u"TavTbLine", u"TavMenuLine"},
    {u"TavTbPolyLine", u"TavMenuPolyLine"},
    {u"TavTbDelta", u"TavMenuDelta"},
    {u"TavTbMarker", u"TavMenuMarker"},
    {u"TavTbZoom", u"TavMenuZoom"},
    {u"TavTbIsoAbove", u"TavMenuIsoAbove"},
    {u"TavTbIsoInterval", u"TavMenuIsoInterval"},
    {u"TavTbIsoBelow", u"TavMenuIsoBelow"},
    {u"", u"TavMenuFormula"},
    {u"TavTbPDF", u"TavMenuPDF"},
    {u"", u"TavMenuUnits"},
    {u"", u"TavMenuAVI"},
    {u"", u"TavMenuBRIX"},
    {u"", u"TavMenuHelp"},
    {u"", u"TavMenuAbout"},
    {u"", u"TavMenuDatabase"},
    {u"", u"TavMenuQI1"},
    {u"", u"TavMenuQI2"},
    {u"", u"TavMenuQI3"},
    {u"", u"TavMenuQI4"},
    {u"", u"TavMenuQI5"},
    {u"", u"TavMenuQICustom"},
}};

}  // namespace

int ToolbarTagToCode(std::u16string_view tag)
{
    // Many toolbar tags are empty, so without this test an empty tag would match the first empty
    // row, index 23, and run the formula command.
    if (tag.empty()) return CMD_NONE;
    for (size_t i = 0; i < kTags.size(); ++i)
        if (kTags[i].toolbar == tag) return static_cast<int>(i);
    return CMD_NONE;
}

int MenuTagToCode(std::u16string_view tag, bool designMode)
{
    // Help and About are matched before the design mode test, so they work in both modes.
    if (tag == kTags[CMD_HELP].menu) return CMD_HELP;
    if (tag == kTags[CMD_ABOUT].menu) return CMD_ABOUT;
    // In forms design mode only the two external programs are added to Help and About; every other
    // tag yields CMD_NONE, and the caller then shows the design mode warning.
    if (designMode) {
        if (tag == kTags[CMD_AVI].menu) return CMD_AVI;
        if (tag == kTags[CMD_BRIX].menu) return CMD_BRIX;
        return CMD_NONE;
    }
    for (size_t i = 0; i < kTags.size(); ++i)
        if (kTags[i].menu == tag) return static_cast<int>(i);
    return CMD_NONE;
}

short DrawToolOfCommand(int code)
{
    constexpr std::array<short, 11> tools = {0, 8, 6, 1, 2, 3, 4, 5, 12, 14, 15};
    // Only the eleven codes from CMD_SELECT to CMD_ZOOM are drawing tools, one table entry each.
    // CMD_SELECT gives tools[0], which is 0, and the next code gives 8; any other code gives -1.
    if (code < CMD_SELECT || code > CMD_ZOOM) return -1;
    return tools[static_cast<size_t>(code - CMD_SELECT)];
}

// Returns -1 for every code that is not one of the three isotherm commands, and ExecCommand tests
// for that.
short IsothermOfCommand(int code)
{
    switch (code) {
    case CMD_ISOABOVE: return 1;
    case CMD_ISOINTERVAL: return 3;
    case CMD_ISOBELOW: return 2;
    default: return -1;
    }
}

std::u16string FolderOfPath(std::u16string_view path) { return GetPathFolder(std::u16string(path)); }

// Only the first "%s" is replaced, and the argument is inserted literally. "a%sb" with "X" gives
// "aXb"; a text without "%s" comes back unchanged, so the argument is dropped.
std::string FormatFirst(std::string_view text, std::string_view argument)
{
    const size_t at = text.find("%s");
    if (at == std::string_view::npos) return std::string(text);
    std::string out(text.substr(0, at));
    out += argument;
    out += text.substr(at + 2);
    return out;
}

// A command that is blank or only whitespace yields an empty argv, and the caller treats that as
// having no reader.
std::vector<std::u16string> OpenCommandArgv(std::u16string_view command, std::u16string_view file)
{
    std::vector<std::u16string> argv;
    if (command.find_first_not_of(u" \t") == std::u16string_view::npos) return argv;
    const std::u16string line(command);
    int count = 0;
    // The command is split with the shell's own rules for quotes and backslashes. The array that
    // CommandLineToArgvW returns is one block, and LocalFree releases it below.
    LPWSTR* split = CommandLineToArgvW(line.c_str(), &count);
    if (!split) return argv;
    for (int i = 0; i < count; ++i) {
        std::u16string arg(split[i]);
        // Every "%1" in an argument is replaced by the file path. The search resumes after the
        // inserted path, so a "%1" inside the path itself is not replaced again.
        for (size_t at = arg.find(u"%1"); at != std::u16string::npos; at = arg.find(u"%1", at + file.size())) {
            arg.replace(at, 2, file);
        }
        argv.push_back(std::move(arg));
    }
    LocalFree(split);
    return argv;
}

}  // namespace tavaddin

// --- the click handlers and the commands -------------------------------------------------------

namespace tavaddin {
namespace {

constexpr UINT kDesignModeCaption = 628;
constexpr UINT kMessageCaption = 2367;
constexpr UINT kReaderMissingText = 5380;
constexpr UINT kProgramStartText = 5381;
constexpr UINT kDbExportDoneText = 2339;
constexpr UINT kDbExportFailedText = 2351;

void ShowDesignModeMessage(HMODULE barLibrary)
{
    MessageBoxA(nullptr, std::string(kDesignModeText).c_str(), LoadResText(barLibrary, kDesignModeCaption).c_str(),
                MB_ICONWARNING);
}

void ShowMessage(HMODULE resModule, const std::string& text, UINT icon)
{
    MessageBoxA(nullptr, text.c_str(), LoadResText(resModule, kMessageCaption).c_str(), icon);
}

// Runs a command so that nothing it throws reaches the word processor's click.
void RunGuarded(CTavWordAddinObject* addin, int code)
{
    // A negative code, such as a tag lookup that found nothing, is dropped before ExecCommand.
    if (!addin || code < 0) return;
    // COM errors and standard exceptions are swallowed here; any other exception type still
    // propagates.
    try {
        addin->ExecCommand(static_cast<unsigned>(code));
    } catch (const _com_error&) {
    } catch (const std::exception&) {
    }
}

std::u16string QuoteArgument(const std::u16string& arg)
{
    // A non-empty argument without blanks, tabs, newlines or quotes passes unchanged; an empty one
    // becomes a pair of quotes so it still counts as an argument.
    if (!arg.empty() && arg.find_first_of(u" \t\n\v\"") == std::u16string::npos) return arg;
    std::u16string out = u"\"";
    size_t backslashes = 0;
    // Backslashes are counted rather than copied right away, because their meaning depends on what
    // follows them. Before a quote they are doubled and one more escapes the quote, so say "hi"
    // becomes "say \"hi\"". Before any other character they stay as they are.
    for (char16_t c : arg) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') out.append(backslashes * 2 + 1, u'\\');
        else out.append(backslashes, u'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, u'\\');
    out += u'"';
    return out;
}

}  // namespace

std::u16string JoinCommandLine(const std::vector<std::u16string>& argv)
{
    std::u16string line;
    for (size_t i = 0; i < argv.size(); ++i) {
        // The program name is parsed by a different rule, with no backslash escapes, so it is only
        // wrapped in quotes.
        if (i == 0) {
            line += u'"';
            line += argv[0];
            line += u'"';
        } else {
            line += u' ';
            line += QuoteArgument(argv[i]);
        }
    }
    return line;
}

bool InFormsDesign(Word::_Application* app)
{
    // A missing application, no active document, a failed call or a COM exception all count as not
    // in design mode, so the command then runs normally.
    if (!app) return false;
    try {
        CComPtr<Word::_Document> doc;
        if (FAILED(app->get_ActiveDocument(&doc)) || !doc) return false;
        VARIANT_BOOL design = VARIANT_FALSE;
        if (FAILED(doc->get_FormsDesign(&design))) return false;
        return design != VARIANT_FALSE;
    } catch (const _com_error&) {
        return false;
    }
}

void DispatchToolbarClick(CTavWordAddinObject* addin, Word::_Application* app, HMODULE barLibrary,
                          std::u16string_view tag)
{
    if (InFormsDesign(app)) {
        ShowDesignModeMessage(barLibrary);
        return;
    }
    RunGuarded(addin, ToolbarTagToCode(tag));
}

void DispatchMenuClick(CTavWordAddinObject* addin, Word::_Application* app, HMODULE barLibrary,
                       std::u16string_view tag)
{
    // Design mode is read once here, and the same answer both selects the allowed tags and decides
    // whether to warn.
    const bool design = InFormsDesign(app);
    const int code = MenuTagToCode(tag, design);
    if (design && code == CMD_NONE) {
        ShowDesignModeMessage(barLibrary);
        return;
    }
    RunGuarded(addin, code);
}

bool OpenManual(HMODULE resModule)
{
    const std::u16string server = GetServerPath<char16_t>(u"TavWordAddin.TavWordAddinObject");
    std::u16string command;
    // The server path is looked up from the registered object's ProgID. The manual is expected in
    // the same folder, and it is opened with whatever command is registered for .pdf.
    if (!server.empty()) command = GetOpenCommand<char16_t>(u".pdf");
    const std::vector<std::u16string> argv = OpenCommandArgv(command, FolderOfPath(server) + std::u16string(kManualFile));
    // The missing-reader message is also shown when the add-in's registration cannot be found.
    if (server.empty() || argv.empty()) {
        ShowMessage(resModule, FormatFirst(LoadResText(resModule, kReaderMissingText), kPdfReaderName),
                    MB_ICONWARNING);
        return false;
    }
    std::u16string line = JoinCommandLine(argv);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process{};
    // As with the shell's own start, whether the reader came up is not reported.
    if (CreateProcessW(argv[0].c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process)) {
        // Nothing waits for the reader, so both handles are closed at once.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    return true;
}

}  // namespace tavaddin

using namespace tavaddin;

void CTavWordAddinObject::ExecCommand(unsigned code)
{
    // Codes above the last entry become CMD_NONE instead of reaching the switch.
    const int command = code > static_cast<unsigned>(CMD_QICUSTOM) ? CMD_NONE : static_cast<int>(code);
    switch (command) {
    case CMD_WIZARD: WizardCommand(this); return;
    case CMD_VIEWER: {
        CComPtr<IUnknown> control = InsertControl(m_app, m_viewerProgId, true, 0, 0);
        CComPtr<IQelIRViewer> viewer;
        // The document's distance and temperature units are set only when the inserted control
        // turns out to be a viewer.
        if (control && SUCCEEDED(control->QueryInterface(IID_IQelIRViewer, reinterpret_cast<void**>(&viewer))) &&
            viewer) {
            SetDocDistUnit(m_app, static_cast<SHORT>(m_units.m_distUnit));
            SetDocTempUnit(m_app, static_cast<SHORT>(m_units.m_tempUnit));
        }
        return;
    }
    case CMD_PROFILE:
    case CMD_HISTOGRAM: {
        CComPtr<IUnknown> control =
            InsertControl(m_app, command == CMD_PROFILE ? m_profileProgId : m_histogramProgId, true, 0, 0);
        if (!control) return;
        Word::RangePtr range = GetPageRange(m_app);
        // The profile or histogram control is connected to a viewer through the page range; with
        // no range the control stays in the document unconnected.
        if (range) ::ConnectToViewer(control, range.GetInterfacePtr(), false, m_resModule);
        return;
    }
    case CMD_TABLE: InsertResultTable(false); return;
    case CMD_FIELD: InsertResultTable(true); return;
    case CMD_PHOTO: InsertControl(m_app, m_photoProgId, true, 0, 0); return;
    case CMD_SUMTABLE: {
        // Both guards last for the scope of this case, so they cover all of Create and end when
        // the case returns. The current number of tables goes to Create, and a table is kept only
        // if Create filled in its key.
        CAppEventsPause paused(*this);
        CBarsBusyGuard guard(m_bars);
        auto table = std::make_unique<CSumTable>();
        std::u16string key;
        table->Create(key, m_app, m_resModule, static_cast<long>(m_sumTables.size()));
        if (!key.empty()) m_sumTables[key] = std::move(table);
        return;
    }
    case CMD_DELETE: DeleteSelectedCtrl(m_app); return;
    case CMD_AVI:
    case CMD_BRIX: {
        const char* program = command == CMD_AVI ? "QelAviWizard.exe" : "Morlask.exe";
        if (!LaunchProgram(program))
            ShowMessage(m_resModule, FormatFirst(LoadResText(m_resModule, kProgramStartText), program), MB_ICONWARNING);
        return;
    }
    case CMD_FORMULA: {
        if (!m_activeViewer) return;
        CComPtr<IUnknown> manager;
        CComPtr<IQelIRDlg> dialogs;
        if (SUCCEEDED(m_activeViewer->get_IQelIRDlgMgr(&manager)) && manager &&
            SUCCEEDED(manager->QueryInterface(IID_IQelIRDlg, reinterpret_cast<void**>(&dialogs))) && dialogs) {
            LONG result = 0;
            dialogs->ShowAddFormulaDlg(&result);
        }
        return;
    }
    case CMD_PDF: PdfCommand(this); return;
    case CMD_UNITS: UnitsCommand(); return;
    case CMD_HELP: OpenManual(m_resModule); return;
    case CMD_ABOUT: {
        CAboutDlg about(m_resModule);
        about.DoModal();
        return;
    }
    case CMD_DATABASE: {
        CDbSettingsDlg settings(m_resModule);
        if (settings.DoModal() != IDOK) return;
        CAppEventsPause paused(*this);
        CBarsBusyGuard guard(m_bars);
        CDbExport exporter;
        exporter.SetResModule(m_resModule);
        const int result = exporter.Run(m_app, settings.m_imageDir, settings.m_database);
        // Only results 1 and 0 are reported; any other result shows no message.
        if (result == 1) ShowMessage(m_resModule, LoadResText(m_resModule, kDbExportDoneText), MB_ICONINFORMATION);
        else if (result == 0)
            ShowMessage(m_resModule, FormatFirst(LoadResText(m_resModule, kDbExportFailedText), settings.m_database),
                        MB_ICONINFORMATION);
        return;
    }
    case CMD_QICUSTOM: {
        CQITemplateSheet sheet(m_resModule);
        sheet.AddPages();
        // The quick insert captions are refreshed only when the sheet returns 1.
        if (sheet.DoModal(GetActiveWindow()) == 1) m_bars.RefreshQuickInsertCaptions();
        return;
    }
    default: break;
    }
    // The tool is stored even with no active viewer, and the previous tool reported by the viewer
    // is discarded.
    if (const short tool = DrawToolOfCommand(command); tool >= 0) {
        m_drawTool = tool;
        if (m_activeViewer) {
            SHORT old = 0;
            m_activeViewer->SetDrawTool(tool, &old);
        }
        return;
    }
    // Adding an isotherm needs an active viewer; without one, or when its isotherm interface
    // cannot be obtained, the command does nothing.
    if (const short type = IsothermOfCommand(command); type >= 0) {
        if (!m_activeViewer) return;
        CComPtr<IUnknown> object;
        CComPtr<IQelIsotherm> isotherm;
        if (SUCCEEDED(m_activeViewer->get_IQelIsotherm(&object)) && object &&
            SUCCEEDED(object->QueryInterface(IID_IQelIsotherm, reinterpret_cast<void**>(&isotherm))) && isotherm) {
            LONG error = 0;
            isotherm->Add(type, &error);
        }
        return;
    }
    // MenuTagToCode returns the kTags index, and TavMenuQI1 sits at index 31, so a click on it
    // passes 1 and the five items pass 1 to 5.
    if (command >= CMD_QI1 && command <= CMD_QI5) QuickInsert(this, command - 30);
}
