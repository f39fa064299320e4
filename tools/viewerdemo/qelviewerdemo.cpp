// qelviewerdemo <folder>: for every demo scene, an IR viewer control hosted in a window of
// its own (the control-hosting window, as the AVI export wizard hosts one) opens the scene;
// a scripted mouse places a spot and a box on it; then the window is written to
// viewer-<scene>-window.png and the picture the control gives its document (a metafile)
// is played at 200 dots per inch into viewer-<scene>-print.png. Needs the SDK, the dialog
// manager, the table manager and QelGraphics registered, as `make demo` leaves them.
#include <cstdio>
#include <filesystem>
#include <string>

#include "ControlPicture.h"
#include "DemoControls.h"
#include "DemoScenes.h"
#include "FffSynth.h"
#include "QELSDK.h"
#include "QelGraphics.h"
#include "com/atl.h"
#include "ole/host.h"
#include "ole/site.h"
#include "win/clipboard.h"
#include "win/gdi.h"
#include "win/text.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;

// The draw tools of IQelIRViewer::SetDrawTool.
constexpr SHORT kToolSelect = 0;
constexpr SHORT kToolBox = 1;
constexpr SHORT kToolSpot = 6;

constexpr int kViewerWidth = 640;
constexpr int kViewerHeight = 480;
constexpr int kMargin = 16;
constexpr int kPrintDpi = 200;

using qeldemo::Check;
using qeldemo::Failed;
using qeldemo::Pump;

LRESULT CALLBACK FrameProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// The window the viewer is hosted in, a frame around it.
class Frame {
public:
    Frame()
    {
        static const bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = FrameProc;
            wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
            wc.lpszClassName = u"QelViewerDemoFrame";
            return RegisterClassW(&wc) != 0;
        }();
        if (!registered) throw Failed("the frame's window class cannot be registered");
        hwnd_ = CreateWindowExW(0, u"QelViewerDemoFrame", u"IR viewer", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 0, 0,
                                kViewerWidth + 2 * kMargin, kViewerHeight + 2 * kMargin, nullptr, nullptr, nullptr,
                                nullptr);
        if (!hwnd_) throw Failed("the frame cannot be made");
        // The caption takes its height from the window: grow it until the client holds the
        // viewer with its margin all round.
        RECT window{}, client{};
        GetWindowRect(hwnd_, &window);
        GetClientRect(hwnd_, &client);
        const int wantWidth = kViewerWidth + 2 * kMargin;
        const int wantHeight = kViewerHeight + 2 * kMargin;
        SetWindowPos(hwnd_, nullptr, 0, 0, window.right - window.left + wantWidth - client.right,
                     window.bottom - window.top + wantHeight - client.bottom, SWP_NOMOVE | SWP_NOZORDER);
    }
    ~Frame() { DestroyWindow(hwnd_); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    HWND hwnd() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
};

using qeldemo::Mouse;

using qeldemo::At;

// The control's picture for its document, played at the printer's resolution.
void WritePrint(IUnknown* control, const fs::path& png)
{
    SIZE pixels{};
    Check(qeldemo::WriteControlPicture(control, png, kPrintDpi, pixels), 0, "printing the picture to " + png.string());
    std::printf("  printed at %d dpi (%ld x %ld pixels): %s\n", kPrintDpi, static_cast<long>(pixels.cx),
                static_cast<long>(pixels.cy), png.string().c_str());
}

void ShowScene(const qeldemo::Scene& scene, const fs::path& folder)
{
    const fs::path image = folder / (std::string("viewer-") + scene.file);
    if (!fffsynth::WriteFile(image.string(), fffsynth::BuildFff(scene.options)))
        throw Failed("the scene cannot be written to " + image.string());
    const std::string stem = "viewer-" + fs::path(scene.file).stem().string();

    Frame frame;
    const HWND host = CreateWindowExW(0, ole::kControlHostClass, u"QelGraphics.QelIRViewer.1", WS_CHILD | WS_VISIBLE,
                                      kMargin, kMargin, kViewerWidth, kViewerHeight, frame.hwnd(), nullptr, nullptr,
                                      nullptr);
    if (!host) Check(ole::LastControlHostResult(), 0, "hosting the viewer");
    CComPtr<IUnknown> control;
    Check(ole::GetHostedControl(host, &control), 0, "the hosted viewer");
    CComQIPtr<IQelIRViewer3> viewer{static_cast<IUnknown*>(control.p)};
    if (!viewer) throw Failed("the hosted control is no viewer");
    const HWND window = GetWindow(host, GW_CHILD);
    if (!window) throw Failed("the viewer has no window");

    CComPtr<IUnknown> imageUnknown;
    Check(viewer->get_IQelImage(&imageUnknown), 0, "the viewer's image");
    CComQIPtr<IQelImage> img{static_cast<IUnknown*>(imageUnknown.p)};
    if (!img) throw Failed("the viewer's image interface");
    LONG error = 0;
    Check(img->OpenImgFile(CComBSTR(win::Utf8ToWide(image.string())), &error), error, "opening the scene");
    (void)img->put_TempUnit(0);
    Pump();
    UpdateWindow(frame.hwnd());

    // A spot where the scene is warmest, a box over a part of the background.
    Mouse mouse(window);
    SHORT old = 0;
    Check(viewer->SetDrawTool(kToolSpot, &old), 0, "choosing the spot");
    mouse.Click(At(window, 0.5, 0.5));
    Check(viewer->SetDrawTool(kToolBox, &old), 0, "choosing the box");
    mouse.Drag(At(window, 0.12, 0.15), At(window, 0.38, 0.42));
    Check(viewer->SetDrawTool(kToolSelect, &old), 0, "choosing the select tool");
    Pump();
    UpdateWindow(frame.hwnd());

    CComPtr<IUnknown> analysisUnknown;
    Check(viewer->get_IQelAnalysis(&analysisUnknown), 0, "the viewer's analysis");
    CComQIPtr<IQelAnalysis> analysis{static_cast<IUnknown*>(analysisUnknown.p)};
    LONG count = -1;
    if (analysis) (void)analysis->GetAnalysisCount(&count);
    std::printf("%s: %s; %ld measurements placed\n", scene.file, scene.what, static_cast<long>(count));

    const fs::path windowPng = folder / (stem + "-window.png");
    Check(win::WriteWindowPng(frame.hwnd(), win::Utf8ToWide(windowPng.string()).c_str()), 0,
          "writing " + windowPng.string());
    std::printf("  on screen: %s\n", windowPng.string().c_str());
    WritePrint(control, folder / (stem + "-print.png"));
    DestroyWindow(host);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qelviewerdemo <folder>\n");
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code ec;
    fs::create_directories(folder, ec);
    CoInitialize(nullptr);
    int failed = 0;
    if (!ole::InitControlHosting()) {
        std::fprintf(stderr, "qelviewerdemo: the control-hosting window class cannot be registered\n");
        failed = 1;
    }
    for (const qeldemo::Scene& scene : failed ? std::vector<qeldemo::Scene>{} : qeldemo::DemoScenes()) {
        try {
            ShowScene(scene, folder);
        } catch (const Failed& f) {
            std::fprintf(stderr, "qelviewerdemo: %s: %s\n", scene.file, f.what().c_str());
            ++failed;
        }
    }
    CoUninitialize();
    return failed == 0 ? 0 : 1;
}
