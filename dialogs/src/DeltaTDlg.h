// The DeltaT dialog: the label of a difference analysis and the two measured values whose
// difference it shows, written as its expression.
#pragma once

#include <string>

#include "AnaCollection.h"
#include "FormulaDlgBase.h"

enum : WORD {
    IDD_DELTAT = 236,
    IDC_DT_LABEL = 203,
    IDC_DT_OBJECT1 = 202,
    IDC_DT_VALUE1 = 204,
    IDC_DT_OBJECT2 = 205,
    IDC_DT_VALUE2 = 206,
    IDC_DT_ABS = 211,
    IDC_DT_EXPRESSION = 210,
    IDC_DT_LABEL_GROUP = 259,
    IDC_DT_PAIR_GROUP = 250,
    IDC_DT_MINUS = 249,
};

class CDeltaTDlg : public CFormulaDlgBase {
public:
    CDeltaTDlg(long analysisId, const std::string& caption, IQelAnalysis* analysis, HMODULE resources);
    static const DLGTABLE& Template();

protected:
    const DLGTABLE& Table() const override { return Template(); }
    void OnInitDialog() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;

private:
    void Preselect();
    // Selects the object and value of a reference in one pair; whether its object exists.
    bool Choose(CAnaChooser& pair, const std::string& object, const std::string& member);
    void Rebuild();
    void OnOK();

    long id_;
    std::string caption_;
    CAnaCollection collection_;
    CAnaChooser first_, second_;
};
