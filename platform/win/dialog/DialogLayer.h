// What the dialog sources share: the per-window state of dialogs and controls, the calls
// that tell a control's parent what happened, the drawing helpers of the controls, and
// the hooks by which modal loops reach the thread's script.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win/commctrl.h"
#include "win/commdlg.h"
#include "win/dialog.h"
#include "win/text.h"
#include "win/uiscript.h"

namespace win::wnd {
// A popup menu runs on this thread: when a right-button press is being delivered to a
// window, the release that ends that press belongs to the menu (the window layer keeps it).
void note_popup_menu();
}  // namespace win::wnd

namespace win::dlg {

using ui::Script;

// Registers the platform's control classes and the dialog class, once per process.
void ensure_system_classes();

// A control keeps its state behind the first pointer of its window's extra bytes; the
// class makes it on WM_NCCREATE and frees it on WM_NCDESTROY.
template <class T>
T* control_data(HWND hwnd)
{
    return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, 0));
}

// Registers one control class whose procedure keeps a T behind the window.
void register_control_class(LPCWSTR name, WNDPROC proc, UINT style = CS_DBLCLKS);
// The common controls beyond the list view.
void register_more_classes();

// WM_COMMAND(id, code) to the control's parent.
void notify_command(HWND control, WORD code);
// WM_NOTIFY to the control's parent, with the header filled in; the parent's answer.
LRESULT notify(HWND control, NMHDR& header, UINT code);

// The state of a dialog window.
struct DialogData {
    const DLGTABLE* table = nullptr;
    HINSTANCE instance = nullptr;
    HFONT font = nullptr;
    int baseX = 6;  // dialog base units of the font
    int baseY = 13;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    WORD defaultId = IDOK;
};
DialogData* dialog_data(HWND hDlg);  // null for a window that is not a dialog

// The font a control draws with (its WM_SETFONT, else the dialog default).
HFONT control_font(HWND hwnd);
// A DC on the control's client surface with its font selected, released on destruction.
class PaintDc {
public:
    explicit PaintDc(HWND hwnd);
    ~PaintDc();
    PaintDc(const PaintDc&) = delete;
    PaintDc& operator=(const PaintDc&) = delete;
    HDC dc() const { return ps_.hdc; }
    RECT client() const { return client_; }

private:
    HWND hwnd_;
    PAINTSTRUCT ps_{};
    RECT client_{};
    HGDIOBJ oldFont_ = nullptr;
};
void fill(HDC dc, const RECT& rect, COLORREF colour);
void frame(HDC dc, const RECT& rect, COLORREF colour);
void draw_text(HDC dc, std::u16string_view text, RECT rect, UINT format, COLORREF colour);
int font_height(HWND hwnd);

std::u16string window_text(HWND hwnd);
// The control's text, as an 8-bit or wide message carries it.
std::u16string text_param(LPARAM lParam, bool ansi);

// Case-insensitive comparison and prefix test of list item texts.
bool same_text(std::u16string_view a, std::u16string_view b);
bool starts_with_text(std::u16string_view text, std::u16string_view prefix);
// Wildcard match ('*' and '?'), without regard to case.
bool match_pattern(std::u16string_view name, std::u16string_view pattern);

// Private input messages by which the driver makes the gestures that have no single
// mouse or key message on a headless control (a pick in a closed drop-down list).
constexpr UINT kPickItem = 0x03E0;  // wParam: index

// The modal entry points and the thread's script.
Script* current_script();
// Pumps what the thread's queue holds, handing keys to the dialog's keyboard handling;
// inside a modeless dialog's pump step, only what is that dialog's.
void pump_dialog(HWND hDlg);
// The modeless dialog whose pump step is running, or null.
HWND pump_step_window();
// A modal dialog's loop: shows it, asks the script, pumps, and ends it when the script
// left it open. The result of EndDialog.
INT_PTR run_modal_dialog(HWND hDlg, HWND owner, const std::function<void()>& step);
// The owners of modal loops are disabled while they run, and the active window changes.
struct ModalScope {
    ModalScope(HWND window, HWND owner);
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
    HWND owner;
    HWND previousActive;
    bool ownerWasEnabled;
};

// An edit over a label being renamed, child of the owner, holding the focus: done(true)
// on Enter or loss of focus, done(false) on Escape, once; done destroys the edit.
HWND begin_label_edit(HWND owner, const RECT& rc, std::u16string_view text, std::function<void(bool)> done);
void end_label_edit(HWND edit, bool commit);
// Which label-edit notice is sent: the one that asks whether an edit may begin, or the one
// that ends it with the new text (or with none, when the edit was cancelled).
enum class LabelNotice { Begin, End, EndCancelled };
// Sends a list's or tree's label-edit notice in the parent's character set (codeA to a
// parent that asked for 8-bit notices, else codeW). fill sets the item's fields other than
// its text; the text goes in pszText, held while the notice is sent, and an end notice
// gives its size with the terminator in cchTextMax. The parent's answer.
template <class NmA, class NmW, class Fill>
LRESULT notify_label_edit(HWND control, bool ansi, UINT codeA, UINT codeW, std::u16string_view text,
                          LabelNotice kind, const Fill& fill)
{
    const auto put = [kind](auto& item, auto& chars) {
        item.pszText = kind == LabelNotice::EndCancelled ? nullptr : chars.data();
        if (kind != LabelNotice::Begin) item.cchTextMax = static_cast<int>(chars.size() + 1);
    };
    if (ansi) {
        std::string bytes = WideToAnsi(text);
        NmA nm{};
        fill(nm.item);
        put(nm.item, bytes);
        return notify(control, nm.hdr, codeA);
    }
    std::u16string copy(text);
    NmW nm{};
    fill(nm.item);
    put(nm.item, copy);
    return notify(control, nm.hdr, codeW);
}
// The owner's side of an ended label edit, after its end notice: the edit goes and, unless
// the owner went with it, apply takes the text, the owner repaints and gets back the focus
// the edit had.
void close_label_edit(HWND owner, HWND edit, bool hadFocus, const std::function<void()>& apply);
// The control's parent asks for the 8-bit notices (WM_NOTIFYFORMAT answered NFR_ANSI).
bool ansi_parent(HWND control);
// A posted message by which the lists begin a label edit after a click, unless a double
// click follows (wParam: the item).
constexpr UINT kBeginEditLater = 0x03E1;

// Property sheets, for the driver.
struct SheetPage;
struct SheetData;
SheetData* sheet_data(HWND hSheet);
void sheet_select(HWND hSheet, int index);  // as a click on the tab
int sheet_current(HWND hSheet);
int sheet_page_count(HWND hSheet);
HWND sheet_page(HWND hSheet, int index);
bool sheet_page_changed(HWND hSheet, int index);
std::u16string sheet_page_title(HWND hSheet, int index);
std::u16string sheet_header_text(HWND hSheet, bool subtitle);

}  // namespace win::dlg
