// The heading panel of the wizard pages: a static text control turned into a white,
// black-framed box with a bold heading, a word-wrapped text and an optional icon at its
// right.
#pragma once

#include <string>
#include <string_view>

#include "win/commctrl.h"
#include "win/gdi.h"
#include "win/window.h"

class CInfoPanel {
public:
    CInfoPanel() = default;
    ~CInfoPanel();
    CInfoPanel(const CInfoPanel&) = delete;
    CInfoPanel& operator=(const CInfoPanel&) = delete;

    // Takes over the page's static control; Init then gives it its texts.
    bool SubclassWindow(HWND control);
    void UnsubclassWindow();
    HWND GetHwnd() const { return hwnd_; }

    // Stores the texts, makes the fonts and, with bitmapId not 0, loads that bitmap of
    // the wizard's resources as the icon. False, and the panel does not draw, when the
    // icon cannot be had.
    bool Init(std::u16string_view heading, std::u16string_view text, UINT bitmapId);

    bool IsReady() const { return ready_; }
    int IconWidth() const { return iconWidth_; }
    int IconHeight() const { return iconHeight_; }
    HFONT HeadingFont() const { return headingFont_; }
    HFONT TextFont() const { return textFont_; }

    // Draws the panel into the DC over the client rectangle.
    void Paint(HDC dc, const RECT& client) const;

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void FreeResources();

    HWND hwnd_ = nullptr;
    WNDPROC previous_ = nullptr;
    std::u16string heading_;
    std::u16string text_;
    HFONT headingFont_ = nullptr;
    HFONT textFont_ = nullptr;
    HIMAGELIST icon_ = nullptr;
    int iconWidth_ = 0;
    int iconHeight_ = 0;
    bool ready_ = false;
};
