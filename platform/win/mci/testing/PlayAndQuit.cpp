// A host that plays a WAVE file through a media device, closes the device as soon as the
// end of the play is told and quits: what a program does that plays a voice comment and
// ends. The media tests hear what it played and read what it said on its standard error.
//
//   mci_play_and_quit FILE [PLAYS]
//
// Plays the file PLAYS times (once when not given), each to its end; exits with 0 when the
// end of every play was told within 10 s, 1 when not, 2 when the file does not open.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "NoticeWindow.h"
#include "win/mci.h"
#include "win/text.h"
#include "win/window.h"

namespace {

int g_told = 0;

LRESULT CALLBACK CountNotices(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == MM_MCINOTIFY && wp == MCI_NOTIFY_SUCCESSFUL) ++g_told;
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    const int plays = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    HWND hwnd = mcitest::NoticeWindow(u"PlayAndQuitWindow", CountNotices);
    if (!hwnd) return 2;
    const std::u16string path = win::Utf8ToWide(argv[1]);
    MCI_OPEN_PARMSW open{};
    open.lpstrDeviceType = u"waveaudio";
    open.lpstrElementName = path.c_str();
    if (mciSendCommandW(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)) != 0)
        return 2;
    for (int i = 0; i < plays; ++i) {
        MCI_PLAY_PARMS play{};
        play.dwCallback = reinterpret_cast<DWORD_PTR>(hwnd);
        if (mciSendCommandW(open.wDeviceID, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play)) != 0) break;
        if (!mcitest::PumpUntil([&] { return g_told > i; }, 10000)) break;
    }
    mciSendCommandW(open.wDeviceID, MCI_CLOSE, 0, 0);
    DestroyWindow(hwnd);
    return g_told == plays ? 0 : 1;
}
