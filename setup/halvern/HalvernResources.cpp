// Halvern's resources: the main window (dialog 129), the language dialog (dialog 201) and
// the program's icon (128), an upward arrow over a thermal strip.
#include <iterator>
#include <vector>

#include "UpgradeDlg.h"
#include "win/commctrl.h"
#include "win/icon.h"
#include "win/module.h"

namespace halvern {
namespace {

// Each entry gives the control id and class, four numbers for position and size, the caption and
// the styles. IDC_PROGRESS is the list box that AddLine fills and scrolls.
const DLGCONTROL kUpgradeControls[] = {
    {IDC_PROGRESS, WC_LISTBOXW, 7, 7, 272, 148, nullptr, 0,
     WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT, 0},
    {IDC_UPGRADE, WC_BUTTONW, 288, 7, 50, 14, u"Upgrade", 0, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, WC_BUTTONW, 288, 24, 50, 14, u"Close", 0, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0},
};

// The 345 by 162 size holds the 272-wide list at x 7 and the buttons at x 288, whose right edge is
// 288 + 50 = 338.
const DLGTABLE kUpgradeDialog = {IDD_UPGRADE,
                                 345,
                                 162,
                                 WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                                 u"Halvern",
                                 0,
                                 u"MS Sans Serif",
                                 8,
                                 kUpgradeControls,
                                 static_cast<UINT>(std::size(kUpgradeControls))};

// LVS_NOCOLUMNHEADER hides the one column the language dialog inserts at the list's full width, so
// only the rows show.
const DLGCONTROL kLanguageControls[] = {
    {IDC_LANGUAGES, WC_LISTVIEWW, 7, 7, 101, 82, nullptr, 0,
     WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER, 0},
    {IDOK, WC_BUTTONW, 33, 95, 50, 14, u"OK", 0, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
};

const DLGTABLE kLanguageDialog = {IDD_LANGUAGE,
                                  117,
                                  116,
                                  WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                                  u"Language",
                                  0,
                                  u"MS Shell Dlg",
                                  8,
                                  kLanguageControls,
                                  static_cast<UINT>(std::size(kLanguageControls))};

// Both templates are listed for QEL_DEFINE_DIALOG_TABLE below, and the dialogs load them by
// IDD_UPGRADE and IDD_LANGUAGE.
const DLGTABLE* const kDialogs[] = {&kUpgradeDialog, &kLanguageDialog};

const win::IconPaletteEntry kPalette[] = {
    {'k', 0x202020},  // outline
    {'g', 0x20A040},  // the arrow
    {'r', 0xD02010},  // hot
    {'o', 0xF08020},
    {'y', 0xF0D030},
    {'c', 0x30A0D0},
    {'b', 0x2040C0},  // cold
};

// Sixteen rows of sixteen characters; each letter is a key of kPalette, and '.' has no entry
// there.
const char* const kIcon[] = {
    ".......kk.......",
    "......kggk......",
    ".....kggggk.....",
    "....kggggggk....",
    "...kggggggggk...",
    "..kkkkggggkkkk..",
    ".....kggggk.....",
    ".....kggggk.....",
    ".....kggggk.....",
    ".....kkkkkk.....",
    "................",
    "kkkkkkkkkkkkkkkk",
    "kbbbcccyyyooorrk",
    "kbbbcccyyyooorrk",
    "kkkkkkkkkkkkkkkk",
    "................",
};

// image is declared before group because members initialize in declaration order and the group
// needs the image's size.
struct IconBytes {
    std::vector<BYTE> image = win::IconImageFromRows(kIcon, static_cast<int>(std::size(kIcon)), kPalette,
                                                     static_cast<int>(std::size(kPalette)));
    std::vector<BYTE> group = win::IconGroupOf(16, 16, static_cast<DWORD>(image.size()), IDI_HALVERN);
};

// kIconBytes is defined before kResources in this file, so its vectors are built before kResources
// takes their data pointers.
const IconBytes kIconBytes;

// The group and the image both use IDI_HALVERN, under types 14 and 3; this is the id
// UpgradeDlg.cpp passes to LoadImageW.
const QEL_RESOURCE_ENTRY kResources[] = {
    {14 /* RT_GROUP_ICON */, IDI_HALVERN, kIconBytes.group.data(), static_cast<DWORD>(kIconBytes.group.size())},
    {3 /* RT_ICON */, IDI_HALVERN, kIconBytes.image.data(), static_cast<DWORD>(kIconBytes.image.size())},
};

}  // namespace
}  // namespace halvern

QEL_DEFINE_DIALOG_TABLE(halvern::kDialogs)
QEL_DEFINE_RESOURCE_TABLE(halvern::kResources)
