/*
 * Edits the layouts of five report-page templates, each a grid of at most three rows by two
 * columns whose cells show one kind of content, with graph cells linked to a viewer cell. The
 * qipage functions work on a QIPageState alone: MakePageState builds it from a template, the On…
 * handlers change it after a user action, re-running the enable rules and moving links off cells
 * that may no longer show a viewer, and GatherTemplate turns it back into a template.
 * CQITemplatePage owns one state, routes each control's message to the matching handler and then
 * calls Show, which copies the whole state onto the controls. CQITemplateSheet loads the five
 * templates into five pages of one modal property sheet, and each page saves its template when the
 * sheet is applied.
 */
#include "QITemplateSheet.h"

#include <algorithm>

#include "ConnectDlg.h"
#include "DialogText.h"
#include "win/icon.h"
#include "win/text.h"
#include "win/window.h"

namespace qipage {

namespace {

// The order of the lists in ListViewerCells and in ReassignConnections: down column A,
// then down column B.
constexpr int kColumnOrder[6] = {A1, A2, A3, B1, B2, B3};
// The order of FirstViewerCell: along each row.
constexpr int kRowOrder[6] = {A1, B1, A2, B2, A3, B3};

// Appended to a graph item's label, followed by the viewer cell's name; StripLink removes it
// starting from its first '<'.
constexpr std::u16string_view kLink = u"<->";
// "<->" and a two-letter cell name.
constexpr size_t kLinkLength = 5;

// Profiles and histograms are the graphs, and only they carry a link to a viewer cell.
bool IsGraph(uint32_t content) { return content == QIC_PROFILE || content == QIC_HISTOGRAM; }

// Cells are numbered in pairs per row, A even and B odd: cell 3 is row 2 (3/2+1) in column B.
int RowOf(int cell) { return cell / 2 + 1; }
bool IsB(int cell) { return cell % 2 == 1; }

// The item a cell's combo selects, or null when there is no selection or it lies outside the item
// list.
const ComboItem* Selected(const QIPageState& s, int cell)
{
    const ComboState& combo = s.combos[cell];
    if (combo.selection < 0 || combo.selection >= kItemCount) return nullptr;
    return &combo.items[static_cast<size_t>(combo.selection)];
}

bool ShowsGraph(const QIPageState& s, int cell)
{
    const ComboItem* item = Selected(s, cell);
    return item && IsGraph(item->data.content);
}

// Removes the five characters of the link, starting from the first '<': "X<->A2" becomes "X".
void StripLink(std::u16string& label)
{
    const size_t at = label.find(u'<');
    if (at != std::u16string::npos) label.erase(at, kLinkLength);
}

// Shows the link in the label and records the viewer cell in the item's data, which GatherTemplate
// saves; callers strip or check for an old link first.
void Link(ComboItem& item, const std::u16string& cellName)
{
    item.label += kLink;
    item.label += cellName;
    item.data.con = cellName;
}

// The grid the editor shows: counts beyond the six cells are taken as the largest.
uint32_t Rows(const QITemplate& t) { return std::min<uint32_t>(t.rows, 3); }
uint32_t Cols(const QITemplate& t) { return std::min<uint32_t>(t.cols, 2); }

// A cell is in the grid when its row is within the row count and, for a B cell, there are two
// columns: with 2 rows and 1 column, only the A cells of rows 1 and 2 are.
bool InGrid(const QITemplate& t, int cell)
{
    return static_cast<uint32_t>(RowOf(cell)) <= Rows(t) && (IsB(cell) ? 2u : 1u) <= Cols(t);
}

// The merge box of row r is usable only with two columns and at least r rows.
void UpdateMergeBoxes(QIPageState& s)
{
    const uint32_t rows = Rows(s.t);
    const bool twoColumns = Cols(s.t) == 2;
    s.mergeEnabled[0] = twoColumns;
    s.mergeEnabled[1] = twoColumns && rows >= 2;
    s.mergeEnabled[2] = twoColumns && rows >= 3;
}

}  // namespace

// Builds the page's state from a saved template and the item labels; the grid is clamped and the
// cells outside it are cleared before any combo is filled.
QIPageState MakePageState(const QITemplate& t, const ItemLabels& labels)
{
    QIPageState s;
    s.t = t;
    // A layout edited by hand beyond the six cells is shown, and saved, as the largest grid.
    s.t.rows = Rows(t);
    s.t.cols = Cols(t);
    // Cells outside the grid start empty, so that they are saved empty.
    for (int cell = 0; cell < 6; ++cell)
        if (!InGrid(t, cell)) s.t.cells[cell] = QICell{};
    // B cells carry no merge flag of their own.
    for (int cell : {B1, B2, B3}) s.t.cells[cell].merge = 0;

    // Every combo holds the same items in the same order, so index p means the same content in all
    // six.
    for (int cell = 0; cell < 6; ++cell) {
        ComboState& combo = s.combos[cell];
        const QICell& c = s.t.cells[cell];
        for (int p = 0; p < kItemCount; ++p) {
            ComboItem& item = combo.items[static_cast<size_t>(p)];
            item.label = labels[static_cast<size_t>(p)];
            item.data.content = kItemContents[p];
            // Each graph item of a cell starts linked to the cell's saved viewer, whichever graph
            // ends up selected.
            if (IsGraph(kItemContents[p])) {
                item.data.con = c.con;
                if (!c.con.empty()) {
                    item.label += kLink;
                    item.label += c.con;
                }
            }
        }
        // Only cells in the grid take a selection from the template; when several items share the
        // content, the last one is selected.
        if (InGrid(s.t, cell)) {
            for (int p = 0; p < kItemCount; ++p)
                if (kItemContents[p] == c.content) combo.selection = p;
        }
    }
    s.resultTableChecked = s.t.addResultTable != 0;
    UpdateMergeBoxes(s);
    UpdateComboStates(s);
    // The first Connect buttons follow the contents alone.
    for (int cell = 0; cell < 6; ++cell) s.combos[cell].connectEnabled = InGrid(s.t, cell) && s.combos[cell].enabled && ShowsGraph(s, cell);
    return s;
}

// A cell's combo is usable when its row is within the grid; a B cell also needs two columns and an
// unmerged A cell beside it (cell - 1 is the A of the same row).
void UpdateComboStates(QIPageState& s)
{
    const uint32_t rows = Rows(s.t);
    const uint32_t cols = Cols(s.t);
    for (int cell = 0; cell < 6; ++cell) {
        const uint32_t row = static_cast<uint32_t>(RowOf(cell));
        // A column count of 0 leaves every cell disabled.
        bool enabled = row <= rows && cols >= 1;
        if (IsB(cell)) enabled = enabled && cols == 2 && s.t.cells[cell - 1].merge == 0;
        s.combos[cell].enabled = enabled;
    }
}

// Names of the enabled cells that show a viewer, down column A and then column B: viewers in B1
// and A2 give A2, B1.
std::vector<std::u16string> ListViewerCells(const QIPageState& s)
{
    std::vector<std::u16string> cells;
    for (int cell : kColumnOrder) {
        const ComboItem* item = Selected(s, cell);
        if (s.combos[cell].enabled && item && item->data.content == QIC_VIEWER) cells.emplace_back(kQICellNames[cell]);
    }
    return cells;
}

// The first enabled viewer cell along the rows, empty when there is none: for viewers in B1 and A2
// it is B1. New and moved links go there.
std::u16string FirstViewerCell(const QIPageState& s)
{
    for (int cell : kRowOrder) {
        const ComboItem* item = Selected(s, cell);
        if (s.combos[cell].enabled && item && item->data.content == QIC_VIEWER) return kQICellNames[cell];
    }
    return {};
}

// A Connect button needs a selected graph in an enabled cell and at least one viewer to offer.
void UpdateConnectButton(QIPageState& s, int cell)
{
    ComboState& combo = s.combos[cell];
    combo.connectEnabled = ShowsGraph(s, cell) && combo.enabled && !ListViewerCells(s).empty();
}

// Called when the cell named cellName may have stopped being a viewer. Every item in every combo
// that is linked to it, selected or not, loses its link; graph items take the first viewer in row
// order (which may be cellName itself), and other items drop the name. Every Connect button is
// then recomputed.
void ReassignConnections(QIPageState& s, const std::u16string& cellName)
{
    for (int p = 0; p < kItemCount; ++p) {
        for (int cell : kColumnOrder) {
            ComboItem& item = s.combos[cell].items[static_cast<size_t>(p)];
            if (item.data.con == cellName) {
                StripLink(item.label);
                if (IsGraph(item.data.content)) {
                    // With no viewer left the label shows no connection; the item keeps
                    // the cell it had.
                    const std::u16string first = FirstViewerCell(s);
                    if (!first.empty()) Link(item, first);
                } else {
                    item.data.con.clear();
                }
            }
            UpdateConnectButton(s, cell);
        }
    }
    // The result table follows the same rule, but when there is no viewer, or the box is
    // unchecked, it loses its cell and the box is cleared.
    if (s.t.resTableCon == cellName) {
        const std::u16string first = FirstViewerCell(s);
        if (!first.empty() && s.resultTableChecked) {
            s.t.resTableCon = first;
        } else {
            s.t.resTableCon.clear();
            s.resultTableChecked = false;
        }
    }
}

// Runs after a cell's selection or enabled state changes. A cell that is disabled or has no
// selection loses its Connect button, and the links to it move. Otherwise the links to it move in
// case it stopped showing a viewer, and a selected graph whose label shows no link is tied to the
// first viewer.
void OnContentChanged(QIPageState& s, int cell)
{
    const std::u16string name = kQICellNames[cell];
    ComboState& combo = s.combos[cell];
    if (combo.selection < 0 || !combo.enabled) {
        combo.connectEnabled = false;
        ReassignConnections(s, name);
        return;
    }
    UpdateConnectButton(s, cell);
    ReassignConnections(s, name);
    ComboItem& item = combo.items[static_cast<size_t>(combo.selection)];
    if (IsGraph(item.data.content) && item.label.find(u'<') == std::u16string::npos) {
        const std::u16string first = FirstViewerCell(s);
        if (!first.empty()) Link(item, first);
    }
}

// Replaces the link of the selected item only; the cell's other items keep theirs.
void ConnectCell(QIPageState& s, int cell, const std::u16string& chosen)
{
    ComboState& combo = s.combos[cell];
    if (combo.selection < 0 || combo.selection >= kItemCount) return;
    ComboItem& item = combo.items[static_cast<size_t>(combo.selection)];
    StripLink(item.label);
    Link(item, chosen);
}

// row is 1-based. Checking row 2 sets the merge flag on cell 2 and disables cell 3, whose links
// then move; ReassignConnections also recomputes that cell's Connect button.
void OnMerge(QIPageState& s, int row, bool checked)
{
    if (row < 1 || row > 3) return;
    const int a = 2 * (row - 1);
    s.t.cells[a].merge = checked ? 1 : 0;
    s.combos[a + 1].enabled = !checked;
    ReassignConnections(s, kQICellNames[a + 1]);
}

// Turning the box on needs a viewer cell. A single viewer is taken as it is; with several, the
// user is asked, and a cancelled choice clears the box again. Turning the box off keeps
// resTableCon.
void OnAddResultTable(QIPageState& s, bool checked, const AskCell& ask)
{
    s.resultTableChecked = checked;
    if (!checked) {
        s.t.addResultTable = 0;
        return;
    }
    const std::vector<std::u16string> cells = ListViewerCells(s);
    if (cells.size() >= 2) {
        const std::optional<std::u16string> chosen = ask ? ask(cells) : std::nullopt;
        if (chosen) {
            s.t.resTableCon = *chosen;
            s.t.addResultTable = 1;
        } else {
            s.resultTableChecked = false;
        }
    } else if (cells.size() == 1) {
        s.t.resTableCon = cells.front();
        s.t.addResultTable = 1;
    }
}

namespace {

// After the grid changes, every cell is run through OnContentChanged, so links to cells that left
// the grid or were disabled move to a remaining viewer.
void AfterSizeChange(QIPageState& s)
{
    UpdateMergeBoxes(s);
    UpdateComboStates(s);
    for (int cell : kColumnOrder) OnContentChanged(s, cell);
}

}  // namespace

void OnRowsDelta(QIPageState& s, int delta)
{
    // The delta is applied to the clamped count and kept within 1 to 3: 3 rows plus 1 stays 3, and
    // 1 minus 1 stays 1.
    s.t.rows = static_cast<uint32_t>(std::clamp(static_cast<int>(Rows(s.t)) + delta, 1, 3));
    AfterSizeChange(s);
}

void OnColsDelta(QIPageState& s, int delta)
{
    s.t.cols = static_cast<uint32_t>(std::clamp(static_cast<int>(Cols(s.t)) + delta, 1, 2));
    AfterSizeChange(s);
}

// Turns the state back into a template. Disabled cells are saved empty, enabled cells take their
// selected item's content and link, and an enabled cell with no selection keeps what the state's
// template held. The name is cut to kQINameChars characters.
QITemplate GatherTemplate(const QIPageState& s, const std::u16string& name)
{
    QITemplate t = s.t;
    for (int cell = 0; cell < 6; ++cell) {
        const ComboState& combo = s.combos[cell];
        if (!combo.enabled) {
            t.cells[cell].content = QIC_NONE;
            t.cells[cell].con.clear();
        } else if (const ComboItem* item = Selected(s, cell)) {
            t.cells[cell].content = item->data.content;
            t.cells[cell].con = item->data.con;
        }
    }
    t.Name = name.substr(0, kQINameChars);
    return t;
}

// An empty name counts as blank, and so does a name made only of spaces; any other character, a
// tab included, makes it a name.
bool NameIsBlank(const std::u16string& name) { return name.find_first_not_of(u' ') == std::u16string::npos; }

}  // namespace qipage

// ---- the page window ----------------------------------------------------------------------

namespace {

using namespace qipage;

constexpr UINT kConnectIcon = 184;
constexpr UINT kSheetCaption = 2381;
constexpr UINT kBlankNameText = 5379;
constexpr UINT kBlankNameCaption = 628;

constexpr DWORD kCombo = kVisible | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD kConnect = kVisible | WS_TABSTOP | BS_PUSHBUTTON | BS_ICON;
constexpr DWORD kCheck = kVisible | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kSpin = kVisible | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS;

const DLGCONTROL kPageControls[] = {
    {IDC_QI_NAME_LABEL, WC_STATICW, 7, 12, 123, 8, u"Name:", 0, kVisible, 0},
    {IDC_QI_NAME, WC_EDITW, 7, 23, 123, 14, nullptr, 0, kVisible | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0},
    {IDC_QI_SIZE_FRAME, WC_BUTTONW, 7, 42, 277, 51, u"Size", 0, kVisible | BS_GROUPBOX, 0},
    {IDC_QI_ROWS_LABEL, WC_STATICW, 17, 57, 60, 8, u"Rows:", 0, kVisible, 0},
    {IDC_QI_ROWS, WC_EDITW, 80, 55, 30, 14, nullptr, 0, kVisible | WS_BORDER | ES_READONLY | ES_NUMBER, 0},
    {IDC_QI_ROWS_SPIN, UPDOWN_CLASSW, 110, 55, 11, 14, nullptr, 0, kSpin, 0},
    {IDC_QI_COLS_LABEL, WC_STATICW, 17, 75, 60, 8, u"Columns:", 0, kVisible, 0},
    {IDC_QI_COLS, WC_EDITW, 80, 73, 30, 14, nullptr, 0, kVisible | WS_BORDER | ES_READONLY, 0},
    {IDC_QI_COLS_SPIN, UPDOWN_CLASSW, 110, 73, 11, 14, nullptr, 0, kSpin, 0},
    {IDC_QI_CONTENTS_FRAME, WC_BUTTONW, 6, 99, 277, 89, u"Contents", 0, kVisible | BS_GROUPBOX, 0},
    {IDC_QI_HEAD_A, WC_STATICW, 27, 112, 79, 8, u"A", 0, kVisible, 0},
    {IDC_QI_HEAD_B, WC_STATICW, 129, 112, 79, 8, u"B", 0, kVisible, 0},
    {IDC_QI_HEAD_1, WC_STATICW, 13, 125, 10, 8, u"1", 0, kVisible, 0},
    {IDC_QI_A1, WC_COMBOBOXW, 27, 123, 79, 80, nullptr, 0, kCombo, 0},
    {IDC_QI_CONNECT_A1, WC_BUTTONW, 108, 123, 16, 12, nullptr, 0, kConnect, 0},
    {IDC_QI_B1, WC_COMBOBOXW, 129, 123, 79, 80, nullptr, 0, kCombo, 0},
    {IDC_QI_CONNECT_B1, WC_BUTTONW, 210, 123, 16, 12, nullptr, 0, kConnect, 0},
    {IDC_QI_MERGE1, WC_BUTTONW, 231, 124, 48, 10, u"Merge", 0, kCheck, 0},
    {IDC_QI_HEAD_2, WC_STATICW, 13, 141, 10, 8, u"2", 0, kVisible, 0},
    {IDC_QI_A2, WC_COMBOBOXW, 27, 139, 79, 80, nullptr, 0, kCombo, 0},
    {IDC_QI_CONNECT_A2, WC_BUTTONW, 108, 139, 16, 12, nullptr, 0, kConnect, 0},
    {IDC_QI_B2, WC_COMBOBOXW, 129, 139, 79, 80, nullptr, 0, kCombo, 0},
    {IDC_QI_CONNECT_B2, WC_BUTTONW, 210, 139, 16, 12, nullptr, 0, kConnect, 0},
    {IDC_QI_MERGE2, WC_BUTTONW, 231, 140, 48, 10, u"Merge", 0, kCheck, 0},
    {IDC_QI_HEAD_3, WC_STATICW, 13, 157, 10, 8, u"3", 0, kVisible, 0},
    {IDC_QI_A3, WC_COMBOBOXW, 27, 155, 79, 80, nullptr, 0, kCombo, 0},
    {IDC_QI_CONNECT_A3, WC_BUTTONW, 108, 155, 16, 12, nullptr, 0, kConnect, 0},
    {IDC_QI_B3, WC_COMBOBOXW, 129, 155, 79, 80, nullptr, 0, kCombo, 0},
    {IDC_QI_CONNECT_B3, WC_BUTTONW, 210, 155, 16, 12, nullptr, 0, kConnect, 0},
    {IDC_QI_MERGE3, WC_BUTTONW, 231, 156, 48, 10, u"Merge", 0, kCheck, 0},
    {IDC_QI_RESULT_TABLE, WC_BUTTONW, 27, 169, 180, 10, u"Add a result table", 0, kCheck, 0},
};
const DLGTABLE kPageTemplate = {IDD_QI_TEMPLATE, 290, 195, WS_CHILD | WS_CAPTION | DS_SETFONT, u"Layout", 0,
                                u"MS UI Gothic", 9, kPageControls,
                                static_cast<UINT>(sizeof kPageControls / sizeof kPageControls[0])};

// Static texts and their string numbers.
constexpr std::pair<int, UINT> kControlTexts[] = {
    {IDC_QI_NAME_LABEL, 5231}, {IDC_QI_SIZE_FRAME, 5232}, {IDC_QI_ROWS_LABEL, 5233}, {IDC_QI_COLS_LABEL, 5234},
    {IDC_QI_CONTENTS_FRAME, 5235}, {IDC_QI_MERGE1, 5236}, {IDC_QI_MERGE2, 5236}, {IDC_QI_MERGE3, 5236},
    {IDC_QI_RESULT_TABLE, 5237}, {IDC_QI_HEAD_A, 5238}, {IDC_QI_HEAD_B, 5239}, {IDC_QI_HEAD_1, 5240},
    {IDC_QI_HEAD_2, 5241}, {IDC_QI_HEAD_3, 5242},
};

// Resource texts come as ANSI and are widened for the page's wide controls.
std::u16string WideResText(HMODULE resModule, UINT id) { return win::AnsiToWide(LoadResText(resModule, id)); }

// The text of one list item, or empty when the index is not in the list (CB_GETLBTEXTLEN then
// gives CB_ERR). The extra character leaves room for the terminator.
std::u16string ComboText(HWND combo, int index)
{
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) return {};
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

}  // namespace

const DLGTABLE& QITemplatePageTemplate() { return kPageTemplate; }

// n is the page's 1-based number: it picks the template that is saved and, less one, the page's
// index in the sheet.
CQITemplatePage::CQITemplatePage(CQITemplateSheet* sheet, int n, HMODULE resModule)
    : m_sheet(sheet), m_number(n), m_resModule(resModule)
{
}

// The tab's title is kept in m_title because the page description points into it.
void CQITemplatePage::SetTemplate(const QITemplate& t)
{
    m_template = t;
    m_title = t.Name;
}

// The sheet passes lParam back in WM_INITDIALOG, and DialogProc finds this page through it.
PROPSHEETPAGEW CQITemplatePage::PageDescription()
{
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
    page.pResource = &kPageTemplate;
    page.pszTitle = m_title.c_str();
    page.pfnDlgProc = &CQITemplatePage::DialogProc;
    page.lParam = reinterpret_cast<LPARAM>(this);
    return page;
}

std::u16string CQITemplatePage::NameText() const
{
    const HWND box = GetDlgItem(m_hwnd, IDC_QI_NAME);
    const int length = GetWindowTextLengthW(box);
    std::u16string text(static_cast<size_t>(length > 0 ? length : 0) + 1, u'\0');
    const int n = GetWindowTextW(box, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    return text;
}

// The state is rebuilt from m_template each time the page's window is made. Each list item's data
// points at the matching item in m_state, so m_state must stay in place while the lists exist.
void CQITemplatePage::OnInitDialog()
{
    if (m_resModule) {
        // The icon is shared (LR_SHARED), so the six Connect buttons use one handle and none of
        // them destroys it.
        if (const HANDLE icon = LoadImageW(m_resModule, MAKEINTRESOURCEW(kConnectIcon), IMAGE_ICON, 16, 16, LR_SHARED))
            for (int id : kConnectIds) SendDlgItemMessageW(m_hwnd, id, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
    }
    ItemLabels labels;
    for (int p = 0; p < kItemCount; ++p) labels[static_cast<size_t>(p)] = WideResText(m_resModule, kItemTexts[p]);
    m_state = MakePageState(m_template, labels);

    SetDlgItemTextW(m_hwnd, IDC_QI_NAME, m_state.t.Name.c_str());
    SendDlgItemMessageW(m_hwnd, IDC_QI_ROWS_SPIN, UDM_SETRANGE, 0, MAKELPARAM(3, 1));
    SendDlgItemMessageW(m_hwnd, IDC_QI_ROWS_SPIN, UDM_SETPOS, 0, static_cast<LPARAM>(m_state.t.rows));
    SendDlgItemMessageW(m_hwnd, IDC_QI_COLS_SPIN, UDM_SETRANGE, 0, MAKELPARAM(2, 1));
    SendDlgItemMessageW(m_hwnd, IDC_QI_COLS_SPIN, UDM_SETPOS, 0, static_cast<LPARAM>(m_state.t.cols));
    for (const auto& [id, text] : kControlTexts) SetDlgItemTextW(m_hwnd, id, WideResText(m_resModule, text).c_str());

    for (int cell = 0; cell < 6; ++cell) {
        const HWND combo = GetDlgItem(m_hwnd, kComboIds[cell]);
        for (ComboItem& item : m_state.combos[cell].items) {
            const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.label.c_str()));
            SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item.data));
        }
    }
    Show();
}

// Copies the whole state onto the controls after every change. A list item is rewritten only when
// its text differs from the state's label; this keeps list index p equal to state item p, so one
// selection index serves both.
void CQITemplatePage::Show()
{
    for (int cell = 0; cell < 6; ++cell) {
        ComboState& state = m_state.combos[cell];
        const HWND combo = GetDlgItem(m_hwnd, kComboIds[cell]);
        for (int p = 0; p < kItemCount; ++p) {
            ComboItem& item = state.items[static_cast<size_t>(p)];
            if (ComboText(combo, p) == item.label) continue;
            // The item goes and comes back at its place with its new label.
            SendMessageW(combo, CB_DELETESTRING, static_cast<WPARAM>(p), 0);
            SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(p), reinterpret_cast<LPARAM>(item.label.c_str()));
            SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(p), reinterpret_cast<LPARAM>(&item.data));
        }
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(state.selection), 0);
        EnableWindow(combo, state.enabled ? TRUE : FALSE);
        EnableWindow(GetDlgItem(m_hwnd, kConnectIds[cell]), state.connectEnabled ? TRUE : FALSE);
    }
    for (int row = 0; row < 3; ++row) {
        CheckDlgButton(m_hwnd, kMergeIds[row], m_state.t.cells[2 * row].merge ? BST_CHECKED : BST_UNCHECKED);
        EnableWindow(GetDlgItem(m_hwnd, kMergeIds[row]), m_state.mergeEnabled[row] ? TRUE : FALSE);
    }
    CheckDlgButton(m_hwnd, IDC_QI_RESULT_TABLE, m_state.resultTableChecked ? BST_CHECKED : BST_UNCHECKED);
    if (m_state.t.rows > 0)
        SendDlgItemMessageW(m_hwnd, IDC_QI_ROWS_SPIN, UDM_SETPOS, 0, static_cast<LPARAM>(std::min<uint32_t>(m_state.t.rows, 3)));
    if (m_state.t.cols > 0)
        SendDlgItemMessageW(m_hwnd, IDC_QI_COLS_SPIN, UDM_SETPOS, 0, static_cast<LPARAM>(std::min<uint32_t>(m_state.t.cols, 2)));
}

std::optional<std::u16string> CQITemplatePage::AskCell(const std::vector<std::u16string>& cells)
{
    CConnectDlg dialog;
    dialog.SetResModule(m_resModule);
    dialog.SetList(&cells);
    if (dialog.DoModal() != IDOK) return std::nullopt;
    return dialog.m_chosen;
}

bool CQITemplatePage::OnCommand(WORD id, WORD code)
{
    for (int cell = 0; cell < 6; ++cell) {
        if (id == kComboIds[cell] && code == CBN_SELCHANGE) {
            // CB_GETCURSEL gives -1 (CB_ERR) when nothing is selected, which OnContentChanged
            // treats as an empty cell.
            m_state.combos[cell].selection =
                static_cast<int>(SendDlgItemMessageW(m_hwnd, id, CB_GETCURSEL, 0, 0));
            OnContentChanged(m_state, cell);
            Show();
            return true;
        }
        if (id == kConnectIds[cell] && code == BN_CLICKED) {
            // The user picks among the current viewer cells; a cancelled choice changes nothing.
            if (std::optional<std::u16string> chosen = AskCell(ListViewerCells(m_state))) {
                ConnectCell(m_state, cell, *chosen);
                Show();
            }
            return true;
        }
    }
    for (int row = 0; row < 3; ++row) {
        if (id == kMergeIds[row] && code == BN_CLICKED) {
            // The boxes are auto-check, so the click has already toggled the state read here.
            OnMerge(m_state, row + 1, IsDlgButtonChecked(m_hwnd, id) == BST_CHECKED);
            Show();
            return true;
        }
    }
    if (id == IDC_QI_RESULT_TABLE && code == BN_CLICKED) {
        OnAddResultTable(m_state, IsDlgButtonChecked(m_hwnd, id) == BST_CHECKED,
                         [this](const std::vector<std::u16string>& cells) { return AskCell(cells); });
        // Show unticks the box again when the user cancelled the choice of cell.
        Show();
        return true;
    }
    return false;
}

// A blank name keeps the sheet open on this page with the name selected for retyping; otherwise
// the gathered template is saved under the page's number.
LRESULT CQITemplatePage::OnApply()
{
    const std::u16string name = NameText();
    if (NameIsBlank(name)) {
        MessageBoxW(m_hwnd, WideResText(m_resModule, kBlankNameText).c_str(),
                    WideResText(m_resModule, kBlankNameCaption).c_str(), MB_ICONWARNING | MB_OK);
        const HWND sheet = GetParent(m_hwnd);
        const HWND box = GetDlgItem(m_hwnd, IDC_QI_NAME);
        SetFocus(box);
        // The sheet switches only when another page is current; the page index is the number less
        // one.
        if (reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)) != m_hwnd)
            PropSheet_SetCurSel(sheet, nullptr, m_number - 1);
        SendMessageW(box, EM_SETSEL, 0, -1);
        return PSNRET_INVALID_NOCHANGEPAGE;
    }
    CQITemplateSheet::SaveTemplate(m_number, GatherTemplate(m_state, name));
    return PSNRET_NOERROR;
}

bool CQITemplatePage::OnNotify(const NMHDR& header, LRESULT& result)
{
    if (header.code == PSN_APPLY) {
        result = OnApply();
        return true;
    }
    // Every page's activation asks the sheet to centre itself, and CenterOnce acts on the first
    // request only.
    if (header.code == PSN_SETACTIVE) {
        if (m_sheet) m_sheet->CenterOnce(GetParent(m_hwnd));
        result = 0;
        return true;
    }
    if (header.code == UDN_DELTAPOS && (header.idFrom == IDC_QI_ROWS_SPIN || header.idFrom == IDC_QI_COLS_SPIN)) {
        const auto& change = reinterpret_cast<const NMUPDOWN&>(header);
        if (header.idFrom == IDC_QI_ROWS_SPIN) OnRowsDelta(m_state, change.iDelta);
        else OnColsDelta(m_state, change.iDelta);
        // The page moves the arrows itself, so that they always show the counts the rules
        // settled on.
        Show();
        // A non-zero result stops the arrows from moving on their own.
        result = 1;
        return true;
    }
    return false;
}

INT_PTR CALLBACK CQITemplatePage::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The sheet hands over the page description here, and its lParam is the page. Messages that
    // arrive before WM_INITDIALOG find no page and go unhandled.
    if (message == WM_INITDIALOG) {
        const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, page ? page->lParam : 0);
    }
    auto* self = reinterpret_cast<CQITemplatePage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!self) return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        self->m_hwnd = hwnd;
        self->OnInitDialog();
        return TRUE;
    case WM_COMMAND: return self->OnCommand(LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        LRESULT result = 0;
        if (!header || !self->OnNotify(*header, result)) return FALSE;
        // A dialog procedure returns its notification result through DWLP_MSGRESULT.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
    case WM_DESTROY:
        // The lists' item data belong to the page's state; the lists let go of them.
        for (int id : kComboIds) SendDlgItemMessageW(hwnd, id, CB_RESETCONTENT, 0, 0);
        self->m_hwnd = nullptr;
        return FALSE;
    default: return FALSE;
    }
}

// ---- the sheet ----------------------------------------------------------------------------

CQITemplateSheet::CQITemplateSheet(HMODULE resModule) : m_resModule(resModule)
{
    // Five pages, numbered 1 to 5, each loaded with the template of the same number.
    for (int n = 1; n <= 5; ++n) m_pages.push_back(std::make_unique<CQITemplatePage>(this, n, resModule));
    for (int n = 1; n <= 5; ++n) {
        QITemplate t;
        LoadTemplate(n, t);
        m_pages[static_cast<size_t>(n - 1)]->SetTemplate(t);
    }
    m_caption = WideResText(resModule, kSheetCaption);
}

CQITemplateSheet::~CQITemplateSheet() = default;

// DoModal shows nothing until this has been called.
void CQITemplateSheet::AddPages() { m_pagesAdded = true; }

// The page descriptions are built anew for each run from the pages' current titles. Only a result
// of exactly 1 gives 1; cancel, error or any other value gives 0.
int CQITemplateSheet::DoModal(HWND owner)
{
    if (!m_pagesAdded) return 0;
    std::vector<PROPSHEETPAGEW> pages;
    for (const std::unique_ptr<CQITemplatePage>& page : m_pages) pages.push_back(page->PageDescription());
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_NOAPPLYNOW | PSH_USEPSTARTPAGE;
    header.hwndParent = owner;
    header.hInstance = m_resModule;
    header.pszCaption = m_caption.c_str();
    header.nPages = static_cast<UINT>(pages.size());
    header.nStartPage = 0;
    header.ppsp = pages.data();
    // Reset so that the new run centres the sheet on its first page activation.
    m_centred = false;
    return PropertySheetW(&header) == 1 ? 1 : 0;
}

// Later page switches leave the sheet where the user put it.
void CQITemplateSheet::CenterOnce(HWND sheet)
{
    if (m_centred) return;
    m_centred = true;
    CentreOverOwner(sheet);
}
