// wordhost [--open PATH] [--new TEMPLATE] [--click TAG] [--print PDF] [--save-as PATH] [--quit]
//
// The word processor as a program. It creates the Application from the registry
// (QEL_REGISTRY) as any client does, so the registered COM add-ins load; makes it visible;
// asks it to enter the running object table (message 0x412 to its own "OpusApp" window) so
// that clients looking for a running word processor find it; carries out the arguments
// in the order given; then runs the message loop until the Application quits.
//
//   --open PATH      opens a document, visible
//   --new TEMPLATE   a new document from a template ("" for Normal)
//   --click TAG      clicks the command-bar button with that tag
//   --print PDF      prints the active document into that file
//   --save-as PATH   saves the active document under that name
//   --quit           quits without saving what is unsaved; nothing may follow it
//
// Exit codes: 0 done, 1 bad arguments, 2 an action failed (the word processor is then
// quit without saving), 3 the word processor could not be started.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "WordActions.h"
#include "objbase.h"
#include "win/text.h"
#include "win/window.h"
#include "word/errors.h"
#include "word/wrappers.h"

namespace {

using namespace Word;
using namespace wordhost;

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitAction = 2;
constexpr int kExitStart = 3;

// Asks a word processor to enter the running object table.
constexpr UINT kRegisterActive = WM_USER + 18;

void PrintUsage()
{
    std::fputs("Usage: wordhost [--open PATH] [--new TEMPLATE] [--click TAG] [--print PDF] [--save-as PATH] [--quit]\n"
               "  the actions run in the order given, then the word processor runs until it quits\n",
               stderr);
}

int Host(const std::vector<Action>& actions)
{
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(u"Word.Application", &clsid))) {
        std::fputs("wordhost: \"Word.Application\" is not registered (register QelWord.so with regsvr32)\n", stderr);
        return kExitStart;
    }
    _ApplicationPtr app;
    if (const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID__Application,
                                            reinterpret_cast<void**>(&app));
        FAILED(hr) || !app) {
        std::fprintf(stderr, "wordhost: the word processor could not be started (%s)\n", Describe(hr).c_str());
        return kExitStart;
    }
    HWND main = nullptr;
    try {
        app.PutVisible(VARIANT_TRUE);
        main = MainWindow(app);
        if (main) SendMessageW(main, kRegisterActive, 0, 0);
    } catch (const _com_error& e) {
        std::fprintf(stderr, "wordhost: the word processor could not be started (%s)\n", Describe(e.Error()).c_str());
        return kExitStart;
    }

    switch (RunActions(app, actions, "wordhost")) {
    case Outcome::Failed: return kExitAction;
    case Outcome::Quit: return kExitOk;
    case Outcome::Done: break;
    }

    // Until the Application quits, which destroys its main window.
    MSG msg{};
    while (main && IsWindow(main) && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    // A loop ended by WM_QUIT still shuts the word processor and its add-ins down.
    if (main && IsWindow(main)) {
        try {
            QuitWithoutSaving(app);
        } catch (const _com_error&) {
        }
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<Action> actions;
    if (!ParseActions(std::vector<std::string>(argv + 1, argv + argc), actions, "wordhost")) {
        PrintUsage();
        return kExitUsage;
    }
    CoInitialize(nullptr);
    const int code = Host(actions);
    CoUninitialize();
    return code;
}
