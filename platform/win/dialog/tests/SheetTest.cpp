// Property sheets under the script: pages made when first shown, the order of
// PSN_SETACTIVE, PSN_KILLACTIVE and PSN_APPLY, a page that vetoes the close, the changed
// flags and the posted PSM_PRESSBUTTON; and the whole road of a user through a sheet with
// a combo pick, a list key, an open dialog and a popup menu.
#include "DialogTestSupport.h"

#include "win/text.h"

using namespace dlgtest;

namespace {

// The values 701 and 702 are the page template ids, the next four are control ids, and 9001 and
// 9002 are the commands TrackPopupMenu returns from the Delete-key menu.
enum : WORD {
    kPageGeneral = 701,
    kPageRows = 702,
    kKind = 21,
    kBrowse = 22,
    kPath = 23,
    kRows = 31,
    kDeleteCommand = 9001,
    kRenameCommand = 9002,
};

// The combo is a drop-down list the user cannot type into. The path edit is read-only and is
// filled only by Browse.
const DLGCONTROL kGeneralControls[] = {
    {kKind, WC_COMBOBOXW, 4, 4, 100, 60, nullptr, 0, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0},
    {kPath, WC_EDITW, 4, 22, 120, 12, nullptr, 0, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_READONLY, 0},
    {kBrowse, WC_BUTTONW, 128, 22, 40, 14, u"Browse", 0, WS_VISIBLE | WS_TABSTOP, 0},
};
const DLGTABLE kGeneral = {kPageGeneral, 180, 80, WS_CHILD, u"General", 0, nullptr, 0, kGeneralControls,
                           static_cast<UINT>(std::size(kGeneralControls))};

const DLGCONTROL kRowsControls[] = {
    {kRows, WC_LISTVIEWW, 4, 4, 170, 70, nullptr, 0,
     WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER, 0},
};
// The page has a single control, so the count is written as 1.
const DLGTABLE kRowsPage = {kPageRows, 180, 80, WS_CHILD, u"Rows", 0, nullptr, 0, kRowsControls, 1};

// What the pages saw, as "page:event" lines.
struct SheetRun {
    // Events are recorded in the order the page procedures receive them.
    std::vector<std::string> events;
    // This holds one entry per PSN_APPLY a page accepted. A vetoed apply adds nothing.
    std::vector<std::string> applied;
    // When set, the rows page refuses PSN_APPLY while its list is empty.
    bool vetoWhenEmpty = true;
    // This is the combo text the general page read at its last PSN_APPLY.
    std::u16string chosenKind;
};
// The fixture sets this in its constructor and clears it in its destructor. The page procedures
// dereference it without checking, so they may run only while a fixture is alive.
SheetRun* g_run = nullptr;

// Any other notification code gives nullptr, which is how log_sheet_notice tells sheet notices
// from control notices.
const char* code_name(UINT code)
{
    switch (code) {
    case PSN_SETACTIVE: return "SETACTIVE";
    case PSN_KILLACTIVE: return "KILLACTIVE";
    case PSN_APPLY: return "APPLY";
    case PSN_RESET: return "RESET";
    case PSN_QUERYCANCEL: return "QUERYCANCEL";
    default: return nullptr;
    }
}

// It returns true only when the notice was one of the five sheet codes and was recorded.
bool log_sheet_notice(const char* page, LPARAM lParam)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (const char* name = code_name(hdr->code)) {
        g_run->events.push_back(std::string(page) + ":" + name);
        return true;
    }
    return false;
}

INT_PTR CALLBACK general_proc(HWND hPage, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        g_run->events.push_back("general:INIT");
        // The items get indexes 0 "Spot", 1 "Box" and 2 "Line", and CB_SETCURSEL starts the combo
        // at "Spot". For example, pick(kKind, 2) later chooses "Line".
        for (LPCWSTR s : {u"Spot", u"Box", u"Line"})
            SendDlgItemMessageW(hPage, kKind, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendDlgItemMessageW(hPage, kKind, CB_SETCURSEL, 0, 0);
        return TRUE;
    case WM_COMMAND:
        // A confirmed pick marks the page as changed through the sheet, and that is what enables
        // Apply.
        if (LOWORD(wParam) == kKind && HIWORD(wParam) == CBN_SELENDOK) {
            g_run->events.push_back("general:SELENDOK");
            PropSheet_Changed(GetParent(hPage), hPage);
        }
        if (LOWORD(wParam) == kBrowse && HIWORD(wParam) == BN_CLICKED) {
            char16_t file[260] = u"";
            OPENFILENAMEW ofn{};
            ofn.lStructSize = sizeof ofn;
            ofn.hwndOwner = hPage;
            // The filter is pairs of display name and pattern. The literal's own terminator
            // supplies the second null that ends the list, giving the two filters the openFile
            // step checks.
            ofn.lpstrFilter = u"Images\0*.img;*.jpg\0All files\0*.*\0";
            ofn.nFilterIndex = 1;
            ofn.lpstrFile = file;
            ofn.nMaxFile = 260;
            ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
            // Only a successful pick writes the path and marks the page changed. A cancelled
            // dialog leaves both untouched.
            if (GetOpenFileNameW(&ofn)) {
                SetDlgItemTextW(hPage, kPath, file);
                PropSheet_Changed(GetParent(hPage), hPage);
            }
        }
        // Every WM_COMMAND is reported as handled, including ones the page ignores.
        return TRUE;
    case WM_NOTIFY: {
        log_sheet_notice("general", lParam);
        if (reinterpret_cast<const NMHDR*>(lParam)->code == PSN_APPLY) {
            char16_t kind[32]{};
            GetDlgItemTextW(hPage, kKind, kind, 32);
            g_run->chosenKind = kind;
            g_run->applied.push_back("general");
        }
        // Every WM_NOTIFY gets PSNRET_NOERROR, whether or not log_sheet_notice recorded it.
        return Answer(hPage, PSNRET_NOERROR);
    }
    default:
        return FALSE;
    }
}

void add_row(HWND list, LPCWSTR text)
{
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // Inserting at the current item count appends the row at the end.
    item.iItem = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    item.pszText = const_cast<LPWSTR>(text);
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

INT_PTR CALLBACK rows_proc(HWND hPage, UINT message, WPARAM, LPARAM lParam)
{
    const HWND list = GetDlgItem(hPage, kRows);
    switch (message) {
    case WM_INITDIALOG: {
        g_run->events.push_back("rows:INIT");
        // The list has one column 200 wide, with no header because of LVS_NOCOLUMNHEADER.
        LVCOLUMNW col{LVCF_WIDTH, 0, 200, nullptr, 0, 0};
        SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
        add_row(list, u"first");
        return TRUE;
    }
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->idFrom == kRows && hdr->code == LVN_KEYDOWN &&
            reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == VK_DELETE) {
            g_run->events.push_back("rows:KEYDOWN");
            HMENU menu = CreatePopupMenu();
            AppendMenuW(menu, MF_STRING, kDeleteCommand, u"Delete");
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(menu, MF_STRING | MF_GRAYED, kRenameCommand, u"Rename");
            // TPM_RETURNCMD makes the chosen command the return value instead of a posted
            // WM_COMMAND. The menu is destroyed before the command is acted on, and a grayed
            // Rename cannot be chosen.
            const int command = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, 10, 10, 0, hPage, nullptr);
            DestroyMenu(menu);
            // A start index of -1 searches from the top for the first selected row. It returns -1
            // when nothing is selected, and then the delete is skipped.
            const auto selected = SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
            if (command == kDeleteCommand && selected >= 0) {
                SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(selected), 0);
                PropSheet_Changed(GetParent(hPage), hPage);
            }
            return Answer(hPage, 0);
        }
        // The Insert key appends a row marked "again". This is how the road test refills the
        // emptied list so its second OK passes the veto.
        if (hdr->idFrom == kRows && hdr->code == LVN_KEYDOWN &&
            reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == 0x2D) {  // Insert
            add_row(list, u"again");
            PropSheet_Changed(GetParent(hPage), hPage);
            return Answer(hPage, 0);
        }
        // Any other list notice is not handled here, so it returns FALSE.
        if (!log_sheet_notice("rows", lParam)) return FALSE;
        if (hdr->code == PSN_APPLY) {
            // The page refuses to be saved without rows, and stays in front.
            if (g_run->vetoWhenEmpty && SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 0)
                return Answer(hPage, PSNRET_INVALID_NOCHANGEPAGE);
            g_run->applied.push_back("rows");
        }
        return Answer(hPage, PSNRET_NOERROR);
    }
    default:
        return FALSE;
    }
}

// PSP_DLGINDIRECT makes pResource point straight at the in-memory table instead of at a resource.
PROPSHEETPAGEW page_of(const DLGTABLE* table, DLGPROC proc)
{
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_DLGINDIRECT;
    page.pResource = table;
    page.pfnDlgProc = proc;
    return page;
}

class SheetTest : public ::testing::Test {
protected:
    // Members are built before the constructor body runs, so run_ already exists when g_run points
    // at it.
    SheetTest() { g_run = &run_; }
    ~SheetTest() override { g_run = nullptr; }

    // It returns PropertySheetW's result. The tests expect 1 once some page has applied and 0 for
    // a cancel with nothing applied. The start argument picks the page shown first.
    INT_PTR Show(UINT start = 0)
    {
        // The page structures are stored in a member array so they stay alive through the whole
        // modal call.
        pages_[0] = page_of(&kGeneral, general_proc);
        pages_[1] = page_of(&kRowsPage, rows_proc);
        PROPSHEETHEADERW header{};
        header.dwSize = sizeof header;
        // PSH_PROPSHEETPAGE makes ppsp point at page structures instead of page handles.
        header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOCONTEXTHELP;
        header.pszCaption = u"Settings";
        header.nPages = 2;
        header.nStartPage = start;
        header.ppsp = pages_;
        return PropertySheetW(&header);
    }

    SheetRun run_;
    PROPSHEETPAGEW pages_[2]{};
    qeltest::StrictScript script_;
};

TEST_F(SheetTest, UserRoadWithComboListKeyOpenDialogMenuAndApplyVeto)
{
    script_.sheet([&](win::ui::Sheet& sheet) {
        EXPECT_EQ(sheet.titles(), (std::vector<std::u16string>{u"General", u"Rows"}));
        EXPECT_TRUE(sheet.created(0));
        // Page 1 is created only when it is first shown.
        EXPECT_FALSE(sheet.created(1));
        EXPECT_FALSE(sheet.applyEnabled());

        sheet.page().pick(kKind, u"Box");
        EXPECT_TRUE(sheet.changed(0));
        EXPECT_TRUE(sheet.applyEnabled());
        sheet.page().click(kBrowse);
        // The path comes from the openFile step below. That step is registered after this one but
        // answers during it, when Browse calls GetOpenFileNameW.
        EXPECT_EQ(sheet.page().text(kPath), u"/data/pipe.img");

        sheet.selectTab(1);
        EXPECT_EQ(sheet.current(), 1);
        sheet.page().select(kRows, 0);
        // The Delete key opens the menu, and the menu step answers kDeleteCommand. That removes
        // the list's only row.
        sheet.page().key(kRows, VK_DELETE);
        EXPECT_TRUE(sheet.page().items(kRows).empty());
        EXPECT_TRUE(sheet.changed(1));

        sheet.selectTab(0);
        // OK from tab 0 sends KILLACTIVE only to the general page and then applies both pages. The
        // rows page vetoes because its list is empty.
        sheet.ok();
        // The rows page refused: the sheet is open on it, the page before it applied.
        EXPECT_TRUE(sheet.isOpen());
        EXPECT_EQ(sheet.current(), 1);
        EXPECT_EQ(run_.applied, std::vector<std::string>{"general"});
        EXPECT_TRUE(sheet.changed(1));

        sheet.page().key(kRows, 0x2D);
        // Insert has added a row, so this second OK passes the veto and closes the sheet.
        sheet.ok();
        EXPECT_FALSE(sheet.isOpen());
    });
    script_.openFile([](const win::ui::FileRequest& r) {
        EXPECT_FALSE(r.save);
        EXPECT_EQ(r.filters.size(), 2u);
        EXPECT_EQ(r.filters[0].second, u"*.img;*.jpg");
        return win::ui::FileAnswer::Path(u"/data/pipe.img");
    });
    script_.menu([](const win::ui::MenuRequest& m) -> UINT {
        EXPECT_EQ(m.items.size(), 3u);
        EXPECT_TRUE(m.items[1].separator);
        EXPECT_TRUE(m.find(kRenameCommand)->grayed);
        EXPECT_TRUE(m.flags & TPM_RETURNCMD);
        return kDeleteCommand;
    });

    EXPECT_EQ(Show(), 1);
    EXPECT_EQ(run_.chosenKind, u"Box");
    // On the second OK only rows, the current page, gets KILLACTIVE, and the general page applies
    // again even though it applied before.
    EXPECT_EQ(run_.events, (std::vector<std::string>{
                               "general:INIT", "general:SETACTIVE", "general:SELENDOK",  // the pick
                               "general:KILLACTIVE", "rows:INIT", "rows:SETACTIVE",     // tab 1, made now
                               "rows:KEYDOWN",                                          // Delete, menu
                               "rows:KILLACTIVE", "general:SETACTIVE",                  // back to tab 0
                               "general:KILLACTIVE", "general:APPLY", "rows:APPLY",     // OK, vetoed
                               "rows:SETACTIVE",                                        // ...on the vetoing page
                               "rows:KILLACTIVE", "general:APPLY", "rows:APPLY",        // OK again
                           }));
    // The general page accepted both OKs and the rows page only the second, which gives three
    // entries.
    EXPECT_EQ(run_.applied, (std::vector<std::string>{"general", "general", "rows"}));
}

TEST_F(SheetTest, PageNeverShownIsNeverMadeNorApplied)
{
    script_.sheet([](win::ui::Sheet& sheet) { sheet.ok(); });
    EXPECT_EQ(Show(), 1);
    // The rows page never shown gets no INIT and no APPLY, so only the general page's four events
    // appear.
    EXPECT_EQ(run_.events, (std::vector<std::string>{"general:INIT", "general:SETACTIVE", "general:KILLACTIVE",
                                                     "general:APPLY"}));
}

TEST_F(SheetTest, StartPageAndCancelResetsTheCreatedPages)
{
    script_.sheet([](win::ui::Sheet& sheet) {
        EXPECT_EQ(sheet.current(), 1);
        sheet.cancel();
    });
    // Starting on page 1 creates only the rows page. A cancel with nothing applied returns 0.
    EXPECT_EQ(Show(1), 0);
    // QUERYCANCEL goes to the current page, and RESET goes to each created page, which here is
    // only the rows page.
    EXPECT_EQ(run_.events, (std::vector<std::string>{"rows:INIT", "rows:SETACTIVE", "rows:QUERYCANCEL", "rows:RESET"}));
}

TEST_F(SheetTest, ApplyKeepsTheSheetOpenAndClearsTheChangedFlags)
{
    script_.sheet([](win::ui::Sheet& sheet) {
        // Index 2 picks "Line". The pick marks the page as changed before Apply.
        sheet.page().pick(kKind, 2);
        sheet.apply();
        EXPECT_TRUE(sheet.isOpen());
        EXPECT_FALSE(sheet.changed(0));
        EXPECT_FALSE(sheet.applyEnabled());
        sheet.cancel();
    });
    // Cancel after an Apply still reports the saved changes.
    EXPECT_EQ(Show(), 1);
    EXPECT_EQ(run_.applied, std::vector<std::string>{"general"});
}

TEST_F(SheetTest, PostedPressButtonActsWhenTheLoopPumps)
{
    script_.sheet([](win::ui::Sheet& sheet) {
        const HWND page = sheet.page().hwnd();
        // PropSheet_PressButton only posts the press, so the sheet stays open until its loop takes
        // the message.
        PropSheet_PressButton(GetParent(page), PSBTN_OK);
        EXPECT_TRUE(sheet.isOpen());  // only posted so far
        // Any gesture lets the loop run.
        sheet.page().focus(kKind);
        EXPECT_FALSE(sheet.isOpen());
    });
    EXPECT_EQ(Show(), 1);
}

TEST_F(SheetTest, SetCurSelSwitchesPagesLikeATab)
{
    script_.sheet([](win::ui::Sheet& sheet) {
        const HWND hSheet = sheet.hwnd();
        // PSM_SETCURSEL with index 1 returns nonzero and switches pages the same way a tab click
        // does. The expected events show KILLACTIVE on the general page, then INIT and SETACTIVE
        // on the rows page.
        EXPECT_TRUE(SendMessageW(hSheet, PSM_SETCURSEL, 1, 0));
        EXPECT_EQ(sheet.current(), 1);
        EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(hSheet, PSM_GETCURRENTPAGEHWND, 0, 0)), sheet.page().hwnd());
        sheet.cancel();
    });
    Show();
    // RESET goes to both created pages in page order, even though QUERYCANCEL went only to the
    // current rows page.
    EXPECT_EQ(run_.events, (std::vector<std::string>{"general:INIT", "general:SETACTIVE", "general:KILLACTIVE",
                                                     "rows:INIT", "rows:SETACTIVE", "rows:QUERYCANCEL", "general:RESET",
                                                     "rows:RESET"}));
}

}  // namespace
