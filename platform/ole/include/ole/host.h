// The control-hosting window: a child window that makes a control and hosts it over a
// COleSite filling the window's client area, for programs that place a control in a dialog
// or a window of their own (the AVI export wizard puts a viewer where its page has a
// placeholder).
//
//     ole::InitControlHosting();
//     HWND host = CreateWindowExW(0, ole::kControlHostClass, u"QelGraphics.QelIRViewer.1",
//                                 WS_CHILD | WS_VISIBLE, x, y, cx, cy, parent, id, nullptr, nullptr);
//     CComPtr<IUnknown> control;
//     ole::GetHostedControl(host, &control);
//
// The window's text at creation names the control: a program id, or a class id in braces.
// In WM_CREATE the window makes the control, gives it its site, initialises it as new, sets
// its extent to the client size, advises its view and data and activates it in place, so
// that the control's own window exists when CreateWindowExW returns; when any step fails the
// window is not made (CreateWindowExW gives null), and no control is left behind. A new
// size of the host (WM_SIZE) moves the control and sets its extent; the focus given to the
// host goes to the control's window. A control that moves itself in its container keeps the
// place it asked for. Destroying the host ends the control's life in it: its window goes
// with the host's children, then the control is deactivated, closed and released.
#pragma once

#include "ole/oleidl.h"

namespace ole {

inline constexpr char16_t kControlHostClass[] = u"QelControlHost";

// Registers the window class; later calls do nothing. FALSE when it cannot be registered.
BOOL InitControlHosting();

// The hosted control's IUnknown, with a reference for the caller. E_POINTER for a null
// pointer; E_INVALIDARG for a window that is not a host (or no longer has its control).
HRESULT GetHostedControl(HWND host, IUnknown** ppUnk);

// What making the control gave in the last host window this thread tried to make: S_OK,
// or the failure that kept the window from being made (a program id or class id not
// registered, the control's creation or activation failing ...). Unchanged by a
// CreateWindowExW that fails before the window's WM_CREATE (hosting not initialised).
HRESULT LastControlHostResult();

}  // namespace ole
