/*
 * Shows template pages as icons in a list-view and acts as the COM drop target for image files
 * dropped on them. Fill copies each page's summary into the image list and adds an item labelled
 * with a running number. During a drag, DragOver offers a copy only over an item. Drop takes the
 * CF_HDROP file list, and AcceptDrop empties the lists and collects files with image extensions,
 * walking folders recursively. When any file was accepted, the owner page is told which item it
 * landed on. ClassifyFiles then sorts `accepted` into irFiles and photoFiles, using the SDK's
 * image opener and the places of a given page.
 */
#include "TemplatePageList.h"

#include <algorithm>
#include <array>

#include "TemplateReader.h"
#include "WizardText.h"
#include "com/bstr.h"
#include "resmodule/ResourceLocator.h"
#include "win/file.h"
#include "win/text.h"

namespace {

// The label of a template page's item: this text, a blank and the page's number.
constexpr UINT kPageLabelId = 5093;

// What the wizard takes as images, IR or photo alike.
constexpr std::array<std::u16string_view, 14> kImageExtensions = {
    u".jpg", u".img", u".bmp", u".seq", u".tif", u".tiff", u".jpeg",
    u".jfif", u".jpe", u".png", u".gif", u".tgw", u".tmw", u".fff",
};

// Only A to Z are folded, so ".JPG" matches ".jpg"; every other character must be equal as it
// stands.
bool SameIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// The extension of the path's last part, from its last dot; empty without one.
std::u16string_view ExtensionOf(std::u16string_view path)
{
    // The cut is at the last slash of either kind, so a dot in a folder name is not taken.
    // "C:\a.b\file" has no extension, and "x.tar.gz" gives ".gz", dot included, as the table's
    // entries are written.
    const size_t cut = path.find_last_of(u"/\\");
    const std::u16string_view name = cut == std::u16string_view::npos ? path : path.substr(cut + 1);
    const size_t dot = name.find_last_of(u'.');
    return dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot);
}

}  // namespace

// Release comes only after the CComPtr has added its own reference, so the object cannot be freed
// in between. A failed creation gives an empty pointer.
CComPtr<com::Object<CTemplatePageList>> CTemplatePageList::Make()
{
    com::Object<CTemplatePageList>* made = nullptr;
    if (FAILED(com::Object<CTemplatePageList>::CreateInstance(&made))) return {};
    CComPtr<com::Object<CTemplatePageList>> list(made);
    made->Release();
    return list;
}

// Either handle may come out null; the destructor checks both before freeing.
CTemplatePageList::CTemplatePageList()
    : m_images(ImageList_Create(kImageCx, kImageCy, ILC_COLOR24, 1, 1)),
      m_resources(LocateResourceDllDev<char16_t>(u"QelWizards.QelWordWizard"))
{
}

CTemplatePageList::~CTemplatePageList()
{
    if (m_images) ImageList_Destroy(m_images);
    if (m_resources) FreeLibrary(m_resources);
}

void CTemplatePageList::Init(IQelIRSDK* sdkObject, HWND owner, CWizardSheet* ownerSheet)
{
    // The image list reaches the control only when Attach was called before Init.
    if (m_hWnd) SendMessageW(m_hWnd, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(m_images));
    m_spSdk = sdkObject;
    m_ownerPage = owner;
    m_sheet = ownerSheet;
}

void CTemplatePageList::Fill(const std::vector<CTemplatePage*>& templatePages)
{
    if (!m_hWnd) return;
    const std::u16string label = WizardText(m_resources, kPageLabelId);
    int added = 0;
    for (const CTemplatePage* page : templatePages) {
        // Pages without a summary, as a quick read leaves them, get no item and use no number. For
        // pages A (none), B and C the labels are "1" and "2".
        if (!page || !page->summaryBitmap) continue;
        // The image list keeps its own copy of the bitmap, so the page still owns and deletes its
        // summary.
        const int image = ImageList_Add(m_images, page->summaryBitmap, nullptr);
        if (image < 0) continue;
        ++added;
        std::u16string text = label + u" " + win::AnsiToWide(std::to_string(added));
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = added - 1;
        item.iImage = image;
        // text lives until the end of this iteration, past the synchronous insert.
        item.pszText = text.data();
        SendMessageW(m_hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
}

void CTemplatePageList::ClearLists()
{
    irFiles.clear();
    photoFiles.clear();
    accepted.clear();
}

// The same file offered twice is accepted twice; only an empty path or an extension outside the
// table is turned away.
bool CTemplatePageList::AcceptFile(std::u16string_view path)
{
    if (path.empty()) return false;
    const std::u16string_view ext = ExtensionOf(path);
    const bool image = std::any_of(kImageExtensions.begin(), kImageExtensions.end(),
                                   [&](std::u16string_view known) { return SameIgnoringCase(ext, known); });
    if (!image) return false;
    accepted.emplace_back(path);
    return true;
}

// The separator to join names to a folder with: the one the folder is written with, so
// that a path given in the file system's own form stays in it.
char16_t SeparatorOf(std::u16string_view folder)
{
    // "C:/x" gives '/', while "C:\x/y" and a folder with no separator give '\'.
    return folder.find(u'/') != std::u16string_view::npos && folder.find(u'\\') == std::u16string_view::npos ? u'/'
                                                                                                              : u'\\';
}

bool CTemplatePageList::ScanFolder(std::u16string_view folder)
{
    const char16_t separator = SeparatorOf(folder);
    std::u16string pattern(folder);
    pattern += separator;
    pattern += u"*.*";
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(reinterpret_cast<LPCWSTR>(pattern.c_str()), &found);
    // A folder that cannot be listed counts as having nothing accepted.
    if (search == INVALID_HANDLE_VALUE) return false;
    bool any = false;
    do {
        const std::u16string name(reinterpret_cast<const char16_t*>(found.cFileName));
        // Skipping "." and ".." keeps the walk from entering the folder itself or its parent.
        if (name == u"." || name == u"..") continue;
        std::u16string path(folder);
        path += separator;
        path += name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A link to a folder may lead back up the tree; the walk stays on real folders
            // so that it ends.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
            // The call comes first in the ||, so later folders are still scanned after something
            // was accepted.
            any = ScanFolder(path) || any;
        } else {
            any = AcceptFile(path) || any;
        }
    } while (FindNextFileW(search, &found));
    // A continue in the loop still reaches FindNextFileW in the while condition, so the walk ends
    // only when no entry is left.
    FindClose(search);
    return any;
}

bool CTemplatePageList::AcceptDrop(HDROP drop)
{
    ClearLists();
    // The index 0xFFFFFFFF asks for the number of dropped files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
    bool any = false;
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0) continue;
        // The length excludes the terminator, so the buffer is one longer.
        std::u16string path(length + 1, u'\0');
        const UINT copied = DragQueryFileW(drop, i, reinterpret_cast<LPWSTR>(path.data()), length + 1);
        // Trimming to the copied count keeps the terminator out of the string.
        path.resize(copied);
        const DWORD attributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.c_str()));
        // A path whose attributes cannot be read is offered as a file, and its extension decides.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            any = ScanFolder(path) || any;
        else
            any = AcceptFile(path) || any;
    }
    return any;
}

// Appends without clearing irFiles or photoFiles; AcceptDrop's ClearLists empties them. A file
// counts as IR when the SDK opens it with error 0, and as a photo otherwise.
void CTemplatePageList::ClassifyFiles(const CTemplatePage& templatePage)
{
    if (accepted.empty() || !m_spSdk) return;
    CComPtr<IQelImage> image;
    if (FAILED(m_spSdk->QueryInterface(IID_IQelImage, reinterpret_cast<void**>(&image))) || !image) return;
    for (const std::u16string& path : accepted) {
        CComBSTR file(path);
        LONG error = 0;
        // A failing call ends the sorting; files sorted before it stay in their lists.
        if (FAILED(image->OpenImgFile(file, &error))) return;
        // The path stays as given: the file is opened and placed by it, and a file
        // system that tells letter cases apart would not find an upper-cased one.
        if (error == 0) {
            if (templatePage.NumIR() > 0) irFiles.push_back(path);
        } else if (templatePage.NumPhotos() > 0) {
            photoFiles.push_back(path);
        }
    }
}

// Drag positions come in screen coordinates. LVM_HITTEST gives the item's index, or -1 over empty
// space.
int CTemplatePageList::ItemAt(POINTL pt) const
{
    if (!m_hWnd) return -1;
    LVHITTESTINFO hit{};
    hit.pt = POINT{pt.x, pt.y};
    ScreenToClient(m_hWnd, &hit.pt);
    return static_cast<int>(SendMessageW(m_hWnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

// The effect is narrowed point by point in DragOver.
HRESULT STDMETHODCALLTYPE CTemplatePageList::DragEnter(IDataObject*, DWORD, POINTL, DWORD* pdwEffect)
{
    if (!pdwEffect) return E_POINTER;
    *pdwEffect = DROPEFFECT_COPY;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CTemplatePageList::DragOver(DWORD, POINTL pt, DWORD* pdwEffect)
{
    if (!pdwEffect) return E_POINTER;
    *pdwEffect = ItemAt(pt) >= 0 ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CTemplatePageList::DragLeave()
{
    // Only `accepted` is emptied; irFiles and photoFiles keep what an earlier drop put in them.
    accepted.clear();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CTemplatePageList::Drop(IDataObject* pDataObj, DWORD, POINTL pt, DWORD* pdwEffect)
{
    if (!pDataObj) return E_POINTER;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    // Data without a file list is declined with no effect, yet the call still reports success.
    if (pDataObj->GetData(&format, &medium) != S_OK) {
        if (pdwEffect) *pdwEffect = DROPEFFECT_NONE;
        return S_OK;
    }
    // The wait cursor covers the folder scan, which can be long for deep trees.
    const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const int item = ItemAt(pt);
    // The item is checked first, so a drop beside every item scans nothing. AcceptDrop empties and
    // refills the lists even when no owner page is set to be told.
    if (item >= 0 && medium.tymed == TYMED_HGLOBAL && medium.hGlobal && AcceptDrop(static_cast<HDROP>(medium.hGlobal)) &&
        m_ownerPage)
        SendMessageW(m_ownerPage, WM_TEMPLATE_DROP, static_cast<WPARAM>(item), 0);
    SetCursor(previous);
    // No effect is reported back, so the drag source does nothing to the dropped files.
    if (pdwEffect) *pdwEffect = DROPEFFECT_NONE;
    // The medium GetData filled is released on this path; the failure path above had nothing to
    // release.
    ReleaseStgMedium(&medium);
    return S_OK;
}
