// The tests' switches of the file layer: a write or a create for writing made to fail
// with a chosen system error (where the rights tests run with would let it pass), and the
// OEM code page of a machine set up for another language.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "testing/support.h"
#include "win/file.h"
#include "win/sync.h"
#include "win/text.h"

namespace {

// Reads the whole file as bytes. A file that cannot be opened gives an empty string.
std::string contents_of(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put_contents(const std::filesystem::path& path, const std::string& text)
{
    // Opens with truncation, so earlier contents are replaced.
    std::ofstream(path, std::ios::binary) << text;
}

class WriteFailureTest : public ::testing::Test {
protected:
    // Armed failures are cleared after each test so an arming that was never used cannot fail a
    // write in a later test.
    void TearDown() override { win::ClearWriteFailures(); }
    qeltest::TempDir dir_;
};

TEST_F(WriteFailureTest, ACreateForWritingFailsOnceAndLeavesTheFileAsItWas)
{
    put_contents(dir_ / "a.irw", "old");
    const std::u16string path = dir_.wide("a.irw");
    win::FailNextWrite(path, ERROR_DISK_FULL);

    // Reading is no write: it goes through and leaves the failure armed.
    HANDLE read = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(read, INVALID_HANDLE_VALUE);
    CloseHandle(read);

    SetLastError(0);
    // CREATE_ALWAYS would truncate the file. Failing before that leaves "old" in place.
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(contents_of(dir_ / "a.irw"), "old");  // not truncated

    // The failure was used up by the previous create, so this one succeeds.
    HANDLE again = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

TEST_F(WriteFailureTest, AWriteToAnOpenFileFailsWithTheError)
{
    const std::u16string path = dir_.wide("b.bin");
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "12", 2, &written, nullptr));
    // Armed by another spelling of the same path.
    win::FailNextWrite(dir_.wide("sub/../b.bin"), ERROR_WRITE_FAULT);
    // written is preset to 7 to show that a failed write resets it to 0.
    written = 7;
    EXPECT_FALSE(WriteFile(file, "34", 2, &written, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(WriteFile(file, "56", 2, &written, nullptr));
    CloseHandle(file);
    // The failed "34" never reached the file, and the next write carried on after "12".
    EXPECT_EQ(contents_of(dir_ / "b.bin"), "1256");
}

TEST_F(WriteFailureTest, AFolderArmsTheFirstFileWrittenInItAndMovesAndCopiesCount)
{
    put_contents(dir_ / "src.txt", "source");
    std::filesystem::create_directory(dir_ / "out");
    const struct {
        const char* what;
        std::function<BOOL()> call;
    } cases[] = {
        {"copy", [&] { return CopyFileW(dir_.wide("src.txt").c_str(), dir_.wide("out/c.txt").c_str(), FALSE); }},
        {"move", [&] { return MoveFileExW(dir_.wide("src.txt").c_str(), dir_.wide("out/m.txt").c_str(), 0); }},
        {"create", [&] {
             HANDLE h = CreateFileW(dir_.wide("out/n.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, 0, nullptr);
             if (h == INVALID_HANDLE_VALUE) return FALSE;
             CloseHandle(h);
             return TRUE;
         }},
    };
    for (const auto& c : cases) {
        // The arming is renewed for each case because it is used up by the first write in the
        // folder.
        win::FailNextWrite(dir_.wide("out"), ERROR_ACCESS_DENIED);
        SetLastError(0);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << c.what;
        // The folder stays empty and the source stays put, so a refused move or copy leaves no
        // partial result.
        EXPECT_TRUE(std::filesystem::is_empty(dir_ / "out")) << c.what;
        EXPECT_TRUE(std::filesystem::exists(dir_ / "src.txt")) << c.what;
    }
    // A file in a folder below is not directly in it.
    std::filesystem::create_directory(dir_ / "out" / "deeper");
    win::FailNextWrite(dir_.wide("out"), ERROR_ACCESS_DENIED);
    // Arming a folder applies only to files directly inside it, so this copy succeeds.
    EXPECT_TRUE(CopyFileW(dir_.wide("src.txt").c_str(), dir_.wide("out/deeper/d.txt").c_str(), FALSE));
}

TEST_F(WriteFailureTest, ArmingAgainReplacesTheErrorAndZeroDisarms)
{
    const std::u16string path = dir_.wide("c.bin");
    win::FailNextWrite(path, ERROR_DISK_FULL);
    // The second arming replaces the first error, so ERROR_WRITE_PROTECT is reported.
    win::FailNextWrite(path, ERROR_WRITE_PROTECT);
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_PROTECT));
    // Once only: the second arming replaced the first rather than queueing behind it.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);

    win::FailNextWrite(path, ERROR_DISK_FULL);
    // An error of 0 removes the arming, and the next create succeeds.
    win::FailNextWrite(path, 0);
    h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

TEST(OemCodePageTest, TheSwitchChangesOnlyWhatGetOemcpAnswers)
{
    EXPECT_EQ(GetOEMCP(), 850u);
    const UINT ansi = GetACP();
    // The ANSI encoding of the same text is taken before the switch, to compare against
    // afterwards.
    const std::string latin = win::WideToAnsi(u"\u00e9t\u00e9");
    // Only GetOEMCP changes: GetACP and WideToAnsi give the same answers as before.
    win::SetOemCodePageForTests(932);
    EXPECT_EQ(GetOEMCP(), 932u);
    EXPECT_EQ(GetACP(), ansi);
    EXPECT_EQ(win::WideToAnsi(u"\u00e9t\u00e9"), latin);
    // Setting 0 restores the default of 850.
    win::SetOemCodePageForTests(0);
    EXPECT_EQ(GetOEMCP(), 850u);
}

}  // namespace
