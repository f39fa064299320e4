// The dialogs' formula checker: what it accepts, the references it reads, the two forms
// under the user's separators, and that it agrees with the SDK's engine on every text.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "FormulaParser.h"
#include "FormulaTestSupport.h"
#include "formula/FormulaEngine.h"
#include "win/text.h"

namespace {

namespace fx = qel::formula;

using dlgtest::SetSeparators;

struct Ref {
    std::int32_t kind;
    std::string object;
    std::string member;
    std::uint32_t bit;
};

TEST(FormulaParserTest, CodesAndReferencesOfTheUserForm)
{
    SetSeparators(".", ";");
    struct Case {
        std::string text;
        long code;
        std::vector<Ref> refs;
    };
    const std::string long255 = "1" + std::string(252, ' ') + "+1";
    const Case cases[] = {
        {"[ana.Sp1.max]", 0, {{1, "Sp1", "max", 0x8}}},
        {"[ANA.Sp1.max]", 0, {{1, "Sp1", "max", 0x8}}},
        {"[ana.Sp1.MAX]", 47, {}},
        {"[ana.Sp1]", 47, {}},
        {"[pic.Sp1.max]", 76, {}},
        {"[ana.Sp.1.min]", 0, {{1, "Sp.1", "min", 0x4}}},
        {"if([ana.Sp1.max]>[ana.Sp2.max];[ana.Sp1.avg];0)",
         0,
         {{1, "Sp1", "max", 0x8}, {1, "Sp2", "max", 0x8}, {1, "Sp1", "avg", 0x10}}},
        {"max(1;)", 40, {}},
        {"(1+2", 40, {}},
        {"2+", 0, {}},
        {"abs+3", 43, {}},
        {long255, 0, {}},
        {long255 + " ", 40, {}},
        {"", 9, {}},
        {"\"hot\"=0x00FF00FF", 0, {}},
        // Object names keep their 8-bit characters.
        {"[iso.Iso \xB0" "C.temp]+[txt.Caf\xE9.val]", 0, {{4, "Iso \xB0" "C", "temp", 0x2}, {5, "Caf\xE9", "val", 0x1}}},
        {"[ir.image.fov]*2", 0, {{2, "image", "fov", 0x1000000}}},
        {"if(1!=2;3;4)", 0, {}},
        {"if(1==2;3;4)", 40, {}},
        // Every label a user may give can be referred to, with any member.
        {"[fo." + std::string(64, 'L') + ".eo_transm]", 0, {{3, std::string(64, 'L'), "eo_transm", 0x2000}}},
        {"[fo." + std::string(65, 'L') + ".eo_transm]", 46, {}},
    };
    CFormulaParser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.code, parser.SetExpression(c.text, true));
        EXPECT_EQ(c.code, parser.ErrorCode());
        ASSERT_EQ(c.refs.size(), parser.References().size());
        for (size_t i = 0; i < c.refs.size(); ++i) {
            const CFormulaParser::Reference& r = parser.References()[i];
            EXPECT_EQ(c.refs[i].kind, r.kind);
            EXPECT_EQ(c.refs[i].object, r.objectName);
            EXPECT_EQ(c.refs[i].member, r.memberName);
            EXPECT_EQ(c.refs[i].bit, r.memberBit);
        }
    }
    EXPECT_EQ(9, parser.SetExpression(static_cast<const char*>(nullptr), true));

    // "!=" compares for inequality, as "!" does.
    ASSERT_EQ(0, parser.SetExpression(std::string_view("if(1!=2;3;4)"), true));
    ASSERT_EQ(1u, parser.Postfix().postfix.size());
    EXPECT_EQ(qel::formula::FCMP_NE, parser.Postfix().postfix[0].comparison);

    ASSERT_EQ(0, parser.SetExpression(std::string_view("\"hot\"=0x00FF00FF"), true));
    EXPECT_TRUE(parser.HasColour());
    EXPECT_EQ(0x00FF00FFu, parser.Colour());
    // A refused text leaves no references or colour behind from the one before.
    ASSERT_EQ(0, parser.SetExpression(std::string_view("[ana.Sp1.max]=0x12"), true));
    EXPECT_EQ(47, parser.SetExpression(std::string_view("[ana.Sp1]"), true));
    EXPECT_TRUE(parser.References().empty());
    EXPECT_FALSE(parser.HasColour());
}

TEST(FormulaParserTest, CommaDecimalSeparator)
{
    SetSeparators(",", ";");
    CFormulaParser parser;
    ASSERT_EQ(0, parser.SetExpression(std::string_view("max(1,5;2)"), true));
    EXPECT_EQ("max(1.5,2)", parser.StoredForm());
    EXPECT_EQ("max(1,5;2)", parser.UserForm());
    // The stored form is read as it stands and shown with the user's separators.
    ASSERT_EQ(0, parser.SetExpression(std::string_view("[ana.a,b.val]+1.5"), false));
    EXPECT_EQ("[ana.a,b.val]+1,5", parser.UserForm());
    ASSERT_EQ(1u, parser.References().size());
    EXPECT_EQ("a,b", parser.References()[0].objectName);

    struct Case {
        const char* text;
        const char* stored;
    };
    const Case cases[] = {
        {"max(1,5;2)", "max(1.5,2)"},
        {"[ana.a,b.val]+1,5", "[ana.a,b.val]+1.5"},
        {"1,5+[ana.x,1", "1.5+[ana.x,1"},  // an unclosed bracket keeps the rest
        {"if(1<2;\"a,b\";0)", "if(1<2,\"a.b\",0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string s = c.text;
        ToStoredForm(s);
        EXPECT_EQ(c.stored, s);
        std::vector<char> buffer(c.text, c.text + std::strlen(c.text) + 1);
        ToStoredForm(buffer.data());
        EXPECT_STREQ(c.stored, buffer.data());
    }
    std::string back = "max(1.5,2)";
    ToUserForm(back);
    EXPECT_EQ("max(1,5;2)", back);
    ToStoredForm(static_cast<char*>(nullptr));  // left alone
    ToUserForm(static_cast<char*>(nullptr));
}

TEST(FormulaParserTest, SameSeparatorForBothBecomesThePoint)
{
    SetSeparators(",", ",");
    std::string s = "max(1,5,2)";
    ToStoredForm(s);
    EXPECT_EQ("max(1.5.2)", s);
}

// ---- the checker and the engine agree --------------------------------------------------

// Both read the same 8-bit text: the checker as typed, the engine as the SDK receives it
// (converted from the ANSI code page). They must give the same code, the same stored form
// and the same references.
void ExpectSameVerdict(CFormulaParser& checker, fx::CFormulaEngine& engine, const std::string& text)
{
    const long code = checker.SetExpression(text, true);
    const std::int32_t engineCode = engine.SetExpression(win::AnsiToWide(text), true);
    ASSERT_EQ(engineCode, code) << "text: " << text;
    if (code != 0) return;
    EXPECT_EQ(win::WideToAnsi(engine.GetExpression()), checker.StoredForm()) << text;
    const auto engineRefs = engine.References();
    ASSERT_EQ(engineRefs.size(), checker.References().size()) << text;
    for (size_t i = 0; i < engineRefs.size(); ++i) {
        EXPECT_EQ(engineRefs[i]->objKind, checker.References()[i].kind) << text;
        EXPECT_EQ(win::WideToAnsi(engineRefs[i]->refName), checker.References()[i].objectName) << text;
        EXPECT_EQ(engineRefs[i]->memberBit, checker.References()[i].memberBit) << text;
    }
    EXPECT_EQ(engine.HasColour(), checker.HasColour()) << text;
    EXPECT_EQ(engine.Colour(), checker.Colour()) << text;
}

// Texts where a hand-written checker and the engine would most easily part ways.
const char* const kTrickyTexts[] = {
    "", " ", "\t", "1", ".5", "5.", ".", "1.2.3", "- 2", "-[ana.Sp1.val]", "-(1)", "2*-", "+", "abc", "2e5",
    "2 3", "2+", "2)", "(1+2", "1+(", "()", "1+)", "2(3+4)", "abs+3", "ABS(-3)", "sin (30)", "abs()",
    "log(10)+ln(2)", "LN (2)", "lo g(2)", "[ana.Sp1.max]", "[ANA.Sp1.max]", "[ana.Sp1.MAX]", "[ana.Sp1]",
    "[ana.Sp1.none]", "[ana.Sp1.?]", "[xyz.Sp1.max]", "[.Sp1.max]", "[a[na.Sp1.max]", "[ana.Sp1.max",
    "[ana.]", "[ana..val]", "[ana.x.val]]", "[[ana.x.val]", "max(1;5;3)", "max(1;)", "max(;1)", "max(1;2",
    "min(1;x)", "max([ana.a;b.val];2)", "max(max(1;2);min(3;4))", "max(1;(2;3))", "if(1<2;3;4)",
    "if(1!=2;3;4)", "if(1!2;3;4)", "if(1==2;3;4)", "if(1<=2;3;4)", "if(1>=2;3;4)", "if(1=>2;3;4)",
    "if(1<>2;3;4)", "if(1;3;4)", "if(1<2;3)", "if(1<2;3;4;5)", "if(1<2;\"hot\";0)", "if(1<2; \"hot\";0)",
    "if([ana.a<b.val]<1;2;3)", "if(\"a<b\"<1;2;3)", "if((1<2);3;4)", "if(1<(2;3);4;5)", "\"hello\"",
    "\"hello", "\"\"", " \"hello\"", "\"warm\"=0x00FF00FFxyz", "5=0xFF", "5=0x", "5=3", "5=0X1g",
    "5 =0x1", "1,5", "1;5", "1\xA0+2", "1\x85+2", "[ana.\x80\x81\x8D\xFF.val]", "[ana.Temp\xB0.max]",
    "\xE9", "1+\"x\"", "if(1<2;3;4)+1", "if (1<2;3;4)", "max (1;2)", "(((((1)))))", "((1)", "1))",
    "[iso.Iso 1.min]", "[fo.Formula 1.val]", "[txt.Note.val]", "[ir.image.avg]", "[ir.image.fov]",
    "2^3^2", "2*3^2+1", "1/0", "--1", "+-1", "-+1", "1-+2", "1--2", "1 - - 2",
};

TEST(FormulaParserTest, AgreesWithTheEngineOnTrickyTexts)
{
    SetSeparators(",", ";");
    CFormulaParser checker;
    fx::CFormulaEngine engine(UserFormulaSeparators());
    for (const char* text : kTrickyTexts) ExpectSameVerdict(checker, engine, text);
    // The limits, from both sides.
    const std::string reference = "[ana." + std::string(60, 'n') + ".val]";
    const std::vector<std::string> limits = {
        "1" + std::string(252, ' ') + "+1",
        "1" + std::string(253, ' ') + "+1",
        reference,
        "[ana." + std::string(61, 'n') + ".val]",
        "[fo." + std::string(64, 'n') + ".eo_transm]",
        "[fo." + std::string(65, 'n') + ".eo_transm]",
        "[" + std::string(63, 'k') + ".n.val]",
        "[" + std::string(64, 'k') + ".n.val]",
        "\"" + std::string(63, 't') + "\"",
        "\"" + std::string(64, 't') + "\"",
        std::string(250, '1'),
        std::string(120, '1') + "," + std::string(120, '1'),
    };
    for (const std::string& text : limits) ExpectSameVerdict(checker, engine, text);
}

// Texts put together from pieces of the grammar (and some that are no part of it), with a
// fixed seed so a failure can be replayed.
TEST(FormulaParserTest, AgreesWithTheEngineOnGeneratedTexts)
{
    SetSeparators(",", ";");
    const char* const pieces[] = {
        "1", "23", ",5", "0,", ",", ";", "+", "-", "*", "/", "^", "(", ")", " ", "\t", "abs(", "sin(", "ln",
        "log (", "if(", "max(", "min(", "<", ">", "=", "!", "<=", "!=", "[ana.Sp1.max]", "[ir.image.avg]",
        "[iso.Iso,1.min]", "[txt.x.val]", "[fo.F1.val", "[ana.Sp1]", "[bad.x.val]", "]", "[", "\"hi\"", "\"",
        "=0xFF", "=0x", "e", "x", "\xB0", "\xE9", "\xA0", "\x80",
    };
    std::mt19937 random(20261214);
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 12);
    CFormulaParser checker;
    fx::CFormulaEngine engine(UserFormulaSeparators());
    int accepted = 0;
    for (int n = 0; n < 6000; ++n) {
        std::string text;
        for (int k = length(random); k > 0; --k) text += pieces[pick(random)];
        ExpectSameVerdict(checker, engine, text);
        if (::testing::Test::HasFatalFailure()) return;
        accepted += checker.ErrorCode() == 0;
    }
    // The set reaches both sides of the grammar, not only its refusals.
    EXPECT_GT(accepted, 100);
}

}  // namespace
