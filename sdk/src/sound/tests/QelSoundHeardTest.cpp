// The sound component's voice comments as a listener hears them: a sound server of the
// test's own whose sink is recorded. An MP3 voice comment (the demo's tone) and a 2-bit
// ADPCM one are heard at their frequency for their length through IQelSound, and Pause and
// Stop silence them.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../tests/SdkTestSupport.h"
#include "FffSynth.h"
#include "QelError.h"
#include "NoticeWindow.h"
#include "QelSound.h"
#include "SoundComponentTest.h"
#include "SoundServer.h"
#include "SpanG726.h"
#include "imagefile/ImgFile.h"
#include "testing/support.h"
#include "win/window.h"

namespace heardsound {

using sdktest::Bytes;
using Clock = std::chrono::steady_clock;
using mcitest::Heard;

// A sine at 8000 samples a second as a camera's 2-bit ADPCM voice comment: encoded by an
// independent G.726 codec at 16 kbit/s, four codes to a byte, the first in the top bits.
Bytes AdpcmTone(double hz, std::size_t samples)
{
    std::vector<std::int16_t> pcm(samples);
    for (std::size_t i = 0; i < samples; ++i)
        pcm[i] = static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * M_PI * hz * static_cast<double>(i) / 8000)));
    return g726test::Pack(g726test::SpanCodec().Encode(pcm));
}

class QelSoundHeardTest : public soundtest::SoundComponentTest {
protected:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        if (msg == MM_MCINOTIFY) ++notices;
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

    void SetUp() override
    {
        ASSERT_TRUE(server.Started()) << server.Failure();
        notices = 0;
        owner = mcitest::NoticeWindow(u"SoundHeardTestWindow", Proc);
        SoundComponentTest::SetUp();
        Sound().SetOwnerHwnd(reinterpret_cast<LONG_PTR>(owner));
    }

    void TearDown() override
    {
        SoundComponentTest::TearDown();
        if (owner) DestroyWindow(owner);
    }

    static void Pump(int ms, bool untilNotice = false)
    {
        mcitest::PumpUntil([&] { return untilNotice && notices > 0; }, ms);
    }

    static inline int notices = 0;
    mcitest::SoundServer server;
    HWND owner = nullptr;
};

TEST_F(QelSoundHeardTest, AVoiceCommentOfEitherFormatIsHeard)
{
    struct Case {
        const char* name;
        LONG format;
        Bytes sound;
        double hz;
        double ms;
    } cases[] = {
        // The demo's tone: 20 frames of 1152 samples at 44.1 kHz.
        {"MP3", qelsdk::SOUND_MP3, fffsynth::ToneMp3(20), fffsynth::kToneMp3Hz, 20 * 1152 * 1000.0 / 44100},
        // 4 samples a byte at 8000 Hz.
        {"ADPCM", qelsdk::SOUND_ADPCM2, AdpcmTone(500, 4000), 500, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewImage(c.format, c.sound);
        mcitest::Recorder recorder;
        ASSERT_TRUE(recorder.Start());
        notices = 0;
        ASSERT_EQ(QERR_OK, Call(&CQelSound::Play));
        Pump(5000, true);
        EXPECT_EQ(1, notices);
        Pump(400);
        const Heard heard = recorder.Stop();
        const auto stretches = heard.Stretches();
        ASSERT_EQ(1u, stretches.size()) << heard.Describe();
        EXPECT_NEAR(c.ms, stretches[0].soundMs, 40) << heard.Describe();
        EXPECT_TRUE(mcitest::NearHz(heard.Frequency(stretches[0]), c.hz));
        EXPECT_EQ(QERR_OK, Call(&CQelSound::Stop));
    }
}

TEST_F(QelSoundHeardTest, PauseAndStopSilenceTheVoiceComment)
{
    // About 2 s of the demo's tone: paused after 400 ms for 500 ms, resumed, stopped 400 ms
    // later. Two stretches are heard, and nothing after the stop.
    NewImage(qelsdk::SOUND_MP3, fffsynth::ToneMp3(80));
    mcitest::Recorder recorder;
    ASSERT_TRUE(recorder.Start());
    auto since = [](Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); };
    const auto played = Clock::now();
    ASSERT_EQ(QERR_OK, Call(&CQelSound::Play));
    Pump(400);
    ASSERT_EQ(QERR_OK, Call(&CQelSound::Pause));
    const double firstMs = since(played);
    const auto paused = Clock::now();
    Pump(500);
    ASSERT_EQ(QERR_OK, Call(&CQelSound::Resume));
    const double silentMs = since(paused);
    const auto resumed = Clock::now();
    Pump(400);
    ASSERT_EQ(QERR_OK, Call(&CQelSound::Stop));
    const double secondMs = since(resumed);
    Pump(1000);
    EXPECT_EQ(0, notices);
    const Heard heard = recorder.Stop();
    const auto stretches = heard.Stretches();
    ASSERT_EQ(2u, stretches.size()) << heard.Describe();
    // Each stretch ends where the clock was held: what the server still held is dropped.
    EXPECT_NEAR(firstMs, stretches[0].soundMs, 90) << heard.Describe();
    EXPECT_NEAR(secondMs, stretches[1].soundMs, 90) << heard.Describe();
    EXPECT_NEAR(silentMs, stretches[1].fromMs - stretches[0].toMs, 150) << heard.Describe();
    for (const Heard::Stretch& s : stretches) EXPECT_TRUE(mcitest::NearHz(heard.Frequency(s), fffsynth::kToneMp3Hz));
    EXPECT_GT(heard.samples.size() * 1000.0 / Heard::kRate - stretches[1].toMs, 800) << heard.Describe();
}

}  // namespace heardsound
