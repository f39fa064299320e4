// The histogram's plot and axis as a document gives them: the records 1001 and 1002 as the
// archive hands them over (a size word equal to the length, at least the 20 bytes of the
// head) and the settings block of the older layout (type 2017), both applied to a plot and
// an axis that are then drawn, so that whatever limits and percentages get in are drawn
// too. A record that reads is written again and must read back the same.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "HistogramPlot.h"

namespace qelfuzz {

namespace {

QelRecord RecordOf(std::span<const std::uint8_t> data)
{
    QelRecord r;
    r.bytes = data;
    std::uint32_t head[5] = {};
    std::memcpy(head, data.data(), sizeof head);
    r.size = head[0];
    r.tag = head[1];
    r.version = head[2];
    r.reserved1 = head[3];
    r.reserved2 = head[4];
    return r;
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "histogram plot: %s\n", what);
    std::abort();
}

void Draw(CHistogramPlot& plot)
{
    HDC display = CreateCompatibleDC(nullptr);
    CQelMetaFileDC dc;
    if (dc.Create()) {
        dc.SetAttribDC(display);
        HistogramCurveList none;
        (void)plot.Draw(dc, RECT{0, 0, 1090, 800}, none);
        (void)plot.XToValue(500);
        (void)plot.ValueToX(25.0);
        dc.ReleaseAttribDC();
        if (HMETAFILE mf = dc.Close()) DeleteMetaFile(mf);
    }
    if (display) DeleteDC(display);
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    ThresholdState thresholds;
    CHistogramAxis axis;
    axis.Set(HAXIS_FIXED, QelStatedValue{15.0, 2, 0}, QelStatedValue{45.0, 2, 0});
    axis.SetPercentMax(0.3f);
    seeds.Add("axis.rec", axis.RecordBytes());
    CHistogramPlot plot(&axis, &thresholds);
    plot.InitTable(nullptr);
    plot.SetStep(25.0);
    seeds.Add("plot.rec", plot.RecordBytes());

    // A settings block of version 3: its length, version, flags, colours, axis, column
    // flags and the percentage axis.
    std::vector<std::uint8_t> block(228, 0);
    const auto put = [&block](std::size_t at, const void* v, std::size_t n) { std::memcpy(&block[at], v, n); };
    const std::uint32_t size = 228, version = 3, one = 1;
    const double max = 45.0, min = 15.0;
    const std::uint32_t state = 2;
    const float percent = 0.3f;
    put(0, &size, 4);
    put(4, &version, 4);
    put(12, &one, 4);
    put(50, &max, 8);
    put(58, &state, 4);
    put(66, &min, 8);
    put(74, &state, 4);
    for (std::size_t i = 0; i < 10; ++i) put(178 + 4 * i, &one, 4);
    put(220, &percent, 4);
    seeds.Add("settings.blk", block);
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    ThresholdState thresholds;
    thresholds.mode = HTHRESH_BAND;
    CHistogramAxis axis;
    CHistogramPlot plot(&axis, &thresholds);
    plot.InitTable(nullptr);

    // As an older settings block.
    plot.ApplyLegacyBlock(data);
    axis.ApplyLegacyBlock(data);
    Draw(plot);

    // As a record of the archive.
    if (data.size() < 20) return;
    const QelRecord record = RecordOf(data);
    if (record.size != data.size()) return;
    try {
        if (record.tag == 1002) {
            axis.ApplyRecord(record);
            const std::vector<std::uint8_t> written = axis.RecordBytes();
            CHistogramAxis again;
            again.ApplyRecord(RecordOf(written));
            if (again.RecordBytes() != written) Fail("an axis record reads back otherwise");
        } else if (record.tag == 1001) {
            plot.ApplyRecord(record);
            const std::vector<std::uint8_t> written = plot.RecordBytes();
            CHistogramPlot again(&axis, &thresholds);
            again.InitTable(nullptr);
            again.ApplyRecord(RecordOf(written));
            if (again.RecordBytes() != written) Fail("a plot record reads back otherwise");
        } else {
            return;
        }
    } catch (const CQelArchiveError&) {
        return;
    }
    Draw(plot);
}

}  // namespace qelfuzz
