// Kestrum's main window: the template-chooser file being edited, its menus and commands.
#pragma once

#include <string>

#include "ChooserFile.h"
#include "ComDlg.h"
#include "MSComDlg.h"
#include "com/ptr.h"
#include "win/dialog.h"



namespace kestrum {

// Control and command ids of the main window.
enum : WORD {
    kFormMainTemplate = 100,
    kAboutTemplate = 110,
    IDC_LBLTEMPLATE = 1001,
    IDC_TXTTEMPLATE = 1002,
    IDC_CMDBROWSE = 1003,
    ID_MENUFILENEW = 2001,
    ID_MENUFILEOPEN = 2002,
    ID_MENUFILESAVE = 2003,
    ID_MENUFILESAVEAS = 2004,
    ID_MENUFILEEXIT = 2005,
    ID_MENUHELPABOUT = 2101,
    IDC_PICICON = 1101,
    IDC_LBLTITLE = 1102,
    IDC_LBLVERSION = 1103,
    IDC_LBLDESCRIPTION = 1104,
};

// The texts the program takes from the resource library.
enum : UINT {
    IDS_SAVE = 2221,
    IDS_NEW = 2222,
    IDS_OPEN = 2223,
    IDS_CANNOT_READ = 2224,
    IDS_BROWSE_TITLE = 2225,
    IDS_DESCRIPTION = 2226,
    IDS_SAVE_CHANGES = 2227,
    IDS_NEW_FILE = 2228,
    IDS_SAVE_AS = 2230,
    IDS_EXIT = 2231,
    IDS_HELP = 2234,
    IDS_ABOUT = 2235,
    IDS_LABEL = 2236,
    IDS_CANNOT_SAVE = 2237,
    IDS_VERSION = 2246,
    IDS_FILE = 2248,
    IDS_BROWSE = 5186,
    IDS_REPLACE = 5294,
};

// The program's version as its About window shows it.
struct ProgramVersion {
    int major;
    int minor;
    int revision;
};
ProgramVersion KestrumVersion();

// The second build's design: the Browse button and the label in the Japanese UI font.
bool JapaneseDesign();

// A text of the resource library, loaded with this handle or, when it is null, with the
// library loaded by its bare name for this call only; empty when it cannot be loaded.
std::u16string LoadResString(HMODULE resources, UINT id);

class FormMain {
public:
    FormMain() = default;
    ~FormMain();
    FormMain(const FormMain&) = delete;
    FormMain& operator=(const FormMain&) = delete;

    // Creates the window and does the start-up with the command line's text; false when
    // the window cannot be made.
    bool Load(std::u16string_view commandLine);
    // The program's loop, until the window has closed; its exit code.
    int Run();

    HWND hwnd() const { return hwnd_; }
    // The state the commands work on.
    std::u16string TemplateName() const;
    const std::u16string& TemplateFolder() const { return templateFolder_; }
    const std::u16string& FilePath() const { return filePath_; }
    bool Changed() const { return changed_; }
    bool FolderFromStartedWord() const { return folderFromStartedWord_; }
    // The window's own font (the one its controls were made with, unless changed since).
    HFONT Font() const { return formFont_; }

    // The commands, as the menus and the button run them.
    void NewFile();
    void OpenFile();
    bool SaveChooserFile();
    bool SaveChooserFileAs();
    void Browse();
    std::u16string GetTemplatesFolder();
    void About();
    // The close check: true when the window may close.
    bool QueryClose();

private:
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Layout();
    void Localize();
    void SetCaption(const std::u16string& text);
    bool ReadFile(const std::u16string& path);
    bool WriteFile();
    int Ask(const std::u16string& text, UINT type);

    HWND hwnd_ = nullptr;
    HACCEL accelerators_ = nullptr;
    HFONT designFont_ = nullptr;
    HFONT japaneseFont_ = nullptr;
    HFONT formFont_ = nullptr;
    HFONT browseFont_ = nullptr;
    CComPtr<ICommonDialog> dlgCommonDialog_;
    std::u16string templateFolder_;
    std::u16string filePath_;
    bool changed_ = false;
    bool folderFromStartedWord_ = false;
};

// The file's title for the caption: the text after the path's last separator less its
// last four characters (a shorter name shows whole).
std::u16string FileTitleOf(std::u16string_view path);

// The whole program: start-up with the command line, the window's loop, the exit code.
int RunKestrum(std::u16string_view commandLine);

}  // namespace kestrum
