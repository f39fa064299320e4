// The histogram's stream as a container hands it to the histogram's Load: the archive with
// its records 1000, 110, 1003 and the plot's and axis's objects behind their markers, and
// the older layout with its item headers, settings block 2017 and curve blocks 2018. What
// was loaded is drawn with thresholds as they came (their positions on the plot too), and
// what loads from the archive saves and loads again to the same state.
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "HistogramStream.h"
#include "bytes/ByteCursor.h"

namespace qelfuzz {

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "histogram stream: %s\n", what);
    std::abort();
}

struct Histogram {
    ThresholdState thresholds;
    CHistogramAxis axis;
    CHistogramPlot plot{&axis, &thresholds};
    qelhist::HistogramStreamState state;
    qelhist::HistogramStreamObjects objects{plot, axis, thresholds};

    Histogram() { plot.InitTable(nullptr); }

    // The plot as the control draws it, with the thresholds placed as the control places them.
    void Draw()
    {
        HDC display = CreateCompatibleDC(nullptr);
        CQelMetaFileDC dc;
        if (dc.Create()) {
            dc.SetAttribDC(display);
            if (thresholds.mode == HTHRESH_STEP) plot.SetStep(thresholds.step.value);
            if (thresholds.mode == HTHRESH_BAND) {
                plot.SetBandLow(thresholds.bandLow.value);
                plot.SetBandHigh(thresholds.bandHigh.value);
            }
            HistogramCurveList none;
            (void)plot.Draw(dc, RECT{0, 0, 873, 436}, none);
            for (const QelStatedValue* v : {&thresholds.step, &thresholds.bandLow, &thresholds.bandHigh})
                (void)plot.ValueToX(v->value);
            if (plot.CanDragThresholds()) (void)plot.XToValue(plot.PlotRect().left + 8);
            dc.ReleaseAttribDC();
            if (HMETAFILE mf = dc.Close()) DeleteMetaFile(mf);
        }
        if (display) DeleteDC(display);
    }

    // Everything the stream carries, as the archive would write it.
    Bytes Fingerprint() const
    {
        Bytes all = qelhist::StateRecordBytes(state, thresholds);
        const auto add = [&all](const Bytes& more) { all.insert(all.end(), more.begin(), more.end()); };
        ControlStateRecord control = state.control;
        add(control.Bytes());
        for (const qelhist::CurveAppearance& a : state.appearances) add(qelhist::AppearanceRecordBytes(a));
        add(plot.RecordBytes());
        add(axis.RecordBytes());
        return all;
    }
};

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    Histogram h;
    h.state.irIdentifier = 0x1234567;
    h.state.identifier = 77;
    h.state.control.extentWidth = 8731;
    h.state.control.extentHeight = 4366;
    h.state.appearances = {{1, 0x0000FF, 0}, {0, 0x00FF00, 2}};
    h.thresholds.mode = HTHRESH_BAND;
    h.thresholds.bandLow = QelStatedValue{21.5, 2, 0};
    h.thresholds.bandHigh = QelStatedValue{27.5, 2, 0};
    h.axis.Set(HAXIS_FIXED, QelStatedValue{15.0, 2, 0}, QelStatedValue{35.0, 2, 0});
    CComPtr<IStream> stream = StreamOf({});
    if (SUCCEEDED(qelhist::SaveHistogramStream(stream, h.state, h.objects))) seeds.Add("current.stream", StreamBytes(stream));

    // The older layout: version, extent, the viewer's identifier, then a settings block of
    // version 3 and two curve blocks behind their item headers.
    qel::ByteWriter legacy;
    legacy.u32(0x700);
    legacy.u32(8000);
    legacy.u32(4000);
    legacy.u32(4242);
    const auto item = [&legacy](std::uint16_t type) {
        legacy.u32(0);
        legacy.u16(type);
        legacy.u32(0);
        legacy.bytes("VOKR", 4);
        legacy.u32(0);
    };
    item(2017);
    legacy.u32(228);
    legacy.u32(3);
    for (int i = 8; i < 48; i += 4) legacy.u32(1);
    legacy.u16(0);
    legacy.f64(38.0);
    legacy.u32(2);
    legacy.u32(0);
    legacy.f64(12.0);
    legacy.u32(2);
    legacy.u32(0);
    for (int i = 82; i < 218; i += 4) legacy.u32(i >= 178 ? 1 : 0);
    legacy.u16(1);
    legacy.f32(0.25f);
    legacy.u32(1);
    for (int n = 0; n < 2; ++n) {
        item(2018);
        legacy.u32(24);
        legacy.u32(1);
        legacy.u32(0);
        legacy.u32(0x00FF00);
        legacy.u32(2);
        legacy.u32(3);
    }
    seeds.Add("older.stream", legacy.take());
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    Histogram h;
    CComPtr<IStream> stream = StreamOf(data);
    bool legacy = false;
    const HRESULT hr = qelhist::LoadHistogramStream(stream, h.state, h.objects, &legacy);
    h.Draw();
    if (legacy || hr != S_OK) return;

    CComPtr<IStream> saved = StreamOf({});
    if (FAILED(qelhist::SaveHistogramStream(saved, h.state, h.objects))) Fail("a loaded state does not save");
    LARGE_INTEGER zero{};
    saved->Seek(zero, STREAM_SEEK_SET, nullptr);
    Histogram again;
    if (qelhist::LoadHistogramStream(saved, again.state, again.objects) != S_OK) Fail("a saved state does not load");
    if (h.Fingerprint() != again.Fingerprint()) Fail("a saved state loads otherwise");
}

}  // namespace qelfuzz
