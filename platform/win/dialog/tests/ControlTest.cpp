// What each control tells its dialog, for a user's gesture and for the same change made
// in code: the notification rules the dialogs of the system rely on.
#include "DialogTestSupport.h"

#include "win/text.h"

using namespace dlgtest;

namespace {

// Control ids of the test dialog; the same id appears in the template, in the calls that address a
// control, and in the Command and Notify entries that the log is matched against.
enum : WORD {
    kEdit = 101,
    kDigits = 102,
    kCheck = 103,
    kRadioA = 104,
    kRadioB = 105,
    kCombo = 106,
    kList = 107,
    kView = 108,
    kLabel = 109,
    kPlain = 110,
    kBox = 111,
    kOwnerDrawn = 112,
};

// Each entry holds an id, a class, a position and size, a caption and the styles. kList has
// LBS_NOTIFY and LBS_SORT, which the list box test needs for its LBN_ notices and its sorted
// order. kView is in report style with single selection, so selecting one row takes the selection
// from the row that had it.
const DLGCONTROL kControls[] = {
    {kLabel, WC_STATICW, 4, 4, 60, 8, u"Name:", 0, WS_VISIBLE, 0},
    {kEdit, WC_EDITW, 70, 4, 100, 12, nullptr, 0, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0},
    {kDigits, WC_EDITW, 70, 20, 40, 12, nullptr, 0, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_NUMBER, 0},
    {kCheck, WC_BUTTONW, 4, 36, 80, 10, u"Check", 0, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
    {kRadioA, WC_BUTTONW, 4, 50, 80, 10, u"A", 0, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0},
    {kRadioB, WC_BUTTONW, 4, 62, 80, 10, u"B", 0, WS_VISIBLE | BS_AUTORADIOBUTTON, 0},
    {kCombo, WC_COMBOBOXW, 90, 36, 80, 60, nullptr, 0, WS_VISIBLE | WS_TABSTOP | WS_GROUP | CBS_DROPDOWNLIST, 0},
    {kList, WC_LISTBOXW, 90, 54, 80, 40, nullptr, 0, WS_VISIBLE | WS_TABSTOP | LBS_NOTIFY | LBS_SORT, 0},
    {kView, WC_LISTVIEWW, 4, 100, 180, 60, nullptr, 0,
     WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0},
    {kPlain, WC_BUTTONW, 190, 4, 50, 14, u"Plain", 0, WS_VISIBLE | WS_TABSTOP, 0},
    {kOwnerDrawn, WC_BUTTONW, 190, 22, 50, 14, nullptr, 0, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0},
    {IDOK, WC_BUTTONW, 190, 150, 50, 14, u"OK", 0, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, WC_BUTTONW, 190, 166, 50, 14, u"Cancel", 0, WS_VISIBLE | WS_TABSTOP, 0},
};

// A popup dialog with a caption that holds every entry of kControls; the count comes from the
// array, so adding a control needs no other change.
const DLGTABLE kTemplate = {500, 250, 184, WS_POPUP | WS_CAPTION, u"Controls", 0, nullptr, 0, kControls,
                            static_cast<UINT>(std::size(kControls))};

// Each test gets a new dialog that is shown and uses NoticeLog::Proc. Members are constructed
// before SetUp runs, so log_ already exists when the dialog is created, and Proc records into it.
class ControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dlg_ = CreateDialogIndirectParamW(nullptr, &kTemplate, nullptr, NoticeLog::Proc, 0);
        ASSERT_NE(dlg_, nullptr);
        ShowWindow(dlg_, SW_SHOW);
        // Drops whatever the dialog received while it was created and shown, so each test's
        // expectations start from an empty log.
        log_.Clear();
    }
    void TearDown() override
    {
        // A test may already have destroyed the dialog, and IsWindow keeps it from being destroyed
        // twice.
        if (IsWindow(dlg_)) DestroyWindow(dlg_);
    }
    HWND item(int id) { return GetDlgItem(dlg_, id); }
    // Adds the columns "Name" (120 wide) and "Value" (80 wide), then the rows row0 to row2 with
    // item data 100 + i. For example, row 2 carries 102, which
    // ListViewClickChangesTheSelectionBeforeNmClick reads back. The log is cleared at the end so
    // the insertions add nothing to a test's expectations.
    void FillView()
    {
        LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH, 0, 120, const_cast<LPWSTR>(u"Name"), 0, 0};
        SendMessageW(item(kView), LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
        col.pszText = const_cast<LPWSTR>(u"Value");
        col.cx = 80;
        SendMessageW(item(kView), LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&col));
        for (int i = 0; i < 3; ++i) {
            // Appends one digit character to "row", which holds only while i stays below 10.
            const std::u16string name = u"row" + std::u16string(1, static_cast<char16_t>(u'0' + i));
            LVITEMW it{LVIF_TEXT | LVIF_PARAM, i, 0, 0, 0, const_cast<LPWSTR>(name.c_str()), 0, 0, 100 + i, 0};
            SendMessageW(item(kView), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
        }
        log_.Clear();
    }

    NoticeLog log_;
    qeltest::StrictScript script_;
    HWND dlg_ = nullptr;
};

TEST_F(ControlTest, EditSetTextInCodeAnnouncesTheChange)
{
    // Setting the text in code still sends EN_UPDATE and then EN_CHANGE to the dialog, unlike the
    // check box, radio and combo tests, where changes made in code are silent.
    SetDlgItemTextW(dlg_, kEdit, u"abc");
    EXPECT_TRUE(log_.Matches({Command(kEdit, EN_UPDATE), Command(kEdit, EN_CHANGE)}));
    char16_t text[8]{};
    // The returned count leaves out the terminator: 3 for "abc".
    EXPECT_EQ(GetDlgItemTextW(dlg_, kEdit, text, 8), 3u);
    EXPECT_EQ(std::u16string(text), u"abc");
}

TEST_F(ControlTest, TypingChangesOnceACharacterAndStopsAtTheLimit)
{
    SendDlgItemMessageW(dlg_, kEdit, EM_LIMITTEXT, 2, 0);
    win::ui::Dialog ui(dlg_);
    ui.type(kEdit, u"xyz");
    EXPECT_EQ(ui.text(kEdit), u"xy");
    // The first typing only fills the edit. The filter and Clear that follow keep its notices out
    // of the check on the second typing.
    log_.Only({EN_CHANGE, EN_MAXTEXT});
    log_.Clear();
    ui.type(kEdit, u"q");  // focus selects all, so the typed letter replaces it
    EXPECT_EQ(ui.text(kEdit), u"q");
    EXPECT_TRUE(log_.Matches({Command(kEdit, EN_CHANGE)}));
}

TEST_F(ControlTest, TypingPastTheLimitRaisesMaxText)
{
    SendDlgItemMessageW(dlg_, kEdit, EM_LIMITTEXT, 2, 0);
    win::ui::Dialog ui(dlg_);
    // The filter is set before typing. Each of the two accepted characters gives an EN_CHANGE, and
    // the refused 'z' gives EN_MAXTEXT instead of a third change.
    log_.Only({EN_CHANGE, EN_MAXTEXT});
    ui.type(kEdit, u"xyz");
    EXPECT_TRUE(log_.Matches({Command(kEdit, EN_CHANGE), Command(kEdit, EN_CHANGE), Command(kEdit, EN_MAXTEXT)}));
}

TEST_F(ControlTest, DigitsOnlyEditRefusesOtherCharacters)
{
    win::ui::Dialog ui(dlg_);
    // ES_NUMBER refuses 'a' with one beep, which script_ records, and leaves "12".
    ui.type(kDigits, u"1a2");
    EXPECT_EQ(ui.text(kDigits), u"12");
    EXPECT_EQ(script_.beeps().size(), 1u);
    BOOL ok = FALSE;
    // The digits are read as unsigned, and ok is set because the whole text is a number.
    EXPECT_EQ(GetDlgItemInt(dlg_, kDigits, &ok, FALSE), 12u);
    EXPECT_TRUE(ok);
}

TEST_F(ControlTest, ReplaceSelectionHonoursTheLimit)
{
    // With a limit of 5 and "abc" already in the edit, only 5 - 3 = 2 characters of "defgh" fit,
    // which gives "abcde".
    SendDlgItemMessageW(dlg_, kEdit, EM_LIMITTEXT, 5, 0);
    SetDlgItemTextW(dlg_, kEdit, u"abc");
    SendDlgItemMessageW(dlg_, kEdit, EM_SETSEL, 3, 3);
    SendDlgItemMessageW(dlg_, kEdit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"defgh"));
    EXPECT_EQ(win::ui::Dialog(dlg_).text(kEdit), u"abcde");
    // Both values start at 9, so a 5 proves that EM_GETSEL wrote them; the caret ends after the
    // inserted text.
    DWORD start = 9, end = 9;
    SendDlgItemMessageW(dlg_, kEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 5u);
    EXPECT_EQ(end, 5u);
}

TEST_F(ControlTest, EditLineCopiesWithoutTerminatorUpToTheBufferSize)
{
    SetDlgItemTextW(dlg_, kEdit, u"12.5");
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // EM_GETLINE reads the buffer size from the buffer's first character. With 3, it copies "12."
    // with no terminator, so the fourth character is still '#'.
    buffer[0] = 3;  // room for three characters
    EXPECT_EQ(SendDlgItemMessageW(dlg_, kEdit, EM_GETLINE, 0, reinterpret_cast<LPARAM>(buffer)), 3);
    EXPECT_EQ(std::u16string(buffer, 4), u"12.#");
}

TEST_F(ControlTest, MovingTheFocusAwayFromAnEditSendsKillFocus)
{
    win::ui::Dialog ui(dlg_);
    // Focus is moved before the filter and Clear, so the EN_SETFOCUS it causes is not counted.
    ui.focus(kEdit);
    log_.Only({EN_SETFOCUS, EN_KILLFOCUS, BN_CLICKED});
    log_.Clear();
    ui.click(kPlain);
    // The edit reports losing focus before the button reports its click.
    EXPECT_TRUE(log_.Matches({Command(kEdit, EN_KILLFOCUS), Command(kPlain, BN_CLICKED)}));
    EXPECT_EQ(ui.focusId(), kPlain);
}

TEST_F(ControlTest, CheckBoxSetInCodeIsSilentAndAClickToggles)
{
    CheckDlgButton(dlg_, kCheck, BST_CHECKED);
    EXPECT_TRUE(log_.Matches({}));
    EXPECT_EQ(IsDlgButtonChecked(dlg_, kCheck), BST_CHECKED);
    win::ui::Dialog ui(dlg_);
    log_.Only({BN_CLICKED});
    // BS_AUTOCHECKBOX turns checked into unchecked on a click and reports BN_CLICKED.
    ui.click(kCheck);
    EXPECT_EQ(IsDlgButtonChecked(dlg_, kCheck), BST_UNCHECKED);
    EXPECT_TRUE(log_.Matches({Command(kCheck, BN_CLICKED)}));
}

TEST_F(ControlTest, RadioClickChecksItAndClearsItsGroup)
{
    CheckRadioButton(dlg_, kRadioA, kRadioB, kRadioA);
    EXPECT_TRUE(log_.Matches({}));
    win::ui::Dialog ui(dlg_);
    log_.Only({BN_CLICKED});
    // The group starts at kRadioA, which has WS_GROUP, and ends before kCombo, which starts a new
    // group. Clicking B therefore clears A and leaves kCheck, which comes before the group,
    // untouched.
    ui.click(kRadioB);
    EXPECT_EQ(ui.checked(kRadioA), BST_UNCHECKED);
    EXPECT_EQ(ui.checked(kRadioB), BST_CHECKED);
    EXPECT_EQ(ui.checked(kCheck), BST_UNCHECKED);  // another group
    EXPECT_TRUE(log_.Matches({Command(kRadioB, BN_CLICKED)}));
}

TEST_F(ControlTest, ComboFilledAndSelectedInCodeIsSilent)
{
    // The combo has no CBS_SORT, so items keep their insertion order and index 1 is "alpha".
    for (LPCWSTR s : {u"beta", u"alpha", u"gamma"})
        SendDlgItemMessageW(dlg_, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendDlgItemMessageW(dlg_, kCombo, CB_SETITEMDATA, 1, 77);
    SendDlgItemMessageW(dlg_, kCombo, CB_SETCURSEL, 1, 0);
    EXPECT_TRUE(log_.Matches({}));
    win::ui::Dialog ui(dlg_);
    EXPECT_EQ(ui.items(kCombo), (std::vector<std::u16string>{u"beta", u"alpha", u"gamma"}));
    EXPECT_EQ(ui.text(kCombo), u"alpha");
    EXPECT_EQ(ui.itemData(kCombo, 1), 77);
    // CB_FINDSTRINGEXACT with -1 searches from the first item and ignores case, so "GAMMA" finds
    // index 2.
    EXPECT_EQ(SendDlgItemMessageW(dlg_, kCombo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(u"GAMMA")),
              2);
    // An index past the end returns CB_ERR and also clears the selection, so the selection then
    // reads -1.
    EXPECT_EQ(SendDlgItemMessageW(dlg_, kCombo, CB_SETCURSEL, 9, 0), CB_ERR);
    EXPECT_EQ(ui.selection(kCombo), -1);
}

TEST_F(ControlTest, ComboPickSendsSelChangeThenSelEndOk)
{
    for (LPCWSTR s : {u"one", u"two"}) SendDlgItemMessageW(dlg_, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    win::ui::Dialog ui(dlg_);
    log_.Only({CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP});
    // "two" is index 1. The expected order is: the list drops down, the selection changes, the
    // pick is confirmed, and the list closes.
    ui.pick(kCombo, u"two");
    EXPECT_TRUE(log_.Matches({Command(kCombo, CBN_DROPDOWN), Command(kCombo, CBN_SELCHANGE),
                              Command(kCombo, CBN_SELENDOK), Command(kCombo, CBN_CLOSEUP)}));
    EXPECT_EQ(ui.selection(kCombo), 1);
}

TEST_F(ControlTest, GesturesNoUserCouldMakeFailTheScript)
{
    // A script of its own, whose failures are only collected.
    win::ui::Script loose;
    SendDlgItemMessageW(dlg_, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"one"));
    win::ui::Dialog ui(dlg_);
    // Each of the four gestures that follow is refused and adds one failure, in this order: text
    // that matches no item exactly, a disabled control, a hidden control, and the unknown id 999.
    ui.pick(kCombo, u"ONE");  // exact text only
    EnableWindow(item(kCombo), FALSE);
    ui.pick(kCombo, 0);
    ShowWindow(item(kPlain), SW_HIDE);
    ui.click(kPlain);
    ui.click(999);
    ASSERT_EQ(loose.failures().size(), 4u);
    EXPECT_NE(loose.failures()[0].find("no item"), std::string::npos);
    EXPECT_NE(loose.failures()[1].find("disabled"), std::string::npos);
    EXPECT_NE(loose.failures()[2].find("hidden"), std::string::npos);
    EXPECT_NE(loose.failures()[3].find("no such control"), std::string::npos);
    // None of the refused picks changed the combo.
    EXPECT_EQ(ui.selection(kCombo), -1);
}

TEST_F(ControlTest, SortedListBoxSelectsSilentlyInCodeAndNotifiesAClick)
{
    // LBS_SORT ignores case, which gives "Gray", "iron", "Rainbow".
    for (LPCWSTR s : {u"Rainbow", u"iron", u"Gray"})
        SendDlgItemMessageW(dlg_, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    win::ui::Dialog ui(dlg_);
    EXPECT_EQ(ui.items(kList), (std::vector<std::u16string>{u"Gray", u"iron", u"Rainbow"}));
    // LB_SETCURSEL stays silent even though the list box has LBS_NOTIFY.
    SendDlgItemMessageW(dlg_, kList, LB_SETCURSEL, 2, 0);
    EXPECT_TRUE(log_.Matches({}));
    // LB_FINDSTRING matches a prefix and ignores case, so "IR" finds "iron" at index 1.
    EXPECT_EQ(SendDlgItemMessageW(dlg_, kList, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"IR")), 1);
    log_.Only({LBN_SELCHANGE, LBN_DBLCLK});
    ui.select(kList, 0);
    // Row 0 is already selected, so the double click adds only LBN_DBLCLK.
    ui.doubleClickRow(kList, 0);
    EXPECT_TRUE(log_.Matches({Command(kList, LBN_SELCHANGE), Command(kList, LBN_DBLCLK)}));
    EXPECT_EQ(ui.selection(kList), 0);
}

TEST_F(ControlTest, ListViewStateSetInCodeIsAnnounced)
{
    FillView();
    LVITEMW state{};
    // The state and the mask both hold both bits, so row 1 becomes selected and focused.
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendDlgItemMessageW(dlg_, kView, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
    // The list view reports a change made in code, unlike the other controls: LVN_ITEMCHANGING
    // comes before LVN_ITEMCHANGED, and each carries item 1 and the new state.
    EXPECT_TRUE(log_.Matches({Notify(kView, LVN_ITEMCHANGING, 1, LVIS_SELECTED | LVIS_FOCUSED),
                              Notify(kView, LVN_ITEMCHANGED, 1, LVIS_SELECTED | LVIS_FOCUSED)}));
    // Setting the state it already has changes nothing and says nothing.
    log_.Clear();
    SendDlgItemMessageW(dlg_, kView, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
    EXPECT_TRUE(log_.Matches({}));
}

TEST_F(ControlTest, ListViewClickChangesTheSelectionBeforeNmClick)
{
    FillView();
    win::ui::Dialog ui(dlg_);
    ui.select(kView, 0);
    log_.Only({LVN_ITEMCHANGED, NM_CLICK, NM_DBLCLK});
    log_.Clear();
    // Clicking row 2, column 1, first takes the selection and focus from row 0 (new state 0), then
    // gives both to row 2, and only then sends NM_CLICK.
    ui.clickCell(kView, 2, 1);
    EXPECT_TRUE(log_.Matches({Notify(kView, LVN_ITEMCHANGED, 0, 0),
                              Notify(kView, LVN_ITEMCHANGED, 2, LVIS_SELECTED | LVIS_FOCUSED),
                              Notify(kView, NM_CLICK, 2)}));
    EXPECT_EQ(ui.selection(kView), 2);
    EXPECT_EQ(ui.cell(kView, 2, 0), u"row2");
    EXPECT_EQ(ui.itemData(kView, 2), 102);
    log_.Clear();
    // The row is already selected, so there is no LVN_ITEMCHANGED: only NM_CLICK followed by
    // NM_DBLCLK.
    ui.doubleClickRow(kView, 2);
    EXPECT_TRUE(log_.Matches({Notify(kView, NM_CLICK, 2), Notify(kView, NM_DBLCLK, 2)}));
}

TEST_F(ControlTest, RightClicksOnACellSelectItsRowAndADoubleOneIsAnnounced)
{
    FillView();
    win::ui::Dialog ui(dlg_);
    log_.Only({NM_RCLICK, NM_RDBLCLK, NM_DBLCLK});
    log_.Clear();
    // LVN_ITEMCHANGED is filtered out, so only the click notices are logged. A right double click
    // gives NM_RCLICK and then NM_RDBLCLK. A left double click gives only NM_DBLCLK here because
    // NM_CLICK is not in the filter.
    ui.rightClickCell(kView, 1, 1);
    EXPECT_EQ(ui.selection(kView), 1);
    ui.rightDoubleClickCell(kView, 2, 1);
    ui.doubleClickCell(kView, 0, 1);
    EXPECT_TRUE(log_.Matches({Notify(kView, NM_RCLICK, 1), Notify(kView, NM_RCLICK, 2), Notify(kView, NM_RDBLCLK, 2),
                              Notify(kView, NM_DBLCLK, 0)}));
}

TEST_F(ControlTest, ListViewKeyIsAnnouncedBeforeTheListActsOnIt)
{
    FillView();
    win::ui::Dialog ui(dlg_);
    ui.select(kView, 0);
    log_.Only({LVN_KEYDOWN, LVN_ITEMCHANGED});
    log_.Clear();
    // Each key is reported before the list acts on it. VK_DOWN moves the selection from row 0 to
    // row 1, while VK_DELETE changes nothing, so row 1 stays selected.
    ui.key(kView, VK_DOWN);
    ui.key(kView, VK_DELETE);
    EXPECT_TRUE(log_.Matches({Notify(kView, LVN_KEYDOWN, VK_DOWN), Notify(kView, LVN_ITEMCHANGED, 0, 0),
                              Notify(kView, LVN_ITEMCHANGED, 1, LVIS_SELECTED | LVIS_FOCUSED),
                              Notify(kView, LVN_KEYDOWN, VK_DELETE)}));
    EXPECT_EQ(ui.selection(kView), 1);
}

TEST_F(ControlTest, ListViewColumnsAndCellRectanglesFollowTheWidths)
{
    FillView();
    const HWND view = item(kView);
    EXPECT_EQ(SendMessageW(view, LVM_GETCOLUMNWIDTH, 1, 0), 80);
    // For LVM_GETSUBITEMRECT, the subitem goes in top and the kind of rectangle in left.
    RECT cell{LVIR_LABEL, 1, 0, 0};
    ASSERT_TRUE(SendMessageW(view, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&cell)));
    // Column 1 starts after column 0's width of 120 and ends at 120 + 80 = 200.
    EXPECT_EQ(cell.left, 120);
    EXPECT_EQ(cell.right, 200);
    // A column inserted at position 1 moves the texts after it.
    LVITEMW text{};
    text.iSubItem = 1;
    text.pszText = const_cast<LPWSTR>(u"v0");
    SendMessageW(view, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&text));
    LVCOLUMNW col{LVCF_WIDTH, 0, 30, nullptr, 0, 0};
    // The new column at position 1 (width 30, no text) moves "Value" and its text "v0" to position
    // 2, so subitem 1 of row 0 is empty.
    SendMessageW(view, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&col));
    win::ui::Dialog ui(dlg_);
    EXPECT_EQ(ui.cell(kView, 0, 1), u"");
    EXPECT_EQ(ui.cell(kView, 0, 2), u"v0");
}

TEST_F(ControlTest, OwnerDrawnButtonIsDrawnByItsDialogWithItsState)
{
    std::vector<UINT> states;
    // Records the item state of each WM_DRAWITEM for the owner-drawn button and answers TRUE to
    // every WM_DRAWITEM. Every other message falls back to Proc's default.
    log_.SetHandler([&](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<INT_PTR> {
        if (message != WM_DRAWITEM) return std::nullopt;
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (dis->CtlID == kOwnerDrawn && dis->CtlType == ODT_BUTTON) states.push_back(dis->itemState);
        return TRUE;
    });
    // The test expects exactly three draws: the first with state 0, then ODS_DISABLED after the
    // button is disabled, then ODS_SELECTED | ODS_FOCUS after it is enabled, focused and pushed.
    UpdateWindow(dlg_);
    EnableWindow(item(kOwnerDrawn), FALSE);
    UpdateWindow(dlg_);
    EnableWindow(item(kOwnerDrawn), TRUE);
    SetFocus(item(kOwnerDrawn));
    SendMessageW(item(kOwnerDrawn), BM_SETSTATE, TRUE, 0);
    UpdateWindow(dlg_);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0], 0u);
    EXPECT_EQ(states[1], static_cast<UINT>(ODS_DISABLED));
    EXPECT_EQ(states[2], static_cast<UINT>(ODS_SELECTED | ODS_FOCUS));
}

TEST_F(ControlTest, EightBitCallsConvertThroughTheAnsiCodePage)
{
    // The A calls convert through the ANSI code page. The test expects the wide text shown below,
    // and the same four bytes back from GetDlgItemTextA.
    SetDlgItemTextA(dlg_, kEdit, "20\xB0" "C");
    win::ui::Dialog ui(dlg_);
    EXPECT_EQ(ui.text(kEdit), u"20\u00B0C");
    char text[8]{};
    EXPECT_EQ(GetDlgItemTextA(dlg_, kEdit, text, 8), 4u);
    EXPECT_STREQ(text, "20\xB0" "C");
    SendDlgItemMessageA(dlg_, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("\xE9t\xE9"));
    char item0[8]{};
    // CB_GETLBTEXT returns the item's length, 3, without the terminator.
    EXPECT_EQ(SendDlgItemMessageA(dlg_, kCombo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item0)), 3);
    EXPECT_STREQ(item0, "\xE9t\xE9");
}

TEST(DialogItemTest, GetDlgItemIntReadsSignedAndRefusesTrailingText)
{
    // A dialog with one edit, id 1, and no dialog procedure.
    static const DLGCONTROL controls[] = {{1, WC_EDITW, 0, 0, 40, 12, nullptr, 0, WS_VISIBLE, 0}};
    static const DLGTABLE table = {1, 50, 20, WS_POPUP, u"", 0, nullptr, 0, controls, 1};
    const HWND dlg = CreateDialogIndirectParamW(nullptr, &table, nullptr, nullptr, 0);
    ASSERT_NE(dlg, nullptr);
    struct Case {
        const char16_t* text;
        BOOL isSigned;
        BOOL ok;
        UINT value;
    };
    // A leading space is accepted, while a minus sign in an unsigned read, trailing text and empty
    // text all fail. 4294967295 is the largest unsigned value and one more fails. 2147483648 fails
    // when signed, and -2147483648 is the lowest signed value, which reads as 0x80000000.
    const Case cases[] = {
        {u" -12", TRUE, TRUE, static_cast<UINT>(-12)}, {u"-12", FALSE, FALSE, 0}, {u"12x", TRUE, FALSE, 0},
        {u"", TRUE, FALSE, 0}, {u"4294967295", FALSE, TRUE, 4294967295u}, {u"4294967296", FALSE, FALSE, 0},
        {u"2147483648", TRUE, FALSE, 0}, {u"-2147483648", TRUE, TRUE, 0x80000000u},
    };
    for (const Case& c : cases) {
        SetDlgItemTextW(dlg, 1, c.text);
        // ok starts at 2, which is neither TRUE nor FALSE, so each case shows that GetDlgItemInt
        // wrote it.
        BOOL ok = 2;
        EXPECT_EQ(GetDlgItemInt(dlg, 1, &ok, c.isSigned), c.value) << win::WideToUtf8(c.text);
        EXPECT_EQ(ok, c.ok) << win::WideToUtf8(c.text);
    }
    DestroyWindow(dlg);
}

}  // namespace
