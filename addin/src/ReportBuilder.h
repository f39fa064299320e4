// Building a report document from the wizard's report pages.
#pragma once

#include <string>

#include "QelWizards.h"

class CTavWordAddinObject;

// Builds the report document from the wizard's report pages on a temporary copy of the
// template; 1 when a report was built, else 0.
int BuildReport(CTavWordAddinObject* addin, IQelWordWizard* wizard, const std::u16string& templatePath);
