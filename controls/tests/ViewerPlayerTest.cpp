// The viewer's sequence player on the test's clock: the play timer's period from the
// sequence's frequency and its adaptation to the rate reached, the play modes and the loop,
// the trackbar, the single table update when playback stops or a drag ends, the player's
// windows coming and going with the sequence, and the voice annotation.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "FffSynth.h"
#include "FrameRateMeter.h"
#include "QELSDK.h"
#include "QelGraphics.h"
#include "QelTables.h"
#include "StripButton.h"
#include "ViewerTestAccess.h"
#include "ViewerTesting.h"
#include "com/bstr.h"
#include "com/combase.h"
#include "testing/support.h"
#include "win/commctrl.h"
#include "win/mci.h"
#include "win/module.h"
#include "win/sync.h"
#include "win/uiscript.h"
#include "win/window.h"

// The program's resources: the player's strip, as the control module has it (the tests run
// the viewer's code of this program, which finds its strip in the program).
extern "C" __attribute__((visibility("default"))) const QEL_RESOURCE_ENTRY* QelResourceTable(UINT* count)
{
    static const std::vector<BYTE>& strip = qelviewer::PlayerStripBytes();
    static const QEL_RESOURCE_ENTRY entries[] = {
        {2 /* RT_BITMAP */, qelviewer::kPlayerStripResource, strip.data(), static_cast<DWORD>(strip.size())},
    };
    *count = static_cast<UINT>(std::size(entries));
    return entries;
}

namespace {

using A = ViewerTestAccess;

// ---- the frame-rate meter and the period ------------------------------------------------------

TEST(FrameRateMeterTest, RateIsFramesOverTheTimeSinceStartOnTheCounter)
{
    win::ui::FakeClock clock;
    qelviewer::CFrameRateMeter meter;
    EXPECT_EQ(meter.Rate(), 0.0f);  // not started
    meter.Start();
    EXPECT_EQ(meter.Rate(), 0.0f);  // no time passed: no rate, and no division by it
    clock.advance(100);
    EXPECT_EQ(meter.Rate(), 20.0f);  // the second frame in 100 ms
    meter.Start();
    clock.advance(50);
    EXPECT_EQ(meter.Rate(), 20.0f);
    // Far past the 32 bits of a nanosecond counter (about 4.3 s).
    meter.Start();
    clock.advance(10000);
    EXPECT_FLOAT_EQ(meter.Rate(), 0.1f);
}

TEST(FrameRateMeterTest, IntervalAdaptsOutsideTheDeadBand)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float rate, target;
        LONG interval, expected;
        bool restart;
    };
    const Case cases[] = {
        {20.0f, 25.0f, 40, 31, true},      // trunc(|50 - 40| x 4.5 / 5) = 9
        {25.4f, 25.0f, 40, 40, false},     // inside the band
        {24.6f, 25.0f, 40, 40, false},
        {32.0f, 25.0f, 40, 48, true},      // too fast: trunc(|31.25 - 40| x 6.5 / 7) = 8 longer
        {25.6f, 25.0f, 40, 41, true},      // a step of at least 1
        {0.001f, 25.0f, 40, 1, true},      // never below 1 ms
        {10.0f, 25.0f, 1, 1, false},       // already 1: nothing to restart
        {0.0f, 25.0f, 40, 40, false},      // nothing measured yet
        {-3.0f, 25.0f, 40, 40, false},
        {inf, 25.0f, 40, 40, false},
        {nan, 25.0f, 40, 40, false},
        {5000.0f, 0.1f, 2147483600, 2147483647, true},  // no overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " against " << c.target);
        const qelviewer::IntervalChange change = qelviewer::AdaptInterval(c.rate, c.target, c.interval);
        EXPECT_EQ(change.interval, c.expected);
        EXPECT_EQ(change.restart, c.restart);
    }
}

TEST(FrameRateMeterTest, IntervalOfTheSequenceFrequency)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float frequency;
        LONG interval;
        float rate;
    };
    const Case cases[] = {
        {25.0f, 40, 25.0f}, {30.0f, 33, 30.0f}, {0.0f, 10000, 0.1f}, {-5.0f, 10000, 0.1f},
        {nan, 10000, 0.1f}, {inf, 10000, 0.1f}, {-inf, 10000, 0.1f}, {1e-30f, 2147483647, 1e-30f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        float rate = -1.0f;
        EXPECT_EQ(qelviewer::IntervalOfFrequency(c.frequency, &rate), c.interval);
        EXPECT_EQ(rate, c.rate);
    }
}

// ---- the strip buttons ------------------------------------------------------------------------

TEST(StripButtonTest, ImageFollowsPressedCheckedAndHover)
{
    qelviewer::CStripButton button;
    EXPECT_EQ(button.ImageToShow(), -1);  // no strip yet
    const HDC screen = GetDC(nullptr);
    const HBITMAP strip = CreateCompatibleBitmap(screen, 128, 8);
    ReleaseDC(nullptr, screen);
    ASSERT_TRUE(button.SetBitmap(0, 8, false, strip));
    EXPECT_EQ(button.ImageCount(), 16);
    button.SetImages(1, 2, 3, 4);

    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    const HDC memory = CreateCompatibleDC(nullptr);
    const HBITMAP target = CreateCompatibleBitmap(memory, 20, 20);
    const HGDIOBJ old = SelectObject(memory, target);
    dis.hDC = memory;
    dis.rcItem = RECT{0, 0, 20, 20};

    EXPECT_EQ(button.ImageToShow(), 1);
    dis.itemState = ODS_SELECTED;
    button.Draw(dis);
    EXPECT_EQ(button.ImageToShow(), 2);  // pressed
    EXPECT_EQ(GetPixel(memory, 0, 0), GetSysColor(COLOR_BTNSHADOW));  // the sunken edge's outer line
    dis.itemState = 0;
    button.Draw(dis);
    button.SetChecked(true);
    EXPECT_EQ(button.ImageToShow(), 2);  // checked
    EXPECT_EQ(button.State() & qelviewer::CStripButton::kChecked, qelviewer::CStripButton::kChecked);

    SelectObject(memory, old);
    DeleteObject(target);
    DeleteDC(memory);
}

TEST(StripButtonTest, StripResourceIsTwentyImagesOf64Pixels)
{
    const std::vector<BYTE>& bytes = qelviewer::PlayerStripBytes();
    ASSERT_GE(bytes.size(), 40u);
    const auto u32 = [&](size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    EXPECT_EQ(u32(0), 40u);
    EXPECT_EQ(u32(4), 1280u);
    EXPECT_EQ(u32(8), 64u);
    EXPECT_EQ(bytes[14], 8);  // bits per pixel
    EXPECT_EQ(bytes.size(), 40u + 4u * u32(32) + 1280u * 64u);
}

// ---- a sequence the viewer plays --------------------------------------------------------------

// The image interfaces of a sequence: a position among `count` images that the moves change
// as the SDK's do (an error past either end), each successful move told to the viewer's
// manager sink as the SDK tells it (new image data of the kind "image").
class FakeSequence final : public com::DualImpl<IQelImage3, IQelImage3NotImpl> {
public:
    SHORT isSequence = 1;
    FLOAT frequency = 25.0f;
    LONG count = 10;
    LONG position = 0;
    IDispatch* mgrSink = nullptr;  // told of every move when set
    std::vector<std::string> calls;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IQelImage || riid == IID_IQelImage2 ||
            riid == IID_IQelImage3) {
            *ppv = static_cast<IQelImage3*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }  // lives in the test

    HRESULT STDMETHODCALLTYPE IsSeqFile(SHORT* p) override { return *p = isSequence, S_OK; }
    HRESULT STDMETHODCALLTYPE get_SeqFreq(FLOAT* p) override { return *p = frequency, S_OK; }
    HRESULT STDMETHODCALLTYPE GetNumberOfImages(LONG* p) override { return *p = count, S_OK; }
    HRESULT STDMETHODCALLTYPE GetCurImgSeqPos(LONG* p) override { return *p = position, S_OK; }
    HRESULT STDMETHODCALLTYPE MoveFirst(LONG* e) override { return Go("MoveFirst", 0, e); }
    HRESULT STDMETHODCALLTYPE MoveLast(LONG* e) override { return Go("MoveLast", count - 1, e); }
    HRESULT STDMETHODCALLTYPE MoveNext(LONG* e) override { return Go("MoveNext", position + 1, e); }
    HRESULT STDMETHODCALLTYPE MovePrev(LONG* e) override { return Go("MovePrev", position - 1, e); }
    HRESULT STDMETHODCALLTYPE MoveTo(LONG to, LONG* e) override { return Go("MoveTo " + std::to_string(to), to, e); }
    HRESULT STDMETHODCALLTYPE MoveNumImages(LONG n, LONG* e) override
    {
        const std::string name = "MoveNumImages " + std::to_string(n);
        if ((n < 0 && position <= 0) || (n > 0 && position >= count - 1)) return Go(name, -1, e);
        return Go(name, std::clamp<LONG>(position + n, 0, count - 1), e);
    }

    LONG refs = 0;

private:
    HRESULT Go(const std::string& name, LONG to, LONG* error)
    {
        calls.push_back(name);
        if (to < 0 || to >= count) {
            *error = 1;
            return S_OK;
        }
        position = to;
        *error = 0;
        if (mgrSink) viewertest::FireSdkUpdated(mgrSink, 0, 0, qelviewer::kUpdateImageData, qelviewer::kUpdateKindImage);
        return S_OK;
    }
};

enum : int {
    kPlayStop = 12244,
    kStopRewind = 12245,
    kFastBackward = 12249,
    kLoop = 12253,
};

// An active viewer playing a fake sequence on the test's clock, its table manager the
// double, its events recorded.
class ViewerPlayerTest : public viewertest::ActiveViewerTest {
protected:
    void SetUp() override
    {
        ActiveViewerTest::SetUp();
        if (HasFatalFailure()) return;
        A::SequenceSource(V()) = static_cast<IQelImage3*>(&sequence);
        A::LayoutPlayer(V());
        viewertest::ClearTableManagerJournal(tables);
        events.Clear();
    }
    void TearDown() override
    {
        if (host.Window()) KillTimer(host.Window(), qelviewer::kPlayTimerId);
        if (host.Object()) {
            A::PlayTimer(V()) = 0;
            A::SequenceSource(V()).Release();
        }
        host.Remove();
    }

    void Command(int buttonId)
    {
        SendMessageW(host.Window(), WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
                     reinterpret_cast<LPARAM>(A::PlayerButton(V(), buttonId)->Window()));
    }
    void Scroll(WORD code, LONG position)
    {
        SendMessageW(A::Trackbar(V()), TBM_SETPOS, TRUE, position);
        SendMessageW(host.Window(), WM_HSCROLL, MAKEWPARAM(code, position), reinterpret_cast<LPARAM>(A::Trackbar(V())));
    }
    void Pass(std::uint64_t ms)
    {
        clock.advance(ms);
        win::ui::PumpMessages();
    }
    std::string StopLine() const { return "UpdateTableMgr " + std::to_string(id) + " 0 0 2327 100"; }

    win::ui::FakeClock clock;
    FakeSequence sequence;
};

TEST_F(ViewerPlayerTest, SequenceMakesThePlayerWindowsWithTheStrip)
{
    ASSERT_TRUE(A::PlayerWindowsExist(V()));
    EXPECT_TRUE(IsWindowVisible(A::Trackbar(V())));
    EXPECT_EQ(SendMessageW(A::Trackbar(V()), TBM_GETRANGEMAX, 0, 0), 10);  // one past the last image
    ASSERT_NE(A::StripBitmap(V()), nullptr);
    for (int id : {12244, 12245, 12246, 12247, 12248, 12249, 12250, 12251, 12253}) {
        SCOPED_TRACE(id);
        const qelviewer::CStripButton* button = A::PlayerButton(V(), id);
        ASSERT_NE(button->Window(), nullptr);
        EXPECT_EQ(GetDlgCtrlID(button->Window()), id);
        EXPECT_EQ(button->Bitmap(), A::StripBitmap(V()));
        EXPECT_EQ(button->ImageCount(), 20);
    }
    EXPECT_EQ(A::PlayerButton(V(), kPlayStop)->ImageToShow(), 0);
    EXPECT_EQ(A::PlayerButton(V(), kLoop)->ImageToShow(), 7);
}

TEST_F(ViewerPlayerTest, FrequencyZeroPlaysEveryTenSeconds)
{
    sequence.frequency = 0.0f;
    A::LayoutPlayer(V());
    EXPECT_EQ(A::TimerInterval(V()), 10000);
    EXPECT_FLOAT_EQ(A::TargetRate(V()), 0.1f);
    Command(kPlayStop);
    ASSERT_NE(A::PlayTimer(V()), 0u);
    EXPECT_EQ(A::PlayerButton(V(), kPlayStop)->ImageToShow(), 6);  // the pause picture
    Pass(9999);
    EXPECT_TRUE(sequence.calls.empty());
    Pass(1);
    EXPECT_EQ(sequence.calls, std::vector<std::string>{"MoveNext"});
    EXPECT_EQ(sequence.position, 1);
}

TEST_F(ViewerPlayerTest, SlowFramesShortenThePeriod)
{
    ASSERT_EQ(A::TimerInterval(V()), 40);
    Command(kPlayStop);
    Pass(50);  // the first frame took 50 ms: 20 frames a second against 25
    EXPECT_EQ(A::TimerInterval(V()), 31);
    EXPECT_EQ(sequence.position, 1);
    // The next tick comes 31 ms later.
    Pass(30);
    EXPECT_EQ(sequence.position, 1);
    Pass(1);
    EXPECT_EQ(sequence.position, 2);
}

TEST_F(ViewerPlayerTest, FastForwardFromStoppedDoesNotAdaptOnItsFirstTick)
{
    Command(12248);
    EXPECT_EQ(A::PlayMode(V()), 1);
    Pass(40);  // the meter was not started: nothing to measure yet
    EXPECT_EQ(A::TimerInterval(V()), 40);
    EXPECT_EQ(sequence.calls, std::vector<std::string>{"MoveNumImages 5"});
}

TEST_F(ViewerPlayerTest, FastBackwardWithLoopWrapsToTheLastImage)
{
    Command(kLoop);
    EXPECT_TRUE(A::PlayerButton(V(), kLoop)->Checked());
    Command(kFastBackward);
    Pass(40);
    EXPECT_EQ(sequence.calls, (std::vector<std::string>{"MoveNumImages -5", "MoveLast"}));
    EXPECT_EQ(sequence.position, 9);
    EXPECT_NE(A::PlayTimer(V()), 0u);  // still playing
    EXPECT_TRUE(Journal().empty());
    Pass(40);
    EXPECT_EQ(sequence.position, 4);
}

TEST_F(ViewerPlayerTest, EndWithoutLoopRewindsAndStops)
{
    sequence.position = 9;
    Command(kPlayStop);
    Pass(40);
    EXPECT_EQ(sequence.calls, (std::vector<std::string>{"MoveNext", "MoveFirst"}));
    EXPECT_EQ(sequence.position, 0);
    EXPECT_EQ(A::PlayTimer(V()), 0u);
    EXPECT_EQ(Journal(), std::vector<std::string>{StopLine()});
    EXPECT_EQ(A::PlayerButton(V(), kPlayStop)->ImageToShow(), 0);
}

TEST_F(ViewerPlayerTest, StopUpdatesTheTablesOnceForTheImageShown)
{
    sequence.mgrSink = A::MgrSink(V());
    Command(kPlayStop);
    Pass(40);
    Pass(40);
    EXPECT_EQ(sequence.position, 2);
    EXPECT_TRUE(Journal().empty());  // no table update per frame
    EXPECT_EQ(events.Count("Updated"), 2u);
    Command(kPlayStop);
    EXPECT_EQ(A::PlayTimer(V()), 0u);
    EXPECT_EQ(Journal(), std::vector<std::string>{StopLine()});
    Pass(100);
    EXPECT_EQ(sequence.position, 2);  // no more ticks
}

TEST_F(ViewerPlayerTest, StopAndRewindActsOnlyWhilePlaying)
{
    sequence.position = 4;
    Command(kStopRewind);
    EXPECT_TRUE(sequence.calls.empty());
    EXPECT_TRUE(Journal().empty());
    Command(kPlayStop);
    Command(kStopRewind);
    EXPECT_EQ(sequence.calls, std::vector<std::string>{"MoveFirst"});
    EXPECT_EQ(A::PlayTimer(V()), 0u);
    EXPECT_EQ(Journal(), std::vector<std::string>{StopLine()});
}

TEST_F(ViewerPlayerTest, TrackbarUpperEndMovesNothing)
{
    Scroll(TB_ENDTRACK, 10);
    EXPECT_EQ(SendMessageW(A::Trackbar(V()), TBM_GETPOS, 0, 0), 10);
    EXPECT_TRUE(sequence.calls.empty());
    Scroll(TB_ENDTRACK, 9);
    EXPECT_EQ(sequence.calls, std::vector<std::string>{"MoveTo 9"});
}

TEST_F(ViewerPlayerTest, DragWhileStoppedUpdatesTheTablesOnlyAtItsEnd)
{
    sequence.mgrSink = A::MgrSink(V());
    Scroll(TB_THUMBTRACK, 3);
    Scroll(TB_THUMBTRACK, 5);
    Scroll(TB_THUMBPOSITION, 6);
    EXPECT_TRUE(Journal().empty());
    EXPECT_EQ(A::PlayTimer(V()), 0u);
    Scroll(TB_ENDTRACK, 6);
    EXPECT_EQ(sequence.calls, (std::vector<std::string>{"MoveTo 3", "MoveTo 5", "MoveTo 6", "MoveTo 6"}));
    EXPECT_EQ(Journal(), std::vector<std::string>{"UpdateTableMgr " + std::to_string(id) + " 0 0 2 100"});
    EXPECT_EQ(events.Count("Updated"), 4u);  // the viewer's own sinks see every position
}

TEST_F(ViewerPlayerTest, SingleImageHidesThePlayerAndStopsPlayback)
{
    Command(kPlayStop);
    ASSERT_NE(A::PlayTimer(V()), 0u);
    sequence.isSequence = 0;
    A::LayoutPlayer(V());
    EXPECT_EQ(A::PlayTimer(V()), 0u);
    EXPECT_EQ(Journal(), std::vector<std::string>{StopLine()});
    EXPECT_FALSE(IsWindowVisible(A::Trackbar(V())));
    for (int id : {12244, 12245, 12246, 12247, 12248, 12249, 12250, 12251, 12253})
        EXPECT_FALSE(IsWindowVisible(A::PlayerButton(V(), id)->Window())) << id;
    sequence.isSequence = 1;
    A::LayoutPlayer(V());
    EXPECT_TRUE(IsWindowVisible(A::Trackbar(V())));
}

TEST_F(ViewerPlayerTest, WindowDestroyedTakesThePlayerWindowsAndTheStrip)
{
    Command(kPlayStop);
    ASSERT_HR(S_OK, host.Deactivate());
    EXPECT_FALSE(A::PlayerWindowsExist(V()));
    EXPECT_EQ(A::StripBitmap(V()), nullptr);
    EXPECT_EQ(A::PlayTimer(V()), 0u);
}

TEST_F(ViewerPlayerTest, VoiceAnnotationEndFiresSoundEnd)
{
    SendMessageW(host.Window(), MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 1);
    EXPECT_EQ(events.Count("SoundEnd"), 1u);
}

// The voice comment on the real clock: no fake clock here, as the media layer keeps time
// with the system's.
class ViewerSoundTest : public viewertest::ActiveViewerTest {
protected:
    // Runs the thread's messages until the viewer has told its end of the sound, at most for
    // a while; whether it did.
    bool WaitForSoundEnd(std::chrono::milliseconds most)
    {
        const auto until = std::chrono::steady_clock::now() + most;
        while (events.Count("SoundEnd") == 0 && std::chrono::steady_clock::now() < until) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return events.Count("SoundEnd") != 0;
    }
};

// Played through the viewer, an image's voice comment goes to the media layer with the
// viewer's window as the one told of its end, which the viewer passes on as SoundEnd.
TEST_F(ViewerSoundTest, AVoiceCommentPlaysToItsEndWhichTheViewerReports)
{
    qeltest::TempDir dir;
    fffsynth::Options options;
    options.voice = fffsynth::SilentMp3(6);  // 156 ms
    ASSERT_TRUE(fffsynth::WriteFile((dir / "voice.jpg").string(), fffsynth::BuildFff(options)));
    CComQIPtr<IQelImage> image{host.Sdk()};
    ASSERT_TRUE(image);
    LONG error = -1;
    ASSERT_HR(S_OK, image->OpenImgFile(CComBSTR(dir.wide("voice.jpg").c_str()), &error));
    ASSERT_EQ(0, error);
    events.Clear();

    const auto started = std::chrono::steady_clock::now();
    error = -1;
    ASSERT_HR(S_OK, host.Viewer()->QelPlaySound(&error));
    EXPECT_EQ(0, error);
    ASSERT_TRUE(WaitForSoundEnd(std::chrono::seconds(5)));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(140));
    EXPECT_EQ(1u, events.Count("SoundEnd"));

    // Stopped before its end, it tells nothing.
    events.Clear();
    ASSERT_HR(S_OK, host.Viewer()->QelPlaySound(&error));
    EXPECT_EQ(0, error);
    ASSERT_HR(S_OK, host.Viewer()->QelStopSound(&error));
    EXPECT_FALSE(WaitForSoundEnd(std::chrono::milliseconds(400)));
}

TEST_F(ViewerPlayerTest, SoundOfAnImageWithoutVoiceAnnotation)
{
    LONG error = -1;
    ASSERT_HR(S_OK, host.Viewer()->QelPlaySound(&error));
    EXPECT_EQ(error, 28);
    error = -1;
    ASSERT_HR(S_OK, host.Viewer()->QelStopSound(&error));
    EXPECT_EQ(error, 0);
    error = -1;
    ASSERT_HR(S_OK, host.Viewer()->QelPauseSound(&error));
    EXPECT_EQ(error, 0);
    EXPECT_HR(E_POINTER, host.Viewer()->QelPlaySound(nullptr));
    EXPECT_HR(E_POINTER, host.Viewer()->QelStopSound(nullptr));
    EXPECT_HR(E_POINTER, host.Viewer()->QelPauseSound(nullptr));
}

}  // namespace
