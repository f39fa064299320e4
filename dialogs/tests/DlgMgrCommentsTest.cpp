// The comment icons of a registered SDK object's view reach a registered dialog manager:
// the Image Settings sheet opens on its comments page, and the voice comment plays through
// the page's buttons on the platform's sound devices.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "FffSynth.h"
#include "QELSDK.h"
#include "QelIRDlgMgr.h"
#include "SdkRig.h"
#include "SettingsSheets.h"
#include "TextCmtPage.h"
#include "com/atl.h"
#include "objbase.h"
#include "qeldc/QelDC.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/gdi.h"
#include "win/mci.h"
#include "win/text.h"

namespace {

// A voice comment of silent MPEG-1 layer III frames (32 kbit/s, 44.1 kHz, 1152 samples
// each): what it plays for is all the platform's devices know of it.
// About a second: long enough that a paused play is still under way on a busy machine.
constexpr int kVoiceFrames = 40;
constexpr DWORD_PTR kVoiceMs = kVoiceFrames * 1152 * 1000 / 44100;

template <class I>
CComPtr<I> Create(const char16_t* progId, REFIID iid)
{
    CLSID clsid{};
    EXPECT_EQ(S_OK, CLSIDFromProgID(progId, &clsid));
    CComPtr<I> out;
    EXPECT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&out)));
    return out;
}

// The sound devices open in the process, by what their status says.
struct Device {
    MCIDEVICEID id;
    DWORD_PTR mode;
    DWORD_PTR lengthMs;
};

std::vector<Device> OpenDevices()
{
    std::vector<Device> out;
    for (MCIDEVICEID id = 1; id < 256; ++id) {
        MCI_STATUS_PARMS mode{};
        mode.dwItem = MCI_STATUS_MODE;
        if (mciSendCommandW(id, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&mode)) != 0) continue;
        MCI_STATUS_PARMS length{};
        length.dwItem = MCI_STATUS_LENGTH;
        EXPECT_EQ(0u, mciSendCommandW(id, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&length)));
        out.push_back({id, mode.dwReturn, length.dwReturn});
    }
    return out;
}

std::vector<Device> InMode(DWORD_PTR mode)
{
    std::vector<Device> out;
    for (const Device& d : OpenDevices())
        if (d.mode == mode) out.push_back(d);
    return out;
}

// Play, Pause and Stop as the page shows them.
std::vector<bool> VoiceButtons(const win::ui::Dialog& page)
{
    return {page.enabled(IDC_TC_PLAY), page.enabled(IDC_TC_PAUSE), page.enabled(IDC_TC_STOP)};
}
const std::vector<bool> kPlaying{false, true, true};
const std::vector<bool> kIdle{true, false, false};

class DlgMgrCommentsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registered = qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / "QELSDK.so").string()}) == 0 &&
                     qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / "QelIRDlgMgr.so").string()}) == 0;
    }
    void SetUp() override
    {
        ASSERT_TRUE(registered) << "regsvr32 could not register the servers";
        sdk = Create<IQelIRSDK>(u"QELSDK.QelIRSDK", IID_IQelIRSDK);
        dlg = Create<IQelIRDlg>(u"QelIRDlgMgr.QelIRDlg", IID_IQelIRDlg);
        ASSERT_TRUE(sdk && dlg);
        ASSERT_EQ(S_OK, dlg->put_IRSDK(sdk));
        gui = CComQIPtr<IQelGUI3>(sdk.p);
        ASSERT_TRUE(gui);

        fffsynth::Options options;
        options.width = 64;
        options.height = 48;
        options.comments = {{"Site", "Plant 4"}, {"Unit", "Pump B"}};
        options.voice = dlgtest::SilentVoice(kVoiceFrames);
        const std::string path = (dir / "noted.fff").string();
        ASSERT_TRUE(fffsynth::WriteFile(path, fffsynth::BuildFff(options)));
        CComQIPtr<IQelImage> image(sdk.p);
        LONG error = -1;
        ASSERT_EQ(S_OK, image->OpenImgFile(CComBSTR(win::Utf8ToWide(path)), &error));
        ASSERT_EQ(0, error);
        ASSERT_EQ(S_OK, gui->QelFocus());
        FindIcons();
    }
    void TearDown() override
    {
        if (dlg) {
            EXPECT_EQ(S_OK, dlg->put_IRSDK(nullptr));
        }
    }

    // The view drawn as a host draws it; the comment icons are the two bitmaps it copies
    // below the scale, the voice icon first.
    void FindIcons()
    {
        CQelDC dc;
        ASSERT_TRUE(dc.Attach(CreateMetaFileW(nullptr)));
        LONG error = -1;
        EXPECT_EQ(S_OK, gui->Draw(reinterpret_cast<LONG_PTR>(&dc), 0, 0, 640, -480, &error));
        const HMETAFILE drawn = CloseMetaFile(dc.Detach());
        std::vector<win::MetaRecord> records;
        ASSERT_TRUE(win::GetMetaFileRecords(drawn, records));
        DeleteMetaFile(drawn);
        std::vector<POINT> centres;
        for (const win::MetaRecord& r : records)
            if (r.function == win::MetaFunction::StretchBlt && r.params.size() >= 4)
                centres.push_back(POINT{r.params[0] + r.params[2] / 2, r.params[1] + r.params[3] / 2});
        ASSERT_EQ(2u, centres.size()) << "a voice icon and a text icon";
        voiceIcon = centres[0];
        textIcon = centres[1];
    }
    void Click(POINT at)
    {
        LONG handled = 0;
        ASSERT_EQ(S_OK, gui->MouseLButtonDown(MK_LBUTTON, at.x, at.y, &handled));
        ASSERT_EQ(S_OK, gui->MouseLButtonUp(0, at.x, at.y, &handled));
    }
    // Runs the page's loop until playback ends there (its end comes as a posted notice).
    static bool PumpUntilIdle(const win::ui::Dialog& page)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            win::ui::PumpMessages();
            if (VoiceButtons(page) == kIdle) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    static inline bool registered = false;
    qeltest::TempDir dir;
    qeltest::StrictScript script;
    CComPtr<IQelIRSDK> sdk;
    CComPtr<IQelIRDlg> dlg;
    CComQIPtr<IQelGUI3> gui;
    POINT voiceIcon{}, textIcon{};
};

// The text icon: the sheet on its comments page, the first label being edited; Play then
// plays the image's voice comment to its end.
TEST_F(DlgMgrCommentsTest, TextIconOpensTheCommentsPageWhosePlayButtonPlaysTheVoice)
{
    script.sheet([&](win::ui::Sheet& s) {
        EXPECT_EQ(s.current(), kCommentsPage);
        EXPECT_EQ(s.titles().at(kCommentsPage), u"Text Comments");
        win::ui::Dialog page = s.page();
        EXPECT_EQ(page.cell(IDC_TC_LIST, 0, 0), u"Site");
        EXPECT_EQ(page.cell(IDC_TC_LIST, 1, 1), u"Pump B");
        const HWND edit = GetFocus();
        ASSERT_NE(edit, nullptr) << "the text icon starts editing the first label";
        EXPECT_EQ(GetParent(edit), page.item(IDC_TC_LIST));

        EXPECT_EQ(VoiceButtons(page), kIdle);
        EXPECT_TRUE(InMode(MCI_MODE_PLAY).empty());
        page.click(IDC_TC_PLAY);
        EXPECT_EQ(VoiceButtons(page), kPlaying);
        const std::vector<Device> playing = InMode(MCI_MODE_PLAY);
        ASSERT_EQ(1u, playing.size());
        EXPECT_NEAR(static_cast<double>(playing[0].lengthMs), static_cast<double>(kVoiceMs), 1.0)
            << "the device plays the image's voice comment";

        page.click(IDC_TC_PAUSE);
        EXPECT_EQ(VoiceButtons(page), (std::vector<bool>{true, false, true}));
        EXPECT_EQ(1u, InMode(MCI_MODE_PAUSE).size());
        page.click(IDC_TC_PLAY);
        EXPECT_EQ(1u, InMode(MCI_MODE_PLAY).size());
        EXPECT_TRUE(PumpUntilIdle(page)) << "the end of playback never reached the page";
        EXPECT_TRUE(InMode(MCI_MODE_PLAY).empty());
        EXPECT_FALSE(s.changed(kCommentsPage));
        s.cancel();
    });
    Click(textIcon);
    EXPECT_EQ(0u, script.stepsLeft()) << "the text icon opened no sheet";
}

// The voice icon: the sheet on its comments page, already playing; Stop ends it, and the
// sheet going ends any play.
TEST_F(DlgMgrCommentsTest, VoiceIconOpensTheCommentsPagePlaying)
{
    script.sheet([&](win::ui::Sheet& s) {
        EXPECT_EQ(s.current(), kCommentsPage);
        win::ui::Dialog page = s.page();
        EXPECT_EQ(VoiceButtons(page), kPlaying);
        ASSERT_EQ(1u, InMode(MCI_MODE_PLAY).size());
        page.click(IDC_TC_STOP);
        EXPECT_EQ(VoiceButtons(page), kIdle);
        EXPECT_TRUE(InMode(MCI_MODE_PLAY).empty());
        page.click(IDC_TC_PLAY);
        EXPECT_EQ(1u, InMode(MCI_MODE_PLAY).size());
        s.cancel();
    });
    Click(voiceIcon);
    EXPECT_EQ(0u, script.stepsLeft()) << "the voice icon opened no sheet";
    EXPECT_TRUE(InMode(MCI_MODE_PLAY).empty()) << "a play outlives its sheet";
}

// Pause, then Play: the same device goes on from where it stood, not from the start.
TEST_F(DlgMgrCommentsTest, PlayAfterPauseResumesWherePlaybackStood)
{
    script.sheet([&](win::ui::Sheet& s) {
        win::ui::Dialog page = s.page();
        ASSERT_EQ(VoiceButtons(page), kPlaying);
        // Long enough to leave the start, short of the end even on a busy machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        page.click(IDC_TC_PAUSE);
        const std::vector<Device> paused = InMode(MCI_MODE_PAUSE);
        ASSERT_EQ(1u, paused.size());
        MCI_STATUS_PARMS position{};
        position.dwItem = MCI_STATUS_POSITION;
        ASSERT_EQ(0u, mciSendCommandW(paused[0].id, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&position)));
        const DWORD_PTR stood = position.dwReturn;
        ASSERT_GT(stood, 0u);

        page.click(IDC_TC_PLAY);
        EXPECT_EQ(VoiceButtons(page), kPlaying);
        const std::vector<Device> playing = InMode(MCI_MODE_PLAY);
        ASSERT_EQ(1u, playing.size());
        EXPECT_EQ(playing[0].id, paused[0].id) << "the paused device plays on";
        position.dwReturn = 0;
        ASSERT_EQ(0u, mciSendCommandW(playing[0].id, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&position)));
        EXPECT_GE(position.dwReturn, stood) << "playback went back to the start";
        s.cancel();
    });
    Click(voiceIcon);
    EXPECT_EQ(0u, script.stepsLeft()) << "the voice icon opened no sheet";
}

}  // namespace
