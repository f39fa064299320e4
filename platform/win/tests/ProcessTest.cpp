// Starting programs: the platform's command-line rules, an argument vector and never a
// shell, and the recorder tests use instead of real starts.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/support.h"
#include "win/file.h"
#include "win/process.h"
#include "win/sync.h"
#include "win/text.h"

namespace {

// Splits a line by the platform's rules and copies each argument into a vector. A null result
// gives an empty vector, so a failed split shows up as a mismatch in the caller's comparison. The
// helper also checks that the array ends with a null entry after the last argument, and that
// LocalFree returns null, which is how it reports the block as freed.
std::vector<std::u16string> split(const char16_t* line)
{
    int count = -1;
    LPWSTR* argv = CommandLineToArgvW(line, &count);
    std::vector<std::u16string> args;
    if (!argv) return args;
    for (int i = 0; i < count; ++i) args.emplace_back(argv[i]);
    // The entry at index count must be the terminator the platform puts after the last argument.
    EXPECT_EQ(nullptr, argv[count]);
    EXPECT_EQ(nullptr, LocalFree(argv));
    return args;
}

TEST(CommandLineToArgvW, SplitsByThePlatformsQuotingRules)
{
    using Args = std::vector<std::u16string>;
    // Each row pairs a raw line with the exact vector the platform's rules produce, empty strings
    // included.
    const struct {
        const char16_t* line;
        Args args;
    } table[] = {
        {u"prog a b", {u"prog", u"a", u"b"}},
        {u"prog  \t a", {u"prog", u"a"}},
        // The program's quotes only group, and its backslashes stay.
        {u"\"C:\\Program Files\\x.exe\" a", {u"C:\\Program Files\\x.exe", u"a"}},
        {u"C:\\dir\\\"x y\" z", {u"C:\\dir\\x y", u"z"}},
        // The arguments: quotes group, backslashes escape only before a quote.
        {u"p \"a b\" c", {u"p", u"a b", u"c"}},
        {u"p a\\\\b", {u"p", u"a\\\\b"}},
        {u"p a\\\"b", {u"p", u"a\"b"}},
        {u"p \"a\\\\\" b", {u"p", u"a\\", u"b"}},
        {u"p \"a\\\\\\\"b\"", {u"p", u"a\\\"b"}},
        {u"p \"a\"\"b\"", {u"p", u"a\"b"}},
        {u"p \"\"", {u"p", u""}},
        {u"p a\"b c\"d", {u"p", u"ab cd"}},
        {u"p \"unclosed arg", {u"p", u"unclosed arg"}},
        // Shell characters are plain text.
        {u"p $(rm) ; `x` > y", {u"p", u"$(rm)", u";", u"`x`", u">", u"y"}},
        // A line starting with a blank has an empty program.
        {u" a", {u"", u"a"}},
    };
    // The streamed line names the failing row, because the failure output otherwise shows only the
    // two vectors.
    for (const auto& row : table) EXPECT_EQ(row.args, split(row.line)) << win::WideToUtf8(row.line);
}

// An empty or null line gives one argument: the running executable's path. The test learns that
// path from /proc/self/exe.
TEST(CommandLineToArgvW, AnEmptyLineIsTheRunningProgram)
{
    char path[4096] = {};
    // readlink does not terminate its result, so the buffer starts zeroed and one byte is held
    // back to keep a terminator.
    ASSERT_GT(readlink("/proc/self/exe", path, sizeof path - 1), 0);
    const std::vector<std::u16string> expected{win::Utf8ToWide(path)};
    EXPECT_EQ(expected, split(u""));
    EXPECT_EQ(expected, split(nullptr));
    // A null count pointer is refused: the call gives null and sets ERROR_INVALID_PARAMETER as the
    // last error.
    EXPECT_EQ(nullptr, CommandLineToArgvW(u"a", nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

// Waits up to 20 seconds for the process, reads its exit code and closes both handles, so callers
// must not close them again. The code starts as STILL_ACTIVE, so a failed read or a process still
// running never passes for an exit with 0.
DWORD wait_for_exit(const PROCESS_INFORMATION& info)
{
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, 20000));
    DWORD code = STILL_ACTIVE;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_TRUE(CloseHandle(info.hThread));
    EXPECT_TRUE(CloseHandle(info.hProcess));
    return code;
}

TEST(CreateProcess, PassesTheArgumentsWithoutAShell)
{
    // The working directory is the temporary folder, so the relative names touch receives become
    // files there.
    qeltest::TempDir dir;
    // touch makes one file per argument: the names show what the program received.
    std::u16string line = u"touch \"a b\" $(echo\\ x) ; `y` plain";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // The command line must be writable memory, so a std::u16string's data() is passed rather than
    // a literal. The program path is given separately from the line.
    ASSERT_TRUE(CreateProcessW(u"/usr/bin/touch", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               win::Utf8ToWide(dir.path().string()).c_str(), &startup, &info));
    EXPECT_NE(0u, info.dwProcessId);
    EXPECT_EQ(0u, wait_for_exit(info));
    for (const char* name : {"a b", "$(echo\\", "x)", ";", "`y`", "plain"})
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
}

TEST(CreateProcess, TellsTheExitCode)
{
    PROCESS_INFORMATION info{};
    // A null command line and null startup information are both accepted; /usr/bin/false exits
    // with 1.
    ASSERT_TRUE(CreateProcessA("/usr/bin/false", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
    EXPECT_EQ(1u, wait_for_exit(info));
}

TEST(CreateProcess, AnExeNameIsTheProgramWithoutIt)
{
    qeltest::TempDir dir;
    // Only Tool exists, pointing at touch. Asking for Tool.EXE still finds it, so a trailing .exe
    // in any case is dropped from the program path.
    std::filesystem::create_symlink("/usr/bin/touch", dir / "Tool");
    const std::string program = (dir / "Tool.EXE").string();
    // The first word of the line is the program's own first argument, so only "made" becomes a
    // file.
    char line[] = "Tool.exe made";
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessA(program.c_str(), line, nullptr, nullptr, FALSE, 0, nullptr, dir.path().string().c_str(),
                               nullptr, &info));
    EXPECT_EQ(0u, wait_for_exit(info));
    EXPECT_TRUE(std::filesystem::exists(dir / "made"));

    // Without a program name the command line's first argument is the program.
    std::string second = "\"" + program + "\" second";
    // With a null program name, the quoted path at the start of the line is both the program and
    // its first argument.
    ASSERT_TRUE(CreateProcessA(nullptr, second.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               dir.path().string().c_str(), nullptr, &info));
    EXPECT_EQ(0u, wait_for_exit(info));
    EXPECT_TRUE(std::filesystem::exists(dir / "second"));
}

// Each row is a path that cannot start, paired with the last-error code its failure must set.
TEST(CreateProcess, AProgramThatCannotRunIsRefused)
{
    qeltest::TempDir dir;
    std::ofstream(dir / "plain") << "not a program";
    std::filesystem::create_directory(dir / "folder");
    const struct {
        std::string program;
        DWORD error;
    } table[] = {
        {(dir / "missing").string(), ERROR_FILE_NOT_FOUND},
        {(dir / "no/missing").string(), ERROR_PATH_NOT_FOUND},
        {(dir / "folder").string(), ERROR_ACCESS_DENIED},
        {(dir / "plain").string(), ERROR_ACCESS_DENIED},
    };
    for (const auto& row : table) {
        PROCESS_INFORMATION info{};
        // The handle is preset to a non-null value, so the null check after the call proves that a
        // failed start clears the output.
        info.hProcess = reinterpret_cast<HANDLE>(1);
        EXPECT_FALSE(CreateProcessA(row.program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                                    &info))
            << row.program;
        EXPECT_EQ(row.error, GetLastError()) << row.program;
        EXPECT_EQ(nullptr, info.hProcess);
    }
    // Executable bits on bytes that are no program.
    chmod((dir / "plain").c_str(), 0700);
    // With execute bits the text file is no longer refused as denied but as ERROR_BAD_EXE_FORMAT,
    // and a null output pointer is accepted on failure.
    EXPECT_FALSE(CreateProcessA((dir / "plain").string().c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_EXE_FORMAT), GetLastError());
    // With neither a program nor a line there is nothing to run, so the call fails with
    // ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(CreateProcessA(nullptr, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST(SpawnRecorder, RecordsStartsInsteadOfRunningThem)
{
    qeltest::TempDir dir;
    std::filesystem::create_symlink("/usr/bin/touch", dir / "Tool");
    const std::string program = (dir / "Tool.exe").string();
    // While the recorder lives, each start is recorded with its resolved program, arguments and
    // directory instead of being run. The "not made" file that never appears shows this.
    win::ScopedSpawnRecorder recorder;

    PROCESS_INFORMATION info{};
    // A recorded start still gives a handle that can be waited on, and it reports exit code 0.
    ASSERT_TRUE(CreateProcessA(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
    EXPECT_EQ(0u, wait_for_exit(info));
    std::string line = "Tool.exe \"not made\" x";
    ASSERT_TRUE(CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               dir.path().string().c_str(), nullptr, nullptr));
    EXPECT_FALSE(std::filesystem::exists(dir / "not made"));

    // A bare name lies in the running program's folder, never along a search path.
    EXPECT_FALSE(CreateProcessA("touch", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, nullptr));
    // A bare name is not looked up in /usr/bin, so touch alone is not found and the failure is not
    // recorded.
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string selfName = std::filesystem::path(self).filename().string();
    // The test executable's own file name plus .exe resolves in its folder, and the start is
    // recorded with the full path.
    EXPECT_TRUE(CreateProcessA((selfName + ".exe").c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, nullptr));

    const std::vector<win::SpawnRecord> spawns = recorder.Spawns();
    // Three records: the refused bare touch left none.
    ASSERT_EQ(3u, spawns.size());
    const std::string tool = (dir / "Tool").string();
    EXPECT_EQ(tool, spawns[0].program);
    // With no command line, the arguments are the program path exactly as passed, .exe included,
    // while the recorded program is the resolved path without it.
    EXPECT_EQ(std::vector<std::string>{program}, spawns[0].arguments);
    // No working directory is recorded as an empty string.
    EXPECT_EQ("", spawns[0].directory);
    EXPECT_EQ(tool, spawns[1].program);
    EXPECT_EQ((std::vector<std::string>{"Tool.exe", "not made", "x"}), spawns[1].arguments);
    EXPECT_EQ(dir.path().string(), spawns[1].directory);
    EXPECT_EQ(std::string(self), spawns[2].program);

    // After FailWith, starts fail with the given code and add no record, so the count stays at
    // three.
    recorder.FailWith(ERROR_ACCESS_DENIED);
    EXPECT_FALSE(CreateProcessA(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_EQ(3u, recorder.Spawns().size());
}

TEST(WinExec, FindsABareNameOnlyInTheSystemFolder)
{
    qeltest::TempDir system;
    qeltest::TempDir work;
    std::filesystem::create_symlink("/usr/bin/touch", system / "tool");
    const std::string marker = (work / "ran").string();
    {
        // For this scope the system folder is the temporary one, and WinExec looks bare names up
        // there.
        win::ScopedSystemDirectory folder(system.path().string());
        char buffer[4096];
        const UINT length = GetSystemDirectoryA(buffer, sizeof buffer);
        EXPECT_EQ(system.path().string(), std::string(buffer, length));
        // Worked example: for a 20-character path the call returns 20 when the buffer fits, and 21
        // (room for the terminator) when the buffer holds only 20.
        EXPECT_EQ(length + 1, GetSystemDirectoryA(buffer, length));  // too short: the size needed

        const std::string line = "tool.exe \"" + marker + "\"";
        // WinExec reports success as a value above 31. The program runs on its own, so the loop
        // then polls for the marker for up to 5 seconds (500 times 10 ms).
        EXPECT_GT(WinExec(line.c_str(), 1), 31u);
        for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i) Sleep(10);
        EXPECT_TRUE(std::filesystem::exists(marker));

        // A program beside the running one is not the system's.
        std::filesystem::create_symlink("/usr/bin/touch", work / "planted");
        // A failed lookup returns the error code itself as the result, and an empty line returns
        // 0.
        EXPECT_EQ(static_cast<UINT>(ERROR_FILE_NOT_FOUND), WinExec("planted x", 1));
        EXPECT_EQ(0u, WinExec("", 1));
    }
    // By default the system folder is the one of the build's programs.
    char buffer[4096];
    // Once the scoped override is gone, the system folder is qeltest::BinDir() again.
    const UINT length = GetSystemDirectoryA(buffer, sizeof buffer);
    EXPECT_EQ(qeltest::BinDir(), std::filesystem::path(std::string(buffer, length)));
}

}  // namespace
