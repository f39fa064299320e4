// Select IR Viewer (dialog 201): the viewers a graph or a result table may join, shown as
// numbered thumbnails of their images; the user picks one. The numbers are the 1-based
// places in the caller's list, and the selection indexes that list.
#pragma once

#include <vector>

#include "QelGraphics.h"
#include "com/ptr.h"
#include "win/commctrl.h"
#include "win/dialog.h"
#include "win/types.h"

#define IDD_SELECT_VIEWER 201
#define IDC_SELECT_VIEWER_LIST 201
#define IDC_SELECT_VIEWER_TEXT 202

class CSelectViewerDlg {
public:
    using ViewerList = std::vector<CComPtr<IQelIRViewer>>;

    CSelectViewerDlg() = default;
    ~CSelectViewerDlg();
    CSelectViewerDlg(const CSelectViewerDlg&) = delete;
    CSelectViewerDlg& operator=(const CSelectViewerDlg&) = delete;

    // Keeps the caller's list (not owned) and the resource library for the texts; nothing
    // is kept unless both are given.
    void SetViewers(const ViewerList* viewers, HMODULE resModule);
    // Runs with the active window as owner: IDOK with the chosen viewer's index in
    // m_selection, or IDCANCEL.
    INT_PTR DoModal();

    // The index of the chosen viewer in the caller's list; -1 until one is chosen.
    LONG m_selection = -1;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog(HWND hwnd);
    void OnOK(HWND hwnd);
    void OnDoubleClick(HWND hwnd);
    void Close(HWND hwnd, INT_PTR result);
    void DestroyImages();
    int SelectedItem() const;

    const ViewerList* m_viewers = nullptr;
    HMODULE m_resModule = nullptr;
    HWND m_list = nullptr;
    HIMAGELIST m_images = nullptr;
};

// The template as the add-in holds it.
const DLGTABLE& SelectViewerDlgTemplate();
