// The Columns dialog (template 207): the ordered columns of a summary table, one row each
// with its number and header; a column is added or edited through the Column contents
// dialog, or deleted. At most eight columns, so that a tag stays short and every column
// keeps its one-character numbers.
#pragma once

#include <cstddef>

#include "SumTableModel.h"
#include "win/dialog.h"
#include "win/types.h"

#define IDD_SUMTABLE_COLUMNS 207
#define IDC_COLUMNS_GROUP 256
#define IDC_COLUMNS_LIST 258
#define IDC_COLUMNS_DELETE 259
#define IDC_COLUMNS_ADD 260
#define IDC_COLUMNS_EDIT 261

class CColumnsDlg {
public:
    // The texts come from the resource library; the list starts as the columns given.
    explicit CColumnsDlg(HMODULE resModule, const SumColumnList& columns = {});
    CColumnsDlg(const CColumnsDlg&) = delete;
    CColumnsDlg& operator=(const CColumnsDlg&) = delete;

    // Replaces the dialog's list by copies of the columns.
    void SetColumns(const SumColumnList& columns);
    // Runs with the active window as owner: IDOK with the edited list, or IDCANCEL.
    INT_PTR DoModal();

    // The column at that place of the list (from 0), null beyond the last one.
    const SumColumn* GetColumn(size_t index) const;
    const SumColumnList& Columns() const { return m_columns; }

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog(HWND hwnd);
    void FillList();
    void OnSelectionChanged();
    void OnAdd(HWND hwnd);
    void OnEdit(HWND hwnd);
    void OnDelete();
    void InsertRow(int row, const SumColumn& column);
    void Renumber();
    int SelectedRow() const;

    SumColumnList m_columns;
    HMODULE m_resModule = nullptr;
    HWND m_list = nullptr;
    HWND m_editButton = nullptr;
    HWND m_deleteButton = nullptr;
};

// The template as the add-in holds it.
const DLGTABLE& ColumnsDlgTemplate();
