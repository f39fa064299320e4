// What every test program shares: a temporary folder per test, HRESULTs printed by value,
// and byte comparisons that name the first differing offset.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "win/types.h"

namespace qeltest {

// A folder removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    std::u16string wide(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// Points QEL_REGISTRY at a fresh file for the life of the object, so a test starts from
// an empty registry; the previous setting comes back afterwards.
class ScopedRegistry {
public:
    ScopedRegistry();
    // Starts from a copy of another registry file (none when it does not exist).
    explicit ScopedRegistry(const std::filesystem::path& seed);
    ~ScopedRegistry();
    const std::filesystem::path& file() const { return file_; }

private:
    TempDir dir_;
    std::filesystem::path file_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// The folder that holds the built programs and modules.
std::filesystem::path BinDir();

std::string HResultText(HRESULT hr);

// Runs a program of the build folder with the arguments, in this process's environment
// (and so with the test's registry); its exit code, or -1 when it could not run or end.
int RunProgram(const std::string& name, const std::vector<std::string>& args);

// What a program of the build folder left: its exit code (-1 when it could not run, was
// ended by a signal, or was killed) and what it wrote to its standard error stream.
struct ProgramRun {
    int exitCode = -1;
    std::string errors;
};
// Runs a program of the build folder as RunProgram does, with its standard error stream
// kept in errorsFile; one that has not ended after a minute is killed ("(killed: it did
// not end)"), so a hang fails the test instead of stopping the run.
ProgramRun RunCapturing(const std::string& name, const std::vector<std::string>& args,
                        const std::filesystem::path& errorsFile);

// The default value of a registry key as text; "<missing>" for no key, "<no value>" for
// a key without one.
std::u16string ReadRegistryDefault(HKEY root, const std::u16string& key);

// A minimal 64-bit ELF image holding one section of that name, as a module file of the
// build holds its version record.
std::vector<BYTE> ElfImage(const std::vector<BYTE>& section, const char* sectionName = ".qel_version");
// A module file's bytes whose version record holds only the fixed part, with that file
// version (and product version).
std::vector<BYTE> VersionedModuleImage(DWORD fileVersionMS, DWORD fileVersionLS);

// Whether the module file at `path` has an icon group, and the first of them loads by its
// id as an icon of a size: the icon that "<module>,0" names.
::testing::AssertionResult ModuleHasFirstIconGroup(const std::string& path);

::testing::AssertionResult BytesEqual(std::span<const BYTE> expected, std::span<const BYTE> actual);

}  // namespace qeltest

#define EXPECT_HR(expected, expr)                                                                            \
    do {                                                                                                     \
        const HRESULT qel_hr_ = (expr);                                                                      \
        EXPECT_EQ(qeltest::HResultText(expected), qeltest::HResultText(qel_hr_)) << #expr;                  \
    } while (0)
#define ASSERT_HR(expected, expr)                                                                            \
    do {                                                                                                     \
        const HRESULT qel_hr_ = (expr);                                                                      \
        ASSERT_EQ(qeltest::HResultText(expected), qeltest::HResultText(qel_hr_)) << #expr;                  \
    } while (0)
#define EXPECT_BYTES(expected, actual) EXPECT_TRUE(qeltest::BytesEqual((expected), (actual)))
