// What the benchmarks share: each reports its time per pass as a ratio to a plain
// reference (a memcpy, a read) measured in the same run, so the figure holds on a noisy
// machine.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <type_traits>

#include <benchmark/benchmark.h>

namespace qelbench {

// Seconds per call of `reference`: the best of `batches` timed batches of `reps` calls.
template <class Reference>
double BestSecondsPerCall(Reference&& reference, int batches, int reps)
{
    double best = 1e9;
    for (int batch = 0; batch < batches; ++batch) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < reps; ++i) {
            reference();
            benchmark::ClobberMemory();
        }
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
        best = std::min(best, d.count() / reps);
    }
    return best;
}

// Runs one pass per iteration and reports ms_per_pass and, under `counter`, the mean time of
// a pass over `referenceSeconds`. A pass that returns false ends the run (it has reported why).
template <class Pass>
void MeasureAgainst(benchmark::State& state, double referenceSeconds, const char* counter, std::int64_t bytesPerPass,
                    Pass&& pass)
{
    double total = 0.0;
    std::int64_t passes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bool ok = true;
        if constexpr (std::is_same_v<decltype(pass()), bool>)
            ok = pass();
        else
            pass();
        benchmark::ClobberMemory();
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
        if (!ok) return;
        total += d.count();
        ++passes;
    }
    if (passes) {
        state.counters[counter] = (total / static_cast<double>(passes)) / referenceSeconds;
        state.counters["ms_per_pass"] = 1000.0 * total / static_cast<double>(passes);
    }
    state.SetBytesProcessed(passes * bytesPerPass);
}

}  // namespace qelbench
