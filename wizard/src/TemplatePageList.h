// The icon list of the template pages on the insert-images page, each shown by its page
// summary, and the drop target of image files and folders on them: what is dropped is
// filtered by extension and sorted into IR images and photos for the distribution over
// report pages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "QELSDK.h"
#include "com/object.h"
#include "com/ptr.h"
#include "ole/oleidl.h"
#include "win/commctrl.h"
#include "win/shell.h"

class CTemplatePage;
class CWizardSheet;

// The separator a folder is written with: "/" when it has only those, else "\\".
char16_t SeparatorOf(std::u16string_view folder);

// Sent to the page when files were accepted from a drop on a template page: wParam the
// index of that page's item, lParam 0.
inline constexpr UINT WM_TEMPLATE_DROP = WM_USER + 2;

class CTemplatePageList : public IDropTarget {
public:
    static constexpr com::InterfaceEntry interfaces[] = {com::Entry<CTemplatePageList, IDropTarget>()};

    // The summaries are this big; the list's images one row higher.
    static constexpr int kImageCx = 48;
    static constexpr int kImageCy = 81;

    // A new list, with the one reference the caller owns.
    static CComPtr<com::Object<CTemplatePageList>> Make();

    CTemplatePageList();
    virtual ~CTemplatePageList();
    CTemplatePageList(const CTemplatePageList&) = delete;
    CTemplatePageList& operator=(const CTemplatePageList&) = delete;

    // The icon-view control that shows the list.
    void Attach(HWND control) { m_hWnd = control; }
    HWND hwnd() const { return m_hWnd; }

    // Gives the control the summaries' image list and keeps the SDK (with a reference),
    // the page told of drops and the sheet.
    void Init(IQelIRSDK* sdkObject, HWND owner, CWizardSheet* ownerSheet);
    // One item per template page with a summary, labelled with its number.
    void Fill(const std::vector<CTemplatePage*>& templatePages);

    void ClearLists();
    // A file of one of the image extensions joins `accepted`; true when it did.
    bool AcceptFile(std::u16string_view path);
    // Every file below the folder, at any depth, offered to AcceptFile; links to folders
    // are not followed. True when any was accepted.
    bool ScanFolder(std::u16string_view folder);
    // The dropped folders scanned and files offered, after the lists were emptied; true
    // when any file was accepted.
    bool AcceptDrop(HDROP drop);
    // Sorts `accepted` into IR images (those the SDK opens) and photos, each kept only
    // when the template page has places of its kind.
    void ClassifyFiles(const CTemplatePage& templatePage);

    std::vector<std::u16string> irFiles;
    std::vector<std::u16string> photoFiles;
    std::vector<std::u16string> accepted;

    // ---- IDropTarget ------------------------------------------------------------------------
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;

private:
    // The item under a point in screen coordinates, or -1.
    int ItemAt(POINTL pt) const;

    HWND m_hWnd = nullptr;
    HIMAGELIST m_images = nullptr;
    CComPtr<IQelIRSDK> m_spSdk;
    HWND m_ownerPage = nullptr;
    CWizardSheet* m_sheet = nullptr;
    HMODULE m_resources = nullptr;
};
