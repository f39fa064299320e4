/*
 * Tests the formula parser. ParseFormula reads stored text into a FormulaExpr of postfix tokens
 * and returns 0 or an error code. ParseExpression takes user-form text and reports both the error
 * code and the stored text. One table of accept and refuse cases runs through both entry points.
 * Other tests check postfix order, the parts and member bits of references, if comparison codes,
 * colour suffixes on text, conversion between the two forms, ParseDecimal and the member keyword
 * table.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "QelError.h"
#include "formula/FormulaSyntax.h"

using namespace qel::formula;

namespace {

// User form writes "," as the decimal mark and ";" between arguments.
constexpr FormulaSeparators kCommaDecimal{u',', u';'};

// error is 0 for text that must be accepted, and otherwise the exact code the parser must return.
struct AcceptCase {
    const char* name;
    std::u16string stored;
    std::int32_t error;
};

// What the parser accepts and the code of what it refuses, for the stored form.
const AcceptCase kAcceptCases[] = {
    {"Empty", u"", 9},
    {"OnlyBlanks", u"   ", 40},
    {"Number", u"42", 0},
    {"LeadingPoint", u".5", 0},
    {"TrailingPoint", u"5.", 0},
    {"LonePoint", u".", 45},
    {"SecondPoint", u"1.2.3", 45},
    {"SignedNumber", u"- 2", 0},
    {"SignBeforeReference", u"-[ana.Sp1.val]", 43},
    {"SignBeforeParenthesis", u"-(1)", 43},
    {"SignAtEnd", u"2*-", 40},
    {"LoneSign", u"+", 40},
    {"Letter", u"abc", 43},
    {"ExponentNotation", u"2e5", 43},
    {"TwoNumbers", u"2 3", 43},
    {"TrailingOperator", u"2+", 0},
    {"TrailingClose", u"2)", 0},
    {"UnclosedParenthesis", u"(1+2", 40},
    {"OpenAtEnd", u"1+(", 40},
    {"EmptyParentheses", u"()", 40},
    {"CloseWhereOperandBelongs", u"1+)", 40},
    {"ImplicitMultiply", u"2(3+4)", 0},
    {"FunctionNameWithoutParenthesis", u"abs+3", 43},
    {"FunctionCaseInsensitive", u"ABS(-3)", 0},
    {"FunctionBlankBeforeParenthesis", u"sin (30)", 0},
    {"FunctionEmptyArgument", u"abs()", 40},
    {"Reference", u"[ana.Sp1.max]", 0},
    {"ReferenceKindInCapitals", u"[ANA.Sp1.max]", 0},
    {"ReferenceMemberInCapitals", u"[ana.Sp1.MAX]", 47},
    {"ReferenceWithoutMember", u"[ana.Sp1]", 47},
    {"ReferenceMemberNone", u"[ana.Sp1.none]", 47},
    {"ReferenceMemberQuestionMark", u"[ana.Sp1.?]", 0},
    {"ReferenceUnknownKind", u"[xyz.Sp1.max]", 76},
    {"ReferenceEmptyKind", u"[.Sp1.max]", 47},
    {"ReferenceBracketInKind", u"[a[na.Sp1.max]", 47},
    {"ReferenceUnclosed", u"[ana.Sp1.max", 40},
    {"ReferenceTailOf64", u"[ana." + std::u16string(60, u'n') + u".val]", 0},
    // The longest label with the longest member keyword.
    {"ReferenceTailOf74", u"[ana." + std::u16string(64, u'n') + u".eo_transm]", 0},
    {"ReferenceTailOf75", u"[ana." + std::u16string(65, u'n') + u".eo_transm]", 46},
    {"ReferenceKindOf64", u"[" + std::u16string(64, u'k') + u".n.val]", 46},
    {"MaxList", u"max(1,5,3)", 0},
    {"MaxEmptyLastArgument", u"max(1,)", 40},
    {"MaxUnclosed", u"max(1,2", 40},
    {"MaxFailingArgument", u"min(1,x)", 40},
    {"MaxArgumentWithBracketedComma", u"max([ana.a,b.val],2)", 0},
    {"If", u"if(1<2,3,4)", 0},
    {"IfNotEqual", u"if(1!=2,3,4)", 0},
    {"IfDoubleEquals", u"if(1==2,3,4)", 40},
    {"IfWithoutComparison", u"if(1,3,4)", 40},
    {"IfMissingValue", u"if(1<2,3)", 40},
    {"IfExtraValue", u"if(1<2,3,4,5)", 40},
    {"IfTextValue", u"if(1<2,\"hot\",0)", 0},
    {"IfTextValueAfterBlank", u"if(1<2, \"hot\",0)", 40},
    {"Text", u"\"hello\"", 0},
    {"TextUnclosed", u"\"hello", 40},
    {"TextOf63", u"\"" + std::u16string(63, u't') + u"\"", 0},
    {"TextOf64", u"\"" + std::u16string(64, u't') + u"\"", 40},
    {"TextAfterBlank", u" \"hello\"", 43},
    {"ColourSuffix", u"5=0xFF", 0},
    {"ColourSuffixWithoutDigits", u"5=0x", 43},
    {"EqualsWithoutColour", u"5=3", 43},
    {"Exactly255", u"1" + std::u16string(252, u' ') + u"+1", 0},
    {"Exactly256", u"1" + std::u16string(253, u' ') + u"+1", 40},
};

void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.name; }

class AcceptTable : public testing::TestWithParam<AcceptCase> {};

}  // namespace

// A refused expression must leave the postfix empty, so no tokens from a partial parse remain.
TEST_P(AcceptTable, StoredFormParsesAsExpected)
{
    FormulaExpr e;
    EXPECT_EQ(GetParam().error, ParseFormula(GetParam().stored, e));
    if (GetParam().error != 0) {
        EXPECT_TRUE(e.postfix.empty());
    }
}

// The same decision for the text as the user writes it with "," and ";" as separators.
TEST_P(AcceptTable, UserFormParsesAsTheStoredForm)
{
    // Converting first means each case is also checked against the user's separators, and the
    // decision must be the same.
    const std::u16string user = ToUserForm(GetParam().stored, kCommaDecimal);
    const FormulaParse p = ParseExpression(user, true, kCommaDecimal);
    EXPECT_EQ(GetParam().error, p.error);
    // Longer input, such as the Exactly256 case, is refused, so its stored text is not compared.
    if (GetParam().stored.size() <= kMaxExpressionChars) {
        EXPECT_EQ(GetParam().stored, p.stored);
    }
}

INSTANTIATE_TEST_SUITE_P(Formula, AcceptTable, testing::ValuesIn(kAcceptCases),
                         [](const testing::TestParamInfo<AcceptCase>& i) { return std::string(i.param.name); });

// The expected order 2 3 * 2 ^ 1 + is ((2*3)^2)+1.
TEST(FormulaSyntax, PostfixKeepsTheWrittenPrecedence)
{
    // "^" binds as "*" does, from the left: 2*3^2 is (2*3)^2.
    FormulaExpr e;
    ASSERT_EQ(0, ParseFormula(u"2*3^2+1", e));
    std::vector<std::uint32_t> kinds;
    for (const FormulaToken& t : e.postfix) kinds.push_back(t.kind);
    EXPECT_EQ((std::vector<std::uint32_t>{FTK_OPERAND, FTK_OPERAND, FTK_MUL, FTK_OPERAND, FTK_POW, FTK_OPERAND,
                                          FTK_PLUS}),
              kinds);
}

// The object kind matches without regard to case. The label may hold dots, since only the last dot
// separates off the member. Each member keyword maps to its bit, as with min giving 0x4.
TEST(FormulaSyntax, ReferencePartsAndBits)
{
    FormulaExpr e;
    ASSERT_EQ(0, ParseFormula(u"[ANA.Sp.1.min]+[ir.image.fov]+[fo.x.?]", e));
    const std::vector<FormulaToken*> refs = CollectReferences(e);
    ASSERT_EQ(3u, refs.size());
    EXPECT_EQ(FOBJ_ANA, refs[0]->objKind);
    EXPECT_EQ(u"Sp.1", refs[0]->refName);  // the last dot separates the member
    EXPECT_EQ(u"min", refs[0]->memberName);
    EXPECT_EQ(0x4u, refs[0]->memberBit);
    EXPECT_EQ(FOBJ_IR, refs[1]->objKind);
    EXPECT_EQ(0x1000000u, refs[1]->memberBit);
    EXPECT_EQ(FOBJ_FO, refs[2]->objKind);
    EXPECT_EQ(0x2000000u, refs[2]->memberBit);
}

// An if or max call becomes one postfix token, yet its nested references are still collected, in
// the order they are written.
TEST(FormulaSyntax, ReferencesInsideArgumentsInTextOrder)
{
    FormulaExpr e;
    ASSERT_EQ(0, ParseFormula(u"if([ana.Sp1.max]<[ana.Sp2.max],[ana.Sp1.avg],0)+max(1,[txt.Note.val])", e));
    const std::vector<FormulaToken*> refs = CollectReferences(e);
    ASSERT_EQ(4u, refs.size());
    EXPECT_EQ(u"Sp1", refs[0]->refName);
    EXPECT_EQ(u"max", refs[0]->memberName);
    EXPECT_EQ(u"Sp2", refs[1]->refName);
    EXPECT_EQ(u"Sp1", refs[2]->refName);
    EXPECT_EQ(u"avg", refs[2]->memberName);
    EXPECT_EQ(FOBJ_TXT, refs[3]->objKind);
}

// Each if form parses to a single token that holds the comparison code and four argument entries.
// Both "!" and "!=" mean not equal.
TEST(FormulaSyntax, IfComparisonCodes)
{
    const struct {
        std::u16string text;
        std::int32_t code;
    } cases[] = {
        {u"if(1=2,0,1)", FCMP_EQ},  {u"if(1!2,0,1)", FCMP_NE},  {u"if(1!=2,0,1)", FCMP_NE},
        {u"if(1<2,0,1)", FCMP_LT},  {u"if(1<=2,0,1)", FCMP_LE}, {u"if(1>2,0,1)", FCMP_GT},
        {u"if(1>=2,0,1)", FCMP_GE},
    };
    for (const auto& c : cases) {
        FormulaExpr e;
        ASSERT_EQ(0, ParseFormula(c.text, e));
        ASSERT_EQ(1u, e.postfix.size());
        EXPECT_EQ(c.code, e.postfix[0].comparison);
        EXPECT_EQ(4u, e.postfix[0].args.size());
    }
}

// A colour suffix on a text constant is kept, and the characters after the hex digits are ignored.
TEST(FormulaSyntax, TextConstantWithColourAndIgnoredTail)
{
    FormulaExpr e;
    ASSERT_EQ(0, ParseFormula(u"\"warm\"=0x00FF00FFxyz", e));
    ASSERT_EQ(1u, e.postfix.size());
    EXPECT_EQ(FTK_TEXT, e.postfix[0].kind);
    EXPECT_EQ(u"warm", e.postfix[0].text);
    EXPECT_TRUE(e.hasColour);
    EXPECT_EQ(0x00FF00FFu, e.colour);

    // The FormulaExpr is reused here, and parsing again clears hasColour. Text after the closing
    // quote is dropped.
    ASSERT_EQ(0, ParseFormula(u"\"cold\" and more", e));
    EXPECT_FALSE(e.hasColour);
    EXPECT_EQ(u"cold", e.postfix[0].text);
}

// Brackets shield their content in both directions, so a comma inside a reference is never
// converted.
TEST(FormulaSyntax, FormsConvertOutsideBracketsOnly)
{
    EXPECT_EQ(u"max(1.5,2)", ToStoredForm(u"max(1,5;2)", kCommaDecimal));
    EXPECT_EQ(u"max(1,5;2)", ToUserForm(u"max(1.5,2)", kCommaDecimal));
    EXPECT_EQ(u"[ana.a,b.val]+1.5", ToStoredForm(u"[ana.a,b.val]+1,5", kCommaDecimal));
    EXPECT_EQ(u"[ana.a,b.val]+1,5", ToUserForm(u"[ana.a,b.val]+1.5", kCommaDecimal));
    // An unclosed bracket keeps the rest as it stands.
    EXPECT_EQ(u"1.5+[ana.x,1", ToStoredForm(u"1,5+[ana.x,1", kCommaDecimal));
    // The decimal separator wins when both are the same character.
    EXPECT_EQ(u"1.5", ToStoredForm(u"1,5", FormulaSeparators{u',', u','}));
}

// Numbers are written with "." whatever the process locale says.
TEST(FormulaSyntax, DecimalNumbers)
{
    // A leading or trailing point is accepted. On any refusal, v keeps its earlier value, -99
    // here.
    double v = 0;
    EXPECT_TRUE(ParseDecimal(u"12.25", v));
    EXPECT_EQ(12.25, v);
    EXPECT_TRUE(ParseDecimal(u".5", v));
    EXPECT_EQ(0.5, v);
    EXPECT_TRUE(ParseDecimal(u"7.", v));
    EXPECT_EQ(7.0, v);
    for (const std::u16string_view bad : {u"", u".", u"12,25", u"1.2.3", u"-1", u"1e5", u" 1"}) {
        v = -99;
        EXPECT_FALSE(ParseDecimal(bad, v));
        EXPECT_EQ(-99, v);
    }
}

// Indexes 0 to 31 have names and 32 gives an empty string. FormulaVarBit matches case-sensitively,
// so "Val" gives 0, and "none" also has no bit.
TEST(FormulaSyntax, KeywordTable)
{
    EXPECT_EQ(u"none", FormulaVarName(0));
    EXPECT_EQ(u"fov", FormulaVarName(25));
    EXPECT_EQ(u"?", FormulaVarName(31));
    EXPECT_EQ(u"", FormulaVarName(32));
    EXPECT_EQ(0x1u, FormulaVarBit(u"val"));
    EXPECT_EQ(0x1000u, FormulaVarBit(u"eo_temp"));
    EXPECT_EQ(0x800000u, FormulaVarBit(u"y2"));
    EXPECT_EQ(0u, FormulaVarBit(u"none"));
    EXPECT_EQ(0u, FormulaVarBit(u"Val"));
}
