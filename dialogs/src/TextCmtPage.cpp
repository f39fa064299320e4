/*
 * Shows the image's text comments as label and value rows of a list view on an Image Settings
 * page, plays the image's voice comment, and edits rows either through a small modal dialog or in
 * place in the list. The page template and the dialog template are tables in this file, with their
 * texts replaced from the resource library. Rows live only in the list until OnApply, which
 * rewrites all of the image's comments from them; held_, the rows as last loaded or written, is
 * written back when that fails. Labels name the comments and must be non-empty and unique,
 * ignoring case; values are free.
 */
#include "TextCmtPage.h"

#include <algorithm>

#include "ButtonIcon.h"
#include "ImageSettingsSheet.h"
#include "win/mci.h"
#include "win/text.h"

namespace {

constexpr WORD kVkF2 = 0x71;
constexpr DWORD kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kGroup = WS_VISIBLE | BS_GROUPBOX;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;

const DLGCONTROL kPageControls[] = {
    {IDC_TC_TEXT_GROUP, WC_BUTTONW, 7, 4, 236, 104, u"Text", 0, kGroup, WS_EX_TRANSPARENT},
    {IDC_TC_LIST, WC_LISTVIEWW, 14, 16, 160, 86, nullptr, 0,
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0},
    {IDC_TC_ADD, WC_BUTTONW, 182, 16, 54, 14, u"&Add...", 0, kPush, 0},
    {IDC_TC_EDIT, WC_BUTTONW, 182, 34, 54, 14, u"&Edit...", 0, kPush, 0},
    {IDC_TC_DELETE, WC_BUTTONW, 182, 52, 54, 14, u"&Delete", 0, kPush, 0},
    {IDC_TC_VOICE_GROUP, WC_BUTTONW, 7, 112, 236, 36, u"Voice", 0, kGroup, WS_EX_TRANSPARENT},
    {IDC_TC_PLAY, WC_BUTTONW, 14, 126, 40, 14, u"Play", 0, kPush | BS_ICON, 0},
    {IDC_TC_PAUSE, WC_BUTTONW, 58, 126, 40, 14, u"Pause", 0, kPush | BS_ICON, 0},
    {IDC_TC_STOP, WC_BUTTONW, 102, 126, 40, 14, u"Stop", 0, kPush | BS_ICON, 0},
};
// Coordinates are dialog units; the page is a child control of the sheet, hence WS_CHILD and
// DS_CONTROL.
const DLGTABLE kPageTemplate = {IDD_TEXTCMT, 250, 156, WS_CHILD | DS_CONTROL, u"", 0, nullptr, 0, kPageControls,
                                static_cast<UINT>(sizeof kPageControls / sizeof kPageControls[0])};

const DLGCONTROL kDlgControls[] = {
    {IDC_TE_LABEL_TEXT, WC_STATICW, 7, 9, 40, 8, u"&Label:", 0, WS_VISIBLE, 0},
    {IDC_TE_LABEL, WC_EDITW, 50, 7, 150, 12, nullptr, 0, kEdit, 0},
    {IDC_TE_VALUE_TEXT, WC_STATICW, 7, 27, 40, 8, u"&Value:", 0, WS_VISIBLE, 0},
    {IDC_TE_VALUE, WC_EDITW, 50, 25, 150, 12, nullptr, 0, kEdit, 0},
    {IDOK, WC_BUTTONW, 94, 46, 50, 14, u"OK", 0, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, WC_BUTTONW, 150, 46, 50, 14, u"Cancel", 0, kPush, 0},
};
QEL_DLG_TABLE(kDlgTemplate, IDD_TEXTCMT_EDIT, 207, 68, kDlgControls);

bool equal_no_case(const std::string& a, const std::string& b)
{
    // Compares the wide forms of both texts, ignoring case: "Room" and "ROOM" count as equal.
    return win::WideCompareNoCase(win::AnsiToWide(a), win::AnsiToWide(b)) == 0;
}

std::string text_of(const CComBSTR& text)
{
    // A null BSTR gives an empty text; the length comes from the BSTR rather than from a
    // terminator.
    return text.m_str ? win::WideToAnsi(std::u16string(text.m_str, text.Length())) : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// One comment

CTextCmtDlg::CTextCmtDlg(std::string caption, std::string label, std::string value, HMODULE resources)
    : CFormulaDlgBase(resources), caption_(std::move(caption)), label_(std::move(label)), value_(std::move(value))
{
}

const DLGTABLE& CTextCmtDlg::Template() { return kDlgTemplate; }

void CTextCmtDlg::OnInitDialog()
{
    CenterWindow();
    SetWindowTextA(hwnd_, caption_.c_str());
    const struct {
        int id;
        UINT text;
    } texts[] = {{IDC_TE_LABEL_TEXT, 5158}, {IDC_TE_VALUE_TEXT, 5159}, {IDOK, 576}, {IDCANCEL, 577}};
    for (const auto& t : texts)
        if (!LoadText(t.text).empty()) SetText(t.id, t.text);
    // 63 characters at most for the label and the value, the same limit OnCommand applies again
    // when it reads them.
    SendDlgItemMessageA(hwnd_, IDC_TE_LABEL, EM_LIMITTEXT, 63, 0);
    SendDlgItemMessageA(hwnd_, IDC_TE_VALUE, EM_LIMITTEXT, 63, 0);
    SetDlgItemTextA(hwnd_, IDC_TE_LABEL, label_.c_str());
    SetDlgItemTextA(hwnd_, IDC_TE_VALUE, value_.c_str());
    FocusAll(IDC_TE_LABEL);
}

bool CTextCmtDlg::OnCommand(WORD id, WORD code, HWND)
{
    if (code != BN_CLICKED) return false;
    if (id == IDCANCEL) {
        End(IDCANCEL);
        return true;
    }
    if (id != IDOK) return false;
    // Cut to 63 again in case longer text got past the edit limit.
    const std::string label = ItemText(IDC_TE_LABEL).substr(0, 63);
    // An empty label keeps the dialog open, with the focus back on the label.
    if (label.empty()) {
        MessageBoxA(hwnd_, LoadText(2208).c_str(), LoadText(628).c_str(), MB_OK);
        FocusAll(IDC_TE_LABEL);
        return true;
    }
    label_ = label;
    value_ = ItemText(IDC_TE_VALUE).substr(0, 63);
    End(IDOK);
    return true;
}

// ---------------------------------------------------------------------------------------
// The page

CTextCmtPage::CTextCmtPage(CImageSettingsSheet& sheet) : CSheetPage(sheet.Frame(), kPageTemplate, 5153), sheet_(sheet) {}

const DLGTABLE& CTextCmtPage::Template() { return kPageTemplate; }

void CTextCmtPage::OnInitDialog()
{
    for (const auto& [id, text] : {std::pair{IDC_TC_TEXT_GROUP, 1459u}, std::pair{IDC_TC_ADD, 601u},
                                   std::pair{IDC_TC_EDIT, 609u}, std::pair{IDC_TC_DELETE, 603u},
                                   std::pair{IDC_TC_VOICE_GROUP, 599u}})
        SetText(id, text);
    for (const auto& [id, icon] :
         {std::pair{IDC_TC_PLAY, 173u}, std::pair{IDC_TC_PAUSE, 172u}, std::pair{IDC_TC_STOP, 174u}})
        SetButtonIcon(Item(id), frame_.resources, icon);
    const HWND list = Item(IDC_TC_LIST);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT rc{};
    GetClientRect(list, &rc);
    for (int column = 0; column < 2; ++column) {
        std::u16string heading = win::AnsiToWide(LoadText(column == 0 ? 504 : 503));
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        c.pszText = heading.data();
        // Two equal columns that fill the client width: 320 pixels give 158 each.
        c.cx = rc.right / 2 - 2;
        c.iSubItem = column;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
    }
    // From here list_ takes over the list window for in-place editing of both columns, starting on
    // the label column.
    list_.SubclassWindow(list);
    list_.SetColumnEditable(0, true);
    list_.SetColumnEditable(1, true);
    list_.SetCurrentColumn(0);
    // F2 opens the Edit dialog on the selected comment; editing in place begins from the
    // text-comment icon of the image.
    list_.SetEditOnF2(false);

    InitVoice();
    FillList();
    // The rows as loaded, before any change; OnApply writes them back when writing the user's rows
    // fails.
    held_ = CollectRows();
    UpdateButtons();
    // The start parameter from the comment icons: 0 plays the voice, 1 starts an in-place edit in
    // the list, and any other value does nothing more.
    switch (sheet_.StartParam()) {
    case 0:
        // Only an image with a voice comment can play it.
        if (sound_) Play();
        break;
    case 1:
        SetFocus(list);
        // Posted rather than called, so the edit begins only after WM_INITDIALOG has been handled.
        PostMessageW(hwnd_, WM_BEGIN_TEXT_EDIT, 0, 0);
        break;
    default:
        break;
    }
}

void CTextCmtPage::InitVoice()
{
    SHORT has = 0;
    LONG error = 0;
    IQelImage* image = sheet_.Image();
    // sound_ is set only when the image reports a voice comment without error; every playback
    // method returns early without it.
    if (image && SUCCEEDED(image->HasSound(&has, &error)) && error == 0 && has) {
        sound_ = sheet_.Sdk();
        if (CComQIPtr<IQelSound2> sound2 = sheet_.Sdk()) sound2->SetOwnerHwnd(reinterpret_cast<LONG_PTR>(hwnd_));
    }
    Enable(IDC_TC_PLAY, sound_ != nullptr);
    Enable(IDC_TC_PAUSE, false);
    Enable(IDC_TC_STOP, false);
}

void CTextCmtPage::FillList()
{
    IQelImage* image = sheet_.Image();
    LONG n = 0;
    if (!image || FAILED(image->GetNumberOfTextCmts(&n))) return;
    for (LONG i = 0; i < n; ++i) {
        CComBSTR label, value;
        LONG error = 0;
        // Reading stops at the first comment that fails; the rows read before it stay.
        if (FAILED(image->GetTextCmt(i, &label, &value, &error)) || error) break;
        InsertRow(RowCount(), text_of(label), text_of(value));
    }
    if (RowCount() > 0) SelectRow(0);
}

int CTextCmtPage::SelectedRow() const
{
    // -1 when no row is selected, which disables Edit and Delete.
    return static_cast<int>(SendMessageW(Item(IDC_TC_LIST), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

int CTextCmtPage::RowCount() const { return static_cast<int>(SendMessageW(Item(IDC_TC_LIST), LVM_GETITEMCOUNT, 0, 0)); }

std::string CTextCmtPage::Cell(int row, int column) const
{
    // Longer cells are cut to 259 characters plus the terminator.
    char16_t text[260] = u"";
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 260;
    SendMessageW(Item(IDC_TC_LIST), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return win::WideToAnsi(text);
}

void CTextCmtPage::SetCell(int row, int column, const std::string& text) const
{
    std::u16string wide = win::AnsiToWide(text);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = wide.data();
    SendMessageW(Item(IDC_TC_LIST), LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

void CTextCmtPage::InsertRow(int row, const std::string& label, const std::string& value) const
{
    std::u16string wide = win::AnsiToWide(label);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = wide.data();
    // The value goes into the row at the index the list returns for the insert.
    const int at = static_cast<int>(SendMessageW(Item(IDC_TC_LIST), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    SetCell(at, 1, value);
}

void CTextCmtPage::SelectRow(int row) const
{
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(Item(IDC_TC_LIST), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    SendMessageW(Item(IDC_TC_LIST), LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

void CTextCmtPage::UpdateButtons() const
{
    const bool selected = SelectedRow() >= 0;
    Enable(IDC_TC_ADD, true);
    Enable(IDC_TC_EDIT, selected);
    Enable(IDC_TC_DELETE, selected);
}

bool CTextCmtPage::LabelExists(const std::string& label, int except) const
{
    // except skips the row being edited; -1 checks every row.
    for (int row = 0, n = RowCount(); row < n; ++row)
        if (row != except && equal_no_case(Cell(row, 0), label)) return true;
    return false;
}

void CTextCmtPage::Message(UINT stringId) const
{
    MessageBoxA(hwnd_, LoadText(stringId).c_str(), LoadText(628).c_str(), MB_OK);
}

void CTextCmtPage::Play()
{
    if (!sound_) return;
    LONG error = 0;
    // After a pause, playback resumes; otherwise it starts.
    if (paused_)
        sound_->Resume(&error);
    else
        sound_->Play(&error);
    // The buttons switch to the playing state whatever error the SDK reports.
    paused_ = false;
    Enable(IDC_TC_PLAY, false);
    Enable(IDC_TC_PAUSE, true);
    Enable(IDC_TC_STOP, true);
}

void CTextCmtPage::Pause()
{
    if (!sound_) return;
    LONG error = 0;
    const HRESULT hr = sound_->Pause(&error);
    // paused_ is set only when the SDK accepted the pause, so only then does Stop stay enabled and
    // the next Play resume.
    paused_ = SUCCEEDED(hr) && error == 0;
    Enable(IDC_TC_PLAY, true);
    Enable(IDC_TC_PAUSE, false);
    Enable(IDC_TC_STOP, paused_);
}

void CTextCmtPage::Stop()
{
    if (!sound_) return;
    LONG error = 0;
    sound_->Stop(&error);
    // After Stop, the next Play calls Play on the SDK, not Resume.
    paused_ = false;
    Enable(IDC_TC_PLAY, true);
    Enable(IDC_TC_PAUSE, false);
    Enable(IDC_TC_STOP, false);
}

void CTextCmtPage::OnAdd()
{
    // A duplicate label reopens the dialog with the refused texts so they can be corrected; Cancel
    // or a new label ends the loop.
    for (;;) {
        CTextCmtDlg dlg(LoadText(2210), refusedLabel_, refusedValue_, frame_.resources);
        if (dlg.DoModal(GetActiveWindow()) != IDOK) break;
        if (LabelExists(dlg.Label(), -1)) {
            Message(2217);
            refusedLabel_ = dlg.Label();
            refusedValue_ = dlg.Value();
            continue;
        }
        InsertRow(RowCount(), dlg.Label(), dlg.Value());
        SelectRow(RowCount() - 1);
        UpdateButtons();
        changed_ = true;
        Changed();
        break;
    }
    // Cleared so that the next Add opens with empty fields.
    refusedLabel_.clear();
    refusedValue_.clear();
}

void CTextCmtPage::OnEdit()
{
    const int row = SelectedRow();
    if (row < 0) return;
    const std::string label = Cell(row, 0);
    CTextCmtDlg dlg(LoadText(2207), label, Cell(row, 1), frame_.resources);
    if (dlg.DoModal(GetActiveWindow()) != IDOK) return;
    // A label changed only in case skips the scan, so "room" may become "Room"; LabelExists
    // ignores this row in any case.
    if (!equal_no_case(dlg.Label(), label) && LabelExists(dlg.Label(), row)) {
        Message(2217);
        SelectRow(row);
        return;
    }
    SetCell(row, 0, dlg.Label());
    SetCell(row, 1, dlg.Value());
    SelectRow(row);
    UpdateButtons();
    changed_ = true;
    Changed();
}

void CTextCmtPage::OnDelete()
{
    const int row = SelectedRow();
    if (row < 0) return;
    SendMessageW(Item(IDC_TC_LIST), LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
    const int n = RowCount();
    // The row now at the same index is selected, or the last row when the deleted one was last:
    // deleting row 2 of 3 selects row 1.
    if (n > 0) SelectRow(row < n ? row : n - 1);
    UpdateButtons();
    changed_ = true;
    Changed();
}

bool CTextCmtPage::OnCommand(WORD id, WORD code, HWND)
{
    if (code != BN_CLICKED) return false;
    switch (id) {
    case IDC_TC_ADD: OnAdd(); return true;
    case IDC_TC_EDIT: OnEdit(); return true;
    case IDC_TC_DELETE: OnDelete(); return true;
    case IDC_TC_PLAY: Play(); return true;
    case IDC_TC_PAUSE: Pause(); return true;
    case IDC_TC_STOP: Stop(); return true;
    default: return false;
    }
}

bool CTextCmtPage::OnNotify(const NMHDR& header, LRESULT& result)
{
    if (header.idFrom != IDC_TC_LIST) return false;
    result = 0;
    if (header.code == NM_CLICK) {
        UpdateButtons();
        return true;
    }
    if (header.code == LVN_KEYDOWN) {
        const WORD vk = reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey;
        // Delete removes the selected row and F2 opens the Edit dialog, the same as the buttons
        // do.
        if (vk == VK_DELETE) OnDelete();
        if (vk == kVkF2) OnEdit();
        return true;
    }
    return false;
}

bool CTextCmtPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_BEGIN_TEXT_EDIT:
        list_.BeginEdit();
        result = 0;
        return true;
    // The page window was handed to the SDK as owner in InitVoice; an MCI notification reaching
    // the page resets playback and the buttons through Stop.
    case MM_MCINOTIFY:
        Stop();
        result = 0;
        return true;
    case WM_INPLACE_END: {
        // The end of an in-place edit: the row in the low word and the column in the high word of
        // wParam, the new text in lParam.
        const int row = LOWORD(wParam), column = HIWORD(wParam);
        const std::string text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        result = 0;
        if (column == 0 && text.empty()) {
            Message(2208);
            // The answer is 1 for a refused text and 0 otherwise.
            result = 1;
        } else if (column == 0 && LabelExists(text, row)) {
            // Only labels name a comment: a value may equal another row's label.
            Message(2217);
            result = 1;
        } else if (text != Cell(row, column)) {
            // An edit left as it was (the focus moving on) changes nothing.
            changed_ = true;
            Changed();
        }
        return true;
    }
    default:
        return false;
    }
}

bool CTextCmtPage::OnQueryCancel()
{
    // Playback stops and the cancel goes ahead.
    Stop();
    return false;
}

CTextCmtPage::Rows CTextCmtPage::CollectRows() const
{
    Rows rows;
    for (int row = 0, n = RowCount(); row < n; ++row) rows.emplace_back(Cell(row, 0), Cell(row, 1));
    return rows;
}

long CTextCmtPage::WriteComments(const Rows& rows) const
{
    CComQIPtr<IQelImage2> image(sheet_.Sdk());
    if (!image) return kGeneralError;
    // Every comment is removed before the rows are added again; the argument is 1 only when this
    // delete is the last call of the batch, that is, when there are no rows.
    if (const HRESULT hr = image->DeleteAllTextCmt(rows.empty() ? 1 : 0); FAILED(hr)) return SdkFailure(hr, 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        CComBSTR label(win::AnsiToWide(rows[i].first)), value(win::AnsiToWide(rows[i].second));
        LONG error = 0;
        // The flag is 1 only on the last row's call: three rows give 0, 0, 1.
        const HRESULT hr = image->AddTextCmtEx(label, value, i + 1 == rows.size() ? 1 : 0, &error);
        // Stops at the first failure with its QelError code; comments added before it stay on the
        // image.
        if (const long code = SdkFailure(hr, error)) return code;
    }
    return 0;
}

LRESULT CTextCmtPage::OnApply()
{
    Stop();
    // Nothing changed since loading or the last apply, so the image is not written.
    if (!changed_) return PSNRET_NOERROR;
    const Rows rows = CollectRows();
    if (const long code = WriteComments(rows)) {
        // The image gets back the comments it held, and the page keeps the user's rows and
        // stays changed, so that nothing is lost and OK can try again.
        (void)WriteComments(held_);
        ShowPageAndFocus(IDC_TC_LIST);
        ShowError(code);
        return PSNRET_INVALID_NOCHANGEPAGE;
    }
    // The written rows become what a later failed write restores.
    held_ = rows;
    changed_ = false;
    Unchanged();
    return PSNRET_NOERROR;
}
