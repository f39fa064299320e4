// The Formulas, Add Analysis and IF dialogs against a real SDK object: what the lists
// offer, which reference each choice gives, the formulas added, edited and deleted through
// the keypad with the calls the SDK then shows, and the IF dialog's text and checks.
#include <gtest/gtest.h>

#include <optional>

#include "EditFormulaDlg.h"
#include "FormulaDlgs.h"
#include "FormulaParser.h"
#include "FormulaTestSupport.h"
#include "QelError.h"
#include "SdkRig.h"
#include "win/text.h"

namespace {

using dlgtest::Text;
using Items = std::vector<std::u16string>;

// This key code is sent to the formula list to start editing its selected row.
constexpr UINT kVkF2 = 0x71;

// Reads back the label the SDK gave an isotherm through its isotherm interface. The type, limits
// and error outputs are ignored, and the result is empty when no label comes back.
std::u16string IsothermLabel(IUnknown* sdk, long id)
{
    CComQIPtr<IQelIsotherm> iso(sdk);
    LONG type = 0, error = 0;
    CComBSTR label;
    double low = 0, high = 0;
    iso->GetInfo(id, &type, &label, &low, &high, &error);
    // SysStringLen takes the BSTR's own length instead of reading up to a NUL.
    return label ? std::u16string(label, SysStringLen(label)) : std::u16string();
}

// The picker's popup reads the keys posted to the thread while it is open.
void PickColour(HWND picker, std::initializer_list<UINT> keys)
{
    for (const UINT vk : keys) {
        PostMessageW(picker, WM_KEYDOWN, vk, 0);
        PostMessageW(picker, WM_KEYUP, vk, 0);
    }
    // BM_CLICK is sent synchronously and opens the popup, which then reads the keys already
    // posted. That is why the keys are posted before the click.
    SendMessageW(picker, BM_CLICK, 0, 0);
}

// The fixture sets "." as the decimal separator and ";" as the list separator so that formulas can
// be written as they read. Each test also gets a temporary folder for drawn dialogs and a strict
// script that allows only the dialogs it scripts.
class FormulaDlgsTest : public ::testing::Test {
protected:
    void SetUp() override { dlgtest::SetSeparators(".", ";"); }
    qeltest::TempDir dir;
    qeltest::StrictScript script;
};

TEST_F(FormulaDlgsTest, AddAnalysisOffersEveryObjectWithItsValues)
{
    // Each pair becomes a text comment that the Add Analysis list shows under its first string.
    dlgtest::SdkRig rig({{"Site", "Plant 4"}, {"who", "Ann"}});
    rig.Add(1, "Sp1");
    rig.Add(4, "ar1");
    rig.AddFormula("Fo1", "2");
    const long iso = rig.AddIsotherm(1);
    const std::u16string isoLabel = IsothermLabel(rig.Unknown(), iso);
    CAnaCollection collection;
    ASSERT_EQ(S_OK, collection.Init(rig.Unknown(), -1));

    struct Row {
        std::u16string object;
        Items values;
        // This is the index preselected in the value list once the object is picked.
        int preselected;
    };
    const Items area = {u"min", u"max", u"avg", u"emiss", u"dist", u"refl", u"left", u"top", u"width", u"height"};
    const Row rows[] = {
        {u"image", {u"min", u"max", u"emiss", u"dist", u"refl", u"humid", u"width", u"height", u"ref", u"fov"}, 1},
        {u"ar1", area, 1},
        {u"Sp1", {u"temp", u"emiss", u"dist", u"refl", u"x1", u"y1"}, 0},
        {u"Fo1", {u"val"}, 0},
        {isoLabel, {u"temp", u"width"}, 0},
        {u"who", {u"val"}, 0},
    };
    script.dialog(IDD_ADD_ANALYSIS, [&](win::ui::Dialog& d) {
        EXPECT_EQ(d.caption(), u"Add Analysis");
        EXPECT_EQ(d.text(IDC_ADD_ABS), u"Absolute value");
        // Sorted by label without regard to case.
        EXPECT_EQ(d.items(IDC_ADD_OBJECT), (Items{u"--IR Image--", u"image", u"--Analysis--", u"ar1", u"Fo1", u"Sp1",
                                                  u"--Isotherm--", isoLabel, u"--Text Comment--", u"Site", u"who"}));
        // Index 0 holds the "--IR Image--" header, so index 1 is the first object that can be
        // chosen.
        EXPECT_EQ(d.selection(IDC_ADD_OBJECT), 1);
        for (const Row& row : rows) {
            SCOPED_TRACE(win::WideToAnsi(row.object));
            d.pick(IDC_ADD_OBJECT, row.object);
            EXPECT_EQ(d.items(IDC_ADD_VALUE), row.values);
            EXPECT_EQ(d.selection(IDC_ADD_VALUE), row.preselected);
            EXPECT_TRUE(d.enabled(IDC_ADD_VALUE));
            EXPECT_TRUE(d.enabled(IDOK));
        }
        // Picking a header empties the value list and disables both the value list and OK.
        d.pick(IDC_ADD_OBJECT, u"--Analysis--");
        EXPECT_TRUE(d.items(IDC_ADD_VALUE).empty());
        EXPECT_FALSE(d.enabled(IDC_ADD_VALUE));
        EXPECT_FALSE(d.enabled(IDOK));
        d.pick(IDC_ADD_OBJECT, u"image");
        d.click(IDC_ADD_ABS);
        dlgtest::DrawDialog(d.hwnd(), "add_analysis", dir.path().string());
        // The result wraps the image's preselected "max" in abs() because the Absolute value box
        // was clicked.
        d.click(IDOK);
    });
    CAddAnalysisDlg dlg(collection, nullptr);
    EXPECT_EQ(dlg.DoModal(nullptr), IDOK);
    EXPECT_EQ(dlg.Result(), "abs([ir.image.max])");
}

TEST_F(FormulaDlgsTest, AddAnalysisWithoutAnalysesIsothermsOrComments)
{
    dlgtest::SdkRig rig;
    CAnaCollection collection;
    ASSERT_EQ(S_OK, collection.Init(rig.Unknown(), -1));
    script.dialog(IDD_ADD_ANALYSIS, [&](win::ui::Dialog& d) {
        // With only the image available, its entry stays selected, so choosing a value alone is
        // enough to build the reference.
        EXPECT_EQ(d.items(IDC_ADD_OBJECT), (Items{u"--IR Image--", u"image"}));
        d.pick(IDC_ADD_VALUE, u"emiss");
        d.click(IDOK);
    });
    CAddAnalysisDlg dlg(collection, nullptr);
    EXPECT_EQ(dlg.DoModal(nullptr), IDOK);
    EXPECT_EQ(dlg.Result(), "[ir.image.emiss]");
}

TEST_F(FormulaDlgsTest, FormulasAreAddedEditedAndDeletedInTheSdk)
{
    dlgtest::SdkRig rig;
    rig.Add(1, "Sp1");
    // Zed is created before Alpha and gets the lower number, so the list (which is ordered by
    // number) shows it first.
    const long zed = rig.AddFormula("Zed", "1");
    const long alpha = rig.AddFormula("Alpha", "[ana.Sp1.temp]+1");
    long added = 0;
    script.dialog(IDD_FORMULAS, [&](win::ui::Dialog& d) {
        EXPECT_EQ(d.caption(), u"Formulas of this image");
        EXPECT_EQ(d.text(IDC_FORMULA_CAPTION), u"Formulas of this image:");
        EXPECT_EQ(d.text(IDOK), u"Close");
        // By number, not by label.
        ASSERT_EQ(d.items(IDC_FORMULA_LIST).size(), 2u);
        EXPECT_EQ(d.cell(IDC_FORMULA_LIST, 0, 1), u"Zed");
        EXPECT_EQ(d.cell(IDC_FORMULA_LIST, 1, 1), u"Alpha");
        EXPECT_EQ(d.cell(IDC_FORMULA_LIST, 1, 2), u"[ana.Sp1.temp]+1");
        EXPECT_EQ(d.cell(IDC_FORMULA_LIST, 0, 0), win::FormatW("%ld", rig.Of(zed).number));
        EXPECT_EQ(d.itemData(IDC_FORMULA_LIST, 1), alpha);
        RECT rc{};
        GetClientRect(d.item(IDC_FORMULA_LIST), &rc);
        // Column widths are these percentages of the client width, using integer division: with a
        // width of 400, column 0 is 400*7/100 = 28.
        const int percent[] = {7, 21, 72};
        for (int col = 0; col < 3; ++col)
            EXPECT_EQ(SendMessageW(d.item(IDC_FORMULA_LIST), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(col), 0),
                      rc.right * percent[col] / 100);
        EXPECT_EQ(d.selection(IDC_FORMULA_LIST), 0);
        EXPECT_TRUE(d.enabled(IDC_FORMULA_EDIT));
        // A click selects and does nothing else.
        d.select(IDC_FORMULA_LIST, 1);
        EXPECT_EQ(d.selection(IDC_FORMULA_LIST), 1);

        d.click(IDC_FORMULA_ADD);
        ASSERT_EQ(d.items(IDC_FORMULA_LIST).size(), 3u);
        // The row's item data is the SDK id, kept here for the check after the dialog closes.
        added = static_cast<long>(d.itemData(IDC_FORMULA_LIST, 2));
        EXPECT_EQ(d.selection(IDC_FORMULA_LIST), 2);
        EXPECT_EQ(d.cell(IDC_FORMULA_LIST, 2, 1), u"Ratio");
        // The expression was built in the New Formula dialog: the Add Analysis choice inserted the
        // reference, and the two keypad buttons clicked after it added the rest.
        EXPECT_EQ(d.cell(IDC_FORMULA_LIST, 2, 2), u"[ana.Sp1.temp]/2");

        d.key(IDC_FORMULA_LIST, kVkF2);  // edits the selected row
        EXPECT_EQ(d.cell(IDC_FORMULA_LIST, 2, 2), u"[ana.Zed.val]*2");
        EXPECT_EQ(d.selection(IDC_FORMULA_LIST), 2);

        d.doubleClickRow(IDC_FORMULA_LIST, 0);  // Zed: refused as circular, then cancelled
        EXPECT_EQ(d.cell(IDC_FORMULA_LIST, 0, 2), u"1");

        d.select(IDC_FORMULA_LIST, 1);
        // Delete removes Alpha from row 1, and the selection falls back to row 0.
        d.key(IDC_FORMULA_LIST, VK_DELETE);
        EXPECT_EQ(d.items(IDC_FORMULA_LIST).size(), 2u);
        EXPECT_EQ(d.selection(IDC_FORMULA_LIST), 0);
        dlgtest::DrawDialog(d.hwnd(), "formulas", dir.path().string());
        d.click(IDC_FORMULA_DELETE);
        // Two clicks delete the two rows that are left. With the list empty, Edit and Delete are
        // disabled and only Add stays usable.
        d.click(IDC_FORMULA_DELETE);
        EXPECT_TRUE(d.items(IDC_FORMULA_LIST).empty());
        EXPECT_FALSE(d.enabled(IDC_FORMULA_EDIT));
        EXPECT_FALSE(d.enabled(IDC_FORMULA_DELETE));
        EXPECT_TRUE(d.enabled(IDC_FORMULA_ADD));
        d.click(IDOK);
    });
    // The scripted dialogs are used in the order the Formulas dialog opens them: New Formula for
    // Add, Add Analysis from its keypad, then Edit Formula for F2 and again for the double click.
    script.dialog(IDD_EDIT_FORMULA, [&](win::ui::Dialog& d) {
        EXPECT_EQ(d.caption(), u"New Formula");
        EXPECT_FALSE(d.text(IDC_EF_LABEL).empty());  // the SDK's proposal
        EXPECT_EQ(d.selection(IDC_EF_PRECISION), 1);
        d.setText(IDC_EF_LABEL, u"Ratio");
        // This button opens the Add Analysis dialog scripted next, and its choice is inserted into
        // the expression.
        d.click(IDC_KEY_ADD);
        d.click(1016);
        d.click(1011);
        // The precision index and the radians box set here are expected back when the same formula
        // is edited.
        d.pick(IDC_EF_PRECISION, 3);
        d.click(IDC_EF_RADIANS);
        d.click(IDOK);
    });
    script.dialog(IDD_ADD_ANALYSIS, [&](win::ui::Dialog& d) {
        // The formulas are offered, not the one being made.
        EXPECT_EQ(d.items(IDC_ADD_OBJECT), (Items{u"--IR Image--", u"image", u"--Analysis--", u"Alpha", u"Sp1", u"Zed"}));
        d.pick(IDC_ADD_OBJECT, u"Sp1");
        d.click(IDOK);
    });
    script.dialog(IDD_EDIT_FORMULA, [&](win::ui::Dialog& d) {
        EXPECT_EQ(d.caption(), u"Edit Formula");
        EXPECT_EQ(d.text(IDC_EF_LABEL), u"Ratio");
        EXPECT_EQ(d.text(IDC_EF_EXPRESSION), u"[ana.Sp1.temp]/2");
        EXPECT_EQ(d.selection(IDC_EF_PRECISION), 3);
        EXPECT_EQ(d.checked(IDC_EF_RADIANS), static_cast<UINT>(BST_CHECKED));
        d.setText(IDC_EF_EXPRESSION, u"[ana.Zed.val]*2");
        d.click(IDOK);
    });
    script.dialog(IDD_EDIT_FORMULA, [&](win::ui::Dialog& d) {
        // This Edit Formula dialog belongs to Zed. Ratio refers to Zed, so referring to Ratio here
        // is circular: OK is refused with a message box, and Cancel keeps Zed's "1".
        d.setText(IDC_EF_EXPRESSION, u"[ana.Ratio.val]");
        d.click(IDOK);
        EXPECT_TRUE(d.isOpen());
        d.click(IDCANCEL);
    });
    script.messageBox(IDOK);

    CFormulasDlg dlg(rig.Analysis(), nullptr);
    EXPECT_EQ(dlg.DoModal(nullptr), IDOK);
    // The only message box shown is the one for the circular refusal.
    ASSERT_EQ(script.messageBoxes().size(), 1u);
    EXPECT_EQ(script.messageBoxes()[0].text, u"Message 5378");
    // Everything went to the SDK at once; the formulas deleted are gone from it.
    const std::map<long, dlgtest::Held> held = rig.Analyses();
    EXPECT_EQ(held.count(zed), 0u);
    EXPECT_EQ(held.count(alpha), 0u);
    EXPECT_EQ(held.count(added), 0u);
    // After closing, the SDK holds only Sp1, since all three formulas were deleted in the dialog.
    EXPECT_EQ(held.size(), 1u);
}

TEST_F(FormulaDlgsTest, AddedAndEditedFormulaValuesReachTheSdk)
{
    dlgtest::SdkRig rig;
    rig.Add(1, "Sp1");
    script.dialog(IDD_FORMULAS, [&](win::ui::Dialog& d) {
        EXPECT_TRUE(d.items(IDC_FORMULA_LIST).empty());
        EXPECT_FALSE(d.enabled(IDC_FORMULA_EDIT));
        d.click(IDC_FORMULA_ADD);
        d.click(IDOK);
    });
    script.dialog(IDD_EDIT_FORMULA, [&](win::ui::Dialog& d) {
        d.setText(IDC_EF_LABEL, u"Half");
        d.setText(IDC_EF_EXPRESSION, u"sin([ana.Sp1.temp]/2)");
        d.pick(IDC_EF_PRECISION, 4);
        d.click(IDC_EF_RADIANS);
        d.click(IDOK);
    });
    CFormulasDlg dlg(rig.Analysis(), nullptr);
    EXPECT_EQ(dlg.DoModal(nullptr), IDOK);
    // The new formula is found by the label typed into the dialog.
    const dlgtest::Held half = rig.Of(rig.IdOf("Half"));
    EXPECT_EQ(half.type, 512);
    EXPECT_EQ(half.expression, "sin([ana.Sp1.temp]/2)");
    // With "." as the decimal separator the stored form is identical to the text typed.
    EXPECT_EQ(half.invariant, "sin([ana.Sp1.temp]/2)");
    EXPECT_EQ(half.radians, 1);
    EXPECT_EQ(half.precision, 4);
}

TEST_F(FormulaDlgsTest, EditOfAFormulaGoneMeanwhileIsReported)
{
    dlgtest::SdkRig rig;
    const long fo = rig.AddFormula("Fo1", "1");
    script.dialog(IDD_FORMULAS, [&](win::ui::Dialog& d) {
        // Edit works on the preselected Fo1. By the time the list is checked, Fo1's removal inside
        // the edit dialog has already emptied it.
        d.click(IDC_FORMULA_EDIT);
        EXPECT_TRUE(d.items(IDC_FORMULA_LIST).empty());
        d.click(IDOK);
    });
    script.dialog(IDD_EDIT_FORMULA, [&](win::ui::Dialog& d) {
        // Another client removes the formula while the dialog is open.
        LONG error = -1;
        // The error code of the removal is not checked; only the removal itself matters here.
        rig.Analysis()->RemoveAnalysis(fo, &error);
        d.setText(IDC_EF_EXPRESSION, u"2");
        d.click(IDOK);
    });
    script.messageBox(IDOK);
    CFormulasDlg dlg(rig.Analysis(), nullptr);
    EXPECT_EQ(dlg.DoModal(nullptr), IDOK);
    ASSERT_EQ(script.messageBoxes().size(), 1u);
    // Saving to a formula that is gone shows the generic error text.
    EXPECT_EQ(script.messageBoxes()[0].text, u"An error occurred.");
}

TEST(AnaChooserTest, ValuesOfEveryKindOfObject)
{
    using Names = std::vector<std::string>;
    struct Case {
        long kind;
        long type;
        Names names;
        int preselected;
    };
    const Names area = {"min", "max", "avg", "emiss", "dist", "refl", "left", "top", "width", "height"};
    const Names line = {"min", "max", "avg", "emiss", "dist", "refl", "x1", "y1", "x2", "y2", "cursor"};
    // Kind 2 gives the same list as the image row above, and kinds 4 and 5 give those of the
    // isotherm and the text comment. Formula and difference types give "val", alone or together. A
    // type of 2, or spot and box flags together, falls back to "val" with nothing preselected, and
    // a header gives nothing.
    const Case cases[] = {
        {2, 0, {"min", "max", "emiss", "dist", "refl", "humid", "width", "height", "ref", "fov"}, 1},
        {1, kAnaBox, area, 1},       {1, kAnaEllipse, area, 1},       {1, kAnaPolygon, area, 1},
        {1, kAnaSpot, {"temp", "emiss", "dist", "refl", "x1", "y1"}, 0},
        {1, kAnaLine, line, 1},      {1, kAnaPolyline, line, 1},
        {1, kAnaFormula, {"val"}, 0}, {1, kAnaDifference, {"val"}, 0}, {1, kAnaFormula | kAnaDifference, {"val"}, 0},
        {1, 2, {"val"}, -1},         {1, kAnaSpot | kAnaBox, {"val"}, -1},
        {4, 0, {"temp", "width"}, 0}, {5, 0, {"val"}, 0},             {CAnaChooser::kHeader, 0, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.type));
        const ValueChoice choice = ValuesFor(c.kind, c.type);
        EXPECT_EQ(Names(choice.names.begin(), choice.names.end()), c.names);
        EXPECT_EQ(choice.preselected, c.preselected);
    }
}

TEST(FormulaIfTest, PlainTextBecomesATextConstant)
{
    // Plain text is wrapped in quotes, spaces included, and a quote present at only one end is
    // completed. Text already quoted is left as it is, including quotes that sit inside
    // surrounding spaces.
    const std::pair<const char*, const char*> cases[] = {
        {"hot", "\"hot\""},         {" hot ", "\" hot \""},   {"\"hot", "\"hot\""},
        {"hot\"", "\"hot\""},       {"\"a b\"", "\"a b\""},   {" \"a\" ", " \"a\" "},
    };
    for (const auto& [text, quoted] : cases) EXPECT_EQ(CFormulaIfDlg::Quoted(text), quoted) << text;
}

TEST_F(FormulaDlgsTest, IfDialogBuildsTheTextAndChecksEachPart)
{
    dlgtest::SdkRig rig;
    rig.Add(1, "Sp1");
    CAnaCollection collection;
    ASSERT_EQ(S_OK, collection.Init(rig.Unknown(), -1));
    script.dialog(IDD_FORMULA_IF, [&](win::ui::Dialog& d) {
        EXPECT_EQ(d.caption(), u"IF");
        // Each value edit is limited to 255 characters.
        EXPECT_EQ(SendMessageW(d.item(IDC_IF_TRUE), EM_GETLIMITTEXT, 0, 0), 255);
        d.click(IDOK);  // an empty test
        EXPECT_EQ(d.focusId(), IDC_IF_TEST);

        d.setText(IDC_IF_TEST, u">30");
        // The selection covers all of ">30", so the reference from Add Analysis goes in front of
        // it.
        SendMessageW(d.item(IDC_IF_TEST), EM_SETSEL, 0, 3);
        d.click(IDC_IF_ADD_TEST);  // in front of the selection, which stays after it
        EXPECT_EQ(d.text(IDC_IF_TEST), u"[ana.Sp1.temp]>30");
        EXPECT_EQ(d.focusId(), IDC_IF_TEST);

        d.focus(IDC_IF_TRUE);
        d.setText(IDC_IF_TRUE, u"hot");
        d.focus(IDC_IF_FALSE);  // the plain text is quoted
        EXPECT_EQ(d.text(IDC_IF_TRUE), u"\"hot\"");
        d.setText(IDC_IF_FALSE, u"[ana.Sp1.temp]-30");
        d.focus(IDC_IF_TEST);  // an expression stays as it is
        EXPECT_EQ(d.text(IDC_IF_FALSE), u"[ana.Sp1.temp]-30");

        // The 70 characters become 72 once quoted when focus leaves the field.
        d.setText(IDC_IF_FALSE, std::u16string(70, u'x'));  // quoted, and still too long a text
        d.click(IDOK);
        EXPECT_TRUE(d.isOpen());
        EXPECT_EQ(d.focusId(), IDC_IF_FALSE);
        // Focus comes back with the selection ending at the end of the refused text.
        EXPECT_EQ(dlgtest::Selection(d.item(IDC_IF_FALSE)).second, d.text(IDC_IF_FALSE).size());
        d.setText(IDC_IF_FALSE, u"0");

        // The pickers open on their default entry. Beside "value if true": two cells on
        // from it, the brown one.
        PickColour(d.item(IDC_IF_COLOUR_TRUE), {VK_RIGHT, VK_RIGHT, VK_RETURN});
        // Beside "value if false": a colour of the colour dialog through the custom entry
        // (one back from the default entry), then back to the default entry, no colour.
        PickColour(d.item(IDC_IF_COLOUR_FALSE), {VK_LEFT, VK_RETURN});
        PickColour(d.item(IDC_IF_COLOUR_FALSE), {VK_RIGHT, VK_RETURN});
        dlgtest::DrawDialog(d.hwnd(), "formula_if", dir.path().string());
        d.click(IDOK);
    });
    // The message boxes are scripted in order: the first answers the empty-test refusal, and the
    // second the refusal of the long text.
    script.messageBox(IDOK);
    script.dialog(IDD_ADD_ANALYSIS, [&](win::ui::Dialog& d) {
        d.pick(IDC_ADD_OBJECT, u"Sp1");
        d.click(IDOK);
    });
    script.messageBox(IDOK);
    // The colour dialog only runs through the custom entry. Its answer is then replaced by the
    // default entry, so the false value gets no colour suffix.
    script.chooseColor([](const win::ui::ColorRequest&) -> std::optional<COLORREF> { return RGB(1, 2, 3); });
    CFormulaIfDlg dlg(collection, nullptr);
    EXPECT_EQ(dlg.DoModal(nullptr), IDOK);
    ASSERT_EQ(script.messageBoxes().size(), 2u);
    EXPECT_EQ(script.messageBoxes()[0].text, u"Message 5152");
    // The parts are joined with the user's ";" separator, and the true value carries its colour as
    // an "=0x" suffix.
    EXPECT_EQ(dlg.Result(), "if([ana.Sp1.temp]>30;\"hot\"=0x00002aa5;0)");
    EXPECT_EQ(dlg.Test(), "[ana.Sp1.temp]>30");
    EXPECT_EQ(dlg.ValueIfTrue(), "\"hot\"=0x00002aa5");
    // The suffix is the picked colour as the formula engine reads it back.
    CFormulaParser parsed;
    ASSERT_EQ(parsed.SetExpression(dlg.ValueIfTrue(), true), 0);
    EXPECT_TRUE(parsed.HasColour());
    // As a COLORREF, 0x00002aa5 has red a5 = 165 in the low byte, green 2a = 42 and blue 0.
    EXPECT_EQ(parsed.Colour(), RGB(165, 42, 0));
    EXPECT_EQ(dlg.ValueIfFalse(), "0");
}

}  // namespace
