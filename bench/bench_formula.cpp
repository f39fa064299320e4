// Recomputing 100 formulas after the image changed, each over a box of its own on a 640 x 480
// frame: the boxes' statistics, then each formula's operands fetched from its box and the
// formula evaluated from its parsed form. Reported as a ratio to the boxes' statistics alone,
// measured in the same run: the formulas themselves should add little to it.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchScene.h"
#include "BenchSupport.h"
#include "TestImage.h"
#include "anashapes/AnaBox.h"
#include "formula/FormulaEngine.h"

namespace {

constexpr LONG kWidth = 640;
constexpr LONG kHeight = 480;
constexpr int kFormulas = 100;
// The boxes cover the frame once.
constexpr std::int64_t kFrameBytes = std::int64_t{kWidth} * kHeight * 2;
const RECT kBounds{0, 0, kWidth, kHeight};

std::u16string Number(int n)
{
    std::u16string s;
    for (char c : std::to_string(n)) s += static_cast<char16_t>(c);
    return s;
}

struct Fixture {
    CTestImage image;
    std::vector<std::unique_ptr<CAnaBox>> boxes;
    std::vector<std::unique_ptr<qel::formula::CFormulaEngine>> formulas;
    qel::formula::FormulaBlock block;

    Fixture()
    {
        image.SetCalibration(0, 16383, 0.01, 253.15);
        image.SetFrame(kWidth, kHeight, qelbench::NoisyScene(kWidth, kHeight, 300.0, 220.0, 7));
        image.SetStatOptions(STATOPT_MOMENTS | STATOPT_AVERAGE | STATOPT_STDDEV | 0x3);
        (void)image.ComputeRange();
        // A 10 x 10 grid of 64 x 48 boxes covering the frame.
        for (int i = 0; i < kFormulas; ++i) {
            const LONG x = (i % 10) * 64;
            const LONG y = (i / 10) * 48;
            auto box = std::make_unique<CAnaBox>(nullptr, kBounds, false);
            box->SetPoints({POINT{x, y}, POINT{x + 63, y + 47}});
            boxes.push_back(std::move(box));
            auto engine = std::make_unique<qel::formula::CFormulaEngine>();
            const std::u16string label = u"Ar" + Number(i + 1);
            const std::u16string text = u"if([ana." + label + u".max]>30,([ana." + label + u".max]-[ana." + label +
                                        u".avg])*1.8,[ana." + label + u".min])";
            if (engine->SetExpression(text, false) != 0) std::abort();
            formulas.push_back(std::move(engine));
        }
    }

    void RecalculateBoxes()
    {
        for (auto& box : boxes) {
            DWORD changes = 0;
            benchmark::DoNotOptimize(box->Recalculate(&image, changes));
        }
    }

    void RecalculateFormulas()
    {
        for (int i = 0; i < kFormulas; ++i) {
            CAnaBox& box = *boxes[static_cast<std::size_t>(i)];
            qel::formula::CFormulaEngine& engine = *formulas[static_cast<std::size_t>(i)];
            for (qel::formula::FormulaToken* ref : engine.References()) {
                AnaValue v;
                if (!box.GetValue(ref->memberBit, v, &image)) v = AnaValue{};
                ref->value = {v.value, v.state, v.word};
            }
            benchmark::DoNotOptimize(engine.Evaluate(block));
        }
    }
};

Fixture& Shared()
{
    static Fixture f;
    return f;
}

double BoxesSeconds()
{
    static const double s = qelbench::BestSecondsPerCall([] { Shared().RecalculateBoxes(); }, 10, 5);
    return s;
}

void BM_BoxStatistics(benchmark::State& state)
{
    qelbench::MeasureAgainst(state, BoxesSeconds(), "ratio_to_boxes", kFrameBytes,
                             [] { Shared().RecalculateBoxes(); });
}

void BM_BoxesAndFormulas(benchmark::State& state)
{
    qelbench::MeasureAgainst(state, BoxesSeconds(), "ratio_to_boxes", kFrameBytes, [] {
        Shared().RecalculateBoxes();
        Shared().RecalculateFormulas();
    });
}

// The formulas alone, to show what they cost on their own.
void BM_FormulasOnly(benchmark::State& state)
{
    qelbench::MeasureAgainst(state, BoxesSeconds(), "ratio_to_boxes", kFrameBytes,
                             [] { Shared().RecalculateFormulas(); });
}

}  // namespace

BENCHMARK(BM_BoxStatistics);
BENCHMARK(BM_BoxesAndFormulas);
BENCHMARK(BM_FormulasOnly);

BENCHMARK_MAIN();
