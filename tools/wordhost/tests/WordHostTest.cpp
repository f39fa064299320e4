// The host program run as a user runs it: the word processor and the fake control
// registered with regsvr32 into the test's registry, wordhost started with arguments, and
// what it leaves behind (files, its exit code, its message) checked afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FakeControl.h"
#include "PrintCheck.h"
#include "WordSession.h"
#include "WordTestSupport.h"
#include "com/storage.h"
#include "testing/support.h"
#include "win/text.h"

using namespace Word;
using wordtest::WordSession;

namespace {

namespace fs = std::filesystem;

using Outcome = qeltest::ProgramRun;

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<BYTE> ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

class WordHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* module : {"QelWord.so", "OleFakeControl.so"})
            ASSERT_EQ(0, qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / module).string()})) << module;
    }

    Outcome wordhost(const std::vector<std::string>& args)
    {
        return qeltest::RunCapturing("wordhost", args, dir / "errors.txt");
    }

    // A saved document: two paragraphs and a fake control with a tag of its own.
    fs::path savedDocument(const std::string& name)
    {
        WordSession w;
        w.paragraph(u"Measured on site").control(faketest::kFakeControlProgId).paragraph(u"End");
        CComPtr<IDispatch> object = w.doc().GetInlineShapes().Item(1).GetOLEFormat().GetObject();
        CComQIPtr<faketest::IFakeControl> fake{static_cast<IUnknown*>(object.p)};
        EXPECT_TRUE(fake);
        if (fake) {
            fake->put_Tag(CComBSTR(u"north wall"));
            fake->get_Identifier(&controlIdentifier);
        }
        w.doc().SaveAs(dir.wide(name));
        return dir / name;
    }

    qeltest::TempDir dir;
    long controlIdentifier = 0;  // of the control in the last saved document
};

TEST_F(WordHost, OpenSaveAsQuitWritesTheSameDocumentUnderTheNewName)
{
    const fs::path original = savedDocument("site.doc");
    const std::vector<BYTE> before = ReadBytes(original);
    const fs::path copy = dir / "copy.doc";

    const Outcome run = wordhost({"--open", original.string(), "--save-as", copy.string(), "--quit"});
    ASSERT_EQ(0, run.exitCode) << run.errors;
    EXPECT_EQ("", run.errors);
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_BYTES(before, ReadBytes(original));  // the source is left as it was
    const std::vector<std::u16string> control = {u"Objects", u"_1", u"Contents"};
    const std::vector<BYTE> copied = wordtest::StoredStreamBytes(win::Utf8ToWide(copy.string()), control);
    EXPECT_FALSE(copied.empty());
    EXPECT_BYTES(wordtest::StoredStreamBytes(win::Utf8ToWide(original.string()), control), copied);

    WordSession w;
    _DocumentPtr source = w.app().GetDocuments().Open(win::Utf8ToWide(original.string()));
    _DocumentPtr opened = w.app().GetDocuments().Open(win::Utf8ToWide(copy.string()));
    EXPECT_EQ(source.GetContent().GetText(), opened.GetContent().GetText());
    EXPECT_EQ(0u, opened.GetContent().GetText().find(u"Measured on site\r"));
    ASSERT_EQ(1, opened.GetInlineShapes().GetCount());
    CComPtr<IDispatch> object = opened.GetInlineShapes().Item(1).GetOLEFormat().GetObject();
    CComQIPtr<faketest::IFakeControl> fake{static_cast<IUnknown*>(object.p)};
    ASSERT_TRUE(fake);
    CComBSTR tag;
    ASSERT_HR(S_OK, fake->get_Tag(&tag));
    EXPECT_EQ(u"north wall", std::u16string(tag.m_str, tag.Length()));
}

// The host program is a client like any other: the registered add-in is loaded, the word
// processor stands in the running object table before the first document comes, the
// document's control reports its window, and Quit shuts the add-in down.
TEST_F(WordHost, TheRegisteredAddInLoadsAndFindsTheWordProcessorRunning)
{
    const fs::path document = savedDocument("site.doc");
    ASSERT_EQ(0, qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / "WordTestAddIn.so").string()}));
    const fs::path logFile = dir / "addin.log";
    setenv("QEL_TEST_ADDIN_LOG", logFile.c_str(), 1);
    const Outcome run = wordhost({"--open", document.string(), "--quit"});
    unsetenv("QEL_TEST_ADDIN_LOG");
    ASSERT_EQ(0, run.exitCode) << run.errors;

    const std::string addIn = "QelWordTest.RecordingAddIn";
    const std::string expected = addIn + " OnConnection 1 with _Application\n" + addIn + " OnAddInsUpdate\n" + addIn +
                                 " OnStartupComplete\n"
                                 "DocumentOpen site.doc (word registered)\n"
                                 "ObjectCreated " +
                                 std::to_string(controlIdentifier) +
                                 "\n"
                                 "DocumentChange\n"
                                 "DocumentBeforeClose site.doc\n"
                                 "DocumentChange\n"
                                 "Quit\n" +
                                 addIn + " OnBeginShutdown\n" + addIn + " OnDisconnection 0\n" + addIn + " released\n";
    EXPECT_EQ(expected, ReadText(logFile));
}

// A click from the command line reaches the add-in listening to that button, on its
// toolbar or deep in a menu, once; a popup is no button and is not clicked.
TEST_F(WordHost, AClickReachesTheAddInListeningToTheButton)
{
    ASSERT_EQ(0, qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / "WordBarsAddIn.so").string()}));
    const fs::path logFile = dir / "bars.log";
    // What the add-in does at start-up in a word processor that never saw it.
    const std::string startup = "connect 1\nadd toolbar\nadd BT_One\nadd BT_Two\nadd BT_Menu\nadd BT_Sub\n"
                                "add BT_Item\nadd BT_Deep\n";
    struct Case {
        std::string tag;
        int exitCode;
        std::string clicks;  // the log's lines between start-up and shut-down
        std::string message;
    };
    const Case cases[] = {
        {"BT_One", 0, "click BT_One ctrl BT_One\n", ""},
        {"BT_Deep", 0, "click BT_Deep ctrl BT_Deep\n", ""},
        {"BT_Menu", 2, "", "--click \"BT_Menu\" failed: no command-bar button with tag \"BT_Menu\""},
        {"bt_one", 2, "", "no command-bar button with tag \"bt_one\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        fs::remove(logFile);
        setenv("QEL_TEST_BARS_LOG", logFile.c_str(), 1);
        const Outcome run = wordhost({"--new", "", "--click", c.tag, "--quit"});
        unsetenv("QEL_TEST_BARS_LOG");
        EXPECT_EQ(c.exitCode, run.exitCode) << run.errors;
        if (c.message.empty())
            EXPECT_EQ("", run.errors);
        else
            EXPECT_NE(std::string::npos, run.errors.find(c.message)) << run.errors;
        // A failed click still quits the word processor, which lets the add-in go.
        EXPECT_EQ(startup + c.clicks + "disconnect 0\n", ReadText(logFile));
    }
}

// Page k's pixels of that colour, by their bounding box; empty when there are none.
struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
    bool empty() const { return right < left; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

Box BoxOf(const qeltest::PngPixels& page, COLORREF colour)
{
    Box box{page.width, page.height, -1, -1};
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (page.At(x, y) == colour) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
    return box.right < 0 ? Box{} : box;
}

// Within a little of a colour: a viewer's antialiasing may soften an edge.
bool Near(COLORREF expected, COLORREF seen)
{
    const auto close = [](int a, int b) { return std::abs(a - b) <= 8; };
    return close(GetRValue(expected), GetRValue(seen)) && close(GetGValue(expected), GetGValue(seen)) &&
           close(GetBValue(expected), GetBValue(seen));
}

std::string Hex(COLORREF c)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(c));
    return text;
}

// A report-like document printed by the host program: the PDF has as many pages as the
// word processor counts, and a person's view of each page shows the controls where the
// word processor draws them.
TEST_F(WordHost, PrintingAReportWritesEveryPageWithTheControlsWhereTheyAreDrawn)
{
    constexpr COLORREF kGreen = RGB(0, 160, 0);
    constexpr COLORREF kBlue = RGB(0, 0, 200);
    const fs::path document = dir / "report.doc";
    {
        WordSession w;
        w.variable(u"Site", u"North hall");
        w.paragraph(u"Inspection report").field(u"DOCVARIABLE Site", u"North hall");
        w.table(3, 3, u"_Tb1", {u"Spot", u"Min", u"Max", u"1", u"20.5", u"31.0", u"2", u"19.8", u"35.2"});
        w.paragraph(u"Images follow.").control(faketest::kFakeControlProgId);
        w.pageBreak();
        w.paragraph(u"Second page").floatingControl(faketest::kFakeControlProgId, 100.0f, 200.0f);
        RangePtr header = w.doc().StoryRange(wdPrimaryHeaderStory);
        header.PutText(u"Page ");
        RangePtr at = w.doc().StoryRange(wdPrimaryHeaderStory);
        at.SetRange(5, 5);
        at.GetFields().Add(at, u"PAGE", CComVariant(false));
        const auto paint = [](const CComPtr<IDispatch>& object, COLORREF colour) {
            CComQIPtr<faketest::IFakeControl> fake{static_cast<IUnknown*>(object.p)};
            ASSERT_TRUE(fake);
            fake->put_Colour(static_cast<long>(colour));
        };
        paint(w.doc().GetInlineShapes().Item(1).GetOLEFormat().GetObject(), kGreen);
        paint(w.doc().GetShapes().Item(1).GetOLEFormat().GetObject(), kBlue);
        w.doc().SaveAs(win::Utf8ToWide(document.string()));
    }
    const fs::path pdf = dir / "report.pdf";
    const Outcome run = wordhost({"--open", document.string(), "--print", pdf.string(), "--quit"});
    ASSERT_EQ(0, run.exitCode) << run.errors;
    EXPECT_EQ("", run.errors);
    ASSERT_TRUE(fs::exists(pdf));

    WordSession w;
    _DocumentPtr opened = w.app().GetDocuments().Open(win::Utf8ToWide(document.string()));
    const long pages = w.app().GetSelection().Information(wdNumberOfPagesInDocument).lVal;
    ASSERT_EQ(2, pages);
    EXPECT_EQ(pages, wordtest::PdfPageCount(pdf));
    if (wordtest::HaveProgram("pdfinfo")) {
        const std::string command =
            "pdfinfo '" + pdf.string() + "' | grep -q '^Pages: *" + std::to_string(pages) + "$'";
        EXPECT_EQ(0, std::system(command.c_str()));
    }

    if (!wordtest::HaveProgram("pdftoppm"))
        GTEST_SKIP() << "pdftoppm is not installed: the printed pages are not looked at";
    const InlineShapePtr inlineShape = opened.GetInlineShapes().Item(1);
    std::vector<qeltest::PngPixels> printedPages;
    for (long k = 1; k <= pages; ++k) {
        SCOPED_TRACE("page " + std::to_string(k));
        const COLORREF colour = k == 1 ? kGreen : kBlue;
        qeltest::PngPixels drawn;
        ASSERT_HR(S_OK, wordtest::RenderedPagePixels(w.test(), opened.GetInterfacePtr(), k, 72,
                                                     dir / ("drawn" + std::to_string(k) + ".png"), drawn));
        qeltest::PngPixels printed;
        ASSERT_TRUE(wordtest::PdfPagePixels(pdf, k, 72, dir / ("printed" + std::to_string(k)), printed));
        ASSERT_EQ(drawn.width, printed.width);
        ASSERT_EQ(drawn.height, printed.height);

        // Where the word processor draws the page's control: the inline one its own size,
        // the floating one at the margins plus its offsets.
        const Box box = BoxOf(drawn, colour);
        ASSERT_FALSE(box.empty());
        if (k == 1) {
            EXPECT_NEAR(inlineShape.GetWidth(), box.width(), 1.5);
            EXPECT_NEAR(inlineShape.GetHeight(), box.height(), 1.5);
        } else {
            EXPECT_NEAR(90 + 100, box.left, 1);
            EXPECT_NEAR(72 + 200, box.top, 1);
        }
        ASSERT_GT(box.width(), 8);
        ASSERT_GT(box.height(), 8);
        // The printed page has the colour all over the inside of that box, and not
        // around it; edges are left to the viewer's antialiasing.
        for (int y = box.top + 2; y <= box.bottom - 2; y += 3)
            for (int x = box.left + 2; x <= box.right - 2; x += 3)
                ASSERT_TRUE(Near(colour, printed.At(x, y))) << x << "," << y << " " << Hex(printed.At(x, y));
        const std::pair<int, int> outside[] = {{box.left - 3, (box.top + box.bottom) / 2},
                                               {box.right + 3, (box.top + box.bottom) / 2},
                                               {(box.left + box.right) / 2, box.top - 3},
                                               {(box.left + box.right) / 2, box.bottom + 3}};
        for (const auto& [x, y] : outside)
            EXPECT_FALSE(Near(colour, printed.At(x, y))) << x << "," << y;
        // The other page's control is not on this one.
        EXPECT_TRUE(BoxOf(printed, k == 1 ? kBlue : kGreen).empty());
        printedPages.push_back(std::move(printed));
    }
    // The header's PAGE field is each page's own number: the header's line differs,
    // 36 pt from the top.
    bool differ = false;
    for (int y = 36; y < 52 && !differ; ++y)
        for (int x = 0; x < printedPages[0].width && !differ; ++x)
            differ = printedPages[0].At(x, y) != printedPages[1].At(x, y);
    EXPECT_TRUE(differ);
}

// An add-in that cancels the print leaves no new PDF: the one who asked for it hears so,
// and a file of that name from before is left as it was.
TEST_F(WordHost, APrintAnAddInCancelsFailsAndKeepsTheOldFile)
{
    const fs::path document = savedDocument("site.doc");
    ASSERT_EQ(0, qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / "WordTestAddIn.so").string()}));
    const fs::path pdf = dir / "site.pdf";
    std::ofstream(pdf, std::ios::binary) << "last week's report";
    const fs::path logFile = dir / "addin.log";
    setenv("QEL_TEST_ADDIN_LOG", logFile.c_str(), 1);
    setenv("QEL_TEST_ADDIN_CANCEL_PRINT", "1", 1);
    const Outcome run = wordhost({"--open", document.string(), "--print", pdf.string(), "--quit"});
    unsetenv("QEL_TEST_ADDIN_CANCEL_PRINT");
    unsetenv("QEL_TEST_ADDIN_LOG");
    EXPECT_EQ(2, run.exitCode) << run.errors;
    EXPECT_NE(std::string::npos, run.errors.find("--print \"" + pdf.string() + "\" failed: no PDF was written"))
        << run.errors;
    EXPECT_EQ("last week's report", ReadText(pdf));
    const std::string log = ReadText(logFile);
    EXPECT_NE(std::string::npos, log.find("DocumentBeforePrint site.doc cancelled\n")) << log;
    // The failure quits the word processor, which still shuts the add-in down.
    EXPECT_NE(std::string::npos, log.find("OnDisconnection 0\n")) << log;
}

TEST_F(WordHost, ANewDocumentFromATemplateCarriesItsText)
{
    {
        WordSession w;
        w.paragraph(u"Report template");
        w.doc().SaveAs(dir.wide("report.dot"), wdFormatTemplate);
    }
    const fs::path made = dir / "made.doc";
    const Outcome run = wordhost({"--new", (dir / "report.dot").string(), "--save-as", made.string(), "--quit"});
    ASSERT_EQ(0, run.exitCode) << run.errors;
    WordSession w;
    _DocumentPtr opened = w.app().GetDocuments().Open(win::Utf8ToWide(made.string()));
    EXPECT_EQ(u"Report template\r\r", opened.GetContent().GetText());
}

TEST_F(WordHost, BadArgumentsAndFailingActionsEndWithAClearMessageAndNoFile)
{
    std::ofstream(dir / "garbage.doc", std::ios::binary) << "this is not a compound file";
    const std::string out = (dir / "out.doc").string();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--frobnicate"}, 1, "unknown argument \"--frobnicate\""},
        {{"--open"}, 1, "--open needs a value"},
        {{"--new", "--quit"}, 1, "--new needs a value"},
        {{"--save-as", ""}, 1, "--save-as needs a file name"},
        {{"--quit", "--save-as", out}, 1, "after --quit would never run"},
        {{"--open", (dir / "missing.doc").string(), "--save-as", out, "--quit"}, 2, "the file does not exist"},
        {{"--open", (dir / "garbage.doc").string(), "--save-as", out, "--quit"}, 2, "not a document"},
        {{"--new", (dir / "missing.dot").string(), "--save-as", out, "--quit"}, 2, "the file does not exist"},
        {{"--save-as", out, "--quit"}, 2, "no document is open"},
        {{"--new", "", "--click", "report", "--save-as", out, "--quit"},
         2, "no command-bar button with tag \"report\""},
        {{"--print", ""}, 1, "--print needs a file name"},
        {{"--print", (dir / "out.pdf").string(), "--save-as", out, "--quit"}, 2, "no document is open"},
        // The folder is a file, or is missing: nothing can be written there, not even as root.
        {{"--new", "", "--print", (dir / "garbage.doc" / "out.pdf").string(), "--save-as", out, "--quit"},
         2, "the PDF could not be written"},
        {{"--new", "", "--print", (dir / "nowhere" / "out.pdf").string(), "--save-as", out, "--quit"},
         2, "the PDF could not be written"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += " [" + a + "]";
        SCOPED_TRACE(joined);
        const Outcome run = wordhost(c.args);
        EXPECT_EQ(c.exitCode, run.exitCode) << run.errors;
        EXPECT_EQ(0u, run.errors.rfind("wordhost: ", 0)) << run.errors;
        EXPECT_NE(std::string::npos, run.errors.find(c.message)) << run.errors;
        EXPECT_EQ(std::string::npos, run.errors.find("AddressSanitizer")) << run.errors;
        EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST_F(WordHost, WithoutTheWordProcessorRegisteredItDoesNotStart)
{
    ASSERT_EQ(0, qeltest::RunProgram("regsvr32", {"/u", "/s", (qeltest::BinDir() / "QelWord.so").string()}));
    const Outcome run = wordhost({"--new", "", "--quit"});
    EXPECT_EQ(3, run.exitCode) << run.errors;
    EXPECT_NE(std::string::npos, run.errors.find("\"Word.Application\" is not registered")) << run.errors;
}

}  // namespace
