// The two settings sheets as the hints and the menus open them: the sheet is built with
// the resource library, initialised with the SDK object, and shown modally over the
// active window only when its initialisation succeeds. The answer is the sheet's result:
// 1 after OK, 0 after Cancel or when it was not shown.
#pragma once

#include "QELSDK.h"
#include "win/window.h"

// The Analysis Settings sheet for one analysis (-1: several selected).
INT_PTR ShowAnalysisSettingsSheet(IQelIRSDK* sdk, HMODULE resources, long analysisId);

// The Image Settings sheet with its start parameter (-1 from the menus; from the comment
// icons 0 for the voice icon, 1 for the text icon), opened on the page of that index.
INT_PTR ShowImageSettingsSheet(IQelIRSDK* sdk, HMODULE resources, long startParameter, int startPage);

// The page of the Image Settings sheet that the comment icons open: text comments and voice.
inline constexpr int kCommentsPage = 2;
