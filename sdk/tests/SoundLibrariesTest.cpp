// What a client process maps: one that opens an image and draws it maps neither FFmpeg's
// nor PulseAudio's libraries, which only the media devices use; they come with the sound
// module when a voice comment first plays, and the comment still plays to its end, without
// a word from FFmpeg on the standard error. A program of its own, so that nothing run
// before in the process has played.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FffSynth.h"
#include "NoticeWindow.h"
#include "QELSDK.h"
#include "SoundServer.h"
#include "com/atl.h"
#include "objbase.h"
#include "testing/support.h"
#include "win/gdi.h"
#include "win/mci.h"
#include "win/text.h"
#include "win/window.h"

namespace {

// The libraries of the process whose file name holds one of the parts.
std::vector<std::string> Mapped(const std::vector<std::string>& parts)
{
    std::ifstream maps("/proc/self/maps");
    std::vector<std::string> found;
    for (std::string line; std::getline(maps, line);) {
        const std::size_t slash = line.rfind('/');
        if (slash == std::string::npos) continue;
        const std::string name = line.substr(slash + 1);
        for (const std::string& part : parts)
            if (name.find(part) != std::string::npos && std::find(found.begin(), found.end(), name) == found.end())
                found.push_back(name);
    }
    return found;
}

const std::vector<std::string> kSoundLibraries = {"libavcodec", "libavformat", "libavutil", "libpulse",
                                                  "libqel_mci_sound"};

int g_notices = 0;

LRESULT CALLBACK CountNotices(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == MM_MCINOTIFY && wp == MCI_NOTIFY_SUCCESSFUL) ++g_notices;
    return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(SoundLibrariesTest, OnlyAPlayingVoiceCommentBringsThem)
{
    qeltest::ScopedRegistry registry;
    qeltest::TempDir dir;
    // The comment plays to a server of the test's own, never through the machine's.
    mcitest::SoundServer server;
    ASSERT_TRUE(server.Started()) << server.Failure();
    ASSERT_EQ(0, qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / "QELSDK.so").string()}));

    fffsynth::Options o;
    o.pattern = fffsynth::Pattern::HotSpot;
    o.voice = fffsynth::ToneMp3(8);  // about 210 ms
    const std::string path = (dir / "voice.fff").string();
    ASSERT_TRUE(fffsynth::WriteFile(path, fffsynth::BuildFff(o)));

    CLSID clsid{};
    ASSERT_HR(S_OK, CLSIDFromProgID(u"QELSDK.QelIRSDK", &clsid));
    CComPtr<IQelImage6> image;
    ASSERT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQelImage6,
                                     reinterpret_cast<void**>(&image)));
    LONG error = -1;
    ASSERT_HR(S_OK, image->OpenImgFile(CComBSTR(win::Utf8ToWide(path)), &error));
    ASSERT_EQ(0, error);
    // Drawn as shown, with its scale, at its own size.
    CComPtr<IQelDib4> dib;
    ASSERT_HR(S_OK, image->QueryInterface(IID_IQelDib4, reinterpret_cast<void**>(&dib)));
    LONG_PTR bitmap = 0;
    ASSERT_HR(S_OK, dib->GetBitmap(1 | 4, 0, &bitmap));
    ASSERT_NE(0, bitmap);
    DeleteObject(reinterpret_cast<HBITMAP>(bitmap));
    SHORT hasSound = 0;
    ASSERT_HR(S_OK, image->HasSound(&hasSound, &error));
    ASSERT_EQ(1, hasSound);

    EXPECT_EQ(std::vector<std::string>{}, Mapped(kSoundLibraries));

    HWND owner = mcitest::NoticeWindow(u"SoundLibrariesTestWindow", CountNotices);
    ASSERT_NE(nullptr, owner);
    CComPtr<IQelSound2> sound;
    ASSERT_HR(S_OK, image->QueryInterface(IID_IQelSound2, reinterpret_cast<void**>(&sound)));
    ASSERT_HR(S_OK, sound->SetOwnerHwnd(reinterpret_cast<LONG_PTR>(owner)));
    // What the process writes to its standard error while the comment plays.
    const std::string said = (dir / "stderr.txt").string();
    const int kept = dup(STDERR_FILENO);
    const int file = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(kept, 0);
    ASSERT_GE(file, 0);
    dup2(file, STDERR_FILENO);
    close(file);
    ASSERT_HR(S_OK, sound->Play(&error));
    ASSERT_EQ(0, error);
    mcitest::PumpUntil([] { return g_notices > 0; }, 5000);
    Sleep(300);  // the samples follow the clock
    dup2(kept, STDERR_FILENO);
    close(kept);
    EXPECT_EQ(1, g_notices);
    std::ifstream in(said);
    EXPECT_EQ("", std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    // The module came when the device played, with the decoder's and the output's
    // libraries.
    const std::vector<std::string> mapped = Mapped(kSoundLibraries);
    for (const char* library : {"libqel_mci_sound.so", "libavcodec", "libpulse"})
        EXPECT_TRUE(std::any_of(mapped.begin(), mapped.end(),
                                [&](const std::string& name) { return name.find(library) != std::string::npos; }))
            << library;
    EXPECT_HR(S_OK, sound->Stop(&error));
    sound.Release();
    dib.Release();
    image.Release();
    DestroyWindow(owner);
}

}  // namespace
