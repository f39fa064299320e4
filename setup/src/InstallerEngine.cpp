/*
 * Decides which component files of the medium replace the installed ones, then copies and
 * registers them. CInstallItem probes at construction where a component is installed and what its
 * version is, through the registry's program-id and class-id keys or through the install folder.
 * CInstaller needs CheckPlatform, BuildFolders and BuildPlan in that order, as Prepare runs them:
 * the platform picks the program folder, and that folder feeds the version reads of the plan.
 * CopyItems then walks the plan, while CopyTemplates uses only the template folders. Registry
 * texts are read into fixed-size buffers, and external programs start only from the system folder
 * and are waited for.
 */
#include "InstallerEngine.h"

#include <array>
#include <cstring>

#include "settings/SettingsKey.h"
#include "win/dialog.h"
#include "win/file.h"
#include "win/module.h"
#include "win/process.h"
#include "win/registry.h"
#include "win/sync.h"
#include "win/version.h"

namespace setup {

namespace {

// The product's registry key; its "Language" value picks the resource and template folders and
// shapes the plan.
constexpr char kProductKey[] = "SOFTWARE\\Zeltrava\\Dovrant7.0";
constexpr char kShellFolders[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A text value read into a buffer of the given size, as the installer always read them: a
// longer value, or one that is not text, cannot be read.
bool ReadText(HKEY root, const std::string& subkey, const char* valueName, DWORD bufferSize, std::string& text)
{
    // Cleared first, so every failed read leaves an empty text.
    text.clear();
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    // A value longer than the buffer makes the query fail, so the read fails instead of
    // truncating; the size check below guards the same limit.
    std::vector<char> buffer(bufferSize, 0);
    DWORD type = REG_NONE;
    DWORD size = bufferSize;
    const LONG rc = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size > bufferSize) return false;
    // The stored size may or may not include a terminating zero: strnlen, bounded by size, stops
    // at the first zero and never reads past the bytes the query wrote.
    text.assign(buffer.data(), strnlen(buffer.data(), size));
    return true;
}

bool EndsWithSeparator(const std::string& folder)
{
    return !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
}

// A folder with its trailing separator; an empty one stays empty, so that it never
// becomes the file system's root.
std::string AsFolder(const std::string& folder)
{
    // Example: "a/b" becomes "a/b/", while "a\\b\\" and "" stay as they are.
    if (folder.empty() || EndsWithSeparator(folder)) return folder;
    return folder + "/";
}

bool FileExists(const std::string& path)
{
    if (path.empty()) return false;
    // The path goes through the module-name rule before the attribute query; a folder of that name
    // does not count as the file.
    const DWORD attributes = GetFileAttributesA(win::ModuleFileA(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string InstallPath()
{
    CSettingsKeyA key;
    return key.GetInstallPath();
}

struct LanguageFolders {
    const char* resources;
    const char* templates;
};

// Indexed by the stored language; BuildFolders falls back to index 0 for an unreadable or
// out-of-range value.
constexpr std::array<LanguageFolders, 8> kLanguageFolders = {{
    {"ResourcesENG/", "TemplateENG/"},
    {"ResourcesFRA/", "TemplateFRA/"},
    {"ResourcesDEU/", "TemplateDEU/"},
    {"ResourcesITA/", "TemplateITA/"},
    {"ResourcesESP/", "TemplateESP/"},
    {"ResourcesJAP/", "TemplateJAP/"},
    {"ResourcesCHI/", "TemplateCHI/"},
    {"ResourcesRUS/", "TemplateRUS/"},
}};

// Index of the JAP entry above; BuildFolders, BuildPlan and CopyItems compare the stored language
// with it.
constexpr long kJapanese = 5;

void ShowMessage(const std::string& text, const char* caption)
{
    // No owner window: the box holds the installer until it is dismissed, and each failure path of
    // CopyItems and RegisterItem shows one.
    MessageBoxA(nullptr, text.c_str(), caption, MB_OK);
}

}  // namespace

std::string GetInprocServerPath(const std::string& progId)
{
    if (progId.empty()) return std::string();
    std::string classId;
    // The program id's CLSID default value gives the class id text; an empty one ends the lookup,
    // so the second key is never built without an id.
    if (!ReadText(HKEY_CLASSES_ROOT, progId + "\\CLSID", nullptr, MAX_PATH, classId) || classId.empty())
        return std::string();
    std::string path;
    // The server path is then read from the machine's class key, into a buffer of MAX_PATH bytes.
    if (!ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\CLASSES\\CLSID\\" + classId + "\\InprocServer32", nullptr, MAX_PATH,
                  path))
        return std::string();
    return path;
}

std::string GetCommonFolder()
{
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) return std::string();
    // Before version 5 the shared folder is the application-data one, from 5 on the documents one;
    // for example, major version 4 reads "Common AppData".
    const char* name = info.dwMajorVersion < 5 ? "Common AppData" : "Common Documents";
    std::string folder;
    // The result is not checked: a failed read leaves folder empty, which callers treat as no
    // common folder.
    ReadText(HKEY_LOCAL_MACHINE, kShellFolders, name, MAX_PATH + 1, folder);
    return folder;
}

bool ReadLanguage(DWORD& language)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD size = sizeof value;
    const LONG rc = RegQueryValueExA(key, "Language", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // Only a REG_DWORD of exactly four bytes counts; a text "5" or a wider value fails, and the
    // out-parameter keeps its old value.
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return false;
    language = value;
    return true;
}

bool GetFileVersionPair(const std::string& path, bool productVersion, VersionPair& pair)
{
    // Reset first, so a failed read leaves 0.0, which BuildPlan and the quick-report installer
    // then compare as a version.
    pair = VersionPair{};
    if (path.empty()) return false;
    const std::string file = win::ModuleFileA(path);
    std::array<BYTE, 512> block{};
    if (!GetFileVersionInfoA(file.c_str(), 0, static_cast<DWORD>(block.size()), block.data())) return false;
    LPVOID value = nullptr;
    UINT length = 0;
    // The root query yields the fixed-info record; a shorter result is refused before anything is
    // copied from it.
    if (!VerQueryValueA(block.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) return false;
    VS_FIXEDFILEINFO fixed{};
    std::memcpy(&fixed, value, sizeof fixed);
    pair.high = productVersion ? fixed.dwProductVersionMS : fixed.dwFileVersionMS;
    pair.low = productVersion ? fixed.dwProductVersionLS : fixed.dwFileVersionLS;
    return true;
}

bool GetServerVersionPair(const std::string& progId, bool productVersion, VersionPair& pair)
{
    // An unregistered program id gives an empty path, which GetFileVersionPair refuses.
    return GetFileVersionPair(GetInprocServerPath(progId), productVersion, pair);
}

bool VersionNotBelow(const VersionPair& version, uint32_t otherHigh, uint32_t otherLow)
{
    const uint64_t whole = (static_cast<uint64_t>(version.high) << 32) | version.low;
    return whole >= ((static_cast<uint64_t>(otherHigh) << 32) | otherLow);
}

bool RunSystemProgram(const std::string& commandLine, DWORD& exitCode)
{
    // The program's name is the text before the first blank; the whole line, name included, is
    // passed on as it stands.
    const size_t blank = commandLine.find(' ');
    const std::string name = commandLine.substr(0, blank);
    // A name that contains a folder is refused, so only a program of the system folder can be
    // started.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos) return false;
    std::vector<char> folder(MAX_PATH + 1);
    // When the buffer is too small, the call returns the size it needs; the buffer grows to that
    // size and the call is made again, and a result that is zero or still too large fails.
    UINT length = GetSystemDirectoryA(folder.data(), static_cast<UINT>(folder.size()));
    if (length >= folder.size()) {
        folder.resize(length);
        length = GetSystemDirectoryA(folder.data(), static_cast<UINT>(folder.size()));
    }
    if (length == 0 || length >= folder.size()) return false;
    const std::string program = std::string(folder.data(), length) + "/" + name;
    // CreateProcessA may write into its command line, so it gets a writable copy that ends in a
    // zero.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // When the process cannot be created, false is returned and exitCode is left untouched.
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    // Waits without limit, so a program that never ends also stalls the installer.
    WaitForSingleObject(process.hProcess, INFINITE);
    // Starts at 1, so a failed exit-code query reads as a failure to callers that require 0.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    exitCode = code;
    return true;
}

CInstallItem::CInstallItem(std::string name, bool registerIt, std::string id)
    : registerFlag(registerIt), fileName(std::move(name)), progId(std::move(id))
{
    // Probed at construction, so an item reflects the registry and the install folder as they were
    // when it was made; BuildPlan reads versionHigh and versionLow right away.
    Probe();
}

void CInstallItem::Probe()
{
    // Cleared first: any path that finds no readable version leaves 0.0.
    versionHigh = 0;
    versionLow = 0;
    VersionPair pair;
    if (progId.empty()) {
        // Without a program id the file is looked for in the install folder, and its version is
        // read only when that folder is known and the file is there.
        folder = InstallPath();
        const std::string path = AsFolder(folder) + fileName;
        if (!folder.empty() && FileExists(path) && GetFileVersionPair(path, false, pair)) {
            versionHigh = pair.high;
            versionLow = pair.low;
        }
    } else {
        const std::string server = GetInprocServerPath(progId);
        // An unregistered server falls back to the install folder with version 0.0, so BuildPlan's
        // SDK check passes against it and CopyItems copies the server there.
        if (server.empty()) {
            folder = InstallPath();
        } else {
            const size_t last = server.find_last_of("/\\");
            // The registered file's folder, still without its separator; a path with no separator
            // gives no folder.
            folder = last == std::string::npos ? std::string() : server.substr(0, last);
            // The version is read through the program id again, which resolves to the same
            // registered path.
            if (GetServerVersionPair(progId, false, pair)) {
                versionHigh = pair.high;
                versionLow = pair.low;
            }
        }
    }
    // Every branch ends here, so the folder ends in a separator or stays empty; for example,
    // "<install>/sdk" becomes "<install>/sdk/".
    folder = AsFolder(folder);
}

void CInstaller::Prepare()
{
    CheckPlatform();
    BuildFolders();
    BuildPlan();
}

void CInstaller::CheckPlatform()
{
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    // True only when the version query succeeds and reports the 9x platform; a failed query counts
    // as not 9x.
    win9x_ = GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

long CInstaller::GetStoredLanguage()
{
    DWORD language = 0;
    return ReadLanguage(language) ? static_cast<long>(language) : -1;
}

void CInstaller::BuildFolders()
{
    // Empty when the settings hold no install path; AsFolder keeps it empty, and WriteOpenCommand
    // then writes nothing.
    installFolder_ = AsFolder(InstallPath());

    std::vector<char> module(MAX_PATH + 1, 0);
    const DWORD length = GetModuleFileNameA(nullptr, module.data(), static_cast<DWORD>(module.size()));
    // A length that reaches the buffer's size means the name was cut off, so it is taken as empty,
    // which leaves the program folder empty too.
    const std::string modulePath(module.data(), length < module.size() ? length : 0);
    const size_t last = modulePath.find_last_of("/\\");
    // The folder keeps its trailing separator, so the names below join without adding one.
    programFolder_ = last == std::string::npos ? std::string() : modulePath.substr(0, last + 1);

    // The platform, read by CheckPlatform before this call, picks the 8-bit or the Unicode program
    // folder.
    programSourceFolder_ = programFolder_ + "Pro" + (win9x_ ? "MBCS" : "Unicode") + "/";
    templateSourceFolder_ = programFolder_ + "ProTemplates/";
    const std::string common = GetCommonFolder();
    // Without a common folder the target stays empty, so CopyTemplates fails instead of using a
    // relative path.
    templateTargetFolder_ = common.empty() ? std::string() : AsFolder(common) + "Dovrant 7.0/Template/";
    resourceSourceFolder_ = programFolder_;

    DWORD language = 0;
    // An unreadable language, or one past the table such as 8, falls back to index 0, which gives
    // the English folders.
    if (!ReadLanguage(language) || language >= kLanguageFolders.size()) language = 0;
    resourceSourceFolder_ += kLanguageFolders[language].resources;
    templateSourceFolder_ += kLanguageFolders[language].templates;
    japaneseChooserFolder_.clear();
    // The chooser folder is taken before the Japanese suffix is added: on 9x the program folder
    // becomes "ProMBCS/Japanese/" while the chooser stays in "ProMBCS/JapaneseVondal/". Without
    // japaneseCase_, neither is set.
    if (language == kJapanese && japaneseCase_) {
        japaneseChooserFolder_ = programSourceFolder_ + "JapaneseVondal/";
        if (win9x_) programSourceFolder_ += "Japanese/";
    }
}

void CInstaller::BuildPlan()
{
    // The plan and the flags are reset before the gate, so a refused plan leaves nothing from an
    // earlier call.
    plan_.clear();
    copyTemplates_ = false;
    upgradeTemplates_ = false;

    CInstallItem addin("TavWordAddin.dll", true, "TavWordAddin.TavWordAddinObject.1");
    VersionPair fresh;
    // The medium's add-in is read from the program source folder; a missing or versionless file
    // reads as 0.0.
    GetFileVersionPair(programSourceFolder_ + addin.fileName, false, fresh);
    if (fresh.high != addin.versionHigh || fresh.low < addin.versionLow) return;

    // Read without clamping: -1 when unreadable, and a value past the table is neither Japanese
    // nor 6 or 7, so it adds no template flags.
    const long language = GetStoredLanguage();
    CInstallItem sdk("QELSDK.dll", true, "QELSDK.QelIRSDK.1");
    VersionPair freshSdk;
    GetFileVersionPair(programSourceFolder_ + sdk.fileName, false, freshSdk);
    const bool sdkNewer = VersionNotBelow(freshSdk, sdk.versionHigh, sdk.versionLow);

    // Plan order is copy order: the add-in first, then the other servers and files.
    plan_.push_back(addin);
    if (sdkNewer) plan_.push_back(sdk);
    plan_.emplace_back("FendrelControl.dll", true, "FendrelControl.Fendrel.1");
    plan_.emplace_back("QelWizards.dll", true, "QelWizards.QelWordWizard.1");
    // For Japanese the chooser is left out here; CopyItems copies it from its own folder instead.
    if (language != kJapanese) plan_.emplace_back("Kestrum.exe", false, "");
    plan_.emplace_back("Readme.txt", false, "");
    plan_.emplace_back("QelIRDlgMgr.dll", true, "QelIRDlgMgr.QelIRDlg.1");
    plan_.emplace_back("QelGraphics.dll", true, "QelGraphics.QelIRViewer.1");
    plan_.emplace_back("QelTables.dll", true, "QelTables.QelTableManager.1");
    plan_.emplace_back("Grismer.exe", false, "");
    plan_.emplace_back("TavOfficeTools.dll", false, "");
    // Planned only for the Japanese language on the 9x family, as the last item.
    if (language == kJapanese && win9x_) plan_.emplace_back("QelAviWizard.exe", false, "");

    // The installed add-in's low half picks the template work: x.x.2.4 (0x00020004) copies and
    // upgrades, while x.x.3.2 (0x00030002) only upgrades.
    if (addin.versionLow == 0x00020004u) {
        copyTemplates_ = true;
        upgradeTemplates_ = true;
    } else if (addin.versionLow == 0x00030002u) {
        upgradeTemplates_ = true;
    }
    // The language rules come after the version rules and only add flags: installed x.x.3.2 with
    // Japanese gives both flags.
    if (language == kJapanese) copyTemplates_ = true;
    // Indexes 6 and 7 are the CHI and RUS entries of the folder table; both copy and upgrade.
    if (language == 6 || language == 7) {
        copyTemplates_ = true;
        upgradeTemplates_ = true;
    }
}

bool CInstaller::CopyOne(const std::string& source, const std::string& target)
{
    // A target without a folder would land at the file system's root.
    if (target.empty() || target.find_first_of("/\\") == std::string::npos) return false;
    // FALSE for bFailIfExists, so an installed file is overwritten; both paths go through the
    // module-name rule.
    return CopyFileA(win::ModuleFileA(source).c_str(), win::ModuleFileA(target).c_str(), FALSE) != FALSE;
}

bool CInstaller::CopyItems()
{
    bool result = true;
    for (const CInstallItem& item : plan_) {
        // An item with no known folder gets an empty target, which CopyOne refuses, so nothing is
        // copied to a bare file name.
        const std::string target = item.folder.empty() ? std::string() : item.folder + item.fileName;
        const std::string source = programSourceFolder_ + item.fileName;
        // A server is unregistered before its file is replaced; RegisterItem returns false without
        // a message when no file is there yet, so a first installation only registers.
        if (item.registerFlag) RegisterItem(target, true);
        if (!CopyOne(source, target)) {
            ShowMessage("Failed to copy: " + source + " to " + (target.empty() ? item.fileName : target), "Error");
            // The old file is still in place: registered again, the installation keeps
            // working as before.
            if (item.registerFlag) RegisterItem(target, false);
            result = false;
            // The first failed copy ends the loop: later plan items are skipped, but the resource
            // library, the chooser and the open command below are still done.
            break;
        }
        // Registered again from the new file; a failed registration shows a message but neither
        // ends the loop nor changes the result.
        if (item.registerFlag) RegisterItem(target, false);
    }

    // Without a program id the resource library's item targets the install folder; its source is
    // the language's resource folder.
    const CInstallItem resources("TavResources.dll", false, "");
    const std::string resourceTarget = resources.folder.empty() ? std::string() : resources.folder + resources.fileName;
    if (!CopyOne(resourceSourceFolder_ + resources.fileName, resourceTarget)) result = false;

    // Only the full installer with the stored language Japanese copies the chooser, from the
    // folder BuildFolders set for this case.
    if (japaneseCase_ && GetStoredLanguage() == kJapanese) {
        const CInstallItem chooser("Kestrum.exe", false, "");
        const std::string chooserTarget = chooser.folder.empty() ? std::string() : chooser.folder + chooser.fileName;
        if (!CopyOne(japaneseChooserFolder_ + chooser.fileName, chooserTarget)) result = false;
    }

    // Written whatever the copies gave; its own result is not part of the return value.
    WriteOpenCommand();
    return result;
}

bool CInstaller::RegisterItem(const std::string& path, bool unregister)
{
    // A missing file or an empty path is refused before anything is started, and without a
    // message.
    if (path.empty() || !FileExists(path)) return false;
    const std::string command =
        std::string(unregister ? "regsvr32 /u /s" : "regsvr32 /s") + " \"" + win::ModuleFileA(path) + "\"";
    DWORD exitCode = 0;
    // Waited for: an unregistration still running would race the copy over its file, a
    // registration still running the first use of the server.
    if (!RunSystemProgram(command, exitCode) || exitCode != 0) {
        ShowMessage("Failed to register: " + path, "Registration Error");
        return false;
    }
    return true;
}

bool CInstaller::WriteOpenCommand()
{
    // No install folder means no command at all, rather than one with a relative path.
    if (installFolder_.empty()) return false;
    // Quoted: an install folder with blanks must not make the shell start another program.
    const std::string command = "\"" + installFolder_ + "Kestrum.exe\" \"%1\"";
    CSettingsKeyA key;
    return key.SetQuickReportOpenCommand(command.c_str());
}

bool CInstaller::CopyTemplates()
{
    WIN32_FIND_DATAA found{};
    const std::string pattern = templateSourceFolder_ + "*";
    // A missing source folder matches nothing, which counts as success.
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return true;
    bool result = true;
    do {
        // Folders, the "." and ".." entries among them, are skipped: only the top level's files
        // are copied, with no recursion.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::string name(found.cFileName, strnlen(found.cFileName, sizeof found.cFileName));
        // An empty target fails at the first file; a copy into a target folder that does not exist
        // fails as well, since the folder is never created, and the first failure ends the search.
        if (templateTargetFolder_.empty() ||
            !CopyFileA((templateSourceFolder_ + name).c_str(), (templateTargetFolder_ + name).c_str(), FALSE)) {
            result = false;
            break;
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return result;
}

}  // namespace setup
