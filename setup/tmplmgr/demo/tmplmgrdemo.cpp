// tmplmgrdemo <folder>: TavTmplMgr played by a scripted user. The template builder makes a
// small template folder (<folder>/tmplmgr/Templates: a template with a viewer, one with a
// photo a folder down, one with text only); the template utility's window starts (the
// repair server registered from the program's own folder when it is not yet), the user
// chooses that folder with "...", presses Upgrade and, once "Done" shows, Close. Each row is
// printed as it comes, the window is drawn to <folder>/tmplmgr.png. Needs the SDK, the
// dialog manager, the table manager, QelGraphics and the word processor's stand-in
// registered, as `make demo` leaves them.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DemoControls.h"
#include "TemplateBuilder.h"
#include "TemplateUtilityDlg.h"
#include "com/atl.h"
#include "win/registry.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;
using win::ui::Dialog;

std::string Utf8(const std::u16string& text) { return win::WideToUtf8(text); }

bool ServerRegistered()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, u"TavOfficeTools.TavRepairTmpl.1\\CLSID", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The templates, made and saved by the builder's own word processor, which quits after.
void MakeTemplates(const fs::path& work, const fs::path& templates)
{
    fs::create_directories(templates / "Customers");
    const auto save = [&](wizardtest::TemplateBuilder& b, const char* name, const fs::path& to) {
        const fs::path made = win::WideToUtf8(b.save(name));
        fs::copy_file(made, to, fs::copy_options::overwrite_existing);
        b.app().Quit(CComVariant(static_cast<int>(Word::wdDoNotSaveChanges)));
    };
    {
        wizardtest::TemplateBuilder b(work);
        b.text(u"Inspection").viewer({{"Location", "Boiler house"}}).text(u"Findings");
        save(b, "inspection.dot", templates / "Inspection.dot");
    }
    {
        wizardtest::TemplateBuilder b(work);
        b.text(u"Site photo").photo();
        save(b, "site.dot", templates / "Customers" / "Site photo.dot");
    }
    {
        wizardtest::TemplateBuilder b(work);
        b.text(u"Cover letter");
        save(b, "letter.dot", templates / "Letter.dot");
    }
}

int Run(const fs::path& folder)
{
    const fs::path work = folder / "tmplmgr";
    const fs::path templates = work / "Templates";
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::create_directories(work);
    MakeTemplates(work, templates);
    const std::u16string chosen = win::Utf8ToWide(templates.string());

    const auto mainWindow = [] { return FindWindowW(WC_DIALOG, u"Zeltrava Template Utility"); };
    const auto rows = [](const Dialog& d) { return d.items(tmplmgr::IDC_PROGRESS_LIST); };
    std::vector<std::string> failures;
    win::ui::Script script;
    script.setFailureHandler([&](const std::string& message) { failures.push_back(message); });
    script.idle([&] {
        Dialog d(mainWindow());
        std::printf("template utility: started, template path %s\n", Utf8(d.text(tmplmgr::IDC_TEMPLATE_PATH)).c_str());
        d.click(tmplmgr::IDC_BROWSE);
        std::printf("template utility: folder chosen, template path %s\n",
                    Utf8(d.text(tmplmgr::IDC_TEMPLATE_PATH)).c_str());
        d.click(tmplmgr::IDC_UPGRADE);
        const HRESULT drawn = win::WriteWindowPng(d.hwnd(), win::Utf8ToWide((folder / "tmplmgr.png").string()).c_str());
        std::printf("template utility: %zu rows, the window drawn%s\n", rows(d).size(),
                    SUCCEEDED(drawn) ? " to tmplmgr.png" : " (failed)");
        d.click(IDOK);
    });
    script.browseFolder([&](const win::ui::FolderRequest& request) -> std::optional<std::u16string> {
        std::printf("template utility: the folder browser asks \"%s\"\n", Utf8(request.title).c_str());
        return chosen;
    });
    // "Backup templates", the two templates with a control, "Done".
    for (int i = 0; i < 4; ++i)
        script.pump(tmplmgr::IDD_TEMPLATE_UTILITY, [&](Dialog& d) {
            const std::vector<std::u16string> now = rows(d);
            if (!now.empty()) std::printf("  row %zu: %s\n", now.size(), Utf8(now.back()).c_str());
        });
    std::printf("template utility: the repair server %s registered at start\n", ServerRegistered() ? "is" : "is not");
    const int code = tmplmgr::RunTemplateUtility(SW_SHOWNORMAL);
    std::printf("template utility: ended with exit code %d, the repair server %s registered\n", code,
                ServerRegistered() ? "is" : "is not");
    std::vector<std::string> backups;
    for (const auto& entry : fs::recursive_directory_iterator(templates / "BACKUP Dovrant Templates"))
        if (entry.is_regular_file()) backups.push_back(fs::relative(entry.path(), templates).string());
    std::sort(backups.begin(), backups.end());
    for (const std::string& backup : backups) std::printf("  backed up: %s\n", backup.c_str());
    for (const std::string& failure : failures) std::fprintf(stderr, "tmplmgrdemo: %s\n", failure.c_str());
    return failures.empty() && script.stepsLeft() == 0 && code == IDOK ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) { return qeldemo::DemoMain(argc, argv, "tmplmgrdemo", Run); }
