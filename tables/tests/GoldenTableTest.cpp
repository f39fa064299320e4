// Whole result tables on the word-processor stand-in over a real SDK object: what a new
// table, a rebuilt one and a table after a run of the viewer's changes look like, row by
// row (label, value, bold). The expected rows are written out here from the layout rules:
// blocks in the order text comments, object parameters, results; header rows bold with the
// resource texts followed by a blank; labels and values as each kind of row shows them.
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ResultTable.h"
#include "TableDump.h"
#include "TableRecords.h"
#include "TablesRig.h"
#include "ViewerDouble.h"
#include "bytes/ByteCursor.h"
#include "testing/support.h"
#include "win/text.h"

namespace {

using tablestest::DumpRow;
using tablestest::TableDump;

const std::u16string kDegC = u"\u00B0C";

// Cells as the table writes them, without the blanks that one way of writing a row adds and
// another does not (a rebuilt text comment or calculation row): the rows must agree on all
// else.
TableDump WithoutTrailingBlanks(TableDump dump)
{
    for (DumpRow& row : dump) {
        while (!row.cell1.empty() && row.cell1.back() == u' ') row.cell1.pop_back();
        while (!row.cell2.empty() && row.cell2.back() == u' ') row.cell2.pop_back();
    }
    return dump;
}

class GoldenTableTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registered = qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / "QELSDK.so").string()}) == 0;
    }

    void SetUp() override
    {
        ASSERT_TRUE(registered) << "regsvr32 could not register the SDK";
        rig = std::make_unique<tablestest::TablesRig>(
            tablestest::SmallImage({{"Site", "Hall 3"}, {"Inspector", "K. Lund"}}));
        // Celsius and metres, whatever the SDK's defaults on this machine are.
        rig->SetTempUnit(tablestest::kCelsius);
        rig->SetDistUnit(tablestest::kMetre);
        // The selection of these tests: text comments, two object parameters, no image
        // values, and every kind of measurement with the spot's value and emissivity.
        table.GetRestableItems().SelectOnly({ITEM_RES_TEXTCMTS, ITEM_RES_OBJPARAMS, ITEM_RES_ANALYSIS});
        table.GetObjparamsItems().SelectOnly({1, 3});
        table.GetImageItems().SelectOnly({15});
        table.GetSpotItems().SelectOnly({32, 33});
        table.GetLineItems().SelectOnly({43});
        table.SetWordApp(word.App());
        table.AttachSdk(rig->Sdk());
    }
    void TearDown() override
    {
        viewer.reset();
        table.DetachSdk();
    }

    // The table in the document, following the viewer from now on.
    void Create()
    {
        table.CreateInDocument(1, 2);
        ASSERT_EQ(0, table.dead);
        viewer = std::make_unique<tablestest::ViewerDouble>(
            rig->Sdk(), 1, [this](long id, long lParam, long wParam, long events, long kind) {
                table.OnViewerUpdate(id, lParam, wParam, events, kind);
            });
    }
    TableDump Dump()
    {
        const std::vector<Word::TablePtr> tables = word.Tables();
        EXPECT_EQ(1u, tables.size());
        return tables.empty() ? TableDump{} : tablestest::DumpTable(tables.front());
    }

    std::u16string Res(UINT id) const { return LoadResText(table.resLib, id) + u" "; }
    std::u16string Name(CItemList& list, LONG itemId) { return list.ItemById(itemId)->name; }
    static DumpRow Header(std::u16string label, std::u16string value) { return {label, value, true, false}; }
    static DumpRow Row(std::u16string label, std::u16string value) { return {label, value, false, false}; }

    DumpRow TextcmtsHeader() { return Header(Res(5039), Res(5002)); }
    DumpRow ObjparamsHeader() { return Header(Res(5004), Res(5002)); }
    DumpRow ResultsHeader() { return Header(Res(5003), Res(5002)); }
    // The object parameter rows of the synthetic camera: emissivity 1, 20 degrees around.
    std::vector<DumpRow> ObjparamRows()
    {
        return {ObjparamsHeader(), Row(Name(table.GetObjparamsItems(), 1) + u" ", u"1.00 "),
                Row(Name(table.GetObjparamsItems(), 3) + u" ", u"20.0 " + kDegC + u" ")};
    }
    // A spot's two rows: the value under its label alone, the emissivity under label and name.
    std::vector<DumpRow> SpotRows(const std::u16string& label, const std::u16string& value, const std::u16string& e)
    {
        return {Row(label + u" ", value + u" " + kDegC + u" "),
                Row(label + u": " + Name(table.GetSpotItems(), 33) + u" ", e + u" ")};
    }

    // A spot's value as the SDK has it now, with one decimal (its own emissivity changes it).
    std::u16string SpotValue(long id)
    {
        return win::FormatW("%.1f", rig->Record(id).values[1].value);
    }

    static bool registered;
    std::unique_ptr<tablestest::TablesRig> rig;
    tablestest::TablesWord word;
    CResultTable table;
    std::unique_ptr<tablestest::ViewerDouble> viewer;
};
bool GoldenTableTest::registered = false;

TableDump Concat(std::initializer_list<std::vector<DumpRow>> parts)
{
    TableDump all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(GoldenTableTest, NewTableAndItsRebuild)
{
    ASSERT_NO_FATAL_FAILURE(Create());
    // A new table's text comment rows are written once and then rewritten with their bare
    // texts; a rebuild writes them with their blanks.
    const TableDump created = Concat({{TextcmtsHeader(), Row(u"Site", u"Hall 3"), Row(u"Inspector", u"K. Lund")},
                                      ObjparamRows()});
    EXPECT_EQ(created, Dump()) << tablestest::PrintDump(Dump());

    table.Rebuild();
    ASSERT_EQ(0, table.dead);
    const TableDump rebuilt = Concat({{TextcmtsHeader(), Row(u"Site ", u"Hall 3 "), Row(u"Inspector ", u"K. Lund ")},
                                      ObjparamRows()});
    EXPECT_EQ(rebuilt, Dump()) << tablestest::PrintDump(Dump());
}

TEST_F(GoldenTableTest, ViewerChangesKeepTheRowsInStepAndEndAsARebuildWould)
{
    ASSERT_NO_FATAL_FAILURE(Create());
    const std::vector<DumpRow> top = {TextcmtsHeader(), Row(u"Site", u"Hall 3"), Row(u"Inspector", u"K. Lund")};

    // A spot on the warm disc, with its own emissivity: the results header comes after the
    // object parameters, the spot's rows under it.
    const long spot = rig->AddSpot(16, 12);
    ASSERT_NE(0, spot);
    // Its own emissivity reaches the table with the next change of its value (the SDK
    // reports no update of its own for it).
    rig->SetAnaObjParams(spot, 0.95f, -1.0f, -1.0f);
    rig->MoveSpot(spot, 17, 12);
    const std::u16string sp1 = rig->Record(spot).label;
    const std::u16string v1 = SpotValue(spot);
    EXPECT_GT(std::stod(win::WideToUtf8(v1)), 40.0);
    EXPECT_EQ(Concat({top, ObjparamRows(), {ResultsHeader()}, SpotRows(sp1, v1, u"0.95")}), Dump())
        << tablestest::PrintDump(Dump());

    // A line across the disc: its maximum row after the spot's rows.
    const long line = rig->AddLine({2, 12}, {30, 12});
    ASSERT_NE(0, line);
    const std::u16string li1 = rig->Record(line).label;
    const DumpRow lineRow = Row(li1 + u": " + Name(table.GetLineItems(), 43) + u" ", u"40.0 " + kDegC + u" ");
    EXPECT_EQ(Concat({top, ObjparamRows(), {ResultsHeader()}, SpotRows(sp1, v1, u"0.95"), {lineRow}}), Dump())
        << tablestest::PrintDump(Dump());

    // The spot goes: its rows go.
    rig->Delete(spot);
    EXPECT_EQ(Concat({top, ObjparamRows(), {ResultsHeader(), lineRow}}), Dump()) << tablestest::PrintDump(Dump());

    // The last measurement goes: without image values the results header goes too.
    rig->Delete(line);
    EXPECT_EQ(Concat({top, ObjparamRows()}), Dump()) << tablestest::PrintDump(Dump());

    // A new spot on the background: the header comes back as the last row, the spot's rows
    // under it.
    const long again = rig->AddSpot(3, 3);
    ASSERT_NE(0, again);
    rig->SetAnaObjParams(again, 0.8f, -1.0f, -1.0f);
    rig->MoveSpot(again, 4, 3);
    const std::u16string sp2 = rig->Record(again).label;
    const std::u16string v2 = SpotValue(again);
    const TableDump end = Concat({top, ObjparamRows(), {ResultsHeader()}, SpotRows(sp2, v2, u"0.80")});
    EXPECT_EQ(end, Dump()) << tablestest::PrintDump(Dump());

    // A rebuild of that state lays out the same rows (it writes the text comments with
    // their blanks).
    table.Rebuild();
    ASSERT_EQ(0, table.dead);
    EXPECT_EQ(WithoutTrailingBlanks(end), WithoutTrailingBlanks(Dump())) << tablestest::PrintDump(Dump());
    EXPECT_EQ(Concat({{TextcmtsHeader(), Row(u"Site ", u"Hall 3 "), Row(u"Inspector ", u"K. Lund ")},
                      ObjparamRows(),
                      {ResultsHeader()},
                      SpotRows(sp2, v2, u"0.80")}),
              Dump())
        << tablestest::PrintDump(Dump());

    // And the rows stay in step after the rebuild: the spot moves onto the disc.
    rig->MoveSpot(again, 16, 12);
    EXPECT_NE(v2, SpotValue(again));
    EXPECT_EQ(SpotValue(again) + u" " + kDegC + u" ", Dump()[7].cell2);
}

// A table stored as its record, word by word as the record's table lays it out, and loaded
// into a new object: after ReadAnalyses the next update of the viewer lands in the rows the
// table had, as if it had never been unloaded.
TEST_F(GoldenTableTest, AStoredTableWritesTheNextUpdateIntoItsOwnRows)
{
    ASSERT_NO_FATAL_FAILURE(Create());
    const long spot = rig->AddSpot(16, 12);
    const long line = rig->AddLine({2, 18}, {30, 18});
    ASSERT_NE(0, spot);
    ASSERT_NE(0, line);
    rig->MoveSpot(spot, 17, 12);  // a first drag, as the user makes before saving
    const TableDump before = Dump();
    ASSERT_EQ(10u, before.size()) << tablestest::PrintDump(before);

    qel::ByteWriter out;
    for (std::uint32_t word : {2060u, 1001u, 1u, 0u, 0u}) out.u32(word);
    out.i32(table.GetId());
    out.i32(-1);
    for (CItemList* list : {&table.GetImageItems(), &table.GetTextcmtsItems(), &table.GetObjparamsItems(),
                            &table.GetSpotItems(), &table.GetLineItems(), &table.GetAreaItems(),
                            &table.GetIsothermItems(), &table.GetDeltaItems(), &table.GetFormulaItems(),
                            &table.GetRestableItems(), &table.GetAnalysisItems()}) {
        out.u32(static_cast<std::uint32_t>(list->Count()));
        out.i32(list->key);
        for (int i = 0; i < ItemSelList::kEntries; ++i) {
            const CItem* item = list->ItemAt(i);
            out.i32(item ? item->key : 0);
            out.i32(item ? item->selected : 0);
        }
    }
    out.i32(table.textCmtCount);
    out.i32(1);  // the results header row is there
    const std::vector<std::uint8_t> bytes = out.take();
    ASSERT_EQ(2060u, bytes.size());

    // The first object goes; the document keeps its table.
    viewer.reset();
    table.DetachSdk();

    TableRecord record;
    ASSERT_TRUE(DecodeTableRecord(bytes, record));
    CResultTable reloaded;
    reloaded.LoadRecord(record);
    EXPECT_EQ(table.GetId(), reloaded.GetId());
    reloaded.SetWordApp(word.App());
    reloaded.AttachSdk(rig->Sdk());
    reloaded.ReadAnalyses();
    EXPECT_EQ(before, Dump()) << "loading touches no row";
    tablestest::ViewerDouble follower(rig->Sdk(), 1, [&](long id, long lParam, long wParam, long events, long kind) {
        reloaded.OnViewerUpdate(id, lParam, wParam, events, kind);
    });

    // A change of the image's emissivity rewrites the emissivity row and every value.
    rig->SetObjectParameter(tablestest::ObjectParameter::Emissivity, 0.9);
    ASSERT_EQ(0, reloaded.dead);
    TableDump expected = before;
    const std::vector<DumpRow> spotRows = SpotRows(rig->Record(spot).label, SpotValue(spot), u"0.90");
    expected[4].cell2 = u"0.90 ";
    // The spot's rows follow the results header (rows 8 and 9 of 10, counted from 1).
    expected[7] = spotRows[0];
    expected[8] = spotRows[1];
    expected[9].cell2 = win::FormatW("%.1f", rig->Record(line).values[1].value) + u" " + kDegC + u" ";
    EXPECT_NE(before[8].cell2, expected[8].cell2);
    EXPECT_EQ(expected, Dump()) << tablestest::PrintDump(Dump());

    // The line's rows too: a second line goes after the first one's row.
    const long second = rig->AddLine({2, 21}, {30, 21});
    ASSERT_NE(0, second);
    const TableDump grown = Dump();
    ASSERT_EQ(11u, grown.size()) << tablestest::PrintDump(grown);
    EXPECT_EQ(expected[9], grown[9]);
    reloaded.DetachSdk();
}

// make demo prints a result table per demo scene with qeltablesdemo, over the registered SDK,
// and the document of the table manager made through COM on its registered server.
TEST(TablesDemoTest, PrintsAResultTablePerScene)
{
    qeltest::ScopedRegistry registry;
    qeltest::TempDir dir;
    ASSERT_EQ(0, qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / "QELSDK.so").string()}));
    ASSERT_EQ(0, qeltest::RunProgram("regsvr32", {"/s", (qeltest::BinDir() / "QelTables.so").string()}));
    ASSERT_EQ(0, qeltest::RunProgram("qeltablesdemo", {dir.path().string()}));
    for (const char* name : {"tables-warm-spot.pdf", "tables-gradient.pdf", "tables-sequence.pdf",
                             "tables-manager-warm-spot.pdf", "tables-manager-gradient.pdf",
                             "tables-manager-sequence.pdf"}) {
        std::ifstream pdf(dir / name, std::ios::binary);
        std::string head(5, '\0');
        pdf.read(head.data(), 5);
        EXPECT_EQ("%PDF-", head) << name;
    }
}

}  // namespace
