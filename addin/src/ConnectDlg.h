// Connect (dialog 203): which viewer cell of a Quick Insert layout a profile, a histogram
// or the result table follows. The caller offers the cells that show a viewer.
#pragma once

#include <string>
#include <vector>

#include "win/dialog.h"
#include "win/types.h"

#define IDD_CONNECT 203
#define IDC_CONNECT_LABEL 236
#define IDC_CONNECT_CELLS 237

class CConnectDlg {
public:
    CConnectDlg() = default;
    CConnectDlg(const CConnectDlg&) = delete;
    CConnectDlg& operator=(const CConnectDlg&) = delete;

    void SetResModule(HMODULE resModule) { m_resModule = resModule; }
    // The caller's list, borrowed for the run; a null list leaves the list as it was.
    void SetList(const std::vector<std::u16string>* cells)
    {
        if (cells) m_cells = cells;
    }
    // Runs with the active window as owner: IDOK with the chosen cell in m_chosen, or
    // IDCANCEL.
    INT_PTR DoModal();

    // The chosen cell name; empty until OK.
    std::u16string m_chosen;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog(HWND hwnd);

    const std::vector<std::u16string>* m_cells = nullptr;
    HMODULE m_resModule = nullptr;
};

const DLGTABLE& ConnectDlgTemplate();

// Centres a window over its owner (over nothing it stays).
void CentreOverOwner(HWND hwnd);
