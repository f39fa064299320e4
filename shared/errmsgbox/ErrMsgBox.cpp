/*
 * Turns a QelError code into a resource string number through one switch, then shows that string
 * in a modal warning box, in both the 8-bit and the wide instantiation. The caption is loaded once
 * when the box is made; each ShowError loads its message afresh from the same library.
 */
#include "errmsgbox/ErrMsgBox.h"

namespace qel {

namespace {

// The zeroed buffer makes a failed load, or a null module, yield an empty string. A longer
// resource string is cut to fit the 1024 units.
template <typename Ch>
std::basic_string<Ch> Load(HMODULE module, UINT id)
{
    Ch text[1024] = {};
    if constexpr (sizeof(Ch) == 1)
        LoadStringA(module, id, text, static_cast<int>(std::size(text)));
    else
        LoadStringW(module, id, text, static_cast<int>(std::size(text)));
    return text;
}

}  // namespace

UINT ErrorMessageId(long code)
{
    // Several codes share one message, and any nonzero code not listed gets the default string, so
    // only 0 yields no message.
    switch (code) {
    case 0: return 0;
    case 1:  // QERR_UNKNOWN_FORMAT
    case 2:  // QERR_OPEN_FAILED
        return 629;
    case 5: return 5316;  // QERR_NO_MEMORY
    case 17:              // QERR_NUM_ABOVE_MAX
    case 18:              // QERR_NUM_BELOW_MIN
    case 19:              // QERR_NUM_INVALID
        return 5151;
    case 41: return 5150;  // QERR_BAD_LABEL
    case 48: return 1475;
    case 51: return 5152;  // QERR_BAD_FORMULA
    case 52: return 5258;
    case 57: return 5314;  // QERR_WRITE_DENIED
    case 58: return 5315;  // QERR_SHARING_VIOLATION
    case 59: return 5266;
    case 60: return 5267;
    case 66: return 5354;
    case 70: return 5345;
    case 73: return 5355;  // QERR_WRITE_PROTECTED
    case 74: return 5356;  // QERR_DISK_FULL
    case 75: return 5359;
    case 77: return 5378;  // QERR_CIRCULAR_FORMULA
    default: return 5317;
    }
}

template <typename Ch>
ErrMsgBox<Ch>::ErrMsgBox(HMODULE resourceLibrary, UINT captionId)
    : caption_(Load<Ch>(resourceLibrary, captionId)), resources_(resourceLibrary)
{
}

template <typename Ch>
void ErrMsgBox<Ch>::ShowError(HWND owner, long code) const
{
    const UINT id = ErrorMessageId(code);
    // Code 0 is success, so no box is shown.
    if (!id) return;
    const std::basic_string<Ch> text = Load<Ch>(resources_, id);
    if constexpr (sizeof(Ch) == 1)
        MessageBoxA(owner, text.c_str(), caption_.c_str(), MB_ICONWARNING | MB_OK);
    else
        MessageBoxW(owner, text.c_str(), caption_.c_str(), MB_ICONWARNING | MB_OK);
}

// Explicit instantiations backing the extern declarations in the header; only char and char16_t
// exist.
template class ErrMsgBox<char>;
template class ErrMsgBox<char16_t>;

}  // namespace qel
