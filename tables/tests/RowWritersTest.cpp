// The row writers' cases on the word-processor stand-in over a real SDK object: where the
// results header goes, how the rows of each kind are labelled and placed, what happens to
// the header when the last result goes and comes back, and a table whose bookmark is gone.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ResultTable.h"
#include "TableDump.h"
#include "TablesRig.h"
#include "ViewerDouble.h"
#include "testing/support.h"
#include "win/text.h"

namespace {

using tablestest::DumpRow;
using tablestest::TableDump;

const std::u16string kDegC = u"\u00B0C";

// Sets the selected flag of each item to 1 when its itemId is among ids and to 0 otherwise, so an
// empty ids list deselects the whole list. Called before Create, it decides what the new table is
// built from; called after, it only changes what the next update or block write produces.
void Choose(CItemList& list, std::initializer_list<LONG> ids)
{
    for (int i = 0; i < list.Count(); ++i) {
        CItem* item = list.ItemAt(i);
        item->selected = 0;
        for (LONG id : ids)
            if (item->itemId == id) item->selected = 1;
    }
}

class RowWritersTest : public ::testing::Test {
protected:
    // Registers the SDK once for the suite by running regsvr32 silently. Only whether it exited
    // with 0 is kept, so a failure makes SetUp fail each test by itself rather than the suite
    // setup.
    static void SetUpTestSuite()
    {
        registered = qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / "QELSDK.so").string()}) == 0;
    }
    void SetUp() override { ASSERT_TRUE(registered) << "regsvr32 could not register the SDK"; }
    // The viewer double's callback forwards updates into the table, so it is removed first and no
    // update can reach the table after DetachSdk.
    void TearDown() override
    {
        viewer.reset();
        table.DetachSdk();
    }

    // The rig's image, the selection set by the test, then a new table following the viewer.
    void Create(const std::vector<std::pair<std::string, std::string>>& comments = {})
    {
        // Each call builds a fresh rig from the small image. Every comment pair becomes one text
        // comment, label first and value second, as the comment rows of the table show them.
        rig = std::make_unique<tablestest::TablesRig>(tablestest::SmallImage(comments));
        // Celsius and metres, whatever the SDK's defaults on this machine are.
        rig->SetTempUnit(tablestest::kCelsius);
        rig->SetDistUnit(tablestest::kMetre);
        // The word application and the SDK are both handed over before CreateInDocument. The dead
        // flag must still be 0 afterwards, so every test starts from a live table.
        table.SetWordApp(word.App());
        table.AttachSdk(rig->Sdk());
        table.CreateInDocument(1, 2);
        ASSERT_EQ(0, table.dead);
        // The viewer double is made only after the table exists and passes all five values of
        // every update unchanged to OnViewerUpdate. Each rig call that follows is expected to be
        // written into the table by the time it returns, which is why the tests dump straight
        // after it.
        viewer = std::make_unique<tablestest::ViewerDouble>(
            rig->Sdk(), 1, [this](long id, long lParam, long wParam, long events, long kind) {
                table.OnViewerUpdate(id, lParam, wParam, events, kind);
            });
    }
    TableDump Dump()
    {
        // With no table in the document this returns an empty dump, so the comparison fails on
        // content instead of calling front() on an empty vector.
        const std::vector<Word::TablePtr> tables = word.Tables();
        EXPECT_EQ(1u, tables.size());
        return tables.empty() ? TableDump{} : tablestest::DumpTable(tables.front());
    }
    // Appends one space because every non-empty label and value in these dumps ends in a space, as
    // in "40.0 °C ".
    std::u16string Res(UINT id) const { return LoadResText(table.resLib, id) + u" "; }
    static DumpRow Header(std::u16string label, std::u16string value) { return {label, value, true, false}; }
    static DumpRow Row(std::u16string label, std::u16string value) { return {label, value, false, false}; }
    // The object parameter header (5004) and the text comment header (5039) share this header's
    // second cell, resource 5002.
    DumpRow ResultsHeader() { return Header(Res(5003), Res(5002)); }
    // An analysis' rows begin with the label its record carries. That label is followed either by
    // a space alone or by ": ", an item's name and a space.
    std::u16string Label(long id) { return rig->Record(id).label; }
    std::u16string Name(CItemList& list, LONG itemId) { return list.ItemById(itemId)->name; }

    static bool registered;
    std::unique_ptr<tablestest::TablesRig> rig;
    tablestest::TablesWord word;
    CResultTable table;
    std::unique_ptr<tablestest::ViewerDouble> viewer;
};
bool RowWritersTest::registered = false;

TEST_F(RowWritersTest, FirstSpotTakesTheEmptyFirstRowForTheResultsHeader)
{
    Choose(table.GetRestableItems(), {ITEM_RES_ANALYSIS});
    Choose(table.GetSpotItems(), {32});
    ASSERT_NO_FATAL_FAILURE(Create());
    EXPECT_EQ(TableDump{Row(u"", u"")}, Dump()) << tablestest::PrintDump(Dump());

    // The first spot takes the empty row for the results header instead of adding a row below it,
    // so the table has two rows, not three. At (16,12) the spot reads 40.0 in the Celsius that
    // Create set.
    const long spot = rig->AddSpot(16, 12);
    EXPECT_EQ((TableDump{ResultsHeader(), Row(Label(spot) + u" ", u"40.0 " + kDegC + u" ")}), Dump())
        << tablestest::PrintDump(Dump());
}

TEST_F(RowWritersTest, ObjectParameterSwitchWithoutItemsLeavesNoEmptyRowAboveTheResults)
{
    Choose(table.GetRestableItems(), {ITEM_RES_OBJPARAMS, ITEM_RES_ANALYSIS});
    // The object parameter block is on but has no item selected, so it writes no rows. The header
    // still takes row 0, with nothing empty above it.
    Choose(table.GetObjparamsItems(), {});
    Choose(table.GetSpotItems(), {32});
    ASSERT_NO_FATAL_FAILURE(Create());
    const long spot = rig->AddSpot(16, 12);
    EXPECT_EQ((TableDump{ResultsHeader(), Row(Label(spot) + u" ", u"40.0 " + kDegC + u" ")}), Dump())
        << tablestest::PrintDump(Dump());
}

TEST_F(RowWritersTest, ResultsHeaderFollowsThreeTextComments)
{
    Choose(table.GetRestableItems(), {ITEM_RES_TEXTCMTS, ITEM_RES_ANALYSIS});
    Choose(table.GetSpotItems(), {32});
    ASSERT_NO_FATAL_FAILURE(Create({{"A", "1"}, {"B", "2"}, {"C", "3"}}));
    const long spot = rig->AddSpot(16, 12);
    const TableDump dump = Dump();
    // Six rows: the text comment header, comments A, B and C in rows 1 to 3, the results header in
    // row 4 and the spot in row 5.
    ASSERT_EQ(6u, dump.size()) << tablestest::PrintDump(dump);
    EXPECT_EQ(Header(Res(5039), Res(5002)), dump[0]);
    EXPECT_EQ(Row(u"C", u"3"), dump[3]);
    EXPECT_EQ(ResultsHeader(), dump[4]);
    EXPECT_EQ(Row(Label(spot) + u" ", u"40.0 " + kDegC + u" "), dump[5]);
}

TEST_F(RowWritersTest, SpotRowsAreLabelledByPositionAndPlacedByNumber)
{
    Choose(table.GetRestableItems(), {ITEM_RES_ANALYSIS});
    Choose(table.GetSpotItems(), {32});
    ASSERT_NO_FATAL_FAILURE(Create());
    const long first = rig->AddSpot(16, 12);
    const long second = rig->AddSpot(3, 3);
    const DumpRow firstValue = Row(Label(first) + u" ", u"40.0 " + kDegC + u" ");
    const DumpRow secondValue = Row(Label(second) + u" ", u"20.0 " + kDegC + u" ");
    EXPECT_EQ((TableDump{ResultsHeader(), firstValue, secondValue}), Dump()) << tablestest::PrintDump(Dump());

    // The emissivity item too: with the next update of every spot (an object parameter of
    // the image changes) each spot's second row comes in at the spot's own place, named by
    // the item; the second spot shows its own emissivity, the first the image's.
    Choose(table.GetSpotItems(), {32, 33});
    // Selecting item 33 after creation rewrites nothing by itself. The new rows come with the
    // update that the image's object parameter change sends to every spot, and each lands directly
    // below its own spot's first row, not at the table's end.
    const std::u16string e = Name(table.GetSpotItems(), 33);
    rig->SetAnaObjParams(second, 0.9f, -1.0f, -1.0f);
    rig->SetObjectParameter(tablestest::ObjectParameter::ExtOptTemp, 25.0);
    const DumpRow secondNow =
        Row(Label(second) + u" ", win::FormatW("%.1f", rig->Record(second).values[1].value) + u" " + kDegC + u" ");
    EXPECT_EQ((TableDump{ResultsHeader(), firstValue, Row(Label(first) + u": " + e + u" ", u"1.00 "), secondNow,
                         Row(Label(second) + u": " + e + u" ", u"0.90 ")}),
              Dump())
        << tablestest::PrintDump(Dump());
}

TEST_F(RowWritersTest, LineCursorValueIsEmptyWhileTheCursorIsOff)
{
    Choose(table.GetRestableItems(), {ITEM_RES_ANALYSIS});
    Choose(table.GetLineItems(), {42, 43});
    ASSERT_NO_FATAL_FAILURE(Create());
    // Along y=12 the line passes (16,12), the 40.0 point, which its item 43 row shows. Its item 42
    // row keeps an empty value while the cursor is off.
    const long line = rig->AddLine({2, 12}, {30, 12});
    const std::u16string label = Label(line);
    const DumpRow maximum = Row(label + u": " + Name(table.GetLineItems(), 43) + u" ", u"40.0 " + kDegC + u" ");
    EXPECT_EQ((TableDump{ResultsHeader(), Row(label + u": " + Name(table.GetLineItems(), 42) + u" ", u""), maximum}),
              Dump())
        << tablestest::PrintDump(Dump());

    // With the cursor on, the item 42 value must be non-empty. Its last four units must be a
    // space, the two units of kDegC and a space.
    rig->EnableCursor(line, true);
    const TableDump dump = Dump();
    ASSERT_EQ(3u, dump.size());
    EXPECT_NE(u"", dump[1].cell2);
    EXPECT_EQ(u" " + kDegC + u" ", dump[1].cell2.substr(dump[1].cell2.size() - 4));
}

TEST_F(RowWritersTest, IsothermBelowShowsItsUpperLimitAndAnUncertainZeroWidth)
{
    Choose(table.GetRestableItems(), {ITEM_RES_ANALYSIS});
    Choose(table.GetIsothermItems(), {83, 84});
    ASSERT_NO_FATAL_FAILURE(Create());
    const long iso = rig->AddIsotherm(tablestest::kIsoBelow);
    // The limits are set after the isotherm is added, and its label is read through GetInfo
    // afterwards. A null label becomes an empty string, and the BSTR is freed once copied.
    ASSERT_NE(0, iso);
    rig->SetIsothermTemps(iso, 25.0, 35.0);
    LONG type = 0;
    BSTR label = nullptr;
    double low = 0.0, high = 0.0;
    LONG error = 0;
    // Of the limits 25.0 and 35.0, this below isotherm's first row shows the upper one. Its item
    // 84 row reads "*0" in the temperature unit.
    ASSERT_EQ(S_OK, rig->Isotherms()->GetInfo(iso, &type, &label, &low, &high, &error));
    const std::u16string isoLabel = label ? std::u16string(label, SysStringLen(label)) : std::u16string();
    SysFreeString(label);
    // The isotherm's label alone on its first row, with the item's name on the second.
    EXPECT_EQ((TableDump{ResultsHeader(), Row(isoLabel + u" ", u"35.0 " + kDegC + u" "),
                         Row(isoLabel + u": " + Name(table.GetIsothermItems(), 84) + u" ", u"*0 " + kDegC + u" ")}),
              Dump())
        << tablestest::PrintDump(Dump());

    // The isotherm goes: its rows go. The header is the table's last row then, and stays:
    // deleting it would delete the table.
    rig->DeleteIsotherm(iso);
    // Only the results header is left, the table holds no isotherm and is still alive. A spot
    // added now gives one row below the header, two rows in all.
    EXPECT_EQ(TableDump{ResultsHeader()}, Dump()) << tablestest::PrintDump(Dump());
    EXPECT_TRUE(table.isotherms.empty());
    EXPECT_EQ(0, table.dead);
    ASSERT_NE(0, rig->AddSpot(3, 3));
    EXPECT_EQ(2u, Dump().size()) << tablestest::PrintDump(Dump());
    EXPECT_EQ(0, table.dead);
}

TEST_F(RowWritersTest, RefreshingTheValuesTakesEveryMeasurementRowAndRecord)
{
    Choose(table.GetRestableItems(), {ITEM_RES_OBJPARAMS, ITEM_RES_ANALYSIS});
    Choose(table.GetObjparamsItems(), {1});
    Choose(table.GetSpotItems(), {32, 33});
    Choose(table.GetLineItems(), {43});
    ASSERT_NO_FATAL_FAILURE(Create());
    rig->AddSpot(16, 12);
    rig->AddSpot(3, 3);
    rig->AddLine({2, 12}, {30, 12});
    // Two object parameter rows (header and item 1), the results header, and five measurement
    // rows: two for each spot with items 32 and 33, and one for the line with item 43.
    ASSERT_EQ(2u + 1u + 5u, Dump().size()) << tablestest::PrintDump(Dump());

    // RefreshValues drops every measurement row and the table's spot and line records. It keeps
    // the object parameter rows and the results header, and the three marks left match the three
    // rows left.
    table.RefreshValues();
    EXPECT_EQ((TableDump{Header(Res(5004), Res(5002)), Row(Name(table.GetObjparamsItems(), 1) + u" ", u"1.00 "),
                         ResultsHeader()}),
              Dump())
        << tablestest::PrintDump(Dump());
    EXPECT_TRUE(table.spots.empty());
    EXPECT_TRUE(table.lines.empty());
    EXPECT_EQ(3u, table.rowMarks.size());
}

TEST_F(RowWritersTest, CalculationRowsShowTheTextResultAndTheDifferencesExpression)
{
    Choose(table.GetRestableItems(), {ITEM_RES_ANALYSIS});
    Choose(table.GetSpotItems(), {});
    ASSERT_NO_FATAL_FAILURE(Create());
    const long hot = rig->AddSpot(16, 12);
    const long cool = rig->AddSpot(3, 3);
    const long delta = rig->AddDifference(u"[ana." + Label(hot) + u".temp]-[ana." + Label(cool) + u".temp]");
    ASSERT_NE(0, delta);
    const long text = rig->AddTextFormula(u"Too hot");
    ASSERT_NE(0, text);
    // The difference row's label carries the expression read from the record at offset 968, up to
    // 256 units. Its value is 40.0 − 20.0 = 20.0 from the two spots, and the text formula's row
    // shows its text as the value.
    const std::u16string expression = CResultTable::RecordText(rig->Record(delta), 968, 256);
    EXPECT_EQ((TableDump{ResultsHeader(), Row(Label(delta) + u": " + expression + u" ", u"20.0 " + kDegC + u" "),
                         Row(Label(text) + u" ", u"Too hot ")}),
              Dump())
        << tablestest::PrintDump(Dump());
}

TEST_F(RowWritersTest, ObjectParameterAndImageRowsFollowAnImageUpdate)
{
    Choose(table.GetRestableItems(), {ITEM_RES_OBJPARAMS, ITEM_RES_IMAGE});
    Choose(table.GetObjparamsItems(), {1, 3});
    Choose(table.GetImageItems(), {15});
    ASSERT_NO_FATAL_FAILURE(Create());
    rig->SetObjectParameter(tablestest::ObjectParameter::Emissivity, 0.9);
    rig->SetObjectParameter(tablestest::ObjectParameter::AmbTemp, 25.0);
    const TableDump dump = Dump();
    // Five rows: the object parameter header, item 1 at 0.90, item 3 at 25.0, then the results
    // header, which also stands above the image row, and finally the image row for item 15.
    ASSERT_EQ(5u, dump.size()) << tablestest::PrintDump(dump);
    EXPECT_EQ(Row(Name(table.GetObjparamsItems(), 1) + u" ", u"0.90 "), dump[1]);
    EXPECT_EQ(Row(Name(table.GetObjparamsItems(), 3) + u" ", u"25.0 " + kDegC + u" "), dump[2]);
    EXPECT_EQ(ResultsHeader(), dump[3]);
    double maximum = 0.0;
    SHORT state = 0;
    LONG error = 0;
    // The image row's value is the maximum GetImageInfoAsOutput gives for index 1, with one
    // decimal. Its label is resource 5034 followed by the item's name.
    ASSERT_EQ(S_OK, rig->Image()->GetImageInfoAsOutput(1, &maximum, &state, &error));
    EXPECT_EQ(Row(Res(5034) + Name(table.GetImageItems(), 15) + u" ", win::FormatW("%.1f", maximum) + u" " + kDegC + u" "),
              dump[4]);
}

TEST_F(RowWritersTest, ResultsHeaderStaysWhileImageValuesAreShown)
{
    Choose(table.GetRestableItems(), {ITEM_RES_IMAGE, ITEM_RES_ANALYSIS});
    Choose(table.GetImageItems(), {15});
    Choose(table.GetSpotItems(), {32});
    ASSERT_NO_FATAL_FAILURE(Create());
    const DumpRow maximum = Row(Res(5034) + Name(table.GetImageItems(), 15) + u" ", u"40.0 " + kDegC + u" ");
    EXPECT_EQ((TableDump{ResultsHeader(), maximum}), Dump()) << tablestest::PrintDump(Dump());
    const long spot = rig->AddSpot(3, 3);
    EXPECT_EQ((TableDump{ResultsHeader(), maximum, Row(Label(spot) + u" ", u"20.0 " + kDegC + u" ")}), Dump())
        << tablestest::PrintDump(Dump());
    rig->Delete(spot);
    EXPECT_EQ((TableDump{ResultsHeader(), maximum}), Dump()) << tablestest::PrintDump(Dump());
}

TEST_F(RowWritersTest, ResultsHeaderGoesWithTheLastResultAndComesBackAsTheLastRow)
{
    Choose(table.GetRestableItems(), {ITEM_RES_OBJPARAMS, ITEM_RES_ANALYSIS});
    Choose(table.GetObjparamsItems(), {1});
    Choose(table.GetSpotItems(), {32});
    ASSERT_NO_FATAL_FAILURE(Create());
    const DumpRow header = Header(Res(5004), Res(5002));
    const DumpRow emissivity = Row(Name(table.GetObjparamsItems(), 1) + u" ", u"1.00 ");
    const long spot = rig->AddSpot(16, 12);
    // With the spot gone nothing is left below the results header, so its row goes. The header
    // record stays, with present set to 0.
    rig->Delete(spot);
    EXPECT_EQ((TableDump{header, emissivity}), Dump()) << tablestest::PrintDump(Dump());
    ASSERT_NE(nullptr, table.resultsHeader);
    EXPECT_EQ(0, table.resultsHeader->present);

    // While the header is away an object parameter row is added above it: the marks below
    // it stay one row off until the header comes back.
    const long again = rig->AddSpot(3, 3);
    // The new spot brings the header back below the object parameter rows. It shows at dump[2]
    // while its row field reads 3.
    EXPECT_EQ((TableDump{header, emissivity, ResultsHeader(), Row(Label(again) + u" ", u"20.0 " + kDegC + u" ")}),
              Dump())
        << tablestest::PrintDump(Dump());
    EXPECT_EQ(1, table.resultsHeader->present);
    EXPECT_EQ(3, table.resultsHeader->row);
    // The marks name the rows again: a change of the spot rewrites its own row.
    rig->MoveSpot(again, 16, 12);
    // Moving the spot onto the 40.0 point changes dump[3], which shows that the spot's mark points
    // at its own row again.
    EXPECT_EQ(u"40.0 " + kDegC + u" ", Dump()[3].cell2);
}

TEST_F(RowWritersTest, ImageBlockOfATableWhoseBookmarkIsGoneAddsNoTableAtTheCaret)
{
    Choose(table.GetRestableItems(), {ITEM_RES_OBJPARAMS});
    Choose(table.GetObjparamsItems(), {1});
    Choose(table.GetImageItems(), {15});
    ASSERT_NO_FATAL_FAILURE(Create());
    Word::BookmarksPtr bookmarks = word.doc().GetBookmarks();
    // -1 is VARIANT_TRUE: hidden bookmarks are shown so the table's bookmark can be looked up by
    // name and deleted.
    bookmarks.PutShowHidden(-1);
    bookmarks.Item(CComVariant(CComBSTR(table.BookmarkName()))).Delete();

    Choose(table.GetRestableItems(), {ITEM_RES_OBJPARAMS, ITEM_RES_IMAGE});
    // Writing the image block now finds no bookmark. The table is marked dead (1), no second table
    // appears at the caret, and no results header mark exists.
    table.WriteImageBlock();
    EXPECT_EQ(1, table.dead);
    EXPECT_EQ(1u, word.Tables().size());
    EXPECT_EQ(nullptr, table.FindMark(table.ResultsHeaderKey()));
}

TEST_F(RowWritersTest, RemovedTextCommentSwitchTakesTheCommentRowsWithTheHeader)
{
    Choose(table.GetRestableItems(), {ITEM_RES_TEXTCMTS, ITEM_RES_OBJPARAMS});
    Choose(table.GetObjparamsItems(), {1});
    ASSERT_NO_FATAL_FAILURE(Create({{"Site", "Hall 3"}, {"Inspector", "K. Lund"}}));
    ASSERT_EQ(5u, Dump().size()) << tablestest::PrintDump(Dump());

    Choose(table.GetTextcmtsItems(), {});
    // With no text comment item selected, writing the block removes both comment rows and their
    // header and leaves the object parameter rows. The comment count drops to 0 and the marks to
    // 2.
    table.WriteTextCmtBlock();
    EXPECT_EQ((TableDump{Header(Res(5004), Res(5002)), Row(Name(table.GetObjparamsItems(), 1) + u" ", u"1.00 ")}),
              Dump())
        << tablestest::PrintDump(Dump());
    EXPECT_EQ(0, table.textCmtCount);
    EXPECT_EQ(2u, table.rowMarks.size());
}

}  // namespace
