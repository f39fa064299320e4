// The add-in's command codes and what maps the clicked bar control's tag to them, with
// the small text helpers the commands' messages and the help command need.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"
#include "word/word.h"

class CTavWordAddinObject;

namespace tavaddin {

enum AddinCommand : int {
    CMD_NONE = -1,
    CMD_WIZARD = 0,
    CMD_VIEWER,
    CMD_PROFILE,
    CMD_HISTOGRAM,
    CMD_TABLE,
    CMD_FIELD,
    CMD_PHOTO,
    CMD_SUMTABLE,
    CMD_DELETE,
    CMD_SELECT,
    CMD_FLYINGSPOT,
    CMD_SPOT,
    CMD_AREA,
    CMD_ELLIPSE,
    CMD_POLYAREA,
    CMD_LINE,
    CMD_POLYLINE,
    CMD_DELTA,
    CMD_MARKER,
    CMD_ZOOM,
    CMD_ISOABOVE,
    CMD_ISOINTERVAL,
    CMD_ISOBELOW,
    CMD_FORMULA,
    CMD_PDF,
    CMD_UNITS,
    CMD_AVI,
    CMD_BRIX,
    CMD_HELP,
    CMD_ABOUT,
    CMD_DATABASE,
    CMD_QI1,
    CMD_QI2,
    CMD_QI3,
    CMD_QI4,
    CMD_QI5,
    CMD_QICUSTOM,
};

// The text of the message shown when a command is asked for in form design mode.
inline constexpr std::string_view kDesignModeText = "Exit design mode before inserting an object";
// The manual beside the add-in's server, and the reader named when it cannot be opened.
inline constexpr std::u16string_view kManualFile = u"DovrantProManual.pdf";
inline constexpr std::string_view kPdfReaderName = "AcroRd32.exe";

// A toolbar button's tag to its command; CMD_NONE for a tag that names none (tags are
// compared exactly, case and all).
int ToolbarTagToCode(std::u16string_view tag);
// A menu item's tag to its command. Help and About answer in form design mode as well;
// of the others only the AVI and BRIX items do.
int MenuTagToCode(std::u16string_view tag, bool designMode);

// The viewer's draw tool a draw-tool command selects, -1 for another command.
short DrawToolOfCommand(int code);
// The isotherm type an isotherm command adds, -1 for another command.
short IsothermOfCommand(int code);

// The path up to and including its last separator (a backslash, or '/' as the registrar
// writes the server's path); the whole path when it has none. Long paths are kept whole.
std::u16string FolderOfPath(std::u16string_view path);

// A message text with its first "%s" replaced by the argument; every other '%' is shown
// as it stands, so a translated text cannot ask for arguments that are not there.
std::string FormatFirst(std::string_view text, std::string_view argument);

// The argument vector that opens a file with a registered open command: the command is
// split by the platform's quoting rules and every "%1" inside an argument becomes the
// file's path, which so stays one argument whatever blanks or quotes it holds. Empty
// when the command is empty or holds only blanks.
std::vector<std::u16string> OpenCommandArgv(std::u16string_view command, std::u16string_view file);

// A command line that the platform splits back into exactly these arguments (the first
// one, the program, is only grouped by quotes: it cannot carry a quote of its own).
std::u16string JoinCommandLine(const std::vector<std::u16string>& argv);

// Whether the active document is in form design mode; false when it cannot be read (no
// document, or the word processor refuses).
bool InFormsDesign(Word::_Application* app);

// What the bars' click handlers do with the clicked control's tag: outside form design
// mode, and for the menu's few design-mode items, the add-in runs the tag's command; in
// design mode anything else shows the design-mode message with caption 628 of the bar's
// library. A tag that names no command runs and shows nothing. addin may be null.
void DispatchToolbarClick(CTavWordAddinObject* addin, Word::_Application* app, HMODULE barLibrary,
                          std::u16string_view tag);
void DispatchMenuClick(CTavWordAddinObject* addin, Word::_Application* app, HMODULE barLibrary,
                       std::u16string_view tag);

// The help command: the manual beside the add-in's server, opened with the registered
// ".pdf" command. False, with the message about the reader shown, when the server path or
// the command is missing.
bool OpenManual(HMODULE resModule);

}  // namespace tavaddin
