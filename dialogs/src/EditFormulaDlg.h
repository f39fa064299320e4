// The Edit Formula dialog: a formula's label, expression, angle unit and precision, with a
// calculator keypad beside the expression. It checks what the user gives it (label,
// syntax, circular references) and hands the values back; the caller writes them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "AnaCollection.h"
#include "FormulaDlgBase.h"

enum : WORD {
    IDD_EDIT_FORMULA = 239,
    IDC_EF_LABEL = 203,
    IDC_EF_EXPRESSION = 210,
    IDC_EF_PRECISION = 202,
    IDC_EF_DEGREES = 1005,
    IDC_EF_RADIANS = 1028,
    IDC_EF_LABEL_GROUP = 259,
    IDC_EF_EXPRESSION_GROUP = 303,
    IDC_EF_PRECISION_TEXT = 312,
    IDC_KEY_DECIMAL = 1015,
    IDC_KEY_LIST = 1036,
    IDC_KEY_PI = 1024,
    IDC_KEY_IF = 1033,
    IDC_KEY_ADD = 1037,
    IDC_KEY_BACK = 1022,
    IDC_KEY_CLEAR = 1023,
};

// Whether an expression refers back to the formula being edited, directly or through other
// formulas. Only references to analyses count. `ownLabels` are the names the edited formula
// goes by (its label when the dialog opened and the one typed now); `formulas` maps every
// other formula's label to its stored expression. The walk never enters a formula already on
// its path, so formulas that refer to each other end it too.
bool IsCircular(const std::string& expression, bool localised, const std::vector<std::string>& ownLabels,
                const std::vector<std::pair<std::string, std::string>>& formulas);

class CEditFormulaDlg : public CFormulaDlgBase {
public:
    enum Mode { kEdit = 0, kNew = 1 };
    CEditFormulaDlg(CAnaCollection& collection, AnaEntry& entry, Mode mode, HMODULE resources);
    ~CEditFormulaDlg() override;
    static const DLGTABLE& Template();

    // The key table: control id to the text it inserts (empty for the keys that act).
    static std::string KeyText(WORD id);

protected:
    const DLGTABLE& Table() const override { return Template(); }
    void OnInitDialog() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    bool OnDrawItem(const DRAWITEMSTRUCT& item) override;

private:
    void Insert(const std::string& text, bool function);
    void Backspace();
    void Clear();
    void OnOK();
    void MakeStrips();
    void FreeStrips();

    CAnaCollection& collection_;
    AnaEntry& entry_;
    Mode mode_;
    std::string openingLabel_;
    char decimal_ = '.';
    char list_ = ';';
    HIMAGELIST digits_ = nullptr;  // 10 of 32 x 32
    HIMAGELIST words_ = nullptr;   // 2 of 66 x 32
    HIMAGELIST signs_ = nullptr;   // 20 of 32 x 32
};
