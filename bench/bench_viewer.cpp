// The IR viewer's two drawing paths on a 640 x 480 control showing a 640 x 480 image, with
// its SDK, dialog manager and table manager made from the servers registered by regsvr32
// into a registry of the run's own:
// - a repaint with nothing changed, through IViewObject::Draw on a 640 x 480 bitmap, against
//   one BitBlt of that size (the repaint is the back buffer's copy; the SDK draws nothing);
// - the document's picture: GetData and the metafile played onto a bitmap of the printed
//   size at 200 DPI (1333 x 1000), against the SDK's own Draw into a bitmap of that size.
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "ViewerScene.h"
#include "FffSynth.h"
#include "QelIRViewer.h"
#include "com/bstr.h"
#include "com/object.h"
#include "ole/site.h"
#include "qeldc/QelDC.h"
#include "win/clipboard.h"
#include "win/gdi.h"
#include "win/text.h"


namespace {

using viewerbench::Canvas;
using viewerbench::kHeight;
using viewerbench::kWidth;

constexpr int kPrintDpi = 200;
constexpr int kPrintWidth = kWidth * kPrintDpi / 96;   // 1333
constexpr int kPrintHeight = kHeight * kPrintDpi / 96;  // 1000

// The servers registered, a viewer made and showing a 640 x 480 image at 640 x 480 pixels.
struct Scene : viewerbench::ViewerScene {
    Scene() : ViewerScene("bench-viewer", 1) {}
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

bool Repaint(const Scene& s, const Canvas& canvas)
{
    const RECTL bounds{0, 0, canvas.width, canvas.height};
    return SUCCEEDED(s.View()->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, canvas.dc, &bounds, nullptr,
                                    nullptr, 0));
}

void BM_ViewerRepaintUnchanged(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ok) {
        state.SkipWithError("no viewer");
        return;
    }
    Canvas screen(kWidth, kHeight);
    Canvas source(kWidth, kHeight);
    // The first paint renders; every later one finds its back buffer as it was.
    if (!Repaint(s, screen)) {
        state.SkipWithError("the first paint failed");
        return;
    }
    qelbench::MeasureBeside(
        state, [&] { BitBlt(screen.dc, 0, 0, kWidth, kHeight, source.dc, 0, 0, SRCCOPY); },
        "ratio_to_bitblt", 4LL * kWidth * kHeight, [&] { return Repaint(s, screen); });
}
BENCHMARK(BM_ViewerRepaintUnchanged)->Unit(benchmark::kMicrosecond);

// The picture as the document prints it: fetched, played at 200 DPI, let go.
bool PrintPicture(const Scene& s, const Canvas& page)
{
    FORMATETC format{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    STGMEDIUM medium{};
    if (FAILED(s.Data()->GetData(&format, &medium))) return false;
    const HRESULT hr = ole::PlayMetaFilePict(page.dc, medium.hMetaFilePict, RECT{0, 0, page.width, page.height});
    ReleaseStgMedium(&medium);
    return SUCCEEDED(hr);
}

// The SDK drawing the same frame straight into the printed bitmap, in the viewer's logical
// system at 200 DPI.
bool SdkDraw(IQelGUI* gui, const Canvas& page)
{
    CQelDC dc;
    dc.Attach(page.dc);
    const LONG w = kWidth * 254 / 96;
    const LONG h = kHeight * 254 / 96;
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(w, -h);
    dc.SetViewportExt(page.width, page.height);
    LONG error = 0;
    const HRESULT hr = gui->Draw(reinterpret_cast<LONG_PTR>(&dc), 10, -10, w - 10, -h + 10, &error);
    dc.SetMapMode(MM_TEXT);
    dc.Detach();
    return SUCCEEDED(hr);
}

void BM_ViewerPicturePrinted(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ok) {
        state.SkipWithError("no viewer");
        return;
    }
    CComPtr<IUnknown> unknown;
    s.viewer->get_IQelImage(&unknown);
    CComQIPtr<IQelGUI> gui{unknown.p};
    if (!gui) {
        state.SkipWithError("no GUI component");
        return;
    }
    Canvas page(kPrintWidth, kPrintHeight);
    Canvas direct(kPrintWidth, kPrintHeight);
    qelbench::MeasureBeside(
        state, [&] { return SdkDraw(gui, direct); }, "ratio_to_sdk_draw", 4LL * kPrintWidth * kPrintHeight,
        [&] { return PrintPicture(s, page); });
}
BENCHMARK(BM_ViewerPicturePrinted)->Unit(benchmark::kMillisecond);

}  // namespace

const bool kBounded =
    qelbench::SetBound("BM_ViewerRepaintUnchanged", 2.0, "one BitBlt of 640 x 480") &&
    qelbench::SetBound("BM_ViewerPicturePrinted", 2.0, "the SDK's Draw into the printed bitmap (1333 x 1000)");

QEL_BENCH_MAIN()
