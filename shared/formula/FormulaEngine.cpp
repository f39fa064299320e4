/*
 * Evaluates a parsed formula held as postfix tokens on one shared value stack, then packs the
 * result into a fixed-size block. SetExpression parses the text and keeps the stored and user
 * forms along with pointers to the reference tokens. Evaluate resets the block and runs an
 * Evaluator, whose Run nests for the arguments of MAX, MIN and IF above the caller's values.
 * Errors found during evaluation become the block's text rather than a failure, and RenameLabel
 * rewrites references in the tokens and in both text forms.
 */
#include "formula/FormulaEngine.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

#include "QelError.h"
#include "bytes/ByteCursor.h"

namespace qel::formula {

namespace {

// Multiplying by kDegree turns a degree angle into radians for the trigonometric functions.
constexpr double kDegree = 0.017453292519943295;
constexpr double kEqualWithin = 1e-14;

// How the walk over one expression ended.
enum Status : std::int32_t {
    ST_OK = 0,
    ST_FAILED = 1,      // an operand or argument without a value
    ST_TEXT = 2,        // the result is a text
    ST_TEXT_AFTER = 3,  // a text where a number belongs: nothing is written
    // evaluation error codes (53 to 56) end the walk as themselves
};

// What one expression gives: the block's result fields.
struct Outcome {
    bool ok = false;
    double value = 0.0;
    std::int32_t state = 0;
    std::int32_t word = 0;
    std::uint32_t flags = 0;
    bool hasColour = false;
    std::uint32_t colour = 0;
    std::u16string text;
};

// One arithmetic operation with the status flags cleared right before it, so that flags
// left by earlier work are never taken for this operation's. The operands and the result
// pass through volatile objects, which keeps the operation between the two flag calls.
std::int32_t Arithmetic(std::uint32_t kind, double a, double b, double& result)
{
    volatile double va = a;
    volatile double vb = b;
    volatile double vr = 0.0;
    std::feclearexcept(FE_ALL_EXCEPT);
    const double x = va;
    const double y = vb;
    switch (kind) {
    case FTK_PLUS: vr = x + y; break;
    case FTK_MINUS: vr = x - y; break;
    case FTK_MUL: vr = x * y; break;
    default: vr = x / y; break;
    }
    const int raised = std::fetestexcept(FE_UNDERFLOW | FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
    std::feclearexcept(FE_ALL_EXCEPT);
    result = vr;
    if (raised & FE_UNDERFLOW) return QERR_UNDERFLOW;
    if (raised & FE_OVERFLOW) return QERR_OVERFLOW;
    if (raised & FE_DIVBYZERO) return QERR_DIV_BY_ZERO;
    if (raised & FE_INVALID) return QERR_INVALID_INPUT;
    return 0;
}

bool Compare(std::int32_t comparison, double l, double r)
{
    // Equality is absolute: |l - r| must be below 1e-14. LE and GE add that band to the strict
    // test, so 1 LE 1 - 1e-15 is true.
    const bool equal = std::fabs(l - r) < kEqualWithin;
    switch (comparison) {
    case FCMP_EQ: return equal;
    case FCMP_NE: return !equal;
    case FCMP_LT: return l < r;
    case FCMP_LE: return l < r || equal;
    case FCMP_GT: return l > r;
    case FCMP_GE: return l > r || equal;
    default: return false;
    }
}

class Evaluator {
public:
    Evaluator(std::vector<FormulaValue>& stack, bool radians) : stack_(stack), radians_(radians) {}

    // Evaluates one expression as an engine of its own: errors inside become its text
    // result and go no further.
    void Run(const FormulaExpr& e, Outcome& out)
    {
        // The stack may already hold the caller's values when Run is nested for an argument. base
        // marks where this expression's own values begin, and the resize at the end removes them
        // again.
        const std::size_t base = stack_.size();
        out = Outcome{};
        out.hasColour = e.hasColour;
        out.colour = e.colour;
        const std::int32_t status = Walk(e, base, out);
        // A text after values writes nothing: ok stays false and no result flag is set.
        if (status == ST_TEXT_AFTER) {
            out.hasColour = false;
        } else if (status == ST_TEXT) {
            out.flags = FRES_TEXT | (out.hasColour ? FRES_COLOUR : 0u);
            out.ok = true;
        } else if (status == ST_OK || status == ST_FAILED) {
            if (out.hasColour) out.flags |= FRES_COLOUR;
            out.flags |= FRES_NUMERIC;
            // The result is the value at base, the first one this expression left. A walk that
            // pushed nothing or failed gives ok false with state 1.
            out.ok = status == ST_OK && stack_.size() > base;
            if (out.ok) {
                out.value = stack_[base].value;
                out.state = stack_[base].state;
                out.word = stack_[base].word;
            } else {
                out.state = 1;
            }
        } else {
            out.hasColour = false;
            out.text = FormulaErrorText(status);
            out.flags = FRES_TEXT;
            out.state = 1;
            out.ok = true;
        }
        stack_.resize(base);
    }

private:
    std::int32_t Walk(const FormulaExpr& e, std::size_t base, Outcome& out)
    {
        for (const FormulaToken& t : e.postfix) {
            // A text is accepted only as the first thing in the expression, and it ends the walk
            // at once.
            if (t.kind == FTK_TEXT || (t.kind == FTK_OPERAND && t.textOperand)) {
                if (stack_.size() > base) return ST_TEXT_AFTER;
                out.text = t.text;
                return ST_TEXT;
            }
            if (t.kind == FTK_OPERAND) {
                // A state of 1 or less marks an operand without a value, which stops the walk.
                if (t.value.state <= 1) return ST_FAILED;
                stack_.push_back(t.value);
                continue;
            }
            std::int32_t status = ST_OK;
            switch (t.cls) {
            case FTC_OPERATOR: status = Operator(t.kind, base); break;
            case FTC_FUNCTION:
                if (t.kind == FUNC_MAX || t.kind == FUNC_MIN)
                    status = MinMax(t, out);
                else if (t.kind == FUNC_IF)
                    status = If(t, out);
                else
                    status = Unary(t.kind, base);
                break;
            default: break;
            }
            if (status != ST_OK) return status;
        }
        return ST_OK;
    }

    // An operator with fewer than two values (one written at the very end) does nothing.
    std::int32_t Operator(std::uint32_t kind, std::size_t base)
    {
        if (stack_.size() - base < 2) return ST_OK;
        const FormulaValue b = stack_.back();
        stack_.pop_back();
        FormulaValue& a = stack_.back();
        // The result keeps the left state unless either side is above 2, which gives 3.
        a.state = (a.state > 2 || b.state > 2) ? 3 : a.state;
        if (kind == FTK_POW) {
            // Power is checked by its result rather than by the status flags: an infinite or NaN
            // result, such as 0 raised to -1, counts as invalid input.
            a.value = std::pow(a.value, b.value);
            return std::isfinite(a.value) ? std::int32_t{ST_OK} : std::int32_t{QERR_INVALID_INPUT};
        }
        // The result is written back over the left value, which now stands for both.
        return Arithmetic(kind, a.value, b.value, a.value);
    }

    std::int32_t Unary(std::uint32_t kind, std::size_t base)
    {
        // Only the top value is changed; if this expression has pushed none, the walk fails.
        if (stack_.size() == base) return ST_FAILED;
        double& v = stack_.back().value;
        // The angle is worked out before the switch and is used only by SIN, COS and TAN.
        const double angle = radians_ ? v : v * kDegree;
        switch (kind) {
        case FUNC_ABS: v = std::fabs(v); break;
        case FUNC_SIN: v = std::sin(angle); break;
        case FUNC_COS: v = std::cos(angle); break;
        case FUNC_TAN: v = std::tan(angle); break;
        case FUNC_LOG: v = std::log10(v); break;
        case FUNC_LN: v = std::log(v); break;
        default: break;
        }
        // log10 of 0 gives -inf and ln of -1 gives NaN; both end as invalid input.
        return std::isfinite(v) ? std::int32_t{ST_OK} : std::int32_t{QERR_INVALID_INPUT};
    }

    // The first argument starts the result; later ones without a value are passed over.
    std::int32_t MinMax(const FormulaToken& t, Outcome& out)
    {
        FormulaValue result;
        Outcome arg;
        for (std::size_t i = 0; i < t.args.size(); ++i) {
            Run(t.args[i], arg);
            // A text or error result in any argument fails the whole call.
            if (!(arg.flags & FRES_NUMERIC)) return ST_FAILED;
            // For MAX(3, 7, 5): 3 is taken as first, 7 beats it and 5 does not, so 7 is pushed.
            // Colour follows the last argument taken that carried one.
            const bool take = i == 0 || (arg.state >= 2 && (t.kind == FUNC_MAX ? arg.value > result.value
                                                                                 : arg.value < result.value));
            if (!take) continue;
            result = {arg.value, arg.state, arg.word};
            if (arg.hasColour) {
                out.hasColour = true;
                out.colour = arg.colour;
            }
        }
        // A first argument without a value that no later valid one replaced leaves the call
        // without a result.
        if (result.state < 2) return ST_FAILED;
        stack_.push_back(result);
        return ST_OK;
    }

    // A condition over values that are missing or invalid has no answer, and neither has a
    // chosen value that is: both end the evaluation without a value.
    std::int32_t If(const FormulaToken& t, Outcome& out)
    {
        // The four arguments are the two sides of the condition, the value when it holds and the
        // value when it does not.
        if (t.args.size() != 4) return ST_FAILED;
        Outcome left;
        Outcome right;
        Run(t.args[0], left);
        Run(t.args[1], right);
        // Both sides must be plain numbers with a value. The flags must equal FRES_NUMERIC
        // exactly, so a side carrying FRES_COLOUR also fails here.
        if (left.flags != FRES_NUMERIC || right.flags != FRES_NUMERIC || left.state < 2 || right.state < 2)
            return ST_FAILED;
        Outcome chosen;
        // Only the chosen branch is evaluated.
        Run(t.args[Compare(t.comparison, left.value, right.value) ? 2 : 3], chosen);
        if (chosen.hasColour) {
            out.hasColour = true;
            out.colour = chosen.colour;
        }
        // A text branch, error messages included, makes the whole result that text.
        if (chosen.flags & FRES_TEXT) {
            out.text = std::move(chosen.text);
            out.state = chosen.state;
            return ST_TEXT;
        }
        if (chosen.state < 2) return ST_FAILED;
        stack_.push_back({chosen.value, chosen.state, chosen.word});
        return ST_OK;
    }

    std::vector<FormulaValue>& stack_;
    bool radians_;
};

// Renames the name part (between the first and the last "." inside the brackets) of every
// reference in a stored form.
std::u16string RenameInText(std::u16string_view text, std::u16string_view oldName, std::u16string_view newName)
{
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find(u'[', i);
        if (open == std::u16string_view::npos) break;
        const std::size_t close = text.find(u']', open + 1);
        // A '[' without a closing ']' ends the scan, and everything from i on is copied as it
        // stands.
        if (close == std::u16string_view::npos) break;
        const std::u16string_view inside = text.substr(open + 1, close - open - 1);
        const std::size_t first = inside.find(u'.');
        const std::size_t last = inside.rfind(u'.');
        // The text up to and including the '[' is copied unchanged.
        out.append(text.substr(i, open + 1 - i));
        // A name part needs two dots. With "Old" as oldName, "[a.Old.b]" becomes "[a.New.b]",
        // while "[a.b]" and "[x.Old.y.z]" are left alone.
        if (first != std::u16string_view::npos && first < last &&
            inside.substr(first + 1, last - first - 1) == oldName) {
            out.append(inside.substr(0, first + 1));
            out.append(newName);
            out.append(inside.substr(last));
        } else {
            out.append(inside);
        }
        out += u']';
        i = close + 1;
    }
    out.append(text.substr(std::min(i, text.size())));
    return out;
}

}  // namespace

void FormulaBlock::Reset()
{
    // Reset clears every field except precision, which survives.
    const std::int16_t keep = precision;
    *this = FormulaBlock{};
    precision = keep;
}

std::array<std::uint8_t, FormulaBlock::kBytes> FormulaBlock::Encode() const
{
    ByteWriter w;
    w.fixedWideString(stored, kExpressionUnits);
    w.fixedWideString(user, kExpressionUnits);
    w.f64(value);
    w.i32(state);
    w.i16(precision);
    // Two zero bytes follow the 16-bit precision and a zero word closes the block; Decode skips
    // the former and never reads the latter.
    w.zeros(2);
    w.fixedWideString(text, kTextUnits);
    w.u32(flags);
    w.u32(radians);
    w.u32(colour);
    w.u32(0);
    // Bytes past what the writer produced stay zero in the fixed-size array.
    std::array<std::uint8_t, kBytes> out{};
    const std::vector<std::uint8_t>& bytes = w.data();
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

bool FormulaBlock::Decode(std::span<const std::uint8_t> bytes, FormulaBlock& out)
{
    ByteReader r(bytes);
    // The whole block must be present before anything is read.
    if (!r.has(kBytes)) return false;
    // Fields are read into a local block, so out is left untouched when the read fails.
    FormulaBlock b;
    b.stored = r.fixedWideString(kExpressionUnits);
    b.user = r.fixedWideString(kExpressionUnits);
    b.value = r.f64();
    b.state = r.i32();
    b.precision = r.i16();
    r.skip(2);
    b.text = r.fixedWideString(kTextUnits);
    b.flags = r.u32();
    b.radians = r.u32();
    b.colour = r.u32();
    if (r.failed()) return false;
    out = std::move(b);
    return true;
}

std::u16string_view FormulaErrorText(std::int32_t code)
{
    switch (code) {
    case QERR_DIV_BY_ZERO: return u"Division by zero";
    case QERR_OVERFLOW: return u"Overflow";
    case QERR_UNDERFLOW: return u"Underflow";
    // Every other code, invalid input included, shares the function message.
    default: return u"Invalid input for function";
    }
}

std::int32_t CFormulaEngine::SetExpression(std::u16string_view text, bool localised)
{
    // Clearing first means a failed parse leaves no earlier expression to evaluate.
    Clear();
    FormulaParse p = ParseExpression(text, localised, m_separators);
    m_stored = std::move(p.stored);
    m_user = std::move(p.user);
    // The stored and user forms are kept even on a parse error; only the token tree and its
    // references stay empty.
    m_error = p.error;
    if (m_error != 0) return m_error;
    m_expr = std::move(p.expr);
    // m_refs holds pointers into the tokens of m_expr, so it must be rebuilt whenever m_expr is
    // replaced.
    m_refs = CollectReferences(m_expr);
    return 0;
}

bool CFormulaEngine::Evaluate(FormulaBlock& block)
{
    block.Reset();
    block.stored = m_stored;
    block.user = m_user;
    block.radians = m_radians ? 1u : 0u;
    m_stack.clear();
    Evaluator ev(m_stack, m_radians);
    Outcome o;
    ev.Run(m_expr, o);
    block.value = o.value;
    block.state = o.state;
    block.flags = o.flags;
    block.text = std::move(o.text);
    // The colour is copied only when a colour took part in the result; otherwise the reset value
    // stays.
    if (o.flags & FRES_COLOUR) block.colour = o.colour;
    return o.ok;
}

void CFormulaEngine::RenameLabel(std::u16string_view oldLabel, std::u16string_view newLabel)
{
    // Line breaks are removed from both labels before they are matched against reference names.
    const std::u16string from = WithoutLineBreaks(oldLabel);
    const std::u16string to = WithoutLineBreaks(newLabel);
    for (FormulaToken* t : m_refs)
        if (t->refName == from) t->refName = to;
    m_stored = RenameInText(m_stored, from, to);
    // The renamed text is cut to kMaxExpressionChars, and the user form is rebuilt from it so both
    // forms stay in step.
    if (m_stored.size() > kMaxExpressionChars) m_stored.resize(kMaxExpressionChars);
    m_user = ToUserForm(m_stored, m_separators);
}

void CFormulaEngine::Clear()
{
    m_error = 0;
    // The references are cleared together with the tree they point into.
    m_refs.clear();
    m_expr = FormulaExpr{};
    m_stored.clear();
    m_user.clear();
    m_stack.clear();
}

}  // namespace qel::formula
