// Windows without a screen: window objects with their window procedures, one message
// queue per thread, sent and posted messages, timers delivered by the message loop,
// painting through a 32-bit client surface, capture, focus and cursors.
//
// A window belongs to the thread that created it. SendMessageW to a window of the
// calling thread calls its procedure at once; to a window of another thread it waits
// until that thread looks at its queue (GetMessageW, PeekMessageW or a send of its own).
// Posted messages, WM_PAINT and WM_TIMER arrive only when the owning thread runs a loop.
// Handles are checked against the set of live windows: a destroyed or made-up HWND fails
// with ERROR_INVALID_WINDOW_HANDLE.
//
// A window has no frame: its window rectangle and its client rectangle have the same
// size, and screen coordinates are the sum of the origins of the window and its parents.
#pragma once

#include "win/gdi.h"
#include "win/module.h"
#include "win/types.h"

struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HMENU__;
using HMENU = HMENU__*;
using ATOM = WORD;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKEINTATOM(i) (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<SHORT>(LOWORD(lp))))
#define GET_Y_LPARAM(lp) (static_cast<int>(static_cast<SHORT>(HIWORD(lp))))

// Errors of the window calls.
#define ERROR_INVALID_INDEX 1413L
#define ERROR_INVALID_CURSOR_HANDLE 1402L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_TLW_WITH_WSCHILD 1406L
#define ERROR_INVALID_THREAD_ID 1444L
#define ERROR_WINDOW_OF_OTHER_THREAD 1408L
#define ERROR_INVALID_FLAGS 1004L

// Messages.
#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_MOVE 0x0003u
#define WM_SIZE 0x0005u
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_ENABLE 0x000Au
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_ERASEBKGND 0x0014u
#define WM_SHOWWINDOW 0x0018u
#define WM_CANCELMODE 0x001Fu
#define WM_SETCURSOR 0x0020u
#define WM_WINDOWPOSCHANGING 0x0046u
#define WM_WINDOWPOSCHANGED 0x0047u
#define WM_NOTIFY 0x004Eu
#define WM_CONTEXTMENU 0x007Bu
#define WM_GETICON 0x007Fu
#define WM_SETICON 0x0080u
#define WM_NCCREATE 0x0081u

// WM_SETICON / WM_GETICON: which of the window's two icons (wParam). The window keeps the
// handles only; the caller still owns the icons.
#define ICON_SMALL 0
#define ICON_BIG 1
#define WM_NCDESTROY 0x0082u
#define WM_GETDLGCODE 0x0087u
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_TIMER 0x0113u
#define WM_HSCROLL 0x0114u
#define WM_VSCROLL 0x0115u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_LBUTTONDBLCLK 0x0203u
#define WM_RBUTTONDOWN 0x0204u
#define WM_RBUTTONUP 0x0205u
#define WM_RBUTTONDBLCLK 0x0206u
#define WM_MBUTTONDOWN 0x0207u
#define WM_MBUTTONUP 0x0208u
#define WM_MBUTTONDBLCLK 0x0209u
#define WM_MOUSEWHEEL 0x020Au
#define WM_PARENTNOTIFY 0x0210u
#define WM_CAPTURECHANGED 0x0215u
#define WM_MOUSEHOVER 0x02A1u
#define WM_MOUSELEAVE 0x02A3u
#define WM_USER 0x0400u
#define WM_APP 0x8000u

// Window styles.
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_TABSTOP 0x00010000u
#define WS_EX_NOPARENTNOTIFY 0x00000004u
#define WS_EX_TRANSPARENT 0x00000020u  // drawn beneath its siblings (WriteWindowPng)
#define WS_EX_CONTROLPARENT 0x00010000u
#define WS_EX_ACCEPTFILES 0x00000010u  // takes files dropped from the shell (WM_DROPFILES)

// Class styles.
#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u
#define CS_GLOBALCLASS 0x4000u

#define CW_USEDEFAULT (static_cast<int>(0x80000000u))

// Window longs: negative indexes name the window's own fields, non-negative ones are
// byte offsets into the class's cbWndExtra bytes.
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)

// ShowWindow.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define SW_SHOWNA 8
#define SW_SHOWNOACTIVATE 4

// SetWindowPos.
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u
#define SWP_NOCLIENTSIZE 0x0800u
#define SWP_NOCLIENTMOVE 0x1000u

#define SIZE_RESTORED 0

// PeekMessage.
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

// RedrawWindow.
#define RDW_INVALIDATE 0x0001u
#define RDW_INTERNALPAINT 0x0002u
#define RDW_ERASE 0x0004u
#define RDW_VALIDATE 0x0008u
#define RDW_NOINTERNALPAINT 0x0010u
#define RDW_NOERASE 0x0020u
#define RDW_NOCHILDREN 0x0040u
#define RDW_ALLCHILDREN 0x0080u
#define RDW_UPDATENOW 0x0100u
#define RDW_ERASENOW 0x0200u

#define USER_TIMER_MINIMUM 0x0000000Au
#define USER_TIMER_MAXIMUM 0x7FFFFFFFu

// Standard cursors.
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_UPARROW MAKEINTRESOURCEW(32516)
#define IDC_SIZE MAKEINTRESOURCEW(32640)
#define IDC_ICON MAKEINTRESOURCEW(32641)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)
#define IDC_HELP MAKEINTRESOURCEW(32651)

// Virtual keys TranslateMessage turns into characters, and a few others.
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define VK_MENU 0x12
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_INSERT 0x2D
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F4 0x73
#define VK_F5 0x74

// Key flags of a mouse message.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// Rectangles. A rectangle holds the points with left <= x < right and top <= y < bottom;
// one with right <= left or bottom <= top is empty.
BOOL SetRect(RECT* lprc, int xLeft, int yTop, int xRight, int yBottom);
BOOL SetRectEmpty(RECT* lprc);
BOOL CopyRect(RECT* lprcDst, const RECT* lprcSrc);
BOOL IsRectEmpty(const RECT* lprc);
BOOL EqualRect(const RECT* lprc1, const RECT* lprc2);
BOOL PtInRect(const RECT* lprc, POINT pt);
BOOL OffsetRect(RECT* lprc, int dx, int dy);
BOOL InflateRect(RECT* lprc, int dx, int dy);
// Empty (all zero) and FALSE when the two do not overlap.
BOOL IntersectRect(RECT* lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
// An empty source is left out; all zero and FALSE when both are empty.
BOOL UnionRect(RECT* lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);

// Classes. A class is found by its name (case-insensitive) together with the module that
// registered it, or by name alone when it was registered with CS_GLOBALCLASS.
ATOM RegisterClassW(const WNDCLASSW* lpWndClass);
BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
BOOL GetClassInfoW(HINSTANCE hInstance, LPCWSTR lpClassName, WNDCLASSW* lpWndClass);

// Creation sends WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE, tells the parent of a child
// (WM_PARENTNOTIFY) and shows the window when WS_VISIBLE is given. WM_NCCREATE answering
// FALSE or WM_CREATE answering -1 ends the window and gives null.
HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
// Sends WM_DESTROY to the window and then to its children, WM_NCDESTROY to the children and
// then to the window; the handle is dead afterwards. Only the owning thread may destroy.
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);
BOOL IsChild(HWND hWndParent, HWND hWnd);
HWND GetParent(HWND hWnd);
DWORD GetWindowThreadProcessId(HWND hWnd, DWORD* lpdwProcessId);

// The first child (GW_CHILD) or the next sibling in creation order (GW_HWNDNEXT), the
// owner of a top-level window (GW_OWNER); null when there is none.
#define GW_HWNDNEXT 2
#define GW_OWNER 4
#define GW_CHILD 5
HWND GetWindow(HWND hWnd, UINT uCmd);
int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount);
// The first top-level window, in creation order, of that class (compared without regard
// to case) and, when lpWindowName is given, of exactly that text; a window being
// destroyed is not found. Null when there is none.
HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName);

// Besides the usual defaults: WM_RBUTTONUP sends the window WM_CONTEXTMENU (wParam the
// window, lParam the point in screen coordinates); WM_CONTEXTMENU of a child window is sent
// on to its parent unchanged, so that an unhandled right click reaches the container.
LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex);
LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
LONG GetWindowLongW(HWND hWnd, int nIndex);
LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString);
int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
int GetWindowTextLengthW(HWND hWnd);

BOOL GetClientRect(HWND hWnd, RECT* lpRect);
BOOL GetWindowRect(HWND hWnd, RECT* lpRect);
BOOL ClientToScreen(HWND hWnd, POINT* lpPoint);
BOOL ScreenToClient(HWND hWnd, POINT* lpPoint);
BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
// The z-order among windows is not kept; only the topmost band is: without SWP_NOZORDER,
// HWND_TOPMOST puts a top-level window in it (WS_EX_TOPMOST) and HWND_NOTOPMOST takes it
// out. A child window has no band and ignores both, as every other hWndInsertAfter.
#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))
#ifndef WS_EX_TOPMOST
#define WS_EX_TOPMOST 0x00000008u
#endif
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL IsWindowVisible(HWND hWnd);
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
BOOL IsWindowEnabled(HWND hWnd);

// Messages.
LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
// Retrieval order: messages sent from other threads are handled first, then posted
// messages, WM_QUIT, WM_PAINT for a window with something to repaint, WM_TIMER for the
// timer due first. GetMessageW waits (without spinning) until one of them is there.
// A filter window (HWND)-1 takes only messages posted to the thread.
BOOL GetMessageW(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
BOOL PeekMessageW(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
BOOL TranslateMessage(const MSG* lpMsg);
LRESULT DispatchMessageW(const MSG* lpMsg);
void PostQuitMessage(int nExitCode);
// Waits until the calling thread's queue holds something to retrieve.
BOOL WaitMessage();

// Timers: due on a monotonic clock, delivered as WM_TIMER by the loop of the thread that
// owns the window (or that set a timer without a window). A timer never queues more than
// one WM_TIMER; after delivery it is due again one period later.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// Painting. The update area is kept as one rectangle in client coordinates and only for a
// visible window. BeginPaint sends WM_ERASEBKGND when an erase was asked for, takes the
// area off the window and gives a DC on the client surface clipped to it.
BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
BOOL ValidateRect(HWND hWnd, const RECT* lpRect);
BOOL GetUpdateRect(HWND hWnd, RECT* lpRect, BOOL bErase);
BOOL UpdateWindow(HWND hWnd);
// Supports RDW_INVALIDATE, RDW_VALIDATE, RDW_ERASE, RDW_NOERASE, RDW_UPDATENOW,
// RDW_ERASENOW and RDW_ALLCHILDREN; regions are not supported (hrgnUpdate must be null).
BOOL RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags);
HDC BeginPaint(HWND hWnd, PAINTSTRUCT* lpPaint);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
// A DC on the window's client surface; GetDC(null) gives a screen DC for measuring text.
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
// Every window DC here is a fresh DC on the window's own client surface, released with
// ReleaseDC, so the flags that choose among the platform's kinds of DC change nothing:
// DCX_CACHE is what GetDC gives; DCX_WINDOW is the same DC (a window has no frame);
// DCX_CLIPCHILDREN, DCX_CLIPSIBLINGS and DCX_PARENTCLIP have nothing to clip (each window
// draws on its own surface); DCX_NORESETATTRS (attributes are always fresh) and
// DCX_LOCKWINDOWUPDATE (nothing else draws meanwhile) ask for nothing more. hrgnClip is
// ignored, as the platform ignores it without a region flag; DCX_EXCLUDERGN,
// DCX_INTERSECTRGN and other flags are not supported (null, ERROR_INVALID_FLAGS).
#define DCX_WINDOW 0x00000001u
#define DCX_CACHE 0x00000002u
#define DCX_NORESETATTRS 0x00000004u
#define DCX_CLIPCHILDREN 0x00000008u
#define DCX_CLIPSIBLINGS 0x00000010u
#define DCX_PARENTCLIP 0x00000020u
#define DCX_EXCLUDERGN 0x00000040u
#define DCX_INTERSECTRGN 0x00000080u
#define DCX_LOCKWINDOWUPDATE 0x00000400u
HDC GetDCEx(HWND hWnd, HRGN hrgnClip, DWORD flags);

// Capture, focus and cursors are kept per thread.
HWND SetCapture(HWND hWnd);
BOOL ReleaseCapture();
HWND GetCapture();
HWND SetFocus(HWND hWnd);
HWND GetFocus();
// Only the standard cursors exist (a module's own cursors are not supported).
HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
HCURSOR SetCursor(HCURSOR hCursor);
HCURSOR GetCursor();
// The thread's key state as its messages left it: bit 15 set while the key is down. There
// is no physical keyboard here; a program (or a test) sets the state with SetKeyboardState.
SHORT GetKeyState(int nVirtKey);
BOOL GetKeyboardState(BYTE* lpKeyState);
BOOL SetKeyboardState(const BYTE* lpKeyState);
// The scan code of a virtual key on the standard keyboard (MAPVK_VK_TO_VSC), as key
// messages carry it in bits 16 to 23 of lParam; 0 for a key this layer does not know.
#define MAPVK_VK_TO_VSC 0u
UINT MapVirtualKeyW(UINT uCode, UINT uMapType);

// Hover and leave notification. There is no pointer here: the mouse is where the last
// mouse message (WM_MOUSEMOVE to WM_MBUTTONDBLCLK) handed to a window procedure of the
// thread put it, in that window's client area. One window per thread is tracked at a
// time, as on the platform: a request for another window ends the earlier tracking.
// - TME_LEAVE: WM_MOUSELEAVE is posted once when a mouse message goes to another window
//   (a child included, as the pointer then leaves the client area), at once when the
//   mouse is not over the window at the request, and then the request is spent.
// - TME_HOVER: WM_MOUSEHOVER (wParam the keys of the last mouse message, lParam its
//   client point) comes from the loop once the mouse has stayed within 2 pixels each way
//   of where the timing started for dwHoverTime milliseconds (HOVER_DEFAULT: 400), on the
//   clock the timers read (the test's clock while one is set); a move further restarts
//   the timing there. Delivered once, then the request is spent.
// - TME_CANCEL with the flags ends those requests; TME_QUERY fills the structure with
//   the thread's tracking (dwFlags 0 when there is none).
// Fails (FALSE) for a wrong cbSize or unknown flags (ERROR_INVALID_PARAMETER), a window
// that is not live, or one of another thread (ERROR_WINDOW_OF_OTHER_THREAD).
#define TME_HOVER 0x00000001u
#define TME_LEAVE 0x00000002u
#define TME_QUERY 0x40000000u
#define TME_CANCEL 0x80000000u
#define HOVER_DEFAULT 0xFFFFFFFFu
struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};
BOOL TrackMouseEvent(TRACKMOUSEEVENT* lpEventTrack);

namespace win {
// For the layer's own input (the user-interface script's gestures): marks a key down or
// up in the thread's key state.
void SetKeyDown(int nVirtKey, bool down);
// The lParam of a key message for one press of the key: a repeat count of 1 and the key's
// scan code; for the release also the previous-state and transition bits.
LPARAM KeyMessageParam(UINT vk, bool up);
}  // namespace win

namespace win {

// Writes what the window shows to a PNG file: its client surface with its visible children
// drawn over it (a surface never drawn on is white). S_OK; E_HANDLE for a window that is
// not live; otherwise as win::WriteBitmapPng.
HRESULT WriteWindowPng(HWND hWnd, LPCWSTR path);

}  // namespace win
