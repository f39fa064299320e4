// The desktop's sound server (PulseAudio, or PipeWire serving its protocol), reached through
// its asynchronous API on a loop thread of its own. Every wait of the device's worker has a
// deadline: a server that accepts a connection and never answers, or that stops taking
// samples in the middle of a play, is let go after a few seconds, so that the worker ends
// and the device goes on in silence, as it does where no server runs.
#include <algorithm>

#include <pulse/context.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include "MciSoundModule.h"

namespace win::mci::module {

namespace {

// How long the server may take to answer a connection, to make room for more samples, and
// to drop or play out what it holds, before it is taken for gone.
constexpr pa_usec_t kAnswerLimitUs = 3 * PA_USEC_PER_SEC;
constexpr pa_usec_t kRoomLimitUs = 2 * PA_USEC_PER_SEC;
constexpr pa_usec_t kSettleLimitUs = 2 * PA_USEC_PER_SEC;

// A short buffer at the server, so that a pause is heard at once once it is dropped.
constexpr pa_usec_t kServerBufferUs = 100 * PA_USEC_PER_MSEC;

// The loop's callbacks wake the worker waiting on the loop; each finds the loop in its
// user data.
void WakeOnContext(pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); }
void WakeOnStream(pa_stream*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); }
void WakeOnRoom(pa_stream*, size_t, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); }
void WakeOnDone(pa_stream*, int, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); }

// A deadline on the loop: it rings once and wakes the waiting worker.
struct Alarm {
    pa_threaded_mainloop* loop;
    bool rang = false;
};

void RingAlarm(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
{
    auto* alarm = static_cast<Alarm*>(userdata);
    alarm->rang = true;
    pa_threaded_mainloop_signal(alarm->loop, 0);
}

class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

class PulseSink final : public SoundSink {
public:
    ~PulseSink() override
    {
        // The loop thread goes first, so that no callback runs while the rest is freed.
        if (running_) pa_threaded_mainloop_stop(loop_);
        if (stream_) pa_stream_unref(stream_);
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_) pa_threaded_mainloop_free(loop_);
    }

    bool Open(const PcmFormat& format) override
    {
        pa_sample_spec samples{};
        switch (format.bits) {
        case 8: samples.format = PA_SAMPLE_U8; break;
        case 16: samples.format = PA_SAMPLE_S16LE; break;
        case 24: samples.format = PA_SAMPLE_S24LE; break;
        case 32: samples.format = PA_SAMPLE_S32LE; break;
        default: return false;
        }
        samples.rate = format.rate;
        samples.channels = static_cast<std::uint8_t>(format.channels);
        if (format.channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&samples)) return false;
        frame_ = format.FrameBytes();

        loop_ = pa_threaded_mainloop_new();
        if (!loop_) return false;
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Qel");
        if (!context_) return false;
        pa_context_set_state_callback(context_, WakeOnContext, loop_);
        if (pa_threaded_mainloop_start(loop_) < 0) return false;
        running_ = true;

        LoopLock hold(loop_);
        // The server that runs is used; none is started for a voice comment.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
        const bool answered = WaitFor(
            [&] {
                const pa_context_state_t s = pa_context_get_state(context_);
                return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
            },
            kAnswerLimitUs);
        if (!answered || pa_context_get_state(context_) != PA_CONTEXT_READY) return false;

        stream_ = pa_stream_new(context_, "Voice comment", &samples, nullptr);
        if (!stream_) return false;
        pa_stream_set_state_callback(stream_, WakeOnStream, loop_);
        pa_stream_set_write_callback(stream_, WakeOnRoom, loop_);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kServerBufferUs, &samples));
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(-1);
        if (pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0)
            return false;
        const bool ready = WaitFor(
            [&] {
                const pa_stream_state_t s = pa_stream_get_state(stream_);
                return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
            },
            kAnswerLimitUs);
        return ready && pa_stream_get_state(stream_) == PA_STREAM_READY;
    }

    bool Write(std::span<const std::uint8_t> samples) override
    {
        LoopLock hold(loop_);
        std::size_t at = 0;
        while (at < samples.size()) {
            std::size_t room = 0;
            const bool answered = WaitFor(
                [&] {
                    if (!Playing()) return true;
                    room = pa_stream_writable_size(stream_);
                    return room > 0;
                },
                kRoomLimitUs);
            // No room within the limit: the server stopped taking samples.
            if (!answered || !Playing() || room == static_cast<std::size_t>(-1)) return false;
            std::size_t n = std::min(room, samples.size() - at);
            n = n >= frame_ ? n - n % frame_ : std::min<std::size_t>(frame_, samples.size() - at);
            if (pa_stream_write(stream_, samples.data() + at, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) return false;
            at += n;
        }
        return true;
    }

    void Drop() override
    {
        LoopLock hold(loop_);
        if (Playing()) Settle(pa_stream_flush(stream_, WakeOnDone, loop_));
    }

    void Drain() override
    {
        LoopLock hold(loop_);
        if (Playing()) Settle(pa_stream_drain(stream_, WakeOnDone, loop_));
    }

private:
    bool Playing() const { return stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY; }

    // With the loop locked: waits until `done` holds, or `limitUs` has passed; whether it
    // holds.
    template <class Done>
    bool WaitFor(Done done, pa_usec_t limitUs)
    {
        if (done()) return true;
        Alarm alarm{loop_};
        pa_time_event* event = pa_context_rttime_new(context_, pa_rtclock_now() + limitUs, RingAlarm, &alarm);
        if (!event) return false;
        bool held = false;
        while (!(held = done()) && !alarm.rang) pa_threaded_mainloop_wait(loop_);
        pa_threaded_mainloop_get_api(loop_)->time_free(event);
        return held;
    }

    // With the loop locked: waits for an operation on the stream, within its limit.
    void Settle(pa_operation* operation)
    {
        if (!operation) return;
        WaitFor([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, kSettleLimitUs);
        if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }

    pa_threaded_mainloop* loop_ = nullptr;
    bool running_ = false;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::size_t frame_ = 1;
};

}  // namespace

std::unique_ptr<SoundSink> MakeServerSink() { return std::make_unique<PulseSink>(); }

}  // namespace win::mci::module
