// shell [--word] [--drop FILE PATH...] [--open FILE] [wordhost's actions]
//
// The shell as a program, for scripts: what a user does with files on the desktop.
//
//   --word            first starts the word processor in this process, as a user starts
//                     it: visible, and asked to enter the running object table
//   --drop FILE PATH...  drops the paths (files and folders) on FILE: the drop handler
//                     registered for FILE's type is created in this process, given FILE
//                     and the drop, and released
//   --open FILE       runs the open command of FILE's type, with an argument vector,
//                     never through a shell, and waits for it
//
// Then wordhost's actions (--open PATH is the word processor's only after a drop or
// --word; --new, --click, --print, --save-as, --quit) run on the word processor the drop or
// --word left running, in order; without --quit the word processor runs on until it quits.
//
// Exit codes: 0 done, 1 bad arguments, 2 an action failed, 3 no word processor to act on
// or it could not be started, 4 FILE has no drop handler or open command, or the command
// could not be started; with --open alone, the command's own exit code.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ShellDrop.h"
#include "WordActions.h"
#include "objbase.h"
#include "win/process.h"
#include "win/sync.h"
#include "win/text.h"
#include "win/window.h"
#include "word/wrappers.h"

namespace {

using namespace Word;

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitAction = 2;
constexpr int kExitNoWord = 3;
constexpr int kExitNoHandler = 4;

// Asks a word processor to enter the running object table.
constexpr UINT kRegisterActive = WM_USER + 18;

struct ShellOptions {
    bool word = false;
    std::string dropFile;
    std::vector<std::string> dropPaths;
    std::string openFile;
    std::vector<wordhost::Action> actions;
};

void PrintUsage()
{
    std::fputs("Usage: shell [--word] [--drop FILE PATH...] [--open FILE] [--new TEMPLATE] [--click TAG]\n"
               "             [--print PDF] [--save-as PATH] [--quit]\n",
               stderr);
}

bool Parse(int argc, char** argv, ShellOptions& options)
{
    std::vector<std::string> rest;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--word") {
            options.word = true;
        } else if (arg == "--drop") {
            if (i + 1 >= argc || std::string(argv[i + 1]).starts_with("--")) {
                std::fputs("shell: --drop needs a file and what to drop on it\n", stderr);
                return false;
            }
            options.dropFile = argv[++i];
            while (i + 1 < argc && !std::string(argv[i + 1]).starts_with("--")) options.dropPaths.push_back(argv[++i]);
            if (options.dropPaths.empty()) {
                std::fputs("shell: --drop needs something to drop\n", stderr);
                return false;
            }
        } else if (arg == "--open" && !options.word && options.dropFile.empty()) {
            // Before any word processor is around, --open is the shell's own.
            if (i + 1 >= argc || std::string(argv[i + 1]).starts_with("--")) {
                std::fputs("shell: --open needs a file\n", stderr);
                return false;
            }
            options.openFile = argv[++i];
        } else {
            break;
        }
    }
    rest.assign(argv + i, argv + argc);
    return wordhost::ParseActions(rest, options.actions, "shell");
}

std::u16string Absolute(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return win::Utf8ToWide(ec ? path : full.lexically_normal().string());
}

// The running word processor, asked first to enter the running object table.
_ApplicationPtr RunningWord()
{
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(u"Word.Application", &clsid))) return nullptr;
    if (HWND main = FindWindowW(u"OpusApp", nullptr)) SendMessageW(main, kRegisterActive, 0, 0);
    CComPtr<IUnknown> running;
    if (FAILED(GetActiveObject(clsid, nullptr, &running)) || !running) return nullptr;
    _ApplicationPtr app;
    if (FAILED(running->QueryInterface(IID__Application, reinterpret_cast<void**>(&app)))) return nullptr;
    return app;
}

int StartWord(_ApplicationPtr& app)
{
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(u"Word.Application", &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID__Application, reinterpret_cast<void**>(&app))) ||
        !app) {
        std::fputs("shell: the word processor could not be started\n", stderr);
        return kExitNoWord;
    }
    try {
        app.PutVisible(VARIANT_TRUE);
        if (HWND main = wordhost::MainWindow(app)) SendMessageW(main, kRegisterActive, 0, 0);
    } catch (const _com_error& e) {
        std::fprintf(stderr, "shell: the word processor could not be started (%s)\n",
                     wordhost::Describe(e.Error()).c_str());
        return kExitNoWord;
    }
    return kExitOk;
}

int Open(const std::string& file)
{
    std::vector<std::u16string> argv;
    if (FAILED(shell::OpenCommandOf(Absolute(file), argv))) {
        std::fprintf(stderr, "shell: \"%s\" has no open command\n", file.c_str());
        return kExitNoHandler;
    }
    // The vector goes to the process layer as one command line that splits back into it.
    std::u16string line;
    for (const std::u16string& arg : argv) {
        if (!line.empty()) line += u' ';
        line += u'"';
        size_t backslashes = 0;
        for (char16_t c : arg) {
            if (c == u'\\') {
                ++backslashes;
                continue;
            }
            line.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, u'\\');
        line += u'"';
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "shell: the open command of \"%s\" could not be started\n", file.c_str());
        return kExitNoHandler;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

int Run(const ShellOptions& options)
{
    _ApplicationPtr started;
    if (options.word) {
        if (const int code = StartWord(started); code != kExitOk) return code;
    }
    if (!options.dropFile.empty()) {
        std::vector<std::u16string> paths;
        for (const std::string& path : options.dropPaths) paths.push_back(Absolute(path));
        if (const HRESULT hr = shell::PlayDrop(Absolute(options.dropFile), paths); FAILED(hr)) {
            std::fprintf(stderr, "shell: nothing takes a drop on \"%s\" (%s)\n", options.dropFile.c_str(),
                         wordhost::Describe(hr).c_str());
            return kExitNoHandler;
        }
    }
    if (!options.openFile.empty()) {
        const int code = Open(options.openFile);
        if (options.actions.empty() || code != kExitOk) return code;
    }
    if (options.actions.empty() && !options.word) return kExitOk;

    _ApplicationPtr app = started ? started : RunningWord();
    if (!app) {
        std::fputs("shell: no word processor is running\n", stderr);
        return kExitNoWord;
    }
    started = nullptr;
    switch (wordhost::RunActions(app, options.actions, "shell")) {
    case wordhost::Outcome::Failed: return kExitAction;
    case wordhost::Outcome::Quit: return kExitOk;
    case wordhost::Outcome::Done: break;
    }
    // The word processor is the user's now: it runs until it quits.
    HWND main = wordhost::MainWindow(app);
    MSG msg{};
    while (main && IsWindow(main) && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    if (main && IsWindow(main)) {
        try {
            wordhost::QuitWithoutSaving(app);
        } catch (const _com_error&) {
        }
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv)
{
    ShellOptions options;
    if (!Parse(argc, argv, options) ||
        (!options.word && options.dropFile.empty() && options.openFile.empty() && options.actions.empty())) {
        PrintUsage();
        return kExitUsage;
    }
    CoInitialize(nullptr);
    const int code = Run(options);
    CoUninitialize();
    return code;
}
