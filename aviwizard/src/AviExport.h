// The export of the AVI wizard's sequence: every image rendered with its measurements and
// scale, handed to the AVI writer one frame each, after an intro frame, while a progress
// window counts the frames and offers Cancel.
#pragma once

#include <string>

#include "win/dialog.h"
#include "win/gdi.h"

// The export error code of a failure of the writer (or of rendering and stepping); 72, a
// cancel in the writer, shows no message.
long AviErrorCode(HRESULT hr);

// The intro picture stretched to a new screen-compatible bitmap of the frame size; null
// when it could not be made.
HBITMAP MakeIntroFrame(int width, int height);

// The progress window (dialog 206): top-level, without owner, pumping its own messages at
// each step.
class CAviProgressDlg {
public:
    explicit CAviProgressDlg(HMODULE resources) : m_resources(resources) {}
    ~CAviProgressDlg() { Destroy(); }
    CAviProgressDlg(const CAviProgressDlg&) = delete;
    CAviProgressDlg& operator=(const CAviProgressDlg&) = delete;

    HWND Create();
    void Destroy();
    void SetRange(int n);
    // Takes the window's waiting messages, then advances the bar by one.
    void StepIt();
    bool Cancelled() const { return m_cancelled; }
    HWND hwnd() const { return m_hWnd; }

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void ShowTexts();
    void ShowCount();
    std::u16string Text(UINT id) const;

    HMODULE m_resources;
    HWND m_hWnd = nullptr;
    bool m_cancelled = false;
};
