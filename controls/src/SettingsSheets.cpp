/*
 * Captures each page of a settings sheet as a PNG by running the sheet under a UI script. The
 * script's sheet callback selects every tab in turn, repaints it, writes it and then cancels, so
 * nothing is applied to the control. The two public writers differ only in which Show function the
 * script drives.
 */
#include "SettingsSheets.h"

#include <functional>

#include "win/commctrl.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "win/window.h"

namespace {

// Runs a sheet under a script that shows each page in turn, writes it, and cancels.
std::vector<std::u16string> WritePages(const std::function<INT_PTR()>& run, const std::u16string& stem)
{
    std::vector<std::u16string> written;
    win::ui::Script script;
    bool failed = false;
    script.setFailureHandler([&](const std::string&) { failed = true; });
    script.sheet([&](win::ui::Sheet& sheet) {
        for (int i = 0; i < sheet.pageCount(); ++i) {
            if (i != sheet.current()) sheet.selectTab(i);
            UpdateWindow(sheet.hwnd());
            std::u16string path = stem + win::FormatW("-%d.png", i);
            if (SUCCEEDED(win::WriteWindowPng(sheet.hwnd(), path.c_str()))) written.push_back(std::move(path));
        }
        sheet.cancel();
    });
    // A negative sheet result or any script failure returns no paths, though files already written
    // stay on disk.
    if (run() < 0 || failed) return {};
    return written;
}

}  // namespace

std::vector<std::u16string> WriteProfileSettingsPng(CProfileSheetSite& site, const std::u16string& stem)
{
    return WritePages([&] { return ShowProfileSettings(site); }, stem);
}

std::vector<std::u16string> WriteHistogramSettingsPng(CHistogramSheetSite& site, const std::u16string& stem)
{
    return WritePages([&] { return ShowHistogramSettings(site); }, stem);
}
