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

void CQITemplateSheet::AddPages()
{
    Record("CQITemplateSheet::AddPages");
    m_pagesAdded = true;
}

int CQITemplateSheet::DoModal(HWND)
{
    Record("CQITemplateSheet::DoModal");
    return reportdouble::SheetResult();
}

// The double's sheet has no pages to keep.
class CQITemplatePage {};

CQITemplateSheet::CQITemplateSheet(HMODULE resModule) : m_resModule(resModule) {}

CQITemplateSheet::~CQITemplateSheet() = default;

bool CQITemplateSheet::LoadTemplate(int n, QITemplate& qiTemplate)
{
    Record("CQITemplateSheet::LoadTemplate " + std::to_string(n));
    qiTemplate = QITemplate{};
    return false;
}

void CQITemplateSheet::SaveTemplate(int n, const QITemplate&)
{
    Record("CQITemplateSheet::SaveTemplate " + std::to_string(n));
}

void CQITemplateSheet::CenterOnce(HWND) {}
