// The process's access token and the end of the user's session: enough for a program that
// enables the shutdown privilege and asks for a restart.
//
// Nothing here ever restarts, shuts down or logs off the machine the layer runs on. The
// token holds the privileges a user of the system holds, SeShutdownPrivilege among them,
// disabled until AdjustTokenPrivileges enables them; ExitWindowsEx fails with
// ERROR_NOT_SUPPORTED unless a test records the requests (win::ScopedSessionRecorder).
#pragma once

#include <string>
#include <vector>

#include "win/file.h"  // GetLastError: AdjustTokenPrivileges answers through it
#include "win/types.h"

struct LUID {
    DWORD LowPart;
    LONG HighPart;
};
struct LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes;
};
struct TOKEN_PRIVILEGES {
    DWORD PrivilegeCount;
    LUID_AND_ATTRIBUTES Privileges[1];
};

#define TOKEN_ASSIGN_PRIMARY 0x0001u
#define TOKEN_DUPLICATE 0x0002u
#define TOKEN_QUERY 0x0008u
#define TOKEN_ADJUST_PRIVILEGES 0x0020u
#define SE_PRIVILEGE_ENABLED_BY_DEFAULT 0x00000001u
#define SE_PRIVILEGE_ENABLED 0x00000002u
#define SE_PRIVILEGE_REMOVED 0x00000004u
#define SE_SHUTDOWN_NAME "SeShutdownPrivilege"

#define EWX_LOGOFF 0x00000000u
#define EWX_SHUTDOWN 0x00000001u
#define EWX_REBOOT 0x00000002u
#define EWX_FORCE 0x00000004u
#define EWX_POWEROFF 0x00000008u

#define ERROR_NOT_ALL_ASSIGNED 1300L
#define ERROR_NO_SUCH_PRIVILEGE 1313L
#define ERROR_PRIVILEGE_NOT_HELD 1314L

// The pseudo-handle of the running process: needs no closing.
HANDLE GetCurrentProcess();
// A token handle of the running process (closed with CloseHandle). Any other process
// handle gives ERROR_INVALID_HANDLE.
BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, HANDLE* TokenHandle);
// The locally unique id of a privilege by its name ("SeShutdownPrivilege"); the system
// name must be null (this machine). An unknown name gives ERROR_NO_SUCH_PRIVILEGE.
BOOL LookupPrivilegeValueA(LPCSTR lpSystemName, LPCSTR lpName, LUID* lpLuid);
// Enables or disables the listed privileges of a token opened with TOKEN_ADJUST_PRIVILEGES.
// As on the platform, TRUE can still mean that not every privilege was changed: the last
// error is then ERROR_NOT_ALL_ASSIGNED, otherwise it is set to ERROR_SUCCESS.
BOOL AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, TOKEN_PRIVILEGES* NewState,
                           DWORD BufferLength, TOKEN_PRIVILEGES* PreviousState, DWORD* ReturnLength);
// Ends the session (log off, shut down, restart). Refused with ERROR_PRIVILEGE_NOT_HELD
// for a shutdown or restart on the NT family while the shutdown privilege is not enabled.
BOOL ExitWindowsEx(UINT uFlags, DWORD dwReason);

namespace win {

// While one lives, the token and session calls are recorded: each call as one line, in
// order ("OpenProcessToken 0x28", "LookupPrivilegeValue SeShutdownPrivilege",
// "AdjustTokenPrivileges SeShutdownPrivilege on", "ExitWindowsEx 0x2 0"), and an accepted
// ExitWindowsEx only noted. The test chooses what the user's token allows. Recorders do
// not nest.
class ScopedSessionRecorder {
public:
    ScopedSessionRecorder();
    ~ScopedSessionRecorder();
    ScopedSessionRecorder(const ScopedSessionRecorder&) = delete;
    ScopedSessionRecorder& operator=(const ScopedSessionRecorder&) = delete;

    // OpenProcessToken fails with ERROR_ACCESS_DENIED.
    void DenyToken();
    // The user does not hold the shutdown privilege: enabling it leaves it disabled with
    // ERROR_NOT_ALL_ASSIGNED.
    void WithoutShutdownPrivilege();

    std::vector<std::string> Calls() const;
    // The flags of every ExitWindowsEx that was accepted.
    std::vector<UINT> Exits() const;
};

}  // namespace win
