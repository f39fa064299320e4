// A window class whose procedure logs every message it receives, with whether it came
// from the message loop or was sent, so that tests compare the order of messages with an
// expected table; a mismatch prints both lists.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "win/window.h"

namespace wndtest {

enum Flags : unsigned {
    kSent = 1,      // called by SendMessageW or by the layer itself
    kPosted = 2,    // dispatched by the test's message loop (posted, WM_PAINT, WM_TIMER)
    kWParam = 4,    // compare wParam
    kLParam = 8,    // compare lParam
};

struct Message {
    HWND hwnd = nullptr;
    UINT message = 0;
    unsigned flags = kSent;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// What a test window answers instead of the default window procedure; nullopt lets the
// default procedure answer.
using Answer = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // Messages the log leaves out (by default none).
    void Ignore(std::vector<UINT> messages);
    void SetAnswer(Answer answer);
    void Clear();
    std::vector<Message> Log();

    // The log equals expected: each entry's window, message and sent/posted flag, and its
    // parameters where the expected entry asks for them.
    ::testing::AssertionResult Matches(const std::vector<Message>& expected);

    // The class every recording window is made of, registered once per process.
    static LPCWSTR ClassName();
    // A window of the recording class (top-level when parent is null, else a child).
    static HWND Create(HWND parent = nullptr, DWORD style = 0, RECT rect = {0, 0, 100, 80}, LPCWSTR text = u"",
                       UINT_PTR id = 0, void* param = nullptr);

    // Dispatches everything the loop can take now; returns how many messages it took.
    static int Pump(HWND filter = nullptr);

    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    std::mutex lock_;
    std::vector<Message> log_;
    std::vector<UINT> ignored_;
    Answer answer_;
};

std::string MessageName(UINT message);

}  // namespace wndtest
