// The tables' test support itself: what the rig sets up is what the SDK then holds, the
// viewer double passes updates on in the viewer's order, and the dump reads a table as the
// golden comparisons expect it.
#include <gtest/gtest.h>

#include "TableDump.h"
#include "TablesRig.h"
#include "ViewerDouble.h"
#include "formula/FormulaEngine.h"

namespace tablestest {
namespace {

using qel::anadata::AnaDataRecord;
using qel::formula::FormulaBlock;

// Decodes the record's formula block into a fresh FormulaBlock; a failed Decode is a test failure,
// but the block is returned either way so the checks after it still run and report.
FormulaBlock BlockOf(const AnaDataRecord& r)
{
    FormulaBlock block;
    EXPECT_TRUE(FormulaBlock::Decode(r.formulaBlock, block));
    return block;
}

TEST(TablesRig, EveryKindOfMeasurementLandsInTheSdkAsAsked)
{
    TablesRig rig;
    const long spot = rig.AddSpot(5, 4, u"Sp1");
    const long box = rig.AddBox({2, 3}, {11, 7}, u"Ar1");
    const long ellipse = rig.AddEllipse({14, 2}, {22, 9});
    const long line = rig.AddLine({1, 20}, {30, 20});
    const long cursorLine = rig.AddLine({1, 22}, {30, 22}, true);
    const long polyline = rig.AddPolyline({{2, 12}, {10, 18}, {20, 12}}, true);
    const long delta = rig.AddDifference(u"[ana.Sp1.temp]-[ana.Ar1.max]", 2);
    const long formula = rig.AddFormula(u"[ana.Ar1.max]+1", 1, u"Plus");
    const long text = rig.AddTextFormula(u"warm");
    const long coloured = rig.AddColouredFormula(u"2*3", 0x0000FF);

    // Each id is paired with the analysis type its stream record must carry: the plain, text and
    // coloured formulas all come back as kFormula, the difference as kDifference and both lines as
    // kLine.
    const struct {
        long id;
        long type;
    } expected[] = {{spot, kSpot},           {box, kBox},          {ellipse, kEllipse}, {line, kLine},
                    {cursorLine, kLine},     {polyline, kPolyline}, {delta, kDifference}, {formula, kFormula},
                    {text, kFormula},        {coloured, kFormula}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.type);
        // ASSERT stops at the first measurement the SDK refused (id 0), because Record(0) would
        // only add a second failure for the same cause.
        ASSERT_NE(0, e.id);
        EXPECT_EQ(e.type, rig.Record(e.id).type);
    }
    EXPECT_EQ(u"Sp1", rig.Record(spot).label);
    EXPECT_EQ(u"Plus", rig.Record(formula).label);
    // Drawn through the view, the box covers the pixels it was drawn over.
    EXPECT_EQ((std::array<std::int32_t, 4>{2, 3, 11, 7}), rig.Record(box).bounds);
    // cursorShown is 0 for the line drawn without its cursor and 1 for the line and polyline whose
    // tools were asked to enable one.
    EXPECT_EQ(0, rig.Record(line).cursorShown);
    EXPECT_EQ(1, rig.Record(cursorLine).cursorShown);
    EXPECT_EQ(1, rig.Record(polyline).cursorShown);

    const FormulaBlock d = BlockOf(rig.Record(delta));
    EXPECT_EQ(2, d.precision);
    EXPECT_EQ(2, d.state) << "the difference has a value";
    const FormulaBlock t = BlockOf(rig.Record(text));
    EXPECT_EQ(u"warm", t.text);
    // Bit 2 of the flags marks a text result and bit 4 an own colour; masking keeps each check
    // independent of whatever other bits are set.
    EXPECT_EQ(2u, t.flags & 2u) << "a text result";
    const FormulaBlock c = BlockOf(rig.Record(coloured));
    EXPECT_EQ(4u, c.flags & 4u) << "its own colour";
    EXPECT_EQ(0x0000FFu, c.colour);
    // "2*3" gives 6, so the coloured formula is shown to be evaluated and not only to have its
    // colour stored.
    EXPECT_DOUBLE_EQ(6.0, c.value);
}

TEST(TablesRig, IsothermsOfEachTypeAndChangesGoThroughTheSdk)
{
    // The image starts with one text comment, "Site", so the comment count read below begins at 1.
    TablesRig rig(SmallImage({{"Site", "Plant 4"}}));
    for (long type : {kIsoAbove, kIsoBelow, kIsoInterval}) {
        const long id = rig.AddIsotherm(type);
        // A refused isotherm is expected as -1 here, unlike the measurements' 0; GetInfo then
        // reads the stored type back.
        ASSERT_NE(-1, id);
        LONG stored = 0, error = 0;
        CComBSTR label;
        double low = 0, high = 0;
        ASSERT_EQ(S_OK, rig.Isotherms()->GetInfo(id, &stored, &label, &low, &high, &error));
        EXPECT_EQ(type, stored);
    }
    EXPECT_EQ(3u, rig.IsothermIds().size());

    const long spot = rig.AddSpot(3, 3);
    // values[1] is read as the spot's temperature: from (3,3) on the 20 °C background to (16,12)
    // inside the 40 °C disc it must rise by more than 10.
    const double before = rig.Record(spot).values[1].value;
    rig.MoveSpot(spot, 16, 12);  // into the warm disc
    EXPECT_GT(rig.Record(spot).values[1].value, before + 10);
    rig.Delete(spot);
    // Only the spot was deleted, yet the stream is empty, so the three isotherms do not appear
    // among its records.
    EXPECT_TRUE(rig.Records().empty());

    LONG count = 0;
    rig.Image()->GetNumberOfTextCmts(&count);
    EXPECT_EQ(1, count);
    // SetTextComment on the existing "Site" only changes its value and AddTextComment adds "Unit",
    // so the count goes from 1 to 2.
    rig.SetTextComment(u"Site", u"Plant 5");
    rig.AddTextComment(u"Unit", u"Pump B");
    rig.Image()->GetNumberOfTextCmts(&count);
    EXPECT_EQ(2, count);
}

TEST(TablesRig, OpensTheDemoScenes)
{
    // The warm-spot scene is 320 x 240; opening sequence.fff in the same rig changes the reported
    // width to 160 without a new SDK object.
    TablesRig rig(DemoImage("warm-spot.fff"));
    EXPECT_EQ(320, rig.Width());
    EXPECT_EQ(240, rig.Height());
    LONG count = 0;
    rig.Image()->GetNumberOfTextCmts(&count);
    EXPECT_EQ(1, count) << "the scene's location comment";
    rig.OpenImage(DemoImage("sequence.fff"), "sequence.fff");
    EXPECT_EQ(160, rig.Width());
}

TEST(ViewerDouble, PassesTheValuesOnInTheOrderReceived)
{
    TablesRig rig;
    const long spot = rig.AddSpot(5, 4);
    std::vector<std::vector<long>> passed;
    // The viewer id 42 is handed to the receiver ahead of the four SDK values; each call is kept
    // as one row of five so the positions can be checked.
    ViewerDouble viewer(rig.Sdk(), 42, [&](long id, long lParam, long wParam, long events, long kind) {
        passed.push_back({id, lParam, wParam, events, kind});
    });
    ASSERT_TRUE(viewer.Connected());
    rig.MoveSpot(spot, 6, 4);
    ASSERT_FALSE(passed.empty());
    // The viewer's id first, then lParam (the spot's type), wParam (its id), the flags and
    // the kind (UPD_ANALYSIS).
    const std::vector<long>& last = passed.back();
    EXPECT_EQ(42, last[0]);
    EXPECT_EQ(kSpot, last[1]);
    EXPECT_EQ(spot, last[2]);
    EXPECT_NE(0, last[3]);
    EXPECT_EQ(101, last[4]);
    // Every update that reaches the receiver is also kept in Seen, so both counts agree.
    EXPECT_EQ(passed.size(), viewer.Seen().size());

    viewer.Disconnect();
    // Disconnect unadvises the sink, so the next move must add nothing to Seen.
    const std::size_t seen = viewer.Seen().size();
    rig.MoveSpot(spot, 7, 4);
    EXPECT_EQ(seen, viewer.Seen().size()) << "nothing arrives once disconnected";
}

TEST(TableDump, ReadsCellsWithoutTheirEndMarkAndTellsBoldRows)
{
    // Three rows by two columns under the bookmark "_Tb7"; the cell texts fill row by row, so row
    // 3 holds "only" and an empty cell.
    TablesWord word;
    word.paragraph(u"Before").table(3, 2, u"_Tb7", {u"Header ", u"Value ", u"Sp1 ", u"21.5 \u00B0C ", u"only", u""});
    const Word::TablePtr table = word.Tables().at(0);
    for (long c : {1, 2}) table.Cell(1, c).GetRange().PutBold(1);
    table.Cell(3, 1).GetRange().PutBold(1);

    // Each row lists its two cell texts and whether it is bold; row 3, bold in its first cell
    // only, has false and a fourth field true, which PrintDump shows as "?" where a bold row gets
    // "B".
    const TableDump expected{
        {u"Header ", u"Value ", true},
        {u"Sp1 ", u"21.5 \u00B0C ", false},
        {u"only", u"", false, true},
    };
    const TableDump dump = DumpTable(table);
    EXPECT_EQ(expected, dump) << PrintDump(dump);
    EXPECT_NE(std::string::npos, PrintDump(dump).find("B | \"Header \" | \"Value \""));
    EXPECT_NE(std::string::npos, PrintDump(dump).find("? | \"only\" | \"\""));
    EXPECT_TRUE(word.App());
}

}  // namespace
}  // namespace tablestest
