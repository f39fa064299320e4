// The clipboard as the add-in uses it for its own work: a button's face can only be pasted
// from the clipboard, and the report builder copies template pages through it. What the
// user had there is copied out first and put back afterwards.
#pragma once

#include <functional>
#include <vector>

#include "win/clipboard.h"

namespace tavaddin {

// A copy of every format the clipboard held, kept until it is put back. Its end frees
// the copies it still holds, without touching the clipboard.
class ClipboardKeeper {
public:
    ClipboardKeeper() = default;
    ~ClipboardKeeper();
    ClipboardKeeper(const ClipboardKeeper&) = delete;
    ClipboardKeeper& operator=(const ClipboardKeeper&) = delete;

    // Copies what the clipboard holds now (replacing an earlier copy); false when it
    // cannot be opened.
    bool Save();
    // The same on a clipboard the caller has opened.
    void SaveOpen();
    // Empties the clipboard and gives it back the copies; nothing when none were taken.
    void Restore();
    // The same on a clipboard the caller has opened.
    void RestoreOpen();
    bool Saved() const { return m_saved; }

private:
    struct Format {
        UINT format = 0;
        HANDLE data = nullptr;
    };
    void Free();

    std::vector<Format> m_formats;
    bool m_saved = false;
};

// Puts the bitmap on the clipboard as CF_BITMAP (the clipboard takes it), calls paste
// with the clipboard closed, and then gives the clipboard back every format it held
// before, each as a copy of what was there. paste's result; E_ACCESSDENIED without
// calling it when the clipboard cannot be opened (the bitmap is then deleted and the
// clipboard untouched).
HRESULT PasteThroughClipboard(HBITMAP bitmap, const std::function<HRESULT()>& paste);

// Opens the clipboard with no owner window, empties it and closes it.
void ClearClipboard();

}  // namespace tavaddin
