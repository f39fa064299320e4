// What the benchmarks share: each reports its time per pass as a ratio to a plain
// reference (a memcpy, a read) measured in the same run, so the figure holds on a noisy
// machine.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>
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

// A file's bytes through open/read/close into a buffer of its size, as the plain reference
// of the file benchmarks; the number of bytes read.
inline std::size_t ReadAll(const std::filesystem::path& path, std::vector<char>& buffer)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    std::size_t total = 0;
    for (;;) {
        if (buffer.size() - total < 65536) buffer.resize(buffer.size() + (1u << 20));
        const ssize_t n = ::read(fd, buffer.data() + total, buffer.size() - total);
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return total;
}

}  // namespace qelbench
