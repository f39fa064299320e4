// Processes, started with posix_spawn from the program's path and an argument vector:
// never through a shell, so nothing in a command line is ever interpreted beyond the
// platform's quoting rules.
//
// The program is lpApplicationName when given, else the first argument of the command
// line. A name ending in ".exe" names the program without it ("X.exe" is the program
// "X"), as a module name ending in ".dll" names a ".so"; a bare name (no folder) lies in
// the folder of the running program, never along a search path. The new program's
// arguments are the command line split by CommandLineToArgvW, or the program's path
// alone when there is no command line. A program that is missing gives
// ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND without its folder), one that cannot be run
// ERROR_ACCESS_DENIED or ERROR_BAD_EXE_FORMAT.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

#define CREATE_NO_WINDOW 0x08000000u
#define STARTF_USESHOWWINDOW 0x00000001u
#define STILL_ACTIVE 259u

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

// The handles in lpProcessInformation are the caller's to close with CloseHandle. The
// process handle answers GetExitCodeProcess (STILL_ACTIVE while it runs); the thread
// handle stands for the process's first thread and only closes. Security attributes,
// handle inheritance, creation flags, the environment and the start-up information are
// accepted and not used: the program inherits this process's environment.
BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, const void* lpProcessAttributes,
                    const void* lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                    LPCSTR lpCurrentDirectory, STARTUPINFOA* lpStartupInfo, PROCESS_INFORMATION* lpProcessInformation);
BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, const void* lpProcessAttributes,
                    const void* lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                    LPCWSTR lpCurrentDirectory, STARTUPINFOW* lpStartupInfo, PROCESS_INFORMATION* lpProcessInformation);
BOOL GetExitCodeProcess(HANDLE hProcess, DWORD* lpExitCode);

// Splits a command line as the platform does: the first argument (the program) ends at
// the first blank outside double quotes, and its quotes only group; the others follow the
// C runtime's rules (2n backslashes before a quote give n backslashes and the quote
// groups, 2n+1 give n and a literal quote, "" inside quotes a literal quote, other
// backslashes are literal). An empty command line gives the running program's path. The
// result is one block: the array of *pNumArgs pointers and the texts, freed with
// LocalFree. Null with ERROR_INVALID_PARAMETER when pNumArgs is null.
LPWSTR* CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs);

using HLOCAL = HANDLE;
#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
// Fixed blocks only; null on success, the block on failure.
HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
HLOCAL LocalFree(HLOCAL hMem);

// Starts the command line's program, shown or not, without waiting for it. A bare program
// name (no folder) lies in the system folder (GetSystemDirectoryA), never in the current
// folder or the running program's: a program planted beside an installer is never the one
// started. Above 31 when started; otherwise ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_BAD_FORMAT, or 0 for anything else.
UINT WinExec(LPCSTR lpCmdLine, UINT uCmdShow);
// The system folder: where the layer's stand-ins of the system's programs (regsvr32,
// notepad) lie, the folder of the running program's own file unless a test names
// another. Length copied without terminator, or the size needed with it.
UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);

namespace win {

// While one lives, GetSystemDirectoryA answers this folder (UTF-8).
class ScopedSystemDirectory {
public:
    explicit ScopedSystemDirectory(std::string folder);
    ~ScopedSystemDirectory();
    ScopedSystemDirectory(const ScopedSystemDirectory&) = delete;
    ScopedSystemDirectory& operator=(const ScopedSystemDirectory&) = delete;

private:
    std::string previous_;
    bool hadPrevious_ = false;
};

// One start as the process layer saw it: the program's file (UTF-8, after the ".exe"
// and bare-name rules), the argument vector (UTF-8), and the current folder (empty for
// this process's own).
struct SpawnRecord {
    std::string program;
    std::vector<std::string> arguments;
    std::string directory;
};

// While one lives (on any thread), starts are recorded instead of run: the program is
// looked up and checked as for a real start (a missing program still fails), nothing is
// spawned, and the handles returned stand for a process that has ended with exit code 0.
// Recorders do not nest.
class ScopedSpawnRecorder {
public:
    ScopedSpawnRecorder();
    ~ScopedSpawnRecorder();
    ScopedSpawnRecorder(const ScopedSpawnRecorder&) = delete;
    ScopedSpawnRecorder& operator=(const ScopedSpawnRecorder&) = delete;

    std::vector<SpawnRecord> Spawns() const;
    // From now on every start that would succeed fails with this error (0: succeed again).
    void FailWith(DWORD error);
};

}  // namespace win
