// The insert-images page: the template pages above, the report pages below. The user makes
// report pages from a template page by adding images (the open dialog, files and folders
// dropped on the template page, the image database), or a page without images, and moves,
// removes and changes them.
#pragma once

#include <string>
#include <vector>

#include "WizardPages.h"
#include "com/oleauto.h"

class CTemplatePage;
class CTemplatePageList;

enum : WORD {
    IDD_WIZ_INSERT = 106,
};

enum : int {
    IDC_INSERT_HEADING = 202,
    IDC_INSERT_REPORT_LIST = 203,
    IDC_INSERT_TEMPLATE_LIST = 204,
    IDC_INSERT_SIDE_PICTURE = 205,
    IDC_INSERT_ADD_IMAGES = 206,
    IDC_INSERT_ADD_PAGE = 207,
    IDC_INSERT_UP = 208,
    IDC_INSERT_DOWN = 209,
    IDC_INSERT_REMOVE = 210,
    IDC_INSERT_IMPORT = 211,
    IDC_INSERT_CAPTION = 224,
    IDC_INSERT_NOTE = 225,
    IDC_INSERT_TEMPLATE_LABEL = 236,
    IDC_INSERT_REPORT_LABEL = 237,
    IDC_INSERT_REPLACE = 243,
};

// The image-database query as the page uses it: the database to search, the query dialog
// (non-zero when it ran) and the paths it gave, numbered from 1. Each call reports a COM
// failure as false.
class CImageQuery {
public:
    explicit CImageQuery(IDispatch* query) : m_query(query) {}
    bool PutDefaultDatabase(const std::u16string& path);
    bool QueryDatabase(LONG& result);
    bool GetImageCount(LONG& count);
    bool GetImage(LONG number, std::u16string& path);

private:
    IDispatch* m_query;
};

class CInsertImgPage : public CWizardPage {
public:
    // The open dialogs' buffers, in characters: the names of a multiple selection, a single name.
    static constexpr size_t kAddBufferChars = 80000;
    static constexpr DWORD kReplaceBufferChars = 8192;

    explicit CInsertImgPage(CWizardSheet& sheet);
    ~CInsertImgPage() override;

    void AddBlankPage();
    void RemovePage();
    void AddImages();
    void ReplaceImage(int row);
    void ImportFromDatabase();
    void Distribute(CTemplatePage& templatePage);

protected:
    BOOL OnInitDialog() override;
    void OnSetActive() override;
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    int SidePictureId() const override { return IDC_INSERT_SIDE_PICTURE; }

private:
    void UpdateTemplateButtons();
    void UpdateReportButtons();
    // The selected template page, or null.
    CTemplatePage* SelectedTemplatePage() const;
    // The open dialog's filter of that kind, as the dialog manager's texts give it.
    std::u16string Filter(UINT kindId) const;
    void EnableItem(int id, bool enable) const;
    CTemplatePageList* TemplateList() const;

    CInfoPanel m_heading;
    bool m_comInitialised = false;
};

const DLGTABLE& InsertImgPageTemplate();
