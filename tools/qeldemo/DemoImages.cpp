// The image part of qeldemo. Everything after writing the scene files goes through the
// SDK object's interfaces, as any client would: IQelImage6 to open, read, step and save,
// IQelDib4 for the rendered bitmap, IQelSound2 to play the voice comment.
#include "DemoImages.h"
#include "DemoScenes.h"
#include "DemoSupport.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FffSynth.h"
#include "QELSDK.h"
#include "com/atl.h"
#include "windows.h"

namespace qeldemo {
namespace {

namespace fs = std::filesystem;

// IQelImage::SaveImgFile: a bitmap file of the image with its colour scale.
constexpr SHORT kSaveBitmapWithScale = 4;
// IQelDib3::GetBitmap: the image as shown (1) with its colour scale (4), at its own size (0).
constexpr LONG kBitmapShownWithScale = 1 | 4;
constexpr LONG kBitmapOwnSize = 0;
// The valid state from the list above Temperature, passed with scale and ambient values, which
// come with no state of their own. They therefore print without a mark.
constexpr SHORT kValid = 2;
// The longest a voice comment may take before the demo stops waiting for its end.
constexpr UINT kPlaybackLimitMs = 10000;

// The narrow path string is taken as UTF-8 and widened into a BSTR for the SDK's path parameters.
CComBSTR Wide(const fs::path& path) { return CComBSTR(win::Utf8ToWide(path.string())); }

// "12.34 °C", with the mark of a value that is not plainly valid (the SDK's value states:
// 0 none, 1 invalid, 2 valid, 3 uncertain, 4 below and 5 above the calibrated range).
std::string Temperature(double value, SHORT state, const std::string& unit)
{
    // Indexed by the value state; state 2 maps to the empty string, so a valid value prints bare.
    static const char* const kMarks[] = {" (no value)", " (invalid)", "", " (uncertain)", " (below the range)",
                                         " (above the range)"};
    // States outside 0..5 get their own mark instead of reading past the table. For example, 12.34
    // with state 3 prints "12.34 °C (uncertain)".
    const char* mark = state >= 0 && state <= 5 ? kMarks[state] : " (unknown state)";
    char text[80];
    std::snprintf(text, sizeof text, "%.2f %s%s", value, unit.c_str(), mark);
    return text;
}

std::string UnitOf(IQelImage6* image)
{
    CComBSTR unit;
    // A failed call yields "?" as the unit and is not recorded as a failure.
    if (FAILED(image->get_OutputUnitStr(&unit))) return "?";
    return Utf8(unit);
}

// Stops at the first failed read, so half a range is never printed. The indent lets StepSequence
// print one line per frame.
void PrintRange(IQelImage6* image, const char* indent, Outcome& outcome)
{
    const std::string unit = UnitOf(image);
    double low = 0.0, high = 0.0;
    SHORT lowState = 0, highState = 0;
    LONG error = 0;
    if (!outcome.Sdk(image->GetImageInfoAsOutput(kInfoMin, &low, &lowState, &error), error, "the image's minimum"))
        return;
    if (!outcome.Sdk(image->GetImageInfoAsOutput(kInfoMax, &high, &highState, &error), error, "the image's maximum"))
        return;
    std::printf("%srange: %s to %s\n", indent, Temperature(low, lowState, unit).c_str(),
                Temperature(high, highState, unit).c_str());
}

// The size, range and scale reads record failures in `outcome`. Camera, date, time and comments
// are printed only when their calls work and are never recorded as failures.
void PrintImage(IQelImage6* image, Outcome& outcome)
{
    LONG x0 = 0, y0 = 0, x1 = 0, y1 = 0, error = 0;
    // The corners are inclusive: x0 = 0 and x1 = 319 print 320.
    if (outcome.Sdk(image->GetImageInfoAsLong(kInfoX0, &x0, &error), error, "x0") &&
        outcome.Sdk(image->GetImageInfoAsLong(kInfoY0, &y0, &error), error, "y0") &&
        outcome.Sdk(image->GetImageInfoAsLong(kInfoX1, &x1, &error), error, "x1") &&
        outcome.Sdk(image->GetImageInfoAsLong(kInfoY1, &y1, &error), error, "y1"))
        std::printf("  size: %ld x %ld pixels\n", static_cast<long>(x1 - x0 + 1), static_cast<long>(y1 - y0 + 1));

    CComBSTR camera, date, time;
    // `error` is reused, so it is checked after each call; the chain stops at the first failure.
    if (SUCCEEDED(image->GetImageInfoAsString(kInfoCamera, &camera, &error)) && error == 0 &&
        SUCCEEDED(image->GetImageInfoAsString(kInfoDate, &date, &error)) && error == 0 &&
        SUCCEEDED(image->GetImageInfoAsString(kInfoTime, &time, &error)) && error == 0)
        std::printf("  camera: %s, taken %s %s\n", Utf8(camera).c_str(), Utf8(date).c_str(), Utf8(time).c_str());

    PrintRange(image, "  ", outcome);

    const std::string unit = UnitOf(image);
    float scaleMin = 0, scaleMax = 0;
    SHORT scaleType = 0;
    if (outcome.Sdk(image->GetScale(&scaleMin, &scaleMax, &scaleType, &error), error, "GetScale"))
        std::printf("  colour scale: %s to %s\n", Temperature(scaleMin, kValid, unit).c_str(),
                    Temperature(scaleMax, kValid, unit).c_str());

    double reflected = 0, atmosphere = 0;
    if (outcome.Com(image->get_AmbTemp(&reflected), "AmbTemp") && outcome.Com(image->get_AtmTemp(&atmosphere), "AtmTemp"))
        std::printf("  reflected temperature %s, atmosphere %s\n", Temperature(reflected, kValid, unit).c_str(),
                    Temperature(atmosphere, kValid, unit).c_str());

    LONG comments = 0;
    // Comments are indexed from 0 to count - 1; an entry that fails is skipped without ending the
    // loop.
    if (SUCCEEDED(image->GetNumberOfTextCmts(&comments)))
        for (LONG i = 0; i < comments; ++i) {
            CComBSTR label, value;
            if (SUCCEEDED(image->GetTextCmt(i, &label, &value, &error)) && error == 0)
                std::printf("  comment \"%s\": \"%s\"\n", Utf8(label).c_str(), Utf8(value).c_str());
        }
}

// The BMP through the image's own save, the PNG from the bitmap the bitmap component hands out.
void SaveRendered(IQelImage6* image, const fs::path& file, Outcome& outcome)
{
    fs::path bmp = file;
    bmp.replace_extension(".bmp");
    LONG error = 0;
    // The bitmap file is written by the SDK itself; the PNG below is written from the handle it
    // returns.
    if (outcome.Sdk(image->SaveImgFile(Wide(bmp), kSaveBitmapWithScale, &error), error, "SaveImgFile (bitmap)"))
        std::printf("  saved with palette and scale: %s\n", bmp.string().c_str());

    CComPtr<IQelDib4> dib;
    if (!outcome.Com(image->QueryInterface(IID_IQelDib4, reinterpret_cast<void**>(&dib)), "IQelDib4")) return;
    LONG_PTR handle = 0;
    // The handle comes back as a LONG_PTR. This code deletes it after use, so it treats the bitmap
    // as its own.
    if (!outcome.Com(dib->GetBitmap(kBitmapShownWithScale, kBitmapOwnSize, &handle), "GetBitmap")) return;
    const auto bitmap = reinterpret_cast<HBITMAP>(handle);
    BITMAP info{};
    // Read only for the width and height printed with the PNG.
    GetObjectW(bitmap, sizeof info, &info);
    fs::path png = file;
    png.replace_extension(".png");
    const CComBSTR pngPath = Wide(png);
    if (outcome.Com(win::WriteBitmapPng(bitmap, pngPath), "writing the PNG"))
        std::printf("  saved with palette and scale: %s (%ld x %ld)\n", png.string().c_str(),
                    static_cast<long>(info.bmWidth), static_cast<long>(info.bmHeight));
    // Reached whether or not the PNG was written, but not when GetBitmap failed.
    DeleteObject(bitmap);
}

void StepSequence(IQelImage6* image, Outcome& outcome)
{
    SHORT sequence = 0;
    // Files that are not sequences return without printing or recording anything.
    if (!outcome.Com(image->IsSeqFile(&sequence), "IsSeqFile") || !sequence) return;
    LONG count = 0;
    if (!outcome.Com(image->GetNumberOfImages(&count), "GetNumberOfImages")) return;
    std::printf("  a sequence of %ld images; stepping through it:\n", static_cast<long>(count));
    for (;;) {
        LONG position = 0;
        (void)image->GetCurImgSeqPos(&position);
        char indent[32];
        std::snprintf(indent, sizeof indent, "    image %ld ", static_cast<long>(position + 1));
        PrintRange(image, indent, outcome);
        LONG error = 0;
        // A failed HRESULT ends stepping without rewinding. A nonzero SDK error is the expected
        // end past the last frame and is not recorded.
        if (!outcome.Com(image->MoveNext(&error), "MoveNext")) return;
        if (error != 0) {
            std::printf("    MoveNext past the last image: SDK error %ld\n", static_cast<long>(error));
            break;
        }
    }
    LONG error = 0;
    // Leaves the object back on the first frame before PlayVoice runs.
    if (outcome.Sdk(image->MoveFirst(&error), error, "MoveFirst")) {
        LONG position = 0;
        (void)image->GetCurImgSeqPos(&position);
        std::printf("  MoveFirst: back at image %ld\n", static_cast<long>(position + 1));
    }
}

// What the hidden window learns while the voice comment plays.
struct Playback {
    // Set when MM_MCINOTIFY arrives; `notice` keeps its wParam to tell success from other ends.
    bool ended = false;
    // Set by the limit timer's WM_TIMER.
    bool timedOut = false;
    WPARAM notice = 0;
};

// The timer id, matched in the window procedure so that other timer messages fall through to the
// default handling.
constexpr UINT_PTR kLimitTimer = 1;

LRESULT CALLBACK PlaybackWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The pointer is null until SetWindowLongPtrW stores it. Messages sent while the window is
    // being created go straight to DefWindowProcW.
    auto* playback = reinterpret_cast<Playback*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (playback && msg == MM_MCINOTIFY) {
        playback->ended = true;
        playback->notice = wParam;
        return 0;
    }
    if (playback && msg == WM_TIMER && wParam == kLimitTimer) {
        playback->timedOut = true;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Plays the voice comment and runs a message loop on a hidden window until its end is
// posted there, or the time limit passes.
void PlayVoice(IQelImage6* image, Outcome& outcome)
{
    SHORT hasSound = 0;
    LONG error = 0;
    // A file with no voice comment returns here without a failure.
    if (!outcome.Sdk(image->HasSound(&hasSound, &error), error, "HasSound") || !hasSound) return;
    CComPtr<IQelSound2> sound;
    if (!outcome.Com(image->QueryInterface(IID_IQelSound2, reinterpret_cast<void**>(&sound)), "IQelSound2")) return;

    static const char16_t kClass[] = u"QelDemoPlayback";
    WNDCLASSW cls{};
    cls.lpfnWndProc = PlaybackWndProc;
    cls.lpszClassName = kClass;
    WNDCLASSW existing{};
    // The class is registered once per process. Because PlayVoice runs for every scene,
    // GetClassInfoW comes first so that a later call does not fail on registering it again.
    if (!GetClassInfoW(nullptr, kClass, &existing) && !RegisterClassW(&cls)) {
        std::fprintf(stderr, "qeldemo: cannot register the playback window class\n");
        outcome.Fail(2);
        return;
    }
    // A zero-size popup that is never shown; it exists only to receive the playback and timer
    // messages.
    HWND hwnd = CreateWindowExW(0, kClass, u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd) {
        std::fprintf(stderr, "qeldemo: cannot create the playback window\n");
        outcome.Fail(2);
        return;
    }
    // Lives on the stack, so the window that points to it is destroyed before this function
    // returns.
    Playback playback;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&playback));

    // The owner window is where the end notice is expected as MM_MCINOTIFY.
    if (outcome.Com(sound->SetOwnerHwnd(reinterpret_cast<LONG_PTR>(hwnd)), "SetOwnerHwnd")) {
        const auto start = std::chrono::steady_clock::now();
        if (outcome.Sdk(sound->Play(&error), error, "Play")) {
            std::printf("  playing the voice comment (a tone of about 1 s, heard where a sound server runs)\n");
            // Set only after Play succeeds. After 10000 ms its WM_TIMER ends the loop through
            // `timedOut`.
            SetTimer(hwnd, kLimitTimer, kPlaybackLimitMs, nullptr);
            MSG msg{};
            // The flags are checked before each wait. If GetMessageW returns 0 or -1, the loop
            // also ends with both flags false, which takes the time-out branch.
            while (!playback.ended && !playback.timedOut && GetMessageW(&msg, nullptr, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            KillTimer(hwnd, kLimitTimer);
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            if (playback.ended) {
                std::printf("  end of playback after %lld ms (%s)\n", static_cast<long long>(ms),
                            playback.notice == MCI_NOTIFY_SUCCESSFUL ? "successful" : "not successful");
                // An end notice other than success counts as an SDK failure (code 3).
                if (playback.notice != MCI_NOTIFY_SUCCESSFUL) outcome.Fail(3);
            } else {
                std::printf("  no end of playback within %u ms; stopping\n", kPlaybackLimitMs);
                (void)sound->Stop(&error);
                outcome.Fail(3);
            }
        }
        (void)sound->SetOwnerHwnd(0);
    }
    DestroyWindow(hwnd);
}

// Each scene gets a new object. The unit is set to Celsius before opening so that every value
// printed afterwards is in °C. The steps after OpenImgFile each record their own failures and do
// not stop the others.
void ShowScene(const Scene& scene, const fs::path& file, const CLSID& clsid, Outcome& outcome)
{
    std::printf("\n%s: %s\n", file.string().c_str(), scene.what);
    // The file is rebuilt from the scene's options on every run.
    if (!fffsynth::WriteFile(file.string(), fffsynth::BuildFff(scene.options))) {
        std::fprintf(stderr, "qeldemo: cannot write %s\n", file.string().c_str());
        outcome.Fail(1);
        return;
    }
    CComPtr<IQelImage6> image;
    if (!outcome.Com(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQelImage6,
                                      reinterpret_cast<void**>(&image)),
                     "creating QELSDK.QelIRSDK for IQelImage6"))
        return;
    if (!outcome.Com(image->put_TempUnit(kCelsius), "TempUnit = Celsius")) return;
    LONG error = 0;
    if (!outcome.Sdk(image->OpenImgFile(Wide(file), &error), error, "OpenImgFile")) return;
    PrintImage(image, outcome);
    SaveRendered(image, file, outcome);
    StepSequence(image, outcome);
    PlayVoice(image, outcome);
}

}  // namespace

int ShowImages(const fs::path& folder, const CLSID& clsid)
{
    Outcome outcome;
    // Each scene gets its own file in `folder`; a failure in one does not stop the next.
    for (const Scene& scene : DemoScenes()) ShowScene(scene, folder / scene.file, clsid, outcome);
    return outcome.Code();
}

}  // namespace qeldemo
