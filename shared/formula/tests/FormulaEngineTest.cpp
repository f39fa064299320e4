/*
 * Tests the formula engine, which takes an expression in stored form (point as decimal mark, comma
 * between arguments) or in user form (here comma and semicolon) and evaluates it into a
 * FormulaBlock. One table of cases runs through both forms under a parameterized fixture, and
 * CheckBlock holds the checks each outcome kind shares. Other tests set an expression first and
 * then write values, states or text into the reference tokens that References() hands back, before
 * calling Evaluate. Further tests cover stale floating-point flags, label renaming with its length
 * cut, and the block's fixed byte encoding.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <ostream>
#include <string>

#include "QelError.h"
#include "formula/FormulaEngine.h"

using namespace qel::formula;

namespace {

constexpr FormulaSeparators kCommaDecimal{u',', u';'};

// Value means a numeric result. Text means a text result, whether an error message or a text
// constant. Fails means Evaluate returns false.
enum class Expect { Value, Text, Fails };

struct EvalCase {
    const char* name;
    std::u16string stored;
    Expect expect;
    double value = 0.0;        // Value
    std::u16string text = {};  // Text
    // The expected result state. In the table, plain numbers give 2, error texts give 1 and text
    // constants give 0.
    std::int32_t state = 2;
    bool radians = false;
};

// "^" binds like "*" and is applied from the left, so 2*3^2 = (2*3)^2 = 36. The leading sign
// belongs to the number, so -2^2 = 4. Errors come back as text with state 1, and Evaluate still
// returns true for them.
const EvalCase kEvalCases[] = {
    {"PowerBindsAsMultiply", u"2*3^2", Expect::Value, 36},
    {"PowerFromTheLeft", u"2^3*2", Expect::Value, 16},
    {"ImplicitMultiply", u"2(3+4)", Expect::Value, 14},
    {"SubtractFromTheLeft", u"10-2-3", Expect::Value, 5},
    {"DivideFromTheLeft", u"8/2/2", Expect::Value, 2},
    {"SignBelongsToTheNumber", u"-2^2", Expect::Value, 4},
    {"Fraction", u"1.5*2", Expect::Value, 3},
    {"DivisionByZero", u"1/0", Expect::Text, 0, u"Division by zero", 1},
    {"ZeroByZero", u"0/0", Expect::Text, 0, u"Invalid input for function", 1},
    {"LogOfZero", u"log(0)", Expect::Text, 0, u"Invalid input for function", 1},
    {"Overflow", u"(10^300)*(10^300)", Expect::Text, 0, u"Overflow", 1},
    {"Underflow", u"(0.1^300)/(10^300)", Expect::Text, 0, u"Underflow", 1},
    {"PowerNotFinite", u"10^400", Expect::Text, 0, u"Invalid input for function", 1},
    {"SineInDegrees", u"sin(90)", Expect::Value, 1},
    {"SineInRadians", u"sin(90)", Expect::Value, std::sin(90.0), {}, 2, true},
    {"Functions", u"abs(-3)+log(100)+ln(1)+cos(0)+tan(45)", Expect::Value, 7},
    {"Max", u"max(1,5,3)", Expect::Value, 5},
    {"Min", u"min(4,2+1,7)", Expect::Value, 3},
    {"MaxWithFractions", u"max(1.5,2)", Expect::Value, 2},
    {"MaxOfTextFails", u"max(\"a\",2)", Expect::Fails},
    {"IfTrueText", u"if(1<2,\"hot\",0)", Expect::Text, 0, u"hot", 0},
    {"IfFalseValue", u"if(3<2,\"hot\",7)", Expect::Value, 7},
    {"IfEqualWithin", u"if(0.1+0.2=0.3,1,0)", Expect::Value, 1},
    {"IfNotEqual", u"if(1!=2,10,20)", Expect::Value, 10},
    {"IfNotEqualWhenEqual", u"if(2!=2,10,20)", Expect::Value, 20},
    {"IfBang", u"if(1!2,10,20)", Expect::Value, 10},
    {"IfLessOrEqual", u"if(2<=2,10,20)", Expect::Value, 10},
    {"IfGreaterOrEqual", u"if(1>=2,10,20)", Expect::Value, 20},
    {"IfErrorInChosenValue", u"if(1<2,1/0,0)", Expect::Text, 0, u"Division by zero", 1},
    {"IfInArithmetic", u"1+if(1>2,1,2)*3", Expect::Value, 7},
    {"TrailingOperatorIgnored", u"2+", Expect::Value, 2},
    {"TrailingCloseIgnored", u"2)", Expect::Value, 2},
    {"Text", u"\"hello\"", Expect::Text, 0, u"hello", 0},
};

// Lets googletest print a case by its name rather than dumping its bytes.
void PrintTo(const EvalCase& c, std::ostream* os) { *os << c.name; }

class EvalTable : public testing::TestWithParam<EvalCase> {};

// Value and Text results need Evaluate to succeed and the matching flags. A failure checks only
// state 1, so its flags and value may be anything.
void CheckBlock(const EvalCase& c, bool ok, const FormulaBlock& b)
{
    switch (c.expect) {
    case Expect::Value:
        EXPECT_TRUE(ok);
        EXPECT_EQ(FRES_NUMERIC, b.flags);
        // The tolerance covers sin(90) in radians and sums such as those in the Functions case.
        EXPECT_NEAR(c.value, b.value, 1e-12);
        EXPECT_EQ(c.state, b.state);
        break;
    case Expect::Text:
        EXPECT_TRUE(ok);
        EXPECT_EQ(FRES_TEXT, b.flags);
        EXPECT_EQ(c.text, b.text);
        EXPECT_EQ(c.state, b.state);
        break;
    case Expect::Fails:
        EXPECT_FALSE(ok);
        EXPECT_EQ(1, b.state);
        break;
    }
}

}  // namespace

// Besides the result, the block must echo the stored text, its user form from ToUserForm, and the
// radians setting as 1 or 0.
TEST_P(EvalTable, StoredForm)
{
    const EvalCase& c = GetParam();
    CFormulaEngine engine(kCommaDecimal);
    engine.SetRadians(c.radians);
    // false marks the input as stored form, so it is parsed as written.
    ASSERT_EQ(0, engine.SetExpression(c.stored, false));
    FormulaBlock b;
    const bool ok = engine.Evaluate(b);
    CheckBlock(c, ok, b);
    EXPECT_EQ(c.stored, b.stored);
    EXPECT_EQ(ToUserForm(c.stored, kCommaDecimal), b.user);
    EXPECT_EQ(c.radians ? 1u : 0u, b.radians);
}

// Round trip: the user-form text must give back the stored form through GetExpression and the
// unchanged user text through GetDisplayText, and then evaluate the same way as the stored form.
TEST_P(EvalTable, UserForm)
{
    const EvalCase& c = GetParam();
    CFormulaEngine engine(kCommaDecimal);
    engine.SetRadians(c.radians);
    const std::u16string user = ToUserForm(c.stored, kCommaDecimal);
    ASSERT_EQ(0, engine.SetExpression(user, true));
    EXPECT_EQ(c.stored, engine.GetExpression());
    EXPECT_EQ(user, engine.GetDisplayText());
    FormulaBlock b;
    CheckBlock(c, engine.Evaluate(b), b);
}

// The test names come from each case's name, so every name must be unique and usable as an
// identifier.
INSTANTIATE_TEST_SUITE_P(Formula, EvalTable, testing::ValuesIn(kEvalCases),
                         [](const testing::TestParamInfo<EvalCase>& i) { return std::string(i.param.name); });

// Outside brackets, "1,5" becomes 1.5 and ";" becomes ",". The comma inside the reference stays,
// so the label reads "a,b".
TEST(FormulaEngine, UserFormWithRegionalSeparatorsIsStoredWithPointAndComma)
{
    CFormulaEngine engine(kCommaDecimal);
    ASSERT_EQ(0, engine.SetExpression(u"max(1,5;2)+[ana.a,b.val]", true));
    EXPECT_EQ(u"max(1.5,2)+[ana.a,b.val]", engine.GetExpression());
    EXPECT_EQ(u"max(1,5;2)+[ana.a,b.val]", engine.GetDisplayText());
    ASSERT_EQ(1u, engine.References().size());
    EXPECT_EQ(u"a,b", engine.References()[0]->refName);
}

// A refused expression returns its error code and keeps its text. It drops the reference tokens
// the earlier successful parse made, and a later Evaluate fails with state 1.
TEST(FormulaEngine, ParseFailureKeepsFormsAndDropsTokens)
{
    CFormulaEngine engine;
    ASSERT_EQ(0, engine.SetExpression(u"[ana.Sp1.val]", false));
    ASSERT_EQ(1u, engine.References().size());
    EXPECT_EQ(QERR_BAD_REFERENCE, engine.SetExpression(u"[ana.Sp1]+1", false));
    EXPECT_EQ(QERR_BAD_REFERENCE, engine.ErrorCode());
    EXPECT_EQ(u"[ana.Sp1]+1", engine.GetExpression());
    EXPECT_TRUE(engine.References().empty());
    FormulaBlock b;
    EXPECT_FALSE(engine.Evaluate(b));
    EXPECT_EQ(1, b.state);
}

// Flags that earlier work left raised are not this formula's errors.
TEST(FormulaEngine, StaleFloatingPointFlagsDoNotFailArithmetic)
{
    CFormulaEngine engine;
    ASSERT_EQ(0, engine.SetExpression(u"1+2*3-4/2", false));
    // Each exception flag is raised before Evaluate. The engine must still report a plain numeric
    // 5, since 1+6-2 = 5.
    for (const int flag : {FE_DIVBYZERO, FE_OVERFLOW, FE_UNDERFLOW, FE_INVALID}) {
        std::feraiseexcept(flag);
        FormulaBlock b;
        EXPECT_TRUE(engine.Evaluate(b));
        EXPECT_EQ(FRES_NUMERIC, b.flags) << "flag " << flag;
        EXPECT_EQ(5.0, b.value);
    }
    // Clears the flags this loop raised so that later tests do not start with them set.
    std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(FormulaEngine, ReferenceValuesAndStates)
{
    CFormulaEngine engine;
    ASSERT_EQ(0, engine.SetExpression(u"[ana.Sp1.max]+[ana.Sp2.max]", false));
    auto refs = engine.References();
    ASSERT_EQ(2u, refs.size());
    FormulaBlock b;

    // Two operands in state 2 give a sum in state 2, here 10+5 = 15.
    refs[0]->value = {10.0, 2, 0};
    refs[1]->value = {5.0, 2, 0};
    EXPECT_TRUE(engine.Evaluate(b));
    EXPECT_EQ(15.0, b.value);
    EXPECT_EQ(2, b.state);

    // An uncertain operand makes the sum uncertain, whichever side it is on.
    refs[1]->value = {5.0, 5, 0};
    EXPECT_TRUE(engine.Evaluate(b));
    EXPECT_EQ(3, b.state);

    // An operand without a value (state 0 or 1) gives no result.
    for (const std::int32_t missing : {0, 1}) {
        refs[1]->value = {5.0, missing, 0};
        EXPECT_FALSE(engine.Evaluate(b));
        EXPECT_EQ(1, b.state);
        EXPECT_EQ(FRES_NUMERIC, b.flags);
        EXPECT_EQ(0.0, b.value);
    }
}

// In min and max, a first argument without a value fails the whole call, while a later one is
// skipped.
TEST(FormulaEngine, MinMaxArgumentsWithoutValue)
{
    CFormulaEngine engine;
    FormulaBlock b;
    // A first argument without a value fails the whole call.
    ASSERT_EQ(0, engine.SetExpression(u"min([ana.Sp1.val],2)", false));
    engine.References()[0]->value = {1.0, 1, 0};
    EXPECT_FALSE(engine.Evaluate(b));
    EXPECT_EQ(1, b.state);
    // A later one is passed over.
    ASSERT_EQ(0, engine.SetExpression(u"max(1,[ana.Sp1.val])", false));
    engine.References()[0]->value = {9.0, 1, 0};
    EXPECT_TRUE(engine.Evaluate(b));
    EXPECT_EQ(1.0, b.value);
    // Once the argument has state 4, its 9 wins the max and the result takes state 4.
    engine.References()[0]->value = {9.0, 4, 0};
    EXPECT_TRUE(engine.Evaluate(b));
    EXPECT_EQ(9.0, b.value);
    EXPECT_EQ(4, b.state);
}

// A comparison with a missing value does not pick a branch.
TEST(FormulaEngine, IfOverAMissingValueGivesNoResult)
{
    CFormulaEngine engine;
    ASSERT_EQ(0, engine.SetExpression(u"if([ana.Sp1.val]<5,1,2)", false));
    engine.References()[0]->value = {0.0, 1, 0};
    FormulaBlock b;
    EXPECT_FALSE(engine.Evaluate(b));
    EXPECT_EQ(1, b.state);

    // A missing value in the chosen branch fails the formula just as it does in the comparison.
    ASSERT_EQ(0, engine.SetExpression(u"1+if(1<5,[ana.Sp1.val],2)", false));
    engine.References()[0]->value = {0.0, 1, 0};
    EXPECT_FALSE(engine.Evaluate(b));
    EXPECT_EQ(1, b.state);
}

// A reference marked as a text operand yields its text as the result.
TEST(FormulaEngine, TextOperands)
{
    CFormulaEngine engine;
    FormulaBlock b;
    ASSERT_EQ(0, engine.SetExpression(u"[txt.Note.val]", false));
    FormulaToken* note = engine.References()[0];
    note->textOperand = true;
    note->text = u"north wall";
    EXPECT_TRUE(engine.Evaluate(b));
    EXPECT_EQ(FRES_TEXT, b.flags);
    EXPECT_EQ(u"north wall", b.text);

    // A text where a number belongs gives nothing at all.
    ASSERT_EQ(0, engine.SetExpression(u"1+[txt.Note.val]", false));
    note = engine.References()[0];
    note->textOperand = true;
    note->text = u"north wall";
    // Text used in arithmetic gives flags 0 and state 0, which differs from a missing value's
    // state 1.
    EXPECT_FALSE(engine.Evaluate(b));
    EXPECT_EQ(0u, b.flags);
    EXPECT_EQ(0, b.state);
}

// The "=0x..." suffix sets b.colour and adds FRES_COLOUR to the result kind's flag.
TEST(FormulaEngine, ColourSuffixes)
{
    CFormulaEngine engine;
    FormulaBlock b;
    ASSERT_EQ(0, engine.SetExpression(u"5=0xFF", false));
    EXPECT_TRUE(engine.Evaluate(b));
    EXPECT_EQ(FRES_NUMERIC | FRES_COLOUR, b.flags);
    EXPECT_EQ(0xFFu, b.colour);
    EXPECT_EQ(5.0, b.value);

    // The chosen branch passes its colour on.
    ASSERT_EQ(0, engine.SetExpression(u"if(1<2,\"hot\"=0x0000FF,\"cold\"=0xFF0000)", false));
    EXPECT_TRUE(engine.Evaluate(b));
    EXPECT_EQ(FRES_TEXT | FRES_COLOUR, b.flags);
    EXPECT_EQ(u"hot", b.text);
    EXPECT_EQ(0x0000FFu, b.colour);

    // max passes on the colour of the argument it picks: 3 wins, so 0x33 comes with it.
    ASSERT_EQ(0, engine.SetExpression(u"max(1=0x11,3=0x33,2=0x22)", false));
    EXPECT_TRUE(engine.Evaluate(b));
    EXPECT_EQ(3.0, b.value);
    EXPECT_EQ(0x33u, b.colour);
}

// Evaluate overwrites colour and value even for an error result. Only the caller's precision
// survives.
TEST(FormulaEngine, EvaluationKeepsOnlyThePrecision)
{
    CFormulaEngine engine;
    ASSERT_EQ(0, engine.SetExpression(u"1/0", false));
    FormulaBlock b;
    b.precision = 3;
    b.colour = 0x123456;
    b.value = 99;
    EXPECT_TRUE(engine.Evaluate(b));
    EXPECT_EQ(3, b.precision);
    EXPECT_EQ(0u, b.colour);
    EXPECT_EQ(0.0, b.value);
    EXPECT_EQ(u"Division by zero", b.text);
}

// Only whole label parts equal to "Sp1" are renamed, so Sp10 stays. The CR/LF is dropped from the
// new name, and the display text is rebuilt with ",5" and ";".
TEST(FormulaEngine, RenameLabelRewritesNamePartsOnly)
{
    CFormulaEngine engine(kCommaDecimal);
    ASSERT_EQ(0, engine.SetExpression(u"[ana.Sp1.max]+[ana.Sp10.max]*1.5+max([ana.Sp1.min],2)", false));
    engine.RenameLabel(u"Sp1", u"Hot\r\nspot");
    EXPECT_EQ(u"[ana.Hotspot.max]+[ana.Sp10.max]*1.5+max([ana.Hotspot.min],2)", engine.GetExpression());
    EXPECT_EQ(u"[ana.Hotspot.max]+[ana.Sp10.max]*1,5+max([ana.Hotspot.min];2)", engine.GetDisplayText());
    const auto refs = engine.References();
    ASSERT_EQ(3u, refs.size());
    EXPECT_EQ(u"Hotspot", refs[0]->refName);
    EXPECT_EQ(u"Sp10", refs[1]->refName);
    EXPECT_EQ(u"Hotspot", refs[2]->refName);

    // Names with dots of their own.
    ASSERT_EQ(0, engine.SetExpression(u"[ana.a.b.val]+[ana.a.val]", false));
    engine.RenameLabel(u"a.b", u"c");
    EXPECT_EQ(u"[ana.c.val]+[ana.a.val]", engine.GetExpression());
}

// 12 reference characters plus 243 digits make 255. Renaming "a" to "abcdef" adds 5, and the
// stored form is cut back to 255.
TEST(FormulaEngine, RenameCutsTheStoredFormTo255)
{
    CFormulaEngine engine;
    const std::u16string text = u"[ana.a.val]+" + std::u16string(243, u'1');
    ASSERT_EQ(255u, text.size());
    ASSERT_EQ(0, engine.SetExpression(text, false));
    engine.RenameLabel(u"a", u"abcdef");
    EXPECT_EQ(255u, engine.GetExpression().size());
    EXPECT_EQ(u"[ana.abcdef.val]+", engine.GetExpression().substr(0, 17));
}

// The block as the analysis data record carries it, field by field.
TEST(FormulaBlock, ByteLayout)
{
    FormulaBlock b;
    b.stored = u"1.5";
    b.user = u"1,5";
    b.value = 2.5;  // 0x4004000000000000
    b.state = 3;
    b.precision = 2;
    b.text = u"ok";
    b.flags = 0x5;
    b.radians = 1;
    b.colour = 0x00112233;
    const auto bytes = b.Encode();
    ASSERT_EQ(1184u, bytes.size());
    const std::uint8_t stored[] = {'1', 0, '.', 0, '5', 0, 0, 0};
    const std::uint8_t user[] = {'1', 0, ',', 0, '5', 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(stored), std::end(stored), bytes.begin()));
    EXPECT_TRUE(std::equal(std::begin(user), std::end(user), bytes.begin() + 512));
    const std::uint8_t tail[] = {
        0, 0, 0, 0, 0, 0, 0x04, 0x40,  // 1024 value
        3, 0, 0, 0,                    // 1032 state
        2, 0, 0, 0,                    // 1036 precision and two bytes
        'o', 0, 'k', 0, 0, 0,          // 1040 text
    };
    EXPECT_TRUE(std::equal(std::begin(tail), std::end(tail), bytes.begin() + 1024));
    const std::uint8_t words[] = {
        5, 0, 0, 0,              // 1168 flags
        1, 0, 0, 0,              // 1172 radians
        0x33, 0x22, 0x11, 0x00,  // 1176 colour
        0, 0, 0, 0,              // 1180 not written
    };
    EXPECT_TRUE(std::equal(std::begin(words), std::end(words), bytes.begin() + 1168));

    FormulaBlock back;
    ASSERT_TRUE(FormulaBlock::Decode(bytes, back));
    EXPECT_EQ(b, back);
    // One byte short of the full size, Decode refuses the input.
    EXPECT_FALSE(FormulaBlock::Decode(std::span(bytes).first(1183), back));
}
