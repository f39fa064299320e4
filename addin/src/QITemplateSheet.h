// The Quick Insert layout editor: a page per template on dialog 107 of the add-in.
//
// A page keeps what its controls show in a QIPageState: the template being edited and,
// for each of the six contents lists, its five items with their labels and item data,
// its selection and whether it and its Connect button are enabled. The rules of the
// editor are functions over that state (namespace qipage); the page window only feeds
// them the user's gestures and shows the state again afterwards.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuickInsert.h"
#include "win/commctrl.h"
#include "win/dialog.h"

#define IDD_QI_TEMPLATE 107
#define IDC_QI_NAME 208
#define IDC_QI_NAME_LABEL 209
#define IDC_QI_SIZE_FRAME 210
#define IDC_QI_ROWS 211
#define IDC_QI_ROWS_SPIN 212
#define IDC_QI_COLS 213
#define IDC_QI_COLS_SPIN 214
#define IDC_QI_ROWS_LABEL 215
#define IDC_QI_COLS_LABEL 216
#define IDC_QI_CONTENTS_FRAME 217
#define IDC_QI_HEAD_A 218
#define IDC_QI_HEAD_B 219
#define IDC_QI_A1 220
#define IDC_QI_CONNECT_A1 221
#define IDC_QI_B1 222
#define IDC_QI_A2 223
#define IDC_QI_B2 224
#define IDC_QI_A3 225
#define IDC_QI_B3 226
#define IDC_QI_CONNECT_A2 227
#define IDC_QI_CONNECT_A3 228
#define IDC_QI_CONNECT_B1 229
#define IDC_QI_CONNECT_B2 230
#define IDC_QI_CONNECT_B3 231
#define IDC_QI_MERGE1 232
#define IDC_QI_MERGE2 233
#define IDC_QI_MERGE3 234
#define IDC_QI_HEAD_1 235
#define IDC_QI_HEAD_2 236
#define IDC_QI_HEAD_3 237
#define IDC_QI_RESULT_TABLE 238

// The data of one item of a contents list.
struct QICellItem {
    uint32_t content = QIC_NONE;
    std::u16string con;
};

namespace qipage {

// Cells by their index in a template (A1, B1, A2, B2, A3, B3).
enum Cell { A1 = 0, B1 = 1, A2 = 2, B2 = 3, A3 = 4, B3 = 5 };

// The contents lists' and Connect buttons' ids, by cell index.
inline constexpr int kComboIds[6] = {IDC_QI_A1, IDC_QI_B1, IDC_QI_A2, IDC_QI_B2, IDC_QI_A3, IDC_QI_B3};
inline constexpr int kConnectIds[6] = {IDC_QI_CONNECT_A1, IDC_QI_CONNECT_B1, IDC_QI_CONNECT_A2,
                                       IDC_QI_CONNECT_B2, IDC_QI_CONNECT_A3, IDC_QI_CONNECT_B3};
inline constexpr int kMergeIds[3] = {IDC_QI_MERGE1, IDC_QI_MERGE2, IDC_QI_MERGE3};

// The items' positions in every list, and their labels' string numbers.
enum Item { ItemViewer = 0, ItemPhoto = 1, ItemProfile = 2, ItemHistogram = 3, ItemEmpty = 4 };
inline constexpr int kItemCount = 5;
inline constexpr uint32_t kItemContents[kItemCount] = {QIC_VIEWER, QIC_PHOTO, QIC_PROFILE, QIC_HISTOGRAM, QIC_EMPTY};
inline constexpr UINT kItemTexts[kItemCount] = {2332, 2335, 2333, 2334, 2331};

struct ComboItem {
    std::u16string label;
    QICellItem data;
};

struct ComboState {
    std::array<ComboItem, kItemCount> items;
    int selection = -1;
    bool enabled = false;
    bool connectEnabled = false;
};

struct QIPageState {
    QITemplate t;  // rows, columns, merge flags, result table and name of the page
    ComboState combos[6];
    bool mergeEnabled[3] = {};
    bool resultTableChecked = false;  // box 238
};

// The item labels without connections, in item order.
using ItemLabels = std::array<std::u16string, kItemCount>;

// A page opened on a template: the template's members and the cells inside its grid, the
// five items in every list, the selections, the enabled lists and boxes and the first
// Connect buttons.
QIPageState MakePageState(const QITemplate& t, const ItemLabels& labels);

// Which lists are enabled, from the rows, columns and merge boxes.
void UpdateComboStates(QIPageState& s);
// Enabled lists showing the viewer, in the order A1, A2, A3, B1, B2, B3.
std::vector<std::u16string> ListViewerCells(const QIPageState& s);
// The first of them in the order A1, B1, A2, B2, A3, B3; empty for none.
std::u16string FirstViewerCell(const QIPageState& s);
void UpdateConnectButton(QIPageState& s, int cell);
// A cell that may have lost its viewer: what was connected to it moves to the first
// viewer cell, or shows no connection.
void ReassignConnections(QIPageState& s, const std::u16string& cellName);

// The user's gestures.
void OnContentChanged(QIPageState& s, int cell);
// OK in the Connect dialog of a cell's button.
void ConnectCell(QIPageState& s, int cell, const std::u16string& chosen);
void OnMerge(QIPageState& s, int row, bool checked);
// The Connect dialog's answer: the chosen cell, or nothing for Cancel.
using AskCell = std::function<std::optional<std::u16string>(const std::vector<std::u16string>& cells)>;
void OnAddResultTable(QIPageState& s, bool checked, const AskCell& ask);
void OnRowsDelta(QIPageState& s, int delta);
void OnColsDelta(QIPageState& s, int delta);

// The template as the page saves it, with the name of the name box.
QITemplate GatherTemplate(const QIPageState& s, const std::u16string& name);
// A name of nothing but spaces.
bool NameIsBlank(const std::u16string& name);

}  // namespace qipage

// One page of the editor: template n on dialog 107.
class CQITemplatePage {
public:
    CQITemplatePage(CQITemplateSheet* sheet, int n, HMODULE resModule);
    CQITemplatePage(const CQITemplatePage&) = delete;
    CQITemplatePage& operator=(const CQITemplatePage&) = delete;

    // Copies the template's members and the cells inside its grid.
    void SetTemplate(const QITemplate& t);
    const std::u16string& Title() const { return m_title; }
    // The page's description for the sheet.
    PROPSHEETPAGEW PageDescription();
    const qipage::QIPageState& State() const { return m_state; }

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    bool OnCommand(WORD id, WORD code);
    bool OnNotify(const NMHDR& header, LRESULT& result);
    LRESULT OnApply();
    std::optional<std::u16string> AskCell(const std::vector<std::u16string>& cells);
    // Shows the state in the controls; lists' items are put in again only where their
    // labels or data changed, silently.
    void Show();
    std::u16string NameText() const;

    CQITemplateSheet* m_sheet;
    int m_number;
    HMODULE m_resModule;
    QITemplate m_template;
    qipage::QIPageState m_state;
    std::u16string m_title;
    HWND m_hwnd = nullptr;
};

const DLGTABLE& QITemplatePageTemplate();
