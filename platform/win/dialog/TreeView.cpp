// The tree view: nodes with texts, images and item data, expansion, the selection, keys,
// label editing and the platform's notifications (see win/commctrl.h for which change
// tells what).
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "DialogLayer.h"
#include "win/text.h"

// A tree node. An HTREEITEM is a pointer to one of these, state holds the TVIS_ bits, and kids is
// kept in display order.
struct _TREEITEM {
    std::u16string text;
    int image = 0;
    int selectedImage = 0;
    int children = 0;  // cChildren given by the code: a button without nodes below
    LPARAM param = 0;
    UINT state = 0;
    _TREEITEM* parent = nullptr;
    std::vector<_TREEITEM*> kids;
};

namespace win::dlg {

namespace {

using Node = _TREEITEM;

// The width in pixels of one level of indentation, which is also the button column to the left of
// a node's image. TVM_GETINDENT reports it.
constexpr int kIndent = 19;

// Per-window state, created at WM_NCCREATE and deleted at WM_NCDESTROY. nodes owns every node,
// while roots, kids, selected, pressed and editing hold only raw pointers into it.
struct TreeData {
    HFONT font = nullptr;
    std::map<Node*, std::unique_ptr<Node>> nodes;  // every live node: handles are checked here
    std::vector<Node*> roots;
    Node* selected = nullptr;
    HIMAGELIST images = nullptr;
    // This is a row index into visible(), not a pixel offset.
    int top = 0;  // the first visible row shown
    bool focused = false;
    bool ansi = false;
    // The node, hit flags and selection state at mouse-down, which the button-up handler acts on.
    Node* pressed = nullptr;
    UINT pressedFlags = 0;
    bool wasSelected = false;
    bool afterDouble = false;  // the release that ends a double click is no click
    // The node under label edit and its edit window. They are set together and cleared together.
    Node* editing = nullptr;
    HWND edit = nullptr;
};

DWORD style_of(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

// A handle is accepted only when it is a key in nodes, so stale or foreign handles map to null
// instead of being dereferenced.
Node* live(const TreeData& data, HTREEITEM item)
{
    return item && data.nodes.count(item) ? item : nullptr;
}

std::vector<Node*>& siblings(TreeData& data, Node* node) { return node->parent ? node->parent->kids : data.roots; }

// A node counts as having children when it has real kids or when the code has declared cChildren
// above zero, and either one gives it a button.
bool has_children(const Node* node) { return !node->kids.empty() || node->children > 0; }

int level(const Node* node)
{
    int n = 0;
    for (const Node* p = node->parent; p; p = p->parent) ++n;
    return n;
}

// This walks depth first and descends only into expanded nodes, so a node's position in the result
// is its row number. For example, an expanded A with A1 and A2, followed by B, gives A, A1, A2, B.
void visible_rows(const std::vector<Node*>& list, std::vector<Node*>& out)
{
    for (Node* node : list) {
        out.push_back(node);
        if (node->state & TVIS_EXPANDED) visible_rows(node->kids, out);
    }
}

std::vector<Node*> visible(const TreeData& data)
{
    std::vector<Node*> out;
    visible_rows(data.roots, out);
    return out;
}

// The row is the font height plus 3, or the image height plus 2 when that is taller: a 13-pixel
// font with 16-pixel icons gives 18.
int row_height(HWND hwnd, const TreeData& data)
{
    int h = font_height(hwnd) + 3;
    int cx = 0, cy = 0;
    if (data.images && ImageList_GetIconSize(data.images, &cx, &cy)) h = std::max(h, cy + 2);
    return h;
}

// Where the node's parts sit on its row: the button's column, the image, the label.
int text_left(HWND hwnd, const TreeData& data, const Node* node)
{
    const bool atRoot = (style_of(hwnd) & TVS_LINESATROOT) != 0;
    // For example, a level-1 node under TVS_LINESATROOT starts its image at (1+1)*19+2 = 40, and
    // with 16-pixel icons its text starts at 40+16+3 = 59.
    int x = (level(node) + (atRoot ? 1 : 0)) * kIndent + 2;
    int cx = 0, cy = 0;
    if (data.images && ImageList_GetIconSize(data.images, &cx, &cy)) x += cx + 3;
    return x;
}

// This is the same x as text_left without the image width. Without an image list the two are equal
// and there is no icon zone.
int image_left(HWND hwnd, const Node* node)
{
    const bool atRoot = (style_of(hwnd) & TVS_LINESATROOT) != 0;
    return (level(node) + (atRoot ? 1 : 0)) * kIndent + 2;
}

// The text is measured with the control's font on the screen DC, plus 6 pixels, because paint
// draws the text 3 pixels inside the label.
int label_width(HWND hwnd, const Node* node)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, control_font(hwnd));
    SIZE size{};
    GetTextExtentPoint32W(dc, node->text.c_str(), static_cast<int>(node->text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size.cx + 6;
}

// The row's rectangle (whole width) or its label's; false when the node is not shown.
bool item_rect(HWND hwnd, const TreeData& data, const Node* node, bool labelOnly, RECT& out)
{
    const std::vector<Node*> rows = visible(data);
    const auto it = std::find(rows.begin(), rows.end(), node);
    if (it == rows.end()) return false;
    const int h = row_height(hwnd, data);
    // y is relative to the first shown row and is negative for rows scrolled above it: row 5 with
    // top 2 and height 16 gives 48.
    const int y = (static_cast<int>(it - rows.begin()) - data.top) * h;
    RECT client;
    GetClientRect(hwnd, &client);
    if (labelOnly) {
        const int x = text_left(hwnd, data, node);
        out = RECT{x, y, x + label_width(hwnd, node), y + h};
    } else {
        out = RECT{0, y, client.right, y + h};
    }
    return true;
}

Node* hit(HWND hwnd, const TreeData& data, POINT at, UINT& flags)
{
    flags = TVHT_NOWHERE;
    if (at.y < 0) return nullptr;
    const std::vector<Node*> rows = visible(data);
    // For example, y 40 with row height 16 and top 3 gives row index 5.
    const int index = data.top + at.y / row_height(hwnd, data);
    if (index < 0 || index >= static_cast<int>(rows.size())) return nullptr;
    Node* node = rows[static_cast<size_t>(index)];
    const int imageX = image_left(hwnd, node);
    const int textX = text_left(hwnd, data, node);
    // The button zone exists only where paint draws a button, that is for non-root nodes or for
    // any node under TVS_LINESATROOT.
    const bool buttons = (style_of(hwnd) & TVS_HASBUTTONS) && (node->parent || (style_of(hwnd) & TVS_LINESATROOT));
    // The zones are tested in order (label, icon, button, indent), and anything past the label
    // counts as ONITEMRIGHT.
    if (at.x >= textX && at.x < textX + label_width(hwnd, node)) flags = TVHT_ONITEMLABEL;
    else if (at.x >= imageX && at.x < textX) flags = TVHT_ONITEMICON;
    else if (buttons && has_children(node) && at.x >= imageX - kIndent && at.x < imageX) flags = TVHT_ONITEMBUTTON;
    else if (at.x < imageX) flags = TVHT_ONITEMINDENT;
    else flags = TVHT_ONITEMRIGHT;
    return node;
}

// This carries only the handle, state and param. A null node gives a zeroed item, such as itemOld
// for a first selection.
TVITEMW item_of(const Node* node)
{
    TVITEMW item{};
    if (!node) return item;
    item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    item.hItem = const_cast<Node*>(node);
    item.state = node->state;
    item.stateMask = 0xFFFF;
    item.lParam = node->param;
    return item;
}

// NMTREEVIEW in the parent's form: only the code differs, no text is carried.
LRESULT notify_tree(HWND hwnd, const TreeData& data, UINT wide, UINT ansi, UINT action, const Node* oldNode,
                    const Node* newNode)
{
    NMTREEVIEWW nm{};
    nm.action = action;
    nm.itemOld = item_of(oldNode);
    nm.itemNew = item_of(newNode);
    // Only the code follows the parent's format. The structure stays wide because it carries no
    // text.
    return notify(hwnd, nm.hdr, data.ansi ? ansi : wide);
}

// This is declared ahead because select, which comes first, calls it.
void ensure_visible(HWND hwnd, TreeData& data, Node* node);

// Expands or collapses with the notices; a user's change always tells, a change made in
// code only the first time a node opens.
bool expand(HWND hwnd, TreeData& data, Node* node, UINT code, bool user)
{
    if (!node) return false;
    const bool open = (node->state & TVIS_EXPANDED) != 0;
    bool want = open;
    // The low two bits pick the action. Any other value leaves want equal to open, so nothing
    // happens.
    if ((code & 3) == TVE_EXPAND) want = true;
    else if ((code & 3) == TVE_COLLAPSE) want = false;
    else if ((code & 3) == TVE_TOGGLE) want = !open;
    if (want == open) return false;
    // A node with no children can never open, though closing is always allowed.
    if (want && !has_children(node)) return false;
    const bool tell = user || (want && !(node->state & TVIS_EXPANDEDONCE));
    const UINT action = want ? TVE_EXPAND : TVE_COLLAPSE;
    // A non-zero reply to ITEMEXPANDING vetoes the change.
    if (tell && notify_tree(hwnd, data, TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDINGA, action, nullptr, node)) return false;
    // The handler may have destroyed the window or deleted the node, so both are checked again
    // before the state changes.
    if (!IsWindow(hwnd) || !live(data, node)) return false;
    // EXPANDEDONCE stays set after a collapse, so later openings made in code send no notices.
    if (want) node->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    else node->state &= ~TVIS_EXPANDED;
    InvalidateRect(hwnd, nullptr, TRUE);
    if (tell) notify_tree(hwnd, data, TVN_ITEMEXPANDEDW, TVN_ITEMEXPANDEDA, action, nullptr, node);
    return true;
}

bool select(HWND hwnd, TreeData& data, Node* node, UINT action)
{
    // Selecting the current node again sends no notices and only scrolls it into view.
    if (node == data.selected) {
        if (node) ensure_visible(hwnd, data, node);
        return true;
    }
    // A non-zero reply to SELCHANGING vetoes the change. A null node is allowed and clears the
    // selection.
    if (notify_tree(hwnd, data, TVN_SELCHANGINGW, TVN_SELCHANGINGA, action, data.selected, node)) return false;
    if (!IsWindow(hwnd) || (node && !live(data, node))) return false;
    Node* old = data.selected;
    if (old) old->state &= ~TVIS_SELECTED;
    data.selected = node;
    if (node) node->state |= TVIS_SELECTED;
    InvalidateRect(hwnd, nullptr, TRUE);
    notify_tree(hwnd, data, TVN_SELCHANGEDW, TVN_SELCHANGEDA, action, old, node);
    // The node is scrolled into view only after SELCHANGED, and only if the handler left it alive.
    if (node && IsWindow(hwnd) && live(data, node)) ensure_visible(hwnd, data, node);
    return true;
}

void ensure_visible(HWND hwnd, TreeData& data, Node* node)
{
    std::vector<Node*> chain;
    for (Node* p = node->parent; p; p = p->parent) chain.push_back(p);
    // Collapsed ancestors are opened from the root down, as changes made in code. If one of them
    // is vetoed, the node stays hidden and the function returns below.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (!((*it)->state & TVIS_EXPANDED)) expand(hwnd, data, *it, TVE_EXPAND, false);
    const std::vector<Node*> rows = visible(data);
    const auto at = std::find(rows.begin(), rows.end(), node);
    if (at == rows.end()) return;
    const int index = static_cast<int>(at - rows.begin());
    RECT client;
    GetClientRect(hwnd, &client);
    const int perPage = std::max(1, static_cast<int>(client.bottom) / row_height(hwnd, data));
    // top moves as little as possible, and nothing is repainted here: index 14 with 10 rows per
    // page and top 0 makes top 5.
    if (index < data.top) data.top = index;
    else if (index >= data.top + perPage) data.top = index - perPage + 1;
}

void delete_node(HWND hwnd, TreeData& data, Node* node)
{
    // The notice goes out while the node is still linked and alive. Children are then deleted last
    // to first, each with its own notice.
    notify_tree(hwnd, data, TVN_DELETEITEMW, TVN_DELETEITEMA, TVC_UNKNOWN, node, nullptr);
    while (!node->kids.empty()) delete_node(hwnd, data, node->kids.back());
    // An edit on the deleted node is cancelled, so its text is never applied.
    if (data.editing == node) end_label_edit(data.edit, false);
    auto& list = siblings(data, node);
    list.erase(std::remove(list.begin(), list.end(), node), list.end());
    // A deleted selection is cleared with no SELCHANGING or SELCHANGED notice.
    if (data.selected == node) data.selected = nullptr;
    if (data.pressed == node) data.pressed = nullptr;
    // Erasing from the map destroys the node, after which live() rejects its handle.
    data.nodes.erase(node);
}

Node* insert(TreeData& data, const TVINSERTSTRUCTW& is)
{
    Node* parent = nullptr;
    // A missing handle or TVI_ROOT means a root node. A parent that is not live makes the insert
    // fail.
    if (is.hParent && is.hParent != TVI_ROOT) {
        parent = live(data, is.hParent);
        if (!parent) return nullptr;
    }
    auto node = std::make_unique<Node>();
    const TVITEMW& item = is.item;
    if ((item.mask & TVIF_TEXT) && item.pszText) node->text = item.pszText;
    if (item.mask & TVIF_IMAGE) node->image = item.iImage;
    if (item.mask & TVIF_SELECTEDIMAGE) node->selectedImage = item.iSelectedImage;
    if (item.mask & TVIF_PARAM) node->param = item.lParam;
    if (item.mask & TVIF_CHILDREN) node->children = item.cChildren;
    // TVIS_SELECTED is stripped, because the selection only changes through select.
    if (item.mask & TVIF_STATE) node->state = item.state & item.stateMask & ~TVIS_SELECTED;
    node->parent = parent;
    std::vector<Node*>& list = parent ? parent->kids : data.roots;
    auto at = list.end();
    if (is.hInsertAfter == TVI_FIRST) {
        at = list.begin();
    } else if (is.hInsertAfter == TVI_SORT) {
        // A sorted insert goes before the first sibling whose text compares greater ignoring case,
        // so equal texts go after the existing ones. Inserting "C" among "b" and "d" lands between
        // them.
        at = std::find_if(list.begin(), list.end(),
                          [&](const Node* n) { return WideCompareNoCase(n->text, node->text) > 0; });
    } else if (is.hInsertAfter && is.hInsertAfter != TVI_LAST) {
        // An unknown sibling, like TVI_LAST, leaves the insert at the end.
        const auto after = std::find(list.begin(), list.end(), is.hInsertAfter);
        if (after != list.end()) at = after + 1;
    }
    Node* raw = node.get();
    list.insert(at, raw);
    data.nodes.emplace(raw, std::move(node));
    return raw;
}

// The text is truncated to cchTextMax-1 units and always terminated. A null or empty buffer is
// left untouched.
void get_text(const Node* node, TVITEMW& item)
{
    if (!item.pszText || item.cchTextMax <= 0) return;
    const size_t n = std::min<size_t>(node->text.size(), static_cast<size_t>(item.cchTextMax) - 1);
    std::copy_n(node->text.data(), n, item.pszText);
    item.pszText[n] = 0;
}

void begin_edit(HWND hwnd, TreeData& data, Node* node);

void end_edit(HWND hwnd, TreeData& data, bool commit)
{
    Node* node = data.editing;
    const HWND edit = data.edit;
    if (!node || !edit) return;
    // The text is read and both fields are cleared before notifying, so a nested end from the
    // handler or the edit's callback finds nothing to end.
    const std::u16string text = window_text(edit);
    const bool hadFocus = GetFocus() == edit;
    data.editing = nullptr;
    data.edit = nullptr;
    const LRESULT keep = notify_label_edit<NMTVDISPINFOA, NMTVDISPINFOW>(
        hwnd, data.ansi, TVN_ENDLABELEDITA, TVN_ENDLABELEDITW, text,
        commit ? LabelNotice::End : LabelNotice::EndCancelled, [&](auto& item) {
            item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_TEXT;
            item.hItem = node;
            item.lParam = node->param;
        });
    // The new text is applied only on a commit that the parent's reply accepts, and only if the
    // node is still alive.
    close_label_edit(hwnd, edit, hadFocus, [&] {
        if (commit && keep && live(data, node)) node->text = text;
    });
}

void begin_edit(HWND hwnd, TreeData& data, Node* node)
{
    // An edit already in progress is committed before the new one starts.
    if (data.editing) end_edit(hwnd, data, true);
    if (!node || !live(data, node)) return;
    // The node is selected first, and the parent can still refuse the edit with a non-zero
    // BEGINLABELEDIT reply.
    select(hwnd, data, node, TVC_UNKNOWN);
    const LRESULT refuse = notify_label_edit<NMTVDISPINFOA, NMTVDISPINFOW>(
        hwnd, data.ansi, TVN_BEGINLABELEDITA, TVN_BEGINLABELEDITW, node->text, LabelNotice::Begin, [&](auto& item) {
            item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_TEXT | TVIF_STATE;
            item.hItem = node;
            item.state = node->state;
            item.lParam = node->param;
        });
    if (refuse || !IsWindow(hwnd) || !live(data, node)) return;
    RECT rc{};
    if (!item_rect(hwnd, data, node, true, rc)) return;
    RECT client;
    GetClientRect(hwnd, &client);
    // The box is at least 40 pixels wider than the label, or 120 pixels from its left edge when
    // the client allows: a label from 30 to 80 in a 200-wide client gives a right edge of 150.
    rc.right = std::max<int>(rc.right + 40, std::min<int>(client.right, rc.left + 120));
    data.editing = node;
    // The callback looks the data up again through hwnd, because the tree may be gone by the time
    // the edit ends.
    data.edit = begin_label_edit(hwnd, rc, node->text, [hwnd](bool commit) {
        if (TreeData* d = control_data<TreeData>(hwnd)) end_edit(hwnd, *d, commit);
    });
    // If no edit window was made, editing is cleared as well, so the two stay paired.
    if (!data.edit) data.editing = nullptr;
}

void paint(HWND hwnd, TreeData& data)
{
    PaintDc paint(hwnd);
    const RECT client = paint.client();
    const DWORD style = style_of(hwnd);
    // A disabled tree gets the button-face background, and WM_ERASEBKGND is skipped, so this fill
    // is the only erase.
    fill(paint.dc(), client, (style & WS_DISABLED) ? GetSysColor(COLOR_BTNFACE) : GetSysColor(COLOR_WINDOW));
    const std::vector<Node*> rows = visible(data);
    const int h = row_height(hwnd, data);
    const bool showSelection = data.focused || (style & TVS_SHOWSELALWAYS);
    int iconW = 0, iconH = 0;
    if (data.images) ImageList_GetIconSize(data.images, &iconW, &iconH);
    // Rows are drawn from top until one starts below the client area.
    for (int i = std::max(data.top, 0); i < static_cast<int>(rows.size()); ++i) {
        const int y = (i - data.top) * h;
        if (y >= client.bottom) break;
        const Node* node = rows[static_cast<size_t>(i)];
        const int imageX = image_left(hwnd, node);
        // This draws a short horizontal stub from the middle of the button column to the image.
        if ((style & TVS_HASLINES) && (node->parent || (style & TVS_LINESATROOT))) {
            const int mid = y + h / 2;
            fill(paint.dc(), RECT{imageX - kIndent / 2, mid, imageX, mid + 1}, GetSysColor(COLOR_BTNSHADOW));
        }
        if ((style & TVS_HASBUTTONS) && has_children(node) && (node->parent || (style & TVS_LINESATROOT))) {
            const int cx = imageX - kIndent / 2, cy = y + h / 2;
            // This is a 9 by 9 box centred in the button column. It always has a minus bar, and
            // the vertical bar that turns it into a plus is added only while the node is
            // collapsed.
            const RECT box{cx - 4, cy - 4, cx + 5, cy + 5};
            fill(paint.dc(), box, GetSysColor(COLOR_WINDOW));
            frame(paint.dc(), box, GetSysColor(COLOR_BTNSHADOW));
            fill(paint.dc(), RECT{cx - 2, cy, cx + 3, cy + 1}, GetSysColor(COLOR_WINDOWTEXT));
            if (!(node->state & TVIS_EXPANDED)) fill(paint.dc(), RECT{cx, cy - 2, cx + 1, cy + 3}, GetSysColor(COLOR_WINDOWTEXT));
        }
        const bool selected = node == data.selected;
        if (data.images)
            ImageList_Draw(data.images, selected ? node->selectedImage : node->image, paint.dc(), imageX,
                           y + (h - iconH) / 2, ILD_NORMAL);
        // The label under edit is left undrawn because the edit box covers it.
        if (node == data.editing) continue;
        const int textX = text_left(hwnd, data, node);
        RECT label{textX, y, textX + label_width(hwnd, node), y + h};
        COLORREF colour = GetSysColor(COLOR_WINDOWTEXT);
        if (selected && showSelection) {
            // The selection is shown in the highlight colour while the tree has focus, and as a
            // grey button face when it does not but TVS_SHOWSELALWAYS is set.
            fill(paint.dc(), label, data.focused ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE));
            if (data.focused) colour = GetSysColor(COLOR_HIGHLIGHTTEXT);
        }
        RECT text = label;
        text.left += 3;
        draw_text(paint.dc(), node->text, text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, colour);
    }
    if ((style & WS_BORDER) || (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE))
        frame(paint.dc(), client, RGB(130, 135, 144));
}

Node* next_visible(const TreeData& data, Node* node, int step)
{
    const std::vector<Node*> rows = visible(data);
    const auto it = std::find(rows.begin(), rows.end(), node);
    // A node that is not shown falls back to the first row, or null when there are no rows. A step
    // past either end also gives null.
    if (it == rows.end()) return rows.empty() ? nullptr : rows.front();
    const long index = static_cast<long>(it - rows.begin()) + step;
    return index < 0 || index >= static_cast<long>(rows.size()) ? nullptr : rows[static_cast<size_t>(index)];
}

}  // namespace

LRESULT CALLBACK treeview_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    TreeData* data = control_data<TreeData>(hwnd);
    switch (message) {
    case WM_NCCREATE:
        // The data is created before any other message, and messages before that or after
        // WM_NCDESTROY fall through to the default procedure.
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(new TreeData()));
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_NCDESTROY:
        delete data;
        SetWindowLongPtrW(hwnd, 0, 0);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    default:
        break;
    }
    if (!data) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        // The parent's format decides every notification code, and it is asked again on
        // NF_REQUERY.
        data->ansi = ansi_parent(hwnd);
        return 0;
    case WM_NOTIFYFORMAT:
        if (lParam == NF_REQUERY) data->ansi = ansi_parent(hwnd);
        return data->ansi ? NFR_ANSI : NFR_UNICODE;
    case WM_SETFONT:
        data->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(data->font);
    case WM_GETDLGCODE:
        // The tree takes arrows and characters so the dialog does not use them for navigation.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case TVM_INSERTITEMW: {
        const auto* is = reinterpret_cast<const TVINSERTSTRUCTW*>(lParam);
        if (!is) return 0;
        Node* node = insert(*data, *is);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(node);
    }
    case TVM_DELETEITEM: {
        const auto item = reinterpret_cast<HTREEITEM>(lParam);
        // A null handle or TVI_ROOT deletes everything, last root first, with a notice for each
        // node.
        if (!item || item == TVI_ROOT) {
            while (!data->roots.empty()) delete_node(hwnd, *data, data->roots.back());
            data->top = 0;
        } else if (Node* node = live(*data, item)) {
            delete_node(hwnd, *data, node);
        } else {
            return FALSE;
        }
        // top is clamped to the last remaining row: 12 rows left with top 15 gives 11, and no rows
        // gives 0.
        data->top = std::min<int>(data->top, std::max<int>(static_cast<int>(visible(*data).size()) - 1, 0));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case TVM_EXPAND: {
        // An expand requested in code sends notices only the first time a node opens.
        Node* node = live(*data, reinterpret_cast<HTREEITEM>(lParam));
        if (!node) return FALSE;
        const bool changed = expand(hwnd, *data, node, static_cast<UINT>(wParam), false);
        // A collapse that hides the selection moves it to the node collapsed.
        if (changed && !(node->state & TVIS_EXPANDED) && data->selected)
            for (Node* p = data->selected->parent; p; p = p->parent)
                if (p == node) {
                    select(hwnd, *data, node, TVC_UNKNOWN);
                    break;
                }
        return changed ? TRUE : FALSE;
    }
    case TVM_GETCOUNT:
        // This counts every node, hidden ones included.
        return static_cast<LRESULT>(data->nodes.size());
    case TVM_GETINDENT:
        return kIndent;
    case TVM_SETIMAGELIST: {
        // Only the normal list is kept. The previous list is returned, and its ownership stays
        // with the caller.
        if (wParam != TVSIL_NORMAL) return 0;
        const HIMAGELIST old = data->images;
        data->images = reinterpret_cast<HIMAGELIST>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETIMAGELIST:
        return wParam == TVSIL_NORMAL ? reinterpret_cast<LRESULT>(data->images) : 0;
    case TVM_GETITEMHEIGHT:
        return row_height(hwnd, *data);
    case TVM_GETVISIBLECOUNT: {
        RECT rc;
        GetClientRect(hwnd, &rc);
        // Only whole rows count: a 100-pixel client with 16-pixel rows gives 6.
        return rc.bottom / row_height(hwnd, *data);
    }
    case TVM_GETNEXTITEM: {
        Node* node = live(*data, reinterpret_cast<HTREEITEM>(lParam));
        Node* out = nullptr;
        switch (wParam) {
        case TVGN_ROOT:
            out = data->roots.empty() ? nullptr : data->roots.front();
            break;
        case TVGN_CARET:
            out = data->selected;
            break;
        case TVGN_FIRSTVISIBLE: {
            const std::vector<Node*> rows = visible(*data);
            // If top is past the rows, there is no first visible node.
            out = data->top < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(data->top)] : nullptr;
            break;
        }
        case TVGN_LASTVISIBLE: {
            const std::vector<Node*> rows = visible(*data);
            out = rows.empty() ? nullptr : rows.back();
            break;
        }
        case TVGN_NEXT:
        case TVGN_PREVIOUS: {
            if (!node) break;
            auto& list = siblings(*data, node);
            const auto it = std::find(list.begin(), list.end(), node);
            if (wParam == TVGN_NEXT && it + 1 != list.end()) out = *(it + 1);
            if (wParam == TVGN_PREVIOUS && it != list.begin()) out = *(it - 1);
            break;
        }
        case TVGN_PARENT:
            out = node ? node->parent : nullptr;
            break;
        case TVGN_CHILD:
            // A null handle asks for the first root, while a live node without kids, or a dead
            // handle, gives null.
            out = node && !node->kids.empty() ? node->kids.front() : (!lParam && !data->roots.empty() ? data->roots.front() : nullptr);
            break;
        case TVGN_NEXTVISIBLE:
        case TVGN_PREVIOUSVISIBLE:
            if (node) {
                const std::vector<Node*> rows = visible(*data);
                // Only a shown node has visible neighbours. Without this check, next_visible would
                // return the first row for a hidden node.
                if (std::find(rows.begin(), rows.end(), node) != rows.end())
                    out = next_visible(*data, node, wParam == TVGN_NEXTVISIBLE ? 1 : -1);
            }
            break;
        default:
            break;
        }
        return reinterpret_cast<LRESULT>(out);
    }
    case TVM_SELECTITEM: {
        const auto item = reinterpret_cast<HTREEITEM>(lParam);
        Node* node = live(*data, item);
        // A handle that is given but not live fails here, while a null handle passes, and with
        // TVGN_CARET it clears the selection.
        if (item && !node) return FALSE;
        if (wParam == TVGN_CARET) return select(hwnd, *data, node, TVC_UNKNOWN) ? TRUE : FALSE;
        // The node is first revealed, which can expand its ancestors, and is then made the top
        // row.
        if (wParam == TVGN_FIRSTVISIBLE && node) {
            ensure_visible(hwnd, *data, node);
            const std::vector<Node*> rows = visible(*data);
            data->top = static_cast<int>(std::find(rows.begin(), rows.end(), node) - rows.begin());
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        return FALSE;
    }
    case TVM_ENSUREVISIBLE: {
        Node* node = live(*data, reinterpret_cast<HTREEITEM>(lParam));
        if (!node) return FALSE;
        ensure_visible(hwnd, *data, node);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case TVM_GETITEMW: {
        auto* item = reinterpret_cast<TVITEMW*>(lParam);
        Node* node = item ? live(*data, item->hItem) : nullptr;
        if (!node) return FALSE;
        if (item->mask & TVIF_TEXT) get_text(node, *item);
        if (item->mask & TVIF_IMAGE) item->iImage = node->image;
        if (item->mask & TVIF_SELECTEDIMAGE) item->iSelectedImage = node->selectedImage;
        if (item->mask & TVIF_PARAM) item->lParam = node->param;
        if (item->mask & TVIF_STATE) item->state = node->state & item->stateMask;
        // cChildren is reported as 0 or 1 and never as the count.
        if (item->mask & TVIF_CHILDREN) item->cChildren = node->kids.empty() ? (node->children > 0 ? 1 : 0) : 1;
        return TRUE;
    }
    case TVM_SETITEMW: {
        const auto* item = reinterpret_cast<const TVITEMW*>(lParam);
        Node* node = item ? live(*data, item->hItem) : nullptr;
        if (!node) return FALSE;
        if ((item->mask & TVIF_TEXT) && item->pszText) node->text = item->pszText;
        if (item->mask & TVIF_IMAGE) node->image = item->iImage;
        if (item->mask & TVIF_SELECTEDIMAGE) node->selectedImage = item->iSelectedImage;
        if (item->mask & TVIF_PARAM) node->param = item->lParam;
        if (item->mask & TVIF_CHILDREN) node->children = item->cChildren;
        // The selection and the expansion change only through their own messages.
        if (item->mask & TVIF_STATE) {
            const UINT mask = item->stateMask & ~(TVIS_SELECTED | TVIS_EXPANDED);
            node->state = (node->state & ~mask) | (item->state & mask);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case TVM_GETITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (!rect) return FALSE;
        HTREEITEM item{};
        // The handle arrives in the rectangle's first bytes, and the rectangle is then overwritten
        // with the result. A non-zero wParam asks for the label only.
        std::memcpy(&item, rect, sizeof item);
        Node* node = live(*data, item);
        return node && item_rect(hwnd, *data, node, wParam != 0, *rect) ? TRUE : FALSE;
    }
    case TVM_HITTEST: {
        auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
        if (!info) return 0;
        info->hItem = hit(hwnd, *data, info->pt, info->flags);
        return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_EDITLABELW: {
        Node* node = live(*data, reinterpret_cast<HTREEITEM>(lParam));
        if (!node) return 0;
        begin_edit(hwnd, *data, node);
        // This returns the edit window, or null when the parent refused the edit or the node is
        // not shown.
        return reinterpret_cast<LRESULT>(data->edit);
    }
    case TVM_GETEDITCONTROL:
        return reinterpret_cast<LRESULT>(data->edit);
    case TVM_ENDEDITLABELNOW:
        if (!data->edit) return FALSE;
        // A non-zero wParam cancels the edit.
        end_label_edit(data->edit, wParam == 0);
        return TRUE;
    case kBeginEditLater: {
        Node* node = live(*data, reinterpret_cast<HTREEITEM>(wParam));
        // The edit starts only if nothing has happened since the click: a double click or a new
        // press changes pressed, and a selection change fails the second test.
        if (node && node == data->pressed && node == data->selected) {
            data->pressed = nullptr;
            begin_edit(hwnd, *data, node);
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        // Any press commits an edit in progress.
        if (data->edit) end_label_edit(data->edit, true);
        SetFocus(hwnd);
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The hit is only remembered here, and the tree acts on it at button-up. wasSelected
        // records a click on the node that was already selected, which is what starts a label
        // edit.
        data->pressed = hit(hwnd, *data, at, data->pressedFlags);
        data->wasSelected = data->pressed && data->pressed == data->selected;
        if (message == WM_RBUTTONDOWN) {
            NMHDR nm{};
            // A non-zero NM_RCLICK reply means the parent handled it. Otherwise the parent gets
            // WM_CONTEXTMENU with -1 as the position.
            if (!notify(hwnd, nm, NM_RCLICK) && IsWindow(hwnd))
                SendMessageW(GetParent(hwnd), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), -1);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        // The release that follows a double click is swallowed, so it neither selects nor starts
        // an edit.
        if (data->afterDouble) {
            data->afterDouble = false;
            return 0;
        }
        Node* node = data->pressed;
        const UINT flags = data->pressedFlags;
        // The click is told before the tree acts on it: a handler still sees the old selection.
        NMHDR nm{};
        if (notify(hwnd, nm, NM_CLICK) || !IsWindow(hwnd)) return 0;
        if (!node || !live(*data, node)) return 0;
        // A click on the button toggles the node as a user change.
        if (flags & TVHT_ONITEMBUTTON) {
            data->pressed = nullptr;
            expand(hwnd, *data, node, TVE_TOGGLE, true);
            // If a collapse hid the selection, the selection moves to the collapsed node.
            if (data->selected && !(node->state & TVIS_EXPANDED))
                for (Node* p = data->selected->parent; p; p = p->parent)
                    if (p == node) {
                        select(hwnd, *data, node, TVC_BYMOUSE);
                        break;
                    }
            return 0;
        }
        // Clicks in the indent or to the right of the label do nothing beyond the NM_CLICK notice.
        if (!(flags & TVHT_ONITEM)) return 0;
        if (data->wasSelected && (flags & TVHT_ONITEMLABEL) && (style_of(hwnd) & TVS_EDITLABELS)) {
            // As after the platform's double-click wait: a second click cancels it.
            PostMessageW(hwnd, kBeginEditLater, reinterpret_cast<WPARAM>(node), 0);
            return 0;
        }
        // pressed is cleared so that a pending label edit for an earlier click cannot start.
        data->pressed = nullptr;
        select(hwnd, *data, node, TVC_BYMOUSE);
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        UINT flags = 0;
        Node* node = hit(hwnd, *data, at, flags);
        // Clearing pressed cancels an edit posted by the first click of the pair.
        data->pressed = nullptr;
        data->afterDouble = true;
        NMHDR nm{};
        if (notify(hwnd, nm, NM_DBLCLK) || !IsWindow(hwnd)) return 0;
        // A double click on the label, the icon or the button toggles the node.
        if (node && (flags & (TVHT_ONITEM | TVHT_ONITEMBUTTON)) && live(*data, node))
            expand(hwnd, *data, node, TVE_TOGGLE, true);
        return 0;
    }
    case WM_KEYDOWN: {
        NMTVKEYDOWN nm{};
        nm.wVKey = static_cast<WORD>(wParam);
        // The reply is ignored, so the parent cannot stop the key.
        notify(hwnd, nm.hdr, TVN_KEYDOWN);
        if (!IsWindow(hwnd) || data->roots.empty()) return 0;
        Node* current = data->selected;
        Node* target = nullptr;
        switch (wParam) {
        // With no selection, both Up and Down pick the first root. At either end next_visible
        // gives null and nothing changes.
        case VK_DOWN: target = current ? next_visible(*data, current, 1) : data->roots.front(); break;
        case VK_UP: target = current ? next_visible(*data, current, -1) : data->roots.front(); break;
        case VK_HOME: target = data->roots.front(); break;
        // The tree is not empty here, because empty roots returned above, so back() is valid.
        case VK_END: target = visible(*data).back(); break;
        case VK_LEFT:
            // Left closes an open node and otherwise moves to the parent. For a root the parent is
            // null, so nothing is selected.
            if (current && (current->state & TVIS_EXPANDED) && has_children(current))
                expand(hwnd, *data, current, TVE_COLLAPSE, true);
            else if (current)
                target = current->parent;
            break;
        case VK_RIGHT:
            // Right opens a closed node. Otherwise it moves to the first real child, and a node
            // with only declared children goes nowhere.
            if (current && has_children(current) && !(current->state & TVIS_EXPANDED))
                expand(hwnd, *data, current, TVE_EXPAND, true);
            else if (current && !current->kids.empty())
                target = current->kids.front();
            break;
        case VK_ADD:
            if (current) expand(hwnd, *data, current, TVE_EXPAND, true);
            break;
        case VK_SUBTRACT:
            if (current) expand(hwnd, *data, current, TVE_COLLAPSE, true);
            break;
        default: break;
        }
        if (target && IsWindow(hwnd)) select(hwnd, *data, target, TVC_BYKEYBOARD);
        return 0;
    }
    case WM_SETFOCUS: {
        // The repaint switches the selection between its focused and unfocused colours.
        data->focused = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        NMHDR nm{};
        notify(hwnd, nm, NM_SETFOCUS);
        return 0;
    }
    case WM_KILLFOCUS: {
        data->focused = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        NMHDR nm{};
        notify(hwnd, nm, NM_KILLFOCUS);
        return 0;
    }
    case WM_ERASEBKGND:
        // Background erasing is skipped because paint fills the whole client itself.
        return 1;
    case WM_PAINT:
        paint(hwnd, *data);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// For the driver: the nodes as they are, and the node at a path of texts.
std::vector<ui::Dialog::TreeNode> tree_view_nodes(HWND hwnd)
{
    std::vector<ui::Dialog::TreeNode> out;
    TreeData* data = control_data<TreeData>(hwnd);
    if (!data) return out;
    // This copies every node recursively, collapsed subtrees included, and marks which one is
    // selected.
    struct Walk {
        static void in(const TreeData& d, const std::vector<Node*>& list, std::vector<ui::Dialog::TreeNode>& into)
        {
            for (const Node* n : list) {
                ui::Dialog::TreeNode v;
                v.text = n->text;
                v.image = n->image;
                v.selectedImage = n->selectedImage;
                v.expanded = (n->state & TVIS_EXPANDED) != 0;
                v.selected = n == d.selected;
                v.param = n->param;
                in(d, n->kids, v.children);
                into.push_back(std::move(v));
            }
        }
    };
    Walk::in(*data, data->roots, out);
    return out;
}

HTREEITEM tree_view_find(HWND hwnd, const std::vector<std::u16string>& path)
{
    TreeData* data = control_data<TreeData>(hwnd);
    // An empty path finds nothing.
    if (!data || path.empty()) return nullptr;
    const std::vector<Node*>* list = &data->roots;
    Node* found = nullptr;
    for (const std::u16string& text : path) {
        // The match is exact and case-sensitive, one level at a time, and the first sibling wins
        // when texts repeat.
        const auto it = std::find_if(list->begin(), list->end(), [&](const Node* n) { return n->text == text; });
        if (it == list->end()) return nullptr;
        found = *it;
        list = &found->kids;
    }
    return found;
}

}  // namespace win::dlg
