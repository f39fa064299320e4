// Formula tools among other measurements of one analysis context: resolving references,
// following the values, label renames, removals and rings of formulas; the older syntax,
// the archive record and the older stream's record.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../anashapes/tests/LegacyBytes.h"
#include "AnaToolDoubles.h"
#include "QelAnalysis.h"
#include "QelDib.h"
#include "QelError.h"
#include "QelImage.h"
#include "analysis/AnaItem.h"
#include "analysis/AnaToolContext.h"
#include "anashapes/AnaFormula.h"
#include "anashapes/AnaSpot.h"
#include "anatools/AnaCalc.h"
#include "anatools/AnaLabel.h"
#include "archive/QelArchive.h"
#include "comments/TextCmtList.h"
#include "image/IRImage.h"
#include "isotherm/IsoList.h"
#include "isotherm/Isotherm.h"

using sdktest::Bytes;

namespace {

// Bounds for every item the scenes create: 20 wide and 10 high.
const RECT kBounds{0, 0, 20, 10};

// Records what a measurement hears of the item it depends on.
class CListeningTool : public CTestTool {
public:
    // A spot-typed test tool with no owner that is never filed in a context; it exists only to be
    // added as a dependent of a formula.
    CListeningTool() : CTestTool(nullptr, ANA_SPOT, false) {}
    // Keeps every call in order, so a test can read the change word of the last one through
    // heard.back().
    void OnAnalysisChanged(CAnaTool* tool, DWORD changes) override { heard.emplace_back(tool, changes); }
    std::vector<std::pair<CAnaTool*, DWORD>> heard;
};

// Measurements filed in one context without a component: spots deliver their own
// emissivity, formulas compute from them.
struct Scene {
    // The context has no component; items filed here reference each other by label only.
    CAnaToolContext context{nullptr};

    // The item gets kBounds and a label number, then moves into the context. The returned pointer
    // is the one the context owns. A spot numbered 1 is then referred to as Sp1, and a formula
    // numbered 1 as Fo1.
    CAnaItem* Add(LONG type, LONG number)
    {
        auto item = std::make_unique<CAnaItem>(type, kBounds, &context);
        item->GetTool()->SetLabel(number);
        return context.AddItem(std::move(item));
    }
    CAnaItem* Spot(LONG number, double emissivity)
    {
        CAnaItem* item = Add(ANA_SPOT, number);
        // The emissivity is set before anything else so the spot delivers a value the moment a
        // formula looks for it.
        SetEmissivity(item, emissivity);
        return item;
    }
    static void SetEmissivity(CAnaItem* item, double emissivity)
    {
        // The data update after the parameters is what lets dependent formulas hear the new
        // emissivity; tests then see a new value without calling anything on the formula.
        EXPECT_EQ(QERR_OK, item->GetTool()->SetObjParams(nullptr, true, emissivity, false, 0, false, 0));
        item->Update(ANACHG_DATA);
    }
    CAnaItem* Formula(LONG number, std::u16string_view text)
    {
        CAnaItem* item = Add(ANA_FORMULA, number);
        SetExpression(item, text);
        return item;
    }
    // As a client sets it: the expression, then the tool's update with its values.
    static void SetExpression(CAnaItem* item, std::u16string_view text)
    {
        // SetExpression returns 0 when the text parses.
        EXPECT_EQ(0, Calc(item)->SetExpression(text, true));
        // This change word is the same one a dependent hears after a label rename (see
        // RenamedLabelIsRewrittenInEveryFormula).
        DWORD changes = 0x900;
        (void)item->GetTool()->UpdateFromImage(nullptr, changes);
    }
    // The cast yields null for a tool that is not a calculation; callers pass only formula items.
    static CAnaCalc* Calc(CAnaItem* item) { return dynamic_cast<CAnaCalc*>(item->GetTool()); }
    static const qel::formula::FormulaBlock& Block(CAnaItem* item) { return Calc(item)->GetBlock(); }
};

// Block state 2 goes with a resolved numeric value. ExpectNoValue checks for state 1, and a parse
// error leaves state 0.
void ExpectValue(double value, CAnaItem* formula)
{
    const auto& b = Scene::Block(formula);
    EXPECT_TRUE(Scene::Calc(formula)->IsResolved());
    EXPECT_EQ(2, b.state);
    EXPECT_EQ(qel::formula::FRES_NUMERIC, b.flags);
    EXPECT_DOUBLE_EQ(value, b.value);
}

void ExpectNoValue(CAnaItem* formula)
{
    EXPECT_FALSE(Scene::Calc(formula)->IsResolved());
    EXPECT_EQ(1, Scene::Block(formula).state);
}

// The text is written into a fixed field of the given number of UTF-16 units. For 256 units that
// is 512 bytes, whatever the text's length.
Bytes Wide(std::u16string_view text, std::size_t units)
{
    qel::ByteWriter w;
    w.fixedWideString(text, units);
    return w.take();
}

// Record 1004 as stored: {534, 1004, version, 0, 0, 256 UTF-16 units, i16 precision}.
Bytes CalcRecord(std::uint32_t version, std::u16string_view text, std::int16_t precision, bool withPrecision = true)
{
    qel::ByteWriter w;
    // 534 = five 4-byte header words (20) + 512 text bytes + 2 precision bytes; without the
    // precision word the length is 532.
    w.u32(withPrecision ? 534 : 532);
    w.u32(1004);
    w.u32(version);
    w.u32(0);
    w.u32(0);
    w.bytes(Wide(text, 256));
    if (withPrecision) w.i16(precision);
    return w.take();
}

// The archive record with its 6-byte header {u16 102, u32 length}.
Bytes WithHeader(const Bytes& record)
{
    sdktest::ArchiveBuilder b;
    return anatest::Data(b, record).bytes();
}

Bytes Replace(const Bytes& hay, const Bytes& from, const Bytes& to)
{
    // Only the first match is replaced; tests pass a whole record with its header so the match is
    // unambiguous.
    const auto at = std::search(hay.begin(), hay.end(), from.begin(), from.end());
    EXPECT_NE(at, hay.end());
    // On a miss the expectation has already failed; the input comes back unchanged so the caller
    // still has bytes to load.
    if (at == hay.end()) return hay;
    Bytes out(hay.begin(), at);
    out.insert(out.end(), to.begin(), to.end());
    // Copying resumes just past the matched bytes, so a replacement of another length shifts the
    // rest of the archive.
    out.insert(out.end(), at + static_cast<std::ptrdiff_t>(from.size()), hay.end());
    return out;
}

}  // namespace

TEST(AnaCalc, FollowsTheAnalysisItRefersTo)
{
    Scene s;
    // 0.75 × 100 gives 75; after the emissivity drops to 0.5 the same expression gives 50.
    CAnaItem* spot = s.Spot(1, 0.75);
    CAnaItem* fo = s.Formula(1, u"[ana.Sp1.emiss]*100");
    ExpectValue(75.0, fo);
    // The spot holds the formula as a dependent, which is how its data update reaches the formula.
    EXPECT_TRUE(spot->IsDependent(fo->GetTool()));

    Scene::SetEmissivity(spot, 0.5);
    ExpectValue(50.0, fo);

    AnaValue v;
    EXPECT_TRUE(fo->GetTool()->GetValue(0x1, v, nullptr));
    EXPECT_EQ(50.0, v.value);
    EXPECT_EQ(1, v.word);  // the precision word
    // The unit follows when the process has loaded the unit texts.
    EXPECT_TRUE(fo->GetTool()->GetTooltipText(nullptr).starts_with(u"Fo1:50.0"));
}

TEST(AnaCalc, ParseErrorsComeBackAndLeaveNoExpression)
{
    Scene s;
    CAnaItem* fo = s.Add(ANA_FORMULA, 1);
    CAnaCalc* calc = Scene::Calc(fo);
    ASSERT_EQ(0, calc->SetExpression(u"1+2", true));
    ExpectValue(3.0, fo);
    // A reference without a member part is refused. The expression before it is dropped too, not
    // kept.
    EXPECT_EQ(QERR_BAD_REFERENCE, calc->SetExpression(u"[ana.Sp1]", true));
    EXPECT_TRUE(calc->References().empty());
    EXPECT_EQ(0, Scene::Block(fo).state);
    EXPECT_EQ(u"", Scene::Block(fo).user);
    // NONE goes with a formula that has no expression; INVALID goes with one that is set but
    // unresolved (next test).
    EXPECT_EQ(u"Fo1:NONE", fo->GetTool()->GetTooltipText(nullptr));
}

TEST(AnaCalc, OwnLabelIsNeverResolved)
{
    Scene s;
    // A formula that refers to its own label never gets a value.
    CAnaItem* fo = s.Formula(1, u"[ana.Fo1.val]+1");
    ExpectNoValue(fo);
    EXPECT_EQ(u"Fo1:INVALID", fo->GetTool()->GetTooltipText(nullptr));
}

TEST(AnaCalc, MissingAnalysisLeavesItUnresolvedUntilOneIsFiled)
{
    Scene s;
    CAnaItem* fo = s.Formula(1, u"[ana.Sp1.emiss]*2");
    ExpectNoValue(fo);
    // Filing the spot later is enough: 0.75 × 2 resolves to 1.5 without touching the formula.
    s.Spot(1, 0.75);
    ExpectValue(1.5, fo);
}

TEST(AnaCalc, TwoFormulasReferringToEachOther)
{
    Scene s;
    CAnaItem* a = s.Formula(1, u"2");
    CAnaItem* b = s.Formula(2, u"[ana.Fo1.val]+1");
    ExpectValue(3.0, b);
    // The second one to be resolved stays unresolved.
    Scene::SetExpression(a, u"[ana.Fo2.val]+1");
    // b keeps the 3 computed from a's earlier expression "2", because a's new reference to Fo2
    // would close a loop.
    ExpectNoValue(a);
    ExpectValue(3.0, b);
}

// A ring of three would pass a change round without end; the formula that would close it
// is refused, the others work.
TEST(AnaCalc, ThreeFormulaRingIsRefused)
{
    Scene s;
    CAnaItem* spot = s.Spot(1, 0.75);
    CAnaItem* a = s.Formula(1, u"[ana.Sp1.emiss]");
    CAnaItem* b = s.Formula(2, u"[ana.Fo1.val]+1");
    CAnaItem* c = s.Formula(3, u"[ana.Fo2.val]+1");
    // c = (0.75 + 1) + 1 = 2.75 through the chain Sp1 → Fo1 → Fo2 → Fo3.
    ExpectValue(2.75, c);

    Scene::SetExpression(a, u"[ana.Fo3.val]+[ana.Sp1.emiss]");
    ExpectNoValue(a);
    // The link from c back to a is never made, so a change cannot circle from a to c and back.
    EXPECT_FALSE(s.context.GetItem(c->GetId())->IsDependent(a->GetTool()));

    // Changes still reach the formulas that are resolved, and end.
    Scene::SetEmissivity(spot, 0.5);
    ExpectNoValue(a);
    EXPECT_TRUE(Scene::Calc(b)->IsResolved());
    EXPECT_TRUE(Scene::Calc(c)->IsResolved());

    // Once the ring is broken the formula resolves.
    Scene::SetExpression(a, u"[ana.Sp1.emiss]");
    // With the ring gone, a = 0.5 and c = 0.5 + 1 + 1 = 2.5.
    ExpectValue(0.5, a);
    ExpectValue(2.5, c);
}

TEST(AnaCalc, ChangesRippleThroughAChainOfFormulas)
{
    Scene s;
    CAnaItem* spot = s.Spot(1, 0.75);
    s.Formula(1, u"[ana.Sp1.emiss]*4");
    s.Formula(2, u"[ana.Fo1.val]+1");
    // 0.75 × 4 = 3, + 1 = 4, × 10 = 40; after 0.5: 2 + 1 = 3, × 10 = 30.
    CAnaItem* last = s.Formula(3, u"[ana.Fo2.val]*10");
    ExpectValue(40.0, last);
    Scene::SetEmissivity(spot, 0.5);
    ExpectValue(30.0, last);
}

TEST(AnaCalc, RenamedLabelIsRewrittenInEveryFormula)
{
    Scene s;
    CAnaItem* spot = s.Spot(1, 0.75);
    // Sp10 starts with the text Sp1. It checks that only the whole label Sp1 is rewritten.
    s.Spot(10, 0.5);
    CAnaItem* a = s.Formula(1, u"[ana.Sp1.emiss]+[ana.Sp10.emiss]");
    CAnaItem* b = s.Formula(2, u"max([ana.Sp1.emiss],0.5)");
    CListeningTool listener;
    a->AddDependent(&listener);

    spot->GetTool()->GetLabel()->SetLabelText(u"Hot", true);
    // The rename reaches the expression, the display text and the stored text of the block alike.
    EXPECT_EQ(u"[ana.Hot.emiss]+[ana.Sp10.emiss]", Scene::Calc(a)->GetExpression());
    EXPECT_EQ(u"[ana.Hot.emiss]+[ana.Sp10.emiss]", Scene::Calc(a)->GetDisplayText());
    EXPECT_EQ(u"[ana.Hot.emiss]+[ana.Sp10.emiss]", Scene::Block(a).stored);
    EXPECT_EQ(u"max([ana.Hot.emiss],0.5)", Scene::Calc(b)->GetExpression());
    ASSERT_FALSE(listener.heard.empty());
    // A dependent of the rewritten formula hears the rewrite with the same change word a client's
    // expression update uses.
    EXPECT_EQ(0x900u, listener.heard.back().second);
    ExpectValue(0.75, b);
}

// A formula that misses one of its objects still follows the rename of another.
TEST(AnaCalc, RenameReachesAFormulaMissingAnotherObject)
{
    Scene s;
    CAnaItem* spot = s.Spot(1, 0.75);
    CAnaItem* a = s.Formula(1, u"[ana.Sp1.emiss]+[ana.Sp2.emiss]");
    ExpectNoValue(a);
    spot->GetTool()->GetLabel()->SetLabelText(u"Hot", true);
    EXPECT_EQ(u"[ana.Hot.emiss]+[ana.Sp2.emiss]", Scene::Calc(a)->GetExpression());
    s.Spot(2, 0.25);
    // After the rename the formula resolves once Sp2 is filed: 0.75 + 0.25 = 1.
    ExpectValue(1.0, a);
}

TEST(AnaCalc, RemovedAnalysisInvalidatesAndANewOneWithTheLabelRestores)
{
    Scene s;
    CAnaItem* spot = s.Spot(1, 0.75);
    CAnaItem* fo = s.Formula(1, u"[ana.Sp1.emiss]*100");
    CAnaItem* next = s.Formula(2, u"[ana.Fo1.val]+1");
    // 0.75 × 100 + 1 = 76.
    ExpectValue(76.0, next);

    // RemoveItem returns 1 for the one item it removed.
    EXPECT_EQ(1, s.context.RemoveItem(spot->GetId()));
    ExpectNoValue(fo);
    // The formula after it has no value either.
    EXPECT_EQ(1, Scene::Block(next).state);

    // A new spot with the same label number reconnects both formulas: 0.5 × 100 = 50 and 50 + 1 =
    // 51.
    s.Spot(1, 0.5);
    ExpectValue(50.0, fo);
    ExpectValue(51.0, next);
}

TEST(AnaCalc, TextResultOfAnotherFormulaIsATextOperand)
{
    Scene s;
    s.Formula(1, u"\"north wall\"");
    CAnaItem* b = s.Formula(2, u"[ana.Fo1.val]");
    // A quoted literal in Fo1 reaches Fo2 as text, flagged FRES_TEXT rather than numeric.
    EXPECT_EQ(qel::formula::FRES_TEXT, Scene::Block(b).flags);
    EXPECT_EQ(u"north wall", Scene::Block(b).text);
}

TEST(AnaCalc, CopyTakesTheExpressionAndRadians)
{
    Scene s;
    s.Spot(1, 0.75);
    CAnaItem* a = s.Formula(1, u"sin(90)+[ana.Sp1.emiss]");
    Scene::Calc(a)->SetRadians(true);
    auto copy = std::make_unique<CAnaItem>(ANA_FORMULA, kBounds, &s.context);
    copy->CopyFrom(*a);
    EXPECT_EQ(u"sin(90)+[ana.Sp1.emiss]", Scene::Calc(copy.get())->GetExpression());
    EXPECT_TRUE(Scene::Calc(copy.get())->GetRadians());
    // The copy is not filed yet, so its references stay unresolved (state 1) even though Sp1
    // exists.
    EXPECT_EQ(1, Scene::Block(copy.get()).state);
    CAnaItem* filed = s.context.AddItem(std::move(copy));
    // Radians came with the copy: sin of 90 radians (std::sin takes radians) plus 0.75.
    ExpectValue(std::sin(90.0) + 0.75, filed);
}

TEST(AnaCalc, FormulaBlockInTheDataRecord)
{
    Scene s;
    CAnaItem* fo = s.Formula(1, u"1+2");
    Scene::Calc(fo)->SetPrecision(3);
    std::array<std::uint8_t, qelana::kAnaDataRecordSize> record{};
    EXPECT_EQ(QERR_OK, fo->GetTool()->GetAnaData(record, nullptr));
    // Four little-endian bytes holding 1 sit just before the formula block in the data record.
    const std::uint8_t valid[] = {1, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(valid), std::end(valid), record.begin() + 452));
    const auto block = Scene::Block(fo).Encode();
    // The encoded block starts at byte 456 of the data record.
    EXPECT_TRUE(std::equal(block.begin(), block.end(), record.begin() + 456));
    std::array<std::uint8_t, 1184> copied{};
    EXPECT_TRUE(Scene::Calc(fo)->GetFormulaBlock(copied.data()));
    EXPECT_EQ(block, copied);
    // A null buffer is refused with false rather than written.
    EXPECT_FALSE(Scene::Calc(fo)->GetFormulaBlock(nullptr));
}

TEST(AnaCalc, OldSyntaxGetsKinds)
{
    const struct {
        std::u16string_view old;
        std::u16string_view now;
    } cases[] = {
        {u"[Sp1.max]-[IMAGE.fov]", u"[ana.Sp1.max]-[ir.IMAGE.fov]"},
        {u"[Iso1.val]+[iso.val]", u"[iso.Iso1.val]+[ana.iso.val]"},
        {u"2*[Ar1.avg]+1", u"2*[ana.Ar1.avg]+1"},
        {u"[Sp1max]+[Sp2.max]", u"[Sp1max]+[Sp2.max]"},  // a reference without "." stops it
        {u"[Sp1.max", u"[Sp1.max"},
        {u"1+2", u"1+2"},
    };
    // The old text is appended to a failure message; the narrowing to char is only for that
    // message.
    for (const auto& c : cases) EXPECT_EQ(c.now, qelana::ConvertOldSyntax(c.old)) << std::string(c.old.begin(), c.old.end());
}

TEST(AnaCalc, CommentNumbers)
{
    double v = 0;
    // A comma counts as the decimal sign, and trailing text after the number is ignored: "12,5 °C"
    // gives 12.5.
    EXPECT_TRUE(qelana::CommentNumber(u"12,5 \u00B0C", v));
    EXPECT_EQ(12.5, v);
    EXPECT_TRUE(qelana::CommentNumber(u"  7", v));
    EXPECT_EQ(7.0, v);
    // Reading stops at the second dot, so 1.2 is taken.
    EXPECT_TRUE(qelana::CommentNumber(u"1.2.3", v));
    EXPECT_EQ(1.2, v);
    EXPECT_FALSE(qelana::CommentNumber(u"Wall 3", v));
    // A leading minus is not a digit, so the text is not a number.
    EXPECT_FALSE(qelana::CommentNumber(u"-4", v));
    EXPECT_FALSE(qelana::CommentNumber(u"", v));
}

TEST(AnaFormula, ArchiveHoldsRecord1004AndRecord1017)
{
    CFakeOwner owner;
    CAnaFormula fo(&owner, kBounds, true);
    ASSERT_EQ(0, fo.SetExpression(u"[ana.Sp1.max]*1.5", false));
    fo.SetPrecision(2);
    fo.SetRadians(true);
    const Bytes saved = anatest::Save(fo);
    const Bytes record = CalcRecord(3, u"[ana.Sp1.max]*1.5", 2);
    // The formula's record is stored as version 3 with precision 2, in the 534-byte layout that
    // CalcRecord builds.
    EXPECT_NE(std::search(saved.begin(), saved.end(), record.begin(), record.end()), saved.end());
    const Bytes level = sdktest::ArchiveBuilder().Record(1017, 1).bytes();
    EXPECT_NE(std::search(saved.begin(), saved.end(), level.begin(), level.end()), saved.end());

    CAnaFormula back(&owner, kBounds, true);
    ASSERT_EQ(QERR_OK, anatest::Load(back, saved));
    EXPECT_EQ(u"[ana.Sp1.max]*1.5", back.GetExpression());
    EXPECT_EQ(2, back.GetPrecision());
    EXPECT_FALSE(back.GetRadians());  // not stored: degrees again
    EXPECT_EQ(u"[ana.Sp1.max]*1.5", back.GetBlock().stored);
    // Saving the loaded copy gives the same bytes, so load and save agree on every stored field.
    EXPECT_EQ(saved, anatest::Save(back));
}

TEST(AnaFormula, OlderRecordsAreReadWithKindsAdded)
{
    CFakeOwner owner;
    CAnaFormula fo(&owner, kBounds, true);
    ASSERT_EQ(0, fo.SetExpression(u"0", false));
    // The bytes saved here contain the expression "0" with the default precision 1. That is
    // exactly the current record, which each case below swaps out.
    const Bytes saved = anatest::Save(fo);
    const Bytes current = WithHeader(CalcRecord(3, u"0", 1));

    // Version 2: old syntax, precision.
    CAnaFormula v2(&owner, kBounds, true);
    ASSERT_EQ(QERR_OK, anatest::Load(v2, Replace(saved, current, WithHeader(CalcRecord(2, u"[Sp1.max]-[image.min]", 4)))));
    EXPECT_EQ(u"[ana.Sp1.max]-[ir.image.min]", v2.GetExpression());
    EXPECT_EQ(4, v2.GetPrecision());

    // Version 1: no precision word; the precision becomes 1.
    CAnaFormula v1(&owner, kBounds, true);
    // The precision is set to 5 first, so the 1 afterwards shows that loading a version 1 record
    // sets it, not leaves it.
    v1.SetPrecision(5);
    ASSERT_EQ(QERR_OK,
              anatest::Load(v1, Replace(saved, current, WithHeader(CalcRecord(1, u"[Ar2.avg]", 0, false)))));
    EXPECT_EQ(u"[ana.Ar2.avg]", v1.GetExpression());
    EXPECT_EQ(1, v1.GetPrecision());

    // A record too short for its expression field is damaged.
    Bytes shortRecord = CalcRecord(3, u"1", 1);
    shortRecord.resize(100);
    // 534 is stored little-endian as 0x16, 0x02. Overwriting those two bytes makes the length 100,
    // far short of the 20 + 512 bytes the expression field needs.
    shortRecord[0] = 100;
    shortRecord[1] = 0;
    CAnaFormula bad(&owner, kBounds, true);
    EXPECT_EQ(QERR_ARCHIVE_FORMAT, anatest::Load(bad, Replace(saved, current, WithHeader(shortRecord))));
}

TEST(AnaFormula, OlderStreamRecordCarriesTheOldestSyntax)
{
    anashapestest::LegacyFields f;
    f.version = 3;
    f.label = u"Fo7";
    Bytes bytes = anashapestest::LegacyBytes(f);
    // The expression record: its size, four bytes, then the text.
    const std::u16string text = u"max([Sp1.max],2.5)";
    qel::ByteWriter expr;
    // 18 characters plus the terminator are 19 units: 8 + 2 × 19 = 46 bytes.
    expr.u32(static_cast<std::uint32_t>(8 + 2 * (text.size() + 1)));
    expr.u32(0);
    expr.fixedWideString(text, text.size() + 1);
    const Bytes tail = expr.take();
    bytes.insert(bytes.end(), tail.begin(), tail.end());

    CFakeOwner owner;
    CAnaFormula fo(&owner, kBounds, true);
    CLegacyStream stream(bytes.data(), bytes.size(), false);
    ASSERT_EQ(QERR_OK, fo.LegacyLoad(stream));
    EXPECT_EQ(u"Fo7", fo.GetLabel()->GetLabelText());
    EXPECT_EQ(u"max([ana.Sp1.max],2.5)", fo.GetExpression());

    // Without the expression record the stream is short.
    Bytes alone = anashapestest::LegacyBytes(f);
    CLegacyStream cut(alone.data(), alone.size(), false);
    // The same legacy fields without the expression record are refused.
    EXPECT_NE(QERR_OK, fo.LegacyLoad(cut));
}

// ---- in an SDK object: the image's values, isotherms and text comments ------------------------

namespace {

struct SdkScene {
    sdktest::Sdk sdk;
    // The one SDK object is viewed as analysis, bitmap and image; each accessor casts the same
    // object.
    CQelAnalysis& Analysis() { return static_cast<CQelAnalysis&>(*sdk); }
    CIsoList& Isotherms() { return *static_cast<CQelDib&>(*sdk).GetIsoList(); }
    CTextCmtList& Comments() { return static_cast<CQelImage&>(*sdk).GetTextCmtList(); }

    CAnaItem* Formula(std::u16string_view text)
    {
        // A new formula item is inserted into the analysis, which resolves its references against
        // that SDK object.
        CAnaItem* item = Analysis().InsertItem(Analysis().NewItem(ANA_FORMULA), true);
        EXPECT_NE(nullptr, item);
        EXPECT_EQ(0, Scene::Calc(item)->SetExpression(text, true));
        return item;
    }
    // What an image change does to a formula.
    static void Recalculate(CAnaItem* item)
    {
        // A zero change word, unlike the 0x900 of a client's expression update.
        DWORD changes = 0;
        (void)item->GetTool()->UpdateFromImage(nullptr, changes);
    }
};

}  // namespace

TEST(AnaCalcInSdk, TextCommentOperands)
{
    SdkScene s;
    ASSERT_EQ(QERR_OK, s.Comments().Add(u"Note", u"12,5 \u00B0C", false));
    ASSERT_EQ(QERR_OK, s.Comments().Add(u"Wall", u"north side", false));
    ASSERT_EQ(QERR_OK, s.Comments().Add(u"Minus", u"-4", false));
    ASSERT_EQ(QERR_OK, s.Comments().Add(u"Empty", u"", false));

    // "12,5 °C" reads as 12.5, so twice it is 25.
    ExpectValue(25.0, s.Formula(u"[txt.Note.val]*2"));

    // Text that does not start with a digit is a text operand, as it stands.
    for (const auto& [label, text] : {std::pair{u"Wall", u"north side"}, std::pair{u"Minus", u"-4"}}) {
        CAnaItem* fo = s.Formula(u"[txt." + std::u16string(label) + u".val]");
        EXPECT_EQ(qel::formula::FRES_TEXT, Scene::Block(fo).flags);
        EXPECT_EQ(text, Scene::Block(fo).text);
    }
    CAnaItem* empty = s.Formula(u"[txt.Empty.val]+1");
    // An empty comment gives no number, so the formula stays unresolved (state 1).
    EXPECT_EQ(1, Scene::Block(empty).state);

    // A comment that is gone leaves the formula without a value.
    CAnaItem* note = s.Formula(u"[txt.Note.val]+1");
    // 12.5 + 1 = 13.5.
    ExpectValue(13.5, note);
    ASSERT_EQ(QERR_OK, s.Comments().Delete(u"Note", u""));
    ASSERT_EQ(QERR_OK, s.Comments().Delete(u"Wall", u""));
    ASSERT_EQ(QERR_OK, s.Comments().Delete(u"Minus", u""));
    ASSERT_EQ(QERR_OK, s.Comments().Delete(u"Empty", u""));
    // Deleting the comment alone is not enough; the formula learns of it only on recalculation.
    SdkScene::Recalculate(note);
    ExpectNoValue(note);
    EXPECT_FALSE(Scene::Calc(s.Formula(u"[txt.Nothing.val]"))->IsResolved());
}

TEST(AnaCalcInSdk, IsothermAndImageOperands)
{
    SdkScene s;
    LONG error = -1;
    ASSERT_HR(S_OK, s.Isotherms().Add(ISO_ABOVE, &error));
    ASSERT_EQ(QERR_OK, error);
    LONG id = 0;
    ASSERT_HR(S_OK, s.Isotherms().GetIdFromIndex(0, &id, &error));
    const CIsotherm* iso = s.Isotherms().Find(id);
    ASSERT_NE(nullptr, iso);

    CAnaItem* fo = s.Formula(u"[iso." + iso->GetLabel() + u".temp]+[ir.image.width]");
    AnaValue width;
    ASSERT_EQ(1, s.Analysis().GetCurrentImage()->GetImageValue(VM_WIDTH, width));
    // For an ISO_ABOVE isotherm the temperature operand equals its low limit; it is added to the
    // image width the image reports.
    ExpectValue(iso->GetLow() + width.value, fo);

    // The isotherm goes: no value, until one with that label is there again.
    ASSERT_HR(S_OK, s.Isotherms().Delete(id, &error));
    SdkScene::Recalculate(fo);
    ExpectNoValue(fo);
}
