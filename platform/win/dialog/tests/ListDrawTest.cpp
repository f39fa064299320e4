// The list view's other faces: rows drawn by the parent (owner-drawn, measured once),
// custom draw at each stage, the icon view with its image list and multiple selection,
// the header's notices in both character sets, and in-place renaming of a label.
#include "DialogTestSupport.h"

#include "win/text.h"

using namespace dlgtest;

namespace {

// Ids of the dialog template and its lists; the logs print a list's id, so 41 shows in "MEASURE
// 41" and 43 and 44 lead the notices of the icon view and the editable report.
enum : WORD { kListDialog = 840, kOwner = 41, kCustom = 42, kIcons = 43, kReport = 44 };

// In dialog units: an owner-drawn report without a header, a custom-drawn report, an icon view
// with multiple selection and label editing, a second editable report, and a default OK button.
const DLGCONTROL kControls[] = {
    {kOwner, WC_LISTVIEWW, 4, 4, 120, 70, nullptr, 0,
     WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER, 0},
    {kCustom, WC_LISTVIEWW, 128, 4, 120, 70, nullptr, 0,
     WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0},
    {kIcons, WC_LISTVIEWW, 4, 78, 244, 60, nullptr, 0, WS_VISIBLE | WS_TABSTOP | LVS_ICON | LVS_SHOWSELALWAYS | LVS_EDITLABELS, 0},
    {kReport, WC_LISTVIEWW, 4, 142, 244, 50, nullptr, 0,
     WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_EDITLABELS, 0},
    {IDOK, WC_BUTTONW, 252, 4, 50, 14, u"OK", 0, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
};
const DLGTABLE kTemplate = {kListDialog, 306, 196, WS_POPUP | WS_CAPTION, u"Lists", 0, nullptr, 0, kControls,
                            static_cast<UINT>(std::size(kControls))};

// Fill colours the owner-drawn rows and custom-drawn cells are sampled for in the snapshots.
constexpr COLORREF kRowColour = RGB(60, 170, 90);
constexpr COLORREF kChosenColour = RGB(200, 40, 40);
constexpr COLORREF kYellow = RGB(250, 240, 120);
constexpr COLORREF kBlue = RGB(120, 170, 250);
// One colour per 32 x 32 image; entry i becomes image i of the icon list.
const COLORREF kIconColours[3] = {RGB(220, 60, 60), RGB(60, 140, 220), RGB(240, 170, 30)};

// State a test shares with the dialog procedures through g_run; each test points g_run at its own
// instance before the dialog opens and clears it after.
struct ListRun {
    std::vector<std::string> events;
    // Chooses the answer to WM_NOTIFYFORMAT, and so whether the controls send the 8-bit or the
    // wide notices.
    bool ansi = false;
    // While set, a begin-track notice for column 1 is answered TRUE, which stops that drag before
    // it starts.
    bool refuseTrackOfColumn1 = true;
    // Draw and custom-draw stages are logged only while set, so paints at creation and during
    // snapshots stay out of the log.
    bool logDraw = false;
    // Made in WM_INITDIALOG; each test destroys it after the dialog has closed.
    HIMAGELIST images = nullptr;
};
ListRun* g_run = nullptr;

void add_column(HWND list, int index, const char16_t* text, int width)
{
    // Text and width only; the remaining fields are unused under this mask.
    LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH, 0, width, const_cast<LPWSTR>(text), 0, 0};
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&col));
}

void add_row(HWND list, int index, const char16_t* text, int image, const char16_t* second = nullptr)
{
    // lParam is 500 + index, which the owner-drawn rows report back as itemData 500 and 501.
    LVITEMW item{LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, index, 0, 0, 0, const_cast<LPWSTR>(text), 0, image, 500 + index, 0};
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    // The second cell is set separately because insertion fills only the first.
    if (second) {
        LVITEMW sub{};
        sub.iSubItem = 1;
        sub.pszText = const_cast<LPWSTR>(second);
        SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&sub));
    }
}

// Paints three 32-pixel squares side by side into a 96 x 32 bitmap and adds it to a 32 x 32 image
// list, which cuts the strip into three images in kIconColours order.
HIMAGELIST make_icons()
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 96, 32);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int i = 0; i < 3; ++i) {
        HBRUSH brush = CreateSolidBrush(kIconColours[i]);
        RECT rc{i * 32, 0, i * 32 + 32, 32};
        FillRect(dc, &rc, brush);
        DeleteObject(brush);
    }
    // The bitmap is taken out of the DC before the image list reads it, then deleted along with
    // the DC.
    SelectObject(dc, old);
    HIMAGELIST list = ImageList_Create(32, 32, ILC_COLOR24, 3, 0);
    ImageList_Add(list, bitmap, nullptr);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return list;
}

// Turns a custom-draw stage into a log token, for example item 0 sub-item 1 as "SUB0.1"; any other
// stage becomes "?".
std::string stage_name(DWORD stage, int item, int sub)
{
    switch (stage) {
    case CDDS_PREPAINT: return "PRE";
    case CDDS_POSTPAINT: return "POST";
    case CDDS_ITEMPREPAINT: return "ITEM" + std::to_string(item);
    case CDDS_ITEMPOSTPAINT: return "ITEMPOST" + std::to_string(item);
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: return "SUB" + std::to_string(item) + "." + std::to_string(sub);
    default: return "?";
    }
}

// Dialog procedure shared by every test; it records notices into g_run->events and, where the
// reply matters, gives it through Answer.
INT_PTR CALLBACK list_proc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NOTIFYFORMAT:
        // Each control asks its parent this; NFR_ANSI makes the list and its header send the A
        // forms handled below.
        return Answer(hDlg, g_run->ansi ? NFR_ANSI : NFR_UNICODE);
    case WM_MEASUREITEM: {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        g_run->events.push_back("MEASURE " + std::to_string(mis->CtlID));
        // Every owner-drawn row is 30 pixels tall, so row 1 spans 30 to 60.
        mis->itemHeight = 30;
        return TRUE;
    }
    case WM_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (g_run->logDraw)
            g_run->events.push_back("DRAW " + std::to_string(dis->itemID) + ((dis->itemState & ODS_SELECTED) ? " selected" : "") +
                                " data " + std::to_string(dis->itemData));
        // Inset by two pixels, selected rows in kChosenColour, others in kRowColour; samples at a
        // row's middle hit the fill.
        HBRUSH brush = CreateSolidBrush((dis->itemState & ODS_SELECTED) ? kChosenColour : kRowColour);
        RECT rc = dis->rcItem;
        InflateRect(&rc, -2, -2);
        FillRect(dis->hDC, &rc, brush);
        DeleteObject(brush);
        return TRUE;
    }
    case WM_INITDIALOG: {
        const HWND owner = GetDlgItem(hDlg, kOwner);
        add_column(owner, 0, u"Image", 110);
        for (int i = 0; i < 2; ++i) add_row(owner, i, u"row", 0);
        const HWND custom = GetDlgItem(hDlg, kCustom);
        add_column(custom, 0, u"Spot", 60);
        add_column(custom, 1, u"Value", 60);
        add_row(custom, 0, u"Sp1", 0, u"31.5");
        add_row(custom, 1, u"Sp2", 0, u"28.0");
        const HWND icons = GetDlgItem(hDlg, kIcons);
        g_run->images = make_icons();
        // LVSIL_NORMAL is the list the icon view draws its large images from.
        SendMessageW(icons, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(g_run->images));
        add_row(icons, 0, u"IR_0001", 0);
        add_row(icons, 1, u"IR_0002", 1);
        add_row(icons, 2, u"IR_0003", 2);
        const HWND report = GetDlgItem(hDlg, kReport);
        add_column(report, 0, u"Name", 80);
        add_column(report, 1, u"Emissivity", 70);
        add_row(report, 0, u"Wall", 0, u"0.95");
        add_row(report, 1, u"Pipe", 0, u"0.30");
        return TRUE;
    }
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // Each log line starts with the sender's id, for example "44 " for the report or "0 " for
        // a header.
        const std::string list = std::to_string(hdr->idFrom) + " ";
        // Only the custom list's custom draw is handled here; the other lists' NM_CUSTOMDRAW falls
        // to the default below and gets FALSE.
        if (hdr->code == NM_CUSTOMDRAW && hdr->idFrom == kCustom) {
            auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
            if (g_run->logDraw)
                g_run->events.push_back(stage_name(cd->nmcd.dwDrawStage, static_cast<int>(cd->nmcd.dwItemSpec), cd->iSubItem));
            switch (cd->nmcd.dwDrawStage) {
            // Without CDRF_NOTIFYITEMDRAW no item stages would follow; CDRF_NOTIFYPOSTPAINT brings
            // the closing POST.
            case CDDS_PREPAINT: return Answer(hDlg, CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT);
            case CDDS_ITEMPREPAINT:
                // Every row gets a yellow text background.
                cd->clrTextBk = kYellow;
                // The second row's selection is not shown: the parent takes it away.
                if (cd->nmcd.dwItemSpec == 1) cd->nmcd.uItemState &= ~CDIS_SELECTED;
                // Row 0 asks for its sub-item stages (SUB0.0, SUB0.1); row 1 asks for its item
                // post-paint instead, giving ITEMPOST1.
                return Answer(hDlg, cd->nmcd.dwItemSpec == 0 ? CDRF_NOTIFYSUBITEMDRAW : CDRF_NOTIFYPOSTPAINT);
            case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
                // Only the second column turns blue; the first keeps row 0's yellow.
                if (cd->iSubItem == 1) cd->clrTextBk = kBlue;
                return Answer(hDlg, CDRF_DODEFAULT);
            default: return Answer(hDlg, CDRF_DODEFAULT);
            }
        }
        switch (hdr->code) {
        case HDN_BEGINTRACKW:
        case HDN_BEGINTRACKA: {
            // The 8-bit begin-track notice is read through the wide structure too; only iItem and
            // the item's width are used, which lie at the same places in both.
            const auto* nm = reinterpret_cast<const NMHEADERW*>(lParam);
            g_run->events.push_back(list + (hdr->code == HDN_BEGINTRACKA ? "BEGINTRACK(A) " : "BEGINTRACK ") +
                                    std::to_string(nm->iItem) + " " + std::to_string(nm->pitem->cxy));
            // TRUE stops the drag, so column 1 stays at its width of 70.
            return Answer(hDlg, nm->iItem == 1 && g_run->refuseTrackOfColumn1);
        }
        case HDN_TRACKW:
        case HDN_TRACKA:
        case HDN_ENDTRACKW:
        case HDN_ENDTRACKA:
        case HDN_ITEMCHANGINGW:
        case HDN_ITEMCHANGINGA:
        case HDN_ITEMCHANGEDW:
        case HDN_ITEMCHANGEDA:
        case HDN_DIVIDERDBLCLICKW:
        case HDN_DIVIDERDBLCLICKA:
        case HDN_ITEMCLICKW:
        case HDN_ITEMCLICKA: {
            const auto* nm = reinterpret_cast<const NMHEADERW*>(lParam);
            // True for every A form, so the log marks it "(A)".
            const bool a = hdr->code == HDN_TRACKA || hdr->code == HDN_ENDTRACKA || hdr->code == HDN_ITEMCHANGINGA ||
                           hdr->code == HDN_ITEMCHANGEDA || hdr->code == HDN_DIVIDERDBLCLICKA || hdr->code == HDN_ITEMCLICKA;
            const char* name = (hdr->code == HDN_TRACKW || hdr->code == HDN_TRACKA)                   ? "TRACK"
                               : (hdr->code == HDN_ENDTRACKW || hdr->code == HDN_ENDTRACKA)           ? "ENDTRACK"
                               : (hdr->code == HDN_ITEMCHANGINGW || hdr->code == HDN_ITEMCHANGINGA)   ? "CHANGING"
                               : (hdr->code == HDN_ITEMCHANGEDW || hdr->code == HDN_ITEMCHANGEDA)     ? "CHANGED"
                               : (hdr->code == HDN_DIVIDERDBLCLICKW || hdr->code == HDN_DIVIDERDBLCLICKA) ? "DIVIDERDBLCLICK"
                                                                                                       : "ITEMCLICK";
            g_run->events.push_back(list + name + (a ? "(A) " : " ") + std::to_string(nm->iItem) + " " +
                                    std::to_string(nm->pitem->cxy));
            // FALSE lets every change to the header go ahead.
            return FALSE;
        }
        case LVN_COLUMNCLICK:
            // For a column click iSubItem is the column.
            g_run->events.push_back(list + "COLUMNCLICK " + std::to_string(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem));
            return FALSE;
        case LVN_BEGINLABELEDITW:
            g_run->events.push_back(list + "BEGINEDIT " +
                                    win::WideToUtf8(reinterpret_cast<const NMLVDISPINFOW*>(lParam)->item.pszText));
            // FALSE lets the label edit begin.
            return Answer(hDlg, FALSE);
        case LVN_ENDLABELEDITW: {
            const auto* di = reinterpret_cast<const NMLVDISPINFOW*>(lParam);
            // A null text means the edit was cancelled, as with Escape.
            const std::string text = di->item.pszText ? win::WideToUtf8(di->item.pszText) : "(cancelled)";
            g_run->events.push_back(list + "ENDEDIT " + std::to_string(di->item.iItem) + " " + text);
            // Names with a slash are refused.
            return Answer(hDlg, di->item.pszText && text.find('/') == std::string::npos);
        }
        case LVN_BEGINLABELEDITA:
            g_run->events.push_back(list + "BEGINEDIT(A) " +
                                    win::WideToUtf8(win::AnsiToWide(reinterpret_cast<const NMLVDISPINFOA*>(lParam)->item.pszText)));
            return Answer(hDlg, FALSE);
        case LVN_ENDLABELEDITA: {
            // The 8-bit notice carries the text's size with its terminator, cancelled or not.
            const auto* di = reinterpret_cast<const NMLVDISPINFOA*>(lParam);
            const std::string text = di->item.pszText ? win::WideToUtf8(win::AnsiToWide(di->item.pszText)) : "(cancelled)";
            // For "Café" the size is 5: four characters and the terminator.
            g_run->events.push_back(list + "ENDEDIT(A) " + std::to_string(di->item.iItem) + " " + text + " " +
                                    std::to_string(di->item.cchTextMax));
            // Any text that arrives is kept; only a cancel gets FALSE.
            return Answer(hDlg, di->item.pszText != nullptr);
        }
        case NM_DBLCLK:
            g_run->events.push_back(list + "DBLCLK " + std::to_string(reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem));
            return FALSE;
        case LVN_ITEMCHANGED: {
            const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
            // Logs the icon view's selection changes only; the XOR picks states that changed, so a
            // change of focus alone is not logged.
            if (hdr->idFrom == kIcons && (nm->uNewState ^ nm->uOldState) & LVIS_SELECTED)
                g_run->events.push_back(list + "ITEMCHANGED " + std::to_string(nm->iItem) +
                                        ((nm->uNewState & LVIS_SELECTED) ? " on" : " off"));
            return FALSE;
        }
        default:
            return FALSE;
        }
    }
    case WM_COMMAND:
        // OK and Cancel close the dialog with their own id as its result.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(hDlg, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// Column width in pixels, as the list reports it.
int column_width(HWND list, int column) { return static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0)); }

TEST(ListDrawTest, OwnerDrawnAndCustomDrawnRowsAreDrawnByTheParent)
{
    ListRun run;
    g_run = &run;
    qeltest::StrictScript script;
    script.dialog(kListDialog, [&](win::ui::Dialog& d) {
        // Measured when the list was made (and again for its font), before the dialog began.
        ASSERT_FALSE(run.events.empty());
        // Only the owner-drawn list is measured, so every event gathered before this point must be
        // its measure.
        for (const std::string& e : run.events) EXPECT_EQ(e, "MEASURE 41");
        d.select(kOwner, 1);
        d.select(kCustom, 0);
        // Two selected rows in a single-selection list cannot come from a user; code can
        // only move the selection, so select row 1 of the custom list through its state and
        // keep row 0 selected by asking the list to show row 1 as drawn below.
        LVITEMW both{0, 0, 0, LVIS_SELECTED, LVIS_SELECTED, nullptr, 0, 0, 0, 0};
        // Clearing LVS_SINGLESEL lets the next call select row 1 without taking row 0's selection
        // away.
        SetWindowLongW(d.item(kCustom), GWL_STYLE, GetWindowLongW(d.item(kCustom), GWL_STYLE) & ~static_cast<LONG>(LVS_SINGLESEL));
        SendMessageW(d.item(kCustom), LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&both));
        // Clearing then logging only around the two repaints keeps the nine events to these
        // paints.
        run.events.clear();
        run.logDraw = true;
        for (int id : {kOwner, kCustom}) {
            // UpdateWindow paints at once, so the events are in the log when the loop ends.
            InvalidateRect(d.item(id), nullptr, TRUE);
            UpdateWindow(d.item(id));
        }
        run.logDraw = false;
        qeltest::PngPixels png;
        ASSERT_TRUE(Snapshot(d.hwnd(), "lists.png", png));
        // Nine events: two owner-drawn rows and seven custom-draw stages.
        ASSERT_EQ(run.events.size(), 9u);
        // Owner-drawn: both rows drawn by the parent, 30 pixels each, the chosen one in its colour.
        const std::vector<std::string> owner(run.events.begin(), run.events.begin() + 2);
        EXPECT_EQ(owner, (std::vector<std::string>{"DRAW 0 data 500", "DRAW 1 selected data 501"}));
        const RECT ownerRc = RectIn(d.hwnd(), d.item(kOwner));
        RECT row1{};
        SendMessageW(d.item(kOwner), LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row1));
        EXPECT_EQ(row1.top, 30);
        EXPECT_EQ(row1.bottom, 60);
        // y 15 and 45 fall in the middle of rows 0 and 1, inside the two-pixel inset.
        EXPECT_EQ(png.At(ownerRc.left + 20, ownerRc.top + 15), kRowColour);
        EXPECT_EQ(png.At(ownerRc.left + 20, ownerRc.top + 45), kChosenColour);
        // Custom draw: the stages in order; sub-items asked for on the first row only.
        const std::vector<std::string> custom(run.events.begin() + 2, run.events.end());
        EXPECT_EQ(custom, (std::vector<std::string>{"PRE", "ITEM0", "SUB0.0", "SUB0.1", "ITEM1", "ITEMPOST1", "POST"}));
        const HWND list = d.item(kCustom);
        const RECT customRc = RectIn(d.hwnd(), list);
        // The rectangle kind goes in left and, for a sub-item, the column in top before the call
        // fills the rest.
        RECT cell0{LVIR_LABEL, 0, 0, 0}, cell1{LVIR_LABEL, 1, 0, 0}, row2{LVIR_BOUNDS, 0, 0, 0};
        SendMessageW(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&cell0));
        SendMessageW(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&cell1));
        SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row2));
        // Samples three pixels inside a cell's right end at its middle height, past the text,
        // where only background shows.
        auto at = [&](const RECT& rc) {
            return png.At(customRc.left + rc.right - 3, customRc.top + (rc.top + rc.bottom) / 2);
        };
        // Row 0 is selected: its first cell shows the highlight over the parent's colour;
        // its second cell, not highlighted without full-row selection, shows blue.
        EXPECT_EQ(at(cell0), GetSysColor(COLOR_HIGHLIGHT));
        EXPECT_EQ(at(cell1), kBlue);
        // Row 1 is selected too, but the parent took the state away: yellow.
        EXPECT_EQ(at(RECT{0, row2.top, 40, row2.bottom}), kYellow);
        d.click(IDOK);
    });
    // Runs the dialog modally; the script's callback runs once it is up, and it closes with IDOK.
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &kTemplate, nullptr, list_proc, 0), IDOK);
    ImageList_Destroy(run.images);
    g_run = nullptr;
}

TEST(ListDrawTest, IconViewShowsImagesAndTakesSeveralItems)
{
    ListRun run;
    g_run = &run;
    qeltest::StrictScript script;
    script.dialog(kListDialog, [&](win::ui::Dialog& d) {
        run.events.clear();
        d.select(kIcons, 0);
        // Adds to the selection instead of replacing it.
        d.selectMore(kIcons, 2);
        EXPECT_EQ(d.selectedRows(kIcons), (std::vector<int>{0, 2}));
        d.selectMore(kIcons, 0);  // Ctrl+click again takes it out
        EXPECT_EQ(d.selectedRows(kIcons), (std::vector<int>{2}));
        // The double click selects row 1 alone, which turns row 2 off and row 1 on before the
        // DBLCLK notice.
        d.doubleClickRow(kIcons, 1);
        EXPECT_EQ(d.selectedRows(kIcons), (std::vector<int>{1}));
        EXPECT_EQ(d.image(kIcons, 2), 2);
        EXPECT_EQ(d.items(kIcons), (std::vector<std::u16string>{u"IR_0001", u"IR_0002", u"IR_0003"}));
        qeltest::PngPixels png;
        ASSERT_TRUE(Snapshot(d.hwnd(), "icons.png", png));
        const RECT icons = RectIn(d.hwnd(), d.item(kIcons));
        // Each image has 32 x 32 = 1024 pixels; more than 896 of each colour must show.
        for (COLORREF c : kIconColours) EXPECT_GT(CountColour(png, icons, c), 32 * 28) << std::hex << c;
        d.click(IDOK);
    });
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &kTemplate, nullptr, list_proc, 0), IDOK);
    const std::vector<std::string> expected = {
        "43 ITEMCHANGED 0 on", "43 ITEMCHANGED 2 on", "43 ITEMCHANGED 0 off",
        "43 ITEMCHANGED 2 off", "43 ITEMCHANGED 1 on", "43 DBLCLK 1",
    };
    EXPECT_EQ(run.events, expected);
    ImageList_Destroy(run.images);
    g_run = nullptr;
}

TEST(ListDrawTest, HeaderTellsDragsDoubleClicksAndClicksInTheParentsCharacterSet)
{
    for (const bool ansi : {false, true}) {
        SCOPED_TRACE(ansi ? "8-bit parent" : "wide parent");
        ListRun run;
        run.ansi = ansi;
        g_run = &run;
        const std::string a = ansi ? "(A) " : " ";
        qeltest::StrictScript script;
        script.dialog(kListDialog, [&](win::ui::Dialog& d) {
            const HWND list = d.item(kReport);
            run.events.clear();
            // Drags column 0's divider from 80 to 120; the expected log shows the width at each
            // step.
            d.dragDivider(kReport, 0, 120);
            EXPECT_EQ(column_width(list, 0), 120);
            // The parent refuses column 1 at BEGINTRACK, so only that notice is logged and the
            // width stays 70.
            d.dragDivider(kReport, 1, 30);  // refused by the parent at the start
            EXPECT_EQ(column_width(list, 1), 70);
            // The fitted width lies between 20 and 120.
            d.doubleClickDivider(kReport, 0);  // the column fits its texts
            const int fitted = column_width(list, 0);
            EXPECT_LT(fitted, 120);
            EXPECT_GT(fitted, 20);
            d.clickHeader(kReport, 1);
            const std::vector<std::string> expected = {
                // The header's own id is 0; the list passes its notices on unchanged.
                "0 BEGINTRACK" + a + "0 80", "0 TRACK" + a + "0 120", "0 ENDTRACK" + a + "0 120",
                "0 CHANGING" + a + "0 120", "0 CHANGED" + a + "0 120",
                "0 BEGINTRACK" + a + "1 70",
                // The first click of a double click on a divider begins and ends a drag.
                "0 BEGINTRACK" + a + "0 120", "0 ENDTRACK" + a + "0 120",
                "0 DIVIDERDBLCLICK" + a + "0 120",
                "0 ITEMCLICK" + a + "1 70", "44 COLUMNCLICK 1",
            };
            EXPECT_EQ(run.events, expected);
            d.click(IDOK);
        });
        EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &kTemplate, nullptr, list_proc, 0), IDOK);
        ImageList_Destroy(run.images);
    }
    g_run = nullptr;
}

TEST(ListDrawTest, LabelIsRenamedInPlaceKeptRefusedOrCancelled)
{
    ListRun run;
    g_run = &run;
    qeltest::StrictScript script;
    script.dialog(kListDialog, [&](win::ui::Dialog& d) {
        // Row 1 is selected first so the later click on it lands on an already selected row, which
        // starts a rename.
        d.select(kReport, 1);
        run.events.clear();
        d.doubleClickRow(kReport, 1);  // a double click is no rename
        EXPECT_EQ(d.editControl(kReport), nullptr);
        d.select(kReport, 1);  // a click on the selected row's label is
        ASSERT_NE(d.editControl(kReport), nullptr);
        d.typeFocused(u"Duct");
        d.keyFocused(VK_RETURN);
        EXPECT_TRUE(d.isOpen());
        // The label is now Duct, so the next edit begins from it.
        d.select(kReport, 1);
        d.typeFocused(u"a/b");
        d.keyFocused(VK_RETURN);  // refused by the parent
        // Escape cancels: the parent gets a null text and the label stays Duct.
        d.select(kReport, 1);
        d.typeFocused(u"Tank");
        d.keyFocused(VK_ESCAPE);
        EXPECT_TRUE(d.isOpen());
        // The edit ends with its text when the focus goes elsewhere.
        SendMessageW(d.item(kReport), LVM_EDITLABELW, 0, 0);
        d.typeFocused(u"Floor");
        d.focus(kOwner);
        EXPECT_EQ(d.cell(kReport, 0, 0), u"Floor");
        EXPECT_EQ(d.cell(kReport, 1, 0), u"Duct");
        // The icon view renames the same way.
        d.select(kIcons, 2);
        d.select(kIcons, 2);
        d.typeFocused(u"Roof");
        d.keyFocused(VK_RETURN);
        EXPECT_EQ(d.cell(kIcons, 2, 0), u"Roof");
        d.click(IDOK);
    });
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &kTemplate, nullptr, list_proc, 0), IDOK);
    const std::vector<std::string> expected = {
        "44 DBLCLK 1",
        "44 BEGINEDIT Pipe", "44 ENDEDIT 1 Duct",
        "44 BEGINEDIT Duct", "44 ENDEDIT 1 a/b",
        "44 BEGINEDIT Duct", "44 ENDEDIT 1 (cancelled)",
        "44 BEGINEDIT Wall", "44 ENDEDIT 0 Floor",
        "43 ITEMCHANGED 2 on", "43 BEGINEDIT IR_0003", "43 ENDEDIT 2 Roof",
    };
    EXPECT_EQ(run.events, expected);
    ImageList_Destroy(run.images);
    g_run = nullptr;
}

TEST(ListDrawTest, AnsiParentRenamesThroughTheEightBitNotices)
{
    ListRun run;
    run.ansi = true;
    g_run = &run;
    qeltest::StrictScript script;
    script.dialog(kListDialog, [&](win::ui::Dialog& d) {
        d.select(kReport, 1);
        run.events.clear();
        d.select(kReport, 1);
        // With an 8-bit parent the typed text reaches list_proc through the A notices and comes
        // back into the list unchanged.
        d.typeFocused(u"Caf\u00e9");
        d.keyFocused(VK_RETURN);
        d.select(kReport, 1);
        d.typeFocused(u"Tank");
        d.keyFocused(VK_ESCAPE);
        EXPECT_EQ(d.cell(kReport, 1, 0), u"Caf\u00e9");
        d.click(IDOK);
    });
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &kTemplate, nullptr, list_proc, 0), IDOK);
    // Names are logged in UTF-8, as WideToUtf8 gives them; the cancelled edit still carries size
    // 5.
    const std::vector<std::string> expected = {
        "44 BEGINEDIT(A) Pipe", "44 ENDEDIT(A) 1 Caf\xC3\xA9 5",
        "44 BEGINEDIT(A) Caf\xC3\xA9", "44 ENDEDIT(A) 1 (cancelled) 5",
    };
    EXPECT_EQ(run.events, expected);
    ImageList_Destroy(run.images);
    g_run = nullptr;
}

// An editable list as a page builds one: F2 puts an edit of its own class (a superclass
// of Edit that keeps every key) over the selected row's second cell; Enter or the loss of
// focus tells the page through a private message, Escape drops the edit.
constexpr UINT kInPlaceEnd = 3000;
// The Edit class's procedure, saved before the superclass is registered; in_place_proc hands it
// every message it does not take itself.
WNDPROC g_editBase = nullptr;

LRESULT CALLBACK in_place_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE:
        // Asking for every key keeps Enter and Escape from the dialog, so Enter does not press the
        // default OK.
        return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            // The grandparent is the dialog, since the edit is the list's child; wParam 1 keeps
            // the text, 0 drops it.
            SendMessageW(GetParent(GetParent(hwnd)), kInPlaceEnd, wParam == VK_RETURN, reinterpret_cast<LPARAM>(hwnd));
            return 0;
        }
        break;
    case WM_CHAR:
        // The characters of Enter and Escape are swallowed too, so none reaches the edit.
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) return 0;
        break;
    case WM_KILLFOCUS:
        // The base handles losing focus first; the notice is posted so it arrives after the focus
        // change, and ends the edit keeping its text.
        CallWindowProcW(g_editBase, hwnd, message, wParam, lParam);
        PostMessageW(GetParent(GetParent(hwnd)), kInPlaceEnd, TRUE, reinterpret_cast<LPARAM>(hwnd));
        return 0;
    default:
        break;
    }
    return CallWindowProcW(g_editBase, hwnd, message, wParam, lParam);
}

// Adds the F2 in-place edit on top of list_proc, which gets every message not handled here.
INT_PTR CALLBACK editable_proc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->idFrom == kReport && hdr->code == LVN_KEYDOWN &&
            reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == VK_F2) {
            const HWND list = hdr->hwndFrom;
            // Starting from -1 finds the first selected row.
            const int row = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
            // LVIR_LABEL in left and column 1 in top select the second cell's label rectangle.
            RECT rc{LVIR_LABEL, 1, 0, 0};
            SendMessageW(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rc));
            // The cell's text is read into 32 characters, at most 31 plus the terminator.
            char16_t text[32]{};
            LVITEMW item{};
            item.iSubItem = 1;
            item.pszText = text;
            item.cchTextMax = 32;
            SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
            // A child of the list, so the sub-item rectangle, in the list's coordinates, places it
            // over the cell.
            const HWND edit = CreateWindowExW(0, u"EditInPlace", text, WS_CHILD | WS_VISIBLE | WS_BORDER, rc.left, rc.top,
                                              rc.right - rc.left, rc.bottom - rc.top, list, nullptr, nullptr, nullptr);
            // The row is kept on the edit so the end handler updates the row the edit was opened
            // for.
            SetWindowLongPtrW(edit, GWLP_USERDATA, row);
            SetFocus(edit);
            // Selecting all makes typing replace the old value.
            SendMessageW(edit, EM_SETSEL, 0, -1);
            g_run->events.push_back("edit row " + std::to_string(row));
            return TRUE;
        }
    }
    if (message == kInPlaceEnd) {
        const auto edit = reinterpret_cast<HWND>(lParam);
        // Destroying the focused edit below brings its kill-focus, which posts another end message
        // for the same window; that one finds the window gone and is ignored here.
        if (!IsWindow(edit)) return TRUE;
        char16_t text[32]{};
        GetWindowTextW(edit, text, 32);
        const int row = static_cast<int>(GetWindowLongPtrW(edit, GWLP_USERDATA));
        g_run->events.push_back(std::string(wParam ? "keep " : "drop ") + win::WideToUtf8(text));
        // Only a kept edit writes its text into the row's second cell.
        if (wParam) {
            LVITEMW item{};
            item.iSubItem = 1;
            item.pszText = text;
            SendDlgItemMessageW(hDlg, kReport, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        }
        DestroyWindow(edit);
        return TRUE;
    }
    return list_proc(hDlg, message, wParam, lParam);
}

TEST(ListDrawTest, EditableListTakesItsKeysBeforeTheDialog)
{
    WNDCLASSW wc{};
    // Copies the Edit class, then swaps in in_place_proc and a new name, making EditInPlace a
    // superclass of Edit.
    ASSERT_TRUE(GetClassInfoW(nullptr, WC_EDITW, &wc));
    g_editBase = wc.lpfnWndProc;
    wc.lpfnWndProc = in_place_proc;
    wc.lpszClassName = u"EditInPlace";
    RegisterClassW(&wc);
    ListRun run;
    g_run = &run;
    qeltest::StrictScript script;
    script.dialog(kListDialog, [&](win::ui::Dialog& d) {
        run.events.clear();
        d.select(kReport, 1);
        d.key(kReport, VK_F2);
        d.typeFocused(u"0.9");
        d.keyFocused(VK_RETURN);  // the edit's: the dialog stays open
        EXPECT_TRUE(d.isOpen());
        d.key(kReport, VK_F2);
        d.typeFocused(u"7");
        d.keyFocused(VK_ESCAPE);
        EXPECT_TRUE(d.isOpen());
        d.select(kReport, 0);
        d.key(kReport, VK_F2);
        d.typeFocused(u"0.8");
        d.focus(kOwner);  // leaving the edit keeps the text
        EXPECT_EQ(d.cell(kReport, 0, 1), u"0.8");
        EXPECT_EQ(d.cell(kReport, 1, 1), u"0.9");
        d.click(IDOK);
    });
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &kTemplate, nullptr, editable_proc, 0), IDOK);
    // Each edit logs its row when opened and keep or drop with its text when it ends.
    const std::vector<std::string> expected = {"edit row 1", "keep 0.9", "edit row 1", "drop 7", "edit row 0", "keep 0.8"};
    EXPECT_EQ(run.events, expected);
    ImageList_Destroy(run.images);
    g_run = nullptr;
}

}  // namespace
