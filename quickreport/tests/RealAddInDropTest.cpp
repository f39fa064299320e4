// Drops played by the shell on a template-chooser file with the real add-in, wizard and
// report builder: the word processor running, not running, and running with the add-in
// disconnected. Each time the quick report is built in the word processor, a viewer per
// IR image, and the waits the manager made are those the situation asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FffSynth.h"
#include "PictureFiles.h"
#include "QELSDK.h"
#include "QelGraphics.h"
#include "QuickReportTestSupport.h"
#include "ShellDrop.h"
#include "TemplateBuilder.h"
#include "WordSession.h"
#include "testing/uitest.h"
#include "win/sync.h"
#include "win/window.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;
using namespace Word;

// Message sent to the word processor's main window just before the first test looks up its
// Application object with GetActiveObject.
constexpr UINT kRegisterActive = WM_USER + 18;

// Converts a BSTR to UTF-8 and frees it, so the caller hands over the string. A null BSTR gives an
// empty string, and SysStringLen keeps any embedded NULs in the copy.
std::string Take(BSTR text)
{
    const std::string s = text ? win::WideToUtf8(std::u16string(text, SysStringLen(text))) : std::string();
    SysFreeString(text);
    return s;
}

// Every inline viewer's image file name, in document order.
std::vector<std::string> ViewerImages(const _DocumentPtr& doc)
{
    std::vector<std::string> out;
    const InlineShapesPtr shapes = doc.GetInlineShapes();
    // Word's collections count from 1, so i runs from 1 up to GetCount inclusive.
    for (long i = 1; i <= shapes.GetCount(); ++i) {
        CComPtr<OLEFormat> format;
        if (FAILED(shapes.Item(i)->get_OLEFormat(&format))) continue;
        // A shape whose object does not answer IQelIRViewer3 adds nothing to the list, so only
        // viewers are counted.
        CComQIPtr<IQelIRViewer3> viewer{static_cast<IUnknown*>(OLEFormatPtr(format.p).GetObject().p)};
        if (!viewer) continue;
        CComPtr<IUnknown> unknown;
        viewer->get_IQelImage(&unknown);
        CComQIPtr<IQelImage> image{unknown.p};
        BSTR path = nullptr;
        LONG error = -1;
        // A viewer with no image, or whose query 8 fails or reports a nonzero error, is recorded
        // as "(none)". That way a viewer without an image still shows up as a mismatch against the
        // expected names.
        if (!image || FAILED(image->GetImageInfoAsString(8, &path, &error)) || error != 0) {
            SysFreeString(path);
            out.push_back("(none)");
            continue;
        }
        // Only the file name is kept, so the temporary folder's path never enters the
        // expectations.
        out.push_back(fs::path(Take(path)).filename().string());
    }
    return out;
}

// True when an add-in object is registered as active. The tests use it to check the add-in before
// a drop: present in a fresh session, absent once it has been disconnected.
bool AddInRunning()
{
    CComPtr<IUnknown> running;
    return SUCCEEDED(GetActiveObject(CLSID_CTavWordAddinObject, nullptr, &running)) && running;
}

// Each test gets a fresh TempDir holding a one-viewer template, a chooser file that names it and a
// site folder of two IR images and two photos. DropFolder then plays the shell's drop of that
// folder on the chooser.
class RealAddInDrop : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once for the whole suite. A failure is kept in registered_ and reported by every
        // SetUp, rather than stopping the suite here.
        registered_ = wizardtest::RegisterTemplateServers() && SUCCEEDED(qrtest::Register("QelWizards.so"));
    }
    void SetUp() override
    {
        ASSERT_TRUE(registered_) << "the servers could not be registered";
        {
            // A cover page, an inspection page with a viewer and a photo.
            wizardtest::TemplateBuilder b(dir.path());
            // The text "Survey", a page break, then a viewer whose Location comment is "Template",
            // a photo and an empty paragraph.
            b.text(u"Survey").pageBreak().viewer({{"Location", "Template"}}).photo().text(u"");
            templatePath = win::WideToUtf8(b.save("quick.dot"));
            // The builder's word processor must not pass for the user's.
            CComVariant save(static_cast<int>(wdDoNotSaveChanges));
            // Closing the builder's word processor without saving lets the first test assert that
            // no OpusApp window exists before its drop.
            b.app()->Quit(&save, nullptr, nullptr);
        }
        // IR images and photos alternate in name order. The tests expect viewers for IR_0001 and
        // IR_0003 only, in that order.
        fs::create_directories(dir / "site");
        IRImage("IR_0001.fff", "Pump 3");
        Photo("DC_0002.jpg");
        IRImage("IR_0003.fff", "Valve 7");
        Photo("DC_0004.jpg");
        chooser = dir / "Survey.ksm";
        // The chooser's bytes name the template just saved, by its UTF-8 path.
        qrtest::WriteBytes(chooser, qrtest::ChooserBytes(templatePath));
        // From here on every word processor loads the add-in.
        ASSERT_HR(S_OK, qrtest::Register("TavWordAddin.so"));
        ASSERT_HR(S_OK, qrtest::Register("QelQuickReport.so"));
        ASSERT_HR(S_OK, qrtest::Register("QelWord.so"));
        // Switched on last, so the waits made by registration and building are not recorded.
        // RecordedSleeps then holds only the waits made in the test body.
        win::SetSleepRecording(true);
    }
    // Switched off again, so that recording does not carry over into the next test.
    void TearDown() override { win::SetSleepRecording(false); }

    // Writes a synthesized FFF image below dir/site with one Location comment. name may hold
    // subfolders, which the long-path test relies on.
    void IRImage(const std::string& name, const std::string& location)
    {
        fffsynth::Options options;
        options.comments = {{"Location", location}};
        ASSERT_TRUE(fffsynth::WriteFile((dir / "site" / name).string(), fffsynth::BuildFff(options)));
    }
    void Photo(const std::string& name)
    {
        // A 32 x 24 JPEG whose red rises by 8 per column, from 0 at x = 0 to 248 at x = 31, so it
        // always fits a byte.
        const std::vector<BYTE> bytes = picturetest::MakeJpeg(32, 24, [](int x, int) { return RGB(x * 8, 120, 60); });
        std::ofstream(dir / "site" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void DropFolder()
    {
        shell::DropTrace trace;
        // The site folder is the only dropped item. PlayDrop must succeed, and so must the
        // handler's own drop result kept in the trace.
        ASSERT_HR(S_OK, shell::PlayDrop(win::Utf8ToWide(chooser.string()), {dir.wide("site")}, &trace));
        EXPECT_HR(S_OK, trace.drop);
    }
    // Quits without saving, so no save prompt can block the test and the report is thrown away.
    static void Quit(const _ApplicationPtr& app)
    {
        CComVariant save(static_cast<int>(wdDoNotSaveChanges));
        EXPECT_HR(S_OK, app->Quit(&save, nullptr, nullptr));
    }

    static inline bool registered_ = false;
    qeltest::TempDir dir;
    std::string templatePath;
    fs::path chooser;
};

TEST_F(RealAddInDrop, AWordProcessorNotRunningIsStartedMadeVisibleAndBuildsTheReport)
{
    // No word processor may be running, so the drop has to start one.
    ASSERT_EQ(nullptr, FindWindowW(u"OpusApp", nullptr));
    DropFolder();
    // Ten looks for a running word processor; the add-in of the one started was there at once.
    EXPECT_EQ((std::vector<DWORD>{0, 5, 10, 15, 20, 25, 30, 35, 40, 45}), win::RecordedSleeps());

    // The word processor outlives the drop: it is the user's now.
    HWND main = FindWindowW(u"OpusApp", nullptr);
    ASSERT_NE(nullptr, main);
    SendMessageW(main, kRegisterActive, 0, 0);
    CComPtr<IUnknown> running;
    ASSERT_HR(S_OK, GetActiveObject(CLSID_Application, nullptr, &running));
    _ApplicationPtr app;
    ASSERT_HR(S_OK, running->QueryInterface(IID__Application, reinterpret_cast<void**>(&app)));
    // From here only app holds a reference to the running word processor.
    running.Release();
    EXPECT_EQ(VARIANT_TRUE, app.GetVisible());
    // A word processor started by the drop holds the report and nothing else.
    ASSERT_EQ(1, app.GetDocuments().GetCount());
    EXPECT_EQ((std::vector<std::string>{"IR_0001.fff", "IR_0003.fff"}), ViewerImages(app.GetActiveDocument()));
    Quit(app);
    EXPECT_EQ(nullptr, FindWindowW(u"OpusApp", nullptr));
}

TEST_F(RealAddInDrop, ARunningWordProcessorAndItsAddInAreFoundAtOnce)
{
    wordtest::WordSession w;
    ASSERT_TRUE(AddInRunning());
    DropFolder();
    EXPECT_TRUE(win::RecordedSleeps().empty());
    // The session's word processor holds two documents after the drop, and the report is the
    // active one.
    ASSERT_EQ(2, w.app().GetDocuments().GetCount());
    EXPECT_EQ((std::vector<std::string>{"IR_0001.fff", "IR_0003.fff"}), ViewerImages(w.app().GetActiveDocument()));
    Quit(w.app());
}

TEST_F(RealAddInDrop, AnAddInDisconnectedInTheWordProcessorIsConnectedFirst)
{
    wordtest::WordSession w;
    CComPtr<Office::COMAddIns> addIns;
    ASSERT_HR(S_OK, w.app()->get_COMAddIns(&addIns));
    CComVariant id(u"TavWordAddin.TavWordAddinObject");
    CComPtr<Office::COMAddIn> addIn;
    ASSERT_HR(S_OK, addIns->Item(&id, &addIn));
    // Disconnecting the add-in takes away its active object, as the next assertion checks.
    ASSERT_HR(S_OK, addIn->put_Connect(VARIANT_FALSE));
    ASSERT_FALSE(AddInRunning());

    DropFolder();
    VARIANT_BOOL connected = VARIANT_FALSE;
    EXPECT_HR(S_OK, addIn->get_Connect(&connected));
    EXPECT_EQ(VARIANT_TRUE, connected);
    // Reconnecting the add-in inside a running word processor needs no waits either.
    EXPECT_TRUE(win::RecordedSleeps().empty());
    ASSERT_EQ(2, w.app().GetDocuments().GetCount());
    EXPECT_EQ((std::vector<std::string>{"IR_0001.fff", "IR_0003.fff"}), ViewerImages(w.app().GetActiveDocument()));
    // The add-in references are released before Quit, so the test holds nothing of the word
    // processor while it closes.
    addIn.Release();
    addIns.Release();
    Quit(w.app());
}

// Broken files dropped with good ones: the report is made of the good ones and the user
// is told, in one message, which dropped files it leaves out.
TEST_F(RealAddInDrop, BrokenFilesAmongGoodOnesAreNamedOnceTheReportIsDone)
{
    wordtest::WordSession w;
    std::string fff;
    {
        std::ifstream in(dir / "site" / "IR_0003.fff", std::ios::binary);
        fff.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The file must exceed 1000 bytes, so that half of it and its first 1000 bytes are both real
    // truncations of a good image.
    ASSERT_GT(fff.size(), 1000u);
    std::ofstream(dir / "site" / "IR_0005.fff", std::ios::binary) << fff.substr(0, fff.size() / 2);
    std::ofstream(dir / "site" / "IR_0007.fff", std::ios::binary) << fff.substr(0, 1000);
    // A third broken file, not an image at all. All three sit beside the good files in the same
    // dropped folder.
    std::ofstream(dir / "site" / "IR_0009.txt") << "not an image\n";
    win::ui::Script script;
    // Answers the one expected message box with OK, so the drop can finish.
    script.messageBox(IDOK);
    DropFolder();
    ASSERT_EQ(2, w.app().GetDocuments().GetCount());
    const std::vector<std::string> shown = ViewerImages(w.app().GetActiveDocument());
    // Counted rather than compared in order: each good IR image must appear exactly once.
    EXPECT_EQ(1, std::count(shown.begin(), shown.end(), "IR_0001.fff"));
    EXPECT_EQ(1, std::count(shown.begin(), shown.end(), "IR_0003.fff"));
    ASSERT_EQ(1u, script.messageBoxes().size());
    const std::string said = win::WideToUtf8(script.messageBoxes()[0].text);
    // The message must name each broken file by its full path, and must not name any good file.
    for (const char* broken : {"IR_0005.fff", "IR_0007.fff", "IR_0009.txt"})
        EXPECT_NE(std::string::npos, said.find((dir / "site" / broken).string())) << said;
    for (const char* good : {"IR_0001.fff", "IR_0003.fff", "DC_0002.jpg", "DC_0004.jpg"})
        EXPECT_EQ(std::string::npos, said.find(good)) << said;
    Quit(w.app());
}

TEST_F(RealAddInDrop, AnImageOnAPathOfThreeHundredCharactersReachesAReportPage)
{
    wordtest::WordSession w;
    std::string deepFolder = "site";
    while ((dir / deepFolder).string().size() < 290) deepFolder += "/" + std::string(40, 'd');
    fs::create_directories(dir / deepFolder);
    // substr(5) drops the leading "site/", because IRImage already writes below dir/site.
    IRImage(deepFolder.substr(5) + "/IR_0005.fff", "Boiler");
    const fs::path deep = dir / deepFolder / "IR_0005.fff";
    ASSERT_GT(deep.string().size(), 300u);
    shell::DropTrace trace;
    // Only the single deep file is dropped, not its folder.
    ASSERT_HR(S_OK, shell::PlayDrop(win::Utf8ToWide(chooser.string()), {win::Utf8ToWide(deep.string())}, &trace));
    ASSERT_EQ(2, w.app().GetDocuments().GetCount());
    EXPECT_EQ((std::vector<std::string>{"IR_0005.fff"}), ViewerImages(w.app().GetActiveDocument()));
    Quit(w.app());
}

}  // namespace
