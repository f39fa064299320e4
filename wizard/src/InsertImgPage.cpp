/*
 * Runs the wizard page where the user builds the report's pages from template pages: a list of
 * templates on top, the report's pages in an owner-drawn list below, and buttons to add, move,
 * remove and replace. Images come from an open-file dialog, from files dropped on a template
 * (WM_TEMPLATE_DROP), or from an image database reached through the IDispatch query that
 * CImageQuery wraps. In each case the template list collects and classifies the files, and
 * Distribute pairs them with CImageAssigner and appends the filled copies of the template to the
 * sheet's report list. The folder of the chosen files is written to OpenedImagePath under the
 * user's settings key. OnSetActive reattaches the sheet's shared report list to this page's
 * control each time the page is shown.
 */
#include "InsertImgPage.h"

#include <deque>
#include <map>
#include <memory>
#include <new>

#include "ImagePairing.h"
#include "ReportItems.h"
#include "ReportPageList.h"
#include "TemplatePageList.h"
#include "TemplateReader.h"
#include "WizardResources.h"
#include "WizardSheet.h"
#include "WizardText.h"
#include "com/bstr.h"
#include "com/combase.h"
#include "ole/ole2.h"
#include "resmodule/ResourceLocator.h"
#include "settings/SettingsKey.h"
#include "win/commdlg.h"
#include "win/text.h"

namespace {

enum : UINT {
    IDS_CAPTION = 5094,
    IDS_TEMPLATE_LABEL = 5122,
    IDS_REPORT_LABEL = 5123,
    IDS_ADD_IMAGES = 5124,
    IDS_IMPORT = 5125,
    IDS_ADD_PAGE = 5126,
    IDS_UP = 5127,
    IDS_DOWN = 5128,
    IDS_REMOVE = 5129,
    IDS_REPLACE = 5141,
    IDS_HEADING = 5346,
    IDS_HEADING_TEXT = 5347,
    IDS_NOTE = 5348,
    IDS_FAILED = 5317,
    IDS_ALL_FILES = 2202,
    IDS_FILTER_IR_IMAGES = 5260,
    IDS_FILTER_PHOTOS = 2204,
    IDS_FILTER_ADD_IMAGES = 5263,
};

// The longest filter the dialogs take.
constexpr size_t kFilterLimit = 2048;

// The image-database query's members, by their dispatch ids.
constexpr DISPID kDispDefaultDatabase = 1;
constexpr DISPID kDispGetImage = 2;
constexpr DISPID kDispGetImageCount = 3;
constexpr DISPID kDispQueryDatabase = 4;

constexpr DWORD kStatic = WS_VISIBLE | SS_LEFT;
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// Sizes and positions are in dialog units, and OnInitDialog sets every caption, including the Save
// button's. Only the report list carries WS_EX_ACCEPTFILES.
const DLGCONTROL kInsertControls[] = {
    {IDC_INSERT_SIDE_PICTURE, WC_STATICW, 7, 45, 60, 229, u"", 0, WS_VISIBLE | SS_BITMAP, 0},
    {IDC_INSERT_HEADING, WC_STATICW, 7, 7, 406, 34, u"", 0, kStatic, 0},
    {IDC_INSERT_TEMPLATE_LABEL, WC_STATICW, 74, 47, 246, 8, u"", 0, kStatic, 0},
    {IDC_INSERT_TEMPLATE_LIST, WC_LISTVIEWW, 74, 57, 246, 67, u"", 0,
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_ICON | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_ALIGNLEFT, 0},
    {IDC_INSERT_ADD_IMAGES, WC_BUTTONW, 327, 57, 86, 14, u"", 0, kButton, 0},
    {IDC_INSERT_IMPORT, WC_BUTTONW, 327, 75, 86, 14, u"", 0, kButton, 0},
    {IDC_INSERT_ADD_PAGE, WC_BUTTONW, 327, 93, 86, 14, u"", 0, kButton, 0},
    {IDC_INSERT_REPORT_LABEL, WC_STATICW, 74, 132, 246, 8, u"", 0, kStatic, 0},
    {IDC_INSERT_REPORT_LIST, WC_LISTVIEWW, 74, 142, 246, 118, u"", 0,
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED |
         LVS_NOSORTHEADER,
     WS_EX_ACCEPTFILES},
    {IDC_INSERT_UP, WC_BUTTONW, 327, 142, 86, 14, u"", 0, kButton, 0},
    {IDC_INSERT_DOWN, WC_BUTTONW, 327, 160, 86, 14, u"", 0, kButton, 0},
    {IDC_INSERT_REMOVE, WC_BUTTONW, 327, 178, 86, 14, u"", 0, kButton, 0},
    {IDC_INSERT_REPLACE, WC_BUTTONW, 327, 196, 86, 14, u"", 0, kButton, 0},
    {IDC_INSERT_CAPTION, WC_STATICW, 74, 263, 246, 8, u"", 0, kStatic, 0},
    {IDC_INSERT_NOTE, WC_STATICW, 74, 274, 339, 17, u"", 0, kStatic, 0},
    {IDC_WIZ_SAVE, WC_BUTTONW, 7, 277, 61, 14, u"Save...", 0, kButton, 0},
};

const DLGTABLE kInsertTemplate = {IDD_WIZ_INSERT, 420, 298, WS_CHILD | DS_SETFONT, u"", 0, u"MS Shell Dlg", 8,
                                  kInsertControls, static_cast<UINT>(std::size(kInsertControls))};

std::u16string Text(const CWizardSheet& sheet, UINT id) { return WizardText(sheet.Resources(), id); }

// The text with each "%d" (or "%i") in turn replaced by the next number.
std::u16string FormatNumbers(std::u16string text, std::initializer_list<int> numbers)
{
    // For example, "Page %d of %d" with {3, 5} gives "Page 3 of 5"; a "%d" without a number left
    // stays as written, and extra numbers are ignored.
    auto next = numbers.begin();
    size_t at = 0;
    while (next != numbers.end() && (at = text.find(u'%', at)) != std::u16string::npos) {
        // A "%" not followed by d or i is skipped together with the next character, so "%%d" stays
        // unchanged.
        if (at + 1 < text.size() && (text[at + 1] == u'd' || text[at + 1] == u'i')) {
            const std::u16string number = win::AnsiToWide(std::to_string(*next++));
            text.replace(at, 2, number);
            at += number.size();
        } else {
            at += 2;
        }
    }
    return text;
}

// A property put passes its value as the single named argument DISPID_PROPERTYPUT, as IDispatch
// requires. No exception info or argument-error index is requested.
HRESULT InvokeQuery(IDispatch* query, DISPID id, WORD flags, std::vector<VARIANT>& args, VARIANT* result)
{
    DISPPARAMS params{};
    DISPID named = DISPID_PROPERTYPUT;
    params.rgvarg = args.empty() ? nullptr : args.data();
    params.cArgs = static_cast<UINT>(args.size());
    if (flags == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    return query->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}

// Only 4-byte and 2-byte integers are read; any other result type, including an empty one, counts
// as 0.
LONG LongOf(const VARIANT& v) { return v.vt == VT_I4 ? v.lVal : v.vt == VT_I2 ? v.iVal : 0; }

}  // namespace

const DLGTABLE& InsertImgPageTemplate() { return kInsertTemplate; }

// ---- the query ----------------------------------------------------------------------------

bool CImageQuery::PutDefaultDatabase(const std::u16string& path)
{
    // Without a query object, every call of this class fails.
    if (!m_query) return false;
    std::vector<VARIANT> args(1);
    args[0].vt = VT_BSTR;
    // The string is allocated with the path's exact length and freed after the call, because
    // Invoke does not take ownership of its in-arguments.
    args[0].bstrVal = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
    const HRESULT hr = InvokeQuery(m_query, kDispDefaultDatabase, DISPATCH_PROPERTYPUT, args, nullptr);
    SysFreeString(args[0].bstrVal);
    return SUCCEEDED(hr);
}

bool CImageQuery::QueryDatabase(LONG& result)
{
    if (!m_query) return false;
    std::vector<VARIANT> args;
    VARIANT out{};
    const HRESULT hr = InvokeQuery(m_query, kDispQueryDatabase, DISPATCH_METHOD, args, &out);
    // The result is set even when the call fails: it is 0 unless out holds an integer.
    result = LongOf(out);
    VariantClear(&out);
    return SUCCEEDED(hr);
}

bool CImageQuery::GetImageCount(LONG& count)
{
    if (!m_query) return false;
    std::vector<VARIANT> args;
    VARIANT out{};
    // Invoked as both method and property get, so the server may expose the count either way.
    const HRESULT hr = InvokeQuery(m_query, kDispGetImageCount, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &out);
    count = LongOf(out);
    VariantClear(&out);
    return SUCCEEDED(hr);
}

bool CImageQuery::GetImage(LONG number, std::u16string& path)
{
    if (!m_query) return false;
    LONG in = number;
    std::vector<VARIANT> args(1);
    // The index is passed by reference to a local copy, so a server that writes to it leaves the
    // caller's number unchanged.
    args[0].vt = static_cast<VARTYPE>(VT_BYREF | VT_I4);
    args[0].plVal = &in;
    VARIANT out{};
    const HRESULT hr = InvokeQuery(m_query, kDispGetImage, DISPATCH_METHOD, args, &out);
    // A result that is not a string, or is a null one, gives an empty path; the length comes from
    // the BSTR rather than from a terminating zero.
    path = out.vt == VT_BSTR && out.bstrVal ? std::u16string(out.bstrVal, SysStringLen(out.bstrVal)) : std::u16string();
    VariantClear(&out);
    return SUCCEEDED(hr);
}

// ---- the page -----------------------------------------------------------------------------

CInsertImgPage::CInsertImgPage(CWizardSheet& sheet) : CWizardPage(sheet, IDD_WIZ_INSERT)
{
    // The drop target of the template list needs COM on the thread.
    m_comInitialised = SUCCEEDED(CoInitialize(nullptr));
}

CInsertImgPage::~CInsertImgPage()
{
    // Balances only a successful CoInitialize, which includes S_FALSE on a thread already
    // initialised.
    if (m_comInitialised) CoUninitialize();
}

CTemplatePageList* CInsertImgPage::TemplateList() const { return sheet.TemplateList(); }

void CInsertImgPage::EnableItem(int id, bool enable) const
{
    if (const HWND item = GetDlgItem(m_hWnd, id)) EnableWindow(item, enable ? TRUE : FALSE);
}

BOOL CInsertImgPage::OnInitDialog()
{
    sheet.ShowTitle();
    // The heading is set up only when the control could be taken over; a failed Init leaves the
    // panel undrawn.
    if (m_heading.SubclassWindow(GetDlgItem(m_hWnd, IDC_INSERT_HEADING)))
        m_heading.Init(Text(sheet, IDS_HEADING), Text(sheet, IDS_HEADING_TEXT), wizres::kHeadingIconBitmap);

    const HWND templates = GetDlgItem(m_hWnd, IDC_INSERT_TEMPLATE_LIST);
    // The template list is attached to its control, registered as that control's drop target and
    // initialised with the SDK before it is filled.
    if (CTemplatePageList* list = TemplateList(); list && templates) {
        list->Attach(templates);
        SendMessageW(templates, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_BORDERSELECT, LVS_EX_BORDERSELECT);
        RegisterDragDrop(templates, list);
        list->Init(sheet.Sdk(), m_hWnd, &sheet);
    }

    const struct {
        int control;
        UINT text;
    } texts[] = {
        {IDC_INSERT_ADD_PAGE, IDS_ADD_PAGE}, {IDC_INSERT_ADD_IMAGES, IDS_ADD_IMAGES},
        {IDC_INSERT_UP, IDS_UP},             {IDC_INSERT_DOWN, IDS_DOWN},
        {IDC_INSERT_REMOVE, IDS_REMOVE},     {IDC_INSERT_IMPORT, IDS_IMPORT},
        {IDC_INSERT_REPORT_LABEL, IDS_REPORT_LABEL}, {IDC_INSERT_TEMPLATE_LABEL, IDS_TEMPLATE_LABEL},
        {IDC_INSERT_REPLACE, IDS_REPLACE},   {IDC_INSERT_NOTE, IDS_NOTE},
        {IDC_WIZ_SAVE, kWizardSaveTextId},
    };
    for (const auto& t : texts) SetDlgItemTextW(m_hWnd, t.control, Text(sheet, t.text).c_str());

    // Every action button starts disabled. The selection below raises LVN_ITEMCHANGED, whose
    // handler enables the template buttons again.
    for (int id : {IDC_INSERT_ADD_PAGE, IDC_INSERT_ADD_IMAGES, IDC_INSERT_UP, IDC_INSERT_DOWN, IDC_INSERT_REMOVE,
                   IDC_INSERT_IMPORT, IDC_INSERT_REPLACE})
        EnableItem(id, false);

    if (CTemplatePageList* list = TemplateList()) list->Fill(sheet.imagePages);
    ShowWindow(GetDlgItem(m_hWnd, IDC_INSERT_CAPTION), SW_HIDE);
    // Item 0 is selected and focused; on an empty list this selects nothing.
    if (templates) {
        LVITEMW state{};
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(templates, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    }
    return TRUE;
}

void CInsertImgPage::OnSetActive()
{
    PropSheet_SetWizButtons(GetParent(m_hWnd), PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_FINISH);
    CReportPageList& list = sheet.ReportList();
    // The report list is shared through the sheet, so it is detached from whichever control holds
    // it, attached to this page's control, and its columns are rebuilt from the sheet's current
    // place counts.
    list.Detach();
    list.Attach(GetDlgItem(m_hWnd, IDC_INSERT_REPORT_LIST));
    list.ClearColumns();
    list.SetupColumns(sheet.MaxIRPlaces(), sheet.MaxPhotoPlaces(), sheet.headerColumn);
    UpdateReportButtons();
}

CTemplatePage* CInsertImgPage::SelectedTemplatePage() const
{
    const HWND templates = GetDlgItem(m_hWnd, IDC_INSERT_TEMPLATE_LIST);
    if (!templates) return nullptr;
    // The list's row index maps straight into imagePages, the vector it was filled from. No
    // selection (-1) or a row past the end gives null.
    const auto index = static_cast<int>(SendMessageW(templates, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (index < 0 || index >= static_cast<int>(sheet.imagePages.size())) return nullptr;
    return sheet.imagePages[static_cast<size_t>(index)];
}

void CInsertImgPage::UpdateTemplateButtons()
{
    const CTemplatePage* page = SelectedTemplatePage();
    EnableItem(IDC_INSERT_ADD_PAGE, page != nullptr);
    // A header template (isHeader 1) can be added as a blank page but takes no images.
    EnableItem(IDC_INSERT_ADD_IMAGES, page != nullptr && page->isHeader != 1);
    EnableItem(IDC_INSERT_IMPORT, sheet.importEnabled != 0);
}

void CInsertImgPage::UpdateReportButtons()
{
    CReportPageList& list = sheet.ReportList();
    const int row = list.SelectedRow();
    if (row < 0) {
        for (int id : {IDC_INSERT_UP, IDC_INSERT_DOWN, IDC_INSERT_REMOVE, IDC_INSERT_REPLACE}) EnableItem(id, false);
        return;
    }
    for (int id : {IDC_INSERT_UP, IDC_INSERT_DOWN, IDC_INSERT_REMOVE}) EnableItem(id, true);
    // Replace needs an image cell under the cursor: either the current IR image or a photo index
    // other than -1.
    EnableItem(IDC_INSERT_REPLACE, list.CurrentIRImage() != nullptr || list.CurrentPhotoIndex() != -1);

    const int leading = static_cast<int>(sheet.leadingHeaders.size());
    const int trailing = static_cast<int>(sheet.trailingHeaders.size());
    const int pages = list.RowCount() + leading + trailing;
    const HWND caption = GetDlgItem(m_hWnd, IDC_INSERT_CAPTION);
    if (pages > 0) {
        const CReportPage* page = list.Row(row);
        // The caption counts the header pages around the rows. For example, with 2 leading and 1
        // trailing headers, 5 rows and row 0 selected, it reads page 3 of 8, and a row made from
        // template 4 shows template number 3.
        const int templateNumber = page ? page->templateId - leading + 1 : 0;
        SetWindowTextW(caption, FormatNumbers(Text(sheet, IDS_CAPTION), {leading + row + 1, pages, templateNumber}).c_str());
        ShowWindow(caption, SW_SHOW);
    } else {
        ShowWindow(caption, SW_HIDE);
    }
}

void CInsertImgPage::AddBlankPage()
{
    changed = true;
    if (const CTemplatePage* page = SelectedTemplatePage()) (void)sheet.ReportList().AddPage(*page, true, true, true);
}

void CInsertImgPage::RemovePage()
{
    changed = true;
    CReportPageList& list = sheet.ReportList();
    const int row = list.SelectedRow();
    if (row >= 0) list.Remove(row);
    // With no rows left, the caption has nothing to count.
    if (list.RowCount() == 0) ShowWindow(GetDlgItem(m_hWnd, IDC_INSERT_CAPTION), SW_HIDE);
}

// Joins the kind's text, the all-files text and a closing "|", then turns every "|" into the zero
// separator the dialog expects. The string's own terminator supplies the final double zero. A
// missing resource module, or a result of kFilterLimit characters or more, gives an empty filter,
// which the dialogs take as none.
std::u16string CInsertImgPage::Filter(UINT kindId) const
{
    std::u16string filter;
    if (HMODULE texts = LocateResourceDllDev<char16_t>(u"QelIRDlgMgr.QelIRDlg")) {
        filter = WizardText(texts, kindId) + WizardText(texts, IDS_ALL_FILES) + u"|";
        FreeLibrary(texts);
    }
    if (filter.size() >= kFilterLimit) return {};
    for (char16_t& c : filter)
        if (c == u'|') c = u'\0';
    return filter;
}

void CInsertImgPage::AddImages()
{
    CTemplatePage* page = SelectedTemplatePage();
    if (!page || page->isHeader == 1) return;
    const auto failed = [this] {
        MessageBoxW(nullptr, Text(sheet, IDS_FAILED).c_str(), Text(sheet, kWizardCaptionId).c_str(), MB_OK | MB_ICONWARNING);
    };
    constexpr size_t chars = kAddBufferChars;
    // The multi-select buffer is allocated without throwing and zero-filled, and an allocation
    // failure is reported like a dialog failure.
    std::unique_ptr<char16_t[]> names(new (std::nothrow) char16_t[chars]());
    if (!names) return failed();

    const std::u16string filter = Filter(IDS_FILTER_ADD_IMAGES);
    const std::u16string folder = CWizardSheet::LastImageFolder();
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    ofn.lpstrFile = names.get();
    // One character is held back so the buffer keeps a terminating zero behind the names.
    ofn.nMaxFile = static_cast<DWORD>(chars - 1);
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&ofn)) {
        // Cancelling leaves no extended error and shows no message; any other failure is reported.
        if (CommDlgExtendedError() != 0) failed();
        return;
    }

    const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    CTemplatePageList* list = TemplateList();
    // The template list's earlier files are cleared, so only this selection is classified.
    if (list) list->ClearLists();
    // A single name is the whole path; several follow the folder, each ended by a zero.
    const size_t offset = std::min<size_t>(ofn.nFileOffset, chars - 1);
    // With one file, say "C:\img\IR_1.jpg", the offset points at "IR_1.jpg" and dir is "C:\img\".
    // With several, the folder "C:\img" and its zero come before the offset; the zero is stripped
    // and a separator added.
    std::u16string dir(names.get(), offset);
    while (!dir.empty() && dir.back() == u'\0') dir.pop_back();
    // The folder ends with its separator, as it is kept for the next dialog.
    if (dir.empty() || (dir.back() != u'\\' && dir.back() != u'/')) dir += SeparatorOf(dir);
    CSettingsKeyW key(SK_ROOT);
    if (key.CreateKey(HKEY_CURRENT_USER))
        key.SetValue(HKEY_CURRENT_USER, u"OpenedImagePath", REG_SZ, dir.c_str(),
                     static_cast<DWORD>((dir.size() + 1) * sizeof(char16_t)));
    // Each name runs to its own zero, and an empty name (the double zero) ends the list; with a
    // single file, the one name at the offset is read.
    for (size_t at = offset; at < chars && names[at] != u'\0';) {
        const std::u16string name(names.get() + at);
        if (list) list->AcceptFile(dir + name);
        at += name.size() + 1;
    }
    if (list) list->ClassifyFiles(*page);
    CReportPageList& reports = sheet.ReportList();
    // The rows Distribute adds start at the old row count. The first of them is selected so the
    // list shows it and the buttons follow it.
    const int first = reports.RowCount();
    Distribute(*page);
    if (first < reports.RowCount() && reports.m_hWnd) {
        LVITEMW state{};
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(reports.m_hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(first), reinterpret_cast<LPARAM>(&state));
    }
    SetCursor(previous);
}

void CInsertImgPage::ReplaceImage(int row)
{
    CReportPageList& list = sheet.ReportList();
    CIRImageItem* image = list.CurrentIRImage();
    // An IR image cell takes precedence over a photo cell; with neither, there is nothing to
    // replace.
    const int photo = image ? -1 : list.CurrentPhotoIndex();
    if (!image && photo < 0) return;

    const std::u16string filter = Filter(image ? IDS_FILTER_IR_IMAGES : IDS_FILTER_PHOTOS);
    const std::u16string folder = CWizardSheet::LastImageFolder();
    std::vector<char16_t> name(kReplaceBufferChars, u'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = kReplaceBufferChars;
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&ofn)) return;

    const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const std::u16string path(name.data());
    // Unlike AddImages, the folder is stored without its trailing separator; a bare name gives an
    // empty folder.
    const size_t cut = path.find_last_of(u"\\/");
    const std::u16string dir = cut == std::u16string::npos ? std::u16string() : path.substr(0, cut);
    CSettingsKeyW key(SK_ROOT);
    if (key.CreateKey(HKEY_CURRENT_USER))
        key.SetValue(HKEY_CURRENT_USER, u"OpenedImagePath", REG_SZ, dir.c_str(),
                     static_cast<DWORD>((dir.size() + 1) * sizeof(char16_t)));
    // An IR image is reopened from the new path; a photo place takes the new path at its index.
    if (CReportPage* page = list.Row(row); page && !path.empty()) {
        if (image)
            image->Open(path, true, CIRImageItem::kThumbCx, CIRImageItem::kThumbCy, true);
        else
            page->SetPhoto(path, photo, true);
    }
    // The list is owner-drawn, so it is invalidated for the new image to be drawn.
    if (list.m_hWnd) InvalidateRect(list.m_hWnd, nullptr, TRUE);
    SetCursor(previous);
}

void CInsertImgPage::ImportFromDatabase()
{
    CTemplatePage* page = SelectedTemplatePage();
    if (!page) return;
    char16_t database[261] = {};
    // The size excludes the last character so the value stays zero-terminated; a failed read
    // leaves the database name empty.
    DWORD size = sizeof database - sizeof(char16_t);
    CSettingsKeyW settings(SK_SETTINGS);
    if (!settings.QueryValue(HKEY_CURRENT_USER, u"Db", database, &size)) database[0] = 0;

    // Without the query object the button does nothing; a failure of it ends the import.
    CImageQuery query(sheet.Query());
    LONG ran = 0;
    // Any failure, or a query result of 0, ends the import before the template list's files are
    // cleared.
    if (!query.PutDefaultDatabase(database) || !query.QueryDatabase(ran) || ran == 0) return;
    CTemplatePageList* list = TemplateList();
    if (!list) return;
    list->ClearLists();
    LONG count = 0;
    if (!query.GetImageCount(count)) return;
    // Images are numbered from 1 to count. A failing fetch ends the import and leaves the files
    // gathered so far neither classified nor distributed.
    for (LONG i = 1; i <= count; ++i) {
        std::u16string path;
        if (!query.GetImage(i, path)) return;
        list->AcceptFile(path);
    }
    list->ClassifyFiles(*page);
    Distribute(*page);
}

void CInsertImgPage::Distribute(CTemplatePage& templatePage)
{
    CTemplatePageList* list = TemplateList();
    if (!list) return;
    // The pairing reads camera names ("IR_", "DC_") in capitals; the files are opened and
    // placed by the names they have, so each capitalised name is turned back into its own.
    std::map<std::u16string, std::deque<std::u16string>> original;
    // Raises each path's ASCII letters to capitals and queues the original under that key in
    // order. For example, "a/ir_1.jpg" and "A/IR_1.JPG" share the key "A/IR_1.JPG" and are handed
    // back first in, first out.
    const auto capitals = [&original](const std::vector<std::u16string>& paths) {
        std::vector<std::u16string> out;
        for (const std::u16string& path : paths) {
            std::u16string upper = path;
            for (char16_t& c : upper)
                if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
            original[upper].push_back(path);
            out.push_back(std::move(upper));
        }
        return out;
    };
    const auto restore = [&original](std::u16string& path) {
        const auto it = original.find(path);
        // Empty places, and paths that have no queued original, are left as they stand.
        if (path.empty() || it == original.end() || it->second.empty()) return;
        path = std::move(it->second.front());
        it->second.pop_front();
    };
    // NextPage fills the template page itself each time, so the names are restored and the page is
    // given to AddPage before the next call fills it again.
    CImageAssigner assigner(templatePage, capitals(list->irFiles), capitals(list->photoFiles));
    while (CTemplatePage* filled = assigner.NextPage()) {
        for (CIRImageItem& place : filled->irPlaces) restore(place.path);
        for (std::u16string& photo : filled->photoPaths) restore(photo);
        (void)sheet.ReportList().AddPage(*filled, true, true, true);
    }
    // The template page is emptied afterwards, so no image of this run stays in it.
    for (CIRImageItem& place : templatePage.irPlaces) place.path.clear();
    for (std::u16string& photo : templatePage.photoPaths) photo.clear();
    changed = true;
}

bool CInsertImgPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    *result = 0;
    // The report list sees every message first and may handle it, setting the result itself.
    if (sheet.ReportList().OnParentMessage(msg, wParam, lParam, result)) return true;
    switch (msg) {
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (!hdr) return false;
        const auto from = static_cast<int>(hdr->idFrom);
        if (hdr->code == LVN_ITEMCHANGED && from == IDC_INSERT_TEMPLATE_LIST) UpdateTemplateButtons();
        else if (hdr->code == LVN_ITEMCHANGED && from == IDC_INSERT_REPORT_LIST) UpdateReportButtons();
        // A click on another cell of the selected row changes no selection, only the cell
        // that Replace works on.
        else if (hdr->code == NM_CLICK && from == IDC_INSERT_REPORT_LIST) UpdateReportButtons();
        else if (hdr->code == NM_DBLCLK && from == IDC_INSERT_REPORT_LIST) ReplaceImage(sheet.ReportList().SelectedRow());
        else if (hdr->code == NM_DBLCLK && from == IDC_INSERT_TEMPLATE_LIST) {
            // A double click on a header template adds a blank page; on any other template it
            // opens the add-images dialog.
            changed = true;
            if (const CTemplatePage* page = SelectedTemplatePage()) {
                if (page->isHeader == 1) AddBlankPage();
                else AddImages();
            }
        } else if (hdr->code == LVN_KEYDOWN && from == IDC_INSERT_REPORT_LIST &&
                   reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == VK_DELETE) {
            RemovePage();
        } else {
            return false;
        }
        return true;
    }
    case WM_COMMAND: {
        // Only button clicks are handled here; other notification codes and unknown ids go to the
        // base page.
        if (HIWORD(wParam) != BN_CLICKED) break;
        CReportPageList& list = sheet.ReportList();
        switch (LOWORD(wParam)) {
        case IDC_INSERT_ADD_IMAGES: AddImages(); return true;
        case IDC_INSERT_ADD_PAGE: AddBlankPage(); return true;
        case IDC_INSERT_UP: list.MoveUp(list.SelectedRow()); return true;
        case IDC_INSERT_DOWN: list.MoveDown(list.SelectedRow()); return true;
        case IDC_INSERT_REMOVE: RemovePage(); return true;
        case IDC_INSERT_IMPORT: ImportFromDatabase(); return true;
        case IDC_INSERT_REPLACE: ReplaceImage(list.SelectedRow()); return true;
        default: break;
        }
        break;
    }
    case WM_TEMPLATE_DROP: {
        // wParam is the index of the template page the files were dropped on, checked against
        // imagePages before use.
        const size_t index = wParam;
        if (index < sheet.imagePages.size()) {
            CTemplatePage& page = *sheet.imagePages[index];
            if (CTemplatePageList* list = TemplateList()) list->ClassifyFiles(page);
            Distribute(page);
        }
        return true;
    }
    case WM_REPORT_CELL_CHANGED:
        // The cell under Replace moved (the arrows, a click beside another row's cells).
        UpdateReportButtons();
        return true;
    case WM_DESTROY:
        // The drop target is revoked and the shared report list released. The handler returns
        // false without calling the base page's handler.
        if (const HWND templates = GetDlgItem(m_hWnd, IDC_INSERT_TEMPLATE_LIST)) RevokeDragDrop(templates);
        sheet.ReportList().Detach();
        return false;
    default:
        break;
    }
    return CWizardPage::OnMessage(msg, wParam, lParam, result);
}
