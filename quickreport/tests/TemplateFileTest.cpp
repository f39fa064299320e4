// The manager's reading of template-chooser files, on bytes written out by hand: the
// template it takes, and whether the drop goes on.
#include <gtest/gtest.h>

#include <string>

#include "QuickReportTestSupport.h"
#include "TemplateFile.h"
#include "win/file.h"

namespace {

using qr::ReadTemplateFile;
using qr::TemplateFileResult;
using qrtest::WriteBytes;

class TemplateFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        report = (dir / "Report.dot").string();
        WriteBytes(report, "template");
    }
    // Reads the bytes as a chooser file; the template path in UTF-8.
    TemplateFileResult Read(const std::string& bytes, std::string& templatePath)
    {
        WriteBytes(dir / "chooser.ksm", bytes);
        std::u16string path = u"(unchanged)";
        const TemplateFileResult result = ReadTemplateFile(dir.wide("chooser.ksm"), path);
        templatePath = win::WideToUtf8(path);
        return result;
    }

    qeltest::TempDir dir;
    std::string report;
};

TEST_F(TemplateFile, AFileAsWrittenGivesExactlyThePathOfItsSecondLine)
{
    // "Word" CR LF "Template=" path CR LF: 17 bytes around the path.
    std::string bytes = "Word";
    bytes += '\r';
    bytes += '\n';
    bytes += "Template=";
    bytes += report;
    bytes += '\r';
    bytes += '\n';
    ASSERT_EQ(17 + report.size(), bytes.size());
    std::string path;
    EXPECT_EQ(TemplateFileResult::Proceed, Read(bytes, path));
    EXPECT_EQ(report, path);
}

// The manager does not read lines: the first "Template" anywhere, the last "=" after it
// and the last CR after that "=" decide.
TEST_F(TemplateFile, TheFirstTemplateTheLastEqualsAndTheLastCarriageReturnDecide)
{
    struct Case {
        const char* what;
        std::string bytes;
        TemplateFileResult result;
        std::string path;
    };
    const std::string r = report;
    const Case cases[] = {
        {"no closing CR LF", "Word\r\nTemplate=" + r, TemplateFileResult::Proceed, r},
        {"a lone LF stays in the path", "Word\r\nTemplate=" + r + "\n", TemplateFileResult::Stop, ""},
        {"lines before", "x=1\r\nWord\r\nTemplate=" + r + "\r\n", TemplateFileResult::Proceed, r},
        {"a line after runs into the path", "Word\r\nTemplate=" + r + "\r\nComment\r\n", TemplateFileResult::Stop, ""},
        {"the key inside another word", "Word\r\nMyTemplate=" + r + "\r\n", TemplateFileResult::Proceed, r},
        {"a later line with = wins", "Word\r\nTemplate=/nowhere.dot\r\nOther=" + r + "\r\n", TemplateFileResult::Proceed,
         r},
        {"an = before the key is no path", "a=" + r + "\r\nTemplate\r\n", TemplateFileResult::Proceed, ""},
        {"the key in lower case is not found", "Word\r\ntemplate=" + r + "\r\n", TemplateFileResult::Proceed, ""},
        {"only Word", "Word\r\n", TemplateFileResult::Proceed, ""},
        {"an empty file", "", TemplateFileResult::Proceed, ""},
        {"the key without =", "Word\r\nTemplate " + r + "\r\n", TemplateFileResult::Proceed, ""},
        {"an = in the path cuts it", "Word\r\nTemplate=" + r + "=x\r\n", TemplateFileResult::Stop, ""},
        {"a template that does not exist", "Word\r\nTemplate=/nowhere/Report.dot\r\n", TemplateFileResult::Stop, ""},
        {"an empty path", "Word\r\nTemplate=\r\n", TemplateFileResult::Stop, ""},
        {"a NUL ends the text", "Word\r\nTemplate=" + r + std::string(1, '\0') + "garbage=x\r\n",
         TemplateFileResult::Proceed, r},
        {"a NUL before the key", std::string("Wo\0rd\r\nTemplate=", 16) + r + "\r\n", TemplateFileResult::Proceed, ""},
    };
    for (const Case& c : cases) {
        std::string path;
        EXPECT_EQ(c.result, Read(c.bytes, path)) << c.what;
        EXPECT_EQ(c.path, path) << c.what;
    }
}

TEST_F(TemplateFile, AFileThatCannotBeOpenedStopsTheDrop)
{
    std::u16string path = u"(unchanged)";
    EXPECT_EQ(TemplateFileResult::Stop, ReadTemplateFile(dir.wide("missing.ksm"), path));
    EXPECT_EQ(u"", path);
    EXPECT_EQ(TemplateFileResult::Stop, ReadTemplateFile(dir.wide(""), path));
}

// Nothing of 64 KiB and more is a chooser file: read as unreadable, the drop goes on
// without a template.
TEST_F(TemplateFile, AFileOverSixtyFourKibibytesIsReadAsUnreadable)
{
    const std::string content = qrtest::ChooserBytes(report);
    std::string path;
    const std::string largest = std::string(qr::kMaxTemplateFileSize - content.size(), ' ') + content;
    ASSERT_EQ(qr::kMaxTemplateFileSize, largest.size());
    EXPECT_EQ(TemplateFileResult::Proceed, Read(largest, path));
    EXPECT_EQ(report, path) << "the largest file read whole";
    EXPECT_EQ(TemplateFileResult::Proceed, Read(" " + largest, path));
    EXPECT_EQ("", path) << "one byte more";
}

}  // namespace
