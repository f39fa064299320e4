// One tick of the viewer's sequence player on a 100-frame 640 x 480 sequence, with the SDK,
// dialog manager and table manager made from the servers registered by regsvr32 into a
// registry of the run's own: the move to the next image (the SDK's update passing through
// the viewer, which holds back the table update while playing), the new rendering through
// the viewer's back buffer and its copy to a 640 x 480 bitmap; against the SDK's MoveNext
// and its own Draw of the image into a bitmap of that size.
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
#include "ViewerTestAccess.h"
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

constexpr int kFrames = 100;

// The servers registered, a viewer made and holding the sequence at 640 x 480 pixels,
// playing: the SDK's updates pass the tables by until playback stops.
struct Scene : viewerbench::ViewerScene {
    Scene() : ViewerScene("bench-player", kFrames)
    {
        if (viewer) ViewerTestAccess::PlayTimer(*viewer) = static_cast<UINT>(qelviewer::kPlayTimerId);
    }
    ~Scene()
    {
        if (viewer) ViewerTestAccess::PlayTimer(*viewer) = 0;
    }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

// The next image, back to the first after the last.
bool Move(IQelImage* image)
{
    LONG error = 0;
    if (FAILED(image->MoveNext(&error))) return false;
    if (error != 0 && (FAILED(image->MoveFirst(&error)) || error != 0)) return false;
    return true;
}

// The viewer's tick: the move, then the paint its invalidation asks for (without a window
// the request is the render-pending mark the windowed viewer sets), copied to the screen.
bool ViewerTick(Scene& s, const Canvas& screen)
{
    if (!Move(s.image)) return false;
    ViewerTestAccess::RenderPending(*s.viewer) = 1;
    const RECTL bounds{0, 0, screen.width, screen.height};
    return SUCCEEDED(s.View()->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, screen.dc, &bounds, nullptr,
                                    nullptr, 0));
}

// The SDK alone: the move and its own Draw of the image into a bitmap of the same size.
bool SdkTick(Scene& s, const Canvas& target)
{
    if (!Move(s.image)) return false;
    CQelDC dc;
    dc.Attach(target.dc);
    const LONG w = kWidth * 254 / 96;
    const LONG h = kHeight * 254 / 96;
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(w, -h);
    dc.SetViewportExt(target.width, target.height);
    LONG error = 0;
    const HRESULT hr = s.gui->Draw(reinterpret_cast<LONG_PTR>(&dc), 10, -10, w - 10, -h + 10, &error);
    dc.SetMapMode(MM_TEXT);
    dc.Detach();
    return SUCCEEDED(hr);
}

void BM_PlayerTick(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ok) {
        state.SkipWithError("no viewer");
        return;
    }
    Canvas screen(kWidth, kHeight);
    Canvas direct(kWidth, kHeight);
    qelbench::MeasureBeside(
        state, [&] { return SdkTick(s, direct); }, "ratio_to_sdk_move_draw", 4LL * kWidth * kHeight,
        [&] { return ViewerTick(s, screen); });
}
BENCHMARK(BM_PlayerTick)->Unit(benchmark::kMillisecond);

}  // namespace

const bool kBounded =
    qelbench::SetBound("BM_PlayerTick", 1.3, "the SDK's MoveNext and its own Draw of a 640 x 480 image");

QEL_BENCH_MAIN()
