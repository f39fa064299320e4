// For tests of the PDF printer and its clients: the test's own temporary folder (the
// printer's port and the place of its jobs), the printer registered into the test's
// registry, and what poppler's pdfinfo reads from a PDF file a person's viewer would open.
#pragma once

#include <cstdlib>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

#include "testing/support.h"
#include "win/module.h"
#include "win/text.h"

namespace pdftest {

// TMPDIR pointing at a folder of the test while the object lives.
class ScopedTempFolder {
public:
    ScopedTempFolder()
    {
        if (const char* old = std::getenv("TMPDIR")) {
            previous_ = old;
            hadPrevious_ = true;
        }
        setenv("TMPDIR", dir_.path().c_str(), 1);
    }
    ~ScopedTempFolder()
    {
        if (hadPrevious_)
            setenv("TMPDIR", previous_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    qeltest::TempDir dir_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// An exported function of a module of the build folder, as the type it has; null when it
// cannot be had.
template <class Fn>
Fn ModuleFunction(const char* module, const char* name)
{
    const std::u16string path = win::Utf8ToWide((qeltest::BinDir() / module).string());
    HMODULE h = LoadLibraryW(path.c_str());
    void* symbol = h ? reinterpret_cast<void*>(GetProcAddress(h, name)) : nullptr;
    return reinterpret_cast<Fn>(symbol);
}

// An entry point of a server module of the build folder; null when it cannot be had.
inline HRESULT (*ModuleEntry(const char* module, const char* name))()
{
    return ModuleFunction<HRESULT (*)()>(module, name);
}

// Registers a module of the build folder (the PDF printer: its class and its printer).
inline HRESULT RegisterModule(const char* module)
{
    HRESULT (*reg)() = ModuleEntry(module, "DllRegisterServer");
    return reg ? reg() : E_FAIL;
}

// The "Pages:" line of pdfinfo's summary; -1 when pdfinfo fails or finds no such line.
inline int PdfInfoPages(const std::filesystem::path& pdf)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // Arguments go to the program as they are: no shell reads the path.
    std::vector<std::string> args = {"pdfinfo", pdf.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "pdfinfo", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    const std::size_t at = out.find("Pages:");
    if (at == std::string::npos) return -1;
    return std::stoi(out.substr(at + 6));
}

}  // namespace pdftest
