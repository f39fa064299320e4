// qeldlgdemo <folder>: a host's view of the dialog manager. It creates an SDK object and a
// dialog manager through the registry, as a client does, hands the manager the SDK object
// and a host window, opens a synthetic IR image with text and voice comments and places a
// spot and a box on it. Then it plays the user: a right click on the spot brings up the
// analysis menu, whose Analysis Settings opens that sheet; a right click beside the
// measurements brings up the viewer menu, whose Image Settings opens that sheet; a click
// on the voice icon opens the comments page, which starts playing. The formula command
// opens the formula list, whose Add brings up Edit Formula and, from its keypad, the IF
// dialog; a DeltaT drawn on the image opens its dialog. Every menu, dialog and tab of every
// sheet is drawn to a PNG file in <folder>, with the controls it shows listed beside it (one
// line each: class, id, style, extended style, text length and the rectangle in the
// picture's pixels); so is the host window.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FffSynth.h"
#include "QELSDK.h"
#include "QelIRDlgMgr.h"
#include "com/atl.h"
#include "objbase.h"
#include "qeldc/QelDC.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/registry.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "win/window.h"

namespace {

namespace fs = std::filesystem;

// The host window's client area, which the view fills. The SDK draws in logical units with
// y growing upward, so the view's rectangle runs from (0, 0) to (width, -height).
constexpr int kViewWidth = 640;
constexpr int kViewHeight = 480;
// The width the colour scale takes on the view's right.
constexpr LONG kScaleWidth = 165;
// The scene's size in pixels.
constexpr int kImageWidth = 160;
constexpr int kImageHeight = 120;
// The analysis menu's Analysis Settings and the viewer menu's Image Settings.
constexpr UINT kCmdAnalysisSettings = 204;
constexpr UINT kCmdImageSettings = 210;
// The formula list with its Add button; Edit Formula with its expression and its IF key;
// the IF dialog with its test; the DeltaT dialog; and the DeltaT draw tool.
constexpr UINT kDlgFormulas = 242;
constexpr int kFormulasAdd = 213;
constexpr UINT kDlgEditFormula = 239;
constexpr int kEditExpression = 210;
constexpr int kKeyIf = 1033;
constexpr UINT kDlgIf = 243;
constexpr int kIfTest = 203;
constexpr UINT kDlgDeltaT = 236;
constexpr SHORT kToolDeltaT = 12;

int g_failures = 0;

void Fail(const std::string& what)
{
    std::fprintf(stderr, "qeldlgdemo: %s\n", what.c_str());
    ++g_failures;
}

bool Check(HRESULT hr, const char* what)
{
    if (SUCCEEDED(hr)) return true;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    Fail(std::string(what) + " failed (" + code + ")");
    return false;
}

std::string Utf8(std::u16string_view text) { return win::WideToUtf8(text); }

// The image's point (x, y) where the view shows it: the image keeps its aspect ratio left
// of the colour scale, each pixel's centre at x * scale + scale / 2.
POINT ViewPoint(int x, int y)
{
    const double sx = std::min(static_cast<double>(kViewWidth - kScaleWidth) / kImageWidth,
                               static_cast<double>(kViewHeight) / kImageHeight);
    return POINT{static_cast<LONG>(x * sx + sx / 2), -static_cast<LONG>(y * sx + sx / 2)};
}

// MPEG-1 layer III frames of 32 kbit/s at 44.1 kHz (104 bytes, 1152 samples each): a
// silent voice comment of `frames` x 26 ms.
std::vector<std::uint8_t> SilentVoice(int frames)
{
    std::vector<std::uint8_t> bytes(104 * static_cast<size_t>(frames), 0);
    for (size_t at = 0; at < bytes.size(); at += 104) {
        bytes[at] = 0xFF;
        bytes[at + 1] = 0xFB;
        bytes[at + 2] = 0x10;
        bytes[at + 3] = 0xC4;
    }
    return bytes;
}

// Three palettes in the text form (the header line: special and palette colour counts;
// then the special colours 5, 6, 7, 1, 2, 3, 4 and the palette colours, red green blue),
// written where the user's palette folder setting points, as an installation leaves them.
bool WritePalettes(const fs::path& folder)
{
    struct Stop {
        double at;
        int r, g, b;
    };
    const auto ramp = [](const std::vector<Stop>& stops) {
        std::string lines = "7 120\n72 153 45\n229 160 22\n0 255 255\n0 0 255\n199 0 0\n100 100 100\n150 150 150\n";
        for (int i = 0; i < 120; ++i) {
            const double t = i / 119.0;
            size_t k = 1;
            while (k + 1 < stops.size() && stops[k].at < t) ++k;
            const Stop& a = stops[k - 1];
            const Stop& b = stops[k];
            const double f = b.at > a.at ? std::clamp((t - a.at) / (b.at - a.at), 0.0, 1.0) : 0.0;
            const auto mix = [f](int x, int y) { return static_cast<int>(x + (y - x) * f + 0.5); };
            lines += std::to_string(mix(a.r, b.r)) + " " + std::to_string(mix(a.g, b.g)) + " " +
                     std::to_string(mix(a.b, b.b)) + "\n";
        }
        return lines;
    };
    const std::pair<const char*, std::vector<Stop>> palettes[] = {
        {"Iron", {{0, 0, 0, 16}, {0.3, 100, 0, 150}, {0.6, 230, 80, 20}, {0.85, 255, 200, 0}, {1, 255, 255, 240}}},
        {"Grey", {{0, 0, 0, 0}, {1, 255, 255, 255}}},
        {"Rainbow", {{0, 0, 0, 160}, {0.25, 0, 160, 255}, {0.5, 0, 200, 0}, {0.75, 255, 230, 0}, {1, 255, 0, 0}}},
    };
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return false;
    for (const auto& [name, stops] : palettes) {
        std::FILE* out = std::fopen((folder / (std::string(name) + ".pal")).string().c_str(), "wb");
        if (!out) return false;
        const std::string text = ramp(stops);
        const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        if (std::fclose(out) != 0 || !written) return false;
    }
    return true;
}

// The user's palette folder setting.
bool SetPaletteFolder(const fs::path& folder)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Zeltrava\\Dovrant7.0", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    const std::u16string value = win::Utf8ToWide((folder / "").string());
    const LONG rc = RegSetValueExW(key, u"PalettePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// The SDK's view, drawn by the host window whenever it paints.
IQelGUI* g_view = nullptr;

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT ps{};
        HDC hdc = BeginPaint(hwnd, &ps);
        if (g_view && hdc) {
            SetMapMode(hdc, MM_ANISOTROPIC);
            SetWindowExtEx(hdc, kViewWidth, kViewHeight, nullptr);
            SetViewportExtEx(hdc, kViewWidth, -kViewHeight, nullptr);
            CQelDC dc;
            if (dc.Attach(hdc)) {
                LONG error = 0;
                (void)g_view->Draw(reinterpret_cast<LONG_PTR>(&dc), 0, 0, kViewWidth, -kViewHeight, &error);
                dc.Detach();
            }
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND CreateHostWindow()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = u"QelDlgDemoHost";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    RegisterClassW(&wc);
    const HWND hwnd = CreateWindowExW(0, u"QelDlgDemoHost", u"Thermal image", WS_OVERLAPPED | WS_CAPTION, 0, 0,
                                      kViewWidth, kViewHeight, nullptr, nullptr, nullptr, nullptr);
    if (hwnd) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

// The visible controls of a window and of the dialogs inside it (a sheet's pages), with
// their rectangles from the picture's origin.
void ListControls(HWND parent, POINT origin, std::string& out)
{
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child)) continue;
        char16_t name[64] = u"";
        GetClassNameW(child, name, 64);
        if (std::u16string_view(name) == WC_DIALOG) {
            ListControls(child, origin, out);
            continue;
        }
        RECT rc{};
        GetWindowRect(child, &rc);
        char line[256];
        std::snprintf(line, sizeof line, "%s %d 0x%08X 0x%08X %d %ld %ld %ld %ld\n", Utf8(name).c_str(),
                      GetDlgCtrlID(child), static_cast<unsigned>(GetWindowLongW(child, GWL_STYLE)),
                      static_cast<unsigned>(GetWindowLongW(child, GWL_EXSTYLE)), GetWindowTextLengthW(child),
                      static_cast<long>(rc.left - origin.x), static_cast<long>(rc.top - origin.y),
                      static_cast<long>(rc.right - origin.x), static_cast<long>(rc.bottom - origin.y));
        out += line;
    }
}

class Pictures {
public:
    explicit Pictures(fs::path folder) : folder_(std::move(folder)) {}
    void Write(HWND hwnd, const std::string& name)
    {
        const fs::path path = folder_ / (name + ".png");
        UpdateWindow(hwnd);
        if (!Check(win::WriteWindowPng(hwnd, win::Utf8ToWide(path.string()).c_str()), ("drawing " + name).c_str()))
            return;
        std::printf("  drawn to %s\n", path.string().c_str());
        POINT origin{0, 0};
        ClientToScreen(hwnd, &origin);
        std::string controls;
        ListControls(hwnd, origin, controls);
        const fs::path list = folder_ / (name + ".controls");
        std::FILE* out = std::fopen(list.string().c_str(), "wb");
        const bool written = out && std::fwrite(controls.data(), 1, controls.size(), out) == controls.size();
        if (out && std::fclose(out) != 0) Fail("cannot write " + list.string());
        else if (!written) Fail("cannot write " + list.string());
    }

private:
    fs::path folder_;
};

// The label of the first analysis of that type, or nothing.
std::u16string LabelOfType(IQelAnalysis* analysis, LONG type)
{
    LONG count = 0;
    if (FAILED(analysis->GetAnalysisCount(&count))) return {};
    for (LONG i = 0; i < count; ++i) {
        LONG value = 0, error = 0;
        if (FAILED(analysis->GetAnalysisAsLong(i, 11, &value, &error)) || error != 0 || value != type) continue;
        CComBSTR label;
        if (FAILED(analysis->GetAnalysisAsString(i, 10, &label, &error)) || error != 0 || !label.m_str) return {};
        return std::u16string(label.m_str, label.Length());
    }
    return {};
}

// A file-name form of a tab's title: "Text Comments" gives "text-comments".
std::string Slug(const std::u16string& title)
{
    std::string out;
    for (char16_t c : title) {
        if (c < 128 && std::isalnum(static_cast<int>(c))) out += static_cast<char>(std::tolower(static_cast<int>(c)));
        else if (!out.empty() && out.back() != '-') out += '-';
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

void PrintMenu(const std::vector<win::ui::MenuItem>& items, int depth)
{
    for (const win::ui::MenuItem& item : items) {
        std::printf("  %*s", depth * 2, "");
        if (item.separator) {
            std::printf("----\n");
            continue;
        }
        std::printf("%s", Utf8(item.text).c_str());
        if (item.id != 0 && item.submenu.empty()) std::printf("  [%u]", item.id);
        if (item.isDefault) std::printf("  default");
        if (item.checked) std::printf("  checked");
        if (item.grayed) std::printf("  greyed");
        std::printf("\n");
        PrintMenu(item.submenu, depth + 1);
    }
}

// Every tab of the running sheet drawn in turn, then the sheet cancelled.
void DrawSheet(win::ui::Sheet& sheet, Pictures& pictures, const std::string& prefix)
{
    const std::vector<std::u16string> titles = sheet.titles();
    const int start = sheet.current();
    char16_t caption[128] = u"";
    GetWindowTextW(sheet.hwnd(), caption, 128);
    std::printf("  sheet \"%s\" with %zu tabs, open on \"%s\"\n", Utf8(caption).c_str(),
                titles.size(), start >= 0 && start < static_cast<int>(titles.size()) ? Utf8(titles[start]).c_str() : "?");
    for (int i = 0; i < static_cast<int>(titles.size()); ++i) {
        if (i != sheet.current()) sheet.selectTab(i);
        pictures.Write(sheet.hwnd(), prefix + "-" + std::to_string(i + 1) + "-" + Slug(titles[i]));
    }
    sheet.cancel();
}

int Run(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "qeldlgdemo: cannot create %s: %s\n", folder.string().c_str(), ec.message().c_str());
        return 1;
    }
    Pictures pictures(folder);

    CLSID sdkClass{}, dlgClass{};
    if (!Check(CLSIDFromProgID(u"QELSDK.QelIRSDK", &sdkClass), "looking up QELSDK.QelIRSDK") ||
        !Check(CLSIDFromProgID(u"QelIRDlgMgr.QelIRDlg", &dlgClass), "looking up QelIRDlgMgr.QelIRDlg"))
        return 2;
    CComPtr<IQelIRSDK> sdk;
    CComPtr<IQelIRDlg> dlg;
    if (!Check(CoCreateInstance(sdkClass, nullptr, CLSCTX_INPROC_SERVER, IID_IQelIRSDK, reinterpret_cast<void**>(&sdk)),
               "creating QELSDK.QelIRSDK") ||
        !Check(CoCreateInstance(dlgClass, nullptr, CLSCTX_INPROC_SERVER, IID_IQelIRDlg, reinterpret_cast<void**>(&dlg)),
               "creating QelIRDlgMgr.QelIRDlg"))
        return 2;
    std::printf("created an SDK object and a dialog manager through the registry\n");

    const HWND host = CreateHostWindow();
    if (!host) {
        Fail("cannot create the host window");
        return 2;
    }
    if (!Check(dlg->SetHwnd(reinterpret_cast<LONG_PTR>(host)), "SetHwnd") ||
        !Check(dlg->put_IRSDK(sdk), "IRSDK"))
        return 2;
    std::printf("the dialog manager listens to the SDK object and owns its menus by the host window\n");

    // The scene: a warm spot, two text comments and a voice comment.
    fffsynth::Options options;
    options.width = kImageWidth;
    options.height = kImageHeight;
    options.pattern = fffsynth::Pattern::HotSpot;
    options.backgroundK = 291.15;
    options.spotK = 318.15;
    options.camera.level = (fffsynth::RawForTemp(options.camera, options.backgroundK) +
                            fffsynth::RawForTemp(options.camera, options.spotK)) / 2;
    options.camera.span = fffsynth::RawForTemp(options.camera, options.spotK) -
                          fffsynth::RawForTemp(options.camera, options.backgroundK);
    options.comments = {{"Site", "Plant 4, hall B"}, {"Unit", "Feed pump 2"}};
    options.voice = SilentVoice(20);
    const fs::path scene = folder / "dialogs-scene.fff";
    if (!fffsynth::WriteFile(scene.string(), fffsynth::BuildFff(options))) {
        Fail("cannot write " + scene.string());
        return 1;
    }
    const fs::path palettes = folder / "palettes";
    if (!WritePalettes(palettes) || !SetPaletteFolder(palettes)) {
        Fail("cannot set up the palette folder " + palettes.string());
        return 1;
    }
    std::printf("palettes Iron, Grey and Rainbow written to %s\n", palettes.string().c_str());

    CComQIPtr<IQelImage> image(sdk.p);
    CComQIPtr<IQelAnalysis> analysis(sdk.p);
    CComQIPtr<IQelGUI> gui(sdk.p);
    if (!image || !analysis || !gui) {
        Fail("the SDK object lacks IQelImage, IQelAnalysis or IQelGUI");
        return 2;
    }
    LONG error = 0;
    if (!Check(image->put_TempUnit(0), "TempUnit") ||
        !Check(image->OpenImgFile(CComBSTR(win::Utf8ToWide(scene.string())), &error), "OpenImgFile") || error != 0) {
        if (error != 0) Fail("OpenImgFile: SDK error " + std::to_string(error));
        return 3;
    }
    std::printf("opened %s\n", scene.string().c_str());

    // The spot on the warm spot, and a box dragged in the upper left.
    LONG spot = 0;
    if (!Check(analysis->AddSpot(kImageWidth / 2, kImageHeight / 2, &spot, &error), "AddSpot") || error != 0)
        return 3;
    // An isotherm above a level, in the SDK's default colour.
    CComQIPtr<IQelIsotherm> isotherms(sdk.p);
    if (!isotherms || !Check(isotherms->Add(1, &error), "adding an isotherm") || error != 0)
        Fail("the isotherm was not added");
    g_view = gui;
    InvalidateRect(host, nullptr, TRUE);
    UpdateWindow(host);  // the host draws the view, which lays it out
    CComQIPtr<IQelGUI3> gui3(sdk.p);
    if (gui3) (void)gui3->QelFocus();
    SHORT oldTool = 0;
    LONG handled = 0;
    const POINT from = ViewPoint(12, 12), to = ViewPoint(52, 42);
    if (Check(analysis->SetDrawTool(1, &oldTool), "SetDrawTool")) {
        (void)gui->MouseLButtonDown(MK_LBUTTON, from.x, from.y, &handled);
        (void)gui->MouseMove(MK_LBUTTON, to.x, to.y, &handled);
        (void)gui->MouseLButtonUp(0, to.x, to.y, &handled);
        (void)analysis->SetDrawTool(0, &oldTool);
    }
    InvalidateRect(host, nullptr, TRUE);
    pictures.Write(host, "dialogs-1-view");

    win::ui::Script script;
    script.setFailureHandler([](const std::string& what) { Fail("script: " + what); });

    // A right click on the spot: the analysis menu, then its Analysis Settings.
    std::printf("\nright click on the spot\n");
    script.menu([&](const win::ui::MenuRequest& request) {
        PrintMenu(request.items, 0);
        if (request.window) pictures.Write(request.window, "dialogs-2-analysis-menu");
        else Fail("the analysis menu has no window");
        return kCmdAnalysisSettings;
    });
    script.sheet([&](win::ui::Sheet& sheet) { DrawSheet(sheet, pictures, "dialogs-3-analysis-settings"); });
    const POINT atSpot = ViewPoint(kImageWidth / 2, kImageHeight / 2);
    (void)gui->MouseRButtonDown(MK_RBUTTON, atSpot.x, atSpot.y, &handled);
    (void)gui->MouseRButtonUp(0, atSpot.x, atSpot.y, &handled);

    // A right click beside the measurements: the viewer menu, then its Image Settings.
    std::printf("\nright click beside the measurements\n");
    script.menu([&](const win::ui::MenuRequest& request) {
        PrintMenu(request.items, 0);
        if (request.window) pictures.Write(request.window, "dialogs-4-viewer-menu");
        else Fail("the viewer menu has no window");
        return kCmdImageSettings;
    });
    script.sheet([&](win::ui::Sheet& sheet) { DrawSheet(sheet, pictures, "dialogs-5-image-settings"); });
    const POINT beside = ViewPoint(kImageWidth - 12, kImageHeight - 12);
    (void)gui->MouseLButtonDown(MK_LBUTTON, beside.x, beside.y, &handled);  // nothing selected
    (void)gui->MouseLButtonUp(0, beside.x, beside.y, &handled);
    (void)gui->MouseRButtonDown(MK_RBUTTON, beside.x, beside.y, &handled);
    (void)gui->MouseRButtonUp(0, beside.x, beside.y, &handled);

    // The voice icon below the colour scale: the comments page, playing the voice comment.
    // Where the view drew the icon is read from a recording of its drawing.
    std::printf("\nclick on the voice icon\n");
    RECT icon{};
    bool found = false;
    {
        CQelDC dc;
        if (dc.Attach(CreateMetaFileW(nullptr))) {
            (void)gui->Draw(reinterpret_cast<LONG_PTR>(&dc), 0, 0, kViewWidth, -kViewHeight, &error);
            const HMETAFILE drawn = CloseMetaFile(dc.Detach());
            std::vector<win::MetaRecord> records;
            if (win::GetMetaFileRecords(drawn, records))
                for (const win::MetaRecord& r : records)
                    if (r.function == win::MetaFunction::StretchBlt && r.params.size() >= 4) {
                        icon = RECT{r.params[0], r.params[1], r.params[0] + r.params[2], r.params[1] + r.params[3]};
                        found = true;
                        break;  // the voice icon comes first
                    }
            DeleteMetaFile(drawn);
        }
    }
    if (!found) {
        Fail("the view drew no comment icon");
    } else {
        script.sheet([&](win::ui::Sheet& sheet) {
            win::ui::Dialog page = sheet.page();
            std::printf("  the sheet opened on \"%s\"; Pause %s, Stop %s\n",
                        Utf8(sheet.titles().at(static_cast<size_t>(sheet.current()))).c_str(),
                        page.enabled(233) ? "enabled" : "greyed", page.enabled(234) ? "enabled" : "greyed");
            pictures.Write(sheet.hwnd(), "dialogs-6-comments-playing");
            sheet.cancel();
        });
        const LONG x = (icon.left + icon.right) / 2, y = (icon.top + icon.bottom) / 2;
        (void)gui->MouseLButtonDown(MK_LBUTTON, x, y, &handled);
        (void)gui->MouseLButtonUp(0, x, y, &handled);
    }

    // The formula command as the add-in gives it: the formula list; Add, Edit Formula with
    // an expression on the spot; the IF key, the IF dialog; then the list with the formula.
    std::printf("\nthe formula list\n");
    const std::u16string spotLabel = LabelOfType(analysis, 1);
    if (spotLabel.empty()) Fail("the spot has no label");
    script.dialog(kDlgFormulas, [&](win::ui::Dialog& list) {
        script.dialog(kDlgEditFormula, [&](win::ui::Dialog& edit) {
            edit.setText(kEditExpression, u"[ana." + spotLabel + u".temp] - 20");
            script.dialog(kDlgIf, [&](win::ui::Dialog& test) {
                test.setText(kIfTest, u"[ana." + spotLabel + u".temp] > 40");
                pictures.Write(test.hwnd(), "dialogs-9-if");
                test.click(IDCANCEL);
            });
            edit.click(kKeyIf);
            pictures.Write(edit.hwnd(), "dialogs-8-edit-formula");
            edit.click(IDOK);
        });
        list.click(kFormulasAdd);
        pictures.Write(list.hwnd(), "dialogs-7-formulas");
        list.click(IDOK);
    });
    LONG shown = 0;
    Check(dlg->ShowAddFormulaDlg(&shown), "ShowAddFormulaDlg");

    // A DeltaT placed on the image opens its dialog, the two measurements preselected.
    std::printf("\na DeltaT placed on the image\n");
    script.dialog(kDlgDeltaT, [&](win::ui::Dialog& delta) {
        pictures.Write(delta.hwnd(), "dialogs-10-deltat");
        delta.click(IDCANCEL);
    });
    if (Check(analysis->SetDrawTool(kToolDeltaT, &oldTool), "SetDrawTool")) {
        const POINT at = ViewPoint(kImageWidth - 30, 20);
        (void)gui->MouseLButtonDown(MK_LBUTTON, at.x, at.y, &handled);
        (void)gui->MouseLButtonUp(0, at.x, at.y, &handled);
        (void)analysis->SetDrawTool(0, &oldTool);
    }

    if (script.stepsLeft() != 0) Fail(std::to_string(script.stepsLeft()) + " step(s) of the user were never asked for");
    g_view = nullptr;
    (void)dlg->put_IRSDK(nullptr);
    DestroyWindow(host);
    return g_failures == 0 ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qeldlgdemo <output folder>\n");
        return 1;
    }
    CoInitialize(nullptr);
    const int rc = Run(argv[1]);
    CoUninitialize();
    return rc;
}
