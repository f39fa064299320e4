// A recording double: each entry point writes one line to the log of
// ReportFunctionsRecord.h with what it was given and what the add-in showed at that
// moment, and changes nothing. The real function replaces this file in the add-in.
#include "ReportFunctions.h"
#include "ReportFunctionsRecord.h"
#include "TavWordAddinObject.h"

using reportdouble::BusyText;
using reportdouble::Record;
using reportdouble::Utf8;

int CDbExport::Run(Word::_Application*, const std::string& imageFolder, const std::string& databasePath)
{
    Record("CDbExport::Run \"" + imageFolder + "\" \"" + databasePath + "\"");
    return reportdouble::DbExportResult();
}

CDbExport::CDbExport() = default;
CDbExport::~CDbExport() = default;
