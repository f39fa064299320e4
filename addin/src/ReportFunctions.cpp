// Recording doubles of the report functions, in one file that the report functions
// replace whole. Each entry point writes one line to the log of ReportFunctionsRecord.h
// with what it was given and what the add-in showed at that moment, and changes nothing.
#include "ReportFunctions.h"

#include "ReportFunctionsRecord.h"
#include "TavWordAddinObject.h"
#include "win/text.h"

namespace reportdouble {

namespace {
// The value BuildReport hands back; only Clear and SetBuildResult write it, so a scripted result
// holds for every later BuildReport until one of them runs again.
int g_buildResult = 1;
}

std::vector<std::string>& Calls()
{
    // A function-local static, built on the first call, so the log exists whichever test code
    // touches it first.
    static std::vector<std::string> calls;
    return calls;
}

void Clear()
{
    Calls().clear();
    // The scripted result is reset along with the log so that a 0 set for one test does not carry
    // into the next.
    g_buildResult = 1;
}

void SetBuildResult(int result) { g_buildResult = result; }

namespace {

void Record(std::string line) { Calls().push_back(std::move(line)); }

std::string Utf8(const std::u16string& text) { return win::WideToUtf8(text); }

std::string BusyText(const CTavWordAddinObject* addin)
{
    // A null add-in is still recorded, as "no add-in", instead of being dereferenced.
    if (!addin) return "no add-in";
    return addin->IsBusy() ? "busy" : "not busy";
}

}  // namespace
}  // namespace reportdouble

using reportdouble::BusyText;
using reportdouble::Record;
using reportdouble::Utf8;

int BuildReport(CTavWordAddinObject* addin, IQelWordWizard* wizard, const std::u16string& templatePath)
{
    // With templatePath "a.dot", a wizard and an add-in that is not busy, the line reads:
    // BuildReport "a.dot" with wizard, not busy.
    Record("BuildReport \"" + Utf8(templatePath) + "\"" + (wizard ? " with wizard" : " without wizard") + ", " +
           BusyText(addin));
    return reportdouble::g_buildResult;
}

void WizardCommand(CTavWordAddinObject* addin) { Record("WizardCommand, " + BusyText(addin)); }

void PdfCommand(CTavWordAddinObject* addin) { Record("PdfCommand, " + BusyText(addin)); }

void QuickInsert(CTavWordAddinObject* addin, int n)
{
    Record("QuickInsert " + std::to_string(n) + ", " + BusyText(addin));
}

void ReadQITemplate(int n, QITemplate& qiTemplate)
{
    Record("ReadQITemplate " + std::to_string(n));
    // Reset to defaults before naming, so nothing from the caller's earlier template survives: n =
    // 3 yields the name "Quick Insert 3".
    qiTemplate = QITemplate{};
    qiTemplate.Name = u"Quick Insert " + win::Utf8ToWide(std::to_string(n));
}

void CTavWordAddinObject::UnitsCommand() { Record("UnitsCommand, " + BusyText(this)); }

void CQITemplateSheet::AddPages() { Record("CQITemplateSheet::AddPages"); }

int CQITemplateSheet::DoModal(HWND) { Record("CQITemplateSheet::DoModal"); return 0; }

CSumTable::~CSumTable() { Record("~CSumTable"); }

void CSumTable::Create(std::u16string& key, Word::_Application* app, HMODULE, long tableNumber)
{
    Record("CSumTable::Create " + std::to_string(tableNumber));
    m_app = app;
    // The caller's key comes back empty, and the application is kept for the double's later calls.
    key.clear();
}

void CSumTable::Attach(Word::_Application* app, Word::Table* table, const std::u16string& tag, HMODULE, bool update)
{
    // " update" is appended only when update is set, so both ways of attaching can be told apart
    // in the log.
    Record("CSumTable::Attach \"" + Utf8(tag) + "\"" + (update ? " update" : ""));
    m_app = app;
    m_table = table;
}

void CSumTable::EditColumns(const std::u16string& bookmarkName)
{
    Record("CSumTable::EditColumns \"" + Utf8(bookmarkName) + "\"");
}

void CSumTable::Update(CTavWordAddinObject* addin) { Record("CSumTable::Update, " + BusyText(addin)); }

int CDbExport::Run(Word::_Application*, const std::string& imageFolder, const std::string& databasePath)
{
    // Both paths are already narrow strings and go into the line unconverted.
    Record("CDbExport::Run \"" + imageFolder + "\" \"" + databasePath + "\"");
    return 0;
}
