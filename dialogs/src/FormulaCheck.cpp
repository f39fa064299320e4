/*
 * Runs the SDK's formula parser over 8-bit dialog text and keeps what one parse yields: the error
 * code, each reference converted back to 8-bit text in text order, and any colour suffix. The
 * decimal and list separators are read from the regional settings on every call. They are handed
 * to the parser both when an expression is checked and when user text is converted into the stored
 * form.
 */
#include "FormulaCheck.h"

#include "EditNumber.h"
#include "formula/FormulaSyntax.h"
#include "win/text.h"

namespace {

qel::formula::FormulaSeparators separators()
{
    const CIntlSettings intl;
    qel::formula::FormulaSeparators s;
    // Going through unsigned char keeps a separator byte above 0x7F from sign-extending into a
    // wrong UTF-16 unit.
    s.decimal = static_cast<char16_t>(static_cast<unsigned char>(intl.DecimalSeparator()));
    s.list = static_cast<char16_t>(static_cast<unsigned char>(intl.ListSeparator()));
    return s;
}

}  // namespace

long CFormulaCheck::SetExpression(const std::string& text, bool localised)
{
    // Cleared first so that a failed parse leaves no references or colour from the previous
    // expression.
    refs_.clear();
    hasColour_ = false;
    colour_ = 0;
    // Windows-1252 gives one UTF-16 unit per byte, so the parser's limits count the same.
    qel::formula::FormulaParse parse = qel::formula::ParseExpression(win::AnsiToWide(text), localised, separators());
    error_ = parse.error;
    if (error_) return error_;
    for (const qel::formula::FormulaToken* ref : qel::formula::CollectReferences(parse.expr)) {
        FormulaRef r;
        r.kind = ref->objKind;
        r.object = win::WideToAnsi(ref->refName);
        r.member = win::WideToAnsi(ref->memberName);
        r.bit = ref->memberBit;
        refs_.push_back(std::move(r));
    }
    hasColour_ = parse.expr.hasColour;
    colour_ = parse.expr.colour;
    return 0;
}

std::string CFormulaCheck::ToStoredForm(const std::string& user)
{
    // Counted in bytes; a shorter text is kept whole.
    const std::string cut = user.substr(0, 255);
    return win::WideToAnsi(qel::formula::ToStoredForm(win::AnsiToWide(cut), separators()));
}
