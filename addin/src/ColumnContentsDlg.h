// The Column contents dialog (template 208): what one column of a summary table shows.
// The user picks a category (page, image information, text comments, image parameters,
// spots, lines, areas, isotherms, differences, formulas), one of its values, the image
// number and the object number, and the header, typed or made from the object's label.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "SumTableModel.h"
#include "win/dialog.h"
#include "win/types.h"

#define IDD_SUMTABLE_COLUMN 208
#define IDC_COLUMN_GROUP 245
#define IDC_COLUMN_VALUES 247
#define IDC_COLUMN_IMAGE_LABEL 248
#define IDC_COLUMN_IMAGE 249
#define IDC_COLUMN_OBJECT_LABEL 250
#define IDC_COLUMN_HEADER_LABEL 252
#define IDC_COLUMN_HEADER 253
#define IDC_COLUMN_OBJECT 254
#define IDC_COLUMN_CATEGORIES 255
#define IDC_COLUMN_USE_LABEL 262

// One value of a category: its name, whether it is chosen when the category is, and the
// value type a column of it shows.
struct SumValueItem {
    std::u16string name;
    bool preselect = false;
    std::int32_t valueType = 0;
};
using SumValueList = std::vector<SumValueItem>;

class CColumnContentsDlg {
public:
    static constexpr int kCategoryCount = 10;

    // Edits that column, or defines a new one when column is null (the caller then takes
    // Column() after OK).
    CColumnContentsDlg(HMODULE resModule, SumColumn* column = nullptr);
    CColumnContentsDlg(const CColumnContentsDlg&) = delete;
    CColumnContentsDlg& operator=(const CColumnContentsDlg&) = delete;

    // Runs with the active window as owner: IDOK or IDCANCEL.
    INT_PTR DoModal();

    // The working column: after OK what the user chose, with a random id.
    const SumColumn& Column() const { return m_column; }

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void BuildLists();
    void OnInitDialog(HWND hwnd);
    void FillCategories();
    void FillValues(int category);
    void SelectFromColumn(const SumColumn& column);
    void OnCategoryChanged();
    void OnValueChanged();
    void OnObjectNumberChanged();
    void OnUseLabelClicked();
    void OnOK(HWND hwnd);
    void SetHeaderByCategory();
    int SelectedCategory() const;
    int SelectedValue() const;

    HMODULE m_resModule = nullptr;
    std::array<SumValueList, kCategoryCount> m_lists;
    std::array<std::u16string, kCategoryCount> m_categoryNames;
    SumColumn m_column;
    SumColumn* m_edited = nullptr;
    HWND m_hwnd = nullptr;
    HWND m_categories = nullptr;
    HWND m_values = nullptr;
    // The category whose values list 247 shows; -1 before the first.
    int m_shownCategory = -1;
};

// The template as the add-in holds it.
const DLGTABLE& ColumnContentsDlgTemplate();
