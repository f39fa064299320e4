// The result table's lists of measurement records: their order, the viewer's add, remove
// and isotherm events, and the marks a stored table gets back from the SDK's analysis data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ResultTable.h"
#include "TablesRig.h"
#include "WordSession.h"
#include "testing/support.h"

using qel::anadata::AnaDataRecord;
using tablestest::TablesRig;

namespace {

// Builds a bare record with only id, number and type set; the number is what InsertAnaRecord
// orders by.
AnaDataRecord Record(LONG id, LONG number, LONG type = CResultTable::ANA_SPOT)
{
    AnaDataRecord r;
    r.id = id;
    r.number = number;
    r.type = type;
    return r;
}

// The ids in list order, so a comparison checks order as well as content.
std::vector<LONG> Ids(const AnaRecordList& list)
{
    std::vector<LONG> ids;
    for (const AnaDataRecord& r : list) ids.push_back(r.id);
    return ids;
}

// Clears every item's selection, then selects only those at the given positions.
void SelectOnly(CItemList& list, std::initializer_list<int> positions)
{
    for (int i = 0; i < list.Count(); ++i) list.ItemAt(i)->selected = 0;
    for (int p : positions) list.ItemAt(p)->selected = 1;
}

// Switches one item, found by its item id rather than its position, on or off.
void SetSwitch(CItemList& list, LONG itemId, bool on) { list.ItemById(itemId)->selected = on ? 1 : 0; }

// Replaces the two writing steps with log entries, so a test sees which were called and in what
// order without writing table rows.
class SpyTable : public CResultTable {
public:
    std::vector<std::string> log;
    void RefreshValues() override { log.push_back("RefreshValues"); }
    void WriteIsothermRows(LONG id) override { log.push_back("WriteIsothermRows(" + std::to_string(id) + ")"); }
};

class AnaListsTest : public ::testing::Test {
protected:
    qeltest::ScopedRegistry registry;
};

TEST_F(AnaListsTest, InsertAnaRecordKeepsNumberOrderAndIsStable)
{
    CResultTable t;
    // Numbers 3, 1, 3, 2 give 10, 20, 30, 31: id 31 has the same number as 30 and lands after it,
    // so equal numbers keep their insertion order.
    t.InsertAnaRecord(Record(30, 3), t.spots);
    t.InsertAnaRecord(Record(10, 1), t.spots);
    t.InsertAnaRecord(Record(31, 3), t.spots);
    t.InsertAnaRecord(Record(20, 2), t.spots);
    EXPECT_EQ((std::vector<LONG>{10, 20, 30, 31}), Ids(t.spots));
}

TEST_F(AnaListsTest, SearchesTakeTheFirstRecordWithTheId)
{
    // Id 5 appears twice; FindRecord and RemoveRecord both act on the first (number 1) and leave
    // the later one in place.
    AnaRecordList list{Record(5, 1), Record(6, 2), Record(5, 3)};
    ASSERT_NE(nullptr, CResultTable::FindRecord(list, 5));
    EXPECT_EQ(1, CResultTable::FindRecord(list, 5)->number);
    EXPECT_EQ(nullptr, CResultTable::FindRecord(list, 7));
    EXPECT_EQ(1, CResultTable::RecordIndex(list, 6));
    EXPECT_EQ(-1, CResultTable::RecordIndex(list, 7));
    CResultTable::RemoveRecord(list, 5);
    EXPECT_EQ((std::vector<LONG>{6, 5}), Ids(list));
    // Removing an id that is not held leaves the list as it was.
    CResultTable::RemoveRecord(list, 99);
    EXPECT_EQ(2u, list.size());

    CResultTable t;
    // IsothermIndex is the position in the isotherms list, so id 2 in second place gives 1.
    t.isotherms = {Record(4, 0), Record(2, 0)};
    EXPECT_EQ(1, t.IsothermIndex(2));
    EXPECT_EQ(-1, t.IsothermIndex(3));
    t.RemoveIsotherm(4);
    EXPECT_EQ((std::vector<LONG>{2}), Ids(t.isotherms));
}

TEST_F(AnaListsTest, ClearListsEmptiesEveryListAndMark)
{
    CResultTable t;
    t.spots = {Record(1, 1)};
    t.lines = {Record(2, 1, CResultTable::ANA_LINE)};
    t.isotherms = {Record(3, 0)};
    t.formulas = {Record(4, 1, CResultTable::ANA_FORMULA)};
    // The results header is both a mark and the cached resultsHeader pointer; ClearLists must drop
    // both so no pointer into the emptied marks remains.
    t.InsertRowMark(1, t.ResultsHeaderKey());
    t.resultsHeader = t.FindMark(t.ResultsHeaderKey());
    t.ClearLists();
    EXPECT_TRUE(t.spots.empty() && t.lines.empty() && t.areas.empty() && t.isotherms.empty() && t.deltas.empty() &&
                t.formulas.empty());
    EXPECT_TRUE(t.rowMarks.empty());
    EXPECT_EQ(nullptr, t.resultsHeader);
}

TEST_F(AnaListsTest, ReadAllAnalysesSortsTheStreamByKindAndHoldsEachMeasurementOnce)
{
    TablesRig sdk;
    const LONG s1 = sdk.AddSpot(5, 5);
    const LONG l1 = sdk.AddLine({1, 1}, {20, 10});
    const LONG s2 = sdk.AddSpot(8, 4);
    const LONG e1 = sdk.AddEllipse({2, 2}, {10, 9});
    CResultTable t;
    t.AttachSdk(sdk.Sdk());
    // The stream holds spot, line, spot, ellipse interleaved; reading sorts them by kind, keeps
    // stream order within spots and files the ellipse under areas.
    t.ReadAllAnalyses(false);
    EXPECT_EQ((std::vector<LONG>{s1, s2}), Ids(t.spots));
    EXPECT_EQ((std::vector<LONG>{l1}), Ids(t.lines));
    EXPECT_EQ((std::vector<LONG>{e1}), Ids(t.areas));
    EXPECT_TRUE(t.deltas.empty() && t.formulas.empty() && t.isotherms.empty());
    // A second reading adds nothing that is held already.
    t.ReadAllAnalyses(false);
    EXPECT_EQ(2u, t.spots.size());
    EXPECT_EQ(1u, t.lines.size());
}

TEST_F(AnaListsTest, OnAnaAddedCopiesTheStreamRecordIntoItsKindsList)
{
    TablesRig sdk;
    wordtest::WordSession w;
    CResultTable t;
    t.SetWordApp(w.app());
    t.AttachSdk(sdk.Sdk());
    // A one-row table bookmarked under the table's own name is found again so that wordTable is
    // set before any measurement is added.
    w.paragraph(u"report").table(1, 2, t.BookmarkName());
    t.wordTable = t.FindTableByBookmark(t.BookmarkName());
    const LONG spot = sdk.AddSpot(5, 5);
    const LONG line = sdk.AddLine({1, 1}, {20, 10});
    // Reading the subscription now brings in the spot and line added after AttachSdk, which
    // OnAnaAdded copies from.
    t.subscription.Read();
    t.OnAnaAdded(12345, CResultTable::ANA_SPOT);  // not in the stream
    EXPECT_TRUE(t.spots.empty());
    t.OnAnaAdded(spot, CResultTable::ANA_SPOT);
    t.OnAnaAdded(line, CResultTable::ANA_LINE);
    // Type 2 is no kind the table lists and the repeated spot add finds its id already held, so
    // each list ends with one record.
    t.OnAnaAdded(line, 2);  // no kind
    t.OnAnaAdded(spot, CResultTable::ANA_SPOT);  // again: held once
    EXPECT_EQ((std::vector<LONG>{spot}), Ids(t.spots));
    EXPECT_EQ((std::vector<LONG>{line}), Ids(t.lines));
    EXPECT_TRUE(t.areas.empty());
    // The copied record keeps the stream's type, not only its id.
    EXPECT_EQ(CResultTable::ANA_SPOT, t.spots[0].type);
}

TEST_F(AnaListsTest, OnIsothermChangedAddsAnEntryOnce)
{
    TablesRig sdk;
    const LONG iso = sdk.AddIsotherm(1);
    SpyTable t;
    t.AttachSdk(sdk.Sdk());
    // The first change of an isotherm not yet held copies its SDK label and writes its rows once;
    // the repeated change and the one with 0 add neither an entry nor rows.
    t.OnIsothermChanged(iso, 1);
    ASSERT_EQ(1u, t.isotherms.size());
    EXPECT_EQ(iso, t.isotherms[0].id);
    LONG type = 0, error = 0;
    BSTR label = nullptr;
    double low = 0, high = 0;
    // The label GetInfo returns is taken over by Word::TakeText and compared with the label the
    // table stored.
    sdk.Isotherms()->GetInfo(iso, &type, &label, &low, &high, &error);
    EXPECT_EQ(Word::TakeText(label), t.isotherms[0].label);
    EXPECT_EQ((std::vector<std::string>{"WriteIsothermRows(" + std::to_string(iso) + ")"}), t.log);

    t.OnIsothermChanged(iso, 1);
    t.OnIsothermChanged(iso, 0);
    EXPECT_EQ(1u, t.isotherms.size());
    EXPECT_EQ(1u, t.log.size());
}

TEST_F(AnaListsTest, ReadIsothermsWithoutWritingOnlyFillsTheList)
{
    TablesRig sdk;
    const LONG a = sdk.AddIsotherm(1);
    const LONG b = sdk.AddIsotherm(3);
    SpyTable t;
    t.AttachSdk(sdk.Sdk());
    // With false the list is filled in SDK order, a then b, and no rows are written.
    t.ReadIsotherms(false);
    EXPECT_EQ((std::vector<LONG>{a, b}), Ids(t.isotherms));
    EXPECT_TRUE(t.log.empty());
    t.isotherms.clear();
    // After clearing, true gives two isotherms times two writes each, so four log entries.
    t.ReadIsotherms(true);
    // Each entry's rows, once: by the entry's addition and by the walk over all of them.
    EXPECT_EQ(4u, t.log.size());
}

TEST_F(AnaListsTest, OnAnaRemovedOfNoKindChangesNothingAndOfAllRefreshes)
{
    SpyTable t;
    t.spots = {Record(1, 1)};
    // Kind 2 matches no list, so neither the spot nor the log changes; -1, -1 stands for all and
    // gives one RefreshValues while the table stays alive.
    t.OnAnaRemoved(1, 2);
    EXPECT_TRUE(t.log.empty());
    EXPECT_EQ(1u, t.spots.size());
    t.OnAnaRemoved(-1, -1);
    EXPECT_EQ((std::vector<std::string>{"RefreshValues"}), t.log);
    EXPECT_FALSE(t.IsDead());
}

// Rows that cannot be deleted (the table was deleted from the document under its marks)
// leave the rows and the map disagreeing: the table is dead, and the failure goes on to the
// update that called.
TEST_F(AnaListsTest, OnAnaRemovedThatFailsMarksTheTableDead)
{
    TablesRig sdk;
    const long spot = sdk.AddSpot(5, 5, u"Sp1");
    wordtest::WordSession session;
    session.paragraph(u"report");
    CResultTable t;
    t.SetWordApp(session.app());
    t.AttachSdk(sdk.Sdk());
    // Every item of the three lists is selected so the new table has rows for the spot to remove.
    for (CItemList* list : {&t.GetRestableItems(), &t.GetAnalysisItems(), &t.GetSpotItems()})
        for (int i = 0; i < list->Count(); ++i) list->ItemAt(i)->selected = 1;
    t.CreateInDocument(1, 2);
    ASSERT_FALSE(t.IsDead());
    ASSERT_EQ(1u, t.spots.size());

    // Removing a kind the table does not hold still succeeds.
    t.OnAnaRemoved(spot, tablestest::kLine);
    EXPECT_FALSE(t.IsDead());

    // Deleting the range of the document's only table removes the rows under the marks; the next
    // spot removal throws _com_error to the caller and leaves IsDead true.
    session.doc().GetTables().Item(1).GetRange().Delete();
    EXPECT_THROW(t.OnAnaRemoved(spot, tablestest::kSpot), _com_error);
    EXPECT_TRUE(t.IsDead());
}

// ---- Restoring a stored table's measurement marks --------------------------------------

class ReadAnalysesTest : public AnaListsTest {
protected:
    // Two spots, a line, an ellipse and an above isotherm are in the SDK before attaching; only
    // the image, line, area and isotherm lists and the spot switch choose rows, two image items,
    // two spot items and one each for the others.
    void SetUp() override
    {
        s1 = sdk.AddSpot(5, 5);
        s2 = sdk.AddSpot(8, 4);
        l1 = sdk.AddLine({1, 1}, {20, 10});
        e1 = sdk.AddEllipse({2, 2}, {10, 9});
        iso = sdk.AddIsotherm(1);
        t.AttachSdk(sdk.Sdk());
        // Two image rows under the results header in row 2.
        SelectOnly(t.GetRestableItems(), {});
        SetSwitch(t.GetRestableItems(), ITEM_RES_IMAGE, true);
        SetSwitch(t.GetRestableItems(), ITEM_RES_ANALYSIS, true);
        SelectOnly(t.GetImageItems(), {0, 3});
        SelectOnly(t.GetAnalysisItems(), {});
        for (LONG kind : {ITEM_ANA_SPOT, ITEM_ANA_LINE, ITEM_ANA_AREA, ITEM_ANA_ISOTHERM})
            SetSwitch(t.GetAnalysisItems(), kind, true);
        SelectOnly(t.GetSpotItems(), {0, 1});
        SelectOnly(t.GetLineItems(), {2});
        SelectOnly(t.GetAreaItems(), {0});
        SelectOnly(t.GetIsothermItems(), {0});
    }
    // Object parameters header at row 1, results header at row 2, with the latter cached in
    // resultsHeader as ReadAnalyses expects to find it.
    void PlaceHeader()
    {
        t.InsertRowMark(1, t.ObjparamsHeaderKey());
        t.InsertRowMark(2, t.ResultsHeaderKey());
        t.resultsHeader = t.FindMark(t.ResultsHeaderKey());
    }
    // A row key is the category, the key of the item at that list position, and the measurement's
    // id.
    RowKey Key(ItemCategory c, CItemList& list, int position, LONG object)
    {
        return {c, list.ItemAt(position)->key, object};
    }
    // A missing mark gives row 0, so absent rows can be checked with an equality against 0.
    LONG Row(const RowKey& key)
    {
        const RowMark* m = t.FindMark(key);
        return m ? m->row : 0;
    }

    TablesRig sdk;
    CResultTable t;
    LONG s1 = 0, s2 = 0, l1 = 0, e1 = 0, iso = 0;
};

TEST_F(ReadAnalysesTest, WithoutAResultsHeaderNothingIsRestored)
{
    // The sentinel -99 shows that the units are read even when there is no header to restore marks
    // under.
    t.unitIndex = -99;
    t.ReadAnalyses();
    EXPECT_TRUE(t.spots.empty() && t.lines.empty() && t.areas.empty() && t.isotherms.empty() && t.deltas.empty() &&
                t.formulas.empty());
    EXPECT_TRUE(t.rowMarks.empty());
    EXPECT_NE(-99, t.unitIndex);  // the units are read all the same
}

TEST_F(ReadAnalysesTest, MarksFollowTheHeaderTheImageRowsAndTheKindsBefore)
{
    PlaceHeader();
    t.ReadAnalyses();
    EXPECT_EQ((std::vector<LONG>{s1, s2}), Ids(t.spots));
    EXPECT_EQ((std::vector<LONG>{l1}), Ids(t.lines));
    EXPECT_EQ((std::vector<LONG>{e1}), Ids(t.areas));
    EXPECT_EQ((std::vector<LONG>{iso}), Ids(t.isotherms));
    EXPECT_EQ(1, Row(t.ObjparamsHeaderKey()));
    EXPECT_EQ(2, Row(t.ResultsHeaderKey()));
    // Header 2, image rows 3 and 4, then two rows per spot, one per line, area, isotherm.
    EXPECT_EQ(5, Row(Key(IC_SPOT, t.GetSpotItems(), 0, s1)));
    EXPECT_EQ(6, Row(Key(IC_SPOT, t.GetSpotItems(), 1, s1)));
    EXPECT_EQ(7, Row(Key(IC_SPOT, t.GetSpotItems(), 0, s2)));
    EXPECT_EQ(8, Row(Key(IC_SPOT, t.GetSpotItems(), 1, s2)));
    EXPECT_EQ(9, Row(Key(IC_LINE, t.GetLineItems(), 2, l1)));
    EXPECT_EQ(10, Row(Key(IC_AREA, t.GetAreaItems(), 0, e1)));
    EXPECT_EQ(11, Row(Key(IC_ISOTHERM, t.GetIsothermItems(), 0, iso)));
    // Nine marks: the two headers, four spot rows and one each for the line, area and isotherm;
    // the image rows take rows 3 and 4 but get no marks.
    EXPECT_EQ(9u, t.rowMarks.size());
    EXPECT_EQ(t.FindMark(t.ResultsHeaderKey()), t.resultsHeader);
}

TEST_F(ReadAnalysesTest, ResultsSwitchOnAndSpotsOffGivesNoSpotMarks)
{
    // With spots switched off the records are still read but their four rows are not counted, so
    // the line moves up from 9 to 5.
    SetSwitch(t.GetAnalysisItems(), ITEM_ANA_SPOT, false);
    PlaceHeader();
    t.ReadAnalyses();
    EXPECT_EQ(2u, t.spots.size());  // the records are kept
    for (int p : {0, 1})
        for (LONG s : {s1, s2}) EXPECT_EQ(0, Row(Key(IC_SPOT, t.GetSpotItems(), p, s)));
    // The line rows follow the image rows at once.
    EXPECT_EQ(5, Row(Key(IC_LINE, t.GetLineItems(), 2, l1)));
    EXPECT_EQ(6, Row(Key(IC_AREA, t.GetAreaItems(), 0, e1)));
    EXPECT_EQ(7, Row(Key(IC_ISOTHERM, t.GetIsothermItems(), 0, iso)));
}

TEST_F(ReadAnalysesTest, ResultsSwitchOffGivesNoMeasurementMarks)
{
    // With the results switch off only the two header marks remain, though the records are still
    // read into their lists.
    SetSwitch(t.GetRestableItems(), ITEM_RES_ANALYSIS, false);
    PlaceHeader();
    t.ReadAnalyses();
    EXPECT_EQ(2u, t.rowMarks.size());
    EXPECT_EQ(2u, t.spots.size());
    EXPECT_EQ(1u, t.isotherms.size());
}

TEST_F(ReadAnalysesTest, ASecondReadingKeepsTheMarksItRestored)
{
    PlaceHeader();
    t.ReadAnalyses();
    // The marks are copied so the second reading can be compared key by key; the list sizes show
    // nothing was added twice.
    const RowMarkMap before = t.rowMarks;
    t.ReadAnalyses();
    EXPECT_EQ(2u, t.spots.size());
    EXPECT_EQ(1u, t.isotherms.size());
    ASSERT_EQ(before.size(), t.rowMarks.size());
    for (const auto& [key, mark] : before) EXPECT_EQ(mark.row, t.rowMarks.at(key).row);
}

TEST_F(AnaListsTest, AddLineCountsTheLinesWithSmallerNumbersWhateverTheirOrder)
{
    CResultTable t;
    SelectOnly(t.GetRestableItems(), {});
    SetSwitch(t.GetRestableItems(), ITEM_RES_ANALYSIS, true);
    SelectOnly(t.GetAnalysisItems(), {});
    SetSwitch(t.GetAnalysisItems(), ITEM_ANA_LINE, true);
    SelectOnly(t.GetLineItems(), {0, 1});
    t.InsertRowMark(1, t.ResultsHeaderKey());
    // Stream order 2, 1: the second line's rows go before the first's.
    t.AddLine(Record(200, 2, CResultTable::ANA_LINE));
    t.AddLine(Record(100, 1, CResultTable::ANA_LINE));
    EXPECT_EQ((std::vector<LONG>{200, 100}), Ids(t.lines));
    CItemList& li = t.GetLineItems();
    EXPECT_EQ(2, t.FindMark({IC_LINE, li.ItemAt(0)->key, 100})->row);
    EXPECT_EQ(3, t.FindMark({IC_LINE, li.ItemAt(1)->key, 100})->row);
    EXPECT_EQ(4, t.FindMark({IC_LINE, li.ItemAt(0)->key, 200})->row);
    EXPECT_EQ(5, t.FindMark({IC_LINE, li.ItemAt(1)->key, 200})->row);
}

TEST_F(AnaListsTest, AddDeltaAndAddFormulaCountEveryKindBefore)
{
    CResultTable t;
    SelectOnly(t.GetRestableItems(), {});
    SetSwitch(t.GetRestableItems(), ITEM_RES_ANALYSIS, true);
    SelectOnly(t.GetAnalysisItems(), {});
    for (LONG kind : {ITEM_ANA_SPOT, ITEM_ANA_ISOTHERM, ITEM_ANA_DELTA, ITEM_ANA_FORMULA})
        SetSwitch(t.GetAnalysisItems(), kind, true);
    SelectOnly(t.GetSpotItems(), {0});
    SelectOnly(t.GetIsothermItems(), {0, 1});
    SelectOnly(t.GetDeltaItems(), {0});
    SelectOnly(t.GetFormulaItems(), {0});
    SelectOnly(t.GetLineItems(), {0});  // lines switched off: not counted
    t.InsertRowMark(1, t.ResultsHeaderKey());
    t.spots = {Record(1, 1)};
    t.lines = {Record(2, 1, CResultTable::ANA_LINE)};
    t.isotherms = {Record(3, 0), Record(4, 0)};
    // AddDelta counts the one spot row and four isotherm rows (two isotherms, two items each)
    // after the header, 1 + 1 + 4 + 1 = 7; AddFormula counts the delta's row as well, giving 8.
    t.AddDelta(Record(50, 1, CResultTable::ANA_DELTA));
    t.AddFormula(Record(60, 1, CResultTable::ANA_FORMULA));
    // Header 1, spot 2, isotherms 3 to 6, delta 7, formula 8.
    EXPECT_EQ(7, t.FindMark({IC_DELTA, t.GetDeltaItems().ItemAt(0)->key, 50})->row);
    EXPECT_EQ(8, t.FindMark({IC_FORMULA, t.GetFormulaItems().ItemAt(0)->key, 60})->row);
}

}  // namespace
