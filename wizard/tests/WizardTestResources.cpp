// The test program holds the wizard's code, so it exports the wizard's bitmaps as the
// server does, for the code to find them in its own module.
#include "WizardResources.h"

WIZARD_DEFINE_RESOURCE_TABLE()
