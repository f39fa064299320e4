// The text comment and voice page of the Image Settings sheet: the image's text comments
// (label and value) in an editable list with Add, Edit and Delete, and its voice comment
// with Play, Pause and Stop.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "EditList.h"
#include "FormulaDlgBase.h"
#include "QELSDK.h"
#include "SheetPage.h"
#include "com/atl.h"

class CImageSettingsSheet;

enum : WORD {
    IDD_TEXTCMT = 226,
    IDC_TC_TEXT_GROUP = 257,
    IDC_TC_LIST = 231,
    IDC_TC_ADD = 241,
    IDC_TC_EDIT = 242,
    IDC_TC_DELETE = 215,
    IDC_TC_VOICE_GROUP = 258,
    IDC_TC_PLAY = 232,
    IDC_TC_PAUSE = 233,
    IDC_TC_STOP = 234,

    IDD_TEXTCMT_EDIT = 227,
    IDC_TE_LABEL_TEXT = 259,
    IDC_TE_VALUE_TEXT = 260,
    IDC_TE_LABEL = 203,
    IDC_TE_VALUE = 204,
};

// Starts editing in the list once the page is shown.
#define WM_BEGIN_TEXT_EDIT 2003

class CTextCmtDlg : public CFormulaDlgBase {
public:
    CTextCmtDlg(std::string caption, std::string label, std::string value, HMODULE resources);
    static const DLGTABLE& Template();
    const std::string& Label() const { return label_; }
    const std::string& Value() const { return value_; }

protected:
    const DLGTABLE& Table() const override { return Template(); }
    void OnInitDialog() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;

private:
    std::string caption_, label_, value_;
};

class CTextCmtPage : public CSheetPage {
public:
    explicit CTextCmtPage(CImageSettingsSheet& sheet);
    static const DLGTABLE& Template();

protected:
    void OnInitDialog() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    bool OnNotify(const NMHDR& header, LRESULT& result) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    bool OnQueryCancel() override;
    LRESULT OnApply() override;

private:
    using Rows = std::vector<std::pair<std::string, std::string>>;
    void InitVoice();
    void FillList();
    void UpdateButtons() const;
    void Play();
    void Pause();
    void Stop();
    void OnAdd();
    void OnEdit();
    void OnDelete();
    // Whether another row than `except` has that label, compared without regard to case.
    bool LabelExists(const std::string& label, int except) const;
    int SelectedRow() const;
    int RowCount() const;
    std::string Cell(int row, int column) const;
    void SetCell(int row, int column, const std::string& text) const;
    void InsertRow(int row, const std::string& label, const std::string& value) const;
    void SelectRow(int row) const;
    Rows CollectRows() const;
    // Writes the rows as the image's comments; 0 or the code of the call that failed.
    long WriteComments(const Rows& rows) const;
    void Message(UINT stringId) const;

    CImageSettingsSheet& sheet_;
    CEditListCtrl list_{63};
    CComQIPtr<IQelSound> sound_;
    bool changed_ = false;
    bool paused_ = false;
    std::string refusedLabel_, refusedValue_;
    // The comments as the image holds them (read when the page was made, or last applied).
    Rows held_;
};
