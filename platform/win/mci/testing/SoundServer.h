// A sound server of the test's own: PulseAudio started in a temporary folder with one null
// sink, whose monitor is recorded, so that a test hears what a media device played. The
// process's PULSE_SERVER (and PULSE_COOKIE, so that no client writes a cookie into the home
// folder) point at it while it runs.
//
// A media device's worker reads those as it connects to a server: the helpers here change
// them only once the workers are done with them (WaitForSoundWorkers), and so must every
// test that changes the process's environment while media devices may play.
#pragma once

#include <sys/types.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing/support.h"

namespace mcitest {

// Waits until every media device's worker has ended, or waits for its device's next
// command (which comes from the test's own thread), for 10 s at most: a worker that still
// runs then fails the test. Called before the process's environment changes.
void WaitForSoundWorkers();

class SoundServer {
public:
    // Starts the server and waits until it takes connections. A machine without the server
    // program, or a server that does not start, leaves Started() false with the reason.
    SoundServer();
    // Ends the server (woken first if it was stopped) and restores the environment.
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool Started() const { return started_; }
    // Why it did not start, with what the server logged.
    const std::string& Failure() const { return failure_; }

    // The server stops taking part (SIGSTOP): connections are accepted by the system and
    // never answered, samples are no longer read. Continue undoes it.
    void Freeze();
    void Continue();
    // The server's state as the system tells it ('S' sleeping, 'R' running, 'T' stopped...).
    char State() const;

    // The sink's monitor, for a recorder.
    static constexpr const char* kMonitor = "qeltest.monitor";

private:
    qeltest::TempDir dir_;
    pid_t pid_ = -1;
    bool started_ = false;
    bool frozen_ = false;
    std::string failure_;
    std::string oldServer_, oldCookie_;
    bool hadServer_ = false, hadCookie_ = false;
};

// No sound server: the process's PULSE_SERVER names a socket in `dir` that does not exist
// (and PULSE_COOKIE a cookie there), so that a test that plays keeps its time in silence,
// plays nothing through the machine's own server and writes nothing into the home folder.
// The environment is restored when it ends.
class NoSoundServer {
public:
    explicit NoSoundServer(const std::filesystem::path& dir);
    ~NoSoundServer();
    NoSoundServer(const NoSoundServer&) = delete;
    NoSoundServer& operator=(const NoSoundServer&) = delete;

private:
    std::string oldServer_, oldCookie_;
    bool hadServer_ = false, hadCookie_ = false;
};

// What a recorder heard: mono 16-bit samples at kRate.
struct Heard {
    static constexpr std::uint32_t kRate = 44100;
    std::vector<std::int16_t> samples;

    // A run of sound between two silences, in milliseconds from the start of the recording,
    // and how much of it was sound: a server that ran short of samples for a moment (a busy
    // machine) leaves a gap inside a stretch, which soundMs does not count.
    struct Stretch {
        double fromMs;
        double toMs;
        double soundMs;
    };
    // The stretches of sound, a 10 ms window at a time: a window is sound when its level is
    // above a thirtieth of full scale; a silence shorter than 300 ms (a busy machine's) does
    // not part two stretches.
    std::vector<Stretch> Stretches() const;
    // The strongest frequency between `loHz` and `hiHz` inside a stretch (its first and last
    // 20 ms left out), to the nearest hertz.
    double Frequency(const Stretch& s, double loHz = 100, double hiHz = 2000) const;
    // Every stretch, for a failure's message.
    std::string Describe() const;
};

// Whether a frequency heard is within 1.5 % of the one played.
inline ::testing::AssertionResult NearHz(double heard, double played)
{
    if (std::fabs(heard - played) <= played * 0.015) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "heard " << heard << " Hz where " << played << " Hz was played";
}

// Records the server's monitor from Start until Stop, on a thread of its own.
class Recorder {
public:
    Recorder() = default;
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Returns once the samples come in as they are played; false when the monitor cannot
    // be recorded.
    bool Start();
    // Waits until sound has been recorded (as Heard::Stretches tells sound), for at most
    // `ms` milliseconds; whether it has.
    bool WaitForSound(int ms) const;
    Heard Stop();

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> flowing_{false};
    std::atomic<bool> sounded_{false};
    void* stream_ = nullptr;
    Heard heard_;
};

}  // namespace mcitest
