// The Edit Formula dialog: the keypad on the expression's caret and selection, the checks
// of OK (label, syntax, circular references) with their messages, and what it hands back.
#include <gtest/gtest.h>

#include "EditFormulaDlg.h"
#include "FormulaTestSupport.h"
#include "SdkRig.h"
#include "testing/png.h"
#include "win/text.h"

namespace {

using dlgtest::Selection;
using dlgtest::Text;

TEST(CircularTest, ReferencesLeadingBackToTheEditedFormula)
{
    dlgtest::SetSeparators(".", ";");
    const std::vector<std::pair<std::string, std::string>> formulas = {
        {"F2", "[ana.F1.val]+1"},  {"F3", "[ana.F2.val]*2"},   {"F4", "[ana.F5.val]"},
        {"F5", "[ana.F4.val]"},    {"Sp1", "[ana.Sp1.temp]"},  {"D1", "[ana.Sp2.temp]+[ana.Sp3.temp]"},
        {"D2", "[ana.D1.val]"},    {"Iso", "2"},
    };
    struct Case {
        const char* expression;
        bool circular;
    };
    const Case cases[] = {
        {"[ana.F1.val]", true},                     // itself
        {"[ANA.f1.val]*2", true},                   // names compared without case
        {"[ana.F2.val]", true},                     // F2 refers to F1
        {"[ana.F3.val]", true},                     // through two formulas
        {"[ana.F4.val]", false},                    // F4 and F5 refer to each other only
        {"max([ana.D1.val];[ana.D2.val])", false},  // a diamond without a cycle
        {"if([ana.Sp1.temp]>1;[ana.F2.val];0)", true},
        {"[iso.F1.temp]", false},  // an isotherm named like the formula is no reference to it
        {"[txt.F1.val]+[ana.Iso.val]", false},
        {"2+3", false},
        {"[ana.F9.val]", true},  // the label typed now counts as the formula's own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(IsCircular(c.expression, true, {"F1", "F9"}, formulas), c.circular);
    }
}

class EditFormulaDlgTest : public ::testing::Test {
protected:
    void SetUp() override { dlgtest::SetSeparators(".", ";"); }

    // Shows the dialog over the collection with the step; its answer.
    INT_PTR Show(AnaEntry& entry, CEditFormulaDlg::Mode mode, win::ui::Script::DialogStep step, long current = -1,
                 int boxes = 0)
    {
        CAnaCollection collection;
        EXPECT_EQ(S_OK, collection.Init(rig.Unknown(), current));
        script.dialog(IDD_EDIT_FORMULA, std::move(step));
        for (int i = 0; i < boxes; ++i) script.messageBox(IDOK);
        CEditFormulaDlg dlg(collection, entry, mode, nullptr);
        return dlg.DoModal(nullptr);
    }

    qeltest::TempDir dir;
    dlgtest::SdkRig rig;
    qeltest::StrictScript script;
};

TEST_F(EditFormulaDlgTest, KeysWorkOnTheCaretAndTheSelection)
{
    AnaEntry entry;
    entry.label = "Fo1";
    entry.precision = 7;  // outside the list: nothing is selected
    const INT_PTR answer = Show(entry, CEditFormulaDlg::kNew, [&](win::ui::Dialog& d) {
        EXPECT_EQ(d.caption(), u"New Formula");
        EXPECT_EQ(d.focusId(), IDC_EF_EXPRESSION);
        EXPECT_EQ(d.selection(IDC_EF_PRECISION), -1);
        EXPECT_EQ(d.items(IDC_EF_PRECISION), (std::vector<std::u16string>{u"0", u"1", u"2", u"3", u"4", u"5"}));
        EXPECT_EQ(d.checked(IDC_EF_DEGREES), static_cast<UINT>(BST_CHECKED));
        const HWND edit = d.item(IDC_EF_EXPRESSION);
        d.click(1025);  // sin
        EXPECT_EQ(Text(d, IDC_EF_EXPRESSION), "sin()");
        EXPECT_EQ(Selection(edit), std::make_pair(DWORD{4}, DWORD{4}));
        d.click(1001);  // 7
        d.click(IDC_KEY_DECIMAL);
        d.click(1013);  // 0
        EXPECT_EQ(Text(d, IDC_EF_EXPRESSION), "sin(7.0)");
        d.click(IDC_KEY_BACK);
        EXPECT_EQ(Text(d, IDC_EF_EXPRESSION), "sin(7.)");
        SendMessageW(edit, EM_SETSEL, 0, 0);
        d.click(IDC_KEY_BACK);  // nothing before the caret: nothing goes
        EXPECT_EQ(Text(d, IDC_EF_EXPRESSION), "sin(7.)");
        SendMessageW(edit, EM_SETSEL, 4, 6);  // "7." selected: a key replaces it
        d.click(IDC_KEY_PI);
        EXPECT_EQ(Text(d, IDC_EF_EXPRESSION), "sin(3.14159)");
        d.click(IDC_KEY_CLEAR);
        EXPECT_EQ(Text(d, IDC_EF_EXPRESSION), "");
        for (int key : {1034, 1002, static_cast<int>(IDC_KEY_LIST), 1003}) d.click(key);  // max(8;9)
        d.click(1021);
        d.click(1032);
        d.click(1011);
        EXPECT_EQ(Text(d, IDC_EF_EXPRESSION), "max(8;9)^2)");
        d.click(IDC_KEY_BACK);
        d.click(IDC_KEY_BACK);
        d.click(IDC_KEY_BACK);
        d.click(1028);  // radians
        dlgtest::DrawDialog(d.hwnd(), "edit_formula", dir.path().string());
        d.click(IDOK);
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(entry.expression, "max(8;9)");
    EXPECT_EQ(entry.invariant, "max(8,9)");
    EXPECT_EQ(entry.radians, 1);
    // No precision chosen: the formula does not get -1, it keeps a shown precision.
    EXPECT_EQ(entry.precision, 1);
}

TEST_F(EditFormulaDlgTest, KeypadFacesAreDrawn)
{
    AnaEntry entry;
    entry.label = "Fo1";
    std::string png;
    Show(entry, CEditFormulaDlg::kEdit, [&](win::ui::Dialog& d) {
        EXPECT_EQ(d.caption(), u"Edit Formula");
        png = dlgtest::DrawDialog(d.hwnd(), "edit_formula_keys", dir.path().string());
        d.click(IDCANCEL);
    });
    qeltest::PngPixels pixels;
    ASSERT_TRUE(qeltest::ReadPng(png, pixels));
    // The digit 7 is blue, the Backspace face red, the list separator red and the decimal
    // separator blue; no key shows the strips' light grey mask.
    auto count = [&](COLORREF colour) {
        int n = 0;
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x) n += pixels.At(x, y) == colour;
        return n;
    };
    EXPECT_GT(count(RGB(0, 0, 255)), 50);
    EXPECT_GT(count(RGB(255, 0, 0)), 50);
    EXPECT_EQ(count(RGB(192, 192, 192)), 0);
}

TEST_F(EditFormulaDlgTest, OkRefusesWithTheMessageAndFocus)
{
    struct Case {
        const char* label;
        const char* expression;
        const char16_t* message;  // empty: accepted
        int focus;
    };
    const std::string label63(63, 'L');
    const Case cases[] = {
        {"", "1+2", u"Message 5150", IDC_EF_LABEL},
        {"Fo[1]", "1+2", u"Message 5150", IDC_EF_LABEL},
        {"Fo1", "", u"Message 5152", IDC_EF_EXPRESSION},
        {"Fo1", "(1", u"Message 5152", IDC_EF_EXPRESSION},
        {"Fo1", "[ana.Sp1]", u"Message 5152", IDC_EF_EXPRESSION},
        {"Fo1", "[ana.Fo2.val]", u"Message 5378", IDC_EF_EXPRESSION},  // Fo2 refers to Fo1
        {"Renamed", "[ana.Renamed.val]", u"Message 5378", IDC_EF_EXPRESSION},
        {label63.c_str(), "[iso.Fo1.temp]+1", u"", 0},
    };
    rig.Add(1, "Sp1");
    const long fo1 = rig.AddFormula("Fo1", "1");
    rig.AddFormula("Fo2", "[ana.Fo1.val]*2");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " / " + c.expression);
        AnaEntry entry;
        entry.id = fo1;
        entry.label = "Fo1";
        entry.expression = "1";
        const bool accepted = !*c.message;
        const INT_PTR answer = Show(entry, CEditFormulaDlg::kEdit, [&](win::ui::Dialog& d) {
            d.setText(IDC_EF_LABEL, win::AnsiToWide(c.label));
            d.setText(IDC_EF_EXPRESSION, win::AnsiToWide(c.expression));
            d.click(IDOK);
            if (accepted) return;
            EXPECT_TRUE(d.isOpen());
            EXPECT_EQ(d.focusId(), c.focus);
            const auto [start, end] = Selection(d.item(c.focus));
            EXPECT_EQ(start, 0u);
            EXPECT_EQ(end, d.text(c.focus).size());
            d.click(IDCANCEL);
        }, fo1, accepted ? 0 : 1);
        if (accepted) {
            EXPECT_EQ(answer, IDOK);
            EXPECT_EQ(entry.label, c.label);
            EXPECT_EQ(entry.expression, c.expression);
        } else {
            EXPECT_EQ(answer, IDCANCEL);
            ASSERT_FALSE(script.messageBoxes().empty());
            EXPECT_EQ(script.messageBoxes().back().text, c.message);
            EXPECT_EQ(script.messageBoxes().back().caption, u"Dovrant");
            // Cancel leaves the entry as it was.
            EXPECT_EQ(entry.label, "Fo1");
            EXPECT_EQ(entry.expression, "1");
        }
    }
}

TEST_F(EditFormulaDlgTest, DecimalCommaKeyShowsAndInsertsTheComma)
{
    dlgtest::SetSeparators(",", ";");
    AnaEntry entry;
    entry.label = "Fo1";
    Show(entry, CEditFormulaDlg::kNew, [&](win::ui::Dialog& d) {
        d.click(1010);
        d.click(IDC_KEY_DECIMAL);
        d.click(1011);
        d.click(IDC_KEY_LIST);
        d.click(1012);
        EXPECT_EQ(Text(d, IDC_EF_EXPRESSION), "1,2;3");
        d.setText(IDC_EF_EXPRESSION, u"max(1,5;2)");
        d.click(IDOK);
    });
    EXPECT_EQ(entry.expression, "max(1,5;2)");
    EXPECT_EQ(entry.invariant, "max(1.5,2)");
}

}  // namespace
