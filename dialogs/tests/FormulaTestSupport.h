// What the formula dialog tests share: the regional separators a test runs with, the
// selection of an edit, and a folder for the drawings of the dialogs.
#pragma once

#include <string>
#include <utility>

#include "testing/uitest.h"
#include "win/dialog.h"

namespace dlgtest {

// Writes the [intl] separators; the dialogs read them once per process, so a test sets
// them before it opens a dialog.
void SetSeparators(const char* decimal, const char* list);

std::pair<DWORD, DWORD> Selection(HWND edit);
std::string Text(const win::ui::Dialog& dlg, int id);

// Draws the dialog into <folder>/<name>.png when QEL_DIALOG_PNG_DIR names a folder (to look
// at them), else into the test's temporary folder; returns the path written.
std::string DrawDialog(HWND dialog, const std::string& name, const std::string& temporaryFolder);

}  // namespace dlgtest
