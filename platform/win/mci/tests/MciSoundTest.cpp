// What a playing device hands on to the sound server, seen through a sink put in front of
// the output: the file's own samples, in order, from where the clock stands at each play;
// and a device whose server is missing, slow or gone keeps the time it keeps without one.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
using mcitest::Put16;
using mcitest::Put32;
using mcitest::PutTag;
using Clock = std::chrono::steady_clock;
using win::mci::PcmFormat;

// A stereo 16-bit WAVE file whose every frame tells its own number: the left sample holds
// it, the right one its complement. A "LIST" chunk stands between the format and the data.
Bytes NumberedWave(std::uint32_t rate, std::uint32_t frames)
{
    Bytes b;
    PutTag(b, "RIFF");
    Put32(b, 4 + 24 + 12 + 8 + frames * 4);
    PutTag(b, "WAVE");
    mcitest::PutPcmFormat(b, 2, rate, 16);
    PutTag(b, "LIST");
    Put32(b, 3);  // odd: padded to 4
    b.insert(b.end(), {'a', 'b', 'c', 0});
    PutTag(b, "data");
    Put32(b, frames * 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        Put16(b, i);
        Put16(b, ~i & 0xFFFF);
    }
    return b;
}

// What the sinks were told, in order, across every sink made.
struct Event {
    enum Kind { Open, Write, Drop, Drain } kind;
    PcmFormat format;
    Bytes bytes;
};

struct Recorder {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Event> events;
    int sinksMade = 0;
    // How the sinks behave.
    bool openFails = false;
    int writesBeforeFailure = -1;  // -1: never fails
    bool paced = true;             // a write takes as long as its samples play
    bool gateOpen = true;          // a closed gate holds every write
    int writesBeforeHold = -1;     // the gate closes after this many writes; -1: never
    bool blockedInWrite = false;

    void Add(Event e)
    {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(std::move(e));
        changed.notify_all();
    }

    // Waits until `done` holds of the events, at most `ms` milliseconds.
    template <class Pred>
    bool WaitFor(Pred done, int ms = 5000)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::milliseconds(ms), [&] { return done(events); });
    }
};

class RecordingSink final : public win::mci::SoundSink {
public:
    explicit RecordingSink(Recorder& r) : r_(r) {}

    bool Open(const PcmFormat& format) override
    {
        format_ = format;
        r_.Add({Event::Open, format, {}});
        return !r_.openFails;
    }

    bool Write(std::span<const std::uint8_t> samples) override
    {
        {
            std::unique_lock<std::mutex> hold(r_.lock);
            r_.blockedInWrite = !r_.gateOpen;
            r_.changed.notify_all();
            r_.changed.wait(hold, [&] { return r_.gateOpen; });
            r_.blockedInWrite = false;
            if (r_.writesBeforeFailure == 0) return false;
            if (r_.writesBeforeFailure > 0) --r_.writesBeforeFailure;
            if (r_.writesBeforeHold > 0 && --r_.writesBeforeHold == 0) r_.gateOpen = false;
        }
        r_.Add({Event::Write, format_, Bytes(samples.begin(), samples.end())});
        if (r_.paced)
            std::this_thread::sleep_for(std::chrono::microseconds(
                static_cast<std::uint64_t>(samples.size() / format_.FrameBytes()) * 1000000u / format_.rate));
        return true;
    }

    void Drop() override { r_.Add({Event::Drop, format_, {}}); }
    void Drain() override { r_.Add({Event::Drain, format_, {}}); }

private:
    Recorder& r_;
    PcmFormat format_;
};

// A run of samples handed on between two ends: a drop, a drain, or a new sink opened after
// the server went away in the middle of the run.
struct Played {
    Bytes bytes;
    Event::Kind end;
};

std::vector<Played> Runs(const std::vector<Event>& events)
{
    std::vector<Played> runs;
    Bytes current;
    for (const Event& e : events) {
        if (e.kind == Event::Write) current.insert(current.end(), e.bytes.begin(), e.bytes.end());
        if (e.kind == Event::Drop || e.kind == Event::Drain || (e.kind == Event::Open && !current.empty())) {
            runs.push_back({std::move(current), e.kind});
            current.clear();
        }
    }
    return runs;
}

int Ends(const std::vector<Event>& events)
{
    return static_cast<int>(std::count_if(events.begin(), events.end(), [](const Event& e) {
        return e.kind == Event::Drop || e.kind == Event::Drain;
    }));
}

class MciSoundTest : public ::testing::Test {
protected:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        if (msg == MM_MCINOTIFY) notices.push_back(Clock::now());
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

    void SetUp() override
    {
        notices.clear();
        hwnd = mcitest::NoticeWindow(u"MciSoundTestWindow", Proc);
        ASSERT_NE(nullptr, hwnd);
        previous = win::mci::SetSinkFactory([r = recorder] { return std::make_unique<RecordingSink>(*r); });
    }
    void TearDown() override
    {
        for (MCIDEVICEID id : opened) mciSendCommandW(id, MCI_CLOSE, 0, 0);
        {
            // A worker still holding a write lets go of it.
            std::lock_guard<std::mutex> hold(recorder->lock);
            recorder->gateOpen = true;
        }
        recorder->changed.notify_all();
        win::mci::SetSinkFactory(previous);
        DestroyWindow(hwnd);
    }

    std::u16string Write(const std::string& name, const Bytes& bytes)
    {
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
        return dir.wide(name);
    }

    MCIDEVICEID Open(const char16_t* type, const std::u16string& path)
    {
        MCI_OPEN_PARMSW open{};
        open.lpstrDeviceType = type;
        open.lpstrElementName = path.c_str();
        EXPECT_EQ(0u, mciSendCommandW(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)));
        if (open.wDeviceID) opened.push_back(open.wDeviceID);
        return open.wDeviceID;
    }

    static void SetSamples(MCIDEVICEID id)
    {
        MCI_SET_PARMS set{};
        set.dwTimeFormat = MCI_FORMAT_SAMPLES;
        ASSERT_EQ(0u, mciSendCommandW(id, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set)));
    }

    static DWORD_PTR Status(MCIDEVICEID id, DWORD item)
    {
        MCI_STATUS_PARMS status{};
        status.dwItem = item;
        EXPECT_EQ(0u, mciSendCommandW(id, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)));
        return status.dwReturn;
    }

    MCIERROR PlayNotify(MCIDEVICEID id)
    {
        MCI_PLAY_PARMS play{};
        play.dwCallback = reinterpret_cast<DWORD_PTR>(hwnd);
        return mciSendCommandW(id, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play));
    }

    static void Pump(int ms)
    {
        mcitest::PumpUntil([] { return !notices.empty(); }, ms);
    }

    void OpenGate()
    {
        {
            std::lock_guard<std::mutex> hold(recorder->lock);
            recorder->gateOpen = true;
        }
        recorder->changed.notify_all();
    }

    bool BlockedInWrite()
    {
        return recorder->WaitFor([&](const auto&) { return recorder->blockedInWrite; });
    }

    static inline std::vector<Clock::time_point> notices;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    win::mci::SinkFactory previous;
    qeltest::TempDir dir;
    HWND hwnd = nullptr;
    std::vector<MCIDEVICEID> opened;
};

// The frames [from, to) of NumberedWave as its data chunk holds them.
Bytes Frames(std::uint32_t from, std::uint32_t to)
{
    Bytes b;
    for (std::uint32_t i = from; i < to; ++i) {
        Put16(b, i);
        Put16(b, ~i & 0xFFFF);
    }
    return b;
}

TEST_F(MciSoundTest, TheWaveFramesGoOutInOrderFromWhereTheClockWasHeld)
{
    // Paused then resumed, or stopped then played again: either way the clock keeps its
    // position, and the samples start again from the frame it stands at.
    struct Case {
        const char* name;
        UINT halt;
        bool resume;
    } cases[] = {{"pause and resume", MCI_PAUSE, true}, {"stop and play", MCI_STOP, false}};
    constexpr std::uint32_t kRate = 8000, kFrames = 8000;  // 1 s
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->events.clear();
        const MCIDEVICEID id = Open(u"waveaudio", Write(std::string(c.name) + ".wav", NumberedWave(kRate, kFrames)));
        SetSamples(id);
        ASSERT_EQ(0u, PlayNotify(id));
        // Samples are on their way before the clock is held.
        ASSERT_TRUE(recorder->WaitFor([](const auto& ev) { return ev.size() >= 3; }));
        Sleep(60);
        ASSERT_EQ(0u, mciSendCommandW(id, c.halt, 0, 0));
        const auto held = static_cast<std::uint32_t>(Status(id, MCI_STATUS_POSITION));
        ASSERT_GT(held, 0u);
        ASSERT_LT(held, kFrames);
        ASSERT_TRUE(recorder->WaitFor([](const auto& ev) { return Ends(ev) == 1; }));
        Sleep(50);  // nothing more goes out while the clock is held
        {
            std::lock_guard<std::mutex> hold(recorder->lock);
            EXPECT_EQ(Event::Drop, recorder->events.back().kind);
        }

        if (c.resume)
            ASSERT_EQ(0u, mciSendCommandW(id, MCI_RESUME, 0, 0));
        else
            ASSERT_EQ(0u, PlayNotify(id));
        notices.clear();
        Pump(5000);
        EXPECT_EQ(1u, notices.size());
        ASSERT_TRUE(recorder->WaitFor([](const auto& ev) { return Ends(ev) == 2; }));

        std::lock_guard<std::mutex> hold(recorder->lock);
        const std::vector<Played> runs = Runs(recorder->events);
        ASSERT_EQ(2u, runs.size());
        // The first run is the file's frames from the first on, cut where the play was held.
        const Played& first = runs[0];
        ASSERT_FALSE(first.bytes.empty());
        ASSERT_EQ(0u, first.bytes.size() % 4);
        EXPECT_EQ(Frames(0, static_cast<std::uint32_t>(first.bytes.size() / 4)), first.bytes);
        EXPECT_EQ(Event::Drop, first.end);
        // The second run starts at the held frame and goes on to the end of the file.
        EXPECT_EQ(Frames(held, kFrames), runs[1].bytes);
        EXPECT_EQ(Event::Drain, runs[1].end);
        // The format the sink was opened for is the file's.
        EXPECT_EQ((PcmFormat{kRate, 2, 16}), recorder->events.front().format);
    }
}

TEST_F(MciSoundTest, MpegAudioGoesOutDecodedInOrderFromWhereTheClockWasHeld)
{
    // Noise, so that no stretch of the samples looks like another; what the ffmpeg tool
    // decodes the file to is what the device must hand on.
    const std::string mp3 = (dir / "a.mp3").string(), raw = (dir / "a.raw").string();
    ASSERT_EQ(0, std::system(("ffmpeg -nostdin -v error -y -f lavfi -i anoisesrc=d=1:r=22050:a=0.5:seed=7 "
                              "-c:a libmp3lame -b:a 64k '" + mp3 + "'").c_str()));
    ASSERT_EQ(0, std::system(("ffmpeg -nostdin -v error -y -i '" + mp3 + "' -f s16le -c:a pcm_s16le '" + raw + "'")
                                 .c_str()));
    std::ifstream in(raw, std::ios::binary);
    const Bytes decoded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(decoded.size(), 2u * 22050 / 4);
    std::ifstream file(mp3, std::ios::binary);
    const MCIDEVICEID id = Open(u"MPEGVideo", Write("b.mp3", Bytes((std::istreambuf_iterator<char>(file)),
                                                                   std::istreambuf_iterator<char>())));

    ASSERT_EQ(0u, PlayNotify(id));
    ASSERT_TRUE(recorder->WaitFor([](const auto& ev) { return ev.size() >= 3; }));
    Sleep(60);
    ASSERT_EQ(0u, mciSendCommandW(id, MCI_PAUSE, 0, 0));
    const auto heldMs = static_cast<std::uint32_t>(Status(id, MCI_STATUS_POSITION));
    ASSERT_TRUE(recorder->WaitFor([](const auto& ev) { return Ends(ev) == 1; }));
    ASSERT_EQ(0u, mciSendCommandW(id, MCI_RESUME, 0, 0));
    notices.clear();
    Pump(5000);
    EXPECT_EQ(1u, notices.size());
    ASSERT_TRUE(recorder->WaitFor([](const auto& ev) { return Ends(ev) == 2; }));

    std::lock_guard<std::mutex> hold(recorder->lock);
    EXPECT_EQ((PcmFormat{22050, 1, 16}), recorder->events.front().format);
    const std::vector<Played> runs = Runs(recorder->events);
    ASSERT_EQ(2u, runs.size());
    ASSERT_FALSE(runs[0].bytes.empty());
    ASSERT_LE(runs[0].bytes.size(), decoded.size());
    EXPECT_TRUE(std::equal(runs[0].bytes.begin(), runs[0].bytes.end(), decoded.begin()));
    EXPECT_EQ(Event::Drop, runs[0].end);
    // The position is told in milliseconds: the second run starts within one of them, at
    // a sample from which it is the rest of the decoded file.
    const Bytes& rest = runs[1].bytes;
    const std::int64_t expected = static_cast<std::int64_t>(heldMs) * 22050 / 1000;
    std::int64_t found = -1;
    for (std::int64_t at = std::max<std::int64_t>(0, expected - 23); at <= expected + 23; ++at) {
        const auto offset = static_cast<std::size_t>(at) * 2;
        if (offset <= decoded.size() && rest.size() == decoded.size() - offset &&
            std::equal(rest.begin(), rest.end(), decoded.begin() + static_cast<std::ptrdiff_t>(offset)))
            found = at;
    }
    EXPECT_NE(-1, found) << "held at " << heldMs << " ms; second run of " << rest.size() << " bytes";
    EXPECT_EQ(Event::Drain, runs[1].end);
}

TEST_F(MciSoundTest, APlayFromTheStartHandsOnTheWholeFileOnce)
{
    // A frame that is not whole at the end of the data is not played, and the chunk before
    // the data holds no samples.
    Bytes file = NumberedWave(8000, 400);
    ASSERT_EQ(0, std::memcmp(file.data() + 48, "data", 4));
    file[52] += 3;  // the data chunk ends in three bytes of a frame
    file.insert(file.end(), {0x11, 0x22, 0x33});
    const MCIDEVICEID id = Open(u"waveaudio", Write("a.wav", file));
    recorder->paced = false;
    ASSERT_EQ(0u, PlayNotify(id));
    ASSERT_TRUE(recorder->WaitFor([](const auto& ev) { return Ends(ev) == 1; }));
    Pump(5000);
    EXPECT_EQ(1u, notices.size());
    std::lock_guard<std::mutex> hold(recorder->lock);
    const std::vector<Played> runs = Runs(recorder->events);
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ(Frames(0, 400), runs[0].bytes);
    EXPECT_EQ(Event::Drain, runs[0].end);
}

TEST_F(MciSoundTest, AServerThatHoldsTheFirstWriteHoldsUpNoCommandAndTheNoticeNoLongerThanItsLimit)
{
    const MCIDEVICEID id = Open(u"waveaudio", Write("a.wav", NumberedWave(8000, 800)));  // 100 ms
    {
        std::lock_guard<std::mutex> hold(recorder->lock);
        recorder->gateOpen = false;
    }
    const auto played = Clock::now();
    ASSERT_EQ(0u, PlayNotify(id));
    ASSERT_TRUE(BlockedInWrite());
    // The commands answer at once while the worker waits on the server.
    const auto before = Clock::now();
    EXPECT_EQ(0u, mciSendCommandW(id, MCI_PAUSE, 0, 0));
    EXPECT_EQ(MCI_MODE_PAUSE, Status(id, MCI_STATUS_MODE));
    const auto resumed = Clock::now();
    EXPECT_EQ(0u, mciSendCommandW(id, MCI_RESUME, 0, 0));
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500));
    // The clock waits 2 s at most for the server to take the first samples, then counts
    // from the command.
    Pump(5000);
    ASSERT_EQ(1u, notices.size());
    EXPECT_GE(notices[0] - resumed, std::chrono::milliseconds(2000));
    EXPECT_LT(notices[0] - played, std::chrono::milliseconds(2500));
    // Closing does not wait for the worker either; the worker lets go when it can.
    const auto closing = Clock::now();
    EXPECT_EQ(0u, mciSendCommandW(id, MCI_CLOSE, 0, 0));
    EXPECT_LT(Clock::now() - closing, std::chrono::milliseconds(500));
    opened.clear();
}

TEST_F(MciSoundTest, WithoutAServerTheDeviceKeepsItsTimeInSilence)
{
    // No server answers, the server goes away after the first samples, or the desktop's
    // own sound server is asked where none runs: the clock, position and notice are those
    // of a device without sound.
    struct Case {
        const char* name;
        bool openFails;
        int writesBeforeFailure;
        bool realServer;
    } cases[] = {
        {"no server", true, -1, false},
        {"server gone", false, 1, false},
        {"desktop server not running", false, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->events.clear();
        recorder->openFails = c.openFails;
        recorder->writesBeforeFailure = c.writesBeforeFailure;
        std::optional<mcitest::NoSoundServer> noServer;
        if (c.realServer) {
            noServer.emplace(dir.path());
            win::mci::SetSinkFactory(nullptr);
        }
        const MCIDEVICEID id = Open(u"waveaudio", Write(std::string(c.name) + ".wav", NumberedWave(8000, 1600)));
        SetSamples(id);
        notices.clear();
        const auto played = Clock::now();
        ASSERT_EQ(0u, PlayNotify(id));
        EXPECT_EQ(MCI_MODE_PLAY, Status(id, MCI_STATUS_MODE));
        Pump(5000);
        ASSERT_EQ(1u, notices.size());
        // Given up before the limit of the wait for the first samples: the play counts
        // from its command.
        EXPECT_GE(notices[0] - played, std::chrono::milliseconds(200));
        EXPECT_LT(notices[0] - played, std::chrono::milliseconds(1500));
        EXPECT_EQ(MCI_MODE_STOP, Status(id, MCI_STATUS_MODE));
        EXPECT_EQ(1600u, Status(id, MCI_STATUS_POSITION));

        // The next play asks for a server again, from the start of the file.
        if (!c.realServer) {
            recorder->openFails = false;
            recorder->writesBeforeFailure = -1;
            recorder->paced = false;
            ASSERT_EQ(0u, PlayNotify(id));
            ASSERT_TRUE(recorder->WaitFor([](const auto& ev) { return Ends(ev) == 1; }));
            std::lock_guard<std::mutex> hold(recorder->lock);
            const auto opens = std::count_if(recorder->events.begin(), recorder->events.end(),
                                             [](const Event& e) { return e.kind == Event::Open; });
            EXPECT_EQ(2, opens);
            const std::vector<Played> runs = Runs(recorder->events);
            ASSERT_FALSE(runs.empty());
            EXPECT_EQ(Frames(0, 1600), runs.back().bytes);
            EXPECT_EQ(Event::Drain, runs.back().end);
            recorder->paced = true;
        }
        EXPECT_EQ(0u, mciSendCommandW(id, MCI_CLOSE, 0, 0));
        opened.clear();
    }
}

TEST_F(MciSoundTest, TheClockStartsWhenTheServerTakesThePlaysFirstSamples)
{
    // A server slow to take the first samples (a first connection, a device waking up):
    // until it takes them the position stays at the start and no end is told; from then on
    // the play has its whole length.
    const MCIDEVICEID id = Open(u"waveaudio", Write("a.wav", NumberedWave(8000, 1600)));  // 200 ms
    SetSamples(id);
    {
        std::lock_guard<std::mutex> hold(recorder->lock);
        recorder->gateOpen = false;
    }
    ASSERT_EQ(0u, PlayNotify(id));
    ASSERT_TRUE(BlockedInWrite());
    Pump(300);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(MCI_MODE_PLAY, Status(id, MCI_STATUS_MODE));
    EXPECT_EQ(0u, Status(id, MCI_STATUS_POSITION));

    const auto taken = Clock::now();
    OpenGate();
    Pump(5000);
    ASSERT_EQ(1u, notices.size());
    EXPECT_GE(notices[0] - taken, std::chrono::milliseconds(200));
    EXPECT_LT(notices[0] - taken, std::chrono::milliseconds(1500));
    EXPECT_EQ(1600u, Status(id, MCI_STATUS_POSITION));
    ASSERT_TRUE(recorder->WaitFor([](const auto& ev) { return Ends(ev) == 1; }));
    std::lock_guard<std::mutex> hold(recorder->lock);
    const std::vector<Played> runs = Runs(recorder->events);
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ(Frames(0, 1600), runs[0].bytes);
    EXPECT_EQ(Event::Drain, runs[0].end);
}

TEST_F(MciSoundTest, ADeviceClosedAtItsNoticeHandsOnTheRestAndLetsItPlayOut)
{
    // The server takes the first samples, then makes no room for a while: the clock, once
    // started, does not wait for it, and the end is told while samples are still to go.
    // The device closed then lets its worker hand them on and drain.
    const MCIDEVICEID id = Open(u"waveaudio", Write("a.wav", NumberedWave(8000, 1600)));  // 200 ms
    recorder->writesBeforeHold = 1;
    ASSERT_EQ(0u, PlayNotify(id));
    Pump(5000);
    ASSERT_EQ(1u, notices.size());
    ASSERT_TRUE(BlockedInWrite());
    EXPECT_EQ(0u, mciSendCommandW(id, MCI_CLOSE, 0, 0));
    opened.clear();
    OpenGate();
    ASSERT_TRUE(recorder->WaitFor([](const auto& ev) { return Ends(ev) == 1; }));
    std::lock_guard<std::mutex> hold(recorder->lock);
    const std::vector<Played> runs = Runs(recorder->events);
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ(Frames(0, 1600), runs[0].bytes);
    EXPECT_EQ(Event::Drain, runs[0].end);
}

TEST_F(MciSoundTest, APlayCutShortBeforeItsEndIsSilencedAtOnce)
{
    // Whatever ends a play before its end drops what the server holds of it and hands on
    // nothing more of it.
    struct Case {
        const char* name;
        UINT command;
    } cases[] = {{"pause", MCI_PAUSE}, {"stop", MCI_STOP}, {"close", MCI_CLOSE}, {"play again", MCI_PLAY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> hold(recorder->lock);
            recorder->events.clear();
            recorder->writesBeforeHold = 1;
        }
        const MCIDEVICEID id =
            Open(u"waveaudio", Write(std::string(c.name) + ".wav", NumberedWave(8000, 8000)));  // 1 s
        ASSERT_EQ(0u, PlayNotify(id));
        ASSERT_TRUE(BlockedInWrite());
        if (c.command == MCI_PLAY)
            ASSERT_EQ(0u, PlayNotify(id));
        else
            ASSERT_EQ(0u, mciSendCommandW(id, c.command, 0, 0));
        OpenGate();
        ASSERT_TRUE(recorder->WaitFor([](const auto& ev) { return Ends(ev) >= 1; }));
        {
            std::lock_guard<std::mutex> hold(recorder->lock);
            const std::vector<Played> runs = Runs(recorder->events);
            ASSERT_FALSE(runs.empty());
            // The piece taken, and the one the server held back when the play ended.
            EXPECT_EQ(Frames(0, 320), runs[0].bytes);
            EXPECT_EQ(Event::Drop, runs[0].end);
        }
        // The next case starts once the worker is done with this one: a second play, once
        // under way, is cut short in turn by the close.
        if (c.command == MCI_PLAY) {
            ASSERT_TRUE(recorder->WaitFor([](const auto& ev) { return ev.back().kind == Event::Write; }));
        }
        mciSendCommandW(id, MCI_CLOSE, 0, 0);
        const int ends = c.command == MCI_PLAY ? 2 : 1;
        ASSERT_TRUE(recorder->WaitFor([&](const auto& ev) { return Ends(ev) == ends; }));
    }
}

TEST_F(MciSoundTest, TheWorkersAreWaitedForUntilEachEndsOrWaitsForItsDevice)
{
    // A worker that the server holds is waited for, no longer than the bound, also once its
    // device has closed; let go, it ends, and the wait with it.
    const MCIDEVICEID held = Open(u"waveaudio", Write("held.wav", NumberedWave(8000, 8000)));  // 1 s
    {
        std::lock_guard<std::mutex> hold(recorder->lock);
        recorder->gateOpen = false;
    }
    ASSERT_EQ(0u, PlayNotify(held));
    ASSERT_TRUE(BlockedInWrite());
    const auto asked = Clock::now();
    EXPECT_FALSE(win::mci::WaitForSoundWorkers(std::chrono::milliseconds(100)));
    EXPECT_GE(Clock::now() - asked, std::chrono::milliseconds(100));
    EXPECT_EQ(0u, mciSendCommandW(held, MCI_CLOSE, 0, 0));
    EXPECT_FALSE(win::mci::WaitForSoundWorkers(std::chrono::milliseconds(100)));
    const auto released = Clock::now();
    OpenGate();
    EXPECT_TRUE(win::mci::WaitForSoundWorkers(std::chrono::seconds(5)));
    EXPECT_LT(Clock::now() - released, std::chrono::milliseconds(1000));
    {
        std::lock_guard<std::mutex> hold(recorder->lock);
        EXPECT_EQ(1, Ends(recorder->events));
        recorder->events.clear();
    }

    // A device still open after its play to the end: its worker, done with the play, waits
    // for the device's next command and is not waited for.
    const MCIDEVICEID kept = Open(u"waveaudio", Write("kept.wav", NumberedWave(8000, 800)));
    recorder->paced = false;
    ASSERT_EQ(0u, PlayNotify(kept));
    Pump(5000);
    ASSERT_EQ(1u, notices.size());
    EXPECT_TRUE(win::mci::WaitForSoundWorkers(std::chrono::seconds(5)));
    std::lock_guard<std::mutex> hold(recorder->lock);
    EXPECT_EQ(Event::Drain, recorder->events.back().kind);
}

TEST_F(MciSoundTest, WaveSamplesAServerCannotTakeAsTheyAreAreTimedButNotHanded)
{
    // 12-bit samples in 2-byte frames: the device plays them for their length, silently.
    Bytes b = NumberedWave(8000, 800);
    b[34] = 12;  // bits per sample
    b[32] = 2;   // block alignment
    b[22] = 1;   // channels
    const MCIDEVICEID id = Open(u"waveaudio", Write("a.wav", b));
    ASSERT_EQ(0u, PlayNotify(id));
    Pump(5000);
    EXPECT_EQ(1u, notices.size());
    std::lock_guard<std::mutex> hold(recorder->lock);
    EXPECT_TRUE(recorder->events.empty());
}

}  // namespace
