// What a playing device sounds like on a real sound server: a server of the test's own
// (PulseAudio with a null sink) whose monitor is recorded. WAVE samples of each size and
// MPEG audio are heard at their frequency for their length, a pause or a stop silences
// them, a server that stops answering holds the device's worker no longer than its limits,
// while the clock and the notice go on, and a play that a server is slow to start is heard
// whole, its clock starting when the server takes its first samples.
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MciSound.h"
#include "NoticeWindow.h"
#include "SoundServer.h"
#include "WaveBytes.h"
#include "testing/support.h"
#include "win/mci.h"
#include "win/sync.h"
#include "win/window.h"

namespace {

using mcitest::Bytes;
using mcitest::Heard;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// A PCM WAVE file of a sine at half of full scale, the same in every channel.
Bytes ToneWave(std::uint16_t bits, std::uint32_t rate, std::uint16_t channels, double hz, std::uint32_t ms)
{
    const std::uint32_t frames = rate * ms / 1000, align = channels * (bits / 8u);
    Bytes b = mcitest::PcmWaveHead(channels, rate, bits, frames * align);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double v = 0.5 * std::sin(2 * M_PI * hz * i / rate);
        for (std::uint16_t c = 0; c < channels; ++c) {
            if (bits == 8) {
                b.push_back(static_cast<std::uint8_t>(128 + std::lround(v * 127)));  // unsigned
                continue;
            }
            const auto full = static_cast<double>((1ull << (bits - 1)) - 1);
            const auto sample = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * full)));
            for (unsigned byte = 0; byte < bits / 8u; ++byte) b.push_back(static_cast<std::uint8_t>(sample >> (8 * byte)));
        }
    }
    return b;
}

// What the real output was asked and answered, seen from a sink wrapped around it.
struct Watch {
    std::mutex lock;
    std::condition_variable changed;
    int opened = 0;
    int openFailed = 0;
    int written = 0;
    int writeFailed = 0;
    int dropped = 0;
    int drained = 0;
    int released = 0;
    Clock::time_point lastChange{};
    Clock::time_point firstWrite{};  // when the server took the first samples
    const Clock::time_point start = Clock::now();
    std::string log;

    void Note(int Watch::*what, const char* name)
    {
        std::lock_guard<std::mutex> hold(lock);
        ++(this->*what);
        lastChange = Clock::now();
        if (what == &Watch::written && written == 1) firstWrite = lastChange;
        // The story of the sinks, for a failure's message.
        if (what != &Watch::written || written == 1)
            log += " " + std::string(name) + " at " +
                   std::to_string(std::chrono::duration_cast<Ms>(lastChange - start).count()) + " ms;";
        changed.notify_all();
    }
    std::string Log()
    {
        std::lock_guard<std::mutex> hold(lock);
        return log + " " + std::to_string(written) + " pieces written";
    }
    int Count(int Watch::*what)
    {
        std::lock_guard<std::mutex> hold(lock);
        return this->*what;
    }
    Clock::time_point LastChange()
    {
        std::lock_guard<std::mutex> hold(lock);
        return lastChange;
    }
    Clock::time_point FirstWrite()
    {
        std::lock_guard<std::mutex> hold(lock);
        return firstWrite;
    }
};

class WatchedSink final : public win::mci::SoundSink {
public:
    WatchedSink(std::unique_ptr<win::mci::SoundSink> real, std::shared_ptr<Watch> watch)
        : real_(std::move(real)), watch_(std::move(watch))
    {
    }
    ~WatchedSink() override
    {
        real_.reset();
        watch_->Note(&Watch::released, "released");
    }
    bool Open(const win::mci::PcmFormat& format) override
    {
        const bool ok = real_ && real_->Open(format);
        watch_->Note(ok ? &Watch::opened : &Watch::openFailed, ok ? "opened" : "open failed");
        return ok;
    }
    bool Write(std::span<const std::uint8_t> samples) override
    {
        const bool ok = real_->Write(samples);
        watch_->Note(ok ? &Watch::written : &Watch::writeFailed, ok ? "first write" : "write failed");
        return ok;
    }
    void Drop() override
    {
        real_->Drop();
        watch_->Note(&Watch::dropped, "dropped");
    }
    void Drain() override
    {
        real_->Drain();
        watch_->Note(&Watch::drained, "drained");
    }

private:
    std::unique_ptr<win::mci::SoundSink> real_;
    std::shared_ptr<Watch> watch_;
};

class MciHeardTest : public ::testing::Test {
protected:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        if (msg == MM_MCINOTIFY) notices.push_back(Clock::now());
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

    void SetUp() override
    {
        // A machine whose server cannot start fails here: the sound is never taken as
        // heard without hearing it.
        ASSERT_TRUE(server.Started()) << server.Failure();
        notices.clear();
        hwnd = mcitest::NoticeWindow(u"MciHeardTestWindow", Proc);
        ASSERT_NE(nullptr, hwnd);
        previous = win::mci::SetSinkFactory(nullptr);  // the desktop's server: the test's own
    }

    void TearDown() override
    {
        server.Continue();
        for (MCIDEVICEID id : opened) mciSendCommandW(id, MCI_CLOSE, 0, 0);
        win::mci::SetSinkFactory(previous);
        if (hwnd) DestroyWindow(hwnd);
    }

    MCIDEVICEID Open(const char16_t* type, const std::string& name, const Bytes& bytes)
    {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const std::u16string path = dir.wide(name);
        MCI_OPEN_PARMSW open{};
        open.lpstrDeviceType = type;
        open.lpstrElementName = path.c_str();
        EXPECT_EQ(0u, mciSendCommandW(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)));
        if (open.wDeviceID) opened.push_back(open.wDeviceID);
        return open.wDeviceID;
    }

    MCIERROR PlayNotify(MCIDEVICEID id)
    {
        notices.clear();
        MCI_PLAY_PARMS play{};
        play.dwCallback = reinterpret_cast<DWORD_PTR>(hwnd);
        return mciSendCommandW(id, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play));
    }

    // Runs the loop for `ms`, or until the end of a play is told when `untilNotice`.
    static void Pump(int ms, bool untilNotice = false)
    {
        mcitest::PumpUntil([&] { return untilNotice && !notices.empty(); }, ms);
    }

    // Stops the server, and waits until the system shows it stopped.
    ::testing::AssertionResult FreezeServer()
    {
        server.Freeze();
        const auto deadline = Clock::now() + Ms(2000);
        while (server.State() != 'T' && Clock::now() < deadline) Sleep(1);
        if (server.State() == 'T') return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the server is in state " << server.State() << ", not stopped";
    }

    // The desktop's server, seen through a watched sink.
    static void WatchTheServer(const std::shared_ptr<Watch>& watch)
    {
        win::mci::SetSinkFactory([watch] { return std::make_unique<WatchedSink>(win::mci::OpenServerSink(), watch); });
    }

    // Records while the device plays its file to the end, and a little after.
    Heard PlayHeard(MCIDEVICEID id)
    {
        mcitest::Recorder recorder;
        EXPECT_TRUE(recorder.Start());
        Pump(100);
        EXPECT_EQ(0u, PlayNotify(id));
        Pump(5000, true);
        EXPECT_EQ(1u, notices.size());
        Pump(400);
        return recorder.Stop();
    }

    static inline std::vector<Clock::time_point> notices;
    mcitest::SoundServer server;
    qeltest::TempDir dir;
    HWND hwnd = nullptr;
    std::vector<MCIDEVICEID> opened;
    win::mci::SinkFactory previous;
};

TEST_F(MciHeardTest, WaveSamplesOfEachSizeAreHeardAtTheirFrequencyForTheirLength)
{
    // A frequency of each case's own, so that what is heard is that file's.
    struct Case {
        std::uint16_t bits;
        std::uint32_t rate;
        std::uint16_t channels;
        double hz;
    } cases[] = {{8, 8000, 1, 300}, {16, 22050, 2, 440}, {24, 44100, 1, 550}, {32, 48000, 1, 660}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits");
        const MCIDEVICEID id = Open(u"waveaudio", std::to_string(c.bits) + ".wav", ToneWave(c.bits, c.rate, c.channels, c.hz, 400));
        const Heard heard = PlayHeard(id);
        const auto stretches = heard.Stretches();
        ASSERT_EQ(1u, stretches.size()) << heard.Describe();
        EXPECT_NEAR(400, stretches[0].soundMs, 30) << heard.Describe();
        EXPECT_TRUE(mcitest::NearHz(heard.Frequency(stretches[0]), c.hz));
    }
}

TEST_F(MciHeardTest, MpegAudioIsHeardDecoded)
{
    // FFmpeg's own encoder makes the tone: an MP3 as a recorder of voice comments writes it.
    const std::string mp3 = (dir / "tone.mp3").string();
    ASSERT_EQ(0, std::system(("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=700:duration=0.5:sample_rate=44100 "
                              "-c:a libmp3lame -b:a 128k '" + mp3 + "'").c_str()));
    std::ifstream in(mp3, std::ios::binary);
    const MCIDEVICEID id = Open(u"MPEGVideo", "voice.mp3", Bytes(std::istreambuf_iterator<char>(in), {}));
    const Heard heard = PlayHeard(id);
    const auto stretches = heard.Stretches();
    ASSERT_EQ(1u, stretches.size()) << heard.Describe();
    EXPECT_NEAR(500, stretches[0].soundMs, 40) << heard.Describe();
    EXPECT_TRUE(mcitest::NearHz(heard.Frequency(stretches[0]), 700));
}

TEST_F(MciHeardTest, PauseAndStopSilenceThePlay)
{
    // 1.2 s of tone, held after about 400 ms: a pause is silent until the play resumes and
    // the rest is heard; after a stop nothing more is heard. What the server still held
    // when the play was held is dropped: the sound stops where the clock stood, and goes on
    // from there.
    for (const bool pause : {true, false}) {
        SCOPED_TRACE(pause ? "pause" : "stop");
        const MCIDEVICEID id = Open(u"waveaudio", pause ? "pause.wav" : "stop.wav", ToneWave(16, 44100, 1, 440, 1200));
        mcitest::Recorder recorder;
        ASSERT_TRUE(recorder.Start());
        Pump(100);
        ASSERT_EQ(0u, PlayNotify(id));
        Pump(400);
        ASSERT_EQ(0u, mciSendCommandW(id, pause ? MCI_PAUSE : MCI_STOP, 0, 0));
        const auto held = Clock::now();
        MCI_STATUS_PARMS status{};
        status.dwItem = MCI_STATUS_POSITION;
        ASSERT_EQ(0u, mciSendCommandW(id, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)));
        const auto heldAtMs = static_cast<double>(status.dwReturn);
        Pump(600);
        double silentMs = 0;
        if (pause) {
            ASSERT_EQ(0u, mciSendCommandW(id, MCI_RESUME, 0, 0));
            silentMs = std::chrono::duration<double, std::milli>(Clock::now() - held).count();
            Pump(5000, true);
            EXPECT_EQ(1u, notices.size());
        }
        Pump(500);
        const Heard heard = recorder.Stop();
        const auto stretches = heard.Stretches();
        ASSERT_EQ(pause ? 2u : 1u, stretches.size()) << heard.Describe();
        EXPECT_GT(stretches[0].soundMs, heldAtMs - 150) << heard.Describe();
        EXPECT_LT(stretches[0].soundMs, heldAtMs + 60) << heard.Describe();
        EXPECT_TRUE(mcitest::NearHz(heard.Frequency(stretches[0]), 440));
        if (pause) {
            EXPECT_NEAR(silentMs, stretches[1].fromMs - stretches[0].toMs, 150) << heard.Describe();
            EXPECT_NEAR(1200 - heldAtMs, stretches[1].soundMs, 60) << heard.Describe();
            EXPECT_TRUE(mcitest::NearHz(heard.Frequency(stretches[1]), 440));
        }
    }
}

TEST_F(MciHeardTest, AServerThatStopsAnsweringHoldsTheWorkerNoLongerThanItsLimits)
{
    auto watch = std::make_shared<Watch>();
    WatchTheServer(watch);
    const MCIDEVICEID id = Open(u"waveaudio", "a.wav", ToneWave(16, 44100, 1, 440, 1500));

    // The server stops reading in the middle of the play: the clock, started when the
    // server took the first samples, ends the play on time, and the worker lets the server
    // go within the limit of its wait for room (2 s).
    const auto played = Clock::now();
    ASSERT_EQ(0u, PlayNotify(id));
    ASSERT_TRUE(mcitest::PumpUntil([&] { return watch->Count(&Watch::written) >= 5; }, 5000)) << watch->Log();
    ASSERT_TRUE(FreezeServer());
    const auto frozen = Clock::now();
    SCOPED_TRACE("server stopped at " +
                 std::to_string(std::chrono::duration_cast<Ms>(frozen - watch->start).count()) + " ms");
    Pump(5000, true);
    ASSERT_EQ(1u, notices.size());
    EXPECT_GE(notices[0] - played, Ms(1500));
    EXPECT_LT(notices[0] - watch->FirstWrite(), Ms(2200));
    EXPECT_TRUE(mcitest::PumpUntil([&] { return watch->Count(&Watch::released) == 1; }, 6000))
        << "the worker still waits on the stopped server:" << watch->Log();
    EXPECT_EQ(1, watch->Count(&Watch::writeFailed));
    EXPECT_LT(watch->LastChange() - frozen, Ms(3500));

    // A server that accepts the connection and never answers: given up within the limit
    // of the wait for an answer (3 s); the play goes on in silence.
    const auto again = Clock::now();
    ASSERT_EQ(0u, PlayNotify(id));
    EXPECT_TRUE(mcitest::PumpUntil([&] { return watch->Count(&Watch::openFailed) == 1; }, 8000))
        << "the worker still waits for the stopped server's answer:" << watch->Log();
    EXPECT_LT(watch->LastChange() - again, Ms(4500));
    Pump(3000, true);
    EXPECT_EQ(1u, notices.size());

    // Once the server answers again, the next play is heard.
    server.Continue();
    const Heard heard = PlayHeard(id);
    const auto stretches = heard.Stretches();
    ASSERT_EQ(1u, stretches.size()) << heard.Describe();
    EXPECT_NEAR(1500, stretches[0].soundMs, 40) << heard.Describe();
    EXPECT_EQ(2, watch->Count(&Watch::opened));
}

TEST_F(MciHeardTest, APlayTheServerIsSlowToStartIsHeardWholeWhenClosedAtItsNotice)
{
    // The server is held (stopped) across the start of the play, as a server is that wakes
    // its output or makes a first connection on a busy machine, and the device is closed as
    // soon as its end is told, as the sound component's host does. The whole tone is heard,
    // and its end is not told before it has had its length from when the server took its
    // first samples.
    constexpr std::uint32_t kToneMs = 600;
    const int held[] = {500, 1000};
    mcitest::Recorder recorder;
    ASSERT_TRUE(recorder.Start());
    std::string story;
    for (const int heldMs : held) {
        SCOPED_TRACE("held for " + std::to_string(heldMs) + " ms");
        auto watch = std::make_shared<Watch>();
        WatchTheServer(watch);
        const MCIDEVICEID id =
            Open(u"waveaudio", std::to_string(heldMs) + ".wav", ToneWave(16, 44100, 1, 440, kToneMs));
        Pump(100);
        ASSERT_TRUE(FreezeServer());
        ASSERT_EQ(0u, PlayNotify(id));
        Pump(heldMs);
        server.Continue();
        Pump(5000, true);
        ASSERT_EQ(1u, notices.size()) << watch->Log();
        EXPECT_EQ(0u, mciSendCommandW(id, MCI_CLOSE, 0, 0));
        EXPECT_GE(notices[0] - watch->FirstWrite(), Ms(kToneMs)) << watch->Log();
        story += " held for " + std::to_string(heldMs) + " ms:" + watch->Log();
        Pump(400);
    }
    const Heard heard = recorder.Stop();
    const auto stretches = heard.Stretches();
    ASSERT_EQ(std::size(held), stretches.size()) << heard.Describe() << story;
    for (const auto& stretch : stretches) {
        EXPECT_NEAR(kToneMs, stretch.soundMs, 40) << heard.Describe() << story;
        EXPECT_TRUE(mcitest::NearHz(heard.Frequency(stretch), 440));
    }
}

TEST_F(MciHeardTest, AProgramThatQuitsAtTheNoticeIsHeardToTheEnd)
{
    // A host that closes the device when its end is told and quits at once, while the
    // server, held for a while in the middle of the play, has not played all of it yet:
    // the rest is still heard, the exit waiting for the worker to hand it on and let the
    // server play it out.
    constexpr std::uint32_t kToneMs = 800;
    const Bytes tone = ToneWave(16, 44100, 1, 440, kToneMs);
    const std::string file = (dir / "tone.wav").string();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(tone.data()), static_cast<std::streamsize>(tone.size()));
    mcitest::Recorder recorder;
    ASSERT_TRUE(recorder.Start());
    auto host = std::async(std::launch::async,
                           [&] { return qeltest::RunCapturing("mci_play_and_quit", {file}, dir / "said.txt"); });
    const bool sounded = recorder.WaitForSound(10000);
    if (sounded) {
        Sleep(100);
        EXPECT_TRUE(FreezeServer());
        Sleep(500);
        server.Continue();
    }
    const qeltest::ProgramRun run = host.get();
    Pump(400);
    const Heard heard = recorder.Stop();
    ASSERT_TRUE(sounded) << heard.Describe() << run.errors;
    EXPECT_EQ(0, run.exitCode) << run.errors;
    EXPECT_EQ("", run.errors);
    double soundMs = 0;
    for (const auto& stretch : heard.Stretches()) soundMs += stretch.soundMs;
    EXPECT_NEAR(kToneMs, soundMs, 40) << heard.Describe();
}

}  // namespace
