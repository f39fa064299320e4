// The syntax of formula expressions: the tokens, the keyword table of reference members,
// the two written forms (stored and the user's) and the parser that turns a stored form
// into a postfix list. The SDK's formula engine evaluates what this parser builds, and the
// dialog manager's syntax checker calls the same parser, so a text that one accepts the
// other accepts too.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel::formula {

// Token classes.
enum FormulaTokenClass : std::int32_t {
    FTC_PAREN = 0,
    FTC_OPERAND = 1,
    FTC_OPERATOR = 2,
    FTC_FUNCTION = 3,
};

// Token kinds (one bit each); the function bits are the values of `FormulaFunc`.
enum FormulaTokenKind : std::uint32_t {
    FTK_NONE = 0,
    FTK_OPERAND = 0x2,  // a number or a reference
    FTK_PLUS = 0x4,
    FTK_MINUS = 0x8,
    FTK_MUL = 0x10,
    FTK_DIV = 0x20,
    FTK_OPEN = 0x40,
    FTK_CLOSE = 0x80,
    FTK_POW = 0x100,
    FTK_TEXT = 0x40000,
};

enum FormulaFunc : std::uint32_t {
    FUNC_SIN = 0x200,
    FUNC_COS = 0x800,
    FUNC_TAN = 0x2000,
    FUNC_LN = 0x10000,
    FUNC_LOG = 0x20000,
    FUNC_ABS = 0x80000,
    FUNC_IF = 0x100000,
    FUNC_MAX = 0x200000,
    FUNC_MIN = 0x400000,
};

// What a reference names.
enum FormulaObjKind : std::int32_t {
    FOBJ_NONE = 0,
    FOBJ_ANA = 1,
    FOBJ_IR = 2,
    FOBJ_FO = 3,
    FOBJ_ISO = 4,
    FOBJ_TXT = 5,
};

// The comparison of an "if" condition.
enum FormulaCompare : std::int32_t {
    FCMP_EQ = 1,
    FCMP_NE = 2,
    FCMP_LT = 4,
    FCMP_LE = 8,
    FCMP_GT = 16,
    FCMP_GE = 32,
};

// The longest expression, reference kind, text constant and number.
inline constexpr std::size_t kMaxExpressionChars = 255;
inline constexpr std::size_t kMaxReferenceKindChars = 63;
// The longest label the dialogs let a user give, and the longest member keyword
// ("eo_transm"): a reference's tail (name, ".", member) holds both, so that every object a
// user may name can be referred to.
inline constexpr std::size_t kMaxLabelChars = 64;
inline constexpr std::size_t kMaxMemberChars = 9;
inline constexpr std::size_t kMaxReferenceChars = kMaxLabelChars + 1 + kMaxMemberChars;
inline constexpr std::size_t kMaxTextChars = 63;
inline constexpr std::size_t kMaxNumberChars = 256;

// The member keywords of references (`FormulaVar`): 32 entries; entry i from 1 stands for
// the bit 1 << (i - 1), entry 0 ("none") for no bit.
inline constexpr int kFormulaVarCount = 32;
std::u16string_view FormulaVarName(int index);  // empty outside 0..31
// The bit of the first entry that equals `name` exactly; 0 for "none" and unknown names.
std::uint32_t FormulaVarBit(std::u16string_view name);

// The five reference kinds by object kind ("ana", "ir", "fo", "iso", "txt"); empty for
// FOBJ_NONE and unknown kinds.
std::u16string_view FormulaObjKindName(std::int32_t kind);

// Equal with ASCII letters compared without case, as reference kinds and function names are.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
// The text without CR and LF, as labels are named in references.
std::u16string WithoutLineBreaks(std::u16string_view text);

// The user's separators (the first character of each regional setting).
struct FormulaSeparators {
    char16_t decimal = u'.';
    char16_t list = u';';
};

// The user form becomes the stored form ("." and ","), and back. Text from "[" to the
// next "]" is never changed; a decimal separator is tested before a list separator.
std::u16string ToStoredForm(std::u16string_view user, FormulaSeparators separators);
std::u16string ToUserForm(std::u16string_view stored, FormulaSeparators separators);

// A decimal number written with "." whatever the process locale: digits with at most one
// point (a leading point reads as "0."). False for anything else, nothing after it
// allowed, or a value beyond the double range.
bool ParseDecimal(std::u16string_view text, double& out);

// The value an operand carries: {f64 value, i32 state, i32 fourth word}.
struct FormulaValue {
    double value = 0.0;
    std::int32_t state = 0;
    std::int32_t word = 0;
};

struct FormulaExpr;

struct FormulaToken {
    std::int32_t cls = FTC_PAREN;
    std::uint32_t kind = FTK_NONE;
    FormulaValue value;     // numbers: the value with state 2; references: filled by the owner
    std::u16string text;    // text constants; a reference whose owner gave it a text
    bool textOperand = false;  // a reference that currently holds text instead of a number
    // References: the name part, the member keyword and its bit, the kind, and the id the
    // owner resolved it to.
    std::u16string refName;
    std::u16string memberName;
    std::uint32_t memberBit = 0;
    std::int32_t objKind = FOBJ_NONE;
    std::int32_t objId = 0;
    // "if": left, right, true value, false value; "max"/"min": one per argument.
    std::vector<FormulaExpr> args;
    std::int32_t comparison = 0;  // "if" only
};

// One parsed expression: tokens in evaluation order and its colour suffix.
struct FormulaExpr {
    std::vector<FormulaToken> postfix;
    bool hasColour = false;
    std::uint32_t colour = 0;
};

// Parses a stored form. Returns 0 or the parse error code (9 empty, 40 malformed or too
// long, 43 unexpected character, 44 number too long, 45 malformed number, 46 reference
// part too long, 47 malformed reference, 76 unknown reference kind). On failure `out` is
// left empty.
std::int32_t ParseFormula(std::u16string_view stored, FormulaExpr& out);

// The references of an expression in text order, those inside function arguments
// included, in argument order.
std::vector<FormulaToken*> CollectReferences(FormulaExpr& expr);

// What the syntax checker and the engine share: both forms and the parse of one text
// given in the user form (`localised`) or in the stored form.
struct FormulaParse {
    std::int32_t error = 0;
    std::u16string stored;
    std::u16string user;
    FormulaExpr expr;
};
FormulaParse ParseExpression(std::u16string_view text, bool localised, FormulaSeparators separators);

}  // namespace qel::formula
