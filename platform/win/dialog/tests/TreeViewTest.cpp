// The tree view under the script: a selection made in code still tells the parent, a
// user's way to a node through the +/- buttons, arrow keys, label editing kept and
// cancelled with Enter not reaching the dialog, expansion in code telling only the first
// time, the 8-bit notices for a parent that asks for them, and the tree as drawn.
#include "DialogTestSupport.h"

#include "win/text.h"

using namespace dlgtest;

namespace {

// kTreeDialog is the template id that script.dialog matches the opened dialog by, and kTree is the
// control id used both by GetDlgItem in the procedure and by the script's calls.
enum : WORD { kTreeDialog = 820, kTree = 40 };

// TVS_EDITLABELS makes a click on the already selected node start a rename, which the tests use
// instead of a separate command. TVS_HASBUTTONS with TVS_LINESATROOT gives root nodes +/- buttons.
// OK is the default push button, so an Enter that reached the dialog would end it.
const DLGCONTROL kControls[] = {
    {kTree, WC_TREEVIEWW, 4, 4, 150, 100, nullptr, 0,
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS |
         TVS_SHOWSELALWAYS,
     0},
    {IDOK, WC_BUTTONW, 160, 4, 50, 14, u"OK", 0, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, WC_BUTTONW, 160, 22, 50, 14, u"Cancel", 0, WS_VISIBLE | WS_TABSTOP, 0},
};
// The control count is taken from std::size(kControls), so adding a control to the array keeps the
// template's count right.
const DLGTABLE kTemplate = {kTreeDialog, 216, 110, WS_POPUP | WS_CAPTION, u"Folders", 0, nullptr, 0, kControls,
                            static_cast<UINT>(std::size(kControls))};

// State shared between a test and the dialog procedures through g_run. Each test points g_run at
// its own TreeRun before the dialog runs and clears it afterwards; the procedures dereference
// g_run without a check.
struct TreeRun {
    // One line per notice in arrival order, compared whole against the expected vectors.
    std::vector<std::string> events;
    // When set, WM_NOTIFYFORMAT answers NFR_ANSI and the tree sends its A notices.
    bool ansi = false;
    // Made in WM_INITDIALOG and destroyed by the test once DialogBoxIndirectParamW has returned.
    HIMAGELIST images = nullptr;
    // Kept so the test can expand this node from code.
    HTREEITEM archive = nullptr;
};
TreeRun* g_run = nullptr;

// Reads a label with TVM_GETITEMW into a zeroed 64-char buffer. A null item gives "-", so the
// first selection, with no old node, logs "-" + ">" + "Reports", which is "->Reports".
std::string node_text(HWND tree, HTREEITEM item)
{
    if (!item) return "-";
    char16_t buffer[64]{};
    TVITEMW tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = buffer;
    tv.cchTextMax = 64;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return win::WideToUtf8(buffer);
}

// Appends a node last under parent, with selected image image+1 and lParam 100+image. Example:
// IR_0001 with image 2 shows image 3 when selected and carries param 102, as the first test
// checks.
HTREEITEM add(HWND tree, HTREEITEM parent, const char16_t* text, int image)
{
    TVINSERTSTRUCTW is{};
    is.hParent = parent;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    is.item.pszText = const_cast<LPWSTR>(text);
    is.item.iImage = image;
    is.item.iSelectedImage = image + 1;
    is.item.lParam = 100 + image;
    return TreeView_InsertItem(tree, &is);
}

// Fills a 12x12 square (2..14) inside each 16-pixel cell of a 64x16 bitmap; ImageList_Add splits
// it into four images by the 16-pixel width. The drawing test counts two of these colours.
HIMAGELIST make_images()
{
    // Four 16x16 images side by side: folder, open folder, image, selected image.
    const COLORREF colours[4] = {RGB(230, 180, 40), RGB(250, 210, 80), RGB(40, 120, 200), RGB(80, 160, 240)};
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 64, 16);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int i = 0; i < 4; ++i) {
        HBRUSH brush = CreateSolidBrush(colours[i]);
        RECT rc{i * 16 + 2, 2, i * 16 + 14, 14};
        FillRect(dc, &rc, brush);
        DeleteObject(brush);
    }
    // The bitmap is put back out of the memory DC before it is handed to ImageList_Add and
    // deleted, since a bitmap selected into a DC cannot be deleted.
    SelectObject(dc, old);
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24, 4, 0);
    ImageList_Add(list, bitmap, nullptr);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return list;
}

// Turns each tree notice into one log line and otherwise returns FALSE, so the tree's own handling
// goes on.
INT_PTR CALLBACK tree_proc(HWND hDlg, UINT message, WPARAM, LPARAM lParam)
{
    const HWND tree = GetDlgItem(hDlg, kTree);
    switch (message) {
    case WM_NOTIFYFORMAT:
        return Answer(hDlg, g_run->ansi ? NFR_ANSI : NFR_UNICODE);
    case WM_INITDIALOG: {
        g_run->images = make_images();
        SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(g_run->images));
        const HTREEITEM images = add(tree, TVI_ROOT, u"Images", 0);
        const HTREEITEM room1 = add(tree, images, u"Room 1", 0);
        add(tree, room1, u"IR_0001", 2);
        add(tree, images, u"Room 2", 0);
        const HTREEITEM reports = add(tree, TVI_ROOT, u"Reports", 0);
        g_run->archive = add(tree, TVI_ROOT, u"Archive", 0);
        add(tree, g_run->archive, u"2019", 0);
        // Selecting here sends SELCHANGING and SELCHANGED before "init" is logged, with action
        // TVC_UNKNOWN, giving the first three lines of every expected list.
        TreeView_SelectItem(tree, reports);  // told, as a user's choice is
        g_run->events.push_back("init");
        return TRUE;
    }
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        // hdr and nm read the same lParam; nm is only used for codes whose structure is an
        // NMTREEVIEW.
        const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(lParam);
        std::string line;
        switch (hdr->code) {
        case TVN_SELCHANGINGW:
        case TVN_SELCHANGINGA:
            // Example: Left from IR_0001 logs "SELCHANGING IR_0001>Room 1 by " followed by the
            // number of TVC_BYKEYBOARD.
            line = "SELCHANGING " + node_text(tree, nm->itemOld.hItem) + ">" + node_text(tree, nm->itemNew.hItem) +
                   " by " + std::to_string(nm->action);
            break;
        case TVN_SELCHANGEDW:
        case TVN_SELCHANGEDA:
            // By now the selection is the new node.
            line = "SELCHANGED " + node_text(tree, TreeView_GetSelection(tree));
            break;
        case TVN_ITEMEXPANDINGW:
        case TVN_ITEMEXPANDINGA:
            // Any action other than TVE_EXPAND is logged as close.
            line = "EXPANDING " + node_text(tree, nm->itemNew.hItem) + (nm->action == TVE_EXPAND ? " open" : " close");
            break;
        case TVN_ITEMEXPANDEDW:
        case TVN_ITEMEXPANDEDA:
            line = "EXPANDED " + node_text(tree, nm->itemNew.hItem);
            break;
        case TVN_KEYDOWN:
            // The key is logged in decimal: VK_LEFT gives 37 and VK_DOWN gives 40, as in the
            // expected walk.
            line = "KEYDOWN " + std::to_string(reinterpret_cast<const NMTVKEYDOWN*>(lParam)->wVKey);
            break;
        case NM_CLICK:
            // The click is told before the selection moves.
            line = "CLICK on " + node_text(tree, TreeView_GetSelection(tree));
            break;
        case TVN_BEGINLABELEDITW:
            // pszText holds the label as it is when editing starts.
            line = "BEGINEDIT " + win::WideToUtf8(reinterpret_cast<const NMTVDISPINFOW*>(lParam)->item.pszText);
            break;
        case TVN_BEGINLABELEDITA:
            line = "BEGINEDIT(A) " + std::string(reinterpret_cast<const NMTVDISPINFOA*>(lParam)->item.pszText);
            break;
        case TVN_ENDLABELEDITW: {
            const LPWSTR text = reinterpret_cast<const NMTVDISPINFOW*>(lParam)->item.pszText;
            // A null pszText means the edit was cancelled, as with Escape; an erased label arrives
            // as an empty string and logs "ENDEDIT ".
            line = "ENDEDIT " + (text ? win::WideToUtf8(text) : std::string("(cancelled)"));
            // Logged here because this case returns before the shared push_back below.
            g_run->events.push_back(line);
            // An empty name is refused.
            return Answer(hDlg, text && *text ? TRUE : FALSE);
        }
        case TVN_ENDLABELEDITA: {
            const LPSTR text = reinterpret_cast<const NMTVDISPINFOA*>(lParam)->item.pszText;
            // The 8-bit text goes through AnsiToWide and then UTF-8, so the typed é is logged as
            // the bytes C3 A9.
            line = "ENDEDIT(A) " + (text ? win::WideToUtf8(win::AnsiToWide(text)) : std::string("(cancelled)"));
            g_run->events.push_back(line);
            // Every end of an 8-bit edit is accepted, so the tree keeps the new label.
            return Answer(hDlg, TRUE);
        }
        default:
            // Codes not listed return without a log line, so they never appear in the expected
            // lists.
            return FALSE;
        }
        g_run->events.push_back(line);
        return FALSE;
    }
    default:
        return FALSE;
    }
}

// OK and Cancel are logged and end the dialog with their id as the result of
// DialogBoxIndirectParamW. Every other message goes to tree_proc.
INT_PTR CALLBACK tree_dialog_proc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        g_run->events.push_back(LOWORD(wParam) == IDOK ? "OK" : "Cancel");
        EndDialog(hDlg, LOWORD(wParam));
        return TRUE;
    }
    return tree_proc(hDlg, message, wParam, lParam);
}

// Builds the same " by <action>" suffix that tree_proc appends to SELCHANGING lines.
std::string by(UINT action) { return " by " + std::to_string(action); }

TEST(TreeViewTest, UserWalksTheTreeWithMouseAndKeysAndRenamesANode)
{
    TreeRun run;
    g_run = &run;
    std::vector<std::string> beforeEdit;
    qeltest::StrictScript script;
    script.dialog(kTreeDialog, [&](win::ui::Dialog& d) {
        // As the expected walk shows, each node on the path is opened with its +/- button and the
        // last one is clicked on its label.
        d.selectNode(kTree, {u"Images", u"Room 1", u"IR_0001"});
        d.key(kTree, VK_LEFT);  // to the parent
        d.key(kTree, VK_LEFT);  // closes it
        d.key(kTree, VK_DOWN);  // the next visible node
        EXPECT_EQ(d.editControl(kTree), nullptr);
        // The walk's events are kept and cleared here, so the rename part is compared on its own.
        beforeEdit = run.events;
        run.events.clear();
        // A click on the label of the node already selected starts a rename.
        d.selectNode(kTree, {u"Images", u"Room 2"});
        ASSERT_NE(d.editControl(kTree), nullptr);
        d.typeFocused(u"Hall");
        d.keyFocused(VK_RETURN);  // the edit's, not the dialog's
        EXPECT_TRUE(d.isOpen());
        EXPECT_EQ(d.editControl(kTree), nullptr);
        d.selectNode(kTree, {u"Images", u"Hall"});
        d.keyFocused(VK_ESCAPE);  // cancels the edit, leaves the dialog open
        EXPECT_TRUE(d.isOpen());
        d.selectNode(kTree, {u"Images", u"Hall"});
        d.keyFocused(VK_BACK);
        d.keyFocused(VK_BACK);
        d.keyFocused(VK_BACK);
        d.keyFocused(VK_BACK);
        // Four backspaces erase "Hall"; the FALSE answer keeps the old label, as the tree snapshot
        // later shows.
        d.keyFocused(VK_RETURN);  // an empty name: refused by the dialog
        // Expansion in code: told the first time only.
        const HWND tree = d.item(kTree);
        // Only this first expand logs EXPANDING and EXPANDED; the collapse and the second expand
        // add nothing to the log.
        TreeView_Expand(tree, run.archive, TVE_EXPAND);
        TreeView_Expand(tree, run.archive, TVE_COLLAPSE);
        TreeView_Expand(tree, run.archive, TVE_EXPAND);
        // A double click on a node with children opens or closes it.
        d.doubleClickNode(kTree, {u"Archive"});

        // The roots are Images, Reports and Archive. The double click selected Archive and closed
        // it again, so Hall is no longer selected.
        const std::vector<win::ui::Dialog::TreeNode> nodes = d.tree(kTree);
        ASSERT_EQ(nodes.size(), 3u);
        EXPECT_TRUE(nodes[0].expanded);
        ASSERT_EQ(nodes[0].children.size(), 2u);
        EXPECT_FALSE(nodes[0].children[0].expanded);
        EXPECT_EQ(nodes[0].children[1].text, u"Hall");
        EXPECT_FALSE(nodes[0].children[1].selected);
        EXPECT_TRUE(nodes[2].selected);
        EXPECT_EQ(nodes[0].children[0].children[0].image, 2);
        EXPECT_EQ(nodes[0].children[0].children[0].param, 102);
        EXPECT_FALSE(nodes[2].expanded);
        d.click(IDOK);
    });
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &kTemplate, nullptr, tree_dialog_proc, 0), IDOK);
    const std::vector<std::string> expectedWalk = {
        "SELCHANGING ->Reports" + by(TVC_UNKNOWN), "SELCHANGED Reports", "init",
        // Two clicks on +/- buttons and one on the label; each click is told first.
        "CLICK on Reports", "EXPANDING Images open", "EXPANDED Images",
        "CLICK on Reports", "EXPANDING Room 1 open", "EXPANDED Room 1",
        "CLICK on Reports", "SELCHANGING Reports>IR_0001" + by(TVC_BYMOUSE), "SELCHANGED IR_0001",
        "KEYDOWN 37", "SELCHANGING IR_0001>Room 1" + by(TVC_BYKEYBOARD), "SELCHANGED Room 1",
        "KEYDOWN 37", "EXPANDING Room 1 close", "EXPANDED Room 1",
        "KEYDOWN 40", "SELCHANGING Room 1>Room 2" + by(TVC_BYKEYBOARD), "SELCHANGED Room 2",
    };
    EXPECT_EQ(beforeEdit, expectedWalk);
    const std::vector<std::string> expectedEdit = {
        "CLICK on Room 2", "BEGINEDIT Room 2", "ENDEDIT Hall",
        "CLICK on Hall", "BEGINEDIT Hall", "ENDEDIT (cancelled)",
        "CLICK on Hall", "BEGINEDIT Hall", "ENDEDIT ",
        "EXPANDING Archive open", "EXPANDED Archive",
        "CLICK on Hall", "SELCHANGING Hall>Archive" + by(TVC_BYMOUSE), "SELCHANGED Archive",
        "EXPANDING Archive close", "EXPANDED Archive",
        "OK",
    };
    EXPECT_EQ(run.events, expectedEdit);
    // Destroyed only after the dialog, and so the tree using it, is gone.
    ImageList_Destroy(run.images);
    g_run = nullptr;
}

TEST(TreeViewTest, AnsiParentGetsTheEightBitNotices)
{
    TreeRun run;
    run.ansi = true;
    g_run = &run;
    qeltest::StrictScript script;
    script.dialog(kTreeDialog, [&](win::ui::Dialog& d) {
        // Reports was selected in WM_INITDIALOG, so this click starts a rename rather than a
        // selection change.
        d.selectNode(kTree, {u"Reports"});  // already selected: a rename
        d.typeFocused(u"Caf\u00e9");
        d.keyFocused(VK_RETURN);
        // Index 1 is Reports, now renamed with the non-ASCII letter passed through the 8-bit
        // notices.
        EXPECT_EQ(d.tree(kTree)[1].text, u"Caf\u00e9");
        d.click(IDCANCEL);
    });
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &kTemplate, nullptr, tree_dialog_proc, 0), IDCANCEL);
    const std::vector<std::string> expected = {
        "SELCHANGING ->Reports" + by(TVC_UNKNOWN), "SELCHANGED Reports", "init",
        "CLICK on Reports", "BEGINEDIT(A) Reports", "ENDEDIT(A) Caf\xC3\xA9", "Cancel",
    };
    EXPECT_EQ(run.events, expected);
    ImageList_Destroy(run.images);
    g_run = nullptr;
}

TEST(TreeViewTest, TreeIsDrawnWithButtonsImagesAndTheSelection)
{
    TreeRun run;
    g_run = &run;
    qeltest::StrictScript script;
    script.dialog(kTreeDialog, [&](win::ui::Dialog& d) {
        d.selectNode(kTree, {u"Images", u"Room 1", u"IR_0001"});
        qeltest::PngPixels png;
        ASSERT_TRUE(Snapshot(d.hwnd(), "tree.png", png));
        const RECT tree = RectIn(d.hwnd(), d.item(kTree));
        // Folder images, the selected node's own image and its highlighted label.
        EXPECT_GT(CountColour(png, tree, RGB(230, 180, 40)), 100);
        // This is image 3, the selected image of IR_0001 (image 2 + 1), shown because that node is
        // selected.
        EXPECT_GT(CountColour(png, tree, RGB(80, 160, 240)), 100);
        EXPECT_GT(CountColour(png, tree, GetSysColor(COLOR_HIGHLIGHT)), 100);
        d.click(IDOK);
    });
    // The result is not checked; the snapshot checks inside the script are the point of this test.
    DialogBoxIndirectParamW(nullptr, &kTemplate, nullptr, tree_dialog_proc, 0);
    ImageList_Destroy(run.images);
    g_run = nullptr;
}

}  // namespace
