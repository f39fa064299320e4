// The report functions of the add-in as its core calls them: report building from the
// wizard's pages, the wizard, PDF and Quick Insert commands, summary tables and the
// image-database export. They work with the core's busy flag, bars, progress dialog and
// the pause of the application events, and the core calls them from its dispatcher, its
// quick-report path and its right-click menu.
#pragma once

#include "DbExport.h"
#include "QuickInsert.h"
#include "ReportBuilder.h"
#include "SumTable.h"

class CTavWordAddinObject;

// The wizard command: a template chosen, the wizard run, the report built. 1 when the
// user finished the wizard, else 0.
int WizardCommand(CTavWordAddinObject* addin);
// Prints the active document to a PDF file through an outside PDF printer.
void PdfCommand(CTavWordAddinObject* addin);
