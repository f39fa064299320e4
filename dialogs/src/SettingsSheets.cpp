#include "SettingsSheets.h"

// The sheets themselves are not part of this library yet. Until they are, each call shows
// nothing and answers as a sheet the user cancelled, so that the hints and the menu
// commands that open them are already in place.

INT_PTR ShowAnalysisSettingsSheet(IQelIRSDK*, HMODULE, long) { return 0; }

INT_PTR ShowImageSettingsSheet(IQelIRSDK*, HMODULE, long, int) { return 0; }
