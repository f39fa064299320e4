// The word processor's position index over a report-sized main story of about 100,000
// units (paragraphs of text, 200 result tables of 5 rows and 2 cells, 600 fields): the
// rebuild that follows any edit, and an edit with its rebuild, against scanning the same
// units for paragraph marks.
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "model/Story.h"

namespace {

using word::model::Pos;
using word::model::Status;
using word::model::Story;

struct Fixture {
    Story story;

    Fixture()
    {
        const std::u16string line = u"Spot 1 at the left bearing, measured with emissivity 0.95.\r";
        // Build from the end backwards, so each insertion goes in front of the final mark.
        for (int block = 0; block < 200; ++block) {
            const Pos end = story.length() - 1;
            (void)story.insert(end, u"Result table " + std::u16string(1, char16_t(u'0' + block % 10)) + u"\r", {});
            (void)story.insertTable(story.length() - 1, 5, 2, 100.0f, {});
            (void)story.insert(story.length() - 1, u"\r", {});
            for (int f = 0; f < 3; ++f) {
                (void)story.insertField(story.length() - 1, u" DOCVARIABLE _Tb1 \\* MERGEFORMAT ", u"21.5", {});
                (void)story.insert(story.length() - 1, line, {});
            }
            for (int p = 0; p < 4; ++p) (void)story.insert(story.length() - 1, line, {});
        }
    }
};

Fixture& Shared()
{
    static Fixture f;
    return f;
}

// The reference: one pass over the same units.
std::size_t CountMarks()
{
    std::size_t n = 0;
    for (char16_t u : Shared().story.units()) n += u == word::model::kParagraph;
    return n;
}

double ScanSeconds()
{
    static const double s = qelbench::BestSecondsPerCall([] { benchmark::DoNotOptimize(CountMarks()); }, 20, 50);
    return s;
}

std::int64_t Bytes() { return static_cast<std::int64_t>(Shared().story.length()) * 2; }

void BM_ScanUnits(benchmark::State& state)
{
    state.counters["units"] = static_cast<double>(Shared().story.length());
    qelbench::MeasureAgainst(state, ScanSeconds(), "ratio_to_scan", Bytes(), [] { benchmark::DoNotOptimize(CountMarks()); });
}

void BM_Reindex(benchmark::State& state)
{
    Story& s = Shared().story;
    qelbench::MeasureAgainst(state, ScanSeconds(), "ratio_to_scan", Bytes(), [&] {
        s.touch();
        benchmark::DoNotOptimize(s.index().fields.size());
    });
}

void BM_EditAndReindex(benchmark::State& state)
{
    Story& s = Shared().story;
    const Pos middle = s.length() / 2;
    qelbench::MeasureAgainst(state, ScanSeconds(), "ratio_to_scan", Bytes(), [&] {
        (void)s.insert(middle, u"x", {});
        (void)s.erase(middle, middle + 1);
        benchmark::DoNotOptimize(s.index().tables.size());
    });
}

}  // namespace

BENCHMARK(BM_ScanUnits);
BENCHMARK(BM_Reindex);
BENCHMARK(BM_EditAndReindex);

QEL_BENCH_MAIN()
