// The quick-report installer: installs the quick-report manager from the medium when the
// medium's file is not older than the installed one, with the resource library and the
// open command of template-chooser files, then opens the medium's readme in Notepad.
#pragma once

namespace setup {

// The whole program; its only messages are the installer engine's message boxes. Always 0.
int RunQuickReportInstaller();

}  // namespace setup
