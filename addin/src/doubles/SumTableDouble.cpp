// A recording double: each entry point writes one line to the log of
// ReportFunctionsRecord.h with what it was given and what the add-in showed at that
// moment, and changes nothing. The real function replaces this file in the add-in.
#include "ReportFunctions.h"
#include "ReportFunctionsRecord.h"
#include "TavWordAddinObject.h"

using reportdouble::BusyText;
using reportdouble::Record;
using reportdouble::Utf8;

CSumTable::~CSumTable() { Record("~CSumTable"); }

void CSumTable::Create(std::u16string& key, Word::_Application* app, HMODULE, long tableNumber)
{
    Record("CSumTable::Create " + std::to_string(tableNumber));
    m_app = app;
    key = reportdouble::SumTableKey();
}

HRESULT CSumTable::Attach(Word::_Application* app, Word::Table* table, const std::u16string& tag, HMODULE,
                          bool update)
{
    Record("CSumTable::Attach \"" + Utf8(tag) + "\"" + (update ? " update" : ""));
    m_app = app;
    m_table = table;
    return S_OK;
}

std::u16string CSumTable::EditColumns(const std::u16string& bookmarkName)
{
    Record("CSumTable::EditColumns \"" + Utf8(bookmarkName) + "\"");
    return {};
}

void CSumTable::Update(CTavWordAddinObject* addin) { Record("CSumTable::Update, " + BusyText(addin)); }
