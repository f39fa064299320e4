#include "SoundServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pulse/simple.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

extern char** environ;

namespace mcitest {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string ServerProgram()
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / "pulseaudio";
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

bool Listening(const fs::path& socketPath)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Restore(const char* name, bool had, const std::string& value)
{
    if (had)
        setenv(name, value.c_str(), 1);
    else
        unsetenv(name);
}

}  // namespace

SoundServer::SoundServer()
{
    const std::string program = ServerProgram();
    if (program.empty()) {
        failure_ = "the pulseaudio program is not installed (scripts/install-deps installs it)";
        return;
    }
    const fs::path home = dir_.path();
    const fs::path socketPath = home / "native";
    const fs::path log = home / "server.log";
    if (socketPath.string().size() >= sizeof(sockaddr_un::sun_path)) {
        failure_ = "the temporary folder's path is too long for a socket: " + socketPath.string();
        return;
    }
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);

    // The server keeps its state in the folder given: it reads no configuration of the
    // user's and writes nothing beside it.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (entry.starts_with("HOME=") || entry.starts_with("XDG_") || entry.starts_with("PULSE_")) continue;
        env.emplace_back(entry);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env.push_back("XDG_RUNTIME_DIR=" + (home / "run").string());
    const std::vector<std::string> args = {
        program,
        "-n",
        "--daemonize=no",
        "--exit-idle-time=-1",
        "--use-pid-file=no",
        "--system=no",
        "--realtime=no",
        "--high-priority=no",
        "--log-target=file:" + log.string(),
        "-L",
        "module-null-sink sink_name=qeltest",
        "-L",
        "module-native-protocol-unix auth-anonymous=1 socket=" + socketPath.string(),
    };
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        pid_ = -1;
        failure_ = "cannot start " + program + ": " + std::strerror(spawned);
        return;
    }

    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!Listening(socketPath)) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            failure_ = "the sound server ended at its start (status " + std::to_string(status) + "):\n" + ReadText(log);
            return;
        }
        if (Clock::now() > deadline) {
            failure_ = "the sound server did not take connections within 20 s:\n" + ReadText(log);
            return;
        }
        usleep(20000);
    }

    // A cookie of the test's own, which the client reads instead of making one at home.
    std::random_device random;
    std::string cookie(256, '\0');
    for (char& c : cookie) c = static_cast<char>(random());
    std::ofstream(home / "cookie", std::ios::binary) << cookie;
    if (const char* old = std::getenv("PULSE_SERVER")) oldServer_ = old, hadServer_ = true;
    if (const char* old = std::getenv("PULSE_COOKIE")) oldCookie_ = old, hadCookie_ = true;
    setenv("PULSE_SERVER", ("unix:" + socketPath.string()).c_str(), 1);
    setenv("PULSE_COOKIE", (home / "cookie").c_str(), 1);
    started_ = true;
}

SoundServer::~SoundServer()
{
    if (started_) {
        Restore("PULSE_SERVER", hadServer_, oldServer_);
        Restore("PULSE_COOKIE", hadCookie_, oldCookie_);
    }
    if (pid_ <= 0) return;
    Continue();
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        usleep(10000);
    }
}

void SoundServer::Freeze()
{
    if (pid_ > 0 && kill(pid_, SIGSTOP) == 0) frozen_ = true;
}

void SoundServer::Continue()
{
    if (pid_ > 0 && frozen_ && kill(pid_, SIGCONT) == 0) frozen_ = false;
}

char SoundServer::State() const
{
    if (pid_ <= 0) return '?';
    // "pid (name) state ...": the state follows the last parenthesis.
    const std::string stat = ReadText("/proc/" + std::to_string(pid_) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

// ---- what was heard --------------------------------------------------------------------------

std::vector<Heard::Stretch> Heard::Stretches() const
{
    constexpr std::size_t kWindow = kRate / 100;
    constexpr double kLevel = 32768.0 / 30;
    constexpr std::size_t kBridge = 30;  // windows of silence that do not part two stretches
    std::vector<Stretch> stretches;
    std::size_t quiet = kBridge;
    for (std::size_t w = 0; (w + 1) * kWindow <= samples.size(); ++w) {
        double sum = 0;
        for (std::size_t i = w * kWindow; i < (w + 1) * kWindow; ++i) sum += double(samples[i]) * samples[i];
        const bool sound = std::sqrt(sum / kWindow) > kLevel;
        const double fromMs = w * 10.0, toMs = fromMs + 10.0;
        if (sound) {
            if (quiet < kBridge && !stretches.empty()) {
                stretches.back().toMs = toMs;
                stretches.back().soundMs += 10;
            } else {
                stretches.push_back({fromMs, toMs, 10});
            }
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return stretches;
}

double Heard::Frequency(const Stretch& s, double loHz, double hiHz) const
{
    const auto from = static_cast<std::size_t>((s.fromMs + 20) * kRate / 1000);
    const auto to = std::min(samples.size(), static_cast<std::size_t>((s.toMs - 20) * kRate / 1000));
    if (to <= from) return 0;
    // The power at each whole frequency (Goertzel), the strongest taken.
    double best = 0, bestHz = 0;
    for (double hz = loHz; hz <= hiHz; hz += 1) {
        const double k = 2 * std::cos(2 * M_PI * hz / kRate);
        double s1 = 0, s2 = 0;
        for (std::size_t i = from; i < to; ++i) {
            const double s0 = samples[i] + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
        if (power > best) best = power, bestHz = hz;
    }
    return bestHz;
}

std::string Heard::Describe() const
{
    std::string text = std::to_string(samples.size() * 1000 / kRate) + " ms recorded;";
    for (const Stretch& s : Stretches())
        text += " sound from " + std::to_string(int(s.fromMs)) + " to " + std::to_string(int(s.toMs)) + " ms (" +
                std::to_string(int(s.soundMs)) + " ms of it sound);";
    return text;
}

// ---- recording -------------------------------------------------------------------------------

Recorder::~Recorder()
{
    if (thread_.joinable()) Stop();
}

bool Recorder::Start()
{
    pa_sample_spec samples{};
    samples.format = PA_SAMPLE_S16LE;
    samples.rate = Heard::kRate;
    samples.channels = 1;
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(10000, &samples));
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "qel tests", PA_STREAM_RECORD, SoundServer::kMonitor, "what was heard",
                                      &samples, nullptr, &attr, &error);
    if (!stream) return false;
    stream_ = stream;
    stop_ = false;
    flowing_ = false;
    heard_.samples.clear();
    thread_ = std::thread([this, stream] {
        std::vector<std::int16_t> piece(Heard::kRate / 100);
        while (!stop_) {
            int error = 0;
            if (pa_simple_read(stream, piece.data(), piece.size() * sizeof piece[0], &error) < 0) return;
            // What the monitor gave before the recording was taken to start is not kept.
            if (flowing_) heard_.samples.insert(heard_.samples.end(), piece.begin(), piece.end());
            flowing_ = true;
        }
    });
    // An idle sink can sleep for a second or two before it sees a recorder: the recording
    // starts once samples come as they are played.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!flowing_ && Clock::now() < deadline) usleep(2000);
    return flowing_;
}

Heard Recorder::Stop()
{
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (stream_) pa_simple_free(static_cast<pa_simple*>(stream_));
    stream_ = nullptr;
    return std::move(heard_);
}

}  // namespace mcitest
