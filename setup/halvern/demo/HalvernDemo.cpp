// halverndemo <folder>: an upgrade from a distribution medium over an installation of
// add-in 2.0, both laid out in <folder>/setup with a registry of their own. A script plays
// the user: Upgrade, English, No to the restart; the program's lines are printed. Then the
// RunOnce command is taken and run as the next log-on runs it: Trelvik installs the
// quick-report manager and the Notepad stand-in prints the medium's readme.
//
// Both programs run in this process as the medium's (their module path is the medium's),
// so that regsvr32 and notepad are the build's: the layer's system folder is the running
// program's own folder, and the medium holds no system programs.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "InstallerEngine.h"
#include "QuickReportInstaller.h"
#include "TemplateBuilder.h"
#include "UpgradeDlg.h"
#include "com/combase.h"
#include "win/module.h"
#include "win/process.h"
#include "win/registry.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "win/window.h"

namespace {

namespace fs = std::filesystem;

constexpr char kProductKey[] = "SOFTWARE\\Zeltrava\\Dovrant7.0";
constexpr char kRunOnce[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

fs::path BinDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

bool SetText(HKEY root, const std::string& key, const char* name, const std::string& text)
{
    HKEY h = nullptr;
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG rc = RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

std::string GetText(HKEY root, const char* key, const char* name)
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return std::string();
    char buffer[1024]{};
    DWORD size = sizeof buffer - 1;
    DWORD type = 0;
    const LONG rc = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS && type == REG_SZ ? std::string(buffer) : std::string();
}

bool Register(const fs::path& module)
{
    DWORD exitCode = 1;
    return setup::RunSystemProgram("regsvr32 /s \"" + module.string() + "\"", exitCode) && exitCode == 0;
}

// A program id naming a class of the installation's folder.
void RegisterInstalled(const std::string& progId, const fs::path& file)
{
    const std::string classId = "{" + progId + "}";
    SetText(HKEY_CLASSES_ROOT, progId + "\\CLSID", nullptr, classId);
    SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\CLASSES\\CLSID\\" + classId + "\\InprocServer32", nullptr, file.string());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: halverndemo <output folder>\n");
        return 2;
    }
    const fs::path base = fs::absolute(fs::path(argv[1]) / "setup");
    std::error_code ec;
    fs::remove_all(base, ec);
    fs::create_directories(base);
    setenv("QEL_REGISTRY", (base / "registry").c_str(), 1);
    const fs::path medium = base / "medium";
    const fs::path install = base / "install";
    fs::copy(BinDir() / "setup-media" / "medium", medium, fs::copy_options::recursive);
    fs::create_directories(install);
    fs::create_directories(base / "work");

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The servers a template's controls need, the word processor and the repair server.
    bool registered = wizardtest::RegisterTemplateServers();
    for (const char* module : {"QelWord.so", "TavOfficeTools.so"}) registered = Register(BinDir() / module) && registered;
    if (!registered) {
        std::fprintf(stderr, "halverndemo: the servers could not be registered\n");
        return 1;
    }

    // A report template with a viewer: the medium's English template, and one in each of
    // the folders the repair visits.
    fs::path userTemplates;
    fs::path survey;
    {
        wizardtest::TemplateBuilder builder(base / "work");
        builder.text(u"Survey").viewer();
        survey = win::WideToUtf8(builder.save("Survey.dot"));
        userTemplates = win::WideToUtf8(builder.app().DefaultFilePath(2));
        builder.app().Quit(CComVariant(false));
    }
    const std::string common = setup::GetCommonFolder();
    for (const fs::path& folder : {medium / "ProTemplates/TemplateENG", install / "templates", userTemplates})
        fs::create_directories(folder);
    fs::create_directories(fs::path(common) / "Dovrant 7.0/Template");
    fs::copy_file(survey, medium / "ProTemplates/TemplateENG/Survey.dot");
    fs::copy_file(survey, install / "templates/Report.dot");
    fs::copy_file(survey, userTemplates / "Normal report.dot", fs::copy_options::overwrite_existing);

    // The installation: add-in 2.0 in the install folder; the components' program ids name
    // the install folder too, so that the copy goes there.
    SetText(HKEY_LOCAL_MACHINE, std::string(kProductKey) + "\\Settings", "Path", install.string());
    fs::copy_file(BinDir() / "setup-media/installed/TavWordAddin-2.0.so", install / "TavWordAddin.so");
    RegisterInstalled("TavWordAddin.TavWordAddinObject.1", install / "TavWordAddin.dll");
    for (const char* progId : {"QELSDK.QelIRSDK.1", "FendrelControl.Fendrel.1", "QelWizards.QelWordWizard.1",
                               "QelIRDlgMgr.QelIRDlg.1", "QelGraphics.QelIRViewer.1", "QelTables.QelTableManager.1"}) {
        const std::string name = std::string(progId).substr(0, std::string(progId).find('.'));
        RegisterInstalled(progId, install / (name + ".dll"));
    }
    HKEY runOnce = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, kRunOnce, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &runOnce, nullptr);
    RegCloseKey(runOnce);

    std::printf("medium:  %s\ninstall: %s\n\n", medium.c_str(), install.c_str());
    std::fflush(stdout);

    int exitCode = -1;
    {
        win::ScopedProgramPath program((medium / "Halvern").string());
        win::ui::Script script;
        script.setFailureHandler([](const std::string& message) { std::fprintf(stderr, "script: %s\n", message.c_str()); });
        const auto mainWindow = [] { return FindWindowW(u"#32770", win::AnsiToWide(halvern::kTitle).c_str()); };
        script.idle([&] { win::ui::Dialog(mainWindow()).click(halvern::IDC_UPGRADE); });
        script.dialog(halvern::IDD_LANGUAGE, [](win::ui::Dialog& d) {
            d.select(halvern::IDC_LANGUAGES, 0);
            d.click(IDOK);
        });
        // "Backup templates" and one line per template: each pumps the window once.
        for (int i = 0; i < 4; ++i) script.pump(halvern::IDD_UPGRADE, {});
        script.messageBox([](const win::ui::MessageBoxRecord& box) {
            std::printf("[message box \"%s\"] %s -> No\n", win::WideToUtf8(box.caption).c_str(),
                        win::WideToUtf8(box.text).c_str());
            return IDNO;
        });
        script.idle([&] {
            win::ui::Dialog dialog(mainWindow());
            std::printf("Halvern's lines:\n");
            for (const std::u16string& line : dialog.items(halvern::IDC_PROGRESS))
                std::printf("  %s\n", win::WideToUtf8(line).c_str());
            dialog.click(IDCANCEL);
        });
        exitCode = halvern::RunHalvern(SW_SHOWNORMAL);
    }
    std::printf("Halvern ended with %d\n\n", exitCode);

    // The next log-on: the RunOnce command is taken away, then run.
    const std::string command = GetText(HKEY_CURRENT_USER, kRunOnce, nullptr);
    std::printf("RunOnce: %s\n", command.c_str());
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kRunOnce, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, nullptr);
        RegCloseKey(key);
    }
    const std::string expected = "\"" + medium.string() + "/Trelvik.exe\"";
    if (command != expected) {
        std::fprintf(stderr, "halverndemo: the RunOnce command is not the medium's Trelvik\n");
        return 1;
    }
    {
        win::ScopedProgramPath program((medium / "Trelvik").string());
        std::printf("Trelvik ended with %d\n", setup::RunQuickReportInstaller());
    }
    std::fflush(stdout);
    // Notepad is started, not waited for: give it the time to print.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::printf("quick-report manager installed: %s\n", fs::exists(install / "QelQuickReport.so") ? "yes" : "no");
    CoUninitialize();
    return exitCode == IDCANCEL ? 0 : 1;
}
