/*
 * Turns the action flags of a command line into Action records and carries them out one by one on
 * a running word processor's Application, turning every error into a message for the user.
 * ParseActions checks flag names, values and that nothing follows --quit. RunActions passes each
 * action to RunAction and catches COM errors, Failure and std::exception. It reports the first
 * failure on stderr, prefixed with the program name, and then quits the word processor without
 * saving. Messages posted during an action are dispatched before the next one starts.
 */
#include "WordActions.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "win/text.h"
#include "word/errors.h"

namespace wordhost {

using namespace Word;

namespace {

// This list repeats the names in kFlags inside ParseActions, so a new flag must be added to both,
// or IsActionFlag and ParseActions will disagree.
bool IsFlagName(std::string_view arg)
{
    for (const char* name : {"--open", "--new", "--click", "--print", "--save-as", "--quit"})
        if (arg == name) return true;
    return false;
}

}  // namespace

bool IsActionFlag(const std::string& arg) { return IsFlagName(arg); }

bool ParseActions(const std::vector<std::string>& args, std::vector<Action>& actions, const char* program)
{
    struct Flag {
        const char* name;
        Kind kind;
        bool takesValue;
    };
    // Every flag except --quit takes the argument after it as its value.
    static constexpr Flag kFlags[] = {
        {"--open", Kind::Open, true},   {"--new", Kind::New, true},         {"--click", Kind::Click, true},
        {"--print", Kind::Print, true}, {"--save-as", Kind::SaveAs, true}, {"--quit", Kind::Quit, false},
    };
    const auto find = [](std::string_view arg) -> const Flag* {
        for (const Flag& f : kFlags)
            if (arg == f.name) return &f;
        return nullptr;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const Flag* flag = find(args[i]);
        if (!flag) {
            std::fprintf(stderr, "%s: unknown argument \"%s\"\n", program, args[i].c_str());
            return false;
        }
        // RunActions stops at a Quit action, so anything after one is refused here rather than
        // silently skipped.
        if (!actions.empty() && actions.back().kind == Kind::Quit) {
            std::fprintf(stderr, "%s: \"%s\" after --quit would never run\n", program, args[i].c_str());
            return false;
        }
        Action action{flag->kind, flag->name, {}};
        if (flag->takesValue) {
            // A flag where the value should be means the value was left out.
            if (i + 1 >= args.size() || find(args[i + 1])) {
                std::fprintf(stderr, "%s: %s needs a value\n", program, flag->name);
                return false;
            }
            // The pre-increment consumes the value, so the loop's own increment moves on to the
            // next flag; for example, "--new", "" yields one New action with an empty value.
            action.value = args[++i];
            // Only --new takes an empty value (Normal); a file name is never empty.
            if (action.value.empty() && flag->kind != Kind::New) {
                std::fprintf(stderr, "%s: %s needs a file name\n", program, flag->name);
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
    // If absolute() fails, the path goes on exactly as given.
    return win::Utf8ToWide(ec ? path : full.string());
}

std::string Describe(HRESULT hr)
{
    if (hr == WDE_NO_FILE) return "the file does not exist";
    if (hr == WDE_BAD_FILE) return "the file is not a document this word processor can read";
    if (hr == WDE_NO_DOC) return "no document is open";
    if (hr == WDE_CMD_FAILED) return "the command failed or was cancelled";
    if (hr == RPC_E_DISCONNECTED) return "the word processor has quit";
    // 32 bytes hold "error 0x", eight hex digits and the terminator; for example, E_INVALIDARG
    // prints as "error 0x80070057".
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
    // An empty value calls Add with no template; any other value is made absolute first.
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
    // min() stands for "no such file or no readable time", so Print can tell a missing PDF from
    // one it wrote.
    return ec ? std::filesystem::file_time_type::min() : at;
}

// The print job goes to the file whatever the printer's port is.
void Print(const _ApplicationPtr& app, const std::string& pdf)
{
    _DocumentPtr doc = app.GetActiveDocument();
    const std::u16string file = FullPath(pdf);
    const std::filesystem::path target = win::WideToUtf8(file);
    // The time is taken before printing, so an existing file of that name only counts as written
    // if its time changes.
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
    // min() means no file was there after printing; an unchanged time means an existing file was
    // left untouched. Both mean the job never reached the file.
    if (after == std::filesystem::file_time_type::min() || after == before)
        throw Failure{"no PDF was written (the print was cancelled)"};
}

// A user's click: the button's listeners hear it if it is enabled and shown, as on screen.
void Click(const _ApplicationPtr& app, const std::string& tag)
{
    CComPtr<IWordStandInTest> test;
    // Clicking needs the IWordStandInTest interface; an Application without it cannot be clicked.
    if (FAILED(app->QueryInterface(IID_IWordStandInTest, reinterpret_cast<void**>(&test))) || !test)
        throw Failure{"this word processor cannot be clicked from outside"};
    VARIANT_BOOL cancelDefault = VARIANT_FALSE;
    const HRESULT hr = test->Click(CComBSTR(win::Utf8ToWide(tag)), &cancelDefault);
    // E_INVALIDARG from Click is read as an unknown tag. The cancelDefault result is not examined.
    if (hr == E_INVALIDARG) throw Failure{"no command-bar button with tag \"" + tag + "\""};
    CheckHr(hr);
}

// wdDoNotSaveChanges makes Quit discard unsaved changes instead of prompting.
void QuitWithoutSaving(const _ApplicationPtr& app) { app.Quit(CComVariant(static_cast<int>(wdDoNotSaveChanges))); }

void RunAction(const _ApplicationPtr& app, const Action& action)
{
    switch (action.kind) {
    case Kind::Open: Open(app, action.value); break;
    case Kind::New: New(app, action.value); break;
    case Kind::Click: Click(app, action.value); break;
    case Kind::Print: Print(app, action.value); break;
    case Kind::SaveAs: SaveAs(app, action.value); break;
    case Kind::Quit: QuitWithoutSaving(app); break;
    }
}

// What was posted while an action ran arrives before the next one, as it would between
// two steps of a user.
void DrainMessages()
{
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // A posted WM_QUIT is removed from the queue and dropped rather than dispatched, so
        // draining cannot end the host's later message loop.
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
    // The fallback is the first window of the "OpusApp" class that FindWindowW finds, which need
    // not belong to this Application.
    return FindWindowW(u"OpusApp", nullptr);
}

Outcome RunActions(const _ApplicationPtr& app, const std::vector<Action>& actions, const char* program)
{
    for (const Action& action : actions) {
        std::string failure;
        try {
            RunAction(app, action);
        } catch (const _com_error& e) {
            failure = Describe(e.Error());
        } catch (const Failure& f) {
            failure = f.message;
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (!failure.empty()) {
            if (action.value.empty())
                std::fprintf(stderr, "%s: %s failed: %s\n", program, action.flag.c_str(), failure.c_str());
            else
                std::fprintf(stderr, "%s: %s \"%s\" failed: %s\n", program, action.flag.c_str(), action.value.c_str(),
                             failure.c_str());
            // Quitting after a failure can itself throw, for example RPC_E_DISCONNECTED when the
            // failure was that the word processor had already quit.
            try {
                QuitWithoutSaving(app);
            } catch (const _com_error&) {
                // Already quit; nothing is left to end.
            }
            return Outcome::Failed;
        }
        // After Quit the Application is gone, so there are no messages to drain and no further
        // actions to run.
        if (action.kind == Kind::Quit) return Outcome::Quit;
        DrainMessages();
    }

    return Outcome::Done;
}

}  // namespace wordhost
