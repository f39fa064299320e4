// The word processor's pagination of report-sized main stories of about 100,000 units each:
// many short paragraphs, one table of many rows, text with fields, text with inline shapes.
// Pagination runs again after every edit whenever a page number is asked, so its time is
// reported against scanning the same units for paragraph marks. The body font is measured
// (no fixed advance), as in a real session.
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "model/Layout.h"
#include "model/Story.h"

namespace {

using word::model::Pos;
using word::model::Story;

constexpr Pos kTarget = 100000;

const std::u16string kLine = u"Spot 1 at the left bearing, measured with emissivity 0.95.\r";

// Paragraphs of one or two short lines, some bold, some coloured.
void Paragraphs(Story& s)
{
    int k = 0;
    while (s.length() < kTarget) {
        word::model::Format f;
        f.bold = k % 7 == 0;
        f.color = k % 5 == 0 ? 0x0000FFu : word::model::kAutoColor;
        (void)s.insert(s.length() - 1, k % 3 == 0 ? kLine.substr(0, kLine.size() - 1) + u" " + kLine : kLine, f);
        ++k;
    }
}

// One table of three columns, each cell a short value, with a caption paragraph.
void Table(Story& s)
{
    (void)s.insert(0, u"Measurements\r", {});
    const std::uint32_t rows = 2400;
    (void)s.insertTable(s.length() - 1, rows, 3, 150.0f, {});
    // Fill from the last cell backwards so the earlier cells' positions stay put.
    for (std::uint32_t r = rows; r-- > 0;) {
        for (std::uint32_t c = 3; c-- > 0;) {
            const Pos at = s.cellLoc(0, r, c).start;
            (void)s.insert(at, c == 0 ? u"Sp" + std::u16string(1, char16_t(u'0' + r % 10)) : u"21.5 \u00B0C", {});
        }
    }
}

// Paragraphs each holding document variables' results and, now and then, a page number.
void Fields(Story& s)
{
    int k = 0;
    while (s.length() < kTarget) {
        const Pos end = s.length() - 1;
        (void)s.insert(end, u"Max temperature ", {});
        (void)s.insertField(s.length() - 1, u" DOCVARIABLE _Max1 \\* MERGEFORMAT ", u"87.3", {});
        (void)s.insert(s.length() - 1, u" at emissivity ", {});
        if (k % 10 == 0) (void)s.insertField(s.length() - 1, u" PAGE ", u"1", {});
        else (void)s.insertField(s.length() - 1, u" DOCVARIABLE _Eps \\* MERGEFORMAT ", u"0.95", {});
        (void)s.insert(s.length() - 1, u".\r", {});
        ++k;
    }
}

// Paragraphs with an image-sized inline shape every fourth one.
void Shapes(Story& s)
{
    int k = 0;
    while (s.length() < kTarget) {
        if (k % 4 == 0) {
            word::model::InlineShapeRec rec;
            rec.kind = word::model::kShapePicture;
            rec.width = 160.0f;
            rec.height = 120.0f;
            (void)s.insertShape(s.length() - 1, rec, {});
            (void)s.insert(s.length() - 1, u" Image " + std::u16string(1, char16_t(u'0' + k % 10)) + u"\r", {});
        }
        (void)s.insert(s.length() - 1, kLine, {});
        ++k;
    }
}

Story& Shared(int which)
{
    static Story stories[4];
    static const bool built = [] {
        Paragraphs(stories[0]);
        Table(stories[1]);
        Fields(stories[2]);
        Shapes(stories[3]);
        return true;
    }();
    (void)built;
    return stories[which];
}

std::size_t CountMarks(const Story& s)
{
    std::size_t n = 0;
    for (char16_t u : s.units()) n += u == word::model::kParagraph;
    return n;
}

// Pagination as page numbers ask for it (range(1) 0: without boxes) and as drawing does
// (1: with each page's boxes).
void BM_Paginate(benchmark::State& state)
{
    const Story& s = Shared(static_cast<int>(state.range(0)));
    const auto boxes = state.range(1) ? word::model::Boxes::Build : word::model::Boxes::Skip;
    (void)s.index();
    const double scan = qelbench::BestSecondsPerCall([&] { benchmark::DoNotOptimize(CountMarks(s)); }, 20, 50);
    const word::model::Layout once = word::model::Paginate(s, 0.0f, boxes);
    state.counters["units"] = static_cast<double>(s.length());
    state.counters["pages"] = static_cast<double>(once.pageCount());
    qelbench::MeasureAgainst(state, scan, "ratio_to_scan", static_cast<std::int64_t>(s.length()) * 2, [&] {
        benchmark::DoNotOptimize(word::model::Paginate(s, 0.0f, boxes).pageCount());
    });
}

}  // namespace

// Stories: 0 paragraphs, 1 table, 2 fields, 3 inline shapes.
BENCHMARK(BM_Paginate)
    ->ArgNames({"story", "boxes"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

QEL_BENCH_MAIN()
