// The token's shutdown privilege and the end of a session, only ever recorded; the shell's
// folders of a fresh registry.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/support.h"
#include "win/registry.h"
#include "win/sync.h"
#include "win/text.h"
#include "win/token.h"
#include "win/version.h"

namespace {

namespace fs = std::filesystem;

// Enables the shutdown privilege as a program does before asking for a restart; the last
// error AdjustTokenPrivileges left.
DWORD EnableShutdown(HANDLE token)
{
    TOKEN_PRIVILEGES privileges{};
    EXPECT_TRUE(LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid));
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr));
    // The last error is returned because AdjustTokenPrivileges reports success even when the
    // privilege could not be assigned, leaving ERROR_NOT_ALL_ASSIGNED only in the last error.
    return GetLastError();
}

TEST(Session, ARestartNeedsTheEnabledPrivilegeAndIsOnlyRecorded)
{
    win::ScopedSessionRecorder recorder;
    SetLastError(0);
    // The privilege is not enabled yet, so this first restart is refused with
    // ERROR_PRIVILEGE_NOT_HELD.
    EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0));
    EXPECT_EQ(DWORD(ERROR_PRIVILEGE_NOT_HELD), GetLastError());

    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    EXPECT_EQ(DWORD(ERROR_SUCCESS), EnableShutdown(token));
    EXPECT_TRUE(CloseHandle(token));
    EXPECT_TRUE(ExitWindowsEx(EWX_REBOOT, 0));

    // Every call is logged in order, the refused restart included; 0x2 is EWX_REBOOT and 0x28 the
    // TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY mask, and CloseHandle does not appear.
    const std::vector<std::string> calls = {
        "ExitWindowsEx 0x2 0",
        "OpenProcessToken 0x28",
        "LookupPrivilegeValue SeShutdownPrivilege",
        "AdjustTokenPrivileges SeShutdownPrivilege on",
        "ExitWindowsEx 0x2 0",
    };
    EXPECT_EQ(calls, recorder.Calls());
    // Exits keeps only the restart that was accepted, so the refused first attempt is absent.
    EXPECT_EQ(std::vector<UINT>{EWX_REBOOT}, recorder.Exits());
}

TEST(Session, AUserWithoutThePrivilegeIsToldSoAfterASuccessfulAdjust)
{
    win::ScopedSessionRecorder recorder;
    // Makes the token lack the privilege; the adjust call still returns TRUE, so only the last
    // error tells the program.
    recorder.WithoutShutdownPrivilege();
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    EXPECT_EQ(DWORD(ERROR_NOT_ALL_ASSIGNED), EnableShutdown(token));
    CloseHandle(token);
    // With the privilege never granted the restart is refused and no exit is recorded.
    EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0));
    EXPECT_TRUE(recorder.Exits().empty());
}

TEST(Session, TokenRefusalsAndBadArguments)
{
    win::ScopedSessionRecorder recorder;
    // Preset to a non-null value so the test can see a failed open clear the output handle.
    HANDLE token = reinterpret_cast<HANDLE>(1);
    EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(1234), TOKEN_QUERY, &token));
    EXPECT_EQ(nullptr, token);
    EXPECT_FALSE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, nullptr));
    LUID luid{};
    EXPECT_FALSE(LookupPrivilegeValueA(nullptr, "SeNoSuchPrivilege", &luid));
    EXPECT_EQ(DWORD(ERROR_NO_SUCH_PRIVILEGE), GetLastError());
    EXPECT_FALSE(LookupPrivilegeValueA(nullptr, nullptr, &luid));

    // A token opened only for querying cannot change anything.
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    // One hand-written entry marked enabled, reused after the close below to check the stale
    // handle.
    TOKEN_PRIVILEGES privileges{1, {{{19, 0}, SE_PRIVILEGE_ENABLED}}};
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr));
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, nullptr, 0, nullptr, nullptr));
    CloseHandle(token);
    // A closed or made-up token is refused, never followed.
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());

    // From here OpenProcessToken itself is denied, the case a program meets before it can even try
    // to adjust.
    recorder.DenyToken();
    EXPECT_FALSE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetLastError());
    EXPECT_TRUE(recorder.Exits().empty());
}

TEST(Session, TheNineXFamilyRestartsWithoutAPrivilege)
{
    // Reports the 9x platform, version 4.10; there ExitWindowsEx succeeds with no token or
    // privilege step at all.
    win::ScopedSystemVersion nine(VER_PLATFORM_WIN32_WINDOWS, 4, 10);
    win::ScopedSessionRecorder recorder;
    EXPECT_TRUE(ExitWindowsEx(EWX_REBOOT, 0));
    EXPECT_EQ(std::vector<UINT>{EWX_REBOOT}, recorder.Exits());
}

TEST(Session, WithoutARecorderNothingEndsTheSession)
{
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    EXPECT_EQ(DWORD(ERROR_SUCCESS), EnableShutdown(token));
    // Outside a recorder the restart is refused with ERROR_NOT_SUPPORTED even with the privilege
    // enabled, so a test cannot end the real session.
    EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0));
    EXPECT_EQ(DWORD(ERROR_NOT_SUPPORTED), GetLastError());
    // Attributes 0 disables the listed entry again; this runs on the still-open token, so the
    // close must come after it.
    TOKEN_PRIVILEGES off{1, {{{19, 0}, 0}}};
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &off, 0, nullptr, nullptr));
    CloseHandle(token);
}

std::u16string ShellFolder(HKEY root, const char16_t* software, const char16_t* name)
{
    const std::u16string key = std::u16string(software) + u"\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    HKEY h = nullptr;
    // Any failure, whether a missing key, a missing value or a value not of type REG_SZ, yields
    // the one marker string so a test compares a single result.
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return u"<missing>";
    std::u16string value(512, u'\0');
    // RegQueryValueExW takes the buffer size in bytes: 512 UTF-16 units give 1024, and on return
    // size holds the bytes written.
    DWORD size = static_cast<DWORD>(value.size() * 2);
    DWORD type = 0;
    const LONG rc = RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return u"<missing>";
    // Bytes back to units, then trailing terminators dropped: a 9-character path stored with its
    // terminator returns 20 bytes, resizes to 10 and pops to 9.
    value.resize(size / 2);
    while (!value.empty() && value.back() == 0) value.pop_back();
    return value;
}

TEST(Session, AFreshRegistryHasTheShellsFoldersInTheUsersDataFolder)
{
    qeltest::ScopedRegistry fresh;
    // The shell folders are expected as subfolders of the folder holding the fresh registry's
    // file.
    const fs::path base = fresh.file().parent_path();
    const struct {
        HKEY root;
        const char16_t* software;
        const char16_t* name;
        const char* folder;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, u"SOFTWARE", u"Common Documents", "Shared Documents"},
        {HKEY_LOCAL_MACHINE, u"SOFTWARE", u"Common AppData", "Shared Application Data"},
        {HKEY_CURRENT_USER, u"Software", u"Personal", "My Documents"},
    };
    for (const auto& c : cases) {
        // Each value must be the full path converted to UTF-16, and the folder must also exist on
        // disk, not just be named.
        EXPECT_EQ(win::Utf8ToWide((base / c.folder).string()), ShellFolder(c.root, c.software, c.name)) << c.folder;
        EXPECT_TRUE(fs::is_directory(base / c.folder)) << c.folder;
    }
    // Only a fresh registry is seeded: a value the user removed stays removed.
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER,
                                           u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                                           KEY_ALL_ACCESS, &h));
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(h, u"Personal"));
    RegCloseKey(h);
    EXPECT_EQ(u"<missing>", ShellFolder(HKEY_CURRENT_USER, u"Software", u"Personal"));
}

}  // namespace
