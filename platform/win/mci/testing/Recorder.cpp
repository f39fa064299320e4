// What the server's monitor records, and what is heard in it: apart from the server itself,
// so that a program that only starts a server links no client library of the server's.
#include <pulse/simple.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "SoundServer.h"

namespace mcitest {

using Clock = std::chrono::steady_clock;

// ---- what was heard --------------------------------------------------------------------------

namespace {

// A level above a thirtieth of full scale is sound.
constexpr double kLevel = 32768.0 / 30;

bool Sound(const std::int16_t* samples, std::size_t n)
{
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += double(samples[i]) * samples[i];
    return n > 0 && std::sqrt(sum / n) > kLevel;
}

}  // namespace

std::vector<Heard::Stretch> Heard::Stretches() const
{
    constexpr std::size_t kWindow = kRate / 100;
    constexpr std::size_t kBridge = 30;  // windows of silence that do not part two stretches
    std::vector<Stretch> stretches;
    std::size_t quiet = kBridge;
    for (std::size_t w = 0; (w + 1) * kWindow <= samples.size(); ++w) {
        const bool sound = Sound(samples.data() + w * kWindow, kWindow);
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
    sounded_ = false;
    heard_.samples.clear();
    thread_ = std::thread([this, stream] {
        std::vector<std::int16_t> piece(Heard::kRate / 100);
        while (!stop_) {
            int error = 0;
            if (pa_simple_read(stream, piece.data(), piece.size() * sizeof piece[0], &error) < 0) return;
            // What the monitor gave before the recording was taken to start is not kept.
            if (flowing_) {
                heard_.samples.insert(heard_.samples.end(), piece.begin(), piece.end());
                if (Sound(piece.data(), piece.size())) sounded_ = true;
            }
            flowing_ = true;
        }
    });
    // An idle sink can sleep for a second or two before it sees a recorder: the recording
    // starts once samples come as they are played.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!flowing_ && Clock::now() < deadline) usleep(2000);
    return flowing_;
}

bool Recorder::WaitForSound(int ms) const
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!sounded_ && Clock::now() < deadline) usleep(2000);
    return sounded_;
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
