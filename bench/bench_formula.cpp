// Recomputing 100 formulas after the image changed, each over a box of its own on a 640 x 480
// frame. The boxes and the formulas are filed measurements of one analysis context: each box
// recalculates and its change reaches its label and its formula, which fetches its operands
// and evaluates its parsed form. Reported as a ratio to the same filed boxes without
// formulas, measured in the same run: the formulas should add little to it.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchScene.h"
#include "BenchSupport.h"
#include "TestImage.h"
#include "analysis/AnaItem.h"
#include "analysis/AnaToolContext.h"
#include "anashapes/AnaBox.h"
#include "anatools/AnaCalc.h"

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

// Boxes filed in an analysis context, each with its label, and optionally a formula over each.
struct Scene {
    CAnaToolContext context{nullptr};
    std::vector<CAnaTool*> boxes;

    explicit Scene(bool withFormulas)
    {
        // A 10 x 10 grid of 64 x 48 boxes covering the frame.
        for (int i = 0; i < kFormulas; ++i) {
            const LONG x = (i % 10) * 64;
            const LONG y = (i / 10) * 48;
            auto item = std::make_unique<CAnaItem>(ANA_BOX, kBounds, &context);
            auto* box = static_cast<CAnaBox*>(item->GetTool());
            box->SetPoints({POINT{x, y}, POINT{x + 63, y + 47}});
            box->SetLabel(i + 1);
            boxes.push_back(box);
            context.AddItem(std::move(item));
        }
        if (!withFormulas) return;
        for (int i = 0; i < kFormulas; ++i) {
            auto item = std::make_unique<CAnaItem>(ANA_FORMULA, kBounds, &context);
            auto* formula = static_cast<CAnaCalc*>(item->GetTool());
            formula->SetLabel(i + 1);
            context.AddItem(std::move(item));
            const std::u16string label = u"Ar" + Number(i + 1);
            const std::u16string text = u"if([ana." + label + u".max]>30,([ana." + label + u".max]-[ana." + label +
                                        u".avg])*1.8,[ana." + label + u".min])";
            if (formula->SetExpression(text, true) != 0 || !formula->IsResolved()) std::abort();
        }
    }

    // As the analysis component does on an image change: every box recalculates and tells
    // its item, whose change reaches its label and the formula over it.
    void Recalculate(CIRImage& image)
    {
        for (CAnaTool* box : boxes) {
            DWORD changes = 0;
            benchmark::DoNotOptimize(box->UpdateFromImage(&image, changes));
        }
    }
};

struct Fixture {
    CTestImage image;
    std::unique_ptr<Scene> boxesAlone;
    std::unique_ptr<Scene> withFormulas;

    Fixture()
    {
        qelbench::LoadNoisyScene(image, kWidth, kHeight, 300.0, 220.0, 7);
        (void)image.ComputeRange();
        boxesAlone = std::make_unique<Scene>(false);
        withFormulas = std::make_unique<Scene>(true);
    }
};

Fixture& Shared()
{
    static Fixture f;
    return f;
}

double BoxesSeconds()
{
    static const double s =
        qelbench::BestSecondsPerCall([] { Shared().boxesAlone->Recalculate(Shared().image); }, 10, 5);
    return s;
}

void BM_BoxesAlone(benchmark::State& state)
{
    qelbench::MeasureAgainst(state, BoxesSeconds(), "ratio_to_boxes", kFrameBytes,
                             [] { Shared().boxesAlone->Recalculate(Shared().image); });
}

void BM_BoxesAndFormulas(benchmark::State& state)
{
    qelbench::MeasureAgainst(state, BoxesSeconds(), "ratio_to_boxes", kFrameBytes,
                             [] { Shared().withFormulas->Recalculate(Shared().image); });
}

}  // namespace

BENCHMARK(BM_BoxesAlone);
BENCHMARK(BM_BoxesAndFormulas);

QEL_BENCH_MAIN()
