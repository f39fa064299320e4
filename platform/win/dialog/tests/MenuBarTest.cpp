// A program's main window with a menu bar loaded from its template and accelerators
// loaded from their table: commands chosen from the menu and by keys through the
// program's own loop, a greyed command refused both ways, and templates that are not
// well formed.
#include "DialogTestSupport.h"

#include "win/text.h"

using namespace dlgtest;

namespace {

// Ids of the program's tables and commands; the event log records commands by these numbers, such
// as 102 for kOpen.
enum : WORD {
    kFormMenu = 901,
    kBrokenMenu = 902,
    kFormKeys = 903,
    kFormDialog = 904,
    kNew = 101,
    kOpen = 102,
    kSave = 103,
    kAbout = 201,
};

// Items are listed flat in order: MF_POPUP opens a submenu whose items follow it, and MF_END marks
// the last item of the current level. File holds New, Open, Save, a separator and Recent, which
// carries MF_END as File's last item, with hall.img last in Recent; Help and its About then close
// the bar at two top-level items.
const MENUTABLEITEM kFormItems[] = {
    {MF_POPUP, 0, u"&File", 0},
    {0, kNew, u"&New\tCtrl+N", 0},
    {0, kOpen, u"&Open...\tCtrl+O", 0},
    {MF_GRAYED, kSave, u"&Save\tCtrl+S", 0},
    {MF_SEPARATOR, 0, nullptr, 0},
    {MF_POPUP | MF_END, 0, u"&Recent", 0},
    {MF_END, 150, u"hall.img", 0},
    {MF_POPUP | MF_END, 0, u"&Help", 0},
    {MF_END, kAbout, u"&About", 0},
};
// Found by id through the table defined below, as LoadMenuW(nullptr, kFormMenu) in form_proc
// shows.
const MENUTABLE kFormMenuTable = {kFormMenu, kFormItems, static_cast<UINT>(std::size(kFormItems))};

// A popup whose items never end.
const MENUTABLEITEM kBrokenItems[] = {
    {MF_POPUP, 0, u"&File", 0},
    {0, kNew, u"&New", 0},
};
// File has no item with MF_END, so loading this template fails, as the second test checks.
const MENUTABLE kBrokenMenuTable = {kBrokenMenu, kBrokenItems, static_cast<UINT>(std::size(kBrokenItems))};

const MENUTABLE* const kMenus[] = {&kFormMenuTable, &kBrokenMenuTable};
QEL_DEFINE_MENU_TABLE(kMenus)

const ACCEL kFormAccels[] = {
    {FVIRTKEY | FCONTROL, 'N', kNew},
    {FVIRTKEY | FCONTROL, 'O', kOpen},
    {FVIRTKEY | FCONTROL, 'S', kSave},
};
// Ctrl with N, O or S sends the matching command; FVIRTKEY makes the key a virtual-key code and
// FCONTROL requires Ctrl, so a plain S is no accelerator.
const ACCELTABLE kFormKeysTable = {kFormKeys, kFormAccels, static_cast<UINT>(std::size(kFormAccels))};
const ACCELTABLE* const kAccels[] = {&kFormKeysTable};
QEL_DEFINE_ACCEL_TABLE(kAccels)

const DLGCONTROL kControls[] = {
    {IDOK, WC_BUTTONW, 8, 8, 50, 14, u"Run", 0, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
};
const DLGTABLE kTemplate = {kFormDialog, 120, 40, WS_POPUP | WS_CAPTION | WS_VISIBLE, u"Form", 0, nullptr, 0, kControls, 1};

// The run's record: events since the last mark, and whether Open has been chosen.
struct FormRun {
    std::vector<std::string> events;
    // Gates Save: form_proc greys it at each menu initialisation until Open has been chosen.
    bool documentOpen = false;
};
FormRun* g_form = nullptr;

INT_PTR CALLBACK form_proc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // The menu is attached here and destroyed only when About ends the run.
        SetMenu(hDlg, LoadMenuW(nullptr, MAKEINTRESOURCEW(kFormMenu)));
        return TRUE;
    case WM_INITMENU:
        g_form->events.push_back("INITMENU");
        return TRUE;
    case WM_INITMENUPOPUP:
        // The low word of lParam is the popup's position on the bar, 0 for File and 1 for Help.
        g_form->events.push_back("INITMENUPOPUP " + std::to_string(LOWORD(lParam)));
        // Save is offered once a document is open.
        EnableMenuItem(reinterpret_cast<HMENU>(wParam), kSave, MF_BYCOMMAND | (g_form->documentOpen ? MF_ENABLED : MF_GRAYED));
        return TRUE;
    case WM_COMMAND:
        // The Run button needs no entry in the log.
        if (LOWORD(wParam) == IDOK) return TRUE;
        // A high word of 1 marks a command that came from an accelerator, and 0 one from the menu.
        g_form->events.push_back("COMMAND " + std::to_string(LOWORD(wParam)) + (HIWORD(wParam) == 1 ? " key" : " menu"));
        if (LOWORD(wParam) == kOpen) g_form->documentOpen = true;
        if (LOWORD(wParam) == kAbout) {
            // About destroys the menu, then the form, then posts the quit code 4 that the test's
            // loop returns.
            DestroyMenu(GetMenu(hDlg));
            DestroyWindow(hDlg);
            PostQuitMessage(4);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

TEST(MenuBarTest, CommandsComeFromTheMenuBarAndFromAccelerators)
{
    FormRun run;
    g_form = &run;
    // Created with g_form already set, because form_proc reads it without a null check.
    const HWND form = CreateDialogIndirectParamW(nullptr, &kTemplate, nullptr, form_proc, 0);
    ASSERT_NE(form, nullptr);
    const HMENU menu = GetMenu(form);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuItemCount(menu), 2);
    const HMENU file = GetSubMenu(menu, 0);
    EXPECT_EQ(GetMenuItemCount(file), 5);
    EXPECT_EQ(GetMenuItemID(file, 1), static_cast<UINT>(kOpen));
    // Position 4 of File is Recent, a submenu, since the separator at 3 counts as an item.
    EXPECT_NE(GetMenuState(file, 4, MF_BYPOSITION) & MF_POPUP, 0u);
    EXPECT_EQ(GetMenuItemID(GetSubMenu(file, 4), 0), 150u);
    char16_t text[32];
    GetMenuStringW(menu, 1, text, 32, MF_BYPOSITION);
    EXPECT_EQ(std::u16string(text), u"&Help");
    const HACCEL keys = LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(kFormKeys));
    ASSERT_NE(keys, nullptr);

    std::vector<std::string> failures;
    std::vector<std::vector<std::string>> seen;
    int exitCode = 0;
    {
        // Each step first files the events of the previous step under seen, so each entry of
        // expected is one gesture's effect.
        win::ui::Script script;
        auto mark = [&] {
            seen.push_back(run.events);
            run.events.clear();
        };
        script.idle([&] { win::ui::PostKey('S', FCONTROL); })  // Save is greyed: nothing
            .idle([&] {
                mark();
                win::ui::ChooseMenuCommand(form, kSave);  // refused the same way
            })
            .idle([&] {
                mark();
                win::ui::ChooseMenuCommand(form, kOpen);
            })
            .idle([&] {
                mark();
                win::ui::PostKey('S', FCONTROL);
            })
            .idle([&] {
                mark();
                win::ui::PostKey('S');  // without Ctrl it is no accelerator
                win::ui::PostKey('N', FCONTROL);
            })
            .idle([&] {
                mark();
                win::ui::ChooseMenuCommand(form, kAbout);
            });
        MSG msg;
        // Accelerators are tried before IsDialogMessageW, which would otherwise take the key
        // messages for the dialog; IsWindow guards the call after About destroys the form.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (TranslateAcceleratorW(form, keys, &msg)) continue;
            if (IsWindow(form) && IsDialogMessageW(form, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        exitCode = static_cast<int>(msg.wParam);
        failures = script.failures();
        // The last gesture's events are filed after the loop, since no step runs after About.
        seen.push_back(run.events);
    }
    EXPECT_EQ(exitCode, 4);
    // Every accelerator key and menu choice brings WM_INITMENU and WM_INITMENUPOPUP first, refused
    // ones included; the plain S adds nothing, so Ctrl+N's entry holds one set, and About comes
    // from Help at position 1.
    const std::vector<std::vector<std::string>> expected = {
        {"INITMENU", "INITMENUPOPUP 0"},
        {"INITMENU", "INITMENUPOPUP 0"},
        {"INITMENU", "INITMENUPOPUP 0", "COMMAND 102 menu"},
        {"INITMENU", "INITMENUPOPUP 0", "COMMAND 103 key"},
        {"INITMENU", "INITMENUPOPUP 0", "COMMAND 101 key"},
        {"INITMENU", "INITMENUPOPUP 1", "COMMAND 201 menu"},
    };
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(failures.size(), 1u);
    // Only the greyed menu choice counts as a script failure; the greyed accelerator just sends no
    // command.
    EXPECT_NE(failures[0].find("greyed"), std::string::npos) << failures[0];
    EXPECT_TRUE(DestroyAcceleratorTable(keys));
    // A second destroy of the same table fails.
    EXPECT_FALSE(DestroyAcceleratorTable(keys));
    g_form = nullptr;
}

TEST(MenuBarTest, TemplatesThatAreNotWellFormedGiveNoMenu)
{
    // Each of these loads gives a null handle: a popup left unended, ids with no table, and a null
    // template.
    EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(kBrokenMenu)), nullptr);
    EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(999)), nullptr);
    EXPECT_EQ(LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(999)), nullptr);
    EXPECT_EQ(LoadMenuIndirectW(nullptr, nullptr), nullptr);
    // Nested past reason.
    std::vector<MENUTABLEITEM> deep(40, MENUTABLEITEM{MF_POPUP, 0, u"x", 0});
    deep.push_back(MENUTABLEITEM{MF_END, 1, u"y", 0});
    const MENUTABLE deepTable{1, deep.data(), static_cast<UINT>(deep.size())};
    EXPECT_EQ(LoadMenuIndirectW(nullptr, &deepTable), nullptr);
    // A plain list of commands needs no MF_END at the top.
    const MENUTABLEITEM flat[] = {{0, 1, u"One", 0}, {MF_CHECKED, 2, u"Two", 0}};
    // Top-level items of a plain list need no MF_END; the table's id is 2 and it holds two items.
    const MENUTABLE flatTable{2, flat, 2};
    const HMENU menu = LoadMenuIndirectW(nullptr, &flatTable);
    ASSERT_NE(menu, nullptr);
    // MF_CHECKED from the table survives loading, looked up by command 2.
    EXPECT_EQ(GetMenuState(menu, 2, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    DestroyMenu(menu);
}

}  // namespace

namespace {

// A popup with owner-drawn items: measured and drawn by the window that tracks it.
constexpr COLORREF kSwatches[2] = {RGB(200, 30, 30), RGB(30, 30, 200)};

// Measures every owner-drawn item as 90 by 24 and fills each one, 3 pixels in from its edges, with
// the swatch picked by its item data, 0 or 1.
LRESULT CALLBACK swatch_owner(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MEASUREITEM) {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        EXPECT_EQ(mis->CtlType, static_cast<UINT>(ODT_MENU));
        mis->itemWidth = 90;
        mis->itemHeight = 24;
        return TRUE;
    }
    if (message == WM_DRAWITEM) {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        EXPECT_EQ(dis->CtlType, static_cast<UINT>(ODT_MENU));
        // itemData is the value given as the string pointer to AppendMenuW, and it indexes
        // kSwatches.
        HBRUSH brush = CreateSolidBrush(kSwatches[dis->itemData]);
        RECT rc = dis->rcItem;
        InflateRect(&rc, -3, -3);
        FillRect(dis->hDC, &rc, brush);
        DeleteObject(brush);
        return TRUE;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(MenuBarTest, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwner)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = swatch_owner;
    wc.lpszClassName = u"QelSwatchOwner";
    RegisterClassW(&wc);
    // The owner is never shown; it only receives the measure and draw messages.
    const HWND owner = CreateWindowExW(0, u"QelSwatchOwner", u"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    const HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, u"Default colour");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    // For MF_OWNERDRAW the last argument is item data rather than text, so 0 and 1 here select the
    // two swatches.
    AppendMenuW(menu, MF_OWNERDRAW, 10, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(0)));
    AppendMenuW(menu, MF_OWNERDRAW, 11, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(1)));
    qeltest::StrictScript script;
    // Items are indexed by position with the separator at 1, so the owner-drawn items are 2 and 3,
    // 24 pixels high from WM_MEASUREITEM; their centres must show the swatch colours and the text
    // item enough menu-text pixels, and returning 11 chooses the second swatch.
    script.menu([](const win::ui::MenuRequest& r) -> UINT {
        EXPECT_TRUE(r.items[2].ownerDraw);
        EXPECT_EQ(r.items[3].itemData, 1u);
        EXPECT_EQ(r.items[3].rect.bottom - r.items[3].rect.top, 24);
        qeltest::PngPixels png;
        EXPECT_TRUE(Snapshot(r.window, "owner-drawn-menu.png", png));
        for (int i = 0; i < 2; ++i) {
            const RECT& rc = r.items[2 + i].rect;
            EXPECT_EQ(png.At((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2), kSwatches[i]);
        }
        EXPECT_GT(CountColour(png, r.items[0].rect, GetSysColor(COLOR_MENUTEXT)), 10);
        return 11;
    });
    // TPM_RETURNCMD makes TrackPopupMenu return the chosen id instead of sending WM_COMMAND to the
    // owner.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, owner, nullptr), 11);
    DestroyMenu(menu);
    DestroyWindow(owner);
}

}  // namespace
