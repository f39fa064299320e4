/*
 * Runs a pulseaudio server of the tests' own from a temporary folder, with a null sink and a Unix
 * socket, and points PULSE_SERVER and PULSE_COOKIE at it so that media devices play into it.
 * NoSoundServer points the same variables at a socket that nothing serves. Both wait for the media
 * devices' sound workers before they change the environment and again before they put it back, and
 * they restore each variable only as it was. Freeze and Continue stop and resume the server
 * process with signals, and State reads its state letter from /proc.
 */
#include "SoundServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "MciSound.h"

extern char** environ;

namespace mcitest {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Takes the first executable pulseaudio found along PATH, or along "/usr/bin:/bin" when PATH is
// unset. An empty entry stands for the current folder. Returns an empty string when none is found.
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

// Serves as the readiness probe: it is true only once a connect to the socket succeeds, and the
// socket is closed at once.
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

// Sets the variable back to its saved value, or removes it when it was unset before.
void Restore(const char* name, bool had, const std::string& value)
{
    if (had)
        setenv(name, value.c_str(), 1);
    else
        unsetenv(name);
}

}  // namespace

// Marks the running test failed but lets it go on, since the worker would see the environment
// change while it runs.
void WaitForSoundWorkers()
{
    constexpr std::chrono::seconds kLimit{10};
    if (!win::mci::WaitForSoundWorkers(kLimit))
        ADD_FAILURE() << "a media device's sound worker still runs after " << kLimit.count()
                      << " s; the environment changes under it";
}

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
    // Listening copies at most sun_path's size less one, so a longer path would be cut short and
    // the probe would connect elsewhere.
    if (socketPath.string().size() >= sizeof(sockaddr_un::sun_path)) {
        failure_ = "the temporary folder's path is too long for a socket: " + socketPath.string();
        return;
    }
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);

    // The server keeps its state in the folder given: it reads no configuration of the
    // user's and writes nothing beside it.
    std::vector<std::string> env;
    // Every variable is passed on except HOME, XDG_* and PULSE_*, which are replaced below by
    // paths inside the folder.
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (entry.starts_with("HOME=") || entry.starts_with("XDG_") || entry.starts_with("PULSE_")) continue;
        env.emplace_back(entry);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env.push_back("XDG_RUNTIME_DIR=" + (home / "run").string());
    // The server stays in the foreground, never exits when idle, and serves only a null sink named
    // qeltest and an anonymous native socket.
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
    // All three standard streams go to /dev/null, so the server's messages are read only from the
    // log file.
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

    // Polls every 20 ms for up to 20 s. An early exit is reaped and reported with its status and
    // log.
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
    // random() yields an unsigned int; the cast keeps one byte of it per cookie character.
    for (char& c : cookie) c = static_cast<char>(random());
    std::ofstream(home / "cookie", std::ios::binary) << cookie;
    WaitForSoundWorkers();
    if (const char* old = std::getenv("PULSE_SERVER")) oldServer_ = old, hadServer_ = true;
    if (const char* old = std::getenv("PULSE_COOKIE")) oldCookie_ = old, hadCookie_ = true;
    setenv("PULSE_SERVER", ("unix:" + socketPath.string()).c_str(), 1);
    setenv("PULSE_COOKIE", (home / "cookie").c_str(), 1);
    // Set last, so the destructor restores the environment only when it was changed. The process
    // is still killed there whenever pid_ is positive.
    started_ = true;
}

NoSoundServer::NoSoundServer(const fs::path& dir)
{
    WaitForSoundWorkers();
    if (const char* old = std::getenv("PULSE_SERVER")) oldServer_ = old, hadServer_ = true;
    if (const char* old = std::getenv("PULSE_COOKIE")) oldCookie_ = old, hadCookie_ = true;
    setenv("PULSE_SERVER", ("unix:" + (dir / "no-sound-server").string()).c_str(), 1);
    setenv("PULSE_COOKIE", (dir / "no-sound-server-cookie").c_str(), 1);
}

NoSoundServer::~NoSoundServer()
{
    WaitForSoundWorkers();
    Restore("PULSE_SERVER", hadServer_, oldServer_);
    Restore("PULSE_COOKIE", hadCookie_, oldCookie_);
}

SoundServer::~SoundServer()
{
    // A worker the stopped server holds is let go first.
    Continue();
    if (started_) {
        WaitForSoundWorkers();
        Restore("PULSE_SERVER", hadServer_, oldServer_);
        Restore("PULSE_COOKIE", hadCookie_, oldCookie_);
    }
    if (pid_ <= 0) return;
    // A process that is still stopped would not act on SIGTERM, which is one more reason Continue
    // runs first.
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    // Polls every 10 ms for up to 5 s, then sends SIGKILL and waits until the process is reaped.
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
    // frozen_ is set only when SIGSTOP was delivered, so Continue sends SIGCONT only after a
    // freeze that took effect.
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
    // The command name may itself hold parentheses, so the last one is searched for. For "42
    // (pulseaudio) T 1", close + 2 skips ") " and lands on 'T'.
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

}  // namespace mcitest
