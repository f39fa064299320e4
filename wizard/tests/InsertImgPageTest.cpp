// The insert-images page run by control id: its buttons as the selections change, the
// page caption, adding images through the open dialog, pages without images, removal by
// the Delete key, the image-database import through a stand-in query, and a wizard file
// written after a drop and read back.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DropData.h"
#include "InsertPageFixtures.h"
#include "WizardText.h"
#include "com/object.h"
#include "ole/ole2.h"
#include "settings/SettingsKey.h"
#include "win/commdlg.h"

using namespace inserttest;
using win::ui::FileAnswer;
using win::ui::FileRequest;
using wiztest::PageLayout;
using wiztest::TemplateLayout;

namespace {


// Two covers, an image page of one IR and one photo place, a text page, an image page of
// one IR place, a closing page.
TemplateLayout PageTemplate()
{
    TemplateLayout t;
    t.name = u"C:/Reports/Insert.dot";
    // Tests reach the two image pages as allPages[2] and allPages[4]. The first of these is the
    // first entry of the template list.
    t.pages = {PageLayout{}, PageLayout{}, PageLayout{1, 1}, PageLayout{}, PageLayout{1, 0}, PageLayout{}};
    return t;
}

// The text with each "%d" replaced by the next number.
std::u16string Formatted(std::u16string text, std::vector<int> numbers)
{
    // at moves past each inserted number, so the next search starts after it. Surplus numbers are
    // dropped by the break, and missing numbers leave their "%d" in place. For example "Page %d of
    // %d" with {3, 5, 1} becomes "Page 3 of 5".
    size_t at = 0;
    for (int n : numbers) {
        at = text.find(u"%d", at);
        if (at == std::u16string::npos) break;
        const std::u16string digits = win::Utf8ToWide(std::to_string(n));
        text.replace(at, 2, digits);
        at += digits.size();
    }
    return text;
}

std::u16string RegistryText(QelSettingsKind kind, const char16_t* name)
{
    CSettingsKeyW key(kind);
    char16_t buffer[1024] = {};
    // The size leaves the last char16_t of the zeroed buffer unwritten, so the value stays
    // terminated.
    DWORD size = sizeof buffer - sizeof(char16_t);
    if (!key.QueryValue(HKEY_CURRENT_USER, name, buffer, &size)) return u"<none>";
    return buffer;
}

void SetRegistryText(QelSettingsKind kind, const char16_t* name, const std::u16string& value)
{
    CSettingsKeyW key(kind);
    ASSERT_TRUE(key.CreateKey(HKEY_CURRENT_USER));
    // The size is in bytes and includes the terminating null.
    ASSERT_TRUE(key.SetValue(HKEY_CURRENT_USER, name, REG_SZ, value.c_str(),
                             static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))));
}

// The image-database query as the page calls it, by dispatch id: the database it was
// given, and results that accumulate over the dialog's runs as the query object keeps them.
class StandInQuery : public IDispatch {
public:
    // The interface map for com::Object lists IDispatch alone.
    static constexpr com::InterfaceEntry interfaces[] = {com::Entry<StandInQuery, IDispatch>()};

    // database records every DefaultDatabase put in order. runs is indexed by the number of
    // dialogs shown so far. results keeps everything accepted and is never cleared.
    std::vector<std::u16string> database;               // each DefaultDatabase put
    std::vector<std::vector<std::u16string>> runs;      // what each run of the dialog accepts
    std::vector<std::u16string> results;
    int dialogs = 0;

    // Type information and name lookup are not implemented, so the page has to call by fixed
    // dispatch ids.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO*, UINT*) override
    {
        switch (id) {
        case 1:
            // Id 1 accepts only a property put of one BSTR. Any other shape is refused with
            // E_INVALIDARG, and nothing is recorded.
            if (!(flags & DISPATCH_PROPERTYPUT) || params->cArgs != 1 || params->rgvarg[0].vt != VT_BSTR) return E_INVALIDARG;
            database.emplace_back(params->rgvarg[0].bstrVal, SysStringLen(params->rgvarg[0].bstrVal));
            return S_OK;
        case 4:
            // Id 4 shows the dialog. It always answers 1 and appends the next entry of runs to
            // results. Once runs is used up, it still answers 1 but adds nothing.
            if (!result) return E_FAIL;
            result->vt = VT_I4;
            result->lVal = 1;
            if (dialogs < static_cast<int>(runs.size()))
                results.insert(results.end(), runs[static_cast<size_t>(dialogs)].begin(), runs[static_cast<size_t>(dialogs)].end());
            ++dialogs;
            return S_OK;
        case 3:
            if (!result) return E_FAIL;
            result->vt = VT_I4;
            // Id 3 answers the count of all accumulated results, not only those of the last run.
            result->lVal = static_cast<LONG>(results.size());
            return S_OK;
        case 2: {
            // Id 2 takes a 1-based index passed by reference as VT_I4. For results {first,
            // second}, index 1 gives first, while 0 or 3 give E_FAIL.
            if (!result || params->cArgs != 1 || params->rgvarg[0].vt != (VT_BYREF | VT_I4)) return E_INVALIDARG;
            const LONG n = *params->rgvarg[0].plVal;
            if (n < 1 || n > static_cast<LONG>(results.size())) return E_FAIL;
            const std::u16string& path = results[static_cast<size_t>(n - 1)];
            result->vt = VT_BSTR;
            // The BSTR is a new copy, which the VARIANT's receiver owns and frees.
            result->bstrVal = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
            return S_OK;
        }
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }
};

class InsertImgPageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(wizardtest::RegisterTemplateServers()); }

    qeltest::ScopedRegistry registry;
    qeltest::TempDir dir;
    // files is built from dir.path(). This works because dir is declared, and so constructed,
    // before it.
    Files files{dir.path()};
};

TEST_F(InsertImgPageTest, AHeaderPageOffersAPageButNoImagesAndADoubleClickAddsIt)
{
    InsertSheet sheet(PageTemplate());
    qeltest::StrictScript script;
    OnInsertPage(sheet, script, [&](Sheet& s, Dialog& page) {
        // Nothing in the report yet: the row buttons are off, the caption hidden.
        EXPECT_EQ(static_cast<UINT>(PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_FINISH), s.wizardButtons());
        for (int id : {IDC_INSERT_UP, IDC_INSERT_DOWN, IDC_INSERT_REMOVE, IDC_INSERT_REPLACE}) EXPECT_FALSE(page.enabled(id));
        EXPECT_FALSE(page.visible(IDC_INSERT_CAPTION));
        EXPECT_FALSE(page.enabled(IDC_INSERT_IMPORT));
        // The template list starts with its first entry selected, and its three entries are the
        // same text numbered 1 to 3.
        EXPECT_EQ(0, page.selection(kTemplateList));
        EXPECT_TRUE(page.enabled(IDC_INSERT_ADD_IMAGES));
        EXPECT_EQ((std::vector<std::u16string>{WizardText(sheet.Resources(), 5093) + u" 1",
                                               WizardText(sheet.Resources(), 5093) + u" 2",
                                               WizardText(sheet.Resources(), 5093) + u" 3"}),
                  page.items(kTemplateList));

        page.select(kTemplateList, 1);
        EXPECT_TRUE(page.enabled(IDC_INSERT_ADD_PAGE));
        EXPECT_FALSE(page.enabled(IDC_INSERT_ADD_IMAGES));
        // A double click on the template list's second entry adds that page at once, as a header
        // row. The new row becomes the selection.
        page.doubleClickRow(kTemplateList, 1);
        ASSERT_EQ(1, sheet.ReportList().RowCount());
        EXPECT_EQ(1, sheet.ReportList().Row(0)->isHeader);
        EXPECT_EQ(0, page.selection(kReportList));
        EXPECT_TRUE(sheet.InsertImgPage().changed);
        // A content page without images: its places stay empty.
        page.select(kTemplateList, 0);
        // Add page on a content entry adds a row whose IR place has an empty path.
        page.click(IDC_INSERT_ADD_PAGE);
        ASSERT_EQ(2, sheet.ReportList().RowCount());
        EXPECT_EQ(1, page.selection(kReportList));
        EXPECT_TRUE(sheet.ReportList().Row(1)->irImages[0]->path.empty());
    });
}

TEST_F(InsertImgPageTest, TheCaptionNumbersThePageInTheReportAndInTheTemplateList)
{
    InsertSheet sheet(PageTemplate());
    // A row on the template's third page (the first in the template list), one on its fifth.
    ASSERT_EQ(0, sheet.ReportList().AddPage(*sheet.allPages[2], true, false, true));
    ASSERT_EQ(1, sheet.ReportList().AddPage(*sheet.allPages[4], true, false, true));
    qeltest::StrictScript script;
    OnInsertPage(sheet, script, [&](Sheet&, Dialog& page) {
        const std::u16string format = WizardText(sheet.Resources(), 5094);
        ASSERT_NE(std::u16string::npos, format.find(u"%d"));
        page.select(kReportList, 0);
        EXPECT_TRUE(page.visible(IDC_INSERT_CAPTION));
        // Two covers before it and a closing page after the two rows: page 3 of 5.
        EXPECT_EQ(Formatted(format, {3, 5, 1}), page.text(IDC_INSERT_CAPTION));
        page.select(kReportList, 1);
        EXPECT_EQ(Formatted(format, {4, 5, 3}), page.text(IDC_INSERT_CAPTION));
        // The Delete key removes rows; the last one gone hides the caption.
        sheet.InsertImgPage().changed = false;
        page.key(kReportList, VK_DELETE);
        EXPECT_EQ(1, sheet.ReportList().RowCount());
        EXPECT_TRUE(page.visible(IDC_INSERT_CAPTION));
        page.key(kReportList, VK_DELETE);
        EXPECT_EQ(0, sheet.ReportList().RowCount());
        EXPECT_FALSE(page.visible(IDC_INSERT_CAPTION));
        EXPECT_TRUE(sheet.InsertImgPage().changed);
    });
}

TEST_F(InsertImgPageTest, AddImagesAsksForSeveralFilesKeepsTheirFolderAndSelectsTheFirstNewRow)
{
    InsertSheet sheet(PageTemplate());
    // The open dialog must start in this stored folder.
    SetRegistryText(SK_ROOT, u"OpenedImagePath", u"C:\\Before\\");
    const std::u16string a = files.ir("pick/IR_0001.fff"), b = files.photo("pick/DC_0002.jpg"), c = files.ir("pick/IR_0003.fff");
    // With one row already there, the first new row is row 1, and the page selects it.
    ASSERT_EQ(0, sheet.ReportList().AddPage(*sheet.allPages[4], true, false, true));
    qeltest::StrictScript script;
    HWND pageWnd = nullptr;
    ScriptInsertPage(script, [&](Sheet&, Dialog& page) {
        pageWnd = page.hwnd();
        page.click(IDC_INSERT_ADD_IMAGES);
        // Two IR images, the photo with the first: two new pages after the one there.
        ASSERT_EQ(3, sheet.ReportList().RowCount());
        EXPECT_EQ(1, page.selection(kReportList));
        const CReportPage& first = *sheet.ReportList().Row(1);
        EXPECT_EQ(Slashed(a), Slashed(first.irImages[0]->path));
        EXPECT_EQ(Slashed(b), Slashed(first.photoPaths[0]));
        EXPECT_EQ(Slashed(c), Slashed(sheet.ReportList().Row(2)->irImages[0]->path));
        EXPECT_TRUE(sheet.InsertImgPage().changed);
    });
    script.openFile([&](const FileRequest& r) {
        EXPECT_FALSE(r.save);
        EXPECT_EQ(pageWnd, r.owner);
        EXPECT_EQ(u"C:\\Before\\", r.initialDir);
        EXPECT_EQ(79999u, r.bufferSize);
        EXPECT_EQ(static_cast<DWORD>(OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT |
                                     OFN_HIDEREADONLY),
                  r.flags);
        EXPECT_FALSE(r.filters.empty());
        // The answer holds two IR images and one photo. The photo joins the page of the IR image
        // before it, so the answer gives two rows, not three.
        return FileAnswer{{a, b, c}};
    });
    sheet.DoModal(nullptr);
    // After a multiple selection the folder is stored with a trailing separator, unlike after
    // Replace.
    EXPECT_EQ(files.folder("pick") + u"/", RegistryText(SK_ROOT, u"OpenedImagePath"));
}

TEST_F(InsertImgPageTest, ASelectionLongerThanTheBufferIsToldAndAddsNothing)
{
    InsertSheet sheet(PageTemplate());
    std::vector<std::u16string> many;
    // The names are made of 90 x's, a number and ".jpg", so each is 95 to 97 characters. 900 of
    // them exceed the 79999-character buffer even without the folder.
    for (int i = 0; i < 900; ++i) many.push_back(files.text("f/" + std::string(90, 'x') + std::to_string(i) + ".jpg"));
    qeltest::StrictScript script;
    ScriptInsertPage(script, [&](Sheet&, Dialog& page) {
        page.click(IDC_INSERT_ADD_IMAGES);
        EXPECT_EQ(0, sheet.ReportList().RowCount());
    });
    script.openFile([&](const FileRequest&) { return FileAnswer{many}; });
    script.messageBox(IDOK);
    sheet.DoModal(nullptr);
    ASSERT_EQ(1u, script.messageBoxes().size());
    const auto& box = script.messageBoxes()[0];
    EXPECT_EQ(WizardText(sheet.Resources(), 5317), box.text);
    EXPECT_EQ(WizardText(sheet.Resources(), 628), box.caption);
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONWARNING), box.type);
    EXPECT_EQ(nullptr, box.owner);
    // Nothing was added, so the stored folder is left untouched.
    EXPECT_EQ(u"<none>", RegistryText(SK_ROOT, u"OpenedImagePath"));
}

TEST_F(InsertImgPageTest, ReplaceTakesTheFileForTheCurrentCellAndKeepsItsFolder)
{
    InsertSheet sheet(PageTemplate());
    ASSERT_EQ(0, sheet.ReportList().AddPage(*sheet.allPages[2], true, false, true));
    const std::u16string ir = files.ir("replace/IR_0100.fff", {{"Name", "new"}});
    const std::u16string photo = files.photo("replace/DC_0101.jpg");
    qeltest::StrictScript script;
    ScriptInsertPage(script, [&](Sheet&, Dialog& page) {
        // Column 1 of a row is its IR cell. A double click there replaces that image through a
        // single-file open dialog and makes its thumbnail.
        page.doubleClickCell(kReportList, 0, 1);
        const CReportPage& row = *sheet.ReportList().Row(0);
        EXPECT_EQ(Slashed(ir), Slashed(row.irImages[0]->path));
        EXPECT_NE(nullptr, row.irImages[0]->thumbnail);
        // The photo cell by a double click.
        page.doubleClickCell(kReportList, 0, 2);
        EXPECT_EQ(Slashed(photo), Slashed(row.photoPaths[0]));
        ASSERT_EQ(1u, row.pictures.size());
        EXPECT_FALSE(row.pictures[0]->IsEmpty());
        page.doubleClickCell(kReportList, 0, 2);  // cancelled: nothing changes
        EXPECT_EQ(Slashed(photo), Slashed(row.photoPaths[0]));
    });
    // The three openFile steps answer the three double clicks in order: the IR file, the photo,
    // then a cancel.
    script.openFile([&](const FileRequest& r) {
        EXPECT_EQ(8192u, r.bufferSize);
        EXPECT_EQ(0u, r.flags & OFN_ALLOWMULTISELECT);
        return FileAnswer::Path(ir);
    });
    script.openFile([&](const FileRequest&) { return FileAnswer::Path(photo); });
    script.openFile([&](const FileRequest&) { return FileAnswer::Cancel(); });
    sheet.DoModal(nullptr);
    // The folder without its trailing separator.
    EXPECT_EQ(files.folder("replace"), RegistryText(SK_ROOT, u"OpenedImagePath"));
}

TEST_F(InsertImgPageTest, TheImportOffersTheQuerysResultsAndASecondImportRepeatsThem)
{
    InsertSheet sheet(PageTemplate());
    SetRegistryText(SK_SETTINGS, u"Db", u"C:\\Data\\images.mdb");
    com::Object<StandInQuery>* made = nullptr;
    ASSERT_TRUE(SUCCEEDED(com::Object<StandInQuery>::CreateInstance(&made)));
    CComPtr<com::Object<StandInQuery>> query(made);
    made->Release();
    const std::u16string first = files.ir("db/IR_0001.fff"), second = files.ir("db/IR_0002.fff");
    // The three clicks run dialogs 0, 1 and 2. Results grow to {first}, which gives 1 row. They
    // then grow to {first, second}, which adds 2 rows for 3. Last, the empty run leaves {first,
    // second}, which adds 2 more for 5.
    query->runs = {{first}, {second}, {}};
    sheet.SetQuery(query);
    sheet.importEnabled = 1;
    qeltest::StrictScript script;
    OnInsertPage(sheet, script, [&](Sheet&, Dialog& page) {
        ASSERT_TRUE(page.enabled(IDC_INSERT_IMPORT));
        page.click(IDC_INSERT_IMPORT);
        ASSERT_EQ(1, sheet.ReportList().RowCount());
        // The query keeps what it gave before: the first image comes again, ahead.
        page.click(IDC_INSERT_IMPORT);
        ASSERT_EQ(3, sheet.ReportList().RowCount());
        EXPECT_EQ(Slashed(first), Slashed(sheet.ReportList().Row(1)->irImages[0]->path));
        EXPECT_EQ(Slashed(second), Slashed(sheet.ReportList().Row(2)->irImages[0]->path));
        // A cancelled dialog brings back the earlier results once more.
        page.click(IDC_INSERT_IMPORT);
        EXPECT_EQ(5, sheet.ReportList().RowCount());
    });
    // The page puts the database from the Db setting before each of the three imports.
    EXPECT_EQ((std::vector<std::u16string>(3, u"C:\\Data\\images.mdb")), query->database);
}

TEST_F(InsertImgPageTest, TheImportButtonFollowsTheFlagAloneAndWithoutAQueryDoesNothing)
{
    for (const LONG enabled : {0, 1}) {
        SCOPED_TRACE(enabled);
        InsertSheet sheet(PageTemplate());
        // With no query, the Import button follows importEnabled alone, and clicking it adds no
        // rows.
        sheet.SetQuery(nullptr);
        sheet.importEnabled = enabled;
        qeltest::StrictScript script;
        OnInsertPage(sheet, script, [&](Sheet&, Dialog& page) {
            EXPECT_EQ(enabled != 0, page.enabled(IDC_INSERT_IMPORT));
            if (enabled) page.click(IDC_INSERT_IMPORT);
            EXPECT_EQ(0, sheet.ReportList().RowCount());
        });
    }
}

TEST_F(InsertImgPageTest, AWizardFileSavedAfterADropShowsTheSameRowsCellAndThumbnails)
{
    const std::u16string saved = dir.wide("report.irw");
    const std::u16string a = files.ir("set/IR_0001.fff"), b = files.photo("set/DC_0002.jpg"), c = files.ir("set/IR_0003.fff");
    std::vector<std::string> before;
    int withPhoto = -1;
    {
        InsertSheet sheet(PageTemplate());
        qeltest::StrictScript script;
        OnInsertPage(sheet, script, [&](Sheet&, Dialog& page) {
            const HWND templates = page.item(kTemplateList);
            // Setting rc.left to LVIR_BOUNDS asks for the whole row of item 0. Its centre is
            // turned into screen coordinates because PlayDrop takes a screen point.
            RECT rc{LVIR_BOUNDS, 0, 0, 0};
            SendMessageW(templates, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rc));
            POINT at{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
            ClientToScreen(templates, &at);
            auto data = oletest::DropData::Make();
            // A folder is dropped, not the files. The page takes the folder's two IR images and
            // the photo, which gives two rows, one of them with the photo.
            data->files = std::vector<std::u16string>{files.folder("set")};
            ole::PlayDrop(templates, data, POINTL{at.x, at.y});
            ASSERT_EQ(2, sheet.ReportList().RowCount());
            // The row that took the photo, with its photo cell current.
            withPhoto = sheet.ReportList().Row(0)->photoPaths[0].empty() ? 1 : 0;
            // Making the photo cell current lets the file record the current row and column.
            page.clickCell(kReportList, withPhoto, 2);
            EXPECT_EQ(1, sheet.WriteWizardFile(saved));
        });
        // The rows are read after the run, while the sheet still exists. The block then ends, so
        // the first sheet is gone before the file is read back.
        for (const auto& row : sheet.ReportList().rows)
            before.push_back(Slashed(row->irImages[0]->path) + "|" + Slashed(row->photoPaths[0]));
    }
    InsertSheet again(PageTemplate());
    again.LoadWizardFile(saved);
    // A non-empty template name shows that LoadWizardFile read the file.
    ASSERT_FALSE(again.templateName.empty());
    qeltest::StrictScript script;
    OnInsertPage(again, script, [&](Sheet&, Dialog& page) {
        std::vector<std::string> after;
        for (const auto& row : again.ReportList().rows) {
            after.push_back(Slashed(row->irImages[0]->path) + "|" + Slashed(row->photoPaths[0]));
            // Thumbnails are made anew on loading, since the check is that each reloaded row has
            // one.
            EXPECT_NE(nullptr, row->irImages[0]->thumbnail);
        }
        EXPECT_EQ(before, after);
        // The saved current row, photo column 2 and photo index 0 come back with the file. Replace
        // is enabled for that cell.
        EXPECT_EQ(withPhoto, page.selection(kReportList));
        EXPECT_EQ(2, again.ReportList().currentColumn);
        EXPECT_EQ(0, again.ReportList().CurrentPhotoIndex());
        EXPECT_TRUE(page.enabled(IDC_INSERT_REPLACE));
        ASSERT_EQ(1u, again.ReportList().Row(withPhoto)->pictures.size());
        EXPECT_FALSE(again.ReportList().Row(withPhoto)->pictures[0]->IsEmpty());
    });
}

}  // namespace
