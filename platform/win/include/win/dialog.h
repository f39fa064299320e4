// Dialogs without a screen: dialog templates as tables, modeless and modal dialogs, the
// standard controls (static, button, edit, combo box, list box), message boxes and popup
// menus.
//
// A template is a table in the deliverable that owns it: the dialog's size in dialog
// units, caption, styles and font, and for each control its id, window class, rectangle
// in dialog units, text (or a string number of the module's table) and styles. A module
// exports its tables under QEL_DIALOG_TABLE_SYMBOL, so DialogBoxParamW(module, id) finds
// them as the platform finds a dialog resource.
//
// Controls are ordinary windows of the platform's classes ("Button", "Edit", "Static",
// "ComboBox", "ListBox", the common controls of win/commctrl.h) with their own window
// procedures, so subclassing and superclassing work on them. They tell their parent what
// happens (WM_COMMAND, WM_NOTIFY) synchronously, with the platform's rules for what a
// change made in code raises: WM_SETTEXT on an edit raises EN_CHANGE; BM_SETCHECK,
// CB_SETCURSEL and LB_SETCURSEL raise nothing; a user's gesture raises what the platform
// raises for it.
//
// Modal loops (DialogBoxParamW, PropertySheetW, TrackPopupMenu, MessageBoxW and the common
// dialogs) first ask the thread's user-interface script (win/uiscript.h) what the user
// does; with no script installed they end at once as dismissed (IDCANCEL, 0, FALSE), as
// a run without a user must, and a message box writes its caption and text to the
// standard error stream ("caption: text" and a line end) so that they are not lost.
#pragma once

#include "win/gdi.h"
#include "win/module.h"
#include "win/types.h"
#include "win/window.h"

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Templates

struct DLGCONTROL {
    WORD id;
    LPCWSTR windowClass;  // "Button", "Edit", WC_LISTVIEWW...
    short x;              // the rectangle, in dialog units
    short y;
    short cx;
    short cy;
    LPCWSTR text;  // null: string textId of the template's module (none when 0)
    UINT textId;
    DWORD style;  // WS_CHILD is implied, WS_VISIBLE is not
    DWORD exStyle;
};

struct DLGTABLE {
    WORD id;
    short cx;  // the client size, in dialog units
    short cy;
    DWORD style;
    LPCWSTR caption;  // null: string captionId of the template's module (none when 0)
    UINT captionId;
    LPCWSTR fontFace;  // null: "MS Shell Dlg"
    WORD pointSize;    // 0: 8
    const DLGCONTROL* controls;
    UINT count;
};

#define QEL_DIALOG_TABLE_SYMBOL "QelDialogTable"
using QEL_DIALOG_TABLE_PROC = const DLGTABLE* const* (*)(UINT* count);

// Defines the exported dialog tables of the module being built from an array of pointers.
#define QEL_DEFINE_DIALOG_TABLE(tables)                                                              \
    extern "C" __attribute__((visibility("default"))) const DLGTABLE* const* QelDialogTable(UINT* count) \
    {                                                                                                \
        *count = static_cast<UINT>(sizeof(tables) / sizeof((tables)[0]));                            \
        return tables;                                                                               \
    }

// The template of that id in the module's tables (the program's for null), or null.
const DLGTABLE* FindDialogTable(HINSTANCE hInstance, LPCWSTR lpTemplateName);

// Dialog styles
#define DS_SETFONT 0x40u
#define DS_MODALFRAME 0x80u
#define DS_CONTROL 0x400u
#define DS_CENTER 0x800u
#define WS_SYSMENU 0x00080000u
#define WS_GROUP 0x00020000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#ifndef WS_EX_TOPMOST
#define WS_EX_TOPMOST 0x00000008u
#endif
#define WS_EX_CLIENTEDGE 0x00000200u

// Dialog messages and answers
#define WM_NEXTDLGCTL 0x0028u
#define WM_SETFONT 0x0030u
#define WM_GETFONT 0x0031u
#define WM_DRAWITEM 0x002Bu
#define WM_MEASUREITEM 0x002Cu
#define WM_CTLCOLORSTATIC 0x0138u
#define WM_SYSCOMMAND 0x0112u
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534Bu
#define SC_CLOSE 0xF060u

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// Byte offsets of a dialog's own window longs.
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC (DWLP_MSGRESULT + static_cast<int>(sizeof(LRESULT)))
#define DWLP_USER (DWLP_DLGPROC + static_cast<int>(sizeof(DLGPROC)))
#define DLGWINDOWEXTRA 48

// WM_GETDLGCODE answers
#define DLGC_WANTARROWS 0x0001u
#define DLGC_WANTTAB 0x0002u
#define DLGC_WANTALLKEYS 0x0004u
#define DLGC_WANTMESSAGE 0x0004u
#define DLGC_HASSETSEL 0x0008u
#define DLGC_DEFPUSHBUTTON 0x0010u
#define DLGC_UNDEFPUSHBUTTON 0x0020u
#define DLGC_RADIOBUTTON 0x0040u
#define DLGC_WANTCHARS 0x0080u
#define DLGC_STATIC 0x0100u
#define DLGC_BUTTON 0x2000u

// The dialog class ("#32770").
#define WC_DIALOG u"#32770"

// A modeless dialog: WM_INITDIALOG is sent before the call returns. Null when the
// template is not found or WM_INITDIALOG destroyed it.
HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam);
HWND CreateDialogIndirectParamW(HINSTANCE hInstance, const DLGTABLE* lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam);
// A modal dialog: the owner is disabled while it runs; the answer is EndDialog's result,
// -1 when the dialog cannot be made.
INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam);
INT_PTR DialogBoxIndirectParamW(HINSTANCE hInstance, const DLGTABLE* lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam);
// The 8-bit entry points take the same templates.
HWND CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam);
INT_PTR DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam);
BOOL EndDialog(HWND hDlg, INT_PTR nResult);
LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
// Keyboard handling of a dialog: Tab moves the focus, Enter presses the default button,
// Escape gives IDCANCEL, unless the focused control claims the key through WM_GETDLGCODE.
BOOL IsDialogMessageW(HWND hDlg, MSG* lpMsg);
// Dialog units to pixels with the dialog's font.
BOOL MapDialogRect(HWND hDlg, RECT* lpRect);
LONG GetDialogBaseUnits();

HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
int GetDlgCtrlID(HWND hWnd);
BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
BOOL SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString);
UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
UINT GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax);
BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
// Reads a decimal number (leading blanks and a sign allowed when signed); *lpTranslated
// tells whether the whole text was one.
UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
UINT IsDlgButtonChecked(HWND hDlg, int nIDButton);
BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);

// The 8-bit forms convert the texts of the messages that carry text (window texts, the
// combo and list box strings, the edit's lines and replacement) through Windows-1252.
LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString);
int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);

// Activation: the window the user works in, which owners are taken from. A modal dialog
// is active while it runs; the previous one is active again after it.
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hWnd);

// System colours of the drawn controls.
#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DLIGHT 22
#define COLOR_MENU 4
#define COLOR_MENUTEXT 7
#define COLOR_APPWORKSPACE 12
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DDKSHADOW 21
#define COLOR_MENUHILIGHT 29
#define COLOR_ACTIVECAPTION 2
DWORD GetSysColor(int nIndex);
HBRUSH GetSysColorBrush(int nIndex);

// Three-dimensional edges in the system colours. An edge is an outer and an inner line:
// raised outer is COLOR_3DLIGHT above and left, COLOR_3DDKSHADOW below and right; raised
// inner COLOR_BTNHIGHLIGHT and COLOR_BTNSHADOW; sunken edges swap each pair (sunken outer
// COLOR_BTNSHADOW and COLOR_BTNHIGHLIGHT, sunken inner COLOR_3DDKSHADOW and
// COLOR_3DLIGHT). BF_MIDDLE fills what is left with COLOR_BTNFACE; BF_ADJUST shrinks the
// rectangle by the lines drawn; BF_FLAT draws both lines of each side in COLOR_BTNSHADOW
// (the inner one in COLOR_BTNFACE), BF_MONO in COLOR_WINDOWTEXT (inner COLOR_WINDOW).
#define BDR_RAISEDOUTER 0x0001u
#define BDR_SUNKENOUTER 0x0002u
#define BDR_RAISEDINNER 0x0004u
#define BDR_SUNKENINNER 0x0008u
#define BDR_OUTER (BDR_RAISEDOUTER | BDR_SUNKENOUTER)
#define BDR_INNER (BDR_RAISEDINNER | BDR_SUNKENINNER)
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001u
#define BF_TOP 0x0002u
#define BF_RIGHT 0x0004u
#define BF_BOTTOM 0x0008u
#define BF_TOPLEFT (BF_TOP | BF_LEFT)
#define BF_BOTTOMRIGHT (BF_BOTTOM | BF_RIGHT)
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_MIDDLE 0x0800u
#define BF_SOFT 0x1000u
#define BF_ADJUST 0x2000u
#define BF_FLAT 0x4000u
#define BF_MONO 0x8000u
BOOL DrawEdge(HDC hdc, RECT* qrc, UINT edge, UINT grfFlags);

// Frame controls: only the push button (DFC_BUTTON with DFCS_BUTTONPUSH) is drawn, as a
// raised edge over the face, a sunken one when DFCS_PUSHED or DFCS_CHECKED; DFCS_FLAT
// draws a one-line COLOR_BTNSHADOW frame instead; DFCS_ADJUSTRECT leaves the rectangle
// at the face. Any other kind answers FALSE and draws nothing.
#define DFC_CAPTION 1
#define DFC_MENU 2
#define DFC_SCROLL 3
#define DFC_BUTTON 4
#define DFCS_BUTTONCHECK 0x0000u
#define DFCS_BUTTONRADIO 0x0004u
#define DFCS_BUTTONPUSH 0x0010u
#define DFCS_INACTIVE 0x0100u
#define DFCS_PUSHED 0x0200u
#define DFCS_CHECKED 0x0400u
#define DFCS_ADJUSTRECT 0x2000u
#define DFCS_FLAT 0x4000u
#define DFCS_MONO 0x8000u
BOOL DrawFrameControl(HDC hdc, RECT* lprc, UINT uType, UINT uState);

// The focus rectangle: every other pixel of the rectangle's border inverted, starting
// at the top-left corner, so that drawing it twice puts the pixels back.
BOOL DrawFocusRect(HDC hDC, const RECT* lprc);

// System metrics, fixed as a 1920 x 1080 display of 96 dots per inch answers them. Only
// the edge sizes are known (2 pixels); any other index answers 0.
#define SM_CXEDGE 45
#define SM_CYEDGE 46
int GetSystemMetrics(int nIndex);

// System parameters with fixed answers. The work area (the display less a 40-pixel task
// bar at the bottom, 0,0-1920,1040) stands in for the monitor queries; the non-client
// metrics give 9-point "Segoe UI" (lfHeight -12) for every font, caption 23, menu 19,
// scroll bars 17, borders 1. pvParam null, a cbSize of the wrong size or an unknown
// action answers FALSE.
#define SPI_GETNONCLIENTMETRICS 0x0029u
#define SPI_GETWORKAREA 0x0030u

struct NONCLIENTMETRICSW {
    UINT cbSize;
    int iBorderWidth;
    int iScrollWidth;
    int iScrollHeight;
    int iCaptionWidth;
    int iCaptionHeight;
    LOGFONTW lfCaptionFont;
    int iSmCaptionWidth;
    int iSmCaptionHeight;
    LOGFONTW lfSmCaptionFont;
    int iMenuWidth;
    int iMenuHeight;
    LOGFONTW lfMenuFont;
    LOGFONTW lfStatusFont;
    LOGFONTW lfMessageFont;
    int iPaddedBorderWidth;
};
BOOL SystemParametersInfoW(UINT uiAction, UINT uiParam, void* pvParam, UINT fWinIni);

// Owner drawing
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_LISTVIEW 102
#define ODA_DRAWENTIRE 0x0001u
#define ODA_SELECT 0x0002u
#define ODA_FOCUS 0x0004u
#define ODS_SELECTED 0x0001u
#define ODS_GRAYED 0x0002u
#define ODS_DISABLED 0x0004u
#define ODS_CHECKED 0x0008u
#define ODS_FOCUS 0x0010u

struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};

struct MEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
};

// Static
#define WC_STATICW u"Static"
#define SS_LEFT 0x0000u
#define SS_CENTER 0x0001u
#define SS_RIGHT 0x0002u
#define SS_ICON 0x0003u
#define SS_BLACKRECT 0x0004u
#define SS_BITMAP 0x000Eu
#define SS_ETCHEDFRAME 0x0012u
#define SS_TYPEMASK 0x001Fu
#define SS_NOTIFY 0x0100u
#define SS_CENTERIMAGE 0x0200u
#define SS_SUNKEN 0x1000u
// A static of SS_ICON shows the icon STM_SETIMAGE (or STM_SETICON) gave it, centred; one
// of SS_BITMAP the bitmap, at its top-left corner (centred with SS_CENTERIMAGE), clipped
// to the control and never stretched. The control keeps its size, and the handle stays
// the caller's.
#define STM_SETIMAGE 0x0172u
#define STM_GETIMAGE 0x0173u
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1

// Button
#define WC_BUTTONW u"Button"
#define BS_PUSHBUTTON 0x0000u
#define BS_DEFPUSHBUTTON 0x0001u
#define BS_CHECKBOX 0x0002u
#define BS_AUTOCHECKBOX 0x0003u
#define BS_RADIOBUTTON 0x0004u
#define BS_3STATE 0x0005u
#define BS_AUTO3STATE 0x0006u
#define BS_GROUPBOX 0x0007u
#define BS_AUTORADIOBUTTON 0x0009u
#define BS_OWNERDRAW 0x000Bu
#define BS_TYPEMASK 0x000Fu
#define BS_ICON 0x0040u
#define BS_BITMAP 0x0080u
#define BS_NOTIFY 0x4000u
#define BM_GETCHECK 0x00F0u
#define BM_SETCHECK 0x00F1u
#define BM_GETSTATE 0x00F2u
#define BM_SETSTATE 0x00F3u
#define BM_SETSTYLE 0x00F4u
#define BM_CLICK 0x00F5u
#define BM_GETIMAGE 0x00F6u
#define BM_SETIMAGE 0x00F7u
#define BST_UNCHECKED 0x0000u
#define BST_CHECKED 0x0001u
#define BST_INDETERMINATE 0x0002u
#define BST_PUSHED 0x0004u
#define BST_FOCUS 0x0008u
#define BN_CLICKED 0
#define BN_DOUBLECLICKED 5
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

// Edit
#define WC_EDITW u"Edit"
#define ES_LEFT 0x0000u
#define ES_CENTER 0x0001u
#define ES_RIGHT 0x0002u
#define ES_MULTILINE 0x0004u
#define ES_PASSWORD 0x0020u
#define ES_AUTOVSCROLL 0x0040u
#define ES_AUTOHSCROLL 0x0080u
#define ES_READONLY 0x0800u
#define ES_WANTRETURN 0x1000u
#define ES_NUMBER 0x2000u
#define EM_GETSEL 0x00B0u
#define EM_SETSEL 0x00B1u
#define EM_SCROLLCARET 0x00B7u
#define EM_GETMODIFY 0x00B8u
#define EM_SETMODIFY 0x00B9u
#define EM_GETLINECOUNT 0x00BAu
#define EM_REPLACESEL 0x00C2u
#define EM_GETLINE 0x00C4u
#define EM_LIMITTEXT 0x00C5u
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_SETREADONLY 0x00CFu
#define EM_SETMARGINS 0x00D3u
#define EM_GETLIMITTEXT 0x00D5u
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_MAXTEXT 0x0501

// Combo box (the drop-down list kind)
#define WC_COMBOBOXW u"ComboBox"
#define CBS_SIMPLE 0x0001u
#define CBS_DROPDOWN 0x0002u
#define CBS_DROPDOWNLIST 0x0003u
#define CBS_OWNERDRAWFIXED 0x0010u
#define CBS_AUTOHSCROLL 0x0040u
#define CBS_SORT 0x0100u
#define CBS_HASSTRINGS 0x0200u
#define CB_GETEDITSEL 0x0140u
#define CB_LIMITTEXT 0x0141u
#define CB_ADDSTRING 0x0143u
#define CB_DELETESTRING 0x0144u
#define CB_DIR 0x0145u
#define CB_GETCOUNT 0x0146u
#define CB_GETCURSEL 0x0147u
#define CB_GETLBTEXT 0x0148u
#define CB_GETLBTEXTLEN 0x0149u
#define CB_INSERTSTRING 0x014Au
#define CB_RESETCONTENT 0x014Bu
#define CB_FINDSTRING 0x014Cu
#define CB_SELECTSTRING 0x014Du
#define CB_SETCURSEL 0x014Eu
#define CB_SHOWDROPDOWN 0x014Fu
#define CB_GETITEMDATA 0x0150u
#define CB_SETITEMDATA 0x0151u
#define CB_GETDROPPEDSTATE 0x0157u
#define CB_FINDSTRINGEXACT 0x0158u
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)
#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// List box
#define WC_LISTBOXW u"ListBox"
#define LBS_NOTIFY 0x0001u
#define LBS_SORT 0x0002u
#define LBS_NOINTEGRALHEIGHT 0x0100u
#define LBS_STANDARD 0x00A00003u
#define LB_ADDSTRING 0x0180u
#define LB_INSERTSTRING 0x0181u
#define LB_DELETESTRING 0x0182u
#define LB_RESETCONTENT 0x0184u
#define LB_SETCURSEL 0x0186u
#define LB_GETCURSEL 0x0188u
#define LB_GETTEXT 0x0189u
#define LB_GETTEXTLEN 0x018Au
#define LB_GETCOUNT 0x018Bu
#define LB_SELECTSTRING 0x018Cu
#define LB_DIR 0x018Du
#define LB_GETTOPINDEX 0x018Eu
#define LB_FINDSTRING 0x018Fu
#define LB_SETTOPINDEX 0x0197u
#define LB_GETITEMDATA 0x0199u
#define LB_SETITEMDATA 0x019Au
#define LB_FINDSTRINGEXACT 0x01A2u
#define LB_ERR (-1)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5
// LB_DIR and CB_DIR: which entries of the folder are listed.
#define DDL_READWRITE 0x0000u
#define DDL_DIRECTORY 0x0010u
#define DDL_EXCLUSIVE 0x8000u

// Message boxes

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0u
#define MB_DEFBUTTON2 0x00000100u
#define MB_APPLMODAL 0x00000000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

// The answer is one of the box's buttons (the script's); 0 for flags naming no buttons.
int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
BOOL MessageBeep(UINT uType);

// Menus built in code

#define MF_STRING 0x0000u
#define MF_ENABLED 0x0000u
#define MF_UNCHECKED 0x0000u
#define MF_BYCOMMAND 0x0000u
#define MF_GRAYED 0x0001u
#define MF_DISABLED 0x0002u
#define MF_CHECKED 0x0008u
#define MF_POPUP 0x0010u
#define MF_OWNERDRAW 0x0100u
#define MF_BYPOSITION 0x0400u
#define MF_SEPARATOR 0x0800u
#define MF_DEFAULT 0x1000u
#define MFS_ENABLED 0x0000u
#define MFS_GRAYED 0x0003u
#define MFS_CHECKED MF_CHECKED
#define MFS_DEFAULT MF_DEFAULT
#define MFT_STRING MF_STRING
#define MFT_SEPARATOR MF_SEPARATOR
#define MFT_OWNERDRAW MF_OWNERDRAW
#define MIIM_STATE 0x0001u
#define MIIM_ID 0x0002u
#define MIIM_SUBMENU 0x0004u
#define MIIM_DATA 0x0020u
#define MIIM_TYPE 0x0010u
#define MIIM_STRING 0x0040u
#define MIIM_FTYPE 0x0100u

#define TPM_LEFTALIGN 0x0000u
#define TPM_RIGHTBUTTON 0x0002u
#define TPM_NONOTIFY 0x0080u
#define TPM_RETURNCMD 0x0100u

struct MENUITEMINFOW {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPWSTR dwTypeData;
    UINT cch;
    HBITMAP hbmpItem;
};

struct MENUITEMINFOA {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPSTR dwTypeData;
    UINT cch;
    HBITMAP hbmpItem;
};

HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU hMenu);  // with its submenus
BOOL IsMenu(HMENU hMenu);
// uIDNewItem is the submenu's handle for MF_POPUP.
BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
BOOL InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
BOOL InsertMenuItemW(HMENU hMenu, UINT item, BOOL fByPosition, const MENUITEMINFOW* lpmi);
BOOL InsertMenuItemA(HMENU hMenu, UINT item, BOOL fByPosition, const MENUITEMINFOA* lpmi);
BOOL ModifyMenuW(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
// Destroys the submenu of a removed popup item; RemoveMenu leaves it.
BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
// The previous state (MF_GRAYED/MF_DISABLED or MF_CHECKED), -1 when the item is absent.
BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
DWORD CheckMenuItem(HMENU hmenu, UINT uIDCheckItem, UINT uCheck);
BOOL SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos);
int GetMenuItemCount(HMENU hMenu);
UINT GetMenuItemID(HMENU hMenu, int nPos);
HMENU GetSubMenu(HMENU hMenu, int nPos);
UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags);
// With TPM_RETURNCMD the chosen command is the answer (0 when dismissed); otherwise the
// answer is TRUE and the command is posted to hWnd as WM_COMMAND. hWnd is sent
// WM_INITMENUPOPUP (the menu, position 0) before the menu shows, as from a real menu's loop.
BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd, const RECT* prcRect);
BOOL GetCursorPos(POINT* lpPoint);
BOOL SetCursorPos(int X, int Y);

// Menus from templates, menu bars and accelerators

// A menu template is a table in the module that owns it, laid out as the platform's menu
// resources are: items in order, a popup's items right after it, MF_END on the last item
// of each level. A module exports its tables under QEL_MENU_TABLE_SYMBOL.
#define MF_END 0x0080u

struct MENUTABLEITEM {
    UINT flags;  // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_CHECKED, MF_DEFAULT, MF_END
    UINT id;     // the command (none for a popup or a separator)
    LPCWSTR text;  // null: string textId of the template's module
    UINT textId;
};

struct MENUTABLE {
    WORD id;
    const MENUTABLEITEM* items;
    UINT count;
};

#define QEL_MENU_TABLE_SYMBOL "QelMenuTable"
#define QEL_DEFINE_MENU_TABLE(tables)                                                                \
    extern "C" __attribute__((visibility("default"))) const MENUTABLE* const* QelMenuTable(UINT* count) \
    {                                                                                              \
        *count = static_cast<UINT>(sizeof(tables) / sizeof((tables)[0]));                          \
        return tables;                                                                             \
    }

// A menu bar (or a popup, as GetSubMenu of it) made from the template of that id in the
// module's tables (the program's for null); null when there is none or it is malformed.
HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName);
HMENU LoadMenuA(HINSTANCE hInstance, LPCSTR lpMenuName);
HMENU LoadMenuIndirectW(HINSTANCE hInstance, const MENUTABLE* lpMenuTemplate);
HMENU CreateMenu();
// A top-level window's menu bar; the window owns it from then on.
BOOL SetMenu(HWND hWnd, HMENU hMenu);
HMENU GetMenu(HWND hWnd);
BOOL DrawMenuBar(HWND hWnd);

#define WM_INITMENU 0x0116u
#define WM_INITMENUPOPUP 0x0117u
#define WM_SYSKEYDOWN 0x0104u
#define WM_SYSKEYUP 0x0105u
#define WM_SYSCHAR 0x0106u

// Accelerators: a key (with Ctrl, Shift, Alt as asked) turned into WM_COMMAND with high
// word 1, sent to the window. A command that is an item of the window's menu bar is
// announced with WM_INITMENU and WM_INITMENUPOPUP first and not sent when the item is
// greyed. Tables are kept in the module as menus are (QEL_ACCEL_TABLE_SYMBOL).
#define FVIRTKEY 0x01u
#define FNOINVERT 0x02u
#define FSHIFT 0x04u
#define FCONTROL 0x08u
#define FALT 0x10u

struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};

struct ACCELTABLE {
    WORD id;
    const ACCEL* entries;
    UINT count;
};

struct HACCEL__;
using HACCEL = HACCEL__*;

#define QEL_ACCEL_TABLE_SYMBOL "QelAcceleratorTable"
#define QEL_DEFINE_ACCEL_TABLE(tables)                                                                       \
    extern "C" __attribute__((visibility("default"))) const ACCELTABLE* const* QelAcceleratorTable(UINT* count) \
    {                                                                                                        \
        *count = static_cast<UINT>(sizeof(tables) / sizeof((tables)[0]));                                    \
        return tables;                                                                                       \
    }

HACCEL CreateAcceleratorTableW(const ACCEL* paccel, int cAccel);
HACCEL LoadAcceleratorsW(HINSTANCE hInstance, LPCWSTR lpTableName);
HACCEL LoadAcceleratorsA(HINSTANCE hInstance, LPCSTR lpTableName);
BOOL DestroyAcceleratorTable(HACCEL hAccel);
// TRUE when the message was an accelerator's key (and the command was handled).
int TranslateAcceleratorW(HWND hWnd, HACCEL hAccTable, MSG* lpMsg);
