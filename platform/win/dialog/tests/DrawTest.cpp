// A dialog drawn through GDI, as a person would see it: the controls laid out from the
// template and painted in the layer's fonts, written to a PNG and read back.
#include "DialogTestSupport.h"

#include <cstdlib>
#include <filesystem>

#include "testing/png.h"
#include "testing/support.h"
#include "win/text.h"

namespace {

enum : WORD { kLabel = 10, kEdit = 11, kList = 12, kGroup = 13, kCheck = 14 };

const DLGCONTROL kControls[] = {
    {kLabel, WC_STATICW, 8, 8, 60, 10, u"Emissivity:", 0, WS_VISIBLE, 0},
    {kEdit, WC_EDITW, 72, 6, 60, 12, u"0.95", 0, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0},
    {kGroup, WC_BUTTONW, 4, 24, 140, 30, u"Show", 0, WS_VISIBLE | BS_GROUPBOX, 0},
    {kCheck, WC_BUTTONW, 10, 36, 80, 10, u"Label", 0, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
    {kList, WC_LISTVIEWW, 4, 60, 140, 50, nullptr, 0, WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 0},
    {IDOK, WC_BUTTONW, 150, 6, 50, 14, u"OK", 0, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, WC_BUTTONW, 150, 24, 50, 14, u"Cancel", 0, WS_VISIBLE | WS_TABSTOP, 0},
};
const DLGTABLE kTemplate = {900, 206, 116, WS_POPUP | WS_CAPTION, u"Spot", 0, nullptr, 0, kControls,
                            static_cast<UINT>(std::size(kControls))};

RECT rect_in_dialog(HWND dlg, int id)
{
    RECT rc;
    GetWindowRect(GetDlgItem(dlg, id), &rc);
    POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
    ScreenToClient(dlg, &tl);
    ScreenToClient(dlg, &br);
    return RECT{tl.x, tl.y, br.x, br.y};
}

// How many pixels of the rectangle have that colour.
int count(const qeltest::PngPixels& png, RECT rc, COLORREF colour)
{
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) n += png.At(x, y) == colour;
    return n;
}

TEST(DrawTest, DialogIsDrawnFromItsTemplate)
{
    const HWND dlg = CreateDialogIndirectParamW(nullptr, &kTemplate, nullptr, nullptr, 0);
    ASSERT_NE(dlg, nullptr);
    ShowWindow(dlg, SW_SHOW);
    LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH, 0, 120, const_cast<LPWSTR>(u"Name"), 0, 0};
    SendDlgItemMessageW(dlg, kList, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
    LVITEMW item{LVIF_TEXT, 0, 0, 0, 0, const_cast<LPWSTR>(u"Spot 1"), 0, 0, 0, 0};
    SendDlgItemMessageW(dlg, kList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    item.state = item.stateMask = LVIS_SELECTED;
    SendDlgItemMessageW(dlg, kList, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
    CheckDlgButton(dlg, kCheck, BST_CHECKED);
    UpdateWindow(dlg);

    qeltest::TempDir dir;
    ASSERT_EQ(win::WriteWindowPng(dlg, dir.wide("dialog.png").c_str()), S_OK);
    if (const char* keep = std::getenv("QEL_KEEP_PNG")) std::filesystem::copy_file(dir / "dialog.png", keep, std::filesystem::copy_options::overwrite_existing);
    qeltest::PngPixels png;
    ASSERT_TRUE(qeltest::ReadPng((dir / "dialog.png").string(), png));
    RECT client;
    GetClientRect(dlg, &client);
    ASSERT_EQ(png.width, client.right);
    ASSERT_EQ(png.height, client.bottom);

    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF white = RGB(255, 255, 255);
    const COLORREF black = RGB(0, 0, 0);
    // The dialog's own background between the controls.
    EXPECT_EQ(png.At(client.right - 2, client.bottom - 2), face);
    // The edit: a white field inside a frame, its text drawn in black.
    const RECT edit = rect_in_dialog(dlg, kEdit);
    EXPECT_EQ(png.At(edit.right - 3, (edit.top + edit.bottom) / 2), white);
    EXPECT_NE(png.At(edit.left, edit.top), white);
    EXPECT_GT(count(png, edit, black), 10);
    // The label: black text on the face colour, nothing white.
    const RECT label = rect_in_dialog(dlg, kLabel);
    EXPECT_GT(count(png, label, black), 10);
    EXPECT_EQ(count(png, label, white), 0);
    // The default button has its highlight frame.
    const RECT ok = rect_in_dialog(dlg, IDOK);
    EXPECT_EQ(png.At(ok.left, (ok.top + ok.bottom) / 2), GetSysColor(COLOR_HIGHLIGHT));
    // The selected row of the list is highlighted, shown always.
    const RECT list = rect_in_dialog(dlg, kList);
    EXPECT_GT(count(png, list, GetSysColor(COLOR_HIGHLIGHT)), 100);
    // The check box is filled when checked.
    const RECT check = rect_in_dialog(dlg, kCheck);
    EXPECT_GT(count(png, check, black), 20);
    DestroyWindow(dlg);
}

}  // namespace
