// The Table Items dialog over a table's CTableItems: a tree of the categories the table
// shows, and the items of the chosen category with check boxes. The lists are edited in
// place as the user checks items; Cancel gives every item back its flag from the opening.
#include "TableItemsDlg.h"

#include <string>

#include "ItemSelection.h"
#include "win/commctrl.h"
#include "win/gdi.h"
#include "win/window.h"

namespace {

constexpr DWORD kVisible = WS_VISIBLE;

// The dialog's controls; kTableItemsTemplate hands them to DialogBoxIndirectParamW, and
// OnInitDialog replaces the texts of every control except the tree and the list with resource
// texts.
const DLGCONTROL kControls[] = {
    {IDC_TI_PARAMS_GROUP, WC_BUTTONW, 7, 6, 185, 193, u"Table Parameters", 0, kVisible | BS_GROUPBOX, 0},
    {IDC_TI_TREE, WC_TREEVIEWW, 13, 21, 174, 155, nullptr, 0, kVisible | WS_TABSTOP | WS_BORDER | 0x27u, 0},
    {IDC_TI_ITEMS_GROUP, WC_BUTTONW, 198, 6, 185, 193, u"Table Items", 0, kVisible | BS_GROUPBOX, 0},
    {IDC_TI_LIST, WC_LISTVIEWW, 203, 21, 174, 155, nullptr, 0, kVisible | WS_TABSTOP | WS_BORDER | 0xC80Du, 0},
    {IDC_TI_SELECT_ALL, WC_BUTTONW, 202, 180, 87, 15, u"Select All", 0, kVisible | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDC_TI_DESELECT_ALL, WC_BUTTONW, 291, 180, 87, 15, u"Deselect All", 0, kVisible | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {IDC_TI_KEEP_DEFAULT, WC_BUTTONW, 7, 202, 211, 9, u"&Keep Current Settings as Default", 0,
     kVisible | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
    {IDOK, WC_BUTTONW, 279, 201, 50, 14, u"OK", 0, kVisible | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, WC_BUTTONW, 333, 201, 50, 14, u"Cancel", 0, kVisible | WS_TABSTOP | BS_PUSHBUTTON, 0},
};

// Where a category's node goes among its siblings: after the first of these that exists,
// else first (or last).
struct NodeDef {
    LONG itemId;         // of the Restable or Analysis list that switches it on
    ItemCategory list;   // the list the node stands for
    // Resource text number of the node's label, loaded by AddTreeNode through LoadResText.
    UINT text;
    // Index into the tree's image list as OnInitDialog builds it, so a picture left out there
    // shifts the indexes of the pictures after it.
    int image;
    // Set for the measurement kinds, whose nodes go under the Analysis node and are not added
    // while that node is absent.
    bool underAnalysis;
    bool last;           // placed last when none of `after` exists
    // Tried in order: the node goes right after the first of these categories that already has a
    // node under the same parent.
    ItemCategory after[5];
    // How many leading entries of `after` are used; zero leaves only the first-or-last rule.
    int afterCount;
};

// For example, Area added while Spot has a node and Line has none goes after Spot, because Line is
// tried first and is not found.
const NodeDef kNodes[] = {
    {ITEM_RES_IMAGE, IC_IMAGE, 5038, 1, false, false, {}, 0},
    {ITEM_RES_OBJPARAMS, IC_OBJPARAMS, 5040, 7, false, false, {IC_IMAGE}, 1},
    {ITEM_RES_TEXTCMTS, IC_TEXTCMTS, 5039, 6, false, false, {IC_OBJPARAMS, IC_IMAGE}, 2},
    {ITEM_RES_ANALYSIS, IC_ANALYSIS, 5082, 2, false, true, {}, 0},
    // Spot is first among the kinds; alone it is first and last at once.
    {ITEM_ANA_SPOT, IC_SPOT, 5041, 3, true, false, {}, 0},
    {ITEM_ANA_LINE, IC_LINE, 5043, 4, true, false, {IC_SPOT}, 1},
    {ITEM_ANA_AREA, IC_AREA, 5042, 5, true, false, {IC_LINE, IC_SPOT}, 2},
    {ITEM_ANA_ISOTHERM, IC_ISOTHERM, 5044, 8, true, false, {IC_AREA, IC_LINE, IC_SPOT}, 3},
    {ITEM_ANA_DELTA, IC_DELTA, 5080, 9, true, false, {IC_ISOTHERM, IC_AREA, IC_LINE, IC_SPOT}, 4},
    {ITEM_ANA_FORMULA, IC_FORMULA, 5078, 10, true, false, {IC_DELTA, IC_ISOTHERM, IC_AREA, IC_LINE, IC_SPOT}, 5},
};

// Linear search by item id; a null result makes AddTreeNode and RemoveTreeNode do nothing, so list
// items without a node of their own never touch the tree.
const NodeDef* NodeOf(LONG itemId)
{
    for (const NodeDef& node : kNodes)
        if (node.itemId == itemId) return &node;
    return nullptr;
}

// The tree's pictures: picture and mask numbers of the resource library, by image index.
constexpr WORD kNodeBitmaps[][2] = {{5016, 5017}, {5008, 5009}, {5021, 5003}, {5018, 5019}, {5012, 5013}, {5004, 5005},
                                    {5020, 5002}, {5014, 5015}, {5010, 5011}, {5006, 5007}, {5070, 5072}};

// Shown by OnOK when CountSelectedRows reports zero.
constexpr char16_t kEmptyQuestion[] =
    u"No items have been selected. \nThis will remove the result table. \nAre you sure you want to do this?";
constexpr char16_t kEmptyCaption[] = u"Empty Result Table";

// The node's lParam is the CItemList pointer stored when the node was inserted; a failed lookup
// gives null, which callers treat as nothing to show.
const CItemList* NodeList(HWND tree, HTREEITEM node)
{
    TVITEMW item{};
    item.mask = TVIF_PARAM | TVIF_HANDLE;
    item.hItem = node;
    if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
    return reinterpret_cast<const CItemList*>(item.lParam);
}

// Centres on the owner's window rectangle: an owner spanning 0 to 800 and a dialog 400 wide gives
// a left edge of 200. Without an owner the dialog stays where it was created.
void CenterOverOwner(HWND dlg)
{
    RECT self{}, area{};
    GetWindowRect(dlg, &self);
    const HWND owner = GetWindow(dlg, GW_OWNER);
    if (!owner || !GetWindowRect(owner, &area)) return;
    const int w = self.right - self.left, h = self.bottom - self.top;
    SetWindowPos(dlg, nullptr, area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - h) / 2,
                 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// Used only by ShowDialog.
const DLGTABLE kTableItemsTemplate = {
    IDD_TABLE_ITEMS, 390, 222, 0x80C800C8u, u"", 0, u"MS Shell Dlg", 8, kControls,
    static_cast<UINT>(sizeof(kControls) / sizeof(kControls[0]))};

// Modal: returns the value passed to EndDialog, IDOK or IDCANCEL, once the dialog closes; `this`
// travels as the init parameter to WM_INITDIALOG.
INT_PTR CTableItems::ShowDialog(HWND owner)
{
    return DialogBoxIndirectParamW(nullptr, &kTableItemsTemplate, owner, &CTableItems::DialogProc,
                                   reinterpret_cast<LPARAM>(this));
}

INT_PTR CTableItems::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Before WM_INITDIALOG nothing is stored yet, so self is null and those messages fall through
    // to the check below.
    auto* self = reinterpret_cast<CTableItems*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<CTableItems*>(lParam);
        // Stored before OnInitDialog runs, because selecting the root there sends TVN_SELCHANGED
        // back through this procedure.
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        self->OnInitDialog(hwnd);
        return TRUE;
    }
    // ForgetDialog clears dlg_, so messages arriving after OK or Cancel, WM_DESTROY included, no
    // longer reach the object.
    if (!self || self->dlg_ != hwnd) return FALSE;
    switch (message) {
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header) return FALSE;
        if (header->idFrom == IDC_TI_TREE && header->code == TVN_SELCHANGEDW) self->OnTreeSelection();
        else if (header->idFrom == IDC_TI_LIST && header->code == LVN_ITEMCHANGED && !self->filling_)
            self->OnListChecks();
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_TI_SELECT_ALL:
        case IDC_TI_DESELECT_ALL:
            // Only a click runs CheckAll; other notifications from these buttons are left to the
            // default handling.
            if (HIWORD(wParam) != BN_CLICKED) return FALSE;
            self->CheckAll(LOWORD(wParam) == IDC_TI_SELECT_ALL);
            return TRUE;
        case IDOK:
            // A false OnOK, the user declining to empty the table, keeps the dialog open.
            if (self->OnOK()) EndDialog(hwnd, IDOK);
            return TRUE;
        case IDCANCEL:
            self->OnCancel();
            EndDialog(hwnd, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_DESTROY:
        // However the dialog goes, the image list goes with it.
        self->ForgetDialog();
        return FALSE;
    default:
        return FALSE;
    }
}

void CTableItems::OnInitDialog(HWND hwnd)
{
    // The handles come first: AddTreeNode, FindNode and FillItemList all depend on tree_ and
    // list_.
    dlg_ = hwnd;
    tree_ = GetDlgItem(hwnd, IDC_TI_TREE);
    list_ = GetDlgItem(hwnd, IDC_TI_LIST);
    filling_ = false;
    CenterOverOwner(hwnd);
    SetWindowTextW(hwnd, LoadResText(resLib_, 5065).c_str());
    const std::pair<int, UINT> texts[] = {{IDC_TI_PARAMS_GROUP, 5142}, {IDC_TI_ITEMS_GROUP, 5143},
                                          {IDC_TI_SELECT_ALL, 5144},   {IDC_TI_DESELECT_ALL, 5145},
                                          {IDC_TI_KEEP_DEFAULT, 5146}, {IDOK, 576},
                                          {IDCANCEL, 577}};
    for (const auto& [control, text] : texts) SetDlgItemTextW(hwnd, control, LoadResText(resLib_, text).c_str());

    // The check-box style supplies state image 1 for unchecked and 2 for checked, the values
    // FillItemList and OnListChecks use.
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    RECT client{};
    GetClientRect(list_, &client);
    char16_t columnName[] = u"Value name";
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    // A single column, 20 units narrower than the list's client area.
    column.cx = client.right - client.left - 20;
    column.pszText = columnName;
    SendMessageW(list_, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));

    // 15 by 15 pictures with masks; room for 11, one for each kNodeBitmaps entry.
    images_ = ImageList_Create(15, 15, ILC_COLOR24 | ILC_MASK, 11, 0);
    for (const auto& [imageId, maskId] : kNodeBitmaps) {
        // A picture the library lacks is left out; the ones after it move up.
        const HBITMAP image = LoadBitmapW(resLib_, MAKEINTRESOURCEW(imageId));
        const HBITMAP mask = LoadBitmapW(resLib_, MAKEINTRESOURCEW(maskId));
        if (image && mask) ImageList_Add(images_, image, mask);
        if (image) DeleteObject(image);
        if (mask) DeleteObject(mask);
    }
    SendMessageW(tree_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images_));

    // The root node stands for the Restable list (lParam = &restable) and always uses image 0.
    std::u16string rootText = LoadResText(resLib_, 5000);
    TVINSERTSTRUCTW insert{};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.pszText = rootText.data();
    insert.item.iImage = insert.item.iSelectedImage = 0;
    insert.item.lParam = reinterpret_cast<LPARAM>(&restable);
    const HTREEITEM root = TreeView_InsertItem(tree_, &insert);
    // Each selected Restable item with a NodeDef gets its node; Analysis brings its selected kinds
    // along inside AddTreeNode.
    for (const CItem& item : restable.Items())
        if (item.selected) AddTreeNode(item.itemId);
    TreeView_Expand(tree_, root, TVE_EXPAND);
    for (HTREEITEM child = TreeView_GetChild(tree_, root); child; child = TreeView_GetNextSibling(tree_, child))
        TreeView_Expand(tree_, child, TVE_EXPAND);
    // The selection change fills the item list through OnTreeSelection, so the Restable items are
    // shown first.
    TreeView_SelectItem(tree_, root);

    // Taken after the tree is built, one flag per item in list order; OnCancel restores by the
    // same index.
    for (int c = 0; c < IC_COUNT; ++c) {
        std::vector<LONG>& snapshot = snapshots_[static_cast<size_t>(c)];
        snapshot.clear();
        for (const CItem& item : List(static_cast<ItemCategory>(c)).Items()) snapshot.push_back(item.selected);
    }
}

HTREEITEM CTableItems::FindNode(HTREEITEM start, const CItemList* list) const
{
    // Every node below the start, however deep: a category's node must be found wherever
    // it sits, or the tree would get a second one.
    if (!tree_ || !start) return nullptr;
    // Depth-first; the start node itself is never compared, only what lies below it.
    for (HTREEITEM child = TreeView_GetChild(tree_, start); child; child = TreeView_GetNextSibling(tree_, child)) {
        if (NodeList(tree_, child) == list) return child;
        if (HTREEITEM below = FindNode(child, list)) return below;
    }
    return nullptr;
}

void CTableItems::AddTreeNode(LONG itemId)
{
    const NodeDef* def = NodeOf(itemId);
    if (!tree_ || !def) return;
    const HTREEITEM root = TreeView_GetRoot(tree_);
    CItemList& list = List(def->list);
    // A category that already has a node anywhere in the tree is not added twice.
    if (!root || FindNode(root, &list)) return;
    const HTREEITEM parent = def->underAnalysis ? FindNode(root, &analysis) : root;
    if (!parent) return;
    // Without a listed sibling, Analysis goes last and every other node goes first.
    HTREEITEM after = def->last ? TVI_LAST : TVI_FIRST;
    for (int i = 0; i < def->afterCount; ++i)
        if (HTREEITEM sibling = FindNode(parent, &List(def->after[i]))) {
            after = sibling;
            break;
        }
    std::u16string text = LoadResText(resLib_, def->text);
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.pszText = text.data();
    insert.item.iImage = insert.item.iSelectedImage = def->image;
    insert.item.lParam = reinterpret_cast<LPARAM>(&list);
    const HTREEITEM node = TreeView_InsertItem(tree_, &insert);
    // Adding the Analysis node also adds a node for every kind that is switched on, each placed by
    // its own `after` list.
    if (node && itemId == ITEM_RES_ANALYSIS) {
        // The measurements come with the kinds that are switched on.
        for (const CItem& kind : analysis.Items()) {
            if (kind.selected) {
                AddTreeNode(kind.itemId);
            } else if (const NodeDef* kindDef = NodeOf(kind.itemId)) {
                if (HTREEITEM stale = FindNode(node, &List(kindDef->list)))
                    SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(stale));
            }
        }
        TreeView_Expand(tree_, node, TVE_EXPAND);
    }
    // Repaints the whole tree after the insert.
    InvalidateRect(tree_, nullptr, TRUE);
}

void CTableItems::RemoveTreeNode(LONG itemId)
{
    const NodeDef* def = NodeOf(itemId);
    if (!tree_ || !def) return;
    // Searches only below the selected node, or below the root when nothing is selected; deleting
    // a node takes the nodes under it too, so removing Analysis removes its kinds.
    HTREEITEM start = TreeView_GetSelection(tree_);
    if (!start) start = TreeView_GetRoot(tree_);
    if (HTREEITEM node = FindNode(start, &List(def->list)))
        SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(node));
}

void CTableItems::FillItemList()
{
    // Deleting and inserting rows raises LVN_ITEMCHANGED; the flag keeps those notifications from
    // being read back as checks.
    filling_ = true;
    SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
    const HTREEITEM node = TreeView_GetSelection(tree_);
    if (const CItemList* list = node ? NodeList(tree_, node) : nullptr) {
        int row = 0;
        // One row per item in list order, so row n is item n, which OnListChecks relies on.
        for (const CItem& item : list->Items()) {
            std::u16string name = item.name;
            LVITEMW lvi{};
            lvi.mask = LVIF_TEXT | LVIF_STATE;
            lvi.iItem = row++;
            lvi.pszText = name.data();
            lvi.state = INDEXTOSTATEIMAGEMASK(item.selected ? 2 : 1);
            lvi.stateMask = LVIS_STATEIMAGEMASK;
            SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&lvi));
        }
    }
    filling_ = false;
}

void CTableItems::OnTreeSelection() { FillItemList(); }

// Copies every row's check state into the list of the selected node, then brings the tree in line
// with Restable or Analysis when one of those is shown.
void CTableItems::OnListChecks()
{
    const HTREEITEM node = TreeView_GetSelection(tree_);
    const CItemList* shown = node ? NodeList(tree_, node) : nullptr;
    if (!shown) return;
    // NodeList yields only pointers this object stored, to its own lists, so writing through it
    // edits the table's selection in place.
    CItemList& list = const_cast<CItemList&>(*shown);
    const int rows = static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
    // Bounded by both counts, so rows and items that do not match up are left alone.
    for (int row = 0; row < rows && row < list.Count(); ++row) {
        const UINT state = static_cast<UINT>(SendMessageW(list_, LVM_GETITEMSTATE, static_cast<WPARAM>(row),
                                                          LVIS_STATEIMAGEMASK));
        list.ItemAt(row)->selected = (state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2) ? 1 : 0;
    }
    // Only these two lists switch category nodes; items of the other lists have no NodeDef and are
    // skipped by AddTreeNode and RemoveTreeNode.
    if (&list == &restable || &list == &analysis) {
        for (const CItem& item : list.Items()) {
            if (item.selected) AddTreeNode(item.itemId);
            else RemoveTreeNode(item.itemId);
        }
    }
}

void CTableItems::CheckAll(bool check)
{
    // The rows change one by one; the lists and the tree follow once, when all have.
    filling_ = true;
    const int rows = static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) {
        LVITEMW lvi{};
        lvi.state = INDEXTOSTATEIMAGEMASK(check ? 2 : 1);
        lvi.stateMask = LVIS_STATEIMAGEMASK;
        SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&lvi));
    }
    filling_ = false;
    // One read of all rows replaces the per-row notifications suppressed above.
    OnListChecks();
}

bool CTableItems::OnOK()
{
    // Defaults are written only when something is selected and the box is checked; an empty
    // selection needs a Yes before the dialog closes.
    if (CountSelectedRows() != 0) {
        if (IsDlgButtonChecked(dlg_, IDC_TI_KEEP_DEFAULT) == BST_CHECKED) {
            // A key that cannot be written leaves the defaults as they were; the table
            // takes the selection all the same.
            const ItemCategory order[] = {IC_RESTABLE, IC_IMAGE, IC_OBJPARAMS, IC_SPOT,    IC_LINE,    IC_AREA,
                                          IC_ISOTHERM, IC_TEXTCMTS, IC_DELTA,  IC_FORMULA, IC_ANALYSIS};
            for (ItemCategory category : order) WriteDefaults(List(category), CategoryName(category));
        }
    } else if (MessageBoxW(dlg_, kEmptyQuestion, kEmptyCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return false;
    }
    // Frees the image list before EndDialog; the WM_DESTROY that follows finds dlg_ cleared and
    // does nothing more.
    ForgetDialog();
    return true;
}

void CTableItems::OnCancel()
{
    // Each item gets back the flag it had when the dialog opened; items beyond the snapshot keep
    // their current flag.
    for (int c = 0; c < IC_COUNT; ++c) {
        CItemList& list = List(static_cast<ItemCategory>(c));
        const std::vector<LONG>& snapshot = snapshots_[static_cast<size_t>(c)];
        for (int i = 0; i < list.Count() && i < static_cast<int>(snapshot.size()); ++i)
            list.ItemAt(i)->selected = snapshot[static_cast<size_t>(i)];
    }
    ForgetDialog();
}

void CTableItems::ForgetDialog()
{
    // Detaches the image list from the tree before destroying it; IsWindow guards the case where
    // the tree is already gone.
    if (tree_ && IsWindow(tree_)) SendMessageW(tree_, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
    if (images_) ImageList_Destroy(images_);
    images_ = nullptr;
    // With the handles cleared, DialogProc ignores any further messages and a second call has
    // nothing left to free.
    dlg_ = tree_ = list_ = nullptr;
    filling_ = false;
}
