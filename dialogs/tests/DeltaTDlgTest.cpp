// The DeltaT dialog against a real SDK object: the choices it opens with for each stored
// expression, the text rebuilt from them, and what OK checks and writes.
#include <functional>

#include <gtest/gtest.h>

#include "DeltaTDlg.h"
#include "FormulaTestSupport.h"
#include "SdkRig.h"
#include "win/text.h"

namespace {

using Items = std::vector<std::u16string>;

// The analysis the dialog edits is filed as a formula: it carries an expression the same
// way a difference analysis does.
class DeltaTDlgTest : public ::testing::Test {
protected:
    // Runs before each test, so every expected expression string below is compared under the same
    // two separators.
    void SetUp() override { dlgtest::SetSeparators(".", ";"); }
    qeltest::TempDir dir;
    // Steps queued on the script run in order as each dialog or message box opens, so every test
    // queues them before it calls DoModal.
    qeltest::StrictScript script;
};

TEST_F(DeltaTDlgTest, OpensWithTheChoicesOfItsExpression)
{
    struct Case {
        const char* name;
        std::function<void(dlgtest::SdkRig&)> measure;
        const char* stored;
        const char16_t* shown;
        bool absolute;
    };
    // Labels are taken in sorted order, not the order they were added: Sp2 then Sp1 still shows
    // Sp1 first. With nothing measured, both sides fall back to the image's max and min. An
    // unknown stored reference such as Gone is shown exactly as stored.
    const Case cases[] = {
        {"two spots, in label order", [](dlgtest::SdkRig& r) { r.Add(1, "Sp2"); r.Add(1, "Sp1"); }, "",
         u"[ana.Sp1.temp] - [ana.Sp2.temp]", false},
        {"nothing measured", [](dlgtest::SdkRig&) {}, "", u"[ir.image.max] - [ir.image.min]", false},
        {"one spot", [](dlgtest::SdkRig& r) { r.Add(1, "Sp1"); }, "", u"[ana.Sp1.temp] - [ir.image.min]", false},
        {"formulas are skipped", [](dlgtest::SdkRig& r) { r.AddFormula("Af", "1"); r.Add(4, "Bx"); }, "",
         u"[ana.Bx.max] - [ir.image.min]", false},
        {"stored references found without case",
         [](dlgtest::SdkRig& r) { r.Add(1, "Sp1"); r.Add(4, "Ar1"); }, "ABS([ana.ar1.avg]-[ana.SP1.temp])",
         u"abs([ana.Ar1.avg] - [ana.Sp1.temp])", true},
        {"a stored reference to an analysis gone", [](dlgtest::SdkRig& r) { r.Add(1, "Sp1"); },
         "[ana.Gone.temp]-[ana.Sp1.temp]", u"[ana.Gone.temp]-[ana.Sp1.temp]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlgtest::SdkRig rig;
        c.measure(rig);
        // The edited analysis is added after the measured ones and gets its own handle. That
        // handle is what the dialog opens on and what rig.Of reads back.
        const long dt = rig.AddFormula("Dt1", c.stored);
        script.dialog(IDD_DELTAT, [&](win::ui::Dialog& d) {
            EXPECT_EQ(d.caption(), u"DeltaT");
            EXPECT_EQ(d.text(IDC_DT_LABEL), u"Dt1");
            EXPECT_EQ(d.text(IDC_DT_EXPRESSION), c.shown);
            // The checked state comes back as a UINT, so the expectation is cast to match it:
            // BST_CHECKED or 0.
            EXPECT_EQ(d.checked(IDC_DT_ABS), c.absolute ? static_cast<UINT>(BST_CHECKED) : 0u);
            // The analysis being edited is no object of its own.
            for (int list : {IDC_DT_OBJECT1, IDC_DT_OBJECT2})
                for (const std::u16string& item : d.items(list)) EXPECT_NE(item, u"Dt1");
            // Cancel is the only way this script closes the dialog, so DoModal returning IDCANCEL
            // shows that the script ran to its end.
            d.click(IDCANCEL);
        });
        CDeltaTDlg dlg(dt, "DeltaT", rig.Analysis(), nullptr);
        EXPECT_EQ(dlg.DoModal(nullptr), IDCANCEL);
        EXPECT_EQ(rig.Of(dt).expression, c.stored);  // Cancel writes nothing
    }
}

TEST_F(DeltaTDlgTest, ChoicesRebuildTheExpression)
{
    dlgtest::SdkRig rig;
    rig.Add(1, "Sp1");
    rig.Add(1, "Sp2");
    rig.Add(4, "Ar1");
    const long dt = rig.AddFormula("Dt1", "");
    script.dialog(IDD_DELTAT, [&](win::ui::Dialog& d) {
        // Ar1 sorts before Sp1, so it becomes the first object. It starts on max, while the spot
        // starts on temp.
        EXPECT_EQ(d.text(IDC_DT_EXPRESSION), u"[ana.Ar1.max] - [ana.Sp1.temp]");
        d.click(IDC_DT_ABS);
        EXPECT_EQ(d.text(IDC_DT_EXPRESSION), u"abs([ana.Ar1.max] - [ana.Sp1.temp])");
        d.pick(IDC_DT_OBJECT2, u"Sp2");
        EXPECT_EQ(d.text(IDC_DT_EXPRESSION), u"abs([ana.Ar1.max] - [ana.Sp2.temp])");
        d.pick(IDC_DT_VALUE1, u"avg");
        EXPECT_EQ(d.text(IDC_DT_EXPRESSION), u"abs([ana.Ar1.avg] - [ana.Sp2.temp])");
        // A header leaves the text alone and has no values.
        d.pick(IDC_DT_OBJECT1, u"--Analysis--");
        EXPECT_FALSE(d.enabled(IDC_DT_VALUE1));
        EXPECT_TRUE(d.items(IDC_DT_VALUE1).empty());
        EXPECT_EQ(d.text(IDC_DT_EXPRESSION), u"abs([ana.Ar1.avg] - [ana.Sp2.temp])");
        // With a header picked, clearing ABS does not rebuild the text either, so abs( stays.
        d.click(IDC_DT_ABS);
        EXPECT_EQ(d.text(IDC_DT_EXPRESSION), u"abs([ana.Ar1.avg] - [ana.Sp2.temp])");
        d.pick(IDC_DT_OBJECT1, u"image");
        // Picking a real object rebuilds the text. Because ABS was cleared at the step above, abs(
        // is gone: image max minus Sp2 temp.
        EXPECT_EQ(d.text(IDC_DT_EXPRESSION), u"[ir.image.max] - [ana.Sp2.temp]");
        d.setText(IDC_DT_LABEL, u"Rise");
        // Saves a picture of the dialog, as it now stands, into the test's temporary folder.
        dlgtest::DrawDialog(d.hwnd(), "deltat", dir.path().string());
        d.click(IDOK);
    });
    CDeltaTDlg dlg(dt, "DeltaT", rig.Analysis(), nullptr);
    EXPECT_EQ(dlg.DoModal(nullptr), IDOK);
    const dlgtest::Held held = rig.Of(dt);
    EXPECT_EQ(held.label, "Rise");
    // OK writes the last rebuilt text exactly, together with the label typed at the step above.
    EXPECT_EQ(held.expression, "[ir.image.max] - [ana.Sp2.temp]");
}

TEST_F(DeltaTDlgTest, OkChecksTheLabelAndTheExpressionThenWrites)
{
    dlgtest::SdkRig rig;
    rig.Add(1, "Sp1");
    const long dt = rig.AddFormula("Dt1", "");
    script.dialog(IDD_DELTAT, [&](win::ui::Dialog& d) {
        // The label edit holds at most 63 characters, and the expression edit at most 255.
        EXPECT_EQ(SendMessageW(d.item(IDC_DT_LABEL), EM_GETLIMITTEXT, 0, 0), 63);
        EXPECT_EQ(SendMessageW(d.item(IDC_DT_EXPRESSION), EM_GETLIMITTEXT, 0, 0), 255);
        const struct {
            const char16_t* label;
            const char16_t* expression;
            int focus;
        } refused[] = {
            {u"", u"1", IDC_DT_LABEL},             // empty: 41
            {u"Sp1", u"1", IDC_DT_LABEL},          // taken: the SDK's own code
            {u"Dt1", u"", IDC_DT_EXPRESSION},      // no expression: 51
            {u"Dt1", u"[ana.Sp1", IDC_DT_EXPRESSION},
        };
        for (const auto& r : refused) {
            d.setText(IDC_DT_LABEL, r.label);
            d.setText(IDC_DT_EXPRESSION, r.expression);
            // Focus is put on the expression first, so a refusal that moves focus to the label can
            // be seen.
            d.focus(IDC_DT_EXPRESSION);
            d.click(IDOK);
            EXPECT_TRUE(d.isOpen());
            if (r.focus == IDC_DT_LABEL) {
                EXPECT_EQ(d.focusId(), IDC_DT_LABEL);
                // A refused label is selected to its very end: the end of the selection equals the
                // length of the text.
                EXPECT_EQ(dlgtest::Selection(d.item(IDC_DT_LABEL)).second, d.text(IDC_DT_LABEL).size());
            }
        }
        // A label of blanks is the SDK's to judge; it takes it.
        d.setText(IDC_DT_LABEL, u"  ");
        d.setText(IDC_DT_EXPRESSION, u"[ana.Sp1.temp]-1");
        d.click(IDOK);
    });
    // Four OK answers are queued, one for each refused entry, taken in the same order as the
    // refusals.
    for (int i = 0; i < 4; ++i) script.messageBox(IDOK);
    CDeltaTDlg dlg(dt, "DeltaT", rig.Analysis(), nullptr);
    EXPECT_EQ(dlg.DoModal(nullptr), IDOK);
    ASSERT_EQ(script.messageBoxes().size(), 4u);
    // The messages come in refusal order: the empty label gives 5150 and the taken label gives
    // 5258.
    EXPECT_EQ(script.messageBoxes()[0].text, u"Message 5150");
    EXPECT_EQ(script.messageBoxes()[1].text, u"Message 5258");
    // An empty expression and an unclosed reference both give 5152.
    EXPECT_EQ(script.messageBoxes()[2].text, u"Message 5152");
    EXPECT_EQ(script.messageBoxes()[3].text, u"Message 5152");
    const dlgtest::Held held = rig.Of(dt);
    // The label of two blanks is written as typed, with nothing trimmed.
    EXPECT_EQ(held.label, "  ");
    EXPECT_EQ(held.expression, "[ana.Sp1.temp]-1");
}

TEST_F(DeltaTDlgTest, AnSdkRefusalOnOkIsShownAndKeepsTheDialog)
{
    dlgtest::SdkRig rig;
    const long dt = rig.AddFormula("Dt1", "");
    script.dialog(IDD_DELTAT, [&](win::ui::Dialog& d) {
        LONG error = -1;
        // The analysis is removed while the dialog is open, so the SDK refuses the write that OK
        // attempts.
        rig.Analysis()->RemoveAnalysis(dt, &error);  // gone while the dialog is open
        d.click(IDOK);
        EXPECT_TRUE(d.isOpen());
        d.click(IDCANCEL);
    });
    script.messageBox(IDOK);
    CDeltaTDlg dlg(dt, "DeltaT", rig.Analysis(), nullptr);
    EXPECT_EQ(dlg.DoModal(nullptr), IDCANCEL);
    ASSERT_EQ(script.messageBoxes().size(), 1u);
    // The SDK's refusal is shown as a generic message, and the dialog stays open until Cancel
    // closes it.
    EXPECT_EQ(script.messageBoxes()[0].text, u"An error occurred.");
}

}  // namespace
