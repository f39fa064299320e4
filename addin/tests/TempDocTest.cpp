// The temporary copy of a document on the word processor's stand-in, with the temporary
// folder pointed at a folder of the test's own: opened invisibly on a copy, closed without
// saving and deleted at its end, and nothing left behind when it cannot be made.
#include "TempDoc.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WordSession.h"
#include "testing/support.h"
#include "win/text.h"
#include "word/wrappers.h"

namespace tempdoc_test {

using namespace Word;
using wordtest::WordSession;

namespace fs = std::filesystem;

class TempDocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* previous = std::getenv("TMPDIR")) previous_ = previous;
        setenv("TMPDIR", temp.path().c_str(), 1);
        // A saved document to copy: one paragraph of text.
        const _DocumentPtr source = w.newDocument();
        source.Range(CComVariant(0), CComVariant(0)).PutText(u"Template text\r");
        source.SaveAs(files.wide("report.dot"), wdFormatTemplate);
        source.Close(CComVariant(static_cast<int>(wdDoNotSaveChanges)));
        sourceBytes = Bytes(files / "report.dot");
    }
    void TearDown() override
    {
        if (previous_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", previous_.c_str(), 1);
    }

    static std::vector<char> Bytes(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<fs::path> TempFiles() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(temp.path())) found.push_back(entry.path());
        return found;
    }
    long OpenDocuments() const { return w.app().GetDocuments().GetCount(); }

    qeltest::TempDir temp;
    qeltest::TempDir files;
    WordSession w;
    std::vector<char> sourceBytes;

private:
    std::string previous_;
};

TEST_F(TempDocTest, TheCopyIsOpenHiddenAndGoesUnsavedWithItsFile)
{
    const long before = OpenDocuments();
    const _DocumentPtr active = w.app().GetActiveDocument();
    fs::path copy;
    {
        CTempDoc temp;
        ASSERT_TRUE(temp.OpenCopy(files.wide("report.dot"), w.app().GetInterfacePtr()));
        copy = win::WideToUtf8(temp.Path());
        ASSERT_EQ(std::vector<fs::path>{copy}, TempFiles());
        EXPECT_EQ(0u, copy.filename().string().rfind("tmp", 0)) << copy;
        EXPECT_EQ(sourceBytes, Bytes(copy));

        ASSERT_NE(nullptr, temp.Document());
        const _DocumentPtr doc(temp.Document());
        EXPECT_EQ(before + 1, OpenDocuments());
        EXPECT_EQ(win::WideToUtf8(doc.GetFullName()), copy.string());
        EXPECT_EQ(u"Template text\r\r", doc.GetContent().GetText());
        // Opened without being shown: the user's document stays the active one.
        EXPECT_EQ(active.GetInterfacePtr(), w.app().GetActiveDocument().GetInterfacePtr());

        // The report's work on the copy is never saved anywhere.
        doc.Range(CComVariant(0), CComVariant(0)).PutText(u"Built ");
    }
    EXPECT_EQ(before, OpenDocuments());
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_EQ(sourceBytes, Bytes(files / "report.dot"));
}

TEST_F(TempDocTest, NothingIsLeftInTheTemporaryFolderWhenNoCopyCanBeMade)
{
    fs::create_directory(files / "a folder");
    struct Case {
        const char* name;
        fs::path source;
    };
    const Case cases[] = {
        {"a missing file", files / "missing.dot"},
        // A folder exists but cannot be copied as a file.
        {"a folder", files / "a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long before = OpenDocuments();
        {
            CTempDoc temp;
            EXPECT_FALSE(temp.OpenCopy(win::Utf8ToWide(c.source.string()), w.app().GetInterfacePtr()));
            EXPECT_TRUE(temp.Path().empty());
            EXPECT_EQ(nullptr, temp.Document());
            EXPECT_TRUE(TempFiles().empty());
        }
        EXPECT_EQ(before, OpenDocuments());
    }
}

TEST_F(TempDocTest, ACopyTheWordProcessorCannotOpenGoesAtTheEnd)
{
    {
        std::ofstream(files / "notes.dot") << "not a document";
    }
    const long before = OpenDocuments();
    {
        CTempDoc temp;
        EXPECT_FALSE(temp.OpenCopy(files.wide("notes.dot"), w.app().GetInterfacePtr()));
        EXPECT_EQ(nullptr, temp.Document());
        EXPECT_EQ(1u, TempFiles().size());
    }
    EXPECT_EQ(before, OpenDocuments());
    EXPECT_TRUE(TempFiles().empty());

    // Without a word processor the copy is made and goes the same way.
    {
        CTempDoc temp;
        EXPECT_FALSE(temp.OpenCopy(files.wide("report.dot"), nullptr));
    }
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(TempDocTest, ASecondCopyReplacesTheFirst)
{
    const long before = OpenDocuments();
    CTempDoc temp;
    ASSERT_TRUE(temp.OpenCopy(files.wide("report.dot"), w.app().GetInterfacePtr()));
    const _DocumentPtr first(temp.Document());
    ASSERT_TRUE(temp.OpenCopy(files.wide("report.dot"), w.app().GetInterfacePtr()));
    EXPECT_NE(first.GetInterfacePtr(), temp.Document());
    // The first copy's document was closed and its file deleted.
    EXPECT_EQ(before + 1, OpenDocuments());
    EXPECT_EQ(std::vector<fs::path>{fs::path(win::WideToUtf8(temp.Path()))}, TempFiles());
}

}  // namespace tempdoc_test
