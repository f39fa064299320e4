/*
 * Installs only the quick-report manager through the installer engine, without the Japanese case:
 * only the platform and the folders are built, a one-item plan takes the place of BuildPlan, and
 * the medium's readme opens at the end whatever happened.
 */
#include "QuickReportInstaller.h"

#include <string>

#include "InstallerEngine.h"
#include "win/process.h"
#include "win/window.h"

namespace setup {

int RunQuickReportInstaller()
{
    CInstaller installer(false);
    installer.CheckPlatform();
    installer.BuildFolders();

    CInstallItem manager("QelQuickReport.dll", true, "QelQuickReport.QuickReportMgr.1");
    VersionPair fresh;
    GetFileVersionPair(installer.ProgramSourceFolder() + manager.fileName, false, fresh);
    if (VersionNotBelow(fresh, manager.versionHigh, manager.versionLow)) {
        installer.SetPlan({manager});
        installer.CopyItems();
    }

    const std::string readme = "notepad.exe \"" + installer.ProgramSourceFolder() + "Readme.txt\"";
    WinExec(readme.c_str(), SW_SHOWNORMAL);
    return 0;
}

}  // namespace setup
