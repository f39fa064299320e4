/*
 * Runs the modal query dialog of the image database, built from an in-code template. It lists the
 * stored queries of the chosen database, and a click on a query loads that query's filters into a
 * second list, whose items carry pointers to rows owned by m_filters. Search turns those filters
 * into one image query and opens each hit through the imaging SDK to get a thumbnail. OK appends
 * the found items' texts to the caller's list. Each database step opens its own reader inside
 * Guarded, and each handler loads the resource library again for its texts.
 */
#include "QueryDlg.h"

#include <algorithm>
#include <iterator>

#include "FilterTypes.h"
#include "QELSDK.h"
#include "QuerySql.h"
#include "com/bstr.h"
#include "com/combase.h"
#include "com/ptr.h"
#include "com/variant.h"
#include "resmodule/ResourceLocator.h"
#include "win/commdlg.h"
#include "win/gdi.h"
#include "win/window.h"

namespace {

constexpr DWORD kVisible = WS_VISIBLE;
constexpr DWORD kPush = kVisible | WS_TABSTOP | BS_PUSHBUTTON;

// The captions here show only until SetTexts overwrites them from the resource library; when the
// library or one of its strings is missing, the caption becomes empty.
const DLGCONTROL kControls[] = {
    {IDC_QUERY_DB_GROUP, WC_BUTTONW, 7, 3, 249, 32, u"Database", 0, kVisible | BS_GROUPBOX, 0},
    {IDC_QUERY_DB_PATH, WC_EDITW, 14, 13, 214, 14, u"", 0, kVisible | WS_TABSTOP | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL,
     0},
    {IDC_QUERY_BROWSE, WC_BUTTONW, 232, 13, 16, 14, u"...", 0, kPush, 0},
    {IDC_QUERY_QUERIES_GROUP, WC_BUTTONW, 7, 31, 249, 98, u"Queries", 0, kVisible | BS_GROUPBOX, 0},
    {IDC_QUERY_LIST, WC_LISTVIEWW, 14, 41, 93, 62, nullptr, 0,
     kVisible | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER, 0},
    {IDC_QUERY_FILTERS, WC_LISTVIEWW, 111, 41, 137, 63, nullptr, 0, kVisible | WS_TABSTOP | WS_BORDER | LVS_REPORT, 0},
    {IDC_QUERY_SEARCH, WC_BUTTONW, 14, 107, 93, 14, u"Search", 0, kPush, 0},
    {IDC_QUERY_FOUND_GROUP, WC_BUTTONW, 7, 124, 249, 111, u"Found images", 0, kVisible | BS_GROUPBOX, 0},
    {IDC_QUERY_FOUND, WC_LISTVIEWW, 14, 135, 234, 74, nullptr, 0, kVisible | WS_TABSTOP | WS_BORDER | LVS_ICON, 0},
    {IDC_QUERY_CLEAR, WC_BUTTONW, 14, 213, 75, 14, u"Clear", 0, kPush, 0},
    {IDC_QUERY_REMOVE, WC_BUTTONW, 92, 213, 75, 14, u"Remove", 0, kPush, 0},
    {IDC_QUERY_OK, WC_BUTTONW, 152, 242, 50, 14, u"OK", 0, kPush, 0},
    {IDC_QUERY_CANCEL, WC_BUTTONW, 206, 242, 50, 14, u"Cancel", 0, kPush, 0},
};

const DLGTABLE kTemplate = {IDD_QUERY,
                            263,
                            263,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                            u"Query",
                            0,
                            u"MS Shell Dlg",
                            8,
                            kControls,
                            static_cast<UINT>(std::size(kControls))};

// Texts of the resource library.
constexpr UINT kTitleText = 2503;
constexpr UINT kDatabaseGroupText = 2504;
constexpr UINT kQueriesGroupText = 2505;
constexpr UINT kSearchText = 2506;
constexpr UINT kFoundGroupText = 2507;
constexpr UINT kClearText = 2508;
constexpr UINT kRemoveText = 2509;
constexpr UINT kTypeColumnText = 2510;
constexpr UINT kLabelColumnText = 2511;
constexpr UINT kOperatorColumnText = 2512;
constexpr UINT kValueColumnText = 2513;
constexpr UINT kDatabaseFilterText = 2361;
constexpr UINT kOkText = 576;
constexpr UINT kCancelText = 577;

// The stored queries the dialog offers.
constexpr const char16_t* kQueryType = u"2";
// What an image that failed to open is listed as, after its path.
constexpr std::u16string_view kNotFound = u" -Image not found";
// The open dialog's file buffer, and the most of an item's text that is accepted.
constexpr DWORD kFileChars = 2048;
// Accept asks for 260 characters including the NUL, so an item text of 300 characters is taken as
// its first 259.
constexpr int kAcceptedChars = 259;

// The resource library of the dialog manager's registration, for one handler.
class Texts {
public:
    // Each Texts loads the library anew and frees it on destruction, so a module handle never
    // outlives the handler that asked for it.
    Texts() : module_(LocateResourceDllDev<char16_t>(u"QelIRDlgMgr.QelIRDlg")) {}
    ~Texts()
    {
        if (module_) FreeLibrary(module_);
    }
    Texts(const Texts&) = delete;
    Texts& operator=(const Texts&) = delete;

    HMODULE module() const { return module_; }
    std::u16string text(UINT id) const
    {
        if (!module_) return {};
        char16_t buffer[1024] = {};
        // LoadStringW gives the number of characters copied, at most 1023 here, or 0 for a missing
        // string, which becomes an empty text.
        const int n = LoadStringW(module_, id, buffer, static_cast<int>(std::size(buffer)));
        return n > 0 ? std::u16string(buffer, static_cast<size_t>(n)) : std::u16string();
    }
    void set(HWND hwnd, UINT id) const { SetWindowTextW(hwnd, text(id).c_str()); }

private:
    HMODULE module_;
};

// A null BSTR reads as empty; the length comes from the BSTR, so embedded NULs are kept.
std::u16string Text(const CComBSTR& b) { return std::u16string(b.m_str ? b.m_str : u"", b.Length()); }

int ItemCount(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

LPARAM ItemData(HWND list, int item)
{
    LVITEMW lv{};
    lv.mask = LVIF_PARAM;
    lv.iItem = item;
    // The result is 0 when the item does not exist, and Search reads 0 as a missing row.
    return SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lv)) ? lv.lParam : 0;
}

int AppendItem(HWND list, const std::u16string& text, UINT mask, int image, LPARAM data)
{
    // The text is copied because LVITEMW takes a writable pointer. Inserting at the current count
    // appends, and the return is the new index or -1.
    std::u16string copy = text;
    LVITEMW item{};
    item.mask = LVIF_TEXT | mask;
    item.iItem = ItemCount(list);
    item.pszText = copy.data();
    item.iImage = image;
    item.lParam = data;
    return static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

void SetSubItem(HWND list, int item, int sub, const std::u16string& text)
{
    std::u16string copy = text;
    LVITEMW lv{};
    lv.iSubItem = sub;
    lv.pszText = copy.data();
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
}

void InsertColumn(HWND list, const std::u16string& title)
{
    std::u16string copy = title;
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    column.pszText = copy.data();
    // Every column goes in at position 1: the later ones end up ahead of the earlier.
    SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
}

int ClientWidth(HWND hwnd)
{
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return rc.right - rc.left;
}

// A "description|patterns|..." text as the open dialog takes it: every "|" a NUL, one
// more NUL at the end.
std::u16string FilterPairs(std::u16string text)
{
    // "Databases|*.mdb" becomes "Databases\0*.mdb\0", and the string's own terminator supplies the
    // final NUL.
    text += u'|';
    std::replace(text.begin(), text.end(), u'|', u'\0');
    return text;
}

template <class Fn>
void Guarded(Fn fn)
{
    // A failure of the data layer ends the operation where it is; what is listed stays.
    try {
        // Only these two error types are caught; any other exception leaves the handler.
        fn();
    } catch (const CIRDBError&) {
    } catch (const _com_error&) {
    }
}

}  // namespace

const DLGTABLE& QueryDlgTemplate() { return kTemplate; }

// m_results refers to the caller's vector, which must outlive the dialog because OK appends to it
// directly.
CQueryDlg::CQueryDlg(std::u16string database, std::vector<std::u16string>& results)
    : m_database(std::move(database)), m_results(results)
{
}

CQueryDlg::~CQueryDlg()
{
    // This runs only when WM_DESTROY has not already destroyed the list and nulled the member.
    if (m_thumbnails) ImageList_Destroy(m_thumbnails);
}

INT_PTR CQueryDlg::DoModal()
{
    // The pointer this travels as the init parameter that DialogProc stores; the return is the id
    // passed to EndDialog.
    return DialogBoxIndirectParamW(nullptr, &kTemplate, GetActiveWindow(), &CQueryDlg::DialogProc,
                                   reinterpret_cast<LPARAM>(this));
}

void CQueryDlg::OnInitDialog(HWND hwnd)
{
    // The handles are taken before SetTexts and FillQueryList, which both use them.
    m_hWnd = hwnd;
    m_queries = GetDlgItem(hwnd, IDC_QUERY_LIST);
    m_filterList = GetDlgItem(hwnd, IDC_QUERY_FILTERS);
    m_found = GetDlgItem(hwnd, IDC_QUERY_FOUND);
    // Thumbnails are kThumbCx by kThumbCy in 24-bit colour; the list starts empty and grows by 10.
    m_thumbnails = ImageList_Create(kThumbCx, kThumbCy, ILC_COLOR24, 0, 10);
    SendMessageW(m_found, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(m_thumbnails));
    SetDlgItemTextW(hwnd, IDC_QUERY_DB_PATH, m_database.c_str());
    SetTexts();
    FillQueryList();
}

void CQueryDlg::SetTexts()
{
    const Texts texts;
    // The query list has a single untitled column, sized to the list's width below.
    InsertColumn(m_queries, u"");
    for (UINT id : {kTypeColumnText, kLabelColumnText, kOperatorColumnText, kValueColumnText})
        InsertColumn(m_filterList, texts.text(id));
    texts.set(m_hWnd, kTitleText);
    const std::pair<int, UINT> items[] = {
        {IDC_QUERY_DB_GROUP, kDatabaseGroupText}, {IDC_QUERY_QUERIES_GROUP, kQueriesGroupText},
        {IDC_QUERY_FOUND_GROUP, kFoundGroupText}, {IDC_QUERY_SEARCH, kSearchText},
        {IDC_QUERY_OK, kOkText},                  {IDC_QUERY_CANCEL, kCancelText},
        {IDC_QUERY_CLEAR, kClearText},            {IDC_QUERY_REMOVE, kRemoveText},
    };
    for (const auto& [id, text] : items) texts.set(GetDlgItem(m_hWnd, id), text);

    SendMessageW(m_queries, LVM_SETCOLUMNWIDTH, 0, ClientWidth(m_queries));
    // Type, value and operator get 50 each and the label gets the rest: a client width of 274
    // leaves 124.
    for (int column = 0; column < 3; ++column) SendMessageW(m_filterList, LVM_SETCOLUMNWIDTH, column, 50);
    SendMessageW(m_filterList, LVM_SETCOLUMNWIDTH, 3, ClientWidth(m_filterList) - 150);
}

void CQueryDlg::ClearFilters()
{
    // The items point at the rows: the items go first.
    SendMessageW(m_filterList, LVM_DELETEALLITEMS, 0, 0);
    m_filters.clear();
}

void CQueryDlg::FillQueryList()
{
    // Found images and filters belong to the previous list, so they are cleared with it.
    SendMessageW(m_queries, LVM_DELETEALLITEMS, 0, 0);
    SendMessageW(m_found, LVM_DELETEALLITEMS, 0, 0);
    ClearFilters();
    Guarded([&] {
        std::u16string sql;
        // kQueryType selects which stored queries are listed.
        CQuerySql().BuildSql(sql, CComVariant(kQueryType));
        CQryRecordset reader;
        if (!reader.OpenDatabase(m_database)) return;
        reader.Execute(sql);
        // An empty result leaves the list empty.
        if (FAILED(reader.MoveFirst())) return;
        CQueryDesc desc;
        while (!reader.IsEOF()) {
            if (reader.GetData(&desc) != 1) break;
            // The query id rides in the item's lParam for LoadFilters.
            AppendItem(m_queries, Text(desc.qryDesc), LVIF_PARAM, 0, static_cast<LPARAM>(desc.qryID));
            if (FAILED(reader.MoveNext())) break;
        }
    });
}

void CQueryDlg::LoadFilters(int item)
{
    // The list shows the filters of the query clicked last, or none: never those of a query
    // clicked before, which a search would otherwise run in its place.
    ClearFilters();
    // A click that hits no item gives -1 and asks for the filters of id 0.
    const long id = item >= 0 ? static_cast<long>(ItemData(m_queries, item)) : 0;
    // The library stays loaded for the whole loop, since FilterTypeName is handed its module.
    const Texts texts;
    Guarded([&] {
        std::u16string sql;
        CFilterSql().BuildSql(sql, CComVariant(static_cast<int>(id)));
        CFltRecordset reader;
        if (!reader.OpenDatabase(m_database)) return;
        reader.Execute(sql);
        if (FAILED(reader.MoveFirst())) return;
        while (!reader.IsEOF()) {
            // The row lives on the heap, so its address, stored in the item, survives m_filters
            // growing.
            auto row = std::make_unique<CQueryFilter>();
            if (reader.GetData(row.get()) != 1) break;
            const int at = AppendItem(m_filterList, FilterTypeName(texts.module(), row->fltType), LVIF_PARAM, 0,
                                      reinterpret_cast<LPARAM>(row.get()));
            // Under the titles as they stand: value, operator, label.
            SetSubItem(m_filterList, at, 1, Text(row->fltValue));
            SetSubItem(m_filterList, at, 2, Text(row->fltOp));
            SetSubItem(m_filterList, at, 3, Text(row->fltLabel));
            m_filters.push_back(std::move(row));
            if (FAILED(reader.MoveNext())) break;
        }
    });
}

void CQueryDlg::Browse()
{
    // The edit text is read whole, with room for its length plus the NUL, then trimmed at the
    // first NUL.
    std::u16string path(GetWindowTextLengthW(GetDlgItem(m_hWnd, IDC_QUERY_DB_PATH)) + 1, u'\0');
    GetDlgItemTextW(m_hWnd, IDC_QUERY_DB_PATH, path.data(), static_cast<int>(path.size()));
    path.resize(std::char_traits<char16_t>::length(path.c_str()));
    // "C:\db\ir.mdb" splits into folder "C:\db\" and name "ir.mdb"; with no slash the folder is
    // empty and the whole text is the name.
    const size_t slash = path.find_last_of(u"/\\");
    const std::u16string folder = slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
    const std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);

    std::u16string filter;
    {
        // The block is scoped so the library is freed before the open dialog runs.
        const Texts texts;
        filter = FilterPairs(texts.text(kDatabaseFilterText));
    }
    std::vector<char16_t> file(kFileChars, u'\0');
    // At most 2047 characters of the name are copied, which keeps the buffer NUL-terminated.
    std::copy_n(name.begin(), std::min<size_t>(name.size(), kFileChars - 1), file.begin());
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = kFileChars;
    ofn.lpstrInitialDir = folder.c_str();
    // The user can pick only an existing file in an existing folder.
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    if (GetOpenFileNameW(&ofn)) {
        // Without multiple selection, the buffer holds the one chosen path up to its NUL.
        m_database = file.data();
        SetDlgItemTextW(m_hWnd, IDC_QUERY_DB_PATH, m_database.c_str());
    }
    // Also after a cancel: the list shows what the database holds now.
    FillQueryList();
}

void CQueryDlg::Search()
{
    // Without filters the search does nothing, and the found list stays as it is.
    const int filters = ItemCount(m_filterList);
    if (filters == 0) return;
    SendMessageW(m_found, LVM_DELETEALLITEMS, 0, 0);
    CImageQuery query;
    for (int i = 0; i < filters; ++i) {
        const auto* row = reinterpret_cast<const CQueryFilter*>(ItemData(m_filterList, i));
        // A missing row, or a filter that CImageQuery refuses, ends the search with the found list
        // already cleared.
        if (!row || !query.AddQueryFilter(Text(row->fltSQL), row->fltType)) return;
    }
    Guarded([&] {
        CIRRecordset reader;
        if (!reader.OpenDatabase(m_database)) return;
        std::u16string sql;
        query.BuildImageQuery(sql);
        reader.Execute(sql);
        if (FAILED(reader.MoveFirst()) || reader.IsEOF()) return;

        CComPtr<IQelImage6> image;
        // One SDK image object serves every row, and its DIB interface supplies the thumbnails.
        if (FAILED(CoCreateInstance(CLSID_QelIRSDK, nullptr, CLSCTX_INPROC_SERVER, IID_IQelImage6,
                                    reinterpret_cast<void**>(&image))) ||
            !image)
            return;
        CComQIPtr<IQelDib4> dib{image.p};
        if (!dib) return;

        CIRRecord record;
        while (!reader.IsEOF()) {
            if (reader.GetData(&record) != 1) break;
            std::u16string text = Text(record.irPath);
            LONG error = 0;
            // A nonzero error counts as a failed open even when the call itself succeeds.
            const bool opened = SUCCEEDED(image->OpenImgFile(record.irPath, &error)) && error == 0;
            int thumb = I_IMAGENONE;
            if (!opened) {
                text += kNotFound;
            } else {
                // Only a picture of this image: the SDK object still holds the one before
                // when this one fails to open.
                LONG_PTR handle = 0;
                if (SUCCEEDED(dib->GetThumbNail(kThumbCx, kThumbCy, &handle)) && handle) {
                    const auto bitmap = reinterpret_cast<HBITMAP>(handle);
                    // The image list copies the bitmap, so the SDK's bitmap is deleted right away;
                    // a failed add leaves the item without a picture.
                    const int added = ImageList_Add(m_thumbnails, bitmap, nullptr);
                    DeleteObject(bitmap);
                    if (added >= 0) thumb = added;
                }
            }
            // Items here carry no lParam, so their text alone is what OK hands back.
            AppendItem(m_found, text, LVIF_IMAGE, thumb, 0);
            if (FAILED(reader.MoveNext())) break;
        }
    });
}

void CQueryDlg::Accept()
{
    // Every found item's text is appended, a not-found marker included; earlier results are kept,
    // not replaced.
    const int count = ItemCount(m_found);
    for (int i = 0; i < count; ++i) {
        char16_t text[kAcceptedChars + 1] = {};
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = kAcceptedChars + 1;
        SendMessageW(m_found, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        m_results.emplace_back(text);
    }
}

void CQueryDlg::RemoveSelected()
{
    // From the end, so that removing one leaves the numbers of those still to go.
    for (int i = ItemCount(m_found) - 1; i >= 0; --i)
        if (SendMessageW(m_found, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_SELECTED) & LVIS_SELECTED)
            SendMessageW(m_found, LVM_DELETEITEM, static_cast<WPARAM>(i), 0);
}

INT_PTR CALLBACK CQueryDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages that come before WM_INITDIALOG find no pointer and get FALSE.
    if (message == WM_INITDIALOG) SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    auto* self = reinterpret_cast<CQueryDlg*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!self) return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        self->OnInitDialog(hwnd);
        return TRUE;
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr && hdr->idFrom == IDC_QUERY_LIST && hdr->code == NM_CLICK) {
            // For NM_CLICK a list view sends an NMITEMACTIVATE, whose iItem is the clicked row or
            // -1.
            self->LoadFilters(reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem);
            return TRUE;
        }
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_QUERY_BROWSE:
            // Only clicks act, yet every notification from these buttons is reported as handled.
            if (HIWORD(wParam) == BN_CLICKED) self->Browse();
            return TRUE;
        case IDC_QUERY_SEARCH:
            if (HIWORD(wParam) == BN_CLICKED) self->Search();
            return TRUE;
        case IDC_QUERY_OK:
            // Accept runs before EndDialog, while the found list still exists.
            self->Accept();
            EndDialog(hwnd, IDC_QUERY_OK);
            return TRUE;
        case IDC_QUERY_CANCEL:
            EndDialog(hwnd, IDC_QUERY_CANCEL);
            return TRUE;
        // IDCANCEL arrives from Esc or the close box and ends the dialog without Accept.
        case IDCANCEL:
            EndDialog(hwnd, IDCANCEL);
            return TRUE;
        case IDC_QUERY_CLEAR:
            SendMessageW(self->m_found, LVM_DELETEALLITEMS, 0, 0);
            return TRUE;
        case IDC_QUERY_REMOVE:
            self->RemoveSelected();
            return TRUE;
        default:
            return FALSE;
        }
    case WM_DESTROY:
        // The rows go with the items that point at them; the thumbnails with the window.
        self->ClearFilters();
        SendMessageW(self->m_found, LVM_DELETEALLITEMS, 0, 0);
        // The image list is detached before it is destroyed, and the member is nulled so the
        // destructor does not destroy it again.
        SendMessageW(self->m_found, LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
        if (self->m_thumbnails) ImageList_Destroy(self->m_thumbnails);
        self->m_thumbnails = nullptr;
        // FALSE lets the default handling of WM_DESTROY go on.
        return FALSE;
    default:
        return FALSE;
    }
}
