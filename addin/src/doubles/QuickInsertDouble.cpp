// A recording double: each entry point writes one line to the log of
// ReportFunctionsRecord.h with what it was given and what the add-in showed at that
// moment, and changes nothing. The real function replaces this file in the add-in.
#include "ReportFunctions.h"
#include "ReportFunctionsRecord.h"
#include "TavWordAddinObject.h"
#include "win/text.h"

using reportdouble::BusyText;
using reportdouble::Record;
using reportdouble::Utf8;

void QuickInsert(CTavWordAddinObject* addin, int n)
{
    Record("QuickInsert " + std::to_string(n) + ", " + BusyText(addin));
}

void ReadQITemplate(int n, QITemplate& qiTemplate)
{
    Record("ReadQITemplate " + std::to_string(n));
    qiTemplate = QITemplate{};
    qiTemplate.Name = reportdouble::QITemplateName(n);
}

void CQITemplateSheet::AddPages() { Record("CQITemplateSheet::AddPages"); }

int CQITemplateSheet::DoModal(HWND)
{
    Record("CQITemplateSheet::DoModal");
    return reportdouble::SheetResult();
}
