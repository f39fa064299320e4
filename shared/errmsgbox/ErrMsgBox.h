// The error box: a QelError code returned by the SDK shown as its message, with a warning
// icon and an OK button. The dialog manager and the report wizard show it in 8-bit text
// (ansi/ErrMsgBox.h), the display controls in wide characters; all take their message numbers
// from the one table here.
#pragma once

#include <string>

#include "win/dialog.h"
#include "win/module.h"

namespace qel {

// The message string of a QelError code; 0 for code 0, which has none.
UINT ErrorMessageId(long code);

template <typename Ch>
class ErrMsgBox {
public:
    // The caption is string captionId of the resource library (every caller passes 628).
    // A null library gives an empty caption and empty messages; the box is still shown.
    ErrMsgBox(HMODULE resourceLibrary, UINT captionId);

    // Code 0 shows nothing; any other code shows its message, modal, owned by the owner
    // window.
    void ShowError(HWND owner, long code) const;

    static UINT MessageId(long code) { return ErrorMessageId(code); }

private:
    std::basic_string<Ch> caption_;
    HMODULE resources_;
};

extern template class ErrMsgBox<char>;
extern template class ErrMsgBox<char16_t>;

}  // namespace qel
