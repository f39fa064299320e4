// The sound component of an SDK object: the sound of a new image, playback through the
// media control interface with the end posted to the owner window while a loop runs,
// the error codes of each method, the stored forms, and the temporary file's life.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../../../tests/SdkTestSupport.h"
#include "QelError.h"
#include "QelRecords.h"
#include "NoticeWindow.h"
#include "QelSound.h"
#include "SoundServer.h"
#include "SoundComponentTest.h"
#include "imagefile/ImgFile.h"
#include "sound/G726.h"
#include "sound/SoundBlocks.h"
#include "sound/WaveFile.h"
#include "testing/support.h"
#include "win/text.h"
#include "win/window.h"

namespace {

using namespace sdktest;
using soundtest::CSoundFile;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// n bytes of 2-bit codes.
Bytes Adpcm(std::size_t n, std::uint8_t seed = 1)
{
    Bytes b(n);
    std::uint32_t s = seed;
    for (auto& v : b) {
        s = s * 1103515245u + 12345u;
        v = static_cast<std::uint8_t>(s >> 16);
    }
    return b;
}

// MPEG-1 layer III frames at 128 kbit/s and 44100 Hz (417 bytes, about 26 ms each).
Bytes Mp3(int frames)
{
    Bytes b;
    for (int i = 0; i < frames; ++i) {
        const std::size_t at = b.size();
        b.resize(at + 417, static_cast<std::uint8_t>(i));
        b[at] = 0xFF;
        b[at + 1] = 0xFB;
        b[at + 2] = 0x90;
        b[at + 3] = 0x00;
    }
    return b;
}

Bytes ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

fs::path PathOf(const std::u16string& wide) { return fs::path(win::WideToUtf8(wide)); }

void Load(CQelSound& sound, const Bytes& archive);
ArchiveBuilder& SoundRecord(ArchiveBuilder& b, std::uint32_t version, std::uint32_t format, const Bytes& data,
                            std::uint32_t n);

class QelSoundTest : public soundtest::SoundComponentTest {
protected:
    struct Notice {
        HWND hwnd;
        WPARAM flag;
        LPARAM device;
        Clock::time_point at;
    };

    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        if (msg == MM_MCINOTIFY) notices.push_back({hwnd, wp, lp, Clock::now()});
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

    void SetUp() override
    {
        notices.clear();
        owner = mcitest::NoticeWindow(u"SoundTestWindow", Proc);
        other = mcitest::NoticeWindow(u"SoundTestWindow", Proc);
        SoundComponentTest::SetUp();
    }

    void TearDown() override
    {
        SoundComponentTest::TearDown();
        DestroyWindow(owner);
        DestroyWindow(other);
    }

    static DWORD_PTR Status(MCIDEVICEID id, DWORD item)
    {
        MCI_STATUS_PARMS status{};
        status.dwItem = item;
        EXPECT_EQ(0u, mciSendCommandW(id, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)));
        return status.dwReturn;
    }

    // Runs the loop for at most ms milliseconds, or until a notice arrived.
    static void Pump(int ms, bool untilNotice = true)
    {
        mcitest::PumpUntil([&] { return untilNotice && !notices.empty(); }, ms);
    }

    static inline std::vector<Notice> notices;
    // The sound plays in silence, without the machine's own server.
    mcitest::NoSoundServer noServer{tmp.path()};
    HWND owner = nullptr;
    HWND other = nullptr;
};

TEST_F(QelSoundTest, CodesWithoutSound)
{
    EXPECT_EQ(QERR_NO_SOUND, Call(&CQelSound::Play));
    EXPECT_EQ(QERR_NO_SOUND, Call(&CQelSound::Stop));
    // No device is open: pausing and resuming fail as the device does.
    EXPECT_EQ(QERR_TEMP_FILE, Call(&CQelSound::Pause));
    EXPECT_EQ(QERR_TEMP_FILE, Call(&CQelSound::Resume));
    EXPECT_EQ(QERR_OK, Call(&CQelSound::Rewind));
    for (auto method : {&CQelSound::Play, &CQelSound::Stop, &CQelSound::Pause, &CQelSound::Rewind, &CQelSound::Resume})
        EXPECT_HR(E_POINTER, (Sound().*method)(nullptr));

    // A sound of a format without a device is no sound to play.
    NewImage(3, Adpcm(10));
    EXPECT_EQ(QERR_NO_SOUND, Call(&CQelSound::Play));
    EXPECT_EQ(0u, Sound().GetDeviceId());
}

TEST_F(QelSoundTest, ANewImageBringsItsSound)
{
    const Bytes sound = Adpcm(40);
    NewImage(qelsdk::SOUND_ADPCM2, sound);
    EXPECT_EQ(qelsdk::SOUND_ADPCM2, Sound().GetSoundFormat());
    EXPECT_EQ(sound, Bytes(Sound().GetSoundData().begin(), Sound().GetSoundData().end()));
    // With a sound but no device, stopping finds nothing to stop.
    EXPECT_EQ(QERR_TEMP_FILE, Call(&CQelSound::Stop));

    // Other image hints leave the sound alone.
    file->sound = Adpcm(5, 9);
    (*sdk)->EventMgr().PostHint(nullptr, UPD_IMAGE, UEV_IMG_DATA | UEV_OBJPAR, 0, 0);
    (*sdk)->EventMgr().PostHint(nullptr, UPD_PALETTE, UEV_NEW_IMAGE, 0, 0);
    EXPECT_EQ(sound.size(), Sound().GetSoundData().size());

    // An image without sound, or no file at all, leaves the component without one.
    NewImage(qelsdk::SOUND_MP3, {});
    EXPECT_TRUE(Sound().GetSoundData().empty());
    EXPECT_EQ(qelsdk::SOUND_NONE, Sound().GetSoundFormat());
    NewImage(qelsdk::SOUND_MP3, Mp3(1));
    EXPECT_EQ(qelsdk::SOUND_MP3, Sound().GetSoundFormat());
    file.reset();
    (*sdk)->EventMgr().PostHint(nullptr, UPD_IMAGE, UEV_NEW_IMAGE, 0, 0);
    EXPECT_TRUE(Sound().GetSoundData().empty());
}

TEST_F(QelSoundTest, ByDefaultTheSoundComesFromTheImageComponentsFile)
{
    Load(Sound(), [] {
        ArchiveBuilder b;
        b.Begin().Record(1000, 1);
        SoundRecord(b, 1, 2, Adpcm(8), 8).End();
        return b.bytes();
    }());
    ASSERT_EQ(8u, Sound().GetSoundData().size());
    // The image component shows its logo, which has no sound.
    Sound().SetFileSource(nullptr);
    (*sdk)->EventMgr().PostHint(nullptr, UPD_IMAGE, UEV_NEW_IMAGE, 0, 0);
    EXPECT_TRUE(Sound().GetSoundData().empty());
}

TEST_F(QelSoundTest, AVoiceCommentPlaysHeadlessAndTheOwnerHearsOfItsEnd)
{
    const Bytes sound = Adpcm(400);  // 1600 samples: 200 ms at 8000 Hz
    NewImage(qelsdk::SOUND_ADPCM2, sound);
    EXPECT_HR(S_OK, Sound().SetOwnerHwnd(reinterpret_cast<LONG_PTR>(owner)));
    const auto start = Clock::now();
    ASSERT_EQ(QERR_OK, Call(&CQelSound::Play));
    const MCIDEVICEID device = Sound().GetDeviceId();
    ASSERT_NE(0u, device);

    // The device plays a WAVE file of the decoded sound from the temporary folder.
    const fs::path played = PathOf(Sound().GetTempFilePath());
    EXPECT_EQ(tmp.path(), played.parent_path());
    EXPECT_EQ(0u, played.filename().string().rfind("wav", 0));
    const Bytes wave = ReadAll(played);
    ASSERT_EQ(56u + 8u * sound.size(), wave.size());
    EXPECT_BYTES(qelsdk::MakeWaveHeader(1600), std::span(wave).first(56));
    std::vector<std::int16_t> samples(1600);
    qelsdk::CG726Decoder16().DecodeBytes(sound, samples);
    for (std::size_t i = 0; i < samples.size(); i += 97)
        EXPECT_EQ(static_cast<std::uint16_t>(samples[i]), wave[56 + 2 * i] | wave[57 + 2 * i] << 8) << i;
    // n bytes play 4n samples at 8000 Hz; the time format is samples.
    EXPECT_EQ(MCI_FORMAT_SAMPLES, Status(device, MCI_STATUS_TIME_FORMAT));
    EXPECT_EQ(1600u, Status(device, MCI_STATUS_LENGTH));

    // The end is told only through the loop, once the sound's time has passed.
    Sleep(20);
    EXPECT_TRUE(notices.empty());
    Pump(3000);
    ASSERT_EQ(1u, notices.size());
    EXPECT_EQ(owner, notices[0].hwnd);
    EXPECT_EQ(static_cast<WPARAM>(MCI_NOTIFY_SUCCESSFUL), notices[0].flag);
    EXPECT_EQ(static_cast<LPARAM>(device), notices[0].device);
    EXPECT_GE(notices[0].at - start, std::chrono::milliseconds(200));

    // The device stays open after the end until it is stopped.
    EXPECT_EQ(device, Sound().GetDeviceId());
    EXPECT_EQ(QERR_OK, Call(&CQelSound::Stop));
    EXPECT_EQ(0u, Sound().GetDeviceId());
    EXPECT_EQ(QERR_TEMP_FILE, Call(&CQelSound::Stop));
    EXPECT_EQ(QERR_OK, Call(&CQelSound::Rewind));
}

TEST_F(QelSoundTest, WithoutAnOwnerTheWindowForUpdatesIsToldFromThenOn)
{
    NewImage(qelsdk::SOUND_ADPCM2, Adpcm(40));  // 20 ms
    // No window known: the sound plays and nobody is told.
    ASSERT_EQ(QERR_OK, Call(&CQelSound::Play));
    Pump(150, false);
    EXPECT_TRUE(notices.empty());

    EXPECT_HR(S_OK, (*sdk)->put_HWNDForUpdates(reinterpret_cast<LONG_PTR>(owner)));
    ASSERT_EQ(QERR_OK, Call(&CQelSound::Play));
    EXPECT_EQ(owner, Sound().GetNotifyWindow());
    // The window is remembered: a later change of the window for updates is not followed.
    EXPECT_HR(S_OK, (*sdk)->put_HWNDForUpdates(reinterpret_cast<LONG_PTR>(other)));
    ASSERT_EQ(QERR_OK, Call(&CQelSound::Play));
    Pump(2000);
    ASSERT_EQ(1u, notices.size());
    EXPECT_EQ(owner, notices[0].hwnd);
    // An owner set later takes over.
    notices.clear();
    EXPECT_HR(S_OK, Sound().SetOwnerHwnd(reinterpret_cast<LONG_PTR>(other)));
    ASSERT_EQ(QERR_OK, Call(&CQelSound::Play));
    Pump(2000);
    ASSERT_EQ(1u, notices.size());
    EXPECT_EQ(other, notices[0].hwnd);
}

TEST_F(QelSoundTest, ASecondPlayStartsAgainAndOnlyItsEndIsTold)
{
    NewImage(qelsdk::SOUND_ADPCM2, Adpcm(200));  // 100 ms
    Sound().SetOwnerHwnd(reinterpret_cast<LONG_PTR>(owner));
    ASSERT_EQ(QERR_OK, Call(&CQelSound::Play));
    const MCIDEVICEID first = Sound().GetDeviceId();
    const std::u16string path = Sound().GetTempFilePath();
    Sleep(50);
    ASSERT_EQ(QERR_OK, Call(&CQelSound::Play));
    const MCIDEVICEID second = Sound().GetDeviceId();
    EXPECT_NE(first, second);
    // The first device was closed; the temporary file was used again.
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_STATUS_MODE;
    EXPECT_EQ(MCIERR_INVALID_DEVICE_ID,
              mciSendCommandW(first, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)));
    EXPECT_EQ(path, Sound().GetTempFilePath());
    EXPECT_LT(Status(second, MCI_STATUS_POSITION), 400u);  // from the beginning, not from 50 ms on
    Pump(2000);
    Pump(150, false);
    ASSERT_EQ(1u, notices.size());
    EXPECT_EQ(static_cast<LPARAM>(second), notices[0].device);
}

TEST_F(QelSoundTest, PauseAndResume)
{
    NewImage(qelsdk::SOUND_ADPCM2, Adpcm(200));  // 100 ms
    Sound().SetOwnerHwnd(reinterpret_cast<LONG_PTR>(owner));
    ASSERT_EQ(QERR_OK, Call(&CQelSound::Play));
    EXPECT_EQ(QERR_OK, Call(&CQelSound::Pause));
    EXPECT_EQ(MCI_MODE_PAUSE, Status(Sound().GetDeviceId(), MCI_STATUS_MODE));
    Pump(200, false);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(QERR_OK, Call(&CQelSound::Resume));
    EXPECT_EQ(MCI_MODE_PLAY, Status(Sound().GetDeviceId(), MCI_STATUS_MODE));
    Pump(2000);
    EXPECT_EQ(1u, notices.size());
}

TEST_F(QelSoundTest, ANewImageEndsPlaybackAndDropsTheTemporaryFile)
{
    NewImage(qelsdk::SOUND_ADPCM2, Adpcm(200));
    Sound().SetOwnerHwnd(reinterpret_cast<LONG_PTR>(owner));
    ASSERT_EQ(QERR_OK, Call(&CQelSound::Play));
    const fs::path played = PathOf(Sound().GetTempFilePath());
    ASSERT_TRUE(fs::exists(played));

    NewImage(qelsdk::SOUND_MP3, Mp3(2));
    EXPECT_EQ(0u, Sound().GetDeviceId());
    EXPECT_TRUE(Sound().GetTempFilePath().empty());
    EXPECT_FALSE(fs::exists(played));
    Pump(250, false);
    EXPECT_TRUE(notices.empty());
}

TEST_F(QelSoundTest, Mp3PlaysFromAnMp3FileOfItsData)
{
    const Bytes sound = Mp3(4);  // about 104 ms
    NewImage(qelsdk::SOUND_MP3, sound);
    Sound().SetOwnerHwnd(reinterpret_cast<LONG_PTR>(owner));
    ASSERT_EQ(QERR_OK, Call(&CQelSound::Play));
    const fs::path played = PathOf(Sound().GetTempFilePath());
    EXPECT_EQ(tmp.path(), played.parent_path());
    EXPECT_EQ(".mp3", played.extension().string());
    EXPECT_EQ(0u, played.filename().string().rfind("mp3", 0));
    EXPECT_EQ(sound, ReadAll(played));
    // Only the .mp3 file is in the temporary folder: its placeholder is gone.
    EXPECT_EQ(1, std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()));
    Pump(2000);
    EXPECT_EQ(1u, notices.size());

    // Data the device cannot play: the device does not open.
    NewImage(qelsdk::SOUND_MP3, Bytes(100, 0x11));
    EXPECT_EQ(QERR_TEMP_FILE, Call(&CQelSound::Play));
    EXPECT_EQ(0u, Sound().GetDeviceId());
}

// A device that opens but refuses to play: the sound is not reported as playing, since
// its end would never be told, and the device does not stay open.
MCIERROR PlayRefused(MCIDEVICEID id, UINT msg, DWORD_PTR flags, DWORD_PTR parms)
{
    if (msg == MCI_PLAY) return MCIERR_UNSUPPORTED_FUNCTION;
    return mciSendCommandW(id, msg, flags, parms);
}

TEST_F(QelSoundTest, APlayCommandThatFailsIsAFailure)
{
    NewImage(qelsdk::SOUND_ADPCM2, Adpcm(40));
    Sound().SetOwnerHwnd(reinterpret_cast<LONG_PTR>(owner));
    const qelsdk::MciSendProc previous = qelsdk::SetMciSendProc(&PlayRefused);
    const LONG result = Call(&CQelSound::Play);
    qelsdk::SetMciSendProc(previous);
    EXPECT_EQ(QERR_TEMP_FILE, result);
    EXPECT_EQ(0u, Sound().GetDeviceId());
    Pump(300);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(QERR_TEMP_FILE, Call(&CQelSound::Stop));
    // With the device's own command the same sound plays.
    EXPECT_EQ(QERR_OK, Call(&CQelSound::Play));
}

TEST_F(QelSoundTest, NoTemporaryFolderNoPlayback)
{
    NewImage(qelsdk::SOUND_ADPCM2, Adpcm(20));
    mcitest::WaitForSoundWorkers();
    setenv("TMPDIR", (tmp / "missing").c_str(), 1);
    EXPECT_EQ(QERR_TEMP_FILE, Call(&CQelSound::Play));
    EXPECT_EQ(0u, Sound().GetDeviceId());
    EXPECT_TRUE(Sound().GetTempFilePath().empty());
}

TEST_F(QelSoundTest, TheTemporaryFileGoesWithTheObject)
{
    NewImage(qelsdk::SOUND_ADPCM2, Adpcm(2000));  // a second
    ASSERT_EQ(QERR_OK, Call(&CQelSound::Play));
    const fs::path played = PathOf(Sound().GetTempFilePath());
    const MCIDEVICEID device = Sound().GetDeviceId();
    ASSERT_TRUE(fs::exists(played));
    sdk.reset();
    EXPECT_FALSE(fs::exists(played));
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_STATUS_MODE;
    EXPECT_EQ(MCIERR_INVALID_DEVICE_ID,
              mciSendCommandW(device, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)));
}

// ---- stored forms ---------------------------------------------------------------------------------

Bytes Stored(CQelSound& sound)
{
    CComPtr<IStream> stream = StreamOf({});
    {
        CQelArchive ar(true, "IRSDK");
        EXPECT_TRUE(ar.Attach(stream));
        sound.Serialize(ar);
        ar.Finish();
    }
    return Uncontainer(StreamBytes(stream));
}

void Load(CQelSound& sound, const Bytes& archive)
{
    CComPtr<IStream> stream = StreamOf(Container(archive));
    CQelArchive ar(false, "IRSDK");
    ASSERT_TRUE(ar.Attach(stream));
    sound.Serialize(ar);
}

// Record 1001 as the archive frames it: the data record header, then the record.
ArchiveBuilder& SoundRecord(ArchiveBuilder& b, std::uint32_t version, std::uint32_t format, const Bytes& data,
                            std::uint32_t n)
{
    const auto size = static_cast<std::uint32_t>(28 + data.size());
    b.Header(102, size);
    Bytes r;
    for (const std::uint32_t v : {size, 1001u, version, 0u, 0u, format, n})
        for (int i = 0; i < 4; ++i) r.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    r.insert(r.end(), data.begin(), data.end());
    return b.Raw(r);
}

TEST_F(QelSoundTest, StoredRecords)
{
    // Without sound: the opening record only.
    EXPECT_BYTES(ArchiveBuilder().Begin().Record(1000, 1).End().bytes(), Stored(Sound()));

    const Bytes sound = {0x10, 0x20, 0x30};
    NewImage(qelsdk::SOUND_ADPCM2, sound);
    ArchiveBuilder expected;
    expected.Begin().Record(1000, 1);
    SoundRecord(expected, 1, 2, sound, 3).End();
    EXPECT_BYTES(expected.bytes(), Stored(Sound()));

    // A sound of one byte is not stored.
    NewImage(qelsdk::SOUND_ADPCM2, {0x10});
    EXPECT_BYTES(ArchiveBuilder().Begin().Record(1000, 1).End().bytes(), Stored(Sound()));
}

TEST_F(QelSoundTest, LoadingTakesTheSoundRecord)
{
    const Bytes sound = Mp3(1);
    ArchiveBuilder b;
    b.Begin().Record(1000, 1).Begin().Record(1001, 1, 0, 0, {2, 0}).End();  // a nested object is skipped
    SoundRecord(b, 2, 1, sound, static_cast<std::uint32_t>(sound.size())).End();
    Load(Sound(), b.bytes());
    EXPECT_EQ(qelsdk::SOUND_MP3, Sound().GetSoundFormat());
    EXPECT_EQ(sound, Bytes(Sound().GetSoundData().begin(), Sound().GetSoundData().end()));

    // A record of version 0 is not taken, and a state without a sound record has none.
    ArchiveBuilder old;
    old.Begin().Record(1000, 1);
    SoundRecord(old, 0, 1, sound, static_cast<std::uint32_t>(sound.size())).End();
    Load(Sound(), old.bytes());
    EXPECT_TRUE(Sound().GetSoundData().empty());
}

TEST_F(QelSoundTest, ASoundRecordLongerThanItselfIsRefused)
{
    ArchiveBuilder b;
    b.Begin().Record(1000, 1);
    SoundRecord(b, 1, 2, Bytes(8, 0x55), 9).End();
    try {
        Load(Sound(), b.bytes());
        ADD_FAILURE() << "no error";
    } catch (const CQelArchiveError& e) {
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, e.code);
    }
    // Through the SDK object the load reports the damage.
    ArchiveBuilder state;
    state.Begin().Record(1001, 1).Marker(4).Begin().Record(1000, 1);
    SoundRecord(state, 1, 2, Bytes(8, 0x55), 0x7FFFFFFF).End().End();
    LONG err = -1;
    EXPECT_HR(S_OK, (*sdk)->PersistStreamLoad(StreamOf(Container(state.bytes())), nullptr, &err));
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, err);
}

TEST_F(QelSoundTest, ALoadedSoundIsPlayedNotTheOneBefore)
{
    NewImage(qelsdk::SOUND_ADPCM2, Adpcm(100, 1));
    ASSERT_EQ(QERR_OK, Call(&CQelSound::Play));
    const fs::path before = PathOf(Sound().GetTempFilePath());
    ASSERT_TRUE(fs::exists(before));

    const Bytes loaded = Adpcm(60, 2);
    ArchiveBuilder b;
    b.Begin().Record(1000, 1);
    SoundRecord(b, 1, 2, loaded, static_cast<std::uint32_t>(loaded.size())).End();
    Load(Sound(), b.bytes());
    EXPECT_EQ(0u, Sound().GetDeviceId());
    EXPECT_FALSE(fs::exists(before));

    ASSERT_EQ(QERR_OK, Call(&CQelSound::Play));
    const Bytes wave = ReadAll(PathOf(Sound().GetTempFilePath()));
    ASSERT_EQ(56u + 8u * loaded.size(), wave.size());
    std::vector<std::int16_t> samples(4 * loaded.size());
    qelsdk::CG726Decoder16().DecodeBytes(loaded, samples);
    EXPECT_EQ(static_cast<std::uint16_t>(samples[5]), wave[66] | wave[67] << 8);
}

// The older raw stream: the sound's component record, an item header, the sized block.
Bytes LegacySoundStream(std::uint16_t item, const Bytes& block)
{
    Bytes s(20, 0);
    s[4] = 4;
    std::memcpy(&s[10], "VOKR", 4);
    Bytes header(18, 0);
    header[4] = static_cast<std::uint8_t>(item);
    header[5] = static_cast<std::uint8_t>(item >> 8);
    std::memcpy(&header[10], "VOKR", 4);
    s.insert(s.end(), header.begin(), header.end());
    s.insert(s.end(), block.begin(), block.end());
    return s;
}

Bytes LegacyBlock(std::uint32_t flag, std::uint32_t format, const Bytes& sound)
{
    Bytes b(50, 0);
    b.insert(b.end(), sound.begin(), sound.end());
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0, static_cast<std::uint32_t>(b.size()));
    put(4, flag);
    put(10, format);
    put(46, static_cast<std::uint32_t>(sound.size()));
    return b;
}

TEST_F(QelSoundTest, TheOlderStreamGivesTheSoundToTheComponentAndTheFile)
{
    file = std::make_unique<CSoundFile>(qelsdk::SOUND_NONE, Bytes{});
    const Bytes sound = Adpcm(30);
    LONG err = -1;
    EXPECT_HR(S_OK, (*sdk)->PersistStreamLoad(StreamOf(LegacySoundStream(2006, LegacyBlock(1, 2, sound))), nullptr,
                                              &err));
    EXPECT_EQ(QERR_OK, err);
    EXPECT_EQ(qelsdk::SOUND_ADPCM2, Sound().GetSoundFormat());
    EXPECT_EQ(sound, Bytes(Sound().GetSoundData().begin(), Sound().GetSoundData().end()));
    EXPECT_EQ(sound, file->sound);

    // A block whose flag is 0 carries nothing to take.
    file = std::make_unique<CSoundFile>(qelsdk::SOUND_NONE, Bytes{});
    EXPECT_HR(S_OK, (*sdk)->PersistStreamLoad(StreamOf(LegacySoundStream(2006, LegacyBlock(0, 1, Mp3(1)))), nullptr,
                                              &err));
    EXPECT_EQ(QERR_OK, err);
    EXPECT_EQ(qelsdk::SOUND_ADPCM2, Sound().GetSoundFormat());
    EXPECT_EQ(0, file->setSoundCalls);
}

TEST_F(QelSoundTest, DamagedOlderStreamsAreRefused)
{
    Bytes soundTooLong = LegacyBlock(1, 2, Adpcm(10));
    soundTooLong[46] = 11;
    const Bytes recordOnly = LegacySoundStream(2006, {});
    Bytes stated = LegacyBlock(1, 2, Adpcm(10));
    stated[0] = 200;  // the block says it is longer than the stream holds
    const struct {
        const char* fault;
        Bytes stream;
    } cases[] = {
        {"sound reaching into the fixed part", LegacySoundStream(2006, soundTooLong)},
        {"block longer than the stream", LegacySoundStream(2006, stated)},
        {"block shorter than its fixed part", LegacySoundStream(2006, Bytes{8, 0, 0, 0, 1, 0, 0, 0})},
        {"no item after the component record", Bytes(recordOnly.begin(), recordOnly.begin() + 20)},
    };
    for (const auto& c : cases) {
        LONG err = -1;
        EXPECT_HR(S_OK, (*sdk)->PersistStreamLoad(StreamOf(c.stream), nullptr, &err));
        EXPECT_EQ(QERR_ARCHIVE_FORMAT, err) << c.fault;
        EXPECT_TRUE(Sound().GetSoundData().empty()) << c.fault;
    }
    // Another item's block is passed over.
    LONG err = -1;
    EXPECT_HR(S_OK, (*sdk)->PersistStreamLoad(StreamOf(LegacySoundStream(2007, LegacyBlock(1, 2, Adpcm(4)))), nullptr,
                                              &err));
    EXPECT_EQ(QERR_OK, err);
    EXPECT_TRUE(Sound().GetSoundData().empty());
}

// ---- the lock and the dispatch interface ------------------------------------------------------------

TEST_F(QelSoundTest, OnlyPlayTakesTheSdkLock)
{
    NewImage(qelsdk::SOUND_ADPCM2, Adpcm(20));
    std::promise<void> locked, release;
    std::thread holder([&] {
        (*sdk)->Document().GetLock().Lock();
        locked.set_value();
        release.get_future().wait();
        (*sdk)->Document().GetLock().Unlock();
    });
    locked.get_future().wait();

    // These answer while another thread holds the lock.
    auto others = std::async(std::launch::async, [&] {
        LONG err = -1;
        Sound().Rewind(&err);
        Sound().Pause(&err);
        Sound().Resume(&err);
        Sound().Stop(&err);
        Sound().SetOwnerHwnd(0);
    });
    const bool othersDone = others.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(othersDone);

    std::atomic<bool> played{false};
    auto play = std::async(std::launch::async, [&] {
        LONG err = -1;
        Sound().Play(&err);
        played = true;
        Sound().Stop(&err);
    });
    Sleep(100);
    EXPECT_FALSE(played.load()) << "Play waits for the SDK lock";
    release.set_value();
    holder.join();
    play.wait();
    others.wait();
    EXPECT_TRUE(played.load());
}

TEST_F(QelSoundTest, ThroughTheDispatchInterface)
{
    CComPtr<IQelSound2> sound;
    ASSERT_HR(S_OK, sdk->Unknown()->QueryInterface(IID_IQelSound2, reinterpret_cast<void**>(&sound)));
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_I8;
    arg.llVal = reinterpret_cast<LONG_PTR>(owner);
    DISPPARAMS params{&arg, nullptr, 1, 0};
    EXPECT_HR(S_OK, sound->Invoke(6, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
    EXPECT_EQ(owner, Sound().GetNotifyWindow());

    LONG err = -1;
    VARIANT out;
    VariantInit(&out);
    out.vt = VT_BYREF | VT_I4;
    out.plVal = &err;
    DISPPARAMS outParams{&out, nullptr, 1, 0};
    EXPECT_HR(S_OK, sound->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &outParams, nullptr, nullptr, nullptr));
    EXPECT_EQ(QERR_NO_SOUND, err);
}

}  // namespace
