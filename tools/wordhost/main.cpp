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

#include "objbase.h"
#include "win/text.h"
#include "win/window.h"
#include "word/errors.h"
#include "word/wrappers.h"

namespace {

using namespace Word;

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitAction = 2;
constexpr int kExitStart = 3;

// Asks a word processor to enter the running object table.
constexpr UINT kRegisterActive = WM_USER + 18;

enum class Kind { Open, New, Click, Print, SaveAs, Quit };

struct Action {
    Kind kind;
    std::string flag;
    std::string value;
};

// A failed action, with what to tell the user.
struct Failure {
    std::string message;
};

void PrintUsage()
{
    std::fputs("Usage: wordhost [--open PATH] [--new TEMPLATE] [--click TAG] [--print PDF] [--save-as PATH] [--quit]\n"
               "  the actions run in the order given, then the word processor runs until it quits\n",
               stderr);
}

bool Parse(int argc, char** argv, std::vector<Action>& actions)
{
    struct Flag {
        const char* name;
        Kind kind;
        bool takesValue;
    };
    static constexpr Flag kFlags[] = {
        {"--open", Kind::Open, true},   {"--new", Kind::New, true},         {"--click", Kind::Click, true},
        {"--print", Kind::Print, true}, {"--save-as", Kind::SaveAs, true}, {"--quit", Kind::Quit, false},
    };
    const auto find = [](std::string_view arg) -> const Flag* {
        for (const Flag& f : kFlags)
            if (arg == f.name) return &f;
        return nullptr;
    };
    for (int i = 1; i < argc; ++i) {
        const Flag* flag = find(argv[i]);
        if (!flag) {
            std::fprintf(stderr, "wordhost: unknown argument \"%s\"\n", argv[i]);
            return false;
        }
        if (!actions.empty() && actions.back().kind == Kind::Quit) {
            std::fprintf(stderr, "wordhost: \"%s\" after --quit would never run\n", argv[i]);
            return false;
        }
        Action action{flag->kind, flag->name, {}};
        if (flag->takesValue) {
            // A flag where the value should be means the value was left out.
            if (i + 1 >= argc || find(argv[i + 1])) {
                std::fprintf(stderr, "wordhost: %s needs a value\n", flag->name);
                return false;
            }
            action.value = argv[++i];
            // Only --new takes an empty value (Normal); a file name is never empty.
            if (action.value.empty() && flag->kind != Kind::New) {
                std::fprintf(stderr, "wordhost: %s needs a file name\n", flag->name);
                return false;
            }
        }
        actions.push_back(std::move(action));
    }
    return true;
}

std::u16string FullPath(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return win::Utf8ToWide(ec ? path : full.string());
}

std::string Describe(HRESULT hr)
{
    if (hr == WDE_NO_FILE) return "the file does not exist";
    if (hr == WDE_BAD_FILE) return "the file is not a document this word processor can read";
    if (hr == WDE_NO_DOC) return "no document is open";
    if (hr == WDE_CMD_FAILED) return "the command failed or was cancelled";
    if (hr == RPC_E_DISCONNECTED) return "the word processor has quit";
    char text[32];
    std::snprintf(text, sizeof text, "error 0x%08X", static_cast<unsigned>(hr));
    return text;
}

// --- the actions -------------------------------------------------------------------------

void Open(const _ApplicationPtr& app, const std::string& path)
{
    app.GetDocuments().Open(FullPath(path));
}

void New(const _ApplicationPtr& app, const std::string& templatePath)
{
    if (templatePath.empty())
        app.GetDocuments().Add();
    else
        app.GetDocuments().Add(TextArg(FullPath(templatePath)));
}

void SaveAs(const _ApplicationPtr& app, const std::string& path)
{
    app.GetActiveDocument().SaveAs(FullPath(path));
}

std::filesystem::file_time_type WrittenAt(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto at = std::filesystem::last_write_time(file, ec);
    return ec ? std::filesystem::file_time_type::min() : at;
}

// The print job goes to the file whatever the printer's port is.
void Print(const _ApplicationPtr& app, const std::string& pdf)
{
    _DocumentPtr doc = app.GetActiveDocument();
    const std::u16string file = FullPath(pdf);
    const std::filesystem::path target = win::WideToUtf8(file);
    const auto before = WrittenAt(target);
    CComVariant output = TextArg(file);
    const HRESULT hr = doc->PrintOut(nullptr, nullptr, nullptr, &output, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The word processor says no more than that the command failed; a job written
    // straight into a file fails for want of a place to write it.
    if (hr == WDE_CMD_FAILED) throw Failure{"the PDF could not be written (is its folder there and writable?)"};
    CheckHr(hr);
    // An add-in may cancel the job, which is no error to the word processor; to the one
    // who asked for the file it is.
    const auto after = WrittenAt(target);
    if (after == std::filesystem::file_time_type::min() || after == before)
        throw Failure{"no PDF was written (the print was cancelled)"};
}

// A user's click: the button's listeners hear it if it is enabled and shown, as on screen.
void Click(const _ApplicationPtr& app, const std::string& tag)
{
    CComPtr<IWordStandInTest> test;
    if (FAILED(app->QueryInterface(IID_IWordStandInTest, reinterpret_cast<void**>(&test))) || !test)
        throw Failure{"this word processor cannot be clicked from outside"};
    VARIANT_BOOL cancelDefault = VARIANT_FALSE;
    const HRESULT hr = test->Click(CComBSTR(win::Utf8ToWide(tag)), &cancelDefault);
    if (hr == E_INVALIDARG) throw Failure{"no command-bar button with tag \"" + tag + "\""};
    CheckHr(hr);
}

void Quit(const _ApplicationPtr& app) { app.Quit(CComVariant(static_cast<int>(wdDoNotSaveChanges))); }

void Run(const _ApplicationPtr& app, const Action& action)
{
    switch (action.kind) {
    case Kind::Open: Open(app, action.value); break;
    case Kind::New: New(app, action.value); break;
    case Kind::Click: Click(app, action.value); break;
    case Kind::Print: Print(app, action.value); break;
    case Kind::SaveAs: SaveAs(app, action.value); break;
    case Kind::Quit: Quit(app); break;
    }
}

// What was posted while an action ran arrives before the next one, as it would between
// two steps of a user.
void DrainMessages()
{
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        DispatchMessageW(&msg);
    }
}

HWND MainWindow(const _ApplicationPtr& app)
{
    CComPtr<IWordStandInTest> test;
    LONG_PTR window = 0;
    if (SUCCEEDED(app->QueryInterface(IID_IWordStandInTest, reinterpret_cast<void**>(&test))) &&
        SUCCEEDED(test->MainWindow(&window)) && window)
        return reinterpret_cast<HWND>(window);
    return FindWindowW(u"OpusApp", nullptr);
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

    for (const Action& action : actions) {
        std::string failure;
        try {
            Run(app, action);
        } catch (const _com_error& e) {
            failure = Describe(e.Error());
        } catch (const Failure& f) {
            failure = f.message;
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (!failure.empty()) {
            if (action.value.empty())
                std::fprintf(stderr, "wordhost: %s failed: %s\n", action.flag.c_str(), failure.c_str());
            else
                std::fprintf(stderr, "wordhost: %s \"%s\" failed: %s\n", action.flag.c_str(), action.value.c_str(),
                             failure.c_str());
            try {
                Quit(app);
            } catch (const _com_error&) {
                // Already quit; nothing is left to end.
            }
            return kExitAction;
        }
        if (action.kind == Kind::Quit) return kExitOk;
        DrainMessages();
    }

    // Until the Application quits, which destroys its main window.
    MSG msg{};
    while (main && IsWindow(main) && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    // A loop ended by WM_QUIT still shuts the word processor and its add-ins down.
    if (main && IsWindow(main)) {
        try {
            Quit(app);
        } catch (const _com_error&) {
        }
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<Action> actions;
    if (!Parse(argc, argv, actions)) {
        PrintUsage();
        return kExitUsage;
    }
    CoInitialize(nullptr);
    const int code = Host(actions);
    CoUninitialize();
    return code;
}
