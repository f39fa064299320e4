// The report functions of the add-in as its core calls them: report building from the
// wizard's pages, the wizard, PDF and Quick Insert commands, summary tables and the
// image-database export. They work with the core's busy flag, bars, progress dialog and
// the pause of the application events, and the core calls them from its dispatcher, its
// quick-report path and its right-click menu.
#pragma once

#include <string>

#include "QelWizards.h"
#include "com/ptr.h"
#include "win/types.h"
#include "word/word.h"

class CTavWordAddinObject;

// Builds the report document from the wizard's report pages on a temporary copy of the
// template; 1 when a report was built, else 0.
int BuildReport(CTavWordAddinObject* addin, IQelWordWizard* wizard, const std::u16string& templatePath);

// The wizard command: a template chosen, the wizard run, the report built.
void WizardCommand(CTavWordAddinObject* addin);
// Prints the active document to a PDF file through an outside PDF printer.
void PdfCommand(CTavWordAddinObject* addin);
// Inserts Quick Insert template n (1 to 5) at the selection.
void QuickInsert(CTavWordAddinObject* addin, int n);

// One cell of a Quick Insert template (A1, B1, A2, B2, A3, B3).
struct QICell {
    std::u16string connection;
    int contentKind = 0;
    int merged = 0;
};

// One Quick Insert template as stored per user under \QI1 to \QI5.
struct QITemplate {
    QICell cells[6];
    std::u16string Name;
    int columns = 1;
    int rows = 1;
    std::u16string resultTableConnection;
    int addResultTable = 0;
};

// Reads Quick Insert template n (1 to 5), writing the default templates first when its
// subkey is missing.
void ReadQITemplate(int n, QITemplate& qiTemplate);

// The property sheet of the five Quick Insert template pages.
class CQITemplateSheet {
public:
    explicit CQITemplateSheet(HMODULE resModule) : m_resModule(resModule) {}
    CQITemplateSheet(const CQITemplateSheet&) = delete;
    CQITemplateSheet& operator=(const CQITemplateSheet&) = delete;

    void AddPages();
    // 1 when closed with OK.
    int DoModal(HWND owner);

private:
    [[maybe_unused]] HMODULE m_resModule;
};

// One summary table of the active document. The add-in files these under their key text
// and deletes them when it empties its list; deleting one leaves the document as it is.
class CSumTable {
public:
    CSumTable() = default;
    virtual ~CSumTable();
    CSumTable(const CSumTable&) = delete;
    CSumTable& operator=(const CSumTable&) = delete;

    // The Columns dialog, then on OK a new table at the selection; key is the table's
    // bookmark name, ";", the active document's Path, "\" and Name; empty on Cancel.
    void Create(std::u16string& key, Word::_Application* app, HMODULE resModule, long tableNumber);
    // Takes a table of the document with its "_stb" tag; fills it when update is set.
    void Attach(Word::_Application* app, Word::Table* table, const std::u16string& tag, HMODULE resModule,
                bool update);
    void EditColumns(const std::u16string& bookmarkName);
    // Refills the rows from the viewers of the document.
    void Update(CTavWordAddinObject* addin);

private:
    CComPtr<Word::_Application> m_app;
    CComPtr<Word::Table> m_table;
};

// The image-database exporter.
class CDbExport {
public:
    CDbExport() = default;
    CDbExport(const CDbExport&) = delete;
    CDbExport& operator=(const CDbExport&) = delete;

    void SetResModule(HMODULE resModule) { m_resModule = resModule; }
    // 1 written to the database, 0 failed, -1 the user declined to save the document first.
    int Run(Word::_Application* app, const std::string& imageFolder, const std::string& databasePath);

private:
    HMODULE m_resModule = nullptr;
};
