#include "FormulaParser.h"

#include <cstring>

#include "EditNumber.h"
#include "QelError.h"
#include "win/text.h"

namespace fx = qel::formula;

namespace {

// Windows-1252 has one UTF-16 unit for every byte and back, so the byte limits of the
// 8-bit texts are the unit limits of the shared parser.
std::string Narrow(std::u16string_view wide) { return win::WideToAnsi(wide); }
std::u16string Widen(std::string_view ansi) { return win::AnsiToWide(ansi); }

char16_t WideSeparator(char c)
{
    const std::u16string wide = Widen(std::string_view(&c, 1));
    return wide.empty() ? u'.' : wide[0];
}

}  // namespace

fx::FormulaSeparators UserFormulaSeparators()
{
    const CIntlSettings intl;
    return {WideSeparator(intl.DecimalSeparator()), WideSeparator(intl.ListSeparator())};
}

void CFormulaParser::Clear()
{
    error_ = 0;
    stored_.clear();
    user_.clear();
    expr_ = {};
    refs_.clear();
}

long CFormulaParser::SetExpression(const char* text, bool localised)
{
    if (!text) {
        Clear();
        error_ = QERR_OUT_OF_RANGE;
        return error_;
    }
    return SetExpression(std::string_view(text), localised);
}

long CFormulaParser::SetExpression(std::string_view text, bool localised)
{
    Clear();
    fx::FormulaParse parse = fx::ParseExpression(Widen(text), localised, UserFormulaSeparators());
    stored_ = Narrow(parse.stored);
    user_ = Narrow(parse.user);
    error_ = parse.error;
    if (error_ != 0) return error_;
    expr_ = std::move(parse.expr);
    for (const fx::FormulaToken* t : fx::CollectReferences(expr_))
        refs_.push_back({t->objKind, Narrow(t->refName), Narrow(t->memberName), t->memberBit});
    return 0;
}

void ToStoredForm(std::string& text) { text = Narrow(fx::ToStoredForm(Widen(text), UserFormulaSeparators())); }
void ToUserForm(std::string& text) { text = Narrow(fx::ToUserForm(Widen(text), UserFormulaSeparators())); }

// Each byte is converted to exactly one byte, so the text keeps its length in place.
void ToStoredForm(char* text)
{
    if (!text) return;
    std::string s(text);
    ToStoredForm(s);
    std::memcpy(text, s.data(), s.size());
}

void ToUserForm(char* text)
{
    if (!text) return;
    std::string s(text);
    ToUserForm(s);
    std::memcpy(text, s.data(), s.size());
}
