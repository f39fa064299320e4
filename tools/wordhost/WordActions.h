// The word processor's host actions, shared by the host program (wordhost) and the
// shell stand-in, which carries out the same actions on the word processor a drop left
// running.
//
//   --open PATH      opens a document, visible
//   --new TEMPLATE   a new document from a template ("" for Normal)
//   --click TAG      clicks the command-bar button with that tag
//   --print PDF      prints the active document into that file
//   --save-as PATH   saves the active document under that name
//   --quit           quits without saving what is unsaved; nothing may follow it
#pragma once

#include <string>
#include <vector>

#include "objbase.h"
#include "win/window.h"
#include "word/wrappers.h"

namespace wordhost {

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

// Whether the argument is one of the action flags.
bool IsActionFlag(const std::string& arg);
// The actions of args, in order; false (with the reason on stderr, after `program: `) for
// an unknown argument, a missing value or anything after --quit.
bool ParseActions(const std::vector<std::string>& args, std::vector<Action>& actions, const char* program);

std::string Describe(HRESULT hr);
// Carries out one action; throws Failure or _com_error.
void RunAction(const Word::_ApplicationPtr& app, const Action& action);
void QuitWithoutSaving(const Word::_ApplicationPtr& app);
// What was posted while an action ran arrives before the next one, as it would between
// two steps of a user.
void DrainMessages();
// The Application's main window.
HWND MainWindow(const Word::_ApplicationPtr& app);

enum class Outcome { Done, Quit, Failed };
// Carries out the actions in order. A failure is told on stderr and quits the word
// processor without saving (Failed); --quit ends with Quit; otherwise Done.
Outcome RunActions(const Word::_ApplicationPtr& app, const std::vector<Action>& actions, const char* program);

}  // namespace wordhost
