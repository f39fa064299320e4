// Template-chooser files: the bytes the writer puts down, checked against bytes written
// out by hand; the write that fails leaving the old file; and Kestrum's reading of lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ChooserFile.h"
#include "testing/support.h"
#include "win/file.h"
#include "win/text.h"

namespace {

using kestrum::ChooserFileBytes;
using kestrum::ChooserTemplate;
using kestrum::JoinTemplatePath;
using kestrum::ReadChooserFile;
using kestrum::ReadChooserLines;
using kestrum::UnquotePath;
using kestrum::WriteChooserFile;

// Each char becomes one byte, so a char such as '\xE9' gives 0xE9 and the comparison stays byte
// for byte.
std::vector<BYTE> Bytes(std::string_view text) { return std::vector<BYTE>(text.begin(), text.end()); }

// Reads the whole file unconverted; a file that cannot be opened gives an empty vector.
std::vector<BYTE> FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Binary mode keeps CR LF exactly as given, which the line-reading and size-limit tests depend on.
void WriteBytes(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(ChooserFileBytes, AreTheTwoLinesOfTheFormatByteForByte)
{
    // "Word" CR LF "Template=" path CR LF: 17 bytes and the path's.
    const BYTE expected[] = {
        'W', 'o', 'r', 'd', 0x0D, 0x0A,                                                   //
        'T', 'e', 'm', 'p', 'l', 'a', 't', 'e', '=',                                      //
        'C', ':', '\\', 'T', 'e', 'm', 'p', 'l', 'a', 't', 'e', 's', '/',                  // folder, separator
        'R', 'e', 'p', 'o', 'r', 't', '.', 'd', 'o', 't', 0x0D, 0x0A,                     // name
    };
    // The count: 6 for "Word" CR LF, 9 for the key, 2 for the closing CR LF, then 12 for the
    // folder, 1 for the joining slash and 10 for the name, 40 in all.
    const std::string bytes = ChooserFileBytes(JoinTemplatePath(u"C:\\Templates", u"Report.dot"));
    EXPECT_EQ(bytes.size(), 40u);
    EXPECT_BYTES(expected, Bytes(bytes));

    // An empty folder leaves the separator in front of the name; the text is 8-bit.
    const BYTE empty[] = {'W', 'o', 'r', 'd', 0x0D, 0x0A, 'T', 'e', 'm', 'p', 'l', 'a', 't', 'e', '=',
                          '/', 'C', 'a', 'f', 0xE9, '.', 'd', 'o', 't', 0x0D, 0x0A};
    const std::string bytes2 = ChooserFileBytes(JoinTemplatePath(u"", u"Caf\u00e9.dot"));
    // The 9 path bytes are the slash and eight characters, é being a single byte; a UTF-8 writer
    // would give 10.
    EXPECT_EQ(bytes2.size(), 17u + 9u);
    EXPECT_BYTES(empty, Bytes(bytes2));
}

TEST(ChooserFileWriter, WritesTheFileAtThePathCutAtItsFirstNul)
{
    qeltest::TempDir dir;
    // Everything from the embedded NUL on is dropped, so only plant.ksm may appear.
    const std::u16string path = dir.wide("plant.ksm") + std::u16string(1, u'\0') + u"rest";
    ASSERT_TRUE(WriteChooserFile(path, u"/srv/templates", u"Plant.dot"));
    EXPECT_BYTES(Bytes("Word\r\nTemplate=/srv/templates/Plant.dot\r\n"), FileBytes(dir / "plant.ksm"));
    // Written again over the old file: the new bytes only, nothing left beside it.
    ASSERT_TRUE(WriteChooserFile(dir.wide("plant.ksm"), u"/t", u"B.dot"));
    EXPECT_BYTES(Bytes("Word\r\nTemplate=/t/B.dot\r\n"), FileBytes(dir / "plant.ksm"));
    // Exactly one entry in the folder: a replacing write must leave no temporary or second file
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(ChooserFileWriter, AFailedWriteLeavesTheOldFileAndNoTemporaryOne)
{
    qeltest::TempDir dir;
    const std::string old = "Word\r\nTemplate=/old/Old.dot\r\n";
    WriteBytes(dir / "plant.ksm", old);
    struct Case {
        const char* what;
        std::u16string armed;
    };
    // The failure is armed once on the folder, where a file beside the old one would be created,
    // and once on the old file's own path.
    const Case cases[] = {
        {"the new file beside it", win::Utf8ToWide(dir.path().string())},
        {"the old file itself", dir.wide("plant.ksm")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        win::FailNextWrite(c.armed, ERROR_ACCESS_DENIED);
        // Cleared first so the check below proves the writer left the armed error as its last
        // error, not an earlier one.
        SetLastError(0);
        EXPECT_FALSE(WriteChooserFile(dir.wide("plant.ksm"), u"/new", u"New.dot"));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        // Cleared before the next case so a failure that was never hit cannot carry over.
        win::ClearWriteFailures();
        EXPECT_BYTES(Bytes(old), FileBytes(dir / "plant.ksm"));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
    }
    // A file that did not exist before is not left behind empty.
    win::FailNextWrite(dir.wide("fresh.ksm"), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(WriteChooserFile(dir.wide("fresh.ksm"), u"/new", u"New.dot"));
    win::ClearWriteFailures();
    EXPECT_FALSE(std::filesystem::exists(dir / "fresh.ksm"));
}

TEST(ChooserFileLines, KestrumReadsTheTemplateLineAsItFindsIt)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool found;
        std::u16string folder;
        std::u16string name;
    };
    using namespace std::string_literals;
    // The reader ends a line at CR or CR LF but not at a lone LF, finds the key in any case and
    // anywhere in a line, takes the path as that line less its first nine characters, and splits
    // it at its last slash or backslash; the last key line wins, and found follows the key line
    // alone. Worked: "xTemplate=/t/R.dot" loses "xTemplate", leaving folder "=/t";
    // "Word\nTemplate=/t/R.dot" is one line whose first nine characters are "Word\nTemp", leaving
    // folder "late=/t".
    const Case cases[] = {
        {"as written", "Word\r\nTemplate=C:\\Templates/Report.dot\r\n", true, u"C:\\Templates", u"Report.dot"},
        {"backslashes split too", "Word\r\nTemplate=C:\\T\\Report.dot\r\n", true, u"C:\\T", u"Report.dot"},
        {"key in lower case", "Word\r\ntemplate=/t/R.dot\r\n", true, u"/t", u"R.dot"},
        {"no closing CR LF", "Word\r\nTemplate=/t/R.dot", true, u"/t", u"R.dot"},
        {"lines ended by CR alone", "Word\rTemplate=/t/R.dot\r", true, u"/t", u"R.dot"},
        {"extra lines around", "junk\r\nWord\r\nTemplate=/t/R.dot\r\nmore=1\r\n\r\n", true, u"/t", u"R.dot"},
        {"only Word", "Word\r\n", false, u"", u""},
        {"Word in capitals only", "WORD", false, u"", u""},
        {"empty file", "", false, u"", u""},
        {"= in the path", "Word\r\nTemplate=/t/a=b/R.dot\r\n", true, u"/t/a=b", u"R.dot"},
        {"NUL inside", "Word\r\nTemplate=/t/a\0b/R.dot\r\n"s, true, u"/t/a"s + u'\0' + u"b", u"R.dot"},
        {"the last template line wins", "Template=/a/A.dot\r\nTemplate=/b/B.dot\r\n", true, u"/b", u"B.dot"},
        // The path is the line less its first nine characters wherever the key stands.
        {"key inside a word", "xTemplate=/t/R.dot\r\n", true, u"=/t", u"R.dot"},
        {"a lone LF stays in its line", "Word\nTemplate=/t/R.dot\r\n", true, u"late=/t", u"R.dot"},
        {"no separator", "Word\r\nTemplate=Report.dot\r\n", true, u"", u"Report.dot"},
        {"empty path", "Template=\r\n", true, u"", u""},
        {"8-bit text", "Template=/t/Caf\xE9.dot\r\n", true, u"/t", u"Caf\u00e9.dot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChooserTemplate t = ReadChooserLines(c.bytes);
        EXPECT_EQ(t.found, c.found);
        EXPECT_EQ(t.folder, c.folder);
        EXPECT_EQ(t.name, c.name);
    }
}

// Round trip over an empty folder, which the writer turns into a leading slash and the reader back
// into nothing, and over '=' in folder and name, which the reader never splits at.
TEST(ChooserFileLines, WhatTheWriterWritesReadsBack)
{
    for (const auto& [folder, name] : {std::pair<std::u16string, std::u16string>{u"/srv/t", u"A.dot"},
                                       {u"", u"Alone.dot"},
                                       {u"/a=b/c", u"x=y.dot"}}) {
        const ChooserTemplate t = ReadChooserLines(ChooserFileBytes(JoinTemplatePath(folder, name)));
        EXPECT_TRUE(t.found);
        EXPECT_EQ(t.folder, folder);
        EXPECT_EQ(t.name, name);
    }
}

// UnquotePath drops a leading quote, then drops the first remaining quote only when it is the last
// character; a trailing quote without a leading one stays.
TEST(ChooserFileReader, UnquotesTheCommandLinePath)
{
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"\"/d/a b.ksm\"", u"/d/a b.ksm"},
        {u"\"/d/a.ksm", u"/d/a.ksm"},
        {u"/d/a.ksm\"", u"/d/a.ksm\""},
        {u"\"/d/a\"b\"", u"/d/a\"b\""},  // the first quote left is not the last character
        {u"\"\"", u""},
        {u"", u""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(UnquotePath(in), out) << win::WideToUtf8(in);
}

TEST(ChooserFileReader, ReadsFilesUpToTheLimitAndNoneLarger)
{
    qeltest::TempDir dir;
    std::string body = "Word\r\nTemplate=/t/R.dot\r\n";
    // Padding after the final CR LF forms a line without the key, so it changes only the size:
    // exactly kMaxChooserFileBytes here, one byte more in large.ksm.
    std::string atLimit = body + std::string(kestrum::kMaxChooserFileBytes - body.size(), 'x');
    WriteBytes(dir / "limit.ksm", atLimit);
    WriteBytes(dir / "large.ksm", atLimit + "x");
    ChooserTemplate t;
    // The quoted path shows that ReadChooserFile unquotes its argument before opening it.
    ASSERT_TRUE(ReadChooserFile(u"\"" + dir.wide("limit.ksm") + u"\"", t));
    EXPECT_EQ(t.name, u"R.dot");
    ChooserTemplate untouched;
    untouched.name = u"kept";
    // Each refused read (too large, missing, a folder, an empty path) must leave the passed
    // template as it was, checked through the kept name.
    EXPECT_FALSE(ReadChooserFile(dir.wide("large.ksm"), untouched));
    EXPECT_FALSE(ReadChooserFile(dir.wide("missing.ksm"), untouched));
    EXPECT_FALSE(ReadChooserFile(win::Utf8ToWide(dir.path().string()), untouched));
    EXPECT_FALSE(ReadChooserFile(u"", untouched));
    EXPECT_EQ(untouched.name, u"kept");
}

}  // namespace
