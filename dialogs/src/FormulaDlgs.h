// The Formulas dialog (the image's formulas with Add, Edit and Delete), the Add Analysis
// dialog (one measured value as a reference) and the IF dialog (an "if(" expression from a
// test and two values).
#pragma once

#include <cstdint>
#include <string>

#include "AnaCollection.h"
#include "ColorPicker.h"
#include "FormulaDlgBase.h"

// Control ids of the three templates.
enum : WORD {
    IDD_FORMULAS = 242,
    IDD_FORMULA_IF = 243,
    IDD_ADD_ANALYSIS = 244,

    IDC_FORMULA_LIST = 231,
    IDC_FORMULA_CAPTION = 230,
    IDC_FORMULA_ADD = 213,
    IDC_FORMULA_EDIT = 214,
    IDC_FORMULA_DELETE = 215,

    IDC_ADD_OBJECT = 202,
    IDC_ADD_VALUE = 204,
    IDC_ADD_ABS = 211,
    IDC_ADD_GROUP = 294,

    IDC_IF_TEST = 203,
    IDC_IF_TRUE = 204,
    IDC_IF_FALSE = 205,
    IDC_IF_ADD_TEST = 213,
    IDC_IF_ADD_TRUE = 214,
    IDC_IF_ADD_FALSE = 215,
    IDC_IF_COLOUR_TRUE = 310,
    IDC_IF_COLOUR_FALSE = 311,
    IDC_IF_GROUP = 305,
    IDC_IF_TRUE_TEXT = 306,
    IDC_IF_FALSE_TEXT = 307,
    IDC_IF_COLOUR_TEXT = 308,
    IDC_IF_EXPLAIN = 309,
};

class CFormulasDlg : public CFormulaDlgBase {
public:
    CFormulasDlg(IQelAnalysis* analysis, HMODULE resources);

    static const DLGTABLE& Template();
    CAnaCollection& Collection() { return collection_; }

protected:
    const DLGTABLE& Table() const override { return Template(); }
    void OnInitDialog() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    bool OnNotify(const NMHDR& header, LRESULT& result) override;

private:
    void Fill(long selectId, int fallbackRow);
    int SelectedRow() const;
    long RowId(int row) const;
    void SelectRow(int row);
    void UpdateButtons();
    void Add();
    void Edit();
    void Delete();

    CComQIPtr<IQelAnalysis2> analysis_;
    CAnaCollection collection_;
};

class CAddAnalysisDlg : public CFormulaDlgBase {
public:
    CAddAnalysisDlg(CAnaCollection& collection, HMODULE resources);
    static const DLGTABLE& Template();
    const std::string& Result() const { return result_; }

protected:
    const DLGTABLE& Table() const override { return Template(); }
    void OnInitDialog() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;

private:
    CAnaCollection& collection_;
    CAnaChooser chooser_;
    std::string result_;
};

class CFormulaIfDlg : public CFormulaDlgBase {
public:
    CFormulaIfDlg(CAnaCollection& collection, HMODULE resources);
    static const DLGTABLE& Template();
    const std::string& Result() const { return result_; }
    const std::string& Test() const { return test_; }
    const std::string& ValueIfTrue() const { return valueTrue_; }
    const std::string& ValueIfFalse() const { return valueFalse_; }

    // A value that is no expression becomes a text constant: quoted at each end that is
    // not already (blanks around it are kept inside).
    static std::string Quoted(const std::string& text);

protected:
    const DLGTABLE& Table() const override { return Template(); }
    void OnInitDialog() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;

private:
    void InsertReference(int edit);
    void QuoteIfText(int edit);
    // The value of an edit for the whole text, with the picker's colour unless the picker
    // stands on its default entry; false when empty or not an expression.
    bool ReadValue(int edit, const CColorPickerBtn& picker, std::string& value);
    void OnOK();

    CAnaCollection& collection_;
    // The colours of the value if true (button 310) and the value if false (button 311).
    CColorPickerBtn pickers_[2];
    std::string result_, test_, valueTrue_, valueFalse_;
};
