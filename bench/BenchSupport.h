// What the benchmarks share: each reports its time per pass as a ratio to a plain
// reference (a memcpy, a read) measured in the same run, so the figure holds on a noisy
// machine.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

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

// What the summary at the end of a run shows of one benchmark: its ratio, the reference it
// was measured against and, where the benchmark has one, the bound the ratio must stay
// within.
struct Outcome {
    std::string reference;  // the counter's name, "ratio_to_<reference>"
    double referenceMs = 0.0;
    double ratio = 0.0;
};

inline std::map<std::string, Outcome>& Outcomes()
{
    static std::map<std::string, Outcome> outcomes;
    return outcomes;
}

// The bound of each benchmark that has one, with what its reference is, in words.
struct Bound {
    double most = 0.0;
    std::string reference;
};

inline std::map<std::string, Bound>& Bounds()
{
    static std::map<std::string, Bound> bounds;
    return bounds;
}

// Declares at start-up that benchmark `name` must stay within `most` times its reference.
inline bool SetBound(const char* name, double most, const char* reference)
{
    Bounds()[name] = Bound{most, reference};
    return true;
}

// The table printed after the run: every ratio with its reference, its bound and whether it
// kept to it. Returns the number of ratios over their bound.
inline int PrintSummary()
{
    int over = 0;
    std::printf("\n%-34s %9s  %-64s %7s  %s\n", "benchmark", "ratio", "reference (time per call)", "bound", "result");
    for (const auto& [name, o] : Outcomes()) {
        const auto b = Bounds().find(name);
        char ref[96];
        const std::string what = b != Bounds().end() ? b->second.reference : o.reference;
        std::snprintf(ref, sizeof ref, "%s (%.2f us)", what.c_str(), 1000.0 * o.referenceMs);
        if (b == Bounds().end()) {
            std::printf("%-34s %8.2fx  %-64s %7s  %s\n", name.c_str(), o.ratio, ref, "-", "shown, no bound");
            continue;
        }
        const bool pass = o.ratio <= b->second.most;
        if (!pass) ++over;
        std::printf("%-34s %8.2fx  %-64s %6.1fx  %s\n", name.c_str(), o.ratio, ref, b->second.most,
                    pass ? "PASS" : "OVER BOUND");
    }
    for (const auto& [name, b] : Bounds())
        if (!Outcomes().count(name)) {
            std::printf("%-34s %9s  %-64s %6.1fx  %s\n", name.c_str(), "-", b.reference.c_str(), b.most, "NOT RUN");
            ++over;
        }
    std::fflush(stdout);
    return over;
}

// Runs passes and reports, under `counter`, the time of a pass over `referenceSeconds`, and
// ms_per_pass. Both sides are taken the same way, as the best batch of calls, so that a
// loaded machine slows neither one alone: each iteration is one batch of passes long enough
// (about 20 us) for the clock's own cost to vanish. A pass that returns false ends the run
// (it has reported why).
template <class Pass>
void MeasureAgainst(benchmark::State& state, double referenceSeconds, const char* counter, std::int64_t bytesPerPass,
                    Pass&& pass)
{
    const auto once = [&]() -> bool {
        bool ok = true;
        if constexpr (std::is_same_v<decltype(pass()), bool>)
            ok = pass();
        else
            pass();
        benchmark::ClobberMemory();
        return ok;
    };
    int reps = 1;
    double best = 1e9;
    std::int64_t passes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < reps; ++i)
            if (!once()) return;
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
        const double each = d.count() / reps;
        best = std::min(best, each);
        passes += reps;
        if (passes == 1 && each < 20e-6) reps = static_cast<int>(std::min(20e-6 / std::max(each, 1e-9), 10000.0)) + 1;
    }
    if (passes) {
        state.counters[counter] = best / referenceSeconds;
        state.counters["ms_per_pass"] = 1000.0 * best;
        state.counters["ms_reference"] = 1000.0 * referenceSeconds;
    }
    state.SetBytesProcessed(passes * bytesPerPass);
}

// As MeasureAgainst, with the reference timed in the same loop: every iteration takes one
// batch of the reference and one of the pass, so both see the machine as it is at that
// moment, and the ratio is of the best batch of each.
template <class Reference, class Pass>
void MeasureBeside(benchmark::State& state, Reference&& reference, const char* counter, std::int64_t bytesPerPass,
                   Pass&& pass)
{
    const auto call = [](auto& fn) -> bool {
        bool ok = true;
        if constexpr (std::is_same_v<decltype(fn()), bool>)
            ok = fn();
        else
            fn();
        benchmark::ClobberMemory();
        return ok;
    };
    // Batches of about 20 us each, sized from one timed call.
    const auto repsFor = [](double seconds) {
        return seconds >= 20e-6 ? 1 : static_cast<int>(std::min(20e-6 / std::max(seconds, 1e-9), 20000.0)) + 1;
    };
    const auto timed = [&](auto& fn, int reps, double& best) -> bool {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < reps; ++i)
            if (!call(fn)) return false;
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
        best = std::min(best, d.count() / reps);
        return true;
    };
    double bestRef = 1e9;
    double bestPass = 1e9;
    if (!timed(reference, 1, bestRef) || !timed(pass, 1, bestPass)) return;
    const int refReps = repsFor(bestRef);
    const int passReps = repsFor(bestPass);
    std::int64_t passes = 0;
    for (auto _ : state) {
        if (!timed(reference, refReps, bestRef) || !timed(pass, passReps, bestPass)) return;
        passes += passReps;
    }
    state.counters[counter] = bestPass / bestRef;
    state.counters["ms_per_pass"] = 1000.0 * bestPass;
    state.counters["ms_reference"] = 1000.0 * bestRef;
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

// The console's report, and each run's ratio kept for the summary (the last run of a
// benchmark, the measured one, wins).
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            for (const auto& [key, value] : run.counters) {
                if (key.rfind("ratio_to_", 0) != 0) continue;
                Outcome o;
                o.reference = key.substr(9);
                o.ratio = value;
                const auto ms = run.counters.find("ms_reference");
                if (ms != run.counters.end()) o.referenceMs = ms->second;
                Outcomes()[run.benchmark_name()] = o;
            }
        }
    }
};

}  // namespace qelbench

// The benchmarks' main: runs them, then prints the summary of ratios and bounds. The exit
// status stays 0 when a ratio is over its bound (the summary says so): a noisy machine must
// not stop the other benchmarks of `make bench`.
#define QEL_BENCH_MAIN()                                                  \
    int main(int argc, char** argv)                                       \
    {                                                                     \
        benchmark::Initialize(&argc, argv);                               \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
        qelbench::SummaryReporter reporter;                               \
        benchmark::RunSpecifiedBenchmarks(&reporter);                     \
        benchmark::Shutdown();                                            \
        (void)qelbench::PrintSummary();                                   \
        return 0;                                                         \
    }
