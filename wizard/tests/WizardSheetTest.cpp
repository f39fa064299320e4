// The wizard sheet run as a user runs it, by control id: its pages and buttons, the
// properties edited in place, cancelling with and without unsaved changes, the header
// pages after Finish; and what LoadFile does with the names it is given.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EditListCtrl.h"
#include "WizardPages.h"
#include "WizardSheetFixtures.h"
#include "WizardText.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/commdlg.h"
#include "win/file.h"
#include "win/registry.h"

using namespace wiztest;
using win::ui::Dialog;
using win::ui::FileAnswer;
using win::ui::FileRequest;
using win::ui::MessageBoxRecord;
using win::ui::Sheet;

namespace {

// Wizard files written from InspectionTemplate record this name, and FixtureSheet's reload accepts
// only it; any other name leaves the sheet without a template.
const std::u16string kInspectionName = u"C:/Reports/Inspection.dot";

// Two covers, an image page, a text page, an image page, a closing page; the first cover
// holds a custom property and two built-in ones.
TemplateLayout InspectionTemplate()
{
    TemplateLayout t;
    t.name = kInspectionName;
    // Through FillTemplate, pages 0 and 1 have no places and become the leading headers. Pages 2
    // and 4 hold places and become image pages. Page 3, a header between them, sets headerColumn
    // to 1, and page 5 is the one trailing header.
    t.pages = {PageLayout{0, 0, {Cmt(u"Client", u"Acme"), Cmt(u"Title", u"Inspection", 1), Cmt(u"Author", u"Kim", 3)}},
               PageLayout{}, PageLayout{1, 1, {}}, PageLayout{}, PageLayout{2, 0, {}}, PageLayout{}};
    return t;
}

// The values of the property list as it shows them.
std::vector<std::u16string> Column(const Dialog& d, int column)
{
    std::vector<std::u16string> values;
    // Column 0 holds the labels and column 1 the values.
    for (size_t row = 0; row < d.items(IDC_PROPS_LIST).size(); ++row)
        values.push_back(d.cell(IDC_PROPS_LIST, static_cast<int>(row), column));
    return values;
}

// Starts editing the value of a row as the user does: the row selected, then F2.
void EditValue(CWizardSheet& sheet, Dialog& d, int row)
{
    // F2 edits the value column of the selected row, so the selection has to come first; the
    // ASSERT returns only from EditValue, not from the calling test.
    d.select(IDC_PROPS_LIST, row);
    d.key(IDC_PROPS_LIST, VK_F2);
    CEditListCtrl& list = sheet.DocPropPage().PropList();
    ASSERT_TRUE(list.IsEditing()) << "no edit over row " << row;
    EXPECT_EQ(row, list.EditRow());
    EXPECT_EQ(1, list.EditCol());
    EXPECT_TRUE(IsWindowVisible(list.Edit().GetHwnd()));
}

}  // namespace

class WizardSheetTest : public ::testing::Test {
protected:
    qeltest::ScopedRegistry registry;
    qeltest::TempDir dir;
};

TEST_F(WizardSheetTest, WelcomeOffersNoBackAndAGreyedFinishThePagesFollowInOrder)
{
    FixtureSheet sheet(InspectionTemplate());
    qeltest::StrictScript script;
    std::vector<WORD> pages;
    std::vector<UINT> buttons;
    // The script drives the sheet while DoModal runs. look() pumps messages before recording the
    // page's template id and its wizard buttons, so the page's own setup has taken effect.
    script.sheet([&](Sheet& s) {
        auto look = [&] {
            win::ui::PumpMessages();
            pages.push_back(s.page().templateId());
            buttons.push_back(s.wizardButtons());
            // Every page shows the side picture (the insert-images page in its own static).
            const int side = s.page().templateId() == 106 ? 205 : IDC_WIZ_SIDE_PICTURE;
            EXPECT_NE(0, SendMessageW(s.page().item(side), STM_GETIMAGE, IMAGE_BITMAP, 0));
        };
        look();
        EXPECT_EQ(sheet.Title(), Dialog(s.hwnd()).caption());
        s.next();
        look();
        EXPECT_EQ(u"&Save...", s.page().text(IDC_WIZ_SAVE));
        EXPECT_EQ(WizardText(sheet.Resources(), 5120), s.page().text(IDC_PROPS_LABEL));
        s.next();
        look();
        EXPECT_EQ(u"&Save...", s.page().text(IDC_WIZ_SAVE));
        // Back from 106 returns to 212, so four looks record 105, 212, 106, 212; the last Next and
        // Finish are not recorded.
        s.back();
        look();
        s.next();
        s.finish();
    });
    // DoModal gives 1 after Finish and 0 after Cancel throughout these tests.
    EXPECT_EQ(1, sheet.DoModal(nullptr));
    EXPECT_EQ((std::vector<WORD>{105, 212, 106, 212}), pages);
    // Only the welcome page lacks Back, and only there is Finish greyed.
    EXPECT_EQ((std::vector<UINT>{PSWIZB_NEXT | PSWIZB_DISABLEDFINISH, PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_FINISH,
                                 PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_FINISH, PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_FINISH}),
              buttons);
}

TEST_F(WizardSheetTest, APropertyEditedInPlaceReachesTheSheetsAccessors)
{
    FixtureSheet sheet(InspectionTemplate());
    qeltest::StrictScript script;
    script.sheet([&](Sheet& s) {
        s.next();
        Dialog d = s.page();
        ASSERT_EQ(IDD_WIZ_DOCPROPS, d.templateId());
        // Only the first template page's properties appear, in their template order.
        EXPECT_EQ((std::vector<std::u16string>{u"Client", u"Title", u"Author"}), Column(d, 0));
        EXPECT_EQ((std::vector<std::u16string>{u"Acme", u"Inspection", u"Kim"}), Column(d, 1));

        // Enter keeps the new value.
        EditValue(sheet, d, 0);
        d.typeFocused(u"Zeltrava Ltd");
        d.keyFocused(VK_RETURN);
        // Escape keeps the old one.
        EditValue(sheet, d, 1);
        d.typeFocused(u"Something else");
        d.keyFocused(VK_ESCAPE);
        // Down past the last row ends the edit there with its text.
        EditValue(sheet, d, 2);
        d.typeFocused(u"Lee");
        // Down on the last row has no row to move to, so the edit ends and keeps "Lee"; the Escape
        // that follows has no edit left to undo.
        d.keyFocused(VK_DOWN);
        d.keyFocused(VK_ESCAPE);
        EXPECT_EQ((std::vector<std::u16string>{u"Zeltrava Ltd", u"Inspection", u"Lee"}), Column(d, 1));
        s.finish();
    });
    EXPECT_EQ(1, sheet.DoModal(nullptr));

    // Client, made without an id (-1), is the one custom property; Title (id 1) and Author (id 3)
    // are built-in at indexes 0 and 1, and indexes out of range give nullptr.
    ASSERT_EQ(1, sheet.NumCustomDocProps());
    EXPECT_EQ(u"Zeltrava Ltd", sheet.CustomDocProp(0)->value);
    ASSERT_EQ(2, sheet.NumBuiltInDocProps());
    EXPECT_EQ(u"Inspection", sheet.BuiltInDocProp(0)->value);
    EXPECT_EQ(u"Lee", sheet.BuiltInDocProp(1)->value);
    EXPECT_EQ(3, sheet.BuiltInDocProp(1)->id);
    EXPECT_EQ(nullptr, sheet.BuiltInDocProp(2));
    EXPECT_EQ(nullptr, sheet.CustomDocProp(-1));
    EXPECT_TRUE(sheet.HasUnsavedChanges());
}

TEST_F(WizardSheetTest, ThePropertyEditRefusesThe2049thCharacter)
{
    FixtureSheet sheet(InspectionTemplate());
    // 2048 characters fit; the extra 'w' is refused while typing, so Enter stores exactly the
    // 2048.
    const std::u16string longest(2048, u'v');
    qeltest::StrictScript script;
    script.sheet([&](Sheet& s) {
        s.next();
        Dialog d = s.page();
        EditValue(sheet, d, 0);
        d.typeFocused(longest + u"w");
        d.keyFocused(VK_RETURN);
        s.finish();
    });
    EXPECT_EQ(1, sheet.DoModal(nullptr));
    EXPECT_EQ(longest, sheet.CustomDocProp(0)->value);
}

TEST_F(WizardSheetTest, AnEmptyPropertyListEditsNothing)
{
    TemplateLayout bare = InspectionTemplate();
    bare.pages[0].props.clear();
    FixtureSheet sheet(bare);
    qeltest::StrictScript script;
    script.sheet([&](Sheet& s) {
        s.next();
        Dialog d = s.page();
        EXPECT_TRUE(d.items(IDC_PROPS_LIST).empty());
        // F2 over an empty list starts no edit, and the Cancel that follows closes at once because
        // nothing changed.
        d.key(IDC_PROPS_LIST, VK_F2);
        EXPECT_FALSE(sheet.DocPropPage().PropList().IsEditing());
        s.cancel();
    });
    EXPECT_EQ(0, sheet.DoModal(nullptr));
    EXPECT_FALSE(sheet.HasUnsavedChanges());
}

TEST_F(WizardSheetTest, CancellingAsksOnlyWithUnsavedChanges)
{
    const std::u16string saved = dir.wide("saved.irw");
    struct Case {
        const char* what;
        bool changed;
        // Each answer goes to the next confirmation box, and each IDYES uses the next saveDialog
        // entry.
        std::vector<int> answers;         // to the question, in turn
        std::vector<bool> saveDialog;     // per Yes: whether the save dialog gives a path
        int result;
        size_t questions;
        bool written;
    } cases[] = {
        {"without changes the wizard closes at once", false, {}, {}, 0, 0, false},
        {"No closes it", true, {IDNO}, {}, 0, 1, false},
        {"Cancel keeps it open", true, {IDCANCEL, IDNO}, {}, 0, 2, false},
        {"Yes with the save dialog cancelled keeps it open", true, {IDYES, IDNO}, {false}, 0, 2, false},
        {"Yes with a path writes the file and closes", true, {IDYES}, {true}, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir / "saved.irw");
        FixtureSheet sheet(InspectionTemplate());
        // Marking the page changed gives unsaved changes without an edit in the list.
        sheet.DocPropPage().changed = c.changed;
        qeltest::StrictScript script;
        HWND sheetWnd = nullptr;
        std::vector<bool> openAfter;
        script.sheet([&](Sheet& s) {
            sheetWnd = s.hwnd();
            s.next();
            // Cancel is pressed at least once and once per answer, stopping when the sheet closes;
            // {IDCANCEL, IDNO} gives two presses, open after the first and closed after the
            // second.
            for (size_t i = 0; i < std::max<size_t>(1, c.answers.size()); ++i) {
                s.cancel();
                openAfter.push_back(s.isOpen());
                if (!s.isOpen()) break;
            }
        });
        size_t yes = 0;
        for (int answer : c.answers) {
            // Boxes and save dialogs are queued in the order the sheet asks: each Yes is followed
            // by its save dialog.
            script.messageBox(answer);
            if (answer != IDYES) continue;
            const bool givesPath = c.saveDialog[yes++];
            script.saveFile([&, givesPath](const FileRequest& r) {
                EXPECT_TRUE(r.save);
                EXPECT_EQ(sheetWnd, r.owner);
                return givesPath ? FileAnswer::Path(saved) : FileAnswer::Cancel();
            });
        }
        EXPECT_EQ(c.result, sheet.DoModal(nullptr));
        ASSERT_EQ(c.questions, script.messageBoxes().size());
        for (const MessageBoxRecord& box : script.messageBoxes()) {
            EXPECT_EQ(WizardText(sheet.Resources(), 5365), box.text);
            EXPECT_EQ(WizardText(sheet.Resources(), 628), box.caption);
            // Every question shows the same text and caption as a three-button warning owned by
            // the sheet window.
            EXPECT_EQ(MB_YESNOCANCEL | MB_ICONWARNING, box.type);
            EXPECT_EQ(sheetWnd, box.owner);
        }
        // The wizard stays open after every answer but the last.
        ASSERT_FALSE(openAfter.empty());
        EXPECT_FALSE(openAfter.back());
        for (size_t i = 0; i + 1 < openAfter.size(); ++i) EXPECT_TRUE(openAfter[i]);
        EXPECT_EQ(c.written, std::filesystem::exists(dir / "saved.irw"));
        // Changes stay unsaved only when there were some and no file was written.
        EXPECT_EQ(c.changed && !c.written, sheet.HasUnsavedChanges());
    }
}

TEST_F(WizardSheetTest, TheSaveDialogAsksForAWizardFileInTheLastImageFolder)
{
    // Without the word processor the dialog opens in the folder images came from last.
    const std::u16string folder = dir.wide("images");
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Zeltrava\\Dovrant7.0", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const auto* data = reinterpret_cast<const BYTE*>(folder.c_str());
    // The size is in bytes and includes the terminating zero of the REG_SZ string.
    const auto size = static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"OpenedImagePath", 0, REG_SZ, data, size));
    RegCloseKey(key);
    EXPECT_EQ(folder, CWizardSheet::LastImageFolder());

    FixtureSheet sheet(InspectionTemplate());
    qeltest::StrictScript script;
    FileRequest asked;
    script.sheet([&](Sheet& s) {
        s.next();
        s.next();
        // Two Nexts from the welcome page reach 106; Save there opens the dialog, and the answered
        // path is written before Finish.
        s.page().click(IDC_WIZ_SAVE);
        s.finish();
    });
    script.saveFile([&](const FileRequest& r) {
        asked = r;
        return FileAnswer::Path(dir.wide("report.irw"));
    });
    EXPECT_EQ(1, sheet.DoModal(nullptr));
    EXPECT_EQ(folder, asked.initialDir);
    ASSERT_GE(asked.filters.size(), 2u);
    EXPECT_EQ(u"*.irw", asked.filters[0].second);
    EXPECT_EQ(u"*.*", asked.filters[1].second);
    EXPECT_EQ(u"irw", asked.defExt);
    EXPECT_EQ(2048u, asked.bufferSize);
    EXPECT_TRUE(asked.title.empty());
    // Only these three flags are required; any others may be set as well.
    EXPECT_EQ(DWORD{OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT},
              asked.flags & (OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
    EXPECT_TRUE(std::filesystem::exists(dir / "report.irw"));
}

TEST_F(WizardSheetTest, FinishListsTheLeadingHeaderPagesFirstAndTheTrailingOneLast)
{
    FixtureSheet sheet(InspectionTemplate());
    // These counts follow from InspectionTemplate: pages 0 and 1 lead, page 5 trails, and page 3
    // sits between image pages.
    ASSERT_EQ(2u, sheet.leadingHeaders.size());
    ASSERT_EQ(1u, sheet.trailingHeaders.size());
    EXPECT_EQ(1, sheet.headerColumn);
    // Three report pages the user made: both image pages and the text page between them.
    CReportPageList& list = sheet.ReportList();
    // The first flag true adds behind the last row, so the rows stand 4, 2, 3; -1 would mean the
    // page was not added.
    for (int id : {4, 2, 3}) ASSERT_NE(-1, list.AddPage(*sheet.TemplatePage(id), true, true, true));

    qeltest::StrictScript script;
    script.sheet([&](Sheet& s) {
        s.next();
        s.next();
        s.finish();
    });
    ASSERT_EQ(1, sheet.DoModal(nullptr));
    sheet.AddHeaderPages();
    std::vector<LONG> origins;
    for (int i = 0; i < list.RowCount(); ++i) origins.push_back(list.Row(i)->templateId);
    // The leading headers 0 and 1 go before the user's rows and the trailing 5 after them, while
    // the text page 3 stays where the user put it.
    EXPECT_EQ((std::vector<LONG>{0, 1, 4, 2, 3, 5}), origins);
    EXPECT_EQ(1, list.Row(0)->isHeader);
    EXPECT_EQ(1, list.Row(5)->isHeader);
    EXPECT_EQ(0, list.Row(2)->isHeader);
}

TEST_F(WizardSheetTest, HeaderPagesOfAnEmptyReportStandInDocumentOrder)
{
    FixtureSheet sheet(InspectionTemplate());
    sheet.AddHeaderPages();
    std::vector<LONG> origins;
    for (int i = 0; i < sheet.ReportList().RowCount(); ++i) origins.push_back(sheet.ReportList().Row(i)->templateId);
    // With no rows of its own, the report gets only the leading and trailing headers; page 3,
    // between image pages, is not added.
    EXPECT_EQ((std::vector<LONG>{0, 1, 5}), origins);
}

TEST_F(WizardSheetTest, LoadFileReadsWizardFilesByTheirExtensionAndTheTitleGrows)
{
    FixtureSheet writer(InspectionTemplate());
    // A return of 1 means the file was written, with kInspectionName recorded as its template.
    ASSERT_EQ(1, writer.WriteWizardFile(dir.wide("Saved.IRW")));
    const std::u16string path = dir.wide("Saved.IRW");

    FixtureSheet sheet(InspectionTemplate());
    const std::u16string title = sheet.Title();
    EXPECT_EQ(WizardText(sheet.Resources(), 5138), title);
    // With the name cleared, the name seen after LoadFile can only come from the reload.
    sheet.templateName.clear();

    // In wizard mode the capitals still name a wizard file.
    sheet.LoadFile(path, false);
    // The capital extension still counts as a wizard file: it asks once for kInspectionName, which
    // matches, so the template is filled again.
    EXPECT_EQ(std::vector<std::u16string>{kInspectionName}, sheet.reloads);
    EXPECT_EQ(kInspectionName, sheet.templateName);
    EXPECT_EQ(title + u" - Saved.IRW", sheet.Title());

    // In quick-report mode the same file is a template to the word processor; without one
    // nothing is read, and the title grows all the same.
    sheet.LoadFile(path, true);
    // No second reload is asked for, and the template name ends empty, while the file name is
    // appended to the title a second time.
    EXPECT_EQ(1u, sheet.reloads.size());
    EXPECT_TRUE(sheet.templateName.empty());
    EXPECT_EQ(title + u" - Saved.IRW - Saved.IRW", sheet.Title());
}

TEST_F(WizardSheetTest, TheReportListAddsInFrontOrBehindAndReleasesOnlyImages)
{
    FixtureSheet sheet(InspectionTemplate());
    CReportPageList& list = sheet.ReportList();
    // The first flag false adds in front, true adds behind, and into an empty list both append;
    // the return is the new row's index.
    EXPECT_EQ(0, list.AddPage(*sheet.TemplatePage(2), false, false, false));  // empty: appended
    EXPECT_EQ(1, list.AddPage(*sheet.TemplatePage(4), true, false, false));
    EXPECT_EQ(0, list.AddPage(*sheet.TemplatePage(0), false, false, false));
    ASSERT_EQ(3, list.RowCount());
    EXPECT_EQ(0, list.Row(0)->templateId);
    EXPECT_EQ(2, list.Row(1)->templateId);
    EXPECT_EQ(4, list.Row(2)->templateId);
    // Indexes past either end give nullptr instead of a row.
    EXPECT_EQ(nullptr, list.Row(3));
    EXPECT_EQ(nullptr, list.Row(-1));

    list.Row(1)->photoPaths[0] = u"C:/img/p.jpg";
    ASSERT_EQ(1, list.Row(1)->LoadPictures());
    // ReleaseImages drops the loaded pictures but keeps every row and its photo paths.
    list.ReleaseImages();
    EXPECT_EQ(3, list.RowCount());
    EXPECT_TRUE(list.Row(1)->pictures.empty());
    EXPECT_EQ(u"C:/img/p.jpg", list.Row(1)->photoPaths[0]);
    list.RemoveAll();
    EXPECT_EQ(0, list.RowCount());
}

TEST_F(WizardSheetTest, CancellingStaysOpenWhenTheSaveFails)
{
    FixtureSheet sheet(InspectionTemplate());
    sheet.DocPropPage().changed = true;
    const std::u16string path = dir.wide("full.irw");
    qeltest::StrictScript script;
    bool openAfterFailedSave = false;
    script.sheet([&](Sheet& s) {
        // The next write in the folder fails with disk full; the failure is cleared before the
        // second Cancel so that one is not affected.
        win::FailNextWrite(dir.path().u16string(), ERROR_DISK_FULL);
        s.cancel();
        win::ClearWriteFailures();
        openAfterFailedSave = s.isOpen();
        s.cancel();
    });
    // Queued in asking order: Yes, the path for the save dialog, OK for the error box, then No to
    // the second question, which closes the wizard.
    script.messageBox(IDYES);
    script.saveFile([&](const FileRequest&) { return FileAnswer::Path(path); });
    script.messageBox(IDOK);  // the disk is full
    script.messageBox(IDNO);
    EXPECT_EQ(0, sheet.DoModal(nullptr));
    EXPECT_TRUE(openAfterFailedSave);
    ASSERT_EQ(3u, script.messageBoxes().size());
    EXPECT_EQ(WizardText(sheet.Resources(), 5356), script.messageBoxes()[1].text);
    // A failed save leaves no file behind, and the changes stay unsaved.
    EXPECT_FALSE(std::filesystem::exists(dir / "full.irw"));
    EXPECT_TRUE(sheet.HasUnsavedChanges());
}
