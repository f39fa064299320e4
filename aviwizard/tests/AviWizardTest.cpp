// The AVI export wizard in the test's process, under a script, with the real viewer, SDK,
// dialog manager and AVI writer: its pages, its checks and the AVI files it writes.
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "AviExport.h"
#include "AviReader.h"
#include "AviResources.h"
#include "AviWizardSheet.h"
#include "AviWriterObject.h"
#include "FffSynth.h"
#include "com/bstr.h"
#include "com/combase.h"
#include "com/dispatch_table.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/file.h"
#include "win/module.h"
#include "win/text.h"
#include "win/window.h"

AVIWIZARD_DEFINE_RESOURCE_TABLE()

namespace {

namespace fs = std::filesystem;
using namespace avires;
using win::ui::Dialog;
using win::ui::Sheet;

bool CallServer(const char* name, const char* entry)
{
    using Proc = HRESULT (*)();
    const std::u16string path = win::Utf8ToWide((qeltest::BinDir() / name).string());
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) return false;
    auto call = reinterpret_cast<Proc>(GetProcAddress(module, entry));
    return call && SUCCEEDED(call());
}

bool UnregisterServer(const char* name) { return CallServer(name, "DllUnregisterServer"); }

bool RegisterServer(const char* name) { return CallServer(name, "DllRegisterServer"); }

// A sequence of the demo's kind: a warming spot, 160 x 120.
void WriteSequence(const fs::path& path, int frames)
{
    fffsynth::Options o;
    o.width = 160;
    o.height = 120;
    o.frames = frames;
    o.pattern = fffsynth::Pattern::HotSpot;
    ASSERT_TRUE(fffsynth::WriteFile(path.string(), fffsynth::BuildFff(o)));
}

std::vector<std::uint8_t> Pixels(HBITMAP bitmap)
{
    std::vector<std::uint8_t> pixels = avitest::BitmapPixels(bitmap);
    DeleteObject(bitmap);
    return pixels;
}

class AviWizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        for (const char* server : {"QELSDK.so", "QelIRDlgMgr.so", "QelTables.so", "QelGraphics.so", "AviWriter.so"})
            ASSERT_TRUE(RegisterServer(server)) << server;
    }
    void TearDown() override { CoUninitialize(); }

    // The viewer's open dialog, answering with the file.
    static void Open(qeltest::StrictScript& script, const fs::path& file)
    {
        script.openFile([file](const win::ui::FileRequest&) {
            return win::ui::FileAnswer::Path(win::Utf8ToWide(file.string()));
        });
    }
    // Draws the sheet with its pages to a PNG in the test's folder.
    void Draw(Sheet& s, const char* name)
    {
        win::ui::PumpMessages();
        RedrawWindow(s.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        EXPECT_EQ(S_OK, win::WriteWindowPng(s.hwnd(), W(dir / name).c_str()));
    }
    static UINT Buttons(Sheet& s)
    {
        win::ui::PumpMessages();
        return s.wizardButtons();
    }
    // Every image of the sheet's sequence rendered as the export renders it: the first
    // image's palette, isotherms and measurements kept.
    static std::vector<std::vector<std::uint8_t>> RenderAll(CAviWizardSheet& sheet)
    {
        std::vector<std::vector<std::uint8_t>> frames;
        SHORT colours = 0, analysis = 0;
        sheet.image->get_UseColorsOfNewImg(&colours);
        sheet.image->get_UseAnalysisOfNewImg(&analysis);
        sheet.image->put_UseColorsOfNewImg(0);
        sheet.image->put_UseAnalysisOfNewImg(0);
        LONG error = 0;
        sheet.image->MoveFirst(&error);
        do {
            LONG_PTR h = 0;
            sheet.dib->GetBitmap(7, 0, &h);
            frames.push_back(Pixels(reinterpret_cast<HBITMAP>(h)));
            sheet.image->MoveNext(&error);
        } while (error == 0);
        sheet.image->MoveFirst(&error);
        sheet.image->put_UseColorsOfNewImg(colours);
        sheet.image->put_UseAnalysisOfNewImg(analysis);
        return frames;
    }
    static std::vector<std::uint8_t> Current(CAviWizardSheet& sheet)
    {
        LONG_PTR h = 0;
        sheet.dib->GetBitmap(7, 0, &h);
        return Pixels(reinterpret_cast<HBITMAP>(h));
    }
    std::u16string W(const fs::path& p) { return win::Utf8ToWide(p.string()); }

    qeltest::TempDir dir;
};

TEST(AviErrorCodeTable, EveryRowAndTheRest)
{
    const std::pair<DWORD, long> rows[] = {
        {0x80044065, 61}, {0x80044066, 75}, {0x80044067, 5},  {0x80044068, 62}, {0x80044069, 63}, {0x8004406A, 9},
        {0x8004406B, 64}, {0x8004406C, 10}, {0x8004406D, 65}, {0x8004406E, 66}, {0x8004406F, 67}, {0x80044070, 69},
        {0x80044071, 70}, {0x80044072, 57}, {0x80044073, 35}, {0x80044074, 68}, {0x80044075, 71}, {0x800440C6, 72},
        {0, 0},           {0x80004005, 4},  {0x80044064, 4},  {0x80044076, 4},
    };
    for (auto [hr, code] : rows) EXPECT_EQ(code, AviErrorCode(static_cast<HRESULT>(hr))) << std::hex << hr;
}

TEST(AviFrameRate, OneWholeNumberWithBlanksAround)
{
    const std::pair<const char16_t*, long> rows[] = {
        {u"25", 25},   {u" 25 ", 25}, {u"25 fps", 0}, {u"10000", 10000}, {u"9999", 9999}, {u"", 0},
        {u"  ", 0},    {u"2 5", 0},   {u"25.5", 0},   {u"-3", 0},        {u"+7", 7},      {u"99999999999999", 100001},
    };
    for (auto [text, rate] : rows) {
        const long got = ParseFrameRate(text);
        // Past the range the number only has to stay past it.
        if (rate > 9999)
            EXPECT_GT(got, 9999) << win::WideToUtf8(text);
        else
            EXPECT_EQ(rate, got) << win::WideToUtf8(text);
    }
}

TEST(AviIntroFrame, TheIntroPictureStretchedToTheFrame)
{
    const HBITMAP intro = MakeIntroFrame(640, 120);
    ASSERT_TRUE(intro);
    BITMAP bm{};
    ASSERT_EQ(static_cast<int>(sizeof bm), GetObjectW(intro, sizeof bm, &bm));
    EXPECT_EQ(640, bm.bmWidth);
    EXPECT_EQ(120, bm.bmHeight);
    const HBITMAP picture = LoadBitmapW(WizardModule(), MAKEINTRESOURCEW(IDB_INTRO));
    ASSERT_TRUE(picture);
    const auto frame = Pixels(intro);
    const auto source = Pixels(picture);
    // The layer's stretch takes, for a pixel's centre, source (2i + 1) m / 2n of m.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{101, 37}, std::pair{639, 119}, std::pair{320, 60}}) {
        const size_t at = (static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 3;
        const size_t sx = static_cast<size_t>(2 * x + 1) * 320 / 1280, sy = static_cast<size_t>(2 * y + 1) * 240 / 240;
        const size_t from = (sy * 320 + sx) * 3;
        EXPECT_EQ(source[from], frame[at]) << x << "," << y;
        EXPECT_EQ(source[from + 2], frame[at + 2]) << x << "," << y;
    }
}

// The whole frame is the picture as the bitmap loader gives it, stretched with
// COLORONCOLOR: shrunk, widened, kept, and down to a pixel.
TEST(AviIntroFrame, EveryPixelAsTheLoadedPictureStretched)
{
    const HBITMAP picture = LoadBitmapW(WizardModule(), MAKEINTRESOURCEW(IDB_INTRO));
    ASSERT_TRUE(picture);
    for (auto [cx, cy] : {std::pair{160, 120}, std::pair{640, 120}, std::pair{320, 240}, std::pair{7, 3},
                          std::pair{1, 1}}) {
        SCOPED_TRACE(testing::Message() << cx << " x " << cy);
        const HDC screen = GetDC(nullptr);
        const HBITMAP expected = CreateCompatibleBitmap(screen, cx, cy);
        const HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
        const HGDIOBJ oldFrom = SelectObject(from, picture), oldTo = SelectObject(to, expected);
        SetStretchBltMode(to, COLORONCOLOR);
        StretchBlt(to, 0, 0, cx, cy, from, 0, 0, 320, 240, SRCCOPY);
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
        DeleteDC(from);
        DeleteDC(to);
        ReleaseDC(nullptr, screen);
        const HBITMAP frame = MakeIntroFrame(cx, cy);
        ASSERT_TRUE(frame);
        EXPECT_EQ(Pixels(expected), Pixels(frame));
    }
    DeleteObject(picture);
}

// Each step shows the count, and the caption and label are the library's texts again even
// when something else wrote over them.
TEST_F(AviWizardTest, ProgressWindowCountsAndKeepsItsTexts)
{
    CAviWizardSheet sheet;
    ASSERT_FALSE(sheet.Text(5363).empty());
    CAviProgressDlg progress(sheet.Resources());
    ASSERT_TRUE(progress.Create());
    const auto text = [&](HWND window) {
        char16_t buffer[128] = u"";
        GetWindowTextW(window, buffer, 128);
        return std::u16string(buffer);
    };
    const HWND label = GetDlgItem(progress.hwnd(), IDC_PROGRESS_LABEL);
    const HWND count = GetDlgItem(progress.hwnd(), IDC_PROGRESS_COUNT);
    EXPECT_EQ(sheet.Text(5362), text(progress.hwnd()));
    EXPECT_EQ(sheet.Text(5363), text(label));
    progress.SetRange(11);
    EXPECT_EQ(u"1/11", text(count));
    const std::pair<const char16_t*, const char16_t*> overwritten[] = {
        {nullptr, nullptr}, {u"another caption", nullptr}, {nullptr, u"another label"}, {u"", u""}};
    int step = 0;
    for (auto [caption, labelText] : overwritten) {
        if (caption) SetWindowTextW(progress.hwnd(), caption);
        if (labelText) SetWindowTextW(label, labelText);
        progress.StepIt();
        ++step;
        EXPECT_EQ(sheet.Text(5362), text(progress.hwnd())) << step;
        EXPECT_EQ(sheet.Text(5363), text(label)) << step;
        EXPECT_EQ(win::Utf8ToWide(std::to_string(step) + "/11"), text(count));
    }
    EXPECT_FALSE(progress.Cancelled());
    progress.Destroy();
}

// Without an image only Back; Open gives the sequence, its count, the buttons and a name
// beside the files already there; the pages are drawn with their bitmaps.
TEST_F(AviWizardTest, PagesOpenAndDefaultName)
{
    const fs::path seq = dir / "run.seq";
    WriteSequence(seq, 10);
    std::ofstream(dir / "run.avi") << "x";
    std::ofstream(dir / "run1.avi") << "x";
    CAviWizardSheet sheet;
    qeltest::StrictScript script;
    script.sheet([&](Sheet& s) {
        EXPECT_EQ(PSWIZB_NEXT | PSWIZB_DISABLEDFINISH, Buttons(s));
        Draw(s, "welcome.png");
        // The watermark at the left of the exterior page.
        RedrawWindow(s.page().hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        HDC dc = GetDC(s.page().hwnd());
        EXPECT_EQ(RGB(0x20, 0x20, 0x20), GetPixel(dc, 2, 2));
        ReleaseDC(s.page().hwnd(), dc);
        EXPECT_EQ(sheet.Text(5328), s.page().text(IDC_WELCOME_TITLE));

        s.next();
        EXPECT_EQ(PSWIZB_BACK | PSWIZB_DISABLEDFINISH, Buttons(s));
        {
            // The header bitmap at the right of the header band, above the page.
            RedrawWindow(s.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            RECT client{}, page{};
            GetClientRect(s.hwnd(), &client);
            GetWindowRect(s.page().hwnd(), &page);
            POINT top{page.left, page.top};
            ScreenToClient(s.hwnd(), &top);
            const HDC sheetDc = GetDC(s.hwnd());
            const HBITMAP header = LoadBitmapW(WizardModule(), MAKEINTRESOURCEW(IDB_HEADER));
            const HDC memory = CreateCompatibleDC(sheetDc);
            const HGDIOBJ old = SelectObject(memory, header);
            for (auto [x, y] : {std::pair{24, 24}, std::pair{2, 10}, std::pair{40, 33}})
                EXPECT_EQ(GetPixel(memory, x, y), GetPixel(sheetDc, client.right - 49 - 8 + x, (top.y - 49) / 2 + y))
                    << x << "," << y;
            SelectObject(memory, old);
            DeleteDC(memory);
            DeleteObject(header);
            ReleaseDC(s.hwnd(), sheetDc);
        }
        EXPECT_EQ(sheet.Text(5330), s.headerTitle());
        EXPECT_EQ(sheet.Text(5331), s.headerSubTitle());
        EXPECT_EQ(u"0", s.page().text(IDC_COUNT));
        s.page().click(IDC_OPEN);
        EXPECT_EQ(PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_FINISH, Buttons(s));
        EXPECT_EQ(u"10", s.page().text(IDC_COUNT));
        EXPECT_EQ(10, sheet.imageCount);
        EXPECT_EQ(W(dir / "run2.avi"), s.page().text(IDC_OUTPUT));
        Draw(s, "sequence.png");

        // Once the user has edited the path, opening again leaves it alone.
        s.page().setText(IDC_OUTPUT, u"/elsewhere/mine.avi");
        s.page().click(IDC_OPEN);
        EXPECT_EQ(u"/elsewhere/mine.avi", s.page().text(IDC_OUTPUT));

        // "...": the chosen name up to its first point, with ".avi", in its folder; the
        // output is no longer checked.
        s.page().click(IDC_BROWSE);
        EXPECT_EQ(W(dir / "take.avi"), s.page().text(IDC_OUTPUT));
        EXPECT_FALSE(sheet.checkOutput);
        EXPECT_FALSE(sheet.sequence.defaultName);

        s.next();
        EXPECT_EQ(sheet.Text(5332), s.headerTitle());
        EXPECT_EQ(static_cast<UINT>(BST_CHECKED), s.page().checked(IDC_MSVIDEO));
        Draw(s, "options.png");
        s.next();
        EXPECT_EQ(PSWIZB_BACK | PSWIZB_FINISH, Buttons(s));
        Draw(s, "end.png");
        s.cancel();
    });
    Open(script, seq);
    Open(script, seq);
    script.saveFile([&](const win::ui::FileRequest& r) {
        EXPECT_EQ(u"avi", r.defExt);
        EXPECT_EQ(u"", r.file);
        return win::ui::FileAnswer::Path(W(dir / "take.2.avi"));
    });
    EXPECT_EQ(0, sheet.DoModal(nullptr));
    for (const char* png : {"welcome.png", "sequence.png", "options.png", "end.png"})
        EXPECT_GT(fs::file_size(dir / png), 1000u) << png;
    EXPECT_FALSE(fs::exists(dir / "run2.avi"));
}

// Without a viewer (the display controls not registered) the page keeps its texts and
// Finish stays without a word and without a file; the output starts as the temporary
// folder's movie.avi.
TEST_F(AviWizardTest, WithoutAViewerFinishStaysSilently)
{
    ASSERT_TRUE(UnregisterServer("QelGraphics.so"));
    CAviWizardSheet sheet;
    char16_t temp[MAX_PATH] = u"";
    GetTempPathW(MAX_PATH, temp);
    std::u16string movie = temp;
    if (!movie.empty() && movie.back() != u'/') movie += u'/';
    movie += u"movie.avi";
    qeltest::StrictScript script;
    script.sheet([&](Sheet& s) {
        s.next();
        EXPECT_EQ(movie, s.page().text(IDC_OUTPUT));
        EXPECT_EQ(sheet.Text(5341), s.page().text(IDC_SAVE_AS_LABEL));
        // The text the photo control's menu shares: it names no kind of file.
        EXPECT_EQ(u"&Open...", s.page().text(IDC_OPEN));
        EXPECT_FALSE(sheet.image);
        s.page().setText(IDC_OUTPUT, W(dir / "none.avi").c_str());
        s.next();
        win::ui::PumpMessages();
        s.finish();
        EXPECT_TRUE(s.isOpen());
        s.cancel();
    });
    EXPECT_EQ(0, sheet.DoModal(nullptr));
    EXPECT_TRUE(script.messageBoxes().empty());
    EXPECT_FALSE(fs::exists(dir / "none.avi"));
}

// Finish on the sequence page: 11 frames, the intro first, then every image as rendered.
TEST_F(AviWizardTest, ExportWritesTheIntroAndEveryImage)
{
    const fs::path seq = dir / "run.seq";
    WriteSequence(seq, 10);
    CAviWizardSheet sheet;
    std::vector<std::vector<std::uint8_t>> expected;
    SHORT coloursBefore = 0;
    qeltest::StrictScript script;
    script.sheet([&](Sheet& s) {
        s.next();
        s.page().click(IDC_OPEN);
        win::ui::PumpMessages();
        expected = RenderAll(sheet);
        sheet.image->get_UseColorsOfNewImg(&coloursBefore);
        s.finish();
    });
    Open(script, seq);
    for (int i = 0; i < 9; ++i) script.pump(IDD_AVI_PROGRESS, [&, i](Dialog& d) {
        // The range set shows 1 of 11; each step shows the bar's new position.
        EXPECT_EQ(win::Utf8ToWide(std::to_string(i == 0 ? 1 : i) + "/11"), d.text(IDC_PROGRESS_COUNT));
    });
    EXPECT_EQ(1, sheet.DoModal(nullptr));
    EXPECT_EQ(2, sheet.compressionMode);

    const fs::path out = dir / "run.avi";
    auto probe = avitest::Probe(out);
    EXPECT_EQ("11", probe["nb_read_frames"]);
    EXPECT_EQ(std::to_string(sheet.frameRate) + "/1", probe["r_frame_rate"]);
    const avitest::AviContents avi = avitest::DecodeAvi(out);
    ASSERT_TRUE(avi.ok) << avi.error;
    ASSERT_EQ(11u, avi.frames.size());
    ASSERT_EQ(10u, expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(expected[i] == avi.frames[i + 1]) << "image " << i;
    EXPECT_EQ(Pixels(MakeIntroFrame(avi.width, avi.height)), avi.frames[0]);
    EXPECT_EQ(std::to_string(avi.width), probe["width"]);
    // The options and the events are back.
    SHORT colours = 0, advise = 0;
    sheet.image->get_UseColorsOfNewImg(&colours);
    EXPECT_EQ(coloursBefore, colours);
    CComQIPtr<IQelEventMgr> events{sheet.image};
    ASSERT_TRUE(events);
    events->get_AdviseClients(&advise);
    EXPECT_NE(0, advise);
}

TEST_F(AviWizardTest, OneImageGivesTwoFrames)
{
    const fs::path img = dir / "single.fff";
    WriteSequence(img, 1);
    CAviWizardSheet sheet;
    qeltest::StrictScript script;
    script.sheet([&](Sheet& s) {
        s.next();
        s.page().click(IDC_OPEN);
        win::ui::PumpMessages();
        s.finish();
    });
    Open(script, img);
    EXPECT_EQ(1, sheet.DoModal(nullptr));
    EXPECT_EQ("2", avitest::Probe(dir / "single.avi")["nb_read_frames"]);
}

// Cancel at the third step: the file goes, the wizard stays on its page, the viewer is on
// its first image with its options and events as before.
TEST_F(AviWizardTest, CancelDeletesTheFileAndRestoresTheViewer)
{
    const fs::path seq = dir / "run.seq";
    WriteSequence(seq, 10);
    CAviWizardSheet sheet;
    qeltest::StrictScript script;
    std::vector<std::uint8_t> first;
    script.sheet([&](Sheet& s) {
        s.next();
        s.page().click(IDC_OPEN);
        win::ui::PumpMessages();
        first = Current(sheet);
        SHORT iso = 0, analysis = 0, colours = 0;
        sheet.image->get_UseAnalysisOfNewImg(&analysis);
        sheet.image->get_UseColorsOfNewImg(&colours);
        s.finish();
        EXPECT_TRUE(s.isOpen());
        EXPECT_EQ(1, s.current());
        EXPECT_FALSE(fs::exists(dir / "run.avi"));
        EXPECT_FALSE(fs::exists(dir / "run.avi.partial"));
        EXPECT_EQ(first, Current(sheet));
        SHORT a = 0, c = 0, advise = 0;
        sheet.image->get_UseAnalysisOfNewImg(&a);
        sheet.image->get_UseColorsOfNewImg(&c);
        EXPECT_EQ(analysis, a);
        EXPECT_EQ(colours, c);
        (void)iso;
        CComQIPtr<IQelEventMgr> events{sheet.image};
        events->get_AdviseClients(&advise);
        EXPECT_NE(0, advise);
        s.cancel();
    });
    Open(script, seq);
    script.pump(IDD_AVI_PROGRESS, {});
    script.pump(IDD_AVI_PROGRESS, {});
    script.pump(IDD_AVI_PROGRESS, [](Dialog& d) { d.click(IDCANCEL); });
    EXPECT_EQ(0, sheet.DoModal(nullptr));
}

// "Additional codecs": the writer asks for the codec in a dialog the wizard owns; its
// Cancel ends the export without a message and without a file.
TEST_F(AviWizardTest, AdditionalCodecsCancelledEndsSilently)
{
    const fs::path seq = dir / "run.seq";
    WriteSequence(seq, 2);
    CAviWizardSheet sheet;
    qeltest::StrictScript script;
    script.sheet([&](Sheet& s) {
        s.next();
        s.page().click(IDC_OPEN);
        win::ui::PumpMessages();
        s.next();
        s.page().click(IDC_CODECS);
        s.page().setText(IDC_RATE, u" 25 ");
        s.finish();
        EXPECT_TRUE(s.isOpen());
        EXPECT_EQ(0, sheet.compressionMode);
        EXPECT_EQ(25, sheet.frameRate);
        EXPECT_FALSE(fs::exists(dir / "run.avi"));
        s.cancel();
    });
    Open(script, seq);
    script.dialog(IDD_AVI_CODEC, [&](Dialog& d) {
        EXPECT_EQ(sheet.hwnd(), d.owner());
        d.click(IDCANCEL);
    });
    EXPECT_EQ(0, sheet.DoModal(nullptr));
    EXPECT_TRUE(script.messageBoxes().empty());
}

// The sequence's rate: 7.5 gives 8; 0 leaves the sequence page's rate, but the options
// page shows it and Finish refuses it. An image double, as no format stores such rates.
class RateImage final : public com::DualImpl<IQelImage3, IQelImage3NotImpl> {
public:
    float freq = 7.5f;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IQelImage3 || riid == IID_IQelImage) {
            *ppv = static_cast<IQelImage3*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetNumberOfImages(LONG* n) override
    {
        *n = 3;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsSeqFile(SHORT* b) override
    {
        *b = -1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_SeqFreq(float* f) override
    {
        *f = freq;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetImageInfoAsString(SHORT, BSTR* s, LONG* e) override
    {
        *s = SysAllocString(u"");
        *e = 1;
        return S_OK;
    }
};

TEST_F(AviWizardTest, SequenceRateRoundedAndZeroRefused)
{
    CAviWizardSheet sheet;
    RateImage image;
    qeltest::StrictScript script;
    script.sheet([&](Sheet& s) {
        s.next();
        sheet.image = static_cast<IQelImage3*>(&image);
        sheet.sequence.Refresh();
        EXPECT_EQ(8, sheet.frameRate);
        image.freq = 0;
        sheet.sequence.Refresh();
        EXPECT_EQ(8, sheet.frameRate);
        win::ui::PumpMessages();
        s.next();
        EXPECT_EQ(u"0", s.page().text(IDC_RATE));
        s.finish();
        EXPECT_TRUE(s.isOpen());
        EXPECT_EQ(IDC_RATE, s.page().focusId());
        // A number followed by a word is refused too; blanks around one are not.
        s.page().setText(IDC_RATE, u"25 fps");
        s.finish();
        EXPECT_TRUE(s.isOpen());
        sheet.image.Release();
        s.cancel();
    });
    script.messageBox([&](const win::ui::MessageBoxRecord& r) {
        EXPECT_EQ(sheet.Text(5310), r.text);
        EXPECT_EQ(sheet.Text(5277), r.caption);
        return IDOK;
    });
    script.messageBox(IDOK);
    EXPECT_EQ(0, sheet.DoModal(nullptr));
}

// A writer double: records the calls, fails one of them, and notes whether its file still
// existed when it was let go (the export deletes the file only after).
class WriterDouble final : public IAviWriter {
public:
    std::vector<std::string> calls;
    int failAt = -1;  // the place of the failing operation
    HRESULT failure = S_OK;
    std::u16string path;
    bool fileAtRelease = false;
    long refs = 0;

    HRESULT answer(int place, std::string call)
    {
        calls.push_back(std::move(call));
        return place == failAt ? failure : S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = riid == IID_IUnknown || riid == IID_IAviWriter ? this : nullptr;
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        if (--refs == 0) fileAtRelease = fs::exists(win::WideToUtf8(path));
        return static_cast<ULONG>(refs);
    }
    HRESULT STDMETHODCALLTYPE Unused3() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused4() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused5() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused6() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused7() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetCompressionMode(LONG m) override { return answer(8, "mode " + std::to_string(m)); }
    HRESULT STDMETHODCALLTYPE Unused9() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetFrameRate(LONG r) override { return answer(10, "rate " + std::to_string(r)); }
    HRESULT STDMETHODCALLTYPE StartStream(LONG_PTR) override
    {
        std::ofstream(win::WideToUtf8(path)) << "partly";
        return answer(11, "start");
    }
    HRESULT STDMETHODCALLTYPE AddFrame(LONG_PTR) override { return answer(12, "frame"); }
    HRESULT STDMETHODCALLTYPE CloseFile() override { return answer(13, "close"); }
    HRESULT STDMETHODCALLTYPE Unused14() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetFileName(BSTR p) override
    {
        path = p;
        return answer(15, "file");
    }
    HRESULT STDMETHODCALLTYPE SetOwnerWindow(LONG_PTR) override { return answer(16, "owner"); }
};

TEST_F(AviWizardTest, WriterFailuresShowTheirMessageAfterTheWriterLetsGo)
{
    const fs::path seq = dir / "run.seq";
    WriteSequence(seq, 2);
    struct Row {
        int place;
        DWORD hr;
        UINT text;  // 0: no message
    };
    const Row rows[] = {
        {11, 0x8004406B, 5317}, {12, 0x8004406E, 5354}, {8, 0x80044066, 5359}, {13, 0x80044071, 5345},
        {15, 0x80044067, 5316}, {10, 0x80044072, 5314}, {11, 0x800440C6, 0},   {12, 0x80004005, 5317},
    };
    CAviWizardSheet sheet;
    std::unique_ptr<WriterDouble> writer;
    sheet.createWriter = [&](IAviWriter** out) {
        writer->AddRef();
        *out = writer.get();
        return S_OK;
    };
    qeltest::StrictScript script;
    script.sheet([&](Sheet& s) {
        s.next();
        s.page().click(IDC_OPEN);
        win::ui::PumpMessages();
        const std::vector<std::uint8_t> first = Current(sheet);
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << std::hex << row.hr << " at " << std::dec << row.place);
            writer = std::make_unique<WriterDouble>();
            writer->failAt = row.place;
            writer->failure = static_cast<HRESULT>(row.hr);
            const size_t boxes = script.messageBoxes().size();
            s.finish();
            EXPECT_TRUE(s.isOpen());
            EXPECT_EQ(0, writer->refs);
            EXPECT_FALSE(fs::exists(dir / "run.avi"));
            // Once the stream has started, the writer's file was there when it let go.
            if (row.place >= 11 && row.place <= 13) {
                EXPECT_TRUE(writer->fileAtRelease);
            }
            ASSERT_EQ(boxes + (row.text ? 1 : 0), script.messageBoxes().size());
            if (row.text) {
                EXPECT_EQ(sheet.Text(row.text), script.messageBoxes().back().text);
                EXPECT_EQ(sheet.Text(5327), script.messageBoxes().back().caption);
            }
            EXPECT_EQ(first, Current(sheet));
        }
        // Without a failure: mode 2 and the rate from the sequence (Finish on this page),
        // in the order the writer expects.
        writer = std::make_unique<WriterDouble>();
        sheet.checkOutput = false;
        s.finish();
        const std::vector<std::string> order = {"mode 2", "rate " + std::to_string(sheet.frameRate), "file", "owner",
                                                "start", "frame", "frame", "frame", "close"};
        EXPECT_EQ(order, writer->calls);
    });
    Open(script, seq);
    // In the order the exports meet them: a failing close comes after the frame loop's step.
    for (const Row& row : rows) {
        if (row.place == 13) script.pump(IDD_AVI_PROGRESS, {});
        if (row.text) script.messageBox(IDOK);
    }
    script.pump(IDD_AVI_PROGRESS, {});
    EXPECT_EQ(1, sheet.DoModal(nullptr));
}

// The checks before anything is written: a read-only file, an existing file not to be
// replaced, two missing folder levels that cannot be made, and one that is made.
TEST_F(AviWizardTest, OutputChecks)
{
    const fs::path seq = dir / "run.seq";
    WriteSequence(seq, 2);
    CAviWizardSheet sheet;
    const fs::path readOnly = dir / "locked.avi";
    std::ofstream(readOnly) << "x";
    ASSERT_TRUE(SetFileAttributesW(W(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
    std::ofstream(dir / "old.avi") << "keep";
    qeltest::StrictScript script;
    script.sheet([&](Sheet& s) {
        s.next();
        s.page().click(IDC_OPEN);
        win::ui::PumpMessages();
        s.page().setText(IDC_OUTPUT, W(readOnly).c_str());
        s.finish();
        s.page().setText(IDC_OUTPUT, W(dir / "old.avi").c_str());
        s.finish();
        s.page().setText(IDC_OUTPUT, W(dir / "two" / "levels" / "a.avi").c_str());
        s.finish();
        EXPECT_TRUE(s.isOpen());
        s.page().setText(IDC_OUTPUT, W(dir / "new" / "a.avi").c_str());
        s.finish();
    });
    Open(script, seq);
    script.messageBox([&](const win::ui::MessageBoxRecord& r) {
        EXPECT_EQ(sheet.Text(5355), r.text);
        // The text is shared with the wizard's write-protected medium: it names both.
        EXPECT_EQ(u"The file or its medium is write-protected.", r.text);
        EXPECT_EQ(sheet.Text(5277), r.caption);
        return IDOK;
    });
    script.messageBox([&](const win::ui::MessageBoxRecord& r) {
        EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING | MB_YESNO), r.type);
        return IDNO;
    });
    script.messageBox(IDYES);
    script.messageBox([&](const win::ui::MessageBoxRecord& r) {
        EXPECT_EQ(sheet.Text(5296), r.text);
        return IDOK;
    });
    script.messageBox([&](const win::ui::MessageBoxRecord& r) {
        EXPECT_NE(std::u16string::npos, r.text.find(W(dir / "new") + u"/")) << win::WideToUtf8(r.text);
        return IDYES;
    });
    script.pump(IDD_AVI_PROGRESS, {});
    EXPECT_EQ(1, sheet.DoModal(nullptr));
    std::ifstream in(dir / "old.avi");
    std::string kept;
    in >> kept;
    EXPECT_EQ("keep", kept);
    EXPECT_FALSE(fs::exists(dir / "two"));
    EXPECT_EQ("3", avitest::Probe(dir / "new" / "a.avi")["nb_read_frames"]);
}

}  // namespace
