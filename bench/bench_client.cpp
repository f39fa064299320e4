// A client as a whole process: client_probe starts, creates the SDK object through the
// registry, opens a radiometric JPEG, prints five temperatures and exits. Its time is
// reported as a ratio to the same program built to start and exit only (client_probe_bare),
// both started the same number of times in turns in the same run, so the figure holds on
// a noisy machine. The bound is 3.
//
// The client started with --idle (everything linked, nothing called) shows what its link
// line costs by itself. The registry and the image are made here: a temporary registry
// with QELSDK registered by regsvr32, and a 320 x 240 warm-spot scene carried in a JPEG.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FffSynth.h"
#include "formats/jpeg/JpegAdapter.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double kBound = 3.0;
constexpr int kWarmUp = 3;
constexpr int kRuns = 41;

std::string ProgramFolder()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

// The scene's FFF block cut into "VOKR" APP1 payloads behind a small picture.
bool WriteRadiometricJpeg(const fs::path& path)
{
    fffsynth::Options o;
    o.width = 320;
    o.height = 240;
    o.pattern = fffsynth::Pattern::HotSpot;
    o.backgroundK = 291.15;
    o.spotK = 318.15;
    o.camera.level = (fffsynth::RawForTemp(o.camera, o.backgroundK) + fffsynth::RawForTemp(o.camera, o.spotK)) / 2;
    o.camera.span = fffsynth::RawForTemp(o.camera, o.spotK) - fffsynth::RawForTemp(o.camera, o.backgroundK);
    const std::vector<std::uint8_t> fff = fffsynth::BuildFff(o);

    constexpr std::size_t kChunk = qeljpeg::kMaxSegmentPayload - 8;
    const std::size_t chunks = (fff.size() + kChunk - 1) / kChunk;
    std::vector<std::vector<std::uint8_t>> payloads;
    for (std::size_t i = 0; i < chunks; ++i) {
        std::vector<std::uint8_t> p = {'V', 'O', 'K', 'R', 0, 1, static_cast<std::uint8_t>(i),
                                       static_cast<std::uint8_t>(chunks - 1)};
        const std::size_t at = i * kChunk;
        p.insert(p.end(), fff.begin() + static_cast<std::ptrdiff_t>(at),
                 fff.begin() + static_cast<std::ptrdiff_t>(std::min(fff.size(), at + kChunk)));
        payloads.push_back(std::move(p));
    }
    std::vector<std::span<const std::uint8_t>> app1(payloads.begin(), payloads.end());

    // The visible picture: a grey ramp of the thermal image's size.
    std::vector<std::uint8_t> rgb(std::size_t{o.width} * o.height * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>((i / 3) % o.width);
    std::vector<std::uint8_t> jpeg;
    if (qeljpeg::CompressRgb(rgb, o.width, o.height, 85, app1, jpeg) != 0) return false;
    return fffsynth::WriteFile(path.string(), jpeg);
}

struct Run {
    double wallMs = 0;
    double cpuMs = 0;  // user and system time of the child
    int status = -1;
};

// Starts the program with its output sent to `out` (a file path) and waits for it.
Run Start(const std::vector<std::string>& argv, const std::string& out)
{
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        rusage usage{};
        int status = 0;
        if (wait4(pid, &status, 0, &usage) == pid) run.status = status;
        const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
        run.wallMs = wall.count();
        run.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                    (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

bool Succeeded(const Run& run) { return WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0; }

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// bench_client [folder]: the programs, QELSDK.so and regsvr32 are taken from the folder
// (this program's own by default), so that two builds can be timed side by side.
int main(int argc, char** argv)
{
    // A folder argument times another build's programs; options meant for the Google
    // Benchmark programs beside this one are passed over.
    const bool folderGiven = argc > 1 && std::string_view(argv[1]).substr(0, 2) != "--";
    const std::string bin = folderGiven ? std::string(argv[1]) : ProgramFolder();
    const std::string client = bin + "/client_probe";
    const std::string bare = bin + "/client_probe_bare";
    char pattern[] = "/tmp/qel-bench-client-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("bench_client: mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    const fs::path image = folder / "scene.jpg";
    const fs::path output = folder / "output.txt";
    const fs::path registry = folder / "registry";
    setenv("QEL_REGISTRY", registry.c_str(), 1);

    int rc = 0;
    std::vector<double> wall[3], cpu[3];
    if (!WriteRadiometricJpeg(image)) {
        std::fprintf(stderr, "bench_client: cannot write %s\n", image.c_str());
        rc = 1;
    } else if (!Succeeded(Start({bin + "/regsvr32", "/s", bin + "/QELSDK.so"}, "/dev/null"))) {
        std::fprintf(stderr, "bench_client: cannot register QELSDK.so\n");
        rc = 1;
    } else {
        const Run first = Start({client, image.string()}, output.string());
        const std::string printed = ReadText(output);
        if (!Succeeded(first) || std::count(printed.begin(), printed.end(), '\n') != 5) {
            std::fprintf(stderr, "bench_client: the client failed (status %d):\n%s", first.status, printed.c_str());
            rc = 1;
        } else {
            std::printf("client_probe %s:\n%s", image.filename().c_str(), printed.c_str());
            const std::vector<std::string> commands[3] = {{client, image.string()}, {bare, "x"}, {client, "--idle"}};
            for (int i = 0; i < kWarmUp + kRuns && rc == 0; ++i)
                for (int k = 0; k < 3; ++k) {
                    const Run run = Start(commands[k], "/dev/null");
                    if (!Succeeded(run)) {
                        std::fprintf(stderr, "bench_client: %s failed (status %d)\n", commands[k][0].c_str(), run.status);
                        rc = 1;
                        break;
                    }
                    if (i < kWarmUp) continue;
                    wall[k].push_back(run.wallMs);
                    cpu[k].push_back(run.cpuMs);
                }
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (rc != 0) return rc;

    const double clientMs = Median(wall[0]), bareMs = Median(wall[1]), idleMs = Median(wall[2]);
    const double ratio = clientMs / bareMs;
    std::printf("whole process, median of %d runs each, in turns:\n", kRuns);
    std::printf("  client (create, open, five temperatures) %7.2f ms wall %7.2f ms cpu\n", clientMs, Median(cpu[0]));
    std::printf("  client started with nothing to do        %7.2f ms wall %7.2f ms cpu\n", idleMs, Median(cpu[2]));
    std::printf("  reference: the program that only starts  %7.2f ms wall %7.2f ms cpu\n", bareMs, Median(cpu[1]));
    char reference[96];
    std::snprintf(reference, sizeof reference, "the program that only starts and exits (%.2f ms)", bareMs);
    std::printf("%-34s %8.2fx  %-64s %6.1fx  %s\n", "client_startup_ratio", ratio, reference, kBound,
                ratio <= kBound ? "PASS" : "OVER BOUND");
    // What the calls themselves cost, against the same link line started idle.
    std::printf("client_work_ratio %.2f (client / client started with nothing to do)\n", clientMs / idleMs);
    return 0;
}
