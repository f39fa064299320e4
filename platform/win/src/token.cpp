/*
 * Emulates the process-token privilege calls and ExitWindowsEx over one process-wide Session
 * guarded by a mutex. OpenProcessToken hands out a token handle carrying the requested access;
 * LookupPrivilegeValueA resolves only the shutdown privilege's name; AdjustTokenPrivileges checks
 * that handle's access and sets the shared shutdownEnabled flag; ExitWindowsEx checks that flag
 * and the reported platform. Outside a ScopedSessionRecorder, ExitWindowsEx never succeeds. Inside
 * one, calls are logged as text lines, exits are recorded rather than performed, and DenyToken or
 * WithoutShutdownPrivilege make the token calls fail.
 */
#include "win/token.h"

#include <cstdio>
#include <mutex>
#include <strings.h>

#include "internal.h"
#include "win/version.h"

namespace {

using win::detail::KernelObject;
using win::detail::ObjectKind;

// The platform's number of the shutdown privilege, the only one the layer knows.
constexpr DWORD kShutdownLuid = 19;

// The pseudo-handle GetCurrentProcess returns; OpenProcessToken accepts only this exact value, and
// it has no entry in the handle table.
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

class TokenObject : public KernelObject {
public:
    // The access is fixed when the token is opened and is what AdjustTokenPrivileges checks.
    explicit TokenObject(DWORD access) : KernelObject(ObjectKind::Token), access(access) {}
    const DWORD access;
};

struct Session {
    std::mutex lock;
    // Privileges belong to the process's token, whichever handle changed them.
    bool shutdownEnabled = false;
    // While false, nothing is logged, exits are refused, and denyToken and withoutShutdown have no
    // effect, since each check also tests recording.
    bool recording = false;
    bool denyToken = false;
    bool withoutShutdown = false;
    std::vector<std::string> calls;
    std::vector<UINT> exits;
};

Session& session()
{
    // A function-local static is built once, on first use, even when several threads race to it.
    static Session s;
    return s;
}

std::string Hex(DWORD value)
{
    char text[16];
    // "0x%X" writes upper-case hex with no padding, for example 0x28; 16 bytes holds "0x", eight
    // digits and the terminator.
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

void Note(Session& s, std::string line)
{
    // Callers already hold s.lock.
    if (s.recording) s.calls.push_back(std::move(line));
}

}  // namespace

HANDLE GetCurrentProcess() { return kCurrentProcess; }

BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, HANDLE* TokenHandle)
{
    Session& s = session();
    {
        std::lock_guard guard(s.lock);
        // The call is logged before any argument is checked, so failing calls appear in the log
        // too.
        Note(s, "OpenProcessToken " + Hex(DesiredAccess));
        if (!TokenHandle) {
            win::detail::set_last_error(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        *TokenHandle = nullptr;
        // The output is nulled first, so every failure after this point leaves the caller with a
        // null handle.
        if (ProcessHandle != kCurrentProcess) {
            win::detail::set_last_error(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (s.recording && s.denyToken) {
            win::detail::set_last_error(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    *TokenHandle = win::detail::insert_handle(std::make_shared<TokenObject>(DesiredAccess));
    return TRUE;
}

BOOL LookupPrivilegeValueA(LPCSTR lpSystemName, LPCSTR lpName, LUID* lpLuid)
{
    Session& s = session();
    std::lock_guard guard(s.lock);
    Note(s, std::string("LookupPrivilegeValue ") + (lpName ? lpName : "(null)"));
    // Only the local system is served: lpSystemName must be null or empty.
    if (!lpName || !lpLuid || (lpSystemName && *lpSystemName)) {
        win::detail::set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The name is compared without regard to case.
    if (strcasecmp(lpName, SE_SHUTDOWN_NAME) != 0) {
        win::detail::set_last_error(ERROR_NO_SUCH_PRIVILEGE);
        return FALSE;
    }
    lpLuid->LowPart = kShutdownLuid;
    lpLuid->HighPart = 0;
    return TRUE;
}

BOOL AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, TOKEN_PRIVILEGES* NewState,
                           DWORD BufferLength, TOKEN_PRIVILEGES* PreviousState, DWORD* ReturnLength)
{
    const auto token = win::detail::lookup_as<TokenObject>(TokenHandle, ObjectKind::Token);
    Session& s = session();
    std::lock_guard guard(s.lock);
    if (!token) {
        Note(s, "AdjustTokenPrivileges (bad handle)");
        return FALSE;
    }
    // Requesting the previous state additionally needs TOKEN_QUERY.
    if (!(token->access & TOKEN_ADJUST_PRIVILEGES) || (PreviousState && !(token->access & TOKEN_QUERY))) {
        Note(s, "AdjustTokenPrivileges (access denied)");
        win::detail::set_last_error(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!DisableAllPrivileges && !NewState) {
        Note(s, "AdjustTokenPrivileges (no state)");
        win::detail::set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The state is taken before any change, so PreviousState reports what held before this call.
    const bool before = s.shutdownEnabled;
    if (PreviousState) {
        // A too-small buffer fails before anything changes and reports the required size.
        if (BufferLength < sizeof(TOKEN_PRIVILEGES)) {
            if (ReturnLength) *ReturnLength = sizeof(TOKEN_PRIVILEGES);
            win::detail::set_last_error(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        // The previous state always lists exactly one privilege, the shutdown one.
        PreviousState->PrivilegeCount = 1;
        PreviousState->Privileges[0].Luid = LUID{kShutdownLuid, 0};
        PreviousState->Privileges[0].Attributes = before ? SE_PRIVILEGE_ENABLED : 0;
        if (ReturnLength) *ReturnLength = sizeof(TOKEN_PRIVILEGES);
    }
    // Disabling all privileges ignores NewState, which may then be null.
    if (DisableAllPrivileges) {
        Note(s, "AdjustTokenPrivileges all off");
        s.shutdownEnabled = false;
        win::detail::set_last_error(ERROR_SUCCESS);
        return TRUE;
    }
    // Only the first entry fits the declared array; more would be read past the caller's
    // structure unless the count says the buffer holds them, which this layer cannot know.
    bool allAssigned = true;
    const DWORD count = NewState->PrivilegeCount;
    for (DWORD i = 0; i < count && i < 1; ++i) {
        const LUID_AND_ATTRIBUTES& entry = NewState->Privileges[i];
        const bool enable = (entry.Attributes & SE_PRIVILEGE_ENABLED) != 0;
        // Any other LUID is logged by its low part and counted as not assigned.
        if (entry.Luid.LowPart != kShutdownLuid || entry.Luid.HighPart != 0) {
            Note(s, "AdjustTokenPrivileges " + Hex(entry.Luid.LowPart) + (enable ? " on" : " off"));
            allAssigned = false;
            continue;
        }
        Note(s, std::string("AdjustTokenPrivileges " SE_SHUTDOWN_NAME) + (enable ? " on" : " off"));
        // Only enabling is refused here; disabling still goes through.
        if (enable && s.recording && s.withoutShutdown) {
            allAssigned = false;
            continue;
        }
        s.shutdownEnabled = enable;
    }
    // A count above one always reports not all assigned, even when the first entry took effect.
    if (count > 1) allAssigned = false;
    // The call still returns TRUE; callers must read the last error to tell ERROR_NOT_ALL_ASSIGNED
    // from ERROR_SUCCESS. A count of zero changes nothing and reports success.
    win::detail::set_last_error(allAssigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    return TRUE;
}

BOOL ExitWindowsEx(UINT uFlags, DWORD dwReason)
{
    Session& s = session();
    std::lock_guard guard(s.lock);
    Note(s, "ExitWindowsEx " + Hex(uFlags) + " " + std::to_string(dwReason));
    // The 9x family has no privileges: any program may end the session there.
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    // When the version query fails the platform is treated as NT, where the privilege is needed.
    const bool nt = !GetVersionExA(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS;
    // Flags without the shutdown, reboot or power-off bits, such as a plain log-off, need no
    // privilege.
    const bool needsPrivilege = nt && (uFlags & (EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF)) != 0;
    // The privilege check comes before the recording check, so outside a recorder a missing
    // privilege still reports ERROR_PRIVILEGE_NOT_HELD.
    if (needsPrivilege && !s.shutdownEnabled) {
        win::detail::set_last_error(ERROR_PRIVILEGE_NOT_HELD);
        return FALSE;
    }
    // Nothing ever ends the session: outside a recorder the call fails, and inside one it is only
    // recorded.
    if (!s.recording) {
        win::detail::set_last_error(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    s.exits.push_back(uFlags);
    return TRUE;
}

namespace win {

// Every flag and log is reset, discarding anything earlier. All recorders share one Session, so a
// nested recorder's destructor also stops recording for the outer one.
ScopedSessionRecorder::ScopedSessionRecorder()
{
    Session& s = session();
    std::lock_guard guard(s.lock);
    s.recording = true;
    s.denyToken = false;
    s.withoutShutdown = false;
    s.shutdownEnabled = false;
    s.calls.clear();
    s.exits.clear();
}

// The log and the exits are cleared here, so Calls and Exits must be read before the recorder is
// destroyed.
ScopedSessionRecorder::~ScopedSessionRecorder()
{
    Session& s = session();
    std::lock_guard guard(s.lock);
    s.recording = false;
    s.denyToken = false;
    s.withoutShutdown = false;
    s.shutdownEnabled = false;
    s.calls.clear();
    s.exits.clear();
}

void ScopedSessionRecorder::DenyToken()
{
    Session& s = session();
    std::lock_guard guard(s.lock);
    s.denyToken = true;
}

void ScopedSessionRecorder::WithoutShutdownPrivilege()
{
    Session& s = session();
    std::lock_guard guard(s.lock);
    s.withoutShutdown = true;
}

std::vector<std::string> ScopedSessionRecorder::Calls() const
{
    Session& s = session();
    std::lock_guard guard(s.lock);
    // A copy is returned under the lock, so later calls do not change what the caller holds.
    return s.calls;
}

std::vector<UINT> ScopedSessionRecorder::Exits() const
{
    Session& s = session();
    std::lock_guard guard(s.lock);
    return s.exits;
}

}  // namespace win
