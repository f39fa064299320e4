/*
 * Turns a stored-form formula text into a postfix token list by recursive descent, and converts
 * texts between the stored and user forms. A Parser reads the text with one token of lookahead
 * held in pending_, and mode_ decides whether the next character is read as an operand or as an
 * operator, which is how a leading "-" becomes a signed number rather than a subtraction. Every
 * error throws ParseError, and only ParseFormula catches it, so a failure at any depth leaves the
 * output empty. The arguments of max, min and if are cut out of the text by scanning and parsed as
 * separate expressions through ParseFormula. CollectReferences later gathers pointers to every
 * reference token, nested ones included.
 */
#include "formula/FormulaSyntax.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

#include "QelError.h"

namespace qel::formula {

namespace {

// Indexed by member position: FormulaVarBit maps entry i to bit 1 << (i - 1), so "val" is 0x1 and
// "temp" is 0x2.
constexpr std::array<std::u16string_view, kFormulaVarCount> kFormulaVar = {
    u"none",   u"val",     u"temp",  u"min",   u"max",      u"avg",     u"stdev", u"emiss",
    u"dist",   u"refl",    u"atmtemp", u"humid", u"transm", u"eo_temp", u"eo_transm", u"left",
    u"top",    u"width",   u"height", u"cursor", u"ref",    u"x1",      u"y1",    u"x2",
    u"y2",     u"fov",     u"?",     u"?",     u"?",        u"?",       u"?",     u"?",
};

// Indexed by FormulaObjKind, so entry 0 stays empty and is never matched, because Reference starts
// its search at FOBJ_ANA.
constexpr std::array<std::u16string_view, 6> kObjKinds = {u"", u"ana", u"ir", u"fo", u"iso", u"txt"};

// Pairs a function keyword with its FormulaFunc bit, which becomes the kind of the function token.
struct FunctionName {
    std::u16string_view name;
    std::uint32_t kind;
};
// Tried in this order, so "log" is looked for before "ln".
constexpr std::array<FunctionName, 9> kFunctions = {{
    {u"abs", FUNC_ABS},
    {u"sin", FUNC_SIN},
    {u"cos", FUNC_COS},
    {u"tan", FUNC_TAN},
    {u"log", FUNC_LOG},
    {u"ln", FUNC_LN},
    {u"if", FUNC_IF},
    {u"max", FUNC_MAX},
    {u"min", FUNC_MIN},
}};

// An empty expression has the code of a value out of range.
constexpr std::int32_t kEmptyExpression = QERR_OUT_OF_RANGE;

// The parse gives up with one code, wherever it is.
struct ParseError {
    std::int32_t code;
};

// Throwing unwinds the whole descent at once; an argument's own error is caught by its nested
// ParseFormula, and Argument turns it into a syntax error.
[[noreturn]] void Fail(std::int32_t code) { throw ParseError{code}; }

// Blanks between tokens: the white space of the C locale, whatever the process locale is.
bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Returns -1 for a non-hexadecimal character, which ReadColourSuffix uses both to require a first
// digit and to stop reading.
int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Folds only A to Z, so letters outside ASCII must match exactly.
char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// The colour suffix: "=" then "0", "x" or "X" and at least one hexadecimal digit. The
// number is read from at most 19 characters after the "="; digits beyond 32 bits are
// shifted out.
bool ReadColourSuffix(std::u16string_view s, std::size_t at, std::uint32_t& colour)
{
    // at + 3 < size guarantees that "=", "0", "x" and the first digit all exist; for "=0xFF" at
    // index 0, size 5 passes and the digits F, F give 0xFF.
    if (at + 3 >= s.size() || s[at] != u'=' || s[at + 1] != u'0') return false;
    if (s[at + 2] != u'x' && s[at + 2] != u'X') return false;
    if (HexDigit(s[at + 3]) < 0) return false;
    const std::size_t end = std::min(s.size(), at + 1 + 19);
    std::uint32_t v = 0;
    for (std::size_t i = at + 3; i < end; ++i) {
        const int d = HexDigit(s[i]);
        if (d < 0) break;
        // Each digit shifts four bits in, so with more than eight digits the leading ones fall off
        // the top of the 32-bit value.
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    colour = v;
    return true;
}

// Skips the bracketed or quoted run that starts at `i`; returns the index of its closing
// character, or npos when it is never closed.
std::size_t SkipRun(std::u16string_view s, std::size_t i)
{
    // ArgumentEnd calls this only at "[" or a double quote; anything but "[" is closed by a quote.
    const char16_t close = s[i] == u'[' ? u']' : u'"';
    const std::size_t end = s.find(close, i + 1);
    return end;
}

class Parser {
public:
    // Holds a view of the text and a reference to the output, so both must outlive the parser;
    // ParseFormula builds it as a temporary.
    Parser(std::u16string_view text, FormulaExpr& out) : s_(text), out_(out) {}

    void ParseWhole()
    {
        // A leading quote makes the whole text one text constant; a quote anywhere else is no
        // operand and fails as an unexpected character.
        if (!s_.empty() && s_[0] == u'"') {
            TextConstant();
            return;
        }
        Expression();
        // A closing parenthesis after a finished expression is left unread.
    }

private:
    FormulaToken Next()
    {
        // One pending slot is enough because Expression and Term look only one token ahead before
        // handing it back.
        if (hasPending_) {
            hasPending_ = false;
            return std::move(pending_);
        }
        SkipBlanks();
        // End is a paren token of kind FTK_NONE; once the text is used up, every later call
        // returns it again.
        if (pos_ >= s_.size()) return End();
        // In operand mode "-" starts a signed number and "(" opens a group; in operator mode "-"
        // subtracts and "(" is an implied multiplication.
        return mode_ == kOperand ? NextOperand() : NextOperator();
    }

    void PushBack(FormulaToken t)
    {
        pending_ = std::move(t);
        hasPending_ = true;
    }

    static FormulaToken End() { return FormulaToken{}; }
    static bool IsEnd(const FormulaToken& t) { return t.cls == FTC_PAREN && t.kind == FTK_NONE; }

    void SkipBlanks()
    {
        while (pos_ < s_.size() && IsBlank(s_[pos_])) ++pos_;
    }

    FormulaToken NextOperand()
    {
        // The size check keeps substr inside the text, and names match without case, so "SIN(" is
        // the sine too.
        for (const FunctionName& f : kFunctions) {
            if (s_.size() - pos_ < f.name.size() || !EqualsNoCase(s_.substr(pos_, f.name.size()), f.name)) continue;
            std::size_t j = pos_ + f.name.size();
            while (j < s_.size() && IsBlank(s_[j])) ++j;
            if (j < s_.size() && s_[j] == u'(') {
                pos_ += f.name.size();  // the parenthesis is the parser's
                FormulaToken t;
                t.cls = FTC_FUNCTION;
                t.kind = f.kind;
                return t;
            }
            break;  // a name without its parenthesis is read as an operand
        }
        const char16_t c = s_[pos_];
        if (c == u'(') {
            ++pos_;
            return Paren(FTK_OPEN);
        }
        // In operand mode a ")" is returned so that Factor can reject it, as in "()" or "2*)".
        if (c == u')') {
            ++pos_;
            mode_ = kOperator;
            return Paren(FTK_CLOSE);
        }
        if (c == u'[') return Reference();
        // A "+" or "-" here is a sign, which Number reads together with the digits after it.
        if (c == u'+' || c == u'-' || c == u'.' || IsDigit(c)) return Number();
        // Letters outside a function call, a quote after the first character and any other symbol
        // end the parse here.
        Fail(QERR_BAD_CHAR);
    }

    static FormulaToken Paren(std::uint32_t kind)
    {
        FormulaToken t;
        t.cls = FTC_PAREN;
        t.kind = kind;
        return t;
    }

    FormulaToken NextOperator()
    {
        const char16_t c = s_[pos_];
        FormulaToken t;
        t.cls = FTC_OPERATOR;
        switch (c) {
        case u'+': t.kind = FTK_PLUS; break;
        case u'-': t.kind = FTK_MINUS; break;
        case u'*': t.kind = FTK_MUL; break;
        case u'/': t.kind = FTK_DIV; break;
        case u'^': t.kind = FTK_POW; break;
        case u'(':
            // An operand directly followed by a parenthesis multiplies it.
            mode_ = kOperand;
            // The "(" is not consumed: the returned "*" makes Term parse a factor, whose Next
            // reads the same "(" in operand mode, so "2(3+1)" yields 2 3 1 + *.
            t.kind = FTK_MUL;
            return t;
        case u')':
            ++pos_;
            // Term and Expression hand this back, and ExpectClose consumes it when a group is
            // open.
            return Paren(FTK_CLOSE);
        case u'=':
            // The colour goes straight into the output expression, so a suffix after a reference
            // or after ")" colours the whole result.
            if (!ReadColourSuffix(s_, pos_, out_.colour)) Fail(QERR_BAD_CHAR);
            out_.hasColour = true;
            pos_ = s_.size();  // the suffix ends the expression
            return End();
        default:
            Fail(QERR_BAD_CHAR);
        }
        ++pos_;
        mode_ = kOperand;
        return t;
    }

    FormulaToken Number()
    {
        bool negative = false;
        if (s_[pos_] == u'+' || s_[pos_] == u'-') {
            negative = s_[pos_] == u'-';
            ++pos_;
            // Blanks may separate a sign from its digits, so "- 3" reads as -3.
            SkipBlanks();
            if (pos_ >= s_.size()) Fail(QERR_FORMULA_SYNTAX);
            // The sign belongs to a number: not to a reference or a parenthesis.
            if (!IsDigit(s_[pos_]) && s_[pos_] != u'.') Fail(QERR_BAD_CHAR);
        }
        const std::size_t start = pos_;
        bool point = false;
        while (pos_ < s_.size() && (IsDigit(s_[pos_]) || s_[pos_] == u'.')) {
            if (s_[pos_] == u'.') {
                // The second point is caught here, so "1.2.3" fails before ParseDecimal sees it.
                if (point) Fail(QERR_BAD_NUMBER);
                point = true;
            }
            ++pos_;
            // This limit matches ParseDecimal's, so every run that passes here fits its buffer.
            if (pos_ - start > kMaxNumberChars) Fail(QERR_NUMBER_TOO_LONG);
        }
        double v = 0.0;
        if (!ParseDecimal(s_.substr(start, pos_ - start), v)) Fail(QERR_BAD_NUMBER);
        FormulaToken t;
        t.cls = FTC_OPERAND;
        t.kind = FTK_OPERAND;
        t.value = {negative ? -v : v, 2, 0};
        mode_ = kOperator;
        return t;
    }

    // "[" kind "." name "." member "]"; the name may itself hold dots.
    FormulaToken Reference()
    {
        ++pos_;
        const std::size_t kindStart = pos_;
        for (;; ++pos_) {
            if (pos_ >= s_.size()) Fail(QERR_FORMULA_SYNTAX);
            const char16_t c = s_[pos_];
            if (c == u'.') break;
            if (c == u'[' || c == u']') Fail(QERR_BAD_REFERENCE);
            // The check comes after the "." test, so a kind of up to 63 characters is accepted and
            // only a 64th character that is not "." fails.
            if (pos_ - kindStart == kMaxReferenceKindChars) Fail(QERR_NAME_TOO_LONG);
        }
        const std::u16string_view kind = s_.substr(kindStart, pos_ - kindStart);
        if (kind.empty()) Fail(QERR_BAD_REFERENCE);
        std::int32_t objKind = FOBJ_NONE;
        // Kinds compare without case, so "ANA" and "ana" are the same kind.
        for (std::int32_t k = FOBJ_ANA; k <= FOBJ_TXT; ++k)
            if (EqualsNoCase(kind, kObjKinds[static_cast<std::size_t>(k)])) objKind = k;
        if (objKind == FOBJ_NONE) Fail(QERR_BAD_REF_KIND);

        ++pos_;
        const std::size_t restStart = pos_;
        for (;; ++pos_) {
            if (pos_ >= s_.size()) Fail(QERR_FORMULA_SYNTAX);
            if (s_[pos_] == u']') break;
            // The tail is capped at kMaxReferenceChars, 74 characters: a 64-character label, the
            // dot and a 9-character member.
            if (pos_ - restStart == kMaxReferenceChars) Fail(QERR_NAME_TOO_LONG);
        }
        const std::u16string_view rest = s_.substr(restStart, pos_ - restStart);
        ++pos_;
        // The last dot splits name from member, so "[ana.Spot.1.max]" gives the name "Spot.1" and
        // the member "max", whose bit is 1 << 3 = 0x8.
        const std::size_t dot = rest.rfind(u'.');
        if (dot == std::u16string_view::npos) Fail(QERR_BAD_REFERENCE);
        const std::u16string_view member = rest.substr(dot + 1);
        const std::uint32_t bit = FormulaVarBit(member);
        // Members compare exactly, so case matters here, unlike in the kind; "none" and unknown
        // words give bit 0 and fail.
        if (bit == 0) Fail(QERR_BAD_REFERENCE);

        FormulaToken t;
        t.cls = FTC_OPERAND;
        t.kind = FTK_OPERAND;
        t.objKind = objKind;
        t.refName = rest.substr(0, dot);
        t.memberName = member;
        t.memberBit = bit;
        mode_ = kOperator;
        return t;
    }

    // A whole expression that is one quoted text, perhaps with a colour suffix; whatever
    // follows is not read.
    void TextConstant()
    {
        const std::size_t close = s_.find(u'"', 1);
        // close - 1 is the text's length, so an empty "" is accepted and a text of more than 63
        // characters fails.
        if (close == std::u16string_view::npos || close - 1 > kMaxTextChars) Fail(QERR_FORMULA_SYNTAX);
        FormulaToken t;
        t.cls = FTC_OPERAND;
        t.kind = FTK_TEXT;
        t.text = s_.substr(1, close - 1);
        out_.postfix.push_back(std::move(t));
        // Unlike the suffix after an expression, a malformed suffix here raises no error.
        if (ReadColourSuffix(s_, close + 1, out_.colour)) out_.hasColour = true;
        pos_ = s_.size();
    }

    void Expression()
    {
        // Each Term's tokens are placed before the "+" or "-" that joins them, which makes the
        // operators left-associative: "1-2-3" becomes 1 2 - 3 -.
        Term();
        for (;;) {
            FormulaToken t = Next();
            if (t.cls != FTC_OPERATOR || (t.kind != FTK_PLUS && t.kind != FTK_MINUS)) {
                // Anything else, ")" and the end included, is handed back to the caller.
                PushBack(std::move(t));
                return;
            }
            Term();
            out_.postfix.push_back(std::move(t));
        }
    }

    // "^" binds as "*" and "/" do, and all of them from the left.
    void Term()
    {
        // For "2*3^2": Factor 2, "*", Factor 3, push "*", then "^", Factor 2, push "^", giving 2 3
        // * 2 ^, which is (2*3)^2 = 36.
        Factor();
        for (;;) {
            FormulaToken t = Next();
            if (t.cls != FTC_OPERATOR || (t.kind != FTK_MUL && t.kind != FTK_DIV && t.kind != FTK_POW)) {
                PushBack(std::move(t));
                return;
            }
            Factor();
            out_.postfix.push_back(std::move(t));
        }
    }

    void Factor()
    {
        FormulaToken t = Next();
        if (IsEnd(t)) return;  // an operator at the very end is left to the evaluation
        if (t.cls == FTC_OPERAND) {
            out_.postfix.push_back(std::move(t));
            return;
        }
        if (t.cls == FTC_PAREN && t.kind == FTK_OPEN) {
            // The group's tokens go into the same postfix list and the parentheses leave none, so
            // "(1+2)*3" becomes 1 2 + 3 *.
            Expression();
            ExpectClose();
            return;
        }
        if (t.cls == FTC_FUNCTION) {
            Function(std::move(t));
            return;
        }
        Fail(QERR_FORMULA_SYNTAX);  // a closing parenthesis where an operand belongs
    }

    void ExpectClose()
    {
        const FormulaToken c = Next();
        if (c.cls != FTC_PAREN || c.kind != FTK_CLOSE) Fail(QERR_FORMULA_SYNTAX);
        // After ")" the next character is read in operator mode, so "(1)(2)" multiplies but "(1)2"
        // fails as an unexpected character.
        mode_ = kOperator;
    }

    void Function(FormulaToken f)
    {
        SkipBlanks();
        // NextOperand consumed only the name and saw "(" after the blanks, so skipping blanks and
        // one character lands just inside the parenthesis.
        ++pos_;  // the "(" the name was recognised by
        mode_ = kOperand;
        if (f.kind == FUNC_MAX || f.kind == FUNC_MIN) {
            MinMaxArguments(f);
        } else if (f.kind == FUNC_IF) {
            IfArguments(f);
        } else {
            // Single-argument functions parse their argument into the same postfix list, before
            // the function token; max, min and if keep theirs in args.
            Expression();
            ExpectClose();
            out_.postfix.push_back(std::move(f));
            return;
        }
        // Their arguments were consumed by scanning, so the mode is set here for what follows the
        // call.
        mode_ = kOperator;
        out_.postfix.push_back(std::move(f));
    }

    // The end of one argument from pos_: the index of the first top-level character in
    // `stops` (a "," or the ")" that closes the function), skipping nested parentheses and
    // bracketed or quoted runs. A missing end is a malformed expression.
    std::size_t ArgumentEnd(std::u16string_view stops) const
    {
        int depth = 0;
        for (std::size_t i = pos_; i < s_.size(); ++i) {
            const char16_t c = s_[i];
            if (c == u'[' || c == u'"') {
                // Skipping bracketed and quoted runs keeps a comma, comparison sign or parenthesis
                // inside a label or text from ending the argument.
                i = SkipRun(s_, i);
                if (i == std::u16string_view::npos) break;
                continue;
            }
            // A ")" at depth 0 always stops the scan, so a missing comma is reported by the caller
            // that needed one.
            if (depth == 0 && (stops.find(c) != std::u16string_view::npos || c == u')')) return i;
            if (c == u'(') ++depth;
            if (c == u')') --depth;
        }
        Fail(QERR_FORMULA_SYNTAX);
    }

    // Each argument is an expression of its own; any fault in one is a malformed call.
    void Argument(FormulaToken& f, std::size_t end)
    {
        const std::u16string_view part = s_.substr(pos_, end - pos_);
        if (part.empty()) Fail(QERR_FORMULA_SYNTAX);
        FormulaExpr arg;
        if (ParseFormula(part, arg) != 0) Fail(QERR_FORMULA_SYNTAX);
        f.args.push_back(std::move(arg));
        // pos_ stops on the separator; each caller steps over it.
        pos_ = end;
    }

    void MinMaxArguments(FormulaToken& f)
    {
        for (;;) {
            const std::size_t end = ArgumentEnd(u",");
            Argument(f, end);
            ++pos_;
            // The separator that ended the argument decides: a comma loops for another, ")" ends
            // the call, so "max(1,2,3)" gives three args.
            if (s_[end] == u')') return;
        }
    }

    // (left comparison right, value if true, value if false)
    void IfArguments(FormulaToken& f)
    {
        // For "if(a>=b,1,2)" the condition's left side ends at the ">"; a ")" found first also
        // fails below.
        const std::size_t cmp = ArgumentEnd(u"!<=>,");
        std::int32_t code = 0;
        switch (s_[cmp]) {
        case u'!': code = FCMP_NE; break;
        case u'<': code = FCMP_LT; break;
        case u'=': code = FCMP_EQ; break;
        case u'>': code = FCMP_GT; break;
        default: Fail(QERR_FORMULA_SYNTAX);  // no comparison in the condition
        }
        Argument(f, cmp);
        ++pos_;
        if (pos_ < s_.size() && s_[pos_] == u'=') {
            if (code == FCMP_EQ) Fail(QERR_FORMULA_SYNTAX);  // "==" is not a comparison
            // "<=" and ">=" double the code; "!=" stays not-equal.
            if (code != FCMP_NE) code *= 2;
            ++pos_;
        }
        f.comparison = code;
        for (int i = 0; i < 2; ++i) {
            const std::size_t end = ArgumentEnd(u",");
            // The right side and the true value must each end at a comma.
            if (s_[end] != u',') Fail(QERR_FORMULA_SYNTAX);
            Argument(f, end);
            ++pos_;
        }
        // With no stops only ")" ends the false value, so in "if(a<b,1,2,3)" the text "2,3" fails
        // its own parse.
        const std::size_t end = ArgumentEnd(u"");
        Argument(f, end);
        ++pos_;
    }

    static constexpr int kOperand = 1;
    static constexpr int kOperator = 2;

    std::u16string_view s_;
    FormulaExpr& out_;
    std::size_t pos_ = 0;
    int mode_ = kOperand;
    FormulaToken pending_;
    bool hasPending_ = false;
};

void CollectInto(FormulaExpr& expr, std::vector<FormulaToken*>& refs)
{
    for (FormulaToken& t : expr.postfix) {
        // Reference tokens have no arguments, so only function tokens are searched deeper; the
        // pointers stay valid only while these vectors are unchanged.
        if (t.objKind > FOBJ_NONE) {
            refs.push_back(&t);
            continue;
        }
        for (FormulaExpr& arg : t.args) CollectInto(arg, refs);
    }
}

std::u16string Convert(std::u16string_view in, char16_t from1, char16_t to1, char16_t from2, char16_t to2)
{
    std::u16string out(in);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Bracketed text is skipped whole so that a label keeps its separator characters; an
        // unclosed "[" leaves the rest unconverted.
        if (out[i] == u'[') {
            const std::size_t close = out.find(u']', i + 1);
            if (close == std::u16string::npos) break;
            i = close;
            continue;
        }
        // from1 is tested first, so a character equal to both from1 and from2 maps to to1.
        if (out[i] == from1)
            out[i] = to1;
        else if (out[i] == from2)
            out[i] = to2;
    }
    return out;
}

}  // namespace

bool EqualsNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

std::u16string WithoutLineBreaks(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (const char16_t c : text)
        if (c != u'\r' && c != u'\n') out += c;
    return out;
}

std::u16string_view FormulaVarName(int index)
{
    if (index < 0 || index >= kFormulaVarCount) return {};
    return kFormulaVar[static_cast<std::size_t>(index)];
}

std::uint32_t FormulaVarBit(std::u16string_view name)
{
    for (int i = 1; i < kFormulaVarCount; ++i)
        if (kFormulaVar[static_cast<std::size_t>(i)] == name) return 1u << (i - 1);
    return 0;
}

std::u16string_view FormulaObjKindName(std::int32_t kind)
{
    if (kind <= FOBJ_NONE || kind > FOBJ_TXT) return {};
    return kObjKinds[static_cast<std::size_t>(kind)];
}

std::u16string ToStoredForm(std::u16string_view user, FormulaSeparators separators)
{
    // With decimal "," and list ";", "max(1,5;2)" becomes "max(1.5,2)".
    return Convert(user, separators.decimal, u'.', separators.list, u',');
}

std::u16string ToUserForm(std::u16string_view stored, FormulaSeparators separators)
{
    // "," goes to the list separator and "." to the decimal one, so "max(1.5,2)" comes back as
    // "max(1,5;2)".
    return Convert(stored, u',', separators.list, u'.', separators.decimal);
}

bool ParseDecimal(std::u16string_view text, double& out)
{
    // Only digits and one point reach the conversion, so its grammar is not the locale's.
    char buffer[kMaxNumberChars + 2];
    // The buffer has room for a prepended "0", the longest accepted text and one spare.
    std::size_t n = 0;
    bool point = false;
    bool digit = false;
    if (text.empty() || text.size() > kMaxNumberChars) return false;
    // A leading point gets a "0" in front, so ".5" is converted as "0.5".
    if (text[0] == u'.') buffer[n++] = '0';
    for (const char16_t c : text) {
        if (c == u'.') {
            if (point) return false;
            point = true;
        } else if (IsDigit(c)) {
            digit = true;
        } else {
            return false;
        }
        buffer[n++] = static_cast<char>(c);
    }
    // A lone "." has no digit and is refused, even though it became "0.".
    if (!digit) return false;
    double v = 0.0;
    const auto [end, ec] = std::from_chars(buffer, buffer + n, v, std::chars_format::fixed);
    // Any conversion error or partial read returns false and leaves out untouched.
    if (ec != std::errc() || end != buffer + n) return false;
    out = v;
    return true;
}

std::int32_t ParseFormula(std::u16string_view stored, FormulaExpr& out)
{
    // Cleared first, so on every return path out holds either this parse or nothing.
    out = FormulaExpr{};
    if (stored.empty()) return kEmptyExpression;
    if (stored.size() > kMaxExpressionChars) return QERR_FORMULA_SYNTAX;
    try {
        Parser(stored, out).ParseWhole();
    } catch (const ParseError& e) {
        out = FormulaExpr{};
        return e.code;
    }
    // A text of only blanks yields no token, since Factor meets the end at once, and is reported
    // as malformed.
    if (out.postfix.empty()) {
        out = FormulaExpr{};
        return QERR_FORMULA_SYNTAX;
    }
    return 0;
}

std::vector<FormulaToken*> CollectReferences(FormulaExpr& expr)
{
    std::vector<FormulaToken*> refs;
    CollectInto(expr, refs);
    return refs;
}

FormulaParse ParseExpression(std::u16string_view text, bool localised, FormulaSeparators separators)
{
    FormulaParse p;
    // These checks come before conversion, and Convert replaces characters one for one, so both
    // forms keep the length checked here; on these early returns both forms stay empty.
    if (text.empty()) {
        p.error = kEmptyExpression;
        return p;
    }
    if (text.size() > kMaxExpressionChars) {
        p.error = QERR_FORMULA_SYNTAX;
        return p;
    }
    if (localised) {
        p.user = text;
        p.stored = ToStoredForm(text, separators);
    } else {
        p.stored = text;
        p.user = ToUserForm(text, separators);
    }
    p.error = ParseFormula(p.stored, p.expr);
    return p;
}

}  // namespace qel::formula
