// The query dialog as the user meets it through the query object: the database's stored
// queries, their filters, the search with thumbnails, removing and accepting, browsing
// for another database; all by control id under a strict script.
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FendrelTestSupport.h"
#include "QueryDlg.h"
#include "testing/png.h"
#include "testing/uitest.h"
#include "win/commctrl.h"
#include "win/commdlg.h"

using win::ui::Dialog;
using win::ui::FileAnswer;
using win::ui::FileRequest;
using Texts = std::vector<std::u16string>;

namespace {

// Appended to a missing image's text in the found list. An accepted text keeps it.
const std::u16string kNotFound = u" -Image not found";

// Titles longer than 63 characters are cut off by the 64-character buffer.
std::u16string ColumnTitle(HWND list, int column)
{
    char16_t text[64] = {};
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT;
    c.pszText = text;
    c.cchTextMax = 64;
    SendMessageW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
    return text;
}

int ColumnWidth(HWND list, int column)
{
    return static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
}

int ClientWidth(HWND hwnd)
{
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return rc.right - rc.left;
}

// Every row of the filter list, its cells left to right.
std::vector<Texts> FilterRows(const Dialog& d)
{
    // Reads four cells per row, one for each filter column.
    std::vector<Texts> rows;
    const int n = static_cast<int>(d.items(IDC_QUERY_FILTERS).size());
    for (int r = 0; r < n; ++r) {
        Texts row;
        for (int c = 0; c < 4; ++c) row.push_back(d.cell(IDC_QUERY_FILTERS, r, c));
        rows.push_back(row);
    }
    return rows;
}

// The image-list index of each found row, with I_IMAGENONE for a row without a picture.
std::vector<int> Images(const Dialog& d)
{
    std::vector<int> images;
    const int n = static_cast<int>(d.items(IDC_QUERY_FOUND).size());
    for (int r = 0; r < n; ++r) images.push_back(d.image(IDC_QUERY_FOUND, r));
    return images;
}

class QueryDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The servers must be registered before the query can be created, and each test gets its
        // own fresh database and query.
        ASSERT_TRUE(fendreltest::RegisterServers());
        db = fendreltest::MakeDatabase(dir.path());
        query = fendreltest::MakeQuery();
        ASSERT_TRUE(query);
    }

    // Runs the dialog on the test's database; what QueryDatabase set in its result.
    LONG Run(qeltest::StrictScript& script, std::function<void(Dialog&)> step, bool onDatabase = true)
    {
        // Passing false lets a test set its own path before the dialog runs.
        if (onDatabase) EXPECT_HR(S_OK, query->put_DefaultDatabase(CComBSTR(Path())));
        script.dialog(IDD_QUERY, std::move(step));
        LONG ran = 0;
        EXPECT_HR(S_OK, query->QueryDatabase(&ran));
        // No steps left proves the dialog actually opened and the whole script ran.
        EXPECT_EQ(0u, script.stepsLeft());
        return ran;
    }

    std::u16string Path() const { return win::Utf8ToWide(db.file.string()); }

    // Reads every accepted path by its 1-based number, freeing each BSTR.
    Texts Results()
    {
        Texts out;
        LONG count = 0;
        EXPECT_HR(S_OK, query->GetImageCount(&count));
        for (LONG i = 1; i <= count; ++i) {
            LONG n = i;
            BSTR path = nullptr;
            EXPECT_HR(S_OK, query->GetImage(&n, &path));
            out.push_back(fendreltest::Take(path));
        }
        return out;
    }

    // Members are destroyed in reverse order: the query is released first, then the database, the
    // folder and the registry scope.
    qeltest::ScopedRegistry registry;
    qeltest::TempDir dir;
    fendreltest::Database db;
    CComPtr<_Fendrel> query;
};

TEST_F(QueryDlgTest, ShowsTheTextsTheColumnsAndTheStoredQueriesOfTypeTwo)
{
    qeltest::StrictScript script;
    Run(script, [&](Dialog& d) {
        EXPECT_EQ(u"Image Database Query", d.caption());
        EXPECT_EQ(Path(), d.text(IDC_QUERY_DB_PATH));
        const std::pair<int, std::u16string> texts[] = {
            {IDC_QUERY_DB_GROUP, u"Database"}, {IDC_QUERY_QUERIES_GROUP, u"Queries"}, {IDC_QUERY_FOUND_GROUP, u"Found images"},
            {IDC_QUERY_SEARCH, u"&Search"},    {IDC_QUERY_CLEAR, u"C&lear"},         {IDC_QUERY_REMOVE, u"&Remove"},
            {IDC_QUERY_OK, u"OK"},             {IDC_QUERY_CANCEL, u"Cancel"},        {IDC_QUERY_BROWSE, u"..."},
        };
        for (const auto& [id, text] : texts) EXPECT_EQ(text, d.text(id)) << id;

        // "Other kind" is type 1 and is left out. Each item's data is the query's id, so the row
        // indices skip id 4.
        EXPECT_EQ((Texts{u"Lens 12", u"Hot and 12", u"No filters", u"Too new", u"Lens 24"}), d.items(IDC_QUERY_LIST));
        const LPARAM ids[] = {1, 2, 3, 5, 6};
        for (int r = 0; r < 5; ++r) EXPECT_EQ(ids[r], d.itemData(IDC_QUERY_LIST, r));
        // The single query column fills the list's client width.
        EXPECT_EQ(ClientWidth(d.item(IDC_QUERY_LIST)), ColumnWidth(d.item(IDC_QUERY_LIST), 0));

        // The filter columns go in at position 1 one after the other.
        const HWND filters = d.item(IDC_QUERY_FILTERS);
        EXPECT_EQ((Texts{u"Type", u"Value", u"Operator", u"Label"}),
                  (Texts{ColumnTitle(filters, 0), ColumnTitle(filters, 1), ColumnTitle(filters, 2), ColumnTitle(filters, 3)}));
        // Three columns are 50 wide and the label column takes the rest, the client width minus
        // 150.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(50, ColumnWidth(filters, c));
        EXPECT_EQ(ClientWidth(filters) - 150, ColumnWidth(filters, 3));
        EXPECT_TRUE(d.items(IDC_QUERY_FILTERS).empty());
        EXPECT_TRUE(d.items(IDC_QUERY_FOUND).empty());
        d.click(IDC_QUERY_CANCEL);
    });
}

TEST_F(QueryDlgTest, SearchesMarksAMissingImageRemovesTwoAdjacentAndAcceptsTheRest)
{
    qeltest::StrictScript script;
    const LONG ran = Run(script, [&](Dialog& d) {
        d.select(IDC_QUERY_LIST, 1);
        // "Hot and 12" shows its filters in id order: type 4, named "Spot", then type 2, named
        // "IR".
        EXPECT_EQ((std::vector<Texts>{{u"Spot", u"58", u">", u"Spot"}, {u"IR", u"12", u"=", u"Lens"}}), FilterRows(d));
        d.click(IDC_QUERY_SEARCH);
        // Images 2 and 3 match spot > 58 and lens 12. Image 2's file does not exist, so its text
        // is marked.
        EXPECT_EQ((Texts{db.images[1] + kNotFound, db.images[2]}), d.items(IDC_QUERY_FOUND));
        // The missing image shows no picture, not the one of the image read before it.
        EXPECT_EQ((std::vector<int>{I_IMAGENONE, 0}), Images(d));

        // A second search lists only its own images, with the pictures it added.
        d.select(IDC_QUERY_LIST, 0);
        EXPECT_EQ((std::vector<Texts>{{u"IR", u"12", u"=", u"Lens"}}), FilterRows(d));
        d.click(IDC_QUERY_SEARCH);
        // Picture indices continue from the first search's 0: image 1 gets 1 and image 3 gets 2.
        EXPECT_EQ((Texts{db.images[0], db.images[1] + kNotFound, db.images[2]}), d.items(IDC_QUERY_FOUND));
        EXPECT_EQ((std::vector<int>{1, I_IMAGENONE, 2}), Images(d));

        // Rows 1 and 2, the missing image and IR3, are selected together and removed in one click.
        d.select(IDC_QUERY_FOUND, 1);
        d.selectMore(IDC_QUERY_FOUND, 2);
        EXPECT_EQ((std::vector<int>{1, 2}), d.selectedRows(IDC_QUERY_FOUND));
        d.click(IDC_QUERY_REMOVE);
        EXPECT_EQ((Texts{db.images[0]}), d.items(IDC_QUERY_FOUND));
        d.click(IDC_QUERY_OK);
    });
    EXPECT_EQ(1, ran);
    EXPECT_EQ((Texts{db.images[0]}), Results());

    // Every listed text is accepted, selected or not, the marked one as it stands; the
    // earlier results stay in front.
    Run(script, [&](Dialog& d) {
        // A second run appends its three texts after image 1, which the first run accepted.
        d.select(IDC_QUERY_LIST, 1);
        d.click(IDC_QUERY_SEARCH);
        d.click(IDC_QUERY_OK);
    });
    EXPECT_EQ((Texts{db.images[0], db.images[1] + kNotFound, db.images[2]}), Results());
}

TEST_F(QueryDlgTest, AQueryWithoutFiltersShowsNoneAndItsSearchDoesNothing)
{
    qeltest::StrictScript script;
    Run(script, [&](Dialog& d) {
        // The fifth listed query, index 4, is "Lens 24", which finds only image 4.
        d.select(IDC_QUERY_LIST, 5 - 1);  // "Lens 24"
        d.click(IDC_QUERY_SEARCH);
        ASSERT_EQ((Texts{db.images[3]}), d.items(IDC_QUERY_FOUND));
        d.select(IDC_QUERY_LIST, 2);  // "No filters"
        EXPECT_TRUE(FilterRows(d).empty());
        // A search without filters leaves the found list untouched.
        d.click(IDC_QUERY_SEARCH);
        // Not the filters of the query picked before: the list stays as it was.
        EXPECT_EQ((Texts{db.images[3]}), d.items(IDC_QUERY_FOUND));
        d.click(IDC_QUERY_OK);
    });
    EXPECT_EQ((Texts{db.images[3]}), Results());
}

TEST_F(QueryDlgTest, AFilterOfAnUnknownTypeShowsAsNotAvailableAndFindsNothing)
{
    qeltest::StrictScript script;
    Run(script, [&](Dialog& d) {
        d.select(IDC_QUERY_LIST, 4);  // "Lens 24"
        d.click(IDC_QUERY_SEARCH);
        ASSERT_EQ(1u, d.items(IDC_QUERY_FOUND).size());
        // "Too new" has a filter of type 8, which has no name and is shown as "N/A". Its search
        // empties the list.
        d.select(IDC_QUERY_LIST, 3);  // "Too new"
        EXPECT_EQ((std::vector<Texts>{{u"N/A", u"1", u"=", u"New"}}), FilterRows(d));
        d.click(IDC_QUERY_SEARCH);
        EXPECT_TRUE(d.items(IDC_QUERY_FOUND).empty());
        d.click(IDC_QUERY_OK);
    });
    EXPECT_TRUE(Results().empty());
}

TEST_F(QueryDlgTest, AnAcceptedTextIsTakenUpTo259Characters)
{
    // 1 + 300 + 4 = 305 characters. The file does not exist, so the text is marked. Only the first
    // 259 characters are accepted, so the mark is dropped too.
    const std::string longPath = "/" + std::string(300, 'p') + ".fff";
    adotest::Sql(db.file, "UPDATE tblIR SET irPath = '" + longPath + "' WHERE irID = 4;");
    qeltest::StrictScript script;
    Run(script, [&](Dialog& d) {
        d.select(IDC_QUERY_LIST, 4);  // "Lens 24"
        d.click(IDC_QUERY_SEARCH);
        EXPECT_EQ((Texts{win::Utf8ToWide(longPath) + kNotFound}), d.items(IDC_QUERY_FOUND));
        d.click(IDC_QUERY_OK);
    });
    EXPECT_EQ((Texts{win::Utf8ToWide(longPath.substr(0, 259))}), Results());
}

TEST_F(QueryDlgTest, ClearEmptiesTheFoundImagesAndNoWayOutButOkAddsAnything)
{
    struct Row {
        const char* name;
        std::function<void(Dialog&)> end;
    };
    // Each row ends the same three-image search differently. Only OK accepts, and after Clear it
    // has nothing to accept, yet QueryDatabase reports 1 in every case.
    const Row rows[] = {
        {"clear then OK",
         [](Dialog& d) {
             d.click(IDC_QUERY_CLEAR);
             EXPECT_TRUE(d.items(IDC_QUERY_FOUND).empty());
             d.click(IDC_QUERY_OK);
         }},
        {"cancel button", [](Dialog& d) { d.click(IDC_QUERY_CANCEL); }},
        {"escape", [](Dialog& d) { d.escape(); }},
        {"close box", [](Dialog& d) { d.close(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh script per row, so each row's Run checks that only its own steps were used.
        qeltest::StrictScript script;
        const LONG ran = Run(script, [&](Dialog& d) {
            d.select(IDC_QUERY_LIST, 0);
            d.click(IDC_QUERY_SEARCH);
            ASSERT_EQ(3u, d.items(IDC_QUERY_FOUND).size());
            row.end(d);
        });
        EXPECT_EQ(1, ran);
        EXPECT_TRUE(Results().empty());
    }
}

TEST_F(QueryDlgTest, BrowsingPicksTheDatabaseAndACancelKeepsIt)
{
    // Without the database program's setting the dialog starts empty.
    qeltest::StrictScript script;
    // The second database keeps only query 6, so browsing to it lists just "Lens 24".
    const fendreltest::Database other = fendreltest::MakeDatabase(dir.path() / "other", "other.db");
    adotest::Sql(other.file, "DELETE FROM tblQueryDesc WHERE qryID <> 6;");
    script.dialog(IDD_QUERY, [&](Dialog& d) {
            EXPECT_EQ(u"", d.text(IDC_QUERY_DB_PATH));
            EXPECT_TRUE(d.items(IDC_QUERY_LIST).empty());
            // Clicking an empty list selects no query and shows no filters.
            d.click(IDC_QUERY_LIST);  // nothing there to click on
            EXPECT_TRUE(FilterRows(d).empty());
            // The browse answers below are used in order: the test database, a cancel, then the
            // other database.
            d.click(IDC_QUERY_BROWSE);
            EXPECT_EQ(Path(), d.text(IDC_QUERY_DB_PATH));
            EXPECT_EQ(5u, d.items(IDC_QUERY_LIST).size());
            d.select(IDC_QUERY_LIST, 0);
            d.click(IDC_QUERY_SEARCH);
            EXPECT_EQ(3u, d.items(IDC_QUERY_FOUND).size());
            // A cancelled browse keeps the database and fills the lists again from it.
            d.click(IDC_QUERY_BROWSE);
            EXPECT_EQ(Path(), d.text(IDC_QUERY_DB_PATH));
            EXPECT_EQ(5u, d.items(IDC_QUERY_LIST).size());
            EXPECT_TRUE(d.items(IDC_QUERY_FOUND).empty());
            EXPECT_TRUE(FilterRows(d).empty());
            // The third browse loads the other database and refills the query list from it.
            d.click(IDC_QUERY_BROWSE);
            EXPECT_EQ((Texts{u"Lens 24"}), d.items(IDC_QUERY_LIST));
            d.click(IDC_QUERY_OK);
        });
    script.openFile([&](const FileRequest& r) {
        EXPECT_EQ((std::vector<std::pair<std::u16string, std::u16string>>{{u"Image databases (*.mdb)", u"*.mdb"},
                                                                          {u"All files (*.*)", u"*.*"}}),
                  r.filters);
        EXPECT_EQ(u"", r.file);
        // The name buffer given to the file dialog holds 2048 characters.
        EXPECT_EQ(2048u, r.bufferSize);
        EXPECT_EQ(static_cast<DWORD>(OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST),
                  r.flags & (OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST));
        return FileAnswer::Path(Path());
    });
    script.openFile([&](const FileRequest& r) {
        // The path in the edit split into its folder and its name.
        EXPECT_EQ(win::Utf8ToWide(db.file.filename().string()), r.file);
        // The initial folder ends with a slash and the file name goes in alone.
        EXPECT_EQ(win::Utf8ToWide(db.file.parent_path().string()) + u"/", r.initialDir);
        return FileAnswer::Cancel();
    });
    script.openFile([&](const FileRequest&) { return FileAnswer::Path(win::Utf8ToWide(other.file.string())); });
    LONG ran = 0;
    // Called directly, not through Run, because no path is put and no program setting exists, so
    // the dialog starts empty.
    ASSERT_HR(S_OK, query->QueryDatabase(&ran));
    EXPECT_EQ(0u, script.stepsLeft());
}

TEST_F(QueryDlgTest, ADatabaseThatCannotBeReadGivesEmptyListsAndTheDialogStays)
{
    const std::filesystem::path junk = dir / "junk.db";
    {
        std::ofstream out(junk, std::ios::binary);
        out << "not a database at all";
    }
    // Covers a file that is not a database and a path that does not exist.
    for (const std::filesystem::path& path : {junk, dir / "nowhere.db"}) {
        SCOPED_TRACE(path.string());
        ASSERT_HR(S_OK, query->put_DefaultDatabase(CComBSTR(win::Utf8ToWide(path.string()))));
        qeltest::StrictScript script;
        Run(
            script,
            [&](Dialog& d) {
                EXPECT_TRUE(d.items(IDC_QUERY_LIST).empty());
                d.click(IDC_QUERY_SEARCH);
                EXPECT_TRUE(d.isOpen());
                d.click(IDC_QUERY_OK);
            },
            false);
        // Trying to open the missing path does not create the file.
        EXPECT_FALSE(std::filesystem::exists(dir / "nowhere.db"));
    }
    // Each pass ends with OK on an empty found list, so nothing is accepted.
    EXPECT_TRUE(Results().empty());
}

TEST_F(QueryDlgTest, TheDialogDrawsItsListsAndThumbnails)
{
    qeltest::StrictScript script;
    const std::filesystem::path png = dir / "query.png";
    Run(script, [&](Dialog& d) {
        d.select(IDC_QUERY_LIST, 1);
        d.click(IDC_QUERY_SEARCH);
        d.select(IDC_QUERY_LIST, 0);
        d.click(IDC_QUERY_SEARCH);
        // The window is captured after the second search, while both thumbnails are still shown.
        ASSERT_HR(S_OK, win::WriteWindowPng(d.hwnd(), win::Utf8ToWide(png.string()).c_str()));
        d.click(IDC_QUERY_CANCEL);
    });
    qeltest::PngPixels pixels;
    ASSERT_TRUE(qeltest::ReadPng(png.string(), pixels));
    // The found images' box holds two pictures (dark backgrounds of 64 x 48 each), far more
    // dark pixels than the labels' text alone.
    int dark = 0;
    // Scans the band from half to four-fifths of the height, counting pixels whose channel sum is
    // below 120.
    for (int y = pixels.height / 2; y < pixels.height * 4 / 5; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            const COLORREF c = pixels.At(x, y);
            if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 120) ++dark;
        }
    // Two 64 x 48 pictures cover 6144 pixels, so more than 4000 dark ones means the thumbnails
    // were drawn, not just text.
    EXPECT_GT(dark, 4000);
}

}  // namespace
