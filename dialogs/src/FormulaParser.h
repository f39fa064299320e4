// The formula syntax checker of the dialogs: it parses the 8-bit text a user typed with the
// very parser the SDK's formula engine uses, so a text it passes is a text the SDK accepts,
// and it gives the references of an expression in the order they stand in the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formula/FormulaSyntax.h"

class CFormulaParser {
public:
    // One reference of the expression: its kind (`FormulaObjKind`: 1 "ana", 2 "ir", 3 "fo",
    // 4 "iso", 5 "txt"), the object name between the kind and the last "." inside the
    // brackets, the value keyword after it and that keyword's bit.
    struct Reference {
        std::int32_t kind = 0;
        std::string objectName;
        std::string memberName;
        std::uint32_t memberBit = 0;
    };

    CFormulaParser() = default;

    // Checks one expression in the ANSI code page: with `localised` the text is in the
    // user's form (the regional decimal and list separators), else in the stored form.
    // Returns 0 or the parse code of the formula engine (9 empty, 40 malformed or 256
    // bytes and more, 43, 44, 45, 46, 47, 76). A null text gives 9.
    long SetExpression(const char* text, bool localised);
    long SetExpression(std::string_view text, bool localised);

    long ErrorCode() const { return error_; }
    // After a successful check: the references in text order (a function's arguments in
    // argument order). Empty after a failure.
    const std::vector<Reference>& References() const { return refs_; }
    // The two forms of the last text (empty when it was refused for its length).
    const std::string& StoredForm() const { return stored_; }
    const std::string& UserForm() const { return user_; }
    // The postfix list and the "=0x" colour suffix, as the engine would hold them.
    const qel::formula::FormulaExpr& Postfix() const { return expr_; }
    bool HasColour() const { return expr_.hasColour; }
    std::uint32_t Colour() const { return expr_.colour; }

    void Clear();

private:
    long error_ = 0;
    std::string stored_;
    std::string user_;
    qel::formula::FormulaExpr expr_;
    std::vector<Reference> refs_;
};

// The regional separators as the formula texts use them (the first character of the
// [intl] values sDecimal and sList, "." and ";" by default).
qel::formula::FormulaSeparators UserFormulaSeparators();

// The user's form to the stored form ("." and ","), and back, in place. Text from "[" to
// the next "]" is never changed; a decimal separator is tested before a list separator, so
// when both are one character it becomes ".". A null text is left alone.
void ToStoredForm(std::string& text);
void ToUserForm(std::string& text);
void ToStoredForm(char* text);
void ToUserForm(char* text);
