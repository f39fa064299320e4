// The PDF printer as its clients meet it: registered into a test's own registry with a
// test's own temporary folder, created by class id, its methods at their vtable
// positions; a job printed by the word processor's stand-in turned into the user's file,
// and missing or broken jobs failing without writing anything.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "PdfConverter.h"
#include "PdfJob.h"
#include "PdfPrinter.h"
#include "PdfTesting.h"
#include "WordSession.h"
#include "com/ptr.h"
#include "ole/ole2.h"
#include "testing/support.h"
#include "testing/vtable.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/text.h"

namespace fs = std::filesystem;
using qeltest::Slot;

namespace {

using EntryPoint = HRESULT (*)();
using pdftest::ScopedTempFolder;

// Loads the printer's module from the build folder and returns the named entry point, or null when
// the module or the symbol cannot be had.
EntryPoint ModuleEntry(const char* name) { return pdftest::ModuleEntry("QelPdfPrinter.so", name); }

// Reads one string value under the devices key of the current user's registry. A missing key, a
// missing value or a value that is not REG_SZ all give "<missing>", so a test compares a single
// string whether the printer is installed or not.
std::u16string DevicesValue(const char16_t* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, pdfprinter::kDevicesKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return u"<missing>";
    char16_t buffer[1024] = {};
    // Two of the 2048 bytes stay out of the query, so the last char16_t is always zero and the
    // u16string constructor finds a terminator even when the value fills the rest.
    DWORD size = sizeof buffer - 2;
    DWORD type = 0;
    const LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_SZ ? std::u16string(buffer) : u"<missing>";
}

// Returns the whole file as bytes. A file that cannot be opened reads as an empty vector, because
// the stream buffer reports its end at once.
std::vector<std::uint8_t> ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const fs::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// Sorted so the expected lists do not depend on directory order. A temporary file left beside the
// output would show up here and fail the comparison.
std::vector<std::string> Listing(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Turns the path into UTF-16 through its UTF-8 form, since the converter takes its paths as BSTRs.
CComBSTR Wide(const fs::path& path) { return CComBSTR(win::Utf8ToWide(path.string()).c_str()); }

// Clients call these methods by vtable position, so a method that moves would make them call a
// different one. The expected numbers are those positions.
TEST(PdfConverterSlots, TheNineMethodsStandAtTheirPositions)
{
    EXPECT_EQ(8, Slot(&IPdfConverter::JobState));
    EXPECT_EQ(12, Slot(&IPdfConverter::NewJobName));
    EXPECT_EQ(15, Slot(&IPdfConverter::SetInputFile));
    EXPECT_EQ(30, Slot(&IPdfConverter::SetOutputName));
    EXPECT_EQ(32, Slot(&IPdfConverter::SetOutputFolder));
    EXPECT_EQ(34, Slot(&IPdfConverter::SetResolution));
    EXPECT_EQ(44, Slot(&IPdfConverter::SetOutputFormat));
    EXPECT_EQ(68, Slot(&IPdfConverter::SetPageRange));
    EXPECT_EQ(121, Slot(&IPdfConverter::Convert));
    // The fillers between them keep the count right.
    EXPECT_EQ(3, Slot(&IPdfConverter::Unused3));
    EXPECT_EQ(7, Slot(&IPdfConverter::Unused7));
    EXPECT_EQ(67, Slot(&IPdfConverter::Unused67));
    EXPECT_EQ(120, Slot(&IPdfConverter::Unused120));
}

class PdfConverter : public ::testing::Test {
protected:
    // The fixture's temp member is built before SetUp runs, so TMPDIR already names the test's
    // folder when DllRegisterServer runs. The registration takes that folder as the printer's
    // port, which the next test checks. Registering must come before CoCreateInstance, because
    // after unregistering, creation fails with REGDB_E_CLASSNOTREG.
    void SetUp() override
    {
        const EntryPoint reg = ModuleEntry("DllRegisterServer");
        ASSERT_NE(nullptr, reg);
        ASSERT_HR(S_OK, reg());
        CComPtr<IUnknown> unknown;
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_PdfConverter, nullptr, CLSCTX_ALL, IID_IUnknown,
                                         reinterpret_cast<void**>(&unknown)));
        ASSERT_HR(S_OK, OleRun(unknown));
        ASSERT_HR(S_OK, unknown->QueryInterface(IID_IPdfConverter, reinterpret_cast<void**>(&converter)));
    }

    // The four settings the PDF command makes, for folder/name.pdf.
    void Settings(const fs::path& folder, const char16_t* name)
    {
        // Each call must answer S_OK. SetOutputFolder gets the folder as a BSTR made by Wide.
        ASSERT_HR(S_OK, converter->SetOutputFormat(CComBSTR(u"PDF")));
        ASSERT_HR(S_OK, converter->SetOutputName(CComBSTR(name)));
        ASSERT_HR(S_OK, converter->SetOutputFolder(Wide(folder)));
        ASSERT_HR(S_OK, converter->SetPageRange(CComBSTR(u"All")));
    }
    // The job path as the command makes it: the temporary folder, the converter's name, ".ps".
    fs::path JobPath()
    {
        // Each call asks the converter for a new name, so every job in a test has its own path.
        // NewJobName answering S_OK is only expected here, not asserted.
        CComBSTR name;
        EXPECT_HR(S_OK, converter->NewJobName(&name));
        return temp.path() / (win::WideToUtf8(std::u16string(name.m_str, name.Length())) + ".ps");
    }

    // Members are destroyed in reverse order, so the converter is released first, then the output
    // folder goes, and TMPDIR is restored last.
    ScopedTempFolder temp;
    qeltest::TempDir out;
    CComPtr<IPdfConverter> converter;
};

TEST_F(PdfConverter, RegistrationInstallsThePrinterOnTheTemporaryFolderAndTakesItAway)
{
    // The devices value joins "winspool," with the port, and the port is the temporary folder in
    // place at registration.
    EXPECT_EQ(u"winspool," + win::Utf8ToWide(temp.path().string()), DevicesValue(pdfprinter::kPrinterName));
    converter.Release();
    const EntryPoint unreg = ModuleEntry("DllUnregisterServer");
    ASSERT_NE(nullptr, unreg);
    // After unregistering, both the devices value and the class are gone. A second call still
    // answers S_OK.
    EXPECT_HR(S_OK, unreg());
    EXPECT_EQ(u"<missing>", DevicesValue(pdfprinter::kPrinterName));
    CComPtr<IUnknown> again;
    EXPECT_HR(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_PdfConverter, nullptr, CLSCTX_ALL, IID_IUnknown,
                                                    reinterpret_cast<void**>(&again)));
    // Twice is harmless.
    EXPECT_HR(S_OK, unreg());
}

// Every filler position must answer E_NOTIMPL rather than act as some other method.
TEST_F(PdfConverter, EveryOtherPositionAnswersNotImplemented)
{
    EXPECT_HR(E_NOTIMPL, converter->Unused3());
    EXPECT_HR(E_NOTIMPL, converter->Unused9());
    EXPECT_HR(E_NOTIMPL, converter->Unused69());
    EXPECT_HR(E_NOTIMPL, converter->Unused120());
}

TEST_F(PdfConverter, APrintedJobBecomesTheUsersFile)
{
    wordtest::WordSession w;
    // Three paragraphs with a page break between each pair, so the printed job must come out as
    // three pages, which pdfinfo checks at the end.
    w.paragraph(u"First page").pageBreak().paragraph(u"Second page").pageBreak().paragraph(u"Third page");
    // The printer the registration installed is one the word processor can print to.
    w.app().PutActivePrinter(pdfprinter::kPrinterName);
    // The active printer's name, as the word processor reports it, ends in " on " and the port,
    // which here is the test's temporary folder.
    EXPECT_EQ(u"Neevia docCreator on " + win::Utf8ToWide(temp.path().string()), w.app().GetActivePrinter());

    Settings(out.path(), u"summary");
    const fs::path job = JobPath();
    EXPECT_EQ(temp.path(), job.parent_path());
    ASSERT_HR(S_OK, converter->SetResolution(300.0f));
    LONG state = -1;
    // JobState is 0 before an input file is set and 1 after SetInputFile.
    ASSERT_HR(S_OK, converter->JobState(&state));
    EXPECT_EQ(0, state);
    ASSERT_HR(S_OK, converter->SetInputFile(Wide(job), CComBSTR(u"")));
    ASSERT_HR(S_OK, converter->JobState(&state));
    EXPECT_EQ(1, state);

    CComVariant no(false);
    CComVariant output(win::Utf8ToWide(job.string()).c_str());
    // The document is printed to the job path, which holds the printed PDF afterwards.
    ASSERT_HR(S_OK, w.doc()->PrintOut(&no, nullptr, nullptr, &output, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, &no, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(fs::exists(job));
    ASSERT_HR(S_OK, converter->Convert(Wide(job)));

    const fs::path pdf = out.path() / "summary.pdf";
    EXPECT_EQ((std::vector<std::string>{"summary.pdf"}), Listing(out.path()));
    // The user's file must be a byte-for-byte copy of the job. The listing before it shows that no
    // temporary file is left in the folder.
    EXPECT_EQ(ReadAll(job), ReadAll(pdf));
    EXPECT_EQ(3, pdftest::PdfInfoPages(pdf));
}

TEST_F(PdfConverter, AMissingOrBrokenJobWritesNothingAndKeepsTheOldFile)
{
    Settings(out.path(), u"report");
    WriteAll(out.path() / "report.pdf", "the file of before");
    // A one-object PDF. The header "%PDF-1.4\n" is 9 bytes, so the object sits at 9. The object's
    // 21 bytes end at 30, where "xref" starts, and that is the startxref value.
    const std::string whole = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\nxref\n0 2\n0000000000 65535 f \n"
                              "0000000009 00000 n \ntrailer\n<< /Size 2 >>\nstartxref\n30\n%%EOF\n";
    ASSERT_TRUE(pdfprinter::IsWholePdf(std::vector<std::uint8_t>(whole.begin(), whole.end())));
    struct Case {
        const char* what;
        const char* contents;  // null: no job file
        HRESULT hr;
    };
    // Half of the file keeps the header but loses startxref and "%%EOF".
    const std::string cut = whole.substr(0, whole.size() / 2);
    const Case cases[] = {
        {"no job", nullptr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {"an empty job", "", HRESULT_FROM_WIN32(ERROR_BAD_FORMAT)},
        {"a job cut short", cut.c_str(), HRESULT_FROM_WIN32(ERROR_BAD_FORMAT)},
        {"a PostScript job", "%!PS-Adobe-3.0\nshowpage\n%%EOF\n", HRESULT_FROM_WIN32(ERROR_BAD_FORMAT)},
    };
    // Each case gets a fresh job name. After each failure, the folder must still hold only
    // report.pdf with its old bytes, so neither a temporary file nor a partial write may remain.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path job = JobPath();
        if (c.contents) WriteAll(job, c.contents);
        EXPECT_HR(c.hr, converter->Convert(Wide(job)));
        EXPECT_EQ((std::vector<std::string>{"report.pdf"}), Listing(out.path())) << c.what;
        const std::string before = "the file of before";
        EXPECT_EQ(std::vector<std::uint8_t>(before.begin(), before.end()), ReadAll(out.path() / "report.pdf")) << c.what;
    }
    // A whole job replaces the old file.
    const fs::path job = JobPath();
    // A whole job replaces the old contents through the rename, and still leaves only report.pdf.
    WriteAll(job, whole);
    EXPECT_HR(S_OK, converter->Convert(Wide(job)));
    EXPECT_EQ(ReadAll(job), ReadAll(out.path() / "report.pdf"));
    EXPECT_EQ((std::vector<std::string>{"report.pdf"}), Listing(out.path()));
}

TEST_F(PdfConverter, SettingsThatCannotMakeAFile)
{
    const std::string whole = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\nxref\n0 2\n0000000000 65535 f \n"
                              "0000000009 00000 n \ntrailer\n<< /Size 2 >>\nstartxref\n30\n%%EOF\n";
    const fs::path job = temp.path() / "job.ps";
    WriteAll(job, whole);
    // Nothing said yet about where to write.
    EXPECT_HR(E_UNEXPECTED, converter->Convert(Wide(job)));
    // Names that would leave their folder, other formats, no resolution.
    for (const char16_t* name : {u"", u"..", u"../up", u"a/b", u"a\\b"})
        EXPECT_HR(E_INVALIDARG, converter->SetOutputName(CComBSTR(name)));
    EXPECT_HR(E_INVALIDARG, converter->SetOutputFormat(CComBSTR(u"TIFF")));
    EXPECT_HR(E_INVALIDARG, converter->SetResolution(0.0f));
    EXPECT_HR(E_INVALIDARG, converter->SetInputFile(CComBSTR(u""), CComBSTR(u"")));
    EXPECT_HR(E_POINTER, converter->JobState(nullptr));
    EXPECT_HR(E_POINTER, converter->NewJobName(nullptr));
    // A folder that is not there.
    Settings(out.path() / "missing", u"report");
    EXPECT_HR(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), converter->Convert(Wide(job)));
    EXPECT_FALSE(fs::exists(out.path() / "missing"));
    EXPECT_TRUE(Listing(out.path()).empty());
}

// Two converter objects each ask for 200 names. All 400 must be plain file names and none may
// repeat, across the objects as well as within each.
TEST_F(PdfConverter, EveryJobGetsANameOfItsOwn)
{
    CComPtr<IUnknown> other;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_PdfConverter, nullptr, CLSCTX_ALL, IID_IUnknown,
                                     reinterpret_cast<void**>(&other)));
    CComQIPtr<IPdfConverter> second(other);
    ASSERT_TRUE(second);
    std::set<std::u16string> names;
    for (int i = 0; i < 200; ++i) {
        for (IPdfConverter* c : {converter.p, second.p}) {
            CComBSTR name;
            ASSERT_HR(S_OK, c->NewJobName(&name));
            const std::u16string text(name.m_str, name.Length());
            EXPECT_TRUE(pdfprinter::IsPlainFileName(text));
            EXPECT_TRUE(names.insert(text).second) << win::WideToUtf8(text);
        }
    }
}

}  // namespace
