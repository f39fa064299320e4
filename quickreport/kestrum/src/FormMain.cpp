/*
 * Runs the program's one window: a modeless dialog built from in-memory templates, whose edit box
 * holds a template name and whose menus create, open and save the small file that records it.
 * RunKestrum initialises COM. Load then creates the dialog, whose WM_INITDIALOG lays out the
 * controls and builds the menu; Localize swaps in texts from the resource library, and the command
 * line's file is read last. Run pumps messages until WM_DESTROY posts the quit message. Commands
 * reach OnMessage through Proc, which finds the FormMain stored in the window's user data, and
 * changed_ tracks edits so that New and closing can offer to save.
 */
#include "FormMain.h"

#include <algorithm>

#include "LayerCalls.h"
#include "MSComDlg.h"
#include "com/bstr.h"
#include "com/combase.h"
#include "win/file.h"
#include "win/icon.h"
#include "win/module.h"
#include "win/text.h"
#include "word/wrappers.h"

#ifndef WS_SYSMENU
#define WS_SYSMENU 0x00080000u
#endif
#ifndef WS_MINIMIZEBOX
#define WS_MINIMIZEBOX 0x00020000u
#endif

namespace kestrum {

namespace {

constexpr char16_t kProgram[] = u"Kestrum";
constexpr char16_t kCaptionSuffix[] = u" - Kestrum";
constexpr char16_t kChooserFilter[] = u"KSM Files (*.ksm)|*.ksm";
constexpr char16_t kTemplateFilter[] = u"Template files (*.dot)|*.dot";
constexpr char16_t kResourceLibrary[] = u"TavResources.dll";
// Compared with UserLocale() here and in the About window to decide whether the Japanese font is
// made.
constexpr LCID kJapanese = 1041;
// Both file dialogs want the path and the file to exist.
constexpr DWORD kExistFlags = 6144;

// The Japanese name of the Japanese UI font the program uses on a Japanese system.
constexpr char16_t kJapaneseFace[] = u"\xFF2D\xFF33\x0020\xFF30\x30B4\x30B7\x30C3\x30AF";
// The second build's design-time font of the Browse button and the label.
constexpr char16_t kDesignJapaneseFace[] = u"MS UI Gothic";

// Places and sizes are laid out in twips, 1440 to the inch, on a display of 96 pixels to
// the inch.
constexpr int Px(int twips) { return twips / 15; }

// The sizes of 10 and the template's 100 by 30 are only starting values; LayOut moves the window
// and every control listed in kFormPlaces after creation.
const DLGCONTROL kFormControls[] = {
    {IDC_LBLTEMPLATE, WC_STATICW, 0, 0, 10, 10, u"&Use this template when creating the report:", 0, WS_VISIBLE, 0},
    {IDC_TXTTEMPLATE, WC_EDITW, 0, 0, 10, 10, u"", 0, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0},
    {IDC_CMDBROWSE, WC_BUTTONW, 0, 0, 10, 10, u"&Browse...", 0, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
};
const DLGTABLE kFormTemplate = {kFormMainTemplate, 100, 30, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME,
                                kProgram, 0, u"MS Sans Serif", 8, kFormControls,
                                static_cast<UINT>(std::size(kFormControls))};

struct Place {
    int id;
    int x, y, cx, cy;
};
// At 15 twips to the pixel, the edit box at 120,360 of 3015 by 325 lands at 8,24 and is 201 by 21
// pixels, the fraction being dropped.
constexpr Place kFormPlaces[] = {
    {IDC_LBLTEMPLATE, 120, 120, 4335, 255},
    {IDC_TXTTEMPLATE, 120, 360, 3015, 325},
    {IDC_CMDBROWSE, 3240, 360, 1335, 325},
};

const DLGCONTROL kAboutControls[] = {
    {IDC_PICICON, WC_STATICW, 0, 0, 10, 10, u"", 0, WS_VISIBLE | SS_ICON, 0},
    {IDC_LBLTITLE, WC_STATICW, 0, 0, 10, 10, u"Application Title", 0, WS_VISIBLE, 0},
    {IDC_LBLVERSION, WC_STATICW, 0, 0, 10, 10, u"Version", 0, WS_VISIBLE, 0},
    {IDC_LBLDESCRIPTION, WC_STATICW, 0, 0, 10, 10, u"App Description", 0, WS_VISIBLE, 0},
    {IDOK, WC_BUTTONW, 0, 0, 10, 10, u"OK", 0, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
};
const DLGTABLE kAboutTemplate_ = {kAboutTemplate, 100, 60, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                  u"About Kestrum", 0, u"MS Sans Serif", 8, kAboutControls,
                                  static_cast<UINT>(std::size(kAboutControls))};
constexpr Place kAboutPlaces[] = {
    {IDC_PICICON, 120, 120, 765, 735},
    {IDC_LBLTITLE, 1080, 240, 4095, 360},
    {IDC_LBLVERSION, 1080, 600, 4095, 225},
    {IDC_LBLDESCRIPTION, 1050, 960, 4575, 1410},
    {IDOK, 2199, 2640, 1467, 345},
};
// Lies between the description, which ends at 960 + 1410 = 2370 twips, and the OK button at 2640.
constexpr int kEtchedLineTwips = 2520;

// Sizes the window so that its client area is cx by cy twips, centred on the display or
// on its owner, and puts the controls in their places.
void LayOut(HWND hwnd, int cx, int cy, const Place* places, size_t count, HWND centreOn)
{
    // The frame's extra size is the difference between the window and client rectangles, so the
    // client area gets the laid-out size; for the main form, 4680 by 795 twips gives a client area
    // of 312 by 53 pixels.
    RECT window{}, client{};
    GetWindowRect(hwnd, &window);
    GetClientRect(hwnd, &client);
    const int width = Px(cx) + (window.right - window.left) - (client.right - client.left);
    const int height = Px(cy) + (window.bottom - window.top) - (client.bottom - client.top);
    // With no owner, centring uses the fixed rectangle from 0,0 to 1920,1080.
    RECT area{0, 0, 1920, 1080};
    if (centreOn) GetWindowRect(centreOn, &area);
    const int x = area.left + ((area.right - area.left) - width) / 2;
    const int y = area.top + ((area.bottom - area.top) - height) / 2;
    // FALSE skips repainting; the main window has no WS_VISIBLE, so it is still hidden when this
    // runs from WM_INITDIALOG.
    MoveWindow(hwnd, x, y, width, height, FALSE);
    for (size_t i = 0; i < count; ++i) {
        const Place& p = places[i];
        MoveWindow(GetDlgItem(hwnd, p.id), Px(p.x), Px(p.y), Px(p.cx), Px(p.cy), FALSE);
    }
}

std::u16string WithoutAmpersands(std::u16string text)
{
    // Every ampersand goes, so "&Save" becomes "Save", and a doubled "&&" leaves nothing.
    text.erase(std::remove(text.begin(), text.end(), u'&'), text.end());
    return text;
}

std::u16string WithoutAll(std::u16string text, std::u16string_view part)
{
    // Each search resumes where the last match was erased, so every occurrence goes; "Open..."
    // becomes "Open".
    for (size_t at = text.find(part); at != std::u16string::npos; at = text.find(part, at)) text.erase(at, part.size());
    return text;
}

std::u16string WindowText(HWND hwnd)
{
    const int length = GetWindowTextLengthW(hwnd);
    // One extra character leaves room for the terminator that GetWindowTextW writes; a zero or
    // negative length still gives a buffer of one.
    std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
    const int got = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
    // Trimming to the count actually copied drops the terminator and any unused room.
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return text;
}

// Any result other than INVALID_FILE_ATTRIBUTES counts as existing, folders included.
bool FileExists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The font as the window has it with the Japanese UI font's character set, face and size
// put in; null when it cannot be made.
HFONT JapaneseFontLike(HFONT font, int points)
{
    LOGFONTW lf{};
    // Without a font, or when its description cannot be read, a blank description of normal weight
    // is the base.
    if (!font || !GetObjectW(font, sizeof lf, &lf)) {
        lf = LOGFONTW{};
        lf.lfWeight = FW_NORMAL;
    }
    lf.lfCharSet = SHIFTJIS_CHARSET;
    // Clearing the whole face buffer first keeps the copied name terminated, since copy_n copies
    // it without its NUL.
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
    std::copy_n(kJapaneseFace, std::size(kJapaneseFace) - 1, lf.lfFaceName);
    // A negative height asks for the character height; 9 points at 96 pixels per inch gives
    // -MulDiv(9, 96, 72) = -12.
    lf.lfHeight = -MulDiv(points, 96, 72);
    return CreateFontIndirectW(&lf);
}

// Null until WM_INITDIALOG stores the pointer, so any message that arrives earlier goes unhandled.
FormMain* FormOf(HWND hwnd) { return reinterpret_cast<FormMain*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

// Carries the font the About window makes back to About, which deletes it once the dialog is gone.
struct AboutState {
    HFONT japaneseFont = nullptr;
};

INT_PTR CALLBACK AboutProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        // lParam is the AboutState on About's stack; it lives long enough because
        // DialogBoxIndirectParamW does not return until the dialog ends.
        auto* state = reinterpret_cast<AboutState*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
        LayOut(hwnd, 5865, 3150, kAboutPlaces, std::size(kAboutPlaces), GetWindow(hwnd, GW_OWNER));
        if (HICON icon = LoadIconW(GetModuleOfAddress(reinterpret_cast<const void*>(&AboutProc)), MAKEINTRESOURCEW(1)))
            SendDlgItemMessageW(hwnd, IDC_PICICON, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
        // The localised texts; the first one missing leaves the rest as designed.
        if (UserLocale() == kJapanese) {
            // The font is based on the version label's current font; only the version and
            // description labels get it.
            state->japaneseFont = JapaneseFontLike(reinterpret_cast<HFONT>(SendDlgItemMessageW(hwnd, IDC_LBLVERSION, WM_GETFONT, 0, 0)), 9);
            if (state->japaneseFont) {
                SendDlgItemMessageW(hwnd, IDC_LBLVERSION, WM_SETFONT, reinterpret_cast<WPARAM>(state->japaneseFont), FALSE);
                SendDlgItemMessageW(hwnd, IDC_LBLDESCRIPTION, WM_SETFONT, reinterpret_cast<WPARAM>(state->japaneseFont), FALSE);
            }
        }
        const ProgramVersion v = KestrumVersion();
        // For version 1.2.3 the label reads the IDS_VERSION text, a space, then "1.2.3"; a missing
        // resource text leaves just " 1.2.3".
        const std::u16string version = LoadResString(nullptr, IDS_VERSION) + u" " +
                                       win::FormatW("%d.%d.%d", v.major, v.minor, v.revision);
        SetDlgItemTextW(hwnd, IDC_LBLVERSION, version.c_str());
        SetDlgItemTextW(hwnd, IDC_LBLDESCRIPTION, LoadResString(nullptr, IDS_DESCRIPTION).c_str());
        // A resource text of "&About" gives the caption "About Kestrum".
        SetWindowTextW(hwnd, (WithoutAmpersands(LoadResString(nullptr, IDS_ABOUT)) + u" Kestrum").c_str());
        SetDlgItemTextW(hwnd, IDC_LBLTITLE, kProgram);
        return TRUE;
    }
    case WM_PAINT: {
        // The etched line: grey over white, from the left margin to the right edge.
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client{};
        GetClientRect(hwnd, &client);
        // 2520 twips puts the line at y = 168 pixels; it starts at x = 8, the 120-twip left
        // margin.
        const int y = Px(kEtchedLineTwips);
        HPEN grey = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
        HPEN white = CreatePen(PS_SOLID, 2, RGB(255, 255, 255));
        // The 2-pixel white line one pixel lower is drawn first and the grey line over its top
        // edge, which makes the etched look.
        HGDIOBJ old = SelectObject(dc, white);
        MoveToEx(dc, Px(120), y + 1, nullptr);
        LineTo(dc, client.right, y + 1);
        SelectObject(dc, grey);
        MoveToEx(dc, Px(120), y, nullptr);
        LineTo(dc, client.right, y);
        // The old pen goes back into the DC before the new pens are deleted, because a pen still
        // selected into a DC should not be deleted.
        SelectObject(dc, old);
        DeleteObject(grey);
        DeleteObject(white);
        EndPaint(hwnd, &ps);
        return TRUE;
    }
    case WM_COMMAND:
        // OK is both the default and the cancel button.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // The result is IDOK however the dialog ends; About does not read it.
            EndDialog(hwnd, IDOK);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        EndDialog(hwnd, IDOK);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

std::u16string LoadResString(HMODULE resources, UINT id)
{
    // With a null handle the library is loaded and freed around this one string, so callers that
    // need many texts load it once and pass the handle, as Localize does.
    HMODULE library = resources ? resources : LoadLibraryW(kResourceLibrary);
    if (!library) return {};
    char16_t buffer[1024] = {};
    // LoadStringW copies at most 1023 characters plus a terminator and returns the count; a
    // missing id returns 0, which gives an empty result.
    const int length = LoadStringW(library, id, buffer, 1024);
    if (!resources) FreeLibrary(library);
    return std::u16string(buffer, static_cast<size_t>(std::max(length, 0)));
}

std::u16string FileTitleOf(std::u16string_view path)
{
    // Both kinds of separator count: "C:\a\Report.ksm" gives "Report".
    const size_t cut = path.find_last_of(u"/\\");
    std::u16string_view name = cut == std::u16string_view::npos ? path : path.substr(cut + 1);
    if (name.size() >= 4) name.remove_suffix(4);
    return std::u16string(name);
}

FormMain::~FormMain()
{
    // The window may already be gone after the close path, so it is checked first.
    if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    if (accelerators_) DestroyAcceleratorTable(accelerators_);
    // Only the two fonts this class creates are deleted; formFont_ and browseFont_ may point at
    // one of them or at the dialog's own font, so deleting those as well could free a font twice
    // or free one the class did not make.
    for (HFONT font : {designFont_, japaneseFont_}) if (font) DeleteObject(font);
}

bool FormMain::Load(std::u16string_view commandLine)
{
    // CreateDialogIndirectParamW sends WM_INITDIALOG before it returns, so Proc has already set
    // hwnd_ and built the menu that Localize renames below.
    hwnd_ = CreateDialogIndirectParamW(nullptr, &kFormTemplate, nullptr, &FormMain::Proc,
                                       reinterpret_cast<LPARAM>(this));
    if (!hwnd_) return false;
    const ACCEL keys[] = {
        {FVIRTKEY | FCONTROL, 'N', ID_MENUFILENEW},
        {FVIRTKEY | FCONTROL, 'O', ID_MENUFILEOPEN},
        {FVIRTKEY | FCONTROL, 'S', ID_MENUFILESAVE},
    };
    // If the table cannot be made it stays null, and Run then skips translating accelerators.
    accelerators_ = CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));
    CLSID clsid{};
    // If the CommonDialog control is missing or fails to create, dlgCommonDialog_ stays null and
    // OpenFile does nothing; COM must already be initialised, as RunKestrum does.
    if (SUCCEEDED(CLSIDFromProgID(u"MSComDlg.CommonDialog", &clsid)))
        (void)CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICommonDialog,
                               reinterpret_cast<void**>(&dlgCommonDialog_));

    // Start-up.
    changed_ = false;
    filePath_.clear();
    templateFolder_.clear();
    // Localize runs before the command-line file is read, so a file that reads successfully
    // replaces the new-file caption Localize sets.
    Localize();
    if (!commandLine.empty()) {
        const std::u16string path = UnquotePath(commandLine);
        if (ReadFile(path)) {
            filePath_ = path;
            // ReadFile fills the edit box, which raises EN_CHANGE and sets changed_, so the flag
            // is cleared again here.
            changed_ = false;
            SetCaption(FileTitleOf(path) + kCaptionSuffix);
        } else {
            // A file that cannot be read is said so, and the program starts with a new one.
            MessageBoxW(hwnd_, LoadResString(nullptr, IDS_CANNOT_READ).c_str(), kProgram, MB_OK);
            changed_ = false;
        }
    }
    // The template has no WS_VISIBLE, so the window appears only now, after layout and localising.
    ShowWindow(hwnd_, SW_SHOW);
    SetActiveWindow(hwnd_);
    return true;
}

int FormMain::Run()
{
    MSG msg{};
    // GetMessageW returns 0 for WM_QUIT and -1 on error; either one ends the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (hwnd_ && IsWindow(hwnd_)) {
            // Accelerators are tried before IsDialogMessageW so that Ctrl+N, Ctrl+O and Ctrl+S
            // become menu commands rather than keystrokes for the dialog; IsDialogMessageW then
            // handles Tab and mnemonic navigation.
            if (accelerators_ && TranslateAcceleratorW(hwnd_, accelerators_, &msg)) continue;
            if (IsDialogMessageW(hwnd_, &msg)) continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // After WM_QUIT this holds the code passed to PostQuitMessage, which is 0 from WM_DESTROY.
    return static_cast<int>(msg.wParam);
}

std::u16string FormMain::TemplateName() const { return WindowText(GetDlgItem(hwnd_, IDC_TXTTEMPLATE)); }

INT_PTR CALLBACK FormMain::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // Storing Load's pointer first lets FormOf find the object for every later message.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
        auto* form = reinterpret_cast<FormMain*>(lParam);
        form->hwnd_ = hwnd;
        form->Layout();
        return TRUE;
    }
    FormMain* form = FormOf(hwnd);
    // Messages that arrive before WM_INITDIALOG get FALSE, which leaves them to the dialog
    // manager's default handling.
    return form ? form->OnMessage(message, wParam, lParam) : FALSE;
}

void FormMain::Layout()
{
    LayOut(hwnd_, 4680, 795, kFormPlaces, std::size(kFormPlaces), nullptr);
    // Both fonts are read from the controls as created; Localize later bases the Japanese font on
    // formFont_.
    formFont_ = reinterpret_cast<HFONT>(SendDlgItemMessageW(hwnd_, IDC_TXTTEMPLATE, WM_GETFONT, 0, 0));
    browseFont_ = reinterpret_cast<HFONT>(SendDlgItemMessageW(hwnd_, IDC_CMDBROWSE, WM_GETFONT, 0, 0));
    if (JapaneseDesign()) {
        LOGFONTW lf{};
        lf.lfHeight = -11;  // 8.25 points
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = SHIFTJIS_CHARSET;
        std::copy_n(kDesignJapaneseFace, std::size(kDesignJapaneseFace) - 1, lf.lfFaceName);
        // designFont_ is deleted by the destructor; if it cannot be made, the controls keep the
        // dialog's font.
        designFont_ = CreateFontIndirectW(&lf);
        if (designFont_) {
            SendDlgItemMessageW(hwnd_, IDC_CMDBROWSE, WM_SETFONT, reinterpret_cast<WPARAM>(designFont_), FALSE);
            SendDlgItemMessageW(hwnd_, IDC_LBLTEMPLATE, WM_SETFONT, reinterpret_cast<WPARAM>(designFont_), FALSE);
            browseFont_ = designFont_;
        }
    }

    // The menu is built in code with English texts and shortcut labels; the keys themselves work
    // through the accelerator table that Load makes.
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, ID_MENUFILENEW, u"&New\tCtrl+N");
    AppendMenuW(file, MF_STRING, ID_MENUFILEOPEN, u"&Open...\tCtrl+O");
    AppendMenuW(file, MF_STRING, ID_MENUFILESAVE, u"&Save\tCtrl+S");
    AppendMenuW(file, MF_STRING, ID_MENUFILESAVEAS, u"Save &As...");
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING, ID_MENUFILEEXIT, u"E&xit");
    HMENU help = CreatePopupMenu();
    AppendMenuW(help, MF_STRING, ID_MENUHELPABOUT, u"&About Kestrum");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), u"&Help");
    SetMenu(hwnd_, bar);
}

void FormMain::Localize()
{
    // The Japanese font is applied before the resource library is tried, so it stays even when the
    // library is missing and the English texts remain.
    if (UserLocale() == kJapanese) {
        // The window's font and the Browse button's, whatever the resource library says.
        japaneseFont_ = JapaneseFontLike(formFont_, 9);
        if (japaneseFont_) {
            // formFont_ and browseFont_ now share japaneseFont_, which the destructor deletes; of
            // the controls, only the Browse button is given the font here.
            formFont_ = japaneseFont_;
            browseFont_ = japaneseFont_;
            SendDlgItemMessageW(hwnd_, IDC_CMDBROWSE, WM_SETFONT, reinterpret_cast<WPARAM>(japaneseFont_), FALSE);
        }
    }
    HMODULE resources = LoadLibraryW(kResourceLibrary);
    // Without the library the caption stays the template's "Kestrum", and the menus and controls
    // keep their English texts.
    if (!resources) return;
    SetCaption(LoadResString(resources, IDS_NEW_FILE) + kCaptionSuffix);
    HMENU bar = GetMenu(hwnd_);
    struct Item {
        UINT id;
        UINT text;
        const char16_t* keys;
    };
    const Item items[] = {
        {ID_MENUFILENEW, IDS_NEW, u"\tCtrl+N"},   {ID_MENUFILEOPEN, IDS_OPEN, u"\tCtrl+O"},
        {ID_MENUFILESAVE, IDS_SAVE, u"\tCtrl+S"}, {ID_MENUFILESAVEAS, IDS_SAVE_AS, u""},
        {ID_MENUFILEEXIT, IDS_EXIT, u""},         {ID_MENUHELPABOUT, IDS_ABOUT, u""},
    };
    // Top-level items have no command ids, so they are renamed by position, passing the same
    // submenu handle so that the popups stay attached.
    ModifyMenuW(bar, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(GetSubMenu(bar, 0)),
                LoadResString(resources, IDS_FILE).c_str());
    ModifyMenuW(bar, 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(GetSubMenu(bar, 1)),
                LoadResString(resources, IDS_HELP).c_str());
    // Each text gets its shortcut suffix back, for example the IDS_NEW text plus a tab and
    // "Ctrl+N", so the key label survives localising.
    for (const Item& item : items)
        ModifyMenuW(bar, item.id, MF_BYCOMMAND | MF_STRING, item.id,
                    (LoadResString(resources, item.text) + item.keys).c_str());
    SetDlgItemTextW(hwnd_, IDC_LBLTEMPLATE, LoadResString(resources, IDS_LABEL).c_str());
    SetDlgItemTextW(hwnd_, IDC_CMDBROWSE, LoadResString(resources, IDS_BROWSE).c_str());
    // Freed once, after the last text; every LoadResString call above used this handle instead of
    // loading the library itself.
    FreeLibrary(resources);
}

INT_PTR FormMain::OnMessage(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_TXTTEMPLATE:
            // EN_CHANGE also arrives when the program sets the box's text itself, which is why
            // Load, OpenFile and NewFile clear changed_ after doing so.
            if (HIWORD(wParam) == EN_CHANGE) changed_ = true;
            return TRUE;
        case IDC_CMDBROWSE:
            if (HIWORD(wParam) == BN_CLICKED) Browse();
            return TRUE;
        case ID_MENUFILENEW: NewFile(); return TRUE;
        case ID_MENUFILEOPEN: OpenFile(); return TRUE;
        // The save result is dropped here; a failed write has already shown its message.
        case ID_MENUFILESAVE: (void)SaveChooserFile(); return TRUE;
        case ID_MENUFILESAVEAS: (void)SaveChooserFileAs(); return TRUE;
        // Exit goes through WM_CLOSE so that it gets the same save question as the close box.
        case ID_MENUFILEEXIT: PostMessageW(hwnd_, WM_CLOSE, 0, 0); return TRUE;
        case ID_MENUHELPABOUT: About(); return TRUE;
        default: return TRUE;  // Enter and Escape do nothing on this window.
        }
    case WM_CLOSE:
        // DestroyWindow leads to WM_DESTROY, whose quit message ends Run; when QueryClose says no,
        // the window stays open.
        if (QueryClose()) DestroyWindow(hwnd_);
        return TRUE;
    case WM_DESTROY:
        PostQuitMessage(0);
        return TRUE;
    default:
        return FALSE;
    }
}

void FormMain::SetCaption(const std::u16string& text) { SetWindowTextW(hwnd_, text.c_str()); }

int FormMain::Ask(const std::u16string& text, UINT type) { return MessageBoxW(hwnd_, text.c_str(), kProgram, type); }

bool FormMain::ReadFile(const std::u16string& path)
{
    ChooserTemplate read;
    // A failed read leaves the box and the folder as they were; a file read without a template
    // (found false) also leaves them, but still counts as read.
    if (!ReadChooserFile(path, read)) return false;
    if (read.found) {
        templateFolder_ = read.folder;
        SetDlgItemTextW(hwnd_, IDC_TXTTEMPLATE, read.name.c_str());
    }
    return true;
}

bool FormMain::WriteFile()
{
    // The changed flag goes only once the whole file is written; a failed write says so
    // and keeps it, so the close check still asks.
    if (WriteChooserFile(filePath_, templateFolder_, TemplateName())) {
        changed_ = false;
        return true;
    }
    std::u16string text = LoadResString(nullptr, IDS_CANNOT_SAVE);
    const size_t at = text.find(u"%s");
    // Only the first "%s" is replaced by the path; a text without one is shown as it is.
    if (at != std::u16string::npos) text.replace(at, 2, filePath_);
    Ask(text, MB_OK | MB_ICONWARNING);
    return false;
}

void FormMain::NewFile()
{
    if (changed_) {
        // Yes saves first and abandons the New when that save fails or is cancelled; No discards
        // the changes; Cancel keeps everything.
        switch (Ask(LoadResString(nullptr, IDS_SAVE_CHANGES), MB_YESNOCANCEL)) {
        case IDYES:
            if (!SaveChooserFile()) return;
            break;
        case IDNO: break;
        default: return;
        }
    }
    // Emptying the box raises EN_CHANGE, so changed_ is cleared last.
    SetDlgItemTextW(hwnd_, IDC_TXTTEMPLATE, u"");
    filePath_.clear();
    SetCaption(LoadResString(nullptr, IDS_NEW_FILE) + kCaptionSuffix);
    changed_ = false;
}

void FormMain::OpenFile()
{
    // Unsaved changes are given up without a question, as the program always did.
    const std::u16string desktop = DesktopFolder();
    if (!dlgCommonDialog_) return;
    CComBSTR initDir(desktop.c_str());
    // The title is the IDS_OPEN text without its ampersands or "...", so "&Open..." gives "Open".
    CComBSTR title(WithoutAll(WithoutAmpersands(LoadResString(nullptr, IDS_OPEN)), u"...").c_str());
    CComBSTR filter(kChooserFilter);
    dlgCommonDialog_->put_InitDir(initDir);
    dlgCommonDialog_->put_DialogTitle(title);
    // With CancelError off, Cancel does not fail ShowOpen; it leaves the file name empty, and the
    // check below treats that as no choice.
    dlgCommonDialog_->put_CancelError(VARIANT_FALSE);
    dlgCommonDialog_->put_Filter(filter);
    if (FAILED(dlgCommonDialog_->ShowOpen())) return;
    CComBSTR chosen;
    if (FAILED(dlgCommonDialog_->get_FileName(&chosen)) || !chosen || chosen.Length() == 0) return;
    filePath_.assign(chosen.m_str, chosen.Length());
    if (ReadFile(filePath_)) {
        changed_ = false;
        // FileTitleOf drops the last four characters, so ".ksm" is added back: "C:\x\Plan.ksm"
        // gives "Plan.ksm - Kestrum".
        SetCaption(FileTitleOf(filePath_) + u".ksm" + kCaptionSuffix);
    } else {
        Ask(LoadResString(nullptr, IDS_CANNOT_READ), MB_OK);
    }
}

bool FormMain::SaveChooserFile()
{
    // A file with no path yet goes through Save As, which asks for a name.
    if (!filePath_.empty()) return WriteFile();
    return SaveChooserFileAs();
}

bool FormMain::SaveChooserFileAs()
{
    const std::u16string name = TemplateName();
    // A template name shorter than five characters makes Save As give up without a message.
    if (name.size() < 5) return false;
    clsComDlg dlg;
    dlg.DialogTitle(WithoutAmpersands(LoadResString(nullptr, IDS_SAVE)));
    dlg.Directory(DesktopFolder());
    // With no current path, the suggestion is the template name less its last four characters, so
    // "Report.dot" suggests "Report".
    dlg.Filename(!filePath_.empty() ? filePath_ : name.substr(0, name.size() - 4));
    dlg.Filter(kChooserFilter);
    dlg.FilterIndex(0);
    dlg.AllowMultiSelect(false);
    dlg.ExistFlags(kExistFlags);
    if (!dlg.ShowSave()) return false;
    const std::u16string chosen = dlg.Filename();
    if (chosen.empty()) return false;
    const std::u16string withExtension = chosen + u".ksm";
    if (FileExists(withExtension)) {
        std::u16string text = LoadResString(nullptr, IDS_REPLACE);
        const size_t at = text.find(u"%s");
        if (at != std::u16string::npos) text.replace(at, 2, withExtension);
        if (Ask(text, MB_YESNO) != IDYES) return false;
    }
    std::u16string path = chosen;
    // The suffix check is exact and case-sensitive, so "Plan" and "Plan.ksm" both become
    // "Plan.ksm", but "Plan.KSM" becomes "Plan.KSM.ksm".
    if (path.size() < 4 || path.compare(path.size() - 4, 4, u".ksm") != 0) path += u".ksm";
    const std::u16string previous = filePath_;
    filePath_ = path;
    // WriteFile writes to filePath_, so the path is set first and restored on failure, which keeps
    // later Saves aimed at the old file.
    if (!WriteFile()) {
        filePath_ = previous;
        return false;
    }
    SetCaption(FileTitleOf(path) + u".ksm" + kCaptionSuffix);
    return true;
}

void FormMain::Browse()
{
    clsComDlg dlg;
    dlg.DialogTitle(LoadResString(nullptr, IDS_BROWSE_TITLE));
    dlg.Directory(GetTemplatesFolder());
    dlg.Filter(kTemplateFilter);
    dlg.FilterIndex(0);
    dlg.AllowMultiSelect(false);
    dlg.ExistFlags(kExistFlags);
    if (!dlg.ShowOpen()) return;
    const std::u16string& path = dlg.Filename();
    const std::u16string& name = dlg.FileTitle();
    SetDlgItemTextW(hwnd_, IDC_TXTTEMPLATE, name.c_str());
    // The folder is the path less the title and one separator: "C:\T\a.dot" with title "a.dot"
    // gives "C:\T". Setting the box's text above raises EN_CHANGE, so the file counts as changed.
    templateFolder_ = path.size() > name.size() ? path.substr(0, path.size() - name.size() - 1) : u"";
}

std::u16string FormMain::GetTemplatesFolder()
{
    // Once no running Word has been found, the stored folder is returned without asking Word
    // again; Browse and ReadFile may have replaced it since.
    if (folderFromStartedWord_) return templateFolder_;
    const HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    // What fails on the way is passed over: the folder then stays as it was.
    CLSID clsid{};
    CComPtr<Word::_Application> word;
    bool started = false;
    CComPtr<IUnknown> running;
    // A running Word is only borrowed through GetActiveObject, and it is left open.
    if (SUCCEEDED(CLSIDFromProgID(u"Word.Application", &clsid)) &&
        SUCCEEDED(GetActiveObject(clsid, nullptr, &running)) && running) {
        (void)running->QueryInterface(Word::IID__Application, reinterpret_cast<void**>(&word));
    } else {
        // The flag is set whether or not starting Word then succeeds, so a failed start is not
        // tried again.
        folderFromStartedWord_ = true;
        if (clsid != GUID{} && SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, Word::IID__Application,
                                                          reinterpret_cast<void**>(&word))))
            started = true;
    }
    if (word) {
        CComPtr<Word::Options> options;
        CComBSTR folder;
        if (SUCCEEDED(word->get_Options(&options)) && options &&
            SUCCEEDED(options->get_DefaultFilePath(Word::wdUserTemplatesPath, &folder)))
            templateFolder_ = folder ? std::u16string(folder.m_str, folder.Length()) : u"";
        // Only a Word started here is quit, with every argument passed as missing.
        if (started) {
            CComVariant missing = Word::vtMissing();
            CComVariant format = Word::vtMissing();
            CComVariant route = Word::vtMissing();
            (void)word->Quit(&missing, &format, &route);
        }
    }
    // The reference is released before the cursor is restored, so the wait cursor also covers
    // letting Word go.
    word.Release();
    // If no cursor was set before, the arrow is put back instead.
    SetCursor(before ? before : LoadCursorW(nullptr, IDC_ARROW));
    return templateFolder_;
}

void FormMain::About()
{
    AboutState state;
    // The call is modal and returns only after the About window has ended, so the font it made is
    // no longer in use when it is deleted below.
    DialogBoxIndirectParamW(nullptr, &kAboutTemplate_, hwnd_, AboutProc, reinterpret_cast<LPARAM>(&state));
    if (state.japaneseFont) DeleteObject(state.japaneseFont);
}

bool FormMain::QueryClose()
{
    if (!changed_) return true;
    HMODULE resources = LoadLibraryW(kResourceLibrary);
    // Without the library the question is empty, but the Yes, No and Cancel buttons still decide.
    const std::u16string question = resources ? LoadResString(resources, IDS_SAVE_CHANGES) : u"";
    if (resources) FreeLibrary(resources);
    switch (Ask(question, MB_YESNOCANCEL)) {
    // A failed or cancelled save keeps the window open.
    case IDYES: return SaveChooserFile();
    case IDNO: return true;
    default: return false;
    }
}

int RunKestrum(std::u16string_view commandLine)
{
    CoInitialize(nullptr);
    // Stays 1 when the window cannot be made.
    int code = 1;
    {
        // The inner scope destroys the form, releasing its COM pointer, before CoUninitialize
        // runs.
        FormMain form;
        if (form.Load(commandLine)) code = form.Run();
    }
    CoUninitialize();
    return code;
}

}  // namespace kestrum
