// The sequence player's buttons: owner-drawn push buttons whose pictures are columns of
// one bitmap strip, with a hover look that follows the mouse and a checked state.
#pragma once

#include <cstdint>
#include <vector>

#include "win/dialog.h"
#include "win/types.h"

namespace qelviewer {

// The player's strip: resource 230 of the control module, 20 images of 64 x 64 pixels side
// by side (1280 x 64, 8 bits per pixel). Images 0-9 are the normal looks (play, step
// forward, step backward, fast backward, fast forward, stop, pause, loop, first, last),
// 10-19 the same in the hover colour.
inline constexpr WORD kPlayerStripResource = 230;
inline constexpr int kPlayerStripImageSize = 64;
inline constexpr int kPlayerStripImages = 20;
// The bytes of that resource: an 8-bit DIB (header, colour table, bottom-up rows).
const std::vector<BYTE>& PlayerStripBytes();

class CStripButton {
public:
    // Bits of the button's state.
    static constexpr UINT kMouseOver = 0x1;
    static constexpr UINT kFocus = 0x2;
    static constexpr UINT kPressed = 0x4;
    static constexpr UINT kChecked = 0x8;

    CStripButton() = default;
    ~CStripButton();
    CStripButton(const CStripButton&) = delete;
    CStripButton& operator=(const CStripButton&) = delete;

    // A child push button of the parent (child, visible, clip-siblings, owner-drawn) with
    // that id; the parent passes its WM_DRAWITEM for the button on to Draw.
    HWND Create(HWND parent, int id, const RECT& place);
    HWND Window() const { return m_hWnd; }
    // Destroys the window (the bitmap goes with it unless shared).
    void Destroy();

    // The strip: the bitmap given, else resource `resourceId` of `module`; its size is
    // read, image count = width / image width. A shared bitmap is not deleted with the
    // button. False when there is no such bitmap.
    bool SetBitmap(UINT resourceId, int imageWidth, bool shared, HBITMAP bitmap = nullptr, HMODULE module = nullptr);
    HBITMAP Bitmap() const { return m_hBitmap; }
    int ImageCount() const { return m_nImageCount; }
    // Image indexes into the strip; -1 takes the normal image.
    void SetImages(int normal, int pushed = -1, int hover = -1, int disabled = -1);

    bool Checked() const { return (m_nState & kChecked) != 0; }
    void SetChecked(bool checked);
    UINT State() const { return m_nState; }

    // Paints the button as its parent's WM_DRAWITEM asks.
    void Draw(const DRAWITEMSTRUCT& dis);
    // The strip image the state shows (-1 when no bitmap is set).
    int ImageToShow() const;

private:
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void Invalidate();

    HWND m_hWnd = nullptr;
    WNDPROC m_prevProc = nullptr;
    HBITMAP m_hBitmap = nullptr;
    bool m_bShared = false;
    int m_nImageWidth = 0;
    int m_nImageHeight = 0;
    int m_nImageCount = 0;
    int m_nImages[4]{-1, -1, -1, -1};  // normal, pushed, hover, disabled
    UINT m_nState = 0;
};

}  // namespace qelviewer
