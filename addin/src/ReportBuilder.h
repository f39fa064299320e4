// Building a report document from the wizard's report pages.
#pragma once

#include <string>

#include "QelWizards.h"

class CTavWordAddinObject;

// Builds the report document from the wizard's report pages on a temporary copy of the
// template; 1 when a report was built, else 0. In a quick report (the add-in holds its
// images) a page that holds no IR image and none of whose photos could be placed is left
// out; one message after the build names every file the report does not show.
int BuildReport(CTavWordAddinObject* addin, IQelWordWizard* wizard, const std::u16string& templatePath);
