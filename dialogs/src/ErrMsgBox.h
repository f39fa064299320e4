// The error box: a QelError code returned by the SDK shown as its message, with a warning
// icon and an OK button.
#pragma once

#include <string>

#include "win/dialog.h"

class CErrMsgBox {
public:
    // The caption is string captionId of the resource library (every caller passes 628).
    CErrMsgBox(HMODULE resourceLibrary, UINT captionId);

    // Code 0 shows nothing; any other code shows its message, owned by the owner window.
    void ShowError(HWND owner, long code) const;

    // The message string of a code (0 for code 0, which has none).
    static UINT MessageId(long code);

private:
    HMODULE resources_;
    std::string caption_;
};
