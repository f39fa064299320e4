// Summary tables by clicks, with the real servers in documents of the word processor's
// stand-in: the toolbar's Summary table button makes a table through the scripted Columns
// and Column contents dialogs; the popup's Columns item keeps the table when the number of
// columns stays (a user's bookmark on its first cell kept) and replaces it when it changes;
// its Update item shows a spot moved through the SDK; Cancel leaves the table as it was.
// The popup's items are reached both as the right-click handler reaches them (a fresh object
// attached to the tagged table, then EditColumns or Update) and by a right-click into the
// table with the item chosen in the add-in's menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AddinDialogTestSupport.h"
#include "ColumnContentsDlg.h"
#include "ColumnsDlg.h"
#include "QelGraphics.h"
#include "SumTable.h"
#include "TablesRig.h"
#include "TavWordAddinObject.h"
#include "WordSession.h"
#include "com/atl.h"
#include "om/Objects.h"
#include "testing/support.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "word/wrappers.h"

using namespace AddInDesignerObjects;
using namespace Word;

namespace sumtable_click_test {

using win::ui::Dialog;
using Grid = std::vector<std::vector<std::u16string>>;

constexpr const char16_t* kViewer = u"QelGraphics.QelIRViewer.1";
constexpr WORD kProgressTemplate = 205;

bool Register(const char* module)
{
    return qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / module).string()}) == 0;
}

void Pump()
{
    for (int i = 0; i < 3; ++i) win::ui::PumpMessages();
}

// The user of these tests: every modal step is scripted and strict, while the progress
// window of an update may pump as often as its rows ask without a step of its own.
class UserScript : public win::ui::Script {
public:
    UserScript()
    {
        setFailureHandler([](const std::string& message) {
            if (message.find("modeless dialog " + std::to_string(kProgressTemplate)) != std::string::npos) return;
            ADD_FAILURE() << "user interface: " << message;
        });
    }
};

// The steps of the Columns dialog that add columns through the Column contents dialog:
// each column given as its category row, value row and object number.
struct NewColumn {
    int category;
    int value;
    const char16_t* object;
};

void ScriptColumns(win::ui::Script& script, const std::vector<NewColumn>& columns, bool deleteFirst = false)
{
    script.dialog(IDD_SUMTABLE_COLUMNS, [columns, deleteFirst](Dialog& d) {
        if (deleteFirst) {
            d.select(IDC_COLUMNS_LIST, 0);
            d.click(IDC_COLUMNS_DELETE);
        }
        for (size_t i = 0; i < columns.size(); ++i) d.click(IDC_COLUMNS_ADD);
        d.click(IDOK);
    });
    for (const NewColumn& c : columns)
        script.dialog(IDD_SUMTABLE_COLUMN, [c](Dialog& d) {
            d.select(IDC_COLUMN_CATEGORIES, c.category);
            d.select(IDC_COLUMN_VALUES, c.value);
            d.setText(IDC_COLUMN_OBJECT, c.object);
            d.click(IDOK);
        });
}

std::u16string CellText(const CellPtr& cell)
{
    std::u16string text = cell.GetRange().GetText();
    text.resize(text.size() >= 2 ? text.size() - 2 : 0);
    return text;
}

Grid Texts(const TablePtr& table)
{
    Grid grid;
    const RowsPtr rows = table.GetRows();
    for (long r = 1; r <= rows.GetCount(); ++r) {
        const CellsPtr cells = rows.Item(r).GetCells();
        std::vector<std::u16string> line;
        for (long c = 1; c <= cells.GetCount(); ++c) line.push_back(CellText(cells.Item(c)));
        grid.push_back(line);
    }
    return grid;
}

class SumTableClicks : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registered_ = Register("QELSDK.so") && Register("QelIRDlgMgr.so") && Register("QelTables.so") &&
                      Register("QelGraphics.so");
    }
    void SetUp() override
    {
        ASSERT_TRUE(registered_) << "regsvr32 could not register the controls' servers";
        w = std::make_unique<wordtest::WordSession>();
        ASSERT_HR(S_OK, static_cast<word::DocObj*>(w->doc().GetInterfacePtr())->displayControls());
        ASSERT_HR(S_OK, com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                          reinterpret_cast<void**>(&addIn)));
        addin = static_cast<CTavWordAddinObject*>(addIn.p);
        ASSERT_HR(S_OK, addin->OnConnection(w->app().GetInterfacePtr(), ext_cm_AfterStartup, nullptr, &custom));
        ASSERT_NE(nullptr, addin->ResModule());
        // A document opened and closed again: the word processor tells the add-in of the
        // change, and its bars take the state of the document that stays.
        CComVariant noSave(static_cast<int>(wdDoNotSaveChanges));
        ASSERT_HR(S_OK, w->newDocument()->Close(&noSave, nullptr, nullptr));
        Pump();
    }
    void TearDown() override
    {
        rigs.clear();
        spots.clear();
        if (addin) {
            addin->ClearSumTables();
            addin->OnDisconnection(ext_dm_HostShutdown, &custom);
        }
        addin = nullptr;
        addIn.Release();
        if (w) {
            const InlineShapesPtr shapes = doc().GetInlineShapes();
            for (long i = 1; i <= shapes.GetCount(); ++i) word::SetShapeInPlace(shapes.Item(i).GetInterfacePtr(), false);
            CComVariant save(static_cast<int>(wdDoNotSaveChanges));
            EXPECT_HR(S_OK, w->app()->Quit(&save, nullptr, nullptr));
        }
        w.reset();
        Pump();
    }

    _DocumentPtr doc() const { return w->doc(); }

    // A viewer on a page of its own holding the small image (a 40 °C disc at its centre
    // on 20 °C), with one spot "Sp1" at that pixel.
    void ViewerPage(short spotX, short spotY)
    {
        if (doc().GetInlineShapes().GetCount() > 0) w->pageBreak();
        w->paragraph(u"Inspection").control(kViewer);
        const long n = doc().GetInlineShapes().GetCount();
        CComPtr<IDispatch> object = doc().GetInlineShapes().Item(n).GetOLEFormat().GetObject();
        CComQIPtr<IQelIRViewer3> viewer{static_cast<IUnknown*>(object.p)};
        ASSERT_TRUE(viewer);
        CComPtr<IUnknown> sdk;
        ASSERT_HR(S_OK, viewer->get_IQelImage(&sdk));
        rigs.push_back(std::make_unique<tablestest::TablesRig>(sdk.p));
        spots.push_back(rigs.back()->AddSpot(spotX, spotY, u"Sp1"));
    }
    // The user clicks into the empty paragraph at the document's end.
    void SelectEnd()
    {
        w->paragraph(u"Summary:").paragraph(u"");
        ASSERT_HR(S_OK, w->test()->FocusText(doc().GetInterfacePtr(), w->length() - 1));
        Pump();
    }
    HRESULT ClickToolbar(std::u16string_view tag)
    {
        CComBSTR t(tag);
        VARIANT_BOOL cancel = VARIANT_FALSE;
        const HRESULT hr = w->test()->Click(t, &cancel);
        Pump();
        return hr;
    }
    // The names of every bookmark, hidden ones included.
    std::vector<std::u16string> Bookmarks() const
    {
        const BookmarksPtr marks = doc().GetBookmarks();
        marks.PutShowHidden(VARIANT_TRUE);
        std::vector<std::u16string> names;
        for (long i = 1; i <= marks.GetCount(); ++i) names.push_back(marks.Item(CComVariant(static_cast<int>(i))).GetName());
        marks.PutShowHidden(VARIANT_FALSE);
        return names;
    }
    std::u16string Key(std::u16string_view tag) const
    {
        return std::u16string(tag) + u";" + doc().GetPath() + u"\\" + doc().GetName();
    }
    // What the right-click handler does before its popup: a fresh object on the table.
    std::unique_ptr<CSumTable> AttachTo(const std::u16string& tag)
    {
        auto table = std::make_unique<CSumTable>();
        EXPECT_HR(S_OK, table->Attach(w->app().GetInterfacePtr(), doc().GetTables().Item(1).GetInterfacePtr(), tag,
                                      addin->ResModule(), false));
        return table;
    }
    // The user right-clicks into a cell of the first table; the add-in's handler answers
    // before the word processor opens its menu. Whether the click was taken.
    VARIANT_BOOL RightClickInTable(long row, long column)
    {
        const long at = doc().GetTables().Item(1).Cell(row, column).GetRange().GetStart();
        w->app().GetSelection().SetRange(at, at);
        VARIANT_BOOL cancel = VARIANT_FALSE;
        EXPECT_HR(S_OK, w->test()->RightClick(doc().GetInterfacePtr(), &cancel));
        Pump();
        return cancel;
    }
    // The table the command makes from two viewers: Sp1's value and the page number.
    void MakeSpotAndPageTable()
    {
        ViewerPage(16, 12);
        ViewerPage(1, 1);
        SelectEnd();
        UserScript script;
        ScriptColumns(script, {{4, 0, u"1"}, {0, 0, u"1"}});
        ASSERT_HR(S_OK, ClickToolbar(u"TavTbSumTable"));
        EXPECT_EQ(0u, script.stepsLeft());
        ASSERT_EQ(1, doc().GetTables().GetCount());
    }

    static inline bool registered_ = false;
    SAFEARRAY* custom = nullptr;
    std::unique_ptr<wordtest::WordSession> w;
    CComPtr<ITavWordAddinObject> addIn;
    CTavWordAddinObject* addin = nullptr;
    std::vector<std::unique_ptr<tablestest::TablesRig>> rigs;
    std::vector<long> spots;
};

constexpr char16_t kSpotPageTag[] = u"_stb00W112P11";

TEST_F(SumTableClicks, TheCommandMakesATaggedTableWithARowPerViewerPage)
{
    MakeSpotAndPageTable();
    const TablePtr table = doc().GetTables().Item(1);
    const Grid grid = Texts(table);
    ASSERT_EQ(3u, grid.size());
    // The spot column's header comes from the spot's label; the values from each page's
    // own viewer: the disc, then the background.
    EXPECT_EQ((std::vector<std::u16string>{u"Sp1 Value", u"Page number"}), grid[0]);
    EXPECT_EQ(0u, grid[1][0].rfind(u"40.0", 0)) << win::WideToUtf8(grid[1][0]);
    EXPECT_EQ(u"1", grid[1][1]);
    EXPECT_EQ(0u, grid[2][0].rfind(u"20.0", 0)) << win::WideToUtf8(grid[2][0]);
    EXPECT_EQ(u"2", grid[2][1]);
    for (long r = 1; r <= 3; ++r)
        for (long c = 1; c <= 2; ++c)
            EXPECT_EQ(r == 1 ? -1 : 0, table.GetRows().Item(r).GetCells().Item(c).GetRange().GetBold()) << r << "," << c;
    // The table stands where the selection was: after the viewers.
    EXPECT_GT(table.GetRange().GetStart(), doc().GetInlineShapes().Item(2).GetRange().GetEnd());

    EXPECT_EQ(std::vector<std::u16string>{kSpotPageTag}, Bookmarks());
    const BookmarksPtr marks = doc().GetBookmarks();
    marks.PutShowHidden(VARIANT_TRUE);
    // The tag covers the whole table, so that a right-click into any cell finds it.
    const RangePtr tagged = marks.Item(CComVariant(kSpotPageTag)).GetRange();
    EXPECT_EQ(table.GetRange().GetStart(), tagged.GetStart());
    EXPECT_EQ(table.GetRange().GetEnd(), tagged.GetEnd());
    marks.PutShowHidden(VARIANT_FALSE);

    ASSERT_EQ(1u, addin->SumTables().size());
    EXPECT_EQ(Key(kSpotPageTag), addin->SumTables().begin()->first);
}

TEST_F(SumTableClicks, TheCommandCancelledLeavesTheDocumentAlone)
{
    ViewerPage(16, 12);
    SelectEnd();
    const std::u16string before = w->text();
    UserScript script;
    script.dialog(IDD_SUMTABLE_COLUMNS, [](Dialog& d) {
        d.click(IDC_COLUMNS_ADD);
        d.click(IDCANCEL);
    });
    script.dialog(IDD_SUMTABLE_COLUMN, [](Dialog& d) {
        d.select(IDC_COLUMN_CATEGORIES, 4);
        d.click(IDOK);
    });
    ASSERT_HR(S_OK, ClickToolbar(u"TavTbSumTable"));
    EXPECT_EQ(0u, script.stepsLeft());
    EXPECT_EQ(0, doc().GetTables().GetCount());
    EXPECT_TRUE(Bookmarks().empty());
    EXPECT_EQ(before, w->text());
    EXPECT_TRUE(addin->SumTables().empty());
}

TEST_F(SumTableClicks, ColumnsWithTheSameNumberKeepTheTableAndReplaceTheTag)
{
    MakeSpotAndPageTable();
    TablePtr table = doc().GetTables().Item(1);
    // The user's own bookmark on the first cell, and a word typed below the table.
    const long firstCellEnd = table.GetRows().Item(1).GetCells().Item(1).GetRange().GetEnd();
    w->bookmark(u"Mine", table.GetRange().GetStart(), firstCellEnd);
    const long start = table.GetRange().GetStart();

    std::unique_ptr<CSumTable> popup = AttachTo(kSpotPageTag);
    UserScript script;
    // The first column becomes the spot's emissivity of image 1, object 1.
    script.dialog(IDD_SUMTABLE_COLUMNS, [](Dialog& d) {
        EXPECT_EQ((std::vector<std::u16string>{u"1", u"2"}), d.items(IDC_COLUMNS_LIST));
        EXPECT_EQ(u"Sp1 Value", d.cell(IDC_COLUMNS_LIST, 0, 1));
        d.doubleClickRow(IDC_COLUMNS_LIST, 0);
        d.click(IDOK);
    });
    script.dialog(IDD_SUMTABLE_COLUMN, [](Dialog& d) {
        EXPECT_EQ(4, d.selection(IDC_COLUMN_CATEGORIES));
        d.select(IDC_COLUMN_VALUES, 1);
        d.click(IDOK);
    });
    EXPECT_EQ(u"_stb00X112P11", popup->EditColumns(kSpotPageTag));
    EXPECT_EQ(0u, script.stepsLeft());

    ASSERT_EQ(1, doc().GetTables().GetCount());
    table = doc().GetTables().Item(1);
    EXPECT_EQ(start, table.GetRange().GetStart());
    const std::vector<std::u16string> marks = Bookmarks();
    EXPECT_EQ(2u, marks.size());
    EXPECT_NE(marks.end(), std::find(marks.begin(), marks.end(), u"Mine"));
    EXPECT_NE(marks.end(), std::find(marks.begin(), marks.end(), u"_stb00X112P11"));
    const Grid grid = Texts(table);
    ASSERT_EQ(3u, grid.size());
    EXPECT_EQ(u"Sp1 Emissivity", grid[0][0]);
    EXPECT_EQ(u"1", grid[1][1]);
}

TEST_F(SumTableClicks, ColumnsOfAnotherNumberReplaceTheTable)
{
    MakeSpotAndPageTable();
    std::unique_ptr<CSumTable> popup = AttachTo(kSpotPageTag);
    // The selection in the table, as a right-click leaves it.
    const RangePtr inTable = doc().GetTables().Item(1).GetRows().Item(2).GetCells().Item(1).GetRange();
    ASSERT_HR(S_OK, w->test()->FocusText(doc().GetInterfacePtr(), inTable.GetStart()));
    UserScript script;
    // The spot column goes; a text comment column and a free column join the page number.
    ScriptColumns(script, {{2, 0, u"1"}, {0, 1, u"1"}}, true);
    EXPECT_EQ(u"_stb02P112D112Q11", popup->EditColumns(kSpotPageTag));
    EXPECT_EQ(0u, script.stepsLeft());

    ASSERT_EQ(1, doc().GetTables().GetCount());
    const Grid grid = Texts(doc().GetTables().Item(1));
    ASSERT_EQ(3u, grid.size());
    ASSERT_EQ(3u, grid[0].size());
    EXPECT_EQ(u"Page number", grid[0][0]);
    EXPECT_EQ(u"2", grid[2][0]);
    EXPECT_EQ(std::vector<std::u16string>{u"_stb02P112D112Q11"}, Bookmarks());
}

TEST_F(SumTableClicks, CancelInTheColumnsLeavesTheTableAsItWas)
{
    MakeSpotAndPageTable();
    const std::u16string before = w->text();
    const Grid cells = Texts(doc().GetTables().Item(1));
    std::unique_ptr<CSumTable> popup = AttachTo(kSpotPageTag);
    UserScript script;
    script.dialog(IDD_SUMTABLE_COLUMNS, [](Dialog& d) {
        d.select(IDC_COLUMNS_LIST, 0);
        d.click(IDC_COLUMNS_DELETE);
        d.click(IDC_COLUMNS_ADD);
        d.click(IDCANCEL);
    });
    script.dialog(IDD_SUMTABLE_COLUMN, [](Dialog& d) {
        d.select(IDC_COLUMN_CATEGORIES, 9);
        d.click(IDOK);
    });
    EXPECT_EQ(u"", popup->EditColumns(kSpotPageTag));
    EXPECT_EQ(0u, script.stepsLeft());
    EXPECT_EQ(before, w->text());
    EXPECT_EQ(cells, Texts(doc().GetTables().Item(1)));
    EXPECT_EQ(std::vector<std::u16string>{kSpotPageTag}, Bookmarks());
}

TEST_F(SumTableClicks, UpdateAfterASpotMovedShowsItsNewValue)
{
    MakeSpotAndPageTable();
    // Moved through the SDK: the first viewer's spot leaves the disc, the second's enters it.
    rigs[0]->MoveSpot(spots[0], 1, 1);
    rigs[1]->MoveSpot(spots[1], 16, 12);
    Pump();
    Grid grid = Texts(doc().GetTables().Item(1));
    EXPECT_EQ(0u, grid[1][0].rfind(u"40.0", 0)) << "the table does not follow the viewers by itself";

    std::unique_ptr<CSumTable> popup = AttachTo(kSpotPageTag);
    UserScript script;
    popup->Update();
    grid = Texts(doc().GetTables().Item(1));
    ASSERT_EQ(3u, grid.size());
    EXPECT_EQ(0u, grid[1][0].rfind(u"20.0", 0)) << win::WideToUtf8(grid[1][0]);
    EXPECT_EQ(0u, grid[2][0].rfind(u"40.0", 0)) << win::WideToUtf8(grid[2][0]);
    EXPECT_EQ(u"1", grid[1][1]);
    EXPECT_EQ(u"2", grid[2][1]);
    EXPECT_EQ(std::vector<std::u16string>{kSpotPageTag}, Bookmarks());
}

// The popup's Columns and Update items as a user reaches them: a right-click into the table
// brings the add-in's menu, the item is chosen there, and its dialogs follow. Whether the
// table was filed by the command in this session or is met first by the click (a document
// opened again) makes no difference to what the items do.
TEST_F(SumTableClicks, PopupColumnsWithTheSameNumberKeepTheTableAndReplaceTheTag)
{
    for (const bool filed : {true, false}) {
        SCOPED_TRACE(filed ? "filed by the command" : "met first by the click");
        TearDown();
        SetUp();
        MakeSpotAndPageTable();
        if (!filed) addin->ClearSumTables();
        TablePtr table = doc().GetTables().Item(1);
        const long firstCellEnd = table.GetRows().Item(1).GetCells().Item(1).GetRange().GetEnd();
        w->bookmark(u"Mine", table.GetRange().GetStart(), firstCellEnd);
        const long start = table.GetRange().GetStart();

        UserScript script;
        script.menu(3u);
        // The first column becomes the spot's emissivity.
        script.dialog(IDD_SUMTABLE_COLUMNS, [](Dialog& d) {
            EXPECT_EQ(u"Sp1 Value", d.cell(IDC_COLUMNS_LIST, 0, 1));
            d.doubleClickRow(IDC_COLUMNS_LIST, 0);
            d.click(IDOK);
        });
        script.dialog(IDD_SUMTABLE_COLUMN, [](Dialog& d) {
            EXPECT_EQ(4, d.selection(IDC_COLUMN_CATEGORIES));
            d.select(IDC_COLUMN_VALUES, 1);
            d.click(IDOK);
        });
        EXPECT_NE(VARIANT_FALSE, RightClickInTable(2, 1));
        EXPECT_EQ(0u, script.stepsLeft());
        EXPECT_EQ(std::u16string::npos, w->trace().find(u"word context menu"));

        ASSERT_EQ(1, doc().GetTables().GetCount());
        table = doc().GetTables().Item(1);
        EXPECT_EQ(start, table.GetRange().GetStart());
        std::vector<std::u16string> marks = Bookmarks();
        std::sort(marks.begin(), marks.end());
        EXPECT_EQ((std::vector<std::u16string>{u"Mine", u"_stb00X112P11"}), marks);
        const Grid grid = Texts(table);
        ASSERT_EQ(3u, grid.size());
        EXPECT_EQ((std::vector<std::u16string>{u"Sp1 Emissivity", u"Page number"}), grid[0]);
        EXPECT_EQ(u"1", grid[1][1]);
        EXPECT_EQ(u"2", grid[2][1]);
    }
}

TEST_F(SumTableClicks, PopupColumnsOfAnotherNumberReplaceTheTable)
{
    MakeSpotAndPageTable();
    UserScript script;
    script.menu(3u);
    // The spot column goes; a text comment column and a free column join the page number.
    ScriptColumns(script, {{2, 0, u"1"}, {0, 1, u"1"}}, true);
    EXPECT_NE(VARIANT_FALSE, RightClickInTable(2, 1));
    EXPECT_EQ(0u, script.stepsLeft());

    ASSERT_EQ(1, doc().GetTables().GetCount());
    const Grid grid = Texts(doc().GetTables().Item(1));
    ASSERT_EQ(3u, grid.size());
    ASSERT_EQ(3u, grid[0].size());
    EXPECT_EQ(u"Page number", grid[0][0]);
    EXPECT_EQ(u"1", grid[1][0]);
    EXPECT_EQ(u"2", grid[2][0]);
    EXPECT_EQ(std::vector<std::u16string>{u"_stb02P112D112Q11"}, Bookmarks());
}

TEST_F(SumTableClicks, PopupUpdateAfterASpotMovedShowsItsNewValue)
{
    for (const bool filed : {true, false}) {
        SCOPED_TRACE(filed ? "filed by the command" : "met first by the click");
        TearDown();
        SetUp();
        MakeSpotAndPageTable();
        if (!filed) addin->ClearSumTables();
        // Moved through the SDK: the first viewer's spot leaves the disc, the second's
        // enters it.
        rigs[0]->MoveSpot(spots[0], 1, 1);
        rigs[1]->MoveSpot(spots[1], 16, 12);
        Pump();
        const Grid before = Texts(doc().GetTables().Item(1));
        EXPECT_EQ(0u, before[1][0].rfind(u"40.0", 0)) << "the table does not follow the viewers by itself";

        UserScript script;
        script.menu(4u);
        // Any cell of the table answers, the header's too.
        EXPECT_NE(VARIANT_FALSE, RightClickInTable(1, 2));
        EXPECT_EQ(0u, script.stepsLeft());
        const Grid grid = Texts(doc().GetTables().Item(1));
        ASSERT_EQ(3u, grid.size());
        EXPECT_EQ(before[0], grid[0]);
        EXPECT_EQ(0u, grid[1][0].rfind(u"20.0", 0)) << win::WideToUtf8(grid[1][0]);
        EXPECT_EQ(0u, grid[2][0].rfind(u"40.0", 0)) << win::WideToUtf8(grid[2][0]);
        EXPECT_EQ(u"1", grid[1][1]);
        EXPECT_EQ(u"2", grid[2][1]);
        EXPECT_EQ(std::vector<std::u16string>{kSpotPageTag}, Bookmarks());
        EXPECT_EQ(1u, addin->SumTables().size());
    }
}

// A tag that does not read as columns is no summary table of ours: the right click opens
// the word processor's own menu and files nothing.
TEST_F(SumTableClicks, ARightClickOnATagThatDoesNotReadOpensTheWordProcessorsMenu)
{
    w->paragraph(u"Summary").table(2, 2, u"_stb00X").paragraph(u"after");
    const long at = doc().GetTables().Item(1).Cell(1, 1).GetRange().GetStart();
    w->app().GetSelection().SetRange(at, at);
    VARIANT_BOOL cancel = VARIANT_FALSE;
    ASSERT_HR(S_OK, w->test()->RightClick(doc().GetInterfacePtr(), &cancel));
    EXPECT_EQ(VARIANT_FALSE, cancel);
    EXPECT_NE(std::u16string::npos, w->trace().find(u"word context menu"));
    EXPECT_TRUE(addin->SumTables().empty());
}

}  // namespace sumtable_click_test
