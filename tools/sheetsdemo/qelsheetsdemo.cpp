// qelsheetsdemo <folder>: the settings sheets of the profile and the histogram as a user
// opens them, each page drawn to <folder>/sheet-profile-<n>.png and sheet-histogram-<n>.png.
// The sheets edit the graphs' plot and axis objects, which this program makes itself with
// their defaults, over a window of its own and the resource library of the registered
// servers.
#include <cstdio>
#include <filesystem>
#include <string>

#include "HistogramPlot.h"
#include "ProfileLine.h"
#include "ProfilePlot.h"
#include "SettingsSheets.h"
#include "win/module.h"
#include "win/text.h"
#include "win/window.h"

namespace {

namespace fs = std::filesystem;

class ProfileSite final : public CProfileSheetSite {
public:
    // The plot receives the address of axis_; axis_ is declared before plot_, so it is constructed
    // first.
    ProfileSite(HWND owner, HMODULE resources) : owner_(owner), resources_(resources), plot_(&axis_, resources) {}
    HWND SheetOwner() const override { return owner_; }
    HMODULE SheetResources() const override { return resources_; }
    CProfilePlot& Plot() override { return plot_; }
    CProfileAxis& Axis() override { return axis_; }
    ProfileLineList& Lines() override { return lines_; }

private:
    HWND owner_;
    HMODULE resources_;
    CProfileAxis axis_;
    CProfilePlot plot_;
    ProfileLineList lines_;
};

class HistogramSite final : public CHistogramSheetSite {
public:
    // axis_ and thresholds_ are declared before plot_, so both are constructed before the plot
    // receives their addresses.
    HistogramSite(HWND owner, HMODULE resources) : owner_(owner), resources_(resources), plot_(&axis_, &thresholds_) {}
    HWND SheetOwner() const override { return owner_; }
    HMODULE SheetResources() const override { return resources_; }
    CHistogramPlot& Plot() override { return plot_; }
    CHistogramAxis& Axis() override { return axis_; }
    ThresholdState& Thresholds() override { return thresholds_; }
    COLORREF HistogramColor() const override { return color_; }
    void SetHistogramColor(COLORREF color) override { color_ = color; }
    // These actions do nothing here, so the sheet's calls to clear thresholds, switch mode or
    // refresh curves leave this site unchanged.
    void ClearThresholds() override {}
    void SetStepMode() override {}
    void SetBandMode() override {}
    void RefreshCurves() override {}

private:
    HWND owner_;
    HMODULE resources_;
    CHistogramAxis axis_;
    ThresholdState thresholds_;
    CHistogramPlot plot_;
    // The colour starts black; SetHistogramColor is the only thing that changes it.
    COLORREF color_ = RGB(0, 0, 0);
};

// Turns the list of written page files into this sheet's share of the exit status. An empty list
// counts as failure and gives 1. Otherwise every path is printed in UTF-8 and the result is 0; for
// example, two files print "2 pages" and two lines.
int Report(const char* what, const std::vector<std::u16string>& written)
{
    if (written.empty()) {
        std::fprintf(stderr, "qelsheetsdemo: the %s's sheet could not be drawn\n", what);
        return 1;
    }
    std::printf("the %s's settings sheet, %zu pages:\n", what, written.size());
    for (const std::u16string& path : written) std::printf("  %s\n", win::WideToUtf8(path).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qelsheetsdemo <folder>\n");
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code ec;
    // The error code is collected and not checked, so an already existing folder passes, as does
    // any other failure here.
    fs::create_directories(folder, ec);
    // One resource library is shared by both sites and is freed only at the end.
    const HMODULE resources = LoadLibraryW(u"TavResources.dll");
    if (!resources) {
        std::fprintf(stderr, "qelsheetsdemo: the resource library cannot be loaded\n");
        return 1;
    }
    // A minimal class with the default procedure; the window exists only to own the sheets.
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"QelSheetsDemoOwner";
    RegisterClassW(&wc);
    const HWND owner = CreateWindowExW(0, u"QelSheetsDemoOwner", u"", WS_VISIBLE, 100, 100, 660, 330, nullptr,
                                       nullptr, nullptr, nullptr);
    // Counts the sheets that produced no pages, so it ends at 0, 1 or 2.
    int failed = 0;
    {
        // Each site lives in its own block, so its plot and axis are destroyed before the next
        // sheet is built.
        ProfileSite site(owner, resources);
        failed += Report("profile", WriteProfileSettingsPng(site, win::Utf8ToWide((folder / "sheet-profile").string())));
    }
    {
        HistogramSite site(owner, resources);
        failed += Report("histogram",
                         WriteHistogramSettingsPng(site, win::Utf8ToWide((folder / "sheet-histogram").string())));
    }
    // The window and library are released only after both sites, which hold their handles, are
    // gone.
    DestroyWindow(owner);
    FreeLibrary(resources);
    // For example, a profile sheet with pages and a histogram sheet without any gives failed = 1
    // and exit code 1.
    return failed == 0 ? 0 : 1;
}
