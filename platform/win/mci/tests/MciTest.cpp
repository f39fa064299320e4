// The media control interface's clock: devices learn their length from the file,
// keep time only while playing, and the end-of-playback notice reaches the callback
// window through the message loop of the playing thread. The sound component relies on
// all of it: it opens "waveaudio" and "MPEGVideo" devices on its temporary files, sets
// the time format to samples, and the host hears of the end through MM_MCINOTIFY.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "NoticeWindow.h"
#include "SoundServer.h"
#include "WaveBytes.h"
#include "testing/support.h"
#include "win/file.h"
#include "win/mci.h"
#include "win/sync.h"
#include "win/window.h"

extern char** environ;

namespace {

using mcitest::Bytes;
using mcitest::Put32;
using mcitest::PutTag;
using Clock = std::chrono::steady_clock;

// A PCM WAVE file: mono, 16-bit, `rate` samples per second, `samples` samples of silence.
Bytes Wave(std::uint32_t rate, std::uint32_t samples, bool withData = true)
{
    Bytes b;
    PutTag(b, "RIFF");
    Put32(b, 36 + samples * 2);
    PutTag(b, "WAVE");
    mcitest::PutPcmFormat(b, 1, rate, 16);
    if (!withData) return b;
    PutTag(b, "data");
    Put32(b, samples * 2);
    b.resize(b.size() + samples * 2, 0);
    return b;
}

// MPEG-1 layer III frames at 128 kbit/s and 44100 Hz: 417 bytes and 1152 samples each.
Bytes Mp3Frames(int frames, bool id3 = false)
{
    Bytes b;
    if (id3) {
        // An ID3v2 tag of 20 bytes after its 10-byte head (sizes are 7 bits a byte).
        b = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
        b.resize(30, 0xFF);  // the tag's bytes could look like frame syncs
    }
    for (int i = 0; i < frames; ++i) {
        const std::size_t start = b.size();
        b.push_back(0xFF);
        b.push_back(0xFB);  // sync, MPEG-1, layer III, no CRC
        b.push_back(0x90);  // bitrate index 9 (128 kbit/s), 44100 Hz, no padding
        b.push_back(0x00);
        b.resize(start + 417, 0);
    }
    return b;
}

class MciTest : public ::testing::Test {
protected:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        if (msg == MM_MCINOTIFY) notices.push_back({wp, lp, Clock::now()});
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

    void SetUp() override
    {
        notices.clear();
        hwnd = mcitest::NoticeWindow(u"MciTestWindow", Proc);
        ASSERT_NE(nullptr, hwnd);
    }
    void TearDown() override
    {
        for (MCIDEVICEID id : opened) mciSendCommandW(id, MCI_CLOSE, 0, 0);
        DestroyWindow(hwnd);
    }

    std::u16string Write(const std::string& name, const Bytes& bytes)
    {
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                           static_cast<std::streamsize>(bytes.size()));
        return dir.wide(name);
    }

    MCIERROR Open(const char16_t* type, const std::u16string& path, MCIDEVICEID& id)
    {
        MCI_OPEN_PARMSW open{};
        open.lpstrDeviceType = type;
        open.lpstrElementName = path.c_str();
        const MCIERROR err =
            mciSendCommandW(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open));
        id = open.wDeviceID;
        if (!err) opened.push_back(id);
        return err;
    }

    DWORD_PTR Status(MCIDEVICEID id, DWORD item)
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

    // Runs the thread's loop for at most `ms` milliseconds, or until a notice arrived.
    static void Pump(int ms, bool untilNotice = true)
    {
        mcitest::PumpUntil([&] { return untilNotice && !notices.empty(); }, ms);
    }

    struct Notice {
        WPARAM flag;
        LPARAM device;
        Clock::time_point at;
    };
    static inline std::vector<Notice> notices;
    qeltest::TempDir dir;
    // The devices keep their time in silence, without the machine's own server.
    mcitest::NoSoundServer noServer{dir.path()};
    HWND hwnd = nullptr;
    std::vector<MCIDEVICEID> opened;
};

TEST_F(MciTest, OpenRefusesWhatIsNotAPlayableFileOfTheDevice)
{
    const std::u16string wave = Write("a.wav", Wave(8000, 80));
    const std::u16string noData = Write("b.wav", Wave(8000, 0, false));
    const std::u16string text = Write("c.wav", Bytes{'h', 'e', 'l', 'l', 'o'});
    const std::u16string mp3 = Write("d.mp3", Mp3Frames(2));
    const std::u16string missing = dir.wide("none.wav");
    struct Case {
        const char16_t* type;
        const std::u16string* path;
        MCIERROR expected;
    } cases[] = {
        {u"waveaudio", &wave, 0},
        {u"WaveAudio", &wave, 0},  // the device type is not case-sensitive
        {u"MPEGVideo", &mp3, 0},
        {u"waveaudio", &missing, MCIERR_FILE_NOT_FOUND},
        {u"waveaudio", &noData, MCIERR_INVALID_FILE},
        {u"waveaudio", &text, MCIERR_INVALID_FILE},
        {u"waveaudio", &mp3, MCIERR_INVALID_FILE},
        {u"MPEGVideo", &text, MCIERR_INVALID_FILE},
        {u"cdaudio", &wave, MCIERR_INVALID_DEVICE_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        MCIDEVICEID id = 0;
        EXPECT_EQ(c.expected, Open(c.type, *c.path, id));
        EXPECT_EQ(c.expected == 0, id != 0);
    }
    MCI_OPEN_PARMSW open{};
    open.lpstrDeviceType = u"waveaudio";
    EXPECT_EQ(MCIERR_MISSING_PARAMETER,
              mciSendCommandW(0, MCI_OPEN, MCI_OPEN_TYPE, reinterpret_cast<DWORD_PTR>(&open)));
    EXPECT_EQ(MCIERR_NULL_PARAMETER_BLOCK, mciSendCommandW(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, 0));
}

TEST_F(MciTest, LengthInTheDeviceTimeFormat)
{
    MCIDEVICEID wave = 0, mp3 = 0, tagged = 0;
    ASSERT_EQ(0u, Open(u"waveaudio", Write("a.wav", Wave(8000, 4000)), wave));
    ASSERT_EQ(0u, Open(u"MPEGVideo", Write("a.mp3", Mp3Frames(10)), mp3));
    ASSERT_EQ(0u, Open(u"MPEGVideo", Write("b.mp3", Mp3Frames(10, true)), tagged));

    EXPECT_EQ(500u, Status(wave, MCI_STATUS_LENGTH));  // milliseconds at first
    MCI_SET_PARMS set{};
    set.dwTimeFormat = MCI_FORMAT_SAMPLES;
    ASSERT_EQ(0u, mciSendCommandW(wave, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set)));
    EXPECT_EQ(4000u, Status(wave, MCI_STATUS_LENGTH));
    EXPECT_EQ(MCI_FORMAT_SAMPLES, Status(wave, MCI_STATUS_TIME_FORMAT));
    set.dwTimeFormat = MCI_FORMAT_BYTES;
    ASSERT_EQ(0u, mciSendCommandW(wave, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set)));
    EXPECT_EQ(8000u, Status(wave, MCI_STATUS_LENGTH));

    // 10 frames of 1152 samples at 44100 Hz; the tag in front is not played.
    EXPECT_EQ(261u, Status(mp3, MCI_STATUS_LENGTH));
    EXPECT_EQ(261u, Status(tagged, MCI_STATUS_LENGTH));
    set.dwTimeFormat = MCI_FORMAT_SAMPLES;
    EXPECT_EQ(MCIERR_BAD_TIME_FORMAT,
              mciSendCommandW(mp3, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set)));
    EXPECT_EQ(MCI_MODE_STOP, Status(mp3, MCI_STATUS_MODE));
}

TEST_F(MciTest, TheEndOfPlaybackIsPostedToTheCallbackWindowWhenTheLoopRuns)
{
    MCIDEVICEID id = 0;
    ASSERT_EQ(0u, Open(u"waveaudio", Write("a.wav", Wave(8000, 800)), id));  // 100 ms
    ASSERT_EQ(0u, PlayNotify(id));
    EXPECT_EQ(MCI_MODE_PLAY, Status(id, MCI_STATUS_MODE));
    Sleep(150);
    // The device is past its end, but nothing arrives without a loop.
    EXPECT_TRUE(notices.empty());
    Pump(2000);
    ASSERT_EQ(1u, notices.size());
    EXPECT_EQ(static_cast<WPARAM>(MCI_NOTIFY_SUCCESSFUL), notices[0].flag);
    EXPECT_EQ(static_cast<LPARAM>(id), notices[0].device);
    EXPECT_EQ(MCI_MODE_STOP, Status(id, MCI_STATUS_MODE));
    EXPECT_EQ(100u, Status(id, MCI_STATUS_POSITION));

    // Played again from the start, the notice does not come before the length has passed.
    notices.clear();
    const auto again = Clock::now();
    ASSERT_EQ(0u, PlayNotify(id));
    Pump(2000);
    ASSERT_EQ(1u, notices.size());
    EXPECT_GE(notices[0].at - again, std::chrono::milliseconds(100));
}

TEST_F(MciTest, AStoppedOrClosedPlayPostsNothing)
{
    MCIDEVICEID stopped = 0, closed = 0;
    ASSERT_EQ(0u, Open(u"waveaudio", Write("a.wav", Wave(8000, 400)), stopped));  // 50 ms
    ASSERT_EQ(0u, Open(u"waveaudio", Write("b.wav", Wave(8000, 400)), closed));
    ASSERT_EQ(0u, PlayNotify(stopped));
    ASSERT_EQ(0u, PlayNotify(closed));
    EXPECT_EQ(0u, mciSendCommandW(stopped, MCI_STOP, 0, 0));
    EXPECT_EQ(0u, mciSendCommandW(closed, MCI_CLOSE, 0, 0));
    Pump(200, false);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(MCI_MODE_STOP, Status(stopped, MCI_STATUS_MODE));
    // A closed device is gone.
    EXPECT_EQ(MCIERR_INVALID_DEVICE_ID, mciSendCommandW(closed, MCI_STOP, 0, 0));
    EXPECT_EQ(MCIERR_INVALID_DEVICE_ID, mciSendCommandW(0, MCI_PAUSE, 0, 0));
}

TEST_F(MciTest, PauseHoldsTheClockAndResumeFinishesThePlay)
{
    MCIDEVICEID id = 0;
    ASSERT_EQ(0u, Open(u"waveaudio", Write("a.wav", Wave(8000, 2400)), id));  // 300 ms
    ASSERT_EQ(0u, PlayNotify(id));
    // Without a server the clock counts from the command once the worker has given up on
    // it, which a busy machine may take a while to get round to.
    mcitest::WaitForSoundWorkers();
    Sleep(30);
    ASSERT_EQ(0u, mciSendCommandW(id, MCI_PAUSE, 0, 0));
    EXPECT_EQ(MCI_MODE_PAUSE, Status(id, MCI_STATUS_MODE));
    const DWORD_PTR held = Status(id, MCI_STATUS_POSITION);
    EXPECT_GE(held, 30u);
    ASSERT_LT(held, 300u);
    Pump(200, false);  // paused: the end does not come
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(held, Status(id, MCI_STATUS_POSITION));

    const auto resumed = Clock::now();
    ASSERT_EQ(0u, mciSendCommandW(id, MCI_RESUME, 0, 0));
    Pump(2000);
    ASSERT_EQ(1u, notices.size());
    EXPECT_EQ(static_cast<WPARAM>(MCI_NOTIFY_SUCCESSFUL), notices[0].flag);
    EXPECT_GE(notices[0].at - resumed, std::chrono::milliseconds(300 - held));
}

TEST_F(MciTest, PlayWithoutNotifyPostsNothing)
{
    MCIDEVICEID id = 0;
    ASSERT_EQ(0u, Open(u"MPEGVideo", Write("a.mp3", Mp3Frames(2)), id));  // 52 ms
    ASSERT_EQ(0u, mciSendCommandW(id, MCI_PLAY, 0, 0));
    Pump(200, false);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(MCI_MODE_STOP, Status(id, MCI_STATUS_MODE));
    MCI_PLAY_PARMS play{};
    EXPECT_EQ(MCIERR_UNSUPPORTED_FUNCTION,
              mciSendCommandW(id, MCI_PLAY, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&play)));
}

// Runs the host that plays a file and quits (mci_play_and_quit) with the layer's library
// taken from `libraries`, which comes before the program's own run path; what it wrote
// to its standard error is kept in `errors`. Its exit code, or -1 when it did not end.
int PlayAndQuitWithLibrariesFrom(const std::filesystem::path& libraries, const std::vector<std::string>& args,
                                 const std::filesystem::path& errors)
{
    const std::string program = (qeltest::BinDir() / "mci_play_and_quit").string();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("LD_LIBRARY_PATH=")) env.emplace_back(*e);
    env.push_back("LD_LIBRARY_PATH=" + libraries.string());
    std::vector<char*> argv{const_cast<char*>(program.c_str())}, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return -1;
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(MciTest, WithoutTheSoundModuleTheReasonIsToldOnceAndThePlaysKeepTheirTime)
{
    // The layer's library in a folder of its own, without the sound module beside it, as
    // an installation that lost the module: the host's plays end on time in silence, and
    // why nothing is heard is told once on the standard error, in the loader's words.
    const std::filesystem::path libraries = dir / "lib";
    std::filesystem::create_directory(libraries);
    std::filesystem::create_symlink(qeltest::BinDir() / "libqel_win.so", libraries / "libqel_win.so");
    Write("a.wav", Wave(8000, 800));  // 100 ms
    const std::filesystem::path said = dir / "said.txt";
    EXPECT_EQ(0, PlayAndQuitWithLibrariesFrom(libraries, {(dir / "a.wav").string(), "2"}, said));
    std::ifstream in(said);
    const std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(1, std::count(errors.begin(), errors.end(), '\n')) << errors;
    EXPECT_NE(std::string::npos, errors.find((libraries / "libqel_mci_sound.so").string())) << errors;
    EXPECT_NE(std::string::npos, errors.find("No such file")) << errors;
}

TEST_F(MciTest, ANoticeForADestroyedWindowIsDroppedHarmlessly)
{
    MCIDEVICEID id = 0;
    ASSERT_EQ(0u, Open(u"waveaudio", Write("a.wav", Wave(8000, 80)), id));
    ASSERT_EQ(0u, PlayNotify(id));
    DestroyWindow(hwnd);
    Pump(100, false);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(MCI_MODE_STOP, Status(id, MCI_STATUS_MODE));
    hwnd = nullptr;
}

}  // namespace

// The first play of a process, which brings the sound module (a test in a process of its
// own).
class MciFirstPlayTest : public MciTest {};

TEST_F(MciFirstPlayTest, TheClockStartsWhenTheModuleHasCome)
{
    MCIDEVICEID id = 0;
    ASSERT_EQ(0u, Open(u"waveaudio", Write("a.wav", Wave(8000, 4000)), id));  // 500 ms
    MCI_PLAY_PARMS play{};
    const auto asked = Clock::now();
    ASSERT_EQ(0u, mciSendCommandW(id, MCI_PLAY, 0, reinterpret_cast<DWORD_PTR>(&play)));
    const DWORD_PTR position = Status(id, MCI_STATUS_POSITION);
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
    // The sound starts where the clock does: the load is not part of what has played.
    EXPECT_LT(position, 20u) << "the play took " << tookMs << " ms";
}
