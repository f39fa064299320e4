// The user-interface script and its drivers: gestures made as input to the controls'
// window procedures, and inspection that changes nothing.
#include <algorithm>

#include "DialogLayer.h"
#include "win/text.h"

namespace win::dlg {

RECT listbox_row_rect(HWND hwnd, int row);
int trackbar_x_of(HWND hwnd, int pos);

namespace {

thread_local ui::Script* t_script = nullptr;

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
    }
    return "step";
}

void fail(const std::string& message)
{
    if (ui::Script* script = t_script) script->fail(message);
}

std::u16string class_of(HWND hwnd)
{
    WCHAR name[32]{};
    GetClassNameW(hwnd, name, 32);
    return name;
}

bool is_class(HWND hwnd, std::u16string_view name) { return same_text(class_of(hwnd), name); }

// The top-level dialog whose loop takes the input: a page's sheet, or the dialog itself.
HWND root_of(HWND hwnd)
{
    HWND root = hwnd;
    while (root && (GetWindowLongW(root, GWL_STYLE) & WS_CHILD) && GetParent(root)) root = GetParent(root);
    return root;
}

POINT centre(const RECT& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }

void mouse_click(HWND target, POINT at, bool twice)
{
    const LPARAM pos = MAKELPARAM(at.x, at.y);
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
    return data && data->table ? data->table->id : 0;
}

std::u16string Dialog::caption() const { return window_text(hwnd_); }

HWND Dialog::owner() const { return GetWindow(hwnd_, GW_OWNER); }

HWND Dialog::item(int id) const { return GetDlgItem(hwnd_, id); }

bool Dialog::isOpen() const
{
    DialogData* data = dialog_data(hwnd_);
    return data && !data->ended;
}

HWND Dialog::checked_target(int id, const char* gesture) const
{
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
    pump_dialog(root && IsWindow(root) ? root : nullptr);
}

void Dialog::click(int id)
{
    const HWND target = checked_target(id, "click");
    if (!target) return;
    RECT rc;
    GetClientRect(target, &rc);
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
    const HWND target = GetDlgItem(hwnd_, id);
    if (!target) {
        fail("set text on " + id_text(id) + ": there is no such control");
        return;
    }
    const std::u16string copy(text);
    SendMessageW(target, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str()));
    gesture_done();
}

void Dialog::type(int id, std::u16string_view text)
{
    const HWND target = checked_target(id, "typing");
    if (!target) return;
    focus(id);
    for (char16_t ch : text) {
        const HWND focused = GetFocus();
        if (!focused) break;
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
    if (index < 0 || index >= SendMessageW(target, CB_GETCOUNT, 0, 0)) {
        fail("pick on " + id_text(id) + ": no item " + std::to_string(index));
        return;
    }
    SendMessageW(target, kPickItem, static_cast<WPARAM>(index), 0);
    gesture_done();
}

void Dialog::pick(int id, std::u16string_view text)
{
    const std::vector<std::u16string> all = items(id);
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
    if (is_class(target, WC_LISTBOXW)) {
        if (row < 0 || row >= SendMessageW(target, LB_GETCOUNT, 0, 0)) return RECT{};
        return listbox_row_rect(target, row);
    }
    if (row < 0 || row >= SendMessageW(target, LVM_GETITEMCOUNT, 0, 0)) return RECT{};
    SendMessageW(target, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    RECT rc{LVIR_LABEL, column, 0, 0};
    if (!SendMessageW(target, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rc))) return RECT{};
    return rc;
}

}  // namespace

void Dialog::select(int id, int row)
{
    const HWND target = checked_target(id, "select");
    if (!target) return;
    const RECT rc = row_cell(target, row, 0);
    if (IsRectEmpty(&rc)) {
        fail("select on " + id_text(id) + ": no row " + std::to_string(row));
        return;
    }
    // Clear of a row's check box.
    POINT at = centre(rc);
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

void Dialog::toggleCheck(int id, int row)
{
    const HWND target = checked_target(id, "check box click");
    if (!target) return;
    const RECT rc = row_cell(target, row, 0);
    if (IsRectEmpty(&rc)) {
        fail("check box click on " + id_text(id) + ": no row " + std::to_string(row));
        return;
    }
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
    if (position < low || position > high) return fail("drag on " + id_text(id) + ": outside the range");
    RECT rc;
    GetClientRect(target, &rc);
    const int y = rc.bottom / 2;
    const int from = trackbar_x_of(target, static_cast<int>(SendMessageW(target, TBM_GETPOS, 0, 0)));
    const int to = trackbar_x_of(target, position);
    SendMessageW(target, WM_LBUTTONDOWN, 1, MAKELPARAM(from, y));
    SendMessageW(target, WM_MOUSEMOVE, 1, MAKELPARAM(to, y));
    SendMessageW(target, WM_LBUTTONUP, 0, MAKELPARAM(to, y));
    gesture_done();
}

void Dialog::key(int id, UINT vk)
{
    const HWND target = checked_target(id, "key");
    if (!target) return;
    if (GetFocus() != target) focus(id);
    SetKeyDown(static_cast<int>(vk), true);
    PostMessageW(target, WM_KEYDOWN, vk, 1);
    gesture_done();
    SetKeyDown(static_cast<int>(vk), false);
    if (IsWindow(target)) PostMessageW(target, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
    gesture_done();
}

void Dialog::focus(int id)
{
    const HWND target = checked_target(id, "focus");
    if (!target) return;
    SetFocus(target);
    if (IsWindow(target) && (SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL))
        SendMessageW(target, EM_SETSEL, 0, -1);
    gesture_done();
}

namespace {

void dialog_key(HWND dialog, UINT vk)
{
    HWND focused = GetFocus();
    if (!focused || (focused != dialog && !IsChild(root_of(dialog), focused))) focused = dialog;
    PostMessageW(focused, WM_KEYDOWN, vk, 1);
    pump_dialog(root_of(dialog));
    if (IsWindow(focused)) PostMessageW(focused, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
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
    SendMessageW(root, WM_CLOSE, 0, 0);
    pump_dialog(IsWindow(root) ? root : nullptr);
}

std::u16string Dialog::text(int id) const
{
    const HWND target = GetDlgItem(hwnd_, id);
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

UINT Dialog::checked(int id) const { return IsDlgButtonChecked(hwnd_, id); }

int Dialog::selection(int id) const
{
    const HWND target = GetDlgItem(hwnd_, id);
    if (!target) return -1;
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
            std::u16string text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, u'\0');
            SendMessageW(target, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(text.data()));
            text.resize(static_cast<size_t>(std::max<LRESULT>(length, 0)));
            out.push_back(std::move(text));
        }
        return out;
    }
    if (is_class(target, WC_LISTVIEWW)) {
        const LRESULT count = SendMessageW(target, LVM_GETITEMCOUNT, 0, 0);
        for (int i = 0; i < count; ++i) out.push_back(cell(id, i, 0));
    }
    return out;
}

std::u16string Dialog::cell(int id, int row, int column) const
{
    const HWND target = GetDlgItem(hwnd_, id);
    if (!target) return {};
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
    return focused && IsChild(hwnd_, focused) ? GetDlgCtrlID(focused) : 0;
}

// Sheet

Dialog Sheet::page() const { return Dialog(sheet_page(hwnd_, sheet_current(hwnd_))); }
int Sheet::current() const { return sheet_current(hwnd_); }
int Sheet::pageCount() const { return sheet_page_count(hwnd_); }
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
    for (int i = 0; i < pageCount(); ++i) out.push_back(sheet_page_title(hwnd_, i));
    return out;
}

bool Sheet::isOpen() const { return Dialog(hwnd_).isOpen(); }

void Sheet::selectTab(int index)
{
    if (!isOpen()) return fail("tab " + std::to_string(index) + ": the sheet is not open");
    if (index < 0 || index >= pageCount()) return fail("tab " + std::to_string(index) + ": there is no such page");
    sheet_select(hwnd_, index);
    pump_dialog(hwnd_);
}

void Sheet::press(int id) { Dialog(hwnd_).click(id); }
void Sheet::apply() { press(ID_APPLY_NOW); }
void Sheet::ok() { press(IDOK); }
void Sheet::cancel() { press(IDCANCEL); }

// Requests

const MenuItem* MenuRequest::find(UINT id) const
{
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
    return messageBox([answer](const MessageBoxRecord&) { return answer; });
}

Script::Step& Script::add(Kind kind)
{
    steps_.push_back(Step{});
    steps_.back().kind = kind;
    return steps_.back();
}

void Script::setFailureHandler(std::function<void(const std::string&)> handler) { handler_ = std::move(handler); }

void Script::fail(const std::string& message)
{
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
    if (next.kind != kind || (kind == Kind::Dialog && next.templateId != templateId)) {
        std::string expected = kind_name(next.kind);
        if (next.kind == Kind::Dialog) {
            expected += ' ';
            expected += std::to_string(next.templateId);
        }
        fail(what + " opened where the script expected a " + expected);
        return std::nullopt;
    }
    Step step = std::move(steps_.front());
    steps_.pop_front();
    return step;
}

}  // namespace win::ui
