// The query dialog (template 101): the user picks the database file and one of its stored
// queries, runs the search, looks at the found images as thumbnails, removes the ones not
// wanted and accepts the rest; the accepted texts go to the query object's result list.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "IRDBRecordset.h"
#include "win/commctrl.h"
#include "win/dialog.h"

// Control ids of dialog 101.
enum : int {
    IDD_QUERY = 101,
    IDC_QUERY_DB_GROUP = 201,
    IDC_QUERY_DB_PATH = 202,
    IDC_QUERY_BROWSE = 203,
    IDC_QUERY_QUERIES_GROUP = 207,
    IDC_QUERY_LIST = 208,
    IDC_QUERY_FILTERS = 209,
    IDC_QUERY_SEARCH = 210,
    IDC_QUERY_FOUND = 211,
    IDC_QUERY_OK = 212,
    IDC_QUERY_CANCEL = 213,
    IDC_QUERY_FOUND_GROUP = 214,
    IDC_QUERY_CLEAR = 215,
    IDC_QUERY_REMOVE = 216,
};

// The template of dialog 101, as the module's dialog table gives it.
const DLGTABLE& QueryDlgTemplate();

class CQueryDlg {
public:
    // The size of the found images' thumbnails.
    static constexpr int kThumbCx = 64;
    static constexpr int kThumbCy = 48;

    CQueryDlg(std::u16string database, std::vector<std::u16string>& results);
    ~CQueryDlg();
    CQueryDlg(const CQueryDlg&) = delete;
    CQueryDlg& operator=(const CQueryDlg&) = delete;

    // Runs the dialog modally over the active window; 212 after OK, 213 or 2 otherwise.
    INT_PTR DoModal();

    const std::u16string& Database() const { return m_database; }

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    void OnInitDialog(HWND hwnd);
    void FillQueryList();
    void LoadFilters(int item);
    void Browse();
    void Search();
    void Accept();
    void RemoveSelected();
    void ClearFilters();
    // The texts of the resource library, loaded for one handler.
    void SetTexts();

    std::u16string m_database;
    std::vector<std::u16string>& m_results;
    HWND m_hWnd = nullptr;
    HWND m_queries = nullptr;
    HWND m_filterList = nullptr;
    HWND m_found = nullptr;
    HIMAGELIST m_thumbnails = nullptr;
    // The rows the filter list shows; each item's data points at its row.
    std::vector<std::unique_ptr<CQueryFilter>> m_filters;
};
