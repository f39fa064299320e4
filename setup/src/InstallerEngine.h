// The installer engine of the setup programs: which component files of a distribution
// medium replace the installed ones, their copy and registration, the resource library of
// the installation's language, the open command of template-chooser files and the
// language's report templates.
//
// 8-bit throughout (Windows-1252 paths and registry texts). Folders are kept with a
// trailing separator; paths are joined with '/', and a name of the product's ("X.dll",
// "X.exe") reaches the file system through the layer's module-name rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"

namespace setup {

// The class id's in-process server path of a program id, or empty when the program id or
// its class is not registered.
std::string GetInprocServerPath(const std::string& progId);
// The machine's common folder for shared data ("Common AppData" before version 5 of the
// system, "Common Documents" from 5 on); empty when it cannot be read.
std::string GetCommonFolder();
// The installation's language (0 to 7 for the known ones); false when it cannot be read.
bool ReadLanguage(DWORD& language);

struct VersionPair {
    uint32_t high = 0;
    uint32_t low = 0;
};
// The file version (or with productVersion the product version) of a file; false when
// the file has no readable version record.
bool GetFileVersionPair(const std::string& path, bool productVersion, VersionPair& pair);
bool GetServerVersionPair(const std::string& progId, bool productVersion, VersionPair& pair);
// Whether a version is not older than another: the high half first, the low half only when
// the high halves are equal, both unsigned. Each half on its own would refuse 2.1.0.0 over
// 2.0.5.2.
bool VersionNotBelow(const VersionPair& version, uint32_t otherHigh, uint32_t otherLow);

// Runs a program of the system folder with the command line's arguments (the line begins
// with the program's bare name) and waits for it. Its exit code, or nothing when it could
// not be started.
bool RunSystemProgram(const std::string& commandLine, DWORD& exitCode);

// One component: a file of the medium and where it is installed.
class CInstallItem {
public:
    CInstallItem(std::string fileName, bool registerFlag, std::string progId);

    // Finds the installed file's folder and version: the registered server's for a program
    // id, else the install folder's file.
    void Probe();

    bool registerFlag = false;
    std::string fileName;
    std::string folder;  // with a trailing separator; empty when no folder is known
    std::string progId;
    uint32_t versionHigh = 0;
    uint32_t versionLow = 0;
};

class CInstaller {
public:
    // The quick-report installer works without the Japanese case: no template-chooser
    // folder of its own and no "Japanese" program folder.
    explicit CInstaller(bool japaneseCase = true) : japaneseCase_(japaneseCase) {}

    // Checks the platform, builds the folders and the plan, in that order.
    void Prepare();
    void CheckPlatform();
    void BuildFolders();
    void BuildPlan();

    // Copies the plan's files over the installed ones (unregistering and registering the
    // servers among them), then the resource library, the Japanese template chooser and
    // the open command; false when any copy failed.
    bool CopyItems();
    // Copies the language's report templates into the common template folder.
    bool CopyTemplates();
    // Runs regsvr32 on the file and waits for it; false for a missing file, a regsvr32 that
    // did not start or one that failed (each shown in a message box).
    bool RegisterItem(const std::string& path, bool unregister);
    // Makes Kestrum in the install folder the open command of template-chooser files.
    bool WriteOpenCommand();

    // The stored language, or -1 when it cannot be read.
    static long GetStoredLanguage();

    const std::string& InstallFolder() const { return installFolder_; }
    const std::string& ProgramFolder() const { return programFolder_; }
    const std::string& ProgramSourceFolder() const { return programSourceFolder_; }
    const std::string& ResourceSourceFolder() const { return resourceSourceFolder_; }
    const std::string& TemplateSourceFolder() const { return templateSourceFolder_; }
    const std::string& TemplateTargetFolder() const { return templateTargetFolder_; }
    const std::string& JapaneseChooserFolder() const { return japaneseChooserFolder_; }
    bool IsWin9x() const { return win9x_; }
    bool CopyTemplatesFlag() const { return copyTemplates_; }
    bool UpgradeTemplatesFlag() const { return upgradeTemplates_; }
    const std::vector<CInstallItem>& Plan() const { return plan_; }

    // The quick-report installer plans its one component itself.
    void SetPlan(std::vector<CInstallItem> plan) { plan_ = std::move(plan); }

private:
    bool CopyOne(const std::string& source, const std::string& target);

    std::string installFolder_;
    std::string programFolder_;
    std::string programSourceFolder_;
    std::string resourceSourceFolder_;
    std::string templateSourceFolder_;
    std::string templateTargetFolder_;
    std::string japaneseChooserFolder_;
    bool win9x_ = false;
    std::vector<CInstallItem> plan_;
    bool copyTemplates_ = false;
    bool upgradeTemplates_ = false;
    bool japaneseCase_ = true;
};

}  // namespace setup
