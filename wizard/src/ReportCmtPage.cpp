/*
 * Builds and drives the wizard's comments page. An in-memory dialog template lays out the report
 * list, the comment list and three voice buttons, and OnInitDialog fills in their texts, icons and
 * the two columns of the editable comment list. Each activation reattaches the sheet's shared
 * report list to this page's control and rebuilds its columns. ShowComments then fills the comment
 * list from the IR image of the selected row and current column and, when that image has a voice
 * comment, takes the sheet's SDK object as its player. Clicks, cell changes and in-place
 * navigation all lead to ShowComments, and edits are written back into the image's shownCmts by
 * row.
 */
#include "ReportCmtPage.h"

#include <iterator>
#include <string>

#include "EditListCtrl.h"
#include "ReportItems.h"
#include "ReportPageList.h"
#include "WizardResources.h"
#include "WizardSheet.h"
#include "WizardText.h"
#include "com/bstr.h"
#include "win/icon.h"
#include "win/mci.h"

namespace {

// String resource ids; each text is loaded through WizardText from the sheet's resource module.
enum : UINT {
    IDS_CMT_HEADING = 5108,
    IDS_CMT_REPORT_LABEL = 5123,
    IDS_CMT_LABEL = 5130,
    IDS_CMT_LABELS = 5136,
    IDS_CMT_VALUES = 5137,
    IDS_CMT_VOICE = 5139,
    IDS_CMT_TEXT = 5349,
};

// The voice buttons' icons in the resource library.
constexpr UINT kPauseIcon = 172;
constexpr UINT kPlayIcon = 173;
constexpr UINT kStopIcon = 174;

// The page is a child dialog, and DS_SETFONT makes the template's font and point size apply to it.
constexpr DWORD kPageStyle = WS_CHILD | DS_SETFONT;
constexpr DWORD kPanelStyle = WS_VISIBLE | SS_LEFT;
constexpr DWORD kIconButtonStyle = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_ICON;

// Control layout in dialog units. The three voice buttons start disabled and only EnableVoice
// turns them on. The literal Save caption is replaced in OnInitDialog.
const DLGCONTROL kCommentsControls[] = {
    {IDC_WIZ_SIDE_PICTURE, WC_STATICW, 7, 45, 60, 229, u"", 0, WS_VISIBLE | SS_BITMAP, 0},
    {IDC_CMT_HEADING, WC_STATICW, 7, 7, 406, 34, u"", 0, kPanelStyle, 0},
    {IDC_CMT_REPORT_LABEL, WC_STATICW, 74, 46, 339, 8, u"", 0, kPanelStyle, 0},
    {IDC_CMT_REPORT_LIST, WC_LISTVIEWW, 74, 57, 339, 121, u"", 0,
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED |
         LVS_NOSORTHEADER,
     0},
    {IDC_CMT_LABEL, WC_STATICW, 73, 183, 250, 8, u"", 0, kPanelStyle, 0},
    {IDC_CMT_LIST, WC_LISTVIEWW, 73, 194, 250, 80, u"", 0,
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0},
    {IDC_CMT_VOICE_GROUP, WC_BUTTONW, 330, 191, 83, 38, u"", 0, WS_VISIBLE | BS_GROUPBOX, 0},
    {IDC_CMT_PLAY, WC_BUTTONW, 338, 205, 20, 15, u"", 0, kIconButtonStyle | WS_DISABLED, 0},
    {IDC_CMT_PAUSE, WC_BUTTONW, 362, 205, 20, 15, u"", 0, kIconButtonStyle | WS_DISABLED, 0},
    {IDC_CMT_STOP, WC_BUTTONW, 386, 205, 20, 15, u"", 0, kIconButtonStyle | WS_DISABLED, 0},
    {IDC_WIZ_SAVE, WC_BUTTONW, 7, 277, 61, 14, u"Save...", 0, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
};

// The control count comes from the array itself, so adding or removing a control keeps the two in
// step.
const DLGTABLE kCommentsTemplate = {IDD_WIZ_COMMENTS, 420, 298, kPageStyle, u"", 0, u"MS Shell Dlg", 8,
                                    kCommentsControls, static_cast<UINT>(std::size(kCommentsControls))};

}  // namespace

const DLGTABLE& CommentsPageTemplate() { return kCommentsTemplate; }

// The edit list control is built with kCmtValueMax, the header's limit of 63 UTF-16 units per
// value.
CReportCmtPage::CReportCmtPage(CWizardSheet& sheet)
    : CWizardPage(sheet, IDD_WIZ_COMMENTS), m_cmtList(std::make_unique<CEditListCtrl>(kCmtValueMax))
{
}

CReportCmtPage::~CReportCmtPage()
{
    // Stops a voice still playing and drops the SDK sound interface before the icons go.
    ReleaseSound();
    for (HICON& icon : m_icons) {
        if (icon) DestroyIcon(icon);
        icon = nullptr;
    }
}

BOOL CReportCmtPage::OnInitDialog()
{
    // The module may be null; then no icons are loaded and the buttons get a null image.
    const HMODULE res = sheet.Resources();
    if (m_heading.SubclassWindow(GetDlgItem(m_hWnd, IDC_CMT_HEADING)))
        m_heading.Init(WizardText(res, IDS_CMT_HEADING), WizardText(res, IDS_CMT_TEXT), wizres::kHeadingIconBitmap);
    SetDlgItemTextW(m_hWnd, IDC_CMT_REPORT_LABEL, WizardText(res, IDS_CMT_REPORT_LABEL).c_str());
    SetDlgItemTextW(m_hWnd, IDC_CMT_LABEL, WizardText(res, IDS_CMT_LABEL).c_str());
    SetDlgItemTextW(m_hWnd, IDC_WIZ_SAVE, WizardText(res, kWizardSaveTextId).c_str());
    SetDlgItemTextW(m_hWnd, IDC_CMT_VOICE_GROUP, WizardText(res, IDS_CMT_VOICE).c_str());

    // All three voice buttons stay off until ShowComments finds an image with a voice comment.
    EnableVoice(false, false, false);
    const int buttons[3] = {IDC_CMT_PLAY, IDC_CMT_PAUSE, IDC_CMT_STOP};
    const UINT icons[3] = {kPlayIcon, kPauseIcon, kStopIcon};
    for (int i = 0; i < 3; ++i) {
        // An icon is loaded only while its slot is still empty, so a repeated initialisation
        // reuses it.
        if (!m_icons[i] && res) m_icons[i] = LoadIconW(res, MAKEINTRESOURCEW(icons[i]));
        SendDlgItemMessageW(m_hWnd, buttons[i], BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(m_icons[i]));
    }

    const HWND list = GetDlgItem(m_hWnd, IDC_CMT_LIST);
    // Full-row selection, the in-place editor and the columns are set up only on a list that was
    // subclassed.
    if (list && m_cmtList->SubclassWindow(list)) {
        SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        m_cmtList->CreateEdit();
        // Only column 1, the value, is edited in place; the labels in column 0 stay fixed.
        m_cmtList->SetEditColumn(1);
        RECT client{};
        GetClientRect(list, &client);
        // Each column takes half the client width less 2 pixels; a 400-pixel client gives two
        // 198-pixel columns.
        const int width = (client.right - client.left) / 2 - 2;
        const std::u16string labels = WizardText(res, IDS_CMT_LABELS);
        const std::u16string values = WizardText(res, IDS_CMT_VALUES);
        m_cmtList->InsertColumn(0, labels.c_str(), width, LVCFMT_LEFT, false);
        m_cmtList->InsertColumn(1, values.c_str(), width, LVCFMT_LEFT, true);
    }
    return TRUE;
}

void CReportCmtPage::OnSetActive()
{
    // Back, Next and Finish are all available on this page.
    PropSheet_SetWizButtons(GetParent(m_hWnd), PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_FINISH);
    CReportPageList& list = sheet.ReportList();
    // One report list object is shared by the sheet's pages. Detaching keeps the selected row,
    // provided columns were set up, and SetupColumns then restores it on this page's control.
    list.Detach();
    list.Attach(GetDlgItem(m_hWnd, IDC_CMT_REPORT_LIST));
    // SetupColumns does nothing while columns are ready, so clearing first makes it rebuild them
    // from the sheet's current IR and photo place counts.
    list.ClearColumns();
    list.SetupColumns(sheet.MaxIRPlaces(), sheet.MaxPhotoPlaces(), sheet.headerColumn);
    // A non-IR current column is reset to column 0. With a header column that is the header, so no
    // image shows until an IR cell is picked.
    if (list.CurrentColumnKind() != COL_IR) list.SetCurrentColumn(0);
    ShowComments();
}

void CReportCmtPage::OnLeave()
{
    // An edit still open belongs to the image shown now.
    if (m_cmtList->GetHwnd() && m_cmtList->IsEditing()) (void)m_cmtList->Commit();
    // Leaving the page silences the voice and forgets the image: the insert-images page may
    // open another file into the same item, or delete its row so that a new image takes its
    // address, and a return must show what the cell holds then, its voice comment ready.
    ReleaseSound();
    m_currentImage = nullptr;
}

bool CReportCmtPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // The report list sees each message first, so a click sets the current column before the
    // NM_CLICK case below reads it. It returns false on every path, so handling goes on here.
    if (sheet.ReportList().OnParentMessage(msg, wParam, lParam, result)) return true;
    switch (msg) {
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // Only clicks on the report list refresh the comments; any other notification returns
        // false unhandled.
        if (!hdr || hdr->idFrom != IDC_CMT_REPORT_LIST || hdr->code != NM_CLICK) return false;
        ShowComments();
        *result = 0;
        return true;
    }
    // MoveCurrentColumn sends this when keyboard navigation changes the column.
    case WM_REPORT_CELL_CHANGED:
        ShowComments();
        *result = 0;
        return true;
    case WM_COMMAND:
        // Non-click commands fall through to the base class at the end, as do clicks on controls
        // other than the voice buttons.
        if (HIWORD(wParam) != BN_CLICKED) break;
        switch (LOWORD(wParam)) {
        case IDC_CMT_PLAY: Play(); break;
        case IDC_CMT_PAUSE: Pause(); break;
        case IDC_CMT_STOP: Stop(); break;
        default: return CWizardPage::OnMessage(msg, wParam, lParam, result);
        }
        *result = 0;
        return true;
    case MM_MCINOTIFY:
        // The voice comment played to its end.
        Stop();
        *result = 0;
        return true;
    case WM_INPLACE_DONE:
        *result = OnCmtEdited(wParam, lParam);
        return true;
    case WM_INPLACE_NAVIGATE:
        *result = OnNavigate(wParam, lParam);
        return true;
    default:
        break;
    }
    return CWizardPage::OnMessage(msg, wParam, lParam, result);
}

void CReportCmtPage::ShowComments()
{
    CReportPageList& list = sheet.ReportList();
    // Without a selected row there is no image. CurrentIRImage also gives null for a non-IR
    // column, a missing page or an index beyond the page's IR items.
    CIRImageItem* image = list.SelectedRow() < 0 ? nullptr : list.CurrentIRImage();
    if (!image) {
        // Nothing is shown, so a later pick of the same image shows it anew.
        m_currentImage = nullptr;
        if (m_cmtList->GetHwnd()) SendMessageW(m_cmtList->GetHwnd(), LVM_DELETEALLITEMS, 0, 0);
        ReleaseSound();
        return;
    }
    // The same image keeps its list and sound state, so clicking it again neither restarts nor
    // resets the voice.
    if (image == m_currentImage) return;

    // Switching images first stops and drops the old sound and disables the buttons.
    ReleaseSound();
    const HWND cmts = m_cmtList->GetHwnd();
    if (cmts) SendMessageW(cmts, LVM_DELETEALLITEMS, 0, 0);
    m_currentImage = image;
    if (cmts) {
        int row = 0;
        // Rows follow shownCmts in order, and OnCmtEdited writes back by that row number. A failed
        // insert is skipped without advancing row.
        for (const CTextCmtItem& cmt : image->shownCmts) {
            // The copies provide the writable buffers that pszText points at.
            std::u16string label = cmt.label;
            std::u16string value = cmt.value;
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = row;
            item.pszText = label.data();
            const int at = static_cast<int>(SendMessageW(cmts, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
            if (at < 0) continue;
            LVITEMW sub{};
            sub.iSubItem = 1;
            sub.pszText = value.data();
            SendMessageW(cmts, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
            ++row;
        }
    }

    // The voice comment is the sheet's SDK object's once it holds the image.
    IQelIRSDK* sdk = sheet.Sdk();
    // The sheet's SDK object opens the file again here. A missing interface, a failed open or a
    // nonzero error code leaves the voice buttons disabled.
    CComQIPtr<IQelImage> opener(sdk);
    if (!opener) return;
    LONG error = 0;
    if (FAILED(opener->OpenImgFile(CComBSTR(image->path), &error)) || error != 0) return;
    SHORT hasSound = 0;
    // Only an image that reports a sound enables Play; Pause and Stop wait until playback starts.
    if (FAILED(opener->HasSound(&hasSound, &error)) || error != 0 || !hasSound) return;
    CComQIPtr<IQelSound2> sound(sdk);
    if (!sound) return;
    m_sound = sound;
    (void)m_sound->SetOwnerHwnd(reinterpret_cast<LONG_PTR>(m_hWnd));
    EnableVoice(true, false, false);
}

void CReportCmtPage::ReleaseSound()
{
    // A stop error is ignored and the interface is dropped anyway. The buttons and the pause flag
    // reset even when there was no sound.
    if (m_sound) {
        LONG error = 0;
        (void)m_sound->Stop(&error);
        m_sound = nullptr;
    }
    EnableVoice(false, false, false);
    m_paused = false;
}

void CReportCmtPage::Play()
{
    if (!m_sound) return;
    LONG error = 0;
    // After a pause, Play resumes instead of starting anew. On failure only Play stays enabled; on
    // success Play is disabled and Pause and Stop are enabled.
    const HRESULT hr = m_paused ? m_sound->Resume(&error) : m_sound->Play(&error);
    if (FAILED(hr) || error != 0)
        EnableVoice(true, false, false);
    else
        EnableVoice(false, true, true);
    m_paused = false;
}

void CReportCmtPage::Pause()
{
    if (!m_sound) return;
    LONG error = 0;
    // A successful pause leaves Play, to resume, and Stop enabled. A failed one leaves only Play
    // and clears m_paused, so the next Play calls Play rather than Resume.
    const bool paused = SUCCEEDED(m_sound->Pause(&error)) && error == 0;
    EnableVoice(true, false, paused);
    m_paused = paused;
}

void CReportCmtPage::Stop()
{
    if (!m_sound) return;
    LONG error = 0;
    (void)m_sound->Stop(&error);
    // The sound is kept, and because m_paused is cleared the next Play calls Play, not Resume.
    EnableVoice(true, false, false);
    m_paused = false;
}

void CReportCmtPage::EnableVoice(bool play, bool pause, bool stop)
{
    // Before the window exists, or after it is gone, there are no buttons to set.
    if (!m_hWnd) return;
    EnableWindow(GetDlgItem(m_hWnd, IDC_CMT_PLAY), play);
    EnableWindow(GetDlgItem(m_hWnd, IDC_CMT_PAUSE), pause);
    EnableWindow(GetDlgItem(m_hWnd, IDC_CMT_STOP), stop);
}

LRESULT CReportCmtPage::OnCmtEdited(WPARAM wParam, LPARAM lParam)
{
    // Every edit marks the page changed, even one whose row or text is rejected below.
    changed = true;
    const size_t row = LOWORD(wParam);
    const auto* text = reinterpret_cast<const char16_t*>(lParam);
    // The row comes from the low word only. No image, a null text or a row past shownCmts leaves
    // the comments untouched.
    if (m_currentImage && text && row < m_currentImage->shownCmts.size()) m_currentImage->shownCmts[row].value = text;
    return 0;
}

LRESULT CReportCmtPage::OnNavigate(WPARAM, LPARAM lParam)
{
    CReportPageList& list = sheet.ReportList();
    const int selected = list.SelectedRow();
    switch (lParam) {
    case kNavigateUp:
        // Moving up from the first row, or in a one-row list, returns 0 so the edit stays.
        // Otherwise the new image's last comment row is selected: 3 comments select row 2, and
        // none gives -1, which SelectCmtRow ignores.
        if (list.RowCount() < 2 || selected <= 0) return 0;
        SelectReportRow(selected - 1);
        ShowComments();
        SelectCmtRow(m_currentImage ? static_cast<int>(m_currentImage->shownCmts.size()) - 1 : 0);
        return 1;
    case kNavigateDown:
        // Moving down stops at the last row: with 5 rows, a selection at row 4 returns 0.
        if (selected < 0 || selected >= list.RowCount() - 1) return 0;
        SelectReportRow(selected + 1);
        ShowComments();
        SelectCmtRow(0);
        return 1;
    case kNavigateLeft:
    case kNavigateRight: {
        // Left and right step one column. MoveCurrentColumn refuses a column outside the range and
        // otherwise sends WM_REPORT_CELL_CHANGED, which reaches OnMessage and runs ShowComments
        // before row 0 is selected.
        const int to = static_cast<int>(list.currentColumn) + (lParam == kNavigateLeft ? -1 : 1);
        if (list.columns.size() < 2 || !list.MoveCurrentColumn(to)) return 0;
        SelectCmtRow(0);
        return 1;
    }
    default:
        return 0;
    }
}

void CReportCmtPage::SelectReportRow(int row)
{
    // The selection is set on the control itself; SelectedRow reads it back through
    // LVM_GETNEXTITEM, so the following ShowComments sees the new row.
    const HWND list = GetDlgItem(m_hWnd, IDC_CMT_REPORT_LIST);
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
    SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

void CReportCmtPage::SelectCmtRow(int row)
{
    // Negative rows are ignored.
    if (m_cmtList->GetHwnd() && row >= 0) m_cmtList->SelectRow(row);
}
