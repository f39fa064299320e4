// Where a playing device's samples go. Each device that plays gets a worker thread of its
// own, so that a sound server that is slow, or gone, holds up no command: the device's
// clock waits at most a little while for the server to take a play's first samples, then
// keeps time on its own, and the samples follow as far as the server takes them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "MciMedia.h"

namespace win::mci {

// The way out to a sound server. Used by one worker thread at a time.
class SoundSink {
public:
    virtual ~SoundSink() = default;
    // Connects for samples of this format; false when no server takes them.
    virtual bool Open(const PcmFormat& format) = 0;
    // Hands samples on, in order, waiting while the server's buffer is full; false when
    // the server is gone, or made no room within the sink's limit.
    virtual bool Write(std::span<const std::uint8_t> samples) = 0;
    // Drops what the server holds and has not played: the play was paused or stopped.
    virtual void Drop() = 0;
    // Waits until the server has played what it holds.
    virtual void Drain() = 0;
};

using SinkFactory = std::function<std::unique_ptr<SoundSink>()>;

// Makes the sinks of the devices that start playing from now on, and answers the one that
// did before; an empty factory puts back the desktop's sound server (OpenServerSink). Tests
// put a sink of their own in front of the output here.
SinkFactory SetSinkFactory(SinkFactory factory);

// A way out to the desktop's sound server (PulseAudio's protocol), made by the sound module,
// which this loads on first use; null when the module cannot be loaded. Each of its waits
// on the server ends after a few seconds: a server that stops answering is taken for gone.
std::unique_ptr<SoundSink> OpenServerSink();

// The samples of one device, fed to its worker by the device's commands.
class SoundFeed {
public:
    // `open` gives the device's samples from a position (in microseconds) on.
    using SourceOpener = std::function<std::unique_ptr<PcmSource>(std::uint64_t fromUs)>;

    explicit SoundFeed(SourceOpener open);
    // Ends the worker without waiting for it. A play that was not halted is one that reached
    // its end: the worker still hands on what it has not, lets the server play it out, and
    // then ends.
    ~SoundFeed();
    SoundFeed(const SoundFeed&) = delete;
    SoundFeed& operator=(const SoundFeed&) = delete;

    // The device plays from `fromUs`: samples from there go out, in place of any before.
    // Gives the play's number, by which the device asks when its first samples were taken.
    std::uint64_t Start(std::uint64_t fromUs);
    // The device pauses or stops: what is not yet heard is dropped.
    void Halt();

    // How far the server got with the first samples of play `run`.
    struct Onset {
        enum State {
            Waiting,  // nothing taken yet, and the worker still tries
            Taken,    // the server took the first samples, at `at`
            None,     // nothing of this play will be taken: no server, refused, gone, or nothing to play
        } state = Waiting;
        std::chrono::steady_clock::time_point at{};
    };
    Onset FirstTaken(std::uint64_t run) const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    friend bool WaitForSoundWorkers(std::chrono::milliseconds limit);
};

// Waits until every device's worker has ended or waits for its device's next command, for
// at most `limit`; whether they all have. A worker that waits for a command reads nothing
// of the process's environment until that command, which comes from the device's own
// thread: tests call this before they change the environment in which the next
// connection to a sound server is made. (The process's exit closes the devices first, so
// that every worker ends.)
bool WaitForSoundWorkers(std::chrono::milliseconds limit);

}  // namespace win::mci
