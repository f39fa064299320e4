// The base of the dialog manager's context menus: the SDK the commands act on (its own
// reference), the window that owns the menu and what it opens, and the resource library
// the texts come from.
#pragma once

#include "QELSDK.h"
#include "com/ptr.h"
#include "win/window.h"

class CContextMenu {
public:
    CContextMenu(IQelIRSDK* sdk, HWND owner, HMODULE resources) : sdk_(sdk), owner_(owner), resources_(resources) {}
    virtual ~CContextMenu() = default;
    CContextMenu(const CContextMenu&) = delete;
    CContextMenu& operator=(const CContextMenu&) = delete;

    // Builds the menu, shows it and runs the chosen command.
    virtual void BuildAndTrack() = 0;
    virtual void OnCommand(UINT command) = 0;

protected:
    CComPtr<IQelIRSDK> sdk_;
    HWND owner_;
    HMODULE resources_;  // not owned
};
