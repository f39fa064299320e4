/*
 * Builds the three wizard pages (welcome, document properties, finish) from dialog tables held in
 * memory, and routes their window messages through one static dialog procedure to virtual handlers
 * on the page object. PageStruct gives the property sheet the table matching the page's template
 * id, together with a pointer to the page. DialogProc stores that pointer at WM_INITDIALOG and
 * finds the page by it for every later message. Notifications from the sheet go to OnNotify, and
 * other messages go to OnMessage, where the Save button writes a wizard file through the sheet.
 * The property page lists the sheet's document properties for editing and writes each edited value
 * back into them by row.
 */
#include "WizardPages.h"

#include <string>

#include "EditListCtrl.h"
#include "InsertImgPage.h"
#include "ReportCmtPage.h"
#include "ReportItems.h"
#include "TemplateReader.h"
#include "WizardResources.h"
#include "WizardSheet.h"
#include "WizardText.h"
#include "win/module.h"

namespace {

// Texts of the pages.
enum : UINT {
    IDS_WELCOME_HEADING = 5101,
    IDS_PROPS_HEADING = 5110,
    IDS_FINISH_TEXT = 5113,
    IDS_FINISH_HEADING_TEXT = 5114,
    IDS_PROPS_LABEL = 5120,
    IDS_PROPS_NAMES = 5135,
    IDS_PROPS_VALUES = 5137,
    IDS_WIZARD_TITLE = 5138,
    IDS_PROPS_TEXT = 5350,
    IDS_FINISH_HEADING = 5351,
    IDS_WELCOME_TEXT = 5352,
};

// The heading panels' icon.
constexpr UINT kPanelIconId = wizres::kHeadingIconBitmap;

// Page texts come from the sheet's resource module, while the pictures come from
// wizres::WizardModule().
std::u16string Text(const CWizardSheet& sheet, UINT id) { return WizardText(sheet.Resources(), id); }

// The pages are 420 x 298 dialog units, the side picture at the left of each.
constexpr DWORD kPageStyle = WS_CHILD | DS_SETFONT;
constexpr DWORD kPanelStyle = WS_VISIBLE | SS_LEFT;
constexpr DWORD kSideStyle = WS_VISIBLE | SS_BITMAP;
constexpr DWORD kButtonStyle = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// The side picture sits at x 7 and is 60 units wide; with a 7-unit gap the text starts at 74 (7 +
// 60 + 7), and its 339 units end at 413, the same right edge as the 406-wide heading that starts
// at 7.
const DLGCONTROL kWelcomeControls[] = {
    {IDC_WIZ_SIDE_PICTURE, WC_STATICW, 7, 45, 60, 229, u"", 0, kSideStyle, 0},
    {IDC_WELCOME_HEADING, WC_STATICW, 7, 7, 406, 34, u"", 0, kPanelStyle, 0},
    {IDC_WELCOME_TEXT, WC_STATICW, 74, 45, 339, 229, u"", 0, kPanelStyle, 0},
};

const DLGCONTROL kDocPropControls[] = {
    {IDC_WIZ_SIDE_PICTURE, WC_STATICW, 7, 45, 60, 229, u"", 0, kSideStyle, 0},
    {IDC_PROPS_HEADING, WC_STATICW, 7, 7, 406, 34, u"", 0, kPanelStyle, 0},
    {IDC_PROPS_LABEL, WC_STATICW, 74, 46, 339, 8, u"", 0, kPanelStyle, 0},
    {IDC_PROPS_LIST, WC_LISTVIEWW, 74, 57, 339, 217, u"", 0,
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL, 0},
    {IDC_WIZ_SAVE, WC_BUTTONW, 7, 277, 61, 14, u"Save...", 0, kButtonStyle, 0},
};

const DLGCONTROL kFinishControls[] = {
    {IDC_WIZ_SIDE_PICTURE, WC_STATICW, 7, 45, 60, 229, u"", 0, kSideStyle, 0},
    {IDC_FINISH_HEADING, WC_STATICW, 7, 7, 406, 34, u"", 0, kPanelStyle, 0},
    {IDC_FINISH_TEXT, WC_STATICW, 74, 45, 339, 229, u"", 0, kPanelStyle, 0},
    {IDC_WIZ_SAVE, WC_BUTTONW, 7, 277, 61, 14, u"Save...", 0, kButtonStyle, 0},
};

// Each table is a 420 x 298 page in 8-point MS Shell Dlg; the control count is taken from the
// array with std::size, so adding a control needs no other change.
const DLGTABLE kWelcomeTemplate = {IDD_WIZ_WELCOME, 420, 298, kPageStyle, u"", 0, u"MS Shell Dlg", 8,
                                   kWelcomeControls, static_cast<UINT>(std::size(kWelcomeControls))};
const DLGTABLE kDocPropTemplate = {IDD_WIZ_DOCPROPS, 420, 298, kPageStyle, u"", 0, u"MS Shell Dlg", 8,
                                   kDocPropControls, static_cast<UINT>(std::size(kDocPropControls))};
const DLGTABLE kFinishTemplate = {IDD_WIZ_FINISH, 420, 298, kPageStyle, u"", 0, u"MS Shell Dlg", 8,
                                  kFinishControls, static_cast<UINT>(std::size(kFinishControls))};

}  // namespace

const DLGTABLE& WelcomePageTemplate() { return kWelcomeTemplate; }
const DLGTABLE& DocPropPageTemplate() { return kDocPropTemplate; }
const DLGTABLE& FinishPageTemplate() { return kFinishTemplate; }

// ---- every page --------------------------------------------------------------------------

PROPSHEETPAGEW CWizardPage::PageStruct()
{
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    // PSP_DLGINDIRECT makes pResource a dialog table in memory rather than a resource name;
    // ExtraFlags lets each page add flags of its own.
    page.dwFlags = PSP_DLGINDIRECT | ExtraFlags();
    page.hInstance = sheet.Resources();
    // Any id other than the four listed gets the finish table, so a new kind of page needs its own
    // case here.
    switch (m_templateId) {
    case IDD_WIZ_WELCOME: page.pResource = &kWelcomeTemplate; break;
    case IDD_WIZ_DOCPROPS: page.pResource = &kDocPropTemplate; break;
    case IDD_WIZ_INSERT: page.pResource = &InsertImgPageTemplate(); break;
    case IDD_WIZ_COMMENTS: page.pResource = &CommentsPageTemplate(); break;
    default: page.pResource = &kFinishTemplate; break;
    }
    page.pfnDlgProc = &CWizardPage::DialogProc;
    // The sheet hands this struct back with WM_INITDIALOG, which is how DialogProc learns which
    // page object owns the window.
    page.lParam = reinterpret_cast<LPARAM>(this);
    return page;
}

INT_PTR CALLBACK CWizardPage::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Until WM_INITDIALOG stores the page, DWLP_USER is zero, so messages that arrive earlier are
    // answered FALSE by the check below.
    auto* self = reinterpret_cast<CWizardPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        self = reinterpret_cast<CWizardPage*>(page->lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, page->lParam);
        self->m_hWnd = hwnd;
        // Every page shows the sheet's title; the sheet is known from the first page on.
        self->sheet.AttachWindow(GetParent(hwnd));
        self->sheet.ShowTitle();
        self->ShowSidePicture();
        return self->OnInitDialog();
    }
    if (!self) return FALSE;
    switch (msg) {
    case WM_NOTIFY: {
        if (!lParam) return FALSE;
        const auto& hdr = *reinterpret_cast<const NMHDR*>(lParam);
        // Only notifications from the sheet are handled here; those from the page's own controls,
        // such as the list view, break out of the switch and reach OnMessage.
        if (hdr.hwndFrom != GetParent(hwnd)) break;
        // A dialog procedure returns its real result through DWLP_MSGRESULT and TRUE, so the value
        // OnNotify returns becomes the notification's result.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, self->OnNotify(hdr));
        return TRUE;
    }
    case WM_NCDESTROY:
        // The bitmap loaded by ShowSidePicture belongs to the page and is freed once its window is
        // gone; FALSE leaves the rest of the teardown to default handling.
        if (self->m_sidePicture) DeleteObject(self->m_sidePicture);
        self->m_sidePicture = nullptr;
        self->m_hWnd = nullptr;
        return FALSE;
    default:
        break;
    }
    LRESULT result = 0;
    // FALSE tells the dialog manager the message was not handled; a handled message reports its
    // result through DWLP_MSGRESULT.
    if (!self->OnMessage(msg, wParam, lParam, &result)) return FALSE;
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}

INT_PTR CWizardPage::OnNotify(const NMHDR& hdr)
{
    switch (hdr.code) {
    case PSN_SETACTIVE:
        OnSetActive();
        return 0;
    case PSN_QUERYCANCEL:
        return sheet.ConfirmCancel() ? TRUE : FALSE;
    case PSN_WIZBACK:
    case PSN_WIZNEXT:
        // Both directions run OnLeave first; returning 0 lets the sheet move on to the adjacent
        // page.
        OnLeave();
        return 0;
    default:
        return 0;
    }
}

bool CWizardPage::OnMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT* result)
{
    // The Save... button of the pages that have one writes a wizard file.
    if (msg == WM_COMMAND && LOWORD(wParam) == IDC_WIZ_SAVE && HIWORD(wParam) == BN_CLICKED) {
        (void)sheet.SaveWizardFile();
        *result = 0;
        return true;
    }
    return false;
}

void CWizardPage::ShowSidePicture()
{
    // Loaded only once per window; WM_NCDESTROY frees it and resets the handle.
    if (m_sidePicture) return;
    m_sidePicture = LoadBitmapW(wizres::WizardModule(), MAKEINTRESOURCEW(wizres::kSidePictureBitmap));
    if (m_sidePicture)
        SendDlgItemMessageW(m_hWnd, SidePictureId(), STM_SETIMAGE, IMAGE_BITMAP,
                            reinterpret_cast<LPARAM>(m_sidePicture));
}

// ---- welcome -----------------------------------------------------------------------------

CWelcomePage::CWelcomePage(CWizardSheet& sheet) : CWizardPage(sheet, IDD_WIZ_WELCOME) {}

BOOL CWelcomePage::OnInitDialog()
{
    // A static becomes a heading panel only if subclassing succeeds; otherwise it stays a blank
    // static.
    if (m_heading.SubclassWindow(GetDlgItem(m_hWnd, IDC_WELCOME_HEADING)))
        m_heading.Init(Text(sheet, IDS_WELCOME_HEADING), u"", kPanelIconId);
    if (m_text.SubclassWindow(GetDlgItem(m_hWnd, IDC_WELCOME_TEXT)))
        m_text.Init(Text(sheet, IDS_WIZARD_TITLE), Text(sheet, IDS_WELCOME_TEXT), 0);
    return TRUE;
}

void CWelcomePage::OnSetActive()
{
    // The wizard opens over the middle of its owner, or of the screen without one.
    const HWND sheetWnd = GetParent(m_hWnd);
    RECT self{}, area{};
    GetWindowRect(sheetWnd, &self);
    const HWND owner = GetWindow(sheetWnd, GW_OWNER);
    // The work area is used when there is no owner or when its rectangle cannot be read.
    if (!owner || !GetWindowRect(owner, &area)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const int w = self.right - self.left;
    const int h = self.bottom - self.top;
    // For example, a 600 x 450 sheet over a 1920 x 1040 area at (0, 0) moves to (660, 295).
    SetWindowPos(sheetWnd, nullptr, area.left + (area.right - area.left - w) / 2,
                 area.top + (area.bottom - area.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The first page offers Next only, and Finish is shown disabled.
    PropSheet_SetWizButtons(sheetWnd, PSWIZB_NEXT | PSWIZB_DISABLEDFINISH);
}

// ---- document properties -----------------------------------------------------------------

CDocPropPage::CDocPropPage(CWizardSheet& sheet)
    : CWizardPage(sheet, IDD_WIZ_DOCPROPS), m_list(std::make_unique<CEditListCtrl>(CWizardSheet::kPropValueMax))
{
}

CDocPropPage::~CDocPropPage() = default;

BOOL CDocPropPage::OnInitDialog()
{
    if (m_heading.SubclassWindow(GetDlgItem(m_hWnd, IDC_PROPS_HEADING)))
        m_heading.Init(Text(sheet, IDS_PROPS_HEADING), Text(sheet, IDS_PROPS_TEXT), kPanelIconId);

    const HWND list = GetDlgItem(m_hWnd, IDC_PROPS_LIST);
    // The columns and the in-place edit are set up only when subclassing works; the properties
    // below are still inserted into a plain list view.
    if (list && m_list->SubclassWindow(list)) {
        SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        m_list->CreateEdit();
        m_list->SetEditColumn(1);
        RECT client{};
        GetClientRect(list, &client);
        // Two equal columns fill the client area with 2 pixels to spare each; a client width of
        // 680 gives two columns of 338.
        const int width = (client.right - client.left) / 2 - 2;
        const std::u16string names = Text(sheet, IDS_PROPS_NAMES);
        const std::u16string values = Text(sheet, IDS_PROPS_VALUES);
        m_list->InsertColumn(0, names.c_str(), width, LVCFMT_LEFT, false);
        m_list->InsertColumn(1, values.c_str(), width, LVCFMT_LEFT, true);
    }
    SetDlgItemTextW(m_hWnd, IDC_WIZ_SAVE, Text(sheet, kWizardSaveTextId).c_str());
    SetDlgItemTextW(m_hWnd, IDC_PROPS_LABEL, Text(sheet, IDS_PROPS_LABEL).c_str());

    if (const CTextCmtList* props = sheet.DocProps(); props && list) {
        int row = 0;
        for (const CTextCmtItem& prop : *props) {
            // Copies are taken because the text pointer of LVITEMW is not const.
            std::u16string name = prop.label;
            std::u16string value = prop.value;
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = row;
            item.pszText = name.data();
            const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
            // A row that cannot be inserted is skipped and row is not advanced, so the next
            // property takes its place.
            if (at < 0) continue;
            LVITEMW sub{};
            sub.iSubItem = 1;
            sub.pszText = value.data();
            // The value goes into sub-item 1 of the row the list view actually returned.
            SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
            ++row;
        }
    }
    return TRUE;
}

void CDocPropPage::OnSetActive()
{
    PropSheet_SetWizButtons(GetParent(m_hWnd), PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_FINISH);
}

bool CDocPropPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // OnPropEdited reads the edited row from the low word of wParam and the new text from lParam.
    if (msg == WM_INPLACE_DONE) {
        *result = OnPropEdited(wParam, lParam);
        return true;
    }
    return CWizardPage::OnMessage(msg, wParam, lParam, result);
}

LRESULT CDocPropPage::OnPropEdited(WPARAM wParam, LPARAM lParam)
{
    // The page counts as changed even when the row is out of range or the text is null, in which
    // case nothing is stored.
    changed = true;
    CTextCmtList* props = sheet.DocProps();
    const size_t row = LOWORD(wParam);
    const auto* text = reinterpret_cast<const char16_t*>(lParam);
    // The list row is taken as the index into DocProps, matching the order in which OnInitDialog
    // inserted the entries.
    if (props && row < props->size() && text) (*props)[row].value = text;
    return 0;
}

// ---- finish ------------------------------------------------------------------------------

CFinishPage::CFinishPage(CWizardSheet& sheet) : CWizardPage(sheet, IDD_WIZ_FINISH) {}

BOOL CFinishPage::OnInitDialog()
{
    if (m_heading.SubclassWindow(GetDlgItem(m_hWnd, IDC_FINISH_HEADING)))
        m_heading.Init(Text(sheet, IDS_FINISH_HEADING), Text(sheet, IDS_FINISH_HEADING_TEXT), kPanelIconId);
    if (m_text.SubclassWindow(GetDlgItem(m_hWnd, IDC_FINISH_TEXT)))
        m_text.Init(Text(sheet, IDS_WIZARD_TITLE), Text(sheet, IDS_FINISH_TEXT), 0);
    SetDlgItemTextW(m_hWnd, IDC_WIZ_SAVE, Text(sheet, kWizardSaveTextId).c_str());
    return TRUE;
}

// The last page offers Back and Finish but no Next.
void CFinishPage::OnSetActive() { PropSheet_SetWizButtons(GetParent(m_hWnd), PSWIZB_BACK | PSWIZB_FINISH); }

bool CFinishPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // No messages of its own; the base class handles the Save button.
    return CWizardPage::OnMessage(msg, wParam, lParam, result);
}
