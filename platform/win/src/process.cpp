// Processes over posix_spawn, with an argument vector and never a shell.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "internal.h"
#include "win/file.h"
#include "win/memory.h"
#include "win/process.h"
#include "win/sync.h"
#include "win/text.h"

// Children get this process's environment as it stands at the moment of each spawn.
extern char** environ;

using win::detail::ProcessObject;
using win::detail::ProcessState;
using win::detail::set_last_error;

namespace {

// Shared between create_process and ScopedSpawnRecorder, with every field guarded by lock. While
// active, a spawn is checked and recorded but no process starts. A nonzero failure makes each
// recorded call fail with that error instead.
struct Recorder {
    std::mutex lock;
    bool active = false;
    DWORD failure = 0;
    std::vector<win::SpawnRecord> spawns;
};

Recorder& recorder()
{
    // Allocated once and never deleted, so it stays usable during static destruction.
    static Recorder* instance = new Recorder;
    return *instance;
}

// readlink writes no terminator, so the returned length n builds the string. The result is empty
// when the link cannot be read.
std::string running_program_path()
{
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

// For example, "/opt/app/run" gives "/opt/app". A path with no slash, including the empty one,
// gives ".".
std::string running_program_folder()
{
    const std::string path = running_program_path();
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

// The result always has at least one element: the program, which may be empty. An empty line gives
// {""}. The program token and the later arguments follow different quoting rules.
std::vector<std::u16string> split_command_line(std::u16string_view line)
{
    std::vector<std::u16string> args;
    size_t i = 0;
    // The program: quotes only group, backslashes are plain characters.
    std::u16string program;
    bool quoted = false;
    for (; i < line.size(); ++i) {
        const char16_t c = line[i];
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        // Stops on the blank, leaving i there for the argument loop to skip.
        if (!quoted && is_blank(c)) break;
        program.push_back(c);
    }
    args.push_back(std::move(program));
    for (;;) {
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i >= line.size()) break;
        std::u16string arg;
        quoted = false;
        while (i < line.size()) {
            const char16_t c = line[i];
            if (c == u'\\') {
                size_t backslashes = 0;
                while (i < line.size() && line[i] == u'\\') {
                    ++backslashes;
                    ++i;
                }
                // Backslashes count only before a quote. For example, a\\\"b (three backslashes)
                // gives one backslash and a literal quote, so the argument is a\"b. Two
                // backslashes before a quote give one backslash, and the quote then toggles
                // quoting.
                if (i < line.size() && line[i] == u'"') {
                    arg.append(backslashes / 2, u'\\');
                    if (backslashes % 2 == 1) {
                        arg.push_back(u'"');
                        ++i;
                    }
                } else {
                    arg.append(backslashes, u'\\');
                }
                continue;
            }
            if (c == u'"') {
                // Inside quotes a doubled quote stands for one literal quote and does not end the
                // quoting.
                if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                    arg.push_back(u'"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && is_blank(c)) break;
            arg.push_back(c);
            ++i;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

bool ends_with_exe(std::u16string_view name)
{
    if (name.size() < 4) return false;
    const std::u16string_view tail = name.substr(name.size() - 4);
    // The comparison ignores case, so "SETUP.EXE" matches as well.
    return win::WideCompareNoCase(tail, u".exe") == 0;
}

// The file that a program name stands for, in the operating system's form.
std::string program_file(std::u16string_view name)
{
    // The extension is dropped before the bare test and path conversion. For example, "tool.exe"
    // becomes "<running program folder>/tool", while "bin\tool.exe" keeps its own folder.
    std::u16string wide(name);
    if (ends_with_exe(wide)) wide.resize(wide.size() - 4);
    const bool bare = wide.find_first_of(u"/\\") == std::u16string::npos;
    std::string path = win::detail::system_path(wide.c_str());
    if (bare) path = running_program_folder() + "/" + path;
    return path;
}

// Whether the program can be started; otherwise the last error says why.
bool check_program(const std::string& path, bool needExecutable)
{
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        const size_t slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        struct stat fst {};
        set_last_error(stat(folder.c_str(), &fst) == 0 && S_ISDIR(fst.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                                : ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (S_ISDIR(st.st_mode) || (needExecutable && access(path.c_str(), X_OK) != 0)) {
        set_last_error(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// posix_spawn reports its failure as a returned error number. Format and permission errors get
// their own codes before the general mapping.
DWORD spawn_error(int err)
{
    switch (err) {
    case ENOEXEC:
        return ERROR_BAD_EXE_FORMAT;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    default:
        return ErrnoToWin32(err);
    }
}

void give_handles(const std::shared_ptr<ProcessState>& state, PROCESS_INFORMATION* info)
{
    if (!info) return;
    // Each handle wraps its own object over the same state, so closing one leaves the other
    // usable. The thread id repeats the process id.
    info->hProcess = win::detail::insert_handle(std::make_shared<ProcessObject>(state));
    info->hThread = win::detail::insert_handle(std::make_shared<ProcessObject>(state));
    info->dwProcessId = state->id;
    info->dwThreadId = state->id;
}

BOOL create_process(LPCWSTR application, LPCWSTR commandLine, LPCWSTR directory, PROCESS_INFORMATION* info)
{
    // Cleared first so that any failing path leaves the caller a zeroed structure.
    if (info) *info = PROCESS_INFORMATION{};
    const bool hasLine = commandLine && *commandLine;
    if ((!application || !*application) && !hasLine) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::u16string> args;
    if (hasLine) args = split_command_line(std::u16string_view(commandLine, win::WideLength(commandLine)));
    // An explicit application name wins. Otherwise the first parsed argument is used, which exists
    // because split_command_line never returns an empty list.
    const std::u16string programName = application && *application
                                           ? std::u16string(application, win::WideLength(application))
                                           : args.front();
    // With no command line, argv is just the program name.
    if (args.empty()) args.push_back(programName);

    win::SpawnRecord record;
    record.program = program_file(programName);
    for (const std::u16string& arg : args) record.arguments.push_back(win::WideToUtf8(arg));
    if (directory && *directory) record.directory = win::detail::system_path(directory);

    Recorder& r = recorder();
    {
        std::lock_guard guard(r.lock);
        if (r.active) {
            // Recording checks only that the file exists, not its execute bit, and the configured
            // failure applies only after that check. The recorded process is reported as already
            // ended with exit code 0.
            if (!check_program(record.program, false)) return FALSE;
            if (r.failure != 0) {
                set_last_error(r.failure);
                return FALSE;
            }
            r.spawns.push_back(record);
            auto state = std::make_shared<ProcessState>();
            state->ended = true;
            state->exitCode = 0;
            give_handles(state, info);
            return TRUE;
        }
    }

    // A real spawn needs an executable file and, when given, an existing directory.
    if (!check_program(record.program, true)) return FALSE;
    if (!record.directory.empty()) {
        struct stat st {};
        if (stat(record.directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            set_last_error(ERROR_DIRECTORY);
            return FALSE;
        }
    }
    std::vector<char*> argv;
    // The pointers point into record.arguments, which lives until after posix_spawn returns.
    for (std::string& arg : record.arguments) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The directory change happens in the child only, so this process's working directory is
    // untouched.
    if (!record.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, record.directory.c_str());
    pid_t pid = 0;
    // posix_spawn uses the path exactly as given, without a PATH search.
    const int rc = posix_spawn(&pid, record.program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        set_last_error(spawn_error(rc));
        return FALSE;
    }
    auto state = std::make_shared<ProcessState>();
    state->id = static_cast<DWORD>(pid);
    // The child is reaped as soon as it ends, whether or not anyone holds its handle.
    std::thread([state, pid] {
        int status = 0;
        pid_t got;
        do {
            got = waitpid(pid, &status, 0);
        } while (got < 0 && errno == EINTR);
        DWORD code = 1;
        if (got == pid && WIFEXITED(status)) code = static_cast<DWORD>(WEXITSTATUS(status));
        {
            std::lock_guard lock(win::detail::wait_lock());
            state->exitCode = code;
            state->ended = true;
        }
        win::detail::wait_signal().notify_all();
    }).detach();
    give_handles(state, info);
    return TRUE;
}

std::mutex& system_folder_lock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::optional<std::string>& system_folder_override()
{
    static std::optional<std::string>* folder = new std::optional<std::string>;
    return *folder;
}

std::string system_folder()
{
    std::lock_guard guard(system_folder_lock());
    // Without a ScopedSystemDirectory in force, the system folder is the running program's folder.
    return system_folder_override() ? *system_folder_override() : running_program_folder();
}

// Keeps null distinct from an empty string, because create_process treats the two differently only
// through emptiness checks.
std::optional<std::u16string> ansi_to_wide(LPCSTR text)
{
    if (!text) return std::nullopt;
    return win::AnsiToWide(text);
}

}  // namespace

BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, const void*, const void*, BOOL, DWORD, LPVOID,
                    LPCWSTR lpCurrentDirectory, STARTUPINFOW*, PROCESS_INFORMATION* lpProcessInformation)
{
    // Security attributes, inheritance, flags, environment and startup info are accepted and
    // ignored.
    return create_process(lpApplicationName, lpCommandLine, lpCurrentDirectory, lpProcessInformation);
}

BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, const void*, const void*, BOOL, DWORD, LPVOID,
                    LPCSTR lpCurrentDirectory, STARTUPINFOA*, PROCESS_INFORMATION* lpProcessInformation)
{
    const auto application = ansi_to_wide(lpApplicationName);
    const auto line = ansi_to_wide(lpCommandLine);
    const auto directory = ansi_to_wide(lpCurrentDirectory);
    return create_process(application ? application->c_str() : nullptr, line ? line->c_str() : nullptr,
                          directory ? directory->c_str() : nullptr, lpProcessInformation);
}

// A bare program name is resolved against the system folder rather than the running program's
// folder. The full line is still passed on as the command line, so its arguments reach the child
// unchanged.
UINT WinExec(LPCSTR lpCmdLine, UINT)
{
    if (!lpCmdLine || !*lpCmdLine) return 0;
    const std::u16string line = win::AnsiToWide(lpCmdLine);
    const std::vector<std::u16string> args = split_command_line(line);
    if (args.empty() || args.front().empty()) return ERROR_FILE_NOT_FOUND;
    std::u16string program = args.front();
    if (program.find_first_of(u"/\\") == std::u16string::npos)
        program = win::Utf8ToWide(system_folder()) + u"/" + program;
    PROCESS_INFORMATION info{};
    if (!create_process(program.c_str(), line.c_str(), nullptr, &info)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return error;
        return error == ERROR_BAD_EXE_FORMAT ? ERROR_BAD_FORMAT : 0;
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    // The handles are closed at once because WinExec hands none back. 33 is the success value, and
    // failures return the error codes chosen above or 0.
    return 33;
}

UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize)
{
    const std::string folder = win::WideToAnsi(win::Utf8ToWide(system_folder()));
    // A null or short buffer gets the size needed, including the terminator. For example,
    // "/opt/app" with uSize 8 returns 9; with uSize 9 it is copied and 8 is returned.
    if (!lpBuffer || folder.size() >= uSize) return static_cast<UINT>(folder.size() + 1);
    std::memcpy(lpBuffer, folder.c_str(), folder.size() + 1);
    return static_cast<UINT>(folder.size());
}

BOOL GetExitCodeProcess(HANDLE hProcess, DWORD* lpExitCode)
{
    auto process = win::detail::lookup_as<ProcessObject>(hProcess, win::detail::ObjectKind::Process);
    if (!process) return FALSE;
    if (!lpExitCode) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Taken because the reaping thread writes exitCode under this same lock.
    std::lock_guard lock(win::detail::wait_lock());
    *lpExitCode = process->state->exitCode;
    return TRUE;
}

LPWSTR* CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs)
{
    if (!pNumArgs) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::u16string> args;
    // An empty or null line yields the running program's path as the only argument.
    if (!lpCmdLine || !*lpCmdLine)
        args.push_back(win::Utf8ToWide(running_program_path()));
    else
        args = split_command_line(std::u16string_view(lpCmdLine, win::WideLength(lpCmdLine)));

    size_t units = 0;
    for (const std::u16string& arg : args) units += arg.size() + 1;
    // One block holds the pointer table, including its null end, followed by the strings, so a
    // single LocalFree releases everything. For example, {"a","bc"} needs 3 pointers and 5 units
    // of text.
    const size_t table = (args.size() + 1) * sizeof(LPWSTR);
    auto* block = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, table + units * sizeof(WCHAR)));
    if (!block) return nullptr;
    auto** argv = reinterpret_cast<LPWSTR*>(block);
    auto* text = reinterpret_cast<WCHAR*>(block + table);
    for (size_t i = 0; i < args.size(); ++i) {
        argv[i] = text;
        std::memcpy(text, args[i].data(), args[i].size() * sizeof(WCHAR));
        text[args[i].size()] = 0;
        text += args[i].size() + 1;
    }
    argv[args.size()] = nullptr;
    *pNumArgs = static_cast<int>(args.size());
    return argv;
}

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes)
{
    // Every block is zero-filled and fixed; LMEM_ZEROINIT asks for nothing more.
    (void)uFlags;
    return GlobalAlloc(GMEM_FIXED, uBytes);
}

HLOCAL LocalFree(HLOCAL hMem) { return GlobalFree(hMem); }

namespace win {

ScopedSystemDirectory::ScopedSystemDirectory(std::string folder)
{
    std::lock_guard guard(system_folder_lock());
    // hadPrevious_ tells an earlier override of "" apart from none, so nested scopes restore
    // exactly what they found.
    previous_ = system_folder_override().value_or(std::string());
    hadPrevious_ = system_folder_override().has_value();
    system_folder_override() = std::move(folder);
}

ScopedSystemDirectory::~ScopedSystemDirectory()
{
    std::lock_guard guard(system_folder_lock());
    if (hadPrevious_)
        system_folder_override() = previous_;
    else
        system_folder_override().reset();
}

// Recording starts with an empty list and no failure, and the destructor ends it the same way.
ScopedSpawnRecorder::ScopedSpawnRecorder()
{
    Recorder& r = recorder();
    std::lock_guard guard(r.lock);
    r.active = true;
    r.failure = 0;
    r.spawns.clear();
}

ScopedSpawnRecorder::~ScopedSpawnRecorder()
{
    Recorder& r = recorder();
    std::lock_guard guard(r.lock);
    r.active = false;
    r.failure = 0;
    r.spawns.clear();
}

std::vector<SpawnRecord> ScopedSpawnRecorder::Spawns() const
{
    Recorder& r = recorder();
    std::lock_guard guard(r.lock);
    // A copy taken under the lock, safe to read while other threads keep spawning.
    return r.spawns;
}

// Later recorded spawns of existing programs fail with this error, and 0 lets them succeed again.
void ScopedSpawnRecorder::FailWith(DWORD error)
{
    Recorder& r = recorder();
    std::lock_guard guard(r.lock);
    r.failure = error;
}

}  // namespace win
