// A wizard file of a report on a real template: made by the template builder, read
// through the word processor, saved from the sheet and loaded into another sheet, which
// reads the template again.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ReportItems.h"
#include "TemplateBuilder.h"
#include "WizardSheet.h"
#include "WizardText.h"
#include "testing/support.h"
#include "testing/uitest.h"

using win::ui::FileAnswer;
using win::ui::FileRequest;

// Fixture for these tests. Each test gets a fresh temporary folder and a three-page template with
// a custom property and a title. The middle page holds one viewer with a Location comment and one
// photo. Registration of the template's servers runs once per suite, and SetUp stops every test
// with a message when it failed.
class WizardFileOnTemplate : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registered_ = wizardtest::RegisterTemplateServers(); }
    void SetUp() override
    {
        ASSERT_TRUE(registered_) << "regsvr32 could not register the template's servers";
        b.text(u"Cover").pageBreak().viewer({{"Location", "Roof"}}).photo().pageBreak().text(u"Closing");
        b.customProperty(u"Customer", CComVariant(u"Acme")).builtInProperty(u"Title", u"Survey");
        templ = b.save("survey.dot");
    }
    // Counts the documents open in the word processor. A test compares the count before and after,
    // which shows that reading and saving the template left no document open.
    long OpenDocuments() const { return b.app().GetDocuments().GetCount(); }

    static inline bool registered_ = false;
    qeltest::TempDir dir;
    // The builder is constructed after dir because members are initialised in declaration order,
    // so it already gets the folder's path.
    wizardtest::TemplateBuilder b{dir.path()};
    std::u16string templ;
};

TEST_F(WizardFileOnTemplate, SavedReportLoadsOnTheTemplateReadAgain)
{
    const long documents = OpenDocuments();
    CWizardSheet sheet;
    sheet.SetWordApplication(b.app().GetInterfacePtr());
    sheet.LoadFile(templ, false);
    ASSERT_FALSE(sheet.templateName.empty());
    ASSERT_EQ(3, sheet.NumTemplatePages());
    ASSERT_EQ(1u, sheet.imagePages.size());
    // AddPage answers -1 when it cannot add the page. The new row is row 0, and the next line
    // edits the first shown comment of that row's first image.
    ASSERT_NE(-1, sheet.ReportList().AddPage(*sheet.imagePages[0], true, false, true));
    sheet.ReportList().Row(0)->irImages[0]->shownCmts[0].value = u"Attic";
    (*sheet.DocProps())[0].value = u"Zeltrava";

    // The save dialog opens in the "IR" folder of the user's templates.
    qeltest::StrictScript script;
    FileRequest asked;
    const std::u16string saved = dir.wide("survey.irw");
    // The strict script answers the save dialog with a path in the test folder and keeps the
    // request, so the folder the dialog opened in can be checked afterwards.
    script.saveFile([&](const FileRequest& r) {
        asked = r;
        return FileAnswer::Path(saved);
    });
    ASSERT_EQ(1, sheet.SaveWizardFile());
    EXPECT_EQ(b.app().DefaultFilePath(2) + u"/IR", asked.initialDir);

    CWizardSheet loaded;
    loaded.SetWordApplication(b.app().GetInterfacePtr());
    loaded.LoadFile(saved, false);
    EXPECT_EQ(sheet.templateName, loaded.templateName);
    EXPECT_EQ(3, loaded.NumTemplatePages());
    ASSERT_EQ(1, loaded.ReportList().RowCount());
    const CReportPage& page = *loaded.ReportList().Row(0);
    // The saved page comes back on template page 1, the only image page of the three.
    EXPECT_EQ(1, page.templateId);
    ASSERT_EQ(1u, page.irImages.size());
    ASSERT_EQ(1u, page.irImages[0]->shownCmts.size());
    EXPECT_EQ(u"Attic", page.irImages[0]->shownCmts[0].value);
    ASSERT_EQ(1, loaded.NumCustomDocProps());
    // The property edited through DocProps()[0] is read back as custom property 0, Customer.
    EXPECT_EQ(u"Zeltrava", loaded.CustomDocProp(0)->value);
    EXPECT_EQ(documents, OpenDocuments());
}

TEST_F(WizardFileOnTemplate, AMovedTemplateIsNamedInItsMessage)
{
    CWizardSheet sheet;
    sheet.SetWordApplication(b.app().GetInterfacePtr());
    sheet.LoadFile(templ, false);
    const std::u16string name = sheet.templateName;
    ASSERT_FALSE(name.empty());
    ASSERT_EQ(1, sheet.WriteWizardFile(dir.wide("survey.irw")));
    // Renaming after the write leaves the wizard file naming a template that is no longer there.
    std::filesystem::rename(dir / "survey.dot", dir / "moved.dot");

    CWizardSheet loaded;
    loaded.SetWordApplication(b.app().GetInterfacePtr());
    qeltest::StrictScript script;
    script.messageBox(IDOK);
    loaded.LoadFile(dir.wide("survey.irw"), false);
    EXPECT_TRUE(loaded.templateName.empty());
    ASSERT_EQ(1u, script.messageBoxes().size());
    std::u16string expected = WizardText(loaded.Resources(), 5267);
    expected.replace(expected.find(u"%1"), 2, name);
    EXPECT_EQ(expected, script.messageBoxes()[0].text);
    // The message box is shown with no owner window.
    EXPECT_EQ(nullptr, script.messageBoxes()[0].owner);
}
