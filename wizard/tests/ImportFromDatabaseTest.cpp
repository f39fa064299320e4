// The insert-images page's import from the image database through the real query object
// (FendrelControl registered under its class id): the page hands the query the database
// of the settings, the user picks a stored query in its dialog, and the accepted images
// become report pages.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FendrelTestSupport.h"
#include "InsertPageFixtures.h"
#include "settings/SettingsKey.h"

using namespace inserttest;
using wiztest::PageLayout;
using wiztest::TemplateLayout;

namespace {

constexpr WORD kQueryDialog = 101;
constexpr int kQueryList = 208;
constexpr int kSearch = 210;
constexpr int kFound = 211;
constexpr int kAccept = 212;

class ImportFromDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(wizardtest::RegisterTemplateServers());
        ASSERT_TRUE(fendreltest::RegisterServers());
        db = fendreltest::MakeDatabase(dir.path());
        // The database the add-in's export writes, as the page reads it.
        const std::u16string path = win::Utf8ToWide(db.file.string());
        CSettingsKeyW key(SK_SETTINGS);
        ASSERT_TRUE(key.CreateKey(HKEY_CURRENT_USER));
        ASSERT_TRUE(key.SetValue(HKEY_CURRENT_USER, u"Db", REG_SZ, path.c_str(),
                                 static_cast<DWORD>((path.size() + 1) * sizeof(char16_t))));
    }

    qeltest::ScopedRegistry registry;
    qeltest::TempDir dir;
    fendreltest::Database db;
};

TEST_F(ImportFromDatabaseTest, TheAcceptedImagesOfTheQueryBecomeReportPages)
{
    TemplateLayout layout;
    layout.name = u"C:/Reports/Import.dot";
    layout.pages = {PageLayout{}, PageLayout{1, 0}, PageLayout{}};
    InsertSheet sheet(layout);
    sheet.importEnabled = 1;
    qeltest::StrictScript script;
    ScriptInsertPage(script, [&](Sheet&, Dialog& page) {
        ASSERT_TRUE(page.enabled(IDC_INSERT_IMPORT));
        page.click(IDC_INSERT_IMPORT);
        // The missing image is handed on marked, and the page takes no file of that name:
        // one page for each image that was found.
        ASSERT_EQ(2, sheet.ReportList().RowCount());
        EXPECT_EQ(Slashed(db.images[0]), Slashed(sheet.ReportList().Row(0)->irImages[0]->path));
        EXPECT_EQ(Slashed(db.images[2]), Slashed(sheet.ReportList().Row(1)->irImages[0]->path));
    });
    script.dialog(kQueryDialog, [&](Dialog& d) {
        // The query object opens the database the page gave it.
        EXPECT_EQ(win::Utf8ToWide(db.file.string()), d.text(202));
        d.select(kQueryList, 0);  // "Lens 12": images 1, 2 (missing) and 3
        d.click(kSearch);
        ASSERT_EQ(3u, d.items(kFound).size());
        d.click(kAccept);
    });
    sheet.DoModal(nullptr);
    EXPECT_EQ(0u, script.stepsLeft());
}

}  // namespace
