// qelavidemo <folder>: the AVI export wizard, played by a script on <folder>/sequence.fff,
// writes <folder>/sequence.avi. The servers are registered beforehand (scripts/demo).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "AviResources.h"
#include "AviWizardSheet.h"
#include "com/combase.h"
#include "ole/host.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "win/window.h"

AVIWIZARD_DEFINE_RESOURCE_TABLE()

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::path("build/demo");
    const fs::path sequence = folder / "sequence.fff";
    const fs::path output = folder / "sequence.avi";
    if (!fs::exists(sequence)) {
        std::fprintf(stderr, "qelavidemo: %s is missing\n", sequence.c_str());
        return 1;
    }
    // Any earlier AVI is removed, so the exists check further down passes only for a file this run
    // wrote.
    fs::remove(output);
    CoInitialize(nullptr);
    ole::InitControlHosting();
    int result = 1;
    {
        // The sheet and the script live in this block so that they are destroyed before
        // CoUninitialize runs.
        CAviWizardSheet sheet;
        win::ui::Script script;
        std::vector<std::string> failures;
        // Failures of the scripted user are collected instead of stopping the run; any one of them
        // leaves the result at 1, even when the wizard ends with Finish.
        script.setFailureHandler([&](const std::string& message) { failures.push_back(message); });
        // Messages are pumped first so that the page is painted before it is drawn to
        // folder/aviwizard-<page>.png; a failed drawing only skips the printed line.
        auto draw = [&](win::ui::Sheet& s, const char* page) {
            win::ui::PumpMessages();
            const fs::path file = folder / (std::string("aviwizard-") + page + ".png");
            if (SUCCEEDED(win::WriteWindowPng(s.hwnd(), win::Utf8ToWide(file.string()).c_str())))
                std::printf("drawn: %s\n", file.c_str());
        };
        script.sheet([&](win::ui::Sheet& s) {
            draw(s, "welcome");
            s.next();
            s.page().click(1001);
            draw(s, "sequence");
            s.next();
            draw(s, "options");
            s.next();
            draw(s, "end");
            s.finish();
        });
        // Every open-file request gets the same answer, the sequence's path, whatever the request
        // asks for.
        script.openFile([&](const win::ui::FileRequest&) {
            return win::ui::FileAnswer::Path(win::Utf8ToWide(sequence.string()));
        });
        // The progress window pumps once for every image after the first.
        for (int i = 0; i < 9; ++i) script.pump(avires::IDD_AVI_PROGRESS, {});
        const INT_PTR finished = sheet.DoModal(nullptr);
        for (const std::string& f : failures) std::printf("scripted user: %s\n", f.c_str());
        std::printf("the wizard ended with %s; %ld images at %ld frames a second\n", finished ? "Finish" : "Cancel",
                    static_cast<long>(sheet.imageCount), static_cast<long>(sheet.frameRate));
        // Success needs all three: Finish, no scripted failure and the AVI on disk.
        if (finished && failures.empty() && fs::exists(output)) {
            std::printf("written: %s\n", output.c_str());
            result = 0;
        }
    }
    CoUninitialize();
    return result;
}
