// Dialogs: the dialog class, creation from templates, the modal loop, keyboard handling,
// the dialog item calls and activation.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "DialogLayer.h"
#include "win/file.h"
#include "win/text.h"

namespace win::dlg {

namespace {

// The dialog's own state sits after the three public longs of its extra bytes.
constexpr int kDataOffset = DWLP_USER + static_cast<int>(sizeof(LONG_PTR));

// The window this thread treats as active, kept per thread. GetActiveWindow drops it once that
// window is destroyed, so a stale handle is not handed out.
thread_local HWND t_active = nullptr;

// A null result makes create_dialog fail with ERROR_RESOURCE_NAME_NOT_FOUND, so an unknown
// template name reaches the caller as a null window or -1.
const DLGTABLE* table_from_name(HINSTANCE instance, LPCWSTR name) { return FindDialogTable(instance, name); }

// Gives the caption or control text that a table names by string id rather than by text. Id 0
// means no text.
std::u16string module_string(HINSTANCE instance, UINT id)
{
    if (!id) return {};
    LPCWSTR text = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource's own text and returns
    // its length. That text need not be terminated, so the string is built from the returned
    // length.
    const int length = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 && text ? std::u16string(text, static_cast<size_t>(length)) : std::u16string();
}

// Used by DefDlgProcW after the dialog procedure returns nonzero. For these messages that return
// value is the result; every other handled message answers with DWLP_MSGRESULT.
bool answers_directly(UINT message)
{
    // For these the dialog procedure's own answer is the message's result.
    switch (message) {
    case WM_INITDIALOG:
    case WM_CTLCOLORSTATIC:
        return true;
    default:
        return false;
    }
}

// Sets the dialog base units that to_pixels_x and to_pixels_y scale by. When there is no screen DC
// or a measurement fails, the DialogData defaults of 6 by 13 stay.
void measure_font(DialogData& data)
{
    HDC dc = GetDC(nullptr);
    if (!dc) return;
    HGDIOBJ old = SelectObject(dc, data.font);
    TEXTMETRICW tm{};
    SIZE size{};
    static const char16_t kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The extent of the 52 letters divided by 26 is twice the average width; adding 1 and halving
    // rounds it. For example, an extent of 312 gives 312/26 = 12, then (12+1)/2 = 6.
    if (GetTextMetricsW(dc, &tm) && GetTextExtentPoint32W(dc, kLetters, 52, &size)) {
        data.baseY = tm.tmHeight;
        data.baseX = (size.cx / 26 + 1) / 2;
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
}

// A horizontal dialog unit is a quarter of baseX and a vertical one an eighth of baseY, rounded to
// nearest. With baseX 6, 100 units give (600+2)/4 = 150 pixels. With baseY 13, 50 units give
// (650+4)/8 = 81.
int to_pixels_x(const DialogData& data, int units) { return (units * data.baseX + 2) / 4; }
int to_pixels_y(const DialogData& data, int units) { return (units * data.baseY + 4) / 8; }

// A null current control is never among the stops, so GetNextDlgTabItem returns the first stop in
// child order, or null when there is none.
HWND first_tab_stop(HWND hDlg)
{
    return GetNextDlgTabItem(hDlg, nullptr, FALSE);
}

// The order of this list decides GetDlgItem's pick among duplicate ids, the order of tab and group
// navigation, and what CheckRadioButton walks.
std::vector<HWND> children_of(HWND hwnd)
{
    std::vector<HWND> out;
    // The dialog's controls, in creation order: ids are looked up through GetDlgItem,
    // so walk what the window layer knows.
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) out.push_back(child);
    return out;
}

// Only visible, enabled controls with WS_TABSTOP can take the focus by Tab.
bool is_tab_stop(HWND hwnd)
{
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

}  // namespace

// Callers may pass any handle. The class name check keeps the code from reading the extra bytes of
// other classes' windows and gives null for them.
DialogData* dialog_data(HWND hDlg)
{
    if (!IsWindow(hDlg)) return nullptr;
    WCHAR name[16]{};
    if (!GetClassNameW(hDlg, name, 16) || std::u16string_view(name) != WC_DIALOG) return nullptr;
    return reinterpret_cast<DialogData*>(GetWindowLongPtrW(hDlg, kDataOffset));
}

// Falls back to the stock DEFAULT_GUI_FONT when the control answers WM_GETFONT with null.
HFONT control_font(HWND hwnd)
{
    const auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    if (font) return font;
    return reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The dialog class's procedure, as the platform's DefDlgProc: the dialog procedure first,
// then the defaults.
LRESULT CALLBACK dialog_class_proc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Every message goes to DefDlgProcW, which calls the procedure stored in DWLP_DLGPROC before
    // any default handling.
    return DefDlgProcW(hDlg, message, wParam, lParam);
}

// Returns -1 when hDlg is not a dialog; otherwise it returns the EndDialog result.
INT_PTR run_modal_dialog(HWND hDlg, HWND owner, const std::function<void()>& step)
{
    DialogData* data = dialog_data(hDlg);
    if (!data) return -1;
    data->modal = true;
    INT_PTR result = 0;
    {
        ModalScope scope(hDlg, owner);
        // A dialog that EndDialog already ended during WM_INITDIALOG is never shown.
        if (!data->ended) ShowWindow(hDlg, SW_SHOW);
        pump_dialog(hDlg);
        // The step is skipped when the first pump destroyed or ended the dialog.
        if (IsWindow(hDlg) && !dialog_data(hDlg)->ended) step();
        pump_dialog(hDlg);
        // Read again because the window may have been destroyed during the step; WM_NCDESTROY then
        // frees the state, and dialog_data gives null.
        data = dialog_data(hDlg);
        if (data && !data->ended) {
            if (Script* script = current_script())
                script->fail("dialog " + std::to_string(data->table ? data->table->id : 0) +
                             " was left open by its step");
            // A dialog the step left open is cancelled after the failure is reported, so its
            // result becomes IDCANCEL.
            EndDialog(hDlg, IDCANCEL);
        }
        // A dialog destroyed during the loop reports IDCANCEL.
        result = data ? data->result : IDCANCEL;
    }
    // This runs after the scope closes, so the owner is re-enabled and activation restored while
    // the dialog still exists. It also runs after the result is read, because destruction deletes
    // DialogData.
    if (IsWindow(hDlg)) DestroyWindow(hDlg);
    return result;
}

// Records whether the owner was enabled, so that an owner already disabled, for example by an
// outer modal loop, stays disabled when this scope ends.
ModalScope::ModalScope(HWND window, HWND ownerWindow)
    : owner(ownerWindow), previousActive(GetActiveWindow()), ownerWasEnabled(false)
{
    if (owner && IsWindow(owner)) {
        ownerWasEnabled = IsWindowEnabled(owner) != FALSE;
        EnableWindow(owner, FALSE);
    }
    SetActiveWindow(window);
}

ModalScope::~ModalScope()
{
    if (owner && IsWindow(owner) && ownerWasEnabled) EnableWindow(owner, TRUE);
    // Reactivates the window that was active before the loop if it still exists; otherwise it
    // activates the owner, which may be null.
    SetActiveWindow(previousActive && IsWindow(previousActive) ? previousActive : owner);
}

void pump_dialog(HWND hDlg)
{
    // A gesture made while a modeless dialog pumps its own messages must not run those of
    // the other windows, which wait until the owner's operation has ended.
    const HWND filter = pump_step_window();
    // When the pump step's window is gone, nothing is pumped. A null filter would instead take
    // every window's messages.
    if (filter && !IsWindow(filter)) return;
    MSG msg;
    while (PeekMessageW(&msg, filter, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The quit belongs to the loop outside this one.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // IsDialogMessageW dispatches whatever it accepts itself, so continuing here avoids
        // dispatching it twice.
        if (hDlg && IsWindow(hDlg) && IsDialogMessageW(hDlg, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The control is named by its GWLP_ID. A control with no parent notifies no one.
void notify_command(HWND control, WORD code)
{
    const HWND parent = GetParent(control);
    if (!parent) return;
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

// The header is filled even when there is no parent, in which case the answer is 0.
LRESULT notify(HWND control, NMHDR& header, UINT code)
{
    header.hwndFrom = control;
    header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
    header.code = code;
    const HWND parent = GetParent(control);
    if (!parent) return 0;
    return SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

// The buffer is one longer than the length for the terminator. Resizing to the copied count keeps
// the result right if the text shrank between the two calls, and empty if GetWindowTextW failed.
std::u16string window_text(HWND hwnd)
{
    const int length = GetWindowTextLengthW(hwnd);
    std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
    const int copied = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::max(copied, 0)));
    return text;
}

std::u16string text_param(LPARAM lParam, bool ansi)
{
    if (!lParam) return {};
    if (ansi) return AnsiToWide(reinterpret_cast<LPCSTR>(lParam));
    return std::u16string(reinterpret_cast<LPCWSTR>(lParam));
}

// Equality ignores case, by way of WideCompareNoCase returning 0.
bool same_text(std::u16string_view a, std::u16string_view b) { return WideCompareNoCase(a, b) == 0; }

bool starts_with_text(std::u16string_view text, std::u16string_view prefix)
{
    // The length test comes first so substr never reads past the text.
    return text.size() >= prefix.size() && same_text(text.substr(0, prefix.size()), prefix);
}

// After a mismatch, the last '*' is made to swallow one more name character and matching resumes.
// For "a*c" against "abcbc", the star first takes "b" and matches "c". The next "b" then fails, so
// the star retries, taking "bc" and then "bcb", until the final "c" matches and the result is
// true.
bool match_pattern(std::u16string_view name, std::u16string_view pattern)
{
    // Classic backtracking on the last '*'.
    size_t n = 0, p = 0, starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        // '?' takes any one character; any other pattern character is compared one by one through
        // same_text, so case is ignored.
        if (p < pattern.size() && (pattern[p] == u'?' || same_text(pattern.substr(p, 1), name.substr(n, 1)))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u16string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

// Until CreateWindowExW succeeds, the unique_ptr owns the state and frees it on failure. After
// release, the window owns it and DefDlgProcW deletes it on WM_NCDESTROY.
HWND create_dialog(HINSTANCE instance, const DLGTABLE* table, HWND parent, DLGPROC proc, LPARAM param)
{
    ensure_system_classes();
    if (!table) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    auto data = std::make_unique<DialogData>();
    data->table = table;
    data->instance = instance;
    LOGFONTW lf{};
    const WORD points = table->pointSize ? table->pointSize : 8;
    // A negative height asks for that character height in pixels at 96 per inch. The default 8
    // points gives -(768+36)/72 = -11.
    lf.lfHeight = -((points * 96 + 36) / 72);
    lf.lfWeight = FW_NORMAL;
    const std::u16string face = table->fontFace ? table->fontFace : u"MS Shell Dlg";
    // lf is zero-filled and at most LF_FACESIZE-1 characters are copied, so the face name stays
    // terminated.
    std::copy_n(face.data(), std::min<size_t>(face.size(), LF_FACESIZE - 1), lf.lfFaceName);
    data->font = CreateFontIndirectW(&lf);
    measure_font(*data);

    DWORD style = table->style;
    // Either WS_CHILD or DS_CONTROL makes a child dialog, such as a page. It loses WS_POPUP and
    // stays at 0,0 in its parent.
    const bool child = (style & (WS_CHILD | DS_CONTROL)) != 0;
    if (child)
        style = (style & ~WS_POPUP) | WS_CHILD;
    else
        style |= WS_POPUP;
    const bool visible = (style & WS_VISIBLE) != 0;
    // WS_VISIBLE is held back until the controls exist and WM_INITDIALOG has run. It is applied at
    // the end only if EndDialog was not called.
    style &= ~WS_VISIBLE;
    const int width = to_pixels_x(*data, table->cx);
    const int height = to_pixels_y(*data, table->cy);
    int x = 0, y = 0;
    if (!child) {
        // Centred on the display.
        x = (1920 - width) / 2;
        y = (1080 - height) / 2;
    }
    // A caption given as text takes precedence over captionId.
    const std::u16string caption = table->caption ? std::u16string(table->caption) : module_string(instance, table->captionId);
    const HWND hDlg = CreateWindowExW(0, WC_DIALOG, caption.c_str(), style, x, y, width, height, parent, nullptr,
                                      instance, nullptr);
    if (!hDlg) return nullptr;
    DialogData* raw = data.release();
    // The state and procedure are stored before the controls and WM_INITDIALOG. Messages sent
    // during CreateWindowExW itself reach DefDlgProcW with neither, so they get only the defaults.
    SetWindowLongPtrW(hDlg, kDataOffset, reinterpret_cast<LONG_PTR>(raw));
    SetWindowLongPtrW(hDlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));

    for (UINT i = 0; i < table->count; ++i) {
        const DLGCONTROL& c = table->controls[i];
        const std::u16string text = c.text ? std::u16string(c.text) : module_string(instance, c.textId);
        const int cx = to_pixels_x(*raw, c.x), cy = to_pixels_y(*raw, c.y);
        // Both edges are converted and subtracted, so adjacent controls share an edge. With baseX
        // 6, x 3 and cx 5 give left (18+2)/4 = 5 and right (48+2)/4 = 12, so width 7. Converting 5
        // on its own would give 8.
        const int cw = to_pixels_x(*raw, c.x + c.cx) - cx, ch = to_pixels_y(*raw, c.y + c.cy) - cy;
        const HWND control = CreateWindowExW(c.exStyle, c.windowClass, text.c_str(), c.style | WS_CHILD, cx, cy, cw,
                                             ch, hDlg, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(c.id)),
                                             instance, nullptr);
        // Destroying the dialog frees its state through WM_NCDESTROY, along with the controls
        // already made; the caller gets null.
        if (!control) {
            DestroyWindow(hDlg);
            return nullptr;
        }
        // Every control gets the dialog font without redrawing.
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(raw->font), FALSE);
        // When the table holds several BS_DEFPUSHBUTTON buttons, the last one sets the id that
        // Enter clicks.
        if (std::u16string_view(c.windowClass) == WC_BUTTONW && (c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            raw->defaultId = c.id;
    }
    const HWND focus = first_tab_stop(hDlg);
    // A nonzero answer asks for the default focus. The first stop is looked up again because the
    // procedure may have changed the controls, and an edit gets all of its text selected. A zero
    // answer leaves the focus wherever the procedure put it.
    if (SendMessageW(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param) && IsWindow(hDlg)) {
        const HWND first = first_tab_stop(hDlg);
        if (first) {
            SetFocus(first);
            if (SendMessageW(first, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(first, EM_SETSEL, 0, -1);
        }
    }
    // The procedure may destroy the dialog inside WM_INITDIALOG, in which case the result is null.
    if (!IsWindow(hDlg)) return nullptr;
    if (visible && !raw->ended) ShowWindow(hDlg, SW_SHOW);
    return hDlg;
}

// Returns -1 when creation fails. The step asks the thread's script for a Dialog step keyed by the
// table id; with no script or no such step, the dialog is cancelled. The lambda runs within this
// call, so capturing table by reference holds.
INT_PTR dialog_box(HINSTANCE instance, const DLGTABLE* table, HWND parent, DLGPROC proc, LPARAM param)
{
    const HWND hDlg = create_dialog(instance, table, parent, proc, param);
    if (!hDlg) return -1;
    return run_modal_dialog(hDlg, parent, [&] {
        Script* script = current_script();
        if (!script) {
            EndDialog(hDlg, IDCANCEL);
            return;
        }
        std::optional<Script::Step> step =
            script->take(Script::Kind::Dialog, table->id, "dialog " + std::to_string(table->id));
        if (!step) {
            EndDialog(hDlg, IDCANCEL);
            return;
        }
        // The step works the dialog through a driver wrapped around its handle.
        ui::Dialog driver(hDlg);
        step->dialog(driver);
    });
}

}  // namespace win::dlg

using namespace win::dlg;

// The template is resolved by name first; an unknown name fails inside create_dialog.
HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam)
{
    return create_dialog(hInstance, table_from_name(hInstance, lpTemplateName), hWndParent, lpDialogFunc,
                         dwInitParam);
}

HWND CreateDialogIndirectParamW(HINSTANCE hInstance, const DLGTABLE* lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
    return create_dialog(hInstance, lpTemplate, hWndParent, lpDialogFunc, dwInitParam);
}

INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam)
{
    return dialog_box(hInstance, table_from_name(hInstance, lpTemplateName), hWndParent, lpDialogFunc, dwInitParam);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE hInstance, const DLGTABLE* lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
    return dialog_box(hInstance, lpTemplate, hWndParent, lpDialogFunc, dwInitParam);
}

HWND CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam)
{
    // Templates are named by number only, which both forms carry alike.
    return CreateDialogParamW(hInstance, reinterpret_cast<LPCWSTR>(lpTemplateName), hWndParent, lpDialogFunc,
                              dwInitParam);
}

// The name is passed through unchanged, as in CreateDialogParamA.
INT_PTR DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam)
{
    return DialogBoxParamW(hInstance, reinterpret_cast<LPCWSTR>(lpTemplateName), hWndParent, lpDialogFunc,
                           dwInitParam);
}

// Fails with ERROR_INVALID_WINDOW_HANDLE for any window that is not a dialog. A second call
// overwrites the result. The window only hides here and stays usable until run_modal_dialog
// destroys it.
BOOL EndDialog(HWND hDlg, INT_PTR nResult)
{
    DialogData* data = dialog_data(hDlg);
    if (!data) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    data->ended = true;
    data->result = nResult;
    // The loop destroys it; until then it stays, hidden, for handlers still running.
    ShowWindow(hDlg, SW_HIDE);
    if (!data->modal) {
        // EndDialog on a modeless dialog only hides it, as on the platform.
    }
    return TRUE;
}

// WM_NCDESTROY frees the state without consulting the procedure, and the pointer is cleared so
// later reads give null.
LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (Msg == WM_NCDESTROY) {
        delete dialog_data(hDlg);
        SetWindowLongPtrW(hDlg, kDataOffset, 0);
        return DefWindowProcW(hDlg, Msg, wParam, lParam);
    }
    if (const auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hDlg, DWLP_DLGPROC))) {
        // DWLP_MSGRESULT is reset before each call so a result left by an earlier message is not
        // returned for this one.
        SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 0);
        const INT_PTR handled = proc(hDlg, Msg, wParam, lParam);
        if (handled) {
            if (answers_directly(Msg)) return handled;
            // When the procedure destroyed the window, its extra bytes are gone and 0 is answered.
            return IsWindow(hDlg) ? GetWindowLongPtrW(hDlg, DWLP_MSGRESULT) : 0;
        }
        // A window destroyed by the procedure gets no default handling.
        if (!IsWindow(hDlg)) return 0;
    }
    DialogData* data = dialog_data(hDlg);
    switch (Msg) {
    case WM_INITDIALOG:
        return 0;
    case WM_CLOSE: {
        // Closing acts as a click on Cancel, as Escape does. A disabled Cancel blocks it, and a
        // missing Cancel still sends the command with a null control.
        const HWND cancel = GetDlgItem(hDlg, IDCANCEL);
        if (cancel && !IsWindowEnabled(cancel)) return 0;
        SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case DM_GETDEFID:
        // DC_HASDEFID in the high word tells IsDialogMessageW that the low word holds a valid id.
        return data ? MAKELONG(data->defaultId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
        // Only the stored id changes; no button's style is touched.
        if (data) data->defaultId = static_cast<WORD>(wParam);
        return TRUE;
    case WM_GETFONT:
        return data ? reinterpret_cast<LRESULT>(data->font) : 0;
    case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(hDlg, &rc);
        // Returning 1 reports the background as erased even when no DC came with the message.
        if (wParam) fill(reinterpret_cast<HDC>(wParam), rc, GetSysColor(COLOR_BTNFACE));
        return 1;
    }
    case WM_PAINT: {
        // The PaintDc is made and released only to answer the paint; the dialog draws nothing
        // beyond its erased background.
        PaintDc paint(hDlg);
        return 0;
    }
    case WM_NEXTDLGCTL: {
        // A nonzero lParam means wParam is the control to focus. Otherwise a nonzero wParam moves
        // to the previous stop from the focus, and zero to the next.
        HWND target = lParam ? reinterpret_cast<HWND>(wParam)
                             : GetNextDlgTabItem(hDlg, GetFocus(), wParam ? TRUE : FALSE);
        if (target) SetFocus(target);
        return 0;
    }
    default:
        return DefWindowProcW(hDlg, Msg, wParam, lParam);
    }
}

// Returns FALSE only for messages aimed at neither the dialog nor one of its descendants.
// Everything else is handled or dispatched here, and TRUE is returned.
BOOL IsDialogMessageW(HWND hDlg, MSG* lpMsg)
{
    if (!lpMsg || !IsWindow(hDlg)) return FALSE;
    if (lpMsg->hwnd != hDlg && !IsChild(hDlg, lpMsg->hwnd)) return FALSE;
    if (lpMsg->message == WM_KEYDOWN) {
        // Passing the message lets the control claim the key. DLGC_WANTALLKEYS or DLGC_WANTMESSAGE
        // sends the key on to the control untouched.
        const LRESULT code = SendMessageW(lpMsg->hwnd, WM_GETDLGCODE, lpMsg->wParam, reinterpret_cast<LPARAM>(lpMsg));
        if (!(code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))) {
            switch (lpMsg->wParam) {
            case VK_TAB:
                if (code & DLGC_WANTTAB) break;
                // The high bit of the Shift state means Shift is down, which moves backward. Tab
                // is consumed even when no stop exists.
                if (HWND next = GetNextDlgTabItem(hDlg, GetFocus(), (GetKeyState(VK_SHIFT) & 0x8000) ? TRUE : FALSE)) {
                    SetFocus(next);
                    if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(next, EM_SETSEL, 0, -1);
                }
                return TRUE;
            case VK_RETURN: {
                const HWND focus = GetFocus();
                // Enter clicks a focused push button, default or not. The command goes to that
                // button's parent, which may be a nested page rather than hDlg.
                if (focus && (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) &&
                    IsWindowEnabled(focus)) {
                    SendMessageW(GetParent(focus), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED),
                                 reinterpret_cast<LPARAM>(focus));
                    return TRUE;
                }
                const LRESULT def = SendMessageW(hDlg, DM_GETDEFID, 0, 0);
                // With no default id reported, IDOK is used. A missing button still sends the
                // command with a null control; only a present but disabled or hidden one beeps
                // instead.
                const WORD id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : static_cast<WORD>(IDOK);
                const HWND button = GetDlgItem(hDlg, id);
                if (button && (!IsWindowEnabled(button) || !IsWindowVisible(button))) {
                    MessageBeep(0);
                    return TRUE;
                }
                SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
                return TRUE;
            }
            case VK_ESCAPE: {
                const HWND button = GetDlgItem(hDlg, IDCANCEL);
                // Escape is swallowed when Cancel exists but is disabled.
                if (button && !IsWindowEnabled(button)) return TRUE;
                SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(button));
                return TRUE;
            }
            default:
                break;
            }
        }
    }
    // All other keys and messages are translated and dispatched here.
    TranslateMessage(lpMsg);
    DispatchMessageW(lpMsg);
    return TRUE;
}

// Uses the same rounding as template layout. For a window that is not a dialog it returns FALSE
// and leaves the rectangle unchanged.
BOOL MapDialogRect(HWND hDlg, RECT* lpRect)
{
    DialogData* data = dialog_data(hDlg);
    if (!data || !lpRect) return FALSE;
    lpRect->left = to_pixels_x(*data, lpRect->left);
    lpRect->right = to_pixels_x(*data, lpRect->right);
    lpRect->top = to_pixels_y(*data, lpRect->top);
    lpRect->bottom = to_pixels_y(*data, lpRect->bottom);
    return TRUE;
}

// Measures DEFAULT_GUI_FONT in a temporary state, so it keeps the 6 by 13 defaults when measuring
// fails. The width goes in the low word and the height in the high word.
LONG GetDialogBaseUnits()
{
    DialogData data;
    data.font = reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    measure_font(data);
    return MAKELONG(data.baseX, data.baseY);
}

// Only direct children are searched, in creation order, so the first of several equal ids wins and
// controls inside nested pages are not found.
HWND GetDlgItem(HWND hDlg, int nIDDlgItem)
{
    for (HWND child : children_of(hDlg))
        if (GetWindowLongPtrW(child, GWLP_ID) == nIDDlgItem) return child;
    return nullptr;
}

// The id is the one passed as the HMENU argument at creation, taken from the table for template
// controls.
int GetDlgCtrlID(HWND hWnd) { return static_cast<int>(GetWindowLongPtrW(hWnd, GWLP_ID)); }

BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString)
{
    const HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? static_cast<BOOL>(SendMessageW(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString))) : FALSE;
}

BOOL SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString)
{
    // A null string sets an empty text rather than passing null on.
    const std::u16string text = lpString ? win::AnsiToWide(lpString) : std::u16string();
    return SetDlgItemTextW(hDlg, nIDDlgItem, text.c_str());
}

UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax)
{
    // The buffer is emptied first, so a missing item leaves an empty string. A negative cchMax is
    // sent as 0.
    if (lpString && cchMax > 0) lpString[0] = 0;
    const HWND item = GetDlgItem(hDlg, nIDDlgItem);
    if (!item) return 0;
    return static_cast<UINT>(SendMessageW(item, WM_GETTEXT, static_cast<WPARAM>(std::max(cchMax, 0)),
                                          reinterpret_cast<LPARAM>(lpString)));
}

UINT GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax)
{
    const HWND item = GetDlgItem(hDlg, nIDDlgItem);
    if (lpString && cchMax > 0) lpString[0] = 0;
    if (!item) return 0;
    return static_cast<UINT>(GetWindowTextA(item, lpString, cchMax));
}

BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned)
{
    // Signed formatting reads the bits as int, so 0xFFFFFFFF becomes "-1".
    const std::u16string text = bSigned ? win::FormatW("%d", static_cast<int>(uValue)) : win::FormatW("%u", uValue);
    return SetDlgItemTextW(hDlg, nIDDlgItem, text.c_str());
}

// Accepts leading spaces or tabs, one sign, digits and trailing spaces; anything else returns 0
// with lpTranslated FALSE. The unsigned form refuses '-' but takes '+'.
UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned)
{
    if (lpTranslated) *lpTranslated = FALSE;
    const HWND item = GetDlgItem(hDlg, nIDDlgItem);
    if (!item) return 0;
    const std::u16string text = window_text(item);
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        if (!bSigned && text[i] == u'-') return 0;
        negative = text[i] == u'-';
        ++i;
    }
    const size_t digits = i;
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // A number that does not fit the answer is not a number.
        if (value > (bSigned ? 2147483648LL : 4294967295LL)) return 0;
    }
    while (i < text.size() && text[i] == u' ') ++i;
    // The first test rejects texts with no digits, such as "-" or "  "; the second rejects
    // trailing characters, such as "12a".
    if (i == digits || i != text.size()) return 0;
    if (negative) value = -value;
    // A positive 2147483648 does not fit a signed answer.
    if (bSigned && value > 2147483647LL) return 0;
    if (lpTranslated) *lpTranslated = TRUE;
    // A negative value wraps into the UINT, so "-5" returns 4294967291.
    return static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck)
{
    const HWND item = GetDlgItem(hDlg, nIDButton);
    if (!item) return FALSE;
    // Any uCheck is passed on, and TRUE is returned whatever the button does with it.
    SendMessageW(item, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int nIDButton)
{
    const HWND item = GetDlgItem(hDlg, nIDButton);
    return item ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}

// Every direct child whose id is in range gets BM_SETCHECK, whatever its class. A check id outside
// the range unchecks them all.
BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    for (HWND child : children_of(hDlg)) {
        const int id = GetDlgCtrlID(child);
        if (id < nIDFirstButton || id > nIDLastButton) continue;
        SendMessageW(child, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    const HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SendMessageW(item, Msg, wParam, lParam) : 0;
}

LRESULT SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    const HWND item = GetDlgItem(hDlg, nIDDlgItem);
    // The 8-bit form sends through SendMessageA, so the control sees an 8-bit message.
    return item ? SendMessageA(item, Msg, wParam, lParam) : 0;
}

// hCtl joins the list even when it is not a stop, so the walk can start from it. A visible nested
// dialog's stops follow right after it. A hCtl not found gives the first or last stop, and when no
// other stop qualifies hCtl comes back.
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious)
{
    std::vector<HWND> stops;
    for (HWND child : children_of(hDlg)) {
        if (is_tab_stop(child) || child == hCtl) stops.push_back(child);
        // A nested dialog (a page) lends its own stops.
        if ((GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) && dialog_data(child))
            for (HWND inner : children_of(child))
                if (is_tab_stop(inner) || inner == hCtl) stops.push_back(inner);
    }
    if (stops.empty()) return nullptr;
    auto it = std::find(stops.begin(), stops.end(), hCtl);
    if (it == stops.end()) return bPrevious ? stops.back() : stops.front();
    for (size_t n = 1; n <= stops.size(); ++n) {
        const size_t at = static_cast<size_t>(it - stops.begin());
        // Moving back from index 0 among 4 stops, n=1 gives (0+4-1)%4 = 3, the last stop. Taking
        // n%size keeps n=4 from going below zero and lands on hCtl itself.
        const size_t next = bPrevious ? (at + stops.size() - n % stops.size()) % stops.size() : (at + n) % stops.size();
        if (is_tab_stop(stops[next])) return stops[next];
    }
    return hCtl;
}

HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious)
{
    // The group of hCtl runs from the WS_GROUP control before it to the next WS_GROUP one.
    const std::vector<HWND> all = children_of(hDlg);
    auto it = std::find(all.begin(), all.end(), hCtl);
    if (it == all.end()) return nullptr;
    size_t first = static_cast<size_t>(it - all.begin());
    while (first > 0 && !(GetWindowLongW(all[first], GWL_STYLE) & WS_GROUP)) --first;
    // last is exclusive: the next WS_GROUP control after first starts the following group.
    size_t last = first + 1;
    while (last < all.size() && !(GetWindowLongW(all[last], GWL_STYLE) & WS_GROUP)) ++last;
    const size_t at = static_cast<size_t>(it - all.begin());
    const size_t count = last - first;
    for (size_t n = 1; n <= count; ++n) {
        // The walk wraps within the group. For a group at indexes 5 to 7 with hCtl at 6, moving
        // forward gives 5+(1+1)%3 = 7 and then 5+0 = 5. Only visibility and enabling count, not
        // WS_TABSTOP.
        const size_t k = bPrevious ? first + (at - first + count - n) % count : first + (at - first + n) % count;
        const LONG style = GetWindowLongW(all[k], GWL_STYLE);
        if ((style & WS_VISIBLE) && !(style & WS_DISABLED)) return all[k];
    }
    return hCtl;
}

HWND GetActiveWindow()
{
    if (t_active && !IsWindow(t_active)) t_active = nullptr;
    return t_active;
}

HWND SetActiveWindow(HWND hWnd)
{
    const HWND previous = GetActiveWindow();
    // An invalid handle returns null and leaves the active window unchanged; a null handle clears
    // it. No activation messages are sent.
    if (hWnd && !IsWindow(hWnd)) return nullptr;
    t_active = hWnd;
    return previous;
}

DWORD GetSysColor(int nIndex)
{
    // A fixed palette; indexes not listed give black.
    switch (nIndex) {
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
    case COLOR_MENUTEXT:
        return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT:
        return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT:
        return RGB(255, 255, 255);
    case COLOR_BTNFACE:
    case COLOR_MENU:
        return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    case COLOR_3DLIGHT:
        return RGB(227, 227, 227);
    case COLOR_GRAYTEXT:
        return RGB(109, 109, 109);
    case COLOR_APPWORKSPACE:
        return RGB(171, 171, 171);
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW:
        return RGB(105, 105, 105);
    case COLOR_MENUHILIGHT:
        return RGB(0, 120, 215);
    case COLOR_ACTIVECAPTION:
        return RGB(153, 180, 209);
    default:
        return 0;
    }
}

HBRUSH GetSysColorBrush(int nIndex)
{
    // One brush per colour for the life of the process, as the platform keeps them.
    static std::mutex lock;
    // The cache is shared by every thread, hence the lock, unlike the per-thread active window.
    // Lookup is a linear scan.
    static std::vector<std::pair<int, HBRUSH>> brushes;
    std::lock_guard guard(lock);
    for (const auto& [index, brush] : brushes)
        if (index == nIndex) return brush;
    HBRUSH brush = CreateSolidBrush(GetSysColor(nIndex));
    brushes.emplace_back(nIndex, brush);
    return brush;
}
