// The PDF command on the word processor's stand-in, with the PDF printer registered into
// the test's registry and a temporary folder of the test's own: the save dialog it asks,
// the converter's calls (through a recording double of the converter), the file the real
// converter writes, the printer of before active again on every way out, and the
// messages of the two failing prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PdfTesting.h"
#include "ReportFunctions.h"
#include "TavWordAddinObject.h"
#include "WordSession.h"
#include "PrintCheck.h"
#include "testing/png.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/commdlg.h"
#include "win/registry.h"
#include "win/text.h"
#include "word/wrappers.h"

using namespace AddInDesignerObjects;
using namespace Word;
namespace fs = std::filesystem;
using win::ui::FileAnswer;
using win::ui::FileRequest;

namespace {

// The PDF printer's name, used both as its value name under the Devices key and as the name Word
// activates; print lines in the trace begin with it.
constexpr const char16_t* kPdfPrinter = u"Neevia docCreator";
// Per-user list of printers; deleting a value here makes that printer impossible to activate for
// the session, which two tests rely on.
constexpr const char16_t* kDevices = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices";
// Its "Personal" value is where the save dialog's initial folder is read from, as the first and
// last tests show.
constexpr const char16_t* kShellFolders = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Creates the key under HKEY_CURRENT_USER when it is missing; type and size are passed as given,
// so a test can write data with no terminator or a size that disagrees with the type. A failed
// ASSERT here leaves only this helper, not the test.
void SetValue(const char16_t* key, const char16_t* name, DWORD type, const void* data, DWORD size)
{
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(k, name, 0, type, static_cast<const BYTE*>(data), size));
    RegCloseKey(k);
}

void SetText(const char16_t* key, const char16_t* name, const std::u16string& text)
{
    // The size counts the terminating null: "abc" gives (3 + 1) * 2 = 8 bytes.
    SetValue(key, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

// Unlike SetValue, the key must already exist.
void DeleteValue(const char16_t* key, const char16_t* name)
{
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_SET_VALUE, &k));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(k, name));
    RegCloseKey(k);
}

// Splits the UTF-8 text on '\n' only, so carriage returns stay in the lines. A trailing newline
// adds no empty line: "a\n" pushes "a", then from is 2 and the loop ends. "a\n\nb" gives "a", "",
// "b", and "" gives no lines.
std::vector<std::string> Lines(const std::u16string& text)
{
    std::vector<std::string> out;
    const std::string all = win::WideToUtf8(text);
    size_t from = 0;
    while (from < all.size()) {
        size_t at = all.find('\n', from);
        if (at == std::string::npos) at = all.size();
        out.push_back(all.substr(from, at - from));
        from = at + 1;
    }
    return out;
}

std::string Utf8(const fs::path& p) { return p.string(); }

// Each test calls Start itself, choosing what is registered; TearDown undoes it in reverse and
// copes with a Start that stopped early.
class PdfCommandTest : public ::testing::Test {
protected:
    // withPrinter: the PDF printer registered (its class and its printer); withDouble: its
    // converter class then taken over by the recording double.
    void Start(bool withPrinter, bool withDouble)
    {
        if (withPrinter) ASSERT_HR(S_OK, pdftest::RegisterModule("QelPdfPrinter.so"));
        if (withDouble) {
            ASSERT_HR(S_OK, pdftest::RegisterModule("QelPdfConverterDouble.so"));
            // The function pointer type must match what the module exports: a hook taking a
            // context and a line, plus the context.
            setHook = pdftest::ModuleFunction<void (*)(HRESULT (*)(void*, const char*), void*)>(
                "QelPdfConverterDouble.so", "ConverterDoubleSetHook");
            ASSERT_NE(nullptr, setHook);
            // The fixture is the hook's context. Setting the hook also resets the double's job
            // counter, so each test's first job is job1.
            setHook(&PdfCommandTest::Hook, this);
        }
        w = std::make_unique<wordtest::WordSession>();
        ASSERT_HR(S_OK, com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                          reinterpret_cast<void**>(&addIn)));
        // The concrete object gives the members the interface lacks: IsBusy, Bars and
        // HiddenWindowIfMade.
        object = static_cast<CTavWordAddinObject*>(addIn.p);
        ASSERT_HR(S_OK, object->OnConnection(w->app().GetInterfacePtr(), ext_cm_AfterStartup, nullptr, &custom));
        // Printing already happened once in this session: the trace starts after it.
        traceStart = Lines(w->trace()).size();
    }
    void TearDown() override
    {
        // Cleared first, because the hook points at this fixture; after this, the double's calls,
        // its release included, succeed unrecorded. Null when Start ran without the double.
        if (setHook) setHook(nullptr, nullptr);
        if (object) object->OnDisconnection(ext_dm_HostShutdown, &custom);
        object = nullptr;
        addIn.Release();
        if (w) {
            CComVariant save(static_cast<int>(wdDoNotSaveChanges));
            // Quits without saving, so the test's document changes are discarded.
            EXPECT_HR(S_OK, w->app()->Quit(&save, nullptr, nullptr));
        }
        w.reset();
    }

    // Records each line the double reports, with " (busy)" added if the add-in's busy flag is up
    // at that moment. The test's onCall then chooses the HRESULT from the bare line; with no
    // onCall every call succeeds.
    static HRESULT Hook(void* context, const char* line)
    {
        auto* self = static_cast<PdfCommandTest*>(context);
        std::string text = line;
        if (self->object && self->object->IsBusy()) text += " (busy)";
        self->calls.push_back(text);
        if (self->onCall) return self->onCall(line);
        return S_OK;
    }

    // The save dialog's answer: the path, or Cancel for an empty one; the request it got
    // lands in `seen`.
    void Answer(const std::u16string& path, FileRequest* seen = nullptr)
    {
        // The path is captured by value and `seen` by pointer, so `seen` must outlive the command
        // run.
        script.saveFile([path, seen](const FileRequest& request) {
            if (seen) *seen = request;
            return path.empty() ? FileAnswer::Cancel() : FileAnswer::Path(path);
        });
    }
    // The command, every scripted step taken.
    void Go()
    {
        // The scripted dialog and message boxes are answered while the command runs; none left
        // afterwards means each one really came up.
        PdfCommand(object);
        EXPECT_EQ(0u, script.stepsLeft());
    }
    // Returns the request the dialog saw, or a default-constructed one if the dialog never opened.
    FileRequest Run(const std::u16string& path)
    {
        FileRequest seen;
        Answer(path, &seen);
        Go();
        return seen;
    }

    // The document's pages, three of them.
    void ThreePages() { w->paragraph(u"One").pageBreak().paragraph(u"Two").pageBreak().paragraph(u"Three"); }

    // Only trace lines after traceStart that start with "print "; rfind at position 0 is a prefix
    // test.
    std::vector<std::string> Prints() const
    {
        std::vector<std::string> out;
        const std::vector<std::string> all = Lines(w->trace());
        for (size_t i = traceStart; i < all.size(); ++i)
            if (all[i].rfind("print ", 0) == 0) out.push_back(all[i]);
        return out;
    }
    // The .ps files in the printer's folder are the print jobs; every way out of the command
    // should leave none.
    std::vector<std::string> JobsLeft() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(temp.path()))
            if (e.path().extension() == ".ps") out.push_back(e.path().filename().string());
        return out;
    }
    // Matches the double's job names. n counts across runs within one test, because the double's
    // counter resets only when the hook is set.
    std::string Job(int n) const { return Utf8(temp.path() / ("job" + std::to_string(n) + ".ps")); }
    // Word's printer text has the form "<name> on <port>"; the check on the printer used for
    // conversion shows the PDF printer's port is the temp folder.
    std::u16string Printer() const { return w->app().GetActivePrinter(); }
    // Both the add-in's flag and its bars' flag must be down however the command ended.
    void ExpectGuardsUndone() const
    {
        EXPECT_FALSE(object->IsBusy());
        EXPECT_FALSE(object->Bars().IsBusy());
    }

    // The PDF printer's output folder, where jobs land.
    pdftest::ScopedTempFolder temp;
    // Serves both as the user's documents folder and as the folder the PDF files are written to.
    qeltest::TempDir out;
    qeltest::StrictScript script;
    std::unique_ptr<wordtest::WordSession> w;
    CComPtr<ITavWordAddinObject> addIn;
    CTavWordAddinObject* object = nullptr;
    // Passed to OnConnection and OnDisconnection; stays null.
    SAFEARRAY* custom = nullptr;
    void (*setHook)(HRESULT (*)(void*, const char*), void*) = nullptr;
    std::vector<std::string> calls;
    std::function<HRESULT(const std::string&)> onCall;
    // Trace lines from before Start are skipped by Prints.
    size_t traceStart = 0;
};

TEST_F(PdfCommandTest, TheSaveDialogProposesTheDocumentsNameInTheUsersDocuments)
{
    Start(true, true);
    // Points the documents folder at `out`, so the dialog's initial folder can be checked.
    SetText(kShellFolders, u"Personal", win::Utf8ToWide(Utf8(out.path())));
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string expected;  // empty: the name as the document has it
    };
    // Cases run in order on one session, each building on the last: the document is saved, then
    // its name read fails, then it is closed. "no document" must stay last.
    const Case cases[] = {
        {"a name without a point", [] {}, ""},
        {"a saved document", [&] { w->doc().SaveAs(win::Utf8ToWide(Utf8(out / "Report1.doc"))); }, "Report1"},
        {"a name that cannot be read",
         [&] { ASSERT_HR(S_OK, w->test()->FailNextCall(CComBSTR(u"Document.Name"), 0, E_FAIL)); }, "<none>"},
        {"no document", [&] { w->doc().Close(CComVariant(static_cast<int>(wdDoNotSaveChanges))); }, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        std::string expected = c.expected;
        // A new document's name has no point; the dialog proposes it unchanged.
        if (expected.empty()) {
            expected = win::WideToUtf8(w->doc().GetName());
            EXPECT_EQ(std::string::npos, expected.find('.'));
        }
        if (expected == "<none>") expected.clear();
        // An empty path cancels, so each case ends at the dialog.
        const FileRequest request = Run(u"");
        EXPECT_EQ(expected, win::WideToUtf8(request.file));
        EXPECT_TRUE(request.save);
        EXPECT_EQ(object->HiddenWindowIfMade(), request.owner);
        EXPECT_EQ(Utf8(out.path()), win::WideToUtf8(request.initialDir));
        EXPECT_EQ(DWORD{OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY}, request.flags);
        EXPECT_EQ(2048u, request.bufferSize);
        EXPECT_EQ(1u, request.filterIndex);
        ASSERT_FALSE(request.filters.empty());
        EXPECT_EQ(u"*.pdf", request.filters[0].second);
        EXPECT_TRUE(request.defExt.empty());
        EXPECT_TRUE(request.title.empty());
        // Cancelled: no converter, no print, the bars back.
        EXPECT_TRUE(calls.empty());
        EXPECT_TRUE(Prints().empty());
        ExpectGuardsUndone();
    }
}

TEST_F(PdfCommandTest, TheChosenPathGivesTheNameAndTheFolder)
{
    Start(true, true);
    struct Case {
        std::u16string path;
        const char* name;
        const char* folder;
    };
    const Case cases[] = {
        {u"C:\\Out\\summary.pdf", "summary", "C:\\Out"},
        // Four characters go from the point on, however many there are.
        {u"C:\\Out\\a.b", "a", "C:\\Out"},
        {u"C:\\Out\\report.html", "reportl", "C:\\Out"},
        {u"C:\\Out\\noextension", "noextension", "C:\\Out"},
        // No separator: the path is both before the name loses its extension.
        {u"a.b", "a", "a.b"},
        {u"/home/user/docs/site.pdf", "site", "/home/user/docs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(win::WideToUtf8(c.path));
        calls.clear();
        Run(c.path);
        ASSERT_GE(calls.size(), 3u);
        // Calls 0, 1 and 2 are the format, the name and the folder. "report.html" loses ".htm" and
        // keeps the "l", giving "reportl"; "a.b" has only ".b" after the point, which goes whole.
        EXPECT_EQ(std::string("30 \"") + c.name + "\"", calls[1]);
        EXPECT_EQ(std::string("32 \"") + c.folder + "\"", calls[2]);
    }
}

TEST_F(PdfCommandTest, TheConverterGetsItsNineCallsInOrderAroundThePrint)
{
    Start(true, true);
    ThreePages();
    const std::u16string before = Printer();
    bool jobThereAtConvert = false;
    std::u16string printerAtConvert;
    // Runs at Convert's call, when the job must already exist and the PDF printer must still be
    // active.
    onCall = [&](const std::string& line) {
        if (line.rfind("121 ", 0) == 0) {
            jobThereAtConvert = fs::exists(Job(1));
            printerAtConvert = Printer();
        }
        return S_OK;
    };
    Run(win::Utf8ToWide(Utf8(out / "summary.pdf")));
    // Format, name, folder, page range, job name, resolution, input file (the job, no options),
    // job state and Convert, then the converter's release.
    const std::vector<std::string> expected = {
        "44 \"PDF\"",
        "30 \"summary\"",
        "32 \"" + Utf8(out.path()) + "\"",
        "68 \"All\"",
        "12",
        "34 300.0",
        "15 \"" + Job(1) + "\" \"\"",
        "8",
        "121 \"" + Job(1) + "\"",
        "released",
    };
    EXPECT_EQ(expected, calls);
    // The job was printed on the PDF printer before the conversion, and is gone after it.
    EXPECT_TRUE(jobThereAtConvert);
    EXPECT_EQ(u"Neevia docCreator on " + win::Utf8ToWide(Utf8(temp.path())), printerAtConvert);
    EXPECT_TRUE(JobsLeft().empty());
    // The printer of before comes back with a print of no page.
    EXPECT_EQ(before, Printer());
    // Putting back the earlier printer prints no page; the name is the printer text up to " on ".
    EXPECT_EQ((std::vector<std::string>{"print Neevia docCreator pages 1-3",
                                        "print " + win::WideToUtf8(before.substr(0, before.find(u" on "))) +
                                            " pages none"}),
              Prints());
    ExpectGuardsUndone();
    EXPECT_TRUE(script.messageBoxes().empty());
}

TEST_F(PdfCommandTest, TheRealConverterWritesThePdfWithTheDocumentsPages)
{
    // Without the double, the registered printer's own converter class does the conversion.
    Start(true, false);
    ThreePages();
    const std::u16string before = Printer();
    Run(win::Utf8ToWide(Utf8(out / "report.pdf")));
    const fs::path pdf = out / "report.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(3, pdftest::PdfInfoPages(pdf));
    for (long page = 1; page <= 3; ++page) {
        qeltest::PngPixels pixels;
        // Each page is rendered to pixels at 30 into its own file under `out`.
        ASSERT_TRUE(wordtest::PdfPagePixels(pdf, page, 30, out / ("page" + std::to_string(page)), pixels));
        // An A4 page, upright.
        EXPECT_GT(pixels.height, pixels.width);
    }
    EXPECT_TRUE(JobsLeft().empty());
    EXPECT_EQ(before, Printer());
    ExpectGuardsUndone();
    EXPECT_TRUE(script.messageBoxes().empty());
}

TEST_F(PdfCommandTest, NoSecondPrintWhenThePdfPrinterWasAlreadyActive)
{
    Start(true, false);
    // With the PDF printer already active, no second print is needed to restore a printer.
    w->app().PutActivePrinter(kPdfPrinter);
    const std::u16string before = Printer();
    Run(win::Utf8ToWide(Utf8(out / "again.pdf")));
    EXPECT_TRUE(fs::exists(out / "again.pdf"));
    EXPECT_EQ(before, Printer());
    // A single page, since this test's document was never given more.
    EXPECT_EQ((std::vector<std::string>{"print Neevia docCreator pages 1"}), Prints());
    ExpectGuardsUndone();
}

TEST_F(PdfCommandTest, AConverterNotRegisteredEndsSilently)
{
    // With nothing registered, the command ends with no file, print or message.
    Start(false, false);
    const std::u16string before = Printer();
    Run(win::Utf8ToWide(Utf8(out / "none.pdf")));
    EXPECT_FALSE(fs::exists(out / "none.pdf"));
    EXPECT_TRUE(Prints().empty());
    EXPECT_EQ(before, Printer());
    EXPECT_TRUE(script.messageBoxes().empty());
    ExpectGuardsUndone();
}

TEST_F(PdfCommandTest, AFailingSettingEndsBeforeAnythingIsPrinted)
{
    Start(true, true);
    const std::u16string before = Printer();
    for (const char* failing : {"44", "30", "32", "68", "12"}) {
        SCOPED_TRACE(failing);
        calls.clear();
        // Matches the whole line or its "<code> " prefix, so both "12" and "44 \"PDF\"" count.
        onCall = [&](const std::string& line) { return line == failing || line.rfind(std::string(failing) + " ", 0) == 0 ? E_FAIL : S_OK; };
        Run(win::Utf8ToWide(Utf8(out / "x.pdf")));
        ASSERT_FALSE(calls.empty());
        // The failing call is the next-to-last; only the converter's release follows it.
        EXPECT_EQ(failing, calls[calls.size() - 2].substr(0, calls[calls.size() - 2].find(' ')));
        EXPECT_EQ("released", calls.back());
        EXPECT_TRUE(Prints().empty());
        EXPECT_EQ(before, Printer());
        ExpectGuardsUndone();
    }
    EXPECT_TRUE(script.messageBoxes().empty());
}

TEST_F(PdfCommandTest, AFailingConversionCallStillRestoresThePrinterAndDeletesTheJob)
{
    Start(true, true);
    const std::u16string before = Printer();
    int job = 0;
    for (const char* failing : {"34", "15", "8", "121"}) {
        SCOPED_TRACE(failing);
        calls.clear();
        // The double's job counter runs on across iterations, so run k's job is job k.
        ++job;
        onCall = [&](const std::string& line) { return line == failing || line.rfind(std::string(failing) + " ", 0) == 0 ? E_FAIL : S_OK; };
        Run(win::Utf8ToWide(Utf8(out / "x.pdf")));
        // The calls stop at the failing one.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(failing, calls[calls.size() - 2].substr(0, calls[calls.size() - 2].find(' ')));
        EXPECT_EQ("released", calls.back());
        // The job existed for every failing call here, since the job name is asked for before each
        // of them, yet it must be gone afterwards.
        EXPECT_FALSE(fs::exists(Job(job)));
        EXPECT_EQ(before, Printer());
        const std::vector<std::string> prints = Prints();
        // Each run adds the job's one-page print and the restore's empty print, so run k leaves 2k
        // lines.
        ASSERT_EQ(2u * job, prints.size());
        EXPECT_EQ("print Neevia docCreator pages 1", prints[prints.size() - 2]);
        EXPECT_NE(std::string::npos, prints.back().find(" pages none"));
        ExpectGuardsUndone();
    }
    EXPECT_TRUE(script.messageBoxes().empty());
}

TEST_F(PdfCommandTest, AMissingPrinterIsToldAndTheConversionStillTried)
{
    Start(true, true);
    // Removing the PDF printer's value makes activating it fail and brings up the message.
    DeleteValue(kDevices, kPdfPrinter);
    const std::u16string before = Printer();
    Answer(win::Utf8ToWide(Utf8(out / "x.pdf")));
    script.messageBox([&](const win::ui::MessageBoxRecord& box) {
        EXPECT_EQ(u"Error printing!", box.text);
        EXPECT_EQ(u"Msg", box.caption);
        EXPECT_EQ(UINT{MB_OK}, box.type);
        EXPECT_EQ(object->HiddenWindowIfMade(), box.owner);
        // Shown between the job's name and the conversion.
        EXPECT_EQ("12", calls.back());
        return IDOK;
    });
    Go();
    // The failure to print does not stop the command; all nine calls and the release still come.
    ASSERT_EQ(10u, calls.size());
    EXPECT_EQ("34 300.0", calls[5]);
    EXPECT_EQ("15 \"" + Job(1) + "\" \"\"", calls[6]);
    EXPECT_EQ("8", calls[7]);
    EXPECT_EQ("121 \"" + Job(1) + "\"", calls[8]);
    EXPECT_EQ(before, Printer());
    EXPECT_EQ(1u, script.messageBoxes().size());
    ExpectGuardsUndone();
}

TEST_F(PdfCommandTest, APrinterThatCannotComeBackIsToldWhileBusy)
{
    Start(true, true);
    // The user's printer, gone by the time it is to be put back.
    SetText(kDevices, u"Office Laser", u"winspool,NUL:");
    w->app().PutActivePrinter(u"Office Laser");
    onCall = [&](const std::string& line) {
        // Deleted at Convert, after the switch to the PDF printer and before the restore.
        if (line.rfind("121 ", 0) == 0) DeleteValue(kDevices, u"Office Laser");
        return S_OK;
    };
    bool busyAtMessage = false;
    Answer(win::Utf8ToWide(Utf8(out / "x.pdf")));
    script.messageBox([&](const win::ui::MessageBoxRecord& box) {
        EXPECT_EQ(u"Error Activating old printer", box.text);
        EXPECT_EQ(u"Msg", box.caption);
        EXPECT_EQ(object->HiddenWindowIfMade(), box.owner);
        busyAtMessage = object->IsBusy();
        return IDOK;
    });
    Go();
    EXPECT_TRUE(busyAtMessage);
    // No conversion call ran under the busy flag.
    for (const std::string& call : calls) EXPECT_EQ(std::string::npos, call.find("(busy)")) << call;
    EXPECT_TRUE(JobsLeft().empty());
    ExpectGuardsUndone();
}

TEST_F(PdfCommandTest, AnyDocumentsFolderValueGivesABoundedInitialFolder)
{
    Start(true, true);
    const std::u16string longText(400, u'x');
    const std::vector<BYTE> raw(600, 'y');
    const DWORD number = 0x41424344;
    struct Case {
        const char* what;
        DWORD type;
        const void* data;
        DWORD size;
    };
    // Types and sizes the documents folder value may have; whichever one is read, the initial
    // folder holds at most 260 characters.
    const Case cases[] = {
        {"a text longer than the buffer", REG_SZ, longText.c_str(), static_cast<DWORD>((longText.size() + 1) * 2)},
        {"bytes without an end", REG_BINARY, raw.data(), static_cast<DWORD>(raw.size())},
        {"bytes that just fit", REG_BINARY, raw.data(), 260},
        {"a number", REG_DWORD, &number, sizeof number},
        {"nothing", REG_SZ, u"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetValue(kShellFolders, u"Personal", c.type, c.data, c.size);
        const FileRequest request = Run(u"");
        EXPECT_LE(request.initialDir.size(), 260u);
        ExpectGuardsUndone();
    }
}

}  // namespace
