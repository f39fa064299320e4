/*
 * Builds and runs a modal dialog from an in-memory template that lists the caller's viewers as
 * numbered thumbnails in an icon list view and records which one the user picks. SetViewers must
 * come before DoModal for the list and the resource texts to be filled. DialogProc finds the
 * object through DWLP_USER and routes messages to the handlers. OnInitDialog fills an image list
 * with each viewer's thumbnail, and OK or a double click copies the list view's selected index
 * into m_selection. Close, WM_DESTROY and the destructor all detach and destroy that image list.
 */
#include "SelectViewerDlg.h"

#include <iterator>
#include <string>

#include "DialogText.h"
#include "QELSDK.h"
#include "win/gdi.h"
#include "win/window.h"

namespace {


// Positions are in dialog units; OnInitDialog replaces the static, OK and Cancel captions with
// resource-library texts through SetResText.
const DLGCONTROL kControls[] = {
    {IDC_SELECT_VIEWER_TEXT, WC_STATICW, 7, 7, 221, 8, u"Select an IR viewer:", 0, kVisible, 0},
    {IDC_SELECT_VIEWER_LIST, WC_LISTVIEWW, 7, 18, 221, 68, nullptr, 0,
     kVisible | WS_TABSTOP | WS_BORDER | LVS_ICON | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0},
    {IDOK, WC_BUTTONW, 124, 92, 50, 14, u"OK", 0, kVisible | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, WC_BUTTONW, 178, 92, 50, 14, u"Cancel", 0, kVisible | WS_TABSTOP | BS_PUSHBUTTON, 0},
};
// The control count is taken from kControls, so a control added there needs no change here.
const DLGTABLE kTemplate = {IDD_SELECT_VIEWER, 235, 113, kDialogStyle, u"Select IR Viewer", 0, u"MS Shell Dlg", 8,
                            kControls, static_cast<UINT>(std::size(kControls))};

// Texts of the resource library.
constexpr UINT kCaptionText = 2367;
constexpr UINT kPromptText = 2324;
constexpr UINT kOkText = 576;
constexpr UINT kCancelText = 577;
// Shown by OnOK when OK is pressed with no item selected.
constexpr UINT kChooseOneText = 5261;
constexpr UINT kChooseOneCaption = 5262;

// The same size is used for the image list's cells and for the viewer's thumbnail request, so
// every added bitmap fits a cell.
constexpr int kThumbWidth = 96;
constexpr int kThumbHeight = 72;

// The viewer's picture at thumbnail size, as a bitmap the caller deletes; null when the
// viewer has none to give.
HBITMAP Thumbnail(IQelIRViewer* viewer)
{
    // A null entry in the caller's list simply gets no picture.
    if (!viewer) return nullptr;
    CComPtr<IUnknown> dibUnknown;
    // The picture object arrives as IUnknown and must be queried for IQelDib; a failed query
    // leaves dib null, which the next test catches.
    if (FAILED(viewer->get_IQelDib(&dibUnknown)) || !dibUnknown) return nullptr;
    CComQIPtr<IQelDib> dib{dibUnknown.p};
    LONG_PTR handle = 0;
    if (!dib || FAILED(dib->GetThumbNail(kThumbWidth, kThumbHeight, &handle))) return nullptr;
    return reinterpret_cast<HBITMAP>(handle);
}

}  // namespace

const DLGTABLE& SelectViewerDlgTemplate() { return kTemplate; }

// Frees the image list if the dialog never reached Close or WM_DESTROY.
CSelectViewerDlg::~CSelectViewerDlg() { DestroyImages(); }

// The list is read during DoModal, so it must outlive the dialog.
void CSelectViewerDlg::SetViewers(const ViewerList* viewers, HMODULE resModule)
{
    if (!viewers || !resModule) return;
    m_viewers = viewers;
    m_resModule = resModule;
}

INT_PTR CSelectViewerDlg::DoModal()
{
    // The template lives in memory, so no instance is needed; this object travels as the init
    // parameter. The result is what EndDialog was given, or -1 if the dialog could not be created.
    return DialogBoxIndirectParamW(nullptr, &kTemplate, GetActiveWindow(), &CSelectViewerDlg::DialogProc,
                                   reinterpret_cast<LPARAM>(this));
}

void CSelectViewerDlg::OnInitDialog(HWND hwnd)
{
    m_list = GetDlgItem(hwnd, IDC_SELECT_VIEWER_LIST);
    SetResText(hwnd, m_resModule, kCaptionText);
    SetResText(GetDlgItem(hwnd, IDC_SELECT_VIEWER_TEXT), m_resModule, kPromptText);
    SetResText(GetDlgItem(hwnd, IDOK), m_resModule, kOkText);
    SetResText(GetDlgItem(hwnd, IDCANCEL), m_resModule, kCancelText);
    // Without viewers the list stays empty, and OK keeps asking for a choice, so only Cancel ends
    // the dialog.
    if (!m_viewers) return;

    m_images = ImageList_Create(kThumbWidth, kThumbHeight, ILC_COLOR24, 1, 1);
    SendMessageW(m_list, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(m_images));
    // n counts every viewer, pictured or not, so item n-1 always matches index n-1 of *m_viewers.
    int n = 0;
    for (const CComPtr<IQelIRViewer>& viewer : *m_viewers) {
        ++n;
        int image = -1;
        if (HBITMAP thumbnail = Thumbnail(viewer)) {
            image = ImageList_Add(m_images, thumbnail, nullptr);
            // The list keeps its own copy of the picture.
            DeleteObject(thumbnail);
        }
        // A viewer without a picture is still listed, so that every number shown is its
        // place in the list.
        const std::string digits = std::to_string(n);
        // The digits are ASCII, so widening byte by byte is exact: 12 becomes u"12".
        std::u16string label(digits.begin(), digits.end());
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = n - 1;
        item.pszText = label.data();
        item.iImage = image;
        SendMessageW(m_list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
}

int CSelectViewerDlg::SelectedItem() const
{
    // Searching from -1 starts at the first item; the result is -1 when nothing is selected.
    return static_cast<int>(SendMessageW(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void CSelectViewerDlg::OnOK(HWND hwnd)
{
    const int selected = SelectedItem();
    if (selected < 0) {
        MessageBoxA(hwnd, LoadResText(m_resModule, kChooseOneText).c_str(),
                    LoadResText(m_resModule, kChooseOneCaption).c_str(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The list view has no sort style and items went in the caller's order, so the item index is
    // the viewer's index.
    m_selection = selected;
    Close(hwnd, IDOK);
}

void CSelectViewerDlg::OnDoubleClick(HWND hwnd)
{
    const int selected = SelectedItem();
    if (selected < 0) return;
    m_selection = selected;
    Close(hwnd, IDOK);
}

void CSelectViewerDlg::Close(HWND hwnd, INT_PTR result)
{
    // Detaching first keeps the list from drawing with an image list that is being destroyed.
    if (m_list) SendMessageW(m_list, LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
    DestroyImages();
    // WM_DESTROY arrives later and repeats the cleanup, which does nothing then because m_images
    // is already null.
    EndDialog(hwnd, result);
}

void CSelectViewerDlg::DestroyImages()
{
    if (!m_images) return;
    ImageList_Destroy(m_images);
    m_images = nullptr;
}

INT_PTR CALLBACK CSelectViewerDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages sent before WM_INITDIALOG find zero here and get default handling.
    if (message == WM_INITDIALOG) SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    auto* self = reinterpret_cast<CSelectViewerDlg*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!self) return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        self->OnInitDialog(hwnd);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            self->OnOK(hwnd);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            self->Close(hwnd, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->idFrom == IDC_SELECT_VIEWER_LIST && header->code == NM_DBLCLK) {
            self->OnDoubleClick(hwnd);
            return TRUE;
        }
        return FALSE;
    }
    case WM_DESTROY:
        // However the dialog ends, the list lets go of the pictures first.
        if (self->m_list) SendMessageW(self->m_list, LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
        self->DestroyImages();
        self->m_list = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}
