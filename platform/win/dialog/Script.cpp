// The user-interface script and its drivers: gestures made as input to the controls'
// window procedures, and inspection that changes nothing.
#include <algorithm>
#include <cstring>

#include "DialogLayer.h"
#include "win/shell.h"
#include "win/sync.h"
#include "win/text.h"

namespace win::dlg {

RECT listbox_row_rect(HWND hwnd, int row);
int trackbar_x_of(HWND hwnd, int pos);
std::vector<ui::Dialog::TreeNode> tree_view_nodes(HWND hwnd);
HTREEITEM tree_view_find(HWND hwnd, const std::vector<std::u16string>& path);

namespace {

// The innermost Script on this thread: Script's constructor installs itself here and keeps the one
// it replaces, and its destructor puts that one back, so scripts nest per thread and never see
// another thread's steps.
thread_local ui::Script* t_script = nullptr;
// The modeless dialog whose pump step is running (its gestures pump only that dialog),
// and the one whose pump has had its step, until that pump finds nothing more.
thread_local HWND t_pumpStepWindow = nullptr;
thread_local HWND t_pumpStepped = nullptr;

// Names a step kind for failure messages; the fallback after the switch covers a value outside the
// enumerators.
const char* kind_name(ui::Script::Kind kind)
{
    switch (kind) {
    case ui::Script::Kind::Dialog: return "dialog";
    case ui::Script::Kind::Sheet: return "property sheet";
    case ui::Script::Kind::Menu: return "popup menu";
    case ui::Script::Kind::OpenFile: return "open dialog";
    case ui::Script::Kind::SaveFile: return "save dialog";
    case ui::Script::Kind::Color: return "colour dialog";
    case ui::Script::Kind::MessageBox: return "message box";
    case ui::Script::Kind::Folder: return "folder browser";
    case ui::Script::Kind::Idle: return "idle loop";
    case ui::Script::Kind::Popup: return "popup's capture loop";
    case ui::Script::Kind::Pump: return "modeless window's pump";
    }
    return "step";
}

// Reports a failure to the installed script; with no script on this thread the message is dropped.
void fail(const std::string& message)
{
    if (ui::Script* script = t_script) script->fail(message);
}

std::u16string class_of(HWND hwnd)
{
    // A 32-character buffer holds the class names compared here; GetClassNameW cuts a longer name
    // to fit and keeps it null-terminated.
    WCHAR name[32]{};
    GetClassNameW(hwnd, name, 32);
    return name;
}

bool is_class(HWND hwnd, std::u16string_view name) { return same_text(class_of(hwnd), name); }

// The top-level dialog whose loop takes the input: a page's sheet, or the dialog itself.
HWND root_of(HWND hwnd)
{
    // Climbs while the window has the child style and a parent, so a property page resolves to its
    // sheet and a top-level dialog resolves to itself; a null handle comes back null.
    HWND root = hwnd;
    while (root && (GetWindowLongW(root, GWL_STYLE) & WS_CHILD) && GetParent(root)) root = GetParent(root);
    return root;
}

POINT centre(const RECT& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }

// The right button's click, or click and double click, at a client point.
void right_click(HWND target, POINT at, bool twice)
{
    const LPARAM pos = MAKELPARAM(at.x, at.y);
    // The wParam of 2 is MK_RBUTTON, the button held during the press. Each later message is sent
    // only while the window still exists, since handling a click may destroy it.
    SendMessageW(target, WM_RBUTTONDOWN, 2, pos);
    if (IsWindow(target)) SendMessageW(target, WM_RBUTTONUP, 0, pos);
    if (!twice || !IsWindow(target)) return;
    SendMessageW(target, WM_RBUTTONDBLCLK, 2, pos);
    if (IsWindow(target)) SendMessageW(target, WM_RBUTTONUP, 0, pos);
}

void mouse_click(HWND target, POINT at, bool twice)
{
    const LPARAM pos = MAKELPARAM(at.x, at.y);
    // The wParam of 1 is MK_LBUTTON. A double click goes down, up, double-click, up, the order a
    // real mouse produces; each step is skipped once the window has gone.
    SendMessageW(target, WM_LBUTTONDOWN, 1, pos);
    if (IsWindow(target)) SendMessageW(target, WM_LBUTTONUP, 0, pos);
    if (!twice || !IsWindow(target)) return;
    SendMessageW(target, WM_LBUTTONDBLCLK, 1, pos);
    if (IsWindow(target)) SendMessageW(target, WM_LBUTTONUP, 0, pos);
}

std::string id_text(int id) { return "control " + std::to_string(id); }

}  // namespace

ui::Script* current_script() { return t_script; }

}  // namespace win::dlg

namespace win::ui {

using namespace win::dlg;

// Dialog

WORD Dialog::templateId() const
{
    DialogData* data = dialog_data(hwnd_);
    // 0 when the window has no dialog data or that data has no template table.
    return data && data->table ? data->table->id : 0;
}

std::u16string Dialog::caption() const { return window_text(hwnd_); }

HWND Dialog::owner() const { return GetWindow(hwnd_, GW_OWNER); }

HWND Dialog::item(int id) const { return GetDlgItem(hwnd_, id); }

bool Dialog::isOpen() const
{
    DialogData* data = dialog_data(hwnd_);
    // A dialog counts as open only while its data exists and it has not been ended, so a window
    // that still exists after EndDialog is closed here.
    return data && !data->ended;
}

HWND Dialog::checked_target(int id, const char* gesture) const
{
    // Checks run in a fixed order, so a missing control is reported before hidden, and hidden
    // before disabled, and only the first reason is given; a null return means the failure was
    // already reported and the gesture must stop.
    if (!isOpen()) {
        fail(std::string(gesture) + " on " + id_text(id) + ": the dialog is not open");
        return nullptr;
    }
    const HWND target = GetDlgItem(hwnd_, id);
    const char* why = !target                    ? "there is no such control"
                      : !IsWindowVisible(target) ? "it is hidden"
                      : !IsWindowEnabled(target) ? "it is disabled"
                                                 : nullptr;
    if (why) {
        fail(std::string(gesture) + " on " + id_text(id) + ": " + why);
        return nullptr;
    }
    return target;
}

void Dialog::gesture_done() const
{
    // The dialog's loop takes what the gesture posted before the user does anything else.
    const HWND root = root_of(hwnd_);
    // If the root window is gone the pump is called with null rather than a dead handle.
    pump_dialog(root && IsWindow(root) ? root : nullptr);
}

void Dialog::click(int id)
{
    const HWND target = checked_target(id, "click");
    if (!target) return;
    RECT rc;
    GetClientRect(target, &rc);
    // The click lands at the centre of the control's client area, in client coordinates as mouse
    // messages expect.
    mouse_click(target, centre(rc), false);
    gesture_done();
}

void Dialog::doubleClick(int id)
{
    const HWND target = checked_target(id, "double click");
    if (!target) return;
    RECT rc;
    GetClientRect(target, &rc);
    mouse_click(target, centre(rc), true);
    gesture_done();
}

void Dialog::setText(int id, std::u16string_view text)
{
    // Unlike the gestures, setting text skips the visible and enabled checks and fails only when
    // the control does not exist.
    const HWND target = GetDlgItem(hwnd_, id);
    if (!target) {
        fail("set text on " + id_text(id) + ": there is no such control");
        return;
    }
    // The view may not end in a null, so the text is copied into a string whose c_str() WM_SETTEXT
    // can read.
    const std::u16string copy(text);
    SendMessageW(target, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str()));
    gesture_done();
}

void Dialog::type(int id, std::u16string_view text)
{
    const HWND target = checked_target(id, "typing");
    if (!target) return;
    // focus() also selects all of the text in controls that report DLGC_HASSETSEL, so typed
    // characters replace the existing text rather than adding to it.
    focus(id);
    for (char16_t ch : text) {
        // The focus is read again before each character, because handling one character can move
        // the focus; typing stops quietly once nothing holds it.
        const HWND focused = GetFocus();
        if (!focused) break;
        // Posted rather than sent, so the character goes through the dialog's loop; gesture_done
        // then pumps it before the next one is posted.
        PostMessageW(focused, WM_CHAR, ch, 1);
        gesture_done();
    }
}

void Dialog::pick(int id, int index)
{
    const HWND target = checked_target(id, "pick");
    if (!target) return;
    if (!is_class(target, WC_COMBOBOXW)) {
        fail("pick on " + id_text(id) + ": it is not a combo box");
        return;
    }
    // The index must lie in 0 up to the count minus one; for example, a combo box with 3 items
    // accepts 0, 1 or 2.
    if (index < 0 || index >= SendMessageW(target, CB_GETCOUNT, 0, 0)) {
        fail("pick on " + id_text(id) + ": no item " + std::to_string(index));
        return;
    }
    // kPickItem is sent to the combo box itself; what it does is defined by the dialog layer, not
    // by this function.
    SendMessageW(target, kPickItem, static_cast<WPARAM>(index), 0);
    gesture_done();
}

void Dialog::pick(int id, std::u16string_view text)
{
    // items() returns an empty list for a missing control, so a missing combo box is reported as
    // "no item" here; the index overload then repeats the control checks.
    const std::vector<std::u16string> all = items(id);
    // The first exact match wins, so with duplicate texts the lowest index is picked.
    const auto it = std::find(all.begin(), all.end(), text);
    if (it == all.end()) {
        fail("pick on " + id_text(id) + ": no item \"" + WideToUtf8(text) + "\"");
        return;
    }
    pick(id, static_cast<int>(it - all.begin()));
}

namespace {

// The rectangle of a row or cell of a list, in its client coordinates; empty when absent.
RECT row_cell(HWND target, int row, int column)
{
    // List boxes and list views take different paths; any other class is handled as a list view.
    if (is_class(target, WC_LISTBOXW)) {
        if (row < 0 || row >= SendMessageW(target, LB_GETCOUNT, 0, 0)) return RECT{};
        return listbox_row_rect(target, row);
    }
    if (row < 0 || row >= SendMessageW(target, LVM_GETITEMCOUNT, 0, 0)) return RECT{};
    // Scrolling the row into view first keeps its rectangle inside the client area.
    SendMessageW(target, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    // LVM_GETSUBITEMRECT reads the rectangle type from left and the subitem index from top, so the
    // RECT is preset that way before the call fills it.
    RECT rc{LVIR_LABEL, column, 0, 0};
    if (!SendMessageW(target, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rc))) return RECT{};
    return rc;
}

}  // namespace

void Dialog::select(int id, int row)
{
    const HWND target = checked_target(id, "select");
    if (!target) return;
    // An empty rectangle means the row is out of range or has no rectangle.
    const RECT rc = row_cell(target, row, 0);
    if (IsRectEmpty(&rc)) {
        fail("select on " + id_text(id) + ": no row " + std::to_string(row));
        return;
    }
    // Clear of a row's check box.
    POINT at = centre(rc);
    // The click is kept at least 24 pixels from the row's left edge. For example, a row spanning x
    // 0 to 30 has its centre at 15, which moves to 24.
    at.x = std::max<int>(at.x, rc.left + 24);
    mouse_click(target, at, false);
    gesture_done();
}

void Dialog::clickCell(int id, int row, int column)
{
    const HWND target = checked_target(id, "click on a cell");
    if (!target) return;
    const RECT rc = row_cell(target, row, column);
    if (IsRectEmpty(&rc)) {
        fail("click on " + id_text(id) + ": no cell " + std::to_string(row) + "," + std::to_string(column));
        return;
    }
    POINT at = centre(rc);
    // Only column 0 can hold a check box, so only there is the click pushed right.
    if (column == 0) at.x = std::max<int>(at.x, rc.left + 24);
    mouse_click(target, at, false);
    gesture_done();
}

void Dialog::doubleClickRow(int id, int row)
{
    const HWND target = checked_target(id, "double click on a row");
    if (!target) return;
    const RECT rc = row_cell(target, row, 0);
    if (IsRectEmpty(&rc)) {
        fail("double click on " + id_text(id) + ": no row " + std::to_string(row));
        return;
    }
    POINT at = centre(rc);
    at.x = std::max<int>(at.x, rc.left + 24);
    mouse_click(target, at, true);
    gesture_done();
}

namespace {

// A gesture at the centre of a list view cell.
void at_cell(Dialog& d, HWND target, int id, int row, int column, const char* what,
             const std::function<void(POINT)>& act)
{
    const RECT rc = row_cell(target, row, column);
    if (IsRectEmpty(&rc)) {
        fail(std::string(what) + " on " + id_text(id) + ": no cell " + std::to_string(row) + "," +
                               std::to_string(column));
        return;
    }
    (void)d;
    // Acts at the centre of the cell; when the cell is missing the action never runs and only the
    // failure is reported.
    act(centre(rc));
}

}  // namespace

void Dialog::doubleClickCell(int id, int row, int column)
{
    const HWND target = checked_target(id, "double click on a cell");
    if (!target) return;
    // gesture_done pumps the dialog even when at_cell has reported a missing cell.
    at_cell(*this, target, id, row, column, "double click", [&](POINT at) { mouse_click(target, at, true); });
    gesture_done();
}

void Dialog::rightClickCell(int id, int row, int column)
{
    const HWND target = checked_target(id, "right click on a cell");
    if (!target) return;
    at_cell(*this, target, id, row, column, "right click", [&](POINT at) { right_click(target, at, false); });
    gesture_done();
}

void Dialog::rightDoubleClickCell(int id, int row, int column)
{
    const HWND target = checked_target(id, "right double click on a cell");
    if (!target) return;
    at_cell(*this, target, id, row, column, "right double click", [&](POINT at) { right_click(target, at, true); });
    gesture_done();
}

void Dialog::toggleCheck(int id, int row)
{
    const HWND target = checked_target(id, "check box click");
    if (!target) return;
    const RECT rc = row_cell(target, row, 0);
    if (IsRectEmpty(&rc)) {
        fail("check box click on " + id_text(id) + ": no row " + std::to_string(row));
        return;
    }
    // 10 pixels in from the row's left edge, at its vertical middle, where the row's check box is
    // expected.
    mouse_click(target, POINT{rc.left + 10, (rc.top + rc.bottom) / 2}, false);
    gesture_done();
}

void Dialog::spin(int id, bool up)
{
    const HWND target = checked_target(id, "spin");
    if (!target) return;
    if (!is_class(target, UPDOWN_CLASSW)) return fail("spin on " + id_text(id) + ": it is not an up-down control");
    RECT rc;
    GetClientRect(target, &rc);
    // Clicks the middle of the upper or lower half. For a control 20 pixels tall, up clicks y 5
    // and down clicks y 15.
    const POINT at{rc.right / 2, up ? rc.bottom / 4 : rc.bottom * 3 / 4};
    mouse_click(target, at, false);
    gesture_done();
}

void Dialog::drag(int id, int position)
{
    const HWND target = checked_target(id, "drag");
    if (!target) return;
    if (!is_class(target, TRACKBAR_CLASSW)) return fail("drag on " + id_text(id) + ": it is not a trackbar");
    const LRESULT low = SendMessageW(target, TBM_GETRANGEMIN, 0, 0), high = SendMessageW(target, TBM_GETRANGEMAX, 0, 0);
    // Positions outside the trackbar's range fail here, so trackbar_x_of only ever sees a position
    // within the range.
    if (position < low || position > high) return fail("drag on " + id_text(id) + ": outside the range");
    RECT rc;
    GetClientRect(target, &rc);
    const int y = rc.bottom / 2;
    // The drag starts at the thumb's current x, so the press catches the thumb and does not page
    // the bar.
    const int from = trackbar_x_of(target, static_cast<int>(SendMessageW(target, TBM_GETPOS, 0, 0)));
    const int to = trackbar_x_of(target, position);
    // A press, one move, and a release, all sent along the bar's vertical middle.
    SendMessageW(target, WM_LBUTTONDOWN, 1, MAKELPARAM(from, y));
    SendMessageW(target, WM_MOUSEMOVE, 1, MAKELPARAM(to, y));
    SendMessageW(target, WM_LBUTTONUP, 0, MAKELPARAM(to, y));
    gesture_done();
}

void Dialog::key(int id, UINT vk)
{
    const HWND target = checked_target(id, "key");
    if (!target) return;
    // focus() is called only when needed, because it also pumps the dialog and selects an edit
    // control's text.
    if (GetFocus() != target) focus(id);
    // The key is marked held while the key-down is pumped and released before the key-up is
    // posted, the same order as a real key press.
    SetKeyDown(static_cast<int>(vk), true);
    PostMessageW(target, WM_KEYDOWN, vk, KeyMessageParam(vk, false));
    gesture_done();
    SetKeyDown(static_cast<int>(vk), false);
    if (IsWindow(target)) PostMessageW(target, WM_KEYUP, vk, KeyMessageParam(vk, true));
    gesture_done();
}

void Dialog::focus(int id)
{
    const HWND target = checked_target(id, "focus");
    if (!target) return;
    SetFocus(target);
    // Selects all of the text, as the keyboard does when it moves into an edit field.
    if (IsWindow(target) && (SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL))
        SendMessageW(target, EM_SETSEL, 0, -1);
    gesture_done();
}

namespace {

void dialog_key(HWND dialog, UINT vk)
{
    HWND focused = GetFocus();
    // Keys go to the focused window only when it is the dialog or inside the dialog's root; if the
    // focus is elsewhere or nothing holds it, they go to the dialog.
    if (!focused || (focused != dialog && !IsChild(root_of(dialog), focused))) focused = dialog;
    PostMessageW(focused, WM_KEYDOWN, vk, KeyMessageParam(vk, false));
    // The key-down is pumped before the key-up is posted, because Enter or Escape may end the
    // dialog; after that, the key-up goes only to a window that still exists.
    pump_dialog(root_of(dialog));
    if (IsWindow(focused)) PostMessageW(focused, WM_KEYUP, vk, KeyMessageParam(vk, true));
    pump_dialog(IsWindow(dialog) ? root_of(dialog) : nullptr);
}

}  // namespace

void Dialog::enter()
{
    if (!isOpen()) return fail("Enter: the dialog is not open");
    dialog_key(hwnd_, VK_RETURN);
}

void Dialog::escape()
{
    if (!isOpen()) return fail("Escape: the dialog is not open");
    dialog_key(hwnd_, VK_ESCAPE);
}

void Dialog::close()
{
    if (!isOpen()) return fail("close box: the dialog is not open");
    const HWND root = root_of(hwnd_);
    // WM_CLOSE goes to the root, so the close box of a page closes its sheet.
    SendMessageW(root, WM_CLOSE, 0, 0);
    pump_dialog(IsWindow(root) ? root : nullptr);
}

void Dialog::menuCommand(UINT id)
{
    if (!isOpen()) return fail("menu command: the dialog is not open");
    // The dialog is pumped only when ChooseMenuCommand reports that the command was chosen.
    if (ChooseMenuCommand(hwnd_, id)) gesture_done();
}

std::u16string Dialog::text(int id) const
{
    const HWND target = GetDlgItem(hwnd_, id);
    // An empty string when the control does not exist.
    return target ? window_text(target) : std::u16string();
}

bool Dialog::enabled(int id) const
{
    const HWND target = GetDlgItem(hwnd_, id);
    return target && IsWindowEnabled(target);
}

bool Dialog::visible(int id) const
{
    const HWND target = GetDlgItem(hwnd_, id);
    return target && IsWindowVisible(target);
}

// Returns IsDlgButtonChecked's state (unchecked, checked or indeterminate); a missing control
// reads as unchecked.
UINT Dialog::checked(int id) const { return IsDlgButtonChecked(hwnd_, id); }

int Dialog::selection(int id) const
{
    const HWND target = GetDlgItem(hwnd_, id);
    if (!target) return -1;
    // Gives the first selected index, or -1 when nothing is selected or the class is not a combo
    // box, list box or list view.
    if (is_class(target, WC_COMBOBOXW)) return static_cast<int>(SendMessageW(target, CB_GETCURSEL, 0, 0));
    if (is_class(target, WC_LISTBOXW)) return static_cast<int>(SendMessageW(target, LB_GETCURSEL, 0, 0));
    if (is_class(target, WC_LISTVIEWW))
        return static_cast<int>(SendMessageW(target, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    return -1;
}

std::vector<std::u16string> Dialog::items(int id) const
{
    std::vector<std::u16string> out;
    const HWND target = GetDlgItem(hwnd_, id);
    if (!target) return out;
    const bool combo = is_class(target, WC_COMBOBOXW);
    if (combo || is_class(target, WC_LISTBOXW)) {
        const LRESULT count = SendMessageW(target, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            const LRESULT length = SendMessageW(target, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
            // One extra character leaves room for the terminating null the message writes. A
            // negative length, such as an error result, is treated as 0.
            std::u16string text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, u'\0');
            SendMessageW(target, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(text.data()));
            // The string is trimmed back to the reported length, dropping the null.
            text.resize(static_cast<size_t>(std::max<LRESULT>(length, 0)));
            out.push_back(std::move(text));
        }
        return out;
    }
    if (is_class(target, WC_LISTVIEWW)) {
        const LRESULT count = SendMessageW(target, LVM_GETITEMCOUNT, 0, 0);
        // For a list view, each row's text is its first column.
        for (int i = 0; i < count; ++i) out.push_back(cell(id, i, 0));
    }
    return out;
}

std::u16string Dialog::cell(int id, int row, int column) const
{
    const HWND target = GetDlgItem(hwnd_, id);
    if (!target) return {};
    // Cell text longer than the 1024-character buffer comes back cut short; the message returns
    // the number of characters it copied.
    char16_t buffer[1024]{};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 1024;
    const LRESULT n = SendMessageW(target, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return std::u16string(buffer, static_cast<size_t>(std::max<LRESULT>(n, 0)));
}

LPARAM Dialog::itemData(int id, int row) const
{
    const HWND target = GetDlgItem(hwnd_, id);
    if (!target) return 0;
    // Any class other than a combo box or list box is read as a list view item's lParam.
    if (is_class(target, WC_COMBOBOXW)) return SendMessageW(target, CB_GETITEMDATA, static_cast<WPARAM>(row), 0);
    if (is_class(target, WC_LISTBOXW)) return SendMessageW(target, LB_GETITEMDATA, static_cast<WPARAM>(row), 0);
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    SendMessageW(target, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return item.lParam;
}

int Dialog::focusId() const
{
    const HWND focused = GetFocus();
    // 0 when nothing has the focus or the focus is outside this dialog; a focused control that has
    // no ID also gives 0.
    return focused && IsChild(hwnd_, focused) ? GetDlgCtrlID(focused) : 0;
}

void Dialog::typeFocused(std::u16string_view text)
{
    // Unlike type(), this fails when the focus is lost partway, and the characters already posted
    // stay posted.
    if (!isOpen()) return fail("typing: the dialog is not open");
    for (char16_t ch : text) {
        const HWND focused = GetFocus();
        if (!focused) return fail("typing: nothing holds the focus");
        PostMessageW(focused, WM_CHAR, ch, 1);
        gesture_done();
    }
}

void Dialog::keyFocused(UINT vk)
{
    if (!isOpen()) return fail("key: the dialog is not open");
    const HWND focused = GetFocus();
    if (!focused) return fail("key: nothing holds the focus");
    // The same held-key order as key(), applied to whichever window holds the focus.
    SetKeyDown(static_cast<int>(vk), true);
    PostMessageW(focused, WM_KEYDOWN, vk, KeyMessageParam(vk, false));
    gesture_done();
    SetKeyDown(static_cast<int>(vk), false);
    if (IsWindow(focused)) PostMessageW(focused, WM_KEYUP, vk, KeyMessageParam(vk, true));
    gesture_done();
}

void Dialog::selectMore(int id, int row)
{
    const HWND target = checked_target(id, "Ctrl+click");
    if (!target) return;
    const RECT rc = row_cell(target, row, 0);
    if (IsRectEmpty(&rc)) return fail("Ctrl+click on " + id_text(id) + ": no row " + std::to_string(row));
    // The press is at the row's centre, without the 24-pixel shift select() uses.
    const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    // Ctrl is held around the press and release, and MK_CONTROL is set in the mouse wParam too, so
    // the list treats it as a Ctrl+click that adds to the selection.
    SetKeyDown(VK_CONTROL, true);
    SendMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, at);
    if (IsWindow(target)) SendMessageW(target, WM_LBUTTONUP, MK_CONTROL, at);
    SetKeyDown(VK_CONTROL, false);
    gesture_done();
}

namespace {

std::string path_text(const std::vector<std::u16string>& path)
{
    std::string out;
    for (const std::u16string& part : path) {
        // Joins the parts with '/' for messages; an empty path gives an empty string.
        if (!out.empty()) out += '/';
        out += WideToUtf8(part);
    }
    return out;
}

// The node's rectangle (its label, or its row) once the user has opened its parents with
// their buttons; empty when it cannot be reached.
RECT reach_node(HWND tree, const std::vector<std::u16string>& path, bool label, std::string& why)
{
    // Each proper prefix of the path, from the top-level node down, is the parent of the next. An
    // expanded one is passed over; a collapsed one is opened by clicking its button, as a user
    // would.
    for (size_t depth = 1; depth < path.size(); ++depth) {
        const std::vector<std::u16string> parentPath(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(depth));
        const HTREEITEM parent = tree_view_find(tree, parentPath);
        if (!parent) {
            why = "no node " + path_text(parentPath);
            return RECT{};
        }
        TVITEMW item{};
        item.mask = TVIF_STATE;
        item.hItem = parent;
        item.stateMask = TVIS_EXPANDED;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        if (item.state & TVIS_EXPANDED) continue;
        RECT rc{};
        // TVM_GETITEMRECT reads the item's handle from the start of the RECT, so the handle is
        // copied there before the call.
        std::memcpy(&rc, &parent, sizeof parent);
        SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(parent));
        // TRUE asks for the label's rectangle, which the button's position is measured from.
        if (!SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rc))) {
            why = "node " + path_text(parentPath) + " is not shown";
            return RECT{};
        }
        const LONG indent = static_cast<LONG>(SendMessageW(tree, TVM_GETINDENT, 0, 0));
        int cx = 0, cy = 0;
        if (const auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(tree, TVM_GETIMAGELIST, TVSIL_NORMAL, 0)))
            ImageList_GetIconSize(images, &cx, &cy);
        // The button sits left of the label, past the icon and its gap, about half an indent
        // further. For a label at x 40, 16-pixel icons and an indent of 19, the click is at 40 -
        // 19 - 9 - 2 = 10.
        const LPARAM at = MAKELPARAM(rc.left - (cx ? cx + 3 : 0) - indent / 2 - 2, (rc.top + rc.bottom) / 2);
        TVHITTESTINFO hit{};
        hit.pt = POINT{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
        // A hit test confirms that the point is this parent's button before any click, so a wrong
        // guess fails instead of clicking something else.
        SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        if (hit.hItem != parent || !(hit.flags & TVHT_ONITEMBUTTON)) {
            why = "node " + path_text(parentPath) + " has no button to open it";
            return RECT{};
        }
        SendMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, at);
        if (IsWindow(tree)) SendMessageW(tree, WM_LBUTTONUP, 0, at);
        // Opening a node may post notifications; pumping lets them run before the next level is
        // looked up, since the children may only exist once the node is open.
        pump_dialog(root_of(tree));
        // Handling the click can destroy the tree; the rectangle is then empty and the reason left
        // blank.
        if (!IsWindow(tree)) return RECT{};
    }
    const HTREEITEM node = tree_view_find(tree, path);
    if (!node) {
        why = "no node " + path_text(path);
        return RECT{};
    }
    SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(node));
    RECT rc{};
    std::memcpy(&rc, &node, sizeof node);
    // label picks either the label's rectangle or the whole row's.
    if (!SendMessageW(tree, TVM_GETITEMRECT, label ? TRUE : FALSE, reinterpret_cast<LPARAM>(&rc))) {
        why = "node " + path_text(path) + " is not shown";
        return RECT{};
    }
    return rc;
}

}  // namespace

void Dialog::selectNode(int id, const std::vector<std::u16string>& path)
{
    const HWND target = checked_target(id, "select a node");
    if (!target) return;
    std::string why;
    const RECT rc = reach_node(target, path, true, why);
    if (IsRectEmpty(&rc)) return fail("select a node on " + id_text(id) + ": " + why);
    mouse_click(target, centre(rc), false);
    gesture_done();
}

void Dialog::doubleClickNode(int id, const std::vector<std::u16string>& path)
{
    const HWND target = checked_target(id, "double click on a node");
    if (!target) return;
    std::string why;
    const RECT rc = reach_node(target, path, true, why);
    if (IsRectEmpty(&rc)) return fail("double click on a node of " + id_text(id) + ": " + why);
    mouse_click(target, centre(rc), true);
    gesture_done();
}

void Dialog::toggleNode(int id, const std::vector<std::u16string>& path)
{
    const HWND target = checked_target(id, "toggle a node");
    if (!target) return;
    std::string why;
    const RECT rc = reach_node(target, path, true, why);
    if (IsRectEmpty(&rc)) return fail("toggle a node on " + id_text(id) + ": " + why);
    // The node is looked up again by path, because reach_node returns only a rectangle.
    const HTREEITEM node = tree_view_find(target, path);
    const LONG indent = static_cast<LONG>(SendMessageW(target, TVM_GETINDENT, 0, 0));
    int cx = 0, cy = 0;
    if (const auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(target, TVM_GETIMAGELIST, TVSIL_NORMAL, 0)))
        ImageList_GetIconSize(images, &cx, &cy);
    // Uses the same button offset as reach_node, measured from this node's own label.
    const POINT at{rc.left - (cx ? cx + 3 : 0) - indent / 2 - 2, (rc.top + rc.bottom) / 2};
    TVHITTESTINFO hit{};
    hit.pt = at;
    SendMessageW(target, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (hit.hItem != node || !(hit.flags & TVHT_ONITEMBUTTON))
        return fail("toggle a node on " + id_text(id) + ": node " + path_text(path) + " has no button");
    mouse_click(target, at, false);
    gesture_done();
}

namespace {

// The x of a column's right divider in a report list's header; -1 when absent.
int divider_x(HWND list, int column)
{
    int x = 0;
    // Adds up the widths of columns 0 through column. For example, widths 100 and 80 put column
    // 1's divider at x 180. Any column that cannot be read gives -1.
    for (int c = 0; c <= column; ++c) {
        LVCOLUMNW col{};
        col.mask = LVCF_WIDTH;
        if (!SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col))) return -1;
        x += col.cx;
    }
    return x;
}

bool has_header(HWND list)
{
    const DWORD style = static_cast<DWORD>(GetWindowLongW(list, GWL_STYLE));
    // Only report view shows a header, and only when it is not turned off.
    return (style & LVS_TYPEMASK) == LVS_REPORT && !(style & LVS_NOCOLUMNHEADER);
}

}  // namespace

void Dialog::dragDivider(int id, int column, int width)
{
    const HWND target = checked_target(id, "drag a divider");
    if (!target) return;
    const int x = is_class(target, WC_LISTVIEWW) && has_header(target) ? divider_x(target, column) : -1;
    if (x < 0) return fail("drag a divider on " + id_text(id) + ": no column " + std::to_string(column));
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH;
    SendMessageW(target, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&col));
    // A y of 3 lies in the header row at the top of the list, where the dividers are.
    const int y = 3;
    // The mouse moves by the width still to add. With a divider at 180, a current width of 80 and
    // a wanted width of 120, the release is at 220; a smaller width moves it left.
    const int to = x + (width - col.cx);
    SendMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    if (IsWindow(target)) SendMessageW(target, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to, y));
    if (IsWindow(target)) SendMessageW(target, WM_LBUTTONUP, 0, MAKELPARAM(to, y));
    gesture_done();
}

void Dialog::doubleClickDivider(int id, int column)
{
    const HWND target = checked_target(id, "double click on a divider");
    if (!target) return;
    const int x = is_class(target, WC_LISTVIEWW) && has_header(target) ? divider_x(target, column) : -1;
    if (x < 0) return fail("double click on a divider of " + id_text(id) + ": no column " + std::to_string(column));
    mouse_click(target, POINT{x, 3}, true);
    gesture_done();
}

void Dialog::scrollHorizontally(int id, WORD code, int position)
{
    const HWND target = checked_target(id, "scroll horizontally");
    if (!target) return;
    if (!is_class(target, WC_LISTVIEWW) ||
        (static_cast<DWORD>(GetWindowLongW(target, GWL_STYLE)) & LVS_TYPEMASK) != LVS_REPORT)
        return fail("scroll horizontally on " + id_text(id) + ": it is no report list");
    // The position is cut to the 16 bits of the wParam's high word, as WM_HSCROLL carries it;
    // SB_ENDSCROLL follows, as a scroll bar sends it when the mouse lets go.
    SendMessageW(target, WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(position)), 0);
    if (IsWindow(target)) SendMessageW(target, WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
    gesture_done();
}

void Dialog::clickHeader(int id, int column)
{
    const HWND target = checked_target(id, "click on a column title");
    if (!target) return;
    const int right = is_class(target, WC_LISTVIEWW) && has_header(target) ? divider_x(target, column) : -1;
    // The column's left edge is the previous column's divider, or 0 for the first column.
    const int left = column > 0 ? divider_x(target, column - 1) : 0;
    // A title narrower than 12 pixels is treated as absent, so the click never lands on a divider.
    // For example, left 100 and right 110 fail.
    if (right < 0 || right - left < 12) return fail("click on a column title of " + id_text(id) + ": no column " + std::to_string(column));
    mouse_click(target, POINT{(left + right) / 2, 3}, false);
    gesture_done();
}

void Dialog::dropFiles(int id, const std::vector<std::u16string>& paths, int row)
{
    const HWND target = checked_target(id, "drop files");
    if (!target) return;
    RECT rc;
    GetClientRect(target, &rc);
    if (row >= 0) {
        // With a row given, the drop point is that row's centre; otherwise it is the centre of the
        // whole client area.
        rc = row_cell(target, row, 0);
        if (IsRectEmpty(&rc)) return fail("drop files on " + id_text(id) + ": no row " + std::to_string(row));
    }
    // A false result from DropFiles is reported as the control taking no files.
    if (!DropFiles(target, centre(rc), paths)) return fail("drop files on " + id_text(id) + ": it takes no files");
    gesture_done();
}

std::vector<Dialog::TreeNode> Dialog::tree(int id) const
{
    const HWND target = GetDlgItem(hwnd_, id);
    // An empty list when the control is missing or is not a tree view.
    return target && is_class(target, WC_TREEVIEWW) ? tree_view_nodes(target) : std::vector<TreeNode>{};
}

std::vector<int> Dialog::selectedRows(int id) const
{
    std::vector<int> out;
    const HWND target = GetDlgItem(hwnd_, id);
    if (!target || !is_class(target, WC_LISTVIEWW)) return out;
    // Each search starts after the last index found, so the rows come back in ascending order; -1
    // ends the loop.
    for (int i = -1; (i = static_cast<int>(SendMessageW(target, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0;)
        out.push_back(i);
    return out;
}

int Dialog::image(int id, int row) const
{
    const HWND target = GetDlgItem(hwnd_, id);
    if (!target) return -1;
    LVITEMW item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    // -1 when the control is missing or the item cannot be read.
    return SendMessageW(target, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) ? item.iImage : -1;
}

HWND Dialog::editControl(int id) const
{
    const HWND target = GetDlgItem(hwnd_, id);
    if (!target) return nullptr;
    // A tree view or list view returns its label editor, which is null when no label is being
    // edited; other classes give null.
    if (is_class(target, WC_TREEVIEWW)) return reinterpret_cast<HWND>(SendMessageW(target, TVM_GETEDITCONTROL, 0, 0));
    if (is_class(target, WC_LISTVIEWW)) return reinterpret_cast<HWND>(SendMessageW(target, LVM_GETEDITCONTROL, 0, 0));
    return nullptr;
}

// Sheet

Dialog Sheet::page() const { return Dialog(sheet_page(hwnd_, sheet_current(hwnd_))); }
int Sheet::current() const { return sheet_current(hwnd_); }
int Sheet::pageCount() const { return sheet_page_count(hwnd_); }
// A page counts as created once sheet_page returns a window for it.
bool Sheet::created(int index) const { return sheet_page(hwnd_, index) != nullptr; }
bool Sheet::changed(int index) const { return sheet_page_changed(hwnd_, index); }

bool Sheet::applyEnabled() const
{
    const HWND apply = GetDlgItem(hwnd_, ID_APPLY_NOW);
    return apply && IsWindowEnabled(apply);
}

std::vector<std::u16string> Sheet::titles() const
{
    std::vector<std::u16string> out;
    // pageCount() is read again on each pass.
    for (int i = 0; i < pageCount(); ++i) out.push_back(sheet_page_title(hwnd_, i));
    return out;
}

bool Sheet::isOpen() const { return Dialog(hwnd_).isOpen(); }

void Sheet::selectTab(int index)
{
    if (!isOpen()) return fail("tab " + std::to_string(index) + ": the sheet is not open");
    // The index must lie in 0 up to pageCount() minus one; the sheet is pumped after the tab
    // changes.
    if (index < 0 || index >= pageCount()) return fail("tab " + std::to_string(index) + ": there is no such page");
    sheet_select(hwnd_, index);
    pump_dialog(hwnd_);
}

// Buttons of the sheet go through Dialog::click, so the visible and enabled checks and the pump
// apply to them.
void Sheet::press(int id) { Dialog(hwnd_).click(id); }
void Sheet::back() { press(IDD_WIZBACK); }
void Sheet::next() { press(IDD_WIZNEXT); }
void Sheet::finish() { press(IDD_WIZFINISH); }

UINT Sheet::wizardButtons() const
{
    auto shown = [&](int id) {
        const HWND b = GetDlgItem(hwnd_, id);
        return b && IsWindowVisible(b);
    };
    auto usable = [&](int id) {
        const HWND b = GetDlgItem(hwnd_, id);
        return b && IsWindowVisible(b) && IsWindowEnabled(b);
    };
    UINT flags = 0;
    if (usable(IDD_WIZBACK)) flags |= PSWIZB_BACK;
    if (usable(IDD_WIZNEXT)) flags |= PSWIZB_NEXT;
    if (usable(IDD_WIZFINISH)) flags |= PSWIZB_FINISH;
    else if (shown(IDD_WIZFINISH)) flags |= PSWIZB_DISABLEDFINISH;
    return flags;
}

std::u16string Sheet::headerTitle() const { return sheet_header_text(hwnd_, false); }
std::u16string Sheet::headerSubTitle() const { return sheet_header_text(hwnd_, true); }

// Popup

void Popup::move(POINT at) { PostMessageW(hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y)); }

// Posted rather than sent: the popup's capture loop takes them when it looks at its queue again
// after script_idle returns.
void Popup::click(POINT at)
{
    move(at);
    PostMessageW(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    PostMessageW(hwnd_, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
}

void Popup::rightClick(POINT at)
{
    move(at);
    PostMessageW(hwnd_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
    PostMessageW(hwnd_, WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
}

void Popup::key(UINT vk)
{
    // Keys go to the focused window, or to the popup itself when nothing holds the focus.
    HWND target = GetFocus();
    if (!target) target = hwnd_;
    PostMessageW(target, WM_KEYDOWN, vk, KeyMessageParam(vk, false));
    PostMessageW(target, WM_KEYUP, vk, KeyMessageParam(vk, true));
}
void Sheet::apply() { press(ID_APPLY_NOW); }
void Sheet::ok() { press(IDOK); }
void Sheet::cancel() { press(IDCANCEL); }

// Requests

const MenuItem* MenuRequest::find(UINT id) const
{
    // A depth-first search that matches only leaf commands: separators and items with submenus are
    // never returned, and the first match in menu order wins.
    struct Walk {
        static const MenuItem* in(const std::vector<MenuItem>& items, UINT id)
        {
            for (const MenuItem& item : items) {
                if (!item.separator && item.submenu.empty() && item.id == id) return &item;
                if (const MenuItem* inner = in(item.submenu, id)) return inner;
            }
            return nullptr;
        }
    };
    return Walk::in(items, id);
}

// Script

Script::Script() : previous_(t_script) { t_script = this; }

Script::~Script()
{
    // Steps still queued when the script ends are reported, with the kind of the first, before the
    // previous script is reinstalled.
    if (!steps_.empty()) fail(std::to_string(steps_.size()) + " script step(s) left over, the first a " + kind_name(steps_.front().kind));
    t_script = previous_;
}

Script& Script::dialog(WORD templateId, DialogStep step)
{
    Step& s = add(Kind::Dialog);
    s.templateId = templateId;
    s.dialog = std::move(step);
    return *this;
}

Script& Script::sheet(SheetStep step)
{
    Step& s = add(Kind::Sheet);
    s.sheet = std::move(step);
    return *this;
}

Script& Script::menu(MenuStep step)
{
    Step& s = add(Kind::Menu);
    s.menu = std::move(step);
    return *this;
}

Script& Script::menu(UINT command)
{
    // A menu step that always answers with the same command, whatever the request.
    return menu([command](const MenuRequest&) { return command; });
}

Script& Script::openFile(FileStep step)
{
    Step& s = add(Kind::OpenFile);
    s.file = std::move(step);
    return *this;
}

Script& Script::saveFile(FileStep step)
{
    Step& s = add(Kind::SaveFile);
    s.file = std::move(step);
    return *this;
}

Script& Script::chooseColor(ColorStep step)
{
    Step& s = add(Kind::Color);
    s.color = std::move(step);
    return *this;
}

Script& Script::messageBox(MessageBoxStep step)
{
    Step& s = add(Kind::MessageBox);
    s.box = std::move(step);
    return *this;
}

Script& Script::messageBox(int answer)
{
    // A message box step that always returns the same answer.
    return messageBox([answer](const MessageBoxRecord&) { return answer; });
}

Script& Script::browseFolder(FolderStep step)
{
    Step& s = add(Kind::Folder);
    s.folder = std::move(step);
    return *this;
}

Script& Script::idle(IdleStep step)
{
    Step& s = add(Kind::Idle);
    s.idle = std::move(step);
    return *this;
}

Script& Script::pump(WORD templateId, DialogStep step)
{
    Step& s = add(Kind::Pump);
    s.templateId = templateId;
    s.dialog = std::move(step);
    return *this;
}

Script& Script::popup(PopupStep step)
{
    Step& s = add(Kind::Popup);
    s.popup = std::move(step);
    return *this;
}

std::optional<Script::Kind> Script::nextKind() const
{
    if (steps_.empty()) return std::nullopt;
    return steps_.front().kind;
}

Script::Step& Script::add(Kind kind)
{
    // Steps are taken from the front in the order they were added, and each call returns the new
    // step so its data can be filled in.
    steps_.push_back(Step{});
    steps_.back().kind = kind;
    return steps_.back();
}

void Script::setFailureHandler(std::function<void(const std::string&)> handler) { handler_ = std::move(handler); }

void Script::fail(const std::string& message)
{
    // Each failure is recorded, and also passed to the handler when one is set.
    failures_.push_back(message);
    if (handler_) handler_(message);
}

std::optional<Script::Step> Script::take(Kind kind, WORD templateId, const std::string& what)
{
    if (steps_.empty()) {
        fail(what + " opened with no script step for it");
        return std::nullopt;
    }
    const Step& next = steps_.front();
    // Only dialog and pump steps must also match the template ID; other kinds match by kind alone.
    const bool byTemplate = kind == Kind::Dialog || kind == Kind::Pump;
    if (next.kind != kind || (byTemplate && next.templateId != templateId)) {
        std::string expected = kind_name(next.kind);
        if (next.kind == Kind::Dialog || next.kind == Kind::Pump) {
            expected += ' ';
            expected += std::to_string(next.templateId);
        }
        // On a mismatch the step stays queued, so the same step is still expected at the next
        // opening.
        fail(what + " opened where the script expected a " + expected);
        return std::nullopt;
    }
    Step step = std::move(steps_.front());
    steps_.pop_front();
    return step;
}

}  // namespace win::ui

namespace win::ui {

// Pumps with no dialog given.
void PumpMessages() { win::dlg::pump_dialog(nullptr); }

void PostKey(UINT vk)
{
    const HWND focus = GetFocus();
    if (!focus) return win::dlg::fail("key " + std::to_string(vk) + ": nothing holds the focus");
    PostMessageW(focus, WM_KEYDOWN, vk, KeyMessageParam(vk, false));
    PostMessageW(focus, WM_KEYUP, vk, KeyMessageParam(vk, true));
}

// Modifiers go down in the order Ctrl, Shift, Alt, then the key is pressed and released, and the
// modifiers come up in reverse order.
void PostKey(UINT vk, BYTE modifiers)
{
    const HWND focus = GetFocus();
    if (!focus) return win::dlg::fail("key " + std::to_string(vk) + ": nothing holds the focus");
    std::vector<UINT> held;
    if (modifiers & FCONTROL) held.push_back(VK_CONTROL);
    if (modifiers & FSHIFT) held.push_back(VK_SHIFT);
    if (modifiers & FALT) held.push_back(VK_MENU);
    for (UINT k : held) PostMessageW(focus, WM_KEYDOWN, k, KeyMessageParam(k, false));
    PostMessageW(focus, WM_KEYDOWN, vk, KeyMessageParam(vk, false));
    PostMessageW(focus, WM_KEYUP, vk, KeyMessageParam(vk, true));
    for (auto it = held.rbegin(); it != held.rend(); ++it) PostMessageW(focus, WM_KEYUP, *it, static_cast<LPARAM>(0xC0000001u));
}

void PostChars(std::u16string_view text)
{
    const HWND focus = GetFocus();
    if (!focus) return win::dlg::fail("typing: nothing holds the focus");
    // Every character goes to the window that had the focus at the start, and none are pumped
    // here.
    for (char16_t ch : text) PostMessageW(focus, WM_CHAR, ch, 1);
}

// The fake clock is switched on at the start time when the object is made and switched off when it
// is destroyed.
FakeClock::FakeClock(std::uint64_t startMs) : now_(startMs) { SetFakeClock(true, now_); }

FakeClock::~FakeClock() { SetFakeClock(false, 0); }

void FakeClock::advance(std::uint64_t ms)
{
    // Time only moves forward, by the given number of milliseconds, and the new value is pushed at
    // once.
    now_ += ms;
    SetFakeClock(true, now_);
}

}  // namespace win::ui

namespace win::dlg {

// A loop of this thread is about to wait with nothing to take: with a script installed
// that is a point where the user acts. True when something was done (the loop looks
// again); false lets the loop wait.
bool script_idle(bool waited)
{
    ui::Script* script = t_script;
    if (!script) return false;
    // Only a step of this kind is the user's turn at once; otherwise another thread may
    // still post what the loop waits for.
    const std::optional<ui::Script::Kind> next = script->nextKind();
    // When nothing has waited yet, only a step of the expected kind acts at once: popup if the
    // mouse is captured, idle if not. For example, with an idle step queued and no capture, it
    // runs now.
    if (!waited && next != (GetCapture() ? ui::Script::Kind::Popup : ui::Script::Kind::Idle)) return false;
    if (const HWND captured = GetCapture()) {
        // A capture loop can only be served by a popup step; the captured window is given to the
        // step.
        std::optional<ui::Script::Step> step = script->take(ui::Script::Kind::Popup, 0, "a popup's capture loop");
        if (!step) {
            // The loop would wait for ever: take the capture away and wake the loop, as
            // the platform cancels a mode.
            ReleaseCapture();
            PostMessageW(captured, WM_CANCELMODE, 0, 0);
            return true;
        }
        ui::Popup popup(captured);
        step->popup(popup);
        return true;
    }
    std::optional<ui::Script::Step> step = script->take(ui::Script::Kind::Idle, 0, "a message loop waiting");
    if (!step) {
        // With no idle step, the loop is told to quit rather than wait for input that will never
        // come.
        PostQuitMessage(0);
        return true;
    }
    step->idle();
    return true;
}

bool script_pump(HWND dialog)
{
    ui::Script* script = t_script;
    // Returns false while a pump step is already running, so gestures made inside a step do not
    // take another step.
    if (!script || t_pumpStepWindow) return false;
    const DialogData* data = dialog_data(dialog);
    // Only modeless dialogs are served by pump steps.
    if (!data || data->modal) return false;
    if (t_pumpStepped == dialog) {
        // This pump had its step and has taken what the step left: it ends here.
        t_pumpStepped = nullptr;
        return false;
    }
    const WORD templateId = data->table ? data->table->id : 0;
    std::optional<ui::Script::Step> step =
        script->take(ui::Script::Kind::Pump, templateId, "the pump of modeless dialog " + std::to_string(templateId));
    if (!step) return false;
    // The marker makes the next call for this dialog return false once the step has run, ending
    // that pump; t_pumpStepWindow is set only while the step runs.
    t_pumpStepped = dialog;
    t_pumpStepWindow = dialog;
    ui::Dialog running(dialog);
    // A pump step with no function still counts as taken.
    if (step->dialog) step->dialog(running);
    t_pumpStepWindow = nullptr;
    return true;
}

void script_pump_end(HWND dialog)
{
    // Clears the marker if a pump ends before it calls again, so a later pump of the same window
    // takes a new step.
    if (t_pumpStepped == dialog) t_pumpStepped = nullptr;
}

// The modeless dialog whose pump step is running, or null when no step is running.
HWND pump_step_window() { return t_pumpStepWindow; }

}  // namespace win::dlg
