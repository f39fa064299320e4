// The AVI writer: its operations at their places in the interface's table, frames written
// uncompressed to the pixel, the codec choice of mode 0, and the failures its callers read.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "AviReader.h"
#include "AviWriterObject.h"
#include "com/bstr.h"
#include "com/combase.h"
#include "com/ptr.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "testing/vtable.h"
#include "win/module.h"
#include "win/text.h"

namespace {

using avitest::BitmapPixels;
using avitest::PatternBitmap;
using qeltest::Slot;
namespace fs = std::filesystem;

// A bitmap deleted with its holder.
struct Bitmap {
    // Takes the handle over and deletes it when the holder leaves scope. The writer only reads the
    // bitmap during the call, and the caller keeps and deletes it.
    explicit Bitmap(HBITMAP h) : handle(h) {}
    ~Bitmap() { DeleteObject(handle); }
    // The handle in the LONG_PTR form that StartStream and AddFrame take.
    LONG_PTR arg() const { return reinterpret_cast<LONG_PTR>(handle); }
    HBITMAP handle;
};

class AviWriterTest : public ::testing::Test {
protected:
    // Callers give the result to CComPtr::Attach, so releasing that pointer at scope end is what
    // ends the writer, as TheFinalReleaseClosesTheFile relies on.
    com::Object<CAviWriter>* NewWriter()
    {
        com::Object<CAviWriter>* w = nullptr;
        EXPECT_HR(S_OK, com::Object<CAviWriter>::CreateInstance(&w));
        return w;
    }
    // The path is passed as a BSTR of its UTF-16 text, and the writer keeps it in the file
    // system's form.
    HRESULT Name(IAviWriter* w, const fs::path& path)
    {
        CComBSTR name(win::Utf8ToWide(path.string()).c_str());
        return w->SetFileName(name);
    }
    // Each test gets its own temporary folder, so file names may repeat across tests.
    qeltest::TempDir dir;
};

// Slot gives each method's index in the interface's table. Clients call through fixed indexes, so
// a reordered declaration must fail here. The gaps at 9 and 14 belong to Unused9 and Unused14.
TEST(AviWriterTable, OperationsSitAtTheirPlaces)
{
    struct Row {
        std::ptrdiff_t slot;
        std::ptrdiff_t expected;
    };
    const Row rows[] = {
        {Slot(&IAviWriter::SetCompressionMode), 8}, {Slot(&IAviWriter::SetFrameRate), 10},
        {Slot(&IAviWriter::StartStream), 11},       {Slot(&IAviWriter::AddFrame), 12},
        {Slot(&IAviWriter::CloseFile), 13},         {Slot(&IAviWriter::SetFileName), 15},
        {Slot(&IAviWriter::SetOwnerWindow), 16},
    };
    for (const Row& r : rows) EXPECT_EQ(r.expected, r.slot);
}

// The placeholder slots only fill the table; each one returns E_NOTIMPL whatever the writer's
// state.
TEST_F(AviWriterTest, TheUnusedPlacesAnswerNotImplemented)
{
    CComPtr<IAviWriter> w;
    w.Attach(NewWriter());
    EXPECT_HR(E_NOTIMPL, w->Unused3());
    EXPECT_HR(E_NOTIMPL, w->Unused7());
    EXPECT_HR(E_NOTIMPL, w->Unused9());
    EXPECT_HR(E_NOTIMPL, w->Unused14());
}

// Mode 2: every frame as the bitmap held it, the stream's rate and size as set; a width
// whose rows need padding included.
TEST_F(AviWriterTest, UncompressedFramesComeBackPixelForPixel)
{
    // At 24 bits, a width of 33 pixels makes 99-byte rows, which DIBs pad to 100. The frames only
    // match if the writer drops that padding.
    const fs::path out = dir / "clip.avi";
    CComPtr<IAviWriter> w;
    w.Attach(NewWriter());
    ASSERT_HR(S_OK, w->SetCompressionMode(2));
    ASSERT_HR(S_OK, w->SetFrameRate(12));
    ASSERT_HR(S_OK, Name(w, out));
    Bitmap first(PatternBitmap(33, 7, 0));
    // The start bitmap gives only the size and is not a frame, so three AddFrame calls must
    // produce exactly three frames.
    ASSERT_HR(S_OK, w->StartStream(first.arg()));
    std::vector<std::vector<std::uint8_t>> written;
    for (int seed = 1; seed <= 3; ++seed) {
        Bitmap frame(PatternBitmap(33, 7, seed));
        ASSERT_HR(S_OK, w->AddFrame(frame.arg()));
        // The expected pixels are read from the same bitmap in the decoder's layout, top row
        // first.
        written.push_back(BitmapPixels(frame.handle));
    }
    // Until CloseFile the data goes to clip.avi.partial, which must be gone after the rename
    // below.
    EXPECT_FALSE(fs::exists(out)) << "the file is put in place only when complete";
    ASSERT_HR(S_OK, w->CloseFile());
    EXPECT_TRUE(fs::exists(out));
    EXPECT_FALSE(fs::exists(dir / "clip.avi.partial"));

    const avitest::AviContents avi = avitest::DecodeAvi(out);
    ASSERT_TRUE(avi.ok) << avi.error;
    EXPECT_EQ("rawvideo", avi.codec);
    EXPECT_EQ(33, avi.width);
    EXPECT_EQ(7, avi.height);
    ASSERT_EQ(3u, avi.frames.size());
    for (size_t i = 0; i < written.size(); ++i) EXPECT_EQ(written[i], avi.frames[i]) << "frame " << i;

    auto probe = avitest::Probe(out);
    EXPECT_EQ("rawvideo", probe["codec_name"]);
    // ffprobe reports the rate as a fraction, so 12 frames a second reads as 12/1.
    EXPECT_EQ("12/1", probe["r_frame_rate"]);
    EXPECT_EQ("3", probe["nb_read_frames"]);
    EXPECT_EQ("33", probe["width"]);
    EXPECT_EQ("7", probe["height"]);
}

// Dropping the last reference without calling CloseFile must still finish the file and put it in
// place, with both frames and the rate readable.
TEST_F(AviWriterTest, TheFinalReleaseClosesTheFile)
{
    const fs::path out = dir / "released.avi";
    {
        CComPtr<IAviWriter> w;
        w.Attach(NewWriter());
        ASSERT_HR(S_OK, w->SetFrameRate(5));
        ASSERT_HR(S_OK, Name(w, out));
        Bitmap b(PatternBitmap(16, 16, 4));
        ASSERT_HR(S_OK, w->StartStream(b.arg()));
        // The same bitmap serves as the start and as both frames, since StartStream takes only its
        // size.
        ASSERT_HR(S_OK, w->AddFrame(b.arg()));
        ASSERT_HR(S_OK, w->AddFrame(b.arg()));
    }
    auto probe = avitest::Probe(out);
    EXPECT_EQ("2", probe["nb_read_frames"]);
    EXPECT_EQ("5/1", probe["r_frame_rate"]);
    // Nothing of the writer holds the file: it goes at once.
    EXPECT_TRUE(fs::remove(out));
}

TEST_F(AviWriterTest, AFrameOfAnotherSizeIsRefusedAndTheOthersStay)
{
    const fs::path out = dir / "sizes.avi";
    CComPtr<IAviWriter> w;
    w.Attach(NewWriter());
    ASSERT_HR(S_OK, Name(w, out));
    Bitmap b(PatternBitmap(20, 10, 1));
    ASSERT_HR(S_OK, w->StartStream(b.arg()));
    ASSERT_HR(S_OK, w->AddFrame(b.arg()));
    // Each size differs from 20 x 10 in one way: wider, shorter, or transposed. 10 x 20 has the
    // same 200 pixels, so the check must compare both sides, not the area.
    for (auto [cx, cy] : {std::pair{21, 10}, std::pair{20, 9}, std::pair{10, 20}}) {
        Bitmap other(PatternBitmap(cx, cy, 2));
        SCOPED_TRACE(testing::Message() << cx << " x " << cy);
        EXPECT_HR(AVIERR_BADSIZE, w->AddFrame(other.arg()));
    }
    // A refused frame leaves the stream usable: the next good frame is written, and the file holds
    // 2 frames, not 5.
    ASSERT_HR(S_OK, w->AddFrame(b.arg()));
    ASSERT_HR(S_OK, w->CloseFile());
    EXPECT_EQ(2u, avitest::DecodeAvi(out).frames.size());
}

TEST_F(AviWriterTest, RefusedArgumentsAndOrder)
{
    CComPtr<IAviWriter> w;
    w.Attach(NewWriter());
    // Only modes 0 and 2 are accepted, so 1 is refused.
    EXPECT_HR(E_INVALIDARG, w->SetCompressionMode(1));
    EXPECT_HR(E_INVALIDARG, w->SetFrameRate(0));
    // The rate range is 1 to 9999 inclusive: 0 and 10000 fail, and 9999 passes.
    EXPECT_HR(E_INVALIDARG, w->SetFrameRate(10000));
    EXPECT_HR(S_OK, w->SetFrameRate(9999));
    Bitmap b(PatternBitmap(8, 8, 1));
    // No file named yet, and frames before the stream: the file is not open.
    EXPECT_HR(AVIERR_FILEOPEN, w->StartStream(b.arg()));
    EXPECT_HR(AVIERR_FILEOPEN, w->AddFrame(b.arg()));
    ASSERT_HR(S_OK, Name(w, dir / "x.avi"));
    // With a name set, a null handle and a number that is no bitmap are both refused without
    // opening a file, as the close below shows.
    EXPECT_HR(E_INVALIDARG, w->StartStream(0));
    EXPECT_HR(E_INVALIDARG, w->StartStream(12345));
    // A close with nothing open has nothing to do.
    EXPECT_HR(S_OK, w->CloseFile());
    // Nothing was started, so no file appears.
    EXPECT_FALSE(fs::exists(dir / "x.avi"));
}

TEST_F(AviWriterTest, AFileThatCannotBeOpenedOrWrittenFailsWithItsCode)
{
    Bitmap b(PatternBitmap(8, 8, 1));
    {
        CComPtr<IAviWriter> w;
        w.Attach(NewWriter());
        // The folder does not exist, so the partial file cannot be created and StartStream reports
        // AVIERR_FILEOPEN.
        ASSERT_HR(S_OK, Name(w, dir / "missing" / "x.avi"));
        EXPECT_HR(AVIERR_FILEOPEN, w->StartStream(b.arg()));
    }
    // The folder goes while the file is written: the finished file cannot be put in place.
    fs::create_directory(dir / "gone");
    CComPtr<IAviWriter> w;
    w.Attach(NewWriter());
    ASSERT_HR(S_OK, Name(w, dir / "gone" / "x.avi"));
    ASSERT_HR(S_OK, w->StartStream(b.arg()));
    ASSERT_HR(S_OK, w->AddFrame(b.arg()));
    // The folder goes after the frames are written, taking the partial file with it. CloseFile
    // then cannot put the file in place and reports AVIERR_FILEWRITE.
    fs::remove_all(dir / "gone");
    EXPECT_HR(AVIERR_FILEWRITE, w->CloseFile());
    // The failed close does not create the folder again.
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

// A file already at the path stays whole until the new one is complete, and then gives way
// to it; a folder at the path is never taken for such a file.
TEST_F(AviWriterTest, AnEarlierFileGivesWayOnlyToACompleteOne)
{
    const fs::path out = dir / "again.avi";
    {
        // The text is 17 bytes long, the size checked below while the new stream is being written.
        std::ofstream earlier(out, std::ios::binary);
        earlier << "an earlier export";
    }
    Bitmap b(PatternBitmap(12, 6, 3));
    {
        CComPtr<IAviWriter> w;
        w.Attach(NewWriter());
        ASSERT_HR(S_OK, Name(w, out));
        ASSERT_HR(S_OK, w->StartStream(b.arg()));
        ASSERT_HR(S_OK, w->AddFrame(b.arg()));
        EXPECT_EQ(17u, fs::file_size(out)) << "the earlier file is left alone while the new one is written";
        ASSERT_HR(S_OK, w->CloseFile());
    }
    const avitest::AviContents avi = avitest::DecodeAvi(out);
    ASSERT_TRUE(avi.ok) << avi.error;
    ASSERT_EQ(1u, avi.frames.size());
    EXPECT_EQ(BitmapPixels(b.handle), avi.frames[0]);
    // The folder holds only the output: neither the partial file nor the earlier file remains.
    EXPECT_EQ(std::vector<fs::path>{out}, std::vector<fs::path>(fs::directory_iterator(dir.path()), fs::directory_iterator()))
        << "neither the earlier file nor the partial one is left behind";

    // A folder of the output's name, empty or not, stays as it was.
    for (const bool withFile : {false, true}) {
        // Each pass has its own name, so the empty-folder pass cannot affect the other one.
        const fs::path folder = dir / (withFile ? "full.avi" : "empty.avi");
        fs::create_directory(folder);
        if (withFile) std::ofstream(folder / "kept.txt") << "kept";
        CComPtr<IAviWriter> w;
        w.Attach(NewWriter());
        ASSERT_HR(S_OK, Name(w, folder));
        ASSERT_HR(S_OK, w->StartStream(b.arg()));
        ASSERT_HR(S_OK, w->AddFrame(b.arg()));
        // The stream writes normally beside the folder; only putting it in place fails, and the
        // folder is neither replaced nor emptied.
        EXPECT_HR(AVIERR_FILEWRITE, w->CloseFile());
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_EQ(withFile, fs::exists(folder / "kept.txt"));
        // The failed close also leaves no partial file.
        EXPECT_FALSE(fs::exists(folder.string() + ".partial"));
    }
}

// Mode 0: the codec is the user's choice, in a dialog owned by the owner window.
TEST_F(AviWriterTest, ModeZeroAsksForTheCodec)
{
    // A hidden popup serves as the owner that the dialog must report.
    const HWND owner = CreateWindowExW(0, u"Static", u"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                       nullptr);
    Bitmap b(PatternBitmap(32, 16, 3));
    {
        const fs::path out = dir / "mjpeg.avi";
        CComPtr<IAviWriter> w;
        w.Attach(NewWriter());
        ASSERT_HR(S_OK, w->SetCompressionMode(0));
        ASSERT_HR(S_OK, w->SetOwnerWindow(reinterpret_cast<LONG_PTR>(owner)));
        ASSERT_HR(S_OK, Name(w, out));
        qeltest::StrictScript script;
        // The scripted handler plays the user in the codec dialog that StartStream opens in mode
        // 0.
        script.dialog(IDD_AVI_CODEC, [&](win::ui::Dialog& d) {
            EXPECT_EQ(owner, d.owner());
            // Uncompressed is preselected, so a plain OK keeps raw frames, as the second block
            // shows.
            EXPECT_EQ(static_cast<UINT>(BST_CHECKED), d.checked(IDC_AVI_CODEC_UNCOMPRESSED));
            d.click(IDC_AVI_CODEC_MJPEG);
            d.click(IDOK);
        });
        ASSERT_HR(S_OK, w->StartStream(b.arg()));
        ASSERT_HR(S_OK, w->AddFrame(b.arg()));
        ASSERT_HR(S_OK, w->AddFrame(b.arg()));
        ASSERT_HR(S_OK, w->CloseFile());
        auto probe = avitest::Probe(out);
        // Motion JPEG is lossy, so only the codec and the frame count are checked, not the pixels.
        EXPECT_EQ("mjpeg", probe["codec_name"]);
        EXPECT_EQ("2", probe["nb_read_frames"]);
    }
    {
        const fs::path out = dir / "raw.avi";
        CComPtr<IAviWriter> w;
        w.Attach(NewWriter());
        ASSERT_HR(S_OK, w->SetCompressionMode(0));
        ASSERT_HR(S_OK, Name(w, out));
        qeltest::StrictScript script;
        // No owner window is set here; the dialog still appears, and OK takes the preselected
        // uncompressed codec.
        script.dialog(IDD_AVI_CODEC, [](win::ui::Dialog& d) { d.click(IDOK); });
        ASSERT_HR(S_OK, w->StartStream(b.arg()));
        ASSERT_HR(S_OK, w->AddFrame(b.arg()));
        ASSERT_HR(S_OK, w->CloseFile());
        const avitest::AviContents avi = avitest::DecodeAvi(out);
        EXPECT_EQ("rawvideo", avi.codec);
        ASSERT_EQ(1u, avi.frames.size());
        EXPECT_EQ(BitmapPixels(b.handle), avi.frames[0]);
    }
    {
        const fs::path out = dir / "cancelled.avi";
        CComPtr<IAviWriter> w;
        w.Attach(NewWriter());
        ASSERT_HR(S_OK, w->SetCompressionMode(0));
        ASSERT_HR(S_OK, Name(w, out));
        qeltest::StrictScript script;
        script.dialog(IDD_AVI_CODEC, [](win::ui::Dialog& d) { d.click(IDCANCEL); });
        // Cancel aborts the start: no file or partial file is created, and frames are refused as
        // when no file is open.
        EXPECT_HR(AVIERR_USERABORT, w->StartStream(b.arg()));
        EXPECT_HR(AVIERR_FILEOPEN, w->AddFrame(b.arg()));
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(fs::exists(dir / "cancelled.avi.partial"));
    }
    DestroyWindow(owner);
}

// A client creates the writer by its class id, as the wizard does.
TEST_F(AviWriterTest, RegisteredServerIsCreatedByClassId)
{
    using Proc = HRESULT (*)();
    // The server module is loaded from the test binaries' folder and registered, so
    // CoCreateInstance can find the class by CLSID_AviWriter.
    const std::u16string module = win::Utf8ToWide((qeltest::BinDir() / "AviWriter.so").string());
    HMODULE lib = LoadLibraryW(module.c_str());
    ASSERT_TRUE(lib);
    auto reg = reinterpret_cast<Proc>(GetProcAddress(lib, "DllRegisterServer"));
    ASSERT_TRUE(reg);
    ASSERT_HR(S_OK, reg());
    CComPtr<IUnknown> unk;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_AviWriter, nullptr, 7, IID_IUnknown, reinterpret_cast<void**>(&unk)));
    CComPtr<IAviWriter> w;
    // IAviWriter is obtained through IUnknown, as a client that holds only the class id would do.
    ASSERT_HR(S_OK, unk->QueryInterface(IID_IAviWriter, reinterpret_cast<void**>(&w)));
    const fs::path out = dir / "served.avi";
    ASSERT_HR(S_OK, Name(w, out));
    Bitmap b(PatternBitmap(10, 10, 9));
    ASSERT_HR(S_OK, w->StartStream(b.arg()));
    ASSERT_HR(S_OK, w->AddFrame(b.arg()));
    ASSERT_HR(S_OK, w->CloseFile());
    // Both references are released before the file is probed and the library freed, so the object
    // ends while its code is still loaded.
    w.Release();
    unk.Release();
    EXPECT_EQ("1", avitest::Probe(out)["nb_read_frames"]);
    FreeLibrary(lib);
}

}  // namespace
