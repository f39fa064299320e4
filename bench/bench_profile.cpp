// The profile's paint: 8 line measurements of 5,000 values each, every one with its cursor
// (so the drawn position of every point is kept for the cursor drag), drawn by the plot
// with its axis and its table into a 1200 x 600 bitmap, against Polyline over the same
// 8 x 5,000 points with the same pens. The values come through each line's request stream
// as the SDK writes them; the SDK itself is a stand-in that answers from memory.
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchCanvas.h"
#include "BenchSupport.h"
#include "ProfileLine.h"
#include "ProfilePlot.h"
#include "QELSDK.h"
#include "anadata/tests/HandBytes.h"
#include "com/dispatch_table.h"
#include "qeldc/QelDC.h"
#include "win/gdi.h"
#include "win/module.h"

namespace {

using anadatatest::HandBytes;

constexpr int kLines = 8;
constexpr std::uint32_t kPoints = 5000;
constexpr int kWidth = 1200;
constexpr int kHeight = 600;
constexpr std::uint32_t kSlot = 1656;
constexpr std::uint32_t Slot(std::uint32_t i) { return 28 + i * kSlot; }

double ValueAt(int line, std::uint32_t i)
{
    return 25.0 + 4.0 * line + 6.0 * std::sin(0.004 * i * (line + 1)) + 0.5 * std::sin(0.9 * i);
}

// The SDK's side: the analysis stream with eight line records and the values along each.
class Analysis final : public com::DualImpl<IQelAnalysis3, IQelAnalysis3NotImpl> {
public:
    Analysis()
    {
        const std::uint32_t n = kLines;
        HandBytes h(Slot(n));
        h.header(Slot(n), 1640, n, Slot(0), Slot(n - 1));
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::size_t r = Slot(i) + 16;
            h.head(Slot(i), i + 1, i ? Slot(i - 1) : 0, i + 1 < n ? Slot(i + 1) : 0);
            h.minimalRecord(r, static_cast<std::int32_t>(i + 1), static_cast<std::int32_t>(i + 1), u"Line");
            h.i32(r + 12, 64).i32(r + 212, 1).i32(r + 232, static_cast<std::int32_t>(kPoints / 3));
            h.f64(r + 296, 18.0).i32(r + 304, 2).f64(r + 312, 62.0).i32(r + 320, 2).f64(r + 328, 40.0).i32(r + 336, 2);
        }
        stream_ = anadatatest::StreamOf(h.b);
        for (int l = 0; l < kLines; ++l) {
            HandBytes v(32 + 16 * kPoints);
            v.header(32 + 16 * kPoints, 0, 1, 28, 28);
            v.u32(28, kPoints);
            for (std::uint32_t i = 0; i < kPoints; ++i) v.f64(32 + 16 * i, ValueAt(l, i)).i32(40 + 16 * i, 2);
            values_[l + 1] = std::move(v.b);
        }
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IQelAnalysis || riid == IID_IQelAnalysis2 ||
            riid == IID_IQelAnalysis3) {
            *ppv = static_cast<IQelAnalysis3*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE SubscribeAnaData(LONG* cookie, IStream** out) override
    {
        *cookie = 1;
        return stream_->Clone(out);
    }
    HRESULT STDMETHODCALLTYPE UnSubscribeAnaData(LONG, LONG* error) override
    {
        *error = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAnaIRValues(LONG id, IStream** stream, LONG* error) override
    {
        const auto it = values_.find(id);
        *error = it == values_.end() ? 2 : 0;
        if (it == values_.end()) return S_OK;
        LARGE_INTEGER start{};
        (*stream)->Seek(start, STREAM_SEEK_SET, nullptr);
        return (*stream)->Write(it->second.data(), static_cast<ULONG>(it->second.size()), nullptr);
    }

private:
    ULONG refs_ = 1;
    CComPtr<IStream> stream_;
    std::map<LONG, std::vector<std::uint8_t>> values_;
};

// The viewer's image as far as the axis asks it: a colour scale of 15 to 65.
class Image final : public com::DualImpl<IQelImage, IQelImageNotImpl> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetScale(FLOAT* low, FLOAT* high, SHORT* type, LONG* error) override
    {
        *low = 15.0f;
        *high = 65.0f;
        *type = 0;
        *error = 0;
        return S_OK;
    }
};

using qelbench::Canvas;

// The profile's objects over the stand-in SDK, drawn once so that the layout is known.
struct Scene {
    Scene()
    {
        resources = LoadLibraryW(u"TavResources.dll");
        axis.SetImage(&image);
        plot = std::make_unique<CProfilePlot>(&axis, resources);
        for (int l = 0; l < kLines; ++l) {
            lines.push_back(std::make_unique<CProfileLine>(&sdk, l + 1));
            lines.back()->Pen().SetColor(RGB(static_cast<BYTE>(30 * l), 80, static_cast<BYTE>(255 - 30 * l)));
        }
        axis.ComputeRange(lines);
    }
    ~Scene()
    {
        lines.clear();
        plot.reset();
        axis.SetImage(nullptr);
        if (resources) FreeLibrary(resources);
    }

    HMODULE resources = nullptr;
    Analysis sdk;
    Image image;
    CProfileAxis axis;
    std::unique_ptr<CProfilePlot> plot;
    ProfileLineList lines;
};

void BM_ProfileDraw(benchmark::State& state)
{
    Scene scene;
    Canvas target(kWidth, kHeight);
    Canvas reference(kWidth, kHeight);
    CQelDC dc;
    dc.Attach(target.dc);
    const RECT rect{0, 0, kWidth, kHeight};
    if (scene.plot->Draw(dc, rect, scene.lines) != 1 || scene.lines[0]->DrawnX().size() != kPoints) {
        dc.Detach();
        state.SkipWithError("the plot did not draw its lines");
        return;
    }

    // The same points as the plot drew them, one polyline per line with that line's pen.
    const RECT plotRect = scene.plot->PlotRect();
    std::vector<std::vector<POINT>> points(kLines);
    const double range = scene.axis.Maximum().value - scene.axis.Minimum().value;
    for (int l = 0; l < kLines; ++l) {
        const std::vector<LONG>& xs = scene.lines[static_cast<std::size_t>(l)]->DrawnX();
        for (std::uint32_t i = 0; i < kPoints; ++i) {
            const double y = plotRect.bottom - 1 -
                             (ValueAt(l, i) - scene.axis.Minimum().value) * (plotRect.bottom - plotRect.top) / range;
            points[static_cast<std::size_t>(l)].push_back(POINT{xs[i], static_cast<LONG>(std::lround(y))});
        }
    }
    const auto polylines = [&] {
        for (int l = 0; l < kLines; ++l) {
            const HGDIOBJ old = SelectObject(reference.dc, scene.lines[static_cast<std::size_t>(l)]->Pen().Pen());
            Polyline(reference.dc, points[static_cast<std::size_t>(l)].data(), static_cast<int>(kPoints));
            SelectObject(reference.dc, old);
        }
    };
    qelbench::MeasureBeside(state, polylines, "ratio_to_polyline", 16LL * kLines * kPoints,
                            [&] { return scene.plot->Draw(dc, rect, scene.lines) == 1; });
    dc.Detach();
}
BENCHMARK(BM_ProfileDraw)->Unit(benchmark::kMillisecond);

}  // namespace

const bool kBounded = qelbench::SetBound("BM_ProfileDraw", 3.0, "Polyline over the same 8 x 5,000 points");

QEL_BENCH_MAIN()
